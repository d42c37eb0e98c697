// The log gate's texts and the package's log lines.
#include "Managed/LudexEngine.Networking/LogFilter.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "Managed/LudexEngine.CoreModule/Logging.h"

namespace LudexEngine::Networking
{
    namespace
    {
        // The shared formatting step of the three log functions below. It uses up args, so each
        // caller starts its list just before the call, ends it just after, and does not read from
        // it again.
        System::String* FormattedLogText(const char* format, va_list args)
        {
            // The size includes the terminating zero, so a line keeps at most 511 characters: one
            // of 600 loses its last 89. vsnprintf ends the text with a zero even when it cuts it.
            char text[512];
            std::vsnprintf(text, sizeof(text), format, args);
            return ostrel::NewString(text);
        }
    }

    System::String* LogFilter::CallableMethodName(System::Delegate* callable)
    {
        if (callable == nullptr)
            return ostrel::NewString("null");
        // A null name is no failure here; it falls through to the class names below.
        if (const char* name = ostrel::DelegateMethodName(callable))
            return ostrel::NewString(name);
        System::Object* target = callable->_target.Get();
        return ostrel::NewString(target != nullptr ? target->klass->name : callable->klass->name);
    }

    System::String* LogFilter::SocketErrorText(int32_t socketError)
    {
        return ostrel::NewString(std::to_string(socketError).c_str());
    }

    // The log level is not consulted here or in the two functions below; a caller that wants a
    // gate tests it first. Text from outside goes in as an argument to %s, not as the format,
    // because a percent sign in the format starts a conversion.
    void NetLogLine(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        System::String* text = FormattedLogText(format, args);
        va_end(args);
        Debug::Log(text);
    }

    void NetLogWarning(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        System::String* text = FormattedLogText(format, args);
        va_end(args);
        Debug::LogWarning(text);
    }

    void NetLogError(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        System::String* text = FormattedLogText(format, args);
        va_end(args);
        Debug::LogError(text);
    }

    // The result is plain ASCII with one character for each UTF-16 unit. An accented letter
    // becomes one question mark, and a character stored as a surrogate pair becomes two. Null
    // gives an empty string, so callers can join the result into a message without a check.
    std::string NetTextOf(System::String* text)
    {
        std::string out;
        if (text == nullptr)
            return out;
        for (int32_t i = 0; i < text->length; ++i)
        {
            const char16_t c = text->chars[i];
            if (c < 0x80)
                out += char(c);
            else
                out += '?';
        }
        return out;
    }
}

OSTREL_CLASS(LudexEngine::Networking::LogFilter, System::Object)
{
    // Both levels are registered, but the gates compare against currentLogLevel alone, so writing
    // logLevel opens or closes none of them.
    OSTREL_FIELD(currentLogLevel)
    OSTREL_FIELD(logLevel)
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute,
        attribute->_ctor(ostrel::NewString("Use LogFilter.currentLogLevel instead")))
    OSTREL_METHODS(get_currentLogLevel, set_currentLogLevel, get_DeveloperOn, get_DebugOn, get_InfoOn, get_WarningOn,
        get_ErrorOn, get_FatalOn, CallableMethodName, SocketErrorText)
}

OSTREL_CLASS(LudexEngine::Networking::SendSettingsAttribute, System::Attribute)
{
    OSTREL_FIELDS(channel, sendInterval)
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::Networking::ScriptMarkerAttribute, System::Attribute)
{
    OSTREL_CTOR()
}
// The markers below add no fields and take their constructor from ScriptMarkerAttribute. The base
// named here repeats the one in the header, so the two change together.
OSTREL_CLASS(LudexEngine::Networking::SyncValueAttribute, LudexEngine::Networking::ScriptMarkerAttribute)
{}
OSTREL_CLASS(LudexEngine::Networking::CommandAttribute, LudexEngine::Networking::ScriptMarkerAttribute)
{}
OSTREL_CLASS(LudexEngine::Networking::RpcAttribute, LudexEngine::Networking::ScriptMarkerAttribute)
{}
OSTREL_CLASS(LudexEngine::Networking::TargetRpcAttribute, LudexEngine::Networking::ScriptMarkerAttribute)
{}
OSTREL_CLASS(LudexEngine::Networking::SyncEventAttribute, LudexEngine::Networking::ScriptMarkerAttribute)
{}
OSTREL_CLASS(LudexEngine::Networking::ServerOnlyAttribute, LudexEngine::Networking::ScriptMarkerAttribute)
{}
OSTREL_CLASS(LudexEngine::Networking::ServerCallbackAttribute, LudexEngine::Networking::ScriptMarkerAttribute)
{}
OSTREL_CLASS(LudexEngine::Networking::ClientOnlyAttribute, LudexEngine::Networking::ScriptMarkerAttribute)
{}
OSTREL_CLASS(LudexEngine::Networking::ClientCallbackAttribute, LudexEngine::Networking::ScriptMarkerAttribute)
{}
