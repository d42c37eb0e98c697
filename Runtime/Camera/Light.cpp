/*
 * Implements the light component on top of a reference-counted record, SharedLightData, that
 * others may hold too. Code that changes the record first makes it private through UnshareData,
 * which copies a shared record and tells the light manager; readers use it as it is. Loading,
 * enabling, moving or setting a value writes the inputs, then Precalc derives the rest from them.
 * The halo and flare belong to other managers and are held here by handles, created, refreshed or
 * dropped according to the light's current state. Serialization reads the current layout and then
 * converts older data.
 */
#include "Runtime/Camera/Light.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/CameraSerialize.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/LightAnimationBinding.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SettingsFieldTypes.h"
#include "Runtime/Serialize/TransferFunctions/MathTransfer.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_CLASS_FULL(Light, Behaviour, 108, "", &ProduceObjectOfType<Light>, false, false,
    &Light::InitializeClass, nullptr, &Light::CleanupClass)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Light)

namespace
{
    // Picks out the one transfer that can ask for the stored version and read fields by their old
    // names; the upgrade code is compiled for it alone.
    template<class TransferFunction>
    constexpr bool kIsSafeRead = std::is_same_v<TransferFunction, SafeBinaryRead>;

    // Stores a plain integer as a nested "BitField" with one child. The member is a reference, so
    // reading writes straight into the light's record.
    struct LightBitField
    {
        uint32_t& m_Bits;
        static const char* GetTypeString() { return "BitField"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_Bits, "m_Bits");
        }
    };

    // The type name is a template argument, so GetTypeString can stay static while one wrapper
    // serves several reference types.
    template<const char* kTypeName>
    struct LightObjectRef
    {
        int32_t& instanceID;
        static const char* GetTypeString() { return kTypeName; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(instanceID, TypeOf<Object>());
        }
    };
    constexpr char kTextureRefName[] = "PPtr<Texture>";
    constexpr char kFlareRefName[] = "PPtr<Flare>";

    struct ShadowSettingsField
    {
        ShadowSettings& value;
        static const char* GetTypeString() { return "ShadowSettings"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(value.m_Type, "m_Type");
            transfer.Transfer(value.m_Resolution, "m_Resolution");
            transfer.Transfer(value.m_CustomResolution, "m_CustomResolution");
            transfer.Transfer(value.m_Strength, "m_Strength");
            transfer.Transfer(value.m_Bias, "m_Bias");
            transfer.Transfer(value.m_NormalBias, "m_NormalBias");
            transfer.Transfer(value.m_NearPlane, "m_NearPlane");
            transfer.Transfer(value.m_CullingMatrixOverride, "m_CullingMatrixOverride");
            TransferCameraBool(transfer, value.m_UseCullingMatrixOverride, "m_UseCullingMatrixOverride");
            // Pads after the one-byte bool so that what follows starts aligned; removing it would
            // shift the binary layout.
            transfer.Align();
        }
    };

    // Groups two members of the baking output under one nested name in the data, although the
    // struct holds them side by side.
    struct LightmapBakeModeField
    {
        LightBakingOutput& value;
        static const char* GetTypeString() { return "LightmapBakeMode"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(value.lightmapBakeType, "lightmapBakeType");
            transfer.Transfer(value.mixedLightingMode, "mixedLightingMode");
        }
    };

    // The bake state of data stored before the bake mode existed: a mask of baked, mixed and
    // subtractive bits. The mixed lighting mode read is kept unless a mixed bit sets it.
    void ConvertBakeMask(LightBakingOutput& out, int32_t mask)
    {
        // The first match wins, so the subtractive pair must be tested before bit 0 alone. Mask
        // 131073 (bits 0 and 17) gives type 1 with mixed mode 0; mask 1 gives type 4; mask 6 gives
        // type 2, because bit 1 is tested before bit 2; mask 0 leaves type 4 but not baked.
        out.probeOcclusionLightIndex = -1;
        out.occlusionMaskChannel = -1;
        out.lightmapBakeType = 4;
        bool baked = true;
        if ((mask & 1) != 0 && (mask & (1 << 17)) != 0)
            out.lightmapBakeType = 1, out.mixedLightingMode = 0;
        else if ((mask & 1) != 0)
            out.lightmapBakeType = 4;
        else if ((mask & 2) != 0)
            out.lightmapBakeType = 2;
        else if ((mask & 4) != 0)
            out.lightmapBakeType = 1, out.mixedLightingMode = 1;
        else if ((mask & 8) != 0)
            out.lightmapBakeType = 1, out.mixedLightingMode = 2;
        else
            baked = false;
        out.isBaked = baked;
    }

    struct LightBakingOutputField
    {
        LightBakingOutput& value;
        static const char* GetTypeString() { return "LightBakingOutput"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(value.probeOcclusionLightIndex, "probeOcclusionLightIndex");
            transfer.Transfer(value.occlusionMaskChannel, "occlusionMaskChannel");
            LightmapBakeModeField mode{value};
            transfer.Transfer(mode, "lightmapBakeMode");
            TransferCameraBool(transfer, value.isBaked, "isBaked");
            transfer.Align();
            if constexpr (kIsSafeRead<TransferFunction>)
            {
                if (transfer.IsOldVersion(1))
                {
                    // Version 1 kept a single mask instead of the fields above, so the converted
                    // mask replaces what they hold.
                    int32_t mask = 0;
                    transfer.Transfer(mask, "lightmapBakeMask");
                    ConvertBakeMask(value, mask);
                }
            }
        }
    };

    float ColorSpaceIntensity(float value)
    {
        return GetActiveColorSpace() == kColorSpaceLinear ? LinearToGammaSpace(value) : value;
    }

    // Data of older versions: fields that did not exist take the values those versions implied.
    void UpgradeLight(SharedLightData& d, SafeBinaryRead& transfer)
    {
        if (transfer.IsOldVersion(8))
        {
            d.m_InnerSpotAngle = SharedLightData::DefaultInnerSpotAngle(d.m_SpotAngle);
            // Uses the intensity as loaded, before a step further down may rewrite it. Intensity 1
            // with an area of 2 by 1 gives sqrt(199) * 2 * 0.5, a range of about 14.1.
            if (d.m_Type == kLightRectangle)
                d.m_Range = d.m_Intensity != 0.0f
                    ? std::sqrt(d.m_Intensity / 0.005f - 1.0f) * std::max(d.m_AreaSize.x, d.m_AreaSize.y) * 0.5f
                    : 0.0f;
        }
        if (transfer.IsOldVersion(2))
            d.m_CookieSize = 2.0f * d.m_SpotAngle;
        if (transfer.IsOldVersion(6))
        {
            // The flag is taken into a local first because the baking output is reset to its
            // defaults just below.
            bool lightmapped = d.m_BakingOutput.isBaked;
            TransferCameraBool(transfer, lightmapped, "m_ActuallyLightmapped");
            d.m_BakingOutput = LightBakingOutput();
            if (lightmapped)
                d.m_BakingOutput.lightmapBakeType = 2, d.m_BakingOutput.isBaked = true;
        }
        // Doubling comes before the encoding: a stored 0.5 becomes 1, which gamma encoding leaves
        // at 1, whereas encoding first would give another result.
        if (transfer.IsOldVersion(5))
            d.m_Intensity = ColorSpaceIntensity(2.0f * d.m_Intensity);
        if (transfer.IsOldVersion(7))
        {
            d.m_ColorTemperature = 6570.0f;
            d.m_UseColorTemperature = false;
        }
    }

    // The record's shader colour, gamma-encoded when the colour space is linear; alpha unchanged.
    ColorRGBAf ShaderColorInGammaSpace(const SharedLightData& d)
    {
        ColorRGBAf color = d.GetShaderColor();
        if (GetActiveColorSpace() == kColorSpaceLinear)
            color = ColorRGBAf(LinearToGammaSpace(color.r), LinearToGammaSpace(color.g), LinearToGammaSpace(color.b),
                color.a);
        return color;
    }

    // Every light object, enabled or not.
    void UpdateAllLights(bool linearIntensity)
    {
        dynamic_array<Object*> lights(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<Light>(), lights);
        for (Object* object : lights)
            static_cast<Light*>(object)->Precalc(linearIntensity);
    }
}

