// The files layer: DOS names on the host, the open modes, buffered reads that
// stay in step with writes, records, text files, the directory search,
// deleting and renaming, and the error numbers of every refusal.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "files.h"
#include "harness.h"
#include "program.h"
#include "replacing_files.h"

namespace {

// Runs `call` in a child process (for host limits that must not touch the
// test process) and returns the error number it ended with, 0 for none.
int ErrorInChild(const std::function<void()>& call) {
  pid_t child = fork();
  if (child == 0) {
    int error = 0;
    try {
      call();
    } catch (const RunFailure& failure) {
      error = failure.errorNumber;
    } catch (...) {
      error = 250;
    }
    _exit(error);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

class FilesTest : public testing::Test {
 protected:
  void TearDown() override {
    try {
      CloseAllFiles();
    } catch (const RunFailure&) {
    }
  }
  void MakeFolder(const std::string& name) { mkdir((scratch / name).c_str(), 0777); }
  void MakeFile(const std::string& name, const std::string& bytes) { WriteFileBytes(scratch / name, bytes); }
  std::string Bytes(const std::string& name) { return ReadFileBytes(scratch / name); }

  ScratchDir scratch;
  WorkingDir here{scratch.path()};
};

// ------------------------------------------------------------ names

struct NameCase {
  const char* dosName;
  const char* hostPath;  // what HostPath gives (relative to the working folder)
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.dosName; }

class NameTest : public FilesTest, public testing::WithParamInterface<NameCase> {
 protected:
  void SetUp() override {
    MakeFolder("gifs");
    MakeFolder("sub");
    MakeFolder("sub/deeper");
    MakeFolder("Keep");
    MakeFolder("KEEP");
    MakeFolder("data");
    // Each file holds its own host name, so a read shows which one opened.
    for (const char* name : {"pic.gif", "gifs/Pic.gif", "Dup.txt", "DUP.TXT", "sub/deeper/File.Bin", "Keep/a.txt",
                             "KEEP/a.txt", "DATA", "data/x.txt"}) {
      MakeFile(name, name);
    }
  }
};

TEST_P(NameTest, ResolvesCaseInsensitivelyExactMatchFirst) {
  const NameCase& c = GetParam();
  EXPECT_EQ(HostPath(c.dosName), c.hostPath);
  bool existed = PathExists(scratch / c.hostPath);
  OpenFile(1, c.dosName, FileMode::Binary);
  Text read = ReadBytes(1, 100);
  CloseFile(1);
  ASSERT_TRUE(PathExists(scratch / c.hostPath)) << "open did not use " << c.hostPath;
  if (existed) {
    std::string expected = c.hostPath;
    if (expected.rfind("./", 0) == 0) expected = expected.substr(2);
    EXPECT_EQ(read, expected);
  } else {
    EXPECT_EQ(read, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Names, NameTest,
                         testing::Values(NameCase{"PIC.GIF", "pic.gif"}, NameCase{"GIFS\\PIC.GIF", "gifs/Pic.gif"},
                                         NameCase{"gifs/pIC.gif", "gifs/Pic.gif"}, NameCase{"Dup.txt", "Dup.txt"},
                                         NameCase{"DUP.TXT", "DUP.TXT"},
                                         // Neither spelling is exact: the first in byte order.
                                         NameCase{"dup.TXT", "DUP.TXT"},
                                         NameCase{"SUB\\DEEPER\\FILE.BIN", "sub/deeper/File.Bin"},
                                         NameCase{"Keep\\A.TXT", "Keep/a.txt"}, NameCase{"KEEP\\a.txt", "KEEP/a.txt"},
                                         NameCase{"keep\\a.txt", "KEEP/a.txt"},
                                         // A folder component only matches a folder.
                                         NameCase{"DATA\\X.TXT", "data/x.txt"}, NameCase{"DATA", "DATA"},
                                         NameCase{".\\Pic.Gif", "./pic.gif"},
                                         NameCase{"SUB\\\\DEEPER\\file.bin", "sub/deeper/File.Bin"},
                                         // New files keep the program's spelling in the resolved folder.
                                         NameCase{"NEW.GIF", "NEW.GIF"}, NameCase{"GIFS\\New.Gif", "gifs/New.Gif"}));

TEST_F(FilesTest, AbsoluteNamesResolveToo) {
  MakeFolder("Gifs");
  MakeFile("Gifs/pic.gif", "x");
  std::string dosName = scratch.path() + "\\GIFS\\PIC.GIF";
  EXPECT_EQ(HostPath(dosName), scratch / "Gifs/pic.gif");
  EXPECT_TRUE(FileExists(dosName));
}

// A name found under another spelling is found again after the host file
// is replaced by one spelt differently.
TEST_F(FilesTest, RepeatedLookupsFollowTheFolder) {
  MakeFile("extract.dat", "first");
  OpenFile(1, "EXTRACT.DAT", FileMode::Binary);
  EXPECT_EQ(ReadBytes(1, 10), "first");
  CloseFile(1);
  unlink((scratch / "extract.dat").c_str());
  MakeFile("Extract.Dat", "second");
  OpenFile(1, "EXTRACT.DAT", FileMode::Binary);
  EXPECT_EQ(ReadBytes(1, 10), "second");
  CloseFile(1);
  EXPECT_FALSE(PathExists(scratch / "EXTRACT.DAT"));
}

TEST_F(FilesTest, NewFileInMissingFolderIsPathNotFound) {
  EXPECT_EQ(ErrorOf([] { OpenFile(1, "NODIR\\X.GIF", FileMode::Binary); }), 76);
  EXPECT_EQ(ErrorOf([] { OpenFile(1, "NODIR\\X.LOG", FileMode::Output); }), 76);
  EXPECT_FALSE(PathExists(scratch / "NODIR"));
}

TEST_F(FilesTest, BadNamesAreRefusedAndCreateNothing) {
  for (const char* name : {"*.LOG", "PIC?.GIF", "GIFS\\*.GIF", ""}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ErrorOf([&] { OpenFile(1, name, FileMode::Output); }), 64);
  }
  EXPECT_EQ(ErrorOf([] { OpenFile(1, Text("A\0B", 3), FileMode::Binary); }), 64);
  EXPECT_EQ(ErrorOf([] { OpenFile(1, Text(300, 'A'), FileMode::Binary); }), 64);
  EXPECT_EQ(FirstMatchName("*"), "");
}

// ------------------------------------------------------------ modes

struct ModeCase {
  const char* label;
  FileMode mode;
  const char* before;  // nullptr: no file
  int64_t lengthAfterOpen;
  const char* after;  // after writing "xy" the mode's own way
};

class ModeTest : public FilesTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTest, OpensPerTheModeTable) {
  const ModeCase& c = GetParam();
  if (c.before != nullptr) MakeFile("DATA.BIN", c.before);
  OpenFile(3, "DATA.BIN", c.mode, 2);
  EXPECT_EQ(FileLength(3), c.lengthAfterOpen);
  switch (c.mode) {
    case FileMode::Binary: WriteBytes(3, "xy"); break;
    case FileMode::Random: WriteRecord(3, FilePosition(3), "xy"); break;
    default: WriteText(3, "xy"); break;
  }
  CloseFile(3);
  EXPECT_EQ(Bytes("DATA.BIN"), c.after);
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeTest,
                         testing::Values(ModeCase{"BinaryMissing", FileMode::Binary, nullptr, 0, "xy"},
                                         ModeCase{"BinaryExisting", FileMode::Binary, "ABCDE", 5, "xyCDE"},
                                         ModeCase{"RandomMissing", FileMode::Random, nullptr, 0, "xy"},
                                         ModeCase{"RandomExisting", FileMode::Random, "ABCDE", 5, "xyCDE"},
                                         ModeCase{"OutputMissing", FileMode::Output, nullptr, 0, "xy"},
                                         ModeCase{"OutputExisting", FileMode::Output, "ABCDE", 0, "xy"},
                                         ModeCase{"AppendMissing", FileMode::Append, nullptr, 0, "xy"},
                                         ModeCase{"AppendExisting", FileMode::Append, "ABCDE", 5, "ABCDExy"}),
                         [](const testing::TestParamInfo<ModeCase>& info) { return info.param.label; });

// Makes a file unwritable even for root (immutable), or by its permission
// bits for anyone else; false when neither can be done here.
bool MakeReadOnly(const std::string& path) {
  if (geteuid() != 0) return chmod(path.c_str(), 0444) == 0;
  int fd = open(path.c_str(), O_RDONLY);
  int flags = 0;
  bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
              (flags |= FS_IMMUTABLE_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  if (fd >= 0) close(fd);
  return done;
}

void MakeWritable(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  int flags = 0;
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    flags &= ~FS_IMMUTABLE_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  if (fd >= 0) close(fd);
  chmod(path.c_str(), 0644);
}

TEST_F(FilesTest, ReadOnlyFileOpensAndFailsAtTheFirstWrite) {
  MakeFile("RO.GIF", "GIF87a");
  if (!MakeReadOnly(scratch / "RO.GIF")) GTEST_SKIP() << "cannot make a read-only file here";
  OpenFile(1, "ro.gif", FileMode::Binary);
  EXPECT_EQ(ReadBytes(1, 6), "GIF87a");
  SetPosition(1, 4);
  EXPECT_EQ(ErrorOf([] { WriteBytes(1, "9"); }), 75);
  EXPECT_EQ(ErrorOf([] { SetFileLength(1, 3); }), 75);
  CloseFile(1);
  OpenFile(2, "RO.GIF", FileMode::Random, 2);
  EXPECT_EQ(ReadRecord(2, 2), "F8");
  EXPECT_EQ(ErrorOf([] { WriteRecord(2, 1, "xx"); }), 75);
  CloseFile(2);
  // Text modes have no fallback.
  EXPECT_EQ(ErrorOf([] { OpenFile(3, "RO.GIF", FileMode::Output); }), 70);
  EXPECT_EQ(ErrorOf([] { OpenFile(3, "RO.GIF", FileMode::Append); }), 70);
  MakeWritable(scratch / "RO.GIF");
  EXPECT_EQ(Bytes("RO.GIF"), "GIF87a");
}

TEST_F(FilesTest, FolderOpenedAsFileIsAccessError) {
  MakeFolder("Gifs");
  for (FileMode mode : {FileMode::Binary, FileMode::Random, FileMode::Output, FileMode::Append}) {
    EXPECT_EQ(ErrorOf([&] { OpenFile(1, "GIFS", mode); }), 75);
  }
  EXPECT_EQ(FreeFileNumber(), 1);
}

// ------------------------------------------------------------ file numbers

TEST_F(FilesTest, FileNumbers) {
  MakeFile("A", "a");
  EXPECT_EQ(FreeFileNumber(), 1);
  OpenFile(1, "A", FileMode::Binary);
  OpenFile(2, "A", FileMode::Binary);
  OpenFile(3, "A", FileMode::Binary);
  CloseFile(2);
  EXPECT_EQ(FreeFileNumber(), 2);
  EXPECT_EQ(ErrorOf([] { OpenFile(1, "A", FileMode::Binary); }), 55);
  EXPECT_EQ(ErrorOf([] { OpenFile(0, "A", FileMode::Binary); }), 52);
  EXPECT_EQ(ErrorOf([] { OpenFile(256, "A", FileMode::Binary); }), 52);
  EXPECT_EQ(ErrorOf([] { ReadBytes(2, 1); }), 52);
  EXPECT_EQ(ErrorOf([] { CloseFile(0); }), 52);
  CloseFile(2);  // closing a closed number is harmless
  CloseAllFiles();
  EXPECT_EQ(FreeFileNumber(), 1);
  for (int f = 1; f <= 255; ++f) OpenFile(f, "A", FileMode::Binary);
  EXPECT_EQ(ErrorOf([] { FreeFileNumber(); }), 67);
}

TEST_F(FilesTest, OperationsOutsideTheirModeAreRefused) {
  OpenFile(1, "B.BIN", FileMode::Binary);
  OpenFile(2, "R.BIN", FileMode::Random, 4);
  OpenFile(3, "T.TXT", FileMode::Output);
  struct Refusal {
    const char* label;
    std::function<void()> call;
  };
  std::vector<Refusal> refusals = {
      {"ReadBytes random", [] { ReadBytes(2, 1); }},
      {"ReadBytesInto text",
       [] {
         char c;
         ReadBytesInto(3, &c, 1);
       }},
      {"WriteBytes text", [] { WriteBytes(3, "x"); }},
      {"ReadRecord binary", [] { ReadRecord(1, 1); }},
      {"WriteRecord text", [] { WriteRecord(3, 1, "x"); }},
      {"WriteText binary", [] { WriteText(1, "x"); }},
      {"WriteLineEnd random", [] { WriteLineEnd(2); }},
      {"SetPosition text", [] { SetPosition(3, 0); }},
      {"SetFileLength text", [] { SetFileLength(3, 0); }},
  };
  for (const Refusal& refusal : refusals) {
    EXPECT_EQ(ErrorOf(refusal.call), 54) << refusal.label;
  }
  EXPECT_EQ(ErrorOf([] { SetPosition(1, -1); }), 63);
  EXPECT_EQ(ErrorOf([] { SetPosition(2, 0); }), 63);
  EXPECT_EQ(ErrorOf([] { ReadRecord(2, 0); }), 63);
  EXPECT_EQ(ErrorOf([] { WriteRecord(2, -1, "abcd"); }), 63);
  EXPECT_EQ(ErrorOf([] { SetFileLength(1, -1); }), 63);
  EXPECT_EQ(ErrorOf([] { OpenFile(4, "R4.BIN", FileMode::Random, 0); }), 5);
  EXPECT_EQ(ErrorOf([] { OpenFile(4, "R4.BIN", FileMode::Random, 40000); }), 5);
  // A record longer than the record length would lose bytes.
  EXPECT_EQ(ErrorOf([] { WriteRecord(2, 1, "abcde"); }), 5);
  CloseAllFiles();
  EXPECT_EQ(Bytes("R.BIN"), "");
}

// ------------------------------------------------------------ binary reads and writes

TEST_F(FilesTest, ReadsAtTheEndAndAtEnd) {
  MakeFile("F.BIN", "ABCDEF");
  OpenFile(1, "F.BIN", FileMode::Binary);
  EXPECT_EQ(ReadBytes(1, 4), "ABCD");
  EXPECT_FALSE(AtEnd(1));
  EXPECT_EQ(ReadBytes(1, 4), "EF");
  EXPECT_TRUE(AtEnd(1));
  EXPECT_EQ(FilePosition(1), 6);
  EXPECT_EQ(ReadBytes(1, 1), "");
  EXPECT_TRUE(AtEnd(1));
  SetPosition(1, 5);
  EXPECT_FALSE(AtEnd(1));
  EXPECT_EQ(ReadBytes(1, 1), "F");
  EXPECT_FALSE(AtEnd(1));
  EXPECT_EQ(ReadBytes(1, 0), "");
  EXPECT_FALSE(AtEnd(1));
  SetPosition(1, 1000);
  EXPECT_EQ(ReadBytes(1, 10), "");
  EXPECT_TRUE(AtEnd(1));
  char into[8] = {};
  SetPosition(1, 2);
  EXPECT_EQ(ReadBytesInto(1, into, 8), 4);
  EXPECT_EQ(std::string(into, 4), "CDEF");
  EXPECT_TRUE(AtEnd(1));
  EXPECT_EQ(FileLength(1), 6);
  EXPECT_EQ(FilePosition(1), 6);
}

TEST_F(FilesTest, WritesExtendAndPositionsBeyondTheEnd) {
  OpenFile(1, "F.BIN", FileMode::Binary);
  SetPosition(1, 4);
  WriteBytes(1, "xy");
  EXPECT_EQ(FilePosition(1), 6);
  EXPECT_EQ(FileLength(1), 6);
  SetPosition(1, 0);
  EXPECT_EQ(ReadBytes(1, 10), std::string("\0\0\0\0xy", 6));
  SetFileLength(1, 2);
  EXPECT_EQ(FileLength(1), 2);
  SetFileLength(1, 3);
  CloseFile(1);
  EXPECT_EQ(Bytes("F.BIN"), std::string(3, '\0'));
}

// Every read sees what every file number wrote before it, however the
// buffer happened to be filled.
TEST_F(FilesTest, ReadsStayInStepWithWrites) {
  MakeFile("F.BIN", "ABCDEFGHIJ");
  OpenFile(1, "F.BIN", FileMode::Binary);
  OpenFile(2, "F.BIN", FileMode::Binary);
  EXPECT_EQ(ReadBytes(1, 1), "A");  // fills the buffer of file 1
  EXPECT_EQ(ReadBytes(2, 1), "A");  // and of file 2
  SetPosition(1, 3);
  WriteBytes(1, "de");
  EXPECT_EQ(ReadBytes(1, 2), "FG");
  SetPosition(1, 0);
  EXPECT_EQ(ReadBytes(1, 10), "ABCdeFGHIJ");
  EXPECT_EQ(ReadBytes(2, 9), "BCdeFGHIJ");
  // Cut, then grow again through the other number: no stale bytes appear.
  SetFileLength(2, 4);
  SetPosition(1, 2);
  EXPECT_EQ(ReadBytes(1, 8), "Cd");
  SetPosition(2, 6);
  WriteBytes(2, "zz");
  SetPosition(1, 0);
  EXPECT_EQ(ReadBytes(1, 10), std::string("ABCd\0\0zz", 8));
  // An output open empties the file under every number.
  OpenFile(3, "F.BIN", FileMode::Output);
  SetPosition(1, 0);
  EXPECT_EQ(ReadBytes(1, 10), "");
}

// The GIF walker's pattern: small reads and skips at explicit positions,
// forward and back, across the buffer's edges, and a read larger than it.
TEST_F(FilesTest, BufferedReadsMatchTheFile) {
  std::mt19937 random(7);
  std::string content(1500 * 1024 + 17, '\0');
  for (char& c : content) c = static_cast<char>(random());
  MakeFile("BIG.GIF", content);
  OpenFile(1, "BIG.GIF", FileMode::Binary);
  struct Read {
    int64_t at;
    int64_t count;
  };
  std::vector<Read> reads = {{0, 1},   {1, 255},    {4095, 2},        {4096 * 3 - 1, 300}, {200000, 255},
                             {100, 1}, {262143, 3}, {1000000, 70000}, {5000, 400000},      {1535 * 1024, 255}};
  std::uniform_int_distribution<int64_t> position(0, static_cast<int64_t>(content.size()) + 10);
  std::uniform_int_distribution<int64_t> count(0, 300);
  for (int i = 0; i < 2000; ++i) reads.push_back({position(random), count(random)});
  int64_t at = 0;
  while (at < static_cast<int64_t>(content.size())) {  // a walk by sub-blocks
    reads.push_back({at, 1});
    at += 1 + 255;
  }
  for (const Read& read : reads) {
    SetPosition(1, read.at);
    Text got = ReadBytes(1, read.count);
    std::string expected = read.at < static_cast<int64_t>(content.size()) ? content.substr(read.at, read.count) : "";
    ASSERT_EQ(got, expected) << "at " << read.at << " count " << read.count;
    ASSERT_EQ(AtEnd(1), static_cast<int64_t>(expected.size()) < read.count);
  }
}

// ------------------------------------------------------------ records

TEST_F(FilesTest, RecordsReadZerosBeyondTheEndAndWritesExtend) {
  MakeFile("LOG.DAT", "0123456789ABC");
  OpenFile(1, "LOG.DAT", FileMode::Random, 5);
  EXPECT_EQ(FilePosition(1), 1);
  EXPECT_EQ(ReadRecord(1, 2), "56789");
  EXPECT_FALSE(AtEnd(1));
  EXPECT_EQ(FilePosition(1), 3);
  EXPECT_EQ(ReadRecord(1, 3), std::string("ABC\0\0", 5));
  EXPECT_TRUE(AtEnd(1));
  EXPECT_EQ(ReadRecord(1, 50), std::string(5, '\0'));
  WriteRecord(1, 4, "wxyz");
  EXPECT_EQ(FileLength(1), 20);
  EXPECT_EQ(ReadRecord(1, 4), std::string("wxyz\0", 5));
  WriteRecord(1, 1, "abcde");
  EXPECT_EQ(ReadRecord(1, 1), "abcde");
  CloseFile(1);
  EXPECT_EQ(Bytes("LOG.DAT"), std::string("abcde56789ABC\0\0wxyz\0", 20));
}

// ------------------------------------------------------------ text files

TEST_F(FilesTest, TextFilesWriteLinesWithCrLf) {
  OpenFile(1, "NORVATH.CFG", FileMode::Output);
  WriteText(1, "/A /B");
  WriteLineEnd(1);
  EXPECT_EQ(FilePosition(1), 7);
  FlushFile(1);
  EXPECT_EQ(Bytes("NORVATH.CFG"), "/A /B\r\n");
  std::string line(1000, 'L');
  for (int i = 0; i < 200; ++i) {
    WriteText(1, line);
    WriteLineEnd(1);
  }
  EXPECT_EQ(FileLength(1), 7 + 200 * 1002);
  CloseFile(1);
  std::string expected = "/A /B\r\n";
  for (int i = 0; i < 200; ++i) expected += line + "\r\n";
  EXPECT_EQ(Bytes("NORVATH.CFG"), expected);
}

TEST_F(FilesTest, CloseAllFilesWritesPendingText) {
  OpenFile(7, "VEXLO.LOG", FileMode::Append);
  WriteText(7, "line");
  WriteLineEnd(7);
  CloseAllFiles();
  EXPECT_EQ(Bytes("VEXLO.LOG"), "line\r\n");
  EXPECT_EQ(FreeFileNumber(), 1);
}

// ------------------------------------------------------------ disk full

// In a child whose file size limit is 1000 bytes (the signal ignored, so the
// write itself reports the failure).
int ErrorWithSizeLimit(const std::function<void()>& call) {
  return ErrorInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    call();
  });
}

TEST_F(FilesTest, DiskFullIsError61) {
  struct FullCase {
    const char* label;
    std::function<void()> call;
  };
  // clang-format off
  std::vector<FullCase> cases = {
      {"WriteBytes", [] { OpenFile(1, "B.BIN", FileMode::Binary); WriteBytes(1, std::string(2000, 'x')); }},
      {"WriteRecord", [] { OpenFile(1, "R.BIN", FileMode::Random, 70); for (int r = 1; r <= 20; ++r) WriteRecord(1, r, "x"); }},
      {"SetFileLength", [] { OpenFile(1, "L.BIN", FileMode::Binary); SetFileLength(1, 5000); }},
      {"CloseFile", [] { OpenFile(1, "T.TXT", FileMode::Output); WriteText(1, std::string(2000, 'x')); CloseFile(1); }},
      {"CloseAllFiles", [] { OpenFile(1, "A.TXT", FileMode::Append); WriteText(1, std::string(2000, 'x')); CloseAllFiles(); }},
      {"FlushFile", [] { OpenFile(1, "F.TXT", FileMode::Output); WriteText(1, std::string(2000, 'x')); FlushFile(1); }},
  };
  // clang-format on
  for (const FullCase& c : cases) {
    EXPECT_EQ(ErrorWithSizeLimit(c.call), 61) << c.label;
  }
}

TEST_F(FilesTest, TooManyHostFilesIsError67) {
  MakeFile("A", "a");
  EXPECT_EQ(ErrorInChild([] {
              rlimit limit{8, 8};
              setrlimit(RLIMIT_NOFILE, &limit);
              for (int f = 1; f <= 20; ++f) OpenFile(f, "A", FileMode::Binary);
            }),
            67);
}

// ------------------------------------------------------------ directory search

struct MatchCase {
  const char* pattern;
  const char* firstMatch;  // FirstMatchName
  bool exists;             // FileExists
};

void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.pattern; }

class MatchTest : public FilesTest, public testing::WithParamInterface<MatchCase> {
 protected:
  void SetUp() override {
    MakeFile("a.gif", "aaaa");
    MakeFile("B.GIF", "bb");
    MakeFile("c.txt", "c");
    MakeFile("noext", "");
    MakeFile("x[1].gif", "x");
    MakeFolder("dir.gif");
    MakeFolder("Sub");
    MakeFile("Sub/Inner.Txt", "i");
  }
};

TEST_P(MatchTest, MatchesIgnoringCase) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(FirstMatchName(c.pattern), c.firstMatch);
  EXPECT_EQ(FileExists(c.pattern), c.exists);
}

