#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/SpriteRendererJobs.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"

namespace
{
    const int kForwardRenderPath = 2;
    const int kVertexRenderPath = 0;
    const int kVertexLMRenderPath = 1;
    const int32_t kTransparentQueueStart = 2501;
    const int32_t kQueueEnd = 5000;

    uint32_t FloatBits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    uint32_t LightmapWord(const RenderNode& node)
    {
        return (uint32_t(node.lightmapIndex) << 16) | node.dynamicLightmapIndex;
    }

    int32_t ShaderID(const RenderObjectRecord& object)
    {
        return object.shader ? object.shader->GetInstanceID() : 0;
    }

    // Steps shared by both predicates once sorting key, queue and the list's own keys are equal.
    bool ForwardCommonLess(const ForwardShaderRenderLoop& loop, const ForwardPassEntry& a, const ForwardPassEntry& b,
        bool transparent)
    {
        const RenderObjectRecord& oa = loop.objects[a.objectIndex];
        const RenderObjectRecord& ob = loop.objects[b.objectIndex];
        RenderNodeQueue& nodes = *loop.context->nodes;
        const RenderNode& na = nodes[oa.nodeIndex];
        const RenderNode& nb = nodes[ob.nodeIndex];
        const bool staticA = na.staticBatchSubMeshCount != 0, staticB = nb.staticBatchSubMeshCount != 0;
        if (staticA && staticB)
        {
            if (oa.batchKey != ob.batchKey)
                return oa.batchKey < ob.batchKey;
            if (na.spriteID != nb.spriteID)
                return int32_t(na.spriteID) < int32_t(nb.spriteID);
            if (na.staticBatchFirstSubMesh != nb.staticBatchFirstSubMesh)
                return na.staticBatchFirstSubMesh < nb.staticBatchFirstSubMesh;
        }
        else if (staticA != staticB)
            return staticA;
        if (LightmapWord(na) != LightmapWord(nb))
            return LightmapWord(na) < LightmapWord(nb);
        if (ShaderID(oa) != ShaderID(ob))
            return ShaderID(oa) < ShaderID(ob);
        if (oa.batchKey != ob.batchKey)
            return oa.batchKey < ob.batchKey;
        if ((a.flags & 0xFF) != (b.flags & 0xFF))
            return (a.flags & 0xFF) < (b.flags & 0xFF);
        if (!transparent)
        {
            if (oa.instancingKey != ob.instancingKey)
                return oa.instancingKey > ob.instancingKey;
            if (oa.sortDistance != ob.sortDistance)
                return oa.sortDistance > ob.sortDistance;
            if (na.canvasBatchOrder != nb.canvasBatchOrder)
                return na.canvasBatchOrder > nb.canvasBatchOrder;
        }
        return a.objectIndex < b.objectIndex;
    }

    bool IsSpriteNode(const RenderNode& node)
    {
        return node.customData != nullptr && node.renderer != nullptr &&
            node.renderer->GetRendererType() == kRendererSprite;
    }

    void RenderForwardEntries(ForwardShaderRenderLoopScratch& scratch)
    {
        ForwardShaderRenderLoop& loop = *scratch.loop;
        RenderNodeQueue& nodes = *scratch.context->nodes;
        GfxDevice& device = scratch.device ? *scratch.device : GetGfxDevice();
        const bool dynamicBatching = (loop.flags & 2) != 0;
        dynamic_array<int32_t> run(kMemTempJobAlloc);
        uint32_t e = scratch.entryStart;
        while (e < scratch.entryEnd)
        {
            const ForwardPassEntry& entry = loop.passes[e];
            const RenderObjectRecord& object = loop.objects[entry.objectIndex];
            RenderNode& node = nodes[object.nodeIndex];
            const int passIndex = int(entry.flags & 0xFF);
            uint32_t end = e + 1;
            run.clear();
            run.push_back(int32_t(object.nodeIndex));
            // Consecutive sprite entries with the same material and pass share one apply.
            if (IsSpriteNode(node))
            {
                for (; end < scratch.entryEnd; ++end)
                {
                    const ForwardPassEntry& next = loop.passes[end];
                    const RenderObjectRecord& nextObject = loop.objects[next.objectIndex];
                    if (next.pass != entry.pass || nextObject.material != object.material ||
                        !IsSpriteNode(nodes[nextObject.nodeIndex]))
                        break;
                    run.push_back(int32_t(nextObject.nodeIndex));
                }
            }
            device.SetWorldMatrixAndType(node.worldMatrix, uint32_t(node.transformType));
            if (object.material->SetPassWithShader(passIndex, scratch.passContext, object.subShaderIndex) >= 0)
            {
                if (IsSpriteNode(node))
                    DrawSpriteRenderNodes(nodes, run.data(), int32_t(run.size()), ~0u, dynamicBatching);
                else if (node.draw)
                    node.draw(node);
            }
            e = end;
        }
        device.SetOddNegativeScale(false);
    }

