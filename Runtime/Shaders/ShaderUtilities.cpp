/*
 * Starts and stops the shader registries through a runtime registration, and fills six consecutive
 * built-in vectors, 75 to 80, with time values. The one-argument SetShaderTimeParams collects the
 * times from the clock and hands them to the four-argument one, which does the arithmetic and
 * marks the values changed.
 */
#include "Runtime/Shaders/ShaderUtilities.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/TimeManager.h"

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    void InitializeShaderSystem(void*)
    {
        ShaderUtilities::StaticInitialize();
    }
    void CleanupShaderSystem(void*)
    {
        ShaderUtilities::StaticCleanup();
    }

    // Before the modules' default-order start-up, which may ask for keywords and tags.
    RegisterRuntimeInitializeAndCleanup s_ShaderSystemRegistration(InitializeShaderSystem, CleanupShaderSystem, -1);
}

void ShaderUtilities::StaticInitialize()
{
    InitShaderKeywords();
    ShaderTags::StaticInitialize();
}

void ShaderUtilities::StaticCleanup()
{
    ShaderTags::StaticCleanup();
    CleanupShaderKeywords();
}

namespace
{
    // Numbers of the time vectors in the built-in vector table.
    constexpr int kBuiltinVectorTime = 75;
    constexpr float kShaderPi = 3.1415927f;
}

void SetShaderTimeParams(BuiltinShaderParamValues& values, float t, float dt, float sdt)
{
    const float last = t - dt;
    // For t = 10 and dt = 0.5 this gives (0.5, 10, 20, 30), and the next vector, one frame back,
    // (0.475, 9.5, 19, 28.5).
    values.SetVectorParam(kBuiltinVectorTime, Vector4f(t / 20.0f, t, 2.0f * t, 3.0f * t));
    values.SetVectorParam(kBuiltinVectorTime + 1, Vector4f(last / 20.0f, last, 2.0f * last, 3.0f * last));
    values.SetVectorParam(kBuiltinVectorTime + 2,
        Vector4f(std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t)));
    values.SetVectorParam(kBuiltinVectorTime + 3,
        Vector4f(std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t)));
    values.SetVectorParam(kBuiltinVectorTime + 4,
        Vector4f(std::fmod(t, kShaderPi), std::fmod(2.0f * t, kShaderPi), std::fmod(3.0f * t, kShaderPi),
            std::fmod(4.0f * t, kShaderPi)));
    // The lower bound keeps the reciprocals finite: a delta of 0 becomes 0.005 with reciprocal
    // 200, and one above 0.2 gives 5.
    const float c = std::clamp(dt, 0.005f, 0.2f);
    const float s = std::clamp(sdt, 0.005f, 0.2f);
    values.SetVectorParam(kBuiltinVectorTime + 5, Vector4f(c, 1.0f / c, s, 1.0f / s));
    values.SetDirty(true);
}

void SetShaderTimeParams(float time)
{
    if (IsNullGfxDevice())
        return;

    const ITimeSource& clock = GetTimeSource();
    const float dt = clock.GetDeltaTime();
    const float sdt = clock.GetSmoothDeltaTime();
    // Only the current time is replaced. The deltas come from the clock even when a time is given,
    // so the last time is then that time minus the clock's delta.
    if (time < 0.0f)
        time = float(clock.GetCurTime());
    SetShaderTimeParams(GetGfxDevice().GetBuiltinParamValues(), time, dt, sdt);
}
