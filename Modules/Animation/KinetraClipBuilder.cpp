/*
 * Sorts animation curves into streamed, dense and constant parts and writes them out as one
 * compiled clip. Adding a curve bakes and classifies it with the current sample rate, so the rate
 * has to be set first. PrepareClip then settles which part each curve belongs to and counts
 * components and keys, and BuildClip sizes its arrays from those counts. Values, bindings and
 * muscle indices agree only because they all follow the same order: parts by category number, and
 * kinds within a part as ForEachKind visits them.
 */
#include "Modules/Animation/KinetraClipBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/StreamedClipBuilder.h"
#include "Modules/Animation/kinetra/ClipValues.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Dense data past this many frames would be larger than any keyed form worth sampling: such clips
    // keep their curves streamed, which is exact.
    constexpr int32_t kMaxDenseFrames = 1 << 16;

    // Relies on T being nothing but packed floats: 3 for a Vector3f, 4 for a Quaternionf, 1 for a
    // float. Padding or an extra member would break the strides and the memcpy in WriteValue.
    template<class T>
    constexpr int kComponents = sizeof(T) / sizeof(float);

    template<class T>
    const float* Components(const T& value)
    {
        if constexpr (std::is_same_v<T, float>)
            return &value;
        else
            return &value.x;
    }

    // Used on slopes: a segment with an infinite or NaN slope is not sampled, so Classify sends
    // such curves to the streamed part.
    template<class T>
    bool AllFinite(const T& value)
    {
        for (int j = 0; j < kComponents<T>; ++j)
            if (!std::isfinite(Components(value)[j]))
                return false;
        return true;
    }

    // With sign -1 this measures the distance from a to the negated b, which matters for
    // quaternions because q and -q are the same rotation.
    template<class T>
    float SquaredDistance(const T& a, const T& b, float sign)
    {
        float sum = 0.0f;
        for (int j = 0; j < kComponents<T>; ++j)
        {
            const float d = Components(a)[j] - sign * Components(b)[j];
            sum += d * d;
        }
        return sum;
    }

    // Per-kind thresholds of the classification.
    struct ClassifyRules
    {
        // Squared lengths for vectors and quaternions, absolute values for floats.
        float tolerance;
        // When false only the first component is compared, which is enough because the float rules
        // are the only ones that clear it.
        bool squared;
        // A negated first value counts as the same (rotations).
        bool eitherSign;
        // Streamed when duration × rate × sizeFactor > key count × keyFactor.
        float sizeFactor;
        float keyFactor;
    };

    // Comparisons with NaN are false, so a NaN is never within tolerance and a curve holding one
    // cannot pass as constant.
    template<class T>
    bool Within(const T& value, const T& reference, const ClassifyRules& rules)
    {
        if (!rules.squared)
            return std::fabs(Components(value)[0] - Components(reference)[0]) <= rules.tolerance;
        if (SquaredDistance(value, reference, 1.0f) <= rules.tolerance)
            return true;
        return rules.eitherSign && SquaredDistance(value, reference, -1.0f) <= rules.tolerance;
    }

    // Needs at least one key. Slopes have to be near zero as well as the values equal, since two
    // equal keys with steep tangents still bulge between them. Values are compared with the first
    // key and not with their neighbour, so a slow drift cannot add up unnoticed.
    template<class T>
    bool IsConstant(const AnimationCurveTpl<T>& curve, const ClassifyRules& rules)
    {
        T origin;
        std::memset(static_cast<void*>(&origin), 0, sizeof(origin));
        const T& first = curve.GetKey(0).value;
        for (int i = 0; i < curve.GetKeyCount(); ++i)
        {
            const KeyframeTpl<T>& key = curve.GetKey(i);
            if (!Within(key.inSlope, origin, rules) || !Within(key.outSlope, origin, rules) ||
                !Within(key.value, first, rules))
                return false;
        }
        return true;
    }

    // Picks the part by a fixed order of tests. The constant test precedes the quality test, so a
    // flat high-quality curve is still stored as one value. The size test then weighs samples
    // against keys: a float curve of 1 second at 30 gives 30 × 4 = 120, so 2 keys (56) stream it,
    // while 5 keys (140) leave it a candidate for dense.
    template<class T>
    KinetraClipBuilder::Category Classify(const AnimationCurveTpl<T>& curve, float rate, bool highQuality,
        const ClassifyRules& rules)
    {
        const int count = curve.GetKeyCount();
        if (count == 0)
            return KinetraClipBuilder::kCategoryNone;
        const float first = curve.GetKey(0).time;
        const float last = curve.GetKey(count - 1).time;
        // A curve whose end times are not finite is left out of the clip altogether, just like an
        // empty one.
        if (!std::isfinite(first) || !std::isfinite(last))
            return KinetraClipBuilder::kCategoryNone;
        if (IsConstant(curve, rules))
            return KinetraClipBuilder::kCategoryConstant;
        const KeyframeTpl<T>& key0 = curve.GetKey(0);
        // Key 0 has its slopes tested here because the loop below starts at 1, where each key has
        // a predecessor to measure its spacing from.
        if (highQuality || !AllFinite(key0.inSlope) || !AllFinite(key0.outSlope) ||
            (last - first) * rate * rules.sizeFactor > float(count) * rules.keyFactor)
            return KinetraClipBuilder::kCategoryStreamed;
        const float period = 1.0f / rate;
        for (int i = 1; i < count; ++i)
        {
            // Keys closer together than a sample period would fall between samples and be lost, so
            // they force streaming. The 0.0005 s of slack absorbs rounding in key times: at 30 the
            // period is about 0.0333 s, and only gaps under about 0.0328 s count as too close.
            const KeyframeTpl<T>& key = curve.GetKey(i);
            if (!AllFinite(key.inSlope) || !AllFinite(key.outSlope) ||
                std::fabs(key.time - curve.GetKey(i - 1).time) - period < -0.0005f)
                return KinetraClipBuilder::kCategoryStreamed;
        }
        return KinetraClipBuilder::kCategoryDense;
    }

    // Tolerances of squared kinds are squared too: 1e-12 here means a distance of 1e-6. The last
    // two factors set the break-even number of frames per key: 5 for vectors, 4.75 for rotations
    // and 7 for floats; above it the curve is streamed.
    constexpr ClassifyRules kVectorRules{1e-12f, true, false, 12.0f, 60.0f};
    constexpr ClassifyRules kRotationRules{1e-12f, true, true, 16.0f, 76.0f};
    constexpr ClassifyRules kFloatRules{1e-6f, false, false, 4.0f, 28.0f};

    template<class T>
    void WriteValue(float* out, const T& value)
    {
        std::memcpy(out, Components(value), sizeof(float) * kComponents<T>);
    }

    bool IsTransformClass(int32_t typeID)
    {
        return typeID == TypeOf<Transform>()->GetPersistentTypeID();
    }

    // Visits the curves of every kind in component order, each kind through its own visitor.
    template<class Curves, class Vector, class Rotation, class Scalar, class Object>
    void ForEachKind(Curves& curves, Vector vector, Rotation rotation, Scalar scalar, Object object)
    {
        // This sequence is the component order of the compiled clip. Counting, bindings and all
        // three writers go through here, so a reordering stays consistent, whereas a separate loop
        // elsewhere would pair values with the wrong bindings.
        for (auto& entry : curves.positions)
            vector(entry);
        for (auto& entry : curves.rotations)
            rotation(entry);
        for (auto& entry : curves.eulers)
            vector(entry);
        for (auto& entry : curves.scales)
            vector(entry);
        for (auto& entry : curves.floats)
            scalar(entry);
        for (auto& entry : curves.objects)
            object(entry);
    }
}

