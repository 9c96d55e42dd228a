// libFuzzer target: what the session bus sends the status connection.
#include <cstddef>
#include <cstdint>

#include "fuzz/entry_points.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_entry::ReadBusMessages({data, size});
  return 0;
}
