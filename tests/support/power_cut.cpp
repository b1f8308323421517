// The power-cut model (power_cut.h): the record replayed on a folder of
// names and files, each file with what the disk holds for certain (as of its
// last sync) and what the run has written since.
#include "power_cut.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

constexpr int64_t pageSize = 4096;
// Negative, so that it cannot be taken for an index into Disk::files; -1 already stands for no
// file.
constexpr int folderDescriptor = -2;

// Right after a sync both texts are equal and both sets empty. The sets record only what a cut
// could leave undecided, and BytesOf builds a possible outcome from the two texts.
struct FileOnDisk {
  std::string synced;
  std::string written;
  std::set<int64_t> pagesOverSynced;  // pages of `synced` written over since the sync
  std::set<int64_t> lengths;          // lengths the file had since the sync
};

// Only Create carries a file index. The other kinds look their file up by name when they are
// applied, so they give the right file only if the changes before them were applied first.
struct NameChange {
  enum Kind { Create, Rename, Link, Unlink } kind;
  std::string name;
  std::string to;
  int file = -1;
};

using Names = std::map<std::string, int>;

// Applying all of `unsynced` to `syncedNames` gives `names`. Files are never taken out of the
// vector, so an index stays good after an unlink, when the file may still be reachable through a
// synced name.
struct Disk {
  std::vector<FileOnDisk> files;
  Names syncedNames;
  Names names;
  std::vector<NameChange> unsynced;
  std::map<int, int> descriptors;  // to a file, or folderDescriptor
};

// An empty last field is not returned, since getline finds nothing after the final tab; Replay
// therefore checks the number of fields. An empty line gives no fields at all.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

std::string Unhex(const std::string& hex) {
  std::string bytes(hex.size() / 2, '\0');
  // Two digits make a byte: "0A41" gives the bytes 10 and 65.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return bytes;
}

// The path without "." and ".." steps and doubled slashes.
std::string Tidy(const std::string& path) {
  std::vector<std::string> steps;
  std::stringstream in(path);
  std::string step;
  while (std::getline(in, step, '/')) {
    if (step.empty() || step == ".") continue;
    // Done on the text alone, without asking the disk: "/a/./b//../c" becomes "/a/c". A ".." at
    // the root has nothing to remove and stays there.
    if (step == "..") {
      if (!steps.empty()) steps.pop_back();
      continue;
    }
    steps.push_back(step);
  }
  std::string tidy;
  for (const std::string& one : steps) tidy += "/" + one;
  return tidy.empty() ? "/" : tidy;
}

std::string RealFolder(const std::string& folder) {
  char real[PATH_MAX];
  // NameIn compares paths as text, so symbolic links in the folder's own path are resolved first.
  // If that fails, for example because the folder is gone, the tidied text has to do.
  return realpath(folder.c_str(), real) != nullptr ? std::string(real) : Tidy(folder);
}

// The name inside the folder, "" for the folder itself, or "/" when the path
// is elsewhere.
std::string NameIn(const std::string& folder, const std::string& path) {
  std::string tidy = Tidy(path);
  if (tidy == folder) return "";
  // The slash right after the folder keeps "/t/running" out of "/t/run", and the search for a
  // further slash keeps out files in subfolders. "/" can mark all of these because no file name
  // may contain it.
  if (tidy.size() > folder.size() + 1 && tidy.compare(0, folder.size(), folder) == 0 && tidy[folder.size()] == '/' &&
      tidy.find('/', folder.size() + 1) == std::string::npos) {
    return tidy.substr(folder.size() + 1);
  }
  return "/";
}

