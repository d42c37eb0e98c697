// Turns a clip's curves into a compiled clip. Each curve goes to one of three parts: streamed (its
// exact segments in the key stream), dense (sampled at the clip's rate) or constant (its first
// value); its binding goes to the clip's binding constant in the compiled curve order, and Animator
// muscle curves fill the index array.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "Modules/Animation/AnimationClip/ClipBindings.h"
#include "Modules/Animation/AnimationClip/ClipCurves.h"
#include "Modules/Animation/kinetra/ClipMuscle.h"

class KinetraClipBuilder
{
public:
    enum Category
    {
        kCategoryNone = -1,
        kCategoryStreamed = 0,
        kCategoryDense = 1,
        kCategoryConstant = 2,
        kCategoryCount = 3
    };

    KinetraClipBuilder();

    void SetRange(float start, float stop)
    {
        m_StartTime = start;
        m_StopTime = stop;
    }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    void SetHasEvents(bool hasEvents) { m_HasEvents = hasEvents; }

    // Curves are referenced, not copied (weighted ones are baked into copies): they must outlive BuildClip.
    void AddPositionCurve(const AnimationCurveTpl<Vector3f>& curve, const core::string& path, bool highQuality);
    void AddRotationCurve(const AnimationCurveTpl<Quaternionf>& curve, const core::string& path, bool highQuality);
    void AddEulerCurve(const AnimationCurveTpl<Vector3f>& curve, const core::string& path, bool highQuality);
    void AddScaleCurve(const AnimationCurveTpl<Vector3f>& curve, const core::string& path, bool highQuality);
    // A curve bound to the Transform class is left out with a warning.
    void AddGenericCurve(const AnimationCurve& curve, const GenericBinding& binding, bool highQuality);
    void AddPPtrCurve(const dynamic_array<PPtrKeyframe>& keys, const GenericBinding& binding);

    // Numbers the components and fills the index array; false when there are neither keys nor events.
    bool PrepareClip();
    // Any curve accepted.
    bool HasContent() const;
    // The compiled clip from the allocator, with the bindings written to the binding constant.
    kinetra::clip::ClipMuscleConstant* BuildClip(AnimationClipBindingConstant& bindings,
        RuntimeBaseAllocator& allocator);

    static Category ClassifyVector3Curve(const AnimationCurveTpl<Vector3f>& curve, float rate, bool highQuality);
    static Category ClassifyQuaternionCurve(const AnimationCurveTpl<Quaternionf>& curve, float rate, bool highQuality);
    static Category ClassifyFloatCurve(const AnimationCurve& curve, float rate, bool highQuality);
    // max(n + 1, 2) frames for n whole or started sample periods over the range, in single precision.
    static int32_t DenseFrameCount(float start, float stop, float rate);

    int32_t GetComponentCount(Category category) const { return m_Categories[category].componentCount; }
    uint32_t GetKeyTotal(Category category) const { return m_Categories[category].keyTotal; }
    const int32_t* GetIndexArray() const { return m_IndexArray; }
    // Over all parts, after PrepareClip.
    uint32_t GetBindingTotal() const { return m_BindingTotal; }
    int32_t GetComponentTotal() const { return m_ComponentTotal; }

private:
    template<class Curve>
    struct Entry
    {
        const Curve* curve;
        GenericBinding binding;
    };
    struct ObjectEntry
    {
        const dynamic_array<PPtrKeyframe>* keys;
        GenericBinding binding;
    };
    // Kinds in component order: position, rotation, Euler, scale, float, object reference.
    struct CategoryCurves
    {
        std::vector<Entry<AnimationCurveTpl<Vector3f>>> positions;
        std::vector<Entry<AnimationCurveTpl<Quaternionf>>> rotations;
        std::vector<Entry<AnimationCurveTpl<Vector3f>>> eulers;
        std::vector<Entry<AnimationCurveTpl<Vector3f>>> scales;
        std::vector<Entry<AnimationCurve>> floats;
        std::vector<ObjectEntry> objects;
        int32_t componentCount = 0;
        uint32_t keyTotal = 0;
    };

    void AddVector3Curve(std::vector<Entry<AnimationCurveTpl<Vector3f>>> CategoryCurves::*list,
        const AnimationCurveTpl<Vector3f>& curve, const core::string& path, int32_t channel, bool highQuality);
    template<class T>
    const AnimationCurveTpl<T>& Converted(const AnimationCurveTpl<T>& curve);
    void AppendBindings(const CategoryCurves& curves, AnimationClipBindingConstant& bindings) const;
    void WriteDense(const CategoryCurves& curves, kinetra::clip::DenseClip& dense) const;
    static void WriteConstant(const CategoryCurves& curves, float* values);
    static void WriteStreamed(const CategoryCurves& curves, struct StreamedClipBuilder& streamed,
        AnimationClipBindingConstant& bindings);

    CategoryCurves m_Categories[kCategoryCount];
    int32_t m_IndexArray[kinetra::clip::kClipMuscleIndexCount];
    // Baked copies of weighted curves; a list keeps their addresses.
    std::list<AnimationCurveTpl<float>> m_BakedFloats;
    std::list<AnimationCurveTpl<Vector3f>> m_BakedVectors;
    std::list<AnimationCurveTpl<Quaternionf>> m_BakedRotations;
    float m_StartTime;
    float m_StopTime;
    float m_SampleRate = 30.0f;
    bool m_HasEvents = false;
    uint32_t m_BindingTotal = 0;
    int32_t m_ComponentTotal = 0;
};

// A new compiled clip for a built clip: defaults, one zeroed start/stop record per curve.
kinetra::clip::ClipMuscleConstant* CreateClipMuscleConstant(kinetra::clip::Clip* clip, RuntimeBaseAllocator& allocator);
