// Following org.a11y.Status over one non-blocking unix socket: the EXTERNAL
// handshake, Hello, matches for the launcher's PropertiesChanged and for a
// launcher started again (NameOwnerChanged), and a Get
// of each of the two settings whenever they may have changed.
#include "platform/atspi/session_status.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>

namespace platform::atspi {
namespace {

constexpr const char* kLauncher = "org.a11y.Bus";
constexpr const char* kLauncherPath = "/org/a11y/bus";
constexpr const char* kStatus = "org.a11y.Status";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kBus = "org.freedesktop.DBus";
// The handshake's lines are short; a longer one is not a bus.
constexpr std::size_t kLongestAuthLine = 512;
// What may wait to be written: our calls are a few hundred bytes, and a bus
// that reads lets nothing pile up; one that sends calls and reads none of
// the answers is let go before they grow.
constexpr std::size_t kMostUnwritten = 8 * 1024;
// Writes per dispatch: the queue is small, so a few go a long way.
constexpr int kWritesPerDispatch = 4;
// A bus name is at most this long; a call from a longer one gets no answer.
constexpr std::size_t kLongestBusName = 255;

int connect_to(const std::string& name) {
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  // An abstract name starts with its NUL and has none at the end.
  const bool abstract = name[0] == '\0';
  if (name.size() + (abstract ? 0 : 1) > sizeof where.sun_path) return -1;
  std::memcpy(where.sun_path, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 0 : 1));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A local connect completes at once; a listener whose queue is full
  // (EAGAIN) is taken as no bus rather than waited for.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), length) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string hex_of(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : s) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

}  // namespace

session_status::~session_status() { close(); }

bool session_status::start(const std::string& address) {
  for (const std::string& name : wire::unix_sockets(address)) {
    socket_ = connect_to(name);
    if (socket_ >= 0) break;
  }
  if (socket_ < 0) return false;
  // A NUL first, then who we are: the bus checks it against the socket's
  // credentials.
  queue(std::string(1, '\0') + "AUTH EXTERNAL " + hex_of(std::to_string(::geteuid())) + "\r\n");
  return true;
}

wait_source session_status::source() const {
  if (socket_ < 0) return {};
  wait_source s{.descriptor = socket_, .readable = true, .writable = out_from_ < out_.size()};
  if (waiting_for_answers()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(answers_due_ - std::chrono::steady_clock::now());
    s.timeout_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
  }
  return s;
}

void session_status::queue(const std::string& bytes) {
  if (socket_ < 0) return;
  if (out_.size() - out_from_ + bytes.size() > kMostUnwritten) {
    close();
    return;
  }
  // What is written goes from the front now and then, not at every write.
  if (out_from_ > out_.size() / 2) {
    out_.erase(0, out_from_);
    out_from_ = 0;
  }
  out_ += bytes;
}

void session_status::write_out() {
  for (int round = 0; socket_ >= 0 && out_from_ < out_.size() && round < kWritesPerDispatch; ++round) {
    const ssize_t n = ::send(socket_, out_.data() + out_from_, out_.size() - out_from_, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      out_from_ += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      close();
    }
  }
  if (out_from_ == out_.size()) {
    out_.clear();
    out_from_ = 0;
  }
}

void session_status::dispatch() {
  write_out();
  // A bounded number of reads, so that a flood cannot starve the window;
  // what is left is read on the next round.
  for (int round = 0; socket_ >= 0 && round < 16; ++round) {
    char chunk[4096];
    const ssize_t n = ::recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      in_.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    close();  // the bus went away, or the socket failed
    return;
  }
  while (socket_ >= 0 && !authenticated_) {
    const std::size_t end = in_.find("\r\n");
    if (end == std::string::npos) {
      if (in_.size() > kLongestAuthLine) close();
      break;
    }
    const std::string line = in_.substr(0, end);
    in_.erase(0, end + 2);
    take_auth_line(line);
  }
  // Read from an offset, and what was read dropped from the front once.
  std::size_t at = 0;
  while (socket_ >= 0 && authenticated_) {
    if (to_pass_over_) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(to_pass_over_, in_.size() - at));
      at += n;
      to_pass_over_ -= n;
      if (to_pass_over_) break;
    }
    wire::message m;
    std::uint64_t used = 0;
    const wire::read_result r = wire::read(in_.data() + at, in_.size() - at, m, used);
    if (r == wire::read_result::incomplete) break;
    if (r == wire::read_result::malformed) {
      close();
      break;
    }
    if (r == wire::read_result::too_large) {
      to_pass_over_ = used;
      continue;
    }
    at += static_cast<std::size_t>(used);
    take(m);
  }
  // (close() has emptied it meanwhile when the bus was let go)
  in_.erase(0, std::min(at, in_.size()));
  // Calls the bus has not answered in time count as refused.
  if (socket_ >= 0 && waiting_for_answers() && std::chrono::steady_clock::now() >= answers_due_) {
    for (const std::uint32_t call : {is_enabled_call_, screen_reader_call_, address_call_}) {
      if (call) answered(call, nullptr);
    }
  }
  write_out();
}

