// Conversions from stored values that several classes' properties share.
#pragma once

#include "gui/description.h"
#include "gui/exceptions.h"
#include "gui/colors.h"
#include "platform/display.h"

#include <string>

inline bool BooleanValue(const TValue& v) { return v.AsBoolean(); }
inline const std::string& StringValue(const TValue& v) { return v.AsString(); }

// A plain colour 0 .. 0xFFFFFF, or a colour's name ("clBtnFace").
inline TColor ColorValue(const TValue& v) {
  if (v.kind == TValue::Kind::Integer) {
    const auto n = v.AsInteger();
    if (n < 0 || n > 0xFFFFFF) throw EReadError("the colour " + v.Describe() + " is out of range");
    return static_cast<TColor>(n);
  }
  TColor c = 0;
  if (!IdentToColor(v.AsIdentifier(), c)) throw EReadError("unknown colour " + v.text);
  return c;
}

// A stored size or position: what the platform can show, no more. A size
// over the limit would make a window or a buffer larger than the window
// system can address.
inline int NonNegative(const TValue& v) {
  const int n = v.AsInt();
  if (n < 0) throw EReadError("expected a size of 0 or more, found " + v.Describe());
  if (n > platform::max_coordinate) {
    throw EReadError("the size " + v.Describe() + " is larger than a window can be (" +
                     std::to_string(platform::max_coordinate) + ")");
  }
  return n;
}

inline int Coordinate(const TValue& v) {
  const int n = v.AsInt();
  if (n < -platform::max_coordinate || n > platform::max_coordinate) {
    throw EReadError("the position " + v.Describe() + " is farther out than a window can be (" +
                     std::to_string(platform::max_coordinate) + ")");
  }
  return n;
}

// A whole number from `low` to `high`, both included.
inline int IntInRange(const TValue& v, int low, int high, const char* what) {
  const int n = v.AsInt();
  if (n < low || n > high) {
    throw EReadError(std::string(what) + " must be from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", not " + v.Describe());
  }
  return n;
}
