// Conversions from stored values that several classes' properties share,
// and the one table type every published enumeration and set is read by.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "gui/colors.h"
#include "gui/description.h"
#include "gui/exceptions.h"
#include "platform/display.h"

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

// The stored names of an enumeration's values, or of a set's elements.
// `unknown` begins the error for a name the table does not hold ("unknown
// bevel bvDeep"); `expected_set` says what a set property expected when it
// is given something else ("expected a set, found 3").
template <class E>
struct TEnumEntry {
  std::string_view name;
  E value;
};

template <class E, std::size_t N>
struct TEnumTable {
  const char* unknown;
  const char* expected_set;
  TEnumEntry<E> entries[N];

  E Find(const std::string& name) const {
    for (const TEnumEntry<E>& e : entries) {
      if (e.name == name) return e.value;
    }
    throw EReadError(std::string(unknown) + " " + name);
  }
};

// A table of `E`'s stored names: EnumTable<TBevelCut>("unknown bevel",
// {{"bvNone", TBevelCut::bvNone}, ...}).
template <class E, std::size_t N>
constexpr TEnumTable<E, N> EnumTable(const char* unknown,
                                     const TEnumEntry<E> (&entries)[N],
                                     const char* expected_set = "a set") {
  TEnumTable<E, N> table{unknown, expected_set, {}};
  for (std::size_t i = 0; i < N; ++i) table.entries[i] = entries[i];
  return table;
}

// An enumeration stored by one of its names.
template <const auto& Table>
auto EnumValue(const TValue& v) {
  return Table.Find(v.AsIdentifier());
}

// A set stored as its elements' names ("[biSystemMenu, biMinimize]"): the
// elements' flags or'd together.
template <const auto& Table>
unsigned SetValue(const TValue& v) {
  if (v.kind != TValue::Kind::Set) {
    throw EReadError(std::string("expected ") + Table.expected_set + ", found " + v.Describe());
  }
  unsigned flags = 0;
  for (const std::string& name : v.set) flags |= static_cast<unsigned>(Table.Find(name));
  return flags;
}
