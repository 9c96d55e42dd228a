// The opener of programs linked with the headless display
// (nubrel_display_headless): tests and benchmarks get an in-memory one.
#include "platform/headless/headless_display.h"

namespace platform {

std::unique_ptr<display> open_display() { return std::make_unique<headless_display>(); }

}  // namespace platform
