// DOS names on the host: the lookup of a name, component by component (an
// exact match first, then the first entry in byte order that equals it
// ignoring case, so the operator's "PIC.GIF" finds "pic.gif"), the names
// resolved in this run, the directory search with DOS patterns, and the
// checked sides of a rename. Names that match nothing keep the spelling the
// program holds, which is the name a new file gets.
#include "dos_names.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "dos_errors.h"
#include "file_sites.h"
#include "host_calls.h"
#include "host_error.h"
#include "program.h"

bool HasNul(const Text& name) { return name.find('\0') != Text::npos; }

// Two spellings of one DOS name: equal once upper-cased (ASCII letters and
// the code-page-437 letters of bytes outside UTF-8; a UTF-8 character of
// several bytes only matches itself).
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && UpperCase(a) == UpperCase(b);
}

std::string JoinPath(const std::string& base, const std::string& component) {
  std::string path = base;
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(component);
  return path;
}

// A look at an entry: false when nothing is there to see (or it may not be
// looked at). A disk that cannot answer is a failure, not a missing file:
// the run would go on as if it were.
bool LookAt(const std::string& path, struct stat& info, bool followLink) {
  if ((followLink ? HostStat(path.c_str(), &info) : HostLstat(path.c_str(), &info)) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENAMETOOLONG || errno == EACCES) return false;
  HostFailure(errno, HostAction::Read, siteLookHost);
}

bool EntryExists(const std::string& path) {
  struct stat info;
  return LookAt(path, info, false);
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return LookAt(path, info, true) && S_ISDIR(info.st_mode);
}

// The names in a folder ("" is the working folder), in byte order so that
// every lookup and search gives the same answer whatever the host's order.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = HostOpenDir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) {
    // No such folder, or one that may be passed but not listed: no names.
    // A disk that cannot answer is no empty folder.
    if (errno == ENOENT || errno == ENOTDIR || errno == EACCES) return names;
    HostFailure(errno, HostAction::Read, siteFolderOpenHost);
  }
  errno = 0;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  int failure = errno;
  closedir(dir);
  if (failure != 0) HostFailure(failure, HostAction::Read, siteFolderReadHost);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// The entry of `folder` that equals `component` ignoring case (a folder
// when `folderOnly`), first in byte order; "" when none.
std::string FindIgnoringCase(const std::string& folder, const std::string& component, bool folderOnly) {
  for (const std::string& entry : FolderEntries(folder)) {
    if (SameIgnoringCase(entry, component) && (!folderOnly || IsDirectory(JoinPath(folder, entry)))) return entry;
  }
  return std::string();
}

}  // namespace

// Splits a DOS name and resolves every folder component on the host; the
// last component is left for the caller (a name to look up or a pattern).
DosName SplitDosName(const Text& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  DosName result;
  if (!path.empty() && path.front() == '/') result.folder.push_back('/');
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  // "GIFS\" names the folder itself.
  if (!components.empty() && !path.empty() && path.back() != '/') {
    result.last = components.back();
    components.pop_back();
  }
  for (const std::string& component : components) {
    std::string exact = JoinPath(result.folder, component);
    if (!result.folderFound || component == "." || component == ".." || IsDirectory(exact)) {
      result.folder = exact;
      continue;
    }
    std::string found = FindIgnoringCase(result.folder, component, true);
    if (found.empty()) {
      result.folderFound = false;
      result.folder = exact;
    } else {
      result.folder = JoinPath(result.folder, found);
    }
  }
  return result;
}

namespace {

// The host name of `component` inside an already resolved folder: the exact
// entry, else the first one equal to it ignoring case, else the component
// itself (the name a new file gets). `found` says whether an entry is there.
std::string ResolveLast(const DosName& name, bool& found) {
  found = false;
  if (name.last.empty()) return name.folder.empty() ? "." : name.folder;
  std::string exact = JoinPath(name.folder, name.last);
  if (!name.folderFound) return exact;
  if (EntryExists(exact)) {
    found = true;
    return exact;
  }
  std::string entry = FindIgnoringCase(name.folder, name.last, false);
  found = !entry.empty();
  return found ? JoinPath(name.folder, entry) : exact;
}

}  // namespace

// The names resolved in this run.
//
// A name the program gives is resolved to its entry on the host once: the
// search through its folders is made the first time, and every later step
// (the existence check, the search, each open, the CRC, the log) uses the
// entry found, after one look that it is still there. Only names that led
// to an entry are kept; a missing name is looked for afresh each time, so a
// file made since is found. The program's own creations, renames and
// deletions keep the list right.

namespace {

struct ResolvedName {
  Text name;
  std::string workingFolder;  // for a relative name: the folder it was resolved in
  std::string path;
};

std::vector<ResolvedName> resolvedNames;

// The folder a relative name is resolved in ("" for an absolute one).
std::string FolderOfRelative(const Text& name) {
  if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return std::string();
  char here[4096];
  return HostGetCwd(here, sizeof here) != nullptr ? here : "?";
}

}  // namespace

void RememberResolved(const Text& name, const std::string& path) {
  std::string workingFolder = FolderOfRelative(name);
  for (ResolvedName& r : resolvedNames) {
    if (r.name == name && r.workingFolder == workingFolder) {
      r.path = path;
      return;
    }
  }
  resolvedNames.push_back({name, workingFolder, path});
}

// After the entry at `path` was renamed or deleted by this run.
void ForgetResolvedPath(const std::string& path) {
  std::erase_if(resolvedNames, [&](const ResolvedName& r) { return r.path == path; });
}