void session_status::take_auth_line(const std::string& line) {
  if (line != "OK" && line.rfind("OK ", 0) != 0) {
    // REJECTED, ERROR or anything else: no bus we can use.
    close();
    return;
  }
  authenticated_ = true;
  queue("BEGIN\r\n");
  send({.destination = "org.freedesktop.DBus",
        .path = "/org/freedesktop/DBus",
        .interface = "org.freedesktop.DBus",
        .member = "Hello",
        .arguments = {}},
       nullptr);
  send({.destination = "org.freedesktop.DBus",
        .path = "/org/freedesktop/DBus",
        .interface = "org.freedesktop.DBus",
        .member = "AddMatch",
        .arguments = {std::string("type='signal',sender='") + kLauncher + "',path='" + kLauncherPath +
                      "',interface='" + kProperties + "',member='PropertiesChanged'"},
        .flags = wire::no_reply_expected},
       nullptr);
  // A launcher that starts again (or goes) brings another accessibility bus.
  send({.destination = "org.freedesktop.DBus",
        .path = "/org/freedesktop/DBus",
        .interface = "org.freedesktop.DBus",
        .member = "AddMatch",
        .arguments = {std::string("type='signal',sender='") + kBus + "',path='/org/freedesktop/DBus',interface='" +
                      kBus + "',member='NameOwnerChanged',arg0='" + kLauncher + "'"},
        .flags = wire::no_reply_expected},
       nullptr);
  ask();
}

void session_status::send(const wire::call& c, std::uint32_t* serial_out) {
  const std::uint32_t serial = next_serial_++;
  if (next_serial_ == 0) next_serial_ = 1;
  queue(wire::encode(c, serial));
  if (!serial_out || socket_ < 0) return;
  if (!waiting_for_answers()) answers_due_ = std::chrono::steady_clock::now() + reply_timeout_;
  *serial_out = serial;
}

void session_status::ask() {
  if (is_enabled_call_ || screen_reader_call_) {
    ask_when_answered_ = true;
    return;
  }
  for (auto [name, serial] : {std::pair{"IsEnabled", &is_enabled_call_},
                              std::pair{"ScreenReaderEnabled", &screen_reader_call_}}) {
    send({.destination = kLauncher,
          .path = kLauncherPath,
          .interface = kProperties,
          .member = "Get",
          .arguments = {kStatus, name}},
         serial);
  }
}

void session_status::ask_again() {
  on_ = false;
  address_call_ = 0;
  if (socket_ >= 0 && authenticated_) ask();
}

void session_status::take(const wire::message& m) {
  switch (m.type) {
    case wire::message_type::signal:
      if (m.path == kLauncherPath && m.interface == kProperties && m.member == "PropertiesChanged" &&
          wire::string_argument(m) == std::optional<std::string>(kStatus)) {
        ask();  // only what changed is in it, and the other setting counts too
      } else if (m.sender == kBus && m.path == "/org/freedesktop/DBus" && m.interface == kBus &&
                 m.member == "NameOwnerChanged" &&
                 wire::string_argument(m) == std::optional<std::string>(kLauncher)) {
        launcher_changed_ = true;
        ask();
      }
      return;
    case wire::message_type::method_call:
      // We serve nothing on this connection; a caller waiting for an answer
      // is told so at once.
      if (!(m.flags & wire::no_reply_expected) && m.sender.size() <= kLongestBusName) {
        const std::uint32_t serial = next_serial_++;
        if (next_serial_ == 0) next_serial_ = 1;
        queue(wire::encode_error(m.sender, "org.freedesktop.DBus.Error.UnknownMethod", m.serial, serial));
      }
      return;
    case wire::message_type::method_return:
    case wire::message_type::error:
      answered(m.reply_serial, m.type == wire::message_type::method_return ? &m : nullptr);
      return;
  }
  // Types the protocol may add later are ignored.
}

// `reply` is null for an error, or for no answer in time.
void session_status::answered(std::uint32_t reply_serial, const wire::message* reply) {
  if (reply_serial == 0) return;
  if (reply_serial == address_call_) {
    address_call_ = 0;
    const std::optional<std::string> address = reply ? wire::string_argument(*reply) : std::nullopt;
    // Only a unix socket is taken from the bus; an address that would have
    // the connection run a program is not.
    if (on_ && address && wire::unix_only(*address) && turned_on) turned_on(*address);
    return;
  }
  // No launcher on the bus, or an answer we cannot read: that setting is off.
  if (reply_serial == is_enabled_call_) {
    is_enabled_call_ = 0;
    is_enabled_ = reply && wire::variant_bool(*reply).value_or(false);
  } else if (reply_serial == screen_reader_call_) {
    screen_reader_call_ = 0;
    screen_reader_ = reply && wire::variant_bool(*reply).value_or(false);
  } else {
    return;
  }
  if (is_enabled_call_ || screen_reader_call_) return;
  if (ask_when_answered_) {
    ask_when_answered_ = false;
    ask();
    return;
  }
  const bool now = is_enabled_ || screen_reader_;
  // Still on with another launcher: its bus's address is asked for again.
  const bool new_address = now && on_ && launcher_changed_;
  launcher_changed_ = false;
  if (now == on_ && !new_address) return;
  on_ = now;
  if (on_) {
    send({.destination = kLauncher, .path = kLauncherPath, .interface = kLauncher, .member = "GetAddress",
          .arguments = {}},
         &address_call_);
  } else {
    address_call_ = 0;
    if (turned_off) turned_off();
  }
}

void session_status::close() {
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
  authenticated_ = false;
  in_.clear();
  out_.clear();
  out_from_ = 0;
  is_enabled_call_ = screen_reader_call_ = address_call_ = 0;
  ask_when_answered_ = false;
  launcher_changed_ = false;
  to_pass_over_ = 0;
}

}  // namespace platform::atspi
