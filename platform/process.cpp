// The program's name as its messages give it: held here, so that the
// platform layer's own messages begin as the class library's do.
#include "platform/process.h"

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

}  // namespace platform
