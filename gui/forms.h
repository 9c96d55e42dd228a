// TForm: a top-level window with its controls. It scales itself to the
// screen when created, scrolls its controls when the window is too small for
// them, moves the keyboard focus, and paints everything into a back buffer
// that it presents to the display.
#pragma once

#include <exception>
#include <span>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

#include "gui/controls.h"
#include "gui/form_host.h"
#include "gui/scroll_bar.h"

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum class TPosition { poDesigned, poDefault, poScreenCenter, poMainFormCenter, poOwnerFormCenter };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };

constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;

class TForm : public TCustomForm {
 public:
  // `host` gives the form its display and outlives it.
  TForm(TFormHost& host, TComponent* owner);
  ~TForm() override;

  static const TClassInfo& StaticClass();
  // The description registered for the form's class (RegisterFormClass);
  // a form of a class that registered none is a TForm.
  const TClassInfo& ClassType() const override;

  // Reads the form's stored description into it, then scales it to the
  // screen: the font to the screen's pixels per inch, then every control by
  // the measured text height over the stored one. When the host asks, the
  // window is shown in between, once its place and size are read.
  void ReadDescription(std::span<const unsigned char> description);
  // Reads the description the program carries under the form's class name,
  // when it carries one.
  void ReadStoredDescription();
  // Runs OnCreate once construction is complete.
  virtual void AfterConstruction();

  TNotifyEvent OnCreate;

  // Stored settings.
  bool OldCreateOrder() const { return old_create_order_; }
  void SetOldCreateOrder(bool v) { old_create_order_ = v; }
  // The pixels per inch and the text height the description was made at.
  int PixelsPerInch() const { return pixels_per_inch_; }
  void SetPixelsPerInch(int ppi);
  int TextHeight() const { return text_height_; }
  void SetTextHeight(int height) { text_height_ = height; }
  TFormBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TFormBorderStyle v) { border_style_ = v; }
  unsigned BorderIcons() const { return border_icons_; }
  void SetBorderIcons(unsigned icons) { border_icons_ = icons; }
  TPosition Position() const { return position_; }
  void SetPosition(TPosition v) { position_ = v; }
  TWindowState WindowState() const { return window_state_; }
  void SetWindowState(TWindowState v) { window_state_ = v; }
  bool AutoScroll() const { return auto_scroll_; }
  void SetAutoScroll(bool v);

  // The window. Showing a form that is shown already does nothing.
  void Show();
  void Hide();
  bool HasWindow() const { return window_ != 0; }
  platform::window_id Window() const { return window_; }
  TFormHost& Host() const { return host_; }
  bool Active() const override { return active_; }
  int ClientWidth() const { return client_width_; }
  int ClientHeight() const { return client_height_; }
  TRect ViewRect() const override;
  const TControlScrollBar& HorzScrollBar() const { return hbar_; }
  const TControlScrollBar& VertScrollBar() const { return vbar_; }
  int ScrollX() const override { return hbar_.Position(); }
  int ScrollY() const override { return vbar_.Position(); }
  const TBitmap& BackBuffer() const { return back_; }

  TWinControl* ActiveControl() const override { return active_control_; }
  void SetActiveControl(TWinControl* control) override;
  // Focus to the next (or previous) control in tab order; with `tab_stops`
  // only tab stops count, otherwise only siblings of the focused control.
  void SelectNext(bool forward, bool tab_stops);
  void SelectFirst();

  int ModalResult() const { return modal_result_; }
  void SetModalResult(int r) { modal_result_ = r; }
  // The user asked to close the window.
  virtual void Close();

  // One event from the display for this form's window.
  void HandleEvent(const platform::event& e);
  // Whether the form has anything to paint or present.
  bool NeedsPaint() const { return !damage_.IsEmpty() || !exposed_.IsEmpty(); }
  // Paints the damaged area and presents it with whatever was exposed.
  void PaintPending();

  void InvalidateRect(const TRect& client_rect) override;
  void InvalidateClient() override;
  void ControlBoundsChanged() override;
  void ControlVisibilityChanged(TControl* control) override;
  void ControlDestroyed(TControl* control) override;

  void Paint(TCanvas& canvas) override;

  // A main window is a frame, a modal one a dialog; both are named by their
  // caption.
  platform::a11y::role AccessibleRole() const override {
    return IsModal() ? platform::a11y::role::dialog : platform::a11y::role::frame;
  }

 protected:
  // The window a dialog belongs to; none for a main window.
  virtual platform::window_id OwnerWindow() const { return 0; }
  virtual bool IsModal() const { return false; }
  // Keys the focused control did not use.
  virtual bool DialogKey(platform::key key, unsigned modifiers);

 private:
  void Resized(int width, int height);
  void UpdateScrollBars();
  void PaintControl(TCanvas& canvas, TControl& control, const TRect& clip,
                    std::exception_ptr& failure);
  TControl* ControlAt(TWinControl& parent, int x, int y);
  void ScrollTo(TControlScrollBar& bar, int position);
  // A mouse event in `control`'s own coordinates.
  void SendMouse(TControl& control, const platform::event& e);

  TFormHost& host_;
  bool old_create_order_ = false;
  int pixels_per_inch_ = 96;
  int text_height_ = 13;
  TFormBorderStyle border_style_ = TFormBorderStyle::bsSizeable;
  unsigned border_icons_ = biSystemMenu | biMinimize | biMaximize;
  TPosition position_ = TPosition::poDesigned;
  TWindowState window_state_ = TWindowState::wsNormal;
  bool auto_scroll_ = true;

  platform::window_id window_ = 0;
  bool shown_before_ = false;  // the environment's show command is for the first showing
  bool active_ = false;
  int client_width_ = 0;
  int client_height_ = 0;
  TBitmap back_;
  TRect damage_;
  TRect exposed_;
  TControlScrollBar hbar_{TControlScrollBar::Kind::Horizontal};
  TControlScrollBar vbar_{TControlScrollBar::Kind::Vertical};
  TControlScrollBar* bar_tracking_ = nullptr;

  TWinControl* active_control_ = nullptr;
  TControl* capture_ = nullptr;  // gets the mouse while a button is held
  platform::mouse_button capture_button_ = platform::mouse_button::left;
  int modal_result_ = mrNone;
};

namespace forms_detail {
void RegisterFormClass(std::type_index type, const TClassInfo& info);
}

// How a form class publishes itself: `info` (its component fields and
// event handlers, by name) becomes the class description of every form of
// class F, and its name a class the reader knows.
template <class F>
void RegisterFormClass(const TClassInfo& info) {
  static_assert(std::is_base_of_v<TForm, F>, "a form class derives from TForm");
  forms_detail::RegisterFormClass(std::type_index(typeid(F)), info);
}
