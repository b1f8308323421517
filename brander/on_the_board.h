// The run's steps for /D: a picture the board has already is refused
// before anything changes.
#pragma once

// Before the first change: opens the index named by /D, finds its form and
// holds it locked to the end of the run, so that two runs never both take
// one picture. Ends the run for an index that cannot be read as one.
// Does nothing without /D.
void CheckIndexBeforeChanges();
// Right after the walk (and /V) has accepted the picture, before the
// report: a picture the index knows ends the run with its row, unchanged:
// exit 0 for the very file a logged brand produced, else 58.
void StopIfOnTheBoard();
