// The program's name as its messages give it, and the one writer of those
// messages: held here, so that the platform layer's own messages begin as
// the class library's do.
#include "platform/process.h"

#include <cstdio>
#include <utility>

namespace platform {
namespace {

std::string& stored_program_name() {
  static std::string name = "program";
  return name;
}

}  // namespace

void set_program_name(std::string name) {
  if (!name.empty()) stored_program_name() = std::move(name);
}

const std::string& program_name() { return stored_program_name(); }

void print_line(std::string_view from, std::string_view message) {
  // One call: stderr is unbuffered, and the C library writes what one call
  // formats at once, so that the line is not split among other output.
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(from.size()), from.data(),
               static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
}

void print_message(std::string_view message) { print_line(program_name(), message); }

}  // namespace platform
