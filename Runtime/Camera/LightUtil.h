// The light maths every lighting path shares: the distance falloff of point and spot lights, the
// shader description of a light, its contribution to spherical harmonics, and the main-light and
// four-vertex-light shader set-up of the forward loop.
#pragma once

#include <cstdint>

#include "Runtime/Camera/PerObjectLightCulling.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Hash128.h"

class AABB;
class GfxDevice;
class BuiltinShaderParamValues;
struct ActiveLight;
struct ActiveLights;
struct LightScreenRect;
struct LightProbeContext;
class ShaderPropertySheet;
struct LightProbeCoords;
struct ShaderKeywordSet;
struct SharedLightData;
struct SphericalHarmonicsL2;

// Built-in keyword bits of light set-up.
enum LightKeyword
{
    kLightKeywordSpot = 0,
    kLightKeywordDirectional = 1,
    kLightKeywordDirectionalCookie = 2,
    kLightKeywordPoint = 3,
    kLightKeywordPointCookie = 4,
    kLightKeywordVertexLightOn = 21,
};

// Up to four per-vertex lights with their occlusion, and the fade of the first (the last pixel light
// added again) and of the last.
struct VertexLights4
{
    const SharedLightData* lights[4] = {};
    float occlusion[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t count = 0;
    float lastPixelLightFade = 1.0f;
    float lastVertexLightFade = 1.0f;
};

// Pass flags of the forward light assignment.
enum ForwardLightFlags : uint32_t
{
    // Lights that are not per-pixel are dropped (no vertex or SH lights).
    kForwardLightsPixelOnly = 1u << 0,
    kForwardLightsVertexLit = 1u << 1,
    // Bits 2-4: the probe mode.
    kForwardLightsProbeModeShift = 2,
    kForwardLightsNoAdditionalPixelLights = 1u << 5,
    kForwardLightsNoAdditionalLights = 1u << 6,
};

// What the forward passes of one object draw with: the main directional light, the additional
// per-pixel lights, up to four vertex lights (eight in the vertex-lit path) and the rest folded into
// spherical harmonics, with the cross-fades between the groups.
struct ForwardLightBlock
{
    static constexpr int kMaxPixelLights = 8;
    static constexpr int kMaxVertexLights = 8;

    int32_t probeMode = 0;
    const ActiveLight* mainLight = nullptr;
    float mainLightOcclusion = 1.0f;
    int32_t pixelLightCount = 0;
    int32_t vertexLightCount = 0;
    float lastPixelLightFade = 1.0f;
    float lastVertexLightFade = 1.0f;
    float sh[27] = {};
    const ActiveLight* pixelLights[kMaxPixelLights] = {};
    const ActiveLight* vertexLights[kMaxVertexLights] = {};
    float pixelOcclusion[kMaxPixelLights] = {1, 1, 1, 1, 1, 1, 1, 1};
    float vertexOcclusion[kMaxVertexLights] = {1, 1, 1, 1, 1, 1, 1, 1};