Light::Light(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode), m_SharedData(nullptr)
{
    // The light holds one reference from here until its destructor; the methods below use the
    // pointer without a null test.
    m_SharedData = SharedLightData::Create(label);
}

Light::~Light()
{
    // The manager, halo and flare are let go while the record still exists; the reference is
    // dropped last.
    if (GetLightManager().IsRegistered(*this))
        GetLightManager().RemoveLight(*this);
    RemoveHaloAndFlare();
    m_SharedData->Release();
}

void Light::InitializeClass()
{
    GraphicsSettings::SetUpdateAllLightsHook(&UpdateAllLights);
    InitializeLightAnimationBinding();
}

void Light::CleanupClass()
{
    // Clears the hook so that the settings can't call into the class after its cleanup.
    GraphicsSettings::SetUpdateAllLightsHook(nullptr);
    CleanupLightAnimationBinding();
}

void Light::UnshareData()
{
    // Sole owner: write in place. The acquire load keeps the writes that follow from moving ahead
    // of this check.
    if (m_SharedData->refCount.load(std::memory_order_acquire) == 1)
        return;
    // With a count of 2, the other holder keeps the old values and this light goes on with the
    // copy. The old record is released after copying, since that may be its last reference.
    // References into the old record must not be used past this point.
    SharedLightData* copy = SharedLightData::CreateCopy(*m_SharedData);
    m_SharedData->Release();
    m_SharedData = copy;
    // Without this the manager would go on using the record this light has just left.
    GetLightManager().LightDataReplaced(*this, copy);
}

