// A form's scroll bar: the range it scrolls over, its position, and the
// classic bar drawn and worked by the mouse (arrows, track, thumb).
#pragma once

#include "gui/graphics.h"

class TControlScrollBar {
 public:
  enum class Kind { Horizontal, Vertical };
  static constexpr int kSize = 16;       // thickness of the bar
  static constexpr int kIncrement = 8;   // pixels per arrow click or wheel notch
  static constexpr int kMinThumb = 8;

  explicit TControlScrollBar(Kind kind) : kind_(kind) {}

  Kind GetKind() const { return kind_; }
  bool Visible() const { return visible_; }
  int Range() const { return range_; }
  int Page() const { return page_; }
  int Position() const { return position_; }
  int MaxPosition() const { return range_ > page_ ? range_ - page_ : 0; }

  // Sets what the bar shows; returns true when the position had to move.
  bool Update(bool visible, int range, int page, TRect bar);
  // Returns true when the position changed.
  bool SetPosition(int position);
  const TRect& BarRect() const { return bar_; }

  void Paint(TCanvas& canvas) const;

  // Mouse on the bar, in the form's client coordinates; each returns true
  // when the position changed.
  bool MouseDown(int x, int y);
  bool MouseMove(int x, int y);
  void MouseUp();
  bool Tracking() const { return dragging_; }

 private:
  struct Layout {
    TRect less_arrow, more_arrow, track, thumb;
    bool has_thumb = false;
  };
  Layout ComputeLayout() const;
  int Along(int x, int y) const { return kind_ == Kind::Horizontal ? x : y; }

  Kind kind_;
  bool visible_ = false;
  int range_ = 0;
  int page_ = 0;
  int position_ = 0;
  TRect bar_;
  bool dragging_ = false;
  int drag_offset_ = 0;
};
