// Counts what this test binary allocates through operator new: how many
// allocations, the bytes live now and the most that were live at once. The
// replacement operators live in allocation_counter.cpp and serve every test
// of the binary; the counts are only read, never reset behind a test's back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace alloc_count {

struct snapshot {
  std::uint64_t allocations = 0;  // operator new calls so far
  std::int64_t live_bytes = 0;    // usable bytes not yet deleted
};

snapshot now();

// Tracks the peak of live bytes from its construction on.
class peak_scope {
 public:
  peak_scope();
  ~peak_scope();
  peak_scope(const peak_scope&) = delete;
  peak_scope& operator=(const peak_scope&) = delete;
  // Most bytes live at once since the scope began, over what was live then.
  std::int64_t peak_growth() const;

 private:
  std::int64_t start_;
};

}  // namespace alloc_count
