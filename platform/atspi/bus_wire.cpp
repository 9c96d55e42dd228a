// D-Bus's wire format for the status connection: bus addresses, method
// calls with string arguments, and reading any message's header.
#include "platform/atspi/bus_wire.h"

#include <cstring>
#include <string_view>

namespace platform::atspi::wire {
namespace {

// Header field codes.
enum field : std::uint8_t {
  field_path = 1,
  field_interface = 2,
  field_member = 3,
  field_error_name = 4,
  field_reply_serial = 5,
  field_destination = 6,
  field_sender = 7,
  field_signature = 8,
  field_unix_fds = 9,
  field_signature_last = field_unix_fds,  // the last code the protocol has now
};

constexpr std::size_t fixed_header = 16;  // up to and with the fields' array length

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An address value with its %XX escapes undone; nullopt when one is broken.
std::optional<std::string> unescape(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out.push_back(value[i]);
      continue;
    }
    if (i + 2 >= value.size()) return std::nullopt;
    const int high = hex_digit(value[i + 1]);
    const int low = hex_digit(value[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

class writer {
 public:
  std::string bytes;

  void align(std::size_t n) {
    while (bytes.size() % n) bytes.push_back('\0');
  }
  void byte(std::uint8_t v) { bytes.push_back(static_cast<char>(v)); }
  void u32(std::uint32_t v) {
    align(4);
    for (int i = 0; i < 4; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void put_u32_at(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
  }
  void string(const std::string& s) {
    u32(static_cast<std::uint32_t>(s.size()));
    bytes += s;
    byte(0);
  }
  void signature(const std::string& s) {
    byte(static_cast<std::uint8_t>(s.size()));
    bytes += s;
    byte(0);
  }
  // The fixed part of a header; the two lengths are put in later.
  void header(message_type type, std::uint8_t flags, std::uint32_t serial) {
    byte('l');
    byte(static_cast<std::uint8_t>(type));
    byte(flags);
    byte(1);  // the protocol's version
    u32(0);   // the body's length
    u32(serial);
    u32(0);  // the header fields' length
  }
  // A header field: (code, variant of a one-letter type).
  void field(std::uint8_t code, char type, const std::string& value) {
    align(8);
    byte(code);
    signature(std::string(1, type));
    if (type == 'g') signature(value);
    else string(value);
  }
  void field(std::uint8_t code, std::uint32_t value) {
    align(8);
    byte(code);
    signature("u");
    u32(value);
  }
};

// Reads values out of [data, data + size); every read checks its bounds, and
// a failed one leaves the reader failed. Offsets count from the message's
// start, where D-Bus aligns from.
class reader {
 public:
  reader(const char* data, std::size_t size, bool big_endian, std::size_t start = 0)
      : data_(data), size_(size), big_(big_endian), at_(start) {}

  bool ok() const { return ok_; }
  std::size_t at() const { return at_; }

  bool align(std::size_t n) {
    const std::size_t to = (at_ + n - 1) / n * n;
    if (to > size_) return fail();
    at_ = to;
    return true;
  }
  std::uint8_t byte() {
    if (!ok_ || at_ >= size_) return fail(), 0;
    return static_cast<std::uint8_t>(data_[at_++]);
  }
  std::uint32_t u32() {
    if (!ok_ || !align(4) || size_ - at_ < 4) return fail(), 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const auto b = static_cast<std::uint8_t>(data_[at_ + (big_ ? i : 3 - i)]);
      v = v << 8 | b;
    }
    at_ += 4;
    return v;
  }
  bool skip(std::size_t n, std::size_t alignment) {
    if (!ok_ || !align(alignment) || size_ - at_ < n) return fail();
    at_ += n;
    return true;
  }
  // A string or object path: length, bytes, NUL.
  std::string string() {
    const std::uint32_t n = u32();
    return text(n);
  }
  std::string signature() {
    const std::uint8_t n = byte();
    return text(n);
  }

 private:
  std::string text(std::size_t n) {
    if (!ok_ || size_ - at_ < n + 1 || data_[at_ + n] != '\0') return fail(), std::string();
    std::string s(data_ + at_, n);
    if (s.find('\0') != std::string::npos) return fail(), std::string();
    at_ += n + 1;
    return s;
  }
  bool fail() {
    ok_ = false;
    return false;
  }

  const char* data_;
  std::size_t size_;
  bool big_;
  std::size_t at_;
  bool ok_ = true;
};

// The alignment of a value whose type begins at `t`.
std::size_t alignment_of(char t) {
  switch (t) {
    case 'n':
    case 'q': return 2;
    case 'b':
    case 'i':
    case 'u':
    case 'h':
    case 's':
    case 'o':
    case 'a': return 4;
    case 'x':
    case 't':
    case 'd':
    case '(':
    case '{': return 8;
    default: return 1;
  }
}

// Containers nest at most this deep (arrays and structures 32 each in the
// protocol; together here, which is no less strict for what we read).
constexpr int kDeepest = 64;

bool basic(char t) { return std::string_view("ybnqiuxtdhsog").find(t) != std::string_view::npos; }

// Moves `sig` past the single complete type at its front; false when it
// holds none. A dict entry is one only as an array's element.
bool take_type(std::string_view& sig, int depth = 0, bool element = false) {
  if (sig.empty() || depth > kDeepest) return false;
  const char t = sig.front();
  sig.remove_prefix(1);
  if (basic(t) || t == 'v') return true;
  if (t == 'a') return take_type(sig, depth + 1, true);
  if (t == '(') {
    int members = 0;
    while (!sig.empty() && sig.front() != ')') {
      if (!take_type(sig, depth + 1)) return false;
      ++members;
    }
    if (sig.empty() || members == 0) return false;
    sig.remove_prefix(1);
    return true;
  }
  if (t == '{') {
    // A basic key, then one value.
    if (!element || sig.empty() || !basic(sig.front())) return false;
    sig.remove_prefix(1);
    if (!take_type(sig, depth + 1) || sig.empty() || sig.front() != '}') return false;
    sig.remove_prefix(1);
    return true;
  }
  return false;
}

// Passes over one value of `type`, a single complete type; false when the
// value is not well formed.
bool skip_value(reader& r, std::string_view type, int depth = 0) {
  if (type.empty() || depth > kDeepest) return false;
  switch (type.front()) {
    case 'y': r.byte(); return r.ok();
    case 'g': r.signature(); return r.ok();
    case 'n':
    case 'q': return r.skip(2, 2);
    case 'b':
    case 'i':
    case 'u':
    case 'h': return r.skip(4, 4);
    case 'x':
    case 't':
    case 'd': return r.skip(8, 8);
    case 's':
    case 'o': r.string(); return r.ok();
    case 'v': {
      const std::string inner = r.signature();
      std::string_view rest = inner;
      if (!r.ok() || !take_type(rest, depth + 1) || !rest.empty()) return false;
      return skip_value(r, inner, depth + 1);
    }
    case 'a': {
      const std::string_view element = type.substr(1);
      const std::uint32_t length = r.u32();
      if (!r.ok() || !r.align(alignment_of(element.front()))) return false;
      const std::size_t end = r.at() + length;
      while (r.ok() && r.at() < end) {
        if (!skip_value(r, element, depth + 1)) return false;
      }
      return r.ok() && r.at() == end;
    }
    case '(':
    case '{': {
      if (!r.align(8)) return false;
      std::string_view members = type.substr(1, type.size() - 2);
      while (!members.empty()) {
        std::string_view rest = members;
        if (!take_type(rest, depth + 1)) return false;
        if (!skip_value(r, members.substr(0, members.size() - rest.size()), depth + 1)) return false;
        members = rest;
      }
      return true;
    }
    default: return false;
  }
}

// Reads one header field's value of one-letter type `type` into `m`.
bool read_field(reader& r, std::uint8_t code, char type, message& m) {
  switch (type) {
    case 's':
    case 'o': {
      std::string value = r.string();
      if (code == field_path && type == 'o') m.path = std::move(value);
      else if (code == field_interface) m.interface = std::move(value);
      else if (code == field_member) m.member = std::move(value);
      else if (code == field_error_name) m.error_name = std::move(value);
      else if (code == field_sender) m.sender = std::move(value);
      break;
    }
    case 'g': {
      std::string value = r.signature();
      if (code == field_signature) m.signature = std::move(value);
      break;
    }
    case 'u': {
      const std::uint32_t value = r.u32();
      if (code == field_reply_serial) m.reply_serial = value;
      break;
    }
    case 'y': r.byte(); break;
    case 'b':
    case 'i':
    case 'h': r.u32(); break;
    case 'n':
    case 'q': r.skip(2, 2); break;
    case 'x':
    case 't':
    case 'd': r.skip(8, 8); break;
    default: return false;  // header fields are of the basic types only
  }
  return r.ok();
}

}  // namespace

std::vector<std::string> unix_sockets(const std::string& address) {
  std::vector<std::string> sockets;
  std::size_t from = 0;
  while (from <= address.size()) {
    std::size_t to = address.find(';', from);
    if (to == std::string::npos) to = address.size();
    const std::string entry = address.substr(from, to - from);
    from = to + 1;
    if (entry.rfind("unix:", 0) != 0) continue;
    std::optional<std::string> path;
    std::optional<std::string> abstract;
    std::size_t key_at = 5;
    bool readable = true;
    while (key_at < entry.size() && readable) {
      std::size_t end = entry.find(',', key_at);
      if (end == std::string::npos) end = entry.size();
      const std::string pair = entry.substr(key_at, end - key_at);
      key_at = end + 1;
      const std::size_t eq = pair.find('=');
      if (eq == std::string::npos) {
        readable = false;
        break;
      }
      const std::optional<std::string> value = unescape(pair.substr(eq + 1));
      if (!value) readable = false;
      else if (pair.compare(0, eq, "path") == 0) path = value;
      else if (pair.compare(0, eq, "abstract") == 0) abstract = value;
    }
    // Exactly one of the two, not empty, with no NUL in it.
    if (!readable || path.has_value() == abstract.has_value()) continue;
    const std::string& name = path ? *path : *abstract;
    if (name.empty() || name.find('\0') != std::string::npos) continue;
    sockets.push_back(path ? name : std::string(1, '\0') + name);
  }
  return sockets;
}

std::string encode(const call& c, std::uint32_t serial) {
  writer w;
  w.header(message_type::method_call, c.flags, serial);
  const std::size_t fields_from = w.bytes.size();
  w.field(field_path, 'o', c.path);
  if (!c.interface.empty()) w.field(field_interface, 's', c.interface);
  w.field(field_member, 's', c.member);
  if (!c.destination.empty()) w.field(field_destination, 's', c.destination);
  if (!c.arguments.empty()) w.field(field_signature, 'g', std::string(c.arguments.size(), 's'));
  w.put_u32_at(12, static_cast<std::uint32_t>(w.bytes.size() - fields_from));
  w.align(8);
  const std::size_t body_from = w.bytes.size();
  for (const std::string& a : c.arguments) w.string(a);
  w.put_u32_at(4, static_cast<std::uint32_t>(w.bytes.size() - body_from));
  return w.bytes;
}

std::string encode_error(const std::string& destination, const std::string& name, std::uint32_t reply_serial,
                         std::uint32_t serial) {
  writer w;
  w.header(message_type::error, no_reply_expected, serial);
  const std::size_t fields_from = w.bytes.size();
  w.field(field_error_name, 's', name);
  w.field(field_reply_serial, reply_serial);
  if (!destination.empty()) w.field(field_destination, 's', destination);
  w.put_u32_at(12, static_cast<std::uint32_t>(w.bytes.size() - fields_from));
  w.align(8);
  return w.bytes;
}

bool unix_only(const std::string& address) {
  std::size_t entries = 0;
  for (std::size_t from = 0; from <= address.size();) {
    std::size_t to = address.find(';', from);
    if (to == std::string::npos) to = address.size();
    if (to > from) ++entries;
    from = to + 1;
  }
  return entries > 0 && unix_sockets(address).size() == entries;
}

read_result read(const char* data, std::size_t size, message& out, std::uint64_t& used) {
  if (size < fixed_header) {
    // What is there already may show the message is not one.
    if (size >= 1 && data[0] != 'l' && data[0] != 'B') return read_result::malformed;
    return read_result::incomplete;
  }
  if (data[0] != 'l' && data[0] != 'B') return read_result::malformed;
  const bool big = data[0] == 'B';
  reader head(data, fixed_header, big, 4);
  const std::uint32_t body_length = head.u32();
  const std::uint32_t serial = head.u32();
  const std::uint32_t fields_length = head.u32();
  const auto type = static_cast<std::uint8_t>(data[1]);
  if (data[3] != 1 || type == 0 || serial == 0) return read_result::malformed;
  // In 64 bits, so that lengths near 4 GiB cannot wrap.
  const std::uint64_t fields_end = fixed_header + std::uint64_t{fields_length};
  const std::uint64_t body_from = (fields_end + 7) / 8 * 8;
  const std::uint64_t total = body_from + body_length;
  if (total > protocol_limit) return read_result::malformed;
  if (total > max_message) {
    used = total;
    return read_result::too_large;
  }
  if (size < total) return read_result::incomplete;

  message m;
  m.type = static_cast<message_type>(type);
  m.flags = static_cast<std::uint8_t>(data[2]);
  m.serial = serial;
  m.big_endian = big;
  reader r(data, static_cast<std::size_t>(fields_end), big, fixed_header);
  while (r.at() < fields_end) {
    if (!r.align(8)) return read_result::malformed;
    const std::uint8_t code = r.byte();
    const std::string type_of = r.signature();
    if (!r.ok()) return read_result::malformed;
    if (code > field_signature_last) {
      // A field the protocol may add later: passed over, whatever its type
      // (the protocol says unknown fields are ignored).
      std::string_view rest = type_of;
      if (!take_type(rest) || !rest.empty() || !skip_value(r, type_of)) return read_result::malformed;
      continue;
    }
    if (type_of.size() != 1 || !read_field(r, code, type_of[0], m)) return read_result::malformed;
  }
  m.body.assign(data + body_from, body_length);
  // What a reply and a signal need in order to be read at all.
  if (m.type == message_type::method_return && m.reply_serial == 0) return read_result::malformed;
  if (m.type == message_type::error && (m.reply_serial == 0 || m.error_name.empty())) {
    return read_result::malformed;
  }
  if (m.type == message_type::signal && (m.path.empty() || m.interface.empty() || m.member.empty())) {
    return read_result::malformed;
  }
  out = std::move(m);
  used = total;
  return read_result::complete;
}

// The body starts at a multiple of 8 from the message's start, so aligning
// from the body's start is the same.
std::optional<bool> variant_bool(const message& m) {
  if (m.signature != "v") return std::nullopt;
  reader r(m.body.data(), m.body.size(), m.big_endian);
  if (r.signature() != "b") return std::nullopt;
  const std::uint32_t v = r.u32();
  if (!r.ok() || v > 1) return std::nullopt;
  return v == 1;
}

std::optional<std::string> string_argument(const message& m) {
  if (m.signature.empty() || m.signature[0] != 's') return std::nullopt;
  reader r(m.body.data(), m.body.size(), m.big_endian);
  std::string s = r.string();
  if (!r.ok()) return std::nullopt;
  return s;
}

}  // namespace platform::atspi::wire
