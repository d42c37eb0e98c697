// One clip played by a legacy animation component: its unwrapped and wrapped play position, speed,
// blend weight and fade, wrap mode, the cursor over the clip's events, and the flags that tell the
// component to rebind, re-sort or delete it.
#pragma once

#include <cstdint>
#include <utility>

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

struct AnimationEvent;
namespace Ludex
{
    class Component;
}

class AnimationState
{
public:
    enum StateFlags : uint16_t
    {
        kFading = 0x1,
        kEnabled = 0x2,
        kStopWhenFaded = 0x4,
        kAutoCleanup = 0x8,
        kOwnsCurves = 0x10,
        kAutoFadeStarted = 0x20,
        kMarkedForDeletion = 0x40,
        kHasEvents = 0x80,
        kIsClone = 0x100,
        // Event cursor: search alone = must be searched; none-ahead alone = nothing lies ahead in
        // the playing direction; both = parked on an event; neither = valid.
        kCursorSearch = 0x200,
        kCursorNoneAhead = 0x400,
    };
    enum WrapMode : int32_t
    {
        kWrapDefault = 0,
        kWrapClamp = 1,
        kWrapLoop = 2,
        kWrapPingPong = 4,
        kWrapHold = 8,
    };
    enum DirtyBits : int32_t
    {
        kDirtyRebind = 1,
        kDirtyResort = 2,
    };

    // Fires one due event for the component playing the state.
    typedef void (*EventFirer)(const AnimationEvent& event, Ludex::Component* component, AnimationState& state);
    // Null restores the default, which calls the event's method on the component's scripts.
    static void SetEventFirer(EventFirer firer);

    AnimationState() = default;
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const core::string& name, AnimationClip* clip, int32_t wrapMode, bool isClone, double globalTime);
    void Stop();
    void SetTime(float time);
    void SetSpeed(float speed);
    void SetWrapMode(int32_t mode);
    // Enabling a disabled state starts its next step from the time manager's current time.
    void SetEnabled(bool enabled);
    void StartFade(float target, float length, bool stopWhenFaded);
    // True when the state stopped during this step.
    bool AdvanceTime(double globalTime, Ludex::Component* component);
    // The clip's hook: refreshes the listed states from the clip, or detaches them from a dying one.
    static void OnClipModified(AnimationClip* clip, LegacyClipStateNode& states);

    bool StepFade(bool instant, float dt);
    bool UpdateFades(float dt);

    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    double GetTime() const { return m_Time; }
    float GetWrappedTime() const { return m_WrappedTime; }
    float GetSpeed() const { return m_Speed; }
    float GetStopTime() const { return m_StopTime; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    int32_t GetLayer() const { return m_Layer; }
    void SetLayer(int32_t layer) { m_Layer = layer; }
    float GetFadeOutLength() const { return m_FadeOutLength; }
    void SetFadeOutLength(float length) { m_FadeOutLength = length; }
    float GetFadeTarget() const { return m_FadeTarget; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    float GetLastStopTime() const { return m_LastStopTime; }
    void SetLastStopTime(float time) { m_LastStopTime = time; }
    // Lets the component sample a state that just stopped at the time it reached, and swap back.
    void SwapWrappedAndLastStopTime() { std::swap(m_WrappedTime, m_LastStopTime); }
    float GetSavedWeight() const { return m_SavedWeight; }
    void SetSavedWeight(float weight) { m_SavedWeight = weight; }
    float GetClipStart() const { return m_ClipStart; }
    float GetClipStop() const { return m_ClipStop; }
    AnimationClip* GetClip() const { return m_Clip; }
    const core::string& GetName() const { return m_Name; }
    const core::string& GetParentName() const { return m_ParentName; }
    void SetParentName(const core::string& name) { m_ParentName = name; }
    uint16_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint16_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint16_t flag, bool on) { m_Flags = uint16_t(on ? m_Flags | flag : m_Flags & ~flag); }
    bool IsEnabled() const { return HasFlag(kEnabled); }
    int32_t GetEventCursor() const { return m_EventCursor; }
    int32_t GetDirtyMask() const { return m_DirtyMask; }
    void SetDirtyMask(int32_t mask) { m_DirtyMask = mask; }

    // One entry per bound curve of the component: the clip's curve for it, null where it has none.
    // The bound kind tells the curve's type (quaternion, three floats or float).
    void* const* GetCurves() const { return m_Curves; }
    void* GetCurve(size_t index) const { return m_Curves != nullptr ? m_Curves[index] : nullptr; }
    // An owned array of `count` null entries, in place of the current one.
    void** AllocateCurves(size_t count);
    // Borrows another state's array (a queued clone shares its source's until the next rebind).
    void ShareCurves(void* const* curves);
    void FreeCurves();

    // The state's managed wrapper, made on first use and kept alive while the state lives: the same
    // object for the same state. Null when the managed class is missing.
    ScriptingObjectPtr GetManagedWrapper();

private:
    struct ClipLink : LegacyClipStateNode
    {
        AnimationState* owner = nullptr;
    };
    // Where the events of one stretch of a step start: unwrapped and wrapped time, and the sign of
    // the unwrapped movement.
    struct Segment
    {
        double time;
        float wrappedTime;
        float sign;
    };

    void UpdateStopTime();
    void RequestCursorSearch() { m_Flags = uint16_t((m_Flags | kCursorSearch) & ~kCursorNoneAhead); }
    void SetCursorValid(int32_t cursor);
    void JoinClip();
    void LeaveClip();
    bool FireDueEvents(bool forward, float target, const Segment& segment, Ludex::Component* component);
    bool HandleEventSideEffects(bool forward, const AnimationEvent& event, const Segment& segment, float oldSpeed,
        uint32_t generation);
    float AdvanceWrapped(double oldTime, float oldWrapped, float step, Ludex::Component* component);
    float AdvanceLoop(double oldTime, float oldWrapped, float step, Ludex::Component* component);
    float AdvancePingPong(double oldTime, float oldWrapped, Ludex::Component* component);

    ClipLink m_ClipLink;
    ScriptingGCHandle m_Wrapper;
    void** m_Curves = nullptr;
    float m_Weight = 0.0f;
    float m_WrappedTime = 0.0f;
    double m_Time = 0.0;
    double m_LastGlobalTime = 0.0;
    int32_t m_Layer = 0;
    float m_Speed = 1.0f;
    float m_StopTime = 0.0f;
    float m_FadeOutLength = 0.0f;
    float m_FadeTarget = 0.0f;
    float m_FadeSpeed = 0.0f;
    uint16_t m_Flags = 0;
    int32_t m_EventCursor = -1;
    int32_t m_DirtyMask = 3;
    int32_t m_WrapMode = 0;
    float m_LastStopTime = 0.0f;
    float m_SavedWeight = 0.0f;
    float m_ClipStart = 0.0f;
    float m_ClipStop = 0.0f;
    // Moves on whenever the time is set from outside the step (an event handler, for one).
    uint32_t m_TimeGeneration = 0;
    AnimationClip* m_Clip = nullptr;
    core::string m_Name;
    core::string m_ParentName;
};

// The time sampled in a clip of range [start, stop] at unwrapped time t.
float WrapStateTime(float start, float stop, int32_t mode, float time);
