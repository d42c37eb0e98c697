/*
 * Keeps callbacks per renderer type and copies a renderer's transform, geometry, probe and
 * material state into a RenderNode. The transform step has to come before the probe step: it
 * resets the probe indices and writes the bounds and flags that the probe step reads and adjusts.
 * Geometry lists and materials of variable length live in scratch memory, taken from the queue or
 * handed in by the caller. Materials have two routes: one fetches the default material and shared
 * data outright, the other goes with AreMaterialsReady and only peeks at what exists.
 */
#include "Runtime/Camera/BaseRenderer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/ReflectionProbeAnchorManager.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    RendererTypeCallbacks g_RendererTypeCallbacks[kRendererTypeCount] = {};
}

void RegisterRendererTypeCallbacks(RendererType type, RendererTypeCallbacks::PrepareMainThread prepareMainThread,
    RendererTypeCallbacks::PrepareJob prepareJob, RendererTypeCallbacks::Begin begin, RendererTypeCallbacks::End end,
    RendererTypeCallbacks::Release release)
{
    // There is no range check, so type must be below kRendererTypeCount. A later registration
    // replaces the whole set, and types never registered read back as null pointers.
    g_RendererTypeCallbacks[type] = RendererTypeCallbacks{prepareMainThread, prepareJob, begin, end, release};
}

const RendererTypeCallbacks& GetRendererTypeCallbacks(RendererType type)
{
    return g_RendererTypeCallbacks[type];
}

namespace
{
    constexpr int kMaxCullingCallbacksPerType = 8;
    // Each row is packed from slot 0 without gaps, so the first null ends the list; adding,
    // removing, testing and invoking all rely on this.
    RendererTypeCullingCallback g_CullingCallbacks[kRendererTypeCount][kMaxCullingCallbacksPerType];
}

void AddRendererTypeCullingCallback(RendererType type, RendererTypeCullingCallback callback)
{
    // The mask keeps the index inside the table, and gives each type its own row as long as
    // kRendererTypeCount is a power of two.
    RendererTypeCullingCallback* slots = g_CullingCallbacks[type & (kRendererTypeCount - 1)];
    for (int i = 0; i < kMaxCullingCallbacksPerType; ++i)
    {
        if (slots[i] == callback)
            return;
        if (slots[i] == nullptr)
        {
            slots[i] = callback;
            return;
        }
    }
    LUDEX_LOG_ERROR("Too many culling callbacks for renderer type %d", int(type));
}

void RemoveRendererTypeCullingCallback(RendererType type, RendererTypeCullingCallback callback)
{
    RendererTypeCullingCallback* slots = g_CullingCallbacks[type & (kRendererTypeCount - 1)];
    for (int i = 0; i < kMaxCullingCallbacksPerType; ++i)
    {
        if (slots[i] != callback)
            continue;
        // Closes the gap and keeps the call order: A, B, C without B becomes A, C, null. Clearing
        // the last slot stops a full row from holding its last callback twice.
        for (int j = i; j + 1 < kMaxCullingCallbacksPerType; ++j)
            slots[j] = slots[j + 1];
        slots[kMaxCullingCallbacksPerType - 1] = nullptr;
        return;
    }
}

bool HasRendererTypeCullingCallbacks(RendererType type)
{
    return g_CullingCallbacks[type & (kRendererTypeCount - 1)][0] != nullptr;
}

void InvokeRendererTypeCullingCallbacks(RendererType type, BaseRenderer** renderers, int32_t count,
    const CullingCallbackViewInfo& view)
{
    RendererTypeCullingCallback* slots = g_CullingCallbacks[type & (kRendererTypeCount - 1)];
    for (int i = 0; i < kMaxCullingCallbacksPerType && slots[i] != nullptr; ++i)
        slots[i](renderers, count, view);
}

// The tiling (1, 1, 0, 0) and layer mask (1) set here are the values FillRenderNodeColdTransform
// tests for, so a renderer that keeps them and has no fade can skip its cold fields. The low 12
// bits of the sorting group word start at zero.
BaseRenderer::BaseRenderer(RendererType type)
    : m_SortingKey(kDefaultSortingKey)
    , m_SortingGroupWord(kNoSortingGroup << 12)
    , m_LightmapTilingOffset{1.0f, 1.0f, 0.0f, 0.0f}
    , m_LightmapTilingOffsetDynamic{1.0f, 1.0f, 0.0f, 0.0f}
    , m_LightmapIndex(kNoLightmap)
    , m_LightmapIndexDynamic(kNoLightmap)
    , m_RenderingLayerMask(1)
    , m_RendererPriority(0)
    , m_NodeInputsVersion(0)
    , m_StaticBatchInfo{0, 0}
    , m_RendererFlags((uint32_t(type) & kRendererTypeMask) | (1u << kShadowCastingShift) | kReceiveShadowsBit |
          (1u << kMotionVectorShift) | kDynamicOccludeeBit)
    , m_SceneHandle(-1)
    , m_LastTransformUpdateFrame(-1)
{
    m_TransformInfo.worldMatrix.SetIdentity();
    m_TransformInfo.prevWorldMatrix.SetIdentity();
    m_TransformInfo.transformType = 0;
}

