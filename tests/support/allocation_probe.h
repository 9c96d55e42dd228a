// Counts what a test or benchmark binary allocates: operator new calls, the
// bytes they hold now and the most held at once; and, where the binary also
// links allocation_probe_c.cpp, the C allocator's calls from every library.
// The replacement operators serve the whole binary; counts are only read,
// never reset behind a caller's back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace alloc_probe {

struct snapshot {
  std::uint64_t allocations = 0;  // operator new / new[] calls
  std::uint64_t mallocs = 0;      // malloc, calloc, realloc outside operator new (C probe only)
  std::int64_t live_bytes = 0;    // usable bytes from operator new not yet deleted
};

// Everything counted since the start.
snapshot now();
// Only what was allocated while armed; live_bytes is not kept here.
snapshot armed();
void arm(bool on);
// Writes the stack of each of the next `n` allocations made while armed to
// stderr.
void trace_next(int n);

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

namespace detail {
// Called by the C allocator's probe for each of its calls.
void count_malloc();
}  // namespace detail

}  // namespace alloc_probe