    void SetupForwardRenderJob(GfxRenderJob*, void*) {}
}

bool ForwardPassQualifies(uint32_t passType, bool lightmapped, bool vertexLitPath, bool hasAdditionalLights)
{
    if (vertexLitPath)
        return passType == ForwardRenderLoop::kPassAlways ||
            (passType == ForwardRenderLoop::kPassVertex && !lightmapped) ||
            (passType == ForwardRenderLoop::kPassVertexLM && lightmapped);
    if (passType == ForwardRenderLoop::kPassAlways || passType == ForwardRenderLoop::kPassForwardBase)
        return true;
    return passType == ForwardRenderLoop::kPassForwardAdd && hasAdditionalLights;
}

bool ForwardOpaqueLess(const ForwardShaderRenderLoop& loop, const ForwardPassEntry& a, const ForwardPassEntry& b)
{
    const RenderObjectRecord& oa = loop.objects[a.objectIndex];
    const RenderObjectRecord& ob = loop.objects[b.objectIndex];
    if (oa.sortingKey != ob.sortingKey)
        return oa.sortingKey < ob.sortingKey;
    if (oa.renderQueue != ob.renderQueue)
        return oa.renderQueue < ob.renderQueue;
    const bool firstA = (a.flags >> 24) & 1, firstB = (b.flags >> 24) & 1;
    if (firstA != firstB)
        return firstA;
    if (loop.opaqueSortByDistance)
    {
        const uint32_t ta = FloatBits(oa.sortDistance) >> 24, tb = FloatBits(ob.sortDistance) >> 24;
        if (ta != tb)
            return ta < tb;
    }
    return ForwardCommonLess(loop, a, b, false);
}

bool ForwardTransparentLess(const ForwardShaderRenderLoop& loop, const ForwardPassEntry& a, const ForwardPassEntry& b)
{
    const RenderObjectRecord& oa = loop.objects[a.objectIndex];
    const RenderObjectRecord& ob = loop.objects[b.objectIndex];
    if (oa.sortingKey != ob.sortingKey)
        return oa.sortingKey < ob.sortingKey;
    if (oa.renderQueue != ob.renderQueue)
        return oa.renderQueue < ob.renderQueue;
    if (oa.sortDistance != ob.sortDistance)
        return oa.sortDistance < ob.sortDistance;
    const uint32_t kNoGroup = 0xFFFFF000u;
    if (!(oa.sortingGroupKey >= kNoGroup && ob.sortingGroupKey >= kNoGroup) && oa.sortingGroupKey != ob.sortingGroupKey)
        return oa.sortingGroupKey < ob.sortingGroupKey;
    RenderNodeQueue& nodes = *loop.context->nodes;
    const RenderNode& na = nodes[oa.nodeIndex];
    const RenderNode& nb = nodes[ob.nodeIndex];
    if (na.canvasBatchOrder != nb.canvasBatchOrder)
        return na.canvasBatchOrder < nb.canvasBatchOrder;
    if (oa.nodeIndex == ob.nodeIndex && oa.batchKey != ob.batchKey && oa.materialSlot != ob.materialSlot)
        return oa.materialSlot < ob.materialSlot;
    const bool firstA = (a.flags >> 24) & 1, firstB = (b.flags >> 24) & 1;
    if (firstA != firstB)
        return firstA;
    return ForwardCommonLess(loop, a, b, true);
}

void ForwardShaderRenderLoopScratch::Execute()
{
    RenderLoopMarkers::forwardRenderLoopJob.Begin();
    if (loop != nullptr && context != nullptr)
        RenderForwardEntries(*this);
    RenderLoopMarkers::forwardRenderLoopJob.End();
    ReleaseResources();
}

