// Linux clocks behind the counter and the tick count.
#include "platform/clock.h"

#include <time.h>

#include <utility>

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
  timespec ts{};
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

std::uint32_t tick_count() {
  if (tick_override()) return tick_override()();
  timespec ts{};
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) clock_gettime(CLOCK_MONOTONIC, &ts);
  const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                           static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000u;
  return static_cast<std::uint32_t>(ms);
}

void set_counter_source_for_testing(counter_source source) {
  counter_override() = std::move(source);
}

void set_tick_source_for_testing(tick_source source) {
  tick_override() = std::move(source);
}

}  // namespace platform
