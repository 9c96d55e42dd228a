// The pseudo-random source every roll is drawn from: a 32-bit linear
// congruential generator, re-seeded from the clock before each draw.
#pragma once

#include <cstdint>

// One per process; only the GUI thread uses it.
extern std::uint32_t RandomSeed;

// Seeds from the low 32 bits of the high-resolution counter, or from the
// milliseconds since system start when the counter cannot be read.
void ReseedFromClock();

// Advances the state and returns a value in 0 .. n-1 from its top bits.
std::uint32_t RandomBelow(std::uint32_t n);
