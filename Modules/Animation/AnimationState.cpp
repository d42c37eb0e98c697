/*
 * Moves one clip's play position along with global time, fires the clip events it passes, and
 * fades the blend weight. AdvanceTime drives it: it adds the scaled step to the unwrapped m_Time,
 * has AdvanceWrapped fold that into the clip range, and then lets UpdateFades run on the new time.
 * FireDueEvents calls out to handlers that may change the state in mid-step, so m_TimeGeneration
 * and the two cursor flags tell the callers whether their results still hold. Each state with a
 * clip is also a node in that clip's list, through which OnClipModified refreshes or detaches it.
 */
#include "Modules/Animation/AnimationState.h"

#include <cmath>
#include <limits>

#include "Modules/Animation/AnimationClip/ClipBindings.h"
#include "Modules/Animation/AnimationScriptingClassesAccess.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"
#include "artifacts/iOS/codegenerator/AnimationScriptingClasses.h"

namespace
{
    const float kStateTimeInfinity = std::numeric_limits<float>::infinity();

    void FireStateEventThroughScripts(const AnimationEvent& event, Ludex::Component* component, AnimationState& state)
    {
        // Without a component nothing is called, yet the event counts as fired and the cursor
        // moves past it.
        if (component != nullptr)
            AnimationEvent::FireEvent(event, *component, &state, nullptr, nullptr);
    }

    // Shared by all states and never null, since SetEventFirer puts the default back for null;
    // FireDueEvents relies on that.
    AnimationState::EventFirer s_StateEventFirer = &FireStateEventThroughScripts;

    float StateSignOf(float v)
    {
        return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f;
    }

    // Expects a whole number, as std::floor gives it. The sign is dropped first because fmod keeps
    // it: cycle -1 would give -1.0 and not match.
    bool IsOddStateCycle(double cycle)
    {
        return std::fmod(std::fabs(cycle), 2.0) == 1.0;
    }

    // x - period * floor(x / period).
    double RepeatStateTime(double x, double period)
    {
        // Unlike fmod, this stays non-negative for negative x: x = -0.5 with period 2 gives 1.5,
        // so time running backwards wraps to the end of the range.
        return x - period * std::floor(x / period);
    }
}

float WrapStateTime(float start, float stop, int32_t mode, float time)
{
    // The range is half-open, so time == stop goes on to the switch: clamp and hold give stop
    // there, loop gives start.
    if (start <= time && time < stop)
        return time;
    const float length = stop - start;
    switch (mode)
    {
        case AnimationState::kWrapClamp:
        case AnimationState::kWrapHold: return time >= stop ? stop : start;
        case AnimationState::kWrapLoop:
            // An empty range has nowhere to loop to.
            return length > 0.0f ? start + float(RepeatStateTime(time - start, length)) : start;
        case AnimationState::kWrapPingPong:
            if (!(length > 0.0f))
                return start;
            // A triangle wave with a period of two lengths. For range 1 to 3 and time 4, the
            // repeat gives 3, its distance from the length is 1, and the result is 1 + (2 - 1) =
            // 2, on the way back.
            return start + (length - std::fabs(float(RepeatStateTime(time - start, 2.0f * length)) - length));
        default: return time;
    }
}

void AnimationState::SetEventFirer(EventFirer firer)
{
    s_StateEventFirer = firer != nullptr ? firer : &FireStateEventThroughScripts;
}

AnimationState::~AnimationState()
{
    // The wrapper outlives the state: it must not reach it any more.
    if (ScriptingObjectPtr wrapper = m_Wrapper.Resolve())
        ScriptingObjectSetNativePtr(wrapper, nullptr);
    m_Wrapper.Release();
    // The clip's list points into this object, so the node has to come out before the memory goes.
    LeaveClip();
    FreeCurves();
}

ScriptingObjectPtr AnimationState::GetManagedWrapper()
{
    if (ScriptingObjectPtr wrapper = m_Wrapper.Resolve())
        return wrapper;
    // Drops a handle whose object no longer resolves before a new one is taken. Failures below
    // store nothing, so the next call tries again.
    m_Wrapper.Release();
    const AnimationScriptingClasses* classes = GetLoadedAnimationScriptingClasses();
    ScriptingClassPtr klass = classes != nullptr ? classes->animationState : nullptr;
    if (klass == nullptr)
        return nullptr;
    ScriptingObjectPtr wrapper = ScriptingApi::NewObject(klass);
    if (wrapper == nullptr)
        return nullptr;
    m_Wrapper.AcquireStrong(wrapper);
    ScriptingObjectSetNativePtr(wrapper, this);
    return wrapper;
}

