// vexlo --check over a file area, run as a program: every picture gets the
// verdict of a /V run on it alone (held against that run's screen), no file
// changes by a byte, folders are walked in byte order without following a
// link, a file named twice is checked once, duplicates are found among the
// good pictures, a picture a branding run holds is waited for and reported
// busy, --json lines parse with the listed keys, and each exit status. And a
// branding run given several pictures (a wildcard) refuses them all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <tuple>
#include <variant>

#include "child_process.h"
#include "folder_snapshot.h"
#include "gif_builder.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::string>;

// --- A JSON object, as far as --json writes one ----------------------------

struct JsonValue;
using JsonObject = std::map<std::string, JsonValue>;
struct JsonValue {
  std::variant<std::nullptr_t, double, std::string, JsonObject> value;
  bool IsNull() const { return std::holds_alternative<std::nullptr_t>(value); }
  const std::string& String() const { return std::get<std::string>(value); }
  double Number() const { return std::get<double>(value); }
  const JsonObject& Object() const { return std::get<JsonObject>(value); }
};

// A strict reader: fails the test on anything else than an object of
// strings, numbers, null and objects, and on keys given twice.
struct JsonReader {
  const std::string& text;
  size_t at = 0;

  void Blanks() {
    while (at < text.size() && text[at] == ' ') ++at;
  }
  bool Take(char c) {
    Blanks();
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  std::string ReadString() {
    EXPECT_TRUE(Take('"')) << text.substr(at);
    std::string out;
    while (at < text.size() && text[at] != '"') {
      char c = text[at++];
      EXPECT_GE(static_cast<unsigned char>(c), 0x20u) << "a raw control character in " << text;
      if (c != '\\') {
        out += c;
        continue;
      }
      char e = text[at++];
      if (e == 'u') {
        unsigned code = std::stoul(text.substr(at, 4), nullptr, 16);
        at += 4;
        EXPECT_LT(code, 0x80u) << "only control characters are escaped";
        out += static_cast<char>(code);
      } else {
        EXPECT_TRUE(e == '"' || e == '\\') << e;
        out += e;
      }
    }
    EXPECT_TRUE(Take('"'));
    return out;
  }
  JsonValue ReadValue() {
    Blanks();
    if (text.compare(at, 4, "null") == 0) {
      at += 4;
      return {nullptr};
    }
    if (at < text.size() && text[at] == '"') return {ReadString()};
    if (at < text.size() && text[at] == '{') return {ReadObject()};
    size_t end = at;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
    EXPECT_GT(end, at) << "no value at " << text.substr(at);
    double number = std::stod(text.substr(at, end - at));
    at = end;
    return {number};
  }
  JsonObject ReadObject() {
    JsonObject object;
    EXPECT_TRUE(Take('{'));
    if (Take('}')) return object;
    do {
      std::string key = ReadString();
      EXPECT_TRUE(Take(':'));
      EXPECT_EQ(object.count(key), 0u) << key << " twice";
      object[key] = ReadValue();
    } while (Take(','));
    EXPECT_TRUE(Take('}')) << text.substr(at);
    return object;
  }
};

JsonObject ParseLine(const std::string& line) {
  JsonReader reader{line};
  JsonObject object = reader.ReadObject();
  EXPECT_EQ(reader.at, line.size()) << "more after the object: " << line;
  return object;
}

// Every key a line has, in the order listed; path_bytes only where the
// name is not UTF-8, reason only where the picture is not good.
void ExpectKeys(const JsonObject& line) {
  static const std::vector<std::string> always{"path",    "verdict", "size", "width", "height",
                                               "colours", "images",  "crc",  "brand", "duplicate_of"};
  for (const std::string& key : always) EXPECT_EQ(line.count(key), 1u) << key;
  const std::string& verdict = line.at("verdict").String();
  EXPECT_EQ(line.count("reason"), verdict == "good" ? 0u : 1u) << verdict;
  size_t expected = always.size() + line.count("reason") + line.count("path_bytes");
  EXPECT_EQ(line.size(), expected) << "a key not listed";
  static const std::set<std::string> verdicts{"good", "damaged", "not-gif", "duplicate", "busy", "unreadable"};
  EXPECT_EQ(verdicts.count(verdict), 1u) << verdict;
}

std::vector<JsonObject> JsonLines(const RunResult& run) {
  std::vector<JsonObject> lines;
  for (const std::string& row : run.Rows()) {
    if (row.empty()) continue;
    lines.push_back(ParseLine(row));
    ExpectKeys(lines.back());
  }
  return lines;
}

RunResult Check(const std::vector<std::string>& args, const std::string& workDir) {
  std::vector<std::string> all{"--check"};
  all.insert(all.end(), args.begin(), args.end());
  return RunChild(VEXLO_PATH, all, "", workDir);
}

// The words of a screen with every run of blanks and line ends as one blank:
// a sentence broken into rows reads as one.
std::string Flattened(const std::string& text) { return std::regex_replace(text, std::regex("[ \r\n]+"), " "); }

// --- Fixtures ----------------------------------------------------------------

const std::string screen = GifHeader("GIF89a", 4, 2, ScreenFlags(true, 1)) + ColourTable(1);
const std::string goodGif = screen + TinyImage(4, 2) + GifTrailer();
const std::string otherGood =
    GifHeader("GIF87a", 8, 8, ScreenFlags(true, 1)) + ColourTable(1) + TinyImage(8, 8) + GifTrailer();

std::string ImageOf(uint16_t width, uint16_t height, uint8_t codeSize, const std::string& data) {
  return ImageBlock(width, height, 0, "", codeSize, data.empty() ? std::vector<std::string>{} : std::vector{data});
}

// Damaged pictures of every kind the walk and /V refuse, by the builder.
std::map<std::string, std::string> DamagedPictures() {
  const std::string animation = screen + LoopingBlock() + GraphicControlBlock(4) + TinyImage(4, 2) +
                                CommentBlock({"between frames"}) + GraphicControlBlock(4) + TinyImage(4, 2) +
                                GifTrailer();
  std::map<std::string, std::string> pictures{
      {"invalid-code.gif", screen + ImageOf(2, 2, 2, "\xC4\x01") + GifTrailer()},
      {"ends-early.gif", screen + ImageOf(2, 2, 2, "\x8C\x0A") + GifTrailer()},
      {"code-size.gif", screen + ImageOf(2, 2, 12, "\x01") + GifTrailer()},
      {"no-image.gif", screen + CommentBlock({"nothing to show"}) + GifTrailer()},
      {"no-block.gif", screen + TinyImage(4, 2) + "\x99" + GifTrailer()},
      {"reserved.gif",
       GifHeader("GIF87a", 4, 2, ScreenFlags(true, 1, true)) + ColourTable(1) + TinyImage(4, 2) + GifTrailer()},
      {"text.gif", "This is not a picture at all.\r\n"},
      {"png.gif", std::string("\x89PNG\r\n\x1a\n", 8) + RandomBytes(40, 7)},
      {"signature.gif", "GIF8zz" + goodGif.substr(6)},
      {"empty.gif", ""},
  };
  // The animation cut at every byte: inside each part it has.
  for (size_t length = 3; length < animation.size(); length += 3)
    pictures["cut-" + std::to_string(length) + ".gif"] = animation.substr(0, length);
  return pictures;
}

// --- /V's verdict, picture by picture ----------------------------------------

struct VRun {
  bool good = false;
  std::string screen;  // flattened
  std::string crc;     // the report's CRC text, when good
  std::string resolution;
};

VRun RunWithV(const std::string& bytes) {
  ScratchDir alone;
  WriteFileBytes(alone / "PIC.GIF", bytes);
  RunResult run = RunChild(VEXLO_PATH, {"pic.gif", "/v"}, "\x1b", alone.path());
  VRun v;
  v.screen = Flattened(run.transcript);
  v.good = run.transcript.find("   Version: ") != std::string::npos;
  std::smatch m;
  if (std::regex_search(run.transcript, m, std::regex("32-bit CRC: ([0-9A-F]{8})H"))) v.crc = m[1];
  if (std::regex_search(run.transcript, m, std::regex("Resolution: ([0-9x]+)"))) v.resolution = m[1];
  EXPECT_EQ(run.exitCode, 1) << run.transcript;  // refused, or aborted at the description
  return v;
}

std::string Resolution(const JsonObject& line) {
  if (line.at("width").IsNull()) return "";
  auto n = [&](const char* key) { return std::to_string(static_cast<long long>(line.at(key).Number())); };
  return n("width") + "x" + n("height") + "x" + n("colours");
}

TEST(VexloCheck, EveryPictureGetsTheVerdictOfItsOwnVRunAndNothingChanges) {
  ScratchDir dir;
  const std::string area = dir / "area";
  fs::create_directories(area + "/samples");
  std::map<std::string, std::string> pictures = DamagedPictures();
  pictures["good.gif"] = goodGif + "bytes after the trailer";
  pictures["other.gif"] = otherGood;
  for (const auto& [name, bytes] : pictures) WriteFileBytes(area + "/" + name, bytes);
  if (fs::is_directory(SAMPLES_DIR)) {
    for (const auto& entry : fs::directory_iterator(SAMPLES_DIR)) {
      std::string name = entry.path().filename();
      if (entry.is_regular_file() && entry.path().extension() == ".gif") {
        std::string bytes = ReadFileBytes(entry.path());
        WriteFileBytes(area + "/samples/" + name, bytes);
        pictures["samples/" + name] = bytes;
      }
    }
  }
  const auto before = FolderSnapshot(area);
  RunResult run = Check({"--json", "area"}, dir.path());
  EXPECT_EQ(FolderSnapshot(area), before) << SnapshotChanges(before, FolderSnapshot(area));
  std::vector<JsonObject> lines = JsonLines(run);
  ASSERT_EQ(lines.size(), pictures.size()) << run.transcript << run.errors;
  bool anyRefused = false;
  for (const JsonObject& line : lines) {
    const std::string path = line.at("path").String();
    ASSERT_EQ(path.rfind("area/", 0), 0u) << path;
    const std::string& bytes = pictures.at(path.substr(5));
    const std::string verdict = line.at("verdict").String();
    SCOPED_TRACE(path + ": " + verdict);
    VRun v = RunWithV(bytes);
    EXPECT_EQ(v.good, verdict == "good" || verdict == "duplicate") << v.screen;
    EXPECT_EQ(line.at("size").Number(), static_cast<double>(bytes.size()));
    if (v.good) {
      EXPECT_EQ(line.at("crc").String(), v.crc);
      EXPECT_EQ(Resolution(line), v.resolution);
    } else {
      anyRefused = true;
      EXPECT_TRUE(verdict == "damaged" || verdict == "not-gif") << verdict;
      // The reason is what the /V run says, and the CRC that of the file as it is.
      EXPECT_NE(v.screen.find(Flattened(line.at("reason").String())), std::string::npos)
          << line.at("reason").String() << "\n"
          << v.screen;
      EXPECT_EQ(line.at("crc").String(), ReferenceCrcText(bytes));
    }
  }
  EXPECT_TRUE(anyRefused);
  EXPECT_EQ(run.exitCode, 1);
}

// The not-GIF verdict is for files that are something else; a GIF cut or
// damaged anywhere (its header included) is damaged.
TEST(VexloCheck, TellsFilesThatAreNoGifFromDamagedOnes) {
  ScratchDir dir;
  const std::map<std::string, std::string> verdicts{
      {"text.gif", "not-gif"},     {"png.gif", "not-gif"},          {"signature.gif", "not-gif"},
      {"cut-9.gif", "damaged"},    {"invalid-code.gif", "damaged"}, {"reserved.gif", "damaged"},
      {"no-image.gif", "damaged"}, {"cut-30.gif", "damaged"},       {"cut-3.gif", "damaged"},
      {"empty.gif", "damaged"},
  };
  std::map<std::string, std::string> pictures = DamagedPictures();
  std::vector<std::string> names{"--json"};
  for (const auto& [name, verdict] : verdicts) {
    WriteFileBytes(dir / name, pictures.at(name));
    names.push_back(name);
  }
  std::vector<JsonObject> lines = JsonLines(Check(names, dir.path()));
  ASSERT_EQ(lines.size(), verdicts.size());
  for (const JsonObject& line : lines)
    EXPECT_EQ(line.at("verdict").String(), verdicts.at(line.at("path").String())) << line.at("path").String();
}

std::vector<std::string> PathsAndVerdicts(const std::vector<JsonObject>& lines) {
  std::vector<std::string> out;
  for (const JsonObject& line : lines) out.push_back(line.at("path").String() + " " + line.at("verdict").String());
  return out;
}

// Depth first, each folder's entries in byte order of their names ("B" before
// "a"), only names ending in .gif in any case from a folder (any file named),
// a link neither followed nor skipped, a file named twice once at its first
// place, a name that is not there unreadable.
TEST(VexloCheck, WalksFoldersInByteOrderAndChecksEachFileOnce) {
  ScratchDir dir;
  fs::create_directories(dir / "area/sub/deeper");
  fs::create_directories(dir / "area/pics.gif");
  WriteFileBytes(dir / "area/b.gif", goodGif);
  WriteFileBytes(dir / "area/B2.GIF", otherGood);
  WriteFileBytes(dir / "area/notes.txt", "not looked at");
  WriteFileBytes(dir / "area/pics.gif/in-folder.Gif", GifOfLength(100));
  WriteFileBytes(dir / "area/sub/deeper/x.gif", GifOfLength(200));
  WriteFileBytes(dir / "area/sub/a.gif", GifOfLength(300));
  WriteFileBytes(dir / "named.txt", "text");
  fs::create_symlink("b.gif", dir / "area/link.gif");
  fs::create_symlink("sub", dir / "area/sub-link");
  RunResult run =
      Check({"--json", "area", "area/b.gif", "./area/sub/a.gif", "named.txt", "area/link.gif", "gone.gif"}, dir.path());
  EXPECT_EQ(PathsAndVerdicts(JsonLines(run)),
            (Rows{"area/B2.GIF good", "area/b.gif good", "area/link.gif unreadable", "area/pics.gif/in-folder.Gif good",
                  "area/sub/a.gif good", "area/sub/deeper/x.gif good", "named.txt not-gif", "gone.gif unreadable"}))
      << run.transcript;
  EXPECT_EQ(run.exitCode, 2);
}

// Among good pictures the later of two alike is the duplicate, also when one
// of them carries a brand that kept the other's CRC; the brand's board and
// date are facts of the picture.
TEST(VexloCheck, FindsDuplicatesAmongGoodPicturesInOutputOrder) {
  ScratchDir dir;
  BrandFields brand;
  brand.crcText = ReferenceCrcText(goodGif);
  brand.boardName = "Night Owl BBS";
  brand.dateText = "12-24-2026";
  const std::string branded = goodGif.substr(0, goodGif.size() - 1) + BrandBlock(brand) + GifTrailer();
  WriteFileBytes(dir / "1-first.gif", goodGif);
  WriteFileBytes(dir / "2-other.gif", otherGood);
  WriteFileBytes(dir / "3-copy.gif", goodGif + "junk after the trailer");
  WriteFileBytes(dir / "4-branded.gif", branded);
  WriteFileBytes(dir / "5-damaged-copy.gif", goodGif.substr(0, goodGif.size() - 3));
  RunResult run = Check({"--json", "."}, dir.path());
  std::vector<JsonObject> lines = JsonLines(run);
  EXPECT_EQ(PathsAndVerdicts(lines), (Rows{"./1-first.gif good", "./2-other.gif good", "./3-copy.gif duplicate",
                                           "./4-branded.gif duplicate", "./5-damaged-copy.gif damaged"}));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(lines[0].at("duplicate_of").IsNull());
  EXPECT_EQ(lines[2].at("duplicate_of").String(), "./1-first.gif");
  EXPECT_EQ(lines[3].at("duplicate_of").String(), "./1-first.gif");
  EXPECT_EQ(lines[3].at("crc").String(), ReferenceCrcText(goodGif));
  ASSERT_FALSE(lines[3].at("brand").IsNull());
  EXPECT_EQ(lines[3].at("brand").Object().at("board").String(), "Night Owl BBS");
  EXPECT_EQ(lines[3].at("brand").Object().at("date").String(), "12-24-2026");
  EXPECT_TRUE(lines[0].at("brand").IsNull());
  EXPECT_TRUE(lines[4].at("duplicate_of").IsNull());
  EXPECT_EQ(run.exitCode, 1);
}

// A file or a folder that this user may not read is unreadable, with the
// host's words, and the others are checked all the same. Run as an ordinary
// user (nobody, when the tests run as root), for whom the modes hold.
TEST(VexloCheck, CallsWhatThisUserMayNotReadUnreadable) {
  if (geteuid() == 0 && !PathExists("/usr/bin/setpriv")) GTEST_SKIP() << "no setpriv to drop root";
  ScratchDir dir;
  fs::create_directories(dir / "area/closed");
  WriteFileBytes(dir / "area/a-secret.gif", goodGif);
  WriteFileBytes(dir / "area/b-open.gif", otherGood);
  WriteFileBytes(dir / "area/closed/c.gif", goodGif);
  fs::permissions(dir.path(), fs::perms(0755));
  fs::permissions(dir / "area", fs::perms(0755));
  fs::permissions(dir / "area/b-open.gif", fs::perms(0644));
  fs::permissions(dir / "area/a-secret.gif", fs::perms::none);
  fs::permissions(dir / "area/closed", fs::perms::none);
  std::vector<std::string> args{"--check", "--json", "area"};
  RunResult run =
      geteuid() != 0
          ? RunChild(VEXLO_PATH, args, "", dir.path())
          : RunChild(
                "/usr/bin/setpriv",
                [&] {
                  std::vector<std::string> dropped{"--reuid=65534", "--regid=65534", "--clear-groups", VEXLO_PATH};
                  dropped.insert(dropped.end(), args.begin(), args.end());
                  return dropped;
                }(),
                "", dir.path());
  std::vector<JsonObject> lines = JsonLines(run);
  EXPECT_EQ(PathsAndVerdicts(lines),
            (Rows{"area/a-secret.gif unreadable", "area/b-open.gif good", "area/closed unreadable"}))
      << run.transcript << run.errors;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].at("reason").String(), "The file cannot be read: Permission denied.");
  EXPECT_EQ(lines[2].at("reason").String(), "The folder cannot be read: Permission denied.");
  EXPECT_EQ(run.exitCode, 2);
  fs::permissions(dir / "area/closed", fs::perms::owner_all);  // for the clean-up
}

