// The answer rules of the questionnaire and the safe write of the
// configuration file, called in-process.
#include "questionnaire.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "harness.h"
#include "program.h"

namespace {

TEST(IsYes, OnlyASingleYInEitherCase) {
  for (const char* yes : {"Y", "y"}) EXPECT_TRUE(IsYes(yes)) << yes;
  for (const char* no : {"", "N", "J", " ", "YES", "Y ", " Y"}) EXPECT_FALSE(IsYes(no)) << '"' << no << '"';
}

TEST(NumericText, WritesTheLeadingNumberAsPlainDigits) {
  struct {
    const char* answer;
    const char* text;
  } const cases[] = {
      {"640", "640"},   {"0640", "640"}, {"12AB", "12"},  {"", "0"},        {"ABC", "0"},
      {"-5", "5"},      {" 12", "12"},   {"-0", "0"},     {"2.5", "3"},     {"2.4", "2"},
      {"-2.5", "3"},    {".5", "1"},     {"1E3", "1000"}, {"1D2", "100"},   {"&HFF", "255"},
      {"9999", "9999"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumericText(c.answer), c.text) << '"' << c.answer << '"';
}

TEST(NumericText, HugeValuesStayWholeNumbers) {
  // Four characters can hold 9E99: 15 significant digits, then zeros.
  EXPECT_EQ(NumericText("9E99"), "9" + std::string(99, '0'));
  EXPECT_EQ(NumericText("1E15"), "1" + std::string(15, '0'));
  EXPECT_EQ(NumericText("1E14"), "1" + std::string(14, '0'));
}

TEST(NodeCountOf, RoundsToTheNearestWholeNumber) {
  struct {
    const char* answer;
    int count;
  } const cases[] = {
      {"", 0},  {"0", 0},     {"-3", -3},       {"ABC", 0},          {"2", 2},         {" 2", 2},
      {"2.5", 3}, {"2.4", 2}, {"-0.4", 0},      {"32767", 32767},    {"-32768", -32768}, {"1E2", 100},
  };
  for (const auto& c : cases) EXPECT_EQ(NodeCountOf(c.answer), c.count) << '"' << c.answer << '"';
}

TEST(NodeCountOf, CountsBeyondSixteenBitsAreAnOverflow) {
  for (const char* answer : {"32768", "99999", "-32769", "-99999", "1E9", "32767.5"}) {
    try {
      NodeCountOf(answer);
      ADD_FAILURE() << answer << " was taken as a count";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.errorNumber, 6) << answer;
    }
  }
}

// ---------------------------------------------------------------- the file

Configuration configuration;

void WriteConfigured() { WriteConfigFile(configuration); }

Configuration Config(const Text& name, const Text& switchLine, std::vector<Text> descFiles = {}) {
  Configuration c;
  c.switchLine = switchLine;
  c.nodeCount = static_cast<int>(descFiles.size());
  c.descFiles = std::move(descFiles);
  c.configFileName = name;
  return c;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class ConfigFileWrite : public testing::Test {
 protected:
  RunResult Write(const Configuration& c) {
    configuration = c;
    return RunInProcess(WriteConfigured, "");
  }
  ScratchDir dir;
  WorkingDir inDir{dir.path()};
};

TEST_F(ConfigFileWrite, WritesEveryLineWithCrLfAndLeavesNothingElse) {
  RunResult run = Write(Config("NORVATH.CFG", "/M:0X0X0", {"C:\\D1.TXT", ""}));
  ASSERT_EQ(run.exitCode, 0) << run.transcript;
  EXPECT_EQ(ReadFileBytes(dir / "NORVATH.CFG"), "/M:0X0X0\r\nC:\\D1.TXT\r\n\r\n");
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"NORVATH.CFG"});
}

TEST_F(ConfigFileWrite, ReplacesAnExistingFileOfAnyCaseWholly) {
  WriteFileBytes(dir / "norvath.cfg", "/A/E/L:A VERY LONG OLD LINE/M:1X1X1\r\nOLD NODE\r\n");
  chmod((dir / "norvath.cfg").c_str(), 0640);
  RunResult run = Write(Config("NORVATH.CFG", "/M:0X0X0"));
  ASSERT_EQ(run.exitCode, 0) << run.transcript;
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"norvath.cfg"});
  EXPECT_EQ(ReadFileBytes(dir / "norvath.cfg"), "/M:0X0X0\r\n");
  struct stat facts{};
  ASSERT_EQ(stat((dir / "norvath.cfg").c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0640u) << "the new file keeps the old one's permissions";
}

