// The class library's exceptions. Whatever escapes an event handler or a
// paint is caught by the application's loop and shown to the user.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The silent kind: the loop drops it without telling the user.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

// A stored window description that cannot be read. A property's setter or a
// check raises it with only what went wrong; the reader, which knows where it
// was, gives it its place: the object's path in the description ("Form1.btn1",
// empty for the description as a whole), the property ("Font.Height", or
// none) and the line (0 when no one line is to blame). Placed, its message is
// "Error reading Form1.btn1.Left: expected an integer, found "x" (line 9)".
class EReadError : public Exception {
 public:
  explicit EReadError(const std::string& message);
  EReadError(const std::string& message, std::string object_path, std::string property, int line);

  bool Placed() const { return placed_; }
  // What went wrong, without the place.
  const std::string& Message() const { return message_; }
  const std::string& ObjectPath() const { return object_path_; }
  const std::string& Property() const { return property_; }
  int Line() const { return line_; }

 private:
  std::string message_;
  std::string object_path_;
  std::string property_;
  int line_ = 0;
  bool placed_ = false;
};

// Picture data that is not a picture of the class it claims to be.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};
