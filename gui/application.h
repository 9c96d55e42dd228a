// TApplication: the program's one application object. It owns the display
// and the forms, creates the main form, runs the event loop and shows
// whatever escapes a handler or a paint in a message box.
#pragma once

#include <exception>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "gui/accessibility.h"
#include "gui/classes.h"
#include "gui/form_host.h"
#include "gui/forms.h"
#include "platform/display.h"

class TApplication : public TComponent, public TFormHost, public TAccessibleHost {
 public:
  TApplication();
  ~TApplication() override;

  // Opens the platform's display; a failure ends the program with one line
  // on stderr and exit code 1, as nothing can be shown without a display.
  void Initialize();
  // The same with a display chosen by the caller (tests, benchmarks), and
  // the accessibility bridge (by default the platform's, opened the first
  // time the loop waits).
  void Initialize(std::unique_ptr<platform::display> display,
                  std::unique_ptr<platform::a11y::bridge> bridge = nullptr);
  bool Initialized() const { return display_ != nullptr; }
  platform::display& Display() override;

  // Allocates the form and fills `reference` with it before constructing
  // it, so the form can be reached while it reads its description (the one
  // carried under its class name); when construction fails, `reference`
  // goes back to nothing and the failure goes on to the caller. The first
  // form created becomes the main form once its construction, OnCreate
  // included, has finished.
  template <class T>
  void CreateForm(T*& reference);

  TForm* MainForm() const { return main_form_; }
  // Shows the main form as the environment asked, then handles events until
  // Terminate.
  void Run();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  // Handles one event, painting first and then waiting when none is queued.
  void HandleMessage();
  // Handles every queued event, then paints; never waits.
  void ProcessMessages();

  // The executable's file name without its folder, cut at its first dot,
  // the first character as it is and the rest in lower case; empty for a
  // file name that starts with a dot (".exe").
  const std::string& Title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }
  // Names the program after the executable's file name (without folders):
  // the title by its rule, and the file name as it is kept for where a name
  // may never be empty. Initialize does this with the running executable's.
  void SetExecutableFileName(std::string file_name);
  // The title with its first letter in upper case: the class of the
  // program's windows ("Nubrel"); the file name as it is when the title is
  // empty.
  std::string WindowClassName() const override;
  // The message box's caption: the title, or the file name as it is when
  // the title is empty.
  std::string MessageBoxCaption() const;
  const std::vector<platform::icon_image>& Icons() const override { return icons_; }
  const platform::colour_scheme& SystemColours() const override { return colours_; }

  void HandleException(std::exception_ptr failure) override;
  void ShowException(const std::exception& e);
  // Shows `text` in a modal box with the stop icon and an OK button: the
  // platform's own where the display has one, else one of our controls.
  void MessageBox(const std::string& text, const std::string& caption);
  // Runs a nested loop until the form has a modal result or the
  // application ends; other windows take no input meanwhile.
  int ShowModal(TForm& form);

  // What the application does for the forms it hosts.
  bool IsMainForm(const TForm& form) const override { return &form == main_form_; }
  // The first form CreateForm makes, before any window exists.
  bool ShowsWhenPlaced(const TForm& form) const override;
  void MainFormClosed() override { Terminate(); }
  void WindowCreated(TForm& form) override;
  void WindowDestroyed(TForm& form) override;
  void FormDestroyed(TForm& form) override;
  TForm* ModalForm() const { return modal_.empty() ? nullptr : modal_.back(); }

  // What the accessibility model reads of the application.
  TAccessibleTree& Accessibility() { return accessibility_; }
  std::vector<TForm*> AccessibleForms() const override;
  std::string AccessibleApplicationName() const override { return WindowClassName(); }
  platform::rect ClientOnScreen(const TForm& form) override;
  // None of our windows takes input while the system's message box is open.
  bool AcceptsInput(const TForm& form) const override {
    if (system_boxes_open_ > 0) return false;
    const TForm* modal = ModalForm();
    return !modal || modal == &form;
  }

 private:
  void Dispatch(const platform::event& e);
  void PaintAll();
  void ShowMainForm();
  // Waits for the display's next event and the accessibility bridge
  // together; false when the bridge woke the loop and was handled.
  bool WaitForEvent(platform::event& e);

  std::unique_ptr<platform::display> display_;
  TForm* main_form_ = nullptr;
  bool creating_main_form_ = false;  // CreateForm is making the main form to be
  bool terminated_ = false;
  std::string title_;
  std::string file_name_;
  std::vector<platform::icon_image> icons_;
  platform::colour_scheme colours_ = platform::classic_colour_scheme();
  std::map<platform::window_id, TForm*> windows_;
  std::vector<TForm*> modal_;
  int system_boxes_open_ = 0;  // the display's own message boxes now showing
  std::unique_ptr<platform::a11y::bridge> given_bridge_;
  TAccessibleTree accessibility_{*this};
};

// The application object; there is one per process.
extern TApplication* Application;

std::string ApplicationTitleFromPath(std::string_view executable_path);
// The text the message box shows for an exception's message: a full stop is
// added when the message is not empty and its last character sorts after '.'.
std::string ExceptionMessageText(std::string_view message);

template <class T>
void TApplication::CreateForm(T*& reference) {
  void* memory = ::operator new(sizeof(T));
  reference = static_cast<T*>(memory);
  T* form = nullptr;
  // While the first form reads its description, its window may be shown.
  struct MakingScope {
    bool& flag;
    ~MakingScope() { flag = false; }
  } making{creating_main_form_};
  creating_main_form_ = main_form_ == nullptr;
  try {
    form = new (memory) T(*this, this);
  } catch (...) {
    reference = nullptr;
    ::operator delete(memory);
    throw;
  }
  // Reading the description and OnCreate finish construction: failing in
  // either, the form is not made.
  try {
    form->ReadStoredDescription();
    creating_main_form_ = false;
    form->AfterConstruction();
    if (!main_form_) main_form_ = form;
  } catch (...) {
    reference = nullptr;
    delete form;
    throw;
  }
}
