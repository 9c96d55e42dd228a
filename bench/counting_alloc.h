// Heap allocation counts of the benchmark binary, taken only while armed.
#pragma once

#include <cstdint>

namespace counting_alloc {

struct counts {
  std::uint64_t news = 0;     // operator new / new[]
  std::uint64_t mallocs = 0;  // malloc, calloc, realloc (from any library)
};

void arm(bool on);
// Writes the stack of the next `n` counted allocations to stderr.
void trace_next(int n);
counts now();

}  // namespace counting_alloc
