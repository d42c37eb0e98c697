// What rendering knows of one light: its parameters and matrices, reference counted so that culling
// and render jobs can hold a light across the frame. This is the part culling reads; the light
// component fills it.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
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
    int32_t m_Type = 0;
    float m_Strength = 1.0f;
    // Replaces the spot frustum (or adds one) when culling the light's shadow casters.
    bool m_UseCullingMatrixOverride = false;
    Matrix4x4f m_CullingMatrixOverride = Matrix4x4f::identity;
};

struct SceneNode;
class AABB;
// Called from a shadow-caster culling job with the surviving casters of one range; it may drop
// indices by shrinking `size` (keeping the rest in order).
typedef void (*LightShadowCasterCullCallback)(const SceneNode* nodes, const AABB* bounds, int32_t* indices,
    int32_t& size, void* userData);

// Sampling data of the cookie texture; empty without a cookie.
struct LightCookieBinding
{
    int32_t textureID = 0;
};

struct SharedLightData
{
    explicit SharedLightData(MemLabelId owner);
    SharedLightData(const SharedLightData&) = delete;
    SharedLightData& operator=(const SharedLightData&) = delete;

    static SharedLightData* Create(MemLabelId owner);
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Dropping the last reference frees the record.
    void Release();

    // Spot cotangent and secant from the spot angle; the area lights' bounding radius.
    void Precalc();

    MemLabelId label;
    std::atomic<int32_t> refCount;
    int32_t instanceID = 0;
    ColorRGBAf m_Color = ColorRGBAf(1, 1, 1, 1);
    uint32_t m_CullingMask = ~0u;
    int32_t m_Type = kLightPoint;
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    Vector2f m_AreaSize = Vector2f(1, 1);
    float m_SpotAngle = 30.0f;
    float spotCotangent = 3.7320508f;
    float spotSecant = 1.0352762f;
    int32_t m_RenderMode = 0;
    LightBakingOutput m_BakingOutput;
    bool hasCookie = false;
    LightCookieBinding cookieBinding;
    ShadowSettings m_Shadows;
    // 0: casters with lightmaps are skipped when the scene is lightmapped; 1: always; else never.
    int32_t m_LightShadowCasterMode = 0;
    // Per-layer shadow caster distances (0 sets no limit); used when set.
    bool hasLayerShadowCullDistances = false;
    float layerShadowCullDistances[32] = {};
    LightShadowCasterCullCallback shadowCasterCullCallback = nullptr;
    void* shadowCasterCullUserData = nullptr;
    float boundingRadius = 0.0f;
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
    bool m_UseBoundingSphereOverride = false;
    Vector4f m_BoundingSphereOverride = Vector4f(0, 0, 0, 0);
    // Copied into each visible-light record.
    uint8_t sharedByte = 0;
};
