// Windows clocks behind the counter and the tick count: the performance
// counter itself and GetTickCount.
#include <windows.h>

#include "platform/system_clock.h"

namespace platform {

std::optional<std::uint64_t> system_performance_counter() {
  LARGE_INTEGER value;
  if (!QueryPerformanceCounter(&value)) return std::nullopt;
  return static_cast<std::uint64_t>(value.QuadPart);
}

std::uint32_t system_tick_count() { return static_cast<std::uint32_t>(GetTickCount()); }

}  // namespace platform
