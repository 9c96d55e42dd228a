// The Windows program under Wine read by a screen reader's side of our own
// (reader_client.exe) in a process of its own, through the calls screen
// readers make: MSAA's standard walk (AccessibleChildren from the window's
// client object) with names, roles, states, places and default actions, the
// focus as keys move it, presses through accDoDefaultAction and the
// WinEvents that tell them, read through AccessibleObjectFromEvent, and UI
// Automation's tree walk. What Wine does not carry across processes (UI
// Automation's root, patterns, bounds and events) the in-process tests
// (tests/platform/win32/accessibility_test.cpp) call on the providers.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <sys/wait.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/face_reading.h"
#include "tests/support/form_layout.h"
#include "tests/support/x_session.h"

namespace {

using namespace test_support;

// MSAA's numbers, as the system defines them.
constexpr long kRoleClient = 10, kRolePane = 16, kRoleGraphic = 40, kRolePushButton = 43;
constexpr long kFocused = 0x4, kInvisible = 0x8000, kFocusable = 0x100000;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The lines that start with `prefix`.
std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : lines) {
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  }
  return out;
}

struct msaa_node {
  int depth = 0;
  bool object = false;  // an object of its own, not an element of its parent
  long role = 0;
  long state = 0;
  box at;
  int children = 0;
  std::string action;
  std::string name;
};

std::vector<msaa_node> Tree(const std::vector<std::string>& lines) {
  static const std::regex line(
      R"(node (\d+) (object|element -?\d+) role=(-?\d+) state=0x([0-9a-f]+) at=(-?\d+),(-?\d+),(\d+),(\d+) children=(\d+) action=(.*) name=(.*))");
  std::vector<msaa_node> nodes;
  for (const auto& l : lines) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    nodes.push_back({std::stoi(m[1]), m[2] == "object", std::stol(m[3]), std::stol(m[4], nullptr, 16),
                     box{std::stoi(m[5]), std::stoi(m[6]), std::stoi(m[7]), std::stoi(m[8])}, std::stoi(m[9]),
                     m[10], m[11]});
  }
  return nodes;
}

class WindowsReaderTest : public ::testing::Test {
 protected:
  // The prefix is made once, before any test waits for a window.
  static void SetUpTestSuite() {
    const std::string log = make_scratch_dir() + "/wineboot.log";
    const pid_t pid = spawn({"bash", NUBREL_WINE_RUN, NUBREL_WINEPREFIX, "cmd", "/c", "exit"}, {"DISPLAY"}, log);
    int status = 0;
    if (!wait_for_exit(pid, 280s, status)) stop(pid);
    const pid_t server = spawn({"env", std::string("WINEPREFIX=") + NUBREL_WINEPREFIX, "wineserver", "-k"}, {}, log);
    if (!wait_for_exit(server, 60s, status)) stop(server);
  }

  void SetUp() override { x_ = std::make_unique<x_session>(); }

  void TearDown() override {
    if (pid_ > 0) stop(pid_);
    if (client_ > 0) stop(client_);
    // Wine's server and desktop process belong to this X server; they go
    // first.
    const pid_t server = spawn({"env", std::string("WINEPREFIX=") + NUBREL_WINEPREFIX, "wineserver", "-k"},
                               {"DISPLAY=" + x_->display_name()}, x_->dir() + "/wineserver.log");
    int status = 0;
    if (!wait_for_exit(server, 60s, status)) stop(server);
    x_.reset();
  }

  std::vector<std::string> Wine(const std::string& program) {
    return {"bash", NUBREL_WINE_RUN, NUBREL_WINEPREFIX, program};
  }

  // Starts the program and waits for its window, the focus and the first
  // frame.
  Window Launch() {
    log_ = x_->dir() + "/nubrel.log";
    pid_ = spawn(Wine(NUBREL_WINDOWS_PROGRAM), {"DISPLAY=" + x_->display_name()}, log_);
    Window w = 0;
    EXPECT_TRUE(wait_until([&] { return (w = x_->find_window("Nubrel")) != 0; }, 60s))
        << "no window titled Nubrel; Wine said: " << read_file(log_);
    if (w == 0) return w;
    EXPECT_TRUE(wait_until([&] { return x_->focused() == w; }, 10s)) << "the window never got the focus";
    return w;
  }

  // Starts the reader's client with `args`; its output goes to a log.
  void StartClient(const std::vector<std::string>& args) {
    client_log_ = x_->dir() + "/client" + std::to_string(++clients_) + ".log";
    std::vector<std::string> argv = Wine(NUBREL_READER_CLIENT);
    argv.insert(argv.end(), args.begin(), args.end());
    client_ = spawn(argv, {"DISPLAY=" + x_->display_name()}, client_log_);
  }

  // Waits for the client to end and gives what it printed; a client that
  // failed fails the test with what it said.
  std::vector<std::string> ClientOutput() {
    int status = 0;
    const bool ended = wait_for_exit(client_, 90s, status);
    if (!ended) stop(client_);
    client_ = -1;
    const std::string text = read_file(client_log_);
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader's client failed:\n" << text;
    return Lines(text);
  }