void** AnimationState::AllocateCurves(size_t count)
{
    FreeCurves();
    if (count == 0)
        return nullptr;
    m_Curves = static_cast<void**>(LUDEX_MALLOC(kMemAnimation, count * sizeof(void*)));
    for (size_t i = 0; i < count; ++i)
        m_Curves[i] = nullptr;
    // Set only after FreeCurves, which clears it; with this flag the array is freed by this state.
    SetFlag(kOwnsCurves, true);
    return m_Curves;
}

void AnimationState::ShareCurves(void* const* curves)
{
    // Leaves kOwnsCurves clear, so the borrowed array is never freed here. The lender has to keep
    // it alive for as long as this state uses it, and it must not be this state's own array.
    FreeCurves();
    m_Curves = const_cast<void**>(curves);
}

void AnimationState::FreeCurves()
{
    if (HasFlag(kOwnsCurves) && m_Curves != nullptr)
        LUDEX_FREE(kMemAnimation, m_Curves);
    m_Curves = nullptr;
    SetFlag(kOwnsCurves, false);
}

void AnimationState::JoinClip()
{
    // Inserts at the tail of a circular list whose head belongs to the clip. Needs a non-null
    // m_Clip and a node that is not linked yet; Init calls LeaveClip first for that reason.
    LegacyClipStateNode& head = m_Clip->GetLegacyStates();
    m_ClipLink.owner = this;
    m_ClipLink.previous = head.previous;
    m_ClipLink.next = &head;
    head.previous->next = &m_ClipLink;
    head.previous = &m_ClipLink;
}

void AnimationState::LeaveClip()
{
    // A dying clip unlinks its nodes itself.
    if (m_ClipLink.next != nullptr)
    {
        m_ClipLink.previous->next = m_ClipLink.next;
        m_ClipLink.next->previous = m_ClipLink.previous;
    }
    m_ClipLink.previous = m_ClipLink.next = nullptr;
}

void AnimationState::Init(const core::string& name, AnimationClip* clip, int32_t wrapMode, bool isClone,
    double globalTime)
{
    LeaveClip();
    SetFlag(kIsClone, isClone);
    m_Clip = clip;
    m_Name = name;
    if (clip != nullptr)
    {
        const std::pair<float, float> range = clip->GetRange();
        // A clip without curves has no range of its own.
        const bool valid = range.first <= range.second;
        m_ClipStart = valid ? range.first : 0.0f;
        m_ClipStop = valid ? range.second : 0.0f;
        JoinClip();
        SetFlag(kHasEvents, !clip->GetEvents().empty());
    }
    m_Weight = 0.0f;
    m_WrappedTime = 0.0f;
    m_Time = 0.0;
    m_FadeOutLength = 0.0f;
    m_EventCursor = -1;
    m_LastGlobalTime = globalTime;
    m_Layer = 0;
    m_Speed = 1.0f;
    // kOwnsCurves is deliberately not in this list: a curve array from before stays owned and is
    // still freed later.
    m_Flags = uint16_t(
        m_Flags & ~(kFading | kEnabled | kStopWhenFaded | kAutoCleanup | kAutoFadeStarted | kMarkedForDeletion));
    RequestCursorSearch();
    // Has to follow the speed reset, because it works out the stop time from the sign of m_Speed.
    SetWrapMode(wrapMode);
    m_Time = 0.0;
    m_WrappedTime = WrapStateTime(m_ClipStart, m_ClipStop, m_WrapMode, 0.0f);
    ++m_TimeGeneration;
    m_DirtyMask = kDirtyRebind | kDirtyResort;
}

void AnimationState::UpdateStopTime()
{
    // Only these two modes end by themselves. For a clip from 0 to 2 the stop time is 2 at speed 1
    // and 0 at speed -1; the other modes get an infinity in the playing direction. Speed, wrap
    // mode and clip range all feed this, so a change to one of them needs a new call.
    if (m_WrapMode == kWrapDefault || m_WrapMode == kWrapClamp)
        m_StopTime = m_Speed < 0.0f ? m_ClipStart : m_ClipStop;
    else
        m_StopTime = m_Speed >= 0.0f ? kStateTimeInfinity : -kStateTimeInfinity;
}

