// The AT-SPI module against an accessibility bus played by the test: it
// never waits on the bus inside dispatch, handles a bounded share of a
// flood per wake and lets go of a bus that does not read, and frees all of
// a connection it leaves.
#include <gtest/gtest.h>
#include <malloc.h>
#include <poll.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bus_message.h"
#include "fake_bus.h"
#include "platform/atspi/module_loader.h"

namespace atspi = platform::atspi;
namespace a11y = platform::a11y;
using nubrel_test::bus_message;
using nubrel_test::fake_bus;
namespace wire = platform::atspi::wire;

namespace {

constexpr const char* kGuid = "00112233445566778899aabbccddeeff";
constexpr const char* kOurName = ":1.7";
constexpr a11y::node_id kButton = 2;

// The application and one button with one action; counts what is asked.
class button_tree final : public a11y::tree {
 public:
  bool describe(a11y::node_id id, a11y::node& out) override {
    out = {};
    if (id == a11y::root_node) {
      out.kind = a11y::role::application;
      out.children = {kButton};
      return true;
    }
    if (id != kButton) return false;
    out.parent = a11y::root_node;
    out.kind = a11y::role::push_button;
    out.name = "Roll";
    out.states = a11y::enabled | a11y::visible | a11y::showing;
    out.actions = {"click"};
    return true;
  }
  bool request_action(a11y::node_id, int) override {
    ++actions;
    return true;
  }
  bool request_focus(a11y::node_id) override { return false; }
  int actions = 0;
};

std::string do_action(std::uint32_t serial) {
  return bus_message()
      .header(1, serial)
      .field_string(1, 'o', "/org/a11y/atspi/accessible/" + std::to_string(kButton))
      .field_string(2, 's', "org.a11y.atspi.Action")
      .field_string(3, 's', "DoAction")
      .field_string(6, 's', kOurName)
      .field_string(7, 's', ":1.9")
      .field_string(8, 'g', "i")
      .body()
      .u32(0)
      .done();
}

class ModuleOnABusTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    module = atspi::load_module(NUBREL_ATSPI_MODULE_FILE, why);
    ASSERT_NE(module, nullptr) << why;
    connection = std::make_unique<atspi::module_connection>(*module, tree);
    ASSERT_TRUE(connection->valid());
  }

  std::string address() const { return bus->address(); }

  // Lets the module run once, after waiting a little for what it waits on.
  void dispatch() {
    const platform::wait_source s = connection->source();
    if (s.descriptor >= 0) {
      pollfd p{s.descriptor, static_cast<short>((s.readable ? POLLIN : 0) | (s.writable ? POLLOUT : 0)), 0};
      ::poll(&p, 1, s.timeout_ms < 0 ? 10 : std::min(s.timeout_ms, 10));
    }
    connection->dispatch();
  }

  // Connects the module to a fresh bus, through the handshake and Hello,
  // the bus answering nothing else.
  void connect() {
    bus = std::make_unique<fake_bus>();
    sent.clear();
    connection->connect_to(bus->address());
    ASSERT_TRUE(connection->attached());
    bus->accept_client();
    std::string seen;
    for (int i = 0; i < 200 && seen.find("BEGIN\r\n") == std::string::npos; ++i) {
      dispatch();
      seen += bus->received();
    }
    ASSERT_NE(seen.find("BEGIN\r\n"), std::string::npos) << seen;
    // As a bus answers AUTH EXTERNAL without data, then the client's DATA.
    bus->send(std::string("DATA\r\nOK ") + kGuid + "\r\n" +
              (seen.find("NEGOTIATE_UNIX_FD") != std::string::npos ? "AGREE_UNIX_FD\r\n" : ""));
    // What follows BEGIN is messages: the Hello first.
    std::vector<wire::message> calls;
    for (int i = 0; i < 200 && calls.empty(); ++i) {
      dispatch();
      calls = hello_calls(seen);
    }
    ASSERT_FALSE(calls.empty()) << testing::PrintToString(seen) << " attached " << connection->attached();
    ASSERT_EQ(calls[0].member, "Hello");
    bus->send(bus_message()
                  .header(2, bus->next_serial())
                  .field_u32(5, calls[0].serial)
                  .field_string(6, 's', kOurName)
                  .field_string(7, 's', "org.freedesktop.DBus")
                  .field_string(8, 'g', "s")
                  .body()
                  .string(kOurName)
                  .done());
    // Connected: the module asks the registry for what readers listen to.
    for (int i = 0; i < 200 && sent.empty(); ++i) {
      dispatch();
      sent = bus->calls();
    }
    ASSERT_TRUE(connection->attached());
    ASSERT_FALSE(sent.empty());
  }

  // The messages after the handshake's lines, read so far.
  std::vector<wire::message> hello_calls(std::string& seen) {
    seen += bus->received();
    const std::size_t begin = seen.find("BEGIN\r\n");
    std::string after = seen.substr(begin + 7);
    std::vector<wire::message> out;
    wire::message m;
    std::uint64_t used = 0;
    while (wire::read(after.data(), after.size(), m, used) == wire::read_result::complete) {
      out.push_back(m);
      after.erase(0, used);
    }
    if (!out.empty()) seen.clear();
    return out;
  }

  const nubrel_atspi_module* module = nullptr;
  button_tree tree;
  std::unique_ptr<atspi::module_connection> connection;
  std::unique_ptr<fake_bus> bus;
  std::vector<wire::message> sent;  // by the module once connected
};

