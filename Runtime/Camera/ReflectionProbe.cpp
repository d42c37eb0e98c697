/*
 * Holds a reflection probe's settings and box, decides which texture it shows, and owns the
 * texture of a realtime probe. Loading and enabling register the probe with the manager and may
 * schedule a full refresh. A finished capture arrives in CopyRenderedCube, which writes it to the
 * assigned target or to the probe's own texture and marks it valid. GetTexture returns the probe's
 * own texture only after that, and ReleaseRealtimeTexture takes it away again. The manager can be
 * absent, so it is checked before each use.
 */
#include "Runtime/Camera/ReflectionProbe.h"

#include <cmath>
#include <cstdio>
#include <type_traits>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/CameraSerialize.h"
#include "Runtime/Camera/CubemapFilters.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SettingsFieldTypes.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogMessageOnce.h"

LUDEX_IMPLEMENT_CLASS_FULL(ReflectionProbe, Behaviour, 215, "", &ProduceObjectOfType<ReflectionProbe>, false, true,
    nullptr, nullptr, nullptr)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(ReflectionProbe)

namespace
{
    constexpr uint32_t kHideInInspectorFlag = 0x800000;
    constexpr uint32_t kVectorHandleFlag = 0x200000;

    // Wraps the culling mask so that it is stored as a structure with an m_Bits member and not as
    // a bare number.
    struct ProbeBitField
    {
        uint32_t& m_Bits;
        static const char* GetTypeString() { return "BitField"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_Bits, "m_Bits");
        }
    };

    struct ProbeTextureRef
    {
        int32_t& instanceID;
        static const char* GetTypeString() { return "PPtr<Texture>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // An ID of any object type is accepted here; ProbeTextureOfID narrows it to a texture
            // when it is used.
            transfer.TransferPPtr(instanceID, TypeOf<Object>());
        }
    };

    // Gives null for ID 0 and for an object that is not a texture, so callers have to test the
    // result.
    Texture* ProbeTextureOfID(int32_t instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        return dynamic_ludex_cast<Texture>(PPtr<Object>::FromInstanceID(instanceID));
    }

    bool DefaultHDRFormatIsHDR()
    {
        // The platform's default HDR format need not be a floating-point one, so the format itself
        // is tested.
        return IsFloatFormat(GetGraphicsCaps().GetDefaultFormat(1));
    }

    // Only asks for the refresh, for all cube faces; without a manager the request is dropped.
    void ScheduleFullRefresh(ReflectionProbe& probe)
    {
        if (ReflectionProbes* manager = GetReflectionProbesManager())
            manager->ScheduleRefreshStep(kRefreshStepFull, probe, kAllCubeFaces);
    }
}

ReflectionProbe::ReflectionProbe(MemLabelId label, ObjectCreationMode mode) : Super(label, mode)
{
    Reset();
}

// Also serves as the constructor's body, so these are the values of a new probe. The texture
// references, the realtime texture and its valid flag are not touched.
void ReflectionProbe::Reset()
{
    m_Type = kReflectionProbeTypeCube;
    m_Mode = kReflectionProbeBaked;
    m_RefreshMode = kReflectionProbeRefreshOnAwake;
    m_TimeSlicingMode = kReflectionProbeAllFacesAtOnce;
    m_Resolution = 128;
    m_UpdateFrequency = 0;
    m_Importance = 1;
    m_BoxSize = Vector3f(10.0f, 10.0f, 10.0f);
    m_BoxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_ShadowDistance = 100.0f;
    // All bits set, so a new probe captures every layer.
    m_CullingMask = ~0u;
    m_ClearFlags = 1;
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_IntensityMultiplier = 1.0f;
    m_BlendDistance = 1.0f;
    m_HDR = true;
    m_BoxProjection = false;
    m_RenderDynamicObjects = false;
    m_UseOcclusionCulling = true;
    renderID = -1;
}

