// Vexlo as a program, given its command line as a shell gives it (one word
// per argument): the file that gets branded or summed is exactly the one
// named, with blanks, paths and the DOS forms; and the /X file is only ever
// a plain file or one the run creates, never a link, a folder, a pipe or a
// device, which are refused before anything is written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>

#include "gif_builder.h"
#include "harness.h"
#include "text.h"

namespace {

namespace fs = std::filesystem;

const std::string keys = "HELLO\x1b\r";
const std::string board = "Names Board";

// Two different pictures, so that a brand on the wrong one shows.
const GifBytes first = SimpleGif(4, 2, "GIF87a");
const GifBytes second = SimpleGif(6, 3, "GIF87a");

std::string LongDate() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%m-%d-%Y", &local);
  return buffer;
}

GifBytes Branded(const GifBytes& gif, const std::string& shownName, const std::string& resolution,
                 const std::string& date) {
  BrandFields fields;
  fields.crcText = ReferenceCrcText(gif);
  fields.gifName = shownName;
  fields.resolutionText = resolution;
  fields.boardName = board;
  fields.dateText = date;
  fields.descriptionLines = {"HELLO"};
  return gif.substr(0, 4) + "9" + gif.substr(5, gif.size() - 6) + BrandBlock(fields) + GifTrailer();
}

// A folder with MY PIC.GIF (the first picture), PIC.GIF (the second), the
// folder uploads with pic.gif (the first) and the empty folder notes.
class VexloNames : public testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_ / "MY PIC.GIF", first);
    WriteFileBytes(dir_ / "PIC.GIF", second);
    fs::create_directory(dir_ / "uploads");
    fs::create_directory(dir_ / "notes");
    WriteFileBytes(dir_ / "uploads/pic.gif", first);
  }
  RunResult Vexlo(const std::vector<std::string>& args, const std::string& keyScript = keys) {
    return RunChild(VEXLO_PATH, args, keyScript, dir_.path(), {{"VEXLO_BOARD", board}});
  }
  std::string Upper(const std::string& text) { return UpperCase(text); }
  ScratchDir dir_;
};

struct BrandNameCase {
  const char* name;
  std::vector<std::string> args;  // "@" is the folder's absolute path
  std::string branded;            // the file that must carry the brand
  std::string shownName;          // its name in the brand ("@" upper-cased)
};

TEST_F(VexloNames, BrandsExactlyTheFileNamed) {
  SKIP_WHERE_DISK_DEFECT("overwrite", "the brand's version byte and trailer are written in place");
  const BrandNameCase cases[] = {
      {"name with a blank", {"MY PIC.GIF"}, "MY PIC.GIF", "MY PIC.GIF"},
      {"name with a blank, lower case", {"my pic.gif"}, "MY PIC.GIF", "MY PIC.GIF"},
      {"relative path", {"uploads/pic.gif"}, "uploads/pic.gif", "UPLOADS/PIC.GIF"},
      {"dot path", {"./uploads/pic.gif"}, "uploads/pic.gif", "./UPLOADS/PIC.GIF"},
      {"absolute path", {"@/uploads/pic.gif"}, "uploads/pic.gif", "@/UPLOADS/PIC.GIF"},
  };
  for (const BrandNameCase& c : cases) {
    SetUp();
    auto at = [&](std::string text, bool upper) {
      for (size_t i = text.find('@'); i != std::string::npos; i = text.find('@'))
        text.replace(i, 1, upper ? Upper(dir_.path()) : dir_.path());
      return text;
    };
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(at(arg, false));
    std::string date = LongDate();
    RunResult run = Vexlo(args);
    EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.transcript;
    std::string shown = at(c.shownName, true);
    // A long absolute path (the disk images' scratch folders are deep) wraps at the screen's edge.
    std::string unwrapped = run.transcript;
    unwrapped.erase(std::remove(unwrapped.begin(), unwrapped.end(), '\n'), unwrapped.end());
    EXPECT_NE(unwrapped.find("Branding " + shown + "...Succesful!"), std::string::npos) << c.name << "\n"
                                                                                        << run.transcript;
    const GifBytes& original = c.branded == "PIC.GIF" ? second : first;
    EXPECT_EQ(ReadFileBytes(dir_ / c.branded), Branded(original, shown, "4x2x4", date)) << c.name;
    for (const char* other : {"MY PIC.GIF", "PIC.GIF", "uploads/pic.gif"}) {
      if (c.branded == other) continue;
      EXPECT_EQ(ReadFileBytes(dir_ / other), std::string(other) == "PIC.GIF" ? second : first)
          << c.name << ": " << other << " was changed";
    }
  }
}

