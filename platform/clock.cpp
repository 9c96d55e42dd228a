// The counter and the tick count as the class library and the dice see them:
// the system's clocks (linux/clock_linux.cpp, win32/clock_win32.cpp), unless a test
// stands in for them.
#include "platform/clock.h"

#include <utility>

#include "platform/system_clock.h"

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
  return system_performance_counter();
}

std::uint32_t tick_count() {
  if (tick_override()) return tick_override()();
  return system_tick_count();
}

void set_counter_source_for_testing(counter_source source) {
  counter_override() = std::move(source);
}

void set_tick_source_for_testing(tick_source source) {
  tick_override() = std::move(source);
}

}  // namespace platform
