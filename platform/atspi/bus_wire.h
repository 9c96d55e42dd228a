// The few D-Bus messages the program exchanges before it knows whether a
// screen reader wants it: method calls out, replies and signals in, in the
// bus's own wire format. Anything on the bus may send us bytes, so the
// reader checks every length and offset against what it was given and
// calls a message it cannot account for malformed.
//
// Written here rather than taken from a D-Bus library because the program
// keeps this one connection for its whole life: the library it uses once a
// reader is there (sd-bus) brings six more shared libraries, which every
// user would pay for whether they use a reader or not (README.md,
// Accessibility, has the measured cost). Header fields the protocol may add
// are passed over whatever their type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::atspi::wire {

// The largest message read; what the program asks for is answered in a few
// dozen bytes. Larger ones, up to the protocol's own limit, are passed over
// unread.
constexpr std::size_t max_message = 64 * 1024;
constexpr std::uint64_t protocol_limit = 128 * 1024 * 1024;

// Types past these are the protocol's future ones, read and ignored.
enum class message_type : std::uint8_t { method_call = 1, method_return = 2, error = 3, signal = 4 };

// Header flags.
constexpr std::uint8_t no_reply_expected = 0x1;

// The socket paths of the unix: entries of a bus address, in its order; an
// abstract socket's name begins with a NUL. Entries of other transports,
// and ones that cannot be read, are left out.
std::vector<std::string> unix_sockets(const std::string& address);

// A method call whose arguments are strings (the body's signature is that
// many 's'), in little-endian order.
struct call {
  std::string destination;
  std::string path;
  std::string interface;
  std::string member;
  std::vector<std::string> arguments;
  std::uint8_t flags = 0;
};
std::string encode(const call& c, std::uint32_t serial);
// An error reply to `reply_serial` of `destination`, with no body.
std::string encode_error(const std::string& destination, const std::string& name, std::uint32_t reply_serial,
                         std::uint32_t serial);

// A message as read: the header fields the program uses, and the body as
// it came (with its byte order, which the body readers need).
struct message {
  message_type type = message_type::method_call;
  std::uint8_t flags = 0;
  std::uint32_t serial = 0;
  std::uint32_t reply_serial = 0;  // 0: none
  std::string path;
  std::string interface;
  std::string member;
  std::string error_name;
  std::string sender;
  std::string signature;  // of the body
  std::string body;
  bool big_endian = false;
};

enum class read_result { incomplete, complete, too_large, malformed };

// Reads the message at the start of `data`: complete with `used` set to its
// length; incomplete while more bytes are needed; too_large, with `used`
// set to its length, for one of more than max_message bytes that is to be
// passed over; malformed when it breaks the format.
read_result read(const char* data, std::size_t size, message& out, std::uint64_t& used);

// Whether every entry of a bus address is a unix socket one that can be
// read (see unix_sockets); other transports, such as one that runs a
// program, are not taken from outside.
bool unix_only(const std::string& address);

// Body readers; nullopt when the body is not of that signature or does not
// hold the value.
std::optional<bool> variant_bool(const message& m);  // "v" holding "b"
std::optional<std::string> string_argument(const message& m);  // "s", or the first of "s..."

}  // namespace platform::atspi::wire
