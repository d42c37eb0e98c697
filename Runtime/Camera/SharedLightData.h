// What rendering knows of one light: its parameters, its matrices and the values derived from them,
// reference counted so that culling and render jobs can hold a light across the frame. A record is
// written only while one reference is held; a light copies its record before changing a shared one.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightRectangle = 3,
    kLightDisc = 4,
};

struct LightBakingOutput
{
    int32_t probeOcclusionLightIndex = -1;
    int32_t occlusionMaskChannel = -1;
    int32_t lightmapBakeType = 4;
    int32_t mixedLightingMode = 2;
    bool isBaked = false;
};

struct ShadowSettings
{
    // 0 none, 1 hard, 2 soft.
    int32_t m_Type = 0;
    // -1: the quality setting's.
    int32_t m_Resolution = -1;
    int32_t m_CustomResolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
    float m_NearPlane = 0.2f;
    // Replaces the spot frustum (or adds one) when culling the light's shadow casters.
    bool m_UseCullingMatrixOverride = false;
    Matrix4x4f m_CullingMatrixOverride = Matrix4x4f::identity;

    void Reset() { *this = ShadowSettings(); }
};

struct SceneNode;
class AABB;
// Called from a shadow-caster culling job with the surviving casters of one range; it may drop
// indices by shrinking `size` (keeping the rest in order).
typedef void (*LightShadowCasterCullCallback)(const SceneNode* nodes, const AABB* bounds, int32_t* indices,
    int32_t& size, void* userData);

// Sampling data of the cookie texture (its ID, dimension, size, texel size and decode values), as
// the texture gives it; empty without a cookie.
struct LightCookieBinding
{
    TextureBindingDesc texture;
};

// Indices into SharedLightData::shaderLightData.
enum ShaderLightDataIndex
{
    kShaderLightPosition = 0,
    kShaderLightDirection = 4,
    kShaderLightColor = 8,
    kShaderLightRange = 12,
    kShaderLightAttenuation = 13,
    kShaderLightSpotAngle = 14,
    kShaderLightType = 15,
    kShaderLightDataSize = 16,
};

struct SharedLightData
{
    explicit SharedLightData(MemLabelId owner);
    SharedLightData(const SharedLightData&) = delete;
    SharedLightData& operator=(const SharedLightData&) = delete;

    static SharedLightData* Create(MemLabelId owner);
    // A private copy (one reference) that keeps every setting, the bounding-sphere override switch
    // included: a write while a job holds the record must not switch the override off.
    static SharedLightData* CreateCopy(const SharedLightData& source);
    // Every setting and derived value of the source, but not the label, count or instance ID.
    void CopySettingsFrom(const SharedLightData& source);
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Dropping the last reference frees the record.
    void Release();

    // The light defaults; the shadow settings reset and the layer distances dropped.
    void Reset();
    // Final colour, spot cotangent and secant, shader data and the area lights' bounding radius.
    void Precalc();
    // The same with the linear-intensity rule given rather than the graphics settings'.
    void Precalc(bool linearIntensity);
    // Fills cookieBinding from the cookie texture, or clears it without one.
    void UpdateCookieBinding();
    void ComputeFinalColor(bool linearIntensity);
    // Drops a cookie of the wrong kind and clamps the parameters to their ranges.
    void CheckConsistency();
    void SetTransform(const Matrix4x4f& localToWorldMatrix, const Matrix4x4f& worldToLocalMatrix);
    // Null removes them.
    void SetLayerShadowCullDistances(const float* distances);

    static float DefaultInnerSpotAngle(float spotAngle);
    // The active colour space's "shaderColor" (shaderLightData 8-11).
    ColorRGBAf GetShaderColor() const
    {
        return ColorRGBAf(shaderLightData[kShaderLightColor], shaderLightData[kShaderLightColor + 1],
            shaderLightData[kShaderLightColor + 2], shaderLightData[kShaderLightColor + 3]);
    }
    Vector3f GetPosition() const { return localToWorld.GetPosition(); }
    // The light's forward (z) axis in world space.
    Vector3f GetForward() const { return localToWorld.GetAxisZ(); }

    MemLabelId label;
    std::atomic<int32_t> refCount;
    int32_t instanceID = 0;
    ColorRGBAf m_Color = ColorRGBAf(1, 1, 1, 1);
    uint32_t m_CullingMask = ~0u;
    uint32_t m_RenderingLayerMask = 1;
    int32_t m_Type = kLightPoint;
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    Vector2f m_AreaSize = Vector2f(1, 1);
    float m_SpotAngle = 30.0f;
    float m_InnerSpotAngle = 21.80208f;
    float m_CookieSize = 10.0f;
    float spotCotangent = 3.7320508f;
    float spotSecant = 1.0352762f;
    // 0 automatic, 1 important, 2 not important.
    int32_t m_RenderMode = 0;
    LightBakingOutput m_BakingOutput;
    // 4 real-time, 2 baked, 1 mixed.
    int32_t m_Lightmapping = 4;
    // 0: casters with lightmaps are skipped when the scene is lightmapped; 1: always; else never.
    int32_t m_LightShadowCasterMode = 0;
    bool hasCookie = false;
    bool m_DrawHalo = false;
    // Instance ID of the cookie texture; 0 none.
    int32_t m_Cookie = 0;
    LightCookieBinding cookieBinding;
    float m_ColorTemperature = 6570.0f;
    bool m_UseColorTemperature = false;
    ShadowSettings m_Shadows;
    // Per-layer shadow caster distances (0 sets no limit); used when set.
    bool hasLayerShadowCullDistances = false;
    float layerShadowCullDistances[32] = {};
    LightShadowCasterCullCallback shadowCasterCullCallback = nullptr;
    void* shadowCasterCullUserData = nullptr;
    float shaderLightData[kShaderLightDataSize] = {};
    // Linear colour times intensity.
    ColorRGBAf finalColor = ColorRGBAf(1, 1, 1, 1);
    float boundingRadius = 0.0f;
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
    bool m_UseBoundingSphereOverride = false;
    Vector4f m_BoundingSphereOverride = Vector4f(0, 0, 0, 0);
    float m_BounceIntensity = 1.0f;
    // Copied into each visible-light record.
    uint8_t sharedByte = 0;
    // The command buffers attached to the light's events (LightEvent), each with a pass mask.
    RenderingEvents renderList;

    // The copy CreateCopy makes.
    struct CopyTag
    {
    };
    SharedLightData(const SharedLightData& source, CopyTag);
};

// The construction values of a shader light record: a black directional light at the origin.
void InitShaderLightData(float data[kShaderLightDataSize]);
