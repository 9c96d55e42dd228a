// In-memory display: a queue of events and a copy of every presented pixel.
#include "platform/headless/headless_display.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

namespace platform {

headless_display::headless_display() = default;

// Unknown ids throw std::logic_error, so a test that names a destroyed window fails at once;
// window() answers nullptr instead.
headless_display::window_state& headless_display::at(window_id w) {
  const auto it = windows_.find(w);
  if (it == windows_.end()) throw std::logic_error("headless display: no such window");
  return it->second;
}

const headless_display::window_state* headless_display::window(window_id w) const {
  const auto it = windows_.find(w);
  return it == windows_.end() ? nullptr : &it->second;
}

// Row-major with the client width as stride: in a 92-wide client, (3, 2) is element 2 * 92 + 3 =
// 187. Bounds are checked only by assert.
std::uint32_t headless_display::pixel(window_id w, int x, int y) const {
  const auto* s = window(w);
  assert(s && x >= 0 && y >= 0 && x < s->client.width && y < s->client.height);
  return s->screen[static_cast<std::size_t>(y) * s->client.width + x];
}

void headless_display::set_system_colours(const colour_scheme& scheme, bool announce) {
  colours_ = scheme;
  if (!announce) return;
  event e;
  e.type = event::kind::colours_changed;
  e.window = 0;
  queue_.push_back(e);
}

void headless_display::push(event e) { queue_.push_back(e); }

void headless_display::push_resize(window_id w) {
  const auto& s = at(w);
  event e;
  e.type = event::kind::resize;
  e.window = w;
  e.width = s.client.width;
  e.height = s.client.height;
  push(e);
}

void headless_display::push_key(window_id w, key k, bool down, unsigned modifiers,
                                bool auto_repeat) {
  event e;
  e.type = down ? event::kind::key_down : event::kind::key_up;
  e.window = w;
  e.k = k;
  e.modifiers = modifiers;
  e.auto_repeat = auto_repeat;
  push(e);
}

void headless_display::push_click(window_id w, int x, int y) {
  event e;
  e.window = w;
  e.x = x;
  e.y = y;
  e.button = mouse_button::left;
  e.type = event::kind::mouse_down;
  push(e);
  e.type = event::kind::mouse_up;
  push(e);
}

void headless_display::resize_client(window_id w, int width, int height) {
  auto& s = at(w);
  // Negative sizes clamp to zero, and the presented copy restarts as zeros at the new size.
  s.client.width = std::max(0, width);
  s.client.height = std::max(0, height);
  s.screen.assign(static_cast<std::size_t>(s.client.width) * s.client.height, 0);
  // The resize is queued first, then an expose of the whole new client area.
  push_resize(w);
  event e;
  e.window = w;
  e.type = event::kind::expose;
  e.area = {0, 0, s.client.width, s.client.height};
  push(e);
}

window_id headless_display::create_window(const window_request& request) {
  const window_id id = next_id_++;
  window_state s;
  s.request = request;
  // The outer rectangle less the frame: with the default extents 4, 4, 23, 4, an outer {10, 10,
  // 100, 100} gives a client at (14, 33), 92 by 73; sizes never go below zero.
  s.client = {request.outer.x + frame_.left, request.outer.y + frame_.top,
              std::max(0, request.outer.width - frame_.left - frame_.right),
              std::max(0, request.outer.height - frame_.top - frame_.bottom)};
  s.screen.assign(static_cast<std::size_t>(s.client.width) * s.client.height, 0);
  windows_.emplace(id, std::move(s));
  return id;
}

void headless_display::show_window(window_id w, show_command how) {
  auto& s = at(w);
  s.shown = true;
  if (how == show_command::maximized) {
    s.maximized = true;
    // With the default screen and frame this is 1016 by 741 at (4, 23); the resize is queued ahead
    // of the expose below.
    s.client = {frame_.left, frame_.top, screen_w_ - frame_.left - frame_.right,
                screen_h_ - frame_.top - frame_.bottom};
    s.screen.assign(static_cast<std::size_t>(s.client.width) * s.client.height, 0);
    push_resize(w);
  }
  event e;
  e.window = w;
  // A window shown minimized without activation is marked shown but gets no expose and takes no
  // focus; the hook still runs.
  if (how == show_command::minimized_no_activate) {
    s.minimized = true;
    if (on_show_) on_show_(w);
    return;
  }
  e.type = event::kind::expose;
  e.area = {0, 0, s.client.width, s.client.height};
  push(e);
  // The previously active window hears deactivate after the new one's expose and before its
  // activate.
  if (active_ != 0 && active_ != w) {
    event off;
    off.type = event::kind::deactivate;
    off.window = active_;
    push(off);
  }
  active_ = w;
  e.type = event::kind::activate;
  push(e);
  if (on_show_) on_show_(w);
}

void headless_display::destroy_window(window_id w) {
  windows_.erase(w);
  // Queued events for the window go too, scripted ones included.
  std::erase_if(queue_, [w](const event& e) { return e.window == w; });
  if (active_ == w) {
    active_ = 0;
    // Like a window manager, hand the focus back to the owner of a dialog.
    for (auto& [id, s] : windows_) {
      // std::map runs in ascending id order, so the lowest-numbered window that is shown and not
      // minimized gets the focus; with none, active_ stays 0.
      if (s.shown && !s.minimized) {
        active_ = id;
        event e;
        e.type = event::kind::activate;
        e.window = id;
        push(e);
        break;
      }
    }
  }
}

void headless_display::set_title(window_id w, const std::string& utf8) { at(w).request.title = utf8; }

rect headless_display::client_rect(window_id w) {
  const auto& c = at(w).client;
  return {0, 0, c.width, c.height};
}

void headless_display::present(window_id w, const pixels_view& pixels, rect area) {
  auto& s = at(w);
  // Clipped to the client area and to the source: an area {-5, 0, 20, 10} on a 12-wide client with
  // 30-wide pixels copies columns 0 to 11.
  const int x0 = std::max(0, area.x);
  const int y0 = std::max(0, area.y);
  const int x1 = std::min({area.x + area.width, s.client.width, pixels.width});
  const int y1 = std::min({area.y + area.height, s.client.height, pixels.height});
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      s.screen[static_cast<std::size_t>(y) * s.client.width + x] =
          pixels.pixels[static_cast<std::size_t>(y) * pixels.stride + x];
    }
  }
  ++s.presents;
  ++total_presents_;
}

bool headless_display::poll_event(event& e) {
  if (queue_.empty()) return false;
  e = queue_.front();
  queue_.pop_front();
  return true;
}

event headless_display::wait_event() {
  event e;
  if (poll_event(e)) return e;
  e.type = event::kind::close_request;
  // std::map begins at the lowest id, so the oldest window still open is asked; window 0 when none
  // is.
  e.window = windows_.empty() ? 0 : windows_.begin()->first;
  return e;
}

}  // namespace platform

namespace platform {

bool headless_display::wait_event_or(event& e, const wait_source& other) {
  if (poll_event(e)) return true;
  // Nothing waits here: with the script used up, any source counts as ready.
  if (other.descriptor >= 0 || other.timeout_ms >= 0) return false;
  e = wait_event();
  return true;
}

}  // namespace platform
