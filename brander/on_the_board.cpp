// /D in the run: the index is opened with the other checks before the
// first change and consulted once the walk knows the picture.
#include "on_the_board.h"

#include "board_index.h"
#include "dos_errors.h"
#include "failure_sentences.h"
#include "files.h"
#include "gif_walker.h"
#include "program.h"
#include "run.h"
#include "same_file.h"
#include "screen.h"
#include "write_refusal.h"

namespace {

constexpr int atIndexLocked = 315;
constexpr int atIndexIsThePicture = 316;
const FileRole indexRole{"The index ", "to read it"};
constexpr int lockWaitMs = 1000;

BoardIndex boardIndex;
bool indexOpen = false;

}  // namespace

void CheckIndexBeforeChanges() {
  indexOpen = false;
  if (runOptions.indexFileName.empty()) return;
  MoveCursor(4, 1);
  // As the log and the extract file: the picture is never its own index.
  if (SameFile(runOptions.indexFileName, runOptions.gifName)) {
    RefuseThePicture(indexRole, runOptions.indexFileName, atIndexIsThePicture);
  }
  boardIndex = OpenBoardIndex(runOptions.indexFileName);
  indexOpen = true;
  // Held until the run ends (the end of the run closes the file): a second
  // run with this index waits for the first one's brand and its log line.
  if (!TryLockFile(boardIndex.f, lockWaitMs)) {
    RunError(errorPermissionDenied, atIndexLocked,
             BeingChangedSentence("The index " + DisplayName(runOptions.indexFileName)));
  }
}

void StopIfOnTheBoard() {
  if (!indexOpen) return;
  IndexMatch match = LookUpPicture(boardIndex, IndexedPictureOf(runOptions.gifName, gifFacts));
  if (match.verdict == IndexVerdict::NotFound) return;
  PrintLine(MatchSentence(runOptions.gifName, match));
  EndProgram(match.verdict == IndexVerdict::BrandedHere ? 0 : errorFileExists);
}
