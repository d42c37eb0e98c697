// Shadow maps of the shadowed lights: the main-thread set-up that sizes a light's map and starts its
// fitting job (cascades of a directional light, six cube faces of a point light, the frustum of a
// spot light), the job header both stages and the rendering share, the rendering of the casters
// into a temporary "Shadowmap" texture, the cascade built-ins receivers read, and the per-camera
// table of maps already rendered.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Camera/RenderLoops/RenderLoopObjects.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Camera/ShadowMapEntry.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class RenderTexture;
class Shader;
struct ActiveLight;
struct CullResults;
struct ShaderKeywordSet;
struct ShaderPassContext;
struct SharedLightData;
struct SharedMaterialData;

// The SHADOWS_SINGLE_CASCADE keyword bit (the other shadow bits are the lighting keywords').
constexpr int kKeywordShadowsSingleCascade = 10;

// The device built-ins shadows write.
enum ShadowBuiltin
{
    kShadowMatWorldToShadow0 = 6,
    kShadowVecWorldSpaceLightPos0 = 34,
    kShadowVecLightPositionRange = 42,
    kShadowVecLightProjectionParams = 43,
    kShadowVecShadowOffsets0 = 48,
    kShadowVecLightShadowData = 52,
    kShadowVecLightShadowBias = 53,
    kShadowVecLightSplitsNear = 54,
    kShadowVecLightSplitsFar = 55,
    kShadowVecShadowSplitSpheres0 = 56,
    kShadowVecShadowSplitSqRadii = 60,
    kShadowVecShadowCascadeScales = 61,
    kShadowVecShadowFadeCenterAndType = 62,
};

struct ShadowCasterRange
{
    int32_t nodeIndex;
    int32_t firstPart;
    int32_t endPart;
};

struct ShadowCasterPart
{
    int32_t subMeshIndex;
    int32_t subShaderIndex;
    Shader* shader;
    const SharedMaterialData* materialData;
};

struct ShadowCascadeData
{
    bool valid = false;
    Matrix4x4f lightMatrix;  // light-to-world
    Matrix4x4f viewMatrix;   // world-to-light, z flipped
    Matrix4x4f projection;
    Matrix4x4f deviceViewProjection;
    Matrix4x4f worldToShadow;
    Vector3f sphereCenter;
    float sphereRadius = -1e9f;
    float texelSizeX = 0.0f;
    float texelSizeY = 0.0f;
    float splitNear = 0.0f;
    float splitFar = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
};

struct ShadowLightCopy
{
    int32_t type = 0;
    float range = 0.0f;
    int32_t shadowType = 0;
    float bias = 0.0f;
    float normalBias = 0.0f;
    float shadowNearPlane = 0.0f;
    Vector3f position;
    Vector3f forward;
};

struct ShadowAtlas
{
    int32_t columns = 1;
    int32_t rows = 1;
    int32_t cascadeWidth = 0;
    int32_t cascadeHeight = 0;
    int32_t cascadeCount = 1;
};

class ShadowMapJobHeader : public GfxDeviceAsyncCommand::Arg
{
public:
    ShadowMapJobHeader(MemLabelId label, SharedLightData* light);

    SharedLightData* light;
    // A copy: the fitting job may run after the caller's box is gone.
    MinMaxAABB receiverBounds;
    int32_t shadowProjection = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool isCube = false;
    int32_t resolutionShift = 0;
    int32_t customResolution = -1;
    float nearPlaneOffset = 0.0f;
    int32_t graphicsFormat = 143;
    int32_t depthFormat = 1;
    Matrix4x4f stableFitMatrices[2];
    ShadowCullData cullData;
    CullResults* cullResults = nullptr;
    dynamic_array<ShadowCasterRange> casterRanges;
    dynamic_array<uint8_t> splitMasks;
    dynamic_array<ShadowCasterPart> casterParts;
    ShadowLightCopy lightCopy;
    RenderNodeQueue nodes;
    JobFence fence;
    ShadowCascadeData cascades[4];
    // Centre and squared radius per cascade.
    Vector4f cascadeSpheres[4];
    float splitDistances[5] = {};
    float splitFractions[5] = {};
    ShadowAtlas atlas;
    Matrix4x4f faceViews[6];
    Matrix4x4f faceProjections[6];
    bool useCascadedShadowMaps = false;
    bool reversedDepth = false;
    // The depth row of the clip-to-texture matrix: scale and offset of clip z.
    float depthScale = 0.5f;
    float depthOffset = 0.5f;
    int32_t qualityShadows = 0;
    float qualityShadowDistance = 0.0f;

protected:
    ~ShadowMapJobHeader() override;
};

