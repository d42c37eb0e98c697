/*
 * Keeps an animation clip in two forms: the authored curve lists and events, and a compiled blob
 * with the bindings that say what its curves drive. Compile builds the second form from the first,
 * and a null m_MuscleClip means that it has not been built. The blob lives in the clip's own
 * allocator, so ReleaseCompiledData drops it in one reset. Edits are completed by ClipWasModified,
 * which notifies users and discards the cached time range through AwakeFromLoad. Transfer moves
 * both forms to and from storage, and FireAnimationEvents picks the events that a time step
 * passes.
 */
#include "Modules/Animation/AnimationClip/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

#include "Modules/Animation/Director/AnimationPlayable.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/KinetraClipBuilder.h"
#include "Modules/Animation/kinetra/ClipPose.h"
#include "Modules/Animation/kinetra/ClipSampling.h"
#include "Modules/Animation/kinetra/ClipValues.h"
#include "Modules/Animation/kinetra/MuscleCurveNames.h"
#include "Runtime/BaseClasses/ClassDescriptor.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/CRC32.h"

LUDEX_IMPLEMENT_MODULE_CLASS(AnimationClip, Motion, 74, "", "Animation")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)

namespace
{
    constexpr uint32_t kClipListFlags = 0x1;
    constexpr uint32_t kClipSettingFlags = 0x10;
    constexpr size_t kClipBlockSize = 4096;
    // A stored blob size is a hint for one block; beyond this the allocator grows as it goes.
    constexpr size_t kMaxClipReserve = size_t(64) << 20;

    // These two constants let the transfer functions choose a branch with if constexpr: one for
    // the builder that describes the layout, one for the reader that can convert older data and
    // report a field as absent.
    template<class TransferFunction>
    constexpr bool kClipTypeTree = std::is_same_v<TransferFunction, TypeTreeBuilder>;
    template<class TransferFunction>
    constexpr bool kClipConvertingRead = std::is_same_v<TransferFunction, SafeBinaryRead>;

    // By the stored ID, so that curves of the class read before it is registered count too.
    constexpr int32_t kAnimatorPersistentTypeID = 95;

    // A null type answers false, so a curve whose class could not be resolved is never taken for
    // an Animator curve.
    bool IsAnimatorClass(const ClassDescriptor* type)
    {
        return type != nullptr && type->persistentTypeID == kAnimatorPersistentTypeID;
    }

    // Points the transfer's kinetra allocator at the clip's for the scope.
    template<class TransferFunction>
    class ClipAllocatorScope
    {
    public:
        // The previous user data is remembered and put back by the destructor, so an early return
        // cannot leave the transfer pointing at this clip's allocator, and scopes can be nested.
        ClipAllocatorScope(TransferFunction& transfer, RuntimeBaseAllocator& allocator)
            : m_Transfer(transfer), m_Previous(transfer.GetUserData())
        {
            transfer.SetUserData(&allocator);
        }
        ~ClipAllocatorScope() { m_Transfer.SetUserData(m_Previous); }
        // A copy would restore the old user data a second time, possibly while the original scope
        // is still in use.
        ClipAllocatorScope(const ClipAllocatorScope&) = delete;
        ClipAllocatorScope& operator=(const ClipAllocatorScope&) = delete;

    private:
        TransferFunction& m_Transfer;
        void* m_Previous;
    };
}

namespace
{
    // Both hooks are shared by all clips and stay null until a setter is called, so callers test
    // them first.
    AnimationClip::LegacyClipHook s_LegacyClipHook = nullptr;
    AnimationClip::EventDispatcher s_EventDispatcher = nullptr;
    // An unset range runs from plus infinity to minus infinity. With start above stop it cannot be
    // mistaken for a real range, and the first curve measured replaces both ends.
    constexpr float kRangeUnset = std::numeric_limits<float>::infinity();
}

AnimationClip::AnimationClip(MemLabelId label, ObjectCreationMode mode)
    : Motion(label, mode), m_ClipAllocator(kClipBlockSize, label)
{
    // The list of legacy states is circular with this member as its head; a head linked to itself
    // is the empty list.
    m_LegacyStates.previous = m_LegacyStates.next = &m_LegacyStates;
}

AnimationClip::~AnimationClip()
{
    ReleaseCompiledData();
}

void AnimationClip::Reset()
{
    Super::Reset();
    m_WrapMode = 0;
}

void AnimationClip::SetLegacyClipHook(LegacyClipHook hook)
{
    s_LegacyClipHook = hook;
}

void AnimationClip::SetEventDispatcher(EventDispatcher dispatcher)
{
    s_EventDispatcher = dispatcher;
}

// Makes the next GetRange measure the clip again instead of returning the cached pair.
void AnimationClip::InvalidateRange()
{
    m_RangeStart = kRangeUnset;
    m_RangeStop = -kRangeUnset;
}

// Runs after loading and also, through ClipWasModified, after an edit in memory, so both take the
// same path. The legacy hook comes last, when the cached range is already dropped, so a GetRange
// call made from it measures the new curves.
void AnimationClip::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    MessageArgument argument;
    SendMessageToUsers(kOnDidModifyMotion, argument);
    InvalidateRange();
    if (s_LegacyClipHook != nullptr)
        s_LegacyClipHook(this, m_LegacyStates);
}

void AnimationClip::SetName(const char* name)
{
    // The old name is copied into a string of its own because the rename may overwrite the text
    // that GetName returned. Setting the name the clip already has sends no message.
    const std::string previous = GetName();
    Super::SetName(name);
    if (previous != GetName())
    {
        MessageArgument argument;
        SendMessageToUsers(kOnDidModifyMotion, argument);
    }
}

