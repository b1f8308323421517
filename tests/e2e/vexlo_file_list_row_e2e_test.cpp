// The file-list row keeps its columns whatever the name: a 12-column name
// field (the last part of the name, a wider one cut to its first columns,
// "~" and its extension), then the size, the date and the description where
// a short name puts them, and the line counter on the header row. The full
// name stays on the Testing File: row. tests/e2e/terminal_file_list_row.sh
// shows the same rows on a real terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gif_builder.h"
#include "harness.h"

namespace {

// Characters of UTF-8 text (the transcript's), one column each on the screen.
size_t Columns(const std::string& text) {
  size_t columns = 0;
  for (unsigned char c : text) columns += (c & 0xC0) != 0x80;
  return columns;
}

struct RowCase {
  const char* label;
  std::string path;     // as typed, from the scratch folder
  std::string field;    // the name field as the transcript shows it
  std::string testing;  // the Testing File: row
};

class FileListRow : public testing::TestWithParam<RowCase> {};

TEST_P(FileListRow, KeepsItsColumns) {
  const RowCase& c = GetParam();
  ScratchDir dir;
  std::filesystem::create_directory(dir / "uploads");
  const std::string picture = SimpleGif();
  WriteFileBytes(dir / c.path, picture);
  // A description, then Esc at the description and at the password: aborted, unchanged.
  RunResult run = RunChild(VEXLO_PATH, {c.path}, "x\x1b\x1b", dir.path());
  std::vector<std::string> rows = TranscriptRows(run);
  auto header =
      std::find(rows.begin(), rows.end(), "Filename     Size     Date      Description             Line:  1 of  1");
  ASSERT_NE(header, rows.end()) << "the line counter left its place\n" << run.transcript;
  ASSERT_LT(header + 2, rows.end()) << run.transcript;
  EXPECT_EQ(*(header + 1), "------------ -------  --------  ---------------------------------------------");
  const std::string& row = *(header + 2);
  // The field, blanks to column 12, the size right-aligned in 7, the date, the description at column 33.
  const std::string size = std::to_string(picture.size());
  const std::string start =
      c.field + std::string(12 - Columns(c.field), ' ') + " " + std::string(7 - size.size(), ' ') + size + "  ";
  ASSERT_EQ(Columns(c.field), std::min<size_t>(12, Columns(c.field))) << "the field is wider than 12 columns";
  EXPECT_EQ(row.substr(0, start.size()), start) << run.transcript;
  EXPECT_EQ(Columns(row), 33u) << row;
  EXPECT_EQ(row.substr(row.size() - 3), "  x") << row;
  // The full name, on as many rows as it takes.
  std::string flowing = run.transcript;
  std::erase(flowing, '\n');
  EXPECT_NE(flowing.find("Testing File: " + c.testing + "..."), std::string::npos) << run.transcript;
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(ReadFileBytes(dir / c.path), picture);
}

const std::string seventy = std::string(66, 'n') + ".gif";

INSTANTIATE_TEST_SUITE_P(Names, FileListRow,
                         testing::Values(RowCase{"short", "pic.gif", "PIC.GIF", "PIC.GIF"},
                                         RowCase{"twelve", "abcdefgh.gif", "ABCDEFGH.GIF", "ABCDEFGH.GIF"},
                                         RowCase{"thirteen", "abcdefghi.gif", "ABCDEFG~.GIF", "ABCDEFGHI.GIF"},
                                         RowCase{"thirtyOne", "flanimatedimage-demo-player.gif", "FLANIMA~.GIF",
                                                 "FLANIMATEDIMAGE-DEMO-PLAYER.GIF"},
                                         RowCase{"seventy", seventy, "NNNNNNN~.GIF", std::string(66, 'N') + ".GIF"},
                                         RowCase{"noExtension", "a-long-name-without-dot", "A-LONG-NAME~",
                                                 "A-LONG-NAME-WITHOUT-DOT"},
                                         RowCase{"inAFolder", "uploads/harbour-at-night.gif", "HARBOUR~.GIF",
                                                 "UPLOADS/HARBOUR-AT-NIGHT.GIF"},
                                         RowCase{"beyondAscii", "Ärger über.gif", "ÄRGER ü~.GIF", "ÄRGER üBER.GIF"},
                                         RowCase{"shortBeyondAscii", "café.gif", "CAFé.GIF", "CAFé.GIF"},
                                         RowCase{"noGlyph", "日本.gif", "■■.GIF", "■■.GIF"}),
                         [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.label); });

}  // namespace
