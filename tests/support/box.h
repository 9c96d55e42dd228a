// A rectangle in pixels: left, top, width, height.
#pragma once

namespace test_support {

struct box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const box&) const = default;
};

}  // namespace test_support
