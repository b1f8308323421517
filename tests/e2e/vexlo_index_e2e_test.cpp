// /D, the board's index: a picture the board has already is refused right
// after the walk, before the report and before any byte changes (exit 58),
// whether the index is Vexlo's own /L log or a tree that Sylvane built from
// the tester's log; the very file a logged brand produced is left alone with
// exit 0; an index that cannot be one is refused before the test (53, 54,
// 75, 76), quickly and with nothing changed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "fixed_clock_run.h"
#include "gif_builder.h"
#include "harness.h"
#include "log_builder.h"

namespace {

namespace fs = std::filesystem;

const std::string board = "The Picture Palace";
const std::string brandKeys = "SUNSET\x1b\r";
const GifBytes original = SimpleGif(4, 2, "GIF87a");
const GifBytes other = SimpleGif(6, 3, "GIF87a");

#define SKIP_WITHOUT_FAKETIME() \
  if (FaketimePath().empty()) GTEST_SKIP() << "faketime is not installed"

RunResult Vexlo(const ScratchDir& dir, const std::vector<std::string>& args, const std::string& keys = brandKeys) {
  return RunAtFrozenMoment(VEXLO_PATH, args, keys, dir.path(), {{"VEXLO_BOARD", board}});
}

// The rows after the banner and the two empty rows, up to the last text.
std::vector<std::string> RowsAfterBanner(const RunResult& run) {
  std::vector<std::string> rows = TranscriptRows(run);
  return rows.size() > 3 ? std::vector<std::string>(rows.begin() + 3, rows.end()) : std::vector<std::string>();
}

// The rows that lines make on the screen: cut at column 80, each row
// without its trailing blanks, as the transcript shows rows.
std::vector<std::string> Screen(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  for (const std::string& line : lines) {
    for (size_t at = 0; at == 0 || at < line.size(); at += 80) {
      std::string row = line.substr(at, 80);
      rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    }
  }
  return rows;
}

// A picture as another board branded it: its brand keeps the original's CRC.
GifBytes BrandedElsewhere(const GifBytes& stream, const std::string& storedCrc) {
  BrandFields fields;
  fields.crcText = storedCrc;
  fields.boardName = "Other BBS";
  return stream.substr(0, 4) + "9" + stream.substr(5, stream.size() - 6) + BrandBlock(fields) + GifTrailer();
}

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

std::string Field(const std::string& line, int n) {
  size_t start = 0;
  for (int k = 1; k < n; ++k) start = line.find('\t', start) + 1;
  return line.substr(start, line.find_first_of("\t\n", start) - start);
}

// ---------------------------------------------------------------- the log form

// The board as upload-check keeps it: one log that is both /L and /D, made
// empty before the first run, and PIC.GIF branded into it once.
struct LogBoard {
  LogBoard() {
    WriteFileBytes(dir / "BOARD.LOG", "");
    WriteFileBytes(dir / "PIC.GIF", original);
  }
  RunResult Upload(const std::string& name) { return Vexlo(dir, {name, "/L:BOARD.LOG", "/D:BOARD.LOG"}); }
  ScratchDir dir;
};

TEST(IndexLog, RunningAgainOnTheBrandedUploadDoesNothingAndSaysSo) {
  SKIP_WITHOUT_FAKETIME();
  LogBoard site;
  RunResult first = site.Upload("PIC.GIF");
  ASSERT_EQ(first.exitCode, 0) << first.transcript;
  const std::string branded = ReadFileBytes(site.dir / "PIC.GIF");
  const std::string log = ReadFileBytes(site.dir / "BOARD.LOG");
  ASSERT_EQ(Lines(log), 1);
  // The tenth field is the identity: here the CRC before the brand.
  EXPECT_EQ(Field(log, 10), ReferenceCrcText(original)) << log;
  EXPECT_EQ(Field(log, 7), ReferenceCrcText(original)) << log;

  RunResult again = site.Upload("PIC.GIF");
  EXPECT_EQ(again.exitCode, 0) << again.transcript;
  EXPECT_EQ(RowsAfterBanner(again), Screen({"Testing File: PIC.GIF...", "",
                                            "PIC.GIF was branded here on 2024-03-05 at 14:07:09; nothing to do."}));
  EXPECT_EQ(ReadFileBytes(site.dir / "PIC.GIF"), branded);
  EXPECT_EQ(ReadFileBytes(site.dir / "BOARD.LOG"), log);
}

struct RepeatCase {
  const char* name;
  std::function<GifBytes(const GifBytes& branded)> upload;  // made from PIC.GIF as branded
};
void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

class IndexLogRepeat : public testing::TestWithParam<RepeatCase> {};

TEST_P(IndexLogRepeat, IsRefusedBeforeAnyChange) {
  SKIP_WITHOUT_FAKETIME();
  LogBoard site;
  ASSERT_EQ(site.Upload("PIC.GIF").exitCode, 0);
  const std::string log = ReadFileBytes(site.dir / "BOARD.LOG");
  const GifBytes upload = GetParam().upload(ReadFileBytes(site.dir / "PIC.GIF"));
  WriteFileBytes(site.dir / "COPY.GIF", upload);

  RunResult run = site.Upload("copy.gif");
  EXPECT_EQ(run.exitCode, 58) << run.transcript;
  EXPECT_EQ(
      RowsAfterBanner(run),
      Screen({"Testing File: COPY.GIF...", "",
              "COPY.GIF is already on the board: PIC.GIF, branded 2024-03-05 at 14:07:09 by The Picture Palace."}));
  EXPECT_EQ(ReadFileBytes(site.dir / "COPY.GIF"), upload) << "not even the bytes after the trailer are cut";
  EXPECT_EQ(ReadFileBytes(site.dir / "BOARD.LOG"), log);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, IndexLogRepeat,
    testing::Values(RepeatCase{"UnbrandedUnderAnotherName", [](const GifBytes&) { return original; }},
                    RepeatCase{"UnbrandedWithBytesAfterItsTrailer",
                               [](const GifBytes&) { return original + "trailing junk"; }},
                    RepeatCase{"AsBrandedByThisBoard", [](const GifBytes& branded) { return branded; }}),
    [](const testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.name); });

