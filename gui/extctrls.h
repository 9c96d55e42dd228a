// TPanel, a bevelled frame for other controls, and TImage, a control that
// shows a picture.
#pragma once

#include <memory>

#include "gui/controls.h"
#include "gui/picture.h"

enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner);

  static const TClassInfo& StaticClass();
  const TClassInfo& ClassType() const override { return StaticClass(); }

  TBevelCut BevelOuter() const { return bevel_outer_; }
  void SetBevelOuter(TBevelCut v) { bevel_outer_ = v; Invalidate(); }
  TBevelCut BevelInner() const { return bevel_inner_; }
  void SetBevelInner(TBevelCut v) { bevel_inner_ = v; Invalidate(); }
  int BevelWidth() const { return bevel_width_; }
  void SetBevelWidth(int v) { bevel_width_ = v; Invalidate(); }
  int BorderWidth() const { return border_width_; }
  void SetBorderWidth(int v) { border_width_ = v; Invalidate(); }

  // Fills with Color inside the bevels: highlight on the top and left,
  // shadow on the bottom and right for a raised cut.
  void Paint(TCanvas& canvas) override;

  // A panel is named by what it shows: its caption; without one, the name
  // of its topmost visible child; with none visible, its hint. Whenever a
  // child is set visible, the panel announces its name, so that every
  // showing is heard, even of the picture it already showed.
  platform::a11y::role AccessibleRole() const override { return platform::a11y::role::panel; }
  std::string AccessibleName() const override;
  std::string AccessibleDescription() const override { return {}; }
  void ChildShown(TControl* control) override;
  bool TakeAnnouncement(std::string& text) override;

 private:
  bool announce_ = false;
  TBevelCut bevel_outer_ = TBevelCut::bvRaised;
  TBevelCut bevel_inner_ = TBevelCut::bvNone;
  int bevel_width_ = 1;
  int border_width_ = 0;
};

class TImage : public TGraphicControl {
 public:
  explicit TImage(TComponent* owner);

  static const TClassInfo& StaticClass();
  const TClassInfo& ClassType() const override { return StaticClass(); }

  TPicture& Picture() { return *picture_; }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool v) { stretch_ = v; Invalidate(); }
  bool Center() const { return center_; }
  void SetCenter(bool v) { center_ = v; Invalidate(); }
  bool Proportional() const { return proportional_; }
  void SetProportional(bool v) { proportional_ = v; Invalidate(); }
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v) { transparent_ = v; Invalidate(); }
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool v);

  // The picture at natural size from the top-left corner (or centred, or
  // stretched, as the flags say); nothing where there is no picture.
  void Paint(TCanvas& canvas) override;

  // An image is named by its hint ("Выпало 3").
  platform::a11y::role AccessibleRole() const override { return platform::a11y::role::image; }
  std::string AccessibleName() const override { return Hint(); }
  std::string AccessibleDescription() const override { return {}; }

 private:
  void PictureChanged();

  std::unique_ptr<TPicture> picture_;
  bool stretch_ = false;
  bool center_ = false;
  bool proportional_ = false;
  bool transparent_ = false;
  bool auto_size_ = false;
};
