/*
 * Draws one camera from its cull results. DoRenderLoop creates a reference-counted
 * RenderLoopContext, copies the camera's view and sort settings into it, turns the culled nodes
 * into an opaque and a transparent object list, and draws these with the sky box, motion vectors,
 * halos and opaque image effects in between. Geometry goes to the deferred paths or to a
 * registered forward loop function; while none is registered, the lists are sorted and drawn here
 * through the nodes' draw callbacks. The sort helpers rely on one convention: a smaller distance
 * value means farther away. The context must be filled in order, camera data before object lists,
 * because the distances are computed from that data.
 */
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/RenderLoops/DeferredDepthPasses.h"
#include "Runtime/Camera/RenderLoops/DeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Camera/RenderLoops/PrePassRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopObjects.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/extensions/StereoSupportExt.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    ForwardRenderLoopFunction s_ForwardRenderLoop = nullptr;
    ProfilerMarker s_OpaqueGeometryMarker(0, "Render.OpaqueGeometry", 8);
    ProfilerMarker s_MotionVectorsMarker(0, "Render.MotionVectors", 8);
    ProfilerMarker s_TransparentGeometryMarker(0, "Render.TransparentGeometry", 8);

    // Gives the queue of one subshader, or of the whole shader when the index is out of range, as
    // with the -1 that stands for no particular subshader. Without a compiled shader the default
    // queue is used.
    int32_t ShaderQueue(const Shader* shader, int subShaderIndex)
    {
        const ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        if (compiled == nullptr)
            return kDefaultShaderQueue;
        if (subShaderIndex >= 0 && subShaderIndex < compiled->GetSubShaderCount())
            return compiled->GetSubShaderQueue(subShaderIndex);
        return compiled->queue;
    }

    // The top byte holds the sign and the upper seven exponent bits, so one bucket spans a factor
    // of four. The perspective distances -100 and -10000 (10 and 100 units away) give 0xC2 and
    // 0xC6: compared as unsigned numbers, the nearer bucket comes first.
    uint32_t FloatTopByte(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits >> 24;
    }

    uint32_t LightmapWord(const RenderNode& node)
    {
        return uint32_t(node.lightmapIndex) | (uint32_t(node.dynamicLightmapIndex) << 16);
    }

    // Transparent objects without a forward loop: sorting key, queue, then back to front.
    bool CompareTransparentInOrder(const RenderObjectData& a, const RenderObjectData& b)
    {
        if (a.sortingKey != b.sortingKey)
            return a.sortingKey < b.sortingKey;
        if (a.renderQueue != b.renderQueue)
            return a.renderQueue < b.renderQueue;
        // Distances are negated, so ascending order is back to front: -400 (20 units away) is
        // drawn before -25 (5 units away).
        return a.distance < b.distance;
    }

    template<class Less>
    void InsertionSortObjects(RenderObjectData* objects, size_t count, Less& less)
    {
        for (size_t i = 1; i < count; ++i)
        {
            RenderObjectData value = objects[i];
            size_t j = i;
            // Only a strictly smaller object moves forward, so equal ones keep their order within
            // this step.
            while (j > 0 && less(value, objects[j - 1]))
            {
                objects[j] = objects[j - 1];
                --j;
            }
            objects[j] = value;
        }
    }

    // Quicksort that loops on one part and recurses into the other, leaving ranges of up to 31
    // objects to the insertion sort. The result is not stable, so objects the comparator calls
    // equal may end up in any order.
    template<class Less>
    void IntroSortObjects(RenderObjectData* objects, size_t count, size_t budget, Less& less)
    {
        while (count > 31)
        {
            // The budget bounds bad pivots. It shrinks by a quarter per partition, so a start of
            // 100 goes 75, 56, 42 and so on and reaches 0 after 14 partitions; a range still
            // longer than 31 is then heap sorted, which keeps the worst case at n log n.
            if (budget == 0)
            {
                std::make_heap(objects, objects + count, less);
                std::sort_heap(objects, objects + count, less);
                return;
            }
            budget = budget * 3 / 4;
            // Median of three as the pivot, moved to the end.
            RenderObjectData* mid = objects + count / 2;
            RenderObjectData* last = objects + count - 1;
            // The first two swaps put the smallest of the three in front; the third leaves the
            // median in the last place and the largest in the middle.
            if (less(*mid, *objects))
                std::swap(*mid, *objects);
            if (less(*last, *objects))
                std::swap(*last, *objects);
            if (less(*mid, *last))
                std::swap(*mid, *last);
            const RenderObjectData pivot = *last;
            size_t store = 0;
            for (size_t i = 0; i + 1 < count; ++i)
                if (less(objects[i], pivot))
                    std::swap(objects[i], objects[store++]);
            // Everything before store is less than the pivot, so this puts the pivot in its final
            // place. Both parts exclude it, which makes each round shorter even when all objects
            // compare equal.
            std::swap(objects[store], *last);
            // Recurse into the smaller part.
            if (store < count - store - 1)
            {
                // The loop carries on with the larger part, so the recursion depth stays
                // logarithmic in the count.
                IntroSortObjects(objects, store, budget, less);
                objects += store + 1;
                count -= store + 1;
            }
            else
            {
                IntroSortObjects(objects + store + 1, count - store - 1, budget, less);
                count = store;
            }
        }
        InsertionSortObjects(objects, count, less);
    }
}

