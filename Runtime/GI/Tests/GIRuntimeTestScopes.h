// Settings the GI runtime tests change for their duration: lightmap settings of their own (with the
// render pipeline's answer about realtime lightmaps) and formats the device samples.
#pragma once

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LightmapSettings.h"

namespace GITests
{
    struct LightmapSettingsScope
    {
        LightmapSettingsScope() : saved(GetManagerContextRecord())
        {
            ObjectModelTests::EnsureObjectModelStarted();
            settings = ObjectModelTests::NewTestObject<LightmapSettings>();
            SetManagerInContext(kLightmapSettings, settings);
            query = SetLightmapBakeTypeQuery(&Answer);
            RealtimeSupported() = true;
        }
        ~LightmapSettingsScope()
        {
            SetLightmapBakeTypeQuery(query);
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

    struct SampledFormatScope
    {
        explicit SampledFormatScope(GraphicsFormat sampled)
            : format(sampled), saved(GetGraphicsCaps().formatUsage[format])
        {
            GetGraphicsCaps().formatUsage[format] |= 1u << kUsageSample;
        }
        ~SampledFormatScope() { GetGraphicsCaps().formatUsage[format] = saved; }
        GraphicsFormat format;
        uint32_t saved;
    };
}
