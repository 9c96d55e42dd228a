// The reader: every error it raises says where in the description it was.
#include "gui/reader.h"

#include <vector>

#include "gui/exceptions.h"

namespace {

// Every read error goes through here, so each one carries the object path, the property and the
// description line it came from. The property is empty for errors about the object itself.
[[noreturn]] void Fail(const std::string& object_path, const std::string& property,
                       const std::string& what, int line) {
  throw EReadError(what, object_path, property, line);
}

// A setter's error takes the place where it was raised; one placed already
// (a nested reader's, say) goes on as it is.
[[noreturn]] void Place(const EReadError& e, const std::string& object_path,
                        const std::string& property, int line) {
  // A placed error keeps its own place. Otherwise the same message is thrown again, at this
  // object, property and line.
  if (e.Placed()) throw e;
  Fail(object_path, property, e.Message(), line);
}

// Walks a dotted path one segment at a time, looking each name up on the class of the current
// target. For "Font.Size", Font is found on the object and must have Nested, which yields the font
// object; Size is then looked up on the font and set there. An error names the segment that
// failed, while the property is always the whole path.
void SetProperty(TComponent& root, TPersistent& object, const std::string& object_path,
                 const TPropertyAssignment& assignment) {
  const std::string& property = assignment.path;
  TPersistent* target = &object;
  std::string_view rest = assignment.path;
  for (;;) {
    const auto dot = rest.find('.');
    const std::string_view name = rest.substr(0, dot);
    const TPropertyInfo* info = target->ClassType().FindProperty(name);
    if (!info) {
      Fail(object_path, property,
           std::string(target->ClassName()) + " has no property " + std::string(name),
           assignment.line);
    }
    // Only a segment that is followed by a dot may lead into a nested object. The last segment is
    // set directly.
    if (dot != std::string_view::npos) {
      if (!info->Nested) {
        Fail(object_path, property, std::string(name) + " has no properties of its own",
             assignment.line);
      }
      target = info->Nested(*target);
      rest = rest.substr(dot + 1);
      continue;
    }
    // Errors raised while converting the value or inside a setter are caught and placed at this
    // assignment, unless they are placed already.
    try {
      // Event properties take an identifier naming a method of the root, not of the object being
      // read. A handler must therefore exist on the root class even for a deeply nested child.
      if (info->SetEvent) {
        const std::string& handler = assignment.value.AsIdentifier();
        TNotifyEvent method = root.FindMethod(handler);
        if (!method) {
          Fail(object_path, property, std::string(root.ClassName()) + " has no handler " + handler,
               assignment.line);
        }
        info->SetEvent(*target, std::move(method));
      } else if (info->Set) {
        info->Set(*target, assignment.value);
      } else {
        Fail(object_path, property, std::string(name) + " is an object; set its properties instead",
             assignment.line);
      }
    } catch (const EReadError& e) {
      Place(e, object_path, property, assignment.line);
    }
    // Reached only after the last segment has been set. The loop continues only for the segments
    // before a dot.
    return;
  }
}

// Reads the children depth-first, in description order. Each child's path extends its parent's
// path with ".name", so a button in a panel reads as "Form1.Panel1.Button1". The class check and
// the duplicate check both come before Create, so nothing is built for a child that is rejected
// there.
void ReadChildren(TComponent& root, TComponent& parent, const std::string& parent_path,
                  const TObjectDescription& description) {
  for (const TObjectDescription& child : description.children) {
    const std::string path = parent_path + "." + child.name;
    const TClassInfo* info = FindClass(child.class_name);
    if (!info || !info->Create) Fail(path, "", "unknown class " + child.class_name, child.line);
    // The name is looked up on the root, so names must be unique across the whole description, not
    // just among siblings.
    if (root.FindComponent(child.name)) Fail(path, "", "a second object named " + child.name, child.line);
    // The owner is always the root, whatever the depth. `parent` gives only the containment,
    // through SetParentComponent.
    TComponent* component = info->Create(&root);  // owned by the root from here on
    component->SetName(child.name);
    try {
      component->SetParentComponent(&parent);
      if (!root.BindField(child.name, component)) {
        Fail(path, "", std::string(root.ClassName()) + " has no field " + child.name, child.line);
      }
    } catch (const EReadError& e) {
      Place(e, path, "", child.line);
    }
    // A child's properties are set after it is parented and bound to its field, and before its own
    // children are read.
    for (const auto& assignment : child.properties) SetProperty(root, *component, path, assignment);
    ReadChildren(root, *component, path, child);
  }
}

void CallLoaded(TComponent& component) {
  // The components a component lists get Loaded before it does, so the root's Loaded comes last.
  for (TComponent* c : component.Components()) CallLoaded(*c);
  component.Loaded();
}

}  // namespace

// Works in a fixed order: class check, name, root properties, children, field check, and then
// Loaded for all. Loaded runs only if every earlier step succeeded. After a failure, the
// components already created stay owned by the root.
void ReadComponent(TComponent& root, const TObjectDescription& description) {
  const std::string path = description.name;
  if (description.class_name != root.ClassName()) {
    Fail(path, "",
         "the description is of class " + description.class_name + ", not " +
             std::string(root.ClassName()),
         description.line);
  }
  root.SetName(description.name);
  for (const auto& assignment : description.properties) SetProperty(root, root, path, assignment);
  ReadChildren(root, root, path, description);
  // Runs after every child has been read, so a field bound at any depth counts.
  root.CheckFieldsBound();
  CallLoaded(root);
}
