/*
 * Creates, copies, validates and frees the reference-counted light record, and derives from its
 * settings the values that rendering reads. Raw settings go in first. CheckConsistency forces them
 * into range, and Precalc then turns them into the final colour, the spot factors, the bounding
 * radius and the shader data. The cookie binding is filled by a separate call. Setters don't look
 * at the reference count, so a caller that shares the record has to take a copy before writing.
 */
#include "Runtime/Camera/SharedLightData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightUtil.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureDataExtraction.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

namespace
{
    constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

    // The upper limit is applied last and would win if the limits crossed, so callers pass low <=
    // high.
    float ClampLightValue(float value, float low, float high)
    {
        return std::min(std::max(value, low), high);
    }

    float NotNegativeLightValue(float value)
    {
        return value < 0.0f ? 0.0f : value;
    }
}

// Slots 0-3 hold the position (0,0,0,1), 4-7 the direction (0,0,1,1) and 8-11 the colour
// (0,0,0,1).
void InitShaderLightData(float data[kShaderLightDataSize])
{
    static const float kInitial[kShaderLightDataSize] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0};
    std::memcpy(data, kInitial, sizeof(kInitial));
    // The type is stored as the bits of an integer, not as a float value: the slot holds the bit
    // pattern of 1, not 1.0f. Readers must copy the bits back out; a float-to-int conversion would
    // give 0.
    const int32_t type = kLightDirectional;
    std::memcpy(&data[kShaderLightType], &type, sizeof(type));
}

// The new record starts with one reference, which belongs to the creator. The member defaults are
// in place before the body runs, so the spot factors come from the default 30 degrees.
SharedLightData::SharedLightData(MemLabelId owner) : label(owner), refCount(1), renderList(owner, kRenderingEventsLight)
{
    InitShaderLightData(shaderLightData);
    const double halfAngle = double(m_SpotAngle) * 0.5 * kDegToRad;
    spotCotangent = float(std::cos(halfAngle) / std::sin(halfAngle));
    spotSecant = float(1.0 / std::cos(halfAngle));
}

// Sets what CopySettingsFrom leaves out: the label, a fresh count of one, the instance ID and the
// event list, which is taken over through the share constructor.
SharedLightData::SharedLightData(const SharedLightData& source, CopyTag)
    : label(source.label)
    , refCount(1)
    , instanceID(source.instanceID)
    , renderList(source.renderList, RenderingEvents::ShareTag())
{
    CopySettingsFrom(source);
}

// A field added to the record must be added here as well, or copies silently keep its default.
// Derived values are copied too, so a copy matches its source without another Precalc. The event
// list of the target stays as it was.
void SharedLightData::CopySettingsFrom(const SharedLightData& source)
{
    m_Color = source.m_Color;
    m_CullingMask = source.m_CullingMask;
    m_RenderingLayerMask = source.m_RenderingLayerMask;
    m_Type = source.m_Type;
    m_Intensity = source.m_Intensity;
    m_Range = source.m_Range;
    m_AreaSize = source.m_AreaSize;
    m_SpotAngle = source.m_SpotAngle;
    m_InnerSpotAngle = source.m_InnerSpotAngle;
    m_CookieSize = source.m_CookieSize;
    spotCotangent = source.spotCotangent;
    spotSecant = source.spotSecant;
    m_RenderMode = source.m_RenderMode;
    m_BakingOutput = source.m_BakingOutput;
    m_Lightmapping = source.m_Lightmapping;
    m_LightShadowCasterMode = source.m_LightShadowCasterMode;
    hasCookie = source.hasCookie;
    m_DrawHalo = source.m_DrawHalo;
    m_Cookie = source.m_Cookie;
    cookieBinding = source.cookieBinding;
    m_ColorTemperature = source.m_ColorTemperature;
    m_UseColorTemperature = source.m_UseColorTemperature;
    m_Shadows = source.m_Shadows;
    hasLayerShadowCullDistances = source.hasLayerShadowCullDistances;
    shadowCasterCullCallback = source.shadowCasterCullCallback;
    shadowCasterCullUserData = source.shadowCasterCullUserData;
    finalColor = source.finalColor;
    boundingRadius = source.boundingRadius;
    localToWorld = source.localToWorld;
    worldToLocal = source.worldToLocal;
    m_BoundingSphereOverride = source.m_BoundingSphereOverride;
    // Kept on in a copy-on-write copy too: the switch is a stored light setting, and clearing it would
    // drop it from the light whenever a render job happens to hold the old record during a write.
    m_UseBoundingSphereOverride = source.m_UseBoundingSphereOverride;
    m_BounceIntensity = source.m_BounceIntensity;
    sharedByte = source.sharedByte;
    std::memcpy(layerShadowCullDistances, source.layerShadowCullDistances, sizeof(layerShadowCullDistances));
    std::memcpy(shaderLightData, source.shaderLightData, sizeof(shaderLightData));
}

