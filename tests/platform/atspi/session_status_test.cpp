// Following the status against a bus played by the test on a socket of its
// own: the handshake, the calls, the answers and the launcher's signal.
#include "platform/atspi/session_status.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fake_bus.h"

namespace atspi = platform::atspi;
namespace wire = platform::atspi::wire;
using nubrel_test::bus_message;
using nubrel_test::fake_bus;

namespace {

std::vector<std::string> members(const std::vector<wire::message>& calls) {
  std::vector<std::string> out;
  for (const auto& c : calls) out.push_back(c.member);
  return out;
}

std::string properties_changed(std::uint32_t serial) {
  return bus_message()
      .header(4, serial)
      .field_string(1, 'o', "/org/a11y/bus")
      .field_string(2, 's', "org.freedesktop.DBus.Properties")
      .field_string(3, 's', "PropertiesChanged")
      .field_string(8, 'g', "sa{sv}as")
      .body()
      .string("org.a11y.Status")
      .u32(0)  // no changed properties listed: only that something changed counts
      .u32(0)
      .done();
}

class SessionStatusTest : public ::testing::Test {
 protected:
  explicit SessionStatusTest(std::chrono::milliseconds reply_timeout = std::chrono::seconds(25))
      : status(reply_timeout) {}

  void SetUp() override {
    status.turned_on = [this](const std::string& address) { told.push_back("on " + address); };
    status.turned_off = [this] { told.push_back("off"); };
    ASSERT_TRUE(status.start(bus.address()));
    bus.accept_client();
    // Its credentials with the first line, and nothing more before BEGIN.
    ASSERT_EQ(bus.handshake([this] { status.dispatch(); }),
              (std::vector<std::string>{std::string(1, '\0') + "AUTH EXTERNAL " + hex_uid(), "BEGIN"}));
    first_calls = bus.calls();
  }

  static std::string hex_uid() {
    std::string out;
    for (const char c : std::to_string(::geteuid())) out += "3" + std::string(1, c);
    return out;
  }
  // Answers the two Gets among `calls` with the two settings.
  void answer(const std::vector<wire::message>& calls, bool is_enabled, bool screen_reader) {
    ASSERT_EQ(members(calls), (std::vector<std::string>{"Get", "Get"}));
    bus.send(bus_message::variant_bool_reply(bus.next_serial(), calls[0].serial, is_enabled));
    bus.send(bus_message::variant_bool_reply(bus.next_serial(), calls[1].serial, screen_reader));
    status.dispatch();
  }