// With /D the board's index is held against the good pictures: a copy of a
// picture the board branded is a duplicate, with the index's sentence; the
// very file the logged brand produced is not its own duplicate. An index
// that cannot be one is refused as a branding run refuses it, before any
// picture is read.
TEST(VexloCheck, HoldsGoodPicturesAgainstTheBoardsIndex) {
  ScratchDir dir;
  fs::create_directories(dir / "board");
  fs::create_directories(dir / "new");
  WriteFileBytes(dir / "board/PIC.GIF", goodGif);
  RunResult brand = RunChild(VEXLO_PATH, {"board/pic.gif", "/L:board/vexlo.log"}, "HELLO\x1b\r", dir.path());
  ASSERT_EQ(brand.exitCode, 0) << brand.transcript;
  WriteFileBytes(dir / "new/copy.gif", goodGif);
  WriteFileBytes(dir / "new/fresh.gif", otherGood);
  const auto before = FolderSnapshot(dir.path());

  RunResult run = Check({"--json", "/D:board/vexlo.log", "new"}, dir.path());
  std::vector<JsonObject> lines = JsonLines(run);
  EXPECT_EQ(PathsAndVerdicts(lines), (Rows{"new/copy.gif duplicate", "new/fresh.gif good"}))
      << run.transcript << run.errors;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].at("reason").String().find("new/copy.gif is already on the board: BOARD/PIC.GIF, branded "), 0u)
      << lines[0].at("reason").String();
  EXPECT_TRUE(lines[0].at("duplicate_of").IsNull());
  EXPECT_EQ(run.exitCode, 1);
  // For people, the index's sentence under the row says which picture the board has.
  Rows rows = Check({"/D:board/vexlo.log", "new"}, dir.path()).Rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0].substr(0, 10), "duplicate ");
  EXPECT_EQ(rows[1].find("    new/copy.gif is already on the board: BOARD/PIC.GIF, branded "), 0u) << rows[1];
  RunResult itself = Check({"--json", "/D:board/vexlo.log", "board/PIC.GIF"}, dir.path());
  EXPECT_EQ(PathsAndVerdicts(JsonLines(itself)), (Rows{"board/PIC.GIF good"})) << itself.transcript;
  EXPECT_EQ(itself.exitCode, 0);

  WriteFileBytes(dir / "junk.idx", "no index at all");
  for (const auto& [index, status, sentence] : std::vector<std::tuple<std::string, int, std::string>>{
           {"/D:missing.log", 53, "does not exist"}, {"/D:junk.idx", 54, "is neither a Vexlo log nor a tree"}}) {
    RunResult refused = Check({index, "new"}, dir.path());
    EXPECT_EQ(refused.exitCode, status) << refused.errors;
    EXPECT_EQ(refused.transcript, "");
    EXPECT_NE(refused.errors.find(sentence), std::string::npos) << refused.errors;
    EXPECT_NE(refused.errors.find("Error " + std::to_string(status) + " at pgm-ctr: "), std::string::npos);
  }
  fs::remove(dir / "junk.idx");
  EXPECT_EQ(FolderSnapshot(dir.path()), before);
}