// Field 7 of a line branded from a picture that came branded from another
// board is not the original's CRC; the tenth field is, so the unbranded
// original is found later. A line without a tenth field is matched by field 7.
TEST(IndexLog, TheOriginalOfAPictureBrandedElsewhereIsFoundByItsIdentity) {
  SKIP_WITHOUT_FAKETIME();
  LogBoard site;
  const std::string originalCrc = ReferenceCrcText(original);
  WriteFileBytes(site.dir / "PIC.GIF", BrandedElsewhere(original, originalCrc));
  ASSERT_EQ(site.Upload("PIC.GIF").exitCode, 0);
  const std::string log = ReadFileBytes(site.dir / "BOARD.LOG");
  EXPECT_NE(Field(log, 7), originalCrc);
  EXPECT_EQ(Field(log, 10), originalCrc);

  WriteFileBytes(site.dir / "ORIG.GIF", original);
  RunResult run = site.Upload("ORIG.GIF");
  EXPECT_EQ(run.exitCode, 58) << run.transcript;
  EXPECT_EQ(ReadFileBytes(site.dir / "ORIG.GIF"), original);

  // The same line as a log from before the tenth field held it: field 7 is
  // what an old line is matched by, so the original is not found that way...
  std::string nineFields = log.substr(0, log.rfind('\t')) + "\n";
  WriteFileBytes(site.dir / "BOARD.LOG", nineFields);
  EXPECT_EQ(site.Upload("ORIG.GIF").exitCode, 0);
  // ...while the picture whose CRC field 7 holds is.
  WriteFileBytes(site.dir / "BOARD.LOG", nineFields);
  WriteFileBytes(site.dir / "AGAIN.GIF", BrandedElsewhere(original, originalCrc));
  EXPECT_EQ(site.Upload("AGAIN.GIF").exitCode, 58);
}

TEST(IndexLog, APictureTheLogDoesNotHoldIsBrandedAndLogged) {
  SKIP_WITHOUT_FAKETIME();
  LogBoard site;
  ASSERT_EQ(site.Upload("PIC.GIF").exitCode, 0);
  WriteFileBytes(site.dir / "NEW.GIF", other);
  RunResult run = site.Upload("NEW.GIF");
  EXPECT_EQ(run.exitCode, 0) << run.transcript;
  EXPECT_EQ(Lines(ReadFileBytes(site.dir / "BOARD.LOG")), 2);
}

// ---------------------------------------------------------------- the tree form

// A tester log converted by the built Sylvane: the picture's CRC on line 2.
struct TreeBoard {
  explicit TreeBoard(const std::vector<std::string>& records) {
    std::string log;
    for (const std::string& record : records) log += record;
    WriteFileBytes(dir / "NORVATH.LOG", log);
    RunResult sylvane = RunChild(SYLVANE_PATH, {"NORVATH.LOG"}, "y\n", dir.path());
    EXPECT_EQ(sylvane.exitCode, 0) << sylvane.transcript;
  }
  ScratchDir dir;
};

const std::string sunset = LogRecordBytes("SUNSET.GIF    640x480x256   12-02-93 JOHN DOE", "1A2B3C4D", 0x0A0D);
const std::string castle = LogRecordBytes("CASTLE.GIF    320x200x16    12-03-93 JOHN DOE", "FFFFFFFF", 0x0A0D);

