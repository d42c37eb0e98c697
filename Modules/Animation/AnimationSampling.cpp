// The sampling half of the legacy animation component: keeps the clips' curves bound to their
// targets, orders the states, caches which states feed which bound curve, and blends the states'
// values per bound curve with weights normalised over the states that animate it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/Animation/Animation.h"
#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AnimationState.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
    // Normalised weights at or below this take no part in the uncached blend, and cannot win a
    // discrete pick on either path. The cached blend uses a threshold of 0.
    constexpr float kSampleMinimumWeight = 0.0001f;
    constexpr float kDegreesToRadians = 0.017453292f;
    constexpr size_t kStackWeightCount = 500;
    constexpr size_t kLookupReserve = 2048;
    constexpr int32_t kAwakeFromAnimation = 16;

    // The curve kinds of a clip, each with the bind kinds its values can be written to.
    enum CurveKind
    {
        kRotationCurve,
        kEulerCurve,
        kPositionCurve,
        kScaleCurve,
        kFloatCurve,
    };

    // Protects the unchecked cast in EvaluateAt, because a curve stored under the wrong kind would
    // be read as another value type. The default case relies on the numbering of the bind kinds: a
    // float curve fits whatever is numbered above kBindTransformEuler.
    bool CurveFitsBinding(CurveKind kind, int32_t bindType)
    {
        switch (kind)
        {
            case kRotationCurve: return bindType == kBindTransformRotation;
            case kEulerCurve: return bindType == kBindTransformEuler;
            case kPositionCurve: return bindType == kBindTransformPosition;
            case kScaleCurve: return bindType == kBindTransformScale;
            default: return bindType > kBindTransformEuler;
        }
    }

    // Only the first and last key times are tested. RebindCurves leaves a rejected curve out of
    // the state's table, though its ID has already been inserted in the lookup.
    template<class Curve>
    bool IsUsable(const Curve& curve)
    {
        const int count = curve.GetKeyCount();
        return count > 0 && std::isfinite(curve.GetKey(0).time) && std::isfinite(curve.GetKey(count - 1).time);
    }

    // Calls visit(curve, kind, id) for every curve of the clip, in the order the bindings use.
    template<class Visit>
    void VisitClipCurves(AnimationClip& clip, Visit&& visit)
    {
        // Transform channels get fixed attribute names, so curves for the same path and channel in
        // different clips are described by the same ID. RebindCurves visits each clip twice and
        // needs identical IDs both times.
        const ClassDescriptor* transform = TypeOf<Transform>();
        for (QuaternionCurve& c : clip.GetRotationCurves())
            visit(c.curve, kRotationCurve, CurveID(c.path.c_str(), transform, "m_LocalRotation", nullptr, 0));
        for (Vector3Curve& c : clip.GetEulerCurves())
            visit(c.curve, kEulerCurve, CurveID(c.path.c_str(), transform, "m_LocalEuler", nullptr, 0));
        for (Vector3Curve& c : clip.GetPositionCurves())
            visit(c.curve, kPositionCurve, CurveID(c.path.c_str(), transform, "m_LocalPosition", nullptr, 0));
        for (Vector3Curve& c : clip.GetScaleCurves())
            visit(c.curve, kScaleCurve, CurveID(c.path.c_str(), transform, "m_LocalScale", nullptr, 0));
        for (FloatCurve& c : clip.GetFloatCurves())
        {
            MonoScript* script = c.script;
            visit(c.curve, kFloatCurve, CurveID(c.path.c_str(), c.classID, c.attribute.c_str(), script, 0));
        }
    }

    // Names compare byte by byte as unsigned values; a name's extension is greater than the name.
    bool NameGreater(const core::string& a, const core::string& b)
    {
        // Comparing the shared prefix first and the length second puts "abc" above "ab": two bytes
        // match, then 3 > 2 decides.
        const size_t common = std::min(a.size(), b.size());
        const int order = std::memcmp(a.c_str(), b.c_str(), common);
        return order != 0 ? order > 0 : a.size() > b.size();
    }

    // Fields written in place: their object hears of it. A provider's record was written through its object.
    bool NotifiesTarget(const BoundCurve& record)
    {
        const int32_t bindType = record.bindType;
        return record.customBinding == nullptr &&
            (bindType == kBindFloat || bindType == kBindBool || bindType == kBindInt || bindType == kBindEnum);
    }

    // Scratch weights: on the stack for few states, from the temporary allocator for many.
    class WeightScratch
    {
    public:
        explicit WeightScratch(size_t count) : m_Heap(kMemTempAlloc)
        {
            // 499 states still fit the stack array; 500 go to the allocator. The weights start
            // uninitialised, so NormaliseWeights has to fill them before a blend reads them.
            // m_Data may point into this object's own array, so the object must stay where it was
            // built.
            if (count >= kStackWeightCount)
                m_Heap.resize_uninitialized(count);
            m_Data = count >= kStackWeightCount ? m_Heap.data() : m_Stack;
        }
        float* Data() { return m_Data; }

    private:
        float m_Stack[kStackWeightCount];
        dynamic_array<float> m_Heap;
        float* m_Data;
    };

    // One bound curve's blend over `count` states: state k takes part when weights[k] is above
    // `threshold` and it has a curve for the record. False when none took part.
    struct BlendInput
    {
        AnimationState* const* states;
        // Points at the caller's live array. The blend loops rewrite that array between records,
        // and copies of the input see the new weights.
        const float* weights;
        size_t count;
        float threshold;
        // Position in m_BoundCurves, which is also the position in each state's curve table.
        size_t curveIndex;
        uint64_t extraMask;
    };

    template<class T, class Curve>
    T EvaluateAt(const AnimationState& state, size_t index)
    {
        // The cast is unchecked. It holds because RebindCurves stores a curve only when
        // CurveFitsBinding accepts its kind for the record.
        return static_cast<Curve*>(state.GetCurve(index))->Evaluate(state.GetWrappedTime());
    }

    bool TakesPart(const BlendInput& in, size_t k)
    {
        // The comparison is strict, so a state given weight 0 by NormaliseWeights drops out even
        // with a threshold of 0.
        return in.weights[k] > in.threshold && in.states[k]->GetCurve(in.curveIndex) != nullptr;
    }

    bool BlendVector(const BlendInput& in, Vector3f& out)
    {
        bool any = false;
        out = Vector3f(0.0f, 0.0f, 0.0f);
        for (size_t k = 0; k < in.count; ++k)
        {
            if (!TakesPart(in, k))
                continue;
            // A plain weighted sum, which is a proper average because the weights were normalised.
            // Values 4 and 8 with weights 0.25 and 0.75 give 1 + 6 = 7.
            out = out + EvaluateAt<Vector3f, AnimationCurveTpl<Vector3f>>(*in.states[k], in.curveIndex) * in.weights[k];
            any = true;
        }
        return any;
    }

    bool BlendRotation(const BlendInput& in, bool euler, Quaternionf& out)
    {
        bool any = false;
        // Starts from zero, not identity, so that the first state's rotation is not pulled towards
        // anything. Its dot product with the zero sum is 0, so it is never negated.
        Quaternionf sum(0.0f, 0.0f, 0.0f, 0.0f);
        for (size_t k = 0; k < in.count; ++k)
        {
            if (!TakesPart(in, k))
                continue;
            Quaternionf q;
            if (euler)
            {
                // Euler curves hold degrees. Each state's angles become a quaternion before
                // blending, so the mix happens between rotations and not between separate angles.
                const Vector3f degrees = EvaluateAt<Vector3f, AnimationCurveTpl<Vector3f>>(*in.states[k],
                    in.curveIndex);
                q = EulerToQuaternion(degrees * kDegreesToRadians, kOrderZXY);
            }
            else
                q = EvaluateAt<Quaternionf, AnimationCurveTpl<Quaternionf>>(*in.states[k], in.curveIndex);
            // The shorter way round: a quaternion and its negation are the same rotation.
            if (Dot(sum, q) < 0.0f)
                q = -q;
            sum = sum + q * in.weights[k];
            any = true;
        }
        // A weighted sum of unit quaternions is generally shorter than 1, so it is scaled back to
        // unit length. A sum too short to divide by becomes the identity, which also covers the
        // case where no state took part.
        const float length = std::sqrt(Dot(sum, sum));
        out = length < 0.00001f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : sum * (1.0f / length);
        return any;
    }

    bool BlendFloat(const BlendInput& in, bool discrete, float& out)
    {
        bool any = false;
        out = 0.0f;
        float pickWeight = 0.0f;
        for (size_t k = 0; k < in.count; ++k)
        {
            if (!TakesPart(in, k))
                continue;
            const float value = EvaluateAt<float, AnimationCurve>(*in.states[k], in.curveIndex);
            any = true;
            // Continuous values are summed; a discrete one is taken whole from the heaviest state,
            // since a mix could name a value no clip contains. Values 1 and 3 with weights 0.4 and
            // 0.6 give 3, not 2.2. On equal weights the earlier state wins, so the order set by
            // SortStates matters.
            if (!discrete)
                out += value * in.weights[k];
            else if (in.weights[k] > pickWeight && in.weights[k] > kSampleMinimumWeight)
            {
                out = value;
                pickWeight = in.weights[k];
            }
        }
        return any;
    }

    // Blends and writes one record; true when something was written.
    bool BlendRecord(const BoundCurve& record, const BlendInput& in)
    {
        // The bind kind decides both the curve type read and the type targetObject is cast to, so
        // these branches must agree with CurveFitsBinding.
        const int32_t kind = record.bindType;
        if (kind == kBindTransformPosition || kind == kBindTransformScale)
        {
            Vector3f value;
            if (!BlendVector(in, value))
                return false;
            Transform& transform = *static_cast<Transform*>(record.targetObject);
            const TransformFloat4 packed(value.x, value.y, value.z, 0.0f);
            if (kind == kBindTransformPosition)
                transform.SetLocalPositionWithExtraMask(packed, in.extraMask);
            else
                transform.SetLocalScaleWithExtraMask(packed, in.extraMask);
            return true;
        }
        if (kind == kBindTransformRotation || kind == kBindTransformEuler)
        {
            Quaternionf value;
            // Euler records are written as quaternions too; the kind only changes how the curves
            // are read.
            if (!BlendRotation(in, kind == kBindTransformEuler, value))
                return false;
            static_cast<Transform*>(record.targetObject)->SetLocalRotationWithExtraMask(value, in.extraMask);
            return true;
        }
        float value = 0.0f;
        // Only kBindEnum is picked whole. Bool and int records are blended as floats before being
        // written.
        if (!BlendFloat(in, kind == kBindEnum, value))
            return false;
        // The pose-component writer is tried first because it takes the extra mask; when it
        // declines, the generic setter writes the value.
        if (!animation_binder::WriteTransformPoseComponent(record, value, in.extraMask))
            AnimationBinder::SetFloatValue(record, value);
        return true;
    }

    // Tells each run of records with one target about its new values once, after they are set.
    class TargetNotifier
    {
    public:
        void Wrote(const BoundCurve& record)
        {
            // Only the previous target is remembered. Records for one object that are separated by
            // another object's notifying records cause one call per run. Records that need no
            // notice leave the pending target alone.
            if (!NotifiesTarget(record) || record.targetObject == m_Last)
                return;
            Flush();
            m_Last = record.targetObject;
        }
        // Must also be called after the last record, because Wrote flushes a target only when a
        // different one follows. Clearing m_Last makes a repeated call harmless.
        void Flush()
        {
            if (m_Last != nullptr)
                m_Last->AwakeFromLoad(kAwakeFromAnimation);
            m_Last = nullptr;
        }

    private:
        Object* m_Last = nullptr;
    };

    // Normalised weights of the states that take part; the others get 0.
    void NormaliseWeights(AnimationState* const* states, size_t count, const uint8_t* takesPart, float* weights)
    {
        // Weights 1 and 3 taking part beside a 2 that does not give a sum of 4 and results of
        // 0.25, 0.75 and 0. When the sum is 0 all results are 0, which avoids the division.
        float sum = 0.0f;
        for (size_t k = 0; k < count; ++k)
            sum += takesPart[k] ? states[k]->GetWeight() : 0.0f;
        for (size_t k = 0; k < count; ++k)
            weights[k] = takesPart[k] && sum > 0.0f ? states[k]->GetWeight() / sum : 0.0f;
    }
}

