// The bus the tests play: messages as a bus sends them, built byte by byte
// (the program itself only ever writes method calls), and a listening
// socket with an abstract name that accepts one client at a time, goes
// through the handshake with it as a bus does, and reads its messages.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/atspi/bus_wire.h"

namespace nubrel_test {

namespace wire = platform::atspi::wire;

class bus_message {
 public:
  explicit bus_message(bool big_endian = false) : big_(big_endian) {}

  // The header: type (2 return, 3 error, 4 signal), serial, and fields added
  // with the calls below; then the body, which `body` fills.
  bus_message& header(std::uint8_t type, std::uint32_t serial) {
    bytes_.clear();
    byte(big_ ? 'B' : 'l');
    byte(type);
    byte(0);
    byte(1);
    u32(0);
    u32(serial);
    u32(0);
    return *this;
  }
  bus_message& field_string(std::uint8_t code, char type, const std::string& value) {
    align(8);
    byte(code);
    signature(std::string(1, type));
    if (type == 'g') signature(value);
    else string(value);
    return *this;
  }
  bus_message& field_u32(std::uint8_t code, std::uint32_t value) {
    align(8);
    byte(code);
    signature("u");
    u32(value);
    return *this;
  }
  // A field of any type: its code and signature; the value follows with
  // the calls below.
  bus_message& field(std::uint8_t code, const std::string& sig) {
    align(8);
    byte(code);
    return signature(sig);
  }
  // Zeros up to the next multiple of `n` (structures and dict entries: 8).
  bus_message& pad(std::size_t n) {
    align(n);
    return *this;
  }
  // Ends the fields and starts the body.
  bus_message& body() {
    put_u32(12, static_cast<std::uint32_t>(bytes_.size() - 16));
    align(8);
    body_from_ = bytes_.size();
    return *this;
  }
  bus_message& byte(std::uint8_t v) {
    bytes_.push_back(static_cast<char>(v));
    return *this;
  }
  bus_message& u32(std::uint32_t v) {
    align(4);
    for (int i = 0; i < 4; ++i) byte(static_cast<std::uint8_t>(v >> (8 * (big_ ? 3 - i : i))));
    return *this;
  }
  bus_message& string(const std::string& s) {
    u32(static_cast<std::uint32_t>(s.size()));
    bytes_ += s;
    return byte(0);
  }
  bus_message& signature(const std::string& s) {
    byte(static_cast<std::uint8_t>(s.size()));
    bytes_ += s;
    return byte(0);
  }
  // The whole message, its body's length set.
  std::string done() {
    put_u32(4, static_cast<std::uint32_t>(bytes_.size() - body_from_));
    return bytes_;
  }

  // A method return of `reply_to` holding a variant of one boolean.
  static std::string variant_bool_reply(std::uint32_t serial, std::uint32_t reply_to, bool value,
                                        bool big_endian = false) {
    return bus_message(big_endian)
        .header(2, serial)
        .field_u32(5, reply_to)
        .field_string(8, 'g', "v")
        .body()
        .signature("b")
        .u32(value ? 1 : 0)
        .done();
  }
  static std::string string_reply(std::uint32_t serial, std::uint32_t reply_to, const std::string& value) {
    return bus_message().header(2, serial).field_u32(5, reply_to).field_string(8, 'g', "s").body().string(value).done();
  }
  // The bus's answer to a Hello: the name it gives the client.
  static std::string hello_reply(std::uint32_t serial, std::uint32_t reply_to, const std::string& name) {
    return bus_message()
        .header(2, serial)
        .field_u32(5, reply_to)
        .field_string(6, 's', name)
        .field_string(7, 's', "org.freedesktop.DBus")
        .field_string(8, 'g', "s")
        .body()
        .string(name)
        .done();
  }
  static std::string error_reply(std::uint32_t serial, std::uint32_t reply_to,
                                 const std::string& name = "org.freedesktop.DBus.Error.ServiceUnknown") {
    return bus_message()
        .header(3, serial)
        .field_u32(5, reply_to)
        .field_string(4, 's', name)
        .body()
        .done();
  }

 private:
  void align(std::size_t n) {
    while (bytes_.size() % n) bytes_.push_back('\0');
  }
  void put_u32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<char>(v >> (8 * (big_ ? 3 - i : i)));
  }

  bool big_;
  std::string bytes_;
  std::size_t body_from_ = 0;
};

// The bus's side.
class fake_bus {
 public:
  static constexpr const char* guid = "00112233445566778899aabbccddeeff";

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

  std::string address() const { return "unix:abstract=" + name_ + ",guid=" + guid; }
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

  // The handshake, answered line by line as a bus answers EXTERNAL
  // authentication (with the credentials given, or asked for with DATA),
  // up to the client's BEGIN; `run_client` lets the client go on between
  // reads. The lines the client wrote, without their CR LF (the first with
  // the NUL byte before it); empty when it never got to BEGIN. What it
  // writes after BEGIN is kept for calls().
  std::vector<std::string> handshake(const std::function<void()>& run_client) {
    std::vector<std::string> lines;
    for (int round = 0; round < 200; ++round) {
      run_client();
      pending_ += received();
      for (std::size_t end; (end = pending_.find("\r\n")) != std::string::npos;) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 2);
        lines.push_back(line);
        const std::string command = line.substr(line.starts_with(std::string(1, '\0')) ? 1 : 0);
        if (command == "BEGIN") return lines;
        if (command == "AUTH EXTERNAL") {
          send("DATA\r\n");
        } else if (command.starts_with("AUTH EXTERNAL ") || command.starts_with("DATA")) {
          send(std::string("OK ") + guid + "\r\n");
        } else if (command == "NEGOTIATE_UNIX_FD") {
          send("AGREE_UNIX_FD\r\n");
        } else {
          send("ERROR\r\n");
        }
      }
    }
    return {};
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
  // What the client has written since the last read.
  std::string received() {
    std::string all;
    char chunk[4096];
    for (ssize_t n; (n = ::read(client_, chunk, sizeof chunk)) > 0;) all.append(chunk, static_cast<std::size_t>(n));
    return all;
  }

  std::string name_;
  int listener_ = -1;
  int client_ = -1;
  std::string pending_;
  std::uint32_t serial_ = 0;
};

}  // namespace nubrel_test
