/*
 * Keeps a scene's fog, ambient, halo, flare and reflection settings and pushes them into state
 * shared by all rendering: the global shader properties and keywords, and the device's built-in
 * shader values. ApplyRenderSettings is the main entry, reached on load and when the active scene
 * changes, and it acts only for the settings object that is currently active. It derives the final
 * ambient probe and the indirect specular colour from the serialized fields. ApplyFog, ApplyColors
 * and SetupAmbient write to the device and skip that when there is none.
 */
#include "Runtime/Camera/RenderSettings.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/CameraSerialize.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/SphericalHarmonicsProjection.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SettingsFieldTypes.h"
#include "Runtime/Serialize/TransferFunctions/MathTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"

// The built-in textures need the graphics device: made at the second class initialisation, which
// runs once graphics have started.
LUDEX_IMPLEMENT_CLASS_FULL(RenderSettings, LevelGameManager, 104, "", &ProduceObjectOfType<RenderSettings>, false,
    false, &RenderSettings::InitializeClass, &GenerateBuiltinTextures, &RenderSettings::CleanupClass)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)

namespace
{
    // Positions in the shared keyword set. They must stay consecutive and in the order of the fog
    // modes, because ApplyFog adds the mode's offset to the first one.
    enum FogKeyword
    {
        kKeywordFogLinear = 17,
        kKeywordFogExp = 18,
        kKeywordFogExp2 = 19,
    };

    // Both stay null until set from outside, and each use checks for that.
    SetDefaultReflectionHook s_DefaultReflectionHook = nullptr;
    BuiltinTextureLookup s_BuiltinTextureLookup = nullptr;

    int32_t FindBuiltinTexture(const char* name, bool load)
    {
        // Without a lookup the answer is 0, the ID that means no object.
        return s_BuiltinTextureLookup != nullptr ? s_BuiltinTextureLookup(name, load) : 0;
    }

    // Lets a plain instance ID be serialized as a typed object reference. The struct holds a
    // reference to the ID, so reading writes straight into the settings field. The type name is a
    // template argument, which is why the names below are constexpr arrays and not string
    // literals.
    template<const char* kTypeName>
    struct SettingsObjectRef
    {
        int32_t& instanceID;
        static const char* GetTypeString() { return kTypeName; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(instanceID, TypeOf<Object>());
        }
    };
    constexpr char kMaterialRef[] = "PPtr<Material>";
    constexpr char kTexture2DRef[] = "PPtr<Texture2D>";
    constexpr char kCubemapRef[] = "PPtr<Cubemap>";
    constexpr char kLightRef[] = "PPtr<Light>";

    template<const char* kTypeName, class TransferFunction>
    void TransferRef(TransferFunction& transfer, int32_t& instanceID, const char* name)
    {
        SettingsObjectRef<kTypeName> ref{instanceID};
        transfer.Transfer(ref, name);
    }

    template<class TransferFunction>
    void TransferColor(TransferFunction& transfer, ColorRGBAf& color, const char* name)
    {
        ColorRGBAField field{color};
        transfer.Transfer(field, name);
    }

    bool IsLinear()
    {
        return GetActiveColorSpace() == kColorSpaceLinear;
    }

