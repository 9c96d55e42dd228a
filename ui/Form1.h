// The main window: one button, a raised panel and the six face controls
// stacked inside it. Its layout lives in Form1.form.
#pragma once

#include "gui/extctrls.h"
#include "gui/forms.h"
#include "gui/stdctrls.h"

class TForm1 : public TForm {
 public:
  // Published: the stored description binds these by name.
  TButton* btn1 = nullptr;
  TPanel* pnl1 = nullptr;
  TImage* img1 = nullptr;
  TImage* img2 = nullptr;
  TImage* img3 = nullptr;
  TImage* img4 = nullptr;
  TImage* img5 = nullptr;
  TImage* img6 = nullptr;
  void FormCreate(TObject* Sender);
  void btn1Click(TObject* Sender);

  // Reads the stored description into the new window.
  explicit TForm1(TComponent* Owner);
  static const TClassInfo& StaticClass();
  const TClassInfo& ClassType() const override { return StaticClass(); }

 private:
  int RollDie();
};

extern TForm1* Form1;