// The inverted infinite range means no range was set. PrepareClip then finds dense data unusable,
// and DenseFrameCount falls back to 2.
KinetraClipBuilder::KinetraClipBuilder()
    : m_StartTime(std::numeric_limits<float>::infinity()), m_StopTime(-std::numeric_limits<float>::infinity())
{
    // -1 marks a muscle attribute without a curve; 0 would not do, being a valid component index.
    std::fill(m_IndexArray, m_IndexArray + kinetra::clip::kClipMuscleIndexCount, -1);
}

KinetraClipBuilder::Category KinetraClipBuilder::ClassifyVector3Curve(const AnimationCurveTpl<Vector3f>& curve,
    float rate, bool highQuality)
{
    return Classify(curve, rate, highQuality, kVectorRules);
}

KinetraClipBuilder::Category KinetraClipBuilder::ClassifyQuaternionCurve(const AnimationCurveTpl<Quaternionf>& curve,
    float rate, bool highQuality)
{
    return Classify(curve, rate, highQuality, kRotationRules);
}

KinetraClipBuilder::Category KinetraClipBuilder::ClassifyFloatCurve(const AnimationCurve& curve, float rate,
    bool highQuality)
{
    return Classify(curve, rate, highQuality, kFloatRules);
}

// Returns at least 2, also for empty, reversed and unusable ranges. The frame limit is the one
// PrepareClip tests, and the two have to stay equal: a longer range gets 2 frames here, which is
// harmless only because its dense curves have already been moved to the streamed part.
int32_t KinetraClipBuilder::DenseFrameCount(float start, float stop, float rate)
{
    const float c = (stop - start) * rate;
    // Ranges that are not finite (a builder without curves) or beyond any frame count hold no frames.
    if (!std::isfinite(c) || std::fabs(c) > float(kMaxDenseFrames))
        return 2;
    // The result depends on float rounding. For 0 to 1 second at 30, c is 30 and the sum rounds to
    // 31, giving 32 frames; c = 29.5 gives 30.5, so n is 30 and there are 31 frames. Computing
    // this in double would change the count for whole numbers.
    const float rounded = c + 0.99999994f;
    const int32_t n = c >= 0.0f ? int32_t(rounded) : int32_t(c);
    return std::max(n + 1, 2);
}

