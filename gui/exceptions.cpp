// The read error's message, made once from its parts.
#include "gui/exceptions.h"

namespace {

std::string PlacedMessage(const std::string& message, const std::string& object_path,
                          const std::string& property, int line) {
  std::string text = "Error reading ";
  text += object_path.empty() ? std::string("window description") : object_path;
  if (!property.empty()) text += "." + property;
  text += ": " + message;
  if (line > 0) text += " (line " + std::to_string(line) + ")";
  return text;
}

}  // namespace

// An unplaced error: its text is the bare message, its place fields stay empty and Placed() is
// false.
EReadError::EReadError(const std::string& message) : Exception(message), message_(message) {}

EReadError::EReadError(const std::string& message, std::string object_path, std::string property,
                       int line)
    : Exception(PlacedMessage(message, object_path, property, line)),
      message_(message),
      object_path_(std::move(object_path)),
      property_(std::move(property)),
      line_(line),
      placed_(true) {}
