// The player core's calls into scripts that its settings managers make: the initialize-on-load
// methods and the deep-link event, installed when the program starts.
#include "Runtime/GameCode/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "artifacts/iOS/codegenerator/CoreScriptingClasses.h"

namespace
{
    // A class or method the assemblies lack is skipped without a message; an exception is logged
    // by the invocation. A listed method that takes arguments cannot be called without them: it is
    // skipped with an error.
    void CallInitializeOnLoadMethod(const char* assembly, const char* namespaze, const char* className,
        const char* methodName)
    {
        ScriptingClassPtr klass = Scripting::FindClassInAssembly(assembly, namespaze, className);
        if (klass == nullptr)
            return;
        ScriptingMethodPtr method = ScriptingApi::ClassFindMethod(klass, methodName, -1);
        if (method == nullptr)
            return;
        if (ScriptingApi::MethodParamCount(method) != 0)
        {
            LUDEX_LOG_ERROR("The initialize-on-load method %s%s%s.%s takes arguments and is not called", namespaze,
                namespaze[0] != '\0' ? "." : "", className, methodName);
            return;
        }
        ScriptingInvocation invocation(method);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    void CallDeepLinkActivated(const core::string& url)
    {
        ScriptingMethodPtr method = GetCoreScriptingClasses().application_InvokeDeepLinkActivated;
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        invocation.AddString(url.c_str());
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    struct PlayerSettingsCallsInstaller
    {
        PlayerSettingsCallsInstaller()
        {
            RuntimeInitializeOnLoadManager::SetMethodCaller(&CallInitializeOnLoadMethod);
            PlayerSettings::SetDeepLinkActivatedFunction(&CallDeepLinkActivated);
        }
    } s_PlayerSettingsCallsInstaller;
}