void AnimationClip::WillDestroy()
{
    // A null clip tells the hook that the states on the list are losing their clip. The loop that
    // follows unlinks whatever nodes the hook has left there, so no state keeps a link into a
    // destroyed list head.
    if (s_LegacyClipHook != nullptr)
        s_LegacyClipHook(nullptr, m_LegacyStates);
    for (LegacyClipStateNode* node = m_LegacyStates.next; node != nullptr && node != &m_LegacyStates;)
    {
        // The successor is read before the node's links are cleared; afterwards the walk could not
        // go on.
        LegacyClipStateNode* next = node->next;
        node->previous = node->next = nullptr;
        node = next;
    }
    m_LegacyStates.previous = m_LegacyStates.next = &m_LegacyStates;
    // The deletion message goes out before the base class teardown, while the clip that it carries
    // still exists.
    MessageArgument argument(static_cast<Object*>(this), TypeOf<AnimationClip>());
    SendMessageToUsers(kOnDidDeleteMotion, argument);
    Super::WillDestroy();
}

// Returns the clip to the uncompiled state. The bindings go with the blob because their order
// gives the meaning of its curve slots; one without the other would be useless.
void AnimationClip::ReleaseCompiledData()
{
    // Users are told first, while the blob is still allocated, since they may hold pointers into
    // it. Resetting the allocator frees the root and its arrays together, so nothing in the blob
    // is freed one by one.
    InvokeChangeCallbacks(0);
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_ClipAllocator.Reset();
    m_ClipBindingConstant.genericBindings.clear();
    m_ClipBindingConstant.genericBindings.shrink_to_fit();
    m_ClipBindingConstant.pptrCurveMapping.clear();
    m_ClipBindingConstant.pptrCurveMapping.shrink_to_fit();
}

// To be called after the curves or events were changed in place. Passing false keeps the blob and
// its bindings and just notifies the users and drops the cached range.
void AnimationClip::ClipWasModified(bool releaseCompiledData)
{
    if (releaseCompiledData)
        ReleaseCompiledData();
    AwakeFromLoad(0);
}

// Empties the six curve lists and then releases the blob that was built from them. Events and clip
// settings are left alone.
void AnimationClip::ClearCurves()
{
    m_RotationCurves.clear();
    m_EulerCurves.clear();
    m_PositionCurves.clear();
    m_ScaleCurves.clear();
    m_FloatCurves.clear();
    m_PPtrCurves.clear();
    ClipWasModified(true);
}

