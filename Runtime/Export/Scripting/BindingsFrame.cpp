/*
 * Raises the null-related exceptions that receivers and arguments need, and turns a list of engine
 * strings into a managed string array.
 */
#include "Runtime/Export/Scripting/BindingsFrame.h"

namespace Scripting
{
    void RaiseEmptyNullReferenceException()
    {
        ScriptingApi::RaiseException(NewNullReferenceException());
    }

    void RaiseArgumentNullException(const char* parameterName)
    {
        ScriptingApi::RaiseException(CreateArgumentNullException(parameterName));
    }
}

ScriptingArrayPtr CoreStringsToScriptingArray(const dynamic_array<core::string>& strings)
{
    ScriptingClassPtr klass = GetCommonScriptingClasses().string;
    if (klass == nullptr)
        Scripting::RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
    // The holder keeps the new array referenced from this frame while the loop allocates strings.
    ScriptingObjectHolder array(ScriptingApi::NewArray(klass, int32_t(sizeof(void*)), intptr_t(strings.size())));
    for (size_t i = 0; i < strings.size(); ++i)
    {
        // The explicit byte count means the text is not measured up to its first zero.
        ScriptingStringPtr element = ScriptingApi::NewStringWithLength(strings[i].c_str(), int32_t(strings[i].size()));
        Scripting::SetArrayElement(static_cast<ScriptingArrayPtr>(array.Get()), intptr_t(i), element);
    }
    return static_cast<ScriptingArrayPtr>(array.Get());
}