// The way in for code that changes the record. Fetch the reference anew for a later write, as the
// record may have been shared and replaced in between.
SharedLightData& Light::GetWritableData()
{
    UnshareData();
    return *m_SharedData;
}

void Light::WillDestroy()
{
    Super::WillDestroy();
    RemoveAllCommandBuffers();
}

bool Light::AddCommandBuffer(int event, RenderingCommandBuffer* buffer, uint32_t shadowPassMask)
{
    // Bad arguments are turned away before GetWritableData, so a refused call doesn't copy a
    // shared record.
    if (event < 0 || event >= kRenderingEventsLight || buffer == nullptr)
        return false;
    return GetWritableData().renderList.AddCommandBuffer(event, buffer, shadowPassMask);
}

void Light::RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer)
{
    GetWritableData().renderList.RemoveCommandBuffer(event, buffer);
}

void Light::RemoveCommandBuffers(int event)
{
    GetWritableData().renderList.RemoveCommandBuffers(event);
}

void Light::RemoveAllCommandBuffers()
{
    // The count is read from the shared record first; with nothing to remove, no private copy is
    // made.
    if (m_SharedData->renderList.GetTotalCommandBufferCount() != 0)
        GetWritableData().renderList.RemoveAllCommandBuffers();
}

// Don't keep the reference across a call that writes to the light: that may swap the record it
// came from.
const dynamic_array<RenderingCommandBuffer*>& Light::GetCommandBuffers(int event) const
{
    return m_SharedData->renderList.GetCommandBuffers(event);
}

int Light::GetCommandBufferCount() const
{
    return m_SharedData->renderList.GetTotalCommandBufferCount();
}

// Reads the record as it is, without unsharing; the leading :: selects the free function instead
// of this member.
void Light::ExecuteCommandBuffers(int event, uint32_t passMask, ShaderPassContext& context, RenderNodeQueue* queue)
{
    ::ExecuteCommandBuffers(m_SharedData->renderList, event, passMask, context, queue, GetLightEventMarkers());
}