float AnimationClip::GetAverageDuration() const
{
    // The duration comes from the blob's start and stop times, so a clip that is not compiled
    // reports 0. FireAnimationEvents uses this value as the length of one cycle.
    return m_MuscleClip != nullptr ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed() const
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed() const
{
    if (m_MuscleClip == nullptr)
        return Vector3f(0, 0, 0);
    const kinetra::float3& v = m_MuscleClip->m_AverageSpeed;
    return Vector3f(v.x, v.y, v.z);
}

// Scales the length of the average velocity by 1 + (w / 2)^2, where w is the average angular
// speed. With velocity (3, 0, 4) and w = 2 the length is 5, a is 1 and the result is 10. Without
// turning it is just the length.
float AnimationClip::GetApparentSpeed() const
{
    const Vector3f v = GetAverageSpeed();
    const double a = 0.5 * double(GetAverageAngularSpeed());
    const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    return float(length * (1.0 + a * a));
}

bool AnimationClip::IsLooping() const
{
    // Reads the flag that ApplyClipSettings copied into the blob, so an uncompiled clip counts as
    // not looping whatever its settings say.
    return m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime;
}

std::vector<int32_t> AnimationClip::CollectAnimationClips() const
{
    // The constructor arguments are a count and a value: a list with one element, this clip's own
    // ID.
    return std::vector<int32_t>(1, GetInstanceID());
}

// Measures the time span of the clip on first use and caches it until InvalidateRange. A compiled
// clip that is not legacy starts from the blob's times, which the curves and events can then
// widen. In Compile the blob is already released, so there the span comes from curves and events
// alone.
std::pair<float, float> AnimationClip::GetRange()
{
    if (!(m_RangeStart == kRangeUnset && m_RangeStop == -kRangeUnset))
        return {m_RangeStart, m_RangeStop};
    float start = kRangeUnset;
    float stop = -kRangeUnset;
    if (!IsLegacy() && m_MuscleClip != nullptr)
    {
        start = m_MuscleClip->m_StartTime;
        stop = m_MuscleClip->m_StopTime;
    }
    // A comparison that is not true takes the curve's value.
    const auto widen = [&start, &stop](float first, float last) {
        // With the unset range, a curve from 0 to 2 gives 0 and 2, as 0 >= infinity is false. A
        // second curve from 0.5 to 3 then keeps start at 0 and moves stop to 3.
        start = first >= start ? start : first;
        stop = last <= stop ? stop : last;
    };
    const auto widenBy = [&widen](const auto& curve) {
        // Curves without keys are skipped, as they have no first key to read. Just the first and
        // last keys are looked at, which relies on keys being in time order.
        if (curve.GetKeyCount() > 0)
            widen(curve.GetKey(0).time, curve.GetKey(curve.GetKeyCount() - 1).time);
    };
    for (const QuaternionCurve& c : m_RotationCurves)
        widenBy(c.curve);
    for (const Vector3Curve& c : m_EulerCurves)
        widenBy(c.curve);
    for (const Vector3Curve& c : m_PositionCurves)
        widenBy(c.curve);
    for (const Vector3Curve& c : m_ScaleCurves)
        widenBy(c.curve);
    for (const FloatCurve& c : m_FloatCurves)
        widenBy(c.curve);
    // An object reference has no next key to blend towards, so the last one is given one more
    // sample to be shown. At 60 samples per second a last key at 1.0 extends the range to about
    // 1.0167.
    for (const PPtrCurve& c : m_PPtrCurves)
        if (!c.curve.empty())
            widen(c.curve.front().time, c.curve.back().time + 1.0f / m_SampleRate);
    if (!m_Events.empty())
    {
        // Events are read at the two ends too, so they must be sorted by time. A time that is
        // infinite or not a number is ignored, as it would spoil the range.
        const float last = m_Events.back().time;
        const float first = m_Events.front().time;
        if (std::isfinite(last))
            stop = std::max(stop, last);
        if (std::isfinite(first))
            start = std::min(start, first);
    }
    // Nothing to measure was found. The range 0 to 1 is then used and cached like a measured one,
    // so callers do not receive infinities.
    if (start == kRangeUnset && stop == -kRangeUnset)
    {
        start = 0.0f;
        stop = 1.0f;
    }
    m_RangeStart = start;
    m_RangeStop = stop;
    return {start, stop};
}

// Collects the events between the previous and the current time and dispatches them afterwards. A
// forward step takes times after p up to and including c, a backward step takes times from c up to
// but excluding p. An event on the border of two successive steps in the same direction therefore
// fires once. A step of no length fires nothing.
void AnimationClip::FireAnimationEvents(const AnimationEventWindow& window, Object* target)
{
    const float p = window.previousTime;
    const float c = window.currentTime;
    if (p == c)
        return;
    const float length = GetAverageDuration();
    // The due events are copied first: a handler may change or destroy this clip or the target.
    dynamic_array<AnimationEvent> due(kMemTempAlloc);
    const auto fire = [&](const AnimationEvent& event) { due.push_back(event); };
    // The ID is taken before any handler runs, because the target may be gone by the time it is
    // needed.
    const int32_t targetID = target != nullptr ? target->GetInstanceID() : 0;
    // Works on the copied events and locals and reads no member of the clip, so it can finish even
    // when a handler destroys the clip. The callers return right after it for the same reason.
    const auto dispatch = [&]() {
        for (const AnimationEvent& event : due)
        {
            // Looked up again ahead of each event: if a handler destroyed the target, the lookup
            // no longer yields the same object and the remaining events are dropped.
            if (target != nullptr && Object::FindInstanceIDInMemory(targetID, false) != target)
                return;
            // An installed dispatcher takes over completely and is also called with a null target.
            // Without one, events reach components and nothing else.
            if (s_EventDispatcher != nullptr)
                s_EventDispatcher(event, target, nullptr, window.stateContext, window.clipContext);
            else if (target != nullptr && target->Is<Component>())
                AnimationEvent::FireEvent(event, *static_cast<Component*>(target), nullptr,
                    static_cast<const AnimatorStateInfo*>(window.stateContext),
                    static_cast<const AnimatorClipInfo*>(window.clipContext));
        }
    };
    // Cycles a step over loops of a looping clip walks: 0 when the count does not fit.
    const auto cycles = [&]() -> int64_t {
        // Written as a negated comparison so that a time that is not a number also counts as one
        // cycle. The test for zero length prevents the division by zero below.
        if (!(c >= length) || !IsLooping() || length == 0.0f)
            return 1;
        // With a length of 1 and c = 2.5 this gives floor(2.5) + 1 = 3 cycles, at offsets 0, 1 and
        // 2. The cap of one million bounds the loops and keeps the conversion to an integer in
        // range.
        const double n = std::floor(double(c) / double(length)) + 1.0;
        if (!(n >= 1.0))
            return 0;
        return n > 1e6 ? int64_t(1e6) : int64_t(n);
    };
    // The sign bit is tested instead of direction < 0, so a direction of -0.0 counts as backward.
    // If time grew while the direction is negative, neither branch applies and nothing fires.
    if (p < c && !std::signbit(window.direction))
    {
        const int64_t n = cycles();
        for (int64_t i = 0; i < n; ++i)
        {
            // The walk starts at cycle 0, not at the cycle of p. With length 1, p = 0.9, c = 1.2
            // and an event at 0.1, cycle 0 gives t = 0.1, which is not after p, and cycle 1 gives
            // t = 1.1, which fires.
            const float offset = length * float(i);
            for (const AnimationEvent& event : m_Events)
            {
                // An event at time 0 of the last cycle falls on the same moment as the end of the
                // cycle before. With length 1 and c = 1 there are two cycles, and the event at
                // offset 1 is left out unless the window asks for it.
                if (i == n - 1 && n > 1 && event.time == 0.0f && !window.fireZeroTimeOnLastCycle)
                    continue;
                const float t = offset + event.time;
                // Events are sorted, so those after this one in the cycle lie beyond c as well.
                if (t > c)
                    break;
                if (p < t)
                    fire(event);
            }
        }
        dispatch();
        return;
    }
    if (!(c < p))
        return;
    const int64_t n = cycles();
    for (int64_t i = 0; i < n; ++i)
    {
        const float offset = length * float(i);
        // Time runs backward, so the events are visited from last to first and handlers see them
        // in the order they are passed.
        for (auto it = m_Events.rbegin(); it != m_Events.rend(); ++it)
        {
            const float t = it->time - offset;
            // Tested before the break below, because an event exactly at c belongs to this step.
            // For p = 0.8 and c = 0.3, an event at 0.3 fires and one at 0.8 does not.
            if (c <= t && t < p)
                fire(*it);
            if (t <= c)
                break;
        }
    }
    dispatch();
}

// This and the other Add methods just append. The cached range, the blob and the users learn of
// the new curve when ClipWasModified is called, so several curves can be added before one call.
void AnimationClip::AddRotationCurve(const AnimationCurveTpl<Quaternionf>& curve, const core::string& path)
{
    m_RotationCurves.emplace_back();
    m_RotationCurves.back().curve = curve;
    m_RotationCurves.back().path = path;
}

void AnimationClip::AddPositionCurve(const AnimationCurveTpl<Vector3f>& curve, const core::string& path)
{
    m_PositionCurves.emplace_back();
    m_PositionCurves.back().curve = curve;
    m_PositionCurves.back().path = path;
}

void AnimationClip::AddScaleCurve(const AnimationCurveTpl<Vector3f>& curve, const core::string& path)
{
    m_ScaleCurves.emplace_back();
    m_ScaleCurves.back().curve = curve;
    m_ScaleCurves.back().path = path;
}

// A null type is accepted and stored; Compile later reports such a curve and leaves it out.
void AnimationClip::AddFloatCurve(const AnimationCurve& curve, const core::string& path, const ClassDescriptor* type,
    const core::string& attribute, PPtr<MonoScript> script)
{
    FloatCurve entry;
    entry.curve = curve;
    entry.path = path;
    entry.classID = type;
    entry.attribute = attribute;
    entry.script = script;
    m_FloatCurves.push_back(entry);
}

// The keys are copied and must be in time order, since GetRange takes the first and last as the
// ends of the curve.
void AnimationClip::AddPPtrCurve(const std::vector<PPtrKeyframe>& keys, const core::string& path,
    const ClassDescriptor* type, const core::string& attribute, PPtr<MonoScript> script)
{
    PPtrCurve entry;
    entry.curve.assign(keys.begin(), keys.end());
    entry.path = path;
    entry.classID = type;
    entry.attribute = attribute;
    entry.script = script;
    m_PPtrCurves.push_back(entry);
}

namespace
{
    // Forwards to the clip allocator and adds up what a reader of the blob allocates.
    class MeasuringAllocator : public RuntimeBaseAllocator
    {
    public:
        explicit MeasuringAllocator(RuntimeBaseAllocator& target) : m_Target(target) {}
        void* Allocate(size_t size, size_t alignment) override
        {
            // Rounds each request up to a multiple of 16: 20 bytes count as 32, 16 stay 16. The
            // sum becomes m_MuscleClipSize, which EnsureMuscleClip later uses as the size to
            // reserve.
            m_Total += (size + 15) & ~size_t(15);
            return m_Target.Allocate(size, alignment);
        }
        void Deallocate(void* pointer) override { m_Target.Deallocate(pointer); }
        size_t GetTotal() const { return m_Total; }

    private:
        RuntimeBaseAllocator& m_Target;
        size_t m_Total = 0;
    };

    // Copies the settings into the blob's root and then derives the start, stop and average speed
    // data. The derived values come last because they depend on the times and flags copied before
    // them. The blob's start and stop thus come from the settings, not from the measured range.
    void ApplyClipSettings(const AnimationClipSettings& settings, bool isHuman, kinetra::clip::ClipMuscleConstant& root)
    {
        root.m_StartTime = settings.m_StartTime;
        root.m_StopTime = settings.m_StopTime;
        root.m_OrientationOffsetY = settings.m_OrientationOffsetY;
        root.m_Level = settings.m_Level;
        root.m_CycleOffset = settings.m_CycleOffset;
        root.m_LoopTime = settings.m_LoopTime;
        root.m_LoopBlend = settings.m_LoopBlend;
        root.m_LoopBlendOrientation = settings.m_LoopBlendOrientation;
        root.m_LoopBlendPositionY = settings.m_LoopBlendPositionY;
        root.m_LoopBlendPositionXZ = settings.m_LoopBlendPositionXZ;
        root.m_KeepOriginalOrientation = settings.m_KeepOriginalOrientation;
        root.m_KeepOriginalPositionY = settings.m_KeepOriginalPositionY;
        root.m_KeepOriginalPositionXZ = settings.m_KeepOriginalPositionXZ;
        root.m_HeightFromFeet = settings.m_HeightFromFeet;
        root.m_Mirror = settings.m_Mirror;
        kinetra::clip::PrecomputeClipStartStop(root, isHuman);
        kinetra::clip::ComputeClipAverageSpeed(root, 20);
    }

    constexpr int32_t kTransformTypeID = 4;
    constexpr float kDegreesPerRadian = 57.29578f;

    // The transform channel of a binding (1 position, 2 rotation, 3 scale, 4 Euler), 0 for others. The
    // custom type of a transform binding is the Euler rotation order, not a provider.
    int32_t TransformChannel(const GenericBinding& binding)
    {
        return binding.typeID == kTransformTypeID && !binding.isObjectReference ? int32_t(binding.attribute) : 0;
    }

    // The compiled curves a binding takes: 3 for positions, Euler angles and scales, 4 for rotations.
    uint32_t BindingCurveCount(const GenericBinding& binding)
    {
        // These counts turn a binding's place in the list into a curve slot. A position, a
        // rotation and a float in that order start at slots 0, 3 and 7 and take 8 slots in all.
        const int32_t channel = TransformChannel(binding);
        return channel == 0 ? 1 : channel == kBindTransformRotation ? 4 : 3;
    }

    // The first curve of the binding in the list that animates the same value in the given channel (the
    // binding's own attribute for a non-transform value), or -1; `found` receives that binding.
    int32_t FindValueCurve(const dynamic_array<GenericBinding>& list, const GenericBinding& value, uint32_t attribute,
        const GenericBinding** found)
    {
        // For transforms the custom type is left out of the comparison, so two Euler bindings with
        // different rotation orders still count as the same value. The caller reads the order from
        // `found`.
        const bool transform = TransformChannel(value) != 0;
        uint32_t curve = 0;
        for (const GenericBinding& candidate : list)
        {
            if (candidate.path == value.path && candidate.attribute == attribute && candidate.script == value.script &&
                candidate.typeID == value.typeID && candidate.isObjectReference == value.isObjectReference &&
                (transform || candidate.customType == value.customType))
            {
                *found = &candidate;
                return int32_t(curve);
            }
            // The result is a curve slot rather than a list index, so each binding that does not
            // match adds its full width. `found` is left untouched when nothing matches.
            curve += BindingCurveCount(candidate);
        }
        return -1;
    }
}

// The reference clip sampled at the time, copied into this clip's curve slots value by value:
// transforms of the same kind and path (a rotation also from the other form, converted), float values
// of the same property, and muscle and root values of the same index.
void AnimationClip::ComputeReferencePose(const AnimationClip& reference, float time)
{
    const kinetra::clip::ClipMuscleConstant* root = m_MuscleClip;
    const kinetra::clip::ClipMuscleConstant* other = reference.GetMuscleClip();
    // Without a blob on both sides there is nothing to write to or to sample, and the pose stays
    // as it is.
    if (root == nullptr || other == nullptr || other->m_Clip.IsNull())
        return;
    // Sampling needs working memory for this call alone, so it comes from a temporary heap and not
    // from the clip's allocator, which gives memory back just as a whole. The two objects are
    // destroyed at the end; the returns in between leave a lambda, not the method.
    kinetra::memory::HeapAllocator heap(kMemTempAlloc);
    kinetra::clip::ClipMemory* memory = kinetra::clip::CreateClipMemory(*other->m_Clip, heap);
    kinetra::clip::ClipOutput* output = kinetra::clip::CreateClipOutput(*other->m_Clip, heap);
    kinetra::clip::SampleClipCurves(*other->m_Clip, time, *memory, *output);
    const float* sampled = output->values;
    const uint32_t sampledCount = kinetra::clip::GetClipCurveCount(*other);

    kinetra::clip::ClipMuscleConstant& target = *m_MuscleClip;
    // The pose gets one float for each entry of the delta array, so both are indexed by the same
    // curve slot.
    const uint32_t n = target.m_ValueArrayDelta.count;
    kinetra::CreateBlobArray(target.m_ValueArrayReferencePose, n, m_ClipAllocator);
    float* pose = target.m_ValueArrayReferencePose.begin();
    // Slots are worked out from the binding lists while the arrays belong to the blobs, and the
    // two are stored separately. Both ends are checked so that lists that disagree with a blob
    // cannot lead outside an array.
    const auto fits = [&](uint32_t to, uint32_t from, uint32_t toCount, uint32_t fromCount) {
        return to + toCount <= n && from + fromCount <= sampledCount;
    };
    const auto copy = [&](uint32_t to, uint32_t from, uint32_t count) {
        if (fits(to, from, count, count))
            std::copy(sampled + from, sampled + from + count, pose + to);
    };
    const dynamic_array<GenericBinding>& ours = m_ClipBindingConstant.genericBindings;
    const dynamic_array<GenericBinding>& theirs = reference.m_ClipBindingConstant.genericBindings;
    // One value of this clip at curve `a`; object references and muscle values (below) take none.
    const auto takeValue = [&](const GenericBinding& binding, uint32_t a, uint32_t count) {
        const int32_t channel = TransformChannel(binding);
        if (binding.isObjectReference || (channel == 0 && binding.customType == kAnimatorAttributeCustomType))
            return;
        const GenericBinding* match = nullptr;
        if (channel == kBindTransformRotation || channel == kBindTransformEuler)
        {
            // A rotation that either clip animates in both forms takes nothing.
            const uint32_t other = channel == kBindTransformRotation ? kBindTransformEuler : kBindTransformRotation;
            if (FindValueCurve(ours, binding, other, &match) >= 0 ||
                (FindValueCurve(theirs, binding, kBindTransformRotation, &match) >= 0 &&
                    FindValueCurve(theirs, binding, kBindTransformEuler, &match) >= 0))
                return;
        }
        // The simple case: the reference animates the value in the same form, so its floats are
        // copied unchanged.
        if (const int32_t b = FindValueCurve(theirs, binding, binding.attribute, &match); b >= 0)
        {
            copy(a, uint32_t(b), count);
            return;
        }
        if (channel == kBindTransformRotation)
        {
            // The reference animates the rotation as Euler angles in its own order. Euler curves hold
            // degrees, so they are converted as degrees (taken as radians they would give a wrong turn).
            const int32_t e = FindValueCurve(theirs, binding, kBindTransformEuler, &match);
            // The two forms differ in width: three angles are read and four quaternion components
            // written, so the check is given both counts.
            if (e < 0 || !fits(a, uint32_t(e), 4, 3))
                return;
            const float* angles = sampled + e;
            const kinetra::float4 q = kinetra::clip::EulerToQuaternion(kinetra::Float3(angles[0], angles[1], angles[2]),
                match->customType);
            pose[a] = q.x;
            pose[a + 1] = q.y;
            pose[a + 2] = q.z;
            pose[a + 3] = q.w;
        }
        else if (channel == kBindTransformEuler)
        {
            // The reference animates the rotation as a quaternion: its angles in this clip's order.
            const int32_t q = FindValueCurve(theirs, binding, kBindTransformRotation, &match);
            if (q < 0 || !fits(a, uint32_t(q), 3, 4))
                return;
            const float* r = sampled + q;
            // Sampled quaternion components need not have unit length, so they are normalized
            // before angles are taken from them. The result is in radians and is scaled to the
            // degrees that Euler curves hold.
            const Vector3f euler =
                QuaternionToEuler(NormalizeSafe(Quaternionf(r[0], r[1], r[2], r[3])), binding.customType) *
                kDegreesPerRadian;
            pose[a] = euler.x;
            pose[a + 1] = euler.y;
            pose[a + 2] = euler.z;
        }
    };
    uint32_t a = 0;
    for (const GenericBinding& binding : ours)
    {
        takeValue(binding, a, BindingCurveCount(binding));
        // The slot advances even if takeValue found nothing to copy; otherwise the bindings after
        // it would be written to the wrong slots.
        a += BindingCurveCount(binding);
    }
    // Muscle and root values are matched by their index in this table, not by binding. A negative
    // entry means that the clip has no curve for that index, so both clips must have one.
    for (int j = 0; j < kinetra::clip::kClipMuscleIndexCount; ++j)
        if (target.m_IndexArray[j] >= 0 && other->m_IndexArray[j] >= 0)
            copy(uint32_t(target.m_IndexArray[j]), uint32_t(other->m_IndexArray[j]), 1);
    kinetra::clip::DestroyClipOutput(output, heap);
    kinetra::clip::DestroyClipMemory(memory, heap);
}

// Compiles on first use. A legacy clip comes back still without a blob, because Compile returns
// early for it, so callers cannot take m_MuscleClip for granted.
AnimationClip& AnimationClip::EnsureCompiled()
{
    if (m_MuscleClip == nullptr)
        Compile();
    return *this;
}

// Builds the blob and the bindings from the authored curves, replacing what was there. The old
// blob goes first, which also keeps GetRange from mixing its times into the new range.
void AnimationClip::Compile()
{
    ReleaseCompiledData();
    if (IsLegacy())
        return;
    KinetraClipBuilder builder;
    InvalidateRange();
    const std::pair<float, float> range = GetRange();
    builder.SetRange(range.first, range.second);
    builder.SetSampleRate(m_SampleRate);
    builder.SetHasEvents(!m_Events.empty());
    GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache();
    m_HasGenericRootTransform = false;
    m_HasMotionFloatCurves = false;
    for (const FloatCurve& curve : m_FloatCurves)
    {
        if (!IsAnimatorClass(curve.classID))
            continue;
        // The muscle table is searched by the CRC32 of the attribute name. Indices 0 to 6 set the
        // flag, and the first Animator curve decides it, as the loop ends there.
        const uint32_t hash = CRC32End(CRC32Update(CRC32Begin(), curve.attribute.c_str(), curve.attribute.size()));
        const int index = kinetra::GetMuscleCurveIndex(hash);
        m_HasMotionFloatCurves = index >= 0 && index <= 6;
        break;
    }
    for (const Vector3Curve& curve : m_PositionCurves)
    {
        // An empty path addresses the root itself. Position, rotation and Euler curves on it mark
        // the clip as moving its root; scale curves do not.
        m_HasGenericRootTransform |= curve.path.empty();
        builder.AddPositionCurve(curve.curve, curve.path, m_UseHighQualityCurve);
    }
    for (const QuaternionCurve& curve : m_RotationCurves)
    {
        m_HasGenericRootTransform |= curve.path.empty();
        builder.AddRotationCurve(curve.curve, curve.path, m_UseHighQualityCurve);
    }
    for (const Vector3Curve& curve : m_EulerCurves)
    {
        m_HasGenericRootTransform |= curve.path.empty();
        builder.AddEulerCurve(curve.curve, curve.path, m_UseHighQualityCurve);
    }
    for (const Vector3Curve& curve : m_ScaleCurves)
        builder.AddScaleCurve(curve.curve, curve.path, m_UseHighQualityCurve);
    for (const FloatCurve& curve : m_FloatCurves)
    {
        // A curve whose class is unknown cannot be bound. It is reported with its name and path
        // and skipped, so the rest of the clip still compiles.
        if (curve.classID == nullptr)
        {
            const std::string path = curve.path.empty() ? std::string() : " (" + std::string(curve.path.c_str()) + ")";
            LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
                "Can't use curve '%s'%s in clip '%s', because curve type is invalid.", curve.attribute.c_str(),
                path.c_str(), GetName());
            continue;
        }
        GenericBinding binding;
        if (cache != nullptr)
            cache->CreateGenericBinding(curve.path, curve.classID, curve.script.GetInstanceID(), curve.attribute, false,
                binding);
        builder.AddGenericCurve(curve.curve, binding, m_UseHighQualityCurve);
    }
    for (const PPtrCurve& curve : m_PPtrCurves)
    {
        if (curve.classID == nullptr)
        {
            const std::string path = curve.path.empty() ? std::string() : "(" + std::string(curve.path.c_str()) + ")";
            LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
                "Can't use curve '%s' %s in clip '%s', because curve type is invalid.", curve.attribute.c_str(),
                path.c_str(), GetName());
            continue;
        }
        GenericBinding binding;
        // Same call as for float curves, but the `true` marks the binding as an object reference,
        // which TransformChannel and FindValueCurve tell apart from float values.
        if (cache != nullptr)
            cache->CreateGenericBinding(curve.path, curve.classID, curve.script.GetInstanceID(), curve.attribute, true,
                binding);
        builder.AddPPtrCurve(curve.curve, binding);
    }
    // A clip with events but no curves keeps an empty root.
    if (builder.PrepareClip() && builder.HasContent())
    {
        // Memory still comes from the clip's allocator; the wrapper just adds up the requests made
        // while the blob is built.
        MeasuringAllocator measuring(m_ClipAllocator);
        m_MuscleClip = builder.BuildClip(m_ClipBindingConstant, measuring);
        m_MuscleClipSize = uint32_t(measuring.GetTotal());
        // m_MuscleClip is already set here, so IsHumanMotion answers from the new blob's index
        // array and not from the curve names.
        ApplyClipSettings(m_AnimationClipSettings, IsHumanMotion(), *m_MuscleClip);
        if (m_AnimationClipSettings.m_HasAdditiveReference)
        {
            AnimationClip* reference = m_AnimationClipSettings.m_AdditiveReferenceClip;
            // The reference is compiled on demand, which may in turn compile its own reference.
            // Two clips that refer to each other do not recurse forever: this clip's blob is
            // assigned before this line, so the other one finds it present.
            if (reference != nullptr && reference != this && reference->m_MuscleClip == nullptr)
                reference->Compile();
            if (reference != nullptr && reference->HasMuscleClip())
                ComputeReferencePose(*reference, m_AnimationClipSettings.m_AdditiveReferenceTime);
        }
    }
    else
    {
        // The default root makes m_MuscleClip non-null, so EnsureCompiled does not compile an
        // empty clip again on each call.
        m_MuscleClip = new (m_ClipAllocator.Allocate(sizeof(kinetra::clip::ClipMuscleConstant), 16))
            kinetra::clip::ClipMuscleConstant();
        m_MuscleClipSize = 0;
    }
}