BaseRenderer::~BaseRenderer()
{
    if (m_SharedGeometry != nullptr)
        m_SharedGeometry->Release();
}

void BaseRenderer::SetSharedGeometry(SharedMeshData* geometry)
{
    if (geometry == m_SharedGeometry)
        return;
    MarkNodeInputsChanged();
    // The new geometry is referenced before the old one is released, so it is already held
    // whatever that release sets off.
    if (geometry != nullptr)
        geometry->AddRef();
    if (m_SharedGeometry != nullptr)
        m_SharedGeometry->Release();
    m_SharedGeometry = geometry;
}

namespace
{
    RenderNodeGeometry TakeGeometry(SharedMeshData* geometry)
    {
        if (geometry == nullptr)
            return RenderNodeGeometry{nullptr, 0, 0};
        geometry->AddRef();
        // The node gets a reference of its own. The shift leaves bit 0 clear, so ID 21 becomes 42;
        // FillRenderNodeGeometry writes 1 for a list, a value no single geometry can produce.
        return RenderNodeGeometry{geometry, geometry->geometryID << 1, geometry->formatWord};
    }
}

void BaseRenderer::FillRenderNodeGeometry(SharedMeshData* const* geometries, int32_t count, RenderNodeQueue& arena,
    RenderNode& node)
{
    // The geometry fields lie past the node's defaults-kept block.
    node.coldFieldsDefault = 0;
    // Zero or one geometry is stored in the node directly; only longer lists need an array. An
    // empty list gives null geometry with ID 0.
    if (count <= 1)
    {
        const RenderNodeGeometry single = TakeGeometry(count == 1 ? geometries[0] : nullptr);
        node.geometry = single.geometry;
        node.geometryID = single.geometryID;
        node.geometryFormat = single.geometryFormat;
        return;
    }
    RenderNodeGeometry* entries = static_cast<RenderNodeGeometry*>(
        arena.AllocateScratch(sizeof(RenderNodeGeometry) * size_t(count)));
    for (int32_t i = 0; i < count; ++i)
        entries[i] = TakeGeometry(geometries[i]);
    node.geometry = entries;
    node.geometryID = 1;
    node.geometryFormat = 0;
}

void BaseRenderer::FillRenderNodeSlotGeometry(const BaseRenderer& renderer, RenderNodeQueue& arena, RenderNode& node)
{
    // Long slot lists are gathered on the heap rather than the stack.
    constexpr int32_t kStackSlots = 249;
    const int32_t count = std::max(renderer.GetMaterialCount(), 0);
    SharedMeshData* onStack[kStackSlots];
    dynamic_array<SharedMeshData*> onHeap(kMemTempAlloc);
    SharedMeshData** slots = onStack;
    if (count > kStackSlots)
    {
        onHeap.resize_uninitialized(size_t(count));
        slots = onHeap.data();
    }
    for (int32_t i = 0; i < count; ++i)
        slots[i] = renderer.GetMaterialSlotGeometry(i);
    FillRenderNodeGeometry(slots, count, arena, node);
}

void BaseRenderer::FillRenderNodeTransform(const BaseRenderer& renderer, int32_t lodFade, RenderNode& node)
{
    FillRenderNodeHotTransform(renderer, lodFade, node);
    // Passing false for onDefaults forces the cold fields to be written, so the node's earlier
    // contents don't matter.
    FillRenderNodeColdTransform(renderer, lodFade, false, node);
}