INSTANTIATE_TEST_SUITE_P(Patterns, MatchTest,
                         testing::Values(MatchCase{"*.GIF", "B.GIF", true}, MatchCase{"?.gif", "B.GIF", true},
                                         MatchCase{"A.*", "a.gif", true}, MatchCase{"*.*", "B.GIF", true},
                                         MatchCase{"NOEXT.*", "noext", true}, MatchCase{"*.TXT", "c.txt", true},
                                         MatchCase{"X[1].*", "x[1].gif", true},
                                         MatchCase{"SUB\\*.TXT", "Inner.Txt", true}, MatchCase{"*.ZIP", "", false},
                                         MatchCase{"NODIR\\*.GIF", "", false},
                                         // Folders count as existing but are not files.
                                         MatchCase{"DIR.*", "", true}, MatchCase{"DIR.GIF", "", true},
                                         MatchCase{"SUB", "", true}, MatchCase{"C.TXT", "c.txt", true},
                                         MatchCase{"MISSING.TXT", "", false}));

TEST_F(FilesTest, FindFirstRemembersSizeAndAttributes) {
  MakeFile("pic.gif", std::string(1234, 'p'));
  MakeFolder("Gifs");
  ASSERT_TRUE(FindFirst("PIC.GIF", 0));
  EXPECT_EQ(FoundSize(), 1234);
  EXPECT_EQ(FoundAttributes(), 0);
  EXPECT_FALSE(FindFirst("GIFS", 0));
  ASSERT_TRUE(FindFirst("GIFS", attributeDirectory));
  EXPECT_EQ(FoundAttributes(), attributeDirectory);
  ASSERT_TRUE(FindFirst("*.gif", attributeDirectory));
  EXPECT_EQ(FoundSize(), 1234);
}