SharedLightData* SharedLightData::Create(MemLabelId owner)
{
    return LUDEX_NEW(SharedLightData, owner)(owner);
}

SharedLightData* SharedLightData::CreateCopy(const SharedLightData& source)
{
    return LUDEX_NEW(SharedLightData, source.label)(source, CopyTag());
}

void SharedLightData::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes what other holders did before their own release visible
    // before the delete. A caller must not touch the record after releasing it.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        SharedLightData* self = this;
        LUDEX_DELETE(self, label);
    }
}

float SharedLightData::DefaultInnerSpotAngle(float spotAngle)
{
    const double half = double(spotAngle) * 0.5 * kDegToRad;
    return float(2.0 * std::atan(0.71875 * std::tan(half)) / kDegToRad);
}

// Leaves the transform, the baking output, the caster callback and the event list alone. The
// shader data and the cookie binding are not rebuilt here either; Precalc and UpdateCookieBinding
// do that.
void SharedLightData::Reset()
{
    m_Shadows.Reset();
    SetLayerShadowCullDistances(nullptr);
    m_Color = ColorRGBAf(1, 1, 1, 1);
    m_Type = kLightPoint;
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_AreaSize = Vector2f(1, 1);
    m_SpotAngle = 30.0f;
    m_InnerSpotAngle = DefaultInnerSpotAngle(30.0f);
    m_CookieSize = 10.0f;
    // Cotangent and secant of 15 degrees, half the spot angle set above; the three values must
    // change together.
    spotCotangent = 3.7320508f;
    spotSecant = 1.0352762f;
    m_RenderMode = 0;
    m_Lightmapping = 4;
    m_LightShadowCasterMode = 0;
    m_Cookie = 0;
    hasCookie = false;
    m_DrawHalo = false;
    m_CullingMask = ~0u;
    m_ColorTemperature = 6570.0f;
    m_UseColorTemperature = false;
    finalColor = ColorRGBAf(1, 1, 1, 1);
    m_UseBoundingSphereOverride = false;
    m_BoundingSphereOverride = Vector4f(0, 0, 0, 0);
    m_RenderingLayerMask = 1;
    m_BounceIntensity = 1.0f;
    // Comes last so that it works from the values just set.
    LightUtil::ComputeBoundingRadius(*this);
}

// The two rules differ in whether intensity is applied after or before the gamma conversion. With
// a channel of 0.5 and intensity 2, the linear rule gives about 0.21 * 2 = 0.43, the other
// converts 1.0 and gives 1. Colour temperature counts only under the linear rule, and alpha is
// never gamma converted.
void SharedLightData::ComputeFinalColor(bool linearIntensity)
{
    const ColorRGBAf& c = m_Color;
    const float k = m_Intensity;
    if (linearIntensity)
    {
        const ColorRGBAf t = m_UseColorTemperature
            ? CorrelatedColorTemperatureToRGB(m_ColorTemperature)
            : ColorRGBAf(1, 1, 1, 1);
        finalColor = ColorRGBAf(GammaToLinearSpace(c.r) * k * t.r, GammaToLinearSpace(c.g) * k * t.g,
            GammaToLinearSpace(c.b) * k * t.b, c.a * k * t.a);
    }
    else
    {
        finalColor = ColorRGBAf(GammaToLinearSpace(k * c.r), GammaToLinearSpace(k * c.g), GammaToLinearSpace(k * c.b),
            k * c.a);
    }
}

void SharedLightData::Precalc()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    // Without graphics settings the intensity is applied before the conversion.
    Precalc(settings != nullptr && settings->GetLightsUseLinearIntensity());
}