void AnimationClip::CompressRotationCurves(std::vector<CompressedAnimationCurve>& out) const
{
    out.resize(m_RotationCurves.size());
    bool reported = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        out[i].FromQuaternionCurve(m_RotationCurves[i]);
        const AnimationCurveTpl<Quaternionf>& curve = m_RotationCurves[i].curve;
        // Keys are in time order, so a look at the first one is enough. The small tolerance lets a
        // start that is slightly negative from rounding pass, and `reported` limits the message to
        // one for each call.
        if (!reported && curve.GetKeyCount() > 0 && curve.GetKey(0).time < -0.00001f)
        {
            ::LogFormattedWithMode(kLogModeLog, __FILE__, __LINE__, GetInstanceID(),
                "Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as "
                "negative time keys are not supported in compressed animation clips!",
                GetName());
            reported = true;
        }
    }
}

void AnimationClip::DecompressRotationCurves(const std::vector<CompressedAnimationCurve>& compressed)
{
    // The list takes the size of the compressed one, so surplus rotation curves are dropped and
    // the others are overwritten in place.
    m_RotationCurves.resize(compressed.size());
    for (size_t i = 0; i < compressed.size(); ++i)
        compressed[i].ToQuaternionCurve(m_RotationCurves[i]);
}

// Answers from the blob when there is one and from the curve names otherwise. Both ways apply the
// same limit: an index of 14 or more makes the clip human, while one that has just indices up to
// 13 is not.
bool AnimationClip::IsHumanMotion() const
{
    if (m_MuscleClip != nullptr)
    {
        for (int i = 14; i < kinetra::clip::kClipMuscleIndexCount; ++i)
            if (m_MuscleClip->m_IndexArray[i] != -1)
                return true;
        return false;
    }
    for (const FloatCurve& curve : m_FloatCurves)
    {
        if (!IsAnimatorClass(curve.classID))
            continue;
        const uint32_t hash = CRC32End(CRC32Update(CRC32Begin(), curve.attribute.c_str(), curve.attribute.size()));
        if (kinetra::GetMuscleCurveIndex(hash) > 13)
            return true;
    }
    return false;
}