// ------------------------------------------------------------ delete and rename

TEST_F(FilesTest, DeleteFilesTakesOrdinaryMatchesOnly) {
  MakeFile("a.gif", "a");
  MakeFile("B.GIF", "b");
  MakeFile("c.txt", "c");
  MakeFolder("dir.gif");
  DeleteFiles("*.GIF");
  EXPECT_FALSE(PathExists(scratch / "a.gif"));
  EXPECT_FALSE(PathExists(scratch / "B.GIF"));
  EXPECT_TRUE(PathExists(scratch / "c.txt"));
  EXPECT_TRUE(PathExists(scratch / "dir.gif"));
  EXPECT_EQ(ErrorOf([] { DeleteFiles("*.GIF"); }), 53);
  EXPECT_EQ(ErrorOf([] { DeleteFiles("DIR.GIF"); }), 53);
  EXPECT_EQ(ErrorOf([] { DeleteFiles("NODIR\\*.GIF"); }), 76);
  DeleteFiles("C.TXT");
  EXPECT_FALSE(PathExists(scratch / "c.txt"));
}

TEST_F(FilesTest, RenameFileMovesAndNeverReplaces) {
  MakeFile("log.dat", "log");
  MakeFile("Log.Old", "backup");
  MakeFolder("Keep");
  EXPECT_EQ(ErrorOf([] { RenameFile("LOG.DAT", "LOG.OLD"); }), 58);
  EXPECT_EQ(ErrorOf([] { RenameFile("LOG.DAT", "*.OLD"); }), 64);
  EXPECT_EQ(ErrorOf([] { RenameFile("*.DAT", "NEW.DAT"); }), 64);
  EXPECT_EQ(ErrorOf([] { RenameFile("MISSING.DAT", "NEW.DAT"); }), 53);
  EXPECT_EQ(ErrorOf([] { RenameFile("NODIR\\LOG.DAT", "NEW.DAT"); }), 76);
  EXPECT_EQ(ErrorOf([] { RenameFile("LOG.DAT", "NODIR\\LOG.DAT"); }), 76);
  EXPECT_EQ(Bytes("log.dat"), "log");
  EXPECT_EQ(Bytes("Log.Old"), "backup");
  EXPECT_FALSE(PathExists(scratch / "NEW.DAT"));
  RenameFile("LOG.DAT", "KEEP\\LOG.BAK");
  EXPECT_FALSE(PathExists(scratch / "log.dat"));
  EXPECT_EQ(Bytes("Keep/LOG.BAK"), "log");
  // Only the spelling changes: the same DOS name, so no clash.
  RenameFile("LOG.OLD", "LOG.OLD");
  EXPECT_EQ(Bytes("LOG.OLD"), "backup");
}

}  // namespace

