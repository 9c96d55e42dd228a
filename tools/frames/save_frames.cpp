// Saves frames of the main window on the headless display as PNG files, for
// a person to look at: save_frames <folder>. Not a test; it checks nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/ui/main_window_fixture.h"

namespace {

const char* g_folder = ".";

class Frames : public MainWindowTest {};

TEST_F(Frames, Save) {
  Create();
  Start();
  auto save = [&](const std::string& name) {
    const auto* w = display_->window(Window());
    test_support::WritePng(std::string(g_folder) + "/" + name + ".png", w->client.width,
                           w->client.height,
                           [&](int x, int y) { return display_->pixel(Window(), x, y); });
  };
  auto roll = [&](int face) {
    reading_ = kReadingFor[face];
    Press(platform::key::enter);
    Pump();
  };
  save("start");
  roll(5);
  save("face5");
  Press(platform::key::right);
  Pump();
  save("panel-focused");
  display_->resize_client(Window(), 90, 100);
  Pump();
  save("scroll-bars");
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc > 1) g_folder = argv[1];
  return RUN_ALL_TESTS();
}