// The tester logs the CRC of the file as uploaded: a picture that carries a
// brand claiming another CRC is found by its own.
const GifBytes foreign = BrandedElsewhere(original, "0BADF00D");

TEST(IndexTree, APictureInTheTesterLogIsRefusedWithItsLine) {
  SKIP_WITHOUT_FAKETIME();
  TreeBoard site({sunset,
                  LogRecordBytes("PIC.GIF       4x2x4         12-04-93 SYSOP   ", ReferenceCrcText(original), 0x0A0D),
                  LogRecordBytes("FOREIGN.GIF", ReferenceCrcText(foreign), 0), castle});
  struct Upload {
    const char* name;
    GifBytes bytes;
    std::string line;
  };
  const Upload uploads[] = {
      {"UP.GIF", original + "xx",
       "UP.GIF is already on the board: line 2 of NORVATH.LOG: PIC.GIF       4x2x4         12-04-93 SYSOP"},
      {"FOREIGN.GIF", foreign, "FOREIGN.GIF is already on the board: line 3 of NORVATH.LOG: FOREIGN.GIF"},
  };
  for (const Upload& upload : uploads) {
    WriteFileBytes(site.dir / upload.name, upload.bytes);
    RunResult run = Vexlo(site.dir, {upload.name, "/d:norvath.tre"});
    EXPECT_EQ(run.exitCode, 58) << run.transcript;
    EXPECT_EQ(RowsAfterBanner(run), Screen({"Testing File: " + std::string(upload.name) + "...", "", upload.line}));
    EXPECT_EQ(ReadFileBytes(site.dir / upload.name), upload.bytes);
  }

  // With a second candidate beside the tree the line cannot be told: only
  // its number is shown.
  WriteFileBytes(site.dir / "NORVATH.BAK", sunset);
  RunResult run = Vexlo(site.dir, {"up.gif", "/d:norvath.tre"});
  EXPECT_EQ(run.exitCode, 58);
  EXPECT_EQ(RowsAfterBanner(run).back(), "UP.GIF is already on the board: line 2 of the tester's log.");

  // A picture the tester never logged goes on to its brand.
  WriteFileBytes(site.dir / "NEW.GIF", other);
  run = Vexlo(site.dir, {"new.gif", "/d:norvath.tre"});
  EXPECT_EQ(run.exitCode, 0) << run.transcript;
}

// Key 0 is an ordinary key, but the root of an empty log's tree (16 zero
// bytes) holds no picture: a picture whose identity is 00000000 (a brand
// that stored that CRC) is new there, and found in a tree that holds it.
TEST(IndexTree, AnEmptyTreeHoldsNoPictureNotEvenOfCrcZero) {
  SKIP_WITHOUT_FAKETIME();
  const GifBytes zero = BrandedElsewhere(original, "00000000");
  {
    TreeBoard site({});
    ASSERT_EQ(ReadFileBytes(site.dir / "NORVATH.TRE"), std::string(16, '\0'));
    WriteFileBytes(site.dir / "ZERO.GIF", zero);
    RunResult run = Vexlo(site.dir, {"ZERO.GIF", "/D:NORVATH.TRE"});
    EXPECT_EQ(run.exitCode, 0) << run.transcript;
  }
  {
    TreeBoard site({castle, LogRecordBytes("ZERO.GIF", "00000000", 0)});
    WriteFileBytes(site.dir / "ZERO.GIF", zero);
    RunResult run = Vexlo(site.dir, {"ZERO.GIF", "/D:NORVATH.TRE"});
    EXPECT_EQ(run.exitCode, 58) << run.transcript;
    EXPECT_EQ(RowsAfterBanner(run).back(), "ZERO.GIF is already on the board: line 2 of NORVATH.LOG: ZERO.GIF");
    EXPECT_EQ(ReadFileBytes(site.dir / "ZERO.GIF"), zero);
  }
}

// ---------------------------------------------------------------- refused indexes

std::string Node(uint32_t key, uint32_t record, uint32_t left, uint32_t right) {
  std::string node;
  for (uint32_t value : {key, record, left, right}) {
    for (int k = 0; k < 4; ++k) node += static_cast<char>(value >> (8 * k) & 0xFF);
  }
  return node;
}

struct BadIndexCase {
  const char* name;
  std::string index;  // what INDEX holds ("" and kind: see below)
  int exitCode;
  std::string sentence;
  bool beforeTest;  // refused before Testing File:
};
void PrintTo(const BadIndexCase& c, std::ostream* os) { *os << c.name; }

class IndexRefused : public testing::TestWithParam<BadIndexCase> {};

