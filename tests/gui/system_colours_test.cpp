// The system's colours come from the display: a form draws with the scheme
// the display gives at the start, and all of it again in the new colours
// when the display says the scheme changed. The stop icon keeps its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "gui/exceptions.h"
#include "tests/gui/test_form.h"

namespace {

// Every entry a colour of its own, none of them the classic scheme's.
platform::colour_scheme Unusual() {
  platform::colour_scheme s = platform::classic_colour_scheme();
  s.rgb[platform::colour_button_face] = 0xC86432;  // 200, 100, 50
  s.rgb[platform::colour_button_highlight] = 0xF0E0D0;
  s.rgb[platform::colour_button_shadow] = 0x203040;
  s.rgb[platform::colour_dark_shadow_3d] = 0x102030;
  s.rgb[platform::colour_light_3d] = 0xA0B0C0;
  s.rgb[platform::colour_button_text] = 0x00FF00;
  s.rgb[platform::colour_window_text] = 0x0000FF;
  return s;
}

// A form with a panel (a raised bevel at 8,40 50x50) and a button.
class SystemColoursTest : public HeadlessAppTest {
 protected:
  std::uint32_t At(int x, int y) const { return display_->pixel(form_->Window(), x, y); }
  void Start() {
    form_ = new TTestForm(*app_, kGoodTestForm);
    form_->Show();
    app_->ProcessMessages();
  }
  int CountOf(std::uint32_t rgb) const {
    // Over the whole client area.
    const auto* w = display_->window(form_->Window());
    int n = 0;
    for (int y = 0; y < w->client.height; ++y) {
      for (int x = 0; x < w->client.width; ++x) n += At(x, y) == rgb;
    }
    return n;
  }
  TTestForm* form_ = nullptr;
};

TEST_F(SystemColoursTest, AChangedSchemeRepaintsTheWholeWindowInItsColours) {
  Start();
  struct row {
    const char* what;
    platform::system_colour entry;
    int x, y;
  };
  // The form's ground, the panel's raised bevel and inside, the button's
  // outer edges.
  const row rows[] = {
      {"form", platform::colour_button_face, 150, 120},
      {"panel inside", platform::colour_button_face, 30, 60},
      {"panel top-left", platform::colour_button_highlight, 8, 40},
      {"panel bottom-right", platform::colour_button_shadow, 57, 89},
  };
  const platform::colour_scheme classic = platform::classic_colour_scheme();
  for (const row& r : rows) EXPECT_EQ(At(r.x, r.y), classic[r.entry]) << r.what << " at the start";
  const int presents = display_->total_presents();

  const platform::colour_scheme unusual = Unusual();
  display_->set_system_colours(unusual);
  app_->ProcessMessages();
  EXPECT_GT(display_->total_presents(), presents) << "painted again";
  for (const row& r : rows) EXPECT_EQ(At(r.x, r.y), unusual[r.entry]) << r.what << " after the change";
  // The caption's glyphs are blended over the face: their cores come near
  // the text colour (pure green here), which neither the old scheme's text
  // nor the new face is.
  int caption = 0;
  for (int y = 8; y < 33; ++y) {
    for (int x = 8; x < 83; ++x) caption += (At(x, y) >> 8 & 0xFF) >= 0xE0 && (At(x, y) >> 16) < 0x40;
  }
  EXPECT_GT(caption, 5) << "the button's caption in the scheme's text colour";
  EXPECT_GT(CountOf(unusual[platform::colour_dark_shadow_3d]), 10) << "the button's dark edge";
  EXPECT_EQ(CountOf(classic[platform::colour_button_face]), 0) << "nothing left in the old face";
}

TEST_F(SystemColoursTest, TheSchemeAtTheStartIsTheDisplays) {
  // The application reads the scheme when it is given the display.
  StartApplication([](platform::headless_display& d) { d.set_system_colours(Unusual(), false); });
  Start();
  EXPECT_EQ(display_->window(form_->Window())->request.background, 0xC86432u)
      << "the window is asked for in the scheme's face, so that it opens in it";
  EXPECT_EQ(At(150, 120), 0xC86432u);
  EXPECT_EQ(At(8, 40), 0xF0E0D0u);
}

TEST_F(SystemColoursTest, TheStopIconKeepsItsColoursInAnyScheme) {
  Start();
  display_->set_system_colours(Unusual());
  app_->ProcessMessages();
  int red = 0;
  int face = 0;
  display_->set_on_show([&](platform::window_id w) {
    app_->ProcessMessages();
    const auto* box = display_->window(w);
    for (int y = 0; y < box->client.height; ++y) {
      for (int x = 0; x < box->client.width; ++x) {
        red += display_->pixel(w, x, y) == 0xFF0000;
        face += display_->pixel(w, x, y) == 0xC86432;
      }
    }
    platform::event e;
    e.type = platform::event::kind::close_request;
    e.window = w;
    display_->push(e);
  });
  app_->ShowException(Exception("x"));
  EXPECT_GT(red, 300) << "the stop icon's red";
  EXPECT_GT(face, 1000) << "the box's face in the scheme's colour";
}

}  // namespace
