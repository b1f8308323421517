// Sylvane's look at what it is given, before it asks to convert it: the
// tester's log is whole 70-byte lines, each with a CRC field of eight
// hexadecimal digits; Vexlo's own log (tab-separated lines) and files of
// other kinds are refused, and a log with some bad fields is converted only
// after the run has said how many there are. Also the row that says a
// signal stopped the run.
#pragma once

#include <cstdint>
#include <string_view>

#include "text.h"

struct LogLook {
  int64_t lineCount = 0;    // whole lines looked at
  int64_t badCrcLines = 0;  // of them, lines whose CRC field is not good
  bool vexloLog = false;    // the first line holds nine (or ten) tab-separated fields
};

// Eight hexadecimal digits, upper or lower case.
bool IsGoodCrcField(std::string_view field);
// Reads the log open as `f` from its start: its whole lines and its first
// line (the file position is left anywhere).
LogLook LookAtLog(int f);
// Ends the run with exit code 1, before anything is changed, for a file that
// is not the tester's log: Vexlo's own log, or one in which more than half
// of the lines have no good CRC field. `shownName` as the screen shows it.
void RefuseWhatIsNoTestersLog(const LogLook& look, const Text& shownName);
// The row that says how many lines have a bad CRC field, when any have.
void SayBadCrcFields(const LogLook& look, const Text& shownName);
// For a run that a signal ends (exit code 128 + the signal), the row that
// says so: "Stopped by Ctrl-C." for SIGINT, "Stopped by a signal." for the
// others; nothing for any other end.
void SayWhatStopped(int exitCode);
