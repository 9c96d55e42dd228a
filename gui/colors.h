// Colours: plain 0x00RRGGBB values and the system's named colours of the
// classic scheme, as stored descriptions and controls name them.
#pragma once

#include <cstdint>
#include <string_view>

// A plain colour is 0x00RRGGBB; a system colour sets the top bit and names
// one of the classic scheme's entries in its low byte.
using TColor = std::uint32_t;

constexpr TColor kSystemColorFlag = 0x80000000u;
constexpr TColor clScrollBar = kSystemColorFlag | 0;
constexpr TColor clWindow = kSystemColorFlag | 5;
constexpr TColor clWindowText = kSystemColorFlag | 8;
constexpr TColor clHighlight = kSystemColorFlag | 13;
constexpr TColor clHighlightText = kSystemColorFlag | 14;
constexpr TColor clBtnFace = kSystemColorFlag | 15;
constexpr TColor clBtnShadow = kSystemColorFlag | 16;
constexpr TColor clBtnText = kSystemColorFlag | 18;
constexpr TColor clBtnHighlight = kSystemColorFlag | 20;
constexpr TColor cl3DDkShadow = kSystemColorFlag | 21;
constexpr TColor cl3DLight = kSystemColorFlag | 22;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0xFF0000;
constexpr TColor clMaroon = 0x800000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;

// The pixel value of a colour, system colours taken from the classic scheme.
std::uint32_t ColorToRGB(TColor color);
// The colour a description names ("clBtnFace"); false when it names none.
bool IdentToColor(std::string_view name, TColor& color);
