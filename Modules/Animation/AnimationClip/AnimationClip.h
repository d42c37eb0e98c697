// An animation asset: editable curve lists, events and, beside them, the compiled clip (a kinetra
// blob in the clip's own chained allocator) with the bindings of its curves.
#pragma once

#include <cstdint>
#include <vector>

#include "Modules/Animation/AnimationClip/ClipBindings.h"
#include "Modules/Animation/AnimationClip/ClipCurves.h"
#include "Modules/Animation/Motion.h"
#include "Modules/Animation/kinetra/ClipMuscle.h"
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

class AnimationClip;

// Settings a clip compiled at run time copies into its compiled form; not stored.
struct AnimationClipSettings
{
    PPtr<AnimationClip> m_AdditiveReferenceClip;
    float m_AdditiveReferenceTime = 0.0f;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_HasAdditiveReference = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;
    bool m_Mirror = false;
};

// The node of a legacy animation state in a clip's list of the states that play it.
struct LegacyClipStateNode
{
    LegacyClipStateNode* previous = nullptr;
    LegacyClipStateNode* next = nullptr;
};

// The caller's record of one time step for firing events.
struct AnimationEventWindow
{
    float currentTime = 0.0f;
    float previousTime = 0.0f;
    void* stateContext = nullptr;
    void* clipContext = nullptr;
    float direction = 1.0f;
    // Zero-time events also fire on the last cycle of a step over several loops.
    bool fireZeroTimeOnLastCycle = false;
};

class AnimationClip : public Motion
{
    LUDEX_DECLARE_OBJECT(AnimationClip, Motion)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    // With a clip, the legacy states listed are refreshed from it; with null they are detached.
    typedef void (*LegacyClipHook)(AnimationClip* clip, LegacyClipStateNode& states);
    // Calls an event's function on the target.
    typedef void (*EventDispatcher)(const AnimationEvent& event, Object* target, void* extra, void* stateContext,
        void* clipContext);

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
    void AwakeFromLoad(int32_t awakeMode) override;
    void WillDestroy() override;
    // Tells the users when the name changes.
    void SetName(const char* name) override;

    // Tells the change callbacks (event 0), then drops the compiled clip and its bindings; the
    // allocator stays usable.
    void ReleaseCompiledData();
    // Optionally releases the compiled data, then tells the users as a load does.
    void ClipWasModified(bool releaseCompiledData);
    // Empties every curve list (events and settings stay), then ClipWasModified(true).
    void ClearCurves();

    // Motion queries; those of the compiled form read only that a root exists.
    float GetAverageDuration() const override;
    float GetAverageAngularSpeed() const override;
    Vector3f GetAverageSpeed() const override;
    float GetApparentSpeed() const override;
    // With a compiled clip: an index entry past the root-motion slots is set. Without: an Animator
    // float curve names a muscle-clip slot past the root-motion slots.
    bool IsHumanMotion() const override;
    bool IsLooping() const override;
    std::vector<int32_t> CollectAnimationClips() const override;
    bool IsLegacy() const override { return m_Legacy; }

    // (start, stop) in seconds over the compiled range, every curve and the events; cached until
    // the next change; (0, 1) when nothing gives a range.
    std::pair<float, float> GetRange();
    // Fires the events a time step passed over, through the dispatcher when one is set, else to the
    // scripts of the target component. Stops when the target is destroyed meanwhile.
    void FireAnimationEvents(const AnimationEventWindow& window, Object* target);
    static void SetLegacyClipHook(LegacyClipHook hook);
    static void SetEventDispatcher(EventDispatcher dispatcher);
    LegacyClipStateNode& GetLegacyStates() { return m_LegacyStates; }

    // Copies of the curve, appended; nobody is told and the compiled form is left.
    void AddRotationCurve(const AnimationCurveTpl<Quaternionf>& curve, const core::string& path);
    void AddPositionCurve(const AnimationCurveTpl<Vector3f>& curve, const core::string& path);
    void AddScaleCurve(const AnimationCurveTpl<Vector3f>& curve, const core::string& path);
    void AddFloatCurve(const AnimationCurve& curve, const core::string& path, const ClassDescriptor* type,
        const core::string& attribute, PPtr<MonoScript> script = PPtr<MonoScript>());
    void AddPPtrCurve(const std::vector<PPtrKeyframe>& keys, const core::string& path, const ClassDescriptor* type,
        const core::string& attribute, PPtr<MonoScript> script = PPtr<MonoScript>());

    // The rotation curves compressed, with one message for curves keyed before 0.
    void CompressRotationCurves(std::vector<CompressedAnimationCurve>& out) const;
    void DecompressRotationCurves(const std::vector<CompressedAnimationCurve>& compressed);

    // Compiles the curves when there is no compiled clip yet (a clip compiled to an empty root is
    // not compiled again).
    AnimationClip& EnsureCompiled();
    void Compile();
    // The additive reference pose from the reference clip sampled at the time.
    void ComputeReferencePose(const AnimationClip& reference, float time);

    bool HasMuscleClip() const { return m_MuscleClip != nullptr && m_MuscleClipSize != 0; }
    AnimationClipSettings& GetSettings() { return m_AnimationClipSettings; }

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
    void InvalidateRange();

    kinetra::memory::ChainedAllocator m_ClipAllocator;
    LegacyClipStateNode m_LegacyStates;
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
    AnimationClipSettings m_AnimationClipSettings;
    bool m_HasGenericRootTransform = false;
    bool m_HasMotionFloatCurves = false;
    kinetra::clip::ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;
    AnimationClipBindingConstant m_ClipBindingConstant;
    float m_RangeStart = 0.0f;
    float m_RangeStop = 0.0f;
    AABB m_Bounds;
};