// The rows for people: one per picture with its facts, the reason under a
// refused one, the earlier path on a duplicate's row, then the summary.
TEST(VexloCheck, ShowsARowPerPictureAndASummary) {
  ScratchDir dir;
  WriteFileBytes(dir / "a.gif", goodGif);
  WriteFileBytes(dir / "b.gif", goodGif);
  WriteFileBytes(dir / "c.gif", "plain words");
  RunResult run = Check({"a.gif", "b.gif", "c.gif"}, dir.path());
  Rows rows = run.Rows();
  ASSERT_EQ(rows.size(), 5u) << run.transcript;
  const std::string crc = ReferenceCrcText(goodGif);
  EXPECT_EQ(rows[0],
            "good                " + std::to_string(goodGif.size()) + "  4x2x4                  1  " + crc + "  a.gif");
  EXPECT_EQ(rows[1], "duplicate           " + std::to_string(goodGif.size()) + "  4x2x4                  1  " + crc +
                         "  b.gif  (the same as a.gif)");
  EXPECT_EQ(rows[2].substr(0, 10), "not-gif   ");
  EXPECT_EQ(rows[3].substr(0, 4), "    ");
  EXPECT_NE(rows[3], "    ");
  EXPECT_TRUE(std::regex_match(rows[4], std::regex("3 pictures: 1 good, 0 damaged, 1 not a GIF, 1 duplicate, 0 busy, "
                                                   "0 unreadable; [0-9]+ bytes read in [0-9.]+ s\\.")))
      << rows[4];
  EXPECT_EQ(run.errors, "");  // no progress line without a terminal
}