// Gives the transfer a root to work on. A clip that already has one keeps it. If the allocation
// fails m_MuscleClip stays null, which TransferMuscleClip tests for.
void AnimationClip::EnsureMuscleClip()
{
    if (m_MuscleClip != nullptr)
        return;
    // The size may come straight from a file, so it is limited: a stored value of 3 GB reserves 64
    // MB, while 10 KB is reserved as it stands.
    m_ClipAllocator.Reserve(std::min<size_t>(m_MuscleClipSize, kMaxClipReserve));
    void* memory = m_ClipAllocator.Allocate(sizeof(kinetra::clip::ClipMuscleConstant), 16);
    if (memory != nullptr)
        m_MuscleClip = new (memory) kinetra::clip::ClipMuscleConstant();
}

// Gives Animator curves the newer root names, so "MotionQ.w" becomes "RootQ.w". The two tables are
// paired by index and must keep the same order. Curves of other classes may have a property of the
// same name and are left alone.
void AnimationClip::RenameRootMotionCurvesFromVersion4()
{
    static const char* const kMotionNames[7] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y",
        "MotionQ.z", "MotionQ.w"};
    static const char* const kRootNames[7] = {"RootT.x", "RootT.y", "RootT.z", "RootQ.x", "RootQ.y", "RootQ.z",
        "RootQ.w"};
    for (FloatCurve& curve : m_FloatCurves)
    {
        if (!IsAnimatorClass(curve.classID))
            continue;
        for (int i = 0; i < 7; ++i)
        {
            if (curve.attribute == kMotionNames[i])
            {
                curve.attribute = kRootNames[i];
                break;
            }
        }
    }
}

