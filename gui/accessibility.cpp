// The accessibility model: nodes from the forms and controls, their states,
// and the changes published to the bridge as differences from what it was
// told before.
#include "gui/accessibility.h"

#include <algorithm>

#include "gui/forms.h"

namespace a11y = platform::a11y;
using kind = platform::a11y::change::kind;

namespace {

// Tells `bridge` how `parent`'s children went from `before` to `after`:
// those gone first, then those that came.
void TellChildren(a11y::bridge& bridge, a11y::node_id parent, const std::vector<a11y::node_id>& before,
                  const std::vector<a11y::node_id>& after) {
  // Removals are told from the last index down, each with its index in before, so applying them in
  // this order keeps every later index valid; before {a,b,c} and after {a,c} tells b at 1.
  for (std::size_t i = before.size(); i-- > 0;) {
    if (std::find(after.begin(), after.end(), before[i]) == after.end()) {
      bridge.changed({.what = kind::children, .id = parent, .child = before[i], .index = static_cast<int>(i)});
    }
  }
  // Additions carry their index in after and come in ascending order, after all removals.
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (std::find(before.begin(), before.end(), after[i]) == before.end()) {
      bridge.changed(
          {.what = kind::children, .id = parent, .on = true, .child = after[i], .index = static_cast<int>(i)});
    }
  }
}

// Calls `visit` for `control` and everything inside it, parents first.
template <class Visit>
void Walk(TControl& control, Visit&& visit) {
  visit(control);
  if (auto* win = dynamic_cast<TWinControl*>(&control)) {
    for (TControl* child : win->Controls()) Walk(*child, visit);
  }
}

unsigned StatesOf(const TControl& control) {
  unsigned states = 0;
  if (control.Enabled()) states |= a11y::enabled;
  if (control.Visible()) states |= a11y::visible;
  bool showing = true;
  // Showing needs the control and every ancestor visible, plus a parent form that has a window.
  for (const TControl* c = &control; c; c = c->Parent()) showing = showing && c->Visible();
  const auto* form = dynamic_cast<const TForm*>(control.ParentForm());
  if (showing && form && form->HasWindow()) states |= a11y::showing;
  // Active, resizable and modal are reported only for the form itself; modal here follows the
  // dialog role.
  if (&control == form) {
    if (form->Active()) states |= a11y::active;
    if (form->BorderStyle() == TFormBorderStyle::bsSizeable) states |= a11y::resizable;
    if (form->AccessibleRole() == a11y::role::dialog) states |= a11y::modal;
  } else if (const auto* win = dynamic_cast<const TWinControl*>(&control)) {
    // Any windowed control takes the focus from the arrow keys, tab stop or
    // not; it is focused as long as its window is active.
    if (control.Enabled()) states |= a11y::focusable;
    // Focus is reported only while the owning form is active.
    if (win->Focused() && form && form->Active()) states |= a11y::focused;
  }
  return states;
}

std::vector<a11y::node_id> ChildIds(const TControl& control) {
  std::vector<a11y::node_id> ids;
  // Only direct children, in their Controls order; controls that are not windowed have none.
  if (const auto* win = dynamic_cast<const TWinControl*>(&control)) {
    for (const TControl* child : win->Controls()) ids.push_back(child->AccessibleId());
  }
  return ids;
}

}  // namespace

TAccessibleTree::TAccessibleTree(TAccessibleHost& host) : host_(host) {}

TAccessibleTree::~TAccessibleTree() = default;

void TAccessibleTree::Start(std::unique_ptr<a11y::bridge> bridge) {
  bridge_ = std::move(bridge);
  // A null bridge is allowed; Dispatch and Publish then do nothing.
  if (bridge_) bridge_->start(*this);
}

TControl* TAccessibleTree::Find(a11y::node_id id) const {
  TControl* found = nullptr;
  // Linear search over every form's tree; the first control with a matching id wins.
  for (TForm* form : host_.AccessibleForms()) {
    Walk(*form, [&](TControl& c) {
      if (!found && c.AccessibleId() == id) found = &c;
    });
    if (found) break;
  }
  return found;
}

