// libFuzzer target: JPEG streams, loaded and decoded.
#include <cstddef>
#include <cstdint>

#include "fuzz/entry_points.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_entry::DecodeJpeg({data, size});
  return 0;
}
