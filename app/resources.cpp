// The program's resources, registered before main runs: its one icon.
#include <span>

#include "gui/resources.h"

namespace embedded {
std::span<const unsigned char> MainIcon();
}

namespace {

const bool kRegistered = (RegisterResource("MAINICON", embedded::MainIcon()), true);

}  // namespace
