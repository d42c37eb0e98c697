/*
 * Builds a sorted list of touching lights for each render node and turns a node's list into shader
 * values. CullPerObjectLights schedules jobs that skip nodes needing no forward lights and run
 * CollectNodeLights on the others, which tests, scores and sorts. Once the fence is done,
 * AssignNodeForwardLights cuts one node's slice out of the joined array and fills a
 * ForwardLightBlock from it. SetupForwardBaseLights then writes that block to the built-ins,
 * keywords and property sheet.
 */
#include "Runtime/Camera/PerObjectLightCulling.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightUtil.h"
#include "Runtime/Camera/PerNodeListJobs.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"

namespace
{
    // The lower of the two "none" indices, so a single less-than test rules out both 0xFFFE and
    // 0xFFFF.
    constexpr uint16_t kNotLightmapped = 0xFFFE;
    // About this many node-light pairs per job, and room for this many lights per node up front.
    constexpr int64_t kPairsPerJob = 500;
    constexpr size_t kReservedLightsPerNode = 5;
    // The shader's sub-shader slot the deferred paths draw with: legacy deferred lighting, deferred shading.
    constexpr int kPrePassSlot = 3;
    constexpr int kDeferredSlot = 4;

    bool IsLightmapped(const RenderNode& node)
    {
        return node.lightmapIndex < kNotLightmapped;
    }

    // Whether the shader lacks a sub-shader for the deferred path's slot.
    bool NeedsForwardPass(const RenderNodeMaterial& material, int slot)
    {
        // A material without shared data, shader or parsed shader ends up as a null lab and counts
        // as needing the forward pass.
        const Shader* shader = material.sharedMaterialData != nullptr ? material.sharedMaterialData->shader : nullptr;
        const ShaderLabShader* lab = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        return lab == nullptr || lab->renderPathSubShader[slot] < 0;
    }

    int32_t MaterialQueue(const RenderNodeMaterial& material)
    {
        // A custom queue of 0 or more wins over the shader's; a negative one means unset. Without
        // a usable shader the queue is 2000, which stays under the 2500 limit in
        // NodeNeedsForwardLights.
        if (material.customRenderQueue >= 0)
            return material.customRenderQueue;
        const Shader* shader = material.sharedMaterialData != nullptr ? material.sharedMaterialData->shader : nullptr;
        const ShaderLabShader* lab = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        return lab != nullptr && lab->GetSubShaderCount() > 0
            ? lab->GetSubShaderQueue(lab->firstUsableSubShader)
            : 2000;
    }

    // Clip space of the spot's frustum looking along the light's +z.
    Matrix4x4f SpotProjection(float cotangent, float range)
    {
        // Both planes are kept apart so the divisions below never hit zero: range 100 gives near
        // 0.001 and far 100, while range 0 gives near 0.0001 and far 0.0002.
        const float nearPlane = std::max(range * 1e-5f, 1e-4f);
        const float farPlane = range > nearPlane ? range : nearPlane + 1e-4f;
        Matrix4x4f m;
        m.SetZero();
        m.Get(0, 0) = cotangent;
        m.Get(1, 1) = cotangent;
        // Maps z = near to -w and z = far to +w, the limits IsBoxOutsideClip tests against.
        m.Get(2, 2) = (farPlane + nearPlane) / (farPlane - nearPlane);
        m.Get(2, 3) = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
        // Clip w is the distance along +z, so points behind the light get a negative w.
        m.Get(3, 2) = 1.0f;
        return m;
    }

    // The box is outside when all its corners lie beyond one of the six clip planes.
    bool IsBoxOutsideClip(const AABB& box, const Matrix4x4f& toClip)
    {
        // The bits of i pick the corner: i = 5 takes the high x, the low y and the high z.
        Vector4f corners[8];
        const Vector3f lo = box.GetMin(), hi = box.GetMax();
        for (int i = 0; i < 8; ++i)
            corners[i] = toClip.MultiplyVector4(
                Vector4f(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z, 1));
        for (int plane = 0; plane < 6; ++plane)
        {
            const int axis = plane / 2;
            // Even planes test w + v and odd ones w - v; plane 3, for example, is axis 1 with w -
            // y. No divide by w is made, so corners behind the light need no special case.
            const float sign = (plane & 1) ? -1.0f : 1.0f;
            bool allOutside = true;
            for (const Vector4f& c : corners)
            {
                const float v = axis == 0 ? c.x : (axis == 1 ? c.y : c.z);
                if (c.w + sign * v >= 0.0f)
                {
                    allOutside = false;
                    break;
                }
            }
            if (allOutside)
                return true;
        }
        // Conservative: a box that straddles planes near a frustum corner can miss the frustum and
        // still be kept.
        return false;
    }

    // The light must include the node's layer, and a lightmapped node takes only lights whose
    // bakedShadowState is 0.
    bool IsEligible(const ActiveLight& light, uint32_t layerBit, bool lightmapped)
    {
        return (light.cullingMask & layerBit) != 0 && (!lightmapped || light.bakedShadowState == 0);
    }