RenderLoopContext::RenderLoopContext(MemLabelId memLabel)
    : label(memLabel)
    , refCount(1)
    , camera(nullptr)
    , persistentShadowMaps(nullptr)
    , viewMatrix(Matrix4x4f::identity)
    , viewport()
    , cameraPosition()
    , customSortAxis()
    , cameraField(0)
    , sortMode(kSortModePerspective)
    , hasReplacementShader(0)
    , keywordCount(0)
    , builtinShaderSetting(0)
    , cullResults(nullptr)
    , renderNodes(nullptr)
    , cullData(nullptr)
    , opaqueObjects(memLabel)
    , transparentObjects(memLabel)
    , holder(nullptr)
{
}

// The new context starts with one reference, which belongs to the caller or, when a holder is
// given, is the one its ReleaseContext drops.
RenderLoopContext* RenderLoopContext::Create(Camera* camera, CullResults* cullResults, CameraRenderLoop* holder)
{
    RenderLoopContext* context = LUDEX_NEW(RenderLoopContext, kMemTempJobAlloc)(kMemTempJobAlloc);
    if (cullResults != nullptr)
    {
        // This reference keeps the node array and cull output alive for as long as the context
        // points into them; Destroy gives it back.
        cullResults->AddRef();
        // A loop run straight after a camera's cull draws its nodes too.
        PrepareCameraRenderNodes(*cullResults);
        context->renderNodes = cullResults->nodes.GetNodes();
        context->cullData = &cullResults->output;
    }
    context->camera = camera;
    context->cullResults = cullResults;
    context->holder = holder;
    // The holder's pointer adds no reference of its own and overwrites what was there, so a holder
    // must have let go of its earlier context before this call.
    if (holder != nullptr)
        holder->context = context;
    return context;
}

