// The form: what it publishes, scaling at creation, its window, scroll bars
// and painting. Its focus and input are form_input.cpp's.
#include "gui/forms.h"

#include <algorithm>
#include <map>
#include <new>
#include <string>
#include <typeinfo>

#include "gui/classic_painter.h"
#include "gui/description.h"
#include "gui/exceptions.h"
#include "gui/property_values.h"
#include "gui/published.h"
#include "gui/reader.h"
#include "gui/resources.h"

namespace {

// Windows here are framed by the window manager: sizeable or not.
constexpr auto kBorderStyles = EnumTable<TFormBorderStyle>("unknown or unsupported value",
                                                           {{"bsSingle", TFormBorderStyle::bsSingle},
                                                            {"bsSizeable", TFormBorderStyle::bsSizeable},
                                                            {"bsDialog", TFormBorderStyle::bsDialog}});

// A window opens where its description puts it.
constexpr auto kPositions = EnumTable<TPosition>("unknown or unsupported value", {{"poDesigned", TPosition::poDesigned}});

// Every state the enum has is accepted, unlike the border style and position tables, which take
// only some of their enum's values.
constexpr auto kWindowStates = EnumTable<TWindowState>("unknown or unsupported value",
                                                       {{"wsNormal", TWindowState::wsNormal},
                                                        {"wsMinimized", TWindowState::wsMinimized},
                                                        {"wsMaximized", TWindowState::wsMaximized}});

constexpr auto kBorderIcons = EnumTable<TBorderIcon>("unknown border icon", {{"biSystemMenu", biSystemMenu},
                                                                             {"biMinimize", biMinimize},
                                                                             {"biMaximize", biMaximize},
                                                                             {"biHelp", biHelp}});

// This range matches the clamp ReadDescription applies to the screen's value, so the ratio between
// the two is never taken with a zero.
int PixelsPerInchValue(const TValue& v) { return IntInRange(v, 1, 10000, "pixels per inch"); }
int TextHeightValue(const TValue& v) { return IntInRange(v, 1, kMaxFontPixels, "the text height"); }

}  // namespace

// The class description is built once, on the first call, and the same object is returned after
// that.
const TClassInfo& TForm::StaticClass() {
  static const TClassInfo info{"TForm",
                               &TWinControl::StaticClass(),
                               {
                                   Property<&TControl::SetCaption, StringValue>("Caption"),
                                   // OldCreateOrder, BorderIcons and Position are
                                   // accepted and ignored: OnCreate always runs once
                                   // construction is complete, every window has the
                                   // system menu and both boxes, and a window always
                                   // opens at its stored place.
                                   Property<&TForm::SetOldCreateOrder, BooleanValue>("OldCreateOrder"),
                                   Property<&TForm::SetPixelsPerInch, PixelsPerInchValue>("PixelsPerInch"),
                                   Property<&TForm::SetTextHeight, TextHeightValue>("TextHeight"),
                                   Property<&TForm::SetBorderStyle, EnumValue<kBorderStyles>>("BorderStyle"),
                                   Property<&TForm::SetBorderIcons, SetValue<kBorderIcons>>("BorderIcons"),
                                   Property<&TForm::SetPosition, EnumValue<kPositions>>("Position"),
                                   Property<&TForm::SetWindowState, EnumValue<kWindowStates>>("WindowState"),
                                   Property<&TForm::SetAutoScroll, BooleanValue>("AutoScroll"),
                                   EventProperty<&TForm::OnCreate>("OnCreate"),
                               },
                               nullptr};
  return info;
}

// The font is told as well, so a font height read from the description is measured at the
// description's pixels per inch until ReadDescription moves the font to the screen's.
void TForm::SetPixelsPerInch(int ppi) {
  pixels_per_inch_ = ppi;
  Font().SetPixelsPerInch(ppi);
}

namespace {

// A function-local map is built on first use, so registrations made during the static
// initialisation of other files find it ready.
std::map<std::type_index, const TClassInfo*>& FormClasses() {
  static std::map<std::type_index, const TClassInfo*> classes;
  return classes;
}

}  // namespace

