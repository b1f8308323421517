// The names Sylvane derives from the log's name: the base, the files beside
// the log, and the way back from a work file's spelling.
#include "log_names.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BaseName, CutsTheExtensionOfTheFileNameOnly) {
  const std::pair<Text, Text> cases[] = {
      {"NORVATH.LOG", "NORVATH"},
      {"LOG", "LOG"},
      {"./NORVATH.LOG", "./NORVATH"},
      {"../X.LOG", "../X"},
      {"LOGS.D/NORVATH.LOG", "LOGS.D/NORVATH"},
      {"LOGS.D/NORVATH", "LOGS.D/NORVATH"},
      {"LOGS.D\\NORVATH.LOG", "LOGS.D\\NORVATH"},
      {"C:NORVATH.LOG", "C:NORVATH"},
      {"A.B.LOG", "A"},
      {"LOG.", "LOG"},
  };
  for (const auto& [name, base] : cases) EXPECT_EQ(BaseName(name), base) << name;
}

// Derived and work names take the case of the log's extension (of the whole
// name when it has none), so that a case-sensitive disk finds them beside it.
TEST(NamesBesideLog, SpelledLikeTheLogOnDisk) {
  struct Case {
    Text log;
    std::vector<Text> names;  // backup, tree, duplicates, new log's, tree's and duplicates' work files
  };
  const Case cases[] = {
      {"NORVATH.LOG", {"NORVATH.OLD", "NORVATH.TRE", "NORVATH.DUP", "NORVATH.$LG", "NORVATH.$TR", "NORVATH.$DP"}},
      {"norvath.log", {"norvath.old", "norvath.tre", "norvath.dup", "norvath.$lg", "norvath.$tr", "norvath.$dp"}},
      {"Norvath.log", {"Norvath.old", "Norvath.tre", "Norvath.dup", "Norvath.$lg", "Norvath.$tr", "Norvath.$dp"}},
      {"norvath.LOG", {"norvath.OLD", "norvath.TRE", "norvath.DUP", "norvath.$LG", "norvath.$TR", "norvath.$DP"}},
      {"norvath.Log", {"norvath.OLD", "norvath.TRE", "norvath.DUP", "norvath.$LG", "norvath.$TR", "norvath.$DP"}},
      {"log", {"log.old", "log.tre", "log.dup", "log.$lg", "log.$tr", "log.$dp"}},
      {"norvath.001", {"norvath.old", "norvath.tre", "norvath.dup", "norvath.$lg", "norvath.$tr", "norvath.$dp"}},
      {"LOGS.D/norvath.log",
       {"LOGS.D/norvath.old", "LOGS.D/norvath.tre", "LOGS.D/norvath.dup", "LOGS.D/norvath.$lg", "LOGS.D/norvath.$tr",
        "LOGS.D/norvath.$dp"}},
      // The extension starts at the first dot: "B.log" is in mixed case.
      {"logs.d\\A.B.log",
       {"logs.d\\A.OLD", "logs.d\\A.TRE", "logs.d\\A.DUP", "logs.d\\A.$LG", "logs.d\\A.$TR", "logs.d\\A.$DP"}},
      {"logs.d\\a.b.log",
       {"logs.d\\a.old", "logs.d\\a.tre", "logs.d\\a.dup", "logs.d\\a.$lg", "logs.d\\a.$tr", "logs.d\\a.$dp"}},
  };
  for (const Case& c : cases) {
    ConversionNames names = NamesBesideLog(c.log);
    std::vector<Text> got = {names.backup, names.tree, names.dups, names.newLogWork, names.treeWork, names.dupsWork};
    EXPECT_EQ(names.log, c.log);
    EXPECT_EQ(got, c.names) << c.log;
  }
}

// The log's name comes back from its work file's spelling, the way it went.
TEST(LogNameFromWork, TheLogsSpellingComesBack) {
  struct Case {
    Text typed;
    Text work;
    Text log;
  };
  const Case cases[] = {
      {"NORVATH.LOG", "norvath.$lg", "norvath.log"},
      {"NORVATH.LOG", "NORVATH.$LG", "NORVATH.LOG"},
      {"NORVATH.LOG", "Norvath.$lg", "Norvath.log"},
      {"LOG", "log.$lg", "log"},
      {"LOGS.D/NORVATH.LOG", "norvath.$lg", "LOGS.D/norvath.log"},
      {"A.B.LOG", "a.$lg", "a.b.log"},
      // Mixed case does not survive: the work file was spelled in capitals.
      {"NORVATH.LOG", "norvath.$LG", "norvath.LOG"},
  };
  for (const Case& c : cases) EXPECT_EQ(LogNameFromWork(c.typed, c.work), c.log) << c.typed << " " << c.work;
  // The round trip for every spelling that keeps one case in its extension.
  for (Text log : {"norvath.log", "NORVATH.LOG", "Norvath.log", "log", "LOG", "x.001"}) {
    Text work = NamesBesideLog(log).newLogWork;
    EXPECT_EQ(LogNameFromWork(UpperCase(log), work), log) << log;
  }
}

}  // namespace
