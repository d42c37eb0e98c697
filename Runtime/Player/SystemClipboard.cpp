/*
 * Sends clipboard reads and writes to the installed functions, or to one in-process string while
 * they are null; each direction checks its own pointer, so a getter and setter belong together.
 */
#include "Runtime/Player/SystemClipboard.h"

namespace
{
    SystemClipboardGetter s_Getter = nullptr;
    SystemClipboardSetter s_Setter = nullptr;

    core::string& InProcessBuffer()
    {
        // Built on first use, so the order of static initialisation does not matter.
        static core::string s_Buffer;
        return s_Buffer;
    }
}

core::string GetSystemClipboard()
{
    return s_Getter != nullptr ? s_Getter() : InProcessBuffer();
}

void SetSystemClipboard(const core::string& text)
{
    if (s_Setter != nullptr)
        s_Setter(text);
    else
        InProcessBuffer() = text;
}

void SetSystemClipboardBackend(SystemClipboardGetter getter, SystemClipboardSetter setter)
{
    s_Getter = getter;
    s_Setter = setter;
}
