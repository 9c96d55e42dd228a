// Builds components from a parsed window description: creates the owned
// objects in order, binds them to the root's fields, sets every property by
// name and binds events to the root's handlers.
#pragma once

#include "gui/classes.h"
#include "gui/description.h"

// Reads `description` into `root`, which must be of the description's root
// class. Every failure is an EReadError that names the object and property.
void ReadComponent(TComponent& root, const TObjectDescription& description);
