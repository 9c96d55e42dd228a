// The system's colours under Wine: the window is drawn in the scheme the
// prefix has (Wine's own at first), in one set in the registry before the
// start, in one another program sets while it runs, and in a High Contrast
// one, black with white text, where the caption and the focus mark still
// show. Each test puts the prefix's colours back as they were.
#include <initializer_list>
#include <map>
#include <utility>

#include "tests/win32/windows_program.h"

namespace {

using namespace windows_program;

// The registry names of the entries the program draws with, and their
// numbers (GetSysColor's).
struct entry {
  const char* name;
  int index;
};
constexpr entry kFace{"ButtonFace", 15};
constexpr entry kShadow{"ButtonShadow", 16};
constexpr entry kText{"ButtonText", 18};
constexpr entry kHighlight{"ButtonHilight", 20};
constexpr entry kDark{"ButtonDkShadow", 21};
constexpr entry kLight{"ButtonLight", 22};
constexpr entry kWindowText{"WindowText", 8};
constexpr entry kEntries[] = {kFace, kShadow, kText, kHighlight, kDark, kLight, kWindowText};

class WindowsColoursTest : public WindowsProgramTest {
 protected:
  void SetUp() override {
    WindowsProgramTest::SetUp();
    for (const entry& e : kEntries) saved_[e.name] = Registry(e.name);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (!value.empty()) SetRegistry(name, value);
    }
    WindowsProgramTest::TearDown();
  }

  // HKCU\Control Panel\Colors, where Wine (as Windows) keeps the user's
  // scheme and reads it when a program starts.
  std::string Registry(const std::string& name) {
    const peer_result r = WineOutput({"reg", "query", "HKCU\\Control Panel\\Colors", "/v", name});
    const auto at = r.out.find("REG_SZ");
    if (at == std::string::npos) return {};
    std::string value = r.out.substr(at + 6);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t\r\n") + 1);
    return value;
  }
  void SetRegistry(const std::string& name, const std::string& value) {
    Wine({"reg", "add", "HKCU\\Control Panel\\Colors", "/v", name, "/t", "REG_SZ", "/d", value, "/f"});
  }
  // Entries of a scheme, "R G B" each, as the next start reads them.
  void SetScheme(std::initializer_list<std::pair<entry, const char*>> entries) {
    for (const auto& [e, value] : entries) SetRegistry(e.name, value);
  }
  // What GetSysColor gives another program now.
  std::uint32_t System(const entry& e) {
    return static_cast<std::uint32_t>(std::stoul(Peer({"-", "colour", std::to_string(e.index)}).out, nullptr, 16));
  }

  // The form's ground, the panel's raised edge (top-left highlight,
  // bottom-right shadow) and the button's dark bottom-right edge, inside
  // the black frame of the focused button.
  struct look {
    std::uint32_t ground, panel_top_left, panel_bottom_right, button_dark;
  };
  look LookOf(const snapshot& s) const {
    return {s.at(layout_.panel.x + layout_.panel.width + 4, 4), s.at(layout_.panel.x, layout_.panel.y),
            s.at(layout_.panel.x + layout_.panel.width - 1, layout_.panel.y + layout_.panel.height - 1),
            s.at(layout_.button.x + layout_.button.width - 2, layout_.button.y + layout_.button.height - 2)};
  }
  void ExpectLook(const snapshot& s, std::uint32_t face, std::uint32_t highlight, std::uint32_t shadow,
                  std::uint32_t dark, const char* scheme) {
    const look l = LookOf(s);
    EXPECT_EQ(l.ground, face) << scheme << ": the face";
    EXPECT_EQ(l.panel_top_left, highlight) << scheme << ": the panel's highlight";
    EXPECT_EQ(l.panel_bottom_right, shadow) << scheme << ": the panel's shadow";
    EXPECT_EQ(l.button_dark, dark) << scheme << ": the button's dark shadow";
    std::printf("%s: face %06X highlight %06X shadow %06X dark shadow %06X\n", scheme, l.ground,
                l.panel_top_left, l.panel_bottom_right, l.button_dark);
  }

  std::map<std::string, std::string> saved_;
};

