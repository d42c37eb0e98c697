// The JSON module as code outside it sees it (`IJSONSerialize`): a script object's serializable
// fields as JSON text and back, for JsonUtility. Until the module installs its object (and again
// after clean-up) the getter answers a do-nothing object, so callers never check for null. The
// reader and writer themselves are Runtime/Serialize/JSON, open to every layer above it.
#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

class IJSONSerialize
{
public:
    IJSONSerialize() = default;
    IJSONSerialize(const IJSONSerialize&) = delete;
    IJSONSerialize& operator=(const IJSONSerialize&) = delete;
    virtual ~IJSONSerialize() {}

    // The JSON text of the object's fields (4-space indentation when pretty); empty for null.
    virtual core::string ToJson(ScriptingObjectPtr /*object*/, bool /*prettyPrint*/) { return core::string(); }
    // The object's fields overwritten when an object is given, else a new constructed instance of
    // the class filled from the text; an error gives a new ArgumentException in exception and null.
    virtual ScriptingObjectPtr FromJson(const core::string& /*json*/, ScriptingObjectPtr /*objectToOverwrite*/,
        ScriptingClassPtr /*klass*/, ScriptingExceptionPtr* /*exception*/)
    {
        return nullptr;
    }
};

IJSONSerialize& GetJSONSerializeModule();
// Installs the module's object; null puts the do-nothing one back.
void SetJSONSerializeModule(IJSONSerialize* module);