void RunForwardShaderRenderLoop(RenderLoopContext& context, const RenderObjectRecord* objects, size_t count,
    bool opaque, bool disableDynamicBatching, bool clearFirst, int32_t)
{
    ForwardShaderRenderLoop* loop = LUDEX_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc)(kMemTempJobAlloc);
    context.AddRef();
    loop->context = &context;
    loop->opaque = opaque;
    loop->objects.assign(objects, objects + count);
    loop->lightOffsets.resize_initialized(count);
    loop->flags &= ~uint8_t(16);

    // Prepare: the subshader and the qualifying passes of each object.
    for (uint32_t i = 0; i < uint32_t(count); ++i)
    {
        RenderObjectRecord& object = loop->objects[i];
        const ShaderLabShader* lab = object.shader ? object.shader->GetShaderLabShader() : nullptr;
        if (lab == nullptr || object.material == nullptr || lab->GetSubShaderCount() == 0)
            continue;
        const RenderNode& node = (*context.nodes)[object.nodeIndex];
        const bool lightmapped = node.lightmapIndex < 0xFFFE;
        bool vertexLit = false;
        if (object.subShaderIndex == -1)
        {
            object.subShaderIndex = int16_t(lab->renderPathSubShader[kForwardRenderPath]);
            if (object.subShaderIndex == -1)
            {
                object.subShaderIndex = int16_t(
                    lab->renderPathSubShader[lightmapped ? kVertexLMRenderPath : kVertexRenderPath]);
                vertexLit = true;
            }
        }
        if (object.subShaderIndex < 0 || object.subShaderIndex >= lab->GetSubShaderCount())
            continue;
        const SubShader& subShader = lab->GetSubShader(object.subShaderIndex);
        int qualifying = 0;
        for (int p = 0; p < subShader.GetPassCount() && qualifying < 2; ++p)
            if (ForwardPassQualifies(uint32_t(subShader.GetPass(p)->passType), lightmapped, vertexLit, false))
                ++qualifying;
        bool first = true;
        for (int p = 0; p < subShader.GetPassCount() && p < 256; ++p)
        {
            const ShaderPass* pass = subShader.GetPass(p);
            if (!ForwardPassQualifies(uint32_t(pass->passType), lightmapped, vertexLit, false))
                continue;
            uint32_t flags = uint32_t(p) | (uint32_t(pass->passType & 0xFF) << 8);
            if (first)
                flags |= 1u << 24;
            if (qualifying >= 2)
                flags |= 1u << 25;
            first = false;
            loop->passes.push_back(ForwardPassEntry{pass, i, flags});
        }
    }
    loop->opaqueSortByDistance = true;
    ForwardShaderRenderLoop& sorted = *loop;
    if (opaque)
        std::sort(loop->passes.begin(), loop->passes.end(),
            [&sorted](const ForwardPassEntry& a, const ForwardPassEntry& b) {
                return ForwardOpaqueLess(sorted, a, b);
            });
    else
        std::sort(loop->passes.begin(), loop->passes.end(),
            [&sorted](const ForwardPassEntry& a, const ForwardPassEntry& b) {
                return ForwardTransparentLess(sorted, a, b);
            });

    // Render.
    const ProfilerMarker& marker = opaque
        ? RenderLoopMarkers::forwardOpaqueRender
        : RenderLoopMarkers::forwardAlphaRender;
    marker.Begin();
    GfxDevice& device = GetGfxDevice();
    if (context.camera)
    {
        device.SetViewMatrix(context.camera->GetWorldToCameraMatrix());
        if (clearFirst)
            context.camera->Clear(false);
    }
    if (!disableDynamicBatching)
        loop->flags |= 2;
    if (context.mode != 4)
        loop->flags |= 4;

    const uint32_t entryCount = uint32_t(loop->passes.size());
    const int jobCount = (loop->flags & 16) ? 1 : std::max(1, device.GetRenderJobCount(int(entryCount)));
    const uint32_t perJob = std::max<uint32_t>(128u, entryCount / uint32_t(jobCount) + 1);
    dynamic_array<GfxRenderJob*> jobs(kMemTempJobAlloc);
    dynamic_array<ForwardShaderRenderLoopScratch*> scratches(kMemTempJobAlloc);
    for (int j = 0; j < jobCount; ++j)
    {
        ForwardShaderRenderLoopScratch* scratch = LUDEX_NEW(ForwardShaderRenderLoopScratch, kMemTempJobAlloc)(
            kMemTempJobAlloc);
        scratch->loop = loop;
        scratch->passContext = context.passContext;
        context.AddRef();
        scratch->context = &context;
        scratch->entryStart = std::min(entryCount, uint32_t(j) * perJob);
        scratch->entryEnd = std::min(entryCount, scratch->entryStart + perJob);
        scratch->queueStart = opaque ? 0 : kTransparentQueueStart;
        scratch->queueEnd = opaque ? kTransparentQueueStart : kQueueEnd;
        scratch->lastJob = j == jobCount - 1 ? 1 : 0;
        jobs.push_back(scratch);
        scratches.push_back(scratch);
    }
    JobFence fence;
    device.ExecuteRenderJobs(int(jobs.size()), &SetupForwardRenderJob, jobs.data(), loop, fence);
    for (ForwardShaderRenderLoopScratch* scratch : scratches)
        scratch->Release();
    device.ReleaseSharedObject(loop);
    marker.End();
}