void forms_detail::RegisterFormClass(std::type_index type, const TClassInfo& info) {
  // A second registration for the same type replaces the first.
  FormClasses()[type] = &info;
  RegisterClass(info);
}

const TClassInfo& TForm::ClassType() const {
  // The lookup uses the object's dynamic type, so a derived form finds its own registered
  // description even when it is reached through a TForm reference.
  const auto it = FormClasses().find(std::type_index(typeid(*this)));
  return it == FormClasses().end() ? StaticClass() : *it->second;
}

void TForm::ReadStoredDescription() {
  // An empty resource means the program carries no description for this class, and the form keeps
  // its defaults.
  if (const auto description = FindResource(ClassName()); !description.empty()) {
    ReadDescription(description);
  }
}

TForm::TForm(TFormHost& host, TComponent* owner) : TCustomForm(owner), host_(host) {
  // A new form is hidden and 320 by 240 until a description gives its bounds.
  SetVisible(false);
  SetBounds(0, 0, 320, 240);
}

TForm::~TForm() {
  // These pointers are cleared before the host is told, so nothing reached during the teardown
  // follows them to controls that are going away.
  capture_ = nullptr;
  active_control_ = nullptr;
  host_.FormDestroyed(*this);
  if (window_ != 0) {
    host_.WindowDestroyed(*this);
    host_.Display().destroy_window(window_);
  }
  window_ = 0;
}

void TForm::ReadDescription(std::span<const unsigned char> description) {
  ReadComponent(*this, ParseDescription(description));
  // Shown here, the window uses the stored place and outer size, which scaling does not touch, and
  // it is mapped while the font is still being found.
  if (host_.ShowsWhenPlaced(*this)) Show();
  const int screen_ppi = std::clamp(host_.Display().pixels_per_inch(), 1, 10000);
  if (screen_ppi != pixels_per_inch_) {
    Font().SetPixelsPerInch(screen_ppi);
    // For example, a font height of 8 made at 96 pixels per inch becomes ScaleRound(8, 144, 96) =
    // 12 on a 144 pixels per inch screen.
    Font().SetHeight(ScaleRound(Font().Height(), screen_ppi, pixels_per_inch_));
  }
  const int measured = Font().TextHeight("0");
  if (measured != text_height_) {
    // With a measured height of 16 against a stored 13, each of the form's own controls gets
    // ScaleBy(16, 13). Nothing is scaled when the two are equal.
    for (TControl* c : Controls()) c->ScaleBy(measured, text_height_);
  }
}

void TForm::AfterConstruction() {
  if (OnCreate) OnCreate(this);
}

void TForm::SetAutoScroll(bool v) {
  auto_scroll_ = v;
  UpdateScrollBars();
}

void TForm::Show() {
  // Shown already, while it was being made.
  if (window_ != 0 && Visible()) return;
  platform::display& display = host_.Display();
  // Asked before the window exists: the host's answer may change with it.
  const bool main_form = host_.IsMainForm(*this) || host_.ShowsWhenPlaced(*this);
  if (window_ == 0) {
    platform::window_request request;
    request.outer = {Left(), Top(), Width(), Height()};
    request.title = Caption();
    request.class_name = host_.WindowClassName();
    request.owner = OwnerWindow();
    request.modal = IsModal();
    request.resizable = border_style_ == TFormBorderStyle::bsSizeable ||
                     border_style_ == TFormBorderStyle::bsSizeToolWin;
    request.icons = host_.Icons();
    request.background = ColorToRGB(Color(), host_.SystemColours());
    window_ = display.create_window(request);
    host_.WindowCreated(*this);
    const platform::rect client = display.client_rect(window_);
    // The client size comes from the display, not the requested outer size, because the window
    // manager's frame takes part of it. This also allocates the back buffer for the first time.
    Resized(client.width, client.height);
  }
  SetVisible(true);
  platform::show_command how = platform::show_command::normal;
  if (window_state_ == TWindowState::wsMaximized) how = platform::show_command::maximized;
  if (window_state_ == TWindowState::wsMinimized) how = platform::show_command::minimized_no_activate;
  // The environment's show command applies only to the main form's first showing, and only when it
  // asks for something other than normal. It then overrides the stored window state.
  if (main_form && !shown_before_) {
    const auto asked = display.startup_show_command();
    if (asked != platform::show_command::normal) how = asked;
  }
  shown_before_ = true;
  display.show_window(window_, how);
}

