// Draws that do not come from a renderer's own callbacks: procedural draws (what the device cannot
// do is reported and skipped; every draw is counted in the frame statistics), meshes drawn with an
// explicit matrix, and the render callbacks of line and trail nodes, whose vertices a device job
// wrote into a frame buffer.
#pragma once

#include <cstdint>

class GfxBuffer;
class GfxDevice;
class Mesh;
class Matrix4x4f;
struct BatchRenderData;
struct RenderNode;

namespace DrawUtil
{
    // Topology numbers of meshes: 0 triangles, 1 strip, 2 quads (triangle pairs without native
    // quads), 3 lines, 4 line strip, 5 points.
    void DrawProcedural(int topology, uint32_t vertexCount, uint32_t instanceCount);
    // `baseVertex` goes to the device unchanged.
    void DrawProceduralIndexed(int topology, GfxBuffer* indexBuffer, uint32_t indexCount, uint32_t instanceCount,
        uint32_t baseVertex);
    // The arguments come from the buffer (a handle, 0 none) at the byte offset.
    void DrawProceduralIndirect(int topology, uint32_t argumentBuffer, uint32_t argumentOffset);
    void DrawProceduralIndexedIndirect(int topology, GfxBuffer* indexBuffer, uint32_t argumentBuffer,
        uint32_t argumentOffset);
    // Sub-mesh -1 draws every sub-mesh; the device's world matrix is put back afterwards.
    void DrawMeshWithTransformType(uint32_t channels, Mesh& mesh, int32_t subMesh, const Matrix4x4f& matrix,
        uint32_t transformType);
    void DrawMesh(uint32_t channels, Mesh& mesh, const Matrix4x4f& matrix, int32_t subMesh);
    // One sub-mesh (clamped to the last) with the device state as it is; the extra-streams mesh's
    // channels, when it has as many vertices, replace the mesh's.
    void DrawMeshRaw(uint32_t channels, Mesh& mesh, int32_t subMesh, Mesh* additional = nullptr);

    // One node's strip, once the job of its token has written it.
    void DrawDynamicGeometryNode(const RenderNode* nodes, uint32_t nodeIndex, int32_t channels, int32_t slot);
    // A batch of such nodes in one device call, with the first node's buffer, vertex size and token.
    void DrawDynamicGeometryNodes(const RenderNode* nodes, const BatchRenderData& batch, int32_t channels);
    // The node's property sheet for the material slot (one per slot when it holds several, the first
    // for the node's first sub-mesh), if any.
    void ApplyNodeShaderProperties(GfxDevice& device, const RenderNode& node, int32_t slot);
}