TEST_F(ConfigFileWrite, NeverTouchesFilesThatHoldTheTemporaryNames) {
  WriteFileBytes(dir / "PRADEL00.TMP", "mine");
  WriteFileBytes(dir / "pradel01.tmp", "mine too");
  RunResult run = Write(Config("NORVATH.CFG", "/M:0X0X0"));
  ASSERT_EQ(run.exitCode, 0) << run.transcript;
  EXPECT_EQ(ReadFileBytes(dir / "PRADEL00.TMP"), "mine");
  EXPECT_EQ(ReadFileBytes(dir / "pradel01.tmp"), "mine too");
  EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"NORVATH.CFG", "PRADEL00.TMP", "pradel01.tmp"}));
}

TEST_F(ConfigFileWrite, TemporaryFileLiesInTheTargetsFolder) {
  std::filesystem::create_directory(dir / "SUB");
  for (const char* name : {"SUB\\MY.CFG", "SUB/MY.CFG"}) {
    RunResult run = Write(Config(name, "/S"));
    ASSERT_EQ(run.exitCode, 0) << name << run.transcript;
    EXPECT_EQ(FolderNames(dir / "SUB"), std::vector<std::string>{"MY.CFG"}) << name;
    EXPECT_EQ(ReadFileBytes(dir / "SUB/MY.CFG"), "/S\r\n") << name;
  }
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"SUB"});
}

TEST_F(ConfigFileWrite, TargetNamedLikeATemporaryFileIsReplacedNotCleared) {
  // Its old text is what a killed run would leave, but it is the file named.
  WriteFileBytes(dir / "PRADEL00.TMP", "/M:1X1X1/R:1/T:1\r\n");
  RunResult run = Write(Config("PRADEL00.TMP", "/S"));
  ASSERT_EQ(run.exitCode, 0) << run.transcript;
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"PRADEL00.TMP"});
  EXPECT_EQ(ReadFileBytes(dir / "PRADEL00.TMP"), "/S\r\n");
}

struct FailedWrite {
  const char* what;
  Text name;
  int errorNumber;
};

class ConfigFileFailure : public ConfigFileWrite, public testing::WithParamInterface<FailedWrite> {};

const FailedWrite failedWrites[] = {
    {"a missing folder", "NODIR\\X.CFG", 76},
    {"a folder in the target's place", "SUB", 75},
    {"a path through a file", "NORVATH.CFG\\X.CFG", 76},
    {"a wildcard name", "*.CFG", 64},
};

void PrintTo(const FailedWrite& c, std::ostream* os) { *os << c.what; }

INSTANTIATE_TEST_SUITE_P(Targets, ConfigFileFailure, testing::ValuesIn(failedWrites));

TEST_P(ConfigFileFailure, FailsWithTheErrorAndLeavesEveryFileAsItWas) {
  const FailedWrite& c = GetParam();
  std::filesystem::create_directory(dir / "SUB");
  WriteFileBytes(dir / "NORVATH.CFG", "/OLD\r\n");
  RunResult run = Write(Config(c.name, "/NEW"));
  EXPECT_EQ(run.exitCode, c.errorNumber) << run.transcript;
  EXPECT_NE(run.transcript.find("Error " + std::to_string(c.errorNumber)), std::string::npos) << run.transcript;
  EXPECT_EQ(ReadFileBytes(dir / "NORVATH.CFG"), "/OLD\r\n");
  EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"NORVATH.CFG", "SUB"}));
  EXPECT_TRUE(FolderNames(dir / "SUB").empty());
}

TEST_F(ConfigFileWrite, ReadOnlyTargetIsRefusedAndKept) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  WriteFileBytes(dir / "NORVATH.CFG", "/OLD\r\n");
  chmod((dir / "NORVATH.CFG").c_str(), 0444);
  RunResult run = Write(Config("NORVATH.CFG", "/NEW"));
  EXPECT_EQ(run.exitCode, 75) << run.transcript;
  EXPECT_EQ(ReadFileBytes(dir / "NORVATH.CFG"), "/OLD\r\n");
  EXPECT_EQ(FolderNames(dir.path()), std::vector<std::string>{"NORVATH.CFG"});
}

}  // namespace