  fake_bus bus;
  atspi::session_status status;
  std::vector<std::string> told;
  std::vector<wire::message> first_calls;
};

TEST_F(SessionStatusTest, FollowsTheLauncherOnAndOff) {
  ASSERT_EQ(members(first_calls), (std::vector<std::string>{"Hello", "AddMatch", "AddMatch", "Get", "Get"}));
  EXPECT_EQ(first_calls[3].path, "/org/a11y/bus");
  EXPECT_EQ(first_calls[3].signature, "ss");
  EXPECT_EQ(first_calls[1].flags, wire::no_reply_expected);
  EXPECT_EQ(first_calls[2].flags, wire::no_reply_expected);

  // Either setting turns it on; the address is asked for, then told.
  answer({first_calls[3], first_calls[4]}, false, true);
  EXPECT_TRUE(status.on());
  EXPECT_TRUE(told.empty());
  const std::vector<wire::message> get_address = bus.calls();
  ASSERT_EQ(members(get_address), (std::vector<std::string>{"GetAddress"}));
  bus.send(bus_message::string_reply(bus.next_serial(), get_address[0].serial, "unix:path=/tmp/a11y"));
  status.dispatch();
  EXPECT_EQ(told, (std::vector<std::string>{"on unix:path=/tmp/a11y"}));

  // Two signals while asking make one more round of asking, not two.
  bus.send(properties_changed(bus.next_serial()));
  status.dispatch();
  const std::vector<wire::message> asked = bus.calls();
  bus.send(properties_changed(bus.next_serial()));
  status.dispatch();
  EXPECT_TRUE(bus.calls().empty());
  answer(asked, false, false);
  EXPECT_EQ(told.size(), 1u) << "told before the second round was answered";
  answer(bus.calls(), false, false);
  EXPECT_FALSE(status.on());
  EXPECT_EQ(told, (std::vector<std::string>{"on unix:path=/tmp/a11y", "off"}));
}

TEST_F(SessionStatusTest, NoLauncherIsOffAndAnAddressTooLateIsIgnored) {
  // The launcher is not on this bus: errors for both.
  bus.send(bus_message::error_reply(bus.next_serial(), first_calls[3].serial));
  bus.send(bus_message::error_reply(bus.next_serial(), first_calls[4].serial));
  status.dispatch();
  EXPECT_FALSE(status.on());
  EXPECT_TRUE(bus.calls().empty());

  // On, and off again before the address came: the address is not told.
  bus.send(properties_changed(bus.next_serial()));
  status.dispatch();
  answer(bus.calls(), true, false);
  const std::vector<wire::message> get_address = bus.calls();
  ASSERT_EQ(members(get_address), (std::vector<std::string>{"GetAddress"}));
  bus.send(properties_changed(bus.next_serial()));
  status.dispatch();
  answer(bus.calls(), false, false);
  bus.send(bus_message::string_reply(bus.next_serial(), get_address[0].serial, "unix:path=/tmp/a11y"));
  status.dispatch();
  EXPECT_EQ(told, (std::vector<std::string>{"off"}));
}

TEST_F(SessionStatusTest, AsksAgainAndOutlivesTheBus) {
  answer({first_calls[3], first_calls[4]}, true, false);
  std::vector<wire::message> get_address = bus.calls();
  bus.send(bus_message::string_reply(bus.next_serial(), get_address.at(0).serial, "unix:path=/tmp/one"));
  status.dispatch();
  // The accessibility bus went away: still on, so a new address is told.
  status.ask_again();
  status.dispatch();
  answer(bus.calls(), true, false);
  get_address = bus.calls();
  bus.send(bus_message::string_reply(bus.next_serial(), get_address.at(0).serial, "unix:path=/tmp/two"));
  status.dispatch();
  EXPECT_EQ(told, (std::vector<std::string>{"on unix:path=/tmp/one", "on unix:path=/tmp/two"}));

  // The session bus going away ends the following, and says nothing.
  bus.hang_up();
  status.dispatch();
  EXPECT_FALSE(status.open());
  EXPECT_EQ(status.source().descriptor, -1);
  EXPECT_TRUE(status.on());
  EXPECT_EQ(told.size(), 2u);
}

TEST_F(SessionStatusTest, PassesOverWhatItDoesNotReadAndAnswersCallsAtOnce) {
  // A method call of 100,000 bytes to us, one of the protocol's future
  // types, then a small call: only the small call is answered, with an error.
  const std::string large = bus_message()
                                .header(1, bus.next_serial())
                                .field_string(1, 'o', "/")
                                .field_string(3, 's', "Large")
                                .field_string(8, 'g', "s")
                                .body()
                                .string(std::string(100000, 'x'))
                                .done();
  const std::uint32_t small_serial = bus.next_serial();
  const std::string small = bus_message()
                                .header(1, small_serial)
                                .field_string(1, 'o', "/")
                                .field_string(3, 's', "Introspect")
                                .field_string(7, 's', ":1.9")
                                .body()
                                .done();
  bus.send(large.substr(0, 30000));
  status.dispatch();
  bus.send(large.substr(30000) + bus_message().header(9, bus.next_serial()).body().done() + small);
  for (int i = 0; i < 4; ++i) status.dispatch();  // each round reads a bounded amount
  const std::vector<wire::message> replies = bus.calls();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].type, wire::message_type::error);
  EXPECT_EQ(replies[0].reply_serial, small_serial);
  EXPECT_EQ(replies[0].error_name, "org.freedesktop.DBus.Error.UnknownMethod");
  // And the connection goes on as before.
  EXPECT_TRUE(status.open());
  answer({first_calls[3], first_calls[4]}, true, false);
  EXPECT_EQ(members(bus.calls()), (std::vector<std::string>{"GetAddress"}));
}

TEST_F(SessionStatusTest, AnAddressThatIsNoUnixSocketIsNotTaken) {
  answer({first_calls[3], first_calls[4]}, true, false);
  const std::vector<wire::message> get_address = bus.calls();
  bus.send(bus_message::string_reply(bus.next_serial(), get_address.at(0).serial,
                                     "unix:path=/tmp/a;unixexec:path=/bin/sh,argv1=-c"));
  status.dispatch();
  EXPECT_TRUE(status.on());
  EXPECT_TRUE(told.empty());
}

TEST_F(SessionStatusTest, AReplyWithAFieldOfAnUnknownContainerTypeIsRead) {
  // Each answer carries a field the protocol may add (code 50, a{sv}).
  auto answer_with_field = [this](std::uint32_t reply_to, bool value) {
    bus_message m;
    m.header(2, bus.next_serial()).field(50, "a{sv}").u32(16).pad(8);
    m.string("key").signature("u").u32(7);
    return m.field_u32(5, reply_to).field_string(8, 'g', "v").body().signature("b").u32(value ? 1 : 0).done();
  };
  bus.send(answer_with_field(first_calls[3].serial, true));
  bus.send(answer_with_field(first_calls[4].serial, false));
  status.dispatch();
  EXPECT_TRUE(status.open());
  EXPECT_TRUE(status.on());
  EXPECT_EQ(members(bus.calls()), (std::vector<std::string>{"GetAddress"}));
}

