// Conversions from stored values that several classes' properties share.
#pragma once

#include "gui/description.h"
#include "gui/exceptions.h"
#include "gui/graphics.h"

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

inline int NonNegative(const TValue& v) {
  const int n = v.AsInt();
  if (n < 0) throw EReadError("expected a size of 0 or more, found " + v.Describe());
  return n;
}
