// Script assets made from scripts: the native side of a data object constructed with its managed
// constructor, and a new data object of a given type.
#pragma once

#include "Runtime/ScriptingBackend/ScriptingApi.h"

class Object;

namespace Scripting
{
    // The native object of a managed data object whose constructor runs; one is made (with a
    // warning: data objects are meant to be made through CreateInstance), bound to it, reset and
    // awoken when it has none.
    Object* CreateScriptableObjectFromManaged(ScriptingObjectPtr managed);
    // A new data object of the type's class and its managed instance, reset and awoken when
    // applyDefaults is set; null for a type without a class or a class that cannot have one.
    ScriptingObjectPtr CreateScriptableObjectWithType(ScriptingObjectPtr typeObject, bool applyDefaults);
}