// Returns the caller's own curve unless it has weighted keys that could be baked; then the copy
// lives in the builder's list, so the reference stays good while more curves are added. Baking
// uses the sample rate in force at the time of the call.
template<class T>
const AnimationCurveTpl<T>& KinetraClipBuilder::Converted(const AnimationCurveTpl<T>& curve)
{
    if (curve.GetKeyCount() < 2 || !curve.HasWeightedKeys())
        return curve;
    AnimationCurveTpl<T> source = curve;
    AnimationCurveTpl<T> baked(kMemTempAlloc);
    if (!source.BakeWeightedSegments(baked, m_SampleRate))
        return curve;
    if constexpr (std::is_same_v<T, float>)
        return m_BakedFloats.emplace_back(std::move(baked));
    else if constexpr (std::is_same_v<T, Vector3f>)
        return m_BakedVectors.emplace_back(std::move(baked));
    else
        return m_BakedRotations.emplace_back(std::move(baked));
}

// Shared by positions, Euler angles and scales; the member pointer names the list to fill within
// whichever category the curve lands in.
void KinetraClipBuilder::AddVector3Curve(std::vector<Entry<AnimationCurveTpl<Vector3f>>> CategoryCurves::*list,
    const AnimationCurveTpl<Vector3f>& curve, const core::string& path, int32_t channel, bool highQuality)
{
    const AnimationCurveTpl<Vector3f>& used = Converted(curve);
    const Category category = ClassifyVector3Curve(used, m_SampleRate, highQuality);
    if (category == kCategoryNone)
        return;
    // The entry stores the address of either the caller's curve or the baked copy, never a
    // temporary.
    Entry<AnimationCurveTpl<Vector3f>> entry{&used, GenericBinding()};
    CreateTransformBinding(path, channel, entry.binding);
    // The rotation order travels in customType. It is read from the original curve, so it does not
    // depend on baking carrying it over.
    if (channel == kBindTransformEuler)
        entry.binding.customType = uint8_t(curve.GetRotationOrder());
    (m_Categories[category].*list).push_back(entry);
}

void KinetraClipBuilder::AddPositionCurve(const AnimationCurveTpl<Vector3f>& curve, const core::string& path,
    bool highQuality)
{
    AddVector3Curve(&CategoryCurves::positions, curve, path, kBindTransformPosition, highQuality);
}

void KinetraClipBuilder::AddRotationCurve(const AnimationCurveTpl<Quaternionf>& curve, const core::string& path,
    bool highQuality)
{
    const AnimationCurveTpl<Quaternionf>& used = Converted(curve);
    const Category category = ClassifyQuaternionCurve(used, m_SampleRate, highQuality);
    if (category == kCategoryNone)
        return;
    Entry<AnimationCurveTpl<Quaternionf>> entry{&used, GenericBinding()};
    CreateTransformBinding(path, kBindTransformRotation, entry.binding);
    m_Categories[category].rotations.push_back(entry);
}

