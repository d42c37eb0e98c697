#include <gtest/gtest.h>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"

namespace
{
    uint8_t PixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y, int channel)
    {
        return pixels[(static_cast<size_t>(y) * width + x) * 4 + channel];
    }
}

// 256 quads of 4x4 pixels tile a 64x64 target, each coloured by its grid cell; 1,024 vertices take
// two chunks of the dynamic buffer.
TEST_F(GfxDeviceGLESTest, ImmediateQuadsDrawnInChunksReadBackTheirColours)
{
    const int size = 64, cells = 16;
    ColorTarget(size, size);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    ValuesBlockGLES values;
    UseProgram(m_ColorProgram, values.Vector(0, 1, 1, 1, 1).Finish());
    GfxRasterState noCull = MakeDefaultRasterDescriptionGLES();
    noCull.cullMode = kCullOff;
    m_Device->SetRasterState(m_Device->CreateRasterState(noCull));

    const uint32_t positionAndColor = (1u << 0) | (1u << 3);
    m_Device->ImmediateBegin(kPrimitiveQuads, positionAndColor);
    for (int j = 0; j < cells; ++j)
    {
        for (int i = 0; i < cells; ++i)
        {
            m_Device->ImmediateColor(i * 17 / 255.0f, j * 17 / 255.0f, 0.5f, 1);
            const float x0 = -1 + i * 2.0f / cells, x1 = x0 + 2.0f / cells;
            const float y0 = -1 + j * 2.0f / cells, y1 = y0 + 2.0f / cells;
            m_Device->ImmediateVertex(x0, y0, 0);
            m_Device->ImmediateVertex(x1, y0, 0);
            m_Device->ImmediateVertex(x1, y1, 0);
            m_Device->ImmediateVertex(x0, y1, 0);
        }
    }
    m_Device->ImmediateEnd();

    const std::vector<uint8_t> pixels = ReadPixels(size, size);
    for (int j = 0; j < cells; ++j)
    {
        for (int i = 0; i < cells; ++i)
        {
            // Every pixel of the cell, so a gap or an overlap between quads shows.
            for (int p = 0; p < 16; ++p)
            {
                const int x = i * 4 + p % 4, y = j * 4 + p / 4;
                ASSERT_EQ(PixelAt(pixels, size, x, y, 0), i * 17) << x << "," << y;
                ASSERT_EQ(PixelAt(pixels, size, x, y, 1), j * 17) << x << "," << y;
                ASSERT_NEAR(PixelAt(pixels, size, x, y, 2), 128, 1) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(m_Device->GetFrameStats().drawCalls, 2u);
}

namespace
{
    // One quad (x0..x1 across the whole height) of one colour as a triangle strip chunk of
    // `reserved` vertices of which four are written; answers the GL buffer the chunk went to.
    GLuint DrawStripChunkGLES(GfxDevice& device, VertexDeclaration* declaration, uint32_t reserved, float x0, float x1,
        const float (&color)[4])
    {
        DynamicVBO& vbo = device.GetDynamicVBO();
        void* vertices = nullptr;
        EXPECT_TRUE(vbo.GetChunk(24, reserved, 0, 0, kPrimitiveTriangleStrip, &vertices, nullptr));
        if (vertices == nullptr)
            return 0;
        const float corners[4][2] = {{x0, -1}, {x1, -1}, {x0, 1}, {x1, 1}};
        float* out = static_cast<float*>(vertices);
        for (const auto& corner : corners)
        {
            *out++ = corner[0];
            *out++ = corner[1];
            for (float c : color)
                *out++ = c;
        }
        vbo.ReleaseChunk(4, 0);
        vbo.DrawChunk(declaration);
        return static_cast<const BufferGLES*>(vbo.GetVertexChunk().buffer)->GetDataBuffer()->name;
    }
}

// The OpenGL ES device does not append: every chunk restarts its buffer at 0, on other storage
// while the GPU may still read the chunks before it, so each band keeps its own colour.
TEST_F(GfxDeviceGLESTest, DynamicChunksEachRestartTheirBufferAtZero)
{
    ASSERT_FALSE(GetGraphicsCaps().hasDynamicBufferAppend);
    ASSERT_EQ(kDynamicVBORestart, GetDynamicVBOPlacement(*m_Device));
    ColorTarget(12, 4);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    ValuesBlockGLES values;
    UseProgram(m_ColorProgram, values.Vector(0, 1, 1, 1, 1).Finish());
    GfxRasterState noCull = MakeDefaultRasterDescriptionGLES();
    noCull.cullMode = kCullOff;
    m_Device->SetRasterState(m_Device->CreateRasterState(noCull));
    VertexChannelsInfo layout = {};
    layout.channels[0] = ChannelInfo{0, 0, 0, 2};
    layout.channels[3] = ChannelInfo{0, 8, 0, 4};
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);

    DynamicVBO& vbo = m_Device->GetDynamicVBO();
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
    const float(*colors[3])[4] = {&red, &green, &blue};
    for (int band = 0; band < 3; ++band)
    {
        DrawStripChunkGLES(*m_Device, declaration, 4, -1 + band * 2.0f / 3, -1 + (band + 1) * 2.0f / 3, *colors[band]);
        EXPECT_EQ(vbo.GetChunkVertexOffset(), 0u) << band;
    }

    const std::vector<uint8_t> pixels = ReadPixels(12, 4);
    for (int x = 0; x < 12; ++x)
    {
        const int band = x / 4;
        for (int channel = 0; channel < 3; ++channel)
            ASSERT_EQ(PixelAt(pixels, 12, x, 2, channel), channel == band ? 255 : 0) << x << " " << channel;
    }
}
