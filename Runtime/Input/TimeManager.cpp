#include "Runtime/Input/TimeManager.h"

#include "Runtime/BaseClasses/TypeManager.h"

LUDEX_IMPLEMENT_CLASS(TimeManager, GlobalGameManager, 5, "")

void TimeManager::SetFrameTime(double time)
{
    m_DynamicTime.previousTime = m_DynamicTime.time;
    m_DynamicTime.time = time;
    if (!m_FixedActive)
        m_ActiveTime = m_DynamicTime;
}

void TimeManager::SetFixedTime(double time)
{
    m_FixedTime.previousTime = m_FixedTime.time;
    m_FixedTime.time = time;
    if (m_FixedActive)
        m_ActiveTime = m_FixedTime;
}

TimeManager* GetTimeManagerIfExists() { return static_cast<TimeManager*>(GetManagerFromContext(kTimeManager)); }
TimeManager& GetTimeManager() { return *GetTimeManagerIfExists(); }
