// libFuzzer target: icon files.
#include <cstddef>
#include <cstdint>

#include "fuzz/entry_points.h"

// Refused inputs are caught inside ReadIcon, so the outcome is dropped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_entry::ReadIcon({data, size});
  return 0;
}