void AnimationState::SetWrapMode(int32_t mode)
{
    m_WrapMode = mode;
    // The unwrapped time is kept and only folded anew: at time 5 in a clip from 0 to 2, loop gives
    // 1 and clamp gives 2.
    m_WrappedTime = WrapStateTime(m_ClipStart, m_ClipStop, mode, float(m_Time));
    ++m_TimeGeneration;
    UpdateStopTime();
}

void AnimationState::SetTime(float time)
{
    m_Time = time;
    m_WrappedTime = WrapStateTime(m_ClipStart, m_ClipStop, m_WrapMode, time);
    // Tells an AdvanceTime call that is still running, when an event handler calls this, to keep
    // the wrapped time set here.
    ++m_TimeGeneration;
    RequestCursorSearch();
}

void AnimationState::SetCursorValid(int32_t cursor)
{
    // No range check: -1 and the event count are both accepted, and FireDueEvents fires nothing
    // for them.
    m_EventCursor = cursor;
    m_Flags = uint16_t(m_Flags & ~(kCursorSearch | kCursorNoneAhead));
}

void AnimationState::SetSpeed(float speed)
{
    // Parked means that a handler set the speed to 0 at the event under the cursor. That event has
    // already fired, so resuming has to step over it instead of searching, which would find it
    // again.
    const bool parked = (m_Flags & (kCursorSearch | kCursorNoneAhead)) == (kCursorSearch | kCursorNoneAhead);
    if (parked && speed != 0.0f)
    {
        float direction = StateSignOf(speed);
        const float length = m_ClipStop - m_ClipStart;
        // In odd ping-pong cycles the wrapped time runs against the speed. Parked on event 2, a
        // positive speed goes on to event 3 in an even cycle but to event 1 in an odd one.
        if (m_WrapMode == kWrapPingPong && length > 0.0f &&
            IsOddStateCycle(std::floor((m_Time - m_ClipStart) / length)))
            direction = -direction;
        SetCursorValid(m_EventCursor + int32_t(direction));
    }
    else if (StateSignOf(speed) != StateSignOf(m_Speed))
        RequestCursorSearch();
    m_Speed = speed;
    UpdateStopTime();
}

void AnimationState::SetEnabled(bool enabled)
{
    // Otherwise the first step would cover the whole time the state was disabled. Enabling an
    // already enabled state leaves its clock alone.
    if (enabled && !IsEnabled())
    {
        if (const ITimeSource& time = GetTimeSource(); time.IsRegistered())
            m_LastGlobalTime = time.GetCurTime();
    }
    SetFlag(kEnabled, enabled);
}

void AnimationState::Stop()
{
    // Tested before kEnabled is cleared below; a state that is already disabled is not marked.
    if (IsEnabled() && HasFlag(kAutoCleanup))
        SetFlag(kMarkedForDeletion, true);
    m_Flags = uint16_t(m_Flags & ~(kEnabled | kFading | kStopWhenFaded));
    m_Time = 0.0;
    m_WrappedTime = WrapStateTime(m_ClipStart, m_ClipStop, m_WrapMode, 0.0f);
    ++m_TimeGeneration;
    RequestCursorSearch();
}

void AnimationState::StartFade(float target, float length, bool stopWhenFaded)
{
    // Weight per second: from 0 to 1 in 0.5 seconds gives 2. Lengths up to a millisecond get a
    // huge rate instead of a division by almost zero.
    const float rate = length > 0.001f ? (target - m_Weight) / length : (target - m_Weight) * 100000.0f;
    const bool sameTarget = HasFlag(kFading) && std::fabs(m_FadeTarget - target) <= 0.0001f;
    // A repeated request for the same target can speed a running fade up but not slow it down: at
    // rate 2, a new request worth 0.5 leaves 2 in place.
    if (!(sameTarget && std::fabs(m_FadeSpeed) > std::fabs(rate)))
        m_FadeSpeed = rate;
    // With the weight already at its target the rate is 0 and the fade would never pass it. The
    // large rate makes the next step with a positive dt overshoot, which StepFade treats as done.
    if (std::fabs(m_FadeSpeed) <= 0.0001f)
        m_FadeSpeed = 100000.0f;
    m_FadeTarget = target;
    // This also clears kAutoFadeStarted, so UpdateFades has to set that flag after its call.
    m_Flags = uint16_t(m_Flags & ~(kFading | kStopWhenFaded | kAutoFadeStarted));
    m_Flags = uint16_t(m_Flags | kFading | (stopWhenFaded ? kStopWhenFaded : 0));
}

