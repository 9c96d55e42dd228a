// The system's own clocks, one implementation per platform; only clock.cpp
// uses them.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// The high-resolution counter; nothing when it cannot be read.
std::optional<std::uint64_t> system_performance_counter();
// Milliseconds since the system started, wrapping at 2^32.
std::uint32_t system_tick_count();

}  // namespace platform
