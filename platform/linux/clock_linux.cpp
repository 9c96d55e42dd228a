// Linux clocks behind the counter and the tick count: CLOCK_MONOTONIC in
// nanoseconds stands in for the performance counter, CLOCK_BOOTTIME in
// milliseconds for the tick count.
#include <time.h>

#include "platform/system_clock.h"

namespace platform {

std::optional<std::uint64_t> system_performance_counter() {
  timespec ts{};
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

std::uint32_t system_tick_count() {
  timespec ts{};
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) clock_gettime(CLOCK_MONOTONIC, &ts);
  const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                           static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000u;
  return static_cast<std::uint32_t>(ms);
}

}  // namespace platform
