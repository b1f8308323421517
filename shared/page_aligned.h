// Storage on a page boundary. The kernel copies file data into (and out of)
// a page-aligned buffer several times faster than one that straddles pages,
// so the big blocks that whole files stream through use this allocator.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

template <class T>
struct PageAligned {
  using value_type = T;
  static constexpr std::align_val_t alignment{4096};
  PageAligned() = default;
  template <class U>
  PageAligned(const PageAligned<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), alignment)); }
  void deallocate(T* p, size_t) { ::operator delete(p, alignment); }
  bool operator==(const PageAligned&) const { return true; }
};

using PageAlignedBytes = std::vector<char, PageAligned<char>>;
