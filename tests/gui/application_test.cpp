// The application object: its title, the message box that catches what a
// handler lets escape, and the creation of forms.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/exceptions.h"
#include "tests/gui/test_form.h"

namespace {

using platform::key;
using kind = platform::event::kind;

platform::event CloseRequest(platform::window_id w) {
  platform::event e;
  e.type = kind::close_request;
  e.window = w;
  return e;
}

// ApplicationTitleFromPath keeps the part after the last slash and cuts it at its first dot. It
// keeps the first letter's case and lower-cases the rest, so "NUBREL.EXE" gives "Nubrel". The
// Greek, Latin Extended and Armenian rows show that lower-casing reaches past ASCII. A name whose
// first dot is its first character, such as ".hidden", leaves nothing and gives an empty title.
TEST(ApplicationTitle, IsTheFileNameCutAtItsFirstDotWithTheRestLowerCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/nubrel", "nubrel"},
      {"/opt/NUBREL.EXE", "Nubrel"},
      {"/x/y/nuBrel.tar.gz", "nubrel"},
      {"relative/Dice", "Dice"},
      {"/home/Мария/КОСТИ.bin", "Кости"},
      {"/opt/ΖΆΡΙ", "Ζάρι"},          // Greek: every later letter, not only Latin and Cyrillic
      {"/opt/ŁÓDŹ-ǄŐ", "Łódź-ǆő"},    // Latin Extended-A and -B
      {"/opt/ԶԱՌ", "Զառ"},            // Armenian
      {"/weird/.hidden", ""},
      {"plain", "plain"},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(ApplicationTitleFromPath(path), title) << path;
}

// ExceptionMessageText adds a full stop only when the last character sorts after '.'. ',' and '!'
// sort before it and are kept as they are, while '/' and '?' sort after it and get one. The UTF-8
// bytes that end "Ошибка" also count as after the stop. An empty message stays empty.
TEST(ExceptionMessageText, AddsAFullStopAfterCharactersSortingAfterIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"JPEG error #42", "JPEG error #42."},
      {"Already ends.", "Already ends."},
      {"Ends in a comma,", "Ends in a comma,"},  // ',' sorts before '.'
      {"Ends in a slash/", "Ends in a slash/."},
      {"Question?", "Question?."},
      {"Bang!", "Bang!"},
      {"Ошибка", "Ошибка."},
      {"", ""},
  };
  for (const auto& [message, text] : cases) EXPECT_EQ(ExceptionMessageText(message), text) << message;
}

using ApplicationTest = HeadlessAppTest;

// A click handler throws. The application catches the exception and shows a modal box owned by the
// form, captioned with the application's title. While the box is open, the form's input is
// dropped, and once the box is closed the same button is handled again.
TEST_F(ApplicationTest, AnEscapedExceptionIsShownInAMessageBoxAndTheLoopGoesOn) {
  TTestForm* form = nullptr;
  app_->CreateForm(form);
  app_->SetTitle("nubrel");
  auto* btn = new TButton(form);
  btn->SetParent(form);
  btn->SetBounds(10, 10, 80, 25);
  int clicks = 0;
  btn->OnClick = [&](TObject*) {
    ++clicks;
    throw Exception("Something broke");
  };
  form->Show();
  app_->ProcessMessages();

  // The form was shown before this callback was set, so every window recorded here is a message
  // box, and the size check allows exactly one.
  std::vector<platform::window_id> shown;
  display_->set_on_show([&](platform::window_id w) {
    shown.push_back(w);
    if (w != form->Window()) {
      const auto* box = display_->window(w);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->request.title, "nubrel");
      EXPECT_EQ(box->request.owner, form->Window());
      EXPECT_TRUE(box->request.modal);
      // Input for the main window is ignored while the box is open.
      display_->push_click(form->Window(), 20, 20);
      display_->push_key(w, key::enter, true);
    }
  });
  display_->push_click(form->Window(), 20, 20);
  app_->ProcessMessages();
  EXPECT_EQ(clicks, 1);
  ASSERT_EQ(shown.size(), 1u);
  // The headless display answers nullptr for a window that has been destroyed.
  EXPECT_EQ(display_->window(shown[0]), nullptr) << "Enter closed the box";
  EXPECT_FALSE(app_->Terminated());

  // The loop goes on: the next click is handled and shown again.
  display_->set_on_show([&](platform::window_id w) { display_->push_key(w, key::escape, true); });
  display_->push_click(form->Window(), 20, 20);
  app_->ProcessMessages();
  EXPECT_EQ(clicks, 2);
}