// Uploads named as Linux gives them. A UTF-8 character is never upper-cased
// (only ASCII letters are) and the name is found as it stands on the disk;
// the screen shows each character as its code-page-437 glyph, or as the one
// placeholder where it has none; the brand's Name line and the log line
// hold the name as on the disk with ASCII letters upper-cased, UTF-8 still.
TEST(VexloLinuxNames, UploadsAreTestedAndBrandedUnderTheirOwnNames) {
  SKIP_WHERE_DISK_DEFECT("overwrite", "the brand's version byte and trailer are written in place");
  struct Case {
    std::string onDisk;  // also the name typed
    std::string shown;   // on the screen (the transcript gives each cell as UTF-8)
    std::string branded;
    std::string field;  // in the file-list row's 12 columns
  } cases[] = {
      {"\u00C4rger \u00FCber.gif", "\u00C4RGER \u00FCBER.GIF", "\u00C4RGER \u00FCBER.GIF", "\u00C4RGER \u00FC~.GIF"},
      {"\u00C4.GIF", "\u00C4.GIF", "\u00C4.GIF", "\u00C4.GIF"},
      {"caf\u00E9.gif", "CAF\u00E9.GIF", "CAF\u00E9.GIF", "CAF\u00E9.GIF"},
      {"\u65E5\u672C.gif", "\u25A0\u25A0.GIF", "\u65E5\u672C.GIF", "\u25A0\u25A0.GIF"},
      {"na\u00EFve pic.Gif", "NA\u00EFVE PIC.GIF", "NA\u00EFVE PIC.GIF", "NA\u00EFVE P~.GIF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.onDisk);
    ScratchDir dir;
    WriteFileBytes(dir / c.onDisk, first);
    std::string date = LongDate();
    RunResult run = RunChild(VEXLO_PATH, {c.onDisk, "/l:brands.log"}, keys, dir.path(), {{"VEXLO_BOARD", board}});
    ASSERT_EQ(run.exitCode, 0) << run.transcript;
    std::vector<std::string> rows = TranscriptRows(run);
    auto hasRow = [&](const std::string& row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); };
    EXPECT_TRUE(hasRow("Testing File: " + c.shown + "...")) << run.transcript;
    EXPECT_TRUE(hasRow("Branding " + c.shown + "...Succesful!")) << run.transcript;
    // The file-list row pads the name field to 13 cells, not bytes.
    size_t cells = 0;
    for (unsigned char byte : c.field) cells += (byte & 0xC0) != 0x80;
    std::string size = std::to_string(first.size());
    std::string listRow =
        c.field + std::string(13 - cells, ' ') + " " + std::string(6 - size.size(), ' ') + size + "  ";
    EXPECT_TRUE(
        std::any_of(rows.begin(), rows.end(), [&](const std::string& row) { return row.rfind(listRow, 0) == 0; }))
        << listRow << "\n"
        << run.transcript;
    EXPECT_EQ(ReadFileBytes(dir / c.onDisk), Branded(first, c.branded, "4x2x4", date));
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"BRANDS.LOG", c.onDisk}));
    std::string log = ReadFileBytes(dir / "BRANDS.LOG");
    EXPECT_NE(log.find("\t" + c.branded + "\t"), std::string::npos) << log;
    // The CRC of the branded picture, under the name as typed.
    RunResult crc = RunChild(VEXLO_PATH, {c.onDisk, "/crc"}, "", dir.path());
    EXPECT_EQ(crc.exitCode, 0) << crc.transcript;
    ASSERT_GE(crc.Rows().size(), 4u) << crc.transcript;
    EXPECT_EQ(crc.Rows()[3], "CRC-32 for " + c.shown + " is " + ReferenceCrcText(ReadFileBytes(dir / c.onDisk)) + "H");
  }
}