    // r, g and b to linear space in the linear colour space; alpha kept.
    Vector4f ToActiveSpace(const ColorRGBAf& c)
    {
        if (!IsLinear())
            return Vector4f(c.r, c.g, c.b, c.a);
        return Vector4f(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
    }

    // Converts whatever the active colour space is, unlike ToActiveSpace: the ambient probe is
    // always built from linear colours.
    ColorRGBAf ToLinear(const ColorRGBAf& c)
    {
        return ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
    }

    // Alpha is scaled along with the colour.
    ColorRGBAf ScaledSettingsColor(const ColorRGBAf& c, float k)
    {
        return ColorRGBAf(c.r * k, c.g * k, c.b * k, c.a * k);
    }

    void SetBuiltinVector(BuiltinShaderParamValues& builtins, const char* name, const Vector4f& value)
    {
        int index = -1;
        // A name that is not a built-in vector is skipped silently.
        if (FindBuiltinVector(name, &index))
            builtins.SetVectorParam(index, value);
    }

    void SetFogColorBuiltin(BuiltinShaderParamValues& builtins, const ColorRGBAf& color)
    {
        SetBuiltinVector(builtins, "ludex_FogColor", ToActiveSpace(color));
    }

    void SetGlobalTexture(const char* name, const Texture* texture)
    {
        // A null texture leaves the earlier binding in place.
        if (texture != nullptr)
            GetGlobalPassContext().properties.SetTextureWithId(FastPropertyName(name).index, texture->GetTextureID(),
                texture->GetDimension());
    }

    // The nearest power of two (half-way rounds up), within the reflection resolutions.
    int32_t RoundReflectionResolution(int32_t value)
    {
        // For 100, p becomes 128 and half 64; the distances are 36 and 28, so the result is 128,
        // while 90 (26 against 38) gives 64. The halfway value 96 goes up to 128. The loop stops
        // at 0x80000000 because one more shift would give 0 and never end. Zero ends up at 16 and
        // 5000, first rounded to 4096, at 2048.
        const uint32_t v = uint32_t(value);
        uint32_t p = 1;
        while (p < v && p != 0x80000000u)
            p <<= 1;
        const uint32_t half = p / 2;
        const uint32_t rounded = (v - half) < (p - v) ? half : p;
        return std::min(std::max(int32_t(rounded), int32_t(16)), int32_t(2048));
    }

    template<class T>
    T* Resolve(int32_t instanceID)
    {
        return instanceID != 0 ? dynamic_ludex_cast<T>(Object::IDToPointerThreadSafe(instanceID, false)) : nullptr;
    }

    // Data of older versions, after every field was read.
    void UpgradeRenderSettings(RenderSettings& s, SafeBinaryRead& transfer)
    {
        // This data has a single ambient colour under another name; it fills sky, equator and
        // ground alike, and the mode becomes flat.
        if (transfer.IsOldVersion(1))
        {
            TransferColor(transfer, s.m_AmbientSkyColor, "m_AmbientLight");
            s.m_AmbientEquatorColor = s.m_AmbientSkyColor;
            s.m_AmbientGroundColor = s.m_AmbientSkyColor;
            s.m_AmbientMode = kAmbientFlat;
        }
        if (transfer.IsOldVersion(4) && s.m_AmbientMode == kAmbientFlat)
            s.m_AmbientSkyColor = s.m_AmbientEquatorColor;
        if (transfer.IsOldVersion(5))
        {
            // Ambient intensity is converted only in the linear colour space and outside
            // three-colour mode, reflection intensity in either space.
            if (s.m_AmbientMode != kAmbientThreeColor && IsLinear())
                s.m_AmbientIntensity = LinearToGammaSpace(s.m_AmbientIntensity);
            s.m_ReflectionIntensity = LinearToGammaSpace(s.m_ReflectionIntensity);
        }
        if (transfer.IsOldVersion(6))
        {
            // The intensity is folded into the colours: a sky value of 0.2 with an intensity of
            // 1.5 becomes 0.3.
            s.m_AmbientSkyColor = ScaledSettingsColor(s.m_AmbientSkyColor, s.m_AmbientIntensity);
            s.m_AmbientEquatorColor = ScaledSettingsColor(s.m_AmbientEquatorColor, s.m_AmbientIntensity);
            s.m_AmbientGroundColor = ScaledSettingsColor(s.m_AmbientGroundColor, s.m_AmbientIntensity);
        }
        if (transfer.IsOldVersion(7))
            TransferColor(transfer, s.m_SubtractiveShadowColor, "m_MixedShadowColor");
        if (transfer.IsOldVersion(8))
            s.m_UseRadianceAmbientProbe = false;
    }

    void ApplyActiveRenderSettings(LudexScene*, LudexScene*)
    {
        // The scenes passed in are ignored; the settings are looked up again through the manager
        // context.
        if (RenderSettings* settings = GetRenderSettingsPtr())
            settings->ApplyRenderSettings();
    }
}

RenderSettings::RenderSettings(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode)
{
    // Reset does not touch the probes, so they are cleared here.
    m_AmbientProbe.SetZero();
    m_FinalAmbientProbe.SetZero();
    Reset();
}

void RenderSettings::InitializeClass()
{
    GlobalCallbacks::Get().activeSceneChanged.Register(&ApplyActiveRenderSettings);
    LightProbeProxyVolumeManager::Initialize();
    ReflectionProbes::Initialize();
}

void RenderSettings::CleanupClass()
{
    // Undoes InitializeClass step by step and also drops the textures made by the second class
    // initialisation.
    GlobalCallbacks::Get().activeSceneChanged.Unregister(&ApplyActiveRenderSettings);
    LightProbeProxyVolumeManager::Cleanup();
    ReflectionProbes::Cleanup();
    ClearBuiltinTextures();
}

// One function serves reading and writing, so the order of the calls is the order of the fields in
// the data. Moving, adding or renaming a field changes the format and needs a new version number
// together with a step in UpgradeRenderSettings.
template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(9);
    TransferCameraBool(transfer, m_Fog, "m_Fog");
    transfer.Align();
    TransferColor(transfer, m_FogColor, "m_FogColor");
    transfer.Transfer(m_FogMode, "m_FogMode");
    transfer.Transfer(m_FogDensity, "m_FogDensity");
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart");
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd");
    TransferColor(transfer, m_AmbientSkyColor, "m_AmbientSkyColor");
    TransferColor(transfer, m_AmbientEquatorColor, "m_AmbientEquatorColor");
    TransferColor(transfer, m_AmbientGroundColor, "m_AmbientGroundColor");
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    TransferColor(transfer, m_SubtractiveShadowColor, "m_SubtractiveShadowColor");
    TransferRef<kMaterialRef>(transfer, m_SkyboxMaterial, "m_SkyboxMaterial");
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    TransferRef<kTexture2DRef>(transfer, m_HaloTexture, "m_HaloTexture");
    TransferRef<kTexture2DRef>(transfer, m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    TransferRef<kCubemapRef>(transfer, m_CustomReflection, "m_CustomReflection");
    transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
    TransferRef<kCubemapRef>(transfer, m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection");
    TransferRef<kLightRef>(transfer, m_Sun, "m_Sun");
    TransferColor(transfer, m_IndirectSpecularColor, "m_IndirectSpecularColor");
    TransferCameraBool(transfer, m_UseRadianceAmbientProbe, "m_UseRadianceAmbientProbe");
    // The upgrade needs this reader's knowledge of the data's version. It comes last because it
    // overwrites fields that were just read.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        UpgradeRenderSettings(*this, transfer);
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(RenderSettings)

void RenderSettings::Reset()
{
    Super::Reset();
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientSkybox;
    m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f);
    m_UseRadianceAmbientProbe = false;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = kFogExp2;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
    // The built-in soft cookie when the built-in resources have it; no message here.
    m_SpotCookie = FindBuiltinTexture("Soft.psd", false);
    m_HaloTexture = 0;
    m_ReflectionIntensity = 1.0f;
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_CustomReflection = 0;
    // The same value UpdateIndirectSpecularColor gives when there is no skybox.
    m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_FogDensity = std::min(std::max(m_FogDensity, 0.0f), 1.0f);
    m_HaloStrength = std::min(std::max(m_HaloStrength, 0.0f), 1.0f);
    m_DefaultReflectionResolution = RoundReflectionResolution(m_DefaultReflectionResolution);
    // Keeps the end at least 0.01 beyond the start: start 50 with end 20 becomes 50.01. ApplyFog
    // divides by this difference.
    if (m_LinearFogEnd < m_LinearFogStart + 0.01f)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_ReflectionBounces = std::min(std::max(m_ReflectionBounces, int32_t(1)), int32_t(5));
}

void RenderSettings::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // Settings of a scene that is not active are loaded without changing what is being rendered.
    if (awakeMode == 0 && GetRenderSettingsPtr() == this)
        ApplyRenderSettings();
}

Material* RenderSettings::GetSkyboxMaterial() const
{
    return m_SkyboxMaterial != 0
        ? dynamic_ludex_cast<Material>(Object::IDToPointerThreadSafe(m_SkyboxMaterial, false))
        : nullptr;
}

void RenderSettings::SetSkyboxMaterial(Material* material)
{
    // Only the reference is stored. The final ambient probe and the indirect specular colour
    // depend on a skybox being present and keep their values until they are updated again.
    m_SkyboxMaterial = material != nullptr ? material->GetInstanceID() : 0;
}

Texture2D* RenderSettings::GetSpotCookie() const
{
    return Resolve<Texture2D>(m_SpotCookie);
}

void RenderSettings::ApplyRenderSettings()
{
    // The state written below is global, so an inactive settings object must not overwrite it.
    if (GetRenderSettingsPtr() != this)
        return;
    SetGlobalTexture("_LightTextureB0", GetAttenuationTexture());
    SetGlobalTexture("_LightTexture0", GetWhiteTexture());
    SetGlobalTexture("_ShadowMapTexture", GetWhiteTexture());
    ShaderPropertySheet& globals = GetGlobalPassContext().properties;
    // Starting values for the per-light and lightmap properties, with a black light colour, so
    // that shaders read something defined before a light sets them.
    globals.SetFloat(FastPropertyName("_LightAsQuad").index, 0.0f);
    globals.SetVector(FastPropertyName("_LightPos").index, Vector4f(0, 0, 0, 1));
    globals.SetVector(FastPropertyName("_LightDir").index, Vector4f(0, 0, 1, 0));
    globals.SetVector(FastPropertyName("_LightColor").index, Vector4f(0, 0, 0, 0));
    globals.SetVector(FastPropertyName("ludex_Lightmap_HDR").index, Vector4f(0, 0, 0, 0));
    globals.SetVector(FastPropertyName("ludex_DynamicLightmap_HDR").index, Vector4f(0, 0, 0, 0));
    // The cookie may be unset or its object gone. Unlike Reset, this lookup asks for the texture
    // to be loaded, and the ID found replaces the stored one.
    if (Resolve<Object>(m_SpotCookie) == nullptr)
        m_SpotCookie = FindBuiltinTexture("Soft.psd", true);
    UpdateFinalAmbientProbe();
    ApplyFog();
    Texture2D* halo = Resolve<Texture2D>(m_HaloTexture);
    // Without a halo texture of its own the scene uses the generated one.
    SetGlobalTexture("_HaloFalloff", halo != nullptr ? halo : GetHaloTexture());
    // New halo and flare strengths and fade speed take effect.
    UpdateAllLightHalosAndFlares(0);
    // Mode 0 takes the reflection generated from the skybox, any other mode the custom cubemap.
    if (s_DefaultReflectionHook != nullptr)
        s_DefaultReflectionHook(m_DefaultReflectionMode == 0 ? m_GeneratedSkyboxReflection : m_CustomReflection,
            m_ReflectionIntensity);
    // Only stores the colour; SetupAmbient sends it to the device.
    UpdateIndirectSpecularColor();
}

// Picks one source by mode: the stored probe scaled by intensity for a skybox, the stored probe as
// it is for custom, otherwise the ambient colours. Skybox mode without a skybox material falls
// through to the flat sky colour.
void RenderSettings::UpdateFinalAmbientProbe()
{
    SphericalHarmonicsL2& sh = m_FinalAmbientProbe;
    const bool sky = GetSkyboxMaterial() != nullptr;
    if (m_AmbientMode == kAmbientSkybox && sky)
    {
        sh.SetZero();
        // The intensity is stored as a gamma value and the probe is linear, hence the conversion;
        // 1 stays 1.
        sh.AddWeighted(m_AmbientProbe, GammaToLinearSpace(m_AmbientIntensity));
        return;
    }
    if (m_AmbientMode == kAmbientCustom)
    {
        sh = m_AmbientProbe;
        return;
    }
    const ColorRGBAf skyColor = ToLinear(m_AmbientSkyColor);
    const ColorRGBAf equator = ToLinear(m_AmbientEquatorColor);
    const ColorRGBAf ground = ToLinear(m_AmbientGroundColor);
    sh.SetZero();
    if (m_AmbientMode == kAmbientFlat || m_AmbientMode == kAmbientSkybox)
    {
        sh.AddAmbient(skyColor);
        return;
    }
    if (m_UseRadianceAmbientProbe)
    {
        // The equator colour is the base and the lights from above and below add only the
        // difference to it. Sky 0.5, equator 0.3 and ground 0.1 give +0.2 from above and -0.2 from
        // below.
        sh.AddAmbient(equator);
        sh.AddDirectionalLight(Vector3f(0, 1, 0), skyColor - equator);
        sh.AddDirectionalLight(Vector3f(0, -1, 0), ground - equator);
        return;
    }
    // Faces 2 and 3 are up and down; the four sides take the equator colour.
    const ColorRGBAf faces[6] = {equator, equator, skyColor, ground, equator, equator};
    AddColorCubeToSH(sh, faces);
}

void RenderSettings::ApplyFog() const
{
    // Mode 0 means no fog even when the flag is set.
    const bool active = m_Fog && m_FogMode != 0;
    // The keywords live in the shared pass context, not in the device: they follow the settings
    // also while no device is installed.
    ShaderKeywordSet& keywords = GetGlobalPassContext().keywords;
    // All three are cleared first, so at most one fog keyword is on afterwards. A mode two above
    // kFogLinear enables 17 + 2 = 19, kKeywordFogExp2.
    keywords.Disable(kKeywordFogLinear);
    keywords.Disable(kKeywordFogExp);
    keywords.Disable(kKeywordFogExp2);
    if (active && m_FogMode >= kFogLinear && m_FogMode <= kFogExp2)
        keywords.Enable(kKeywordFogLinear + (m_FogMode - kFogLinear));
    if (IsNullGfxDevice())
        return;
    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    const float s = m_LinearFogStart, e = m_LinearFogEnd, d = m_FogDensity;
    if (active)
    {
        // In linear mode the last two parameters are -1 / (end - start) and end / (end - start),
        // so distance * z + w falls from 1 at the start to 0 at the end. With 0 and 300, a
        // distance of 150 gives -0.5 + 1 = 0.5. A range too small to divide by gives zeros.
        const float k = m_FogMode == kFogLinear ? e - s : 0.0f;
        const float r = std::fabs(k) > 0.0001f ? 1.0f / k : 0.0f;
        SetBuiltinVector(builtins, "ludex_FogStart", Vector4f(s, s, s, s));
        SetBuiltinVector(builtins, "ludex_FogEnd", Vector4f(e, e, e, e));
        SetBuiltinVector(builtins, "ludex_FogDensity", Vector4f(d, d, d, d));
        SetBuiltinVector(builtins, "ludex_FogParams",
            m_FogMode == kFogLinear
                ? Vector4f(d * 1.2011224f, d * 1.442695f, -r, e * r)
                : Vector4f(d * 1.2011224f, d * 1.442695f, 0.0f, 0.0f));
    }
    else
    {
        // The off state is written out as well, or the values of the earlier fog would remain on
        // the device.
        SetBuiltinVector(builtins, "ludex_FogStart", Vector4f(10000, 10000, 10000, 10000));
        SetBuiltinVector(builtins, "ludex_FogEnd", Vector4f(20000, 20000, 20000, 20000));
        SetBuiltinVector(builtins, "ludex_FogDensity", Vector4f(0, 0, 0, 0));
        SetBuiltinVector(builtins, "ludex_FogParams", Vector4f(0, 0, 0, 0));
    }
    SetFogColorBuiltin(builtins, m_FogColor);
}

void RenderSettings::SetFogEnabled(bool enabled)
{
    m_Fog = enabled;
    ApplyFog();
}

// Sends the colours again without touching fog keywords, distances or density. The conversion
// reads the active colour space at the time of the call.
void RenderSettings::ApplyColors() const
{
    if (IsNullGfxDevice())
        return;
    SetupAmbient();
    SetFogColorBuiltin(GetGfxDevice().GetBuiltinParamValues(), m_FogColor);
}

void RenderSettings::SetupAmbient() const
{
    if (IsNullGfxDevice())
        return;
    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    const Vector4f sky = ToActiveSpace(m_AmbientSkyColor);
    SetBuiltinVector(builtins, "glstate_lightmodel_ambient",
        Vector4f(sky.x * 0.5f, sky.y * 0.5f, sky.z * 0.5f, sky.w * 0.5f));
    SetBuiltinVector(builtins, "ludex_AmbientSky", sky);
    SetBuiltinVector(builtins, "ludex_AmbientEquator", ToActiveSpace(m_AmbientEquatorColor));
    SetBuiltinVector(builtins, "ludex_AmbientGround", ToActiveSpace(m_AmbientGroundColor));
    const ColorRGBAf& specular = m_IndirectSpecularColor;
    // Passed on unconverted: UpdateIndirectSpecularColor has already put it in the active colour
    // space.
    SetBuiltinVector(builtins, "ludex_IndirectSpecColor", Vector4f(specular.r, specular.g, specular.b, specular.a));
    SetBuiltinVector(builtins, "ludex_ShadowColor", ToActiveSpace(m_SubtractiveShadowColor));
}

void RenderSettings::UpdateIndirectSpecularColor()
{
    if (GetSkyboxMaterial() == nullptr)
    {
        m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    float c[3];
    for (int k = 0; k < 3; ++k)
    {
        // Coefficient 0 is the constant part of the probe, the same in every direction. A
        // coefficient of 0.4 with a reflection intensity of 0.5 gives 0.2, which the gamma colour
        // space then converts. Alpha carries the intensity itself.
        c[k] = m_AmbientProbe.GetCoefficient(k, 0) * m_ReflectionIntensity;
        if (GetActiveColorSpace() == kColorSpaceGamma)
            c[k] = LinearToGammaSpace(c[k]);
    }
    m_IndirectSpecularColor = ColorRGBAf(c[0], c[1], c[2], m_ReflectionIntensity);
}

// A light assigned as the sun wins whatever its layer; the mask only filters the search for the
// brightest directional light.
Light* RenderSettings::GetSun(uint32_t layerMask) const
{
    if (Light* sun = Resolve<Light>(m_Sun))
        return sun;
    // The two arrays grow in step, so the index found among the records also names the light
    // component.
    dynamic_array<SharedLightData*> records(kMemTempAlloc);
    dynamic_array<Light*> lights(kMemTempAlloc);
    for (const LightManager::Entry& entry : GetLightManager().GetLights())
    {
        Light* light = entry.component;
        GameObject* go = light != nullptr ? light->GetGameObjectPtr() : nullptr;
        // Layer 3 passes when bit 3 of the mask, value 8, is set.
        if (go == nullptr || entry.light->m_Type != kLightDirectional || (layerMask & (1u << go->GetLayer())) == 0)
            continue;
        records.push_back(entry.light);
        lights.push_back(light);
    }
    const int32_t best = FindBrightestDirectionalLight(records.data(), int32_t(records.size()));
    // A negative index, as when no light qualified, gives null.
    return best >= 0 ? lights[size_t(best)] : nullptr;
}

RenderSettings* GetRenderSettingsPtr()
{
    return dynamic_ludex_cast<RenderSettings>(GetManagerFromContext(kRenderSettings));
}

float ComputeExp2FogAmount(float a, float b)
{
    // Depends only on the product: 0.01 and 100 give x = 1 and an amount of 1 - 1/e, about 0.632.
    // A product of 0 gives 0, and the amount approaches 1 as the product grows.
    const float x = a * b;
    return 1.0f - std::exp(-(x * x));
}

void SetRenderSettingsBuiltinTextureLookup(BuiltinTextureLookup lookup)
{
    // Settings constructed earlier got 0 for their cookie and find it only at their next
    // ApplyRenderSettings.
    s_BuiltinTextureLookup = lookup;
}

void SetRenderSettingsDefaultReflectionHook(SetDefaultReflectionHook hook)
{
    // Setting the hook does not call it; it first hears of the reflection at the next
    // ApplyRenderSettings.
    s_DefaultReflectionHook = hook;
}
