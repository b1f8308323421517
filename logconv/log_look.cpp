/*
 * Reads a log once from its start to judge its form, then turns the findings into rows on the
 * screen or an early end of the run. LookAtLog gathers line counts and a tab count into a LogLook;
 * the refusal and the warning work from that result alone and don't touch the file again. A
 * separate function words the end of a run stopped by a signal.
 */
#include "log_look.h"

#include <algorithm>
#include <string>

#include "crc32.h"
#include "files.h"
#include "log_tree.h"
#include "program.h"
#include "screen.h"
#include "sentence_rows.h"

namespace {

constexpr int64_t linesPerRead = 4096;
constexpr int64_t firstLineLook = 4096;  // Vexlo's lines are far shorter
constexpr int vexloLogFields = 9;        // ten since the picture's identity is logged
constexpr int signalExitBase = 128;
constexpr int highestSignal = 64;
constexpr int interruptSignal = 2;  // SIGINT, what Ctrl-C sends

Text Count(int64_t value) { return Text(std::to_string(value)); }

void EndRow() {
  if (CursorColumn() > 1) PrintLineEnd();
}

}  // namespace

bool IsGoodCrcField(std::string_view field) { return IsCrcText(field); }

LogLook LookAtLog(int f) {
  LogLook look;
  const int64_t length = FileLength(f);
  // A log without a whole line is left to the run as it always was.
  if (length < logRecordLength) return look;
  // One buffer serves both reads: at most 4096 * 70 = 286720 bytes, or just the file's length when
  // that is smaller.
  std::string bytes(
      static_cast<size_t>(std::min<int64_t>(length, std::max(firstLineLook, linesPerRead * logRecordLength))), '\0');
  SetPosition(f, 0);
  int64_t got = ReadBytesInto(f, bytes.data(), std::min<int64_t>(length, firstLineLook));
  // A negative count would turn into a huge size_t, so it is taken as an empty line.
  std::string_view first(bytes.data(), static_cast<size_t>(std::max<int64_t>(got, 0)));
  first = first.substr(0, first.find('\n'));
  int fields = 1;
  for (char c : first) fields += c == '\t';
  look.vexloLog = fields == vexloLogFields || fields == vexloLogFields + 1;

  SetPosition(f, 0);
  const int64_t lines = length / logRecordLength;
  while (look.lineCount < lines) {
    int64_t wanted = std::min(linesPerRead, lines - look.lineCount) * logRecordLength;
    got = ReadBytesInto(f, bytes.data(), wanted);
    // Rounds down: 100 bytes read count as one line, and the short read then ends the loop.
    int64_t whole = std::max<int64_t>(got, 0) / logRecordLength;
    for (int64_t i = 0; i < whole; ++i) {
      std::string_view field(bytes.data() + i * logRecordLength + crcFieldOffset, crcFieldLength);
      look.badCrcLines += !IsGoodCrcField(field);
    }
    look.lineCount += whole;
    if (got < wanted) break;  // the log became shorter: the conversion says so
  }
  return look;
}

void RefuseWhatIsNoTestersLog(const LogLook& look, const Text& shownName) {
  if (look.lineCount == 0) return;
  if (look.vexloLog) {
    PrintSentenceRows(shownName + " is Vexlo's own log, not the tester's: Sylvane converts the tester's log.");
    EndProgram(1);
  }
  // Exactly half still passes: 5 bad of 10 go on, 6 of 10 are refused.
  if (look.badCrcLines * 2 > look.lineCount) {
    PrintSentenceRows(shownName + " does not look like the tester's log: " + Count(look.badCrcLines) + " of its " +
                      Count(look.lineCount) + " lines have no CRC field of eight hexadecimal digits.");
    EndProgram(1);
  }
}

void SayBadCrcFields(const LogLook& look, const Text& shownName) {
  if (look.badCrcLines == 0) return;
  PrintSentenceRows(shownName + ": " + Count(look.badCrcLines) + " of its " + Count(look.lineCount) +
                    " lines have a CRC field that is not eight hexadecimal digits.");
}

void SayWhatStopped(int exitCode) {
  // Only 129 to 192 get a row; 130 is Ctrl-C.
  if (exitCode <= signalExitBase || exitCode > signalExitBase + highestSignal) return;
  EndRow();
  PrintLine(exitCode == signalExitBase + interruptSignal ? "Stopped by Ctrl-C." : "Stopped by a signal.");
}