void BaseRenderer::FillRenderNodeHotTransform(const BaseRenderer& renderer, int32_t lodFade, RenderNode& node)
{
    const TransformInfo& info = renderer.m_TransformInfo;
    node.kindWord = 0;
    node.sortingFudge = 0.0f;
    node.batchWordA = 0;
    node.batchWordB = 0;
    // The probe indices are reset to -1 here, so FillRenderNodeProbes must run after this step or
    // its results are lost.
    node.lightProbeProxyVolumeIndex = -1;
    node.canvasBatchOrder = 0;
    node.anchorProbeIndex = -1;
    node.worldMatrix = info.worldMatrix;
    node.prevWorldMatrix = info.prevWorldMatrix;
    node.worldAABB = info.worldAABB;
    node.localAABB = info.localAABB;
    node.transformType = int32_t(info.transformType);
    node.transformUpdateFrame = renderer.GetLastTransformUpdateFrame();
    node.staticBatchFirstSubMesh = renderer.m_StaticBatchInfo.firstSubMesh;
    node.staticBatchSubMeshCount = renderer.m_StaticBatchInfo.subMeshCount;
    node.sortingKey = renderer.m_SortingKey;
    node.sortingGroup = renderer.m_SortingGroupWord;
    node.lightmapIndex = renderer.m_LightmapIndex;
    node.dynamicLightmapIndex = renderer.m_LightmapIndexDynamic;
    node.rendererFlags = renderer.m_RendererFlags;
    node.rendererPriority = renderer.m_RendererPriority;
    node.nodeKind = 0;
    // lodFade packs two values: bits 16 to 23 hold the mode, the low 16 bits the fade that the
    // cold step stores. 0x00028000 gives mode 2 and fade 0x8000.
    node.lodFadeMode = uint8_t((uint32_t(lodFade) >> 16) & 0xFFu);
    node.layer = uint32_t(renderer.GetLayer());
    // A plain pointer with no reference taken, so the renderer must outlive the node's use of it.
    node.renderer = &renderer;
}

// onDefaults is the caller's promise that the node's cold fields already hold their defaults. If
// the renderer's values match them too, nothing is written and the result is false; true means the
// fields were written.
bool BaseRenderer::FillRenderNodeColdTransform(const BaseRenderer& renderer, int32_t lodFade, bool onDefaults,
    RenderNode& node)
{
    const uint16_t fade = uint16_t(uint32_t(lodFade) & 0xFFFFu);
    if (onDefaults && fade == 0 && renderer.m_RenderingLayerMask == 1u)
    {
        // Bit for bit, as the node would hold them (1, 1, 0, 0).
        static const uint32_t kDefaultST[4] = {0x3F800000u, 0x3F800000u, 0u, 0u};
        uint32_t st[4];
        uint32_t dynamicST[4];
        std::memcpy(st, renderer.m_LightmapTilingOffset, sizeof(st));
        std::memcpy(dynamicST, renderer.m_LightmapTilingOffsetDynamic, sizeof(dynamicST));
        // Comparing bits rather than floats makes -0.0 differ from 0.0, so such a value is still
        // copied.
        if (std::equal(st, st + 4, kDefaultST) && std::equal(dynamicST, dynamicST + 4, kDefaultST))
            return false;
    }
    node.lodMask = 0;
    for (int i = 0; i < 4; ++i)
    {
        node.lightmapST[i] = renderer.m_LightmapTilingOffset[i];
        node.dynamicLightmapST[i] = renderer.m_LightmapTilingOffsetDynamic[i];
    }
    node.renderingLayerMask = renderer.m_RenderingLayerMask;
    node.lodFade = fade;
    return true;
}

void BaseRenderer::ClearRenderNodeProbes(RenderNode& node)
{
    node.rendererFlags &= ~uint32_t(kReflectionProbeMask | kLightProbeMask);
    node.lightProbeProxyVolumeIndex = -1;
    node.anchorProbeIndex = -1;
}