void SharedLightData::Precalc(bool linearIntensity)
{
    ComputeFinalColor(linearIntensity);
    // Relies on the 1 to 179 degree range that CheckConsistency enforces: at 0 the sine below
    // would be zero, and near 180 the cosine almost zero.
    const double halfAngle = double(m_SpotAngle) * 0.5 * kDegToRad;
    spotCotangent = float(std::cos(halfAngle) / std::sin(halfAngle));
    spotSecant = float(1.0 / std::cos(halfAngle));
    // The radius first: an area light's shader range is its radius, which must not be last change's.
    LightUtil::ComputeBoundingRadius(*this);
    LightUtil::ComputeShaderLightData(*this);
}

void SharedLightData::CheckConsistency()
{
    // An ID that yields no texture skips these checks and is kept.
    if (const Texture* cookie = dynamic_ludex_cast<Texture>(
            m_Cookie != 0 ? Object::IDToPointerThreadSafe(m_Cookie, false) : nullptr))
    {
        const bool cube = cookie->GetDimension() == kTexDimCUBE;
        // One comparison catches both mismatches: a point light whose cookie is not a cube map,
        // and any other light whose cookie is one.
        if ((m_Type == kLightPoint) != cube)
            m_Cookie = 0;
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            LUDEX_LOG_ERROR_OBJECT(instanceID, "Spotlight cookies must be square (width and height must be equal)");
            m_Cookie = 0;
        }
    }
    // Depends on spot and disc being the lowest and highest enum values; a type of 7 becomes disc.
    m_Type = std::min(std::max(m_Type, int32_t(kLightSpot)), int32_t(kLightDisc));
    if (m_Lightmapping != 1 && m_Lightmapping != 2 && m_Lightmapping != 4)
        m_Lightmapping = 4;
    // Runs after the type clamp, so a type clamped to disc is also forced to baked.
    if (m_Type == kLightDisc)
        m_Lightmapping = 2;
    m_Range = NotNegativeLightValue(m_Range);
    m_Intensity = NotNegativeLightValue(m_Intensity);
    m_AreaSize = Vector2f(NotNegativeLightValue(m_AreaSize.x), NotNegativeLightValue(m_AreaSize.y));
    m_CookieSize = NotNegativeLightValue(m_CookieSize);
    m_BounceIntensity = NotNegativeLightValue(m_BounceIntensity);
    m_SpotAngle = ClampLightValue(m_SpotAngle, 1.0f, 179.0f);
    // Needs the outer angle already clamped: angles of 200 and 190 both end at 179.
    m_InnerSpotAngle = NotNegativeLightValue(std::min(m_InnerSpotAngle, m_SpotAngle));
    m_Shadows.m_NormalBias = ClampLightValue(m_Shadows.m_NormalBias, 0.0f, 3.0f);
    // The lower limit is 1% of the range, at most 0.1: a range of 5 allows 0.05, a range of 10 or
    // more 0.1. It uses the range made non-negative above.
    m_Shadows.m_NearPlane = ClampLightValue(m_Shadows.m_NearPlane, std::min(0.01f * m_Range, 0.1f), 10.0f);
    m_Shadows.m_Strength = ClampLightValue(m_Shadows.m_Strength, 0.0f, 1.0f);
    m_Shadows.m_Bias = ClampLightValue(m_Shadows.m_Bias, 0.0f, 10.0f);
}

// The caller supplies both matrices as inverses of each other; neither is derived here.
void SharedLightData::SetTransform(const Matrix4x4f& localToWorldMatrix, const Matrix4x4f& worldToLocalMatrix)
{
    localToWorld = localToWorldMatrix;
    worldToLocal = worldToLocalMatrix;
}

// A non-null pointer must lead to 32 floats, one per layer, since the whole array is copied. Null
// also zeroes the stored distances.
void SharedLightData::SetLayerShadowCullDistances(const float* distances)
{
    hasLayerShadowCullDistances = distances != nullptr;
    if (distances != nullptr)
        std::memcpy(layerShadowCullDistances, distances, sizeof(layerShadowCullDistances));
    else
        std::memset(layerShadowCullDistances, 0, sizeof(layerShadowCullDistances));
}

// Goes by hasCookie, not by the ID, so the flag must be current before this call.
void SharedLightData::UpdateCookieBinding()
{
    const Texture* cookie = hasCookie
        ? dynamic_ludex_cast<Texture>(Object::IDToPointerThreadSafe(m_Cookie, false))
        : nullptr;
    cookieBinding.texture = GetTextureBindingDesc(cookie, true);
}
