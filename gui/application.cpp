// The application object: start-up, the event loop and its safety net.
#include "gui/application.h"

#include <cstdlib>
#include <exception>

#include "gui/dialogs.h"
#include "gui/exceptions.h"
#include "gui/extctrls.h"
#include "gui/icon_file.h"
#include "gui/resources.h"
#include "gui/stdctrls.h"
#include "gui/utf8.h"
#include "platform/process.h"
#include "platform/text_case.h"

namespace {

// The function-local static is built on the first call, which here is Application's own
// initialisation.
TApplication& DefaultApplication() {
  static TApplication application;
  return application;
}

void RegisterStandardClasses() {
  // Registered so that FindClass can resolve these class names when a stored description names
  // them.
  RegisterClass(TButton::StaticClass());
  RegisterClass(TPanel::StaticClass());
  RegisterClass(TImage::StaticClass());
}

}  // namespace

TApplication* Application = &DefaultApplication();

std::string ApplicationTitleFromPath(std::string_view path) {
  const auto slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Cut at the first dot, not the last: "/opt/My.Tool.bin" gives "My"; a name starting with a dot
  // gives an empty title.
  name = name.substr(0, name.find('.'));
  std::u32string chars = DecodeUtf8(name);
  // The first character keeps its case: "/opt/MyTool" gives "Mytool".
  for (std::size_t i = 1; i < chars.size(); ++i) chars[i] = platform::to_lower(chars[i]);
  return EncodeUtf8(chars);
}

std::string ExceptionMessageText(std::string_view message) {
  std::string text(message);
  if (!text.empty()) {
    const std::u32string chars = DecodeUtf8(text);
    // Decoded so the last character is compared as a whole code point: "cannot open file" gets a
    // full stop, while "done!" and "(x)" do not, as '!' and ')' sort before '.'.
    if (chars.back() > U'.') text += '.';
  }
  return text;
}

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
  // The forms go first: they close their windows on the display.
  while (!Components().empty()) delete Components().back();
  // Each deleted form takes itself out of Components(), which ends the loop above. The bridge is
  // then released before the display it was waited on with.
  accessibility_.Start(nullptr);
  display_.reset();
}

// What escapes the program's own start-up code (a window description that
// cannot be read, say) ends the process with one line, not a core dump.
[[noreturn]] void ReportUncaughtAndExit() {
  // Installed as the terminate handler at start-up. The current exception is null when terminate
  // was reached without an active exception.
  if (const std::exception_ptr failure = std::current_exception()) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      platform::print_message(e.what());
    } catch (...) {
      platform::print_message("stopped by an unknown error");
    }
  } else {
    platform::print_message("stopped by an internal error");
  }
  // _Exit runs no static destructors, so the application object is not torn down on this path.
  std::_Exit(1);
}

void TApplication::Initialize() {
  // Named before the display is opened, so the platform already has the program's name when
  // open_display fails and its message is printed.
  SetExecutableFileName(platform::executable_file_name());
  std::unique_ptr<platform::display> display;
  try {
    display = platform::open_display();
  } catch (const std::exception& e) {
    platform::print_message(e.what());
    std::exit(1);
  }
  Initialize(std::move(display));
}

void TApplication::Initialize(std::unique_ptr<platform::display> display,
                              std::unique_ptr<platform::a11y::bridge> bridge) {
  RegisterStandardClasses();
  std::set_terminate(ReportUncaughtAndExit);
  display_ = std::move(display);
  colours_ = display_->system_colours();
  given_bridge_ = std::move(bridge);
  // Repeated here because this overload may be called directly, without the one above.
  SetExecutableFileName(platform::executable_file_name());
  icons_.clear();
  // A missing icon leaves icons_ empty; an unreadable one is reported on the console and start-up
  // goes on.
  if (const auto icon = FindResource("MAINICON"); !icon.empty()) {
    try {
      icons_.push_back(ReadIconFile(icon));
    } catch (const Exception& e) {
      platform::print_message(std::string("the program's icon cannot be read: ") + e.what());
    }
  }
}

platform::display& TApplication::Display() {
  if (!display_) {
    platform::print_message("the application was used before Initialize");
    std::abort();
  }
  return *display_;
}