TAccessibleTree::Seen TAccessibleTree::Look(const TControl& control) const {
  return {control.AccessibleName(), control.AccessibleDescription(), StatesOf(control),
          ChildIds(control)};
}

bool TAccessibleTree::describe(a11y::node_id id, a11y::node& out) {
  // Reset first so no field from an earlier description survives a failed lookup.
  out = a11y::node{};
  // The root is not a control: it is built from the application's name and its forms.
  if (id == a11y::root_node) {
    out.kind = a11y::role::application;
    out.name = host_.AccessibleApplicationName();
    out.states = a11y::enabled | a11y::visible | a11y::showing;
    for (const TForm* form : host_.AccessibleForms()) out.children.push_back(form->AccessibleId());
    return true;
  }
  const TControl* control = Find(id);
  if (!control) return false;
  const Seen seen = Look(*control);
  out.kind = control->AccessibleRole();
  out.name = seen.name;
  out.description = seen.description;
  out.states = seen.states;
  out.children = seen.children;
  out.actions = control->AccessibleActions();
  out.identifier = control->Name();
  const auto* form = dynamic_cast<const TForm*>(control->ParentForm());
  // A control that is not on a form cannot be placed, so it is reported as unknown.
  if (!form) return false;
  out.parent = control == form ? a11y::root_node : control->Parent()->AccessibleId();
  const platform::rect client = host_.ClientOnScreen(*form);
  if (control == form) {
    out.window = form->Window();
    out.in_window = {0, 0, form->ClientWidth(), form->ClientHeight()};
  } else {
    int x = 0;
    int y = 0;
    control->OriginInForm(x, y);
    out.in_window = {x, y, control->Width(), control->Height()};
  }
  // Screen position is the form's client origin plus the offset in the form; client at (100,50)
  // and control at (10,20) give (110,70).
  out.on_screen = {client.x + out.in_window.x, client.y + out.in_window.y, out.in_window.width,
                   out.in_window.height};
  return true;
}

bool TAccessibleTree::Actionable(const TControl& control) const {
  const auto* form = dynamic_cast<const TForm*>(control.ParentForm());
  // Actions and focus need an enabled control on a form the host accepts input for.
  return control.Enabled() && form && host_.AcceptsInput(*form);
}

bool TAccessibleTree::request_action(a11y::node_id id, int index) {
  const TControl* control = Find(id);
  // Requests are only queued here; they run later, when Dispatch calls PerformRequests.
  if (!control || index < 0 || index >= static_cast<int>(control->AccessibleActions().size())) {
    return false;
  }
  if (!Actionable(*control)) return false;
  actions_.emplace_back(id, index);
  return true;
}

bool TAccessibleTree::request_focus(a11y::node_id id) {
  const auto* win = dynamic_cast<const TWinControl*>(Find(id));
  // Forms themselves cannot be focused this way.
  if (!win || win == win->ParentForm() || !win->CanFocus() || !Actionable(*win)) return false;
  focus_requests_.push_back(id);
  return true;
}

void TAccessibleTree::PerformRequests() {
  // A request may run a handler that opens a message box, whose loop
  // dispatches again: take the queues first.
  auto actions = std::move(actions_);
  auto focus = std::move(focus_requests_);
  // A moved-from vector is not guaranteed empty; clearing lets requests queued by handlers wait
  // for the next pass.
  actions_.clear();
  focus_requests_.clear();
  // Each is looked at again when carried out: an earlier one may have
  // opened a modal form meanwhile.
  for (const a11y::node_id id : focus) {
    // Focus requests are carried out before any action, each checked again for focusability and
    // input.
    if (auto* win = dynamic_cast<TWinControl*>(Find(id)); win && win->CanFocus() && Actionable(*win)) {
      win->SetFocus();
    }
  }
  for (const auto& [id, index] : actions) {
    TControl* control = Find(id);
    if (!control || !Actionable(*control)) continue;
    try {
      control->DoAccessibleAction(index);
    } catch (...) {
      // A failing action goes to the host's exception handling, and the remaining actions still
      // run.
      host_.HandleException(std::current_exception());
    }
  }
}

