// The forward loop's pass filter and the orders its sort gives the pass entries.
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"

#include <cstring>

#include "Runtime/Camera/RenderLoops/RenderLoopBatching.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
    uint32_t ForwardFloatBits(float value)
    {
        // Copying the bytes avoids reading a float through an integer pointer, which the language
        // leaves undefined.
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    int32_t ForwardShaderID(const RenderObjectData& object)
    {
        return object.shader ? object.shader->GetInstanceID() : 0;
    }

    // Steps shared by both predicates once sorting key, queue and the list's own keys are equal.
    bool ForwardCommonLess(const ForwardShaderRenderLoop& loop, const ForwardPassEntry& a, const ForwardPassEntry& b,
        bool transparent)
    {
        const RenderObjectData& oa = loop.objects[a.objectIndex];
        const RenderObjectData& ob = loop.objects[b.objectIndex];
        const RenderNode* nodes = loop.context->renderNodes;
        const RenderNode& na = nodes[oa.nodeIndex];
        const RenderNode& nb = nodes[ob.nodeIndex];
        const bool staticA = na.staticBatchSubMeshCount != 0, staticB = nb.staticBatchSubMeshCount != 0;
        // For two statically batched nodes the batch key comes before lightmap and shader, then
        // the first submesh, so pieces that can share a draw lie side by side in submesh order.
        // Static nodes precede the others.
        if (staticA && staticB)
        {
            if (oa.batchKey != ob.batchKey)
                return oa.batchKey < ob.batchKey;
            if (na.kindWord != nb.kindWord)
                return na.kindWord < nb.kindWord;
            if (na.staticBatchFirstSubMesh != nb.staticBatchFirstSubMesh)
                return na.staticBatchFirstSubMesh < nb.staticBatchFirstSubMesh;
        }
        else if (staticA != staticB)
            return staticA;
        if (RenderNodeLightmapWord(na) != RenderNodeLightmapWord(nb))
            return RenderNodeLightmapWord(na) < RenderNodeLightmapWord(nb);
        if (ForwardShaderID(oa) != ForwardShaderID(ob))
            return ForwardShaderID(oa) < ForwardShaderID(ob);
        if (oa.batchKey != ob.batchKey)
            return oa.batchKey < ob.batchKey;
        // The flags also carry the pass type and marker bits, so they are masked off. Entries of
        // one object tie on the keys above, which leaves its passes in shader order here.
        if ((a.flags & kForwardPassIndexMask) != (b.flags & kForwardPassIndexMask))
            return (a.flags & kForwardPassIndexMask) < (b.flags & kForwardPassIndexMask);
        // The transparent predicate has already compared distance and canvas order before it calls
        // this.
        if (!transparent)
        {
            if (oa.instancingKey != ob.instancingKey)
                return oa.instancingKey > ob.instancingKey;
            // Larger values go first, the reverse of the transparent list: -2 comes before -50
            // here.
            if (oa.distance != ob.distance)
                return oa.distance > ob.distance;
            if (na.canvasBatchOrder != nb.canvasBatchOrder)
                return na.canvasBatchOrder > nb.canvasBatchOrder;
        }
        // std::sort is not stable, so the object index settles the remaining ties and keeps the
        // order the same for the same input. An entry compared with itself gives false, as the
        // sort requires.
        return a.objectIndex < b.objectIndex;
    }
}

bool ForwardPassQualifies(bool softVegetation, uint32_t passFlags, uint32_t passType, bool lightmapped,
    bool vertexLitPath, bool hasAdditionalLights, const SharedMaterialData* material)
{
    // Passes with flag bit 0 set take part only while soft vegetation is on.
    if ((passFlags & 1u) != 0 && !softVegetation)
        return false;
    bool qualifies;
    // Vertex and VertexLM exclude each other: a lightmapped object takes VertexLM and Always
    // passes but no Vertex pass.
    if (vertexLitPath)
        qualifies = passType == ForwardRenderLoop::kPassAlways ||
            (passType == ForwardRenderLoop::kPassVertex && !lightmapped) ||
            (passType == ForwardRenderLoop::kPassVertexLM && lightmapped);
    else
        qualifies = passType == ForwardRenderLoop::kPassAlways || passType == ForwardRenderLoop::kPassForwardBase ||
            (passType == ForwardRenderLoop::kPassForwardAdd && hasAdditionalLights);
    // The type indexes the light mode table below, so the range check must come first. Without
    // material data no mode can be disabled.
    if (!qualifies || material == nullptr || passType >= uint32_t(ShaderTags::kLightModeCount))
        return qualifies;
    return !material->IsLightModeDisabled(ShaderTags::kLightModeValueIDs[passType]);
}