TEST_F(WindowsColoursTest, TheWindowIsInThePrefixsSchemeAndInOneSetBeforeTheStart) {
  SetPixelsPerInch(96);
  {
    const Window w = Start();
    ASSERT_NE(w, 0u);
    ExpectLook(Settle(w), System(kFace), System(kHighlight), System(kShadow), System(kDark), "Wine's scheme");
    program_->stop();
    Wine({"wineserver", "-k"});
  }
  SetScheme({{kFace, "200 100 50"}, {kHighlight, "240 224 208"}, {kShadow, "32 48 64"}, {kDark, "16 32 48"}});
  const Window w = Start();
  ASSERT_NE(w, 0u);
  ExpectLook(Settle(w), 0xC86432, 0xF0E0D0, 0x203040, 0x102030, "the registry's scheme");
}

TEST_F(WindowsColoursTest, AnotherProgramsSetSysColorsRepaintsTheWindow) {
  SetPixelsPerInch(96);
  const Window w = Start();
  ASSERT_NE(w, 0u);
  const look first = LookOf(Settle(w));
  ASSERT_NE(first.ground, 0xC86432u);
  // A second program that runs through the change tells whether the system
  // hands a change to programs already running.
  const std::string watch_log = x_->dir() + "/watch.log";
  const pid_t watcher = spawn({"bash", NUBREL_WINE_RUN, NUBREL_WINEPREFIX, NUBREL_WINDOWS_PEER, "-", "watch",
                               "15", "6"},
                              {"DISPLAY=" + x_->display_name()}, watch_log);
  std::this_thread::sleep_for(3s);
  ASSERT_EQ(Peer({"-", "colours", "15=C86432", "20=F0E0D0", "16=203040", "21=102030"}).code, 0);
  int status = 0;
  ASSERT_TRUE(wait_for_exit(watcher, 60s, status));
  const std::string watched = read_file(watch_log);
  snapshot s;
  const bool followed = wait_until([&] { return LookOf(s = x_->grab(w)).ground == 0xC86432; }, 10s);
  if (!followed && watched.rfind("C86432", 0) != 0) {
    // Wine 8 keeps each process's colours as they were when it first asked:
    // the change reaches a running program as WM_SYSCOLORCHANGE, but
    // GetSysColor goes on giving the old colours there.
    GTEST_SKIP() << "the system does not hand the change to running programs: one saw \"" << watched
                 << "\" (colour, WM_SYSCOLORCHANGE messages)";
  }
  EXPECT_TRUE(followed) << "another running program saw " << watched;
  ExpectLook(Settle(w), 0xC86432, 0xF0E0D0, 0x203040, 0x102030, "SetSysColors while running");
}

// A High Contrast scheme as Windows' "High Contrast Black" sets it: black
// faces, white text and edges. The program follows GetSysColor whether or
// not HCF_HIGHCONTRASTON is set (Wine cannot set it).
TEST_F(WindowsColoursTest, AHighContrastSchemeGivesAReadableWindow) {
  SetPixelsPerInch(96);
  SetScheme({{kFace, "0 0 0"},
             {kText, "255 255 255"},
             {kWindowText, "255 255 255"},
             {kHighlight, "255 255 255"},
             {kLight, "255 255 255"},
             {kShadow, "128 128 128"},
             {kDark, "255 255 255"}});
  const Window w = Start();
  ASSERT_NE(w, 0u);
  const snapshot s = Settle(w);
  EXPECT_EQ(LookOf(s).ground, 0x000000u) << "a black face";
  // The caption: light pixels inside the button's face, away from its edges
  // and the focus mark.
  int light = 0;
  for (int y = layout_.button.y + 6; y < layout_.button.y + layout_.button.height - 6; ++y) {
    for (int x = layout_.button.x + 6; x < layout_.button.x + layout_.button.width - 6; ++x) {
      const std::uint32_t p = s.at(x, y);
      light += ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0;
    }
  }
  EXPECT_GT(light, 15) << "the caption shows white on black";
  EXPECT_TRUE(HasDottedRow(s, layout_.button)) << "the focus mark shows";
  // The controls' edges stand out from the ground: the panel's whole, the
  // button's inside its black frame, which is black in every scheme.
  const auto outlines = Outlines(s);
  ASSERT_GE(outlines.size(), 2u);
  EXPECT_EQ(outlines[0], layout_.panel);
  EXPECT_EQ(outlines[1], (box{layout_.button.x + 1, layout_.button.y + 1, layout_.button.width - 2, layout_.button.height - 2}));
}

}  // namespace
