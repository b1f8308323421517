// Names beside the log, in the spelling of the log's own name.
#include "log_names.h"

namespace {

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

Text LowerAscii(Text text) {
  for (char& c : text) {
    // Only capitals move, so ".$LG" becomes ".$lg" with its dot and dollar sign kept.
    if (IsUpper(c)) c = static_cast<char>(c + 32);
  }
  return text;
}

// Position of the "." that starts the extension, or 0 when there is none.
int64_t ExtensionDot(const Text& name) {
  int64_t start = FileNameStart(name);
  // A path that ends in a separator has no file name: "LOGS/" gives start 6 for 5 characters.
  if (start > static_cast<int64_t>(name.size())) return 0;
  return Find(start, name, ".");
}

// Some lower-case letter and no capital.
bool AllLettersLower(const Text& text) {
  bool lower = false;
  for (char c : text) {
    if (IsUpper(c)) return false;
    lower = lower || IsLower(c);
  }
  return lower;
}

bool HasLetters(const Text& text) {
  for (char c : text) {
    if (IsLower(c) || IsUpper(c)) return true;
  }
  return false;
}

}  // namespace

int64_t FileNameStart(const Text& name) {
  int64_t start = 1;
  for (int64_t i = 1; i <= static_cast<int64_t>(name.size()); ++i) {
    char c = name[i - 1];
    // The last separator wins: "C:\LOGS\A.LOG" gives 9, and a name without one gives 1.
    if (c == '/' || c == '\\' || c == ':') start = i + 1;
  }
  return start;
}

Text FolderPart(const Text& name) { return Left(name, FileNameStart(name) - 1); }

Text BaseName(const Text& name) {
  int64_t dot = ExtensionDot(name);
  return dot == 0 ? name : Left(name, dot - 1);
}

bool DerivesLowerCase(const Text& fileName) {
  Text file = Mid(fileName, FileNameStart(fileName));
  int64_t dot = ExtensionDot(file);
  Text extension = dot == 0 ? Text() : Mid(file, dot + 1);
  // The extension decides alone when it has letters, so "Norvath.log" counts as lower case;
  // "norvath.001" has none there and is judged as a whole.
  return AllLettersLower(HasLetters(extension) ? extension : file);
}

ConversionNames NamesBesideLog(const Text& logOnDisk) {
  Text base = BaseName(logOnDisk);
  bool lower = DerivesLowerCase(logOnDisk);
  // The case is settled once for the whole set, so the names of one conversion can't differ in it.
  auto derived = [&](const Text& extension) { return base + (lower ? LowerAscii(extension) : extension); };
  ConversionNames names;
  names.log = logOnDisk;
  names.backup = derived(".OLD");
  names.tree = derived(".TRE");
  names.dups = derived(".DUP");
  names.newLogWork = derived(".$LG");
  names.treeWork = derived(".$TR");
  names.dupsWork = derived(".$DP");
  names.backupWork = derived(".$OL");
  names.earlierBackup = derived(".$PO");
  names.earlierTree = derived(".$PT");
  names.earlierDups = derived(".$PD");
  names.switchMark = derived(".$SW");
  names.copyScratch = derived(".$CP");
  return names;
}

Text LogNameFromWork(const Text& typedLog, const Text& newLogWorkOnDisk) {
  // Typed "logs/norvath.log" with "NORVATH.$LG" on the disk gives "logs/NORVATH" here; "$LG" is
  // not lower case, so the typed "log" is added as "LOG".
  Text base = FolderPart(typedLog) + BaseName(Mid(newLogWorkOnDisk, FileNameStart(newLogWorkOnDisk)));
  int64_t dot = ExtensionDot(typedLog);
  // Without a typed extension there is nothing to add, and the work file's own must not show up in
  // the log's name.
  if (dot == 0) return base;
  Text extension = Mid(typedLog, dot + 1);
  return base + "." + (DerivesLowerCase(newLogWorkOnDisk) ? LowerAscii(extension) : UpperCase(extension));
}
