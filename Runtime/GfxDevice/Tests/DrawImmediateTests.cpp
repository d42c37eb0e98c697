/*
 * Drives the immediate-mode calls of a graphics device (Begin, attributes, Vertex, End) and checks
 * the draws that come out. A recording device notes where each dynamic buffer was mapped and, when
 * a draw arrives, copies the vertices that draw would read, so the tests compare real buffer
 * contents. The cases cover attribute capture, splitting of long primitives, paths that must draw
 * nothing, and the reset of current attributes. Each test or case builds its own device, because
 * the current attributes and the running primitive live in it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/DrawImmediate.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    struct ImmediateDraw
    {
        // The range is kept as the device received it; the vertices are a copy, so later writes to
        // the dynamic buffer don't change what a test compares.
        DrawBuffersRange range;
        bool indexed;
        std::vector<DrawImmediateVertex> vertices;
    };

    // Keeps what each draw of the dynamic buffer read, and the layouts asked for.
    class ImmediateTestDevice : public RecordingGfxDevice
    {
    public:
        bool shaderActive = true;
        bool failMapping = false;
        std::vector<ImmediateDraw> draws;
        std::vector<VertexChannelsInfo> layouts;

        // Reports just the vertex stage as active, which is enough for End to draw; clearing
        // shaderActive stands for a missing SetPass.
        bool IsShaderActive(ShaderType stage) const override { return shaderActive && stage == kShaderVertex; }
        void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
        {
            if (failMapping)
                return nullptr;
            void* mapped = RecordingGfxDevice::BeginBufferWrite(buffer, offset, size);
            // Stepping back by the offset gives the address of the buffer's byte 0. The draw can
            // then index from the start of the buffer, as its baseVertex and firstVertex do,
            // whichever part was mapped last.
            m_Mapped[buffer] = static_cast<uint8_t*>(mapped) - offset;
            return mapped;
        }
        VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override
        {
            layouts.push_back(channels);
            // No declaration is needed, since DrawBuffers below ignores that argument; the
            // requested channels are what the tests look at.
            return nullptr;
        }
        void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int,
            const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*) override
        {
            // A failed ASSERT returns from this function alone, so the draw is not recorded and
            // the test's count of draws fails as well.
            ASSERT_EQ(rangeCount, 1);
            ASSERT_EQ(strides[0], sizeof(DrawImmediateVertex));
            ImmediateDraw draw{ranges[0], indexBuffer != nullptr, {}};
            // An indexed draw places its vertices with baseVertex, a plain one with firstVertex;
            // reading the wrong field would copy another chunk's vertices.
            const DrawImmediateVertex* first =
                reinterpret_cast<const DrawImmediateVertex*>(m_Mapped[vertexBuffers[0]]) +
                (indexBuffer ? ranges[0].baseVertex : ranges[0].firstVertex);
            draw.vertices.assign(first, first + ranges[0].vertexCount);
            draws.push_back(draw);
        }

    private:
        std::map<GfxBuffer*, uint8_t*> m_Mapped;
    };

    // One bit per vertex channel, matching the layout indices checked below: 0 is the position, 3
    // the color, 4 the first texture coordinate.
    const uint32_t kPositionColorUV0 = (1u << 0) | (1u << 3) | (1u << 4);
}

TEST(DrawImmediate, TriangleCarriesTheAttributesCurrentAtEachVertex)
{
    ImmediateTestDevice device;
    device.ImmediateBegin(kPrimitiveTriangles, kPositionColorUV0);
    device.ImmediateColor(1, 0, 0, 1);
    device.ImmediateTexCoord(0, 0.5f, 0.25f, 0);
    device.ImmediateTexCoord(4, 9, 9, 9);  // no such unit: ignored
    device.ImmediateVertex(0, 0, 0);
    device.ImmediateColor(0, 1, 0, 0.5f);
    device.ImmediateTexCoordAll(1, 2, 3);
    device.ImmediateNormal(0, 0, -1);
    device.ImmediateVertex(1, 0, 0);
    device.ImmediateVertex(0, 1, 0);
    device.ImmediateEnd();

    ASSERT_EQ(device.draws.size(), 1u);
    const ImmediateDraw& draw = device.draws[0];
    EXPECT_EQ(draw.range.topology, kPrimitiveTriangles);
    EXPECT_FALSE(draw.indexed);
    ASSERT_EQ(draw.vertices.size(), 3u);
    // The attributes changed after this vertex was emitted, so the old values here show that
    // Vertex copies the current ones. The zeros in units 1 to 3 also show that the call for unit 4
    // touched no neighbour.
    const DrawImmediateVertex& a = draw.vertices[0];
    EXPECT_EQ(a.color[0], 1.0f);
    EXPECT_EQ(a.color[1], 0.0f);
    EXPECT_EQ(a.texCoords[0][0], 0.5f);
    EXPECT_EQ(a.texCoords[0][1], 0.25f);
    for (int unit = 1; unit < 4; ++unit)
        EXPECT_EQ(a.texCoords[unit][0], 0.0f);
    // Nothing was set between the second and third vertex, so this one shows that attributes
    // persist until they are changed.
    const DrawImmediateVertex& c = draw.vertices[2];
    EXPECT_EQ(c.position[1], 1.0f);
    EXPECT_EQ(c.color[1], 1.0f);
    EXPECT_EQ(c.color[3], 0.5f);
    EXPECT_EQ(c.normal[2], -1.0f);
    for (int unit = 0; unit < 4; ++unit)
        EXPECT_EQ(c.texCoords[unit][2], 3.0f);

    // The declaration covers only the channels the shader reads, at the vertex's offsets.
    ASSERT_FALSE(device.layouts.empty());
    const VertexChannelsInfo& layout = device.layouts.back();
    // Offsets follow the full vertex, not a packed subset: three position floats and three normal
    // floats put the color at 24, and its four floats put the first texture coordinate at 40. The
    // unused normal still takes up its 12 bytes.
    EXPECT_EQ(layout.channels[0].offset, 0);
    EXPECT_EQ(layout.channels[0].GetDimension(), 3);
    EXPECT_EQ(layout.channels[3].offset, 24);
    EXPECT_EQ(layout.channels[3].GetDimension(), 4);
    EXPECT_EQ(layout.channels[4].offset, 40);
    EXPECT_FALSE(layout.channels[1].IsUsed());
    EXPECT_FALSE(layout.channels[5].IsUsed());
}

TEST(DrawImmediate, LongPrimitivesAreDrawnInChunks)
{
    struct Case
    {
        int mode;
        int vertices;
        std::vector<uint32_t> chunkVertices;
        std::vector<uint32_t> chunkIndices;
    };
    // A chunk holds 768 vertices. The strip carries its last two over, so 1000 vertices give 768
    // and then 232 + 2 = 234. For quads 768 / 4 = 192, each quad becoming six indices, and the
    // remaining 32 vertices make 8 more. The 1536 triangle vertices fill two chunks exactly, with
    // no empty third draw.
    const Case cases[] = {
        {kPrimitiveTriangleStrip, 1000, {768, 234}, {0, 0}},
        {kPrimitiveQuads, 800, {768, 32}, {192 * 6, 8 * 6}},
        {kPrimitiveLineStrip, 770, {768, 2}, {0, 0}},
        {kPrimitiveTriangles, 768 * 2, {768, 768}, {0, 0}},
        {kPrimitivePoints, 5, {5}, {0}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mode);
        ImmediateTestDevice device;
        device.ImmediateBegin(test.mode, 1);
        for (int i = 0; i < test.vertices; ++i)
            device.ImmediateVertex(static_cast<float>(i), 0, 0);
        device.ImmediateEnd();
        ASSERT_EQ(device.draws.size(), test.chunkVertices.size());
        for (size_t d = 0; d < device.draws.size(); ++d)
        {
            EXPECT_EQ(device.draws[d].vertices.size(), test.chunkVertices[d]);
            EXPECT_EQ(device.draws[d].range.indexCount, test.chunkIndices[d]);
            EXPECT_EQ(device.draws[d].range.topology, test.mode == kPrimitiveQuads ? kPrimitiveTriangles : test.mode);
        }
        // Every vertex is drawn once, in order, except the two a strip repeats.
        const ImmediateDraw& last = device.draws.back();
        EXPECT_EQ(last.vertices.back().position[0], static_cast<float>(test.vertices - 1));
        if (test.mode == kPrimitiveTriangleStrip)
        {
            // The first chunk ended with vertices 766 and 767; they come again so that the
            // triangle formed with vertex 768 is not lost.
            EXPECT_EQ(last.vertices[0].position[0], 766.0f);
            EXPECT_EQ(last.vertices[1].position[0], 767.0f);
            EXPECT_EQ(last.vertices[2].position[0], 768.0f);
        }
        else if (device.draws.size() > 1)
        {
            EXPECT_EQ(last.vertices[0].position[0], 768.0f);
        }
    }
}

TEST(DrawImmediate, NothingIsDrawnWithoutVerticesShaderOrMemory)
{
    {
        // An empty primitive releases its chunk; a second Begin keeps the running primitive.
        ImmediateTestDevice device;
        device.ImmediateBegin(kPrimitiveTriangles, 1);
        device.ImmediateBegin(kPrimitiveLines, 1);
        device.ImmediateVertex(0, 0, 0);
        device.ImmediateVertex(1, 0, 0);
        device.ImmediateEnd();
        EXPECT_TRUE(device.draws.empty());  // two vertices are no triangle
        // Two vertices of 88 bytes were written: the release reports the bytes used, not the room
        // reserved.
        EXPECT_TRUE(device.Contains("EndBufferWrite(176)"));
        EXPECT_FALSE(device.GetImmediateState().IsBuilding());
        device.ImmediateEnd();  // no primitive: nothing
        // Still one release after the second End, so a chunk is not given back twice.
        EXPECT_EQ(device.CountOf("EndBufferWrite"), 1u);
    }
    {
        ImmediateTestDevice device;
        device.shaderActive = false;
        LogCapture log;
        device.ImmediateBegin(kPrimitiveTriangles, 1);
        for (int i = 0; i < 3; ++i)
            device.ImmediateVertex(0, 0, 0);
        device.ImmediateEnd();
        EXPECT_TRUE(device.draws.empty());
        EXPECT_TRUE(log.Contains("GL.End requires material.SetPass before!"));
        // A single error for the whole primitive: the shader is checked at End, not at each
        // vertex.
        EXPECT_EQ(log.CountOfType(LogType_Error), 1u);
        EXPECT_EQ(device.CountOf("EndBufferWrite"), 1u);  // the chunk is still released
    }
    {
        ImmediateTestDevice device;
        device.failMapping = true;
        device.ImmediateBegin(kPrimitiveTriangles, 1);
        // With no memory Begin leaves no primitive running, so the Vertex and End calls below must
        // find nothing to write to and nothing to draw.
        EXPECT_FALSE(device.GetImmediateState().IsBuilding());
        for (int i = 0; i < 3; ++i)
            device.ImmediateVertex(0, 0, 0);
        device.ImmediateEnd();
        EXPECT_TRUE(device.draws.empty());
    }
}

TEST(DrawImmediate, InvalidateStateResetsTheCurrentAttributes)
{
    ImmediateTestDevice device;
    // Attributes can be set outside a primitive. These values all differ from the defaults, so
    // each check below proves a reset: white, a zero normal and zero coordinates.
    device.ImmediateColor(0, 0, 0, 0);
    device.ImmediateNormal(1, 1, 1);
    device.ImmediateTexCoordAll(2, 2, 2);
    device.InvalidateState();
    const DrawImmediateVertex& current = device.GetImmediateState().GetCurrentVertex();
    EXPECT_EQ(current.color[0], 1.0f);
    EXPECT_EQ(current.color[3], 1.0f);
    EXPECT_EQ(current.normal[0], 0.0f);
    EXPECT_EQ(current.texCoords[3][0], 0.0f);
}
