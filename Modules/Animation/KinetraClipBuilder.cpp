#include "Modules/Animation/KinetraClipBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <new>

#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    constexpr int32_t kTransformPersistentTypeID = 4;

    // One component of a vector or quaternion key as a float key.
    template<class T, class Get>
    AnimationCurve ComponentCurve(const AnimationCurveTpl<T>& curve, Get get)
    {
        AnimationCurve out(kMemTempAlloc);
        for (int k = 0; k < curve.GetKeyCount(); ++k)
        {
            const KeyframeTpl<T>& key = curve.GetKey(k);
            Keyframe component(key.time, get(key.value));
            component.inSlope = get(key.inSlope);
            component.outSlope = get(key.outSlope);
            component.weightedMode = key.weightedMode;
            component.inWeight = get(key.inWeight);
            component.outWeight = get(key.outWeight);
            out.AddKey(component);
        }
        return out;
    }

    template<class T>
    const AnimationCurveTpl<T>& Baked(const AnimationCurveTpl<T>& curve, AnimationCurveTpl<T>& copy, float rate)
    {
        if (curve.GetKeyCount() < 2 || !curve.HasWeightedKeys())
            return curve;
        AnimationCurveTpl<T> source = curve;
        return source.BakeWeightedSegments(copy, rate) ? copy : curve;
    }

    // Dense data past this many frames would be larger than any keyed form worth sampling.
    constexpr uint32_t kMaxDenseFrames = 1u << 16;

    void AppendWord(std::vector<uint32_t>& words, float value)
    {
        uint32_t word = 0;
        std::memcpy(&word, &value, 4);
        words.push_back(word);
    }
}

KinetraClipBuilder::KinetraClipBuilder() {}

void KinetraClipBuilder::AddComponents(Curve& curve, const AnimationCurve& component)
{
    Component out;
    const int keyCount = component.GetKeyCount();
    out.firstValue = keyCount > 0 ? component.GetKey(0).value : 0.0f;
    for (int k = 0; k < keyCount; ++k)
    {
        const Keyframe& key = component.GetKey(k);
        if (key.value != out.firstValue || (keyCount > 1 && (key.inSlope != 0.0f || key.outSlope != 0.0f)))
            out.constant = false;
    }
    for (int k = 0; k + 1 < keyCount; ++k)
    {
        AnimationCurve::Cache cache;
        component.CalculateCacheData(cache, k, k + 1, 0.0f);
        out.segments.push_back(
            Segment{component.GetKey(k).time, {cache.coeff[0], cache.coeff[1], cache.coeff[2], cache.coeff[3]}});
    }
    if (keyCount > 1)
        out.segments.push_back(
            Segment{component.GetKey(keyCount - 1).time, {0, 0, 0, component.GetKey(keyCount - 1).value}});
    curve.components.push_back(std::move(out));
}

void KinetraClipBuilder::AddVector3Curve(const AnimationCurveTpl<Vector3f>& curve, const core::string& path,
    int32_t channel)
{
    Curve entry;
    CreateTransformBinding(path, channel, entry.binding);
    AnimationCurveTpl<Vector3f> copy(kMemTempAlloc);
    const AnimationCurveTpl<Vector3f>& used = Baked(curve, copy, m_SampleRate);
    AddComponents(entry, ComponentCurve(used, [](const Vector3f& v) { return v.x; }));
    AddComponents(entry, ComponentCurve(used, [](const Vector3f& v) { return v.y; }));
    AddComponents(entry, ComponentCurve(used, [](const Vector3f& v) { return v.z; }));
    m_Curves.push_back(std::move(entry));
}

void KinetraClipBuilder::AddPositionCurve(const AnimationCurveTpl<Vector3f>& curve, const core::string& path, bool)
{
    AddVector3Curve(curve, path, kBindTransformPosition);
}

void KinetraClipBuilder::AddRotationCurve(const AnimationCurveTpl<Quaternionf>& curve, const core::string& path, bool)
{
    Curve entry;
    CreateTransformBinding(path, kBindTransformRotation, entry.binding);
    AnimationCurveTpl<Quaternionf> copy(kMemTempAlloc);
    const AnimationCurveTpl<Quaternionf>& used = Baked(curve, copy, m_SampleRate);
    AddComponents(entry, ComponentCurve(used, [](const Quaternionf& q) { return q.x; }));
    AddComponents(entry, ComponentCurve(used, [](const Quaternionf& q) { return q.y; }));
    AddComponents(entry, ComponentCurve(used, [](const Quaternionf& q) { return q.z; }));
    AddComponents(entry, ComponentCurve(used, [](const Quaternionf& q) { return q.w; }));
    m_Curves.push_back(std::move(entry));
}

