/*
 * Keeps two game clocks, one advanced per frame and one in fixed steps, and a third holder,
 * m_ActiveTime, with a copy of whichever is current. Once per frame Update turns real time into
 * frame time by limiting and scaling it; the caller then repeats StepFixedTime until it returns
 * false, which lets the fixed clock catch up and makes the frame clock active again. Resets, level
 * loads and pauses set flags that the next updates consume, so time spent outside normal frames
 * stays out of game time. Frame start and end events measure how much of a frame is left for
 * incremental collection. GetTimeSource gives callers the registered manager, or an inert clock
 * when there is none.
 */
#include "Runtime/Input/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

LUDEX_IMPLEMENT_CLASS(TimeManager, GlobalGameManager, 5, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(TimeManager)

namespace
{
    const float kDefaultFixedTimestep = 0.02f;
    const float kDefaultMaximumTimestep = 1.0f / 3.0f;
    const float kDefaultMaximumParticleTimestep = 0.03f;
    // A lower bound above 0 keeps 1 / step finite and limits the steps in a frame: at scale 1 the
    // default maximum of 0.3333 s allows about 3333 of them.
    const float kMinimumFixedTimestep = 0.0001f;
    const float kMaximumFixedTimestep = 10.0f;
    // The step after a reset, a finished load or a pause, in seconds of real time.
    const double kStepAfterPause = 0.02;
    // Both the least real time a frame counts before scaling and the delta at or below which no
    // true inverse is given.
    const float kMinimumDelta = 0.00001f;

    int32_t s_TargetFrameRate = -1;
    FrameRateChangeHook s_FrameRateChangeHook = nullptr;
    IncrementalCollectionHooks s_CollectionHooks = {nullptr, nullptr};

    // Upper bound first, then the lower; a value that is not a number takes the upper bound, so a
    // damaged setting can never make a frame run unbounded fixed steps.
    float ClampFixedTimestep(float seconds)
    {
        if (!(seconds <= kMaximumFixedTimestep))
            seconds = kMaximumFixedTimestep;
        if (seconds < kMinimumFixedTimestep)
            seconds = kMinimumFixedTimestep;
        return seconds;
    }

    float InverseOf(float delta)
    {
        // 0.02 gives 50; a delta of 0, as at scale 0, gives 1 rather than infinity.
        return delta > kMinimumDelta ? 1.0f / delta : 1.0f;
    }
}

TimeManager::TimeManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_FixedTimestep(kDefaultFixedTimestep)
    , m_MaximumTimestep(0)
    , m_TimeScale(0)
    , m_MaximumParticleTimestep(0)
{
    // ResetTime divides by m_FixedTimestep, so that member needs a usable value before this call.
    // The maximums and the scale stay 0 until Reset or a load fills them. The timeReset listeners
    // are called during construction too.
    ResetTime(IsWorldPlaying());
}

template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Order and names make up the stored form: a binary stream holds the floats in this sequence,
    // so moving or renaming a field changes how existing data reads.
    transfer.Transfer(m_FixedTimestep, "Fixed Timestep");
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
    transfer.Transfer(m_MaximumParticleTimestep, "Maximum Particle Timestep");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(TimeManager)

void TimeManager::Reset()
{
    Super::Reset();
    // Only the stored settings change here. The running fixed clock keeps its old step until
    // AwakeFromLoad, ResetTime or SetFixedDeltaTime copies the new one.
    m_FixedTimestep = kDefaultFixedTimestep;
    m_MaximumTimestep = kDefaultMaximumTimestep;
    m_TimeScale = 1.0f;
    m_MaximumParticleTimestep = kDefaultMaximumParticleTimestep;
}

void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    // The fixed step is settled first because it is the floor for the other two. Their negated
    // comparisons also catch a value that is not a number, which would pass a plain less-than
    // test.
    m_FixedTimestep = ClampFixedTimestep(m_FixedTimestep);
    if (!(m_MaximumTimestep >= m_FixedTimestep))
        m_MaximumTimestep = m_FixedTimestep;
    if (!(m_MaximumParticleTimestep >= m_FixedTimestep))
        m_MaximumParticleTimestep = m_FixedTimestep;
}

