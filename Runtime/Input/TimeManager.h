// The engine clock: the per-frame ("dynamic") time, the fixed-step time used by physics and
// FixedUpdate, and the active time that scripts and modules read (a copy of whichever of the two
// is current). Applies the time scale, limits how far one frame may jump, counts frames, measures
// real time since start-up and decides how many fixed steps each frame runs. A global game
// manager in manager-context slot 7.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"

struct TimeHolder
{
    double time = 0;
    double previousTime = 0;
    double unscaledTime = 0;
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float smoothDeltaTime = 0;
    float smoothingWeight = 0;
    float inverseDeltaTime = 0;
};

// What the engine outside the time manager asks of the clock and tells it. GetTimeSource answers
// the loaded time manager, or a do-nothing clock before one is loaded: it stays at time 0, frame
// 0, a fixed step of 0.02 and no real time, never steps and drops every change. Not an engine
// object; nothing is destroyed through it.
class ITimeSource
{
public:
    // False only for the do-nothing clock.
    virtual bool IsRegistered() const = 0;

    virtual double GetCurTime() const = 0;
    virtual float GetDeltaTime() const = 0;
    virtual double GetUnscaledTime() const = 0;
    virtual float GetUnscaledDeltaTime() const = 0;
    virtual float GetSmoothDeltaTime() const = 0;
    virtual float GetInvDeltaTime() const = 0;
    virtual float GetFixedDeltaTime() const = 0;
    // The real time the last fixed step spanned (the fixed step when none has run).
    virtual float GetFixedUnscaledDeltaTime() const = 0;
    virtual float GetTimeScale() const = 0;
    virtual float GetMaximumParticleTimestep() const = 0;
    virtual int32_t GetFrameCount() const = 0;
    // -1 from the do-nothing clock.
    virtual int32_t GetFrameStamp() const = 0;
    virtual double GetTimeSinceLevelLoad() const = 0;
    virtual bool IsUsingFixedTimeStep() const = 0;
    virtual double GetFixedTime() const = 0;
    virtual double GetFrameTime() const = 0;
    virtual double GetRealtime() const = 0;
    virtual bool IsFixedStepDue() const = 0;

    virtual void ResetTime(bool startsPlaying) = 0;
    virtual void Update() = 0;
    virtual bool StepFixedTime() = 0;
    virtual void DidFinishLoadingLevel() = 0;
    virtual void OnPauseChanged() = 0;
    virtual void OnFrameTimingEvent(int32_t event) = 0;
    virtual void SetFixedDeltaTime(float seconds) = 0;
    virtual void SetTimeScale(float scale) = 0;

protected:
    ~ITimeSource() = default;
};

// The time manager in the manager context, else the do-nothing clock. Never null.
ITimeSource& GetTimeSource();

class TimeManager : public GlobalGameManager, public ITimeSource
{
    LUDEX_DECLARE_OBJECT(TimeManager, GlobalGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kFrameStartHistorySize = 100
    };
    enum FrameTimingEvent
    {
        kFrameStart = 0,
        kFrameEnd = 1
    };

    TimeManager(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(int32_t awakeMode) override;
    bool IsRegistered() const override { return true; }

    // Restarts all clocks; the next Update only counts the frame, the one after takes one step of
    // 0.02 times the time scale, and the first fixed step runs without advancing the fixed clock.
    void ResetTime(bool startsPlaying) override;
    // The per-frame clock update, once per player-loop run; it reads the clock itself.
    void Update() override;
    // Enters the next fixed step when one is due (true); else makes the frame clock active again.
    bool StepFixedTime() override;
    bool IsFixedStepDue() const override;
    // A scene finished loading: time since level load restarts at 0 and the clock skips a frame.
    void DidFinishLoadingLevel() override;
    void OnPauseChanged() override { m_FirstFrameAfterPause = true; }
    // Frame start (0) and frame end (1) of the player loop; other events are ignored.
    void OnFrameTimingEvent(int32_t event) override;

    // Clamped to [0.0001, 10]; raises the maximum timestep when it is exceeded.
    void SetFixedDeltaTime(float seconds) override;
    // Negative scales are refused with an error.
    void SetTimeScale(float scale) override;
    double GetRealtime() const override;

    double GetCurTime() const override { return m_ActiveTime.time; }
    float GetDeltaTime() const override { return m_ActiveTime.deltaTime; }
    double GetUnscaledTime() const override { return m_ActiveTime.unscaledTime; }
    float GetUnscaledDeltaTime() const override { return m_ActiveTime.unscaledDeltaTime; }
    float GetSmoothDeltaTime() const override { return m_ActiveTime.smoothDeltaTime; }
    float GetInvDeltaTime() const override { return m_ActiveTime.inverseDeltaTime; }
    float GetFixedDeltaTime() const override { return m_FixedTimestep; }
    float GetFixedUnscaledDeltaTime() const override { return m_FixedTime.unscaledDeltaTime; }
    float GetTimeScale() const override { return m_TimeScale; }
    float GetMaximumTimestep() const { return m_MaximumTimestep; }
    float GetMaximumParticleTimestep() const override { return m_MaximumParticleTimestep; }
    int32_t GetFrameCount() const override { return m_FrameCount; }
    int32_t GetFrameStamp() const override { return m_FrameStamp; }
    double GetTimeSinceLevelLoad() const override { return m_ActiveTime.time + m_LevelLoadOffset; }
    bool IsUsingFixedTimeStep() const override { return m_ActiveIsFixed; }

    // The fixed-step and frame clocks' own times, whichever is active.
    double GetFixedTime() const override { return m_FixedTime.time; }
    double GetFrameTime() const override { return m_DynamicTime.time; }

    // Sets the clocks directly, for tools and tests that drive time without the frame clock.
    void SetFrameTime(double time);
    void SetFixedTime(double time);
    void SetFrameCount(int32_t count) { m_FrameCount = count; }
    // Makes the fixed-step clock (true) or the frame clock (false) the active one.
    void SetTimeActive(bool fixedStep);

private:
    float m_FixedTimestep;
    float m_MaximumTimestep;
    float m_TimeScale;
    float m_MaximumParticleTimestep;

    TimeHolder m_FixedTime;
    TimeHolder m_DynamicTime;
    TimeHolder m_ActiveTime;
    bool m_FirstFrameAfterReset = false;
    bool m_FirstFrameAfterPause = false;
    bool m_FirstFixedFrameAfterReset = false;
    bool m_ActiveIsFixed = false;
    int32_t m_FrameCount = 0;
    int32_t m_FrameStamp = 0;
    double m_RealToGameOffset = 0;
    double m_ZeroTime = 0;
    double m_LevelLoadOffset = 0;
    double m_FrameStartTime = 0;
    double m_FrameStartHistory[kFrameStartHistorySize] = {};
};

// The loaded time manager itself, for code that made it (tests, tools); it must be loaded.
inline TimeManager& GetTimeManager()
{
    return *static_cast<TimeManager*>(GetManagerFromContext(kTimeManager));
}

// The process-wide target frame rate (-1 until set); a new value is handed to the application
// shell through the frame-rate hook.
int32_t GetTargetFrameRate();
void SetTargetFrameRate(int32_t framesPerSecond);
typedef void (*FrameRateChangeHook)(int32_t framesPerSecond);
void SetFrameRateChangeHook(FrameRateChangeHook hook);

// The managed collector's incremental slice at each frame end; installed by the scripting bridge.
struct IncrementalCollectionHooks
{
    bool (*isEnabled)();
    void (*collect)(uint64_t nanoseconds);
};
void SetIncrementalCollectionHooks(const IncrementalCollectionHooks& hooks);