void TApplication::SetExecutableFileName(std::string file_name) {
  // The title is derived before file_name is moved into file_name_.
  title_ = ApplicationTitleFromPath(file_name);
  file_name_ = std::move(file_name);
  platform::set_program_name(MessageBoxCaption());
}

std::string TApplication::WindowClassName() const {
  if (title_.empty()) return file_name_;
  std::u32string chars = DecodeUtf8(title_);
  // Only the first code point changes: a title "mytool" gives the class "Mytool".
  if (!chars.empty()) chars[0] = platform::to_upper(chars[0]);
  return EncodeUtf8(chars);
}

std::string TApplication::MessageBoxCaption() const { return title_.empty() ? file_name_ : title_; }

// True only while CreateForm builds the first form and before any window exists. CreateForm clears
// the flag once the description has been read.
bool TApplication::ShowsWhenPlaced(const TForm&) const { return creating_main_form_ && windows_.empty(); }

// windows_ is what Dispatch routes events by; a window missing from it gets no events.
void TApplication::WindowCreated(TForm& form) { windows_[form.Window()] = &form; }

void TApplication::WindowDestroyed(TForm& form) { windows_.erase(form.Window()); }

// Clears every pointer the application keeps to a form that is going away, so none is left
// dangling.
void TApplication::FormDestroyed(TForm& form) {
  if (main_form_ == &form) main_form_ = nullptr;
  std::erase(modal_, &form);
}

void TApplication::ShowMainForm() {
  if (main_form_) main_form_->Show();
}

void TApplication::Run() {
  try {
    // A failure while showing the main form is reported, and the loop still runs.
    ShowMainForm();
  } catch (...) {
    HandleException(std::current_exception());
  }
  while (!terminated_) HandleMessage();
}

void TApplication::PaintAll() {
  for (const auto& [id, form] : windows_) {
    // Each form's failure is reported on its own, so the forms after it still paint.
    if (!form->NeedsPaint()) continue;
    try {
      form->PaintPending();
    } catch (...) {
      HandleException(std::current_exception());
    }
  }
}

std::vector<TForm*> TApplication::AccessibleForms() const {
  std::vector<TForm*> forms;
  // The forms come in window-id order, since windows_ is a map.
  for (const auto& [id, form] : windows_) forms.push_back(form);
  return forms;
}

platform::rect TApplication::ClientOnScreen(const TForm& form) {
  // A form without a window has an empty rectangle.
  return form.HasWindow() ? display_->client_rect_on_screen(form.Window()) : platform::rect{};
}

bool TApplication::WaitForEvent(platform::event& e) {
  // The bridge is opened once the first frame is out, so that connecting
  // costs the start-up nothing.
  if (!accessibility_.Started()) {
    accessibility_.Start(given_bridge_ ? std::move(given_bridge_) : platform::a11y::open_bridge());
  }
  // A negative descriptor and a negative timeout together mean there is nothing to wait on but the
  // display.
  const platform::wait_source source = accessibility_.Bridge()->source();
  if (source.descriptor < 0 && source.timeout_ms < 0) {
    e = display_->wait_event();
    return true;
  }
  // wait_event_or returns false when the bridge's source fired instead. The bridge is served, and
  // false tells HandleMessage that there is no event to dispatch.
  if (display_->wait_event_or(e, source)) return true;
  accessibility_.Dispatch();
  return false;
}

void TApplication::HandleMessage() {
  platform::event e;
  try {
    // Painting happens only once the queue is empty, so a burst of events is painted once.
    // terminated_ is checked afterwards because paint handlers may end the program.
    if (!display_->poll_event(e)) {
      PaintAll();
      if (terminated_) return;
      if (!WaitForEvent(e)) return;
    }
  } catch (...) {
    // What the display could not do while the system called it back.
    HandleException(std::current_exception());
    return;
  }
  Dispatch(e);
  accessibility_.Publish();
}

