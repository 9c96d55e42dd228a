// Colours: plain 0x00RRGGBB values and the system's named colours, as stored
// descriptions and controls name them. The system colours' values are the
// display's (platform::colour_scheme), looked up when drawing.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/system_colours.h"

// A plain colour is 0x00RRGGBB; a system colour sets the top bit and names
// one of the scheme's entries in its low byte.
using TColor = std::uint32_t;

constexpr TColor kSystemColorFlag = 0x80000000u;
constexpr TColor clScrollBar = kSystemColorFlag | platform::colour_scroll_bar;
constexpr TColor clWindow = kSystemColorFlag | platform::colour_window;
constexpr TColor clWindowText = kSystemColorFlag | platform::colour_window_text;
constexpr TColor clHighlight = kSystemColorFlag | platform::colour_highlight;
constexpr TColor clHighlightText = kSystemColorFlag | platform::colour_highlight_text;
constexpr TColor clBtnFace = kSystemColorFlag | platform::colour_button_face;
constexpr TColor clBtnShadow = kSystemColorFlag | platform::colour_button_shadow;
constexpr TColor clBtnText = kSystemColorFlag | platform::colour_button_text;
constexpr TColor clBtnHighlight = kSystemColorFlag | platform::colour_button_highlight;
constexpr TColor cl3DDkShadow = kSystemColorFlag | platform::colour_dark_shadow_3d;
constexpr TColor cl3DLight = kSystemColorFlag | platform::colour_light_3d;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0xFF0000;
constexpr TColor clMaroon = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;

// The classic scheme, for drawing where no display gives one.
const platform::colour_scheme& ClassicColorScheme();
// The pixel value of a colour, system colours taken from `scheme`.
std::uint32_t ColorToRGB(TColor color, const platform::colour_scheme& scheme = ClassicColorScheme());
// The colour a description names ("clBtnFace"); false when it names none.
bool IdentToColor(std::string_view name, TColor& color);
