// The /X file. The walker opens it at the first data it appends, never
// through a link; what answers to that name is settled before the first
// change: a plain file the operator named, or a new one this run creates in
// a folder that takes it. Anything else at the name (a link that could lead
// anywhere, a folder, a pipe that would hold the run, a device, the picture
// itself) is refused before a byte is written.
#include "extract_file.h"

#include "files.h"
#include "program.h"
#include "write_refusal.h"

namespace {

const FileRole extractRole{"The extract file ", "to extract to it"};
constexpr int extractIsThePictureAt = 363;
constexpr int extractKindAt = 364;    // to 367
constexpr int extractAccessAt = 368;  // to 371
constexpr int extractNotCreatedAt = 372;
constexpr int extractKindLaterAt = 373;  // to 376

}  // namespace

// Copying extension data into the picture being walked would change the
// picture behind the walker's back (and a damaged one without end).
void CheckExtractBeforeChanges(const Text& name, const Text& gifName) {
  CheckAppendBeforeChanges(extractRole, name, gifName,
                           CheckSites{extractIsThePictureAt, extractKindAt, extractAccessAt});
}

ExtractFile PrepareExtractFile(const Text& name) {
  ExtractFile file;
  file.name = name;
  if (name.empty()) return file;
  // Looked at again: the name may have changed since the check.
  NameKind kind = FactsOfName(name, false).kind;
  if (kind == NameKind::Plain) return file;
  if (kind != NameKind::Missing) RefuseKind(extractRole, name, kind, extractKindLaterAt);
  int f = FreeFileNumber();
  try {
    OpenNewFile(f, name, FileMode::Append);
  } catch (const RunFailure& failure) {
    // Something took the name since the look above (58), or the folder went
    // away (76) or refuses the file (70): the error number says which.
    RunError(failure.errorNumber, extractNotCreatedAt, "The extract file " + DisplayName(name) + " could not be made.");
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