void TimeManager::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // Loaded data must have gone through CheckConsistency, or the division below could meet a step
    // of 0. The times themselves are left alone.
    m_FixedTime.deltaTime = m_FixedTimestep;
    m_FixedTime.inverseDeltaTime = 1.0f / m_FixedTimestep;
    m_FixedTime.smoothDeltaTime = m_FixedTimestep;
}

void TimeManager::ResetTime(bool startsPlaying)
{
    m_DynamicTime.time = m_DynamicTime.previousTime = m_DynamicTime.unscaledTime = 0;
    if (startsPlaying)
    {
        // The first Update returns before computing a delta, so these are the values the first
        // frame sees: a 0.02 s step and its inverse, 50.
        m_DynamicTime.deltaTime = m_DynamicTime.unscaledDeltaTime = 0.02f;
        m_DynamicTime.inverseDeltaTime = 50.0f;
    }
    else
    {
        m_DynamicTime.deltaTime = 0;
        m_DynamicTime.inverseDeltaTime = 0;
    }
    m_DynamicTime.smoothDeltaTime = m_DynamicTime.smoothingWeight = 0;

    m_FixedTime.time = m_FixedTime.previousTime = m_FixedTime.unscaledTime = 0;
    m_FixedTime.deltaTime = m_FixedTime.unscaledDeltaTime = m_FixedTimestep;
    m_FixedTime.inverseDeltaTime = 1.0f / m_FixedTimestep;

    m_ActiveTime = m_DynamicTime;
    // Three separate starts: the first Update only counts, the second advances by kStepAfterPause,
    // and the first fixed step runs at time 0.
    m_FirstFrameAfterReset = m_FirstFrameAfterPause = m_FirstFixedFrameAfterReset = true;
    m_FrameCount = m_FrameStamp = 0;
    // With both origins at the present moment, real time and game time start from 0 together.
    m_RealToGameOffset = m_ZeroTime = GetTimeSinceStartup();
    m_LevelLoadOffset = 0;
    // Last, so that listeners already see the reset clocks and counters.
    GlobalCallbacks::Get().timeReset.Invoke();
}