    bool SphereTouchesNode(const ActiveLight& light, const RenderNode& node)
    {
        const Sphere sphere(light.position, light.range);
        // The world box is tested first; the local box under the node's matrix fits a rotated
        // object more closely and is tested only if that passes.
        return IntersectAABBSphere(node.worldAABB, sphere) &&
            IntersectTransformedAABBSphere(node.localAABB, node.worldMatrix, 2, sphere);
    }
}

PerObjectLights::PerObjectLights() : pairs(kMemRenderer), offsets(kMemRenderer) {}

bool NodeNeedsForwardLights(int32_t renderingPath, const RenderNode& node, const ActiveLights& lights)
{
    if (renderingPath < 2)
        return true;
    if (GetGraphicsCaps().perObjectLightLevel <= 4 && node.lightmapIndex != 0xFFFF)
        return true;
    // When hasMainLight is set, the main light is read from slot 0 of the array.
    if (lights.hasMainLight && !lights.lights.empty() && lights.lights[0].bakedShadowState == 1 && IsLightmapped(node))
        return true;
    if ((node.rendererFlags & BaseRenderer::kLightProbeMask) != 0)
        return true;
    const int slot = renderingPath == 2 ? kPrePassSlot : kDeferredSlot;
    for (int32_t m = 0; m < node.materialCount; ++m)
    {
        const RenderNodeMaterial& material = node.materials[m];
        // One such material is enough to give the whole node its light list. A queue of exactly
        // 2500 does not count.
        if (MaterialQueue(material) > 2500 || NeedsForwardPass(material, slot))
            return true;
    }
    return false;
}

void AddObjectLight(const ActiveLights& lights, const Vector3f& nodeCenter, int32_t lightIndex,
    dynamic_array<PerObjectLightPair>& out)
{
    const ActiveLight& light = lights.lights[size_t(lightIndex)];
    float score = light.importance;
    if (light.type == kLightDirectional)
    {
        if (light.light != nullptr && light.light->m_Shadows.m_Type != 0)
            score *= 16.0f;
    }
    else
    {
        const Vector3f delta = nodeCenter - light.position;
        // Falloff is relative to range: at the light's position the factor is 1, at a distance of
        // half the range 1 / 7.25, and at the full range 1 / 26. Distance is taken to the node's
        // center, so a large node may score low even where the light is close to its surface.
        const float r = light.light != nullptr ? light.light->m_Range : light.range;
        score *= 1.0f / (1.0f + 25.0f * Dot(delta, delta) / (r * r));
    }
    // Added after the scaling, so distance cannot shrink the offset: a score of 0.5 becomes 1000.5
    // or -999.5, which puts important lights ahead and unimportant ones last while plain scores
    // stay far below 1000.
    if (light.renderMode == 1)
        score += 1000.0f;
    else if (light.renderMode == 2)
        score -= 1000.0f;
    out.push_back(PerObjectLightPair{lightIndex, score});
}

bool IsSpotLightCulledForNode(const ActiveLight& light, uint32_t layerBit, bool lightmapped, const RenderNode& node)
{
    // Ineligible lights are reported as culled too, so the caller needs no separate eligibility
    // test for spots.
    if (!IsEligible(light, layerBit, lightmapped) || light.light == nullptr)
        return true;
    // A cheap world-space rejection before the matrix products.
    if (!IntersectAABBAABB(light.bounds, node.worldAABB))
        return true;
    const SharedLightData& data = *light.light;
    // Goes from node space through light space to clip space, so the node's own local box is
    // tested rather than its looser world box.
    Matrix4x4f lightSpace, toClip;
    MultiplyMatrices4x4(data.worldToLocal, node.worldMatrix, lightSpace);
    MultiplyMatrices4x4(SpotProjection(data.spotCotangent, data.m_Range), lightSpace, toClip);
    return IsBoxOutsideClip(node.localAABB, toClip);
}

bool CollectNodeLights(const ActiveLights& lights, const RenderNode& node, dynamic_array<PerObjectLightPair>& out)
{
    // `out` may already hold the lists of earlier nodes in the same job; the sort below must leave
    // those alone.
    const size_t first = out.size();
    const uint32_t layerBit = 1u << (node.layer & 31u);
    const bool lightmapped = IsLightmapped(node);
    const Vector3f center = node.worldAABB.GetCenter();
    bool offscreen = false;
    size_t index = 0;
    // The light array is grouped by kind in the order of the counts, and index runs on from one
    // group to the next. With counts of 1 and 3, the first kind covers index 0 and the second 1 to
    // 3.
    for (int kind = 0; kind < kActiveLightCountKinds; ++kind)
    {
        // Clamped so that the counts can never lead past the array.
        const size_t end = std::min(lights.lights.size(), index + size_t(lights.counts[kind]));
        for (; index < end; ++index)
        {
            const ActiveLight& light = lights.lights[index];
            bool touches;
            if (kind == kDirectionalLightCount)
                touches = IsEligible(light, layerBit, lightmapped);
            else if (kind == kOnscreenSpotLightCount || kind == kOffscreenSpotLightCount)
                touches = !IsSpotLightCulledForNode(light, layerBit, lightmapped, node);
            else
                touches = IsEligible(light, layerBit, lightmapped) && SphereTouchesNode(light, node);
            if (!touches)
                continue;
            AddObjectLight(lights, center, int32_t(index), out);
            // Relies on the enum order: the off-screen kinds come from kOffscreenSpotLightCount
            // on.
            offscreen |= kind >= kOffscreenSpotLightCount;
        }
    }
    // Highest score first; equal scores keep the list's order. Lists are short: an insertion sort,
    // which allocates nothing on the job threads.
    PerObjectLightPair* pairs = out.data() + first;
    // Taken after the last append, since growing the array can move its storage.
    const size_t n = out.size() - first;
    for (size_t i = 1; i < n; ++i)
    {
        const PerObjectLightPair pair = pairs[i];
        size_t j = i;
        // Strictly less, so an equal score stops the shift. Scores 0.5, 2, 1 become 2, 0.5, 1 and
        // then 2, 1, 0.5.
        for (; j > 0 && pairs[j - 1].score < pair.score; --j)
            pairs[j] = pairs[j - 1];
        pairs[j] = pair;
    }
    return offscreen;
}

