// Counts the requests one client of an X server sends, through the server's
// RECORD extension: how the tests see what a program asks of the server
// while something happens to it, without touching the program.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/record.h>

#include <map>
#include <string>

namespace hostile {

// What a client sent while it was counted, by major opcode.
struct request_tally {
  std::map<int, long> by_opcode;
  long total() const;
  // Core requests the server answers (GetProperty, GetWindowAttributes,
  // ...): each costs the client a wait for the server, alone or with the
  // others it sent before waiting (Xlib's XGetWindowAttributes sends two).
  // Extensions' requests are counted only in total().
  long replies() const;
};

class request_counter {
 public:
  // Counts, from now on, the requests of the client that owns `resource`
  // (any window it made) on `display_name`. Throws std::runtime_error when
  // the server has no RECORD extension or refuses the context.
  request_counter(const std::string& display_name, XID resource);
  ~request_counter();
  request_counter(const request_counter&) = delete;
  request_counter& operator=(const request_counter&) = delete;

  // Stops counting and returns every request the server took from the
  // client until now (the server has handed over all it recorded).
  request_tally finish();

 private:
  static void on_data(XPointer self, XRecordInterceptData* data);

  Display* control_ = nullptr;
  Display* data_ = nullptr;
  XRecordContext context_ = 0;
  bool ended_ = false;
  bool finished_ = false;
  request_tally tally_;
};

}  // namespace hostile