// ------------------------------------------------------------ new files, kinds, locks

namespace {

TEST_F(FilesTest, NewFilesAreCreatedExclusivelyAndNeverThroughALink) {
  ScratchDir outside;
  MakeFile("taken.tmp", "keep");
  symlink((outside / "target").c_str(), (scratch / "LINK.TMP").c_str());
  // Any entry that answers to the name, in any spelling, a dangling link too.
  EXPECT_EQ(ErrorOf([] { OpenNewFile(1, "TAKEN.TMP", FileMode::Binary); }), 58);
  EXPECT_EQ(ErrorOf([] { OpenNewFile(1, "LINK.TMP", FileMode::Output); }), 58);
  EXPECT_EQ(Bytes("taken.tmp"), "keep");
  EXPECT_FALSE(PathExists(outside / "target"));
  // A free name is created under the spelling given.
  OpenNewFile(1, "Fresh.TMP", FileMode::Binary);
  WriteBytes(1, "new");
  CloseFile(1);
  EXPECT_EQ(Bytes("Fresh.TMP"), "new");
  EXPECT_EQ(ErrorOf([] { OpenNewFile(1, "NO/SUCH/X.TMP", FileMode::Binary); }), 76);
}

TEST_F(FilesTest, OnlyPlainFilesOpenAndNoneWaitsForAPipe) {
  ASSERT_EQ(mkfifo((scratch / "PIPE").c_str(), 0666), 0);
  // Without a reader or writer at the other end, none of these may block.
  for (FileMode mode : {FileMode::Binary, FileMode::Random, FileMode::Output, FileMode::Append}) {
    EXPECT_EQ(ErrorInChild([mode] { OpenFile(1, "PIPE", mode, 16); }), 75);
  }
  EXPECT_EQ(ErrorOf([] { OpenFile(1, "/dev/null", FileMode::Binary); }), 75);
}

TEST_F(FilesTest, FactsOfNameTellKindsAndIdentity) {
  MakeFile("plain.log", "0123456789");
  MakeFolder("folder.old");
  symlink("plain.log", (scratch / "link.log").c_str());
  link((scratch / "plain.log").c_str(), (scratch / "second.log").c_str());
  mkfifo((scratch / "pipe.log").c_str(), 0666);

  NameFacts plain = FactsOfName("PLAIN.LOG", false);
  EXPECT_EQ(plain.kind, NameKind::Plain);
  EXPECT_EQ(plain.size, 10);
  EXPECT_EQ(plain.linkCount, 2);
  EXPECT_EQ(FactsOfName("FOLDER.OLD", false).kind, NameKind::Folder);
  EXPECT_EQ(FactsOfName("LINK.LOG", false).kind, NameKind::Link);
  NameFacts followed = FactsOfName("LINK.LOG", true);
  EXPECT_EQ(followed.kind, NameKind::Plain);
  EXPECT_EQ(followed.inode, plain.inode);
  EXPECT_EQ(FactsOfName("PIPE.LOG", false).kind, NameKind::Special);
  EXPECT_EQ(FactsOfName("NONE.LOG", false).kind, NameKind::Missing);
  EXPECT_EQ(NameOnDisk("PLAIN.LOG"), "plain.log");
  EXPECT_EQ(NameOnDisk("NONE.LOG"), "");
}

TEST_F(FilesTest, MoveOverReplacesInOneStepButNeverAFolder) {
  MakeFile("new.tmp", "new");
  MakeFile("norvath.tre", "old");
  MoveOver("NEW.TMP", "NORVATH.TRE");
  // The entry that answered to the name is the one replaced.
  EXPECT_EQ(Bytes("norvath.tre"), "new");
  EXPECT_FALSE(PathExists(scratch / "new.tmp"));
  EXPECT_FALSE(PathExists(scratch / "NORVATH.TRE"));

  ScratchDir outside;
  WriteFileBytes(outside / "elsewhere", "theirs");
  MakeFile("b.tmp", "b");
  symlink((outside / "elsewhere").c_str(), (scratch / "B.DUP").c_str());
  MoveOver("B.TMP", "B.DUP");
  EXPECT_EQ(Bytes("B.DUP"), "b");
  EXPECT_EQ(ReadFileBytes(outside / "elsewhere"), "theirs");

  MakeFile("c.tmp", "c");
  MakeFolder("C.OLD");
  EXPECT_EQ(ErrorOf([] { MoveOver("C.TMP", "C.OLD"); }), 75);
  EXPECT_EQ(Bytes("c.tmp"), "c");
  EXPECT_EQ(ErrorOf([] { MoveOver("NONE.TMP", "X.OLD"); }), 53);
}

TEST_F(FilesTest, ALockIsHeldAgainstOtherProcessesUntilTheFileCloses) {
  MakeFile("pic.gif", "GIF89a");
  OpenFile(1, "PIC.GIF", FileMode::Binary);
  ASSERT_TRUE(TryLockFile(1, 0));
  // Another process (another run) is refused, after its wait.
  auto otherRun = [] {
    OpenFile(2, "PIC.GIF", FileMode::Binary);
    if (!TryLockFile(2, 60)) RunError(70, 1);
  };
  EXPECT_EQ(ErrorInChild(otherRun), 70);
  // Another number of this run's own does not give the lock away.
  OpenFile(3, "PIC.GIF", FileMode::Binary);
  CloseFile(3);
  EXPECT_EQ(ErrorInChild(otherRun), 70);
  CloseFile(1);
  EXPECT_EQ(ErrorInChild(otherRun), 0);
}

TEST_F(FilesTest, IsStillNamedSeesARenameOrAReplacement) {
  MakeFile("norvath.log", "log");
  OpenFile(1, "NORVATH.LOG", FileMode::Binary);
  EXPECT_TRUE(IsStillNamed(1, "NORVATH.LOG"));
  RenameFile("NORVATH.LOG", "NORVATH.OLD");
  EXPECT_FALSE(IsStillNamed(1, "NORVATH.LOG"));
  EXPECT_TRUE(IsStillNamed(1, "NORVATH.OLD"));
  MakeFile("NORVATH.LOG", "other");
  EXPECT_FALSE(IsStillNamed(1, "NORVATH.LOG"));
}

TEST_F(FilesTest, SyncFolderAndFlushFileForceTheirBytes) {
  MakeFile("a.cfg", "x");
  OpenFile(1, "A.CFG", FileMode::Binary);
  WriteBytes(1, "y");
  FlushFile(1);
  CloseFile(1);
  SyncFolder("A.CFG");
  EXPECT_EQ(ErrorOf([] { SyncFolder("SUB/NONE.CFG"); }), 76);
}

// ------------------------------------------------------------ Linux names

// The program hands the files layer names it has upper-cased. A UTF-8
// character of several bytes matches only itself (Ä is not ä), ASCII
// letters match in any case, and a byte outside UTF-8 matches as the
// code-page-437 letter it upper-cases to (a lone 0x81, u umlaut, as 0x9A).
TEST_F(FilesTest, LinuxNamesMatchAsUpperCased) {
  MakeFile(
      "\xC3\x84rger \xC3\xBC"
      "ber.gif",
      "words");
  MakeFile("\xC3\x84.gif", "A umlaut");
  MakeFile("\xC3\xA4.gif", "a umlaut");
  MakeFile("caf\xC3\xA9.gif", "cafe");
  MakeFile("\x81x.gif", "cp437");
  MakeFile("\xE6\x97\xA5\xE6\x9C\xAC.gif", "nihon");
  struct Case {
    std::string typed;  // as the command line gives it
    std::string found;  // the entry, "" for none
  } cases[] = {
      {"\xC3\x84rger \xC3\xBC"
       "ber.gif",
       "\xC3\x84rger \xC3\xBC"
       "ber.gif"},
      {"\xC3\x84.GIF", "\xC3\x84.gif"},
      {"\xC3\xA4.GIF", "\xC3\xA4.gif"},
      {"CAF\xC3\xA9.GIF", "caf\xC3\xA9.gif"},
      {"CAF\xC3\x89.GIF", ""},  // É is another letter than é
      {"\x81X.GIF", "\x81x.gif"},
      {"\x9AX.GIF", "\x81x.gif"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.GIF", "\xE6\x97\xA5\xE6\x9C\xAC.gif"},
  };
  for (const Case& c : cases) {
    Text name = UpperCase(c.typed);
    EXPECT_EQ(FileExists(name), !c.found.empty()) << c.typed;
    EXPECT_EQ(NameOnDisk(name), c.found) << c.typed;
    if (c.found.empty()) continue;
    ASSERT_TRUE(OpenExistingFile(1, name, FileMode::Binary)) << c.typed;
    EXPECT_EQ(ReadBytes(1, 100), Bytes(c.found)) << c.typed;
    CloseFile(1);
  }
  // Only the A umlaut that is spelt so is a twin of its name.
  MakeFile("\xC3\x84.GIF", "twin");
  EXPECT_EQ(NamesIgnoringCase("\xC3\x84.GIF"), (std::vector<Text>{"\xC3\x84.GIF", "\xC3\x84.gif"}));
  // Patterns fold the same way, whatever the host's locale would fold.
  EXPECT_EQ(MatchingNames("\xC3\xA4*"), std::vector<Text>{"\xC3\xA4.gif"});
  EXPECT_EQ(MatchingNames("CAF\xC3\xA9.*"), std::vector<Text>{"caf\xC3\xA9.gif"});
  EXPECT_EQ(MatchingNames("\x9A*"), std::vector<Text>{"\x81x.gif"});
}

// A "?" takes one character, a UTF-8 character of several bytes as a whole
// and a code-page-437 byte by itself, whatever the locale (a run in a
// terminal matches in UTF-8, one without in C).
TEST_F(FilesTest, AQuestionMarkTakesOneCharacterInEveryLocale) {
  MakeFile("\xC3\xA9.gif", "e acute");
  MakeFile("\xE6\x97\xA5.gif", "sun");
  MakeFile("\x82.gif", "cp437 e acute");
  MakeFile("ab.gif", "two");
  MakeFile("caf\xC3\xA9.gif", "cafe");
  struct Case {
    const char* pattern;
    std::vector<Text> names;
  } cases[] = {
      {"?.GIF", {"\x82.gif", "\xC3\xA9.gif", "\xE6\x97\xA5.gif"}},
      {"??.GIF", {"ab.gif"}},
      {"???.GIF", {}},
      {"CAF?.GIF", {"caf\xC3\xA9.gif"}},
      {"CA??.GIF", {"caf\xC3\xA9.gif"}},
      {"*?.GIF", {"\x82.gif", "\xC3\xA9.gif", "\xE6\x97\xA5.gif", "ab.gif", "caf\xC3\xA9.gif"}},
  };
  std::string before = setlocale(LC_CTYPE, nullptr);
  for (const char* locale : {"C", "C.UTF-8"}) {
    if (setlocale(LC_CTYPE, locale) == nullptr) continue;
    for (const Case& c : cases) {
      std::vector<Text> found = MatchingNames(c.pattern);
      std::vector<Text> wanted = c.names;
      std::sort(found.begin(), found.end());
      std::sort(wanted.begin(), wanted.end());
      EXPECT_EQ(found, wanted) << c.pattern << " in " << locale;
    }
  }
  setlocale(LC_CTYPE, before.c_str());
}

// A name is resolved to its entry once: later steps use that entry while it
// is there, without searching the folder again; what the run itself renames
// or deletes is resolved afresh.
TEST_F(FilesTest, ANameIsResolvedOnceAndFollowsTheRunsOwnChanges) {
  MakeFile("pic.gif", "first");
  EXPECT_EQ(NameOnDisk("PIC.GIF"), "pic.gif");
  MakeFile("Pic.Gif", "another hand");
  EXPECT_EQ(NameOnDisk("PIC.GIF"), "pic.gif");
  OpenFile(1, "PIC.GIF", FileMode::Binary);
  EXPECT_EQ(ReadBytes(1, 10), "first");
  CloseFile(1);
  // The run's own rename: the old name now answers with what is left.
  RenameFile("PIC.GIF", "PIC.OLD");
  EXPECT_EQ(NameOnDisk("PIC.OLD"), "PIC.OLD");
  EXPECT_EQ(NameOnDisk("PIC.GIF"), "Pic.Gif");
  DeleteFiles("PIC.GIF");
  EXPECT_FALSE(FileExists("PIC.GIF"));
  // Made by the run: found under the name it was made with.
  OpenNewFile(1, "PIC.GIF", FileMode::Binary);
  CloseFile(1);
  EXPECT_EQ(NameOnDisk("PIC.GIF"), "PIC.GIF");
  // Gone by another hand: missing, and found afresh once it is back.
  unlink((scratch / "PIC.GIF").c_str());
  EXPECT_FALSE(FileExists("PIC.GIF"));
  EXPECT_FALSE(OpenExistingFile(1, "PIC.GIF", FileMode::Binary));
  MakeFile("pIC.gif", "back");
  EXPECT_EQ(NameOnDisk("PIC.GIF"), "pIC.gif");
  // Another working folder is another name.
  ScratchDir other;
  WorkingDir there{other.path()};
  EXPECT_FALSE(FileExists("PIC.GIF"));
}

}  // namespace