// The order of steps matters: targets are checked before anything is written, rebinding fills the
// records before the empty test, and sorting comes before the cache stores states by position.
void Animation::SampleStates()
{
    ValidateBoundTargets();
    if ((m_DirtyMask & kDirtyRebind) != 0)
        RebindCurves();
    if ((m_DirtyMask & kDirtyResort) != 0)
    {
        SortStates();
        m_DirtyMask &= ~kDirtyResort;
        // Bits in m_StateMasks stand for positions in m_ActiveStates, so a new order invalidates
        // them. A count of 0 makes the next refresh with contributing states rebuild them.
        m_ActiveStateCount = 0;
    }
    if (m_BoundCurves.empty())
        return;
    if (RefreshActiveStateCache())
    {
        // With no contributing states the refresh can succeed without rebuilding the masks, so
        // they must not be read in that case.
        if (m_ActiveStateCount > 0)
            BlendCached();
    }
    else
        BlendUncached();
    // Reached even when no state contributed, as long as there are bound curves.
    QueueTransformChanges();
}

void Animation::ValidateBoundTargets()
{
    for (const BoundCurve& record : m_BoundCurves)
    {
        // The stored pointer is compared, not followed. Looking the instance ID up again shows
        // whether the same object still lives at that address.
        if (Object::FindInstanceIDInMemory(record.targetInstanceID, false) == record.targetObject)
            continue;
        // One stale target drops all the bindings, and the loop must end here because the list it
        // walks has just been released.
        ReleaseBoundCurves();
        return;
    }
}