template<class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    // Rotation data has two fields: the plain list, then the compressed one. A compressed clip
    // stores an empty plain list and puts its rotations in the second field, which is left out if
    // the skip flag is set. An uncompressed clip stores both, with the second empty. The
    // describing, writing and reading branches must agree on this, and m_Compressed must have been
    // transferred before.
    const bool skipCompressed = (transfer.GetFlags() & kSkipCompressedCurves) != 0;
    if constexpr (kClipTypeTree<TransferFunction>)
    {
        QuaternionCurves emptyRotations;
        std::vector<CompressedAnimationCurve> emptyCompressed;
        transfer.Transfer(m_Compressed ? emptyRotations : m_RotationCurves, "m_RotationCurves", kClipListFlags);
        transfer.Align();
        // The same condition under which the writing branch emits the field; a difference would
        // make the described layout disagree with the data.
        if (!m_Compressed || !skipCompressed)
        {
            transfer.Transfer(emptyCompressed, "m_CompressedRotationCurves", kClipListFlags);
            transfer.Align();
        }
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        QuaternionCurves emptyRotations;
        std::vector<CompressedAnimationCurve> compressed;
        if (m_Compressed)
        {
            transfer.Transfer(emptyRotations, "m_RotationCurves", kClipListFlags);
            transfer.Align();
            if (!skipCompressed)
            {
                CompressRotationCurves(compressed);
                transfer.Transfer(compressed, "m_CompressedRotationCurves", kClipListFlags);
                transfer.Align();
            }
        }
        else
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kClipListFlags);
            transfer.Align();
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kClipListFlags);
            transfer.Align();
        }
    }
    else
    {
        std::vector<CompressedAnimationCurve> compressed;
        if (m_Compressed)
        {
            // For a compressed clip this list is read just to move past it, so it goes into a
            // local and the clip's rotations are not overwritten by it.
            QuaternionCurves stored;
            transfer.Transfer(stored, "m_RotationCurves", kClipListFlags);
            transfer.Align();
            if (skipCompressed)
                return;
            bool present = true;
            if constexpr (kClipConvertingRead<TransferFunction>)
            {
                // An absent field leaves the clip's curves as they were.
                present = transfer.BeginTransfer("m_CompressedRotationCurves", "vector", nullptr, false) !=
                    SafeBinaryRead::kNotFound;
                if (present)
                {
                    SerializeTraits<std::vector<CompressedAnimationCurve>>::Transfer(compressed, transfer);
                    transfer.EndTransfer();
                }
            }
            else
            {
                transfer.Transfer(compressed, "m_CompressedRotationCurves", kClipListFlags);
                transfer.Align();
            }
            if (present)
                DecompressRotationCurves(compressed);
        }
        else
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kClipListFlags);
            transfer.Align();
            // The field is present in an uncompressed clip too, so it is read to reach the next
            // one and the result is discarded.
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kClipListFlags);
            transfer.Align();
        }
    }
}

