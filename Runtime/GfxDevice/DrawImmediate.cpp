/*
 * Turns a stream of single vertices into draws from the device's DynamicVBO. Begin takes a chunk
 * and resets the current vertex, the attribute calls change that vertex, and Vertex copies it
 * whole to m_Cursor. A full chunk is drawn and replaced on the way, and End draws the rest. A null
 * m_Cursor means that no chunk is open, either outside Begin and End or because GetChunk failed,
 * and Vertex and End then do nothing.
 */
#include "Runtime/GfxDevice/DrawImmediate.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    VertexChannelsInfo MakeImmediateLayout()
    {
        VertexChannelsInfo layout = {};
        auto set = [&layout](int channel, int offset, int dimension) {
            layout.channels[channel] = {0, static_cast<uint8_t>(offset), 0, static_cast<uint8_t>(dimension)};
        };
        set(0, offsetof(DrawImmediateVertex, position), 3);
        set(1, offsetof(DrawImmediateVertex, normal), 3);
        set(3, offsetof(DrawImmediateVertex, color), 4);
        // Texture units take channels 4 to 7, each 12 bytes after the last, so unit 2 starts 24
        // bytes into texCoords. Channel 2 stays zeroed.
        for (int unit = 0; unit < 4; ++unit)
            set(4 + unit, offsetof(DrawImmediateVertex, texCoords) + unit * 12, 3);
        return layout;
    }

    void SetWhite(DrawImmediateVertex& vertex)
    {
        for (float& c : vertex.color)
            c = 1.0f;
    }

    uint32_t PrimitiveCount(int mode, int n)
    {
        switch (mode)
        {
            case kPrimitiveTriangles: return n / 3;
            // One vertex would give -1, which wraps to a huge unsigned count; five vertices give 3
            // triangles.
            case kPrimitiveTriangleStrip: return n < 2 ? 0 : n - 2;
            case kPrimitiveQuads: return n / 4;
            case kPrimitiveLines: return n / 2;
            case kPrimitiveLineStrip: return n == 0 ? 0 : n - 1;
            case kPrimitivePoints: return n;
            default: return 0;
        }
    }
}

DrawImmediate::DrawImmediate(GfxDevice& device)
    : m_Device(device)
    , m_ShaderChannelMask(0)
    , m_VertexFormat(nullptr)
    , m_Cursor(nullptr)
    , m_ChunkVertices(nullptr)
    , m_ChunkIndices(nullptr)
    , m_Current()
    , m_Saved()
    , m_Mode(0)
    , m_VertexCount(0)
{
    SetWhite(m_Current);
    SetWhite(m_Saved);
    m_VertexFormat = LUDEX_NEW(MeshVertexFormat, kMemGfxDevice)(MakeImmediateLayout());
}

DrawImmediate::~DrawImmediate()
{
    LUDEX_DELETE(m_VertexFormat, kMemGfxDevice);
}

void DrawImmediate::Invalidate()
{
    std::memset(&m_Current, 0, sizeof(m_Current));
    SetWhite(m_Current);
}

void DrawImmediate::Begin(int mode, uint32_t shaderChannelMask)
{
    // A Begin inside an open one is ignored, and the first mode and mask stay in force.
    if (m_Cursor)
        return;
    m_ShaderChannelMask = shaderChannelMask;
    m_Mode = mode;
    BeginChunk();
    // Attributes set before Begin are lost here: the vertex restarts zeroed, with white colour.
    Invalidate();
}

void DrawImmediate::BeginChunk()
{
    DynamicVBO& vbo = m_Device.GetDynamicVBO();
    m_ChunkVertices = m_ChunkIndices = nullptr;
    if (vbo.GetChunk(sizeof(DrawImmediateVertex), kMaxChunkVertices, 2, 0, m_Mode, &m_ChunkVertices, &m_ChunkIndices))
        m_Cursor = static_cast<DrawImmediateVertex*>(m_ChunkVertices);
    else
        m_Cursor = nullptr;
    m_VertexCount = 0;
}

void DrawImmediate::Vertex(float x, float y, float z)
{
    if (m_Cursor == nullptr)
        return;
    m_Current.position[0] = x;
    m_Current.position[1] = y;
    m_Current.position[2] = z;
    *m_Cursor++ = m_Current;
    ++m_VertexCount;
    // Keeps the last but one vertex of a full chunk, as a strip needs two earlier vertices for its
    // next triangle. With chunk size N, vertices N-1 and N open the new chunk, and the next vertex
    // completes a triangle with them.
    if (m_VertexCount == kMaxChunkVertices - 1 && m_Mode == kPrimitiveTriangleStrip)
        m_Saved = m_Current;
    if (m_VertexCount == kMaxChunkVertices)
    {
        DrawChunk();
        BeginChunk();
        if (m_Cursor && m_Mode == kPrimitiveTriangleStrip)
        {
            *m_Cursor++ = m_Saved;
            *m_Cursor++ = m_Current;
            m_VertexCount = 2;
        }
    }
}

void DrawImmediate::Normal(float x, float y, float z)
{
    m_Current.normal[0] = x;
    m_Current.normal[1] = y;
    m_Current.normal[2] = z;
}

void DrawImmediate::Color(float r, float g, float b, float a)
{
    m_Current.color[0] = r;
    m_Current.color[1] = g;
    m_Current.color[2] = b;
    m_Current.color[3] = a;
}

void DrawImmediate::TexCoordAll(float x, float y, float z)
{
    for (int unit = 0; unit < 4; ++unit)
        TexCoord(unit, x, y, z);
}

void DrawImmediate::TexCoord(int unit, float x, float y, float z)
{
    // Units outside 0 to 3 are ignored, as they would write past texCoords.
    if (unit < 0 || unit > 3)
        return;
    m_Current.texCoords[unit][0] = x;
    m_Current.texCoords[unit][1] = y;
    m_Current.texCoords[unit][2] = z;
}

void DrawImmediate::End()
{
    if (m_Cursor)
        DrawChunk();
}

void DrawImmediate::DrawChunk()
{
    // Used just to tell whether there is anything to draw: a strip chunk holding only its two
    // carried vertices gives 0.
    const uint32_t primitives = PrimitiveCount(m_Mode, m_VertexCount);
    bool failed = false;
    if (!m_Device.IsShaderActive(kShaderVertex))
    {
        LUDEX_LOG_AT(kLogModeError, "Runtime/GfxDevice/DrawImmediate", __LINE__,
            "GL.End requires material.SetPass before!");
        failed = true;
    }
    VertexDeclaration* declaration = m_VertexFormat->GetVertexDeclaration(m_Device, m_ShaderChannelMask);
    DynamicVBO& vbo = m_Device.GetDynamicVBO();
    // Runs even when nothing will be drawn, so the chunk taken in BeginChunk is handed back with
    // the count of vertices really written.
    vbo.ReleaseChunk(static_cast<uint32_t>(m_VertexCount), 0);
    if (primitives != 0 && !failed)
        vbo.DrawChunk(declaration);
    m_ChunkVertices = m_ChunkIndices = nullptr;
    m_Cursor = nullptr;
    m_VertexCount = 0;
}