TEST_F(VexloNames, CrcOfExactlyTheFileNamed) {
  struct {
    std::vector<std::string> args;
    std::string row;
  } cases[] = {
      {{"/crc", "my pic.gif"}, "CRC-32 for MY PIC.GIF is " + ReferenceCrcText(first) + "H"},
      {{"pic.gif/crc"}, "CRC-32 for PIC.GIF is " + ReferenceCrcText(second) + "H"},
      {{"uploads/pic.gif", "/crc"}, "CRC-32 for UPLOADS/PIC.GIF is " + ReferenceCrcText(first) + "H"},
      {{"/L/CRC", "my pic.gif"}, "CRC-32 for MY PIC.GIF is " + ReferenceCrcText(first) + "H"},
  };
  for (const auto& c : cases) {
    RunResult run = Vexlo(c.args, "");
    EXPECT_EQ(run.exitCode, 0) << c.args[0];
    ASSERT_GE(run.Rows().size(), 4u) << run.transcript;
    EXPECT_EQ(run.Rows()[3], c.row);
  }
  EXPECT_EQ(ReadFileBytes(dir_ / "PIC.GIF"), second);
  EXPECT_EQ(ReadFileBytes(dir_ / "MY PIC.GIF"), first);
}

// The extract file named by an absolute path in another folder is created
// there, with the picture's extension data.
TEST_F(VexloNames, ExtractFileByAbsolutePath) {
  SKIP_WHERE_DISK_DEFECT("rewrite", "uploads/pic.gif is written again, and the scratch folder cannot be removed then");
  const GifBytes withComment = first.substr(0, first.size() - 1) + CommentBlock({"note"}) + GifTrailer();
  WriteFileBytes(dir_ / "uploads/pic.gif", withComment);
  RunResult run = Vexlo({"uploads/pic.gif", "/X:" + dir_.path() + "/notes/x.txt"}, "\x1b");
  EXPECT_EQ(run.exitCode, 1) << run.transcript;  // Esc at the description
  EXPECT_EQ(ReadFileBytes(dir_ / "notes/X.TXT"), "note");
}

// --- The /X file ------------------------------------------------------------

const GifBytes noted = SimpleGif(4, 2, "GIF89a").substr(0, SimpleGif(4, 2, "GIF89a").size() - 1) +
                       CommentBlock({"extension data"}) + GifTrailer();

struct ExtractCase {
  const char* name;
  // Makes what stands at NOTES.TXT in the working folder; `outside` is a
  // folder elsewhere that holds TARGET.TXT.
  std::function<void(const fs::path& work, const fs::path& outside)> plant;
  std::string extractName;
  std::string message;  // the row under the banner, before any test
  int location;
  const char* lackedOnFatDisks = nullptr;  // what the plant needs that FAT and exFAT have not
};

void PrintTo(const ExtractCase& c, std::ostream* os) { *os << c.name; }

class VexloExtractRefused : public testing::TestWithParam<ExtractCase> {};

std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    contents[entry.path().string()] = entry.is_regular_file() ? ReadFileBytes(entry.path()) : "<other>";
  }
  return contents;
}