void KinetraClipBuilder::AddEulerCurve(const AnimationCurveTpl<Vector3f>& curve, const core::string& path,
    bool highQuality)
{
    AddVector3Curve(&CategoryCurves::eulers, curve, path, kBindTransformEuler, highQuality);
}

void KinetraClipBuilder::AddScaleCurve(const AnimationCurveTpl<Vector3f>& curve, const core::string& path,
    bool highQuality)
{
    AddVector3Curve(&CategoryCurves::scales, curve, path, kBindTransformScale, highQuality);
}

void KinetraClipBuilder::AddGenericCurve(const AnimationCurve& curve, const GenericBinding& binding, bool highQuality)
{
    const AnimationCurve& used = Converted(curve);
    const Category category = ClassifyFloatCurve(used, m_SampleRate, highQuality);
    // Tested before the category, so the warning appears even for a curve that would have been
    // dropped as empty.
    if (IsTransformClass(binding.typeID))
    {
        LUDEX_LOG_WARNING(
            "Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported.");
        return;
    }
    if (category != kCategoryNone)
        m_Categories[category].floats.push_back(Entry<AnimationCurve>{&used, binding});
}

// Object references cannot be interpolated, so they skip classification and go to the streamed
// part as steps. Empty key lists and Transform bindings are dropped without a warning. The key
// array is referenced by address and has to stay alive until BuildClip is done.
void KinetraClipBuilder::AddPPtrCurve(const dynamic_array<PPtrKeyframe>& keys, const GenericBinding& binding)
{
    if (keys.empty() || IsTransformClass(binding.typeID))
        return;
    ObjectEntry entry{&keys, binding};
    entry.binding.isObjectReference = true;
    m_Categories[kCategoryStreamed].objects.push_back(entry);
}

bool KinetraClipBuilder::PrepareClip()
{
    // Clips too long for dense data, or without a usable rate, keep those curves streamed.
    const bool denseUsable = std::isfinite(m_SampleRate) && m_SampleRate > 0.0f &&
        std::fabs((m_StopTime - m_StartTime) * m_SampleRate) <= float(kMaxDenseFrames);
    // This has to happen before any counting, because moving a curve changes its component index
    // and the totals of both parts. Object curves need no move, as they are never put in the dense
    // part.
    if (!denseUsable)
    {
        CategoryCurves& dense = m_Categories[kCategoryDense];
        CategoryCurves& streamed = m_Categories[kCategoryStreamed];
        // Appends behind the curves already streamed. Only the entries are copied; the curves they
        // point to stay where they are.
        const auto move = [](auto& from, auto& to) {
            to.insert(to.end(), from.begin(), from.end());
            from.clear();
        };
        move(dense.positions, streamed.positions);
        move(dense.rotations, streamed.rotations);
        move(dense.eulers, streamed.eulers);
        move(dense.scales, streamed.scales);
        move(dense.floats, streamed.floats);
    }
    // Runs on across the parts, so muscle indices are global to the clip. With a streamed position
    // (3 components), a dense rotation (4) and a constant muscle float, the float gets index 7.
    int32_t offset = 0;
    uint32_t keyTotal = 0;
    m_BindingTotal = 0;
    for (CategoryCurves& curves : m_Categories)
    {
        int32_t components = 0;
        uint32_t keys = 0;
        const auto count = [&](int32_t width) {
            return [&, width](const auto& entry) {
                components += width;
                // Keys are counted per component: a position curve with 10 keys adds 30. The
                // streamed total becomes the capacity passed to the stream builder.
                keys += uint32_t(entry.curve->GetKeyCount()) * uint32_t(width);
            };
        };
        ForEachKind(
            curves, count(3), count(4),
            [&](const Entry<AnimationCurve>& entry) {
                // The index is taken before this curve's own component is added, so it equals the
                // number of components ahead of it. If two curves name the same muscle, the later
                // one in visiting order wins.
                if (IsMuscleBinding(entry.binding) &&
                    entry.binding.attribute < uint32_t(kinetra::clip::kClipMuscleIndexCount))
                    m_IndexArray[entry.binding.attribute] = offset + components;
                components += 1;
                keys += uint32_t(entry.curve->GetKeyCount());
            },
            [&](const ObjectEntry& entry) {
                components += 1;
                keys += uint32_t(entry.keys->size());
            });
        curves.componentCount = components;
        curves.keyTotal = keys;
        offset += components;
        keyTotal += keys;
        m_BindingTotal += uint32_t(curves.positions.size() + curves.rotations.size() + curves.eulers.size() +
            curves.scales.size() + curves.floats.size() + curves.objects.size());
    }
    m_ComponentTotal = offset;
    // Constant curves contribute keys too, so a clip made only of them still counts as having
    // something to build.
    return m_HasEvents || keyTotal != 0;
}