void Animation::RebindCurves()
{
    // Works in two passes. The first gathers the curve IDs of all clips, from which the binder
    // makes the records; the second inserts the same IDs again to learn each curve's record index.
    CurveIDLookup lookup;
    lookup.Prepare(kLookupReserve);
    for (AnimationState* state : m_States)
    {
        if (state->GetClip() == nullptr)
            continue;
        VisitClipCurves(*state->GetClip(), [&](auto&, CurveKind, CurveID id) {
            id.CalculateHash();
            lookup.Insert(id);
        });
    }
    // Without a root transform or a binder both lists stay empty. The index test below then fails
    // for every curve and no state gets one.
    m_BoundCurves.clear();
    m_AffectedTransforms.clear();
    GameObject* go = GetGameObjectPtr();
    Transform* root = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    AnimationBinder* binder = GetAnimationBinder();
    if (root != nullptr && binder != nullptr)
        binder->BindCurves(lookup, *root, m_BoundCurves, m_AffectedTransforms);
    for (AnimationState* state : m_States)
    {
        // Called for states without a clip as well, so that their tables follow the new record
        // count too.
        void** curves = state->AllocateCurves(m_BoundCurves.size());
        if (state->GetClip() == nullptr || curves == nullptr)
            continue;
        VisitClipCurves(*state->GetClip(), [&](auto& curve, CurveKind kind, CurveID id) {
            if (!IsUsable(curve))
                return;
            id.CalculateHash();
            const size_t index = size_t(lookup.Insert(id));
            // A curve whose values do not fit the record (a float curve named like a transform
            // channel, say) would be read as another type: it stays out.
            if (index < m_BoundCurves.size() && CurveFitsBinding(kind, m_BoundCurves[index].bindType))
                curves[index] = &curve;
        });
    }
    // The masks were built from the old curve tables and must not be reused.
    m_ActiveStateCount = 0;
    m_DirtyMask &= ~kDirtyRebind;
}