// The box is inspected from inside its own show callback. Pure red pixels stand for the stop icon,
// and pixels with all three channels under 0x60 stand for the text and the button frame. Both
// counts are lower bounds, not exact figures.
TEST_F(ApplicationTest, TheMessageBoxShowsTheTextWithAStopIcon) {
  TTestForm* form = nullptr;
  app_->CreateForm(form);
  form->Show();
  app_->ProcessMessages();
  bool looked = false;
  display_->set_on_show([&](platform::window_id w) {
    // Paint the box as the loop would, then look at it.
    app_->ProcessMessages();
    const auto* box = display_->window(w);
    ASSERT_NE(box, nullptr);
    int red = 0;
    int dark = 0;
    for (int y = 0; y < box->client.height; ++y) {
      for (int x = 0; x < box->client.width; ++x) {
        const std::uint32_t p = display_->pixel(w, x, y);
        red += p == 0xFF0000;
        dark += ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
      }
    }
    EXPECT_GT(red, 300) << "the stop icon";
    EXPECT_GT(dark, 40) << "text and the OK button's frame";
    looked = true;
    // Closing the box with a close request, rather than with a key, still leaves the program
    // running; the test at 557 differs because its request targets the main window.
    display_->push(CloseRequest(w));
  });
  app_->ShowException(Exception("JPEG error #7"));
  EXPECT_TRUE(looked);
  EXPECT_FALSE(app_->Terminated());
}

// A name that starts with a dot has an empty title, but the windows' class
// and the message box's caption are never empty: they fall back to the file
// name as it is.
TEST_F(ApplicationTest, TheClassAndTheBoxCaptionAreNeverEmpty) {
  // A file name with its expected title, window class name and box caption. The class is the title
  // with its first letter upper-cased, so "nubrel.exe" gives the title "nubrel" but the class
  // "Nubrel". When the title is empty, both the class and the caption fall back to the file name.
  struct row {
    const char* file_name;
    const char* title;
    const char* window_class;
    const char* caption;
  };
  const row rows[] = {
      {"nubrel.exe", "nubrel", "Nubrel", "nubrel"},
      {"NUBREL", "Nubrel", "Nubrel", "Nubrel"},
      {".exe", "", ".exe", ".exe"},
      {".hidden", "", ".hidden", ".hidden"},
      {"..", "", "..", ".."},
  };
  for (const row& r : rows) {
    // Title() reflects the new file name at once, before any form exists.
    app_->SetExecutableFileName(r.file_name);
    EXPECT_EQ(app_->Title(), r.title) << r.file_name;
    TTestForm* form = nullptr;
    app_->CreateForm(form);
    form->Show();
    app_->ProcessMessages();
    EXPECT_EQ(display_->window(form->Window())->request.class_name, r.window_class) << r.file_name;
    std::string caption = "(no box)";
    std::string box_class;
    display_->set_on_show([&](platform::window_id w) {
      caption = display_->window(w)->request.title;
      box_class = display_->window(w)->request.class_name;
      display_->push(CloseRequest(w));
    });
    app_->ShowException(Exception("x"));
    EXPECT_EQ(caption, r.caption) << r.file_name;
    EXPECT_EQ(box_class, r.window_class) << r.file_name;
    // Without this reset, the next row's form->Show would run the old callback and push a close
    // request for that form.
    display_->set_on_show(nullptr);
    delete form;
  }
}