template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // Only the references: the record is copied only when one of them is written back changed.
        Super::Transfer(transfer);
        // The cookie lives in the shared record, so it is remapped through a local; the flare is
        // the component's own member and can be handed over directly.
        int32_t cookie = m_SharedData->m_Cookie;
        LightObjectRef<kTextureRefName> cookieRef{cookie};
        transfer.Transfer(cookieRef, "m_Cookie");
        LightObjectRef<kFlareRefName> flareRef{m_Flare};
        transfer.Transfer(flareRef, "m_Flare");
        if (transfer.IsReadingPPtr() && cookie != m_SharedData->m_Cookie)
            GetWritableData().m_Cookie = cookie;
        return;
    }
    else
    {
        // Reading overwrites the record, so it must be private before `d` is bound to it below.
        // Writing leaves it shared.
        if constexpr (TransferFunction::kIsReading)
            UnshareData();
        Super::Transfer(transfer);
        // The calls below define the stored layout; a change to them needs a new version and a
        // matching step in UpgradeLight.
        transfer.SetVersion(9);
        SharedLightData& d = *m_SharedData;
        transfer.Transfer(d.m_Type, "m_Type");
        ColorRGBAField color{d.m_Color};
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(d.m_Intensity, "m_Intensity");
        transfer.Transfer(d.m_Range, "m_Range");
        transfer.Transfer(d.m_SpotAngle, "m_SpotAngle");
        transfer.Transfer(d.m_InnerSpotAngle, "m_InnerSpotAngle");
        transfer.Transfer(d.m_CookieSize, "m_CookieSize");
        ShadowSettingsField shadows{d.m_Shadows};
        transfer.Transfer(shadows, "m_Shadows");
        LightObjectRef<kTextureRefName> cookie{d.m_Cookie};
        transfer.Transfer(cookie, "m_Cookie");
        TransferCameraBool(transfer, d.m_DrawHalo, "m_DrawHalo");
        transfer.Align();
        LightBakingOutputField baking{d.m_BakingOutput};
        transfer.Transfer(baking, "m_BakingOutput");
        LightObjectRef<kFlareRefName> flare{m_Flare};
        transfer.Transfer(flare, "m_Flare");
        transfer.Transfer(d.m_RenderMode, "m_RenderMode");
        LightBitField mask{d.m_CullingMask};
        transfer.Transfer(mask, "m_CullingMask");
        transfer.Transfer(d.m_RenderingLayerMask, "m_RenderingLayerMask");
        transfer.Transfer(d.m_Lightmapping, "m_Lightmapping");
        transfer.Transfer(d.m_LightShadowCasterMode, "m_LightShadowCasterMode");
        Vector2fField area{d.m_AreaSize};
        transfer.Transfer(area, "m_AreaSize", 0x200000);
        transfer.Transfer(d.m_BounceIntensity, "m_BounceIntensity");
        transfer.Transfer(d.m_ColorTemperature, "m_ColorTemperature");
        TransferCameraBool(transfer, d.m_UseColorTemperature, "m_UseColorTemperature");
        transfer.Align();
        transfer.Transfer(d.m_BoundingSphereOverride, "m_BoundingSphereOverride");
        TransferCameraBool(transfer, d.m_UseBoundingSphereOverride, "m_UseBoundingSphereOverride");
        transfer.Align();
        // Runs after all fields are read, because the upgrades compute from loaded values such as
        // the spot angle, intensity and area size.
        if constexpr (kIsSafeRead<TransferFunction>)
            UpgradeLight(d, transfer);
    }
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Light)

void Light::Reset()
{
    Super::Reset();
    // Other holders of the record keep their values; the reset hits this light's copy.
    UnshareData();
    m_SharedData->Reset();
    m_SharedData->m_BakingOutput = LightBakingOutput();
    // A flare already showing isn't removed here; the next UpdateFlare finds no flare object and
    // deletes its handle.
    m_Flare = 0;
}

void Light::CheckConsistency()
{
    Super::CheckConsistency();
    UnshareData();
    // Loading checks before the first awake: the record must already name the light its messages
    // are about.
    m_SharedData->instanceID = GetInstanceID();
    m_SharedData->CheckConsistency();
}

// Writes to the record without unsharing it, so callers do that first. Without a game object or
// transform the previous matrices stay.
void Light::CopyTransform()
{
    GameObject* go = GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
    if (transform != nullptr)
        m_SharedData->SetTransform(transform->GetLocalToWorldMatrix(), transform->GetWorldToLocalMatrix());
}

void Light::Precalc()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    // Without graphics settings the intensity is treated as not linear.
    Precalc(settings != nullptr && settings->GetLightsUseLinearIntensity());
}

