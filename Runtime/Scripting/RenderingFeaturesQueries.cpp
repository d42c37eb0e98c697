// The render pipeline's feature queries that rendering asks of managed code.
#include "Runtime/Graphics/LightmapSettings.h"
#include "artifacts/iOS/codegenerator/CoreScriptingProxies.h"

namespace
{
    void AskManagedBakeTypeSupport(int32_t bakeType, bool* answer, ScriptingExceptionPtr* exceptionOut)
    {
        Scripting::LudexEngine::Rendering::SupportedRenderingFeaturesProxy::IsLightmapBakeTypeSupportedByRef(bakeType,
            answer, exceptionOut);
    }

    // The constructor of this static object registers the query while the static objects are
    // initialized, so nothing has to call an install function; the object keeps no state and
    // exists for that side effect alone.
    struct InstallRenderingFeaturesQueries
    {
        InstallRenderingFeaturesQueries() { SetLightmapBakeTypeQuery(&AskManagedBakeTypeSupport); }
    } s_InstallRenderingFeaturesQueries;
}
