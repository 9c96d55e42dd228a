// The two clocks the program reads: a high-resolution counter that may fail,
// and the milliseconds since the system started. Tests can stand in for both.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

// The high-resolution counter (CLOCK_MONOTONIC in nanoseconds); empty when
// it cannot be read.
std::optional<std::uint64_t> read_performance_counter();

// Milliseconds since the system started (CLOCK_BOOTTIME), wrapping at 2^32.
std::uint32_t tick_count();

// For tests: while set, these replace the real clocks. Pass nullptr to go
// back to the real ones.
using counter_source = std::function<std::optional<std::uint64_t>()>;
using tick_source = std::function<std::uint32_t()>;
void set_counter_source_for_testing(counter_source source);
void set_tick_source_for_testing(tick_source source);

}  // namespace platform
