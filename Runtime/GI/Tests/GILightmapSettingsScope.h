// Lightmap settings of the test's own in the manager context, and the render pipeline's answer about
// realtime lightmaps.
#pragma once

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Graphics/LightmapSettings.h"

namespace GITests
{
    // Makes new lightmap settings current and answers the bake type query from a switchable flag
    // while it lives; the destructor puts the earlier query and manager context back.
    struct LightmapSettingsScope
    {
        LightmapSettingsScope() : saved(GetManagerContextRecord())
        {
            ObjectModelTests::EnsureObjectModelStarted();
            settings = ObjectModelTests::NewTestObject<LightmapSettings>();
            SetManagerInContext(kLightmapSettings, settings);
            query = SetLightmapBakeTypeQuery(&Answer);
            // The flag is static and outlives the scope, so each new scope sets it to true again.
            RealtimeSupported() = true;
        }
        ~LightmapSettingsScope()
        {
            SetLightmapBakeTypeQuery(query);
            // The context is restored before the settings are destroyed, so it does not keep a
            // pointer to them.
            GetManagerContextRecord() = saved;
            Object::DestroyObject(settings);
        }
        static bool& RealtimeSupported()
        {
            static bool supported = true;
            return supported;
        }
        static void Answer(int32_t, bool* answer, ScriptingExceptionPtr*) { *answer = RealtimeSupported(); }

        ManagerContext saved;
        LightmapSettings* settings;
        LightmapBakeTypeQuery query;
    };
}
