// The words of the refusals before the first change, in one place, so that
// the log, the extract file and the picture are refused alike.
#include "write_refusal.h"

#include "dos_errors.h"
#include "program.h"
#include "same_file.h"
#include "screen.h"

namespace {

// "the log NAME" inside a sentence, "PIC.GIF" for the picture.
Text InSentence(const FileRole& role, const Text& name) {
  Text label = role.label;
  if (!label.empty()) label[0] = static_cast<char>(label[0] - 'A' + 'a');
  return label + name;
}

// The refusal rows start where the test would have: row 4, under the banner.
// The names in the sentence show as the screen shows names.
[[noreturn]] void Refuse(int errorNumber, int location, const Text& sentence) {
  MoveCursor(4, 1);
  RunError(errorNumber, location, DisplayName(sentence));
}

Text FolderShown(const Text& name) {
  Text folder = FolderPartOf(name);
  return folder.empty() ? Text("the current folder") : "the folder " + folder;
}

}  // namespace

void RefuseWriteAccess(const FileRole& role, const Text& name, WriteAccess access, int location) {
  const Text named = role.label + name;
  int error = WriteAccessError(access);
  switch (access) {
    case WriteAccess::ReadOnlyFile:
      Refuse(error, location, named + " is read-only; make it writable " + role.purpose + ".");
    case WriteAccess::ReadOnlyDisk:
      Refuse(error, location + 1, "The disk holding " + InSentence(role, name) + " is read-only.");
    case WriteAccess::MissingFolder: {
      Text missing = MissingFolder(name);
      Refuse(error, location + 2,
             named + " cannot be made: " + (missing.empty() ? FolderShown(name) : "the folder " + missing) +
                 " does not exist.");
    }
    case WriteAccess::ReadOnlyFolder:
      Refuse(error, location + 3, named + " cannot be made: " + FolderShown(name) + " is read-only for this user.");
    case WriteAccess::Allowed: break;
  }
  Refuse(errorDeviceIo, location, Text());
}

void RefuseKind(const FileRole& role, const Text& name, NameKind kind, int location) {
  const Text named = role.label + name;
  switch (kind) {
    case NameKind::Link: Refuse(errorFileAccess, location, named + " is a link; links are not followed.");
    case NameKind::Folder: Refuse(errorFileAccess, location + 1, named + " is a folder, not a file.");
    case NameKind::Special: Refuse(errorFileAccess, location + 2, named + " is a device or a pipe, not a file.");
    case NameKind::Plain:
    case NameKind::Missing: break;
  }
  Refuse(errorFileAccess, location + 3, named + " is not a file.");
}

void RefuseThePicture(const FileRole& role, const Text& name, int location) {
  Refuse(errorFileAccess, location, role.label + name + " is the picture itself; name another file.");
}

void CheckAppendBeforeChanges(const FileRole& role, const Text& name, const Text& gifName, const CheckSites& sites) {
  if (name.empty()) return;
  if (SameFile(name, gifName)) RefuseThePicture(role, name, sites.isThePicture);
  NameKind kind = FactsOfName(name, false).kind;
  WriteAccess access = WriteAccess::Allowed;
  switch (kind) {
    case NameKind::Plain: access = FileWriteAccess(name); break;
    case NameKind::Missing: access = NewFileAccess(name); break;
    default: RefuseKind(role, name, kind, sites.kind);
  }
  if (access != WriteAccess::Allowed) RefuseWriteAccess(role, name, access, sites.access);
}
