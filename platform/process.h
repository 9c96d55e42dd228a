// Facts about the running process that the class library needs.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The full path of the running executable; empty when it cannot be told.
std::string executable_path();
// Its file name without the folders, as the platform separates them; empty
// when it cannot be told.
std::string executable_file_name();

// The name that begins the program's messages on stderr ("name: what
// failed"). The class library sets it from the application's title before it
// opens the display; until then it is "program".
void set_program_name(std::string name);
const std::string& program_name();

// Writes the program's one-line message "<program_name()>: <message>" to
// stderr in one write. Allocates nothing, so it serves a handler of last
// resort too.
void print_message(std::string_view message);
// The same line under another name than the program's (a message box's
// caption, where no display can show the box).
void print_line(std::string_view from, std::string_view message);

}  // namespace platform