void TimeManager::Update()
{
    ++m_FrameCount;
    ++m_FrameStamp;
    const double now = GetTimeSinceStartup();
    const double realTime = now - m_ZeroTime;
    // Real time since the previous Update, neither limited nor scaled.
    const float unscaledDeltaTime = float(realTime - m_DynamicTime.unscaledTime);
    m_DynamicTime.unscaledDeltaTime = unscaledDeltaTime;
    m_DynamicTime.unscaledTime = realTime;
    if (m_FirstFrameAfterReset)
    {
        // The unscaled fields above are written before this return, so the next frame's unscaled
        // delta covers only its own time. The game time and m_ActiveTime keep their values.
        m_FirstFrameAfterReset = false;
        return;
    }

    const double previous = m_DynamicTime.time;
    const bool afterPause = m_FirstFrameAfterPause;
    double time;
    if (afterPause)
        time = previous + float(m_TimeScale * kStepAfterPause);
    else
    {
        // The offset was set so that the last Update's real time maps to previous, which leaves
        // the real time since then. With offset 0.012, previous 0.02 and now 0.048 this is 0.016.
        const double elapsed = (now - m_RealToGameOffset) - previous;
        // The limit applies before the scale: a 1 s hitch at scale 2 advances 2 * 0.3333 = 0.6667.
        // At scale 1 the time comes straight from the real clock, so float rounding does not add
        // up over many frames.
        if (elapsed > m_MaximumTimestep)
            time = previous + float(double(m_MaximumTimestep) * m_TimeScale);
        else if (elapsed < double(kMinimumDelta))
            time = previous + float(double(m_TimeScale) * double(kMinimumDelta));
        else if (std::fabs(m_TimeScale - 1.0f) <= 0.000001f)
            time = now - m_RealToGameOffset;
        else
            time = previous + float(m_TimeScale * float(elapsed));
    }

    const float deltaTime = float(time - previous);
    const float inverseDeltaTime = InverseOf(deltaTime);
    // The weight climbs 0.2, 0.36, 0.488 towards 1, so the share of the newest delta falls 1,
    // 0.56, 0.41 towards 0.2. Early frames thus average what has been seen instead of leaning on
    // the initial 0.
    const float weight = 0.8f * m_DynamicTime.smoothingWeight + 0.2f;
    const float a = 0.2f / weight;
    const float smoothDeltaTime = a * deltaTime + (1.0f - a) * m_DynamicTime.smoothDeltaTime;
    // Every field goes to both holders from registers: copying the holder just written would wait
    // on those writes.
    m_DynamicTime.deltaTime = m_ActiveTime.deltaTime = deltaTime;
    m_DynamicTime.inverseDeltaTime = m_ActiveTime.inverseDeltaTime = inverseDeltaTime;
    m_DynamicTime.smoothDeltaTime = m_ActiveTime.smoothDeltaTime = smoothDeltaTime;
    m_DynamicTime.smoothingWeight = m_ActiveTime.smoothingWeight = weight;
    m_DynamicTime.time = m_ActiveTime.time = time;
    m_DynamicTime.previousTime = m_ActiveTime.previousTime = previous;
    m_ActiveTime.unscaledTime = realTime;
    m_ActiveTime.unscaledDeltaTime = unscaledDeltaTime;
    // Rebasing on every frame drops the real time that was cut or scaled away. After a 1 s hitch
    // limited to 0.3333, the other 0.6667 s are not made up later.
    m_RealToGameOffset = now - time;
    if (afterPause)
    {
        m_FirstFrameAfterPause = false;
        // The step after a pause was not measured, so the average starts again and the next delta
        // replaces it completely.
        m_DynamicTime.smoothingWeight = 0;
    }
}

bool TimeManager::IsFixedStepDue() const
{
    // The same condition under which StepFixedTime returns true, tested without changing any
    // clock.
    return m_FixedTime.time + m_FixedTimestep <= m_DynamicTime.time || m_FirstFixedFrameAfterReset;
}

bool TimeManager::StepFixedTime()
{
    double time = m_FixedTime.time;
    const double previous = time;
    const double next = time + m_FixedTimestep;
    // A step that ends exactly at the frame time still runs, as 0 + 0.02 does against a frame time
    // of 0.02.
    if (next <= m_DynamicTime.time)
    {
        // The first step after a reset stays at its starting time even if the frame clock is
        // already ahead.
        if (!m_FirstFixedFrameAfterReset)
            time = next;
    }
    else if (!m_FirstFixedFrameAfterReset)
    {
        // The fixed clock has caught up. What is left, less than one step, waits for a later
        // frame.
        m_ActiveTime = m_DynamicTime;
        m_ActiveIsFixed = false;
        return false;
    }

    double unscaledTime = m_FixedTime.unscaledTime;
    float unscaledDeltaTime = m_FixedTime.unscaledDeltaTime;
    // At scale 0 game time cannot be converted back to real time, so the unscaled values stay as
    // they were.
    if (m_TimeScale != 0)
    {
        // A division by 1 gives its dividend: the usual scale takes no division.
        const double ahead = time - m_DynamicTime.time;
        // Distance from the frame clock, converted to real seconds. At scale 2, with the frame at
        // 0.10 and 1.00 unscaled, a step at 0.06 is 0.04 behind and gets 1.00 - 0.02 = 0.98.
        const double unscaled = m_DynamicTime.unscaledTime + (m_TimeScale == 1.0f ? ahead : ahead / m_TimeScale);
        unscaledDeltaTime = float(unscaled - unscaledTime);
        unscaledTime = unscaled;
    }
    // The changed fields go to both holders from registers: copying the holder just written would
    // wait on those writes.
    m_FixedTime.time = m_ActiveTime.time = time;
    m_FixedTime.previousTime = m_ActiveTime.previousTime = previous;
    m_FixedTime.unscaledTime = m_ActiveTime.unscaledTime = unscaledTime;
    m_FixedTime.unscaledDeltaTime = m_ActiveTime.unscaledDeltaTime = unscaledDeltaTime;
    m_ActiveTime.deltaTime = m_FixedTime.deltaTime;
    m_ActiveTime.smoothDeltaTime = m_FixedTime.smoothDeltaTime;
    m_ActiveTime.smoothingWeight = m_FixedTime.smoothingWeight;
    m_ActiveTime.inverseDeltaTime = m_FixedTime.inverseDeltaTime;
    m_ActiveIsFixed = true;
    m_FirstFixedFrameAfterReset = false;
    return true;
}

