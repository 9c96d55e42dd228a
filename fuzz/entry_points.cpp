// The readers of untrusted bytes, each behind one entry point.
#include "fuzz/entry_points.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "faces/jpeg_image.h"
#include "gui/application.h"
#include "gui/exceptions.h"
#include "gui/extctrls.h"
#include "gui/icon_file.h"
#include "gui/stdctrls.h"
#include "platform/atspi/module/atspi_names.h"
#include "platform/atspi/bus_wire.h"
#include "platform/atspi/session_status.h"
#include "platform/headless/headless_display.h"
#include "ui/Form1.h"

namespace {

// The reader takes a form of up to 32767 pixels a side; filling so large a
// window would make one input take seconds. A form is shown at most as large
// as the headless screen; its controls may lie anywhere, and what lies
// beyond the window is clipped, as on a screen of that size.
constexpr int kShownWidth = 1024;
constexpr int kShownHeight = 768;

void RegisterGraphicClasses() {
  static const bool registered = [] {
    RegisterJPEGImage();
    return true;
  }();
  (void)registered;
}

}  // namespace

namespace fuzz_entry {

outcome ReadDescription(std::span<const std::uint8_t> bytes) {
  RegisterGraphicClasses();
  // An application of the input's own, so that nothing one input leaves
  // behind (a window, a focus, a font) changes how the next one runs.
  TApplication app;
  auto display = std::make_unique<platform::headless_display>();
  platform::headless_display& screen = *display;
  app.Initialize(std::move(display));
  try {
    // Read as the program reads its form: the description, then the fonts
    // measured and the controls scaled to the screen, then OnCreate.
    TForm1 form(app, &app);
    form.ReadDescription(bytes);
    form.AfterConstruction();
    form.SetBounds(form.Left(), form.Top(), std::min(form.Width(), kShownWidth),
                   std::min(form.Height(), kShownHeight));
    // A paint that fails ends in the application's message box, which waits
    // for a user: every window but the form is closed as soon as it shows.
    screen.set_on_show([&screen, &form](platform::window_id w) {
      if (w == form.Window()) return;
      platform::event close;
      close.type = platform::event::kind::close_request;
      close.window = w;
      screen.push(close);
    });
    // Shown and painted once, then destroyed with its window.
    form.Show();
    app.ProcessMessages();
    return outcome::accepted;
  } catch (const Exception&) {
    return outcome::refused;
  }
}

outcome DecodeJpeg(std::span<const std::uint8_t> bytes) {
  try {
    TJPEGImage image;
    image.LoadFromStream(bytes);
    image.Bitmap();
    return outcome::accepted;
  } catch (const Exception&) {
    return outcome::refused;
  }
}

outcome ReadIcon(std::span<const std::uint8_t> bytes) {
  try {
    const platform::icon_image icon = ReadIconFile(bytes);
    if (icon.width < 1 || icon.width > 256 || icon.height < 1 || icon.height > 256 ||
        icon.argb.size() != static_cast<std::size_t>(icon.width) * icon.height) {
      __builtin_trap();
    }
    return outcome::accepted;
  } catch (const Exception&) {
    return outcome::refused;
  }
}

namespace {

// A path and an event name as the AT-SPI module reads them: a path it takes
// for a node's is that node's own path, and every event covers itself.
void ReadAccessibleNames(const std::string& path, const std::string& event) {
  namespace atspi = platform::atspi;
  const platform::a11y::node_id id = atspi::node_of(path.c_str());
  if (id != platform::a11y::no_node && atspi::path_of(id) != path.substr(0, path.find('\0'))) __builtin_trap();
  if (!atspi::event_covers(event, event) || !atspi::event_covers("", event)) __builtin_trap();
  atspi::event_covers(path, event);
}

// The bytes as what a session bus says after accepting the handshake, read
// by the status connection itself over a socket of the harness's: every
// message through its reading and answering, within its bounds.
void FollowStatus(const std::string& bytes) {
  static const std::string name = "nubrel-fuzz-bus-" + std::to_string(::getpid());
  static const int listener = [] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    name.copy(where.sun_path + 1, sizeof where.sun_path - 2);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), length) != 0 || ::listen(fd, 1) != 0) __builtin_trap();
    return fd;
  }();
  platform::atspi::session_status status;
  status.turned_on = [](const std::string& address) {
    // Only a unix socket's address is ever taken from the bus.
    if (!platform::atspi::wire::unix_only(address)) __builtin_trap();
  };
  if (!status.start("unix:abstract=" + name)) __builtin_trap();
  const int bus = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (bus < 0) __builtin_trap();
  const std::string said = "OK 00112233445566778899aabbccddeeff\r\n" + bytes;
  std::size_t at = 0;
  for (int round = 0; round < 256 && status.open() && at < said.size(); ++round) {
    const ssize_t n = ::send(bus, said.data() + at, said.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) at += static_cast<std::size_t>(n);
    status.dispatch();
    // What the connection wrote is taken, so that it never waits on us.
    char sink[4096];
    while (::recv(bus, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
  }
  for (int round = 0; round < 4 && status.open(); ++round) status.dispatch();
  ::close(bus);
}

}  // namespace

outcome ReadBusMessages(std::span<const std::uint8_t> bytes) {
  namespace wire = platform::atspi::wire;
  const auto* data = reinterpret_cast<const char*>(bytes.data());
  const std::string whole(data, bytes.size());
  ReadAccessibleNames(whole, whole);
  FollowStatus(whole);
  for (const std::string& name : wire::unix_sockets(std::string(data, bytes.size()))) {
    // A name is never empty, and only an abstract one holds a NUL (first).
    if (name.empty() || name.find('\0', 1) != std::string::npos) __builtin_trap();
  }
  std::uint64_t at = 0;
  while (at < bytes.size()) {
    wire::message m;
    std::uint64_t used = 0;
    const wire::read_result r = wire::read(data + at, bytes.size() - at, m, used);
    if (r == wire::read_result::too_large) {
      // Passed over whole, as the status connection does.
      if (used <= wire::max_message || used > wire::protocol_limit) __builtin_trap();
      if (used > bytes.size() - at) return outcome::refused;
      at += used;
      continue;
    }
    if (r != wire::read_result::complete) return outcome::refused;
    if (used == 0 || used > bytes.size() - at || used > wire::max_message) __builtin_trap();
    wire::variant_bool(m);
    const std::optional<std::string> argument = wire::string_argument(m);
    wire::unix_only(m.body);
    ReadAccessibleNames(m.path, argument.value_or(m.member));
    at += used;
  }
  return outcome::accepted;
}

}  // namespace fuzz_entry
