// Begin/vertex/end drawing of small CPU-made primitives. Vertices go straight into chunks of the
// device's dynamic vertex buffer; a chunk holds 768 vertices and a longer primitive is drawn in as
// many chunks as it needs (a triangle strip carries its last two vertices over).
#pragma once

#include <cstdint>

class GfxDevice;
class MeshVertexFormat;

struct DrawImmediateVertex
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
static_assert(sizeof(DrawImmediateVertex) == 88, "an immediate vertex is 88 bytes");

class DrawImmediate
{
public:
    enum
    {
        kMaxChunkVertices = 768,
    };

    explicit DrawImmediate(GfxDevice& device);
    ~DrawImmediate();
    DrawImmediate(const DrawImmediate&) = delete;
    DrawImmediate& operator=(const DrawImmediate&) = delete;

    // Starts a primitive (GfxPrimitiveType); ignored while one is being built.
    void Begin(int mode, uint32_t shaderChannelMask);
    void Vertex(float x, float y, float z);
    void Normal(float x, float y, float z);
    void Color(float r, float g, float b, float a);
    void TexCoordAll(float x, float y, float z);
    // A unit outside 0 to 3 is ignored.
    void TexCoord(int unit, float x, float y, float z);
    // Draws what was emitted since Begin.
    void End();
    // Resets the current attributes: position, normal and texture coordinates to 0, colour to white.
    void Invalidate();

    bool IsBuilding() const { return m_Cursor != nullptr; }
    const DrawImmediateVertex& GetCurrentVertex() const { return m_Current; }

private:
    void BeginChunk();
    void DrawChunk();

    GfxDevice& m_Device;
    uint32_t m_ShaderChannelMask;
    MeshVertexFormat* m_VertexFormat;
    DrawImmediateVertex* m_Cursor;
    void* m_ChunkVertices;
    void* m_ChunkIndices;
    DrawImmediateVertex m_Current;
    DrawImmediateVertex m_Saved;
    int32_t m_Mode;
    int32_t m_VertexCount;
};