void Light::Precalc(bool linearIntensity)
{
    UnshareData();
    SharedLightData& d = *m_SharedData;
    // The ID must resolve to a live texture: a missing object or one of another type counts as no
    // cookie, even though the ID stays set.
    const Texture* cookie = d.m_Cookie != 0
        ? dynamic_ludex_cast<Texture>(Object::IDToPointerThreadSafe(d.m_Cookie, false))
        : nullptr;
    d.hasCookie = cookie != nullptr;
    // Comes after hasCookie is set, so the binding is updated with the cookie's current state in
    // the record.
    d.UpdateCookieBinding();
    d.Precalc(linearIntensity);
    // Halo and flare come last because their colour is taken from the record just computed.
    UpdateHalo();
    UpdateFlare();
}

void Light::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    UnshareData();
    m_SharedData->instanceID = GetInstanceID();
    GameObject* go = GetGameObjectPtr();
    // An inactive or disabled light skips the matrices here; AddToManager copies them when the
    // light is added.
    if ((awakeMode & 1) == 0 && GetEnabled() && go != nullptr && go->IsActive())
        CopyTransform();
    Precalc();
    // Told last, when the derived values are already up to date.
    GetLightManager().LightChanged(*this);
}

void Light::AddToManager()
{
    UnshareData();
    // The matrices go in before the record's Precalc, which derives its values from the record.
    // This is the record's own method, so the cookie isn't looked up again.
    CopyTransform();
    m_SharedData->Precalc();
    // Guards against a second entry when the light is already registered.
    if (!GetLightManager().IsRegistered(*this))
        GetLightManager().AddLight(*this);
    UpdateHalo();
    UpdateFlare();
}

void Light::RemoveFromManager()
{
    if (GetLightManager().IsRegistered(*this))
        GetLightManager().RemoveLight(*this);
    RemoveHaloAndFlare();
}

// Can be called repeatedly: a halo handle of 0 and a flare handle of -1 mean none, while flare
// handle 0 is a real one. When a manager is already gone, its handle is just forgotten.
void Light::RemoveHaloAndFlare()
{
    if (m_HaloHandle != 0)
        if (HaloManager* halos = GetHaloManagerPtr())
            halos->DeleteHalo(m_HaloHandle);
    m_HaloHandle = 0;
    if (m_FlareHandle >= 0)
        if (FlareManager* flares = GetFlareManagerPtr())
            flares->DeleteFlare(m_FlareHandle);
    m_FlareHandle = -1;
}

bool Light::IsActiveAndEnabled() const
{
    const GameObject* go = GetGameObjectPtr();
    return GetEnabled() && go != nullptr && go->IsActive();
}

// Brings the halo in line with the light's state: removes it when it isn't wanted, creates it on
// first need, then passes on size, colour and layer.
void Light::UpdateHalo()
{
    HaloManager* halos = GetHaloManagerPtr();
    if (halos == nullptr || !m_SharedData->m_DrawHalo || !IsActiveAndEnabled())
    {
        if (halos != nullptr && m_HaloHandle != 0)
            halos->DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
        return;
    }
    if (m_HaloHandle == 0)
        m_HaloHandle = halos->AddHalo(1);
    // No halo was given out; the handle stays 0, so the next update tries again.
    if (m_HaloHandle == 0)
        return;
    const RenderSettings* settings = GetRenderSettingsPtr();
    float strength = settings != nullptr ? settings->m_HaloStrength : 0.5f;
    const SharedLightData& d = *m_SharedData;
    // Area lights are sized by their longer side, others by range. With strength 0.5, a range of
    // 10 gives size 5 and a 2 by 4 rectangle gives size 2.
    const float reach = d.m_Type == kLightRectangle || d.m_Type == kLightDisc
        ? std::max(d.m_AreaSize.x, d.m_AreaSize.y)
        : d.m_Range;
    // Taken before the strength is gamma-encoded below; the encoding is for the colour and must
    // not alter the size.
    const float size = reach * strength;
    ColorRGBAf color = ShaderColorInGammaSpace(d);
    if (GetActiveColorSpace() == kColorSpaceLinear)
        strength = LinearToGammaSpace(strength);
    color = ColorRGBAf(color.r * strength, color.g * strength, color.b * strength, color.a * strength);
    GameObject& go = GetGameObject();
    // The layer becomes a one-bit mask: layer 5 gives 32. The & 31 keeps the shift within the
    // integer's width.
    halos->UpdateHalo(m_HaloHandle, go.QueryTransform(), color.ToColorRGBA32(), int32_t(1u << (go.GetLayer() & 31)),
        size);
}

