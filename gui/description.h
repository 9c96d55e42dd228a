// The text form of a stored window description, parsed into a tree of
// objects with their property assignments, before anything is created:
//
//   Form1: TForm1 {
//     Caption = "Nubrel"      # strings in double quotes, UTF-8
//     Left = 245              # integers
//     Visible = False         # identifiers: True/False, colours, handlers
//     Font.Style = []         # sets of identifiers
//     Picture.Data = <0A54>   # binary data in hexadecimal
//     btn1: TButton { ... }   # owned objects, in creation order
//   }
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TValue {
  enum class Kind { Integer, String, Identifier, Set, Binary };
  Kind kind = Kind::Integer;
  std::int64_t integer = 0;
  std::string text;               // String and Identifier
  std::vector<std::string> set;   // Set
  std::vector<std::uint8_t> bytes;  // Binary

  // What the value looks like in the description, for error messages.
  std::string Describe() const;

  // Conversions for property setters; each throws EReadError saying what was
  // expected and what was found.
  std::int64_t AsInteger() const;
  int AsInt() const;  // also checks the int range
  bool AsBoolean() const;
  const std::string& AsString() const;
  const std::string& AsIdentifier() const;
};

struct TPropertyAssignment {
  std::string path;  // "Left", "Font.Height"
  TValue value;
  int line = 0;
};

struct TObjectDescription {
  std::string name;
  std::string class_name;
  int line = 0;
  std::vector<TPropertyAssignment> properties;
  std::vector<TObjectDescription> children;
};

// Parses a whole description; throws EReadError naming the line and, where
// one is open, the object.
TObjectDescription ParseDescription(std::string_view text);
TObjectDescription ParseDescription(std::span<const unsigned char> bytes);
