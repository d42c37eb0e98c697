// The common base of everything a user can see: assets, game objects and components.
#pragma once

#include "Runtime/BaseClasses/BaseObject.h"

class EditorExtension : public Object
{
    LUDEX_DECLARE_OBJECT(EditorExtension, Object)
public:
    EditorExtension(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
};
