/*
 * Splits a log into a new log and a file of duplicates by way of a search tree kept on disk as
 * 16-byte nodes. ReferenceConvert reads the records in order, takes each key from bytes 60 to 67
 * and lets InsertKey walk down from node 1. A key met for the first time sends its record to the
 * new log, one met again to the duplicates. TreeState carries the node count and the reads of the
 * latest descent, and InitTree must run before the first insert.
 */
#include "log_reference.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

constexpr int recordLength = 70;
constexpr int nodeLength = 16;

// A link of 0 means no child, which works because node records are numbered from 1.
struct Node {
  uint32_t key = 0, logRecord = 0, left = 0, right = 0;
};

int OpenOrThrow(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  return fd;
}

void WriteAt(int fd, const void* bytes, size_t length, off_t offset) {
  if (::pwrite(fd, bytes, length, offset) != static_cast<ssize_t>(length)) throw std::runtime_error("write failed");
}

// Random-mode record read: bytes beyond the end read as zeros.
void ReadAt(int fd, void* bytes, size_t length, off_t offset) {
  std::vector<unsigned char> buffer(length, 0);
  if (::pread(fd, buffer.data(), length, offset) < 0) throw std::runtime_error("read failed");
  std::copy(buffer.begin(), buffer.end(), static_cast<unsigned char*>(bytes));
}

void PutLong(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t GetLong(const unsigned char* at) {
  // The top byte is cast first, since shifting a promoted int by 24 could reach its sign bit.
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

Node ReadNode(int tree, uint32_t record) {
  unsigned char bytes[nodeLength];
  ReadAt(tree, bytes, nodeLength, off_t{record - 1} * nodeLength);
  return Node{GetLong(bytes), GetLong(bytes + 4), GetLong(bytes + 8), GetLong(bytes + 12)};
}

void WriteNode(int tree, uint32_t record, const Node& node) {
  unsigned char bytes[nodeLength];
  PutLong(bytes, node.key);
  PutLong(bytes + 4, node.logRecord);
  PutLong(bytes + 8, node.left);
  PutLong(bytes + 12, node.right);
  WriteAt(tree, bytes, nodeLength, off_t{record - 1} * nodeLength);
}

struct TreeState {
  int tree;
  bool rootInUse = false;
  uint32_t treeNodeCount = 0;
  uint32_t accesses = 0;
};

// The blank node makes the tree file 16 bytes long even for an empty log. rootInUse, not the key,
// tells it from a real root, as 0 is a valid key.
void InitTree(TreeState& s) {
  WriteNode(s.tree, 1, Node{});
  s.rootInUse = false;
}

bool InsertKey(TreeState& s, uint32_t key, uint32_t logRecord) {
  bool duplicate = false;
  s.accesses = 0;
  // Numbered before the descent so that the parent can link to it. With keys 5, 3, 5, node 1 takes
  // 5; then node 1 gets left = 2 and node 2 takes 3; the second 5 stops at node 1 and nothing is
  // written.
  uint32_t newRecord = s.treeNodeCount + 1;
  if (!s.rootInUse) {
    WriteNode(s.tree, 1, Node{key, logRecord, 0, 0});
    s.rootInUse = true;
  } else {
    uint32_t current = 1;
    for (;;) {
      Node node = ReadNode(s.tree, current);
      ++s.accesses;
      if (key < node.key) {
        if (node.left != 0) {
          current = node.left;
          continue;
        }
        node.left = newRecord;
        WriteNode(s.tree, current, node);
        break;
      }
      if (key > node.key) {
        if (node.right != 0) {
          current = node.right;
          continue;
        }
        node.right = newRecord;
        WriteNode(s.tree, current, node);
        break;
      }
      duplicate = true;
      break;
    }
  }
  if (!duplicate) {
    // Only a new key raises the count, so a duplicate leaves no gap in the node numbers. For the
    // first key the write below repeats record 1 with the same bytes.
    ++s.treeNodeCount;
    WriteNode(s.tree, newRecord, Node{key, logRecord, 0, 0});
  }
  return duplicate;
}

std::string FileBytes(int fd) {
  off_t length = ::lseek(fd, 0, SEEK_END);
  std::string bytes(static_cast<size_t>(length), '\0');
  if (length > 0 && ::pread(fd, bytes.data(), bytes.size(), 0) != length) throw std::runtime_error("read back failed");
  return bytes;
}

}  // namespace

uint32_t ReferenceKey(const std::string& crcField) {
  if (!crcField.empty() && crcField[0] == '-') return 0;
  uint32_t value = 0;
  for (int i = 0; i < 8; ++i) {
    int c = static_cast<unsigned char>(crcField[i]);
    // 'A' is 65, so taking off 55 gives 10: "0000001A" comes to 1 * 16 + 10 = 26. No character is
    // rejected; others add whatever the subtraction leaves, modulo 2^32.
    value = value * 16 + static_cast<uint32_t>(c >= 65 ? c - 55 : c - 48);
  }
  return value;
}

ReferenceOutput ReferenceConvert(const std::string& logBytes) {
  char folder[] = "/tmp/sylvane-reference-XXXXXX";
  if (::mkdtemp(folder) == nullptr) throw std::runtime_error("no scratch folder");
  std::string base = folder;
  int oldLog = OpenOrThrow(base + "/LOG.OLD", O_RDWR | O_CREAT | O_TRUNC);
  WriteAt(oldLog, logBytes.data(), logBytes.size(), 0);
  int tree = OpenOrThrow(base + "/LOG.TRE", O_RDWR | O_CREAT | O_TRUNC);
  int newLog = OpenOrThrow(base + "/LOG", O_RDWR | O_CREAT | O_TRUNC);
  int dups = OpenOrThrow(base + "/LOG.DUP", O_RDWR | O_CREAT | O_TRUNC);

  ReferenceOutput out;
  TreeState s{tree};
  InitTree(s);
  // Whole division: bytes after the last full record are never read.
  uint32_t lineCount = static_cast<uint32_t>(logBytes.size() / recordLength);
  unsigned char record[recordLength];
  for (uint32_t r = 1; r <= lineCount; ++r) {
    ReadAt(oldLog, record, recordLength, off_t{r - 1} * recordLength);
    uint32_t key = ReferenceKey(std::string(reinterpret_cast<char*>(record) + 60, 8));
    // The place this record gets in the new log if its key is new. It equals the node's own
    // number, as both counters rise together.
    bool duplicate = InsertKey(s, key, out.keptCount + 1);
    // accesses is 0 for the first key, and otherwise counts the nodes read, one with an equal key
    // included.
    if (s.accesses > out.worstCase) out.worstCase = s.accesses;
    if (duplicate) {
      ++out.dupCount;
      WriteAt(dups, record, recordLength, off_t{out.dupCount - 1} * recordLength);
    } else {
      ++out.keptCount;
      WriteAt(newLog, record, recordLength, off_t{out.keptCount - 1} * recordLength);
    }
  }
  out.treeNodeCount = s.treeNodeCount;
  out.newLog = FileBytes(newLog);
  out.tree = FileBytes(tree);
  out.dups = FileBytes(dups);
  for (int fd : {oldLog, tree, newLog, dups}) ::close(fd);
  for (const char* name : {"/LOG.OLD", "/LOG.TRE", "/LOG", "/LOG.DUP"}) ::unlink((base + name).c_str());
  ::rmdir(folder);
  return out;
}
