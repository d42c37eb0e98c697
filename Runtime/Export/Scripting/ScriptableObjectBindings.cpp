// The internal calls of LudexEngine.ScriptableObject: the native side of a data object made by
// its managed constructor, and a new data object of a type.
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Scripting/ScriptableObjectCreation.h"

namespace ScriptableObjectBindings
{
    void CreateScriptableObject(ScriptingObjectPtr self)
    {
        Scripting::CreateScriptableObjectFromManaged(self);
    }

    ScriptingObjectPtr CreateScriptableObjectInstanceFromType(ScriptingObjectPtr type, uint8_t applyDefaultsAndReset)
    {
        return Scripting::CreateScriptableObjectWithType(type, applyDefaultsAndReset != 0);
    }
}

LUDEX_BINDING_REGISTRATION(LudexEngine_ScriptableObject, CreateScriptableObject,
    &ScriptableObjectBindings::CreateScriptableObject)
LUDEX_BINDING_REGISTRATION(LudexEngine_ScriptableObject, CreateScriptableObjectInstanceFromType,
    &ScriptableObjectBindings::CreateScriptableObjectInstanceFromType)
