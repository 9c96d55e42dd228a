// Reading Xft.dpi from X resources and the show command from its name.
#include "platform/x11/x11_settings.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform::x11 {

namespace {

// Pixel densities screens really have: from a large television seen from
// the sofa (about half of 96) to five times 96, beyond any desktop's
// scaling. A value outside is a typo or a hostile client's, not a request.
constexpr int fewest_pixels_per_inch = 48;
constexpr int most_pixels_per_inch = 480;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// How well one resource line's name matches Xft.dpi (class Xft.Dpi), ranked
// as Xrm ranks entries: level by level from the left, a component that
// matches beats one skipped by '*', a name beats a class beats '?', and a
// tight binding beats a loose one. 0 when it does not match at all.
int match_rank(std::string_view pattern) {
  struct component {
    std::string_view text;
    bool tight = true;  // bound by '.', or first without a binding
  };
  component c[2];
  int n = 0;
  std::size_t at = 0;
  while (at < pattern.size()) {
    bool loose = false;
    while (at < pattern.size() && (pattern[at] == '.' || pattern[at] == '*')) loose |= pattern[at++] == '*';
    const std::size_t from = at;
    while (at < pattern.size() && pattern[at] != '.' && pattern[at] != '*') ++at;
    if (at == from) return 0;  // a binding at the end names nothing
    if (n == 2) return 0;      // deeper than Xft.dpi
    c[n++] = {pattern.substr(from, at - from), !loose};
  }
  const auto kind = [](std::string_view text, std::string_view name, std::string_view cls) {
    if (text == name) return 3;
    if (text == cls) return 2;
    if (text == "?") return 1;
    return 0;
  };
  if (n == 2) {
    const int k0 = kind(c[0].text, "Xft", "Xft");
    const int k1 = kind(c[1].text, "dpi", "Dpi");
    if (k0 == 0 || k1 == 0) return 0;
    return (k0 * 2 + c[0].tight) * 8 + k1 * 2 + c[1].tight;
  }
  if (n == 1 && !c[0].tight) {
    // "*dpi": the application level is skipped.
    const int k1 = kind(c[0].text, "dpi", "Dpi");
    return k1 == 0 || k1 == 1 ? 0 : k1 * 2;  // '?' cannot stand for the last level
  }
  return 0;
}

// The value as a density, or 0 when it is not a number within range.
int density_of(std::string_view value) {
  while (!value.empty() && is_blank(value.back())) value.remove_suffix(1);
  char text[32];
  if (value.empty() || value.size() >= sizeof text) return 0;
  value.copy(text, value.size());
  text[value.size()] = '\0';
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(v) || v < 0 || v > 1e6) return 0;
  const long ppi = std::lround(v);
  return ppi >= fewest_pixels_per_inch && ppi <= most_pixels_per_inch ? static_cast<int>(ppi) : 0;
}

}  // namespace

int pixels_per_inch_from_resources(const char* resources) {
  constexpr int fallback = 96;
  if (resources == nullptr) return fallback;
  // One pass over the lines, keeping only the best match so far: any client
  // can set the root window's resources, to megabytes of entries, and
  // building Xrm's database of them all for one value would take seconds
  // and a hundred megabytes.
  int best_rank = 0;
  std::string_view best_value;
  for (const char* line = resources; *line != '\0';) {
    const char* end = std::strchr(line, '\n');
    const std::string_view text(line, end ? static_cast<std::size_t>(end - line) : std::strlen(line));
    line = end ? end + 1 : line + text.size();
    std::size_t at = 0;
    while (at < text.size() && is_blank(text[at])) ++at;
    if (at == text.size() || text[at] == '!' || text[at] == '#') continue;  // blank, comment, directive
    const std::size_t colon = text.find(':', at);
    if (colon == std::string_view::npos) continue;
    std::string_view name = text.substr(at, colon - at);
    while (!name.empty() && is_blank(name.back())) name.remove_suffix(1);
    const int rank = match_rank(name);
    if (rank == 0 || rank < best_rank) continue;  // of two the same, the later holds
    std::size_t from = colon + 1;
    while (from < text.size() && is_blank(text[from])) ++from;
    best_rank = rank;
    best_value = text.substr(from);
  }
  const int ppi = best_rank > 0 ? density_of(best_value) : 0;
  return ppi > 0 ? ppi : fallback;
}

show_command show_command_from_name(const char* name) {
  if (name == nullptr) return show_command::normal;
  if (strcasecmp(name, "maximized") == 0) return show_command::maximized;
  if (strcasecmp(name, "minimized") == 0) return show_command::minimized_no_activate;
  return show_command::normal;
}

}  // namespace platform::x11
