/*
 * Checks how SetVertexStreams turns mesh channels and streams into GL vertex attributes, and how
 * the declaration cache stores a layout. The fixture supplies vertex buffers; a test describes the
 * channels, passes a channel mask and the streams, then compares GL's attribute state and the
 * api's own attribute record with the expected values. InitApi has to run before buffers are made
 * or attributes read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"
#include "Testing/LogCapture.h"

namespace
{
    class VertexDeclarationGLESTest : public GLESTest
    {
    protected:
        // Buffers go back to the pool before the pool goes.
        void TearDown() override
        {
            // Left to the fixture's destructor, the buffers would be released after the base
            // TearDown had already run.
            m_Buffers.clear();
            GLESTest::TearDown();
        }

        // The buffer stays owned by m_Buffers, and the returned pointer holds until TearDown. No
        // contents are given, because the tests look at bindings, strides and offsets and never
        // draw.
        BufferGLES* MakeVertexBuffer(uint32_t stride)
        {
            GfxBufferDesc desc = {};
            desc.size = 1024;
            desc.stride = stride;
            desc.target = kBufferFlagVertex;
            m_Buffers.emplace_back(new BufferGLES(desc));
            m_Buffers.back()->Update(nullptr);
            return m_Buffers.back().get();
        }

        // Takes an attribute location, not a channel index. The starting -1 exposes a query that
        // GL rejects.
        GLint Attribute(int location, GLenum name)
        {
            GLint value = -1;
            Api().glGetVertexAttribiv(location, name, &value);
            return value;
        }

        // Held by pointer so that a buffer keeps its address when the vector grows, as tests hold
        // several at once.
        std::vector<std::unique_ptr<BufferGLES>> m_Buffers;
    };

    // One float per channel, packed 4 bytes apart: channel 13, the last one the limit test uses,
    // sits at byte 52 and fits its stride of 64. The cast is needed because braces forbid
    // narrowing an int.
    VertexChannelsInfo SixteenChannelsOf(uint8_t stream)
    {
        VertexChannelsInfo layout = {};
        for (int i = 0; i < kShaderChannelCount; ++i)
            layout.channels[i] = ChannelInfo{stream, static_cast<uint8_t>(4 * i), 0, 1};
        return layout;
    }
}

// A location is the rank of the channel's bit in the mask, not the channel number: channels 0, 3
// and 7 land on locations 0, 1 and 2.
TEST_F(VertexDeclarationGLESTest, ProgramAttributesBindInMaskOrderWithTheBaseVertex)
{
    InitApi();
    BufferGLES* positions = MakeVertexBuffer(32);
    BufferGLES* colors = MakeVertexBuffer(4);
    // An entry reads stream, offset, format, component count. One left zeroed has no components
    // and counts as a channel the mesh lacks.
    VertexChannelsInfo layout = {};
    layout.channels[0] = {0, 0, 0, 3};   // position, float3
    layout.channels[3] = {1, 0, 2, 4};   // colour, normalized bytes, second stream
    layout.channels[7] = {0, 12, 0, 2};  // texture coordinate, float2
    GfxBuffer* streams[2] = {positions, colors};
    const uint32_t mask = (1u << 0) | (1u << 3) | (1u << 7);

    // Null strides mean the buffers' own, 32 and 4.
    SetVertexStreams(Api(), mask, layout, streams, nullptr, 2, 10, 0);
    EXPECT_EQ(static_cast<GLint>(positions->GetDataBuffer()->name),
        Attribute(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING));
    EXPECT_EQ(static_cast<GLint>(colors->GetDataBuffer()->name), Attribute(1, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING));
    EXPECT_EQ(GL_TRUE, Attribute(1, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED));
    EXPECT_EQ(4, Attribute(1, GL_VERTEX_ATTRIB_ARRAY_SIZE));
    EXPECT_EQ(2, Attribute(2, GL_VERTEX_ATTRIB_ARRAY_SIZE));
    EXPECT_EQ(32, Attribute(2, GL_VERTEX_ATTRIB_ARRAY_STRIDE));
    EXPECT_EQ(GL_TRUE, Attribute(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED));
    // Base vertex 10 at stride 32 moves the channel at offset 12 to byte 332.
    EXPECT_EQ(332u, Api().attributes[2].offset);
    // The base vertex is scaled by the stride of the channel's own stream: 10 times 4 is 40.
    EXPECT_EQ(40u, Api().attributes[1].offset);

    // Given strides replace the buffers' own; a missing stream leaves its location disabled.
    const uint32_t strides[2] = {16, 8};
    GfxBuffer* withoutColors[2] = {positions, nullptr};
    SetVertexStreams(Api(), mask, layout, withoutColors, strides, 2, 0, 0);
    EXPECT_EQ(16, Attribute(0, GL_VERTEX_ATTRIB_ARRAY_STRIDE));
    EXPECT_EQ(GL_FALSE, Attribute(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED));
    EXPECT_EQ(GL_TRUE, Attribute(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED));

    // A channel the mesh lacks uses up its location, which stays disabled; location 0 is never disabled.
    layout.channels[0] = {};
    SetVertexStreams(Api(), mask, layout, streams, nullptr, 2, 0, 0);
    EXPECT_EQ(GL_TRUE, Attribute(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED));
    EXPECT_EQ(GL_TRUE, Attribute(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED));
    EXPECT_EQ(GL_TRUE, Attribute(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED));
    // Shows that the colour kept location 1. Had the locations closed up, the texture coordinate
    // would be here with offset 12.
    EXPECT_EQ(0u, Api().attributes[1].offset);
}

TEST_F(VertexDeclarationGLESTest, AttributesPastTheLimitAreReportedOnce)
{
    InitApi();
    // The mask 0x3FFF selects 14 channels, so the first call is quiet only if the limit is at
    // least that.
    ASSERT_EQ(15, GetCapsGLES(GetGraphicsCaps()).maxVertexAttribs);
    BufferGLES* buffer = MakeVertexBuffer(64);
    GfxBuffer* streams[1] = {buffer};
    const VertexChannelsInfo layout = SixteenChannelsOf(0);
    LogCapture log;
    SetVertexStreams(Api(), 0x3FFF, layout, streams, nullptr, 1, 0, 0);
    EXPECT_TRUE(log.ConsoleText().empty());
    EXPECT_EQ(0x3FFFu, Api().enabledAttributes);

    // Fourteen attributes on a limit of thirteen: the last location is reported and left unbound.
    GetCapsGLES(GetGraphicsCaps()).maxVertexAttribs = 13;
    // Locations 0 to 12 fit. The number after "got" in the message is the zero-based location that
    // failed, 13, not the count of 14.
    SetVertexStreams(Api(), 0x3FFF, layout, streams, nullptr, 1, 0, 0);
    EXPECT_EQ("OpenGL warning: Trying to bind too many vertex attributes (got 13 max is 13).\n", log.ConsoleText());
}

TEST_F(VertexDeclarationGLESTest, TheDeviceCacheKeepsACopyOfTheLayout)
{
    InitApi();
    VertexDeclarationCacheGLES cache;
    VertexChannelsInfo layout = {};
    layout.channels[0] = {0, 0, 0, 3};
    layout.channels[1] = {1, 0, 0, 3};
    VertexDeclarationGLES* declaration = static_cast<VertexDeclarationGLES*>(cache.GetVertexDeclaration(layout));
    // A bytewise comparison, so the zeroed entries of unused channels must match too.
    EXPECT_EQ(0, std::memcmp(&layout, &declaration->channels, sizeof(layout)));
    // One bit per stream in use: streams 0 and 1 give 1 + 2 = 3.
    EXPECT_EQ(3u, declaration->streamMask);
    // An equal layout has to yield the same object, not a second declaration.
    EXPECT_EQ(declaration, cache.GetVertexDeclaration(layout));
}
