// The internal calls of LudexEngine.JsonUtility: a script object to JSON text and back, through the
// module's interface.
#include "Modules/JSONSerialize/Public/JSONSerializeModule.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace JsonUtilityBinding
{
    ScriptingStringPtr ToJsonInternal(ScriptingObjectPtr obj, uint8_t prettyPrint)
    {
        if (!obj)
            Scripting::RaiseArgumentNullException("obj");
        // The flag crosses from script as a byte, and any non-zero value asks for indentation.
        const core::string text = GetJSONSerializeModule().ToJson(obj, prettyPrint != 0);
        return ScriptingApi::NewStringWithLength(text.c_str(), int32_t(text.size()));
    }

    ScriptingObjectPtr FromJsonInternal(ScriptingStringPtr json, ScriptingObjectPtr objectToOverwrite,
        ScriptingObjectPtr type)
    {
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr result = nullptr;
        {
            // The strings are released before the exception is raised.
            const core::string text = ScriptingApi::StringToUTF8(json);
            // A null type leaves the class null, and then the object to overwrite is what says
            // which fields are filled.
            ScriptingClassPtr klass = type ? ScriptingApi::ClassFromTypeObject(type) : nullptr;
            result = GetJSONSerializeModule().FromJson(text, objectToOverwrite, klass, &exception);
        }
        // The module reports an error through the out parameter instead of raising it itself. The
        // raise waits until the inner block has ended, since it leaves this function and the
        // text's destructor has to have run by then.
        if (exception)
            ScriptingApi::RaiseException(exception);
        return result;
    }
}

LUDEX_BINDING_REGISTRATION(LudexEngine_JsonUtility, ToJsonInternal, &JsonUtilityBinding::ToJsonInternal)
LUDEX_BINDING_REGISTRATION(LudexEngine_JsonUtility, FromJsonInternal, &JsonUtilityBinding::FromJsonInternal)
