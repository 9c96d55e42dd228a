// For programs linked with the headless display instead of a real one
// (tests, benchmarks): opening the display gives an in-memory one.
#include "platform/headless/headless_display.h"

namespace platform {

std::unique_ptr<display> open_display() { return std::make_unique<headless_display>(); }

}  // namespace platform