// The headless display behind a display of a test's own, which changes one
// or two of its calls.
class HeadlessBehind : public platform::display {
 public:
  // inner is public so that tests can reach the helpers only the headless display has, such as
  // set_on_show, push and window, while the application owns the wrapper.
  platform::headless_display inner;
  // Each override forwards unchanged to inner, so a subclass overrides only the one call it
  // changes.
  int pixels_per_inch() override { return inner.pixels_per_inch(); }
  platform::show_command startup_show_command() override { return inner.startup_show_command(); }
  platform::window_id create_window(const platform::window_request& r) override { return inner.create_window(r); }
  void show_window(platform::window_id w, platform::show_command how) override { inner.show_window(w, how); }
  void destroy_window(platform::window_id w) override { inner.destroy_window(w); }
  void set_title(platform::window_id w, const std::string& t) override { inner.set_title(w, t); }
  platform::rect client_rect(platform::window_id w) override { return inner.client_rect(w); }
  platform::rect client_rect_on_screen(platform::window_id w) override { return inner.client_rect_on_screen(w); }
  void present(platform::window_id w, const platform::pixels_view& p, platform::rect a) override {
    inner.present(w, p, a);
  }
  bool poll_event(platform::event& e) override { return inner.poll_event(e); }
  platform::event wait_event() override { return inner.wait_event(); }
  bool wait_event_or(platform::event& e, const platform::wait_source& o) override { return inner.wait_event_or(e, o); }
};

// A display whose next poll throws once, as the Win32 display hands on what
// it could not do while Windows called it back (a window's picture that
// cannot be had); everything else is the headless display's.
class FailingOnceDisplay final : public HeadlessBehind {
 public:
  // The test sets armed; the next poll throws once and disarms itself, so every later poll goes to
  // the headless display.
  bool armed = false;
  bool poll_event(platform::event& e) override {
    if (armed) {
      armed = false;
      throw Exception("Cannot make a window's picture of 1000 x 1000 pixels");
    }
    return inner.poll_event(e);
  }
};

// HandleMessage takes exactly one poll, and that poll throws. The application shows the failure in
// a box instead of ending, and a later close request for the main form is still dispatched and
// ends the program.
TEST(ApplicationLoop, AFailureTheDisplayHandsOnIsShownAndTheLoopGoesOn) {
  TApplication app;
  // A reference is kept before ownership moves into app, so the test can still arm the display and
  // reach its inner part.
  auto owned = std::make_unique<FailingOnceDisplay>();
  FailingOnceDisplay& display = *owned;
  app.Initialize(std::move(owned));
  TTestForm* form = nullptr;
  app.CreateForm(form);
  form->Show();
  app.ProcessMessages();
  std::string box;
  // The callback goes on inner, because the headless display is the one that creates and shows the
  // box's window.
  display.inner.set_on_show([&](platform::window_id w) {
    const auto* shown = display.inner.window(w);
    box = shown->request.title;
    display.inner.push(CloseRequest(w));
  });
  display.armed = true;
  app.HandleMessage();
  EXPECT_FALSE(box.empty()) << "a message box was shown";
  EXPECT_FALSE(app.Terminated());
  // The loop goes on: the next close request is taken.
  display.inner.set_on_show(nullptr);
  display.inner.push(CloseRequest(form->Window()));
  app.ProcessMessages();
  EXPECT_TRUE(app.Terminated());
}

// A display with a message box of its own, which the application never sees
// as a form: it answers what the application said of input while it was open,
// and can fail as a system call can.
class SystemBoxDisplay final : public HeadlessBehind {
 public:
  // while_open runs inside show_message_box, that is, while the system's box would be open. This
  // lets the test ask AcceptsInput at that moment.
  std::function<void()> while_open;
  bool fails = false;
  bool show_message_box(platform::window_id, const std::string&, const std::string&) override {
    if (while_open) while_open();
    // The throw comes after while_open, so input is checked while the box is open in both runs.
    if (fails) throw std::runtime_error("Cannot show the message box");
    return true;
  }
};

// The loop runs once with the box call succeeding and once with it throwing. Input must be off
// during the box and back on afterwards, including when the exception leaves MessageBox.
TEST(ApplicationLoop, NoWindowTakesInputWhileTheSystemsMessageBoxIsOpen) {
  for (const bool fails : {false, true}) {
    TApplication app;
    auto owned = std::make_unique<SystemBoxDisplay>();
    SystemBoxDisplay& display = *owned;
    app.Initialize(std::move(owned));
    TTestForm* form = nullptr;
    app.CreateForm(form);
    form->Show();
    app.ProcessMessages();
    ASSERT_TRUE(app.AcceptsInput(*form));
    bool accepted_while_open = true;
    display.while_open = [&] { accepted_while_open = app.AcceptsInput(*form); };
    display.fails = fails;
    try {
      app.MessageBox("text", "caption");
    } catch (const std::runtime_error&) {
      EXPECT_TRUE(fails);
    }
    EXPECT_FALSE(accepted_while_open) << "fails " << fails;
    EXPECT_TRUE(app.AcceptsInput(*form)) << "input comes back once the box is gone; fails " << fails;
  }
}