template<class TransferFunction>
void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    // Arrays that the reader creates for the blob come from the clip's allocator for the length of
    // this method, so ReleaseCompiledData can free them along with the root.
    ClipAllocatorScope<TransferFunction> scope(transfer, m_ClipAllocator);
    if constexpr (kClipTypeTree<TransferFunction>)
    {
        // The layout is described on a local object, so building a type tree does not give the
        // clip a blob.
        kinetra::clip::ClipMuscleConstant described;
        transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
        transfer.Transfer(described, "m_MuscleClip");
    }
    else
    {
        // The size has to be transferred before EnsureMuscleClip, which reserves memory by it.
        // When writing a clip that was not compiled, the same call supplies a default root, so the
        // field is still present.
        transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
        EnsureMuscleClip();
        if (m_MuscleClip != nullptr)
            transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
        else if constexpr (TransferFunction::kIsWriting)
        {
            kinetra::clip::ClipMuscleConstant fallback;
            transfer.Transfer(fallback, "m_MuscleClip");
        }
        if constexpr (TransferFunction::kIsReading)
        {
            // Sampling trusts the key stream and the index array: damaged ones are dropped here.
            if (m_MuscleClip != nullptr && !kinetra::clip::IsClipMuscleConstantValid(*m_MuscleClip))
            {
                LUDEX_LOG_ERROR_OBJECT(GetInstanceID(),
                    "The compiled data of animation clip '%s' is damaged and is ignored.", GetName());
                // Leaves the clip uncompiled, so a later EnsureCompiled builds the blob again from
                // the curves. The pointer is cleared along with the memory it refers to.
                m_MuscleClip = nullptr;
                m_MuscleClipSize = 0;
                m_ClipAllocator.Reset();
            }
        }
    }
}

