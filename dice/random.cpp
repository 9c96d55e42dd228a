// The generator: state := state * 134775813 + 1 (mod 2^32); a draw below n is
// the high half of the 64-bit product state * n.
#include "dice/random.h"

#include "platform/clock.h"

std::uint32_t RandomSeed = 0;

void ReseedFromClock() {
  if (const auto counter = platform::read_performance_counter()) {
    RandomSeed = static_cast<std::uint32_t>(*counter);
  } else {
    RandomSeed = platform::tick_count();
  }
}

std::uint32_t RandomBelow(std::uint32_t n) {
  RandomSeed = RandomSeed * 134775813u + 1u;
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(RandomSeed) * n) >> 32);
}
