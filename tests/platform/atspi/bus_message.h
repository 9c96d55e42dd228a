// Messages as a bus sends them, built byte by byte for the tests (the
// program itself only ever writes method calls).
#pragma once

#include <cstdint>
#include <string>

namespace nubrel_test {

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
  static std::string error_reply(std::uint32_t serial, std::uint32_t reply_to) {
    return bus_message()
        .header(3, serial)
        .field_u32(5, reply_to)
        .field_string(4, 's', "org.freedesktop.DBus.Error.ServiceUnknown")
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

}  // namespace nubrel_test
