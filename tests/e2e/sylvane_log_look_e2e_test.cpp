// Sylvane looks at what it is given before it asks: Vexlo's own log and a
// file whose lines mostly have no CRC field of eight hexadecimal digits are
// refused (exit 1, nothing changed, no question); a log with some bad fields
// says how many before its question and is converted as ever.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "folder_snapshot.h"
#include "harness.h"
#include "log_builder.h"

namespace {

const std::string question = "Do you want to proceed (y/N)? y";

// Ten tester's lines, the first `bad` of them with a CRC field from `badFields` in turn.
std::string LogWithBadFields(int bad) {
  const std::vector<std::string> badFields = {"-",       "       -", "1A2B3C4G", "12 4ABCD", "GHIJKLMN",
                                              "1A2B3C4", "-1A2B3C4", "x0000000", "0x1A2B3C", "        "};
  std::string log;
  for (int i = 0; i < 10; ++i) {
    std::string field = i < bad ? badFields[i] : KeyField(0x1A2B3C00u + static_cast<uint32_t>(i));
    field.resize(8, ' ');
    log += LogRecordBytes("PIC" + std::to_string(i) + ".GIF   640x480x256   12-02-93 JOHN DOE", field, 0x0A0D);
  }
  return log;
}

// Lines of Vexlo's own log: fields separated by tabs, ten as Vexlo writes
// them now (the last the picture's identity), nine on older lines.
std::string VexloLog(int lines, bool identity = true) {
  std::string log;
  for (int i = 0; i < lines; ++i) {
    log += "2024-03-05\t14:07:09\tPIC" + std::to_string(i) +
           ".GIF\t/srv/bbs/uploads/pic.gif\t3349\t96x48x16\t43F4B651\tC0B585A0\tThe Picture Palace" +
           (identity ? "\t43F4B651\n" : "\n");
  }
  return log;
}

struct RefusedCase {
  const char* name;
  std::string log;
  std::string sentence;
};

class SylvaneRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(SylvaneRefuses, WhatIsNotTheTestersLogBeforeItsQuestion) {
  const RefusedCase& c = GetParam();
  ScratchDir dir;
  WriteFileBytes(dir / "NORVATH.LOG", c.log);
  auto before = FolderSnapshot(dir.path());
  RunResult run = RunChild(SYLVANE_PATH, {"NORVATH.LOG"}, "y\n", dir.path());
  EXPECT_EQ(run.exitCode, 1) << run.transcript;
  std::vector<std::string> rows = TranscriptRows(run);
  const std::vector<std::string> sentence = SentenceRows(c.sentence);
  ASSERT_GE(rows.size(), sentence.size());
  EXPECT_EQ(std::vector<std::string>(rows.end() - static_cast<long>(sentence.size()), rows.end()), sentence)
      << run.transcript;
  EXPECT_EQ(run.transcript.find("Do you want to proceed"), std::string::npos) << run.transcript;
  auto after = FolderSnapshot(dir.path());
  EXPECT_TRUE(after == before) << SnapshotChanges(before, after);
}

INSTANTIATE_TEST_SUITE_P(
    Logs, SylvaneRefuses,
    testing::Values(
        RefusedCase{"vexloLog", VexloLog(3),
                    "NORVATH.LOG is Vexlo's own log, not the tester's: Sylvane converts the tester's log."},
        // One Vexlo line is longer than a tester's line.
        RefusedCase{"oneVexloLine", VexloLog(1),
                    "NORVATH.LOG is Vexlo's own log, not the tester's: Sylvane converts the tester's log."},
        RefusedCase{"vexloLogOfNineFields", VexloLog(3, false),
                    "NORVATH.LOG is Vexlo's own log, not the tester's: Sylvane converts the tester's log."},
        RefusedCase{"mostFieldsBad", LogWithBadFields(6),
                    "NORVATH.LOG does not look like the tester's log: 6 of its 10 lines have no CRC field of eight "
                    "hexadecimal digits."},
        RefusedCase{"text", std::string(20, 'x') + "\n" + std::string(200, 'y'),
                    "NORVATH.LOG does not look like the tester's log: 3 of its 3 lines have no CRC field of eight "
                    "hexadecimal digits."}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

struct ConvertedCase {
  const char* name;
  std::string log;
  std::string countLine;  // "" for none
};

class SylvaneConverts : public testing::TestWithParam<ConvertedCase> {};

TEST_P(SylvaneConverts, SayingHowManyFieldsAreBadBeforeItsQuestion) {
  const ConvertedCase& c = GetParam();
  ScratchDir dir;
  WriteFileBytes(dir / "NORVATH.LOG", c.log);
  RunResult run = RunChild(SYLVANE_PATH, {"NORVATH.LOG"}, "y\n", dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.transcript;
  std::vector<std::string> rows = TranscriptRows(run);
  auto asked = std::find(rows.begin(), rows.end(), question);
  ASSERT_NE(asked, rows.end()) << run.transcript;
  const std::vector<std::string> count = SentenceRows(c.countLine);
  ASSERT_GE(asked - rows.begin(), static_cast<long>(count.size()) + 1);
  EXPECT_EQ(std::vector<std::string>(asked - static_cast<long>(count.size()), asked), count) << run.transcript;
  EXPECT_EQ((asked - static_cast<long>(count.size()) - 1)->rfind("Old LOG file: NORVATH.LOG, (", 0), 0u)
      << run.transcript;
  EXPECT_EQ(rows.back(), "Done!");
  EXPECT_EQ(ReadFileBytes(dir / "NORVATH.OLD"), c.log);
}

INSTANTIATE_TEST_SUITE_P(
    Logs, SylvaneConverts,
    testing::Values(
        ConvertedCase{"allGood", LogWithBadFields(0), ""},
        ConvertedCase{"lowerCaseDigits",
                      LogRecordBytes("A.GIF", "1a2b3c4d", 0x0A0D) + LogRecordBytes("B.GIF", "0badf00d", 0x0A0D), ""},
        ConvertedCase{"someBad", LogWithBadFields(2),
                      "NORVATH.LOG: 2 of its 10 lines have a CRC field that is not eight hexadecimal digits."},
        ConvertedCase{"halfBad", LogWithBadFields(5),
                      "NORVATH.LOG: 5 of its 10 lines have a CRC field that is not eight hexadecimal digits."},
        // Less than a whole line: taken as it always was.
        ConvertedCase{"noWholeLine", "2024-03-05\t14:07:09\tA.GIF\tx\t1\t1x1x2\t0\t0\tB\n", ""}),
    [](const testing::TestParamInfo<ConvertedCase>& info) { return std::string(info.param.name); });

// A signal that stops the conversion says so on its own row, before the row
// that says the log is unchanged; SIGINT is Ctrl-C (tests/e2e/terminal_interrupt.sh
// shows it on a real terminal).
TEST(SylvaneStopped, SaysThatASignalStoppedTheRun) {
  struct Case {
    const char* signal;
    int number;
    const char* row;
  };
  for (const Case& c : {Case{"INT", SIGINT, "Stopped by Ctrl-C."}, Case{"TERM", SIGTERM, "Stopped by a signal."},
                        Case{"HUP", SIGHUP, "Stopped by a signal."}}) {
    SCOPED_TRACE(c.row);
    ScratchDir dir;
    WriteFileBytes(dir / "NORVATH.LOG", LogOfKeys(AscendingKeys(300)));
    auto before = FolderSnapshot(dir.path());
    // At the first write of the work files.
    FaultRun fault = RunWithFault(SYLVANE_FAULTS_PATH, {"NORVATH.LOG"}, "y\n", dir.path(),
                                  std::string("signal:1:") + c.signal + ":pwrite");
    ASSERT_TRUE(fault.struck);
    EXPECT_EQ(fault.run.exitCode, 128 + c.number) << fault.run.transcript;
    std::vector<std::string> rows = TranscriptRows(fault.run);
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[rows.size() - 2], c.row) << fault.run.transcript;
    EXPECT_EQ(rows.back(), "Conversion failed; the log is unchanged under its own name: NORVATH.LOG");
    auto after = FolderSnapshot(dir.path());
    EXPECT_TRUE(after == before) << SnapshotChanges(before, after);
  }
}

}  // namespace
