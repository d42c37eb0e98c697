// The GI runtime's light conversion: the changed lights go to the managed
// LudexEngine.Experimental.GlobalIllumination.Lightmapping.RequestLights, which writes one record
// per light into the runtime's buffer.
#include "Runtime/Camera/Light.h"
#include "Runtime/GI/SceneLights.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "artifacts/iOS/codegenerator/CoreScriptingClasses.h"
#include "artifacts/iOS/codegenerator/CoreScriptingProxies.h"

namespace
{
    // False without the managed side or when the conversion raised; the exception is logged.
    bool RequestLightsFromScripts(Light* const* lights, int32_t count, LightDataGI* out)
    {
        if (GetCoreScriptingClasses().lightmapping_RequestLights == nullptr)
            return false;
        ScriptingClassPtr lightClass = Scripting::FindClass("LudexEngine.CoreModule.dll", "LudexEngine", "Light");
        if (lightClass == nullptr)
            return false;
        ScriptingArrayPtr array = ScriptingApi::NewArray(lightClass, int32_t(sizeof(void*)), count);
        for (int32_t i = 0; i < count; ++i)
            Scripting::SetArrayElement(array, i, Scripting::GetManagedWrapper(lights[i]));
        ScriptingExceptionPtr exception = nullptr;
        Scripting::LudexEngine::Experimental::GlobalIllumination::LightmappingProxy::RequestLights(array, out, count,
            &exception);
        if (exception == nullptr)
            return true;
        Scripting::LogException(exception, 0);
        return false;
    }

    const bool s_LightConversionInstalled = [] {
        SceneLights::SetLightConversion(&RequestLightsFromScripts);
        return true;
    }();
}