void Animation::SortStates()
{
    // Higher layers come first, and within a layer greater names come first: "walk" precedes
    // "idle". States equal in both have no guaranteed order between them.
    std::sort(m_States.begin(), m_States.end(), [](const AnimationState* a, const AnimationState* b) {
        if (a->GetLayer() != b->GetLayer())
            return a->GetLayer() > b->GetLayer();
        return NameGreater(a->GetName(), b->GetName());
    });
}

// Returns false when the table cannot hold the states, which sends SampleStates to the uncached
// blend. Otherwise m_ActiveStates and m_StateMasks match on return whenever there is at least one
// active state.
bool Animation::RefreshActiveStateCache()
{
    int32_t taken = 0;
    bool changed = false;
    size_t next = 0;
    for (; next < m_States.size() && taken < kMaxCachedStates; ++next)
    {
        AnimationState* state = m_States[next];
        if (!ContributesToSample(*state))
            continue;
        // The old entry has to be compared before the next line overwrites it.
        changed = changed || m_ActiveStates[taken] != state;
        m_ActiveStates[taken++] = state;
    }
    // The table is full and unexamined states remain, so the cache is given up even if none of
    // them would contribute. The entries were already overwritten while the masks are old, so the
    // count is reset to force a rebuild later.
    if (taken == kMaxCachedStates && next < m_States.size())
    {
        m_ActiveStateCount = 0;
        return false;
    }
    // The count catches a list that merely got shorter: going from A, B to A changes no compared
    // entry, but 1 differs from 2.
    if (!changed && taken == m_ActiveStateCount)
        return true;
    m_ActiveStateCount = taken;
    m_StateMasks.resize_uninitialized(m_BoundCurves.size());
    for (size_t b = 0; b < m_BoundCurves.size(); ++b)
    {
        // Bit k is set when active state k has a curve for this record; states 0 and 2 give 1 + 4
        // = 5. This limits kMaxCachedStates to 32.
        uint32_t mask = 0;
        for (int32_t k = 0; k < taken; ++k)
            if (m_ActiveStates[k]->GetCurve(b) != nullptr)
                mask |= 1u << k;
        m_StateMasks[b] = mask;
    }
    return true;
}

