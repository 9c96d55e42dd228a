// What the whole-process benchmarks measure with: a monotonic clock in
// milliseconds and the median of a run's samples.
#pragma once

#include <time.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace measures {

inline double now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// NAN for no samples.
inline double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace measures