void RenderLoopContext::Release(RenderLoopContext** context)
{
    // The caller's pointer is cleared before anything else, so a repeated release through the same
    // variable does nothing.
    RenderLoopContext* self = *context;
    *context = nullptr;
    if (self == nullptr)
        return;
    // fetch_sub returns the count before the decrement: only the caller that saw 1 held the last
    // reference and goes on to destroy.
    if (self->refCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    self->Destroy();
    // The label is a member of the object being freed, so it is copied out before the delete.
    const MemLabelId label = self->label;
    LUDEX_DELETE(self, label);
}

void RenderLoopContext::Destroy()
{
    // The holder may already point at a newer context, which must not be cleared by the death of
    // an older one.
    if (holder != nullptr && holder->context == this)
        holder->context = nullptr;
    if (cullResults != nullptr)
    {
        cullResults->Release();
        cullResults = nullptr;
    }
    opaqueObjects.clear_dealloc();
    transparentObjects.clear_dealloc();
}

CameraRenderLoop* CameraRenderLoop::Create()
{
    CameraRenderLoop* loop = LUDEX_NEW(CameraRenderLoop, kMemRenderer)();
    loop->context = nullptr;
    return loop;
}

void CameraRenderLoop::ReleaseContext()
{
    // A render job may hold the context past this loop (its camera can be destroyed before the device
    // thread drops the job): once the loop lets go, the context must not reach back into it.
    if (context != nullptr && context->holder == this)
        context->holder = nullptr;
    RenderLoopContext::Release(&context);
}

void CameraRenderLoop::Destroy(CameraRenderLoop* loop)
{
    if (loop == nullptr)
        return;
    // The context has to be let go first: if a job keeps it alive, its holder pointer would
    // otherwise refer to the deleted loop.
    loop->ReleaseContext();
    LUDEX_DELETE(loop, kMemRenderer);
}

int RenderLoopStencilReference(const GfxDevice& device, int reference)
{
    // The device's global bits are merged into every reference. With global bits 0x80, for
    // example, a reference of 1 becomes 0x81.
    return reference | device.GetGlobalStencilRefBits();
}

void SetRenderLoopStencilState(GfxDevice& device, const DeviceStencilState* state, int reference)
{
    device.SetStencilState(state, RenderLoopStencilReference(device, reference));
}

int RenderLoopDepthSlice(const GfxDevice& device)
{
    const int mode = device.GetSinglePassStereo();
    return mode == 2 || mode == 3 ? -1 : 0;
}

bool DynamicBatchingAllowed()
{
    const BuildSettings* build = GetBuildSettings();
    // Missing build settings count as allowed.
    return build == nullptr || build->enableDynamicBatching;
}

// Copies what the loops need from the camera, which must not be null. BuildRenderObjectLists reads
// the view matrix, position, sort mode and replacement flag set here, so this has to run before
// it.
void SetupRenderLoopCameraData(RenderLoopContext& context, bool hasReplacementShader)
{
    Camera& camera = *context.camera;
    context.viewMatrix = camera.GetWorldToCameraMatrix();
    context.cameraPosition = camera.GetPosition();
    context.viewport = camera.GetScreenViewportRect();
    context.cameraField = int32_t(camera.GetDepthTextureMode());

    int32_t mode = camera.GetTransparencySortMode();
    Vector3f axis = camera.GetTransparencySortAxis();
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    // Mode and axis are replaced together, and only when the settings object exists; otherwise the
    // camera's own pair stays.
    if (camera.GetUseGraphicsSettingsTransparencySort() && settings != nullptr)
    {
        mode = settings->GetTransparencySortMode();
        axis = settings->GetTransparencySortAxis();
    }
    // Mode 0 leaves the choice to the projection, so an orthographic camera sorts by view depth
    // and a perspective one by distance from the camera.
    if (mode == 0)
        mode = camera.GetOrthographic() ? kSortModeOrthographic : kSortModePerspective;
    context.sortMode = mode;
    context.customSortAxis = axis;
    context.hasReplacementShader = hasReplacementShader ? 1 : 0;
}

// Produces the sort distance and the view-space z of a point. In all modes the sort distance falls
// as the point gets farther away, and a positive fudge pushes the object back.
void CalculateRenderObjectDistance(const RenderLoopContext& context, const Vector3f& point, float& outDistance,
    float& outViewZ, float sortingFudge)
{
    const Matrix4x4f& view = context.viewMatrix;
    // Only the third row of the view matrix is needed for z. Points in front of the camera have a
    // negative z, which is why callers negate it to get a depth.
    const float viewZ = view.Get(2, 0) * point.x + view.Get(2, 1) * point.y + view.Get(2, 2) * point.z + view.Get(2, 3);
    outViewZ = viewZ;
    switch (context.sortMode)
    {
        case kSortModeCustomAxis: outDistance = -(Dot(context.customSortAxis, point) + sortingFudge); break;
        case kSortModeOrthographic: outDistance = viewZ - sortingFudge; break;
        default:
        {
            const Vector3f d = point - context.cameraPosition;
            const float squared = Dot(d, d);
            if (sortingFudge == 0.0f)
                outDistance = -squared;
            else
            {
                // The fudge is in world units, so it is added before squaring: 5 units away with a
                // fudge of 2 gives -49 instead of -25. The sign factor keeps the order when the
                // fudge outweighs the distance: a fudge of -8 gives h = -3 and a result of 9,
                // nearer than any unfudged object.
                const float h = std::sqrt(squared) + sortingFudge;
                outDistance = -(h * h * (h < 0.0f ? -1.0f : (h > 0.0f ? 1.0f : 0.0f)));
            }
            break;
        }
    }
}

// Rebuilds both lists with one object per material slot that has material data, so a node with
// three usable slots gives three objects sharing one distance. The lists are left in node order;
// sorting is up to whoever draws them. Without cull results both end up empty.
void BuildRenderObjectLists(RenderLoopContext& context)
{
    context.opaqueObjects.clear();
    context.transparentObjects.clear();
    if (context.cullResults == nullptr)
        return;
    const CullResults& results = *context.cullResults;
    const size_t nodeCount = results.nodes.size();
    const bool replacing = context.hasReplacementShader != 0 && context.replacement.shader != nullptr;
    for (size_t i = 0; i < nodeCount; ++i)
    {
        const RenderNode& node = results.nodes[i];
        // Nodes with both bit 6 and bit 7 set get no objects; either bit alone does not exclude a
        // node.
        if (((node.rendererFlags >> 6) & 3u) == 3u)
            continue;
        Vector3f point = node.worldAABB.GetCenter();
        // For this kind the custom data is itself a bounding box, and its centre replaces that of
        // the world bounds as the sorting point.
        if (node.nodeKind == 1 && node.customData != nullptr)
            point = static_cast<const AABB*>(node.customData)->GetCenter();
        uint32_t sortingKey = node.sortingKey;
        float fudge = node.sortingFudge;
        // The upper 20 bits are the group index, so 0x00003005 belongs to group 3. All ones in
        // those bits means no group, which the test against 0xFFFFF000 catches.
        const uint32_t group = node.sortingGroup >> 12;
        if (node.sortingGroup < 0xFFFFF000u && size_t(group) < results.sortingGroups.size())
        {
            const SortingGroupSortData& data = results.sortingGroups[group];
            // All members of a group take its position and key and lose their own fudge, so they
            // get the same distance and other objects cannot sort between them by depth.
            point = data.position;
            sortingKey = data.sortKey;
            fudge = 0.0f;
        }
        float distance = 0.0f;
        float viewZ = 0.0f;
        CalculateRenderObjectDistance(context, point, distance, viewZ, fudge);

        for (int32_t slot = 0; slot < node.materialCount && node.materials != nullptr; ++slot)
        {
            const RenderNodeMaterial& material = node.materials[slot];
            const SharedMaterialData* shared = material.sharedMaterialData;
            if (shared == nullptr)
                continue;
            Shader* shader = shared->shader;
            int subShader = -1;
            if (replacing)
            {
                subShader = ResolveReplacementSubShader(*shared, context.replacement.shader, context.replacement.tag);
                // No subshader of the replacement matches this material, so the slot is not drawn
                // at all.
                if (subShader < 0)
                    continue;
                shader = context.replacement.shader;
            }
            // A custom queue of 0 or more wins over the shader's. When nothing is being replaced,
            // the subshader is still -1 here and the shader-wide queue is taken.
            const int32_t queue = material.customRenderQueue >= 0
                ? material.customRenderQueue
                : ShaderQueue(shader, subShader);
            const uint32_t subMesh = RenderNodeSubMeshForSlot(node, slot);
            const bool instancing = shared->instancingEnabled;

            RenderObjectData object{};
            object.shader = shader;
            // The pass state fills the top 12 bits and the geometry the lower 20, so sorting
            // groups by state first. A state key of 0x1234 with geometry id 0x50 gives 0x23400028.
            // Instanced materials leave the geometry part at 0, and instancingKey tells their
            // meshes apart instead.
            object.batchKey = ((shared->passStateKey & 0xFFFu) << 20) |
                (instancing ? 0u : (GetRenderNodeGeometry(node, subMesh).geometryID >> 1) & 0xFFFFFu);
            object.nodeIndex = uint32_t(i);
            object.renderQueue = int16_t(queue);
            object.subMeshIndex = uint16_t(subMesh);
            object.subShaderIndex = int16_t(subShader);
            object.rendererPriority = node.rendererPriority;
            // The slot is stored shifted up by one with bit 0 clear: slot 3 is stored as 6.
            object.materialSlot = uint16_t(slot << 1);
            object.distance = distance;
            object.viewDepth = -viewZ;
            // Kind in the upper half, submesh in the lower: kind 2 with submesh 1 gives 0x20001.
            // Objects without instancing get 0 and so sort behind instanced ones.
            object.instancingKey = instancing ? ((uint32_t(node.kindWord) << 16) | subMesh) : 0u;
            object.sortingKey = sortingKey;
            object.sortingGroup = node.sortingGroup;
            if (queue <= kGeometryQueueLast)
                context.opaqueObjects.push_back(object);
            else
                context.transparentObjects.push_back(object);
        }
    }
}

// Tells whether bounds reach inside the shadow distance, given the depth of their centre (positive
// in front of the camera). Only the far limit is tested, so bounds behind the camera pass too.
// Without shadow cull data nothing receives shadows.
bool IsShadowReceiverVisible(const RenderLoopContext& context, const AABB& bounds, float viewDepth)
{
    const ShadowCullData* shadows = context.cullResults != nullptr ? context.cullResults->shadowCullData : nullptr;
    if (shadows == nullptr)
        return false;
    const Matrix4x4f& view = context.viewMatrix;
    const Vector3f e = bounds.GetExtent();
    // Projecting the extents onto the view's depth axis with absolute values gives half the box's
    // depth at any rotation. A centre at 60 with a half depth of 15 starts at 45 and passes a
    // shadow distance of 50.
    const float halfDepth = std::fabs(view.Get(2, 0)) * e.x + std::fabs(view.Get(2, 1)) * e.y +
        std::fabs(view.Get(2, 2)) * e.z;
    return viewDepth - halfDepth <= shadows->shadowDistance;
}

bool IsShadowReceiverVisible(const RenderLoopContext& context, const AABB& bounds)
{
    const Vector3f c = bounds.GetCenter();
    const Matrix4x4f& view = context.viewMatrix;
    const float viewZ = view.Get(2, 0) * c.x + view.Get(2, 1) * c.y + view.Get(2, 2) * c.z + view.Get(2, 3);
    // View z is negative in front of the camera, while the other overload expects a positive
    // depth.
    return IsShadowReceiverVisible(context, bounds, -viewZ);
}

namespace
{
    // Steps 1-3 of both comparators; 0 when they tie, else -1 (a first) or 1.
    int CompareRenderObjectsCommon(const RenderObjectSortContext& context, const RenderObjectData& a,
        const RenderObjectData& b)
    {
        if (a.sortingKey != b.sortingKey)
            return a.sortingKey < b.sortingKey ? -1 : 1;
        if (a.renderQueue != b.renderQueue)
            return a.renderQueue < b.renderQueue ? -1 : 1;
        // Coarse buckets come before all state comparisons: nearer buckets are drawn first, and
        // inside one bucket the order follows state and geometry.
        if (context.distanceBuckets)
        {
            const uint32_t ta = FloatTopByte(a.distance);
            const uint32_t tb = FloatTopByte(b.distance);
            if (ta != tb)
                return ta < tb ? -1 : 1;
        }
        const RenderNode& na = context.nodes[a.nodeIndex];
        const RenderNode& nb = context.nodes[b.nodeIndex];
        const bool batchedA = na.staticBatchSubMeshCount != 0;
        const bool batchedB = nb.staticBatchSubMeshCount != 0;
        if (batchedA && batchedB)
        {
            if (a.batchKey != b.batchKey)
                return a.batchKey < b.batchKey ? -1 : 1;
            if (na.kindWord != nb.kindWord)
                return na.kindWord < nb.kindWord ? -1 : 1;
            if (na.staticBatchFirstSubMesh != nb.staticBatchFirstSubMesh)
                return na.staticBatchFirstSubMesh < nb.staticBatchFirstSubMesh ? -1 : 1;
            // A separate result for two static-batched objects that tie on everything above. Both
            // comparators turn it into "not less" and skip their distance tie-break.
            return 2;
        }
        // Static-batched objects go before all others within the same bucket, which also keeps the
        // order consistent, as the two kinds are compared by different keys.
        if (batchedA != batchedB)
            return batchedA ? -1 : 1;
        const uint32_t la = LightmapWord(na);
        const uint32_t lb = LightmapWord(nb);
        if (la != lb)
            return la < lb ? -1 : 1;
        if (a.batchKey != b.batchKey)
            return a.batchKey < b.batchKey ? -1 : 1;
        // Reversed on purpose in contrast to the keys above: larger first, so nonzero instancing
        // keys precede the zeros.
        if (a.instancingKey != b.instancingKey)
            return a.instancingKey > b.instancingKey ? -1 : 1;
        return 0;
    }
}

bool CompareRenderObjectsDeferred(const RenderObjectSortContext& context, const RenderObjectData& a,
    const RenderObjectData& b)
{
    const int common = CompareRenderObjectsCommon(context, a, b);
    if (common == 2)
        return false;
    if (common != 0)
        return common < 0;
    // The larger value is the nearer object, so ties in state are drawn front to back: -25 before
    // -100.
    return a.distance > b.distance;
}

bool CompareRenderObjectsPrePass(const RenderObjectSortContext& context, const RenderObjectData& a,
    const RenderObjectData& b)
{
    const int common = CompareRenderObjectsCommon(context, a, b);
    if (common == 2)
        return false;
    if (common != 0)
        return common < 0;
    // Canvas order is consulted only at exactly equal distances, as for several slots of one node
    // or members of one sorting group; the higher order then goes first.
    if (a.distance != b.distance)
        return a.distance > b.distance;
    const uint16_t ca = context.nodes[a.nodeIndex].canvasBatchOrder;
    const uint16_t cb = context.nodes[b.nodeIndex].canvasBatchOrder;
    return ca > cb;
}

// Mode 1 forces the buckets on and mode 2 off. Any other mode drops them on hardware that removes
// hidden surfaces itself, where drawing front to back gains little and grouping by state is worth
// more.
bool UseDistanceBuckets(int32_t opaqueSortMode, bool hiddenSurfaceRemoval)
{
    if (opaqueSortMode == 1)
        return true;
    if (opaqueSortMode == 2)
        return false;
    return !hiddenSurfaceRemoval;
}

bool UseDistanceBucketsForCamera(const Camera* camera)
{
    // A missing camera is treated as mode 0, so the hardware decides.
    return UseDistanceBuckets(camera != nullptr ? camera->GetOpaqueSortMode() : 0,
        GetGraphicsCaps().hasHiddenSurfaceRemovalGPU);
}

void SortRenderObjects(RenderObjectData* objects, size_t count, const RenderObjectSortContext& context, bool prePass)
{
    auto less = [&context, prePass](const RenderObjectData& a, const RenderObjectData& b) {
        return prePass ? CompareRenderObjectsPrePass(context, a, b) : CompareRenderObjectsDeferred(context, a, b);
    };
    // The object count doubles as the starting partition budget.
    IntroSortObjects(objects, count, count, less);
}

// Returns the function that was set before, so a caller can put it back. Passing null selects the
// built-in sort and draw path of this file.
ForwardRenderLoopFunction SetForwardRenderLoopFunction(ForwardRenderLoopFunction function)
{
    return std::exchange(s_ForwardRenderLoop, function);
}

void DrawVREyeOcclusionMesh()
{
    IVRDevice& vr = GetVRDevice();
    if (vr.IsRegistered())
        vr.DrawOcclusionMesh(GetGfxDevice().GetStereoActiveEye());
}

// Draws the list as it stands, through the node callbacks; the object indices must refer to the
// context's own node array. Nodes without a callback are skipped.
void DrawRenderObjectsInOrder(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects)
{
    const RenderNode* nodes = context.renderNodes;
    for (const RenderObjectData& object : objects)
    {
        const RenderNode& node = nodes[object.nodeIndex];
        if (node.drawCallback == nullptr)
            continue;
        // The callback receives no matrix, so the object's transform has to be on the device
        // before it runs.
        SetupObjectMatrix(node.worldMatrix, uint32_t(node.transformType));
        node.drawCallback(nodes, object.nodeIndex, 0, object.subMeshIndex);
    }
}

void SetCameraMatricesForRenderLoop(Camera& camera, bool jittered)
{
    // The non-jittered forms are the explicit ones of the eyes; without them both forms agree.
    GfxDevice& device = GetGfxDevice();
    if (device.GetSinglePassStereo() != 0)
    {
        for (int eye = 0; eye < 2; ++eye)
        {
            const StereoscopicEye which = StereoscopicEye(eye);
            device.SetStereoMatrix(which, kStereoMatrixView, camera.GetStereoViewMatrix(eye));
            device.SetStereoMatrix(which, kStereoMatrixProjection,
                jittered ? camera.GetStereoProjectionMatrix(eye) : camera.GetStereoNonJitteredProjectionMatrix(eye));
        }
        // In single pass only the per-eye matrices are set; the device's mono view and projection
        // stay as they were.
        return;
    }
    device.SetProjectionMatrix(jittered ? camera.GetProjectionMatrix() : camera.GetNonJitteredProjectionMatrix());
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
}

void RenderHalosForCamera(const CullResults& cullResults, Camera& camera)
{
    HaloManager* halos = GetHaloManagerPtr();
    // A replacement shader render draws no halos.
    if (halos == nullptr || !halos->HasHalos() || cullResults.replacementShader != nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    if (device.GetSinglePassStereo() == 0)
    {
        halos->RenderHalos(GetGlobalPassContext(), camera.GetWorldToCameraMatrix());
        return;
    }
    // In single pass each eye draws the halos alone, with its own view.
    const int previousEyes = device.GetStereoActiveEye();
    for (int eye = 0; eye < 2; ++eye)
    {
        // The active eye is passed as a bit mask: 1 for eye 0 and 2 for eye 1. The mask found on
        // entry is put back after the loop.
        device.SetStereoActiveEye(1 << eye);
        halos->RenderHalos(GetGlobalPassContext(), camera.GetStereoViewMatrix(eye));
    }
    device.SetStereoActiveEye(previousEyes);
}

namespace
{
    constexpr int32_t kLegacyDeferredPath = 2;
    constexpr int32_t kDeferredShadingPath = 3;

    // What the deferred path leaves to the passes after it: the texture for later depth passes (a
    // resolved copy when `copied`) and the depth-normals texture.
    struct DeferredDepthOutputs
    {
        RenderTexture* depth = nullptr;
        RenderTexture* depthNormals = nullptr;
        bool copied = false;
    };

    // The objects the deferred path leaves to the forward loop, drawn after its lighting (without fog
    // on the deferred shading path: the legacy path fogs them as it fogs everything else), then into
    // the depth-normals texture.
    void RenderForwardObjectsOfDeferredPath(RenderLoopContext& context, int32_t renderingPath,
        dynamic_array<RenderObjectData>& forward, DeferredDepthOutputs& outputs)
    {
        // The forward loop fires the camera's forward opaque events: with no forward objects a deferred
        // camera has none.
        if (forward.empty() || s_ForwardRenderLoop == nullptr)
            return;
        RenderSettings* settings = GetRenderSettingsPtr();
        // True only when fog is on now, so the restore below never turns on fog that the scene had
        // off.
        const bool fog = renderingPath == kDeferredShadingPath && settings != nullptr && settings->GetFog();
        if (fog)
            settings->SetFogEnabled(false);
        s_ForwardRenderLoop(context, forward, true, true, false, 128);
        RenderDepthPassesAfterOpaque(context, outputs.depth, outputs.depthNormals, forward, outputs.copied, true,
            GetGlobalPassContext());
        // Restored only after the depth passes, so both the forward draw and those passes run
        // without fog.
        if (fog)
            settings->SetFogEnabled(true);
    }

    void RenderOpaqueGeometry(RenderLoopContext& context, int32_t renderingPath, CullResults& cullResults,
        DeferredDepthOutputs& outputs)
    {
        Camera& camera = *context.camera;
        ShaderPassContext& passContext = GetGlobalPassContext();
        if (renderingPath == kDeferredShadingPath || renderingPath == kLegacyDeferredPath)
        {
            // The deferred call fills this list with the objects it does not draw itself; they are
            // drawn right after it.
            dynamic_array<RenderObjectData> forward(kMemTempAlloc);
            if (renderingPath == kDeferredShadingPath)
                RenderDeferredShading(context, context.opaqueObjects, forward, cullResults, outputs.depth,
                    outputs.depthNormals, outputs.copied);
            else
                RenderLegacyDeferred(context, context.opaqueObjects, forward, cullResults, outputs.depth,
                    outputs.depthNormals, outputs.copied);
            RenderForwardObjectsOfDeferredPath(context, renderingPath, forward, outputs);
            return;
        }
        if (s_ForwardRenderLoop != nullptr)
        {
            s_ForwardRenderLoop(context, context.opaqueObjects, true, false, true, 0);
            return;
        }
        // With no forward loop registered, the clear and the two opaque events have to be issued
        // here, around the sorted draw.
        camera.Clear(false);
        camera.FireRenderEvent(kCameraEventBeforeForwardOpaque, passContext);
        const RenderObjectSortContext sort{UseDistanceBucketsForCamera(context.camera), context.renderNodes};
        SortRenderObjects(context.opaqueObjects.data(), context.opaqueObjects.size(), sort, true);
        DrawRenderObjectsInOrder(context, context.opaqueObjects);
        camera.FireRenderEvent(kCameraEventAfterForwardOpaque, passContext);
    }
}

// Renders one camera from start to end; a cull without a camera draws nothing. The context lives
// in the holder for the length of the call, and the order of the steps matters: each one draws on
// top of what the earlier ones left in the target.
void DoRenderLoop(CameraRenderLoop& holder, int32_t renderingPath, CullResults& cullResults, void* persistentShadowMaps)
{
    Camera* camera = cullResults.camera;
    if (camera == nullptr)
        return;
    // Whatever the camera's passes do to the fill mode, the next render starts as this one did.
    struct WireframeRestore
    {
        GfxDevice& device;
        // Read when the guard is constructed, before any pass runs; the destructor writes it back
        // only if it changed.
        const bool wireframe = device.GetWireframe();
        ~WireframeRestore()
        {
            if (device.GetWireframe() != wireframe)
                device.SetWireframe(wireframe);
        }
    } wireframeRestore{GetGfxDevice()};
    // The returned pointer adds no second reference: the holder's ReleaseContext at the end ends
    // this function's right to use it.
    RenderLoopContext* context = RenderLoopContext::Create(camera, &cullResults, &holder);
    context->cullingParameters = cullResults.sceneCullParameters;
    context->persistentShadowMaps = persistentShadowMaps;
    // The replacement must be in place before the object lists are built, since it decides each
    // object's subshader and queue.
    context->replacement.shader = cullResults.replacementShader;
    context->replacement.tag = cullResults.replacementTag;
    SetupRenderLoopCameraData(*context, cullResults.replacementShader != nullptr);
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetupAmbient();
    BuildRenderObjectLists(*context);

    // Filled while the opaque geometry is drawn and read again after the transparent objects. On
    // the forward path both textures stay null.
    DeferredDepthOutputs depthOutputs;
    {
        DeferredMarkerScope marker(s_OpaqueGeometryMarker, GetGfxDevice());
        RenderOpaqueGeometry(*context, renderingPath, cullResults, depthOutputs);
    }
    ShaderPassContext& passContext = GetGlobalPassContext();
    camera->RenderSkybox();
    s_MotionVectorsMarker.Begin();
    MotionVectorRenderLoop::Run(*context);
    s_MotionVectorsMarker.End();
    RenderHalosForCamera(cullResults, *camera);
    // The opaque filters' temporaries follow the camera's stereo mode.
    camera->SetupStereoMode();
    camera->RenderImageEffectsStep(true);
    // Puts the buffer pool back to mode 0 once the opaque effects have run, so later temporaries
    // are not allocated in the camera's stereo mode.
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        pool->SetStereoMode(0);

    // The camera has no setting that gives transparent objects the jittered projection: they draw with
    // the non-jittered one.
    SetCameraMatricesForRenderLoop(*camera, false);
    {
        DeferredMarkerScope marker(s_TransparentGeometryMarker, GetGfxDevice());
        if (s_ForwardRenderLoop != nullptr)
            s_ForwardRenderLoop(*context, context->transparentObjects, false, false, false, 0);
        else
        {
            camera->FireRenderEvent(kCameraEventBeforeForwardAlpha, passContext);
            // A stable sort keeps tied objects in list order, so the material slots of one node
            // are drawn in slot order when their queues match.
            std::stable_sort(context->transparentObjects.begin(), context->transparentObjects.end(),
                CompareTransparentInOrder);
            DrawRenderObjectsInOrder(*context, context->transparentObjects);
            camera->FireRenderEvent(kCameraEventAfterForwardAlpha, passContext);
        }
        RenderDepthPassesAfterOpaque(*context, depthOutputs.depth, depthOutputs.depthNormals,
            context->transparentObjects, depthOutputs.copied, false, passContext);
    }
    // Puts the jittered matrices back for whatever draws with this camera next.
    SetCameraMatricesForRenderLoop(*camera, true);
    // Drops this render's reference. Jobs that took their own keep the context alive, but it no
    // longer points back at the holder.
    holder.ReleaseContext();
}
