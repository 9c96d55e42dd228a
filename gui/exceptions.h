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

// A stored window description that cannot be read; the message names the
// object and the property.
class EReadError : public Exception {
 public:
  using Exception::Exception;
};

// Picture data that is not a picture of the class it claims to be.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};