template<class TransferFunction>
void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Goes with the check for version 1 at the end: raising it means deciding there how data of
    // the previous version is converted.
    transfer.SetVersion(2);
    // The order and names of these calls are the stored layout; the flags are passed along beside
    // the value.
    transfer.Transfer(m_Type, "m_Type", kHideInInspectorFlag);
    transfer.Transfer(m_Mode, "m_Mode", kHideInInspectorFlag);
    transfer.Transfer(m_RefreshMode, "m_RefreshMode", kHideInInspectorFlag);
    transfer.Transfer(m_TimeSlicingMode, "m_TimeSlicingMode", kHideInInspectorFlag);
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_UpdateFrequency, "m_UpdateFrequency", kHideInInspectorFlag);
    // The field wrappers refer to the members, so a read through them lands in the probe directly.
    CameraVector3fField boxSize{m_BoxSize};
    transfer.Transfer(boxSize, "m_BoxSize", kVectorHandleFlag);
    CameraVector3fField boxOffset{m_BoxOffset};
    transfer.Transfer(boxOffset, "m_BoxOffset", kVectorHandleFlag);
    transfer.Transfer(m_NearClip, "m_NearClip");
    transfer.Transfer(m_FarClip, "m_FarClip");
    transfer.Transfer(m_ShadowDistance, "m_ShadowDistance");
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    ColorRGBAField background{m_BackGroundColor};
    transfer.Transfer(background, "m_BackGroundColor");
    ProbeBitField mask{m_CullingMask};
    transfer.Transfer(mask, "m_CullingMask");
    transfer.Transfer(m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(m_BlendDistance, "m_BlendDistance");
    TransferCameraBool(transfer, m_HDR, "m_HDR");
    TransferCameraBool(transfer, m_BoxProjection, "m_BoxProjection");
    TransferCameraBool(transfer, m_RenderDynamicObjects, "m_RenderDynamicObjects");
    TransferCameraBool(transfer, m_UseOcclusionCulling, "m_UseOcclusionCulling");
    transfer.Transfer(m_Importance, "m_Importance");
    // Aligns after the run of bools and the importance, before the texture references.
    transfer.Align();
    ProbeTextureRef custom{m_CustomBakedTexture};
    transfer.Transfer(custom, "m_CustomBakedTexture");
    ProbeTextureRef baked{m_BakedTexture};
    transfer.Transfer(baked, "m_BakedTexture");
    // The conversion is compiled only for this reader; the other transfer types pass the value
    // through as it is. It must follow the transfer of m_IntensityMultiplier, since it rewrites
    // the value just read.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Older files stored the intensity in linear space.
        if (transfer.IsOldVersion(1))
            m_IntensityMultiplier = LinearToGammaSpace(m_IntensityMultiplier);
    }
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(ReflectionProbe)

void ReflectionProbe::CheckConsistency()
{
    Super::CheckConsistency();
    // The smallest resolution is 2: 1, 0 and negative values all become 2, while 3 is kept.
    if (m_Resolution < 3)
        m_Resolution = 2;
    if (m_UpdateFrequency < 0)
        m_UpdateFrequency = 0;
    // Written as a negated comparison so that NaN, for which every comparison is false, is
    // replaced as well.
    if (!(m_NearClip > 0.01f))
        m_NearClip = 0.01f;
    if (!(m_ShadowDistance > 0.0f))
        m_ShadowDistance = 0.0f;
    // Uses the near plane already limited above, so the order matters. Near 5 with far 3 gives a
    // far plane just beyond 5.
    if (!(m_FarClip > m_NearClip + 0.00001f))
        m_FarClip = m_NearClip + 0.00001f;
    if (m_IntensityMultiplier < 0.0f)
        m_IntensityMultiplier = 0.0f;
    if (m_BlendDistance < 0.0f)
        m_BlendDistance = 0.0f;
    if (m_Importance < 0)
        m_Importance = 0;
    // The custom texture is checked only while the probe is in custom mode; a reference kept under
    // another mode stays as it is.
    if (m_Mode == kReflectionProbeCustom)
    {
        const Texture* custom = ProbeTextureOfID(m_CustomBakedTexture);
        if (custom != nullptr && custom->GetDimension() != kTexDimCUBE)
        {
            char message[512];
            // A long probe name is cut off at the buffer's size and the message still ends
            // properly.
            std::snprintf(message, sizeof(message),
                "Cannot assign a custom reflection texture to Reflection Probe \"%s\". The Texture Shape of the "
                "source texture must be \"Cube\".",
                GetName());
            LogMessageOnce(message, 256);
            // With the reference cleared, GetTexture returns 0 for this probe.
            m_CustomBakedTexture = 0;
        }
    }
}

