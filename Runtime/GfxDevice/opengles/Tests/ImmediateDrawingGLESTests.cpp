#include <gtest/gtest.h>

#include "Runtime/GfxDevice/DynamicVBO.h"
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