bool ForwardOpaqueLess(const ForwardShaderRenderLoop& loop, const ForwardPassEntry& a, const ForwardPassEntry& b)
{
    const RenderObjectData& oa = loop.objects[a.objectIndex];
    const RenderObjectData& ob = loop.objects[b.objectIndex];
    if (oa.sortingKey != ob.sortingKey)
        return oa.sortingKey < ob.sortingKey;
    if (oa.renderQueue != ob.renderQueue)
        return oa.renderQueue < ob.renderQueue;
    // Within a queue, the first passes of all objects come before any object's later passes.
    const bool firstA = (a.flags & kForwardPassFirst) != 0, firstB = (b.flags & kForwardPassFirst) != 0;
    if (firstA != firstB)
        return firstA;
    if (loop.opaqueSortByDistance)
    {
        // The top eight bits are the sign and most of the exponent, so a bucket spans a factor of
        // four: 2.0 and 7.9 both give 0x40, 8.0 gives 0x41. Within such a coarse bucket the state
        // keys in ForwardCommonLess can still group draws.
        const uint32_t ta = ForwardFloatBits(oa.distance) >> 24, tb = ForwardFloatBits(ob.distance) >> 24;
        if (ta != tb)
            return ta < tb;
    }
    return ForwardCommonLess(loop, a, b, false);
}

bool ForwardTransparentLess(const ForwardShaderRenderLoop& loop, const ForwardPassEntry& a, const ForwardPassEntry& b)
{
    const RenderObjectData& oa = loop.objects[a.objectIndex];
    const RenderObjectData& ob = loop.objects[b.objectIndex];
    if (oa.sortingKey != ob.sortingKey)
        return oa.sortingKey < ob.sortingKey;
    if (oa.renderQueue != ob.renderQueue)
        return oa.renderQueue < ob.renderQueue;
    // Blending depends on draw order, so the exact distance goes ahead of every state key: -50
    // draws before -2.
    if (oa.distance != ob.distance)
        return oa.distance < ob.distance;
    const uint32_t kNoGroup = 0xFFFFF000u;
    // Values from kNoGroup up count as no group, and two of them tie whatever their low bits.
    // Against a real group the plain comparison holds, so group 5 draws before an ungrouped
    // object.
    if (!(oa.sortingGroup >= kNoGroup && ob.sortingGroup >= kNoGroup) && oa.sortingGroup != ob.sortingGroup)
        return oa.sortingGroup < ob.sortingGroup;
    const RenderNode* nodes = loop.context->renderNodes;
    const RenderNode& na = nodes[oa.nodeIndex];
    const RenderNode& nb = nodes[ob.nodeIndex];
    if (na.canvasBatchOrder != nb.canvasBatchOrder)
        return na.canvasBatchOrder < nb.canvasBatchOrder;
    // Different materials of one node keep their slot order instead of being ordered by batch key.
    if (oa.nodeIndex == ob.nodeIndex && oa.batchKey != ob.batchKey && oa.materialSlot != ob.materialSlot)
        return oa.materialSlot < ob.materialSlot;
    // Unlike in the opaque order, this comes after distance: both passes of an object at -50 draw
    // before the first pass of one at -2.
    const bool firstA = (a.flags & kForwardPassFirst) != 0, firstB = (b.flags & kForwardPassFirst) != 0;
    if (firstA != firstB)
        return firstA;
    return ForwardCommonLess(loop, a, b, true);
}
