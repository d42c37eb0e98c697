/*
 * Works out, for a list of draws, how many bottom rows of the viewport later opaque sprites will
 * paint over, so that earlier draws can be scissored out of those rows. ComputeForwardGroundCover
 * gathers each pass entry's node, pass and evaluated states, and ComputeGroundCoverRows walks them
 * from last to first, joining the sprites' bands in a GroundCover. The result is one row count per
 * entry in the loop's coveredRows, where an empty array means nothing is clipped. While drawing,
 * GroundCoverScissor turns these counts into a device scissor, and End must follow the last Apply
 * to release it. Any doubt about a draw leaves it unclipped and not covering.
 */
#include "Runtime/Camera/RenderLoops/ForwardGroundCover.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/RenderLoopObjects.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteRendererJobs.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// Bands past kMaxBands are dropped, as are empty ones and those with a NaN edge. Losing a band can
// only lower the row count, so less is clipped but no visible row is lost.
void GroundCover::Add(float bottom, float top)
{
    if (m_Count < kMaxBands && bottom < top)
        m_Bands[m_Count++] = Band{bottom, top};
}

int32_t GroundCover::CoveredRows() const
{
    // The bottom row's centre (0.5) a pixel inside, then every band reaching into what is joined.
    float reach = -std::numeric_limits<float>::infinity();
    bool grown = true;
    // Bands are stored in the order added, not by height, so one pass may meet a band before the
    // one that links it to the bottom. The loop ends because reach strictly grows and takes only
    // the bands' tops as values.
    while (grown)
    {
        grown = false;
        for (int i = 0; i < m_Count; ++i)
        {
            const Band& band = m_Bands[i];
            // Infinity marks that no band holds the bottom row yet. Afterwards a band needs a
            // pixel of overlap, or a bottom exactly equal to reach, as when two quads share an
            // edge and leave no gap between them.
            const bool joins = std::isinf(reach)
                ? band.bottom <= -0.5f
                : band.bottom <= reach - 1.0f || band.bottom == reach;
            if (joins && band.top > reach)
            {
                reach = band.top;
                grown = true;
            }
        }
    }
    if (std::isinf(reach))
        return 0;
    // Rows whose centres (r + 0.5) lie at reach - 1 or below.
    return std::max(0, int32_t(std::floor(reach - 0.5f)));
}

namespace
{
    // In pixels from the viewport's lower left corner, y upward. The viewport's own offset is not
    // included; GroundCoverScissor::Apply adds it.
    struct WindowPoint
    {
        float x, y;
    };

    // Must hold before customData is cast to SpriteRenderNodeData, since the callback is what
    // tells the type of that data.
    bool IsSpriteNode(const RenderNode& node)
    {
        return node.customCallback == &DrawSpriteRenderNodeBatch && node.customData != nullptr;
    }

    // The sprite's four corners in window coordinates; false unless its mesh is a rectangle drawn whole.
    bool SpriteCorners(const RenderNode& node, const Matrix4x4f& worldToClip, int32_t width, int32_t height,
        WindowPoint (&corners)[4])
    {
        if (!IsSpriteNode(node))
            return false;
        const SpriteRenderNodeData* data = static_cast<const SpriteRenderNodeData*>(node.customData);
        if (data->meshData == nullptr || data->positionOverride != nullptr || data->maskInteraction != 0)
            return false;
        const SharedMeshData& mesh = *data->meshData;
        const VertexData& vd = mesh.vertexData;
        if (vd.GetData() == nullptr || !vd.HasChannel(kVertexPosition) || vd.GetVertexCount() != 4 ||
            mesh.GetIndexCount() != 6 || mesh.indexFormat != kIndexFormat16)
            return false;
        const ChannelInfo& channel = vd.GetChannel(kVertexPosition);
        if (channel.format != kVertexFormatFloat32 || channel.GetDimension() < 2)
            return false;
        const StridedPointer positions = vd.GetChannelData(kVertexPosition, 0);
        for (int v = 0; v < 4; ++v)
        {
            // A position channel with two components leaves z at 0.
            float p[3] = {0.0f, 0.0f, 0.0f};
            std::memcpy(p, positions.data + size_t(v) * positions.stride,
                sizeof(float) * size_t(std::min(3, int(channel.GetDimension()))));
            // Flipped as the sprite's draw flips it, then placed.
            const Vector3f local(data->flipX ? -p[0] : p[0], data->flipY ? -p[1] : p[1], p[2]);
            const Vector3f world = node.worldMatrix.MultiplyPoint3(local);
            const Vector4f clip = worldToClip.MultiplyVector4(Vector4f(world.x, world.y, world.z, 1.0f));
            // In front and between the near and far planes with a margin: not clipped in depth.
            if (!(clip.w > 0.0f) || !(std::fabs(clip.z) <= 0.999f * clip.w))
                return false;
            // Maps -1..1 after the perspective divide to 0..size: at width 800, x/w of 0.5 gives
            // 1.5 * 0.5 * 800 = 600.
            corners[v] = WindowPoint{(clip.x / clip.w + 1.0f) * 0.5f * float(width),
                (clip.y / clip.w + 1.0f) * 0.5f * float(height)};
        }
        return true;
    }

