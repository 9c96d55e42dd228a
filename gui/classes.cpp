// Ownership and the class registry.
#include "gui/classes.h"

#include <algorithm>
#include <map>

#include "gui/exceptions.h"

const TPropertyInfo* TClassInfo::FindProperty(std::string_view name) const {
  // Searches the class itself first, so a property redeclared in a subclass shadows the one in its
  // parent.
  for (const TClassInfo* c = this; c; c = c->Parent) {
    for (const auto& p : c->Properties) {
      if (p.Name == name) return &p;
    }
  }
  return nullptr;
}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  // A class counts as inheriting from itself.
  for (const TClassInfo* c = this; c; c = c->Parent) {
    if (c == &other) return true;
  }
  return false;
}

const TClassInfo& TPersistent::StaticClass() {
  static const TClassInfo info{"TPersistent", nullptr, {}, nullptr};
  return info;
}

const TClassInfo& TComponent::StaticClass() {
  static const TClassInfo info{"TComponent", &TPersistent::StaticClass(), {}, nullptr};
  return info;
}

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  // Registered with its owner, so the owner's destructor frees it.
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  // Each child is popped and its owner_ cleared before it is deleted, so its destructor does not
  // call Remove on this vector. The flag also stops Remove for a component whose owner is already
  // destroying itself.
  destroying_ = true;
  while (!components_.empty()) {
    TComponent* last = components_.back();
    components_.pop_back();
    last->owner_ = nullptr;
    delete last;
  }
  if (owner_ && !owner_->destroying_) owner_->Remove(this);
}

void TComponent::Remove(TComponent* component) {
  std::erase(components_, component);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  // Only directly owned components are searched; the first with the name wins.
  for (TComponent* c : components_) {
    if (c->Name() == name) return c;
  }
  return nullptr;
}

bool TComponent::BindField(std::string_view name, TComponent* component) {
  for (const TClassInfo* c = &ClassType(); c; c = c->Parent) {
    for (const TFieldInfo& f : c->Fields) {
      if (f.Name != name) continue;
      // The field is checked before it is bound. For example, a field declared as TButton given a
      // TPanel throws, naming both classes.
      if (!component->ClassType().InheritsFrom(*f.Type)) {
        throw EReadError("the field " + std::string(name) + " is a " + std::string(f.Type->Name) +
                         ", not a " + std::string(component->ClassName()));
      }
      f.Bind(*this, component);
      return true;
    }
  }
  return false;
}

void TComponent::CheckFieldsBound() const {
  for (const TClassInfo* c = &ClassType(); c; c = c->Parent) {
    for (const TFieldInfo& f : c->Fields) {
      // Fields are checked most derived class first; only the first unbound field is reported.
      if (!f.IsBound(*this)) {
        throw EReadError("the description has no object for the field " + std::string(f.Name), name_,
                         "", 0);
      }
    }
  }
}

TNotifyEvent TComponent::FindMethod(std::string_view name) {
  for (const TClassInfo* c = &ClassType(); c; c = c->Parent) {
    for (const TMethodInfo& m : c->Methods) {
      // The handler captures this, so it may be called only while the root lives.
      if (m.Name == name) return [this, call = m.Call](TObject* sender) { call(*this, sender); };
    }
  }
  return {};
}

void TComponent::SetParentComponent(TComponent*) {}

namespace {

std::map<std::string, const TClassInfo*, std::less<>>& Registry() {
  static std::map<std::string, const TClassInfo*, std::less<>> classes;
  return classes;
}

}  // namespace

// Registering a name again replaces the earlier class.
void RegisterClass(const TClassInfo& info) { Registry()[std::string(info.Name)] = &info; }

const TClassInfo* FindClass(std::string_view name) {
  // The transparent comparator lets the lookup take the string_view without building a string.
  const auto it = Registry().find(name);
  return it == Registry().end() ? nullptr : it->second;
}