// Looks at the lists themselves, so it works before PrepareClip and ignores events.
bool KinetraClipBuilder::HasContent() const
{
    for (const CategoryCurves& c : m_Categories)
        if (!c.positions.empty() || !c.rotations.empty() || !c.eulers.empty() || !c.scales.empty() ||
            !c.floats.empty() || !c.objects.empty())
            return true;
    return false;
}

// Adds one binding per curve, not per component, so a reader has to advance by each kind's width
// to find the matching values.
void KinetraClipBuilder::AppendBindings(const CategoryCurves& curves, AnimationClipBindingConstant& bindings) const
{
    const auto append = [&bindings](const auto& entry) { bindings.genericBindings.push_back(entry.binding); };
    ForEachKind(curves, append, append, append, append);
}

void KinetraClipBuilder::WriteStreamed(const CategoryCurves& curves, StreamedClipBuilder& streamed,
    AnimationClipBindingConstant& bindings)
{
    // Starts at 0 because the streamed part comes first; indices passed on are relative to this
    // part and advance by each kind's width.
    uint32_t component = 0;
    ForEachKind(
        curves,
        [&](const Entry<AnimationCurveTpl<Vector3f>>& entry) {
            ::AddVector3Curve(streamed, component, *entry.curve);
            component += 3;
        },
        [&](const Entry<AnimationCurveTpl<Quaternionf>>& entry) {
            ::AddQuaternionCurve(streamed, component, *entry.curve);
            component += 4;
        },
        [&](const Entry<AnimationCurve>& entry) {
            ::AddCurve(streamed, component, *entry.curve);
            component += 1;
        },
        [&](const ObjectEntry& entry) {
            // Times and values of up to 1996 bytes stay on the stack.
            const size_t count = entry.keys->size();
            float stackTimes[1996 / 8];
            int32_t stackValues[1996 / 8];
            dynamic_array<float> heapTimes(kMemTempAlloc);
            dynamic_array<int32_t> heapValues(kMemTempAlloc);
            float* times = stackTimes;
            int32_t* values = stackValues;
            // The arrays hold 1996 / 8 = 249 entries each, so 249 keys stay on the stack and 250
            // go to the heap.
            if (count > sizeof(stackTimes) / sizeof(float))
            {
                heapTimes.resize_uninitialized(count);
                heapValues.resize_uninitialized(count);
                times = heapTimes.data();
                values = heapValues.data();
            }
            // The stream stores positions in the shared mapping, not the object IDs. If the first
            // object curve has 3 keys, the second starts at 3. Repeated objects are not merged;
            // each key gets an entry of its own.
            const size_t first = bindings.pptrCurveMapping.size();
            for (size_t i = 0; i < count; ++i)
            {
                times[i] = (*entry.keys)[i].time;
                values[i] = int32_t(first + i);
                bindings.pptrCurveMapping.push_back((*entry.keys)[i].value);
            }
            AddDiscreteCurve(streamed, component, times, values, int32_t(count));
            component += 1;
        });
}

// Samples are laid out frame by frame: one row holds all dense components at one time, and row f
// starts at f × stride. Without dense curves the loop writes nothing, which also covers a sample
// rate of 0, since PrepareClip has emptied this part by then.
void KinetraClipBuilder::WriteDense(const CategoryCurves& curves, kinetra::clip::DenseClip& dense) const
{
    const uint32_t stride = dense.m_CurveCount;
    float* samples = dense.m_SampleArray.begin();
    for (int32_t f = 0; f < dense.m_FrameCount; ++f)
    {
        // Computed from the frame number rather than accumulated, so rounding errors do not build
        // up over long clips. The last frame can lie past the stop time, where the curve is
        // evaluated beyond the range.
        const float time = m_StartTime + float(f) / m_SampleRate;
        float* out = samples + size_t(f) * stride;
        const auto sample = [&](const auto& entry) {
            const auto value = entry.curve->EvaluateWithoutCache(time);
            WriteValue(out, value);
            out += kComponents<std::decay_t<decltype(value)>>;
        };
        ForEachKind(curves, sample, sample, sample, [](const ObjectEntry&) {});
    }
}

