// Turns a clip's curves into a compiled clip: each curve's components become streamed key segments,
// dense samples at the clip's rate when keyed about as often as that, or constants when they never
// change; its binding goes to the clip's binding constant in the same
// order; Animator muscle and root curves fill the index array.
#pragma once

#include <cstdint>
#include <vector>

#include "Modules/Animation/AnimationClip/ClipBindings.h"
#include "Modules/Animation/AnimationClip/ClipCurves.h"
#include "Modules/Animation/kinetra/ClipMuscle.h"

class KinetraClipBuilder
{
public:
    KinetraClipBuilder();

    void SetRange(float start, float stop)
    {
        m_StartTime = start;
        m_StopTime = stop;
    }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    void SetHasEvents(bool hasEvents) { m_HasEvents = hasEvents; }

    void AddPositionCurve(const AnimationCurveTpl<Vector3f>& curve, const core::string& path, bool highQuality);
    void AddRotationCurve(const AnimationCurveTpl<Quaternionf>& curve, const core::string& path, bool highQuality);
    void AddEulerCurve(const AnimationCurveTpl<Vector3f>& curve, const core::string& path, bool highQuality);
    void AddScaleCurve(const AnimationCurveTpl<Vector3f>& curve, const core::string& path, bool highQuality);
    // A curve bound to the Transform class is left out with a warning.
    void AddFloatCurve(const AnimationCurve& curve, const GenericBinding& binding, bool highQuality);
    void AddPPtrCurve(const dynamic_array<PPtrKeyframe>& keys, const GenericBinding& binding);
    bool HasContent() const { return !m_Curves.empty(); }

    // The compiled clip from the allocator, with the bindings written to the binding constant.
    kinetra::clip::ClipMuscleConstant* Build(bool isHuman, AnimationClipBindingConstant& bindings,
        RuntimeBaseAllocator& allocator);

private:
    // A position, Euler or scale curve: one component curve per axis under the given channel.
    void AddVector3Curve(const AnimationCurveTpl<Vector3f>& curve, const core::string& path, int32_t channel);
    struct Segment
    {
        float time;
        float coeff[4];
    };
    // One float curve of the compiled clip.
    struct Component
    {
        float firstValue = 0.0f;
        std::vector<Segment> segments;
        bool constant = true;
    };
    struct Curve
    {
        GenericBinding binding;
        std::vector<Component> components;
        // Object-reference keys, mapped on Build.
        std::vector<PPtrKeyframe> objectKeys;
        int32_t muscleIndex = -1;
    };
    void AddComponents(Curve& curve, const AnimationCurve& component);
    // Frames of dense data over the clip's range; 0 when the range holds no whole frame.
    uint32_t DenseFrameCount() const;
    bool IsDense(const Curve& curve, uint32_t frameCount) const;
    static float EvaluateComponent(const Component& component, float time);

    std::vector<Curve> m_Curves;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_SampleRate = 60.0f;
    bool m_HasEvents = false;
};

// A new compiled clip for a built clip: defaults, one zeroed start/stop record per curve.
kinetra::clip::ClipMuscleConstant* CreateClipMuscleConstant(kinetra::clip::Clip* clip, RuntimeBaseAllocator& allocator);
