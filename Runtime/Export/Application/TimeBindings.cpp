// The internal calls of LudexEngine.Time and the application's quit, play state, platform and frame
// rate: answers of the time manager, the input manager's quit request and the player settings.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"

namespace
{
    // This player's platform code.
    constexpr int32_t kApplicationPlatformCode = 8;

    void Application_Quit(int32_t exitCode)
    {
        GetInputState().RequestQuit(exitCode);
    }
    bool Application_get_isPlaying()
    {
        return IsWorldPlaying();
    }
    int32_t Application_get_platform()
    {
        return kApplicationPlatformCode;
    }
    void Application_set_targetFrameRate(int32_t value)
    {
        SetTargetFrameRate(value);
    }

    // Without a time manager every answer is zero and every change is dropped.
    template<typename R, typename F>
    R FromTimeManager(F read)
    {
        return GetTimeSource().IsRegistered() ? R(read(GetTimeManager())) : R(0);
    }

    float Time_get_time()
    {
        return FromTimeManager<float>([](TimeManager& t) { return t.GetCurTime(); });
    }
    float Time_get_deltaTime()
    {
        return FromTimeManager<float>([](TimeManager& t) { return t.GetDeltaTime(); });
    }
    float Time_get_unscaledTime()
    {
        return FromTimeManager<float>([](TimeManager& t) { return t.GetUnscaledTime(); });
    }
    float Time_get_unscaledDeltaTime()
    {
        return FromTimeManager<float>([](TimeManager& t) { return t.GetUnscaledDeltaTime(); });
    }
    float Time_get_fixedDeltaTime()
    {
        return FromTimeManager<float>([](TimeManager& t) { return t.GetFixedDeltaTime(); });
    }
    void Time_set_fixedDeltaTime(float value)
    {
        GetTimeSource().SetFixedDeltaTime(value);
    }
    float Time_get_smoothDeltaTime()
    {
        return FromTimeManager<float>([](TimeManager& t) { return t.GetSmoothDeltaTime(); });
    }
    float Time_get_timeScale()
    {
        return FromTimeManager<float>([](TimeManager& t) { return t.GetTimeScale(); });
    }
    void Time_set_timeScale(float value)
    {
        GetTimeSource().SetTimeScale(value);
    }
    int32_t Time_get_frameCount()
    {
        return FromTimeManager<int32_t>([](TimeManager& t) { return t.GetFrameCount(); });
    }
    float Time_get_realtimeSinceStartup()
    {
        return FromTimeManager<float>([](TimeManager& t) { return t.GetRealtime(); });
    }
}

LUDEX_BINDING_REGISTRATION(LudexEngine_Application, Quit, &Application_Quit)
LUDEX_BINDING_REGISTRATION(LudexEngine_Application, get_isPlaying, &Application_get_isPlaying)
LUDEX_BINDING_REGISTRATION(LudexEngine_Application, get_platform, &Application_get_platform)
LUDEX_BINDING_REGISTRATION(LudexEngine_Application, set_targetFrameRate, &Application_set_targetFrameRate)

#define LUDEX_TIME_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Time, member, &Time_##member)
LUDEX_TIME_BINDING(get_time)
LUDEX_TIME_BINDING(get_deltaTime)
LUDEX_TIME_BINDING(get_unscaledTime)
LUDEX_TIME_BINDING(get_unscaledDeltaTime)
LUDEX_TIME_BINDING(get_fixedDeltaTime)
LUDEX_TIME_BINDING(set_fixedDeltaTime)
LUDEX_TIME_BINDING(get_smoothDeltaTime)
LUDEX_TIME_BINDING(get_timeScale)
LUDEX_TIME_BINDING(set_timeScale)
LUDEX_TIME_BINDING(get_frameCount)
LUDEX_TIME_BINDING(get_realtimeSinceStartup)
#undef LUDEX_TIME_BINDING
