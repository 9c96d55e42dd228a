// Facts about the running process that the class library needs.
#pragma once

#include <string>

namespace platform {

// The full path of the running executable; empty when it cannot be told.
std::string executable_path();
// Its file name without the folders, as the platform separates them; empty
// when it cannot be told.
std::string executable_file_name();

}  // namespace platform
