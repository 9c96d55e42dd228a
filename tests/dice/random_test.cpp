// The generator's draws from chosen seeds, and seeding from the two clocks.
#include "dice/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/clock.h"

namespace {

struct SeedCase {
  std::uint32_t seed;
  std::uint32_t next_state;
  std::uint32_t value;
};

// The bands of 0..2^32 for n = 6: value k starts at ceil(k * 2^32 / 6).
constexpr std::uint32_t kBandStart[6] = {0u,          715827883u,  1431655766u,
                                         2147483648u, 2863311531u, 3579139414u};

// Returns the seed whose next state is `state`, so a test can set the state exactly. The
// multiplier is odd, so it is its own inverse mod 8 (3 bits). Each Newton step doubles the correct
// bits (3, 6, 12, 24, 48), so five steps cover all 32.
std::uint32_t SeedGivingState(std::uint32_t state) {
  // state = seed * a + 1, so seed = (state - 1) * a^-1 mod 2^32.
  std::uint32_t inverse = 134775813u;  // Newton's iteration for the inverse
  for (int i = 0; i < 5; ++i) inverse *= 2u - 134775813u * inverse;
  return (state - 1u) * inverse;
}

TEST(RandomBelow, DrawsFromTheTopBitsOfTheNewState) {
  // Seed 0 gives state 1, which is in band 0. Seed 0x80000000 times an odd multiplier stays
  // 0x80000000, plus 1 lands in band 3. Seed 0xFFFFFFFF acts as -1, so the state is 1 - a, which
  // is 4160191484 and in band 5.
  const SeedCase cases[] = {
      {0u, 1u, 0u},
      {0x80000000u, 0x80000001u, 3u},
      {0xFFFFFFFFu, 1u - 134775813u, 5u},
  };
  for (const auto& c : cases) {
    RandomSeed = c.seed;
    EXPECT_EQ(RandomBelow(6), c.value) << "seed " << c.seed;
    EXPECT_EQ(RandomSeed, c.next_state) << "seed " << c.seed;
  }
}

// Each band's first state must give k and the state just below it k - 1. 0xFFFFFFFF closes band 5.
TEST(RandomBelow, BandEdgesForSix) {
  for (std::uint32_t k = 0; k < 6; ++k) {
    RandomSeed = SeedGivingState(kBandStart[k]);
    EXPECT_EQ(RandomBelow(6), k) << "first state of band " << k;
    // Confirms SeedGivingState really placed the state; without it a wrong inverse could pass
    // unnoticed.
    ASSERT_EQ(RandomSeed, kBandStart[k]);
    if (k > 0) {
      RandomSeed = SeedGivingState(kBandStart[k] - 1u);
      EXPECT_EQ(RandomBelow(6), k - 1) << "last state of band " << k - 1;
    }
  }
  RandomSeed = SeedGivingState(0xFFFFFFFFu);
  EXPECT_EQ(RandomBelow(6), 5u);
}

class ReseedFromClockTest : public ::testing::Test {
 protected:
  // Puts the real clocks back so that later tests never read these fakes.
  void TearDown() override {
    platform::set_counter_source_for_testing(nullptr);
    platform::set_tick_source_for_testing(nullptr);
  }
};

TEST_F(ReseedFromClockTest, TakesTheLow32BitsOfTheCounter) {
  platform::set_counter_source_for_testing(
      [] { return std::optional<std::uint64_t>(0x1234'5678'9ABC'DEF0ull); });
  platform::set_tick_source_for_testing([] { return 7u; });
  ReseedFromClock();
  EXPECT_EQ(RandomSeed, 0x9ABCDEF0u);
}

// Both readings have low bits 0x80000000, so the seed is 0x80000000, the state 0x80000001, and the
// value 3.
TEST_F(ReseedFromClockTest, ReadingsAgreeingInTheirLow32BitsGiveTheSameValue) {
  std::uint64_t reading = 0x0000'0001'8000'0000ull;
  platform::set_counter_source_for_testing([&] { return std::optional(reading); });
  ReseedFromClock();
  const auto first = RandomBelow(6);
  reading = 0x0000'7777'8000'0000ull;
  ReseedFromClock();
  EXPECT_EQ(RandomBelow(6), first);
  EXPECT_EQ(first, 3u);
}

TEST_F(ReseedFromClockTest, FallsBackToTheTickCountWhenTheCounterFails) {
  std::uint32_t ticks = 0x80000000u;
  // An empty optional stands for a failed counter read.
  platform::set_counter_source_for_testing([] { return std::optional<std::uint64_t>(); });
  platform::set_tick_source_for_testing([&] { return ticks; });
  ReseedFromClock();
  EXPECT_EQ(RandomSeed, 0x80000000u);
  EXPECT_EQ(RandomBelow(6), 3u);
  ReseedFromClock();  // the same millisecond: the same value
  EXPECT_EQ(RandomBelow(6), 3u);
}

// Only checks the real counter never goes backwards and the tick count is above zero.
TEST(Clock, RealClocksAdvance) {
  const auto a = platform::read_performance_counter();
  const auto b = platform::read_performance_counter();
  ASSERT_TRUE(a && b);
  EXPECT_LE(*a, *b);
  EXPECT_GT(platform::tick_count(), 0u);
}

}  // namespace