void TimeManager::DidFinishLoadingLevel()
{
    // Kept negated, so that adding it to a later time gives the time since the load.
    m_LevelLoadOffset = -m_DynamicTime.time;
    // Both flags are needed: the first keeps the load itself out of game time, the second makes
    // the following frame a fixed 0.02 s. The fixed clock carries on without a new first step.
    m_FirstFrameAfterReset = true;
    m_FirstFrameAfterPause = true;
}

void TimeManager::SetFixedDeltaTime(float seconds)
{
    seconds = ClampFixedTimestep(seconds);
    m_FixedTimestep = seconds;
    m_FixedTime.deltaTime = seconds;
    m_FixedTime.smoothDeltaTime = seconds;
    m_FixedTime.inverseDeltaTime = 1.0f / seconds;
    // The maximum may not be smaller than one fixed step. It is only raised here; a later, smaller
    // step does not bring it back down.
    if (seconds > m_MaximumTimestep)
        m_MaximumTimestep = seconds;
}

void TimeManager::SetTimeScale(float scale)
{
    // 0 is accepted and stops game time; a negative scale is refused and the old one stays. The
    // next Update applies a new scale to all the time since the last one.
    if (scale < 0)
    {
        LUDEX_LOG_ERROR("Time.timeScale is out of range. The value cannot be less than %.1f", 0.0);
        return;
    }
    m_TimeScale = scale;
}

double TimeManager::GetRealtime() const
{
    // Reads the clock on each call, so it moves on within a frame, while the unscaled time stands
    // still between updates.
    return GetTimeSinceStartup() - m_ZeroTime;
}

void TimeManager::OnFrameTimingEvent(int32_t event)
{
    if (event == kFrameStart)
    {
        m_FrameStartTime = GetTimeSinceStartup();
        // The slot follows m_FrameCount, so one Update has to run between two frame starts or the
        // second overwrites the first.
        m_FrameStartHistory[m_FrameCount % kFrameStartHistorySize] = m_FrameStartTime;
        return;
    }
    if (event != kFrameEnd)
        return;
    // Only an incremental collection takes the frame's remaining budget.
    if (!s_CollectionHooks.isEnabled || !s_CollectionHooks.collect || !s_CollectionHooks.isEnabled())
        return;

    // The shortest frame interval of the last 100 frames is the frame budget; the pair that joins
    // the newest entry to the oldest is skipped.
    const int32_t newest = m_FrameCount % kFrameStartHistorySize;
    double minInterval = std::numeric_limits<double>::infinity();
    for (int32_t i = 0; i < kFrameStartHistorySize - 1; ++i)
        if (i != newest - 1)
            minInterval = std::min(minInterval, m_FrameStartHistory[i + 1] - m_FrameStartHistory[i]);
    // Entries not yet written give no positive interval, so there is no budget to hand out.
    if (minInterval <= 0)
        return;
    const double remaining = minInterval - (GetTimeSinceStartup() - m_FrameStartTime);
    // One millisecond is held back, and at least one is granted: 0.016 s left gives 15000000 ns,
    // an overrun frame 1000000 ns. The floor also keeps a negative value out of the unsigned
    // conversion.
    s_CollectionHooks.collect(uint64_t(std::max(remaining - 0.001, 0.001) * 1e9));
}

