// What every render loop shares: the per-render context, one render object per visible node and
// material slot, the opaque and transparent lists split by render queue, the sort distances and the
// opaque comparators, and the fixed order of the steps of one camera render.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class AABB;
class Camera;
class GfxDevice;
class Shader;
struct DeviceStencilState;
struct CullResults;
struct RenderNode;
struct CameraRenderLoop;

enum
{
    // Render queues up to this one are opaque.
    kGeometryQueueLast = 2500,
};

// Transparent and sort-mode values of the render-loop context.
enum RenderLoopSortMode : int32_t
{
    kSortModePerspective = 1,
    kSortModeOrthographic = 2,
    kSortModeCustomAxis = 3,
};

struct RenderObjectData
{
    Shader* shader;
    // Bits 20-31 the material's sort key, bits 0-19 the geometry's identifier (0 with instancing).
    uint32_t batchKey;
    uint32_t nodeIndex;
    int16_t renderQueue;
    uint16_t subMeshIndex;
    int16_t subShaderIndex;
    int32_t rendererPriority;
    // The slot index in bits 1-15.
    uint16_t materialSlot;
    // Negative; larger is nearer.
    float distance;
    // Minus the view-space z of the sort point.
    float viewDepth;
    uint32_t instancingKey;
    uint32_t sortingKey;
    uint32_t sortingGroup;
};

struct ReplacementRecord
{
    Shader* shader = nullptr;
    int32_t tag = 0;
};

// One camera render; shared with render jobs through reference counting.
struct RenderLoopContext
{
    explicit RenderLoopContext(MemLabelId label);

    static RenderLoopContext* Create(Camera* camera, CullResults* cullResults, CameraRenderLoop* holder);
    // Drops one reference and clears the pointer; the last release destroys the context.
    static void Release(RenderLoopContext** context);
    void Destroy();
    void AddRef() { refCount.fetch_add(1, std::memory_order_seq_cst); }

    MemLabelId label;
    std::atomic<int32_t> refCount;
    Camera* camera;
    CullingParameters cullingParameters;
    void* persistentShadowMaps;
    Matrix4x4f viewMatrix;
    Rectf viewport;
    Vector3f cameraPosition;
    Vector3f customSortAxis;
    int32_t cameraField;
    int32_t sortMode;
    int32_t hasReplacementShader;
    int32_t keywordCount;
    int32_t builtinShaderSetting;
    CullResults* cullResults;
    const RenderNode* renderNodes;
    void* cullData;
    dynamic_array<RenderObjectData> opaqueObjects;
    dynamic_array<RenderObjectData> transparentObjects;
    ReplacementRecord replacement;
    CameraRenderLoop* holder;
};

// The camera's render-loop object: the context of the render in progress and the image filters.
struct CameraRenderLoop
{
    static CameraRenderLoop* Create();
    static void Destroy(CameraRenderLoop* loop);
    // Drops the loop's reference to its context and detaches the context from the loop.
    void ReleaseContext();

    RenderLoopContext* context;
};

// The sub-mesh a node draws for a material slot: first + slot, within a static batch its last
// sub-mesh for the slots past it.
inline uint32_t RenderNodeSubMeshForSlot(const RenderNode& node, int32_t slot)
{
    const uint32_t first = node.staticBatchFirstSubMesh;
    const uint32_t batched = node.staticBatchSubMeshCount;
    if (batched != 0 && uint32_t(slot) >= batched)
        return first + batched - 1;
    return first + uint32_t(slot);
}

// The build's "enableDynamicBatching" (on without build settings).
bool DynamicBatchingAllowed();
// Every stencil reference a render loop sets, directly or through a pass's state override, carries
// the device's global stencil reference bits OR-ed in.
int RenderLoopStencilReference(const GfxDevice& device, int reference);
void SetRenderLoopStencilState(GfxDevice& device, const DeviceStencilState* state, int reference);
// The depth slice render-loop targets are activated with: every slice (-1) in single-pass instanced
// or multiview stereo, else slice 0.
int RenderLoopDepthSlice(const GfxDevice& device);
void SetupRenderLoopCameraData(RenderLoopContext& context, bool hasReplacementShader);
void CalculateRenderObjectDistance(const RenderLoopContext& context, const Vector3f& point, float& outDistance,
    float& outViewZ, float sortingFudge);
// Step 3 of the render loop: one object per visible node and usable material slot, split by queue.
void BuildRenderObjectLists(RenderLoopContext& context);

// Whether a shadow receiver reaches inside the camera's shadow distance: the near end of its bounds
// along the view axis (`viewDepth`, the negated view-space depth of its sort point, less half the
// box's depth) is not beyond it. False without the cull's shadow data.
bool IsShadowReceiverVisible(const RenderLoopContext& context, const AABB& bounds, float viewDepth);
// The same at the view depth of the bounds' centre.
bool IsShadowReceiverVisible(const RenderLoopContext& context, const AABB& bounds);

struct RenderObjectSortContext
{
    bool distanceBuckets;
    const RenderNode* nodes;
};

bool CompareRenderObjectsDeferred(const RenderObjectSortContext& context, const RenderObjectData& a,
    const RenderObjectData& b);
bool CompareRenderObjectsPrePass(const RenderObjectSortContext& context, const RenderObjectData& a,
    const RenderObjectData& b);
// Distance buckets from the camera's opaque sort mode (0 default, 1 front to back, 2 none).
bool UseDistanceBuckets(int32_t opaqueSortMode, bool hiddenSurfaceRemoval);
// The same for the camera (mode 0 without one) on this device.
bool UseDistanceBucketsForCamera(const Camera* camera);
// Sorts with the engine's introsort (insertion sort for sections of up to 31, heap sort past the
// depth budget).
void SortRenderObjects(RenderObjectData* objects, size_t count, const RenderObjectSortContext& context, bool prePass);

// Draws a list with the forward loop: (context, objects, opaque flag, second flag, third flag, last
// argument). Installed by the forward loop; without one the nodes' draw callbacks run in list order.
// Setting one gives back the one it replaces.
typedef void (*ForwardRenderLoopFunction)(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects,
    bool opaque, bool secondFlag, bool thirdFlag, int32_t lastArgument);
ForwardRenderLoopFunction SetForwardRenderLoopFunction(ForwardRenderLoopFunction function);
// Draws the objects in order through their nodes' draw callbacks (the loop used without a forward loop).
void DrawRenderObjectsInOrder(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects);

void SetCameraMatricesForRenderLoop(Camera& camera, bool jittered);
// Tells the VR device, when there is one, that an eye's opaque geometry starts in its viewport: the
// device draws its occlusion mesh there.
void DrawVREyeOcclusionMesh();
// The light halos seen by the camera, unless it renders with a replacement shader; in single-pass
// stereo once per eye, that eye alone active.
void RenderHalosForCamera(const CullResults& cullResults, Camera& camera);
// Builds the lists from the cull results, draws opaque objects (forward for every path this engine
// offers), the skybox, the transparent objects, and restores the matrices.
void DoRenderLoop(CameraRenderLoop& holder, int32_t renderingPath, CullResults& cullResults,
    void* persistentShadowMaps);
