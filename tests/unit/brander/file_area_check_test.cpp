// The --json line's path: every byte sequence a Linux name can hold comes
// out as valid JSON in UTF-8, what is not UTF-8 as U+FFFD with the name's
// bytes in path_bytes, and nothing else is changed.
#include "file_area_check.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
  const char* name;
  std::string path;
  std::string json;   // the path's JSON string as written
  std::string bytes;  // path_bytes, "" when absent
};

class CheckJsonPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(CheckJsonPathTest, WritesThePathAsUtf8JsonAndItsBytesWhenItIsNot) {
  const PathCase& c = GetParam();
  CheckedPicture picture;
  picture.path = c.path;
  picture.verdict = CheckVerdict::Unreadable;
  picture.reason = "The name does not exist.";
  std::string line = CheckJsonLine(picture);
  std::string start = "{\"path\": " + c.json + (c.bytes.empty() ? "" : ", \"path_bytes\": \"" + c.bytes + "\"") +
                      ", \"verdict\": \"unreadable\", \"reason\": \"The name does not exist.\", \"size\": null";
  EXPECT_EQ(line.substr(0, start.size()), start) << line;
  EXPECT_EQ(line.back(), '\n');
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CheckJsonPathTest,
    testing::Values(PathCase{"Plain", "a/b.gif", "\"a/b.gif\"", ""},
                    PathCase{"QuoteAndBackslash", "say \"hi\"\\.gif", "\"say \\\"hi\\\"\\\\.gif\"", ""},
                    PathCase{"ControlCharacters", "a\nb\tc\x1b.gif", "\"a\\u000ab\\u0009c\\u001b.gif\"", ""},
                    PathCase{"TwoThreeAndFourBytes", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80",
                             "\"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\"", ""},
                    PathCase{"Latin1Byte", "\xE4.gif", "\"\xEF\xBF\xBD.gif\"", "e42e676966"},
                    PathCase{"Overlong", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", "c0af"},
                    PathCase{"Surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", "eda080"},
                    PathCase{"BeyondTheLastCharacter", "\xF4\x90\x80\x80",
                             "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", "f4908080"},
                    PathCase{"CutShort", "\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", "e282"}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// The facts the walk did not reach are null, those it reached numbers.
TEST(CheckJsonLine, GivesNullForFactsNotReached) {
  CheckedPicture picture;
  picture.path = "p.gif";
  picture.verdict = CheckVerdict::Damaged;
  picture.reason = "Invalid Image!";
  picture.walked = true;
  picture.size = 40;
  picture.crc = "0123ABCD";
  EXPECT_EQ(CheckJsonLine(picture),
            "{\"path\": \"p.gif\", \"verdict\": \"damaged\", \"reason\": \"Invalid Image!\", \"size\": 40, "
            "\"width\": null, \"height\": null, \"colours\": null, \"images\": null, \"crc\": \"0123ABCD\", "
            "\"brand\": null, \"duplicate_of\": null}\n");
}

}  // namespace
