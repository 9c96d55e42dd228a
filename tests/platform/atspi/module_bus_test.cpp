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

#include "fake_bus.h"
#include "platform/atspi/module_loader.h"
#include "platform/process.h"
#include "tests/support/fake_tree.h"

namespace atspi = platform::atspi;
namespace a11y = platform::a11y;
using nubrel_test::bus_message;
using nubrel_test::fake_bus;
namespace wire = platform::atspi::wire;

namespace {

constexpr const char* kOurName = ":1.7";
constexpr a11y::node_id kButton = 2;

// The application and one button with one action.
void SetOutOneButton(test_support::fake_tree& tree) {
  tree.add(a11y::root_node, a11y::no_node, {kButton}, a11y::role::application, "");
  tree.add(kButton, a11y::root_node, {}, a11y::role::push_button, "Roll",
           a11y::enabled | a11y::visible | a11y::showing)
      .actions = {"click"};
}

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
    SetOutOneButton(tree);
    // What the module says begins as the program's messages do.
    platform::set_program_name("nubrel-under-test");
    std::string why;
    module = atspi::load_module(NUBREL_ATSPI_MODULE_FILE, why);
    ASSERT_NE(module, nullptr) << why;
    connection = module->open(asked.interface());
    ASSERT_NE(connection, nullptr);
  }
  void TearDown() override {
    if (connection) module->close(connection);
  }

  bool attached() const { return module->attached(connection) == 1; }

  // Lets the module run once, after waiting a little for what it waits on.
  void dispatch() {
    nubrel_atspi_wait w{-1, 0, 0, -1};
    if (!NUBREL_ATSPI_FAILED(module->source(connection, &w)) && w.descriptor >= 0) {
      pollfd p{w.descriptor, static_cast<short>((w.readable ? POLLIN : 0) | (w.writable ? POLLOUT : 0)), 0};
      ::poll(&p, 1, w.timeout_ms < 0 ? 10 : std::min(w.timeout_ms, 10));
    }
    module->dispatch(connection);
  }

  // Connects the module to a fresh bus, through the handshake and Hello,
  // the bus answering nothing else, until the module asks to be embedded.
  void connect() {
    bus = std::make_unique<fake_bus>();
    sent.clear();
    const std::string address = bus->address();
    module->connect_to(connection, atspi::text_of(address));
    ASSERT_TRUE(attached());
    bus->accept_client();
    ASSERT_FALSE(bus->handshake([this] { dispatch(); }).empty()) << "the module never wrote BEGIN";
    // What follows BEGIN is messages: the Hello first.
    std::vector<wire::message> calls;
    for (int i = 0; i < 200 && calls.empty(); ++i) {
      dispatch();
      calls = bus->calls();
    }
    ASSERT_FALSE(calls.empty()) << "attached " << attached();
    ASSERT_EQ(calls[0].member, "Hello");
    bus->send(bus_message::hello_reply(bus->next_serial(), calls[0].serial, kOurName));
    sent.assign(calls.begin() + 1, calls.end());
    // Connected: the module asks the registry for what readers listen to,
    // and to be embedded.
    auto asked_to_embed = [this] {
      return std::any_of(sent.begin(), sent.end(), [](const wire::message& m) { return m.member == "Embed"; });
    };
    for (int i = 0; i < 200 && !asked_to_embed(); ++i) {
      dispatch();
      for (wire::message& m : bus->calls()) sent.push_back(std::move(m));
    }
    ASSERT_TRUE(attached());
    ASSERT_TRUE(asked_to_embed());
  }

  // A reader's DoAction on the button, the bus answering nothing after it
  // (nothing the module does may wait for it): whether the module answered
  // it, without asking the bus who called.
  bool press_through_the_bus() {
    const std::uint32_t serial = bus->next_serial();
    bus->send(do_action(serial));
    for (int i = 0; i < 20; ++i) dispatch();
    bool answered = false;
    for (const wire::message& m : bus->calls()) {
      EXPECT_NE(m.member, "GetConnectionUnixUser");
      EXPECT_NE(m.member, "GetConnectionCredentials");
      if (m.type == wire::message_type::method_return && m.reply_serial == serial) answered = true;
    }
    return answered;
  }

  const nubrel_atspi_module* module = nullptr;
  test_support::fake_tree tree;  // counts the actions taken
  atspi::module_tree asked{tree};
  nubrel_atspi_connection* connection = nullptr;
  std::unique_ptr<fake_bus> bus;
  std::vector<wire::message> sent;  // by the module after its Hello
};

TEST_F(ModuleOnABusTest, ACallIsAnsweredWithoutAskingTheBusWhoCalled) {
  testing::internal::CaptureStderr();
  ASSERT_NO_FATAL_FAILURE(connect());
  EXPECT_TRUE(press_through_the_bus());
  EXPECT_EQ(tree.actions, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a bus that refuses nothing is complained of";
}

TEST_F(ModuleOnABusTest, WhatTheBusRefusesToRegisterIsSaidOnceAndTheRestStillAnswers) {
  testing::internal::CaptureStderr();
  ASSERT_NO_FATAL_FAILURE(connect());
  // The bus refuses both signal matches, and the registry the embedding.
  int refused = 0;
  for (const wire::message& m : sent) {
    if (m.member != "AddMatch" && m.member != "Embed") continue;
    bus->send(bus_message::error_reply(bus->next_serial(), m.serial, "org.freedesktop.DBus.Error.AccessDenied"));
    ++refused;
  }
  EXPECT_EQ(refused, 3);
  for (int i = 0; i < 20; ++i) dispatch();
  // Still on the bus, and a reader's call is still answered.
  ASSERT_TRUE(attached());
  EXPECT_TRUE(press_through_the_bus());
  EXPECT_EQ(tree.actions, 1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_TRUE(said.starts_with("nubrel-under-test: screen readers may not reach the program: ")) << said;
  EXPECT_NE(said.find("failed (org.freedesktop.DBus.Error.AccessDenied)"), std::string::npos) << said;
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
  for (std::size_t at = 0; attached() && tree.actions < kCalls;) {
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
  EXPECT_FALSE(attached()) << "a bus that reads none of " << tree.actions << " answers is kept";
  EXPECT_LT(heap_most - heap_before, std::size_t{4} << 20);
  std::printf("%d of %d calls taken, at most %d a wake; the heap grew by at most %zu KiB\n", tree.actions, kCalls,
              most_per_wake, (heap_most - heap_before) >> 10);
}

TEST_F(ModuleOnABusTest, ConnectionsLeftFreeAllTheyHeld) {
  // Half left by the program, half by the bus hanging up.
  auto cycle = [this](int i) {
    ASSERT_NO_FATAL_FAILURE(connect());
    if (i % 2) {
      module->disconnect(connection);
    } else {
      bus->hang_up();
      for (int j = 0; j < 50 && attached(); ++j) dispatch();
    }
    ASSERT_FALSE(attached());
    bus.reset();
  };
  testing::internal::CaptureStderr();
  for (int i = 0; i < 10; ++i) ASSERT_NO_FATAL_FAILURE(cycle(i));
  const std::size_t heap_before = ::mallinfo2().uordblks;
  for (int i = 0; i < 100; ++i) ASSERT_NO_FATAL_FAILURE(cycle(i));
  const std::size_t heap_after = ::mallinfo2().uordblks;
  // What a closing connection still waited for is no refusal.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_LT(heap_after - std::min(heap_after, heap_before), std::size_t{64} << 10)
      << "100 connections left " << (heap_after - heap_before) << " bytes behind";
}

}  // namespace