TEST_F(SessionStatusTest, ALauncherStartedAgainIsAskedForItsNewBus) {
  answer({first_calls[3], first_calls[4]}, true, false);
  std::vector<wire::message> get_address = bus.calls();
  bus.send(bus_message::string_reply(bus.next_serial(), get_address.at(0).serial, "unix:path=/tmp/one"));
  status.dispatch();
  auto owner_changed = [this](const std::string& sender) {
    return bus_message()
        .header(4, bus.next_serial())
        .field_string(1, 'o', "/org/freedesktop/DBus")
        .field_string(2, 's', "org.freedesktop.DBus")
        .field_string(3, 's', "NameOwnerChanged")
        .field_string(7, 's', sender)
        .field_string(8, 'g', "sss")
        .body()
        .string("org.a11y.Bus")
        .string(":1.3")
        .string(":1.8")
        .done();
  };
  // Only the bus itself says who owns a name.
  bus.send(owner_changed(":1.9"));
  status.dispatch();
  EXPECT_TRUE(bus.calls().empty());
  bus.send(owner_changed("org.freedesktop.DBus"));
  status.dispatch();
  answer(bus.calls(), true, false);
  get_address = bus.calls();
  ASSERT_EQ(members(get_address), (std::vector<std::string>{"GetAddress"}));
  bus.send(bus_message::string_reply(bus.next_serial(), get_address.at(0).serial, "unix:path=/tmp/two"));
  status.dispatch();
  EXPECT_EQ(told, (std::vector<std::string>{"on unix:path=/tmp/one", "on unix:path=/tmp/two"}));
}

TEST_F(SessionStatusTest, ABusThatSendsCallsAndReadsNoAnswersIsLetGo) {
  auto call = [this](const std::string& sender) {
    return bus_message()
        .header(1, bus.next_serial())
        .field_string(1, 'o', "/")
        .field_string(3, 's', "Introspect")
        .field_string(7, 's', sender)
        .body()
        .done();
  };
  // Calls from a name longer than a bus name can be get no answer at all.
  std::string flood;
  for (int i = 0; i < 8; ++i) flood += call(std::string(60000, 'n'));
  for (std::size_t at = 0; at < flood.size();) {
    at = bus.send_some(flood, at);
    status.dispatch();
  }
  for (int i = 0; i < 8; ++i) status.dispatch();
  EXPECT_TRUE(status.open());
  EXPECT_TRUE(bus.calls().empty());
  // Ordinary calls, never read: once the socket holds no more, a few KiB of
  // answers may wait, and then the bus is let go.
  flood.clear();
  for (int i = 0; i < 40000; ++i) flood += call(":1.9");
  const std::size_t heap_before = ::mallinfo2().uordblks;
  std::size_t heap_most = heap_before;
  for (std::size_t at = 0; status.open() && at < flood.size();) {
    at = bus.send_some(flood, at);
    status.dispatch();
    heap_most = std::max<std::size_t>(heap_most, ::mallinfo2().uordblks);
  }
  for (int i = 0; i < 64 && status.open(); ++i) status.dispatch();
  EXPECT_FALSE(status.open());
  EXPECT_LT(heap_most - heap_before, std::size_t{1} << 20);
}

// A launcher that holds its answers.
class SilentLauncherTest : public SessionStatusTest {
 protected:
  SilentLauncherTest() : SessionStatusTest(std::chrono::milliseconds(50)) {}
};

TEST_F(SilentLauncherTest, ACallNotAnsweredInTimeCountsAsRefused) {
  // While waiting, the loop is told when to look again.
  const int timeout = status.source().timeout_ms;
  EXPECT_GE(timeout, 0);
  EXPECT_LE(timeout, 50);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  status.dispatch();
  EXPECT_FALSE(status.on());
  EXPECT_EQ(status.source().timeout_ms, -1);
  // An answer after the time is ignored; the next change is asked about.
  bus.send(bus_message::variant_bool_reply(bus.next_serial(), first_calls[3].serial, true));
  bus.send(properties_changed(bus.next_serial()));
  status.dispatch();
  EXPECT_FALSE(status.on());
  answer(bus.calls(), true, false);
  EXPECT_TRUE(status.on());
}

}  // namespace