// The first key can stand for the whole curve because classification has shown the others to be
// within tolerance of it.
void KinetraClipBuilder::WriteConstant(const CategoryCurves& curves, float* values)
{
    const auto first = [&values](const auto& entry) {
        const auto& value = entry.curve->GetKey(0).value;
        WriteValue(values, value);
        values += kComponents<std::decay_t<decltype(value)>>;
    };
    ForEachKind(curves, first, first, first, [](const ObjectEntry&) {});
}

// PrepareClip has to run first and no curve may be added in between. The arrays are sized from its
// counts while the writers walk the actual lists, so stale counts would make them write past the
// end.
kinetra::clip::ClipMuscleConstant* KinetraClipBuilder::BuildClip(AnimationClipBindingConstant& bindings,
    RuntimeBaseAllocator& allocator)
{
    using namespace kinetra::clip;
    // The mapping has to start empty too, since streamed object values are positions counted from
    // its current size.
    bindings.genericBindings.clear();
    bindings.pptrCurveMapping.clear();
    for (const CategoryCurves& curves : m_Categories)
        AppendBindings(curves, bindings);

    Clip* clip = CreateClip(allocator);
    const CategoryCurves& streamedCurves = m_Categories[kCategoryStreamed];
    // Working storage only: the finished stream is written with the allocator, after which the
    // builder is destroyed.
    StreamedClipBuilder* streamed = CreateStreamedClipBuilder(streamedCurves.componentCount, streamedCurves.keyTotal);
    kinetra::CreateBlobArray(clip->m_ConstantClip.data, uint32_t(m_Categories[kCategoryConstant].componentCount),
        allocator);
    DenseClip& dense = clip->m_DenseClip;
    // Despite its name this counts components: one dense position and one rotation make 7, and
    // each frame takes 7 floats.
    dense.m_CurveCount = uint32_t(m_Categories[kCategoryDense].componentCount);
    dense.m_SampleRate = m_SampleRate;
    dense.m_BeginTime = m_StartTime;
    dense.m_FrameCount = DenseFrameCount(m_StartTime, m_StopTime, m_SampleRate);
    kinetra::CreateBlobArray(dense.m_SampleArray, uint32_t(dense.m_FrameCount) * dense.m_CurveCount, allocator);

    WriteStreamed(streamedCurves, *streamed, bindings);
    WriteDense(m_Categories[kCategoryDense], dense);
    WriteConstant(m_Categories[kCategoryConstant], clip->m_ConstantClip.data.begin());
    // Has to follow WriteStreamed, which fills the builder, and precede its destruction.
    BuildStreamedClip(*streamed, clip->m_StreamedClip, allocator);
    DestroyStreamedClipBuilder(streamed);

    // Comes last because it sizes the delta array from the curve counts of all three finished
    // parts.
    ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, allocator);
    std::copy(m_IndexArray, m_IndexArray + kClipMuscleIndexCount, constant->m_IndexArray);
    return constant;
}

// The result and its delta array are allocated from the given allocator, which should be the one
// holding the clip, since the clip is linked and not copied.
kinetra::clip::ClipMuscleConstant* CreateClipMuscleConstant(kinetra::clip::Clip* clip, RuntimeBaseAllocator& allocator)
{
    using namespace kinetra::clip;
    ClipMuscleConstant* constant = new (allocator.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    constant->m_Clip.Set(clip);
    // Defaults that BuildClip leaves as they are: the builder's own range goes only into the dense
    // part.
    constant->m_StartTime = 0.0f;
    constant->m_StopTime = 1.0f;
    constant->m_KeepOriginalPositionY = true;
    // One record per component over the three parts: a streamed position, a dense rotation and a
    // constant float give 3 + 4 + 1 = 8.
    const uint32_t curves = clip->m_StreamedClip.curveCount + clip->m_DenseClip.m_CurveCount +
        clip->m_ConstantClip.data.count;
    kinetra::CreateBlobArray(constant->m_ValueArrayDelta, curves, allocator);
    return constant;
}
