// Conversions from stored values that several classes' properties share.
#pragma once

#include "gui/description.h"
#include "gui/exceptions.h"
#include "gui/graphics.h"

#include <string>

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

// Positions and sizes in pixels stay within this, so that edges and scaled
// edges never overflow.
constexpr int kMaxCoordinate = 1 << 24;

inline int NonNegative(const TValue& v) {
  const int n = v.AsInt();
  if (n < 0) throw EReadError("expected a size of 0 or more, found " + v.Describe());
  if (n > kMaxCoordinate) throw EReadError("the size " + v.Describe() + " is too large");
  return n;
}

inline int Coordinate(const TValue& v) {
  const int n = v.AsInt();
  if (n < -kMaxCoordinate || n > kMaxCoordinate) {
    throw EReadError("the position " + v.Describe() + " is too far out");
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
