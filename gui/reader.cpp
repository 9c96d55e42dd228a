// The reader: every error it raises says where in the description it was.
#include "gui/reader.h"

#include <vector>

#include "gui/exceptions.h"

namespace {

[[noreturn]] void Fail(const std::string& where, const std::string& what, int line) {
  throw EReadError("Error reading " + where + ": " + what + " (line " + std::to_string(line) +
                   ")");
}

void SetProperty(TComponent& root, TPersistent& object, const std::string& object_path,
                 const TPropertyAssignment& assignment) {
  const std::string where = object_path + "." + assignment.path;
  TPersistent* target = &object;
  std::string_view rest = assignment.path;
  for (;;) {
    const auto dot = rest.find('.');
    const std::string_view name = rest.substr(0, dot);
    const TPropertyInfo* info = target->ClassType().FindProperty(name);
    if (!info) {
      Fail(where, std::string(target->ClassName()) + " has no property " + std::string(name),
           assignment.line);
    }
    if (dot != std::string_view::npos) {
      if (!info->Nested) Fail(where, std::string(name) + " has no properties of its own", assignment.line);
      target = info->Nested(*target);
      rest = rest.substr(dot + 1);
      continue;
    }
    try {
      if (info->SetEvent) {
        const std::string& handler = assignment.value.AsIdentifier();
        TNotifyEvent method = root.FindMethod(handler);
        if (!method) {
          Fail(where, std::string(root.ClassName()) + " has no handler " + handler, assignment.line);
        }
        info->SetEvent(*target, std::move(method));
      } else if (info->Set) {
        info->Set(*target, assignment.value);
      } else {
        Fail(where, std::string(name) + " is an object; set its properties instead",
             assignment.line);
      }
    } catch (const EReadError& e) {
      const std::string message = e.what();
      if (message.rfind("Error reading ", 0) == 0) throw;
      Fail(where, message, assignment.line);
    }
    return;
  }
}

void ReadChildren(TComponent& root, TComponent& parent, const std::string& parent_path,
                  const TObjectDescription& description) {
  for (const TObjectDescription& child : description.children) {
    const std::string path = parent_path + "." + child.name;
    const TClassInfo* info = FindClass(child.class_name);
    if (!info || !info->Create) Fail(path, "unknown class " + child.class_name, child.line);
    if (root.FindComponent(child.name)) Fail(path, "a second object named " + child.name, child.line);
    TComponent* component = info->Create(&root);  // owned by the root from here on
    component->SetName(child.name);
    try {
      component->SetParentComponent(&parent);
      if (!root.BindField(child.name, component)) {
        Fail(path, std::string(root.ClassName()) + " has no field " + child.name, child.line);
      }
    } catch (const EReadError& e) {
      const std::string message = e.what();
      if (message.rfind("Error reading ", 0) == 0) throw;
      Fail(path, message, child.line);
    }
    for (const auto& assignment : child.properties) SetProperty(root, *component, path, assignment);
    ReadChildren(root, *component, path, child);
  }
}

void CallLoaded(TComponent& component) {
  for (TComponent* c : component.Components()) CallLoaded(*c);
  component.Loaded();
}

}  // namespace

void ReadComponent(TComponent& root, const TObjectDescription& description) {
  const std::string path = description.name;
  if (description.class_name != root.ClassName()) {
    Fail(path, "the description is of class " + description.class_name + ", not " +
                   std::string(root.ClassName()),
         description.line);
  }
  root.SetName(description.name);
  for (const auto& assignment : description.properties) SetProperty(root, root, path, assignment);
  ReadChildren(root, root, path, description);
  root.CheckFieldsBound();
  CallLoaded(root);
}
