// A bus played by the tests on a socket of their own: a listening socket
// with an abstract name, and the one client it accepts at a time.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/atspi/bus_wire.h"

namespace nubrel_test {

namespace wire = platform::atspi::wire;

// The bus's side.
class fake_bus {
 public:
  fake_bus() {
    static int count = 0;
    name_ = "/nubrel-test-bus-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    name_.copy(where.sun_path + 1, sizeof where.sun_path - 2);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name_.size());
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&where), length), 0);
    EXPECT_EQ(::listen(listener_, 1), 0);
  }
  ~fake_bus() {
    hang_up();
    ::close(listener_);
  }

  std::string address() const { return "unix:abstract=" + name_ + ",guid=00112233445566778899aabbccddeeff"; }
  void accept_client() { client_ = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); }
  void hang_up() {
    if (client_ >= 0) ::close(client_);
    client_ = -1;
  }
  // Writes what the socket takes of `bytes` from `from` on, without
  // waiting; where it got to.
  std::size_t send_some(const std::string& bytes, std::size_t from) {
    const ssize_t n = ::send(client_, bytes.data() + from, bytes.size() - from, MSG_NOSIGNAL | MSG_DONTWAIT);
    return n > 0 ? from + static_cast<std::size_t>(n) : from;
  }
  bool connected() const { return client_ >= 0; }
  void send(const std::string& bytes) { ASSERT_EQ(::write(client_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // What the client has written so far.
  std::string received() {
    std::string all;
    char chunk[4096];
    for (ssize_t n; (n = ::read(client_, chunk, sizeof chunk)) > 0;) all.append(chunk, static_cast<std::size_t>(n));
    return all;
  }
  // Whether the client's next bytes are `line`; what follows is kept for
  // calls().
  bool takes_line(const std::string& line) {
    pending_ += received();
    if (pending_.compare(0, line.size(), line) != 0) return false;
    pending_.erase(0, line.size());
    return true;
  }
  // The calls the client has written so far, after the handshake.
  std::vector<wire::message> calls() {
    pending_ += received();
    std::vector<wire::message> out;
    wire::message m;
    std::uint64_t used = 0;
    while (wire::read(pending_.data(), pending_.size(), m, used) == wire::read_result::complete) {
      out.push_back(m);
      pending_.erase(0, used);
    }
    return out;
  }
  // A reply's serials: one of the bus's own, counting up.
  std::uint32_t next_serial() { return ++serial_; }

 private:
  std::string name_;
  int listener_ = -1;
  int client_ = -1;
  std::string pending_;
  std::uint32_t serial_ = 0;
};

}  // namespace nubrel_test
