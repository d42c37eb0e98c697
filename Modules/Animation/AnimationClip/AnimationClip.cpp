#include "Modules/Animation/AnimationClip/AnimationClip.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "Modules/Animation/kinetra/ClipSampling.h"
#include "Modules/Animation/kinetra/MuscleCurveNames.h"
#include "Runtime/BaseClasses/ClassDescriptor.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/CRC32.h"

LUDEX_IMPLEMENT_CLASS(AnimationClip, NamedObject, 74, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(AnimationClip)

namespace
{
    constexpr uint32_t kClipListFlags = 0x1;
    constexpr uint32_t kClipSettingFlags = 0x10;
    constexpr size_t kClipBlockSize = 4096;
    // A stored blob size is a hint for one block; beyond this the allocator grows as it goes.
    constexpr size_t kMaxClipReserve = size_t(64) << 20;

    template<class TransferFunction>
    constexpr bool kClipTypeTree = std::is_same_v<TransferFunction, TypeTreeBuilder>;
    template<class TransferFunction>
    constexpr bool kClipConvertingRead = std::is_same_v<TransferFunction, SafeBinaryRead>;

    // By the stored ID, so that curves of the class read before it is registered count too.
    constexpr int32_t kAnimatorPersistentTypeID = 95;

    bool IsAnimatorClass(const ClassDescriptor* type)
    {
        return type != nullptr && type->persistentTypeID == kAnimatorPersistentTypeID;
    }

    // Points the transfer's kinetra allocator at the clip's for the scope.
    template<class TransferFunction>
    class ClipAllocatorScope
    {
    public:
        ClipAllocatorScope(TransferFunction& transfer, RuntimeBaseAllocator& allocator)
            : m_Transfer(transfer), m_Previous(transfer.GetUserData())
        {
            transfer.SetUserData(&allocator);
        }
        ~ClipAllocatorScope() { m_Transfer.SetUserData(m_Previous); }
        ClipAllocatorScope(const ClipAllocatorScope&) = delete;
        ClipAllocatorScope& operator=(const ClipAllocatorScope&) = delete;

    private:
        TransferFunction& m_Transfer;
        void* m_Previous;
    };
}

AnimationClip::AnimationClip(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_ClipAllocator(kClipBlockSize, label)
{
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

void AnimationClip::ReleaseCompiledData()
{
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_ClipAllocator.Reset();
    m_ClipBindingConstant.genericBindings.clear();
    m_ClipBindingConstant.genericBindings.shrink_to_fit();
    m_ClipBindingConstant.pptrCurveMapping.clear();
    m_ClipBindingConstant.pptrCurveMapping.shrink_to_fit();
}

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

void AnimationClip::EnsureMuscleClip()
{
    if (m_MuscleClip != nullptr)
        return;
    m_ClipAllocator.Reserve(std::min<size_t>(m_MuscleClipSize, kMaxClipReserve));
    void* memory = m_ClipAllocator.Allocate(sizeof(kinetra::clip::ClipMuscleConstant), 16);
    if (memory != nullptr)
        m_MuscleClip = new (memory) kinetra::clip::ClipMuscleConstant();
}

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
    const bool skipCompressed = (transfer.GetFlags() & kSkipCompressedCurves) != 0;
    if constexpr (kClipTypeTree<TransferFunction>)
    {
        QuaternionCurves emptyRotations;
        std::vector<CompressedAnimationCurve> emptyCompressed;
        transfer.Transfer(m_Compressed ? emptyRotations : m_RotationCurves, "m_RotationCurves", kClipListFlags);
        transfer.Align();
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
                compressed.resize(m_RotationCurves.size());
                for (size_t i = 0; i < m_RotationCurves.size(); ++i)
                    compressed[i].CompressQuatCurve(m_RotationCurves[i]);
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
            {
                m_RotationCurves.resize(compressed.size());
                for (size_t i = 0; i < compressed.size(); ++i)
                    compressed[i].DecompressQuatCurve(m_RotationCurves[i]);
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
}

template<class TransferFunction>
void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    ClipAllocatorScope<TransferFunction> scope(transfer, m_ClipAllocator);
    if constexpr (kClipTypeTree<TransferFunction>)
    {
        kinetra::clip::ClipMuscleConstant described;
        transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
        transfer.Transfer(described, "m_MuscleClip");
    }
    else
    {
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
        TransferReferences(transfer);
        return;
    }
    else
    {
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
            if (transfer.IsOldVersion(4) && !IsHumanMotion())
                RenameRootMotionCurvesFromVersion4();
            if (transfer.IsOldVersion(5))
            {
                int32_t animationType = 1;
                transfer.Transfer(animationType, "m_AnimationType");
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

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(AnimationClip)