void TForm::Hide() {
  SetVisible(false);
  // Hiding destroys the window rather than unmapping it, so the next Show creates a fresh one.
  // shown_before_ stays set, so the startup command is not applied again.
  if (window_ != 0) {
    host_.WindowDestroyed(*this);
    host_.Display().destroy_window(window_);
    window_ = 0;
    active_ = false;
  }
}

void TForm::Close() {
  if (IsModal()) {
    // A modal form is only marked with mrCancel here; the window itself is left alone.
    modal_result_ = mrCancel;
  } else if (host_.IsMainForm(*this)) {
    host_.MainFormClosed();
  } else {
    Hide();
  }
}

TRect TForm::ViewRect() const {
  return {0, 0, client_width_ - (vbar_.Visible() ? TControlScrollBar::kSize : 0),
          client_height_ - (hbar_.Visible() ? TControlScrollBar::kSize : 0)};
}

void TForm::Resized(int width, int height) {
  // The size is clamped first, so a negative or oversized value from the display cannot reach the
  // buffer allocation.
  width = std::clamp(width, 0, platform::max_coordinate);
  height = std::clamp(height, 0, platform::max_coordinate);
  // An empty back buffer is reallocated even at an unchanged size; this covers the first Resized
  // from Show on a form whose stored client size already matches.
  if (width != client_width_ || height != client_height_ || back_.Empty()) {
    // The back buffer first: when it cannot be had, the form stays at the
    // size it has, and goes on drawing there.
    try {
      back_.SetSize(width, height, ColorToRGB(Color(), host_.SystemColours()));
    } catch (const std::bad_alloc&) {
      throw Exception("There is not enough memory to draw the window at " + std::to_string(width) +
                      " x " + std::to_string(height) + " pixels");
    }
    // The client size is updated only after the buffer has its new size. A thrown Exception leaves
    // both the buffer and the size as they were.
    client_width_ = width;
    client_height_ = height;
  }
  // The bars and a full repaint follow every resize, including one where the size did not change.
  UpdateScrollBars();
  InvalidateClient();
}

void TForm::UpdateScrollBars() {
  // The range is where the form's own controls end; what they hold does not
  // count.
  int range_x = 0;
  int range_y = 0;
  for (const TControl* c : Controls()) {
    if (!c->Visible()) continue;
    range_x = std::max(range_x, c->Left() + c->Width());
    range_y = std::max(range_y, c->Top() + c->Height());
  }
  const int w = client_width_;
  const int h = client_height_;
  const int sb = TControlScrollBar::kSize;
  // For example, take controls that end at x 190 and y 300 on a 200 by 150 client. Only the
  // vertical bar is needed at first. It then takes kSize pixels of width, so the horizontal bar
  // also appears when 200 - kSize < 190.
  bool show_h = auto_scroll_ && w < range_x;
  bool show_v = auto_scroll_ && h < range_y;
  // Each bar takes room from the other's direction.
  if (show_h && !show_v) show_v = auto_scroll_ && h - sb < range_y;
  if (show_v && !show_h) show_h = auto_scroll_ && w - sb < range_x;
  const int view_w = std::max(0, w - (show_v ? sb : 0));
  const int view_h = std::max(0, h - (show_h ? sb : 0));
  // The horizontal bar runs along the bottom with width view_w, and the vertical one down the
  // right with height view_h, leaving the corner square to PaintPending. Update reports whether
  // the position had to move, and a move repaints everything.
  const bool moved_h = hbar_.Update(show_h, range_x, view_w, {0, h - sb, view_w, h});
  const bool moved_v = vbar_.Update(show_v, range_y, view_h, {w - sb, 0, w, view_h});
  if (moved_h || moved_v) InvalidateClient();
}

void TForm::ControlBoundsChanged() { UpdateScrollBars(); }