TEST_F(ModuleOnABusTest, ACallIsAnsweredWithoutAskingTheBusWhoCalled) {
  ASSERT_NO_FATAL_FAILURE(connect());
  const std::uint32_t serial = bus->next_serial();
  bus->send(do_action(serial));
  // The bus answers nothing from here on: nothing the module does may wait
  // for it.
  for (int i = 0; i < 20; ++i) dispatch();
  EXPECT_EQ(tree.actions, 1);
  bool answered = false;
  for (const wire::message& m : bus->calls()) {
    EXPECT_NE(m.member, "GetConnectionUnixUser");
    EXPECT_NE(m.member, "GetConnectionCredentials");
    if (m.type == wire::message_type::method_return && m.reply_serial == serial) answered = true;
  }
  EXPECT_TRUE(answered);
}

TEST_F(ModuleOnABusTest, AFloodIsTakenABoundedShareAtATimeAndABusThatDoesNotReadIsLetGo) {
  ASSERT_NO_FATAL_FAILURE(connect());
  constexpr int kCalls = 50000;
  std::string flood;
  for (int i = 0; i < kCalls; ++i) flood += do_action(bus->next_serial());
  const std::size_t heap_before = ::mallinfo2().uordblks;
  std::size_t heap_most = heap_before;
  int most_per_wake = 0;
  // The bus writes calls and never reads the answers.
  for (std::size_t at = 0; connection->attached() && tree.actions < kCalls;) {
    at = bus->send_some(flood, at);
    const int before = tree.actions;
    dispatch();
    most_per_wake = std::max(most_per_wake, tree.actions - before);
    heap_most = std::max<std::size_t>(heap_most, ::mallinfo2().uordblks);
  }
  EXPECT_GT(tree.actions, 0);
  EXPECT_LE(most_per_wake, 64);
  // Once the socket holds no more, the answers waiting to be written are
  // few before the bus is let go.
  EXPECT_FALSE(connection->attached()) << "a bus that reads none of " << tree.actions << " answers is kept";
  EXPECT_LT(heap_most - heap_before, std::size_t{4} << 20);
  std::printf("%d of %d calls taken, at most %d a wake; the heap grew by at most %zu KiB\n", tree.actions, kCalls,
              most_per_wake, (heap_most - heap_before) >> 10);
}

TEST_F(ModuleOnABusTest, ConnectionsLeftFreeAllTheyHeld) {
  // Half left by the program, half by the bus hanging up.
  auto cycle = [this](int i) {
    ASSERT_NO_FATAL_FAILURE(connect());
    if (i % 2) {
      connection->disconnect();
    } else {
      bus->hang_up();
      for (int j = 0; j < 50 && connection->attached(); ++j) dispatch();
    }
    ASSERT_FALSE(connection->attached());
    bus.reset();
  };
  for (int i = 0; i < 10; ++i) ASSERT_NO_FATAL_FAILURE(cycle(i));
  const std::size_t heap_before = ::mallinfo2().uordblks;
  for (int i = 0; i < 100; ++i) ASSERT_NO_FATAL_FAILURE(cycle(i));
  const std::size_t heap_after = ::mallinfo2().uordblks;
  EXPECT_LT(heap_after - std::min(heap_after, heap_before), std::size_t{64} << 10)
      << "100 connections left " << (heap_after - heap_before) << " bytes behind";
}

}  // namespace
