// The main window's logic: no face at start, and each press of the button
// shows exactly the face that was rolled.
#include "ui/Form1.h"

#include "dice/random.h"

int TForm1::RollDie() {
  ReseedFromClock();
  return static_cast<int>(RandomBelow(6)) + 1;
}

void TForm1::FormCreate(TObject*) {
  img1->SetVisible(false);
  img2->SetVisible(false);
  img3->SetVisible(false);
  img4->SetVisible(false);
  img5->SetVisible(false);
  img6->SetVisible(false);
}

void TForm1::btn1Click(TObject*) {
  const int r = RollDie();
  img1->SetVisible(r == 1);
  img2->SetVisible(r == 2);
  img3->SetVisible(r == 3);
  img4->SetVisible(r == 4);
  img5->SetVisible(r == 5);
  img6->SetVisible(r == 6);
}