bool AnimationState::StepFade(bool instant, float dt)
{
    m_Weight += m_FadeSpeed * dt;
    const bool done = instant || (m_FadeSpeed > 0.0f && m_Weight > m_FadeTarget) ||
        (m_FadeSpeed <= 0.0f && m_Weight < m_FadeTarget);
    if (!done)
        return false;
    // The step usually overshoots, so the weight is put exactly on the target.
    m_Weight = m_FadeTarget;
    const bool stop = HasFlag(kStopWhenFaded);
    m_Flags = uint16_t(m_Flags & ~(kFading | kAutoFadeStarted));
    if (!stop)
        return false;
    // Has to come before Stop, which moves the wrapped time back to the beginning; the component
    // samples the stopped state at this saved time.
    m_LastStopTime = m_WrappedTime;
    Stop();
    return true;
}

bool AnimationState::UpdateFades(float dt)
{
    if (!HasFlag(kAutoFadeStarted) && (m_WrapMode == kWrapDefault || m_WrapMode == kWrapClamp))
    {
        const float length = m_FadeOutLength;
        // Despite its name, this is the time already spent past the point where the fade-out
        // begins. With stop time 2, fade length 0.5 and time 1.6 it is 1.6 - 1.5 = 0.1. Playing
        // backwards mirrors the sum.
        const double remaining = m_Speed >= 0.0f
            ? m_Time - double(m_StopTime - length)
            : double(m_StopTime + length) - m_Time;
        if (remaining > 0.0)
        {
            StartFade(0.0f, length, true);
            // Keeps later steps from starting the fade-out again while it runs.
            SetFlag(kAutoFadeStarted, true);
            // Catches up on the part of the fade that the time step already passed. A zero fade
            // length finishes at once, so the state stops as soon as it is past its stop time.
            const bool stopped = StepFade(length == 0.0f, float(remaining));
            return HasFlag(kFading) ? StepFade(false, dt) : stopped;
        }
    }
    return HasFlag(kFading) ? StepFade(false, dt) : false;
}

bool AnimationState::HandleEventSideEffects(bool forward, const AnimationEvent& event, const Segment& segment,
    float oldSpeed, uint32_t generation)
{
    // The search flag alone means that the handler set the time or changed the sign of the speed,
    // as both request a search. In other cases the events go on; false makes the callers drop the
    // rest of the step.
    if ((m_Flags & (kCursorSearch | kCursorNoneAhead)) != kCursorSearch)
        return true;
    // The handler set the time, or turned the playback round or stopped it at this event.
    if (StateSignOf(m_Speed) == StateSignOf(oldSpeed) || generation != m_TimeGeneration)
        return false;
    // Puts the state exactly on the event, as the step had already run past it. A stretch from
    // unwrapped 10 and wrapped 1.0 moving forward, with an event at 1.25, gives 10.25.
    m_Time = segment.time + double(segment.sign) * std::fabs(double(event.time) - double(segment.wrappedTime));
    m_WrappedTime = event.time;
    // Without this AdvanceTime would overwrite the wrapped time with the end of the full step.
    ++m_TimeGeneration;
    if (m_Speed == 0.0f)
        m_Flags = uint16_t(m_Flags | kCursorSearch | kCursorNoneAhead);
    else
        SetCursorValid(m_EventCursor + (forward ? -1 : 1));
    return false;
}