void Light::UpdateFlare()
{
    FlareManager* flares = GetFlareManagerPtr();
    // A zero ID, a missing object or one that isn't a flare gives null, which removes the flare
    // below.
    Flare* flare = m_Flare != 0 ? dynamic_ludex_cast<Flare>(Object::IDToPointerThreadSafe(m_Flare, false)) : nullptr;
    if (flares == nullptr || flare == nullptr || !IsActiveAndEnabled())
    {
        if (flares != nullptr && m_FlareHandle >= 0)
            flares->DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
        return;
    }
    // Done before the record is read for the update, so pending transform changes are taken in
    // first.
    UpdateTransformIfChanged();
    if (m_FlareHandle < 0)
        m_FlareHandle = flares->AddFlare(1);
    // Without render settings, strength 1 and fade speed 3 are used.
    const RenderSettings* settings = GetRenderSettingsPtr();
    GameObject& go = GetGameObject();
    flares->UpdateFlare(m_FlareHandle, flare, go.QueryTransform(), m_SharedData->m_Type == kLightDirectional,
        ShaderColorInGammaSpace(*m_SharedData), int32_t(1u << (go.GetLayer() & 31)), 6,
        settings != nullptr ? settings->m_FlareStrength : 1.0f,
        settings != nullptr ? settings->m_FlareFadeSpeed : 3.0f);
}

// Selector 1 updates halos alone, 2 flares alone, and other values both.
void UpdateAllLightHalosAndFlares(int selector)
{
    for (const LightManager::Entry& entry : GetLightManager().GetLights())
    {
        // Entries can lack a component; those have no halo or flare to update.
        if (entry.component == nullptr)
            continue;
        if (selector != 2)
            entry.component->UpdateHalo();
        if (selector != 1)
            entry.component->UpdateFlare();
    }
}

void Light::SetFlare(int32_t flareInstanceID)
{
    // The flare is kept on the component and not in the record, so nothing is unshared and the
    // manager isn't notified. An ID of 0 takes the flare away.
    m_Flare = flareInstanceID;
    UpdateFlare();
}

void Light::TransformChanged()
{
    // Unshare, copy, then derive: CopyTransform needs a private record, and Precalc needs the new
    // matrices.
    UnshareData();
    CopyTransform();
    m_SharedData->Precalc();
}

void Light::UpdateTransformIfChanged()
{
    LightManager& manager = GetLightManager();
    // The manager's update takes no light, so it isn't limited to this one; the test avoids it
    // when this light hasn't moved.
    if (!manager.IsTransformUnchanged(*this))
        manager.UpdateChangedTransforms();
}

void Light::SetColor(const ColorRGBAf& color)
{
    GetWritableData().m_Color = color;
    LightChanged();
    // Besides the derived colour, this refreshes the halo and flare, which are tinted with it.
    Precalc();
}

void Light::SetIntensity(float value)
{
    // Written as a greater-than test so that NaN, which fails it, becomes 0 just as negative
    // values do.
    GetWritableData().m_Intensity = value > 0.0f ? value : 0.0f;
    LightChanged();
    Precalc();
}

void Light::SetShadowStrength(float value)
{
    // NaN is caught first, as min and max don't handle it reliably; it becomes 1. Since NaN
    // differs from everything, it also triggers the warning below, as 1.5 does, while 0.3 passes
    // silently.
    const float clamped = std::isnan(value) ? 1.0f : std::min(std::max(value, 0.0f), 1.0f);
    if (clamped != value)
        LUDEX_LOG_WARNING_OBJECT(GetInstanceID(), "Shadow strength %f was clamped to 0..1 range.", double(value));
    GetWritableData().m_Shadows.m_Strength = clamped;
    LightChanged();
}

ColorRGBAf Light::GetFinalColor(bool linearIntensity)
{
    // The result is stored in the record, hence the private copy even though this looks like a
    // getter. It stays there, computed with the caller's flag, until the final colour is computed
    // again.
    GetWritableData().ComputeFinalColor(linearIntensity);
    return m_SharedData->finalColor;
}

void Light::LightChanged()
{
    GetLightManager().LightChanged(*this);
}
