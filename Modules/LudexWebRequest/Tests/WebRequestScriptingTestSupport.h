// What the script-API tests of web requests share: managed exceptions as "Class: message" and
// managed strings as UTF-8.
#pragma once

#include <string>

#include "Managed/LudexEngine.LudexWebRequestModule/WebRequest.h"

namespace WebScriptTests
{
    namespace Net = LudexEngine::LudexWebRequestModule::Networking;

    inline std::string Text(System::String* text)
    {
        if (text == nullptr)
            return "(null)";
        std::string out;
        for (int32_t i = 0; i < text->length; ++i)
            out += text->chars[i] < 0x80 ? char(text->chars[i]) : '?';
        return out;
    }

    inline System::String* Str(const char* text)
    {
        return ostrel::NewString(text);
    }

    // "Class: message" of what the action raised, or "(none)".
    template<typename Action>
    std::string Raised(Action&& action)
    {
        try
        {
            action();
        }
        catch (const ostrel::ManagedException& exception)
        {
            auto* ex = static_cast<System::Exception*>(exception.Get());
            return std::string(ex->klass->name) + ": " + Text(ex->_message.Get());
        }
        return "(none)";
    }

    inline std::string Bytes(ostrel::Array<uint8_t>* data)
    {
        if (data == nullptr)
            return "(null)";
        return std::string(reinterpret_cast<const char*>(data->Data()), size_t(data->length));
    }
}