uint64_t Animation::TransformWriteMask() const
{
    return m_AnimatePhysics ? GetTransformChangeDispatch().GetChangeMaskForInterests(1u << kInterestAnimationMove) : 0;
}

void Animation::BlendCached()
{
    const size_t count = size_t(m_ActiveStateCount);
    float weights[kMaxCachedStates];
    uint8_t takesPart[kMaxCachedStates];
    uint32_t weightsMask = 0;
    // Weights depend only on which states animate the record, so neighbouring records with the
    // same mask share one computation.
    const auto computeWeights = [&](uint32_t mask) {
        for (size_t k = 0; k < count; ++k)
            takesPart[k] = uint8_t(mask >> k & 1u);
        NormaliseWeights(m_ActiveStates, count, takesPart, weights);
        weightsMask = mask;
    };
    // Fills both arrays before the loop, so weightsMask describes real weights from the first
    // comparison on.
    computeWeights(m_StateMasks.empty() ? 0 : m_StateMasks[0]);
    const BlendInput base{m_ActiveStates, weights, count, 0.0f, 0, TransformWriteMask()};
    TargetNotifier notifier;
    for (size_t b = 0; b < m_BoundCurves.size(); ++b)
    {
        const uint32_t mask = m_StateMasks[b];
        if (mask != weightsMask)
            computeWeights(mask);
        const BoundCurve& record = m_BoundCurves[b];
        // A mask of 0 means that no active state animates this record, and its target keeps its
        // present value.
        if (mask == 0 || record.bindType == kUnbound)
            continue;
        BlendInput in = base;
        in.curveIndex = b;
        BlendRecord(record, in);
        notifier.Wrote(record);
    }
    notifier.Flush();
}

void Animation::BlendUncached()
{
    const size_t count = m_States.size();
    WeightScratch weights(count);
    dynamic_array<uint8_t> takesPartBytes(kMemTempAlloc);
    takesPartBytes.resize_initialized(count, uint8_t(0));
    uint8_t* takesPart = takesPartBytes.data();
    const BlendInput base{m_States.data(), weights.Data(), count, kSampleMinimumWeight, 0, TransformWriteMask()};
    TargetNotifier notifier;
    for (size_t b = 0; b < m_BoundCurves.size(); ++b)
    {
        const BoundCurve& record = m_BoundCurves[b];
        if (record.bindType == kUnbound)
            continue;
        // No masks exist on this path, so participation and weights are worked out afresh for each
        // record over all states, including those that do not contribute.
        for (size_t k = 0; k < count; ++k)
            takesPart[k] = uint8_t(ContributesToSample(*m_States[k]) && m_States[k]->GetCurve(b) != nullptr);
        NormaliseWeights(m_States.data(), count, takesPart, weights.Data());
        BlendInput in = base;
        in.curveIndex = b;
        if (BlendRecord(record, in))
            notifier.Wrote(record);
    }
    notifier.Flush();
}

void Animation::QueueTransformChanges()
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    for (Transform* transform : m_AffectedTransforms)
        dispatch.QueueTransformChange(transform->GetTransformAccess());
}