// Throwing EAbort from a handler shows no box. Enter on the focused button clicks it, and the
// form's own window was shown before the counting callback was set.
TEST_F(ApplicationTest, TheSilentKindIsDropped) {
  TTestForm* form = nullptr;
  app_->CreateForm(form);
  form->Show();
  app_->ProcessMessages();
  int boxes = 0;
  display_->set_on_show([&](platform::window_id) { ++boxes; });
  auto* btn = new TButton(form);
  btn->SetParent(form);
  btn->OnClick = [](TObject*) { throw EAbort(); };
  btn->SetFocus();
  display_->push_key(form->Window(), key::enter, true);
  app_->ProcessMessages();
  EXPECT_EQ(boxes, 0);
}

// A close request for the main window that arrives while the box is open ends the program:
// ShowException returns with Terminated set.
TEST_F(ApplicationTest, ClosingTheMainWindowWhileABoxIsOpenEndsTheProgram) {
  TTestForm* form = nullptr;
  app_->CreateForm(form);
  form->Show();
  app_->ProcessMessages();
  display_->set_on_show([&](platform::window_id) {
    display_->push(CloseRequest(form->Window()));
  });
  app_->ShowException(Exception("x"));
  EXPECT_TRUE(app_->Terminated());
}

// This global lets TFailingForm's constructor read the variable that CreateForm fills, without
// taking a parameter. It is typed void** so that a pointer to any form type fits.
void** g_reference = nullptr;
bool g_seen_during_construction = false;

class TFailingForm : public TTestForm {
 public:
  TFailingForm(TFormHost& host, TComponent* owner) : TTestForm(host, owner) {
    // This is true only if CreateForm stored the new instance in the reference before running the
    // constructor.
    g_seen_during_construction = *g_reference == static_cast<void*>(this);
    // The button is owned by the half-built form. The empty Components() check afterwards shows
    // that nothing of the failed form stays owned by the application.
    new TButton(this);  // something owned, to be freed on the way out
    throw EReadError("Error reading Form: broken");
  }
};

TEST_F(ApplicationTest, TheReferenceIsFilledFirstAndClearedWhenConstructionFails) {
  TFailingForm* ref = nullptr;
  g_reference = reinterpret_cast<void**>(&ref);
  g_seen_during_construction = false;
  try {
    app_->CreateForm(ref);
    ADD_FAILURE() << "construction should fail";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Error reading Form: broken");
  }
  EXPECT_TRUE(g_seen_during_construction) << "the reference held the instance while it was built";
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(app_->MainForm(), nullptr);
  EXPECT_TRUE(app_->Components().empty()) << "nothing of the failed form is left owned";
}

// OnCreate runs after the constructor has finished, since btn is already set, but before the form
// becomes the main form.
TEST_F(ApplicationTest, OnCreateRunsOnceConstructionIsComplete) {
  struct TCreateForm : TTestForm {
    TCreateForm(TFormHost& host, TComponent* owner) : TTestForm(host, owner, kGoodTestForm) {
      OnCreate = [this, &host](TObject*) {
        button_at_create = btn;
        main_at_create = static_cast<TApplication&>(host).MainForm();
      };
    }
    TButton* button_at_create = nullptr;
    // This starts at this, so a nullptr after creation can only come from OnCreate's assignment.
    TForm* main_at_create = this;
  };
  TCreateForm* created = nullptr;
  app_->CreateForm(created);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(app_->MainForm(), created);
  EXPECT_NE(created->button_at_create, nullptr) << "OnCreate saw the finished form";
  EXPECT_EQ(created->main_at_create, nullptr) << "it becomes the main form once construction is done";
}

