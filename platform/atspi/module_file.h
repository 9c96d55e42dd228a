// Finding the file of code the program loads, only where nobody but root
// and the user running the program could have put it, as ssh and sudo
// check their files.
#pragma once

#include <string>

namespace platform::atspi {

// Opens the file at the absolute `path` (O_PATH, O_NOFOLLOW, close-on-exec)
// when it is a regular file, it and every folder above it up to / are owned
// by root or the effective user, and none of them is writable by group or
// others, but for a folder with the sticky bit (as /tmp has) whose next
// folder down is closed to them (which the file's own folder never is);
// its descriptor then, for loading through /proc/self/fd, which loads
// exactly what was checked. Otherwise -1, with `why` saying what was
// refused. Never waits (a FIFO is not opened for reading).
int open_trusted(const std::string& path, std::string& why);

}  // namespace platform::atspi
