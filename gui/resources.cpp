// The resource table: filled by the program's own start-up code.
#include "gui/resources.h"

#include <map>
#include <string>

namespace {

// A function-local static, so registration from other start-up code works whatever order the files
// are initialised in. std::less<> lets find take a string_view directly.
std::map<std::string, std::span<const unsigned char>, std::less<>>& Table() {
  static std::map<std::string, std::span<const unsigned char>, std::less<>> table;
  return table;
}

}  // namespace

void RegisterResource(std::string_view name, std::span<const unsigned char> data) {
  // Registering a name again replaces its data. Only the span is kept, so the bytes must outlive
  // every lookup.
  Table()[std::string(name)] = data;
}

std::span<const unsigned char> FindResource(std::string_view name) {
  const auto it = Table().find(name);
  return it == Table().end() ? std::span<const unsigned char>() : it->second;
}