  std::vector<std::string> Client(const std::vector<std::string>& args) {
    StartClient(args);
    return ClientOutput();
  }

  std::string Focus() {
    const auto focus = Starting(Client({"walk"}), "focus ");
    return focus.empty() ? std::string() : focus.back().substr(6);
  }

  int ShownFace(Window w) const {
    const snapshot s = x_->grab(w);
    return FaceInMainWindow(s.width, s.height, [&](int x, int y) { return s.at(x, y); });
  }

  // Closes the window as the user would, and checks the program ends well.
  void CloseAndExpectExit(Window w) {
    x_->send_delete(w);
    int status = 0;
    ASSERT_TRUE(wait_for_exit(pid_, 20s, status)) << "the program did not end; Wine said: " << read_file(log_);
    pid_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the program ended with status " << status << "; Wine said: " << read_file(log_);
  }

  std::unique_ptr<x_session> x_;
  pid_t pid_ = -1;
  pid_t client_ = -1;
  int clients_ = 0;
  std::string log_;
  std::string client_log_;
};

// A screen reader's standard walk: the window's client object, then
// AccessibleChildren of each object down the tree.
TEST_F(WindowsReaderTest, AccessibleChildrenFindsTheButtonAndThePanelWithItsFacesAtTheirPlaces) {
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  const auto lines = Client({"walk"});
  const box client = x_->client_of(w);
  const auto said = Starting(lines, "client ");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "client " + std::to_string(client.x) + "," + std::to_string(client.y) + "," +
                         std::to_string(client.width) + "," + std::to_string(client.height))
      << "the client area as Windows and X see it";

  const std::vector<msaa_node> tree = Tree(lines);
  ASSERT_EQ(tree.size(), 9u) << "the window, the button, the panel and its six faces; the client saw:\n"
                             << ::testing::PrintToString(lines);
  for (const msaa_node& n : tree) EXPECT_TRUE(n.object) << n.name << ": every child is an object of its own";
  EXPECT_EQ(tree[0].depth, 0);
  EXPECT_EQ(tree[0].role, kRoleClient);
  EXPECT_EQ(tree[0].name, "Nubrel");
  EXPECT_EQ(tree[0].children, 2);
  EXPECT_EQ(tree[0].at, client);

  const msaa_node& button = tree[1];
  EXPECT_EQ(button.depth, 1);
  EXPECT_EQ(button.role, kRolePushButton);
  EXPECT_EQ(button.name, "Бросить кости");
  EXPECT_EQ(button.action, "click");
  EXPECT_EQ(button.children, 0);
  EXPECT_EQ(button.state & (kFocusable | kFocused | kInvisible), kFocusable | kFocused);
  // The controls stand where the window description puts them, in the
  // client area.
  const form_layout& layout = stored_layout();
  EXPECT_EQ(button.at, (box{client.x + layout.button.x, client.y + layout.button.y, layout.button.width,
                            layout.button.height}))
      << "the button's place on the screen, inside the window";

  const msaa_node& panel = tree[2];
  EXPECT_EQ(panel.depth, 1);
  EXPECT_EQ(panel.role, kRolePane);
  EXPECT_EQ(panel.name, "Ничего не выпало") << "named by its hint before the first roll";
  EXPECT_EQ(panel.children, 6);
  EXPECT_EQ(panel.at, (box{client.x + layout.panel.x, client.y + layout.panel.y, layout.panel.width,
                           layout.panel.height}));
  for (int face = 1; face <= 6; ++face) {
    const msaa_node& image = tree[2 + face];
    EXPECT_EQ(image.depth, 2);
    EXPECT_EQ(image.role, kRoleGraphic);
    EXPECT_EQ(image.name, "Выпало " + std::to_string(face));
    EXPECT_EQ(image.action, "");
    EXPECT_TRUE(image.state & kInvisible) << "no face is shown before the first roll";
  }
  EXPECT_EQ(Starting(lines, "focus "), std::vector<std::string>{"focus Бросить кости"});
  EXPECT_EQ(Starting(lines, "hit "), std::vector<std::string>{"hit Бросить кости"})
      << "what stands under the button's middle";
}

TEST_F(WindowsReaderTest, TheFocusFollowsTheKeysAndEachMoveIsToldOutOfContext) {
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(Focus(), "Бросить кости") << "at the start";
  StartClient({"watch", "8"});
  ASSERT_TRUE(wait_until([&] { return read_file(client_log_).find("watching") != std::string::npos; }, 60s))
      << read_file(client_log_);
  x_->tap(XK_Right);
  ASSERT_TRUE(wait_until([&] { return read_file(client_log_).find("event focus Ничего") != std::string::npos; }, 5s))
      << "no focus event for the arrow key; the client saw:\n" << read_file(client_log_);
  x_->tap(XK_Tab);
  const auto lines = ClientOutput();
  const auto focus = Starting(lines, "event focus ");
  EXPECT_EQ(focus, (std::vector<std::string>{"event focus Ничего не выпало", "event focus Бросить кости"}));
  EXPECT_EQ(Starting(lines, "focus "), std::vector<std::string>{"focus Бросить кости"}) << "after Tab";
  x_->tap(XK_Right);
  EXPECT_TRUE(wait_until([&] { return Focus() == "Ничего не выпало"; }, 10s)) << "after an arrow key";
}