void KinetraClipBuilder::AddEulerCurve(const AnimationCurveTpl<Vector3f>& curve, const core::string& path, bool)
{
    AddVector3Curve(curve, path, kBindTransformEuler);
}

void KinetraClipBuilder::AddScaleCurve(const AnimationCurveTpl<Vector3f>& curve, const core::string& path, bool)
{
    AddVector3Curve(curve, path, kBindTransformScale);
}

void KinetraClipBuilder::AddFloatCurve(const AnimationCurve& curve, const GenericBinding& binding, bool)
{
    if (binding.typeID == kTransformPersistentTypeID)
    {
        LUDEX_LOG_WARNING(
            "Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported.");
        return;
    }
    Curve entry;
    entry.binding = binding;
    if (IsMuscleBinding(binding) && binding.attribute < uint32_t(kinetra::clip::kClipMuscleIndexCount))
        entry.muscleIndex = int32_t(binding.attribute);
    AnimationCurve copy(kMemTempAlloc);
    AddComponents(entry, Baked(curve, copy, m_SampleRate));
    m_Curves.push_back(std::move(entry));
}

void KinetraClipBuilder::AddPPtrCurve(const dynamic_array<PPtrKeyframe>& keys, const GenericBinding& binding)
{
    if (keys.empty())
        return;
    Curve entry;
    entry.binding = binding;
    entry.binding.isObjectReference = true;
    entry.objectKeys.assign(keys.begin(), keys.end());
    m_Curves.push_back(std::move(entry));
}

