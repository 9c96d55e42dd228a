// The Windows program under Wine on a private Xvfb with openbox, for the
// end-to-end tests: the fixture that starts it in the tests' one Wine prefix,
// drives it through XTest and reads it back from the screen, and runs the
// other programs a test needs in the same prefix.
#pragma once

// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/form_layout.h"
#include "tests/support/program_fixture.h"
#include "tests/support/window_reading.h"
#include "tests/support/x_session.h"

namespace windows_program {

using namespace test_support;

// The stored place and outer size; Windows puts its own frame inside them.
inline const box kOuter = stored_layout().outer;

// What the prefix shows for the form's "Tahoma": DejaVu Sans, the face the
// Linux build's fontconfig gives for it, so that both measure the same. Wine
// takes a replacement only where it finds no Tahoma of its own; the tests
// measure in the prefix either way, and expect what the program saw.
inline constexpr const char* kTahomaFace = "DejaVu Sans";

// Makes a program's next start in `p`'s prefix see `ppi` pixels per inch
// (the screen's, as Wine reads them at a program's start) and `tahoma` for
// the form's "Tahoma"; returns the height of "0" the program will measure
// there, measured in the same prefix as the program measures it.
inline int SetWinePixelsPerInch(program_session& p, int ppi, const std::string& tahoma = kTahomaFace) {
  const auto wine = [&](std::vector<std::string> argv) {
    if (p.wine(argv) < 0) ADD_FAILURE() << "Wine did not finish: " << argv[0];
  };
  wine({"reg", "add", "HKCU\\Software\\Wine\\Fonts\\Replacements", "/v", "Tahoma", "/t", "REG_SZ", "/d",
        tahoma, "/f"});
  wine({"reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d",
        std::to_string(ppi), "/f"});
  const form_layout& stored = stored_layout();
  // The form's font height scaled from its pixels per inch to the screen's,
  // halves away from zero, as the em size in pixels.
  const int em = (2 * -stored.font_height * ppi + stored.pixels_per_inch) / (2 * stored.pixels_per_inch);
  std::string out;
  const int rc = p.wine({NUBREL_WINDOWS_TEXT_HEIGHT, "Tahoma", std::to_string(em)}, &out);
  const int height = std::atoi(out.c_str());
  EXPECT_EQ(rc, 0) << "nubrel_text_height: " << out;
  EXPECT_GT(height, 0) << "nubrel_text_height said: " << out;
  return height;
}

class WindowsProgramTest : public program_fixture {
 protected:
  WindowsProgramTest() : program_fixture(runner::wine(NUBREL_WINE_RUN, NUBREL_WINEPREFIX)) {}

  // Runs `argv` under Wine in the tests' prefix (or, for "wineserver", that
  // prefix's server) and waits for it to end.
  void Wine(std::vector<std::string> argv) {
    if (program_->wine(argv) < 0) ADD_FAILURE() << "Wine did not finish: " << argv[0];
  }

  // The screen's pixels per inch and the face shown for Tahoma at the
  // program's next start; then where the controls will stand: the stored
  // layout scaled by the height of "0" the program will measure.
  void SetPixelsPerInch(int ppi, const std::string& tahoma = kTahomaFace) {
    measured_ = SetWinePixelsPerInch(*program_, ppi, tahoma);
    layout_ = scaled_layout(measured_);
  }

  // Starts `program` (`start_options` go to Wine's start, as a shortcut's
  // "Run" setting would) and waits for its window; with `focused`, also for
  // the focus and the first frame.
  Window Start(const char* program = NUBREL_WINDOWS_PROGRAM, std::vector<std::string> start_options = {},
               bool focused = true) {
    launch_options o;
    o.start_options = std::move(start_options);
    o.focused = focused;
    return Launch({program}, o);
  }

  int ShownFace(Window) const { return program_->shown_face(layout_.panel); }

  // Room for everything, so that no scroll bar hides an edge: the outlines
  // of what `w` shows at 300 x 300.
  std::vector<box> OutlinesWithRoom(Window w) {
    XResizeWindow(x_->dpy(), w, 300, 300);
    x_->sync();
    EXPECT_TRUE(wait_until([&] { return x_->client_of(w).width == 300; }, 10s));
    return Outlines(Settle(w));
  }

  int measured_ = 0;
  form_layout layout_ = stored_layout();

  // Runs the window peer (another Windows program, tests/win32/window_peer)
  // in the tests' prefix with `args`; its exit code (-1 when it did not end)
  // and what it printed.
  struct peer_result {
    int code = -1;
    std::string out;
  };
  peer_result Peer(std::vector<std::string> args) {
    args.insert(args.begin(), NUBREL_WINDOWS_PEER);
    return WineOutput(std::move(args));
  }
  // The same for any program in the prefix (reg, say).
  peer_result WineOutput(std::vector<std::string> args) {
    const std::string log = x_->dir() + "/peer-" + std::to_string(++peers_) + ".log";
    std::vector<std::string> argv{"bash", NUBREL_WINE_RUN, NUBREL_WINEPREFIX};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = spawn(argv, {"DISPLAY=" + x_->display_name()}, log);
    int status = 0;
    if (!wait_for_exit(pid, 150s, status)) {
      stop(pid);
      return {};
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(log)};
  }

  // The program's working set and private memory in KiB and its CPU time
  // in milliseconds, as Windows counts them (Wine gives no private memory
  // of another process); -1 when they cannot be read.
  struct use {
    long working_set_kib = -1;
    long private_kib = -1;
    long cpu_ms = -1;
  };
  use Use(const char* title = "Nubrel") {
    const peer_result r = Peer({title, "memory"});
    use u;
    if (r.code == 0) std::sscanf(r.out.c_str(), "%ld %ld %ld", &u.working_set_kib, &u.private_kib, &u.cpu_ms);
    return u;
  }

  int peers_ = 0;
};

}  // namespace windows_program