// True while another process holds an exclusive lock on the file.
bool HeldByAnother(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  bool held = flock(fd, LOCK_SH | LOCK_NB) != 0;
  close(fd);
  return held;
}

// A branding run holds its picture until it ends: the check waits for it as
// long as a second branding run would, then calls it busy, and reads the
// other pictures all the same.
TEST(VexloCheck, ReportsAPictureABrandingRunHoldsAsBusy) {
  ScratchDir dir;
  WriteFileBytes(dir / "PIC.GIF", goodGif);
  WriteFileBytes(dir / "free.gif", otherGood);
  RunningChild branding = StartChild(VEXLO_PATH, {"pic.gif"}, dir.path());
  // Waiting at the description, the run holds the lock.
  ASSERT_TRUE(WaitUntil([&] { return HeldByAnother(dir / "PIC.GIF"); }, 20000));
  auto started = std::chrono::steady_clock::now();
  RunResult run = Check({"--json", "PIC.GIF", "free.gif"}, dir.path());
  auto waited = std::chrono::steady_clock::now() - started;
  std::vector<JsonObject> lines = JsonLines(run);
  EXPECT_EQ(PathsAndVerdicts(lines), (Rows{"PIC.GIF busy", "free.gif good"}));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].at("reason").String(), "PIC.GIF is being changed by another run; try again later.");
  EXPECT_TRUE(lines[0].at("size").IsNull());
  EXPECT_TRUE(lines[0].at("crc").IsNull());
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_EQ(run.exitCode, 2);
  SendKeys(branding, "\x1b");
  EXPECT_EQ(FinishChild(branding).exitCode, 1);
  // Once the branding run has gone, the picture is checked.
  EXPECT_EQ(PathsAndVerdicts(JsonLines(Check({"--json", "PIC.GIF"}, dir.path()))), (Rows{"PIC.GIF good"}));
}

