// The names of the files that one conversion works with: the backup, tree
// and duplicates files beside the log, and the work files that hold the new
// files until they are complete. All of them are spelled like the log's own
// name on the disk, so that "norvath.log" gives norvath.old, norvath.tre,
// norvath.dup and the new log under norvath.log again, and "NORVATH.LOG"
// gives NORVATH.OLD and so on.
//
// The work files are the base name with the extensions ".$LG" (the new log),
// ".$TR" (the tree) and ".$DP" (the duplicates). While the new files are put
// in place (file_switch.h), ".$OL" is the log's second name that becomes the
// backup, ".$PO", ".$PT" and ".$PD" keep an earlier run's backup, tree and
// duplicates under names of their own, and ".$SW" says that the switch has
// begun; ".$CP" holds a copy of the log that is not yet checked (on a disk
// without hard links). These names belong to Sylvane: a plain file under one of them is
// taken for what an interrupted run left behind.
#pragma once

#include <cstdint>

#include "text.h"

struct ConversionNames {
  Text log;            // the folder as typed, the file name as on the disk
  Text backup;         // .OLD
  Text tree;           // .TRE
  Text dups;           // .DUP
  Text newLogWork;     // .$LG, the new log until it takes the log's name
  Text treeWork;       // .$TR
  Text dupsWork;       // .$DP
  Text backupWork;     // .$OL, the log's second name until it becomes the backup
  Text earlierBackup;  // .$PO, an earlier run's backup while the switch is under way
  Text earlierTree;    // .$PT
  Text earlierDups;    // .$PD
  Text switchMark;     // .$SW, there from the switch's beginning to its end
  Text copyScratch;    // .$CP, a copy of the log while it is made and checked
};

// Position (1-based) where the file-name part of a path begins.
int64_t FileNameStart(const Text& name);
// The path up to the file-name part: "LOGS.D/" of "LOGS.D/NORVATH.LOG".
Text FolderPart(const Text& name);
// The name without the extension of its file-name part: "LOGS.D/NORVATH.LOG"
// gives "LOGS.D/NORVATH", "LOG" stays "LOG". Dots in directory names count
// for nothing, so the backup lands beside the log, not on the directory.
Text BaseName(const Text& name);
// Whether the names derived from this file name are written in lower case:
// when the letters of its extension (of the whole name when the extension
// has none) are all lower case.
bool DerivesLowerCase(const Text& fileName);

// Every name of the conversion of the log, spelled as `logOnDisk` is (the
// folder as typed, then the file name as the disk spells it).
ConversionNames NamesBesideLog(const Text& logOnDisk);
// The log's own name when only the work file of its new log is left to tell
// its spelling: the folder and extension as typed, the base as the work file
// spells it, the extension in the work file's case. An extension in mixed
// case comes back in capitals.
Text LogNameFromWork(const Text& typedLog, const Text& newLogWorkOnDisk);
