// Managed exceptions made by native code. The Create forms return the exception for the caller to
// raise as its last step; the Raise forms raise at once (inside internal calls only). Messages are
// printf-formatted into 5,120 bytes: longer ones are cut to 5,119 characters.
#pragma once

#include "Runtime/ScriptingBackend/ScriptingApi.h"

#define LUDEX_SCRIPTING_PRINTF(formatIndex) __attribute__((format(printf, formatIndex, (formatIndex) + 1)))

namespace Scripting
{
    enum
    {
        kExceptionMessageBufferSize = 5120
    };

    // An exception of a core-library class named by namespace and name.
    ScriptingExceptionPtr CreateManagedException(const char* namespaze, const char* name, const char* format, ...)
        LUDEX_SCRIPTING_PRINTF(3);
    ScriptingExceptionPtr CreateArgumentException(const char* format, ...) LUDEX_SCRIPTING_PRINTF(1);
    ScriptingExceptionPtr CreateNullReferenceException(const char* format, ...) LUDEX_SCRIPTING_PRINTF(1);
    ScriptingExceptionPtr NewNullReferenceException();
    ScriptingExceptionPtr CreateInvalidOperationException(const char* format, ...) LUDEX_SCRIPTING_PRINTF(1);
    ScriptingExceptionPtr CreateIndexOutOfRangeException(const char* format, ...) LUDEX_SCRIPTING_PRINTF(1);
    ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName);
    // LudexEngine.LudexException of "LudexEngine.CoreModule.dll"; a System.Exception with the same
    // message when that assembly is not loaded.
    ScriptingExceptionPtr CreateLudexException(const char* format, ...) LUDEX_SCRIPTING_PRINTF(1);

    [[noreturn]] void RaiseSystemException(const char* name, const char* format, ...) LUDEX_SCRIPTING_PRINTF(2);
    [[noreturn]] void RaiseNullReferenceException(const char* format, ...) LUDEX_SCRIPTING_PRINTF(1);
    [[noreturn]] void RaiseArgumentException(const char* format, ...) LUDEX_SCRIPTING_PRINTF(1);
    [[noreturn]] void RaiseInvalidOperationException(const char* format, ...) LUDEX_SCRIPTING_PRINTF(1);
    [[noreturn]] void RaiseLudexException(const char* format, ...) LUDEX_SCRIPTING_PRINTF(1);
    [[noreturn]] void RaiseNullException();

    // The pointer itself; null raises NullReferenceException "(null)".
    template<typename T>
    T* RaiseIfNull(T* pointer)
    {
        if (pointer == nullptr)
            RaiseNullReferenceException("(null)");
        return pointer;
    }
}

#undef LUDEX_SCRIPTING_PRINTF