void CullPerObjectLights(int32_t renderingPath, const RenderNode* nodes, int32_t nodeCount, const ActiveLights& lights,
    PerObjectLights& out)
{
    // With nothing to cull the lists stay as they are; only the fence is reset, so that no caller
    // waits on the fence of an earlier cull whose job may be long gone.
    out.fence = JobFence();
    const int64_t lightCount = int64_t(lights.lights.size());
    if (nodeCount <= 0 || lightCount == 0)
        return;
    // Captured as a pointer, so the jobs read the caller's lights and nodes in place. Both arrays
    // and `out` must stay alive and unchanged until the fence is done.
    const ActiveLights* visible = &lights;
    auto collect = [nodes, visible, renderingPath](int64_t i, dynamic_array<PerObjectLightPair>& pairs) -> uint32_t {
        const RenderNode& node = nodes[i];
        // A node that needs no forward lights appends nothing, which leaves it an empty list with
        // the bit clear.
        return NodeNeedsForwardLights(renderingPath, node, *visible) && CollectNodeLights(*visible, node, pairs)
            ? PerObjectLights::kOffscreenBit
            : 0u;
    };
    // Offsets share their word with the off-screen bit, so the joined pair count must stay below
    // 0x80000000. For 2000 nodes and 10 lights there are 40 units of 500 pairs, which makes 50 the
    // minimum nodes per job.
    SchedulePerNodeLists(collect, nodeCount, lightCount, kPairsPerJob, kReservedLightsPerNode,
        PerObjectLights::kOffscreenBit, out.pairs, out.offsets, out.fence);
}

void AssignNodeForwardLights(const PerObjectLights& lists, const ActiveLights& lights, const RenderNode* nodes,
    int32_t nodeIndex, const SphericalHarmonicsL2& ambient, uint32_t passFlags, int32_t maxPixelLights,
    ForwardLightBlock& out)
{
    const RenderNode& node = nodes[nodeIndex];
    // The offsets hold one more entry than there are nodes: with 3 nodes and 4 offsets, node 2
    // passes (3 < 4) and node 3 does not. Empty offsets fail for every node, which then gets a
    // list of length 0.
    const bool listed = size_t(nodeIndex) + 1 < lists.offsets.size();
    const uint32_t begin = listed ? lists.Begin(nodeIndex) : 0;
    const uint32_t end = listed ? lists.End(nodeIndex) : 0;
    LightUtil::AssignForwardLights(out, lists.pairs.data() + begin, int32_t(end - begin), lights, node.worldAABB,
        node.layer, IsLightmapped(node), passFlags, maxPixelLights, ambient);
}

void GetForwardLightBlockSH(const ForwardLightBlock& block, Vector4f out[7])
{
    SphericalHarmonicsL2 sh;
    std::copy(block.sh, block.sh + SphericalHarmonicsL2::kFloatCount, sh.sh);
    sh.GetShaderConstants(out);
}

void SetupForwardBaseLights(const ForwardLightBlock& block, BuiltinShaderParamValues& builtins,
    ShaderKeywordSet& keywords, ShaderPropertySheet& properties)
{
    // Null both when the block has no main light and when that light has no shared data; the
    // texture step is then skipped.
    const SharedLightData* mainLight = block.mainLight != nullptr ? block.mainLight->light : nullptr;
    // Must run before the texture step, which needs the value returned here.
    const int32_t fallback = LightUtil::SetupVertexLights4(block.GetVertexLights4(), mainLight, builtins, keywords);
    if (mainLight != nullptr)
        LightUtil::SetMainLightTexture(*mainLight, fallback, properties);
    Vector4f constants[7];
    GetForwardLightBlockSH(block, constants);
    int first = -1;
    // Only the first vector is looked up; the other six are written to the indices right after it,
    // so the seven must stay consecutive in the built-in table.
    if (FindBuiltinVector("ludex_SHAr", &first))
        for (int k = 0; k < 7; ++k)
            builtins.SetVectorParam(first + k, constants[k]);
}
