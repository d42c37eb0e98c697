// LudexEngine.Time: the player loop's clock, read from the active time record (the frame's
// values, or the fixed step's while fixed steps run).
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Input/TimeManager.h"

namespace
{
    // The cast narrows the result to the float that the binding returns, so precision falls as the
    // clock grows: past 16384, neighbouring floats are about 0.002 apart. The unscaled and
    // realtime getters narrow in the same way.
    float Time_get_time()
    {
        return float(GetTimeManager().GetCurTime());
    }
    float Time_get_deltaTime()
    {
        return GetTimeManager().GetDeltaTime();
    }
    float Time_get_unscaledTime()
    {
        return float(GetTimeManager().GetUnscaledTime());
    }
    float Time_get_unscaledDeltaTime()
    {
        return GetTimeManager().GetUnscaledDeltaTime();
    }
    float Time_get_smoothDeltaTime()
    {
        return GetTimeManager().GetSmoothDeltaTime();
    }
    float Time_get_fixedDeltaTime()
    {
        return GetTimeManager().GetFixedDeltaTime();
    }
    // The value is handed on as it came; no range is checked here, so any limit on the step has to
    // come from the time manager.
    void Time_set_fixedDeltaTime(float value)
    {
        GetTimeManager().SetFixedDeltaTime(value);
    }
    float Time_get_timeScale()
    {
        return GetTimeManager().GetTimeScale();
    }
    void Time_set_timeScale(float value)
    {
        GetTimeManager().SetTimeScale(value);
    }
    int32_t Time_get_frameCount()
    {
        return GetTimeManager().GetFrameCount();
    }
    float Time_get_realtimeSinceStartup()
    {
        return float(GetTimeManager().GetRealtime());
    }
}

// The macro pastes the member name onto Time_, so TIME_BINDING(get_time) registers &Time_get_time
// as get_time. A new function must follow that naming and needs its own line below.
#define TIME_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Time, "LudexEngine.Time", member, &Time_##member)

TIME_BINDING(get_time)
TIME_BINDING(get_deltaTime)
TIME_BINDING(get_unscaledTime)
TIME_BINDING(get_unscaledDeltaTime)
TIME_BINDING(get_smoothDeltaTime)
TIME_BINDING(get_fixedDeltaTime)
TIME_BINDING(set_fixedDeltaTime)
TIME_BINDING(get_timeScale)
TIME_BINDING(set_timeScale)
TIME_BINDING(get_frameCount)
TIME_BINDING(get_realtimeSinceStartup)
