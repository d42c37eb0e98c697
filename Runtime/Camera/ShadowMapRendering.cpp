/*
 * Draws the shadow map of one light into a temporary render texture and returns it.
 * RenderShadowMap sets the light's shader values, then goes through the splits: the cascades of a
 * directional light, the six cube faces of a point light or the single view of a spot. For each
 * split the caster ranges are cut into jobs, and each job sorts its own casters by a packed key
 * and draws them in batches. The jobs share one reference-counted header. A split's view, bias and
 * viewport have to be set before its jobs run, because the jobs read them from the device.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRendererGroup.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightingKeywords.h"
#include "Runtime/Camera/RenderLoops/DeferredUtils.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/RenderLoopBatching.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Billboard/BillboardParams.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    ProfilerMarker s_RenderShadowMapMarker(0, "Shadows.RenderShadowMap", 8);
    ProfilerMarker s_RenderJobMarker(0, "Shadows.RenderJob", 8);
    ProfilerMarker s_RenderJobDirMarker(0, "Shadows.RenderJobDir", 8);
    ProfilerMarker s_RenderJobPointMarker(0, "Shadows.RenderJobPoint", 8);
    ProfilerMarker s_RenderJobSpotMarker(0, "Shadows.RenderJobSpot", 8);

    constexpr int kKeywordSinglePassStereo = 27;
    constexpr int kKeywordStereoInstancing = 29;
    constexpr int kKeywordStereoMultiview = 30;
    // Limits how many jobs a split is cut into: one per 128 caster ranges, rounded up. A device
    // that asks for fewer jobs gets larger ones.
    constexpr size_t kMaxCasterRangesPerJob = 128;
    // Sits below the geometry bits of the sort key, so one-sided casters of a geometry come before
    // its two-sided ones. RenderShadowCasters tests the same bit to see when the cull mode has to
    // change.
    constexpr uint64_t kShadowKeyTwoSidedBit = uint64_t(1) << 23;

    // The light's command buffers of the event whose pass mask meets `mask`.
    void RunLightEvent(const ShadowMapJobHeader& header, LightEvent event, uint32_t mask, ShaderPassContext& context)
    {
        // In the masks passed here, bits 0 to 5 are the cube faces, 6 to 9 the cascades and 10 the
        // spot view, so 63, 960 and 1024 cover a light's whole map. A header with no light runs no
        // command buffers.
        if (header.light != nullptr)
            ExecuteCommandBuffers(header.light->renderList, event, mask, context, nullptr, GetLightEventMarkers());
    }

    // One part of one caster in a job's draw list. After sorting, the indices lead back to the
    // node array and to the header's casterParts.
    struct ShadowSortEntry
    {
        uint64_t key;
        int32_t nodeIndex;
        int32_t partIndex;
    };

    int32_t MaterialID(const ShadowCasterPart& part)
    {
        // Parts without material data share the ID 0 and sort together; the draw loop applies no
        // pass for them.
        return part.materialData != nullptr ? part.materialData->materialInstanceID : 0;
    }

    bool CastsTwoSided(const RenderNode& node)
    {
        // The shadow casting mode is a field inside the renderer flags; the value 2 is the one
        // drawn with culling off.
        return ((node.rendererFlags & BaseRenderer::kShadowCastingMask) >> BaseRenderer::kShadowCastingShift) == 2u;
    }

    bool CastsWithoutNormalBias(const RenderNode& node)
    {
        // The type is compared in place, without a shift, so the kRenderer constants must be in
        // the same bit position as the mask. Trails, lines and particle systems get a bias vector
        // whose z, the normal bias, is zero.
        const uint32_t type = node.rendererFlags & BaseRenderer::kRendererTypeMask;
        return type == kRendererTrail || type == kRendererLine || type == kRendererParticleSystem;
    }
}

// One render job: a share of one split's caster ranges.
class ShadowMapJobHeaderScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    explicit ShadowMapJobHeaderScratch(MemLabelId label) : GfxDeviceAsyncCommand::ArgScratch(label) {}
    void Execute() override;

    // Counted reference: MakeSplitJobs calls AddRef before storing the pointer, and the destructor
    // releases it. Setting it without AddRef would release the header once too often.
    const ShadowMapJobHeader* header = nullptr;
    // Each job has its own copy, because drawing switches keywords such as LOD crossfade and jobs
    // must not see each other's changes.
    ShaderPassContext passContext;
    // Half-open span [firstRange, endRange) into both casterRanges and splitMasks, which run in
    // parallel.
    size_t firstRange = 0;
    size_t endRange = 0;
    bool enableDynamicBatching = false;
    // Cascade index, cube face index, or 0 for a spot light. It picks both the projection used for
    // sorting and the bit tested in the split masks.
    int32_t split = 0;

protected:
    // The scratch holds a reference to its header while a threaded device may still run it.
    ~ShadowMapJobHeaderScratch() override
    {
        if (header != nullptr)
            header->Release();
    }
};

// Packs what should be drawn together into one integer, the costliest change in the highest bits:
// material in bits 40 to 61, transform sign in 39, geometry in 24 to 38, sidedness in 23. The low
// bits hold submesh and depth, or the static batch position. The shifts are tied to the
// comparisons in RenderShadowCasters, so both must change together.
uint64_t ShadowCasterSortKey(const RenderNode& node, const ShadowCasterPart& part, int32_t materialID,
    const Matrix4x4f& viewProjection)
{
    // Only the low 22 bits of the ID fit, so two materials can share a value here. Bits 62 and 63
    // stay clear, which the starting value of previousKey relies on.
    uint64_t key = uint64_t(uint32_t(materialID) & 0x3FFFFFu) << 40;
    // Mirrored transforms reverse the triangle winding, so they are kept apart from the others of
    // the same material.
    if ((uint32_t(node.transformType) & kOddNegativeScaleTransform) != 0)
        key |= uint64_t(1) << 39;
    key |= uint64_t((GetRenderNodeGeometry(node, uint32_t(part.subMeshIndex)).geometryID >> 1) & 0x7FFFu) << 24;
    if (CastsTwoSided(node))
        key |= kShadowKeyTwoSidedBit;
    // Casters outside a static batch sort by submesh and then front to back, so that nearer ones
    // can reject hidden pixels early. Static batch members sort by their first submesh, which puts
    // neighbours in the batch next to each other.
    if (node.staticBatchSubMeshCount == 0)
    {
        key |= uint64_t(uint32_t(part.subMeshIndex) & 0x7Fu) << 16;
        const Vector3f c = node.worldAABB.GetCenter();
        const float z = viewProjection.Get(2, 0) * c.x + viewProjection.Get(2, 1) * c.y +
            viewProjection.Get(2, 2) * c.z + viewProjection.Get(2, 3);
        const float w = viewProjection.Get(3, 0) * c.x + viewProjection.Get(3, 1) * c.y +
            viewProjection.Get(3, 2) * c.z + viewProjection.Get(3, 3);
        // A centre far out of range divides to NaN or an infinity: no depth, rather than an unconvertible one.
        const float projected = w != 0.0f ? z / w : 0.0f;
        // The comparison is false for NaN as well, so NaN, zero and negative values all become 0
        // and the integer conversion below stays in range.
        const float depth = projected > 0.0f ? std::min(projected, 1.0f) : 0.0f;
        // Depth fills 14 bits: 0.5 becomes 8191 and 1.0 becomes 16383.
        key |= uint64_t(uint32_t(depth * 16383.0f) & 0x3FFFu);
    }
    else
        key |= uint64_t(node.staticBatchFirstSubMesh & 0x3FFFu);
    return key;
}

// Draws the casters of one share of a split in sorted order. It first collects the parts whose
// range belongs to the split, then walks them, applying a pass only when the state changes and
// leaving the rest to the batcher. The device state it changes is put back at the end, with the
// global depth bias reset to zero.
void RenderShadowCasters(int32_t split, const ShadowMapJobHeader& header, ShaderPassContext& context,
    const ShadowCasterRange* ranges, const uint8_t* masks, size_t rangeCount, const RenderNode* nodes,
    bool dynamicBatching)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const int savedCull = device.GetForcedCullMode();
    // Used only for the depth part of the sort key; the drawing itself uses the matrices already
    // set on the device.
    const Matrix4x4f& viewProjection = header.lightCopy.type == kLightPoint
        ? header.faceProjections[std::clamp(split, 0, 5)]
        : header.cascades[std::clamp(split, 0, 3)].deviceViewProjection;
    dynamic_array<ShadowSortEntry> entries(kMemTempJobAlloc);
    // Bit k of a range's mask means that the range casts into split k, so split 2 tests the value
    // 4.
    const uint8_t bit = uint8_t(1u << std::clamp(split, 0, 7));
    for (size_t r = 0; r < rangeCount; ++r)
    {
        if ((masks[r] & bit) == 0)
            continue;
        const ShadowCasterRange& range = ranges[r];
        const RenderNode& node = nodes[range.nodeIndex];
        // The part indices are half-open and point into the header's shared list, so a range with
        // equal ends adds nothing.
        for (int32_t p = range.firstPart; p < range.endPart; ++p)
        {
            const ShadowCasterPart& part = header.casterParts[size_t(p)];
            entries.push_back(
                ShadowSortEntry{ShadowCasterSortKey(node, part, MaterialID(part), viewProjection), range.nodeIndex, p});
        }
    }
    // Entries with equal keys may come out in any order, as std::sort is not stable.
    std::sort(entries.begin(), entries.end(), [](const ShadowSortEntry& a, const ShadowSortEntry& b) {
        return a.key < b.key;
    });

    // Counts parts, not renderers: a caster with three parts in this split adds three.
    device.GetFrameStats().shadowCasters += entries.size();

    device.SetGlobalDepthBias(1.0f, 1.0f);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    // The caller must have set the split's bias before this point. The copy differs only in z, and
    // the original is written back after the last draw.
    const Vector4f withNormalBias = builtins.GetVectorParam(kShadowVecLightShadowBias);
    const Vector4f withoutNormalBias(withNormalBias.x, withNormalBias.y, 0.0f, withNormalBias.w);
    DrawBatcher batcher;
    batcher.Init(nodes, &header.nodes, dynamicBatching, true, false);
    LODFadeState lodFade;
    lodFade.Init(batcher);
    // No real key has its top two bits set, so the first caster never matches and always applies
    // its pass. That also keeps the empty `last` entry from being compared as if it were a drawn
    // caster.
    uint64_t previousKey = ~uint64_t(0);
    int previousNormalBias = -1;
    int previousCrossfade = -1;
    int forcedCull = savedCull;
    BatchRenderEntry last{};
    for (const ShadowSortEntry& entry : entries)
    {
        const RenderNode& node = nodes[entry.nodeIndex];
        const ShadowCasterPart& part = header.casterParts[size_t(entry.partIndex)];
        const BatchRenderEntry drawn{uint32_t(entry.nodeIndex), uint32_t(part.subMeshIndex), {0, 0}};
        lodFade.Set(batcher, node.lodFade, node.lodFadeMode);
        const int normalBias = CastsWithoutNormalBias(node) ? 0 : 1;
        // Fade modes 2 and 3 both turn the crossfade keyword on, since the mask drops the lowest
        // bit.
        const int crossfade = (node.lodFadeMode & 0xFE) == 2 ? 1 : 0;
        if (normalBias != previousNormalBias)
        {
            // Pending draws were gathered under the old bias, so they have to go out before the
            // shader value changes.
            batcher.Flush();
            builtins.SetVectorParam(kShadowVecLightShadowBias, normalBias != 0 ? withNormalBias : withoutNormalBias);
        }
        // Casters of one material and transform sign keep the pass applied while the batcher can
        // take their geometry; a change of sidedness applies it again for the cull mode. A mesh
        // caster sets its own property block over the pass, so one without a block would keep the
        // last one's values: another block applies the pass again, unless it draws instanced.
        const BatchRenderEntry pair[2] = {last, drawn};
        // Shifting by 39 compares material and transform sign and leaves geometry out, so
        // different meshes may share an applied pass. Whether they can also share a batch is
        // CanJoinBatch's decision.
        const bool samePass = (entry.key >> 39) == (previousKey >> 39) &&
            ((entry.key ^ previousKey) & kShadowKeyTwoSidedBit) == 0 && normalBias == previousNormalBias &&
            crossfade == previousCrossfade &&
            (batcher.IsInstancedDrawReady() || RunPrefixSharingPropertyBlock(nodes, pair, 2) == 2);
        if (!samePass || batcher.CanJoinBatch(node, drawn.subMeshIndex) != kBatchJoins)
        {
            // The pending casters belong to the old pass, matrix and cull mode, so they are drawn
            // before any of these change.
            batcher.Flush();
            SetLODCrossfadeKeyword(context.keywords, crossfade != 0);
            device.SetWorldMatrixAndType(node.worldMatrix, uint32_t(node.transformType));
            // One-sided casters return to the cull mode found on entry, not to a fixed one.
            // forcedCull remembers the last mode set, so runs of equal sidedness make no extra
            // device calls.
            const int cull = CastsTwoSided(node) ? int(kCullOff) : savedCull;
            if (cull != forcedCull)
            {
                device.SetForceCullMode(cull);
                forcedCull = cull;
            }
            int passIndex = 0;
            const ShaderPass* pass = part.shader->GetShadowCasterPassToUse(part.subShaderIndex, passIndex);
            // Without a shadow caster pass or material data, the applied pass is recorded as -1,
            // so the previous caster's pass is not taken for this one's.
            if (pass != nullptr && part.materialData != nullptr)
                batcher.ApplyPass(context, *part.materialData, part.shader, *pass, passIndex, node.batchWordA);
            else
                batcher.SetAppliedPass(-1, 0);
        }
        else if (batcher.GetPendingCount() == 0)
            device.SetWorldMatrixAndType(node.worldMatrix, uint32_t(node.transformType));
        previousKey = entry.key;
        previousNormalBias = normalBias;
        previousCrossfade = crossfade;
        last = drawn;
        batcher.Add(drawn);
    }
    // Ending the batcher comes before the restores below, because its last draws still need this
    // split's bias, matrix and cull mode.
    batcher.End();
    InstancingBatcher::SetInstancingKeywordMode(context.keywords, 0);
    builtins.SetVectorParam(kShadowVecLightShadowBias, withNormalBias);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetGlobalDepthBias(0.0f, 0.0f);
    device.SetForceCullMode(savedCull);
}

void ShadowMapJobHeaderScratch::Execute()
{
    if (header == nullptr)
        return;
    // The scratch may carry the device it is to run on; otherwise the current one is used.
    GfxDevice& target = device != nullptr ? *device : GetGfxDevice();
    const int32_t type = header->lightCopy.type;
    const ProfilerMarker& typeMarker = type == kLightDirectional ? s_RenderJobDirMarker
        : type == kLightPoint
        ? s_RenderJobPointMarker
        : s_RenderJobSpotMarker;
    s_RenderJobMarker.Begin();
    typeMarker.Begin();
    // Wireframe is switched off while the casters are drawn, since lines alone would leave holes
    // in the shadow map, and then put back.
    const bool wireframe = target.GetWireframe();
    target.SetWireframe(false);
    // Both pointers are advanced by firstRange so that range r and mask r still belong together
    // inside the call.
    RenderShadowCasters(split, *header, passContext, header->casterRanges.data() + firstRange,
        header->splitMasks.data() + firstRange, endRange - firstRange, header->nodes.GetNodes(), enableDynamicBatching);
    target.SetWireframe(wireframe);
    typeMarker.End();
    s_RenderJobMarker.End();
}

namespace
{
    // The device runs each job after this; the jobs need no setup of their own.
    void SetupShadowRenderJob(GfxRenderJob*, void*) {}

    // The batch renderer groups cull their instances again against the split's own planes; the
    // split's batch nodes draw what that culling keeps (the queue's culling source split + 1).
    void CullSplitBatchRendererGroups(ShadowMapJobHeader& header, int32_t split)
    {
        // The split indexes fixed arrays of culling planes, so values outside them are turned away
        // here.
        if (GetBatchRendererGroups().empty() || split < 0 || split >= kMaxShadowSplits)
            return;
        const ShadowCullData& data = header.cullData;
        const CullResults* results = header.cullResults;
        // Without cull results there are no LOD parameters, and a scene mask with all bits set is
        // passed.
        BatchRendererCullingOutput* output = CullBatchRendererGroups(data.splitPlaneCounts[split],
            data.splitPlanes[split], results != nullptr ? &results->lodParameters : nullptr,
            results != nullptr ? results->sceneCullParameters.sceneCullingMask : ~uint64_t(0));
        if (output == nullptr)
            return;
        AttachBatchRendererCullingOutput(header.nodes, *output);
        ReleaseBatchRendererCullingOutput(output);
    }

    // The split's jobs, an even share of the caster ranges each (the last takes the remainder).
    void MakeSplitJobs(ShadowMapJobHeader& header, int32_t split, bool dynamicBatching,
        dynamic_array<ShadowMapJobHeaderScratch*>& out)
    {
        out.clear();
        const size_t ranges = header.casterRanges.size();
        // With no caster ranges no jobs are made, and the batch renderer groups are not culled for
        // this split either.
        if (ranges == 0)
            return;
        // Must come before the jobs are made and run, because it attaches the split's culling
        // output to the nodes that they draw from.
        CullSplitBatchRendererGroups(header, split);
        const int wanted = GetGfxDevice().GetRenderJobCount(int(ranges));
        // With 301 ranges and a device that wants 8 jobs, the limit is (301 + 127) / 128 = 3. The
        // share is then 100, and the jobs take 0 to 100, 100 to 200 and 200 to 301.
        const size_t jobs = std::max<size_t>(1,
            std::min<size_t>(size_t(std::max(wanted, 1)),
                (ranges + kMaxCasterRangesPerJob - 1) / kMaxCasterRangesPerJob));
        const size_t share = ranges / jobs;
        for (size_t j = 0; j < jobs; ++j)
        {
            ShadowMapJobHeaderScratch* scratch = LUDEX_NEW(ShadowMapJobHeaderScratch, kMemTempJobAlloc)(
                kMemTempJobAlloc);
            // One reference for each scratch, matched by the release in its destructor.
            header.AddRef();
            scratch->header = &header;
            scratch->split = split;
            scratch->enableDynamicBatching = dynamicBatching;
            scratch->firstRange = j * share;
            scratch->endRange = j + 1 == jobs ? ranges : (j + 1) * share;
            out.push_back(scratch);
        }
    }

    void ExecuteSplitJobs(ShadowMapJobHeader& header, dynamic_array<ShadowMapJobHeaderScratch*>& jobs,
        const ShaderPassContext& context)
    {
        if (jobs.empty())
            return;
        dynamic_array<GfxRenderJob*> list(kMemTempJobAlloc);
        for (ShadowMapJobHeaderScratch* scratch : jobs)
        {
            // The context is copied at this point, so keyword changes made by the light events
            // before the split reach the jobs. The stereo keywords are removed from the copies
            // only; the caller's context keeps its own.
            scratch->passContext = context;
            scratch->passContext.keywords.Disable(kKeywordStereoInstancing);
            scratch->passContext.keywords.Disable(kKeywordStereoMultiview);
            list.push_back(scratch);
        }
        JobFence fence;
        GetGfxDevice().ExecuteRenderJobs(int(list.size()), &SetupShadowRenderJob, list.data(), &header, fence);
        // Waits on the fence before the list gives up its references to the scratches.
        SyncFence(fence);
        for (ShadowMapJobHeaderScratch* scratch : jobs)
            scratch->Release();
        jobs.clear();
    }

    bool SoftShadowsInScreenSpace(const ShadowMapJobHeader& header)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        // Every condition has to hold. The result only selects the larger normal bias scale in
        // RenderDirectionalSplits.
        return header.lightCopy.shadowType == 2 && caps.supportsShadows && !caps.disableSoftShadows &&
            header.useCascadedShadowMaps && header.qualityShadows == 2 && header.qualityShadowDistance > 0.0f;
    }

    void SetLightBuiltins(const ShadowMapJobHeader& header)
    {
        BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
        const ShadowLightCopy& light = header.lightCopy;
        if (light.type == kLightDirectional)
        {
            // A w of 0 marks a direction, pointing towards the light and so against its forward
            // axis; the other types store a position with w 1.
            builtins.SetVectorParam(kShadowVecWorldSpaceLightPos0,
                Vector4f(-light.forward.x, -light.forward.y, -light.forward.z, 0.0f));
            return;
        }
        builtins.SetVectorParam(kShadowVecWorldSpaceLightPos0,
            Vector4f(light.position.x, light.position.y, light.position.z, 1.0f));
        // A spot light is finished here, as RenderSpotSplit sets its bias. A point light's values
        // are the same for all six faces and are set once.
        if (light.type != kLightPoint)
            return;
        // The lower bound keeps 1 / range finite for a light with range zero.
        const float range = std::max(light.range, 1e-6f);
        builtins.SetVectorParam(kShadowVecLightPositionRange,
            Vector4f(light.position.x, light.position.y, light.position.z, 1.0f / range));
        const float f = 1.01f * range;
        // For a range of 10 and a near plane of at most 0.1, n is 0.1 and f is 10.1, which gives f
        // / (n - f) = -1.01 and f * n / (n - f) = -0.101. A larger near plane on the light
        // replaces n.
        const float n = std::max(std::min(0.01f * range, 0.1f), light.shadowNearPlane);
        builtins.SetVectorParam(kShadowVecLightProjectionParams,
            Vector4f(f / (n - f), f * n / (n - f), light.bias, 0.97f));
        const float bias = GetGraphicsCaps().doublesShadowBias ? light.bias * 2.0f : light.bias;
        builtins.SetVectorParam(kShadowVecLightShadowBias, Vector4f(bias, 0, 0, 0));
    }

    // Billboards in a shadow view stay parallel to it, seen from the origin.
    void SetSplitView(const Matrix4x4f& projection, const Matrix4x4f& view, BillboardParams::SavedState& billboards)
    {
        GfxDevice& device = GetGfxDevice();
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        // Follows both matrix calls, since the clip planes depend on the projection and view just
        // set.
        UpdateCameraClipPlanes(device);
        BillboardParams::Override(billboards, false, view, Vector3f(0.0f, 0.0f, 0.0f));
    }

    void RenderDirectionalSplits(ShadowMapJobHeader& header, ShaderPassContext& context, bool dynamicBatching,
        BillboardParams::SavedState& billboards, ViewBuiltinsScope& views)
    {
        GfxDevice& device = GetGfxDevice();
        const ShadowAtlas& atlas = header.atlas;
        RunLightEvent(header, kLightEventBeforeShadowMap, 960u, context);
        dynamic_array<ShadowMapJobHeaderScratch*> jobs(kMemTempJobAlloc);
        const float normalBiasScale = SoftShadowsInScreenSpace(header) ? 3.65f : 1.0f;
        // The k < 4 limit matches the four mask bits of the cascades; 960 is the sum of 64 << k
        // for k from 0 to 3.
        for (int32_t k = 0; k < atlas.cascadeCount && k < 4; ++k)
        {
            const ShadowCascadeData& cascade = header.cascades[k];
            // A skipped cascade leaves its tile at the cleared value. The others do not move up,
            // because tile positions come from k: with two columns, cascade 3 is always at column
            // 1, row 1.
            if (!cascade.valid)
                continue;
            const int32_t column = k % atlas.columns, row = k / atlas.columns;
            SetSplitView(cascade.projection, cascade.viewMatrix, billboards);
            views.Set(cascade.viewMatrix, cascade.lightMatrix.GetPosition());
            // The depth scale of the device's projection turns the light's bias into depth units,
            // and its sign follows the device's depth direction. It can only be read after
            // SetSplitView.
            const float z = device.GetDeviceProjectionMatrix().Get(2, 2);
            // The normal bias grows with the larger texel side, so coarse cascades push their
            // casters further than fine ones.
            device.GetBuiltinParamValues().SetVectorParam(kShadowVecLightShadowBias,
                Vector4f(-header.lightCopy.bias * z, 1.0f,
                    header.lightCopy.normalBias * normalBiasScale * std::max(cascade.texelSizeX, cascade.texelSizeY),
                    0.0f));
            device.SetViewport(RectInt(atlas.cascadeWidth * column, atlas.cascadeHeight * row, atlas.cascadeWidth,
                atlas.cascadeHeight));
            // A single cascade fills the whole map, and the scissor keeps a border of one texel at
            // the cleared depth: a width of 1024 draws columns 1 to 1022. It also covers the light
            // events and is lifted after the last one.
            if (atlas.cascadeCount == 1)
                device.SetScissorRect(RectInt(1, 1, atlas.cascadeWidth - 2, atlas.cascadeHeight - 2));
            RunLightEvent(header, kLightEventBeforeShadowMapPass, 64u << k, context);
            MakeSplitJobs(header, k, dynamicBatching, jobs);
            ExecuteSplitJobs(header, jobs, context);
            RunLightEvent(header, kLightEventAfterShadowMapPass, 64u << k, context);
            if (atlas.cascadeCount == 1)
                device.DisableScissor();
        }
    }

    void RenderSpotSplit(ShadowMapJobHeader& header, ShaderPassContext& context, bool dynamicBatching,
        BillboardParams::SavedState& billboards, ViewBuiltinsScope& views)
    {
        GfxDevice& device = GetGfxDevice();
        RunLightEvent(header, kLightEventBeforeShadowMap, 1024u, context);
        // A spot light has one view, stored as cascade 0, and its casters are marked with mask bit
        // 0.
        const ShadowCascadeData& cascade = header.cascades[0];
        SetSplitView(cascade.projection, cascade.viewMatrix, billboards);
        views.Set(cascade.viewMatrix, header.lightCopy.position);
        float bias = GetGraphicsCaps().doublesShadowBias ? header.lightCopy.bias * 2.0f : header.lightCopy.bias;
        // With reversed depth, moving away from the light lowers the depth value, so the bias
        // changes sign.
        if (header.reversedDepth)
            bias = -bias;
        device.GetBuiltinParamValues().SetVectorParam(kShadowVecLightShadowBias, Vector4f(bias, 0, 0, 0));
        RunLightEvent(header, kLightEventBeforeShadowMapPass, 1024u, context);
        dynamic_array<ShadowMapJobHeaderScratch*> jobs(kMemTempJobAlloc);
        MakeSplitJobs(header, 0, dynamicBatching, jobs);
        ExecuteSplitJobs(header, jobs, context);
        RunLightEvent(header, kLightEventAfterShadowMapPass, 1024u, context);
    }

    void RenderPointFaces(ShadowMapJobHeader& header, RenderTexture& map, ShaderPassContext& context,
        bool dynamicBatching, BillboardParams::SavedState& billboards, ViewBuiltinsScope& views)
    {
        GfxDevice& device = GetGfxDevice();
        dynamic_array<ShadowMapJobHeaderScratch*> jobs(kMemTempJobAlloc);
        for (int f = 0; f < 6; ++f)
        {
            // Each face is a target of its own, so binding and clearing happen inside the loop,
            // not once for the map.
            RenderTexture::SetActive(&map, 0, f, 0);
            device.Clear(kGfxClearAll, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
            // Runs once for the whole map, but only after face 0 is bound and cleared, so its
            // commands already have a target and are not wiped by that face's clear.
            if (f == 0)
                RunLightEvent(header, kLightEventBeforeShadowMap, 63u, context);
            views.Set(Matrix4x4f::identity, header.lightCopy.position);
            SetSplitView(header.faceProjections[f], header.faceViews[f], billboards);
            RunLightEvent(header, kLightEventBeforeShadowMapPass, 1u << f, context);
            MakeSplitJobs(header, f, dynamicBatching, jobs);
            ExecuteSplitJobs(header, jobs, context);
            RunLightEvent(header, kLightEventAfterShadowMapPass, 1u << f, context);
        }
    }

    // The renderers whose shadow maps take the tier's 32-bit depth preference; the rest use format 1.
    bool UsesHeaderDepthFormat(GfxDeviceRenderer renderer)
    {
        switch (renderer)
        {
            case kGfxRendererD3D11:
            case kGfxRendererPS4:
            case kGfxRendererMetal:
            case kGfxRendererD3D12:
            case kGfxRendererSwitch:
            case kGfxRendererXboxOneD3D12: return true;
            default: return false;
        }
    }

    RenderTexture* GetShadowMapTexture(const ShadowMapJobHeader& header)
    {
        RenderTextureDesc desc;
        desc.width = header.width;
        desc.height = header.height;
        desc.colorFormat = header.graphicsFormat;
        desc.depthFormat = UsesHeaderDepthFormat(GetGfxDevice().GetRenderer()) ? header.depthFormat : 1;
        desc.dimension = header.isCube ? kTexDimCUBE : kTexDim2D;
        // Checked last, so a VR device that asks for 16-bit depth overrides the renderer's choice
        // above.
        if (IVRDevice& vr = GetVRDevice(); vr.IsRegistered() && vr.ForcesDepthFormat16(desc.dimension))
            desc.depthFormat = 1;
        desc.mipCount = 1;
        desc.flags = 0;
        RenderTexture* texture = GetRenderBufferManager().GetTempBufferFromDesc(desc);
        if (texture == nullptr)
            return nullptr;
        // Linear filtering is kept for the shadow format, where it is used with cascades or soft
        // shadows. Other formats are sampled at the nearest texel.
        const bool bilinear = header.graphicsFormat == kFormatShadowAuto &&
            (header.useCascadedShadowMaps || header.lightCopy.shadowType == 2);
        texture->SetFilterMode(bilinear ? kTexFilterBilinear : kTexFilterNearest);
        texture->SetName("Shadowmap");
        texture->ApplySettings();
        // A texture that cannot be created goes back to the buffer manager here. On success it is
        // handed on unreleased, and RenderShadowMap's caller receives it.
        if (!texture->IsCreated() && !texture->Create(false))
        {
            GetRenderBufferManager().ReleaseTempBuffer(texture);
            return nullptr;
        }
        return texture;
    }
}

RenderTexture* RenderShadowMap(ShadowMapJobHeader& header, ShaderPassContext& context, uint32_t)
{
    GfxDevice& device = GetGfxDevice();
    DeferredMarkerScope marker(s_RenderShadowMapMarker, device);
    RenderTexture* map = GetShadowMapTexture(header);
    // The fitting job reads the caller's receiver box: it is done before this returns either way.
    SyncFence(header.fence);
    if (map == nullptr)
        return nullptr;
    SetLightBuiltins(header);
    // The map is drawn with single-pass stereo off. The mode is remembered so that it and its
    // keyword can be turned on again before the final light event.
    const int stereoMode = device.GetSinglePassStereo();
    if (stereoMode != 0)
    {
        device.SetSinglePassStereo(0);
        if (stereoMode == 1)
            context.keywords.Disable(kKeywordSinglePassStereo);
        else if (stereoMode == 2)
            context.keywords.Disable(kKeywordStereoInstancing);
    }
    const bool backface = device.GetUserBackfaceMode();
    const int32_t type = header.lightCopy.type;
    // Backface mode is on for point lights only; the previous setting returns once the map is
    // drawn.
    device.SetBackfaceMode(type == kLightPoint);
    const BuildSettings* build = GetBuildSettings();
    // Dynamic batching stays on when there are no build settings.
    const bool dynamicBatching = build == nullptr || build->enableDynamicBatching;
    // Casters learn the map's kind: a point light's cube (which may hold distances in colour) or a depth map.
    const ShaderKeywordSet savedKeywords = context.keywords;
    context.keywords.Disable(type == kLightPoint ? kKeywordShadowsDepth : kKeywordShadowsCube);
    context.keywords.Enable(type == kLightPoint ? kKeywordShadowsCube : kKeywordShadowsDepth);
    // Saved after the keyword change and restored before the keywords go back, so the two saved
    // states nest.
    BillboardParams::SavedState billboards = BillboardParams::Save(context.keywords, device.GetBuiltinParamValues());
    {
        // The splits' views stand in for the camera's until the map is drawn.
        ViewBuiltinsScope views(device);
        if (type == kLightPoint)
            RenderPointFaces(header, *map, context, dynamicBatching, billboards, views);
        else
        {
            // One target and one clear serve all cascades, which then draw into their own
            // viewports. The point light path clears each face itself.
            RenderTexture::SetActive(map, 0, -1, 0);
            device.Clear(kGfxClearAll, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
            if (type == kLightDirectional)
                RenderDirectionalSplits(header, context, dynamicBatching, billboards, views);
            else
                RenderSpotSplit(header, context, dynamicBatching, billboards, views);
        }
    }
    BillboardParams::Restore(billboards);
    device.SetBackfaceMode(backface);
    // Only these two keywords are copied back. Replacing the whole set would also undo other
    // changes made to the context meanwhile.
    for (int k : {kKeywordShadowsDepth, kKeywordShadowsCube})
    {
        if (savedKeywords.IsEnabled(k))
            context.keywords.Enable(k);
        else
            context.keywords.Disable(k);
    }
    if (stereoMode != 0)
    {
        device.SetSinglePassStereo(stereoMode);
        const int keyword = stereoMode == 1 ? kKeywordSinglePassStereo
            : stereoMode == 2
            ? kKeywordStereoInstancing
            : kKeywordStereoMultiview;
        context.keywords.Enable(keyword);
    }
    // Runs last, after the views, billboards, keywords and stereo mode are back, so these commands
    // see the camera's state and not the last split's.
    RunLightEvent(header, kLightEventAfterShadowMap,
        type == kLightPoint ? 63u
            : type == kLightDirectional
            ? 960u
            : 1024u,
        context);
    return map;
}