TEST_P(VexloExtractRefused, BeforeAnythingIsWritten) {
  const ExtractCase& c = GetParam();
  if (c.lackedOnFatDisks) SKIP_ON_FAT_DISKS(c.lackedOnFatDisks);
  ScratchDir outside;
  WriteFileBytes(outside / "TARGET.TXT", "kept");
  ScratchDir dir;
  WriteFileBytes(dir / "PIC.GIF", noted + "JUNK");
  c.plant(dir.path(), outside.path());
  std::map<std::string, std::string> before = Contents(outside.path());
  auto start = std::chrono::steady_clock::now();
  RunResult run = RunChild(VEXLO_PATH, {"pic.gif", "/x:" + c.extractName}, keys, dir.path());
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.exitCode, 75) << run.transcript << run.errors;
  std::vector<std::string> rows = run.Rows();
  ASSERT_EQ(rows.size(), 5u) << run.transcript;
  EXPECT_EQ(rows[3], c.message) << "refused before Testing File:";
  EXPECT_EQ(rows[4], "Error 75 at pgm-ctr: " + std::to_string(c.location));
  EXPECT_LT(took, std::chrono::seconds(5)) << "the refusal must not wait";
  EXPECT_EQ(ReadFileBytes(dir / "PIC.GIF"), noted + "JUNK") << "the picture is not even cut";
  EXPECT_EQ(Contents(outside.path()), before) << "nothing outside was touched";
}

INSTANTIATE_TEST_SUITE_P(
    Plants, VexloExtractRefused,
    testing::Values(
        ExtractCase{"LinkToAFileOutside",
                    [](const fs::path& work, const fs::path& outside) {
                      fs::create_symlink(outside / "TARGET.TXT", work / "NOTES.TXT");
                    },
                    "notes.txt", "The extract file NOTES.TXT is a link; links are not followed.", 364,
                    "no symbolic links there"},
        ExtractCase{"DanglingLinkToANewFileOutside",
                    [](const fs::path& work, const fs::path& outside) {
                      fs::create_symlink(outside / "NEW.TXT", work / "notes.txt");
                    },
                    "notes.txt", "The extract file NOTES.TXT is a link; links are not followed.", 364,
                    "no symbolic links there"},
        ExtractCase{"Folder", [](const fs::path& work, const fs::path&) { fs::create_directory(work / "notes.txt"); },
                    "notes.txt", "The extract file NOTES.TXT is a folder, not a file.", 365},
        ExtractCase{"Fifo", [](const fs::path& work, const fs::path&) { mkfifo((work / "NOTES.TXT").c_str(), 0644); },
                    "notes.txt", "The extract file NOTES.TXT is a device or a pipe, not a file.", 366,
                    "no pipes there"},
        ExtractCase{"Device", [](const fs::path&, const fs::path&) {}, "/dev/null",
                    "The extract file /DEV/NULL is a device or a pipe, not a file.", 366}),
    [](const testing::TestParamInfo<ExtractCase>& info) { return std::string(info.param.name); });

// A name the file cannot be made under: the sentence names it and the
// missing folder, the exit code is the reason (76: no such folder), and
// nothing is written.
TEST(VexloExtract, NameThatCannotBeCreatedIsRefused) {
  ScratchDir dir;
  WriteFileBytes(dir / "PIC.GIF", noted + "JUNK");
  RunResult run = RunChild(VEXLO_PATH, {"pic.gif", "/x:nofolder\\x.txt"}, keys, dir.path());
  EXPECT_EQ(run.exitCode, 76) << run.transcript;
  std::vector<std::string> rows = run.Rows();
  ASSERT_EQ(rows.size(), 6u) << run.transcript;
  // The sentence is longer than a row.
  EXPECT_EQ(rows[3] + rows[4], "The extract file NOFOLDER\\X.TXT cannot be made: the folder NOFOLDER does not exist.");
  EXPECT_EQ(rows[5], "Error 76 at pgm-ctr: 370");
  EXPECT_EQ(ReadFileBytes(dir / "PIC.GIF"), noted + "JUNK");
  EXPECT_EQ(Contents(dir.path()).size(), 1u);
}

}  // namespace
