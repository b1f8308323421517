// The conversion done the slow, literal way, as the reference that Sylvane's
// output is checked against: every log line is read as one record, its key is
// offered to a search tree that lives in the tree file, and the descent reads
// one node record from the disk per step. Nothing of the tree is held in
// memory. Fine for a few thousand lines; a chain of n keys costs n * n / 2 reads.
#pragma once

#include <cstdint>
#include <string>

struct ReferenceOutput {
  std::string newLog;
  std::string tree;
  std::string dups;
  uint32_t treeNodeCount = 0;
  uint32_t keptCount = 0;
  uint32_t dupCount = 0;
  uint32_t worstCase = 0;  // kept in 32 bits, so that long chains do not wrap
};

// Converts the log bytes in a scratch folder of its own and returns the
// three files it wrote and the run's counters.
ReferenceOutput ReferenceConvert(const std::string& logBytes);

// The key of a CRC field: "-" first gives 0, otherwise eight hexadecimal digits.
uint32_t ReferenceKey(const std::string& crcField);