    // The four-vertex-light form SetupVertexLights4 takes.
    VertexLights4 GetVertexLights4() const;
};

// One entry of an object's light list: a visible light and its score, highest first.
using ForwardLightEntry = PerObjectLightPair;

namespace LightUtil
{
    // x is the squared distance over the squared range: (f, f, a, 1) with a = 1 / (1 + 25x) and f = a
    // fading linearly to 0 from 0.8 of the range to the range.
    Vector4f Falloff(float x);
    // The same curve as one value, faded from 0.8 of the range in single precision.
    float CalculateLegacyLightAttenuation(float x);
    // 1 / (25 d² / r² + 1) for four lights at once.
    Vector4f AttenuationOf4(const Vector4f& squaredDistances, const Vector4f& squaredRanges);
    bool IsLightUseful(const SharedLightData& light);
    void ComputeBoundingRadius(SharedLightData& light);
    // Fills the record's shader light data by type; an unknown type is logged.
    void ComputeShaderLightData(SharedLightData& light);
    // Adds the light, seen from an object with these bounds, to the SH at the weight.
    void AddLightToSH(const AABB& bounds, const SharedLightData& light, SphericalHarmonicsL2& sh, float weight);
    // "_WorldSpaceLightPos0", "_LightMatrix0" (as "ludex_WorldToLight"), "_LightColor0" and the light-type
    // keywords; the texture "_LightTexture0" is the caller's (the cookie, or the returned fallback kind:
    // 1 spot texture, 2 attenuation texture, 0 none).
    int32_t SetupMainLight(const SharedLightData& light, BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords,
        float colorMultiplier);
    // "_LightTexture0" for the main light in the sheet: its cookie's binding, else the fallback kind
    // SetupMainLight returned (1 the render settings' spot cookie, 2 the attenuation texture, 0
    // nothing).
    void SetMainLightTexture(const SharedLightData& light, int32_t fallback, ShaderPropertySheet& properties);
    // The four vertex lights ("ludex_4LightPosX0".."ludex_4LightAtten0", "ludex_LightColor0..3") and
    // "VERTEXLIGHT_ON"; then the main light, or zeroed main-light values without one.
    int32_t SetupVertexLights4(const VertexLights4& vertexLights, const SharedLightData* mainLight,
        BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords);
    // Up to eight lights of the block's vertex lights for the vertex-lit path, in view space:
    // "ludex_LightColor0..7", "ludex_LightPosition0..7", "ludex_SpotDirection0..7", "ludex_LightAtten0..7",
    // "ludex_VertexLightParams" and the SPOT or POINT keyword.
    void SetupVertexLitLights(const ForwardLightBlock& block, const Matrix4x4f& view,
        BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords);
    // Splits an object's sorted light list into the block: `maxPixelLights` automatic lights per pixel
    // (important ones always), the others per vertex or into the SH started from `ambient` (when no
    // probe mode is active). AddForwardLightProbes adds the light probes and their occlusion.
    void AssignForwardLights(ForwardLightBlock& out, const ForwardLightEntry* list, int32_t count,
        const ActiveLights& lights, const AABB& objectBounds, uint32_t objectLayer, bool lightmapped, uint32_t flags,
        int32_t maxPixelLights, const SphericalHarmonicsL2& ambient);
    // The light probes of an assigned block: for probe modes 2-4 the SH interpolated at the object's
    // probe coordinates are added (an object lit by a proxy volume takes them from the volume's
    // textures instead). Occlusion: in probe mode 5 with a sheet holding "ludex_ProbesOcclusion",
    // each light's is that vector at the light's occlusion channel (1 without one) plus the bias;
    // else, when a probe mode is active and the probes carry occlusion, the probes' for that light
    // plus the bias; clamped to 0..1.
    void AddForwardLightProbes(ForwardLightBlock& block, const LightProbeContext& probes,
        const LightProbeCoords& coords, bool usesProxyVolume, const ShaderPropertySheet* customSheet = nullptr,
        float occlusionBias = 0.0f);

    // The pixels of the viewport the light's screen rectangle (viewport units) covers, clamped to it;
    // its edges round to the nearest pixel edge (RectfToRectInt).
    RectInt LightScissorRect(const LightScreenRect& rect, const RectInt& viewport);
    // Limits drawing to the light's screen rectangle in the device's viewport; directional lights
    // light the whole view and restore `saved` (whether scissoring was on, and its rectangle). In
    // double-wide single-pass stereo each eye gets the light's rectangle in its own viewport.
    void SetLightScissor(GfxDevice& device, const ActiveLight& light, bool savedEnabled, const RectInt& saved);
    void RestoreScissor(GfxDevice& device, bool enabled, const RectInt& rect);
}

// The key of an object in the GI module's sorted sets: SpookyHash from seeds (0, 0) over the
// object's two consecutive 32-bit fields, as two 4-byte messages one after the other.
Hash128 HashGISortedObjectKey(const uint32_t* fields);
