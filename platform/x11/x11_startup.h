// Start-up notification: the launcher's DESKTOP_STARTUP_ID is given to the
// program's first window and completed once that window is shown, so the
// launcher stops showing that the program is starting.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "platform/x11/x11_connection.h"

namespace platform::x11 {

// The message that ends a start-up sequence: remove: ID="<id>", with
// backslashes and quotes escaped.
std::string startup_remove_message(const std::string& id);

class startup_notification {
 public:
  // Takes DESKTOP_STARTUP_ID from the environment and removes it there, so
  // that programs started from this one do not claim it.
  startup_notification();

  const std::string& id() const { return id_; }
  // Sets _NET_STARTUP_ID on `w`; called before `w` is first mapped.
  void tag(const connection& c, Window w) const;
  // Broadcasts the remove message from `w`, once; nothing without an id.
  void complete(const connection& c, Window w);

 private:
  std::string id_;
  bool completed_ = false;
};

}  // namespace platform::x11