void TApplication::ProcessMessages() {
  platform::event e;
  for (;;) {
    try {
      // A failing poll is reported and polling goes on. This loop never waits, so it never starts
      // the bridge.
      if (!display_->poll_event(e)) break;
    } catch (...) {
      HandleException(std::current_exception());
      continue;
    }
    Dispatch(e);
  }
  accessibility_.Publish();
  PaintAll();
}

// Any handler may run a nested loop that dispatches again (a message box,
// ours through ShowModal or the system's): whoever calls a handler has taken
// what it works on first, and expects the world to have moved on when it
// returns.
void TApplication::Dispatch(const platform::event& e) {
  using kind = platform::event::kind;
  // Colour changes reach every window, whether or not a modal form is open.
  if (e.type == kind::colours_changed) {
    // Every window draws itself again in the new colours.
    colours_ = display_->system_colours();
    for (const auto& [id, form] : windows_) form->HandleEvent(e);
    return;
  }
  const auto it = windows_.find(e.window);
  // Events for windows that are not known (or no longer known) are dropped.
  if (it == windows_.end()) return;
  TForm* form = it->second;
  const bool input = e.type == kind::key_down || e.type == kind::key_up ||
                     e.type == kind::mouse_down || e.type == kind::mouse_up ||
                     e.type == kind::mouse_move || e.type == kind::wheel;
  // While another form is modal or a system box is open, input is dropped, and closing any window
  // but the main one is ignored. Other events, such as paints, still reach the form.
  if (!AcceptsInput(*form)) {
    if (input) return;
    if (e.type == kind::close_request) {
      // Closing the main window while a box is open ends the program.
      if (form == main_form_) terminated_ = true;
      return;
    }
  }
  try {
    form->HandleEvent(e);
  } catch (...) {
    HandleException(std::current_exception());
  }
}

void TApplication::HandleException(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const EAbort&) {
  } catch (const std::bad_alloc& e) {
    // bad_alloc is shown the same way as any other std::exception. EAbort is swallowed silently.
    ShowException(e);
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(Exception("An unknown error occurred"));
  }
}

void TApplication::ShowException(const std::exception& e) {
  MessageBox(ExceptionMessageText(e.what()), MessageBoxCaption());
}

void TApplication::MessageBox(const std::string& text, const std::string& caption) {
  if (!display_) {
    // Without a display, the caption and text go to the console instead.
    platform::print_line(caption, text);
    return;
  }
  const bool owner_shown = main_form_ && main_form_->HasWindow();
  bool shown_by_system = false;
  {
    struct SystemBoxScope {
      int& open;
      explicit SystemBoxScope(int& n) : open(n) { ++open; }
      ~SystemBoxScope() { --open; }
    } scope{system_boxes_open_};
    // The counter stays raised while the system's box runs its own loop, so AcceptsInput refuses
    // every form meanwhile. The scope lowers it again even if the call throws.
    shown_by_system = display_->show_message_box(owner_shown ? main_form_->Window() : 0, caption, text);
  }
  if (shown_by_system) return;
  // The fallback box is placed by the main form's bounds, or by a 640 by 480 area at the origin
  // when there is no main form. The box is freed when ShowModal returns.
  const TRect owner_bounds = main_form_ ? Bounds(main_form_->Left(), main_form_->Top(),
                                                 main_form_->Width(), main_form_->Height())
                                        : TRect{0, 0, 640, 480};
  auto box = std::make_unique<TMessageForm>(*this, nullptr, text, caption,
                                            owner_shown ? main_form_->Window() : 0, owner_bounds);
  ShowModal(*box);
}

int TApplication::ShowModal(TForm& form) {
  // Resetting the result keeps a result left over from an earlier showing from ending the loop at
  // once.
  form.SetModalResult(mrNone);
  // modal_ acts as a stack: a form made modal from inside this loop becomes ModalForm until it
  // ends.
  modal_.push_back(&form);
  // Whatever happens inside, the box stops being modal and goes away.
  struct ModalScope {
    TApplication& app;
    TForm& form;
    ~ModalScope() {
      std::erase(app.modal_, &form);
      form.Hide();
    }
  } scope{*this, form};
  form.Show();
  while (form.ModalResult() == mrNone && !terminated_) HandleMessage();
  const int result = form.ModalResult();
  return result;
}
