/*
 * Builds managed exceptions from printf-style messages and, in the Raise functions, throws them.
 * Each formatted message goes through a fixed stack buffer and then to one of two makers:
 * CorlibException for classes of the core library, or LudexException for the engine's own class.
 * The Create functions hand the exception back for the caller to pass on, while the Raise
 * functions end in ScriptingApi::RaiseException.
 */
#include "Runtime/Scripting/ScriptingExceptions.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Runtime/Mono/MonoManager.h"

namespace
{
    // A fixed buffer in the caller's frame, so building the text allocates no heap memory that
    // would have to be freed before an exception is raised.
    struct Message
    {
        char text[Scripting::kExceptionMessageBufferSize];
    };

    void Format(Message& out, const char* format, va_list args)
    {
        // Text beyond the buffer is cut off and the result is still terminated. The argument list
        // is used up by this call and cannot be read again.
        std::vsnprintf(out.text, sizeof(out.text), format, args);
    }

    ScriptingExceptionPtr CorlibException(const char* namespaze, const char* name, const char* message)
    {
        return ScriptingApi::ExceptionFromNameMessage(ScriptingApi::CorlibImage(), namespaze, name, message);
    }

    // Finds the engine's core module by file name among the loaded assemblies, stopping at the
    // first that yields an image. Without one, the message still gets through as a plain
    // System.Exception.
    ScriptingExceptionPtr LudexException(const char* message)
    {
        ScriptingImagePtr image = nullptr;
        const IScriptingManager& manager = GetScriptingManager();
        for (int32_t i = 0; i < manager.GetAssemblyCount() && image == nullptr; ++i)
            if (manager.GetAssemblyName(i) == "LudexEngine.CoreModule.dll")
                image = manager.GetAssemblyImage(i);
        if (image == nullptr)
            return CorlibException("System", "Exception", message);
        return ScriptingApi::ExceptionFromNameMessage(image, "LudexEngine", "LudexException", message);
    }
}

// This has to be a macro because va_start works only inside the variadic function itself and needs
// its last named parameter. It declares the message and args, so it can appear once per scope.
#define LUDEX_FORMAT_MESSAGE(message, format) \
    Message message; \
    va_list args; \
    va_start(args, format); \
    Format(message, format, args); \
    va_end(args)

namespace Scripting
{
    // The class is looked up in the core library's image only, so the namespace and name must
    // denote a class there.
    ScriptingExceptionPtr CreateManagedException(const char* namespaze, const char* name, const char* format, ...)
    {
        LUDEX_FORMAT_MESSAGE(message, format);
        return CorlibException(namespaze, name, message.text);
    }

    ScriptingExceptionPtr CreateArgumentException(const char* format, ...)
    {
        LUDEX_FORMAT_MESSAGE(message, format);
        return CorlibException("System", "ArgumentException", message.text);
    }

    ScriptingExceptionPtr CreateNullReferenceException(const char* format, ...)
    {
        LUDEX_FORMAT_MESSAGE(message, format);
        return CorlibException("System", "NullReferenceException", message.text);
    }

    ScriptingExceptionPtr NewNullReferenceException()
    {
        return CorlibException("System", "NullReferenceException", "");
    }

    ScriptingExceptionPtr CreateInvalidOperationException(const char* format, ...)
    {
        LUDEX_FORMAT_MESSAGE(message, format);
        return CorlibException("System", "InvalidOperationException", message.text);
    }

    ScriptingExceptionPtr CreateIndexOutOfRangeException(const char* format, ...)
    {
        LUDEX_FORMAT_MESSAGE(message, format);
        return CorlibException("System", "IndexOutOfRangeException", message.text);
    }

    // Takes a parameter name and not a format, so a percent sign in it has no special meaning.
    ScriptingExceptionPtr CreateArgumentNullException(const char* parameterName)
    {
        return ScriptingApi::NewArgumentNullException(parameterName);
    }

    ScriptingExceptionPtr CreateLudexException(const char* format, ...)
    {
        LUDEX_FORMAT_MESSAGE(message, format);
        return LudexException(message.text);
    }

    void RaiseSystemException(const char* name, const char* format, ...)
    {
        ScriptingExceptionPtr exception;
        {
            // The inner block finishes with the argument list and the buffer before the raise, so
            // that va_end has run by the time control leaves through RaiseException. The other
            // formatted Raise functions keep the same order.
            LUDEX_FORMAT_MESSAGE(message, format);
            exception = CorlibException("System", name, message.text);
        }
        ScriptingApi::RaiseException(exception);
    }

    void RaiseNullReferenceException(const char* format, ...)
    {
        ScriptingExceptionPtr exception;
        {
            LUDEX_FORMAT_MESSAGE(message, format);
            exception = CorlibException("System", "NullReferenceException", message.text);
        }
        ScriptingApi::RaiseException(exception);
    }

    void RaiseArgumentException(const char* format, ...)
    {
        ScriptingExceptionPtr exception;
        {
            LUDEX_FORMAT_MESSAGE(message, format);
            exception = CorlibException("System", "ArgumentException", message.text);
        }
        ScriptingApi::RaiseException(exception);
    }

    void RaiseInvalidOperationException(const char* format, ...)
    {
        ScriptingExceptionPtr exception;
        {
            LUDEX_FORMAT_MESSAGE(message, format);
            exception = CorlibException("System", "InvalidOperationException", message.text);
        }
        ScriptingApi::RaiseException(exception);
    }

    void RaiseLudexException(const char* format, ...)
    {
        ScriptingExceptionPtr exception;
        {
            LUDEX_FORMAT_MESSAGE(message, format);
            // The exception is made while the buffer is still in scope, since message.text is gone
            // once the block closes.
            exception = LudexException(message.text);
        }
        ScriptingApi::RaiseException(exception);
    }

    void RaiseNullException()
    {
        ScriptingApi::RaiseException(NewNullReferenceException());
    }
}
