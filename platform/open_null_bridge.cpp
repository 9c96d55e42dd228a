// No accessibility bridge: for the headless display and platforms without a
// screen-reader interface of ours.
#include "platform/accessibility.h"

namespace platform::a11y {

std::unique_ptr<bridge> open_bridge() { return std::make_unique<null_bridge>(); }

}  // namespace platform::a11y