bool AnimationState::FireDueEvents(bool forward, float target, const Segment& segment, Ludex::Component* component)
{
    if (m_Clip == nullptr)
        return true;
    const AnimationClip::Events& events = m_Clip->GetEvents();
    const int32_t count = int32_t(events.size());
    // The search includes an event right at the current wrapped time, so setting the time onto an
    // event fires it on the next step. Searching and firing both rely on the events being sorted
    // by time.
    const uint16_t cursorBits = m_Flags & (kCursorSearch | kCursorNoneAhead);
    if (cursorBits == kCursorSearch)
    {
        int32_t found = -1;
        for (int32_t i = 0; i < count && forward && found < 0; ++i)
            if (events[i].time >= m_WrappedTime)
                found = i;
        for (int32_t i = count - 1; i >= 0 && !forward && found < 0; --i)
            if (events[i].time <= m_WrappedTime)
                found = i;
        if (found < 0)
            m_Flags = uint16_t((m_Flags | kCursorNoneAhead) & ~kCursorSearch);
        else
            SetCursorValid(found);
    }
    if ((m_Flags & (kCursorSearch | kCursorNoneAhead)) != 0 || m_EventCursor < 0)
        return true;
    while (m_EventCursor >= 0 && m_EventCursor < count)
    {
        // A copy: the handler may change the clip's events.
        const AnimationEvent event = events[m_EventCursor];
        // An event exactly at the target fires now; the cursor then moves past it, so the next
        // step does not fire it again.
        if (forward ? event.time > target : event.time < target)
            return true;
        // Taken before the handler runs, so that HandleEventSideEffects can tell what it changed.
        const float oldSpeed = m_Speed;
        const uint32_t generation = m_TimeGeneration;
        s_StateEventFirer(event, component, *this);
        if (!HandleEventSideEffects(forward, event, segment, oldSpeed, generation))
            return false;
        // After a lost clip or a changed number of events, the cursor and count no longer fit the
        // list.
        if (m_Clip == nullptr || int32_t(m_Clip->GetEvents().size()) != count)
            return false;
        m_EventCursor += forward ? 1 : -1;
    }
    return m_EventCursor >= count || m_EventCursor < 0;
}

float AnimationState::AdvanceLoop(double oldTime, float oldWrapped, float step, Ludex::Component* component)
{
    const double start = m_ClipStart;
    const double length = double(m_ClipStop) - start;
    const float target = oldWrapped + step;
    const bool events = HasFlag(kHasEvents);
    const float sign = StateSignOf(step);
    if (!(length > 0.0))
        return m_ClipStart;
    if (target < m_ClipStop && target >= m_ClipStart)
    {
        if (events)
            FireDueEvents(step > 0.0f, target, Segment{oldTime, oldWrapped, sign}, component);
        return target;
    }
    // Derived from the unwrapped time, so a step longer than the clip also lands in range.
    const float wrapped = float(start + RepeatStateTime(m_Time - start, length));
    if (!events)
        return wrapped;
    const bool forward = target >= m_ClipStop;
    const float edge = forward ? m_ClipStop : m_ClipStart;
    // A step over the edge fires in two stretches. In a clip from 0 to 2, wrapped 1.75 plus 0.5
    // fires up to 2 and then from 0 to 0.25.
    if (!FireDueEvents(forward, edge, Segment{oldTime, oldWrapped, sign}, component))
        return wrapped;
    const int32_t count = m_Clip != nullptr ? int32_t(m_Clip->GetEvents().size()) : 0;
    SetCursorValid(forward ? 0 : count - 1);
    // The unwrapped time at which the edge was met, from which the second stretch measures its
    // events: old time 5.75 at wrapped 1.75 with the edge at 2 gives 6.0.
    const double atEdge = oldTime + double(sign) * std::fabs(double(edge) - double(oldWrapped));
    FireDueEvents(forward, wrapped, Segment{atEdge, forward ? m_ClipStart : m_ClipStop, sign}, component);
    return wrapped;
}