void Write(FileOnDisk& file, int64_t at, const std::string& bytes) {
  if (bytes.empty()) return;
  int64_t end = at + static_cast<int64_t>(bytes.size());
  // A write beyond the end fills the gap with zeros, as the host does for a hole.
  if (static_cast<int64_t>(file.written.size()) < end) file.written.resize(static_cast<size_t>(end), '\0');
  file.written.replace(static_cast<size_t>(at), bytes.size(), bytes);
  int64_t synced = static_cast<int64_t>(file.synced.size());
  // Only pages that overlap synced bytes can come out old or new. With 5000 bytes synced, a write
  // of 10000 bytes at 4096 marks page 1 alone; the rest of it is growth, and the loop below notes
  // the lengths 8192 and 12288 before the final 14096.
  for (int64_t page = at / pageSize; page * pageSize < std::min(end, synced); ++page) file.pagesOverSynced.insert(page);
  // Growth may stop at any page boundary on the way, or where this write ends.
  for (int64_t edge = (at / pageSize + 1) * pageSize; edge < end; edge += pageSize) {
    // A page boundary within the synced bytes is no growth, so it is not a length the file could
    // have stopped at.
    if (edge > synced) file.lengths.insert(edge);
  }
  file.lengths.insert(static_cast<int64_t>(file.written.size()));
}

void Truncate(FileOnDisk& file, int64_t length) {
  int64_t synced = static_cast<int64_t>(file.synced.size());
  // The synced bytes from the cut onwards are no longer the file's content, and later writes may
  // put others there. The page that holds the new end is marked too: cutting 5000 synced bytes to
  // 4500 marks page 1.
  for (int64_t page = length / pageSize; page * pageSize < synced; ++page) file.pagesOverSynced.insert(page);
  file.written.resize(static_cast<size_t>(length), '\0');
  file.lengths.insert(length);
}

void Sync(FileOnDisk& file) {
  file.synced = file.written;
  file.pagesOverSynced.clear();
  file.lengths.clear();
}

// Used both for the live names and for replaying part of the unsynced changes. A rename, link or
// unlink whose source name is absent does nothing.
void Apply(Names& names, const NameChange& change) {
  switch (change.kind) {
    case NameChange::Create: names[change.name] = change.file; break;
    case NameChange::Rename: {
      auto found = names.find(change.name);
      if (found == names.end()) break;
      // Copied before the erase, which ends the iterator. Erasing first also lets a rename onto
      // the same name put it back.
      int file = found->second;
      names.erase(found);
      // A file moved out of the folder just loses its name here.
      if (change.to != "/") names[change.to] = file;
      break;
    }
    case NameChange::Link: {
      auto found = names.find(change.name);
      if (found != names.end()) names[change.to] = found->second;
      break;
    }
    case NameChange::Unlink: names.erase(change.name); break;
  }
}

