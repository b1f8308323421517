// DOS names on the host, for the pieces of the files layer: how a name the
// program gives is found on the host, remembered for the run, searched for
// with patterns, and checked for a rename.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files.h"
#include "text.h"

bool HasNul(const Text& name);
// Two spellings of one DOS name.
bool SameIgnoringCase(const std::string& a, const std::string& b);
std::string JoinPath(const std::string& base, const std::string& component);
// A look at an entry: false when nothing is there to see (or it may not be
// looked at); a disk that cannot answer ends the run.
bool LookAt(const std::string& path, struct stat& info, bool followLink);
bool EntryExists(const std::string& path);
bool IsDirectory(const std::string& path);
// The names in a folder ("" is the working folder), in byte order.
std::vector<std::string> FolderEntries(const std::string& folder);

struct DosName {
  std::string folder;       // host folder, "" for the working folder
  std::string last;         // the last component as the program gave it ("" when none)
  bool folderFound = true;  // false when a folder component matched nothing
};

// Splits a DOS name and resolves every folder component on the host; the
// last component is left for the caller (a name to look up or a pattern).
DosName SplitDosName(const Text& name);

// The host path of the name: the entry it was resolved to in this run while
// that entry is there, else the entry found now (then remembered), else the
// path a new file of that name gets.
std::string ResolveName(const Text& name);
// The run made or opened the entry at `path` under `name`.
void RememberResolved(const Text& name, const std::string& path);
// The run renamed or deleted the entry at `path`.
void ForgetResolvedPath(const std::string& path);

struct Found {
  std::string path;
  std::string entryName;
  int64_t size = 0;
  int attributes = 0;
};

// Every entry matching the name or pattern, directories only when the
// attribute mask asks for them; at most `limit`.
std::vector<Found> SearchDirectory(const Text& name, int attributes, size_t limit);
// After ENOENT on a name: "path not found" when its folder is missing.
int MissingNameError(const std::string& hostPath);
// Error 64 for a name no file can have.
void CheckUsableName(const Text& name);

// The two sides of a rename, checked: the file that exists, and the new
// name's folder, which must exist too.
struct RenameNames {
  std::string from;
  DosName target;
};
// After this run renamed the entry at `from` to `to`, which `newName` names.
void RememberRename(const std::string& from, const Text& newName, const std::string& to);
// Both names usable, the old one there, the new one's folder there.
RenameNames CheckedRenameNames(const Text& oldName, const Text& newName);
