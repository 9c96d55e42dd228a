// The message box: a small modal form of our own controls with the stop
// icon, the text and one OK button.
#pragma once

#include <string>

#include "gui/forms.h"

class TButton;

class TMessageForm : public TForm {
 public:
  // `owner_window` is the window the box belongs to (0 for none).
  TMessageForm(TFormHost& host, TComponent* owner, const std::string& text, const std::string& caption,
               platform::window_id owner_window, const TRect& owner_bounds);

  TButton& OkButton() { return *ok_; }
  const std::string& Text() const { return text_; }

 protected:
  platform::window_id OwnerWindow() const override { return owner_window_; }
  bool IsModal() const override { return true; }
  // Escape dismisses the box as its close button does.
  bool DialogKey(platform::key key, unsigned modifiers) override;

 private:
  platform::window_id owner_window_;
  std::string text_;
  TButton* ok_ = nullptr;
};
