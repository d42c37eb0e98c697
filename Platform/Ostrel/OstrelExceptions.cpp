// Managed exceptions: creating and throwing them, the C++ exception that carries them, and the
// per-thread frames their stack traces are captured from.
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Ostrel/OstrelInternal.h"

namespace ostrel
{
    // ---- exceptions ---------------------------------------------------------------------------------

    Object* NewException(Class* klass, const char* message)
    {
        Object* exception = NewObject(klass);
        Exception* fields = static_cast<Exception*>(exception);
        // A null message leaves the field null instead of storing an empty string, so the two
        // cases stay distinguishable.
        fields->_message = message != nullptr ? NewString(message) : nullptr;
        return exception;
    }

    void Throw(Object* exception, const char* file, int32_t line)
    {
        // Throwing null raises the null-reference exception in its place, so the code below can
        // rely on a real object.
        if (exception == nullptr)
            exception = NewException(g_Corlib.nullReference, "Object reference not set to an instance of an object");
        // The position goes into the innermost frame before the trace is captured, because
        // CaptureStackTrace reads it from there. A line of 0 clears the file, so that a position
        // left by an earlier throw is not printed for this one.
        if (t_InnermostFrame != nullptr)
        {
            t_InnermostFrame->file = line != 0 ? file : nullptr;
            t_InnermostFrame->line = line;
        }
        Exception* fields = static_cast<Exception*>(exception);
        // An exception that already carries a trace keeps it, so throwing the same object again
        // still shows where it was first thrown.
        if (fields->_stackTrace == nullptr)
            fields->_stackTrace = CaptureStackTrace();
        throw ManagedException(exception);
    }

    void ThrowNew(const char* namespaze, const char* name, const char* message, const char* file, int32_t line)
    {
        Class* klass = ostrel_api_find_class(ostrel_api_corlib_image(), namespaze, name);
        // An unknown class name falls back to the base exception class, so the caller's message is
        // still thrown.
        if (klass == nullptr)
            klass = g_Corlib.exception;
        Throw(NewException(klass, message), file, line);
    }

    // The C++ exception refers to the managed object only through a handle, and Get reads the
    // object back from it.
    ManagedException::ManagedException(Object* exception) : m_Handle(ostrel_api_gchandle_new(exception, true)) {}
    // Each copy takes a handle of its own, since each destructor frees one; a shared handle would
    // be freed twice.
    ManagedException::ManagedException(const ManagedException& other)
        : m_Handle(ostrel_api_gchandle_new(other.Get(), true))
    {
    }
    ManagedException::~ManagedException()
    {
        ostrel_api_gchandle_free(m_Handle);
    }
    Object* ManagedException::Get() const
    {
        return ostrel_api_gchandle_target(m_Handle);
    }

    // ---- stack frames -------------------------------------------------------------------------------

    constinit thread_local Frame* t_InnermostFrame = nullptr;

    void AppendClassName(std::string& out, const Class* klass)
    {
        // The element goes through AppendTypeName, so nested arrays build up from the inside: an
        // array of arrays of A.B prints as A.B[][].
        if (klass->IsArray())
        {
            AppendTypeName(out, klass->elementClass->byval);
            out += "[]";
            return;
        }
        out += klass->fullName.data();
        if (!klass->genericArguments.empty())
        {
            out += "<";
            for (size_t i = 0; i < klass->genericArguments.size(); ++i)
            {
                if (i != 0)
                    out += ",";
                AppendClassName(out, klass->genericArguments[i]);
            }
            out += ">";
        }
    }

    // Calls back into AppendClassName for arrays and generic arguments. A type without a class
    // adds no name, only the & if it is passed by reference.
    void AppendTypeName(std::string& out, const Type& type)
    {
        if (type.klass != nullptr)
            AppendClassName(out, type.klass);
        if (type.byref)
            out += "&";
    }

    // Builds, for example, "Game.Player:Hit (A.B,A.C&)", with a space before the parenthesis and
    // none after the commas.
    std::string MethodDescription(const Method* method)
    {
        std::string line;
        AppendClassName(line, method->klass);
        line += ":";
        line += method->name;
        line += " (";
        for (size_t i = 0; i < method->params.size(); ++i)
        {
            if (i != 0)
                line += ",";
            AppendTypeName(line, method->params[i]);
        }
        line += ")";
        return line;
    }

    // Writes one line per frame, from the innermost outwards through the caller links. The outer
    // frames print the file and line they hold themselves; Throw updates only the innermost one.
    String* CaptureStackTrace()
    {
        std::string text;
        for (const Frame* f = t_InnermostFrame; f != nullptr; f = f->caller)
        {
            const Frame& frame = *f;
            if (frame.method == nullptr)
                continue;
            text += MethodDescription(frame.method);
            if (frame.file != nullptr)
            {
                const char* file = frame.file;
                // Strips leading relative steps one at a time. The second character tells them
                // apart: "./../Src/A.cs" loses 2 characters, then 3, and prints as "Src/A.cs".
                while (std::strncmp(file, "../", 3) == 0 || std::strncmp(file, "./", 2) == 0)
                    file += file[1] == '/' ? 2 : 3;
                text += " (at ";
                text += file;
                text += ":" + std::to_string(frame.line) + ")";
            }
            text += "\n";
        }
        // An exception raised while making the string becomes a null trace, so it does not replace
        // the one that Throw is about to raise.
        return NoThrow([&] { return NewStringLen(text.data(), text.size()); });
    }
}
