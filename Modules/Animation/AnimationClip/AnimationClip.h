// An animation asset: editable curve lists, events and, beside them, the compiled clip (a kinetra
// blob in the clip's own chained allocator) with the bindings of its curves.
#pragma once

#include <cstdint>
#include <vector>

#include "Modules/Animation/AnimationClip/ClipBindings.h"
#include "Modules/Animation/AnimationClip/ClipCurves.h"
#include "Modules/Animation/kinetra/ClipMuscle.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Geometry/AABB.h"

template<>
struct SerializeTraits<AABB>
{
    static const char* GetTypeString() { return "AABB"; }
    static constexpr size_t kMinimumStoredSize = 24;

    template<class TransferFunction>
    static void Transfer(AABB& box, TransferFunction& transfer)
    {
        transfer.Transfer(box.m_Center, "m_Center", 0x200000);
        transfer.Transfer(box.m_Extent, "m_Extent", 0x200000);
    }
};

class AnimationClip : public NamedObject
{
    LUDEX_DECLARE_OBJECT(AnimationClip, NamedObject)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr int32_t kClassVersion = 6;
    // Transfer option: the compressed rotation curves are neither written nor read.
    static constexpr uint32_t kSkipCompressedCurves = 0x2000000;

    typedef std::vector<QuaternionCurve> QuaternionCurves;
    typedef std::vector<Vector3Curve> Vector3Curves;
    typedef std::vector<FloatCurve> FloatCurves;
    typedef std::vector<PPtrCurve> PPtrCurves;
    typedef std::vector<AnimationEvent> Events;

    AnimationClip(MemLabelId label, ObjectCreationMode mode);
    ~AnimationClip() override;

    void Reset() override;

    // Drops the compiled clip and its bindings; the allocator stays usable.
    void ReleaseCompiledData();

    // With a compiled clip: an index entry past the root-motion slots is set. Without: an Animator
    // float curve names a muscle-clip slot past the root-motion slots.
    bool IsHumanMotion() const;

    // Null when there is no compiled clip (no root or a recorded size of 0).
    const kinetra::clip::ClipMuscleConstant* GetMuscleClip() const
    {
        return m_MuscleClipSize != 0 ? m_MuscleClip : nullptr;
    }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
    kinetra::memory::ChainedAllocator& GetClipAllocator() { return m_ClipAllocator; }
    // Takes a compiled clip allocated from the clip allocator.
    void SetMuscleClip(kinetra::clip::ClipMuscleConstant* root, uint32_t size)
    {
        m_MuscleClip = root;
        m_MuscleClipSize = size;
    }

    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetEulerCurves() { return m_EulerCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    PPtrCurves& GetPPtrCurves() { return m_PPtrCurves; }
    Events& GetEvents() { return m_Events; }
    AnimationClipBindingConstant& GetBindingConstant() { return m_ClipBindingConstant; }

    bool IsLegacy() const { return m_Legacy; }
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    bool IsCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    bool GetUseHighQualityCurve() const { return m_UseHighQualityCurve; }
    void SetUseHighQualityCurve(bool value) { m_UseHighQualityCurve = value; }
    float GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }
    bool HasGenericRootTransform() const { return m_HasGenericRootTransform; }
    void SetHasGenericRootTransform(bool value) { m_HasGenericRootTransform = value; }
    bool HasMotionFloatCurves() const { return m_HasMotionFloatCurves; }
    void SetHasMotionFloatCurves(bool value) { m_HasMotionFloatCurves = value; }

private:
    template<class TransferFunction>
    void TransferRotationCurves(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferMuscleClip(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferReferences(TransferFunction& transfer);
    void EnsureMuscleClip();
    void RenameRootMotionCurvesFromVersion4();

    kinetra::memory::ChainedAllocator m_ClipAllocator;
    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    int32_t m_WrapMode = 0;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_EulerCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    PPtrCurves m_PPtrCurves;
    Events m_Events;
    bool m_Legacy = false;
    bool m_HasGenericRootTransform = false;
    bool m_HasMotionFloatCurves = false;
    kinetra::clip::ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;
    AnimationClipBindingConstant m_ClipBindingConstant;
    AABB m_Bounds;
};
