// What a form needs of the program around it: the display its window lives
// on and the few services of the application object. A form is created with
// its host and reaches nothing else; TApplication hosts the program's forms.
#pragma once

#include <string>
#include <vector>

#include "platform/display.h"

class TForm;

class TFormHost {
 public:
  virtual platform::display& Display() = 0;
  // The class name every window of the program carries ("Nubrel").
  virtual std::string WindowClassName() const = 0;
  virtual const std::vector<platform::icon_image>& Icons() const = 0;
  // The system's colours the forms draw with, as the display last gave them.
  virtual const platform::colour_scheme& SystemColours() const = 0;
  // The main form's first showing follows the environment's show command,
  // and closing it ends the program.
  virtual bool IsMainForm(const TForm& form) const = 0;
  virtual void MainFormClosed() = 0;
  // Whether `form`, whose description is being read, shows its window as
  // soon as the window's place and outer size are read (they are never
  // scaled), before its font is measured: so the program's first window,
  // its main form to be, is framed and mapped while the font is found.
  virtual bool ShowsWhenPlaced(const TForm& form) const {
    (void)form;
    return false;
  }

  // A form's window came or went; the host routes the display's events to
  // the forms by window.
  virtual void WindowCreated(TForm& form) = 0;
  virtual void WindowDestroyed(TForm& form) = 0;
  // The form is being destroyed: the host lets go of it.
  virtual void FormDestroyed(TForm& form) = 0;

 protected:
  ~TFormHost() = default;
};
