// Nubrel's entry point: initialise the application, create the main window
// from its stored description, run until the window is closed.
#include "gui/application.h"
#include "ui/Form1.h"

int main() {
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}
