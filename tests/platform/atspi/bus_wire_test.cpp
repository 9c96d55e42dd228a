// The wire format: bus addresses, our method calls as a bus reads them, and
// messages from the bus, well-formed or not.
#include "platform/atspi/bus_wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_bus.h"

namespace wire = platform::atspi::wire;
using nubrel_test::bus_message;

namespace {

// Each case pairs an address with the socket names unix_sockets should give, in order. An abstract
// name comes back with a NUL byte in front, percent escapes are decoded (%20 to a space, %2c to a
// comma) and tcp entries are skipped. An entry with a bad escape, an escaped NUL, both path and
// abstract, an empty path or no path gives nothing, while the other entries still count.
TEST(BusWireTest, UnixSocketsOfAnAddress) {
  // Built with a length, since a literal holding a NUL would end at it when turned into a
  // std::string.
  const std::string nul(1, '\0');
  const struct {
    const char* address;
    std::vector<std::string> sockets;
  } cases[] = {
      {"unix:path=/run/user/1000/bus", {"/run/user/1000/bus"}},
      {"unix:abstract=/tmp/dbus-Ab12,guid=0123456789abcdef", {nul + "/tmp/dbus-Ab12"}},
      {"tcp:host=localhost,port=1;unix:path=/tmp/a%20b%2c", {"/tmp/a b,"}},
      {"unix:path=/a;unix:path=/b", {"/a", "/b"}},
      // Unreadable or unusable entries are left out, the rest kept.
      {"unix:path=/bad%2;unix:path=/good", {"/good"}},
      {"unix:path=/x%zz", {}},
      {"unix:path=/a%00b", {}},
      {"unix:path=/a,abstract=/b", {}},
      {"unix:path=", {}},
      {"unix:guid=0123", {}},
      {"unix:runtime=yes", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(wire::unix_sockets(c.address), c.sockets) << c.address;
}

TEST(BusWireTest, ACallReadsBackAsSent) {
  // The call is encoded with serial 42 and the no_reply_expected flag, then read back with
  // wire::read. Each header field must come through unchanged, and the two string arguments give
  // the signature "ss".
  const std::string bytes = wire::encode({.destination = "org.a11y.Bus",
                                          .path = "/org/a11y/bus",
                                          .interface = "org.freedesktop.DBus.Properties",
                                          .member = "Get",
                                          .arguments = {"org.a11y.Status", "IsEnabled"},
                                          .flags = wire::no_reply_expected},
                                         42);
  wire::message m;
  std::uint64_t used = 0;
  ASSERT_EQ(wire::read(bytes.data(), bytes.size(), m, used), wire::read_result::complete);
  EXPECT_EQ(used, bytes.size());
  EXPECT_EQ(m.type, wire::message_type::method_call);
  EXPECT_EQ(m.flags, wire::no_reply_expected);
  EXPECT_EQ(m.serial, 42u);
  EXPECT_EQ(m.path, "/org/a11y/bus");
  EXPECT_EQ(m.interface, "org.freedesktop.DBus.Properties");
  EXPECT_EQ(m.member, "Get");
  EXPECT_EQ(m.signature, "ss");
  EXPECT_EQ(wire::string_argument(m), "org.a11y.Status");
  // The second string follows the first's NUL, aligned to 4.
  EXPECT_EQ(m.body.size(), 4 + 15 + 1 + 4 + 9 + 1);
  // Body layout: a u32 length at 0, the 15 bytes of "org.a11y.Status" at 4 to 18 and its NUL at
  // 19. Offset 20 is already a multiple of 4, so the second length fills 20 to 23 and "IsEnabled"
  // starts at 24. The total is 34.
  EXPECT_EQ(m.body.substr(24, 9), "IsEnabled");
}

TEST(BusWireTest, RepliesInEitherByteOrder) {
  for (const bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    // Two messages back to back: each is read by itself.
    const std::string first = bus_message::variant_bool_reply(7, 3, true, big);
    // read must stop at the first message's end, so `used` equals first.size() and not
    // both.size().
    const std::string both = first + bus_message::variant_bool_reply(8, 4, false, big);
    wire::message m;
    std::uint64_t used = 0;
    ASSERT_EQ(wire::read(both.data(), both.size(), m, used), wire::read_result::complete);
    EXPECT_EQ(used, first.size());
    EXPECT_EQ(m.type, wire::message_type::method_return);
    EXPECT_EQ(m.serial, 7u);
    EXPECT_EQ(m.reply_serial, 3u);
    EXPECT_EQ(wire::variant_bool(m), true);
    // The second read starts where the first stopped; `used` is overwritten with the second
    // message's length.
    ASSERT_EQ(wire::read(both.data() + used, both.size() - used, m, used), wire::read_result::complete);
    EXPECT_EQ(m.reply_serial, 4u);
    EXPECT_EQ(wire::variant_bool(m), false);
  }
}

TEST(BusWireTest, EveryShortPrefixIsIncomplete) {
  const std::string whole = bus_message::string_reply(9, 2, "unix:path=/tmp/at-spi");
  wire::message m;
  std::uint64_t used = 0;
  // Every proper prefix, from 0 bytes through the header and the fields to one byte short, must be
  // incomplete rather than malformed, so a reader can wait for more bytes without rejecting the
  // stream.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    EXPECT_EQ(wire::read(whole.data(), n, m, used), wire::read_result::incomplete) << n << " bytes";
  }
  ASSERT_EQ(wire::read(whole.data(), whole.size(), m, used), wire::read_result::complete);
  EXPECT_EQ(wire::string_argument(m), "unix:path=/tmp/at-spi");
}

TEST(BusWireTest, MalformedMessages) {
  // A return with serial 5 and a reply-serial field (code 5) of 1. The header takes bytes 0 to 15,
  // this field 16 to 23, and the next field starts at 24.
  auto reply = [] { return bus_message().header(2, 5).field_u32(5, 1); };
  const std::string good = reply().field_string(8, 'g', "v").body().signature("b").u32(1).done();
  // A copy of `good` with one byte changed: byte 0 is the byte order, byte 1 the type and byte 3
  // the protocol version.
  auto with = [&](std::size_t at, char value) {
    std::string bytes = good;
    bytes[at] = value;
    return bytes;
  };
  // Offsets for the field added after reply(): code at 24, signature length at 25, type at 26 and
  // its NUL at 27, the string's length at 28 and "abc" at 32 to 34 with its NUL at 35. Setting
  // byte 28 to 0x40 makes the length 64. The last two cases write 0x7FFFFFFF as the fields' length
  // and 0xFFFFFFF0 as the body's.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"byte order", with(0, 'x')},
      {"version", with(3, 2)},
      {"type 0", with(1, 0)},
      {"serial 0", bus_message().header(2, 0).field_u32(5, 1).body().done()},
      {"a reply to nothing", bus_message().header(2, 5).body().done()},
      {"an error without a name", bus_message().header(3, 5).field_u32(5, 1).body().done()},
      {"a signal without a member",
       bus_message().header(4, 5).field_string(1, 'o', "/a").field_string(2, 's', "a.b").body().done()},
      // (the second field starts at 24: code, signature, string at 28)
      {"a field of a container type", reply().field_string(2, 's', "x").body().done().replace(26, 1, "a")},
      {"a field's string without its NUL", reply().field_string(2, 's', "abc").body().done().replace(35, 1, "d")},
      {"a field's string running past the fields",
       reply().field_string(2, 's', "abc").body().done().replace(28, 1, "\x40")},
      {"fields longer than the message allows", bus_message().header(2, 5).body().done().replace(12, 4, "\xff\xff\xff\x7f", 4)},
      {"a body of 4 GiB, past the protocol's limit", with(4, '\xf0').replace(5, 3, "\xff\xff\xff", 3)},
  };
  // Each must be malformed, not incomplete, so the reader gives up instead of waiting for bytes
  // that would never make it valid.
  for (const auto& c : cases) {
    wire::message m;
    std::uint64_t used = 0;
    EXPECT_EQ(wire::read(c.bytes.data(), c.bytes.size(), m, used), wire::read_result::malformed) << c.what;
  }
}

TEST(BusWireTest, FieldsTheProtocolMayAddArePassedOverWhateverTheirType) {
  // A reply with an unknown field (code 50) before the ones we read.
  auto reply_with = [](auto&& unknown) {
    // The unknown field comes before reply-serial 9 and the 'v' signature. Reading both back shows
    // read skipped it by its own length and alignment.
    bus_message m;
    m.header(2, 5);
    unknown(m);
    return m.field_u32(5, 9).field_string(8, 'g', "v").body().signature("b").u32(1).done();
  };
  const struct {
    const char* what;
    std::string bytes;
    wire::read_result expected;
  } cases[] = {
      // {"key": <7>, "s": <"x">}; the array's length counts from its first
      // entry (after the padding): 16 bytes for the first, 18 for the second.
      {"a dictionary of variants", reply_with([](bus_message& m) {
         // The first entry: "key" takes 4+3+1 bytes, the signature "u" 3, padding 1 and the u32 4,
         // making 16.
         m.field(50, "a{sv}").u32(34).pad(8);
         m.string("key").signature("u").u32(7).pad(8);
         m.string("s").signature("s").string("x");
       }),
       wire::read_result::complete},
      {"a structure", reply_with([](bus_message& m) { m.field(60, "(ys)").pad(8).byte(1).string("two"); }),
       wire::read_result::complete},
      {"a variant in a variant", reply_with([](bus_message& m) { m.field(61, "v").signature("v").signature("u").u32(3); }),
       wire::read_result::complete},
      {"an empty array of arrays", reply_with([](bus_message& m) { m.field(62, "aau").u32(0); }),
       wire::read_result::complete},
      {"an unfinished type", reply_with([](bus_message& m) { m.field(63, "a{sv").u32(0); }),
       wire::read_result::malformed},
      {"two types where one goes", reply_with([](bus_message& m) { m.field(64, "uu").u32(1).u32(2); }),
       wire::read_result::malformed},
      {"a dict entry outside an array", reply_with([](bus_message& m) { m.field(65, "{su}").pad(8).string("a").u32(1); }),
       wire::read_result::malformed},
      {"an array running past the fields", reply_with([](bus_message& m) { m.field(66, "ay").u32(4096).byte(1); }),
       wire::read_result::malformed},
  };
  for (const auto& c : cases) {
    wire::message m;
    std::uint64_t used = 0;
    EXPECT_EQ(wire::read(c.bytes.data(), c.bytes.size(), m, used), c.expected) << c.what;
    // Only messages read as complete are checked for the fields that follow the unknown one.
    if (c.expected == wire::read_result::complete) {
      EXPECT_EQ(m.reply_serial, 9u) << c.what;
      EXPECT_EQ(wire::variant_bool(m), std::optional<bool>(true)) << c.what;
    }
  }
}

TEST(BusWireTest, LargeAndFutureMessagesArePassedOver) {
  wire::message m;
  std::uint64_t used = 0;
  // A body of 100,000 bytes: its length is known from the header alone.
  const std::string head = bus_message().header(1, 5).field_string(3, 's', "Hello").body().done();
  std::string large = head;
  // Bytes a0 86 01 00, read little-endian, make a body length of 100000. No body bytes follow.
  large.replace(4, 4, std::string("\xa0\x86\x01\x00", 4));
  EXPECT_EQ(wire::read(large.data(), large.size(), m, used), wire::read_result::too_large);
  // too_large still sets `used` to the whole message's length, though most of it has not arrived,
  // so a caller can pass over it as it comes in.
  EXPECT_EQ(used, head.size() + 100000);
  // A type the protocol may add later is read, to be ignored.
  const std::string future = bus_message().header(9, 6).body().done();
  ASSERT_EQ(wire::read(future.data(), future.size(), m, used), wire::read_result::complete);
  EXPECT_EQ(static_cast<int>(m.type), 9);
}

TEST(BusWireTest, AnErrorReplyReadsBackAsSent) {
  // Destination ":1.7", error name, reply serial 41 and the error's own serial 3, as the checks
  // below read them back; the flag and the empty body come from encode_error.
  const std::string bytes = wire::encode_error(":1.7", "org.freedesktop.DBus.Error.UnknownMethod", 41, 3);
  wire::message m;
  std::uint64_t used = 0;
  ASSERT_EQ(wire::read(bytes.data(), bytes.size(), m, used), wire::read_result::complete);
  EXPECT_EQ(used, bytes.size());
  EXPECT_EQ(m.type, wire::message_type::error);
  EXPECT_EQ(m.flags, wire::no_reply_expected);
  EXPECT_EQ(m.serial, 3u);
  EXPECT_EQ(m.reply_serial, 41u);
  EXPECT_EQ(m.error_name, "org.freedesktop.DBus.Error.UnknownMethod");
  EXPECT_TRUE(m.body.empty());
}

TEST(BusWireTest, OnlyUnixSocketAddressesAreTakenFromOutside) {
  const struct {
    const char* address;
    bool taken;
  } cases[] = {
      {"unix:path=/tmp/at-spi/bus", true},
      {"unix:abstract=/tmp/dbus-1,guid=0011;unix:path=/run/bus", true},
      {"unix:path=/tmp/bus;unixexec:path=/bin/sh,argv1=-c", false},
      {"unixexec:path=/bin/sh", false},
      {"tcp:host=localhost,port=4000", false},
      {"unix:path=/x%zz", false},
      {"", false},
  };
  // Unlike unix_sockets, which drops bad entries, one unixexec, tcp or unreadable entry rejects
  // the whole address.
  for (const auto& c : cases) EXPECT_EQ(wire::unix_only(c.address), c.taken) << c.address;
}

TEST(BusWireTest, BodiesOfAnotherShapeAreNotRead) {
  wire::message m;
  std::uint64_t used = 0;
  auto read = [&](const std::string& bytes) {
    ASSERT_EQ(wire::read(bytes.data(), bytes.size(), m, used), wire::read_result::complete);
  };
  auto variant = [](const char* type, std::uint32_t value) {
    return bus_message().header(2, 5).field_u32(5, 1).field_string(8, 'g', "v").body().signature(type).u32(value).done();
  };
  // An "i" variant is no boolean, and a "b" holding 2 is neither 0 nor 1; variant_bool gives
  // nullopt for both.
  read(variant("i", 1));
  EXPECT_EQ(wire::variant_bool(m), std::nullopt);
  read(variant("b", 2));
  EXPECT_EQ(wire::variant_bool(m), std::nullopt);
  // The body's signature is "v", not "s", so no string argument is read.
  EXPECT_EQ(wire::string_argument(m), std::nullopt);
  // A string body whose length runs past the body.
  read(bus_message().header(2, 5).field_u32(5, 1).field_string(8, 'g', "s").body().u32(100).done());
  EXPECT_EQ(wire::string_argument(m), std::nullopt);
}

}  // namespace
