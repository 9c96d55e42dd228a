// What another program on the desktop can send the program's window: a size
// the window does not have, floods of keys while the message box is open,
// and a close while it is open. The window keeps working, its memory stays
// bounded, and a close ends it as it ends on X11.
#include "tests/win32/windows_program.h"

namespace {

using namespace windows_program;

// Far above the 30 MiB or so the program holds; a picture of 32767 x 32767
// pixels alone is 4 GiB.
constexpr long kBoundedKib = 512 * 1024;

class WindowsMessagesTest : public WindowsProgramTest {
 protected:
  // With the broken-face program running: rolls until face 3's failure
  // opens the message box, and returns the box.
  Window OpenTheBox() {
    const Window box = RollUntilTheBoxOpens();
    EXPECT_NE(box, 0u) << "no message box in 200 rolls";
    if (box) {
      EXPECT_TRUE(wait_until([&] { return x_->focused() == box; }, 10s));
    }
    return box;
  }

  static constexpr const char* kBoxCaption = kBrokenFaceBoxTitle;
};

TEST_F(WindowsMessagesTest, ASizeTheWindowDoesNotHaveIsNotTaken) {
  SetPixelsPerInch(96);
  const Window w = Start();
  ASSERT_NE(w, 0u);
  const box client = x_->client_of(w);
  const use before = Use();
  struct row {
    const char* what;
    std::function<void()> act;
  };
  const row rows[] = {
      // Any program can send WM_SIZE with any size in it.
      {"WM_SIZE of 32767 x 32767 sent", [&] { EXPECT_EQ(Peer({"Nubrel", "size", "32767", "32767"}).code, 0); }},
      // A window can really be made larger than every screen: the picture
      // goes no further than the screens do.
      {"the window made 30000 x 30000",
       [&] {
         XResizeWindow(x_->dpy(), w, 30000, 30000);
         x_->sync();
         wait_until([&] { return x_->client_of(w).width == 30000; }, 10s);
         // Answered once the program has taken the new size; a window this
         // large cannot be read back to see its pixels settle.
         EXPECT_GE(x_->ping(w, 10s), 0) << "the program does not answer at 30000 x 30000";
       }},
  };
  for (const row& r : rows) {
    r.act();
    const use after = Use();
    ASSERT_GE(after.working_set_kib, 0) << r.what << ": the program is gone";
    EXPECT_LT(after.working_set_kib, kBoundedKib) << r.what << ": from " << before.working_set_kib << " KiB";
    std::printf("%s: working set %ld -> %ld KiB, CPU %ld -> %ld ms\n", r.what, before.working_set_kib,
                after.working_set_kib, before.cpu_ms, after.cpu_ms);
    std::fflush(stdout);
  }
  // Back at its own size, the window still shows its controls and rolls.
  XMoveResizeWindow(x_->dpy(), w, client.x, client.y, static_cast<unsigned>(client.width),
                    static_cast<unsigned>(client.height));
  x_->sync();
  ASSERT_TRUE(wait_until([&] {
    const box now = x_->client_of(w);
    return now.width == client.width && now.x >= 0 && now.y >= 0;
  }, 10s));
  const snapshot seen = Settle(w);
  ASSERT_GT(seen.width, 0) << "the window cannot be read back";
  const auto outlines = Outlines(seen);
  ASSERT_GE(outlines.size(), 2u);
  EXPECT_EQ(outlines[0], layout_.panel);
  After(w, [&] { x_->tap(XK_Return); });
  EXPECT_NE(ShownFace(w), 0) << "Enter rolls";
  const use shrunk = Use();
  std::printf("back at %dx%d: working set %ld KiB\n", client.width, client.height, shrunk.working_set_kib);
  EXPECT_LT(shrunk.working_set_kib, before.working_set_kib + 64 * 1024) << "the pictures shrank again";
}

TEST_F(WindowsMessagesTest, KeysPostedWhileTheBoxIsOpenAreDropped) {
  if (std::string(NUBREL_WINDOWS_BROKEN_FACE3).empty()) GTEST_SKIP() << "no broken-face build given";
  SetPixelsPerInch(96);
  const Window w = Start(NUBREL_WINDOWS_BROKEN_FACE3);
  ASSERT_NE(w, 0u);
  const Window box = OpenTheBox();
  ASSERT_NE(box, 0u);
  const int face = ShownFace(w);
  const use before = Use();
  // 200 Enters of 65,535 presses each, to the main window, which is
  // disabled while the box is open.
  ASSERT_EQ(Peer({"Nubrel", "keys", "200", "0xFFFF"}).code, 0);
  EXPECT_EQ(Peer({"Nubrel", "enabled"}).out.substr(0, 1), "0") << "the owner of the box is disabled";
  const use flooded = Use();
  x_->tap(XK_Return);  // OK
  ASSERT_TRUE(wait_until([&] { return x_->find_window(kBoxCaption) == 0; }, 10s));
  ASSERT_TRUE(wait_until([&] { return x_->focused() == w; }, 10s));
  Settle(w);
  // None of them rolled: the face is the one from before, and no roll came
  // to face 3 to open the box again.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(x_->find_window(kBoxCaption), 0u) << "the posted keys rolled";
  EXPECT_EQ(ShownFace(w), face);
  const use after = Use();
  std::printf("working set %ld -> %ld (flooded) -> %ld KiB, CPU %ld -> %ld ms\n", before.working_set_kib,
              flooded.working_set_kib, after.working_set_kib, before.cpu_ms, after.cpu_ms);
  EXPECT_GT(after.working_set_kib, 0) << "the program is gone";
  EXPECT_LT(after.working_set_kib, kBoundedKib);
}

TEST_F(WindowsMessagesTest, ClosingTheMainWindowWhileTheBoxIsOpen) {
  if (std::string(NUBREL_WINDOWS_BROKEN_FACE3).empty()) GTEST_SKIP() << "no broken-face build given";
  SetPixelsPerInch(96);
  const Window w = Start(NUBREL_WINDOWS_BROKEN_FACE3);
  ASSERT_NE(w, 0u);
  ASSERT_NE(OpenTheBox(), 0u);
  // The main window is disabled, as every Windows program's is under its
  // modal box: its close button does nothing, the box stays.
  x_->send_delete(w);
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(ExitStatus(0ms).has_value()) << "the close button of a disabled window closed it";
  EXPECT_NE(x_->find_window(kBoxCaption), 0u);
  // Another program's WM_CLOSE (taskkill, a task manager) ends it at once,
  // box and all, with code 0, as closing the main window does on X11.
  ASSERT_EQ(Peer({"Nubrel", "close"}).code, 0);
  const auto status = ExitStatus();
  ASSERT_TRUE(status.has_value()) << "still running after WM_CLOSE with the box open";
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
