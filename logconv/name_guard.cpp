// Locks between runs and the names a conversion may not replace.
#include "name_guard.h"

#include "dos_errors.h"
#include "failure_sentences.h"
#include "log_names.h"
#include "program.h"
#include "replacing_files.h"

void RefuseLockTaken(const Text& shownName, int location) {
  RunError(errorPermissionDenied, location, BeingChangedSentence(DisplayName(shownName)));
}

int LockNamedFile(const Text& name, const Text& shownName, int location) {
  int f = FreeFileNumber();
  // Never made afresh, never through a link: a name that no longer holds
  // the plain file it held is looked at again by the caller.
  if (!OpenPlainFile(f, name, false)) return 0;
  // The file is closed before the refusal, because RefuseLockTaken does not return.
  if (!TryLockFile(f, lockWaitMs)) {
    CloseQuietly(f);
    RefuseLockTaken(shownName, location);
  }
  // Checked only after the lock is held: during the wait another run may have put a new file under
  // this name, and a lock on the old one would not guard it.
  if (IsStillNamed(f, name)) return f;
  CloseQuietly(f);
  return 0;
}

Text ObstacleOf(const NameFacts& facts) {
  switch (facts.kind) {
    case NameKind::Missing:
    case NameKind::Plain: return "";
    case NameKind::Folder: return "a folder";
    case NameKind::Link: return "a link";
    case NameKind::Special: return "not a plain file";
  }
  return "";
}

int ObstacleError(const NameFacts& facts) { return facts.kind == NameKind::Folder ? errorFileAccess : errorFileExists; }

void RefuseNameInTheWay(const Text& name, const Text& why, int errorNumber, int location) {
  RunError(errorNumber, location,
           DisplayName(SpelledOnDisk(name)) + " is in the way (" + why + "); remove or rename it.");
}

void RefuseIfInTheWay(const Text& name, int location) {
  NameFacts facts = FactsOfName(name, false);
  Text why = ObstacleOf(facts);
  if (!why.empty()) RefuseNameInTheWay(name, why, ObstacleError(facts), location);
}

Text SpelledOnDisk(const Text& name) {
  Text onDisk = NameOnDisk(name);
  // The folder stays as typed; only the last part takes the disk's spelling.
  return onDisk.empty() ? name : FolderPart(name) + onDisk;
}

void RemoveHeldFile(int& f, const Text& name) {
  if (f == 0) return;
  // The name is compared while f is still open, so a file that another run has since put there is
  // left alone.
  if (IsStillNamed(f, name)) DeleteFiles(name);
  CloseQuietly(f);
}

void CloseQuietly(int& f) {
  if (f == 0) return;
  // A RunFailure from closing is swallowed and f still becomes 0, which makes a second call on the
  // same variable do nothing.
  try {
    CloseFile(f);
  } catch (const RunFailure&) {
  }
  f = 0;
}
