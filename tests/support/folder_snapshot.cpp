// Folder snapshots through lstat-like queries only.
#include "folder_snapshot.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// In one read: snapshots of logs of a million lines must not take long.
std::string WholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::string bytes(static_cast<size_t>(fs::file_size(path)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Cuts the string to what was really read, in case the file shrank after its size was taken.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

}  // namespace

std::map<std::string, std::string> FolderSnapshot(const std::string& folder) {
  std::map<std::string, std::string> snapshot;
  // By default this iterator does not enter linked folders, so a link to a parent cannot make it
  // loop.
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    std::string name = fs::relative(it->path(), folder).string();
    // Asks about the entry itself; status() would follow a link and report its target's type.
    fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) {
      snapshot[name] = "<link to " + fs::read_symlink(it->path()).string() + ">";
    } else if (fs::is_directory(status)) {
      snapshot[name] = "<folder>";
    } else if (fs::is_fifo(status)) {
      snapshot[name] = "<fifo>";
    } else if (fs::is_regular_file(status)) {
      snapshot[name] = WholeFile(it->path());
    } else {
      snapshot[name] = "<device>";
    }
  }
  return snapshot;
}

std::string SnapshotChanges(const std::map<std::string, std::string>& before,
                            const std::map<std::string, std::string>& after) {
  std::string changes;
  // This pass finds removed and changed names, the next one the added names, so each name is
  // listed at most once. With a=1, b=2 before and b=3, c=4 after, the result is " -a ~b +c"; equal
  // snapshots give an empty string.
  for (const auto& [name, content] : before) {
    auto found = after.find(name);
    if (found == after.end()) {
      changes += " -" + name;
    } else if (found->second != content) {
      changes += " ~" + name;
    }
  }
  for (const auto& [name, content] : after) {
    if (!before.count(name)) changes += " +" + name;
  }
  return changes;
}
