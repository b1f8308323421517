// The /X file. The walker opens it at the first data it appends, never
// through a link; what answers to that name is settled here, once, before
// the walk: a plain
// file the operator named, or a new one this run creates. Anything else at
// the name (a link that could lead anywhere, a folder, a pipe that would
// hold the run, a device) is refused before a byte is written.
#include "extract_file.h"

#include "files.h"
#include "program.h"
#include "screen.h"

namespace {

constexpr int exitRefused = 255;

[[noreturn]] void Refuse(const Text& name, const Text& why) {
  PrintLine("Error: Extract file " + DisplayName(name) + " " + why);
  EndProgram(exitRefused);
}

}  // namespace

ExtractFile PrepareExtractFile(const Text& name) {
  ExtractFile file;
  file.name = name;
  if (name.empty()) return file;
  switch (FactsOfName(name, false).kind) {
    case NameKind::Plain: return file;
    case NameKind::Link: Refuse(name, "is a link; it is not followed!");
    case NameKind::Folder: Refuse(name, "is a folder, not a file!");
    case NameKind::Special: Refuse(name, "is a device or a pipe, not a file!");
    case NameKind::Missing: break;
  }
  int f = FreeFileNumber();
  try {
    OpenNewFile(f, name, FileMode::Append);
  } catch (const RunFailure& failure) {
    // Something took the name since the look above (58), or there is no
    // folder (76) or no permission (70) for it: the error number says which.
    PrintLine("Error: Extract file " + DisplayName(name) + " cannot be created!");
    SetExitCode(exitRefused);
    throw;
  }
  NameFacts made = FactsOfName(name, false);
  CloseFile(f);
  file.made = true;
  file.device = made.device;
  file.inode = made.inode;
  return file;
}

void ForgetUnusedExtractFile(const ExtractFile& file) {
  if (!file.made) return;
  try {
    NameFacts now = FactsOfName(file.name, false);
    if (now.kind != NameKind::Plain || now.size != 0 || now.device != file.device || now.inode != file.inode) return;
    DeleteFiles(file.name);
  } catch (const RunFailure&) {
  }
}