    // Two triangles over the four corners of an axis-aligned rectangle: each corner is one of the two
    // x and the two y values, and the triangles share a diagonal.
    bool CoversRectangle(const SharedMeshData& mesh, const WindowPoint (&c)[4], float& xMin, float& xMax)
    {
        xMin = std::min(std::min(c[0].x, c[1].x), std::min(c[2].x, c[3].x));
        xMax = std::max(std::max(c[0].x, c[1].x), std::max(c[2].x, c[3].x));
        const float yMin = std::min(std::min(c[0].y, c[1].y), std::min(c[2].y, c[3].y));
        const float yMax = std::max(std::max(c[0].y, c[1].y), std::max(c[2].y, c[3].y));
        int seen = 0;
        for (const WindowPoint& p : c)
        {
            // The comparison is exact on purpose: a slightly rotated sprite, or one whose corners
            // round differently, is refused and merely does not cover.
            if ((p.x != xMin && p.x != xMax) || (p.y != yMin && p.y != yMax))
                return false;
            // Each corner sets one of four bits, for example bit 1 for (xMax, yMin). All four, 15,
            // means four distinct corners; a quad without width or height cannot reach it.
            seen |= 1 << ((p.x == xMax ? 1 : 0) + (p.y == yMax ? 2 : 0));
        }
        if (seen != 15)
            return false;
        const uint16_t* indices = reinterpret_cast<const uint16_t*>(mesh.indexBuffer.data());
        int count[4] = {0, 0, 0, 0};
        for (int i = 0; i < 6; ++i)
        {
            // Checked before the value is used as an index into count and the corners.
            if (indices[i] > 3)
                return false;
            ++count[indices[i]];
        }
        for (int t = 0; t < 2; ++t)
            if (indices[3 * t] == indices[3 * t + 1] || indices[3 * t] == indices[3 * t + 2] ||
                indices[3 * t + 1] == indices[3 * t + 2])
                return false;
        // The two corners both triangles use are opposite.
        int shared[2], n = 0;
        for (int v = 0; v < 4; ++v)
            if (count[v] == 2 && n < 2)
                shared[n++] = v;
        return n == 2 && c[shared[0]].x != c[shared[1]].x && c[shared[0]].y != c[shared[1]].y;
    }
}

// True when the draw's output replaces the colour whatever was there before: no blending, all
// channels written, and no depth or stencil test to reject pixels. Culling must be off because a
// flip or a mirrored transform reverses the winding. Only render target 0 is looked at.
bool StatesPaintWhole(const ShaderStateDescriptions& states)
{
    const GfxRenderTargetBlendState& target = states.blend.renderTarget[0];
    const bool replaces = target.srcBlend == kBlendOne && target.dstBlend == kBlendZero &&
        target.srcBlendAlpha == kBlendOne && target.dstBlendAlpha == kBlendZero && target.blendOp == kBlendOpAdd &&
        target.blendOpAlpha == kBlendOpAdd;
    const uint8_t depthTest = states.depth.depthFunc;
    return replaces && target.writeMask == 15 && states.blend.alphaToMask == 0 &&
        (depthTest == kFuncAlways || depthTest == kFuncDisabled) && states.stencil.stencilEnable == 0 &&
        states.raster.cullMode == kCullOff;
}

namespace
{
    // Errs towards true: with stencil enabled, false needs all six operations to be Keep and a
    // zero write mask. A needless true only leaves a draw unclipped.
    bool StencilMayWrite(const GfxStencilState& stencil)
    {
        if (stencil.stencilEnable == 0)
            return false;
        const uint8_t ops[6] = {stencil.stencilPassOpFront, stencil.stencilFailOpFront, stencil.stencilZFailOpFront,
            stencil.stencilPassOpBack, stencil.stencilFailOpBack, stencil.stencilZFailOpBack};
        for (uint8_t op : ops)
            if (op != 0)  // Keep
                return true;
        return stencil.writeMask != 0;
    }

