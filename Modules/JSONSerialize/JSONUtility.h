// The script-facing JSON service behind the module's interface: a script object's serializable
// fields as JSON text, and a script object filled from JSON text. Runs on the thread that runs scripts.
#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

namespace JsonSerialize
{
    // The JSON text of the object's fields (4-space indentation when pretty); empty for null.
    core::string ToJson(ScriptingObjectPtr object, bool prettyPrint);
    // A new constructed instance of the class filled from the text, or null with the error set.
    ScriptingObjectPtr FromJsonNew(const core::string& json, ScriptingClassPtr klass, core::string& error);
    // The object's fields named by the text overwritten; false with the error set when the text
    // does not parse or is not an object (the object is then untouched).
    bool FromJsonOverwrite(const core::string& json, ScriptingObjectPtr object, core::string& error);
    // Overwrite when an object is given, else new; an error gives a new ArgumentException with its
    // text in exception and a null result.
    ScriptingObjectPtr FromJson(const core::string& json, ScriptingObjectPtr objectToOverwrite, ScriptingClassPtr klass,
        ScriptingExceptionPtr* exception);
    // RapidJSON's English text of a parse error code; "Unknown error." outside 1 to 17.
    const char* ParseErrorText(int code);
}
