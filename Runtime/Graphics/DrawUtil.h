// Draws that do not come from a renderer's own callbacks: the render callbacks of line and trail
// nodes, whose vertices a device job wrote into a frame buffer.
#pragma once

#include <cstdint>

class GfxDevice;
struct BatchRenderData;
struct RenderNode;

namespace DrawUtil
{
    // One node's strip, once the job of its token has written it.
    void DrawDynamicGeometryNode(const RenderNode* nodes, uint32_t nodeIndex, int32_t channels, int32_t slot);
    // A batch of such nodes in one device call, with the first node's buffer, vertex size and token.
    void DrawDynamicGeometryNodes(const RenderNode* nodes, const BatchRenderData& batch, int32_t channels);
    // The node's property sheet for the material slot (one per slot when it holds several), if any.
    void ApplyNodeShaderProperties(GfxDevice& device, const RenderNode& node, int32_t slot);
}