namespace
{
    bool ForwardBoundsInsideFrustum(const AABB& bounds, const FrustumPlane* planes)
    {
        for (int p = 0; p < 6; ++p)
        {
            const Vector4f& plane = planes[p];
            const float distance = plane.x * bounds.m_Center.x + plane.y * bounds.m_Center.y +
                plane.z * bounds.m_Center.z + plane.w;
            const float radius = std::abs(plane.x) * bounds.m_Extent.x + std::abs(plane.y) * bounds.m_Extent.y +
                std::abs(plane.z) * bounds.m_Extent.z;
            if (distance + radius < 0.0f)
                return false;
        }
        return true;
    }
}

void RenderCameraForwardLoops(Camera& camera, const CameraCullResults& results)
{
    RendererScene& scene = GetRendererScene();
    scene.BeginCulling();
    dynamic_array<BaseRenderer*> sprites(kMemTempJobAlloc);
    const uint32_t cullingMask = results.parameters.cullingMask;
    for (int32_t h = 0; h < scene.GetCount(); ++h)
    {
        const SceneNode& node = scene.GetNode(h);
        if (node.renderer == nullptr || node.removed || node.layer < 0 || node.layer > 31 ||
            (cullingMask & (1u << node.layer)) == 0)
            continue;
        if (!ForwardBoundsInsideFrustum(scene.GetBounds(h), results.parameters.planes))
            continue;
        if (node.renderer->GetRendererType() == kRendererSprite)
            sprites.push_back(node.renderer);
    }

    RenderNodeQueue queue;
    SpriteNodePrepareContext prepare;
    prepare.renderers = sprites.data();
    prepare.count = int32_t(sprites.size());
    prepare.queue = &queue;
    PrepareSpriteRenderNodes(prepare);

    dynamic_array<RenderObjectRecord> opaque(kMemTempJobAlloc);
    dynamic_array<RenderObjectRecord> transparent(kMemTempJobAlloc);
    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    for (size_t i = 0; i < queue.size(); ++i)
    {
        const RenderNode& node = queue[i];
        Material* material = dynamic_cast<Material*>(Object::IDToPointer(node.material));
        if (material == nullptr)
            continue;
        RenderObjectRecord object = {};
        object.material = material;
        object.shader = material->GetShader();
        object.batchKey = uint32_t(material->GetInstanceID()) << 20;
        object.nodeIndex = uint32_t(i);
        object.renderQueue = int16_t(material->GetActualRenderQueue());
        object.subShaderIndex = -1;
        object.rendererPriority = node.rendererPriority;
        const Vector3f center = worldToCamera.MultiplyPoint3(node.worldAABB.m_Center);
        object.viewDepth = -center.z;
        object.sortDistance = -object.viewDepth;
        object.sortingKey = node.sortingKey;
        object.sortingGroupKey = (node.sortingGroup >> 12) == 0xFFFFFu ? 0xFFFFFFFFu : node.sortingGroup;
        if (object.renderQueue < kTransparentQueueStart)
            opaque.push_back(object);
        else
            transparent.push_back(object);
    }

    RenderLoopContext* context = LUDEX_NEW(RenderLoopContext, kMemTempJobAlloc)(kMemTempJobAlloc, camera, queue);
    context->passContext = GetGlobalPassContext();
    if (!opaque.empty())
        RunForwardShaderRenderLoop(*context, opaque.data(), opaque.size(), true, false, false, 0);
    if (!transparent.empty())
        RunForwardShaderRenderLoop(*context, transparent.data(), transparent.size(), false, false, false, 0);
    context->Release();
    queue.Clear();
    scene.EndCulling();
}
