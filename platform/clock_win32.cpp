// Windows clocks behind the counter and the tick count: the performance
// counter itself and GetTickCount.
#include <windows.h>

#include <utility>

#include "platform/clock.h"

namespace platform {
namespace {

counter_source& counter_override() {
  static counter_source source;
  return source;
}

tick_source& tick_override() {
  static tick_source source;
  return source;
}

}  // namespace

std::optional<std::uint64_t> read_performance_counter() {
  if (counter_override()) return counter_override()();
  LARGE_INTEGER value;
  if (!QueryPerformanceCounter(&value)) return std::nullopt;
  return static_cast<std::uint64_t>(value.QuadPart);
}

std::uint32_t tick_count() {
  if (tick_override()) return tick_override()();
  return static_cast<std::uint32_t>(GetTickCount());
}

void set_counter_source_for_testing(counter_source source) {
  counter_override() = std::move(source);
}

void set_tick_source_for_testing(tick_source source) {
  tick_override() = std::move(source);
}

}  // namespace platform