void TAccessibleTree::Dispatch() {
  if (!bridge_) return;
  // Incoming calls first, then the requests they queued, then the changes those caused, all in one
  // pass.
  bridge_->dispatch();
  PerformRequests();
  Publish();
}

void TAccessibleTree::Publish() {
  if (!bridge_) return;
  if (!bridge_->connected()) {
    // A lost connection makes the next connected pass a fresh start.
    was_connected_ = false;
    return;
  }
  const bool fresh = !was_connected_;
  was_connected_ = true;
  // After a (re)connection the reader knows nothing, so the old snapshot is dropped and every node
  // counts as new.
  if (fresh) {
    seen_.clear();
    seen_forms_.clear();
  }

  std::vector<a11y::node_id> forms;
  std::map<a11y::node_id, Seen> now;
  std::vector<std::pair<a11y::node_id, std::string>> announcements;
  for (TForm* form : host_.AccessibleForms()) {
    forms.push_back(form->AccessibleId());
    Walk(*form, [&](TControl& c) {
      now.emplace(c.AccessibleId(), Look(c));
      // Taken even when not told, so that nothing stale is said later.
      if (std::string text; c.TakeAnnouncement(text) && !fresh) {
        announcements.emplace_back(c.AccessibleId(), std::move(text));
      }
    });
  }

  // Losses first, so that a reader hears where the focus went last.
  std::vector<std::pair<a11y::node_id, unsigned>> gained;
  // Forms added or removed are told as children of the root, except on a fresh start.
  if (!fresh && forms != seen_forms_) TellChildren(*bridge_, a11y::root_node, seen_forms_, forms);
  for (const auto& [id, seen] : now) {
    const auto before = seen_.find(id);
    if (before == seen_.end()) {
      // A node a reader has not been told of: only where the user is counts.
      if (fresh) gained.emplace_back(id, seen.states & (a11y::active | a11y::focused));
      continue;
    }
    const Seen& old = before->second;
    const unsigned lost = old.states & ~seen.states;
    // Walks the set bits from the lowest up; it stops once bit passes the highest lost bit, and
    // bit != 0 ends it if the shift runs past the top bit.
    for (unsigned bit = 1; bit != 0 && bit <= lost; bit <<= 1) {
      if (!(lost & bit)) continue;
      // Losing active is told as a deactivation, not as a state change.
      if (bit == a11y::active) bridge_->changed({.what = kind::activation, .id = id});
      else bridge_->changed({.what = kind::state, .id = id, .bit = static_cast<a11y::state>(bit)});
    }
    gained.emplace_back(id, seen.states & ~old.states);
    if (seen.children != old.children) TellChildren(*bridge_, id, old.children, seen.children);
  }
  // Windows become active before a control in them is focused.
  for (const auto& [id, bits] : gained) {
    if (bits & a11y::active) bridge_->changed({.what = kind::activation, .id = id, .on = true});
  }
  // Name and description changes are told only for nodes the reader already knew.
  for (const auto& [id, seen] : now) {
    const auto before = seen_.find(id);
    if (before == seen_.end()) continue;
    if (seen.name != before->second.name) bridge_->changed({.what = kind::name, .id = id, .text = seen.name});
    if (seen.description != before->second.description) {
      bridge_->changed({.what = kind::description, .id = id, .text = seen.description});
    }
  }
  for (const auto& [id, bits] : gained) {
    for (unsigned bit = 1; bit != 0 && bit <= bits; bit <<= 1) {
      // Active was already told as an activation above, so it is left out here.
      if ((bits & bit) && bit != a11y::active) {
        bridge_->changed({.what = kind::state, .id = id, .bit = static_cast<a11y::state>(bit), .on = true});
      }
    }
  }
  // Announcements go last; on a fresh start none are told, since they were taken but dropped.
  for (const auto& [id, text] : announcements) bridge_->changed({.what = kind::announcement, .id = id, .text = text});

  // This snapshot is what the next pass compares against.
  seen_ = std::move(now);
  seen_forms_ = std::move(forms);
}
