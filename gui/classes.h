// The component model: objects that describe themselves by name, components
// that own and free one another, and the class registry the reader of stored
// window descriptions creates objects from.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TObject;
class TPersistent;
class TComponent;
class TReader;
struct TValue;

// An event handler bound by name from a stored description; Sender is the
// object the event happened to.
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TObject {
 public:
  virtual ~TObject() = default;
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
};

// A property that a stored description may set. Exactly one of the three
// hooks is given: a plain value, an event bound by handler name, or a nested
// object whose own properties follow after a dot (Font.Height).
struct TPropertyInfo {
  using SetFn = void (*)(TPersistent& object, const TValue& value);
  using SetEventFn = void (*)(TPersistent& object, TNotifyEvent handler);
  using NestedFn = TPersistent* (*)(TPersistent& object);
  TPropertyInfo(std::string_view name, SetFn set, SetEventFn set_event = nullptr,
                NestedFn nested = nullptr)
      : Name(name), Set(set), SetEvent(set_event), Nested(nested) {}

  std::string_view Name;
  SetFn Set;
  SetEventFn SetEvent;
  NestedFn Nested;
};

struct TClassInfo;

// A root's component field: the reader stores each created component of
// that name in it.
struct TFieldInfo {
  std::string_view Name;
  const TClassInfo* Type = nullptr;
  void (*Bind)(TComponent& root, TComponent* component) = nullptr;
  bool (*IsBound)(const TComponent& root) = nullptr;
};

// A root's event handler that the description binds events to by name.
struct TMethodInfo {
  std::string_view Name;
  void (*Call)(TComponent& root, TObject* sender) = nullptr;
};

// What a class publishes: its name, its parent's description and its own
// properties; components also say how to make one, and a form its fields
// and handlers.
struct TClassInfo {
  using CreateFn = TComponent* (*)(TComponent* owner);
  TClassInfo(std::string_view name, const TClassInfo* parent,
             std::vector<TPropertyInfo> properties = {}, CreateFn create = nullptr,
             std::vector<TFieldInfo> fields = {}, std::vector<TMethodInfo> methods = {})
      : Name(name), Parent(parent), Properties(std::move(properties)), Create(create),
        Fields(std::move(fields)), Methods(std::move(methods)) {}

  std::string_view Name;
  const TClassInfo* Parent;
  std::vector<TPropertyInfo> Properties;
  CreateFn Create;
  std::vector<TFieldInfo> Fields;
  std::vector<TMethodInfo> Methods;

  const TPropertyInfo* FindProperty(std::string_view name) const;
  bool InheritsFrom(const TClassInfo& other) const;
};

class TPersistent : public TObject {
 public:
  static const TClassInfo& StaticClass();
  virtual const TClassInfo& ClassType() const { return StaticClass(); }
  std::string_view ClassName() const { return ClassType().Name; }
};

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* owner);
  // Frees every owned component, the last created first.
  ~TComponent() override;

  static const TClassInfo& StaticClass();
  const TClassInfo& ClassType() const override { return StaticClass(); }

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TComponent* Owner() const { return owner_; }
  const std::vector<TComponent*>& Components() const { return components_; }
  TComponent* FindComponent(std::string_view name) const;

  // Called by the reader for each component it creates under this root.
  // Returns false when the root publishes no field of that name; throws
  // EReadError when the field is of another class.
  bool BindField(std::string_view name, TComponent* component);
  // The root's published handler of that name, empty when there is none.
  TNotifyEvent FindMethod(std::string_view name);

  // The reader places a created component inside the object that encloses
  // it in the description; controls take it as their parent.
  virtual void SetParentComponent(TComponent* parent);
  // Throws EReadError naming a published field the description left empty.
  void CheckFieldsBound() const;
  // Called once the whole description has been read into this component.
  virtual void Loaded() {}

 private:
  void Remove(TComponent* component);

  std::string name_;
  TComponent* owner_;
  std::vector<TComponent*> components_;
  bool destroying_ = false;
};

// The classes a stored description may name.
void RegisterClass(const TClassInfo& info);
const TClassInfo* FindClass(std::string_view name);
