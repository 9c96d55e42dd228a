// Whether accessibility is on, as the session bus's org.a11y.Bus says
// (IsEnabled or ScreenReaderEnabled of org.a11y.Status), followed while the
// program runs, and the accessibility bus's address once it is. One
// non-blocking connection, spoken in bus_wire's few messages; nothing here
// ever waits for an answer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/atspi/bus_wire.h"
#include "platform/display.h"

namespace platform::atspi {

class session_status {
 public:
  // Told when accessibility goes on (with the accessibility bus's address)
  // and when it goes off again.
  std::function<void(const std::string& address)> turned_on;
  std::function<void()> turned_off;

  // A call not answered within `reply_timeout` counts as answered with an
  // error, so that a launcher that holds one does not stop the following.
  explicit session_status(std::chrono::milliseconds reply_timeout = std::chrono::seconds(25))
      : reply_timeout_(reply_timeout) {}
  ~session_status();
  session_status(const session_status&) = delete;
  session_status& operator=(const session_status&) = delete;

  // Connects to the bus at `address` (a D-Bus address) and asks; false when
  // none of its entries can be reached, and then nothing more happens.
  bool start(const std::string& address);
  bool open() const { return socket_ >= 0; }
  wait_source source() const;
  // Reads, and writes what waits to go; never blocks. A bus that breaks the
  // protocol or goes away is let go: off stays off, on stays on.
  void dispatch();
  // Forgets that accessibility was on and asks again, e.g. because the
  // accessibility bus went away.
  void ask_again();
  bool on() const { return on_; }

 private:
  void send(const wire::call& c, std::uint32_t* serial_out);
  // Queues bytes to be written; a bus that lets more than a few KiB pile up
  // unread is let go.
  void queue(const std::string& bytes);
  void write_out();
  void take_auth_line(const std::string& line);
  void take(const wire::message& m);
  void answered(std::uint32_t reply_serial, const wire::message* reply);
  void ask();
  bool waiting_for_answers() const { return is_enabled_call_ || screen_reader_call_ || address_call_; }
  void close();

  int socket_ = -1;
  bool authenticated_ = false;
  std::string out_;
  std::size_t out_from_ = 0;  // what of out_ is written already
  std::string in_;
  std::uint64_t to_pass_over_ = 0;  // bytes of a message too large to read
  std::uint32_t next_serial_ = 1;
  std::chrono::milliseconds reply_timeout_;
  std::chrono::steady_clock::time_point answers_due_;  // while waiting for answers
  // Calls on their way (0: none), and what their answers said.
  std::uint32_t is_enabled_call_ = 0;
  std::uint32_t screen_reader_call_ = 0;
  std::uint32_t address_call_ = 0;
  bool is_enabled_ = false;
  bool screen_reader_ = false;
  bool ask_when_answered_ = false;  // the status changed while asking
  bool launcher_changed_ = false;   // its address is to be asked for again
  bool on_ = false;
};

}  // namespace platform::atspi