kinetra::clip::ClipMuscleConstant* CreateClipMuscleConstant(kinetra::clip::Clip* clip, RuntimeBaseAllocator& allocator)
{
    using namespace kinetra::clip;
    ClipMuscleConstant* constant = new (allocator.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    constant->m_Clip.Set(clip);
    constant->m_StartTime = 0.0f;
    constant->m_StopTime = 1.0f;
    constant->m_KeepOriginalPositionY = true;
    const uint32_t curves = clip->m_StreamedClip.curveCount + clip->m_DenseClip.m_CurveCount +
        clip->m_ConstantClip.data.count;
    kinetra::CreateBlobArray(constant->m_ValueArrayDelta, curves, allocator);
    return constant;
}

uint32_t KinetraClipBuilder::DenseFrameCount() const
{
    const float frames = (m_StopTime - m_StartTime) * m_SampleRate;
    if (!(frames >= 1.0f) || !(frames < float(kMaxDenseFrames)))
        return 0;
    return uint32_t(std::floor(frames + 0.5f)) + 1;
}

bool KinetraClipBuilder::IsDense(const Curve& curve, uint32_t frameCount) const
{
    // Keyed at about the sample rate (baked or recorded curves): samples are smaller than segments.
    if (frameCount < 2 || !curve.objectKeys.empty())
        return false;
    bool varying = false;
    for (const Component& component : curve.components)
    {
        if (component.constant)
            continue;
        varying = true;
        if (component.segments.size() * 2 < frameCount)
            return false;
    }
    return varying;
}

float KinetraClipBuilder::EvaluateComponent(const Component& component, float time)
{
    const Segment* current = nullptr;
    for (const Segment& segment : component.segments)
    {
        if (segment.time > time)
            break;
        current = &segment;
    }
    if (current == nullptr)
        return component.firstValue;
    const float d = time - current->time;
    return current->coeff[3] + d * (current->coeff[2] + d * (current->coeff[1] + d * current->coeff[0]));
}

kinetra::clip::ClipMuscleConstant* KinetraClipBuilder::Build(bool, AnimationClipBindingConstant& bindings,
    RuntimeBaseAllocator& allocator)
{
    using namespace kinetra::clip;
    // Object keys become steps over indices into the object table.
    for (Curve& curve : m_Curves)
    {
        if (curve.objectKeys.empty())
            continue;
        Component steps;
        steps.constant = curve.objectKeys.size() == 1;
        for (const PPtrKeyframe& key : curve.objectKeys)
        {
            const float index = float(bindings.pptrCurveMapping.size());
            bindings.pptrCurveMapping.push_back(key.value);
            if (steps.segments.empty())
                steps.firstValue = index;
            steps.segments.push_back(Segment{key.time, {0, 0, 0, index}});
        }
        curve.components.assign(1, steps);
    }
    // Streamed curves first, then dense, then constant ones, each curve's components together.
    const uint32_t frameCount = DenseFrameCount();
    const auto isConstant = [](const Curve& curve) {
        return std::all_of(curve.components.begin(), curve.components.end(), [](const Component& c) {
            return c.constant;
        });
    };
    std::vector<const Curve*> order;
    for (const Curve& curve : m_Curves)
        if (!isConstant(curve) && !IsDense(curve, frameCount))
            order.push_back(&curve);
    const size_t streamedCurves = order.size();
    for (const Curve& curve : m_Curves)
        if (!isConstant(curve) && IsDense(curve, frameCount))
            order.push_back(&curve);
    const size_t denseCurves = order.size() - streamedCurves;
    for (const Curve& curve : m_Curves)
        if (isConstant(curve))
            order.push_back(&curve);

    Clip* clip = new (allocator.Allocate(sizeof(Clip), alignof(Clip))) Clip();
    std::vector<uint32_t> words;
    std::vector<float> constants;
    std::vector<const Component*> dense;
    std::map<float, std::vector<std::pair<uint32_t, const Segment*>>> frames;
    std::vector<std::pair<uint32_t, float>> first;
    uint32_t index = 0;
    int32_t muscleIndices[kClipMuscleIndexCount];
    std::fill(muscleIndices, muscleIndices + kClipMuscleIndexCount, -1);
    for (size_t c = 0; c < order.size(); ++c)
    {
        const Curve& curve = *order[c];
        if (curve.muscleIndex >= 0)
            muscleIndices[curve.muscleIndex] = int32_t(index);
        bindings.genericBindings.push_back(curve.binding);
        for (const Component& component : curve.components)
        {
            if (c < streamedCurves)
            {
                first.emplace_back(index, component.firstValue);
                for (const Segment& segment : component.segments)
                    frames[segment.time].emplace_back(index, &segment);
            }
            else if (c < streamedCurves + denseCurves)
                dense.push_back(&component);
            else
                constants.push_back(component.firstValue);
            ++index;
        }
    }
    const uint32_t streamedCount = index - uint32_t(constants.size()) - uint32_t(dense.size());
    if (streamedCount != 0)
    {
        const auto frame = [&words](float time, uint32_t count) {
            AppendWord(words, time);
            words.push_back(count);
        };
        frame(-std::numeric_limits<float>::max(), uint32_t(first.size()));
        for (const auto& key : first)
        {
            words.push_back(key.first);
            for (float coefficient : {0.0f, 0.0f, 0.0f, key.second})
                AppendWord(words, coefficient);
        }
        for (const auto& keys : frames)
        {
            frame(keys.first, uint32_t(keys.second.size()));
            for (const auto& key : keys.second)
            {
                words.push_back(key.first);
                for (float coefficient : key.second->coeff)
                    AppendWord(words, coefficient);
            }
        }
        frame(std::numeric_limits<float>::infinity(), 0);
        kinetra::CreateBlobArray(clip->m_StreamedClip.data, uint32_t(words.size()), allocator);
        std::copy(words.begin(), words.end(), clip->m_StreamedClip.data.begin());
        clip->m_StreamedClip.curveCount = streamedCount;
    }
    if (!dense.empty())
    {
        DenseClip& out = clip->m_DenseClip;
        out.m_FrameCount = int32_t(frameCount);
        out.m_CurveCount = uint32_t(dense.size());
        out.m_SampleRate = m_SampleRate;
        out.m_BeginTime = m_StartTime;
        kinetra::CreateBlobArray(out.m_SampleArray, frameCount * out.m_CurveCount, allocator);
        float* sample = out.m_SampleArray.begin();
        for (uint32_t f = 0; f < frameCount; ++f)
        {
            const float time = m_StartTime + float(f) / m_SampleRate;
            for (const Component* component : dense)
                *sample++ = EvaluateComponent(*component, time);
        }
    }
    kinetra::CreateBlobArray(clip->m_ConstantClip.data, uint32_t(constants.size()), allocator);
    std::copy(constants.begin(), constants.end(), clip->m_ConstantClip.data.begin());

    ClipMuscleConstant* constant = CreateClipMuscleConstant(clip, allocator);
    std::copy(muscleIndices, muscleIndices + kClipMuscleIndexCount, constant->m_IndexArray);
    return constant;
}
