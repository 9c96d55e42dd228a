// Start-up notification messages: a string sent to the root window in
// 20-byte pieces, the first of type _NET_STARTUP_INFO_BEGIN, the rest
// _NET_STARTUP_INFO, ending with its NUL.
#include "platform/x11/x11_startup.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform::x11 {

std::string startup_remove_message(const std::string& id) {
  std::string quoted;
  for (const char ch : id) {
    if (ch == '"' || ch == '\\') quoted += '\\';
    quoted += ch;
  }
  return "remove: ID=\"" + quoted + "\"";
}

// Keeps only a non-empty id, but clears the variable from the environment in every case.
startup_notification::startup_notification() {
  if (const char* id = std::getenv("DESKTOP_STARTUP_ID"); id && *id) id_ = id;
  unsetenv("DESKTOP_STARTUP_ID");
}

void startup_notification::tag(const connection& c, Window w) const {
  if (id_.empty()) return;
  XChangeProperty(c.dpy(), w, XInternAtom(c.dpy(), "_NET_STARTUP_ID", False), c.atoms().utf8_string,
                  8, PropModeReplace, reinterpret_cast<const unsigned char*>(id_.data()),
                  static_cast<int>(id_.size()));
}

void startup_notification::complete(const connection& c, Window w) {
  // Marked done before sending, so a second call sends nothing.
  if (id_.empty() || completed_) return;
  completed_ = true;
  Display* dpy = c.dpy();
  const Atom begin = XInternAtom(dpy, "_NET_STARTUP_INFO_BEGIN", False);
  const Atom more = XInternAtom(dpy, "_NET_STARTUP_INFO", False);
  const std::string message = startup_remove_message(id_);
  // Example: a 30-character message plus its NUL is 31 bytes, sent as a 20-byte BEGIN piece and an
  // 11-byte piece.
  const std::size_t total = message.size() + 1;  // the NUL ends the message
  for (std::size_t at = 0; at < total; at += 20) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = at == 0 ? begin : more;
    e.xclient.format = 8;
    // The last piece may be shorter; its unused bytes stay zero from the value-initialised event.
    const std::size_t n = std::min<std::size_t>(20, total - at);
    std::memcpy(e.xclient.data.b, message.c_str() + at, n);
    // Sent to the root window with PropertyChangeMask, so clients listening there for property
    // changes on the root receive each piece.
    XSendEvent(dpy, c.root(), False, PropertyChangeMask, &e);
  }
  XFlush(dpy);
}

}  // namespace platform::x11