// Replays one recorded call; true when it was a sync, rename, link or unlink.
bool Replay(Disk& disk, const std::string& folder, const std::vector<std::string>& f) {
  const std::string& call = f[0];
  if (call == "open" && f.size() >= 4) {
    int fd = std::stoi(f[1]);
    int flags = std::stoi(f[2]);
    std::string name = NameIn(folder, f[3]);
    // The host hands out descriptor numbers again, so an old meaning must go first. Otherwise
    // writes to a file outside the folder would land in the file that had the number before.
    disk.descriptors.erase(fd);
    if (name == "/") return false;
    if (name.empty()) {
      disk.descriptors[fd] = folderDescriptor;
      return false;
    }
    auto found = disk.names.find(name);
    if (found != disk.names.end()) {
      // O_TRUNC counts only when the file is opened for writing. The emptying is unsynced like any
      // other change, so a cut may still bring the old bytes back.
      if ((flags & O_TRUNC) != 0 && (flags & O_ACCMODE) != O_RDONLY) Truncate(disk.files[found->second], 0);
      disk.descriptors[fd] = found->second;
    } else if ((flags & O_CREAT) != 0) {
      disk.files.push_back(FileOnDisk{});
      int file = static_cast<int>(disk.files.size()) - 1;
      disk.names[name] = file;
      // The new name is a change of its own: syncing the file's bytes does not secure it, only a
      // sync of the folder does.
      disk.unsynced.push_back({NameChange::Create, name, "", file});
      disk.descriptors[fd] = file;
    }
    return false;
  }
  if (call == "rename" || call == "link") {
    std::string from = NameIn(folder, f[1]);
    std::string to = NameIn(folder, f[2]);
    // A source outside the folder has no file in the model, so the call changes nothing and is no
    // reason to try every state.
    if (from == "/" || from.empty()) return false;
    NameChange change{call == "rename" ? NameChange::Rename : NameChange::Link, from, to, -1};
    Apply(disk.names, change);
    disk.unsynced.push_back(change);
    return true;
  }
  if (call == "unlink") {
    std::string name = NameIn(folder, f[1]);
    if (name == "/" || name.empty()) return false;
    NameChange change{NameChange::Unlink, name, "", -1};
    Apply(disk.names, change);
    disk.unsynced.push_back(change);
    return true;
  }
  auto descriptor = disk.descriptors.find(f.size() >= 2 ? std::stoi(f[1]) : -1);
  // Calls on descriptors of files elsewhere, or never seen opened, end here.
  if (descriptor == disk.descriptors.end()) return false;
  if (call == "close") {
    disk.descriptors.erase(descriptor);
    return false;
  }
  if (call == "sync") {
    // A sync of the folder secures names and no bytes; a sync of a file secures its bytes and no
    // name. A file synced without its folder can therefore still be missing after the cut.
    if (descriptor->second == folderDescriptor) {
      disk.syncedNames = disk.names;
      disk.unsynced.clear();
    } else {
      Sync(disk.files[descriptor->second]);
    }
    return true;
  }
  if (descriptor->second == folderDescriptor) return false;
  FileOnDisk& file = disk.files[descriptor->second];
  if (call == "write" && f.size() >= 4) Write(file, std::stoll(f[2]), Unhex(f[3]));
  if (call == "truncate" && f.size() >= 3) Truncate(file, std::stoll(f[2]));
  return false;
}

// The ways one file may come out of the cut: a length it had and a subset
// of the pages written over its synced bytes.
struct FileChoices {
  int file = -1;
  std::vector<int64_t> lengths;
  std::vector<int64_t> pages;
  // Each marked page doubles the outcomes: 3 lengths and 2 pages give 12. A double holds the
  // result even where hundreds of pages would overflow an integer.
  double count() const {
    return static_cast<double>(lengths.size()) * std::pow(2.0, static_cast<double>(pages.size()));
  }
};

FileChoices ChoicesOf(const Disk& disk, int file) {
  const FileOnDisk& on = disk.files[file];
  FileChoices choices;
  choices.file = file;
  std::set<int64_t> lengths = on.lengths;
  // Both ends are put in even when nothing changed, so there is at least one length to choose, and
  // AddStates can count on finding the synced one.
  lengths.insert(static_cast<int64_t>(on.synced.size()));
  lengths.insert(static_cast<int64_t>(on.written.size()));
  choices.lengths.assign(lengths.begin(), lengths.end());
  choices.pages.assign(on.pagesOverSynced.begin(), on.pagesOverSynced.end());
  return choices;
}

std::string BytesOf(const FileOnDisk& on, const FileChoices& choices, uint64_t lengthAt, uint64_t pageBits,
                    bool allPages) {
  int64_t length = choices.lengths[lengthAt];
  std::set<int64_t> kept;
  for (size_t i = 0; i < choices.pages.size(); ++i) {
    // The limit of 64 keeps the shift within the width of pageBits; a page past it has no bit and
    // keeps its synced bytes.
    if (allPages || (i < 64 && ((pageBits >> i) & 1) != 0)) kept.insert(choices.pages[i]);
  }
  std::string bytes(static_cast<size_t>(length), '\0');
  int64_t synced = static_cast<int64_t>(on.synced.size());
  int64_t written = static_cast<int64_t>(on.written.size());
  for (int64_t at = 0; at < length; ++at) {
    // Bytes past the synced length can only come from the run. With 5000 bytes synced, a chosen
    // length of 8192 and page 1 not kept, bytes 0 to 4999 are the old ones and 5000 to 8191 the
    // written ones.
    bool fromWritten = at >= synced || kept.count(at / pageSize) != 0;
    if (fromWritten) {
      // The chosen length may exceed what is written now, when the file was cut shorter since its
      // sync; the missing bytes then read as zeros.
      bytes[static_cast<size_t>(at)] = at < written ? on.written[static_cast<size_t>(at)] : '\0';
    } else {
      bytes[static_cast<size_t>(at)] = on.synced[static_cast<size_t>(at)];
    }
  }
  return bytes;
}