// The picture (its identity above 0) descends right of a root of key 0.
TEST_P(IndexRefused, EndsTheRunQuicklyWithNothingChanged) {
  const BadIndexCase& c = GetParam();
  ScratchDir dir;
  WriteFileBytes(dir / "PIC.GIF", original + "xx");
  if (c.index == "<folder>") {
    fs::create_directory(dir / "INDEX");
  } else if (c.index == "<picture>") {
    fs::create_symlink("PIC.GIF", dir / "INDEX");
  } else if (c.index != "<missing>") {
    WriteFileBytes(dir / "INDEX", c.index);
  }
  auto start = std::chrono::steady_clock::now();
  RunResult run = RunChild(VEXLO_PATH, {"PIC.GIF", "/D:index"}, brandKeys, dir.path());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(run.exitCode, c.exitCode) << run.transcript;
  std::vector<std::string> rows = RowsAfterBanner(run);
  std::vector<std::string> sentence = Screen({c.sentence});
  ASSERT_GT(rows.size(), sentence.size()) << run.transcript;
  EXPECT_EQ(std::vector<std::string>(rows.end() - 1 - sentence.size(), rows.end() - 1), sentence) << run.transcript;
  EXPECT_EQ(rows.back().rfind("Error " + std::to_string(c.exitCode) + " at pgm-ctr: ", 0), 0u) << rows.back();
  EXPECT_EQ(rows[0] == "Testing File: PIC.GIF...", !c.beforeTest) << rows[0];
  EXPECT_EQ(ReadFileBytes(dir / "PIC.GIF"), original + "xx");
}

INSTANTIATE_TEST_SUITE_P(
    Indexes, IndexRefused,
    testing::Values(
        BadIndexCase{"Missing", "<missing>", 53,
                     "The index INDEX does not exist; for a new board, make it empty first (touch INDEX).", true},
        BadIndexCase{"Folder", "<folder>", 75, "The index INDEX is a folder, not a file.", true},
        BadIndexCase{"ThePicture", "<picture>", 75, "The index INDEX is the picture itself; name another file.", true},
        BadIndexCase{"NeitherForm", "one\ttwo\n", 54,
                     "The index INDEX is neither a Vexlo log nor a tree: its first line has no nine fields, and its 8 "
                     "bytes are no whole number of 16-byte nodes.",
                     true},
        BadIndexCase{"NodeCutShort", Node(0, 1, 0, 2) + Node(5, 2, 0, 0).substr(0, 9), 54,
                     "The index INDEX is neither a Vexlo log nor a tree: its first line has no nine fields, and its 25 "
                     "bytes are no whole number of 16-byte nodes.",
                     true},
        BadIndexCase{"RootLinksToItself", Node(0, 1, 0, 1), 54, "The index INDEX is damaged: node 1 links to itself.",
                     true},
        BadIndexCase{"RootLinksPastTheEnd", Node(0, 1, 0, 3) + Node(5, 2, 0, 0), 54,
                     "The index INDEX is damaged: node 1 links to node 3, past its last node 2.", true},
        // Found on the way down, after the walk: a cycle and a link past the end.
        BadIndexCase{"Cycle", Node(0, 1, 0, 2) + Node(1, 2, 0, 1), 54,
                     "The index INDEX is damaged: node 2 links back to node 1.", false},
        BadIndexCase{"LinkPastTheEndBelow", Node(0, 1, 0, 2) + Node(1, 2, 0, 0x7FFFFFFF), 54,
                     "The index INDEX is damaged: node 2 links to node 2147483647, past its last node 2.", false}),
    [](const testing::TestParamInfo<BadIndexCase>& info) { return std::string(info.param.name); });

// An empty file is an empty index of either form; a folder on the way that
// is not there is the set-up's fault (76).
TEST(IndexSetUp, AnEmptyIndexKnowsNothingAndAMissingFolderIsRefused) {
  SKIP_WITHOUT_FAKETIME();
  ScratchDir dir;
  WriteFileBytes(dir / "PIC.GIF", original);
  WriteFileBytes(dir / "EMPTY", "");
  EXPECT_EQ(Vexlo(dir, {"PIC.GIF", "/D:EMPTY"}).exitCode, 0);

  WriteFileBytes(dir / "NEW.GIF", other);
  RunResult run = Vexlo(dir, {"NEW.GIF", "/D:LOGS/BOARD.LOG"});
  EXPECT_EQ(run.exitCode, 76) << run.transcript;
  EXPECT_EQ(RowsAfterBanner(run)[0], "The index LOGS/BOARD.LOG cannot be read: the folder LOGS does not exist.");
  EXPECT_EQ(ReadFileBytes(dir / "NEW.GIF"), other);
  // With /CRC the index is not read at all.
  EXPECT_EQ(Vexlo(dir, {"NEW.GIF", "/D:LOGS/BOARD.LOG", "/CRC"}).exitCode, 0);
}

}  // namespace
