// A long run of the real main window on the headless display: 100,000 rolls
// driven as a user's presses would come, with the clock readings under the
// test's control.
#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "faces/jpeg_image.h"
#include "tests/support/face_reading.h"
#include "tests/support/allocation_probe.h"
#include "tests/ui/main_window_fixture.h"

namespace {

using platform::key;

constexpr int kRolls = 100'000;

// The face a counter reading gives, worked out here from the generator's own
// definition (seed = the reading's low 32 bits; state = seed * 134775813 + 1;
// face = high half of state * 6, plus one) rather than by calling it.
int FaceForReading(std::uint64_t reading) {
  const std::uint32_t state = static_cast<std::uint32_t>(reading) * 134775813u + 1u;
  return static_cast<int>((static_cast<std::uint64_t>(state) * 6u) >> 32) + 1;
}

// Counter readings as a user pressing the button produces them: a fixed
// start, then gaps of 150 to 900 ms drawn from a fixed-seed generator (raw
// mt19937_64 output, which the standard fixes, reduced to the range here so
// that no library's distribution code is involved).
std::vector<std::uint64_t> PressReadings(int count) {
  std::mt19937_64 gaps(20240607u);
  std::vector<std::uint64_t> readings;
  readings.reserve(count);
  std::uint64_t t = 3'600'000'000'000ull;  // an hour after boot, in nanoseconds
  for (int i = 0; i < count; ++i) {
    t += 150'000'000ull + gaps() % 750'000'001ull;
    readings.push_back(t);
  }
  return readings;
}

class Soak : public MainWindowTest {
 protected:
  TJPEGImage& Face(int n) {
    TImage* faces[] = {Form1->img1, Form1->img2, Form1->img3, Form1->img4, Form1->img5, Form1->img6};
    return *dynamic_cast<TJPEGImage*>(faces[n - 1]->Picture().Graphic());
  }
  int ShownFace() {
    const platform::rect client = display_->client_rect(Window());
    return FaceInMainWindow(client.width, client.height,
                            [&](int x, int y) { return display_->pixel(Window(), x, y); });
  }
};

TEST_F(Soak, HundredThousandRollsShowOneFaceEachWithFlatMemoryAndFairCounts) {
  const std::vector<std::uint64_t> readings = PressReadings(kRolls);
  Create();
  Start();
  ASSERT_TRUE(Form1->btn1->Focused()) << "the button holds the focus, so Space and Enter roll";

  std::array<int, 7> counts{};
  int all_decoded_after = -1;  // the roll after which every face had been drawn once
  alloc_probe::snapshot settled{};
  std::uint64_t allocations_in_handling = 0;
  std::int64_t most_live_growth = 0;

  for (int i = 0; i < kRolls; ++i) {
    reading_ = readings[i];
    const int expected = FaceForReading(reading_);
    // Presses alternate between the two keys that roll, as a user's might.
    Press(i % 2 ? key::enter : key::space);
    const alloc_probe::snapshot before = alloc_probe::now();
    Pump();
    const alloc_probe::snapshot after = alloc_probe::now();

    const unsigned visible = VisibleFaces();
    ASSERT_EQ(std::popcount(visible), 1) << "roll " << i << " leaves faces " << visible << " visible";
    ASSERT_EQ(visible, 1u << (expected - 1)) << "roll " << i << " reading " << reading_;
    ++counts[expected];
    if (i % 997 == 0) {
      ASSERT_EQ(ShownFace(), expected) << "the pixels of roll " << i;
    }

    if (all_decoded_after < 0) {
      bool all = true;
      for (int n = 1; n <= 6; ++n) all = all && Face(n).DecodeCount() == 1;
      if (all) {
        all_decoded_after = i;
        settled = alloc_probe::now();
      }
    } else {
      allocations_in_handling += after.allocations - before.allocations;
      most_live_growth = std::max(most_live_growth, after.live_bytes - settled.live_bytes);
    }
  }
  ASSERT_GE(all_decoded_after, 0) << "some face was never shown in " << kRolls << " rolls";
  EXPECT_EQ(rolls_, kRolls) << "each roll reads the counter once";
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(Face(n).DecodeCount(), 1) << "face " << n << " decoded again";

  // Memory once every face has been decoded: handling a roll (the key
  // events, the click, the repaint and the present) allocates nothing, and
  // nothing stays behind.
  const alloc_probe::snapshot end = alloc_probe::now();
  const int settled_rolls = kRolls - 1 - all_decoded_after;
  EXPECT_EQ(allocations_in_handling, 0u) << "over " << settled_rolls << " rolls";
  EXPECT_EQ(end.live_bytes, settled.live_bytes) << "net growth over " << settled_rolls << " rolls";
  EXPECT_EQ(most_live_growth, 0) << "live bytes rose above the settled level during a roll";

  // Fairness over these press-like readings: Pearson's chi-square against
  // the uniform 1/6, 5 degrees of freedom, at p = 0.001 (critical value
  // 20.515). The readings are fixed, so the outcome is too.
  const double expected_each = kRolls / 6.0;
  double chi_square = 0;
  for (int n = 1; n <= 6; ++n) {
    const double d = counts[n] - expected_each;
    chi_square += d * d / expected_each;
  }
  EXPECT_LT(chi_square, 20.515) << "counts 1..6: " << counts[1] << " " << counts[2] << " "
                                << counts[3] << " " << counts[4] << " " << counts[5] << " "
                                << counts[6];
  std::printf("soak: %d rolls; all six faces decoded by roll %d; counts 1..6: %d %d %d %d %d %d; "
              "chi-square %.3f (critical 20.515); allocations while handling the last %d rolls: %llu; "
              "live bytes at the end vs settled: %lld vs %lld\n",
              kRolls, all_decoded_after + 1, counts[1], counts[2], counts[3], counts[4], counts[5],
              counts[6], chi_square, settled_rolls,
              static_cast<unsigned long long>(allocations_in_handling),
              static_cast<long long>(end.live_bytes), static_cast<long long>(settled.live_bytes));
}

}  // namespace