// other makes the title "Zweite" by upper-casing the first letter of "zweite". Its presents go
// only to other_display, while the fixture's display and both main-form pointers stay untouched.
TEST_F(ApplicationTest, AFormUsesOnlyTheHostItWasCreatedWith) {
  // A second application on a display of its own: its form's window, title
  // and paint go there, and neither this test's application nor the
  // process's one hears of it.
  TApplication other;
  auto d = std::make_unique<platform::headless_display>();
  platform::headless_display& other_display = *d;
  other.Initialize(std::move(d));
  other.SetTitle("zweite");
  TTestForm* form = nullptr;
  other.CreateForm(form);
  form->Show();
  other.ProcessMessages();
  ASSERT_TRUE(form->HasWindow());
  const auto* w = other_display.window(form->Window());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->request.class_name, "Zweite");
  EXPECT_GT(other_display.total_presents(), 0);
  EXPECT_EQ(display_->total_presents(), 0);
  EXPECT_EQ(app_->MainForm(), nullptr);
  EXPECT_EQ(Application->MainForm(), nullptr);
  EXPECT_EQ(other.MainForm(), form);
}

// When OnCreate throws, CreateForm rethrows, resets the reference to nullptr, does not take the
// form as the main form and leaves nothing owned.
TEST_F(ApplicationTest, AFailingOnCreateUndoesTheForm) {
  struct TBadCreate : TTestForm {
    TBadCreate(TFormHost& host, TComponent* owner) : TTestForm(host, owner) {
      OnCreate = [](TObject*) { throw Exception("cannot create"); };
    }
  };
  TBadCreate* ref = nullptr;
  EXPECT_THROW(app_->CreateForm(ref), Exception);
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(app_->MainForm(), nullptr);
  EXPECT_TRUE(app_->Components().empty());
}

TEST_F(ApplicationTest, AFormForgetsAControlDestroyedUnderIt) {
  TTestForm* form = nullptr;
  app_->CreateForm(form);
  auto* btn = new TButton(form);
  btn->SetParent(form);
  btn->SetBounds(0, 0, 50, 20);
  form->Show();
  app_->ProcessMessages();
  // true means key down. Holding Space makes the button the active control and pushes it.
  display_->push_key(form->Window(), key::space, true);  // held, pushed
  app_->ProcessMessages();
  ASSERT_EQ(form->ActiveControl(), btn);
  // Deleting the button clears the form's ActiveControl, so the key release and the click that
  // follow find no pointer to the freed button.
  delete btn;
  EXPECT_EQ(form->ActiveControl(), nullptr);
  display_->push_key(form->Window(), key::space, false);
  display_->push_click(form->Window(), 10, 10);
  app_->ProcessMessages();  // nothing left to reach a freed button
  delete form;
  EXPECT_EQ(app_->MainForm(), nullptr);
}

// An owner frees its components in reverse order of creation, and a component deleted early is
// removed from its owner's list. Here c goes first, then the root frees b and finally a. ~TNoted
// logs "b" in its body before the TComponent base frees b.1, so the log reads c, b, b.1, a.
TEST(Components, AnOwnerFreesWhatItOwnsLastFirst) {
  std::vector<std::string> freed;
  struct TNoted : TComponent {
    TNoted(TComponent* owner, std::string n, std::vector<std::string>& log)
        : TComponent(owner), note(std::move(n)), log_(log) {}
    ~TNoted() override { log_.push_back(note); }
    std::string note;
    std::vector<std::string>& log_;
  };
  {
    TComponent root(nullptr);
    new TNoted(&root, "a", freed);
    auto* b = new TNoted(&root, "b", freed);
    new TNoted(b, "b.1", freed);
    auto* c = new TNoted(&root, "c", freed);
    delete c;  // freed early: the owner forgets it
    EXPECT_EQ(root.Components().size(), 2u);
  }
  EXPECT_EQ(freed, (std::vector<std::string>{"c", "b", "b.1", "a"}));
}

}  // namespace

namespace {

// EXPECT_EXIT runs the block in a child process. std::terminate must print the test program's name
// and the exception's text on one line and exit with code 1. The expected output is a regular
// expression, which is why its parentheses are escaped.
TEST(ApplicationDeathTest, AFailureThatEscapesStartUpEndsWithOneLine) {
  EXPECT_EXIT(
      {
        TApplication app;
        Application = &app;
        app.Initialize(std::make_unique<platform::headless_display>());
        try {
          throw EReadError("Error reading Form1.btn1.Left: expected an integer, found \"x\" (line 9)");
        } catch (...) {
          // terminate is called while the exception is still being handled, inside the catch
          // block.
          std::terminate();  // as an exception leaving main would
        }
      },
      ::testing::ExitedWithCode(1),
      "gui_tests: Error reading Form1.btn1.Left: expected an integer, found \"x\" \\(line 9\\)\n");
}

}  // namespace