void ReflectionProbe::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // Set before the mode check, so baked and custom probes are marked too.
    dataDirty = true;
    if (m_Mode != kReflectionProbeRealtime)
        return;
    if (IsWorldPlaying())
    {
        // While playing, the other refresh modes schedule nothing here; AttachToManagers takes
        // care of probes that refresh every frame.
        if (m_RefreshMode == kReflectionProbeRefreshOnAwake)
            ScheduleFullRefresh(*this);
    }
    else
    {
        // Outside play mode the refresh mode does not matter: the old capture is dropped and a new
        // one is scheduled. Until it arrives, GetTexture falls back to the target or the baked
        // texture.
        ReleaseRealtimeTexture();
        ScheduleFullRefresh(*this);
    }
    if (m_HDR && !DefaultHDRFormatIsHDR())
    {
        LogMessageWithMode("HDR Render Texture not supported, disabling HDR on reflection probe.", 512, __FILE__,
            __LINE__);
        // Changes the setting itself, so the message is not repeated for this probe on later loads
        // unless HDR is turned on again. Only realtime probes get this far; the others rely on the
        // test in UsesHDR.
        m_HDR = false;
    }
}

void ReflectionProbe::AttachToManagers()
{
    // The probe is registered before the refresh below is requested for it.
    if (ReflectionProbes* manager = GetReflectionProbesManager())
        manager->AddProbe(GetInstanceID());
    dataDirty = true;
    if (m_Mode == kReflectionProbeRealtime && m_RefreshMode == kReflectionProbeRefreshEveryFrame)
        ScheduleFullRefresh(*this);
}

// Takes the probe out of the manager and then frees the captured texture, so a probe enabled again
// needs a new capture before it can show one.
void ReflectionProbe::DetachFromManagers()
{
    if (ReflectionProbes* manager = GetReflectionProbesManager())
        manager->RemoveProbe(GetInstanceID());
    ReleaseRealtimeTexture();
}

RenderTexture* ReflectionProbe::GetTargetTexture() const
{
    // The target is kept as an ID and looked up each time, so a render texture destroyed elsewhere
    // is not reached through an old pointer.
    if (targetTexture == 0)
        return nullptr;
    return dynamic_ludex_cast<RenderTexture>(PPtr<Object>::FromInstanceID(targetTexture));
}

// Returns an instance ID, with 0 for no texture.
int32_t ReflectionProbe::GetTexture() const
{
    switch (m_Mode)
    {
        case kReflectionProbeBaked: return m_BakedTexture;
        case kReflectionProbeCustom: return m_CustomBakedTexture;
        case kReflectionProbeRealtime:
            // An assigned target wins over the probe's own texture, even before a capture has been
            // written to it.
            if (const RenderTexture* target = GetTargetTexture())
                return target->GetInstanceID();
            // The texture alone is not enough: until CopyRenderedCube has set the flag, it may
            // hold nothing worth showing.
            if (m_RealtimeTexture != nullptr && realtimeTextureValid)
                return m_RealtimeTexture->GetInstanceID();
            // A realtime probe without a finished capture shows its baked texture, or nothing when
            // that is 0 too.
            return m_BakedTexture;
        default: LogFormattedWithMode(1, __FILE__, __LINE__, 0, "Unknown probe mode: %d", m_Mode); return 0;
    }
}

Vector3f ReflectionProbe::GetBoxCenter() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr
        ? GetGameObjectPtr()->QueryComponent<Transform>()
        : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    // The offset is added along the world axes; the transform's rotation and scale do not affect
    // the box.
    return position + m_BoxOffset;
}

Vector3f ReflectionProbe::GetHalfExtents() const
{
    // The absolute values keep the extents from being negative: a size of (10, -4, 6) gives (5, 2,
    // 3).
    return Vector3f(std::fabs(m_BoxSize.x) * 0.5f, std::fabs(m_BoxSize.y) * 0.5f, std::fabs(m_BoxSize.z) * 0.5f);
}

Vector4f ReflectionProbe::GetTextureHDRDecodeValues() const
{
    // The leading :: picks the free function of the same name; without it the name would resolve
    // to this member.
    return ::GetTextureHDRDecodeValues(ProbeTextureOfID(GetTexture()), m_IntensityMultiplier);
}

bool ReflectionProbe::UsesHDR() const
{
    // The setting is only a wish; without a floating-point HDR format the probe is captured in the
    // ordinary one.
    return m_HDR && DefaultHDRFormatIsHDR();
}

void ReflectionProbe::ReleaseRealtimeTexture()
{
    if (m_RealtimeTexture != nullptr)
    {
        // The member is cleared before the object is destroyed, so that nothing run by the
        // destruction can reach the texture through the probe.
        RenderTexture* texture = m_RealtimeTexture;
        m_RealtimeTexture = nullptr;
        Object::DestroyObject(texture);
    }
    // Must come before GetTexture below, which would otherwise work with a flag that belongs to
    // the destroyed texture.
    realtimeTextureValid = false;
    renderContext = nullptr;
    // The manager is handed the texture that now takes over. A dataIndex of -1 skips this.
    if (dataIndex != -1)
        if (ReflectionProbes* manager = GetReflectionProbesManager())
            manager->UpdateProbeTexture(*this, GetTexture());
}