std::string ResolveName(const Text& name) {
  std::string workingFolder = resolvedNames.empty() ? std::string() : FolderOfRelative(name);
  for (auto r = resolvedNames.begin(); r != resolvedNames.end(); ++r) {
    if (r->name != name || r->workingFolder != workingFolder) continue;
    if (EntryExists(r->path)) return r->path;
    resolvedNames.erase(r);
    break;
  }
  bool found = false;
  std::string path = ResolveLast(SplitDosName(name), found);
  if (found && !name.empty()) RememberResolved(name, path);
  return path;
}

namespace {

// The characters of a name: a well-formed UTF-8 character of several bytes
// is one, and so is every other byte (a code-page-437 letter).
std::vector<std::string_view> CharactersOf(const std::string& name) {
  std::vector<std::string_view> characters;
  for (size_t at = 0; at < name.size();) {
    size_t length = std::max<size_t>(1, MultiByteCharLength(name, at));
    characters.emplace_back(name.data() + at, length);
    at += length;
  }
  return characters;
}

// DOS patterns ignoring case: "*" takes any characters, "?" exactly one;
// every other character ("[" too) stands for itself. Matched here, not by
// the host's fnmatch, whose "?" follows the locale (a byte in C, in UTF-8
// one character or, where that fails, a byte), so that a run with and
// without a terminal finds the same names.
bool HostMatches(const std::string& pattern, const std::string& entry) {
  const std::string foldedPattern = UpperCase(pattern);
  const std::string foldedEntry = UpperCase(entry);
  std::vector<std::string_view> wanted = CharactersOf(foldedPattern);
  std::vector<std::string_view> name = CharactersOf(foldedEntry);
  size_t p = 0;
  size_t n = 0;
  size_t starAt = std::string::npos;  // the last "*" met, and where its take ends
  size_t takenTo = 0;
  while (n < name.size()) {
    if (p < wanted.size() && wanted[p] == "*") {
      starAt = p++;
      takenTo = n;
    } else if (p < wanted.size() && (wanted[p] == "?" || wanted[p] == name[n])) {
      ++p;
      ++n;
    } else if (starAt != std::string::npos) {
      p = starAt + 1;
      n = ++takenTo;
    } else {
      return false;
    }
  }
  while (p < wanted.size() && wanted[p] == "*") ++p;
  return p == wanted.size();
}

bool MatchesPattern(const std::string& pattern, const std::string& entry) {
  if (HostMatches(pattern, entry)) return true;
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
      entry.find('.') == std::string::npos) {
    return HostMatches(pattern.substr(0, pattern.size() - 2), entry);
  }
  return false;
}

}  // namespace

// Every entry matching the name or pattern, directories only when the
// attribute mask asks for them.
std::vector<Found> SearchDirectory(const Text& name, int attributes, size_t limit) {
  std::vector<Found> matches;
  if (name.empty() || HasNul(name)) return matches;
  std::vector<std::string> candidates;
  DosName split = HasWildcards(name) ? SplitDosName(name) : DosName{};
  if (HasWildcards(split.last)) {
    if (!split.folderFound) return matches;
    for (const std::string& entry : FolderEntries(split.folder)) {
      if (MatchesPattern(split.last, entry)) candidates.push_back(JoinPath(split.folder, entry));
    }
  } else {
    candidates.push_back(ResolveName(name));
  }
  for (const std::string& path : candidates) {
    struct stat info;
    if (!LookAt(path, info, true)) continue;
    bool directory = S_ISDIR(info.st_mode);
    if (directory && (attributes & attributeDirectory) == 0) continue;
    Found found;
    found.path = path;
    size_t slash = path.rfind('/');
    found.entryName = slash == std::string::npos ? path : path.substr(slash + 1);
    found.size = directory ? 0 : static_cast<int64_t>(info.st_size);
    found.attributes = directory ? attributeDirectory : 0;
    matches.push_back(found);
    if (matches.size() >= limit) break;
  }
  return matches;
}

// After ENOENT on a name: "path not found" when its folder is missing.
int MissingNameError(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return errorFileNotFound;
  std::string folder = slash == 0 ? "/" : hostPath.substr(0, slash);
  return IsDirectory(folder) ? errorFileNotFound : errorPathNotFound;
}

void CheckUsableName(const Text& name) {
  if (IsUsableFileName(name)) return;
  Text sentence = HasWildcards(name) ? DisplayName(name) + " is a wildcard pattern; name one file." : Text();
  RunError(errorBadFileName, siteUnusableName, sentence);
}

// After this run renamed the entry at `from` to `to`, which `newName` names.
void RememberRename(const std::string& from, const Text& newName, const std::string& to) {
  ForgetResolvedPath(from);
  RememberResolved(newName, to);
}

RenameNames CheckedRenameNames(const Text& oldName, const Text& newName) {
  CheckSignals();
  CheckUsableName(oldName);
  CheckUsableName(newName);
  RenameNames names{ResolveName(oldName), SplitDosName(newName)};
  if (!EntryExists(names.from)) RunError(MissingNameError(names.from), siteRenameMissing);
  const DosName& target = names.target;
  if (target.last.empty()) RunError(errorBadFileName, siteRenameNoName);
  if (!target.folderFound || !IsDirectory(target.folder.empty() ? "." : target.folder))
    RunError(errorPathNotFound, siteRenameNoFolder, MissingFolderSentence(newName));
  return names;
}

void ForgetResolvedNames() { resolvedNames.clear(); }