// The states of the disk at this moment: `keptChanges` of the unsynced name
// changes, and for each file a choice (-1: everything it was given).
struct Pick {
  size_t keptChanges = 0;
  std::vector<std::pair<uint64_t, uint64_t>> fileChoices;  // length index, page bits
  // A flag of its own, because 64 page bits cannot stand for more pages than that. StateOf then
  // takes `written` whole and ignores fileChoices.
  bool everything = false;
};

CutState StateOf(const Disk& disk, const std::vector<FileChoices>& files, const Pick& pick) {
  Names names = disk.syncedNames;
  // Changes are kept from the first one on, never picked singly: with create A and rename A to B
  // unsynced, the outcomes are neither, A alone, or B alone.
  for (size_t i = 0; i < pick.keptChanges; ++i) Apply(names, disk.unsynced[i]);
  CutState state;
  std::map<int, std::string> firstNames;
  for (const auto& [name, file] : names) {
    // A second name for the same file must show the same bytes, so it is copied from the first
    // name and noted as a link to it. The map runs in name order, so the first name always sorts
    // earlier.
    auto first = firstNames.find(file);
    if (first != firstNames.end()) {
      state.files[name] = state.files[first->second];
      state.sameFileAs[name] = first->second;
      continue;
    }
    firstNames[file] = name;
    // The search has no end check: it relies on AddStates having listed every file that any prefix
    // of the name changes can show.
    size_t at = 0;
    while (files[at].file != file) ++at;
    const FileChoices& choices = files[at];
    if (pick.everything) {
      state.files[name] = disk.files[file].written;
    } else {
      state.files[name] =
          BytesOf(disk.files[file], choices, pick.fileChoices[at].first, pick.fileChoices[at].second, false);
    }
  }
  return state;
}

void AddStates(const Disk& disk, CutPoint& point, const PowerCutBudget& budget, std::mt19937_64& random) {
  // A file counts if it has a synced name, a current name or an unsynced create. The last catches
  // one created and unlinked since the folder's sync, which a cut between the two changes would
  // still show.
  std::set<int> named;
  for (const auto& [name, file] : disk.syncedNames) named.insert(file);
  for (const NameChange& change : disk.unsynced) {
    if (change.file >= 0) named.insert(change.file);
  }
  for (const auto& [name, file] : disk.names) named.insert(file);
  std::vector<FileChoices> files;
  // One more than the number of changes, since none of them may be kept as well.
  double total = static_cast<double>(disk.unsynced.size() + 1);
  for (int file : named) {
    files.push_back(ChoicesOf(disk, file));
    total *= files.back().count();
  }
  // All lost, and all kept.
  Pick none;
  for (size_t i = 0; i < files.size(); ++i) {
    // Always found, as ChoicesOf puts the synced length in. It need not be the first one: a file
    // cut shorter since its sync has smaller lengths before it.
    auto synced = std::find(files[i].lengths.begin(), files[i].lengths.end(),
                            static_cast<int64_t>(disk.files[files[i].file].synced.size()));
    none.fileChoices.push_back({static_cast<uint64_t>(synced - files[i].lengths.begin()), 0});
  }
  point.states.push_back(StateOf(disk, files, none));
  Pick all;
  all.keptChanges = disk.unsynced.size();
  all.everything = true;
  point.states.push_back(StateOf(disk, files, all));

  long wanted = point.everyState ? budget.statesAtSyncs : budget.sampledElsewhere;
  // Compared as a double before the conversion below, so a huge total is never turned into an
  // integer. It also bounds the number of pages, which keeps the shift by pages.size() in range.
  if (point.everyState && total <= static_cast<double>(budget.statesAtSyncs)) {
    // Every one, counted out in mixed radix.
    auto count = static_cast<uint64_t>(total);
    for (uint64_t index = 0; index < count; ++index) {
      // With 2 unsynced changes and one file of 2 lengths and 1 page there are 3 * 2 * 2 = 12
      // states. Index 7 keeps 7 % 3 = 1 change and leaves 2; the length index is 2 % 2 = 0 and
      // leaves 1; the page bits are 1.
      uint64_t rest = index;
      Pick pick;
      pick.keptChanges = rest % (disk.unsynced.size() + 1);
      rest /= disk.unsynced.size() + 1;
      for (const FileChoices& choices : files) {
        uint64_t lengthAt = rest % choices.lengths.size();
        rest /= choices.lengths.size();
        uint64_t pages = uint64_t{1} << choices.pages.size();
        pick.fileChoices.push_back({lengthAt, rest % pages});
        rest /= pages;
      }
      point.states.push_back(StateOf(disk, files, pick));
    }
    return;
  }
  // Marks only points that wanted every state and had too many; a point that is meant to be
  // sampled does not count.
  point.sampled = point.everyState;
  for (long n = 0; n < wanted; ++n) {
    Pick pick;
    pick.keptChanges = random() % (disk.unsynced.size() + 1);
    for (const FileChoices& choices : files) {
      // The braces fix the order of the two draws, so a seed gives the same picks in each run.
      // Draws may repeat a state; JudgePowerCuts sorts that out.
      pick.fileChoices.push_back({random() % choices.lengths.size(), random()});
    }
    point.states.push_back(StateOf(disk, files, pick));
  }
}

