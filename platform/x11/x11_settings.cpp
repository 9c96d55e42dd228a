// Reading Xft.dpi from X resources and the show command from its name.
#include "platform/x11/x11_settings.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <strings.h>

#include <cmath>
#include <cstdlib>

namespace platform::x11 {

int pixels_per_inch_from_resources(const char* resources) {
  constexpr int fallback = 96;
  if (resources == nullptr) return fallback;
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(resources);
  if (db == nullptr) return fallback;
  int ppi = fallback;
  char* type = nullptr;
  XrmValue value{};
  if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
    char* end = nullptr;
    const double v = std::strtod(value.addr, &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    // A density beyond any screen's is a typo, not a request.
    if (end != value.addr && end && *end == '\0' && std::isfinite(v) && v >= 1 && v <= 10000) {
      ppi = static_cast<int>(std::lround(v));
    }
  }
  XrmDestroyDatabase(db);
  return ppi;
}

show_command show_command_from_name(const char* name) {
  if (name == nullptr) return show_command::normal;
  if (strcasecmp(name, "maximized") == 0) return show_command::maximized;
  if (strcasecmp(name, "minimized") == 0) return show_command::minimized_no_activate;
  return show_command::normal;
}

}  // namespace platform::x11