void BaseRenderer::FillRenderNodeProbes(int32_t anchorInstanceID, int32_t& lightProbeIndex, int32_t proxyVolumeIndex,
    const LightProbeContext* context, RenderNode& node)
{
    const Transform* anchor = nullptr;
    // An ID of 0, an ID missing from the map and an object that isn't a Transform all leave anchor
    // null, and sampling then uses the centre of the node's world bounds.
    if (anchorInstanceID != 0)
        if (InstanceIDToObjectMap* map = Object::GetInstanceIDToObjectMap())
            if (auto* entry = map->find_value(anchorInstanceID))
                anchor = dynamic_ludex_cast<Transform>(entry->second);
    node.anchorProbeIndex = -1;
    node.anchorProbeImportance = -1;
    node.probeBounds = node.worldAABB;
    const ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManager();
    // Light probes sample at the anchor's cached position, the one the reflection probes use.
    Vector3f samplePosition = node.worldAABB.GetCenter();
    if (anchor != nullptr)
        samplePosition = anchors != nullptr ? anchors->GetAnchorPosition(*anchor) : anchor->GetPosition();
    if (anchors != nullptr)
    {
        // Both start at -1, meaning none. The results and the proxy volume index are narrowed to
        // 16 bits in the node, so they must fit -32768 to 32767.
        int64_t probeIndex = -1;
        int32_t importance = -1;
        anchors->GetAnchorBounds(anchor, node.worldAABB, node.probeBounds, probeIndex, importance);
        node.anchorProbeIndex = int16_t(probeIndex);
        node.anchorProbeImportance = int16_t(importance);
    }
    else if (anchor != nullptr)
        node.probeBounds = AABB(samplePosition, node.worldAABB.GetExtent());
    node.lightProbeProxyVolumeIndex = int16_t(proxyVolumeIndex);

    uint32_t usage = (node.rendererFlags & kLightProbeMask) >> kLightProbeShift;
    // Mode 2 needs a proxy volume. Without one it drops to mode 1, and the node's flags are
    // rewritten to agree with the coordinates found below.
    if (usage == 2 && proxyVolumeIndex == -1)
    {
        usage = 1;
        node.rendererFlags = (node.rendererFlags & ~uint32_t(kLightProbeMask)) | (usage << kLightProbeShift);
    }
    if (usage == 1 || usage == 4)
    {
        // A missing context or failed lookup gives default coordinates and index -1; success hands
        // the tetrahedron index back to the caller. Modes other than 1, 3 and 4 leave the index
        // and coordinates as they were.
        if (context == nullptr ||
            !FindLightProbeCoords(*context, samplePosition, lightProbeIndex, node.lightProbeCoords))
        {
            node.lightProbeCoords = LightProbeCoords();
            lightProbeIndex = -1;
        }
        else
            lightProbeIndex = node.lightProbeCoords.tetrahedronIndex;
    }
    else if (usage == 3)
        SetExplicitProbeCoords(lightProbeIndex, node.lightProbeCoords);
}

void BaseRenderer::FillRenderNodeMaterials(const BaseRenderer& renderer, RenderNodeQueue& queue, RenderNode& node)
{
    const int32_t count = renderer.GetMaterialCount();
    node.materialCount = count > 0 ? count : 0;
    node.materials = nullptr;
    if (count <= 0)
        return;
    node.materials = static_cast<RenderNodeMaterial*>(
        queue.AllocateScratch(sizeof(RenderNodeMaterial) * size_t(count)));
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t id = renderer.GetMaterial(i);
        Material* material = id != 0 ? dynamic_ludex_cast<Material>(Object::IDToPointerThreadSafe(id, false)) : nullptr;
        // An empty or missing slot draws with the default material.
        Material* drawn = material != nullptr ? material : Material::GetDefaultDrawMaterial();
        node.materials[i].sharedMaterialData = drawn != nullptr ? drawn->GetSharedMaterialData() : nullptr;
        // A slot drawn with the default material reports -1; that material's own queue is not
        // consulted.
        node.materials[i].customRenderQueue = material != nullptr ? material->GetCustomRenderQueue() : -1;
    }
}

// Checks slot by slot what FillRenderNodeMaterialsIfReady will look up. One failing slot ends the
// check with false, and a renderer without slots counts as ready.
bool BaseRenderer::AreMaterialsReady(const BaseRenderer& renderer)
{
    const int32_t count = renderer.GetMaterialCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t id = renderer.GetMaterial(i);
        // An empty slot takes the default material, which only the main thread makes; a slot naming a
        // material that no longer resolves goes to the main thread.
        const Material* material = id != 0
            ? dynamic_ludex_cast<Material>(Object::IDToPointerThreadSafe(id, false))
            : Material::PeekDefaultDrawMaterial();
        if (material == nullptr || !material->IsSharedMaterialDataCurrent())
            return false;
    }
    return true;
}

void BaseRenderer::FillRenderNodeMaterialsIfReady(const BaseRenderer& renderer, RenderNodeMaterial* scratch,
    RenderNode& node)
{
    const int32_t count = renderer.GetMaterialCount();
    node.materialCount = count > 0 ? count : 0;
    // The node points into the caller's scratch, which must hold at least count entries and stay
    // valid for as long as the node's materials are read.
    node.materials = count > 0 ? scratch : nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t id = renderer.GetMaterial(i);
        const Material* material = id != 0
            ? dynamic_ludex_cast<Material>(Object::IDToPointerThreadSafe(id, false))
            : nullptr;
        const Material* drawn = material != nullptr ? material : Material::PeekDefaultDrawMaterial();
        // Nothing is fetched by the calls FillRenderNodeMaterials uses for default and shared
        // data; if the peek or the try yields null, the entry's data is null.
        scratch[i].sharedMaterialData = drawn != nullptr ? drawn->TryGetSharedMaterialData() : nullptr;
        scratch[i].customRenderQueue = material != nullptr ? material->GetCustomRenderQueue() : -1;
    }
}
