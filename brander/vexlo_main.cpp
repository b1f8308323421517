// Vexlo: tests, reports and brands one uploaded GIF picture.
#include "file_area_check.h"
#include "picture_view.h"
#include "program_info.h"
#include "run.h"

namespace {

// Chooses between three ways to run by looking at the first argument: a check of many pictures, a
// view of one, or the ordinary branding run. The first two return their exit code straight from
// main; the third hands RunVexlo over as a function, with the name, version and help text. This
// help is kept by hand apart from the parser, so a new slash option also has to go into IsOption,
// ParseWord and ShowUsage in run.cpp.
const HelpParts helpParts{
    "Usage: vexlo PICTURE.GIF [/X:FILE] [/L[:FILE]] [/F:FILE] [/V] [/D:INDEX]\n"
    "       vexlo PICTURE.GIF /CRC\n"
    "       vexlo --check [--json] [/D:INDEX] [--] PATH...\n"
    "       vexlo --show PICTURE\n",
    "Tests an uploaded GIF picture block by block and shows what it found, cuts\n"
    "off any bytes after the GIF trailer, takes up to five description lines and\n"
    "brands the picture in place with a comment naming your board (VEXLO_BOARD).\n",
    "  /X:FILE    append the data of the picture's extension blocks to FILE\n"
    "  /L[:FILE]  append a line for the branded picture to FILE (VEXLO.LOG)\n"
    "  /F:FILE    accepted and not used\n"
    "  /CRC       only show the picture's CRC-32\n"
    "  /V         refuse the picture unless every image decodes to its full size\n"
    "  /D:INDEX   refuse a picture the board has already: INDEX is a Vexlo log\n"
    "             or Sylvane's tree (exit code 58, before any change)\n"
    "  --check    look at every picture named and every .gif file in the folders\n"
    "             named, as /V would, and change nothing: one row each (--json:\n"
    "             a JSON line each); with /D:INDEX also repeats of the board's\n"
    "             index\n"
    "  --show PICTURE\n"
    "             only show the picture on the terminal (a Linux path, only read);\n"
    "             F2 in the description shows it too\n",
    "Options may be typed in any case and order, before or after the name.\n"
    "One picture a run: for many, use --check.\n",
    "0 branded, CRC or picture shown; 1 picture missing, rejected or\n"
    "aborted; 58 already on the board (/D); 255 usage error, no GIF\n"
    "trailer or no terminal for --show; --check: 0 all good, 1 some refused\n"
    "or repeated, 2 some busy or unreadable",
};

}  // namespace

// The argument count decides too: "vexlo --show A.GIF" has argc 3 and opens the view, while "vexlo
// --show" alone has 2 and goes on to the ordinary start.
int main(int argc, char** argv) {
  // The count is tested first because argv[1] is null when no argument was given.
  if (argc >= 2 && checkOption == argv[1]) return CheckFileArea(argc, argv);
  // The view on its own: the one Linux option that takes a name, a path taken whole.
  if (argc == 3 && Text(argv[1]) == "--show") return ShowPictureMain(argv[2]);
  // The version is built from versionNumber here because RunVexlo fills versionText through
  // SetRunValues, too late for this argument.
  return InstalledProgramMain(
      argc, argv, ProgramInfo{"vexlo", "Vexlo " + VersionText(versionNumber), HelpText("vexlo", helpParts)}, RunVexlo);
}