TEST_F(WindowsReaderTest, TenPressesThroughMsaaRollTenTimesAndEachRollIsTold) {
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  const auto lines = Client({"press", "10"});
  EXPECT_EQ(Starting(lines, "button "), std::vector<std::string>{"button Бросить кости (click)"})
      << "the child the walk finds with a default action";
  EXPECT_EQ(Starting(lines, "pressed").size(), 10u);
  // Every roll is said, the same face again included: as the focused
  // button's description, what MSAA readers speak.
  const auto told = Starting(lines, "event description Бросить кости: Выпало ");
  EXPECT_EQ(told.size(), 10u) << "the client saw:\n" << ::testing::PrintToString(lines);
  EXPECT_EQ(Starting(lines, "rolls told "), std::vector<std::string>{"rolls told 10"});
  ASSERT_FALSE(told.empty());
  const std::string last = told.back().substr(told.back().rfind("Выпало "));
  EXPECT_EQ(Starting(lines, "panel "), std::vector<std::string>{"panel " + last})
      << "the panel is named by the face it shows";
  // The face named is the face drawn; a face that came up is shown.
  EXPECT_TRUE(wait_until([&] { return "Выпало " + std::to_string(ShownFace(w)) == last; }, 5s));
  EXPECT_FALSE(Starting(lines, "event show Выпало ").empty());
  EXPECT_FALSE(Starting(lines, "event name Выпало ").empty());
  CloseAndExpectExit(w);
}

// UI Automation's tree as a reader walks it: first child, then each next
// sibling. Where the system has IUIAutomation the walk starts at the root
// element and finds the window among the desktop's children; Wine 8 has
// neither IUIAutomation nor a root node, and walks from the window's node
// with the flat functions. Wine gives no bounds across processes (E_NOTIMPL);
// where bounds come, they are the controls' places.
TEST_F(WindowsReaderTest, UiAutomationsTreeWalkFindsEveryElement) {
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  const auto lines = Client({"uia"});
  EXPECT_EQ(Starting(lines, "uia walker ").size(), 1u) << ::testing::PrintToString(lines);
  static const std::regex line(R"(uia (\d+ type=.* focusable=\w+) at=(\(failed 0x[0-9a-f]+\)|\S+) (name=.*))");
  std::vector<std::string> walked;
  std::vector<std::string> bounds;
  for (const auto& l : lines) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    walked.push_back(std::string(m[1]) + " " + std::string(m[3]));
    bounds.push_back(m[2]);
  }
  const std::vector<std::string> expected{
      "0 type=50032 id=Form1 focus=false focusable=false name=Nubrel",
      "1 type=50000 id=btn1 focus=true focusable=true name=Бросить кости",
      "1 type=50033 id=pnl1 focus=false focusable=true name=Ничего не выпало",
      "2 type=50006 id=img1 focus=false focusable=false name=Выпало 1",
      "2 type=50006 id=img2 focus=false focusable=false name=Выпало 2",
      "2 type=50006 id=img3 focus=false focusable=false name=Выпало 3",
      "2 type=50006 id=img4 focus=false focusable=false name=Выпало 4",
      "2 type=50006 id=img5 focus=false focusable=false name=Выпало 5",
      "2 type=50006 id=img6 focus=false focusable=false name=Выпало 6",
  };
  EXPECT_EQ(walked, expected) << ::testing::PrintToString(lines);
  ASSERT_EQ(bounds.size(), expected.size());
  const box client = x_->client_of(w);
  const form_layout& layout = stored_layout();
  auto text = [](const box& b) {
    return std::to_string(b.x) + "," + std::to_string(b.y) + "," + std::to_string(b.width) + "," +
           std::to_string(b.height);
  };
  const std::string hidden = "0,0,0,0";  // the faces before the first roll
  const std::vector<std::string> places{
      text(client),
      text(box{client.x + layout.button.x, client.y + layout.button.y, layout.button.width, layout.button.height}),
      text(box{client.x + layout.panel.x, client.y + layout.panel.y, layout.panel.width, layout.panel.height}),
      hidden, hidden, hidden, hidden, hidden, hidden};
  for (std::size_t i = 0; i < bounds.size(); ++i) {
    if (bounds[i] == "(failed 0x80004001)") continue;  // none across processes (Wine)
    EXPECT_EQ(bounds[i], places[i]) << expected[i];
  }
  // Providers handed to UI Automation are disconnected before they go.
  CloseAndExpectExit(w);
}

}  // namespace