template<class TransferFunction>
void AnimationClip::TransferReferences(TransferFunction& transfer)
{
    // Visits the object references held by curves, keys, bindings and events, without touching
    // times or values. Flags pushed for a group are popped after it, so the pairs must stay
    // balanced.
    ClipAllocatorScope<TransferFunction> scope(transfer, m_ClipAllocator);
    transfer.PushMetaFlags(kClipListFlags);
    for (FloatCurve& curve : m_FloatCurves)
        transfer.Transfer(curve.script, "script");
    for (PPtrCurve& curve : m_PPtrCurves)
    {
        for (PPtrKeyframe& key : curve.curve)
            transfer.Transfer(key.value, "value");
        transfer.Transfer(curve.script, "script");
    }
    transfer.PopMetaFlags();
    transfer.PushMetaFlags(kClipListFlags);
    for (GenericBinding& binding : m_ClipBindingConstant.genericBindings)
    {
        // The binding keeps a bare instance ID, which the transfer cannot remap by itself. It is
        // wrapped in a PPtr for the call and the possibly changed ID is stored back.
        PPtr<Object> script = PPtr<Object>::FromInstanceID(binding.script);
        transfer.Transfer(script, "script");
        binding.script = script.GetInstanceID();
    }
    for (PPtr<Object>& target : m_ClipBindingConstant.pptrCurveMapping)
        transfer.Transfer(target, "data");
    transfer.PopMetaFlags();
    transfer.PushMetaFlags(kClipListFlags);
    for (AnimationEvent& event : m_Events)
        transfer.Transfer(event.objectReferenceParameter, "objectReferenceParameter");
    transfer.PopMetaFlags();
}

template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kClassVersion);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // A remapping pass needs nothing but the references, so it leaves before the stored
        // fields.
        TransferReferences(transfer);
        return;
    }
    else
    {
        // The order of the calls from here on is the stored order, and the Align calls are part of
        // the format. A field that is moved, or an Align that is dropped, shifts what a plain
        // binary read finds after it.
        transfer.Transfer(m_Legacy, "m_Legacy");
        transfer.Transfer(m_Compressed, "m_Compressed", kClipSettingFlags);
        transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kClipSettingFlags);
        transfer.Align();
        TransferRotationCurves(transfer);
        transfer.Transfer(m_EulerCurves, "m_EulerCurves", kClipListFlags);
        transfer.Align();
        transfer.Transfer(m_PositionCurves, "m_PositionCurves", kClipListFlags);
        transfer.Align();
        transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kClipListFlags);
        transfer.Align();
        transfer.Transfer(m_FloatCurves, "m_FloatCurves", kClipListFlags);
        transfer.Align();
        transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kClipListFlags);
        transfer.Align();
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
        transfer.Transfer(m_Bounds, "m_Bounds");
        if constexpr (kClipConvertingRead<TransferFunction>)
        {
            // Must come after the float curves are read and before the blob is: the names are what
            // gets renamed, and on a clip without a blob they are also what IsHumanMotion judges
            // by.
            if (transfer.IsOldVersion(4) && !IsHumanMotion())
                RenameRootMotionCurvesFromVersion4();
            if (transfer.IsOldVersion(5))
            {
                int32_t animationType = 1;
                transfer.Transfer(animationType, "m_AnimationType");
                // Replaces the m_Legacy value transferred above: for such data the animation type
                // decides, and 1 means legacy.
                m_Legacy = animationType == 1;
            }
        }
        TransferMuscleClip(transfer);
        transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
        transfer.Transfer(m_HasGenericRootTransform, "m_HasGenericRootTransform", kClipSettingFlags);
        transfer.Transfer(m_HasMotionFloatCurves, "m_HasMotionFloatCurves", kClipSettingFlags);
        transfer.Align();
        transfer.Transfer(m_Events, "m_Events", kClipListFlags);
        transfer.Align();
    }
}

// The transfer templates are defined in this source file, so the versions that other code links
// against have to be instantiated here.
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(AnimationClip)
