// The internal calls of LudexEngine.Debug and LudexEngine.DebugLogHandler: one log entry per
// script message, script exceptions through the engine's exception report.
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    // Where script messages say they come from.
    const char* const kDebugBindingsSource = "Runtime/Export/Debug/Debug.bindings";
    constexpr int32_t kDebugBindingsLine = 35;

    // The context's instance ID, read on the main thread only (0 elsewhere and for null).
    int32_t LogContextInstanceID(ScriptingObjectPtr context)
    {
        if (context == nullptr || !Thread::IsMainThread())
            return 0;
        return Scripting::GetInstanceIDFromScriptingWrapper(context);
    }

    void DebugLogHandler_Internal_Log(int32_t level, int32_t options, ScriptingStringPtr msg, ScriptingObjectPtr obj)
    {
        StringArgumentMarshaller text(msg);
        ScriptingObjectHolder context(obj);
        const bool noStackTrace = (options & 1) != 0;
        const int32_t mode = LogTypeToMode(LogType(level), noStackTrace) | kLogModeFromScripting;
        LogMessageWithMode(text.GetCStringOrEmpty(), mode, kDebugBindingsSource, kDebugBindingsLine,
            LogContextInstanceID(context.Get()));
    }

    // The managed log handler routed the exception already, so it is not offered to it again.
    void DebugLogHandler_Internal_LogException(ScriptingObjectPtr exception, ScriptingObjectPtr obj)
    {
        ScriptingObjectHolder held(exception);
        ScriptingObjectHolder context(obj);
        Scripting::LogExceptionNative(static_cast<ScriptingExceptionPtr>(held.Get()),
            LogContextInstanceID(context.Get()), nullptr, true);
    }

    // False until the build settings are loaded.
    bool Debug_get_isDebugBuild()
    {
        const BuildSettings* settings = GetBuildSettings();
        return settings != nullptr && settings->isDebugBuild;
    }

    // Lines are not drawn in the player.
    void Debug_DrawLine_Injected(const Vector3f*, const Vector3f*, const ColorRGBAf*, float, uint8_t) {}
}

LUDEX_BINDING_REGISTRATION(LudexEngine_DebugLogHandler, Internal_Log, &DebugLogHandler_Internal_Log)
LUDEX_BINDING_REGISTRATION(LudexEngine_DebugLogHandler, Internal_LogException, &DebugLogHandler_Internal_LogException)
LUDEX_BINDING_REGISTRATION(LudexEngine_Debug, get_isDebugBuild, &Debug_get_isDebugBuild)
LUDEX_BINDING_REGISTRATION(LudexEngine_Debug, DrawLine_Injected, &Debug_DrawLine_Injected)
