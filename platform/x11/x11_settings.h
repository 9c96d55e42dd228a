// What the user's environment asks of the program: the pixel density from
// the X resources, and how to show the main window from NUBREL_SHOW_COMMAND.
#pragma once

#include "platform/display.h"

namespace platform::x11 {

// Xft.dpi from an X resource string (the root window's RESOURCE_MANAGER),
// found as Xrm would find it and rounded to whole pixels per inch; 96 when
// the string is null, has no Xft.dpi, or its value is not a number from 48
// to 480. Reads the string once and allocates nothing.
int pixels_per_inch_from_resources(const char* resources);

// NUBREL_SHOW_COMMAND's value (null when unset): "normal", "maximized" or
// "minimized", in any case. Anything else is taken as normal: a mistyped
// value should not keep the window from showing.
show_command show_command_from_name(const char* name);

}  // namespace platform::x11