// Builds a render texture that matches the probe's settings and hands it to the caller, who has to
// keep and destroy it. Null when the object cannot be produced.
RenderTexture* ReflectionProbe::CreateRealtimeTexture(bool mipmaps) const
{
    const bool hdr = UsesHDR();
    const GraphicsFormat format = GetGraphicsCaps().GetDefaultFormat(hdr ? 1 : 0);
    int32_t resolution = m_Resolution;
    if (const RenderTexture* target = GetTargetTexture())
    {
        // An assigned target sets the size in place of m_Resolution, and mipmaps are made only if
        // both the caller and the target want them.
        resolution = target->GetWidth();
        mipmaps = mipmaps && target->GetMipMap();
    }
    const int32_t minimum = ReflectionProbes::GetMinResolution();
    const int32_t maximum = ReflectionProbes::GetMaxResolution();
    // The limits apply to a size taken from the target as well. Only the local value changes;
    // m_Resolution keeps what was set.
    if (resolution < minimum)
    {
        LogFormattedWithMode(512, __FILE__, __LINE__, 0,
            "The minimum cubemap resolution is %d. The Reflection Probe '%s' will use this resolution instead when "
            "baking the cubemap.",
            minimum, GetName());
        resolution = minimum;
    }
    else if (resolution > maximum)
    {
        LogFormattedWithMode(512, __FILE__, __LINE__, 0,
            "The maximum cubemap resolution is %d. The Reflection Probe '%s' will use this resolution instead when "
            "baking the cubemap.",
            maximum, GetName());
        resolution = maximum;
    }
    RenderTexture* texture = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(61);
    texture->SetName(GetName());
    texture->SetWidth(resolution);
    texture->SetHeight(resolution);
    texture->SetColorFormat(int(format));
    // The descriptor's sRGB flag follows an sRGB colour format.
    texture->SetSRGBReadWrite(IsSRGBFormat(format));
    texture->SetDepthFormat(0);
    texture->SetDimension(m_Type == kReflectionProbeTypeCube ? kTexDimCUBE : kTexDim2D);
    texture->SetMipMap(mipmaps);
    // The mip levels hold only what is written into them, since the texture does not rebuild them
    // by itself.
    texture->SetAutoGenerateMips(false);
    // Trilinear filtering blends between neighbouring mip levels; a texture without mipmaps keeps
    // the filter mode from Reset.
    if (mipmaps)
        texture->SetFilterMode(kTexFilterTrilinear);
    texture->SetAnisoLevel(0);
    // Size, format, dimension and mipmaps have to be set before this, as they describe what is
    // created.
    texture->Create();
    texture->AwakeFromLoad(4);
    return texture;
}

void ReflectionProbe::CopyRenderedCube(RenderTexture& capture)
{
    RenderTexture* destination = GetTargetTexture();
    if (destination != nullptr)
    {
        // With a target assigned the probe's own texture is no longer used, so it is freed here
        // and not kept beside the target.
        if (m_RealtimeTexture != nullptr)
        {
            RenderTexture* own = m_RealtimeTexture;
            m_RealtimeTexture = nullptr;
            Object::DestroyObject(own);
        }
    }
    else
    {
        // Created for the first capture and reused by later ones until it is released.
        if (m_RealtimeTexture == nullptr)
            m_RealtimeTexture = CreateRealtimeTexture(SupportsProbeMipmaps());
        destination = m_RealtimeTexture;
    }
    if (destination != nullptr)
    {
        // Both sources are the same capture, so the blend amounts to a copy into the destination.
        BlendCubemaps(capture, capture, *destination, 1.0f);
        // Lets whoever compares update counts notice that the contents changed although the
        // texture object is the same.
        destination->IncrementUpdateCount();
    }
    // Set even when no texture could be created; GetTexture also tests the pointer and still falls
    // back to the baked texture.
    realtimeTextureValid = true;
    refreshPending = false;
    // Without a registered time source there is no frame number to store, and the last one stays.
    if (const ITimeSource& time = GetTimeSource(); time.IsRegistered())
        lastRefreshedFrame = time.GetFrameCount();
}