class PersistentShadowMaps
{
public:
    static PersistentShadowMaps* Create();
    static void Destroy(PersistentShadowMaps* maps);
    // Returns every stored texture to the temporary pool and forgets them.
    static void Clear(PersistentShadowMaps& maps);
    static const PersistentShadowMapEntry* Find(const PersistentShadowMaps& maps, int32_t lightKey);
    // An entry already stored under the key stays.
    static void Store(PersistentShadowMaps& maps, const PersistentShadowMapEntry& entry, int32_t lightKey);
    // Drops the entry without releasing its texture (its new owner returns it to the pool).
    static void Forget(PersistentShadowMaps& maps, int32_t lightKey);

    size_t size() const { return m_Entries.size(); }

private:
    std::map<int32_t, PersistentShadowMapEntry> m_Entries;
};

// The entry that keeps a map rendered from the header: its matrices and cascade data.
PersistentShadowMapEntry MakePersistentShadowMapEntry(const ShadowMapJobHeader& header, RenderTexture* map);
// The light's map (with its fitting job started), or null when the receiver box is empty, nothing
// casts or no format fits.
ShadowMapJobHeader* PrepareShadowMap(CullResults& results, const ActiveLight& light, const MinMaxAABB& receiverBounds);
// The map's side in texels for the light type, the light's normalised screen rectangle size and the
// camera's pixel size in the culling data.
int32_t CalculateShadowMapSize(const ShadowCullData& data, int32_t lightType, float rectWidth, float rectHeight,
    int32_t resolutionShift, int32_t customResolution);
int32_t GetShadowMapMaxSize(int32_t lightType, int32_t customResolution, int32_t resolutionShift);
// The split distances and fractions (five each) for the cascade count and the quality splits.
void CalculateShadowSplits(float nearPlane, float farPlane, int32_t cascadeCount, float split2, const float split4[3],
    float distances[5], float fractions[5]);
// The cascades of a directional light; the header's light copy, atlas, splits and receiver bounds are set.
void FitDirectionalCascades(ShadowMapJobHeader& header, const MinMaxAABB& fittingBox);
void FitPointLightFaces(ShadowMapJobHeader& header);
void FitSpotLight(ShadowMapJobHeader& header);
// The node's shadow-caster parts appended to the header, and its range when it has any.
void CollectShadowCasterParts(ShadowMapJobHeader& header, int32_t nodeIndex, const RenderNode& node);
// The fitting job's body (a worker runs it behind the header's fence).
void RunPrepareShadowMapJob(ShadowMapJobHeader& header);

void SetCascadedShadowBuiltins(const Matrix4x4f worldToShadow[4], int32_t cascadeCount, const float splitDistances[5],
    const Vector4f cascadeSpheres[4], ShaderKeywordSet& keywords);
void DisableShadowKeywords(ShaderKeywordSet& keywords);

// The rendered map (a temporary texture named "Shadowmap"), or null; the light's built-ins stay set.
RenderTexture* RenderShadowMap(ShadowMapJobHeader& header, ShaderPassContext& context, uint32_t renderFlags);
// Draws the casters of one split whose mask has the split's bit, in key order.
void RenderShadowCasters(int32_t split, const ShadowMapJobHeader& header, ShaderPassContext& context,
    const ShadowCasterRange* ranges, const uint8_t* masks, size_t rangeCount, const RenderNode* nodes,
    bool dynamicBatching);
// The 64-bit sort key of a caster part in one split.
uint64_t ShadowCasterSortKey(const RenderNode& node, const ShadowCasterPart& part, int32_t materialID,
    const Matrix4x4f& viewProjection);