    // The pass's states, and for a sprite the stencil state its draw sets over them.
    bool EntryMayWriteDepthOrStencil(const GroundCoverEntry& entry)
    {
        // An entry whose pass or states could not be determined counts as writing, so it is never
        // clipped.
        if (entry.node == nullptr || entry.pass == nullptr || entry.states == nullptr ||
            StatesMayWriteDepthOrStencil(*entry.states))
            return true;
        if (!IsSpriteNode(*entry.node))
            return false;
        const auto* data = static_cast<const SpriteRenderNodeData*>(entry.node->customData);
        return StencilMayWrite(GetSpriteMaskStencilDescription(data->maskInteraction));
    }
}

bool StatesMayWriteDepthOrStencil(const ShaderStateDescriptions& states)
{
    return states.depth.depthWrite != 0 || StencilMayWrite(states.stencil);
}

// Writes bottom and top only when it returns true; they are not clamped to the viewport. The
// sideways margin is a whole pixel past the outer column centres: at width 800 the quad must span
// -0.5 to 800.5, so one that ends exactly at 0 and 800 does not cover.
bool GetGroundCoverBand(const GroundCoverEntry& entry, const Matrix4x4f& worldToClip, int32_t viewportWidth,
    int32_t viewportHeight, float& bottom, float& top)
{
    if (entry.node == nullptr || entry.pass == nullptr || entry.states == nullptr || viewportWidth <= 0 ||
        viewportHeight <= 0 || !StatesPaintWhole(*entry.states))
        return false;
    WindowPoint corners[4];
    if (!SpriteCorners(*entry.node, worldToClip, viewportWidth, viewportHeight, corners))
        return false;
    float xMin = 0.0f, xMax = 0.0f;
    const SharedMeshData& mesh = *static_cast<const SpriteRenderNodeData*>(entry.node->customData)->meshData;
    if (!CoversRectangle(mesh, corners, xMin, xMax))
        return false;
    // The first and last columns' centres a pixel inside.
    if (xMin > -0.5f || xMax < float(viewportWidth) + 0.5f)
        return false;
    // Last, as they walk the pass's programs. The band is where the mesh and transform put the quad:
    // only a program known to place it just so (not one that displaces it) may cover.
    if (entry.pass->state.MayDiscard() || !entry.pass->state.PlacesByTransform())
        return false;
    bottom = std::min(std::min(corners[0].y, corners[1].y), std::min(corners[2].y, corners[3].y));
    top = std::max(std::max(corners[0].y, corners[1].y), std::max(corners[2].y, corners[3].y));
    return true;
}

// Leaves rows either empty or with one count per entry. At height 600, if the last of three
// entries covers -1 to 200.5 and the middle one 150 to 400.5, the counts are 400, 200 and 0: each
// entry gets only what the entries after it cover.
void ComputeGroundCoverRows(Camera& camera, const GroundCoverEntry* entries, uint32_t count, int32_t viewportWidth,
    int32_t viewportHeight, dynamic_array<int32_t>& rows)
{
    rows.clear();
    // A texture's rows may run the other way, and the eyes of a stereo camera differ.
    if (count == 0 || viewportWidth <= 0 || viewportHeight <= 0 || camera.GetTargetTexture() != nullptr ||
        camera.GetCurrentTargetTexture() != nullptr || camera.IsStereoEnabled())
        return;
    const Matrix4x4f& worldToClip = camera.GetWorldToClipMatrix();
    rows.resize_initialized(count, 0);
    GroundCover cover;
    int32_t covered = 0;
    bool clipped = false;
    for (uint32_t e = count; e-- > 0;)
    {
        // The entry's count is set before its own band is added below; otherwise a covering sprite
        // would be clipped by itself.
        const GroundCoverEntry& entry = entries[e];
        // Depth and stencil a draw leaves in the covered rows would be lost with its colour.
        rows[e] = covered > 0 && !EntryMayWriteDepthOrStencil(entry) ? covered : 0;
        clipped = clipped || rows[e] > 0;
        float bottom = 0.0f, top = 0.0f;
        if (GetGroundCoverBand(entry, worldToClip, viewportWidth, viewportHeight, bottom, top))
        {
            cover.Add(bottom, top);
            // Bands may reach above the viewport, so the count is capped at its height.
            covered = std::min(cover.CoveredRows(), viewportHeight);
        }
    }
    // Without a clipped entry the array is emptied, and Apply then finds zero rows for any range.
    if (!clipped)
        rows.clear();
}

