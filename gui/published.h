// One-line registration of what a class publishes to stored descriptions: a
// property by its setter and the conversion of the stored value, an event by
// its member, a nested object by its accessor, and a form's component fields
// and handlers by their members.
#pragma once

#include <string_view>
#include <utility>

#include "gui/classes.h"
#include "gui/description.h"

namespace published_detail {

template <class Member>
struct member_of;
template <class C, class R, class A>
struct member_of<R (C::*)(A)> {
  using object = C;
};
template <class C, class T>
struct member_of<T C::*> {
  using object = C;
  using type = T;
};
template <class C, class T>
struct member_of<T* C::*> {
  using object = C;
  using type = T*;
  using pointee = T;
};

}  // namespace published_detail

// Set through `Setter`, a member function of one argument, with what
// `Convert` (a function of the stored value that throws EReadError for a
// value it refuses) makes of the stored value.
template <auto Setter, auto Convert>
TPropertyInfo Property(std::string_view name) {
  using C = typename published_detail::member_of<decltype(Setter)>::object;
  return {name, [](TPersistent& o, const TValue& v) { (static_cast<C&>(o).*Setter)(Convert(v)); }};
}

// An event (a TNotifyEvent member) bound to the root's handler of the name
// the description gives.
template <auto Event>
TPropertyInfo EventProperty(std::string_view name) {
  using C = typename published_detail::member_of<decltype(Event)>::object;
  return {name, nullptr,
          [](TPersistent& o, TNotifyEvent handler) { static_cast<C&>(o).*Event = std::move(handler); }};
}

// An object the class holds, whose own properties follow after a dot.
template <class C, class N, N& (C::*Accessor)()>
TPropertyInfo NestedProperty(std::string_view name) {
  return {name, nullptr, nullptr,
          [](TPersistent& o) -> TPersistent* { return &(static_cast<C&>(o).*Accessor)(); }};
}

// The factory of a component class, for its class description.
template <class T>
TComponent* Construct(TComponent* owner) {
  return new T(owner);
}

// A form's component field: the reader stores the component of that name in
// it, and it must be of the field's class.
template <auto Field>
TFieldInfo FieldInfo(std::string_view name) {
  using member = published_detail::member_of<decltype(Field)>;
  using Root = typename member::object;
  using T = typename member::pointee;
  return {name, &T::StaticClass(),
          [](TComponent& root, TComponent* c) { static_cast<Root&>(root).*Field = static_cast<T*>(c); },
          [](const TComponent& root) { return static_cast<const Root&>(root).*Field != nullptr; }};
}

// A form's event handler, found by name when a description binds an event.
template <auto Handler>
TMethodInfo MethodInfo(std::string_view name) {
  using Root = typename published_detail::member_of<decltype(Handler)>::object;
  return {name, [](TComponent& root, TObject* sender) { (static_cast<Root&>(root).*Handler)(sender); }};
}