float AnimationState::AdvancePingPong(double oldTime, float oldWrapped, Ludex::Component* component)
{
    const float start = m_ClipStart;
    const float length = m_ClipStop - start;
    if (!(length > 0.0f))
        return start;
    const float wrapped = start +
        (length - std::fabs(float(RepeatStateTime(float(m_Time) - start, 2.0f * length)) - length));
    if (!HasFlag(kHasEvents))
        return wrapped;
    const double c0 = std::floor((oldTime - start) / length);
    const double c1 = std::floor((m_Time - start) / length);
    // The direction of the wrapped time at the end of the step: forward in even cycles at positive
    // speed and in odd cycles at negative speed.
    const bool forward = IsOddStateCycle(c1) != (m_Speed >= 0.0f);
    const float sign = StateSignOf(float(m_Time - oldTime));
    if (c0 == c1)
    {
        FireDueEvents(forward, wrapped, Segment{oldTime, oldWrapped, sign}, component);
        return wrapped;
    }
    // One bounce: at the start when moving forward now, at the stop otherwise.
    const float edge = forward ? start : m_ClipStop;
    // The way to the bounce runs opposite to the final direction, hence the negation. In a clip
    // from 0 to 2, going from 1.75 to 2.5 fires forward up to 2 and then back down to 1.5.
    if (!FireDueEvents(!forward, edge, Segment{oldTime, oldWrapped, sign}, component))
        return wrapped;
    const AnimationClip::Events* events = m_Clip != nullptr ? &m_Clip->GetEvents() : nullptr;
    const int32_t count = events != nullptr ? int32_t(events->size()) : 0;
    // An event right on the bounce fired on the way in.
    if (forward)
        SetCursorValid(count > 0 && (*events)[0].time == start ? 1 : 0);
    else
        SetCursorValid(count > 0 && (*events)[count - 1].time == m_ClipStop ? count - 2 : count - 1);
    const double atEdge = oldTime + double(sign) * std::fabs(double(edge) - double(oldWrapped));
    FireDueEvents(forward, wrapped, Segment{atEdge, edge, sign}, component);
    return wrapped;
}

float AnimationState::AdvanceWrapped(double oldTime, float oldWrapped, float step, Ludex::Component* component)
{
    const bool events = HasFlag(kHasEvents);
    const Segment segment{oldTime, oldWrapped, StateSignOf(step)};
    switch (m_WrapMode)
    {
        case kWrapDefault:
            if (events)
                FireDueEvents(step > 0.0f, oldWrapped + step, segment, component);
            return oldWrapped + step;
        case kWrapClamp:
        case kWrapHold:
            // The target is not clamped: a time past the stop simply lets every event up to the
            // end fire. The wrapped time stays at the edge while m_Time goes on, which UpdateFades
            // uses to detect the end in clamp mode.
            if (events)
                FireDueEvents(step > 0.0f, float(m_Time), segment, component);
            return m_Time < m_ClipStart ? m_ClipStart : m_Time > m_ClipStop ? m_ClipStop : float(m_Time);
        case kWrapLoop: return AdvanceLoop(oldTime, oldWrapped, step, component);
        case kWrapPingPong: return AdvancePingPong(oldTime, oldWrapped, component);
        default: LUDEX_LOG_ERROR("Unknown wrapMode"); return oldWrapped + step;
    }
}

bool AnimationState::AdvanceTime(double globalTime, Ludex::Component* component)
{
    // Subtracted as doubles before narrowing, so small steps survive a large global time.
    const float dt = float(globalTime - m_LastGlobalTime);
    m_LastGlobalTime = globalTime;
    const float step = m_Speed * dt;
    if (step != 0.0f)
    {
        const double oldTime = m_Time;
        m_Time += step;
        const uint32_t generation = m_TimeGeneration;
        const float wrapped = AdvanceWrapped(oldTime, m_WrappedTime, step, component);
        // A handler that set the time, stopped the state or turned it round has already stored the
        // wrapped time that counts.
        if (generation == m_TimeGeneration)
            m_WrappedTime = wrapped;
    }
    // Runs even when the step is 0, and on the unscaled dt: a paused state still fades, and speed
    // does not change how long a fade takes.
    return UpdateFades(dt);
}

void AnimationState::OnClipModified(AnimationClip* clip, LegacyClipStateNode& states)
{
    // The list is circular and ends at its head; the null test covers a head that was never
    // linked.
    for (LegacyClipStateNode* node = states.next; node != nullptr && node != &states; node = node->next)
    {
        // The cast holds because JoinClip links ClipLink nodes and sets their owner first.
        AnimationState& state = *static_cast<ClipLink*>(node)->owner;
        if (clip != nullptr)
        {
            const std::pair<float, float> range = clip->GetRange();
            const bool valid = range.first <= range.second;
            state.m_ClipStart = valid ? range.first : 0.0f;
            state.m_ClipStop = valid ? range.second : 0.0f;
            state.SetFlag(kHasEvents, !clip->GetEvents().empty());
            // The end of the clip may have moved, and with it the point where the fade-out begins.
            state.UpdateStopTime();
        }
        else
        {
            // The old range stays, so the state can go on advancing, but without events. Its node
            // is left alone here.
            state.m_Clip = nullptr;
            state.SetFlag(kHasEvents, false);
        }
        state.m_DirtyMask |= kDirtyRebind;
    }
}