void ComputeForwardGroundCover(ForwardShaderRenderLoop& loop, RenderLoopContext& context, GfxDevice& device)
{
    // Cleared before the early returns, so counts from an earlier list cannot be applied to this
    // one.
    loop.coveredRows.clear();
    const ShaderPassContext& passContext = GetGlobalPassContext();
    if (context.camera == nullptr || context.renderNodes == nullptr || context.cullResults == nullptr ||
        (loop.flags & kForwardLoopGrabPass) != 0 || context.cullResults->nodes.GetExtraNodeCount() > 0 ||
        device.IsScissorEnabled() || passContext.applyStencil == 0 || loop.passes.empty())
        return;
    const uint32_t count = uint32_t(loop.passes.size());
    // Only sprites cover: a list without one is left as it is before its states are read.
    bool sprites = false;
    for (uint32_t e = 0; e < count && !sprites; ++e)
        sprites = IsSpriteNode(context.renderNodes[loop.objects[loop.passes[e].objectIndex].nodeIndex]);
    if (!sprites)
        return;
    dynamic_array<ShaderStateDescriptions> states(kMemTempAlloc);
    // Sized once up front because entries keep pointers into this array; growing it later would
    // leave them dangling. Elements of skipped or sharing entries stay uninitialized and are not
    // pointed to.
    states.resize_uninitialized(count);
    dynamic_array<GroundCoverEntry> entries(kMemTempAlloc);
    entries.resize_uninitialized(count);
    const ShaderPass* lastPass = nullptr;
    const SharedMaterialData* lastMaterial = nullptr;
    for (uint32_t e = 0; e < count; ++e)
    {
        const ForwardPassEntry& entry = loop.passes[e];
        entries[e] = GroundCoverEntry{&context.renderNodes[loop.objects[entry.objectIndex].nodeIndex], nullptr,
            nullptr};
        // The data the draw applies: a material's own unless it must build it first (then unknown here).
        const Material* owner = loop.materials[entry.objectIndex];
        const SharedMaterialData* material = owner != nullptr
            ? owner->PeekCurrentSharedMaterialData()
            : loop.materialData[entry.objectIndex];
        if (owner != nullptr && material != nullptr && (!material->valid || material->shader == nullptr))
            material = nullptr;
        // Such an entry keeps a null pass and states, so it is neither clipped nor counted as
        // cover.
        if (entry.pass == nullptr || (entry.flags & kForwardPassGrab) != 0 || material == nullptr)
            continue;
        const ShaderPass& pass = *static_cast<const ShaderPass*>(entry.pass);
        entries[e].pass = &pass;
        // Neighbours of one pass and material (most of a 2D scene's sprites) share their states.
        if (e > 0 && &pass == lastPass && material == lastMaterial && entries[e - 1].states != nullptr)
        {
            // The pointer may lead back several entries to the one that evaluated the states.
            // After a skipped entry the previous pointer is null, so the states are evaluated
            // again even if pass and material match.
            entries[e].states = entries[e - 1].states;
            continue;
        }
        states[e] = pass.state.EvaluateDescriptions(&material->properties, &passContext.properties);
        entries[e].states = &states[e];
        lastPass = &pass;
        lastMaterial = material;
    }
    const RectInt viewport = device.GetViewport();
    ComputeGroundCoverRows(*context.camera, entries.data(), count, viewport.width, viewport.height, loop.coveredRows);
    // Kept with the counts, since Apply must offset its scissor within the same viewport they were
    // computed for.
    loop.coverViewport = viewport;
}

// Sets one scissor for the entries from firstEntry up to, not including, endEntry. An empty range,
// or one beyond the counts, gives zero rows and lifts the scissor.
void GroundCoverScissor::Apply(GfxDevice& device, const ForwardShaderRenderLoop& loop, uint32_t firstEntry,
    uint32_t endEntry)
{
    int32_t rows = 0;
    if (endEntry <= loop.coveredRows.size() && firstEntry < endEntry)
    {
        rows = loop.coveredRows[firstEntry];
        // Entries drawn together share the scissor, so the smallest count wins: 400 and 200 give
        // 200, which cuts no row the second entry still needs.
        for (uint32_t e = firstEntry + 1; e < endEntry; ++e)
            rows = std::min(rows, loop.coveredRows[e]);
    }
    // m_Rows mirrors what was last set on the device, so the device is called only on a change.
    // This relies on nothing else changing the scissor between Apply and End.
    if (rows == m_Rows)
        return;
    m_Rows = rows;
    const RectInt& viewport = loop.coverViewport;
    // With a viewport at y 0, height 600 and 200 rows, drawing is limited to y 200 and height 400.
    if (rows > 0)
        device.SetScissorRect(RectInt(viewport.x, viewport.y + rows, viewport.width, viewport.height - rows));
    else
        device.DisableScissor();
}

void GroundCoverScissor::End(GfxDevice& device)
{
    // The scissor is disabled only if Apply left one set, and the reset lets the object serve
    // another list.
    if (m_Rows > 0)
        device.DisableScissor();
    m_Rows = 0;
}
