// The main window: one button, a raised panel and the six face controls
// stacked inside it. Its layout lives in Form1.form; what it publishes to
// that description, in Form1_published.cpp.
#pragma once

#include "gui/extctrls.h"
#include "gui/forms.h"
#include "gui/stdctrls.h"

class TForm1 : public TForm {
 public:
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

  using TForm::TForm;

 private:
  int RollDie();
};

extern TForm1* Form1;