void TimeManager::SetFrameTime(double time)
{
    m_DynamicTime.previousTime = m_DynamicTime.time;
    m_DynamicTime.time = time;
    // The active copy follows only if this clock is the current one; during a fixed step the
    // change shows once the frame clock becomes active again.
    if (!m_ActiveIsFixed)
        m_ActiveTime = m_DynamicTime;
}

void TimeManager::SetFixedTime(double time)
{
    m_FixedTime.previousTime = m_FixedTime.time;
    m_FixedTime.time = time;
    if (m_ActiveIsFixed)
        m_ActiveTime = m_FixedTime;
}

void TimeManager::SetTimeActive(bool fixedStep)
{
    // Switches the visible clock without advancing either one.
    m_ActiveTime = fixedStep ? m_FixedTime : m_DynamicTime;
    m_ActiveIsFixed = fixedStep;
}

int32_t GetTargetFrameRate()
{
    return s_TargetFrameRate;
}

void SetTargetFrameRate(int32_t framesPerSecond)
{
    // Stored before the hook runs, so a hook that asks for the rate gets the new one. The hook
    // runs even when the value is unchanged.
    s_TargetFrameRate = framesPerSecond;
    if (s_FrameRateChangeHook)
        s_FrameRateChangeHook(framesPerSecond);
}

void SetFrameRateChangeHook(FrameRateChangeHook hook)
{
    // Replaces the single hook, null removing it; the new hook is not told the current rate.
    s_FrameRateChangeHook = hook;
}
void SetIncrementalCollectionHooks(const IncrementalCollectionHooks& hooks)
{
    s_CollectionHooks = hooks;
}

namespace
{
    // The clock before a time manager is loaded: time 0, frame 0, the default fixed step; it never
    // steps and drops every change.
    class NullTimeSource final : public ITimeSource
    {
    public:
        bool IsRegistered() const override { return false; }
        double GetCurTime() const override { return 0.0; }
        float GetDeltaTime() const override { return 0.0f; }
        double GetUnscaledTime() const override { return 0.0; }
        float GetUnscaledDeltaTime() const override { return 0.0f; }
        float GetSmoothDeltaTime() const override { return 0.0f; }
        float GetInvDeltaTime() const override { return 0.0f; }
        // Not 0 like the other deltas, so a caller may still divide by the fixed step.
        float GetFixedDeltaTime() const override { return kDefaultFixedTimestep; }
        float GetFixedUnscaledDeltaTime() const override { return kDefaultFixedTimestep; }
        float GetTimeScale() const override { return 0.0f; }
        float GetMaximumParticleTimestep() const override { return 0.0f; }
        int32_t GetFrameCount() const override { return 0; }
        // A loaded manager's stamps count up from 0, so -1 does not match a stamp taken there.
        int32_t GetFrameStamp() const override { return -1; }
        double GetTimeSinceLevelLoad() const override { return 0.0; }
        bool IsUsingFixedTimeStep() const override { return false; }
        double GetFixedTime() const override { return 0.0; }
        double GetFrameTime() const override { return 0.0; }
        double GetRealtime() const override { return 0.0; }
        bool IsFixedStepDue() const override { return false; }
        void ResetTime(bool) override {}
        void Update() override {}
        bool StepFixedTime() override { return false; }
        void DidFinishLoadingLevel() override {}
        void OnPauseChanged() override {}
        void OnFrameTimingEvent(int32_t) override {}
        void SetFixedDeltaTime(float) override {}
        void SetTimeScale(float) override {}
    };

    // It holds no state, so one shared instance serves every caller.
    NullTimeSource s_NullTimeSource;
}

ITimeSource& GetTimeSource()
{
    // Looked up on each call, so a newly registered manager takes effect at once, while a
    // reference kept from earlier still points to the old source.
    Object* manager = GetManagerFromContext(kTimeManager);
    // The object in this slot must be a TimeManager, since the cast does not check. Going through
    // that type lets the compiler find the interface part of the object.
    return manager != nullptr ? static_cast<ITimeSource&>(*static_cast<TimeManager*>(manager)) : s_NullTimeSource;
}
