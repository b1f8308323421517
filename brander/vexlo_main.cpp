// Vexlo: tests, reports and brands one uploaded GIF picture.
#include "picture_view.h"
#include "program_info.h"
#include "run.h"

namespace {

const HelpParts helpParts{
    "Usage: vexlo PICTURE.GIF [/X:FILE] [/L[:FILE]] [/F:FILE] [/V]\n"
    "       vexlo PICTURE.GIF /CRC\n"
    "       vexlo --show PICTURE\n",
    "Tests an uploaded GIF picture block by block and shows what it found, cuts\n"
    "off any bytes after the GIF trailer, takes up to five description lines and\n"
    "brands the picture in place with a comment naming your board (VEXLO_BOARD).\n",
    "  /X:FILE    append the data of the picture's extension blocks to FILE\n"
    "  /L[:FILE]  append a line for the branded picture to FILE (VEXLO.LOG)\n"
    "  /F:FILE    accepted and not used\n"
    "  /CRC       only show the picture's CRC-32\n"
    "  /V         refuse the picture unless every image decodes to its full size\n"
    "  --show PICTURE\n"
    "             only show the picture on the terminal (a Linux path, only read);\n"
    "             F2 in the description shows it too\n",
    "Options may be typed in any case and order, before or after the name.\n",
    "0 branded, CRC or picture shown; 1 picture missing, rejected or\n"
    "aborted; 255 usage error, no GIF trailer or no terminal for\n"
    "--show",
};

}  // namespace

int main(int argc, char** argv) {
  // The view on its own: the one Linux option that takes a name, a path taken whole.
  if (argc == 3 && Text(argv[1]) == "--show") return ShowPictureMain(argv[2]);
  return InstalledProgramMain(
      argc, argv, ProgramInfo{"vexlo", "Vexlo " + VersionText(versionNumber), HelpText("vexlo", helpParts)}, RunVexlo);
}