void TForm::ControlVisibilityChanged(TControl* control) {
  // Only the form's own children set the scroll range, so changes deeper in the tree do not
  // recompute it.
  if (control->Parent() == this) UpdateScrollBars();
  if (active_control_ && !active_control_->CanFocus()) {
    TWinControl* lost = active_control_;
    // The field is cleared before FocusChanged runs, so the control being told sees that the form
    // has no focused control.
    active_control_ = nullptr;
    lost->FocusChanged(false);
  }
}

void TForm::ControlDestroyed(TControl* control) {
  // The form drops any pointer it keeps to a control that is going away.
  if (active_control_ == control) active_control_ = nullptr;
  if (capture_ == control) capture_ = nullptr;
}

void TForm::InvalidateRect(const TRect& r) {
  // Damage gathers as one bounding rectangle clipped to the client area. For example, {0,0,10,10}
  // and {50,50,60,60} become {0,0,60,60}.
  damage_ = damage_.Union(r.Intersect({0, 0, client_width_, client_height_}));
}

void TForm::InvalidateClient() { InvalidateRect({0, 0, client_width_, client_height_}); }

void TForm::ScrollTo(TControlScrollBar& bar, int position) {
  // The position is left to the bar to limit. A repaint follows only when it actually changed.
  if (bar.SetPosition(position)) InvalidateClient();
}

void TForm::Paint(TCanvas& canvas) { canvas.FillRect({0, 0, Width(), Height()}, Color()); }

void TForm::PaintControl(TCanvas& canvas, TControl& control, const TRect& clip,
                         std::exception_ptr& failure) {
  if (!control.Visible()) return;
  int ox = 0;
  int oy = 0;
  control.OriginInForm(ox, oy);
  // A control's area is narrowed by its parent's area, so a child never draws outside its
  // container or the view.
  const TRect area = Bounds(ox, oy, control.Width(), control.Height()).Intersect(clip);
  if (area.IsEmpty()) return;
  // The canvas's origin is the form's here; the control draws from its own
  // top-left corner, and its children are painted once it is back.
  try {
    // The clip and the origin are restored when the scope ends, before the children are painted
    // from the form's origin.
    TClipScope scope(canvas, area, ox, oy);
    control.Paint(canvas);
  } catch (...) {
    // Paint the rest; the first failure is reported once the frame is out.
    if (!failure) failure = std::current_exception();
  }
  if (auto* win = dynamic_cast<TWinControl*>(&control)) {
    // Children are painted after their container, so they land on top of it. A child is still
    // painted when its container's Paint threw.
    for (TControl* child : win->Controls()) PaintControl(canvas, *child, area, failure);
  }
}

void TForm::PaintPending() {
  if (window_ == 0) {
    // Without a window there is nowhere to present, so pending damage and exposure are dropped.
    damage_ = exposed_ = {};
    return;
  }
  const TRect damage = damage_;
  // The damage is taken and cleared before painting, so anything invalidated while painting waits
  // for the next frame.
  damage_ = {};
  std::exception_ptr failure;
  if (!damage.IsEmpty()) {
    TCanvas canvas(back_, host_.SystemColours());
    canvas.SetClip(damage);
    canvas.FillRect({0, 0, client_width_, client_height_}, Color());
    // Controls are clipped to the view so they never draw over the scroll bars.
    const TRect view = ViewRect().Intersect(damage);
    for (TControl* child : Controls()) PaintControl(canvas, *child, view, failure);
    hbar_.Paint(canvas);
    vbar_.Paint(canvas);
    if (hbar_.Visible() && vbar_.Visible()) {
      TClassicPainter(canvas).ScrollCorner({client_width_ - TControlScrollBar::kSize,
                                            client_height_ - TControlScrollBar::kSize,
                                            client_width_, client_height_});
    }
  }
  // Exposed areas are presented from the back buffer as it stands; they need no repaint of their
  // own.
  const TRect out = damage.Union(exposed_);
  exposed_ = {};
  if (!out.IsEmpty()) {
    platform::pixels_view view{back_.Data(), back_.Width(), back_.Height(), back_.Width()};
    host_.Display().present(window_, view, {out.Left, out.Top, out.Width(), out.Height()});
  }
  // The first paint failure is rethrown only after the frame has been presented.
  if (failure) std::rethrow_exception(failure);
}
