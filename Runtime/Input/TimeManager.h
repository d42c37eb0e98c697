// The engine clock: the per-frame time, the fixed-step time, the active time that scripts see,
// and the frame count. Reached through manager-context slot 7.
#pragma once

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
    float inverseDeltaTime = 1;
};

class TimeManager : public GlobalGameManager
{
    LUDEX_DECLARE_OBJECT(TimeManager, GlobalGameManager)
public:
    TimeManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    // The active time (the fixed-step time during fixed steps, the frame time otherwise).
    double GetCurTime() const { return m_ActiveTime.time; }
    double GetFixedTime() const { return m_FixedTime.time; }
    double GetFrameTime() const { return m_DynamicTime.time; }
    int32_t GetFrameCount() const { return m_FrameCount; }
    double GetTimeSinceLevelLoad() const { return m_ActiveTime.time + m_LevelLoadOffset; }
    // A scene finished loading: the time since level load restarts at 0.
    void DidFinishLoadingLevel() { m_LevelLoadOffset = -m_DynamicTime.time; }

    // Clock stepping used by the frame driver.
    void SetFrameTime(double time);
    void SetFixedTime(double time);
    void SetFrameCount(int32_t count) { m_FrameCount = count; }
    // Makes the fixed-step clock (true) or the frame clock (false) the active one.
    void SetTimeActive(bool fixedStep) { m_ActiveTime = fixedStep ? m_FixedTime : m_DynamicTime; m_FixedActive = fixedStep; }

private:
    TimeHolder m_FixedTime;
    TimeHolder m_DynamicTime;
    TimeHolder m_ActiveTime;
    double m_LevelLoadOffset = 0;
    int32_t m_FrameCount = 0;
    bool m_FixedActive = false;
};

TimeManager& GetTimeManager();
TimeManager* GetTimeManagerIfExists();
