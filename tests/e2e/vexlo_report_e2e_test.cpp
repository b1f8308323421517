// Vexlo run as a program, headless, on pictures made byte by byte: the test
// and report rows (rows 4 on), the exit code and the picture's bytes
// afterwards. Esc at the description entry ends every run before a brand is
// written, so the file shows exactly what the test and report did to it.
#include <gtest/gtest.h>

#include "gif_builder.h"
#include "harness.h"
#include "text.h"

namespace {

using Rows = std::vector<std::string>;

// The screen shows the name in upper case although the run is given pic.gif. Each expected block
// starts with this row, which is found at index 3 of the transcript rows.
const std::string testing4 = "Testing File: PIC.GIF...";

// Builds the nine report rows in screen order. `fileSize` counts the bytes behind the trailer and
// `imageSize` does not: 1024 and 1000 give "Xtra Bytes: 24 bytes Trimmed", while equal sizes give
// "Xtra Bytes: 0 bytes" without the last word. The CRC is passed in because a branded picture
// shows another one than a plain picture.
Rows ReportRows(const std::string& version, const std::string& lite, const std::string& resolution, size_t fileSize,
                size_t imageSize, const std::string& crc) {
  // Both sizes are unsigned, so they are cast before the subtraction; otherwise an image size
  // above the file size would wrap to a huge number.
  int64_t extra = static_cast<int64_t>(fileSize) - static_cast<int64_t>(imageSize);
  std::string extraLine = "Xtra Bytes: " + std::to_string(extra) + " bytes" + (extra > 0 ? " Trimmed" : "");
  return {testing4,
          "",
          "   Version: " + version,
          " GIFLITE'd: " + lite,
          "Resolution: " + resolution,
          " File Size: " + std::to_string(fileSize) + " bytes",
          "Image Size: " + std::to_string(imageSize) + " bytes",
          extraLine,
          "32-bit CRC: " + crc + "H"};
}

// The rows of an accepted picture whose stream is `picture`, uploaded with
// `extra` bytes after it.
Rows AcceptedRows(const std::string& picture, const std::string& resolution, const std::string& lite = "No",
                  size_t extra = 0) {
  // The version is the stream's own first six bytes. The CRC is taken over the stream alone, so
  // bytes added behind it must not alter the expected value.
  return ReportRows(picture.substr(0, 6), lite, resolution, picture.size() + extra, picture.size(),
                    ReferenceCrcText(picture));
}

// The report's line about a brand whose data lies at `offset` (below 1,000
// here: the thousands separators are the unit test's).
std::string ShownRecord(uint32_t offset) { return "Brand block at byte " + std::to_string(offset) + "."; }

// A refusal: the sentence that says what is wrong, on rows of at most 79
// columns broken at a blank, right before the walker's fixed message or
// Invalid Header! (for an empty message).
Rows Rejected(const std::string& message, const std::string& sentence) {
  // The two kinds of refusal differ in where the blank row stands. A header refusal gives the test
  // row, a blank, the sentence and "Invalid Header!"; a later one gives the test row, the
  // sentence, the message, a blank and "Invalid Image!".
  Rows rows{testing4};
  if (message.empty()) rows.push_back("");
  for (const std::string& row : SentenceRows(sentence)) rows.push_back(row);
  if (message.empty()) {
    rows.push_back("Invalid Header!");
  } else {
    rows.insert(rows.end(), {message, "", "Invalid Image!"});
  }
  return rows;
}

// One upload with all that is expected of its run. In a rejected case `after` equals `upload`; in
// an accepted one it is the upload without the bytes behind its trailer.
struct RunCase {
  const char* name;
  std::string upload;     // the file as uploaded
  Rows rows;              // transcript rows from row 4 on
  std::string after;      // the file after the run
  bool accepted;          // the run goes on to the description entry, where Esc aborts it (exit 1)
  // Passed on as one single argument, not split at blanks, and left out when empty.
  std::string extraArgs;  // more of the command line
};

// Holds no state of its own: the accepted, branded and rejected suites below all run through the
// same test body, each case in a fresh scratch folder.
class VexloRunTest : public testing::TestWithParam<RunCase> {};

TEST_P(VexloRunTest, ShowsTheReportAndLeavesTheFileRight) {
  const RunCase& c = GetParam();
  ScratchDir dir;
  WriteFileBytes(dir / "PIC.GIF", c.upload);
  std::vector<std::string> args{"pic.gif"};
  if (!c.extraArgs.empty()) args.push_back(c.extraArgs);
  // Esc is the whole key script. An accepted picture meets it at the description entry, so no
  // brand is added to the bytes compared below.
  RunResult run = RunChild(VEXLO_PATH, args, "\x1b", dir.path());
  Rows rows = run.Rows();
  // An assertion rather than an expectation, since the slice below would run past the end of a
  // shorter transcript.
  ASSERT_GE(rows.size(), 3 + c.rows.size()) << run.transcript;
  // Skips the three rows above the test row and compares just as many as the case lists, so an
  // accepted run may show more after them.
  EXPECT_EQ(Rows(rows.begin() + 3, rows.begin() + 3 + static_cast<long>(c.rows.size())), c.rows) << run.transcript;
  // A rejected picture and an abort at the description both end with exit code 1.
  EXPECT_EQ(run.exitCode, 1);
  if (c.accepted) {
    EXPECT_EQ(rows.back(), "Vexlo Aborted!") << run.transcript;
  } else {
    // The exact count proves that a rejected picture gets no report and no description entry.
    EXPECT_EQ(rows.size(), 3 + c.rows.size()) << "nothing follows the rejection\n" << run.transcript;
  }
  EXPECT_EQ(ReadFileBytes(dir / "PIC.GIF"), c.after);
}

// GoogleTest builds the test names from this, so a case name may hold only letters, digits and
// underscores and must be unique within its suite.
std::string CaseName(const testing::TestParamInfo<RunCase>& info) { return info.param.name; }

// --- Accepted pictures ------------------------------------------------------

const std::string header87 = GifHeader("GIF87a", 4, 2, ScreenFlags(true, 1)) + ColourTable(1);
// 25 bytes long: 6 of signature, 7 of screen descriptor and a table of 4 colours at 3 bytes each.
// The offsets in the rejected cases count from this length, so a change here shifts them all.
const std::string header89 = GifHeader("GIF89a", 4, 2, ScreenFlags(true, 1)) + ColourTable(1);
// 18 bytes, which puts the byte after header and image at 25 + 18 = 43. Constants in one file are
// initialised from top to bottom, so this and the headers must stay above the pictures composed of
// them.
const std::string image = TinyImage(4, 2);

const std::string plain87 = GifOfLength(1000, "GIF87a");
// No global table, yet the report shows 2 colours: they come from the screen's size bits (0 gives
// 2), not from the image's own table, which is larger.
const std::string localOnly = GifHeader("GIF89a", 3, 3, ScreenFlags(false, 0)) + TinyImage(3, 3, 3, 2) + GifTrailer();
// The order of the blocks matters: the extraction test below spells out their data in this same
// sequence.
const std::string everyKind = header89 + LoopingBlock(0) + GraphicControlBlock(10, 0x01, 3) + image +
                              PlainTextBlock({"Hello", "board"}) + CommentBlock({"a comment"}) +
                              ExtensionBlock(0x2A, {"unknown label"}) + GraphicControlBlock(10) + TinyImage(2, 2) +
                              GifTrailer();
// The word lies whole in one sub-block, which turns the GIFLITE'd row to "Yes".
const std::string liteInside = header89 + CommentBlock({"Compressed by GIFLITE"}) + image + GifTrailer();
// The same word broken over two sub-blocks is not recognised, and the row stays "No".
const std::string liteSplit = header89 + CommentBlock({"GIFL", "ITE"}) + image + GifTrailer();
// Both sides are above 32767 and are expected with a leading percent sign. Size bits of 7 give 256
// colours, again without a global table.
const std::string odd = GifHeader("GIF89a", 40000, 65535, ScreenFlags(false, 7)) + image + GifTrailer();
const std::string sorted89 =
    GifHeader("GIF89a", 4, 2, ScreenFlags(true, 1, true)) + ColourTable(1) + image + GifTrailer();
const std::string aspect89 =
    GifHeader("GIF89a", 4, 2, ScreenFlags(true, 1), 0, 0xFF) + ColourTable(1) + image + GifTrailer();

// The fourth value is the bare stream in each case, so extra bytes must be gone after the run. In
// `oneExtraByte` the added ";" is itself a trailer byte, but the stream ends at the first one:
// 1001 bytes become 1000.
INSTANTIATE_TEST_SUITE_P(
    Accepted, VexloRunTest,
    testing::Values(
        RunCase{"gif87aGlobalTable", plain87, AcceptedRows(plain87, "4x2x4"), plain87, true, ""},
        RunCase{"gif89aLocalTableOnly", localOnly, AcceptedRows(localOnly, "3x3x2"), localOnly, true, ""},
        RunCase{"everyExtensionKind", everyKind, AcceptedRows(everyKind, "4x2x4"), everyKind, true, ""},
        RunCase{"gifliteInside", liteInside, AcceptedRows(liteInside, "4x2x4", "Yes"), liteInside, true, ""},
        RunCase{"gifliteSplit", liteSplit, AcceptedRows(liteSplit, "4x2x4"), liteSplit, true, ""},
        RunCase{"largeDimensions", odd, AcceptedRows(odd, "%40000x%65535x256"), odd, true, ""},
        RunCase{"oneExtraByte", plain87 + ";", AcceptedRows(plain87, "4x2x4", "No", 1), plain87, true, ""},
        RunCase{"extra24", plain87 + std::string(24, '\x1A'), AcceptedRows(plain87, "4x2x4", "No", 24), plain87, true,
                ""},
        RunCase{"extra40000", plain87 + std::string(40000, '\0'), AcceptedRows(plain87, "4x2x4", "No", 40000), plain87,
                true, ""},
        // GIF89a gives the sort flag and the aspect byte a meaning.
        RunCase{"gif89aSortFlag", sorted89, AcceptedRows(sorted89, "4x2x4"), sorted89, true, ""},
        RunCase{"gif89aAspectByte", aspect89 + "cut", AcceptedRows(aspect89, "4x2x4", "No", 3), aspect89, true, ""}),
    CaseName);

// --- Branded pictures -------------------------------------------------------

struct Branded {
  std::string picture;
  uint32_t lastBrandData;  // offset of the last brand's tag data
};

// Puts the brands between the image and the one trailer. The CRC texts are made up, so a report
// that computed the CRC instead of reading it from the brand would show. The blank and the
// indented description line check that such a brand is still recognised.
Branded BrandedPicture(int brands) {
  std::string picture = header87 + image;
  uint32_t at = 0;
  for (int i = 1; i <= brands; ++i) {
    BrandFields fields;
    fields.crcText = i == 1 ? "0BADF00D" : "600DCAFE";
    fields.descriptionLines = {"Brand number " + std::to_string(i), "", "   indented"};
    // Must be taken before the block is appended. The tag data follows three bytes: introducer,
    // label and sub-block size. The first brand starts at 43, so its data is at 46.
    at = static_cast<uint32_t>(picture.size() + 3);
    picture += BrandBlock(fields);
  }
  return {picture + GifTrailer(), at};
}

// The nine usual rows plus two about the brand. `crc` is the text stored in the last brand, not
// the checksum of the picture.
Rows BrandedRows(const Branded& branded, const std::string& crc, size_t extra = 0) {
  Rows rows = ReportRows("GIF87a", "No", "4x2x4", branded.picture.size() + extra, branded.picture.size(), crc);
  rows.push_back("Previously Vexloed!");
  rows.push_back(ShownRecord(branded.lastBrandData));
  return rows;
}

const Branded once = BrandedPicture(1);
const Branded twice = BrandedPicture(2);

// With two brands only the last one counts, for the CRC as for the offset. Trimming "zz" must
// leave both brands in the file.
INSTANTIATE_TEST_SUITE_P(
    Brands, VexloRunTest,
    testing::Values(RunCase{"brandedOnce", once.picture, BrandedRows(once, "0BADF00D"), once.picture, true, ""},
                    RunCase{"brandedTwice", twice.picture, BrandedRows(twice, "600DCAFE"), twice.picture, true, ""},
                    RunCase{"brandedWithExtra", twice.picture + "zz", BrandedRows(twice, "600DCAFE", 2), twice.picture,
                            true, ""}),
    CaseName);

// --- Rejected pictures ------------------------------------------------------

const std::string commentBlock = CommentBlock({"hello", "world"});
// Its first 20 bytes are the 10-byte descriptor and 10 bytes of colour table, so the cut case ends
// inside the table at 25 + 20 = 45.
const std::string localImage = TinyImage(3, 3, 3, 2);
// Put behind the damaged pictures to show that a refused file is not trimmed.
const std::string afterTrailer = GifTrailer() + "extra bytes that stay";

// Each file must come out byte for byte as it went in. The sentence gives the place where the file
// ends, while the fixed message may give the place where a block was due: a file cut at 20 has its
// first block due at 25, with -1 for the byte that is not there. Block Error is 1 for a missing
// label, 2 for a cut in an extension's size or data and 3 for a cut inside an image.
INSTANTIATE_TEST_SUITE_P(
    Rejected, VexloRunTest,
    testing::Values(
        RunCase{"cutInHeader", header89.substr(0, 10),
                Rejected("", "The file ends at byte 10, inside the header: the upload was cut short."),
                header89.substr(0, 10), false, ""},
        RunCase{"cutInGlobalTable", header89.substr(0, 20),
                Rejected("Invalid Block Type-1 at 25",
                         "The file ends at byte 20, inside the screen's colour table: the upload was cut short."),
                header89.substr(0, 20), false, ""},
        RunCase{"cutAtExtensionLabel", header89 + "!",
                Rejected("Block Error =  1",
                         "The file ends at byte 26, inside an extension block: the upload was cut short."),
                header89 + "!", false, ""},
        RunCase{"cutAtExtensionSize", header89 + "!\xFE",
                Rejected("Block Error =  2", "The file ends at byte 27, inside a comment: the upload was cut short."),
                header89 + "!\xFE", false, ""},
        RunCase{"cutInExtensionData", header89 + commentBlock.substr(0, 6),
                Rejected("Block Error =  2", "The file ends at byte 31, inside a comment: the upload was cut short."),
                header89 + commentBlock.substr(0, 6), false, ""},
        RunCase{"cutInImageDescriptor", header89 + image.substr(0, 5),
                Rejected("Block Error =  3",
                         "The file ends at byte 30, inside image 1's descriptor: the upload was cut short."),
                header89 + image.substr(0, 5), false, ""},
        RunCase{"cutInLocalTable", header89 + localImage.substr(0, 20),
                Rejected("Block Error =  3",
                         "The file ends at byte 45, inside image 1's colour table: the upload was cut short."),
                header89 + localImage.substr(0, 20), false, ""},
        RunCase{
            "cutInImageData", header89 + image.substr(0, 13),
            Rejected("Block Error =  3", "The file ends at byte 38, inside image 1's data: the upload was cut short."),
            header89 + image.substr(0, 13), false, ""},
        RunCase{"noTrailer", header89 + image,
                Rejected("Invalid Block Type-1 at 43",
                         "The file ends at byte 43, inside the trailer: the upload was cut short."),
                header89 + image, false, ""},
        RunCase{
            "badIntroducer", header89 + image + std::string(1, '\0') + afterTrailer,
            Rejected("Invalid Block Type 0 at 43",
                     "Byte 43 holds 0x00 where a block must start, after image 1's data: the file is damaged there."),
            header89 + image + std::string(1, '\0') + afterTrailer, false, ""},
        RunCase{"unknownIntroducer", header89 + "\x99" + image + afterTrailer,
                Rejected("Invalid Block Type 153 at 25",
                         "Byte 25 holds 0x99 where a block must start, after the screen's colour table: the file is "
                         "damaged there."),
                header89 + "\x99" + image + afterTrailer, false, ""},
        // GIF87a keeps the sort flag and the aspect byte reserved.
        RunCase{"gif87aSortFlag",
                GifHeader("GIF87a", 4, 2, ScreenFlags(true, 1, true)) + ColourTable(1) + image + afterTrailer,
                Rejected("", "Byte 10 of a GIF87a header is reserved and must be 0; it is 0x08 here."),
                GifHeader("GIF87a", 4, 2, ScreenFlags(true, 1, true)) + ColourTable(1) + image + afterTrailer, false,
                ""},
        RunCase{"gif87aAspectByte",
                GifHeader("GIF87a", 4, 2, ScreenFlags(true, 1), 0, 0x31) + ColourTable(1) + image + afterTrailer,
                Rejected("", "Byte 12 of a GIF87a header is reserved and must be 0; it is 0x31 here."),
                GifHeader("GIF87a", 4, 2, ScreenFlags(true, 1), 0, 0x31) + ColourTable(1) + image + afterTrailer, false,
                ""},
        RunCase{"signatureGif9", GifHeader("GIF90a", 4, 2, 0) + image + afterTrailer,
                Rejected("", "The file does not start with GIF87a or GIF89a: it is not a GIF."),
                GifHeader("GIF90a", 4, 2, 0) + image + afterTrailer, false, ""}),
    CaseName);

// --- Extraction -------------------------------------------------------------

TEST(VexloExtract, CopiesEveryExtensionSubBlockInFileOrder) {
  SKIP_WHERE_DISK_DEFECT("append", "the extract is appended to the NOTES.TXT that is there");
  ScratchDir dir;
  WriteFileBytes(dir / "PIC.GIF", everyKind + "xx");
  // The file exists beforehand, so the extract has to land behind "kept:" and not replace it.
  WriteFileBytes(dir / "NOTES.TXT", "kept:");
  RunResult run = RunChild(VEXLO_PATH, {"pic.gif", "/x:notes.txt"}, "\x1b", dir.path());
  Rows rows = run.Rows();
  ASSERT_GE(rows.size(), 12u) << run.transcript;
  EXPECT_EQ(Rows(rows.begin() + 3, rows.begin() + 12), AcceptedRows(everyKind, "4x2x4", "No", 2));
  // The length is given because the bytes include zeros, at which a plain C string would end.
  std::string grid = std::string("\0\0\0\0\x20\0\x08\0\x08\x08\x01\0", 12);
  // Only the data of the sub-blocks is copied, without labels, size bytes or separators, and
  // nothing of the images. The first graphic control block, made with 10, 0x01 and 3, appears as
  // the four bytes 01 0A 00 03.
  std::string expected = "kept:" + std::string("NETSCAPE2.0") + std::string("\x01\0\0", 3) +
                         std::string("\x01\x0A\0\x03", 4) + grid + "Hello" + "board" + "a comment" + "unknown label" +
                         std::string("\0\x0A\0\0", 4);
  EXPECT_EQ(ReadFileBytes(dir / "NOTES.TXT"), expected);
  // Extraction does not replace trimming: the "xx" is gone from the picture as well.
  EXPECT_EQ(ReadFileBytes(dir / "PIC.GIF"), everyKind);
}

// The option stands before the picture's name here, so the order of the arguments must not matter.
// A picture with no extension blocks must not leave an empty extract file behind.
TEST(VexloExtract, WithoutExtensionsCreatesNoFile) {
  ScratchDir dir;
  std::string picture = header87 + image + GifTrailer();
  WriteFileBytes(dir / "PIC.GIF", picture);
  RunResult run = RunChild(VEXLO_PATH, {"/X:NOTES.TXT", "pic.gif"}, "\x1b", dir.path());
  Rows rows = run.Rows();
  ASSERT_GE(rows.size(), 12u) << run.transcript;
  EXPECT_EQ(Rows(rows.begin() + 3, rows.begin() + 12), AcceptedRows(picture, "4x2x4"));
  EXPECT_FALSE(PathExists(dir / "NOTES.TXT"));
  EXPECT_EQ(ReadFileBytes(dir / "PIC.GIF"), picture);
}

}  // namespace
