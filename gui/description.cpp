// A small recursive-descent parser for stored window descriptions.
#include "gui/description.h"

#include <array>
#include <charconv>
#include <limits>

#include "gui/exceptions.h"

namespace {

bool IsIdentStart(char c) {
  // ASCII letters and underscore only; digits may follow but not start.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
// The value of each hexadecimal digit, -1 for every other character.
constexpr std::array<signed char, 256> kHexDigits = [] {
  // The table is filled at compile time.
  std::array<signed char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    t[c] = c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  }
  return t;
}();

// The cast to unsigned char keeps bytes above 127 from giving a negative index.
int HexDigit(char c) { return kHexDigits[static_cast<unsigned char>(c)]; }

// Objects nest no deeper than this; a deeper text is refused, not recursed into.
constexpr int kMaxDepth = 32;

// Reads forward from pos_ through text_, counting lines into line_ for errors. Every failure
// throws EReadError with the current object path, property and line. text_ is only viewed, so the
// text must outlive the parser.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  TObjectDescription Document() {
    SkipBlank();
    TObjectDescription root = Object("", 0);
    SkipBlank();
    // Exactly one top-level object is accepted; only blanks and comments may follow it.
    if (!AtEnd()) Fail(std::string(), "unexpected text after the last closing brace");
    return root;
  }

 private:
  // Where in the description the parser is: an object's path and, inside
  // a property's value, the property.
  struct Place {
    // Implicit, so an object path string can be passed wherever a Place is expected.
    Place(const std::string& object_path, std::string property_path = {})
        : object(object_path), property(std::move(property_path)) {}
    std::string object;
    std::string property;
  };

  [[noreturn]] void Fail(const Place& where, const std::string& what) const {
    throw EReadError(what, where.object, where.property, line_);
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

  // A '#' comment stops at its newline, which the next pass then counts.
  void SkipBlank() {
    while (!AtEnd()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '#') {
        while (!AtEnd() && text_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  std::string Identifier(const Place& where, const char* what) {
    SkipBlank();
    if (!IsIdentStart(Peek())) Fail(where, std::string("expected ") + what + Found());
    const std::size_t start = pos_;
    while (!AtEnd() && IsIdentChar(text_[pos_])) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  std::string Found() const {
    if (AtEnd()) return ", found the end of the text";
    // Shows up to 12 characters of what follows, cut at the first newline.
    std::string shown(text_.substr(pos_, 12));
    if (const auto nl = shown.find('\n'); nl != std::string::npos) shown.resize(nl);
    return ", found \"" + shown + "\"";
  }

  void Expect(char c, const Place& where, const char* what) {
    SkipBlank();
    if (Peek() != c) Fail(where, std::string("expected ") + what + Found());
    ++pos_;
  }

  TObjectDescription Object(const std::string& parent_path, int depth) {
    // The root has depth 0, so the 33rd nested level is the last accepted; deeper text fails
    // before recursing.
    if (depth > kMaxDepth) Fail(parent_path, "objects are nested too deeply");
    TObjectDescription object;
    object.line = line_;
    object.name = Identifier(parent_path, "an object name");
    // Paths are dotted from the root down, for example Form1.Panel1.Button1.
    const std::string path = parent_path.empty() ? object.name : parent_path + "." + object.name;
    Expect(':', path, "':' and a class name after the object name");
    object.class_name = Identifier(path, "a class name");
    Expect('{', path, "'{' after the class name");
    for (;;) {
      SkipBlank();
      if (AtEnd()) Fail(path, "the text ends before the closing brace of " + object.name);
      if (Peek() == '}') {
        ++pos_;
        return object;
      }
      const int line = line_;
      const std::size_t start = pos_;
      std::string name = Identifier(path, "a property or an object");
      SkipBlank();
      // A ':' after the name means a child object. The position and line are rewound so the child
      // reads its own name and records the line it starts on.
      if (Peek() == ':') {
        pos_ = start;  // the object reads its own name
        line_ = line;
        object.children.push_back(Object(path, depth + 1));
        continue;
      }
      // Joins dotted property names such as Font.Name into one name.
      while (Peek() == '.') {
        ++pos_;
        name += "." + Identifier(path, "a property name after '.'");
      }
      Expect('=', Place(path, name), "'='");
      // The assignment records the line its name started on, not the line its value ended on.
      TPropertyAssignment assignment{name, Value(Place(path, name)), line};
      object.properties.push_back(std::move(assignment));
    }
  }

  TValue Value(const Place& where) {
    SkipBlank();
    TValue v;
    const char c = Peek();
    if (c == '-' || (c >= '0' && c <= '9')) {
      v.kind = TValue::Kind::Integer;
      const std::size_t start = pos_;
      // A lone '-', or digits too large for the 64-bit value, makes from_chars fail. The position
      // is reset so the message shows the number.
      if (c == '-') ++pos_;
      while (!AtEnd() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      const auto* first = text_.data() + start;
      const auto* last = text_.data() + pos_;
      const auto [ptr, ec] = std::from_chars(first, last, v.integer);
      if (ec != std::errc() || ptr != last) {
        pos_ = start;
        Fail(where, "expected an integer" + Found());
      }
      // Refuses a number that runs straight into letters, such as 12px.
      if (!AtEnd() && IsIdentChar(Peek())) Fail(where, "expected an integer" + Found());
    } else if (c == '"') {
      v.kind = TValue::Kind::String;
      v.text = String(where);
    } else if (IsIdentStart(c)) {
      v.kind = TValue::Kind::Identifier;
      v.text = Identifier(where, "a value");
    } else if (c == '[') {
      ++pos_;
      v.kind = TValue::Kind::Set;
      SkipBlank();
      // An empty set [] is allowed. A trailing comma fails because an identifier is required after
      // it.
      if (Peek() == ']') {
        ++pos_;
      } else {
        for (;;) {
          v.set.push_back(Identifier(where, "a set element"));
          SkipBlank();
          if (Peek() == ']') {
            ++pos_;
            break;
          }
          Expect(',', where, "',' or ']' in a set");
        }
      }
    } else if (c == '<') {
      ++pos_;
      v.kind = TValue::Kind::Binary;
      // At most a byte for every two characters before the closing '>'.
      if (const auto close = text_.find('>', pos_); close != std::string_view::npos) {
        // Only an upper bound: blanks between pairs make the true count smaller.
        v.bytes.reserve((close - pos_) / 2);
      }
      for (;;) {
        SkipBlank();
        if (Peek() == '>') {
          ++pos_;
          break;
        }
        // The run of digit pairs up to the next blank, in one go.
        const std::size_t start = pos_;
        // Consumes whole pairs until a pair holds a non-hex character; either -1 makes hi | lo
        // negative. For example, in <0A1 > the pair 0A is read, then the next run starts at "1 ".
        // No pair is consumed there, so it fails.
        while (pos_ + 1 < text_.size()) {
          const int hi = HexDigit(text_[pos_]);
          const int lo = HexDigit(text_[pos_ + 1]);
          if ((hi | lo) < 0) break;
          v.bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
          pos_ += 2;
        }
        if (pos_ == start) Fail(where, "expected pairs of hexadecimal digits or '>'" + Found());
      }
    } else {
      Fail(where, "expected a value" + Found());
    }
    return v;
  }

  std::string String(const Place& where) {
    ++pos_;  // opening quote
    std::string out;
    for (;;) {
      if (AtEnd() || Peek() == '\n') Fail(where, "the string has no closing quote");
      const char c = text_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (AtEnd()) Fail(where, "the string has no closing quote");
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        default: Fail(where, std::string("unknown escape \\") + e + " in a string");
      }
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

// Values are rendered for error messages. Strings get their quotes back, but escapes are not
// restored.
std::string TValue::Describe() const {
  switch (kind) {
    case Kind::Integer: return std::to_string(integer);
    case Kind::String: return "\"" + text + "\"";
    case Kind::Identifier: return text;
    case Kind::Set: {
      std::string s = "[";
      for (std::size_t i = 0; i < set.size(); ++i) s += (i ? ", " : "") + set[i];
      return s + "]";
    }
    case Kind::Binary: return "binary data of " + std::to_string(bytes.size()) + " bytes";
  }
  // Not reached for any of the five kinds.
  return {};
}

std::int64_t TValue::AsInteger() const {
  if (kind != Kind::Integer) throw EReadError("expected an integer, found " + Describe());
  return integer;
}

int TValue::AsInt() const {
  const std::int64_t v = AsInteger();
  // A value such as 3000000000 is read as an integer but is refused here.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    throw EReadError("the integer " + Describe() + " is out of range");
  }
  return static_cast<int>(v);
}

bool TValue::AsBoolean() const {
  // Only the exact identifiers True and False are accepted; true or 1 are refused.
  if (kind == Kind::Identifier && text == "True") return true;
  if (kind == Kind::Identifier && text == "False") return false;
  throw EReadError("expected True or False, found " + Describe());
}

const std::string& TValue::AsString() const {
  if (kind != Kind::String) throw EReadError("expected a string, found " + Describe());
  return text;
}

const std::string& TValue::AsIdentifier() const {
  if (kind != Kind::Identifier) throw EReadError("expected a name, found " + Describe());
  return text;
}

// Parses the whole text or throws at the first error; there is no partial result.
TObjectDescription ParseDescription(std::string_view text) { return Parser(text).Document(); }

TObjectDescription ParseDescription(std::span<const unsigned char> bytes) {
  // The bytes are viewed as characters without copying or any check of encoding.
  return ParseDescription(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
