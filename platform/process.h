// Facts about the running process that the class library needs.
#pragma once

#include <string>

namespace platform {

// The full path of the running executable; empty when it cannot be told.
std::string executable_path();

}  // namespace platform