// The call as "rename NORVATH.$LG NORVATH.LOG", "write NORVATH.$LG 0 612
// bytes", "sync ." (the folder): names inside the folder by themselves, a
// descriptor by the name it was opened under.
std::string Readable(const std::vector<std::string>& f, const std::string& folder,
                     std::map<std::string, std::string>& openNames) {
  auto shown = [&](const std::string& path) {
    std::string name = NameIn(folder, path);
    return name == "/" ? path : name.empty() ? std::string(".") : name;
  };
  if (f[0] == "open" && f.size() >= 4) {
    // Later calls carry only the descriptor, so the lines must pass through here in the order of
    // the record. The name is kept after a close, until the number is opened again.
    openNames[f[1]] = shown(f[3]);
    return "open " + shown(f[3]);
  }
  std::string text = f[0];
  for (size_t i = 1; i < f.size(); ++i) {
    if (i == 1 && f[0] != "rename" && f[0] != "link" && f[0] != "unlink") {
      text += " " + openNames[f[1]];
    } else if (f[0] == "write" && i == 3) {
      // The field holds two hexadecimal digits for each byte, hence the half.
      text += " " + std::to_string(f[i].size() / 2) + " bytes";
    } else {
      text += " " + (f[i].empty() || f[i][0] != '/' ? f[i] : shown(f[i]));
    }
  }
  return text;
}

}  // namespace