// A name's bytes that are not UTF-8 come as U+FFFD, and path_bytes gives them.
TEST(VexloCheck, GivesANameThatIsNotUtf8ByItsBytes) {
  ScratchDir dir;
  const std::string name = "bad\xFF\xC0\x80name\xE2\x82.gif";
  WriteFileBytes(dir / name, goodGif);
  WriteFileBytes(dir / "\xC3\x84rger.gif", otherGood);
  std::vector<JsonObject> lines = JsonLines(Check({"--json", "."}, dir.path()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].at("path").String(), "./bad\uFFFD\uFFFD\uFFFDname\uFFFD\uFFFD.gif");
  EXPECT_EQ(lines[0].at("path_bytes").String(), "2e2f626164ffc0806e616d65e2822e676966");
  EXPECT_EQ(lines[1].at("path").String(), "./\xC3\x84rger.gif");
  EXPECT_EQ(lines[1].count("path_bytes"), 0u);
}

struct StatusCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string errors;  // the start of standard error
};

class VexloCheckStatusTest : public testing::TestWithParam<StatusCase> {};

// Each exit status, and nothing read or written for a usage error.
TEST_P(VexloCheckStatusTest, EndsWithItsStatus) {
  const StatusCase& c = GetParam();
  ScratchDir dir;
  WriteFileBytes(dir / "good.gif", goodGif);
  WriteFileBytes(dir / "again.gif", goodGif);
  WriteFileBytes(dir / "other.gif", otherGood);
  WriteFileBytes(dir / "damaged.gif", goodGif.substr(0, 20));
  WriteFileBytes(dir / "--json", otherGood);
  const auto before = FolderSnapshot(dir.path());
  RunResult run = Check(c.args, dir.path());
  EXPECT_EQ(run.exitCode, c.status) << run.transcript << run.errors;
  EXPECT_EQ(run.errors.substr(0, c.errors.size()), c.errors);
  if (c.status == 255) {
    EXPECT_EQ(run.transcript, "");
  }
  EXPECT_EQ(FolderSnapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, VexloCheckStatusTest,
    testing::Values(StatusCase{"AllGood", {"good.gif", "other.gif"}, 0, ""},
                    StatusCase{"Damaged", {"good.gif", "damaged.gif"}, 1, ""},
                    StatusCase{"Duplicate", {"good.gif", "again.gif"}, 1, ""},
                    StatusCase{"Unreadable", {"good.gif", "damaged.gif", "missing.gif"}, 2, ""},
                    StatusCase{"AfterDoubleDashAFileNamedLikeAnOption", {"--", "--json"}, 0, ""},
                    StatusCase{"APathThatStartsWithSlashD", {"good.gif", "/dev/null"}, 2, ""},
                    StatusCase{"NoPath", {"--json"}, 255, "vexlo --check: no picture or folder named\nUsage: "},
                    StatusCase{"UnknownOption", {"--fast", "good.gif"}, 255, "vexlo --check: unknown option --fast\n"},
                    StatusCase{"IndexWithoutName", {"/D", "good.gif"}, 255, "vexlo --check: /D needs"},
                    StatusCase{"IndexWithEmptyName", {"/d:", "good.gif"}, 255, "vexlo --check: /D needs"}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// Output that cannot be written ends the run as the files layer's failures
// do: a full disk is 61.
TEST(VexloCheck, OutputThatCannotBeWrittenIsAFailure) {
  ScratchDir dir;
  WriteFileBytes(dir / "good.gif", goodGif);
  RunningChild child = StartChild(VEXLO_PATH, {"--check", "good.gif"}, dir.path(), {}, ChildOutput::FullDisk);
  RunResult run = FinishChild(child);
  EXPECT_EQ(run.exitCode, 61);
  EXPECT_NE(run.errors.find("vexlo: cannot write to standard output: No space left on device"), std::string::npos)
      << run.errors;
}

// Pictures are read on several threads, and a read that fails makes that
// picture unreadable and no other: every read failing, and one read of the
// run failing (the fault plan counts the reads of all threads as one).
TEST(VexloCheck, AFailedReadMakesItsPictureUnreadableOnAnyThread) {
  ScratchDir dir;
  fs::create_directories(dir / "area");
  for (int side = 1; side <= 12; ++side) {
    const std::string name = "area/" + std::string(1, static_cast<char>('a' + side - 1)) + ".gif";
    WriteFileBytes(dir / name, GifHeader("GIF89a", side, side, ScreenFlags(true, 1)) + ColourTable(1) +
                                   TinyImage(side, side) + GifTrailer());
  }
  struct Case {
    const char* plan;
    size_t unreadable;
  } const cases[] = {{"fail:1+:EIO:pread", 12}, {"fail:5:EIO:pread", 1}};
  for (const Case& c : cases) {
    FaultRun faulted = RunWithFault(VEXLO_FAULTS_PATH, {"--check", "--json", "area"}, "", dir.path(), c.plan);
    std::vector<JsonObject> lines = JsonLines(faulted.run);
    ASSERT_EQ(lines.size(), 12u) << c.plan << faulted.run.transcript << faulted.run.errors;
    size_t unreadable = 0;
    for (const JsonObject& line : lines) {
      const std::string& verdict = line.at("verdict").String();
      if (verdict == "unreadable") {
        ++unreadable;
        EXPECT_EQ(line.at("reason").String(), "The file cannot be read: Input/output error.") << c.plan;
      } else {
        EXPECT_EQ(verdict, "good") << c.plan << " " << line.at("path").String();
      }
    }
    EXPECT_EQ(unreadable, c.unreadable) << c.plan;
    EXPECT_EQ(faulted.run.exitCode, 2) << c.plan;
  }
}

// A shell's wildcard hands a branding run every name: it brands none of them
// (nothing cut, nothing branded, not even a missing name looked for), says
// why, and ends with 255; a /CRC run the same.
TEST(VexloSeveralPictures, AreRefusedBeforeAnythingElse) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"a.gif", "b.gif", "c.gif"},
                                             {"a.gif", "b.gif", "c.gif", "/CRC"},
                                             {"a.gif", "missing.gif"},
                                             {"/v", "a.gif", "b.gif", "c.gif", "d.gif"}}) {
    ScratchDir dir;
    for (const char* name : {"a.gif", "b.gif", "c.gif", "d.gif"}) WriteFileBytes(dir / name, goodGif + "tail");
    const auto before = FolderSnapshot(dir.path());
    RunResult run = RunChild(VEXLO_PATH, args, "\r\r\r", dir.path());
    EXPECT_EQ(run.exitCode, 255) << run.transcript;
    std::string named;
    size_t pictures = 0;
    for (const std::string& arg : args) {
      if (arg[0] == '/') continue;
      std::string upper = arg;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (++pictures <= 3) named += (named.empty() ? "" : " ") + upper;
    }
    if (pictures > 3) named += " ...";
    EXPECT_NE(Flattened(run.transcript)
                  .find(std::to_string(pictures) + " pictures were named (" + named +
                        "); Vexlo brands one at a time. To check many, type: vexlo --check FILES"),
              std::string::npos)
        << run.transcript;
    EXPECT_EQ(run.transcript.find("Not Found"), std::string::npos);
    EXPECT_EQ(FolderSnapshot(dir.path()), before);
  }
}

}  // namespace