std::vector<CutPoint> PowerCutPoints(const std::string& record, const std::string& folder, const FolderFiles& before,
                                     const PowerCutBudget& budget) {
  std::string real = RealFolder(folder);
  Disk disk;
  for (const auto& [name, bytes] : before) {
    // What the folder held before the run counts as synced, names and bytes alike, so a cut can
    // lose it only through the run's own calls.
    disk.files.push_back(FileOnDisk{bytes, bytes, {}, {}});
    disk.names[name] = static_cast<int>(disk.files.size()) - 1;
  }
  disk.syncedNames = disk.names;
  std::mt19937_64 random(budget.seed);
  std::vector<CutPoint> points;
  CutPoint start;
  AddStates(disk, start, budget, random);
  points.push_back(std::move(start));
  std::stringstream lines(record);
  std::string line;
  // Gathered before the replay because each point has to look one call ahead.
  std::vector<std::vector<std::string>> calls;
  while (std::getline(lines, line)) {
    std::vector<std::string> f = Fields(line);
    if (!f.empty()) calls.push_back(f);
  }
  std::map<std::string, std::string> openNames;
  for (size_t n = 0; n < calls.size(); ++n) {
    CutPoint point;
    point.callsMade = n + 1;
    point.call = Readable(calls[n], real, openNames);
    point.everyState = Replay(disk, real, calls[n]);
    point.runEnded = n + 1 == calls.size();
    // Right before a sync too: all that the sync is to keep is unsynced.
    bool syncNext = n + 1 < calls.size() && calls[n + 1][0] == "sync";
    // Set before AddStates, which chooses between counting out and sampling by it.
    point.everyState = point.everyState || point.runEnded || syncNext;
    AddStates(disk, point, budget, random);
    points.push_back(std::move(point));
  }
  // With no calls recorded, the starting point is also the end of the run.
  if (calls.empty()) points.back().runEnded = true;
  return points;
}

void PutCutState(const std::string& folder, const CutState& state) {
  for (const auto& [name, bytes] : state.files) {
    std::string path = folder + "/" + name;
    // StateOf links a name only to one that sorts earlier, so walking the map in order has already
    // written the target when the link is made.
    auto linked = state.sameFileAs.find(name);
    if (linked != state.sameFileAs.end()) {
      if (link((folder + "/" + linked->second).c_str(), path.c_str()) != 0) {
        throw std::runtime_error("cannot link " + path);
      }
      continue;
    }
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream holds bytes back, so a failed write may show only when it is flushed.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
  }
}

// One compiler family defines a macro for the address sanitizer, the other answers through
// __has_feature. That question stands in an #if of its own, as a preprocessor without
// __has_feature could not parse it on the same line.
PowerCutBudget PowerCutBudgetOfBuild() {
  PowerCutBudget budget;
#if defined(__SANITIZE_ADDRESS__)
  budget.statesAtSyncs = 512;
  budget.sampledElsewhere = 2;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  budget.statesAtSyncs = 512;
  budget.sampledElsewhere = 2;
#endif
#endif
  return budget;
}

PowerCutTable JudgePowerCuts(const std::vector<CutPoint>& points,
                             const std::function<std::string(const CutState&, bool runEnded)>& judge) {
  PowerCutTable table;
  // The key includes whether the run had ended, since the judge may ask more of a finished run. A
  // state seen at three points during the run and once after it is judged twice.
  std::map<std::pair<bool, CutState>, std::string> judged;
  for (const CutPoint& point : points) {
    ++table.points;
    if (point.sampled) ++table.pointsSampledOverBudget;
    for (const CutState& state : point.states) {
      ++table.statesBuilt;
      auto key = std::make_pair(point.runEnded, state);
      auto found = judged.find(key);
      if (found == judged.end()) {
        found = judged.emplace(key, judge(state, point.runEnded)).first;
        ++table.distinctStates;
        // Counted on the first judging only, so lossStates is a part of distinctStates, not of
        // statesBuilt. The points come in call order, which makes firstLoss the earliest cut that
        // lost anything.
        if (!found->second.empty()) {
          ++table.lossStates;
          if (table.firstLoss.empty()) {
            table.firstLoss =
                "cut after call " + std::to_string(point.callsMade) + " (" + point.call + "): " + found->second;
          }
        }
      }
    }
  }
  return table;
}

// The note on sampling appears only when some point went over the budget; without it, every state
// wanted at the sync points was tried.
std::string PowerCutFigures(const std::string& what, const PowerCutTable& table) {
  return "[ figures  ] power cut, " + what + ": " + std::to_string(table.points) + " points, " +
         std::to_string(table.statesBuilt) + " states built, " + std::to_string(table.distinctStates) + " distinct, " +
         std::to_string(table.lossStates) + " lost something" +
         (table.pointsSampledOverBudget > 0
              ? " (" + std::to_string(table.pointsSampledOverBudget) + " sync points sampled over the budget)"
              : "");
}
