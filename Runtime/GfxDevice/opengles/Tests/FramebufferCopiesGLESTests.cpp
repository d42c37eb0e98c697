#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    const uint8_t kCopyFill = 0xAB;

    struct ReadFormatCase
    {
        int32_t format;
        std::vector<uint8_t> bytes;  // one pixel as the image stores it
    };

    // Reads the 2x2 pixels at (1, 1) into a 4x3 image of the format at (1, 1), rows padded by three
    // bytes; every byte outside the four pixels keeps the fill.
    void ExpectReadIntoFormat(GfxDeviceGLES& device, const ReadFormatCase& c)
    {
        const int pixelBytes = GetBytesPerPixelOfTextureFormat(c.format);
        const int rowBytes = 4 * pixelBytes + 3;
        std::vector<uint8_t> data(size_t(rowBytes) * 3, kCopyFill);
        ImageReference image(4, 3, rowBytes, c.format, data.data());
        ASSERT_TRUE(device.ReadbackImage(image, 1, 1, 2, 2, 1, 1)) << c.format;
        for (int y = 0; y < 3; ++y)
        {
            for (int x = 0; x < 4; ++x)
            {
                const bool inside = x >= 1 && x <= 2 && y >= 1;
                const uint8_t* pixel = &data[size_t(y) * rowBytes + size_t(x) * pixelBytes];
                if (inside && c.format == kTexFormatRGBAFloat)
                {
                    // Floats from 8-bit values may differ from the expected quotient in the last place.
                    float got[4], expected[4];
                    std::memcpy(got, pixel, sizeof(got));
                    std::memcpy(expected, c.bytes.data(), sizeof(expected));
                    for (int k = 0; k < 4; ++k)
                        ASSERT_NEAR(got[k], expected[k], 1e-6f) << "pixel " << x << "," << y << " channel " << k;
                    continue;
                }
                for (int b = 0; b < pixelBytes; ++b)
                {
                    const uint8_t expected = inside ? c.bytes[size_t(b)] : kCopyFill;
                    ASSERT_EQ(pixel[b], expected)
                        << "format " << c.format << " pixel " << x << "," << y << " byte " << b;
                }
            }
            for (int b = 4 * pixelBytes; b < rowBytes; ++b)
                ASSERT_EQ(data[size_t(y) * rowBytes + b], kCopyFill) << "format " << c.format << " padding";
        }
    }

    std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
    {
        std::vector<uint8_t> bytes(values.size() * sizeof(float));
        std::memcpy(bytes.data(), values.begin(), bytes.size());
        return bytes;
    }

    uint8_t CopyPixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y, int channel)
    {
        return pixels[(size_t(y) * width + x) * 4 + channel];
    }
}

// An 8-bit target cleared to (255, 51, 204, 255) read into images of other formats: converted from
// the read pixels, placed at the destination offset, the rest of the image untouched.
TEST_F(GfxDeviceGLESTest, ReadPixelsConvertIntoTheImageFormat)
{
    ColorTarget(4, 4);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 51 / 255.0f, 204 / 255.0f, 1), 1.0f, 0);
    const ReadFormatCase cases[] = {
        {kTexFormatRGBA32, {255, 51, 204, 255}},
        {kTexFormatRGB24, {255, 51, 204}},
        {kTexFormatBGRA32, {204, 51, 255, 255}},
        {kTexFormatARGB32, {255, 255, 51, 204}},
        {kTexFormatAlpha8, {255}},
        {kTexFormatR8, {255}},
        {kTexFormatRGBAFloat, FloatBytes({1.0f, 51 / 255.0f, 204 / 255.0f, 1.0f})},
    };
    for (const ReadFormatCase& c : cases)
        ExpectReadIntoFormat(*m_Device, c);

    // An image too small for the region, or of a format without pixels of a known size, is refused.
    LogCapture log;
    std::vector<uint8_t> small(4 * 4, kCopyFill);
    ImageReference tooSmall(2, 2, 8, kTexFormatRGBA32, small.data());
    EXPECT_FALSE(m_Device->ReadbackImage(tooSmall, 0, 0, 2, 2, 1, 0));
    ImageReference unknown(2, 2, 8, 9999, small.data());
    EXPECT_FALSE(m_Device->ReadbackImage(unknown, 0, 0, 2, 2, 0, 0));
    EXPECT_EQ(small, std::vector<uint8_t>(16, kCopyFill));
}

// A half-float target is read as float: exactly into a float image, clamped into an 8-bit one.
TEST_F(GfxDeviceGLESTest, ReadPixelsOfAFloatTargetReadFloats)
{
    ColorTarget(4, 4, 1, 48);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(2, 1, 0, 0.25f), 1.0f, 0);
    ExpectReadIntoFormat(*m_Device, {kTexFormatRGBAFloat, FloatBytes({2.0f, 1.0f, 0.0f, 0.25f})});
    ExpectReadIntoFormat(*m_Device, {kTexFormatRGBA32, {255, 255, 0, 64}});
}

// Pixels of a multisampled target come from a resolved copy (the multisampled framebuffer itself
// cannot be read).
TEST_F(GfxDeviceGLESTest, ReadPixelsOfAMultisampledTargetReadItsResolvedColours)
{
    ColorTarget(4, 4, 4);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    ExpectReadIntoFormat(*m_Device, {kTexFormatRGBA32, {0, 255, 0, 255}});
    ExpectReadIntoFormat(*m_Device, {kTexFormatRGB24, {0, 255, 0}});
}

// A colour whose record has no format reads as 8-bit RGBA: single-sampled straight, multisampled
// through a resolved copy that is 8-bit RGBA too.
TEST_F(GfxDeviceGLESTest, ReadPixelsOfAColourWithoutAFormatReadItAs8BitRGBA)
{
    for (const int samples : {1, 4})
    {
        RenderSurfaceBase* target = ColorTarget(4, 4, samples);
        m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 1, 1), 1.0f, 0);
        static_cast<RenderSurfaceGLES*>(target)->format = 0;
        ExpectReadIntoFormat(*m_Device, {kTexFormatRGBA32, {255, 0, 255, 255}});
        EXPECT_EQ(static_cast<RenderSurfaceGLES*>(target)->format, 8) << samples;
    }
}

// A multisampled colour of a two-target pass resolves from its own attachment of the active pass;
// a multisampled layered target resolves layer by layer into the layers of the destination.
TEST_F(GfxDeviceGLESTest, ResolvesReadTheSourcesAttachmentAndEveryLayer)
{
    RenderSurfaceBase* resolved = ColorTarget(4, 4);
    RenderSurfaceBase* first = ColorTarget(4, 4, 4);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    RenderSurfaceBase* second = ColorTarget(4, 4, 4);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    GfxRenderTargetSetup both = MakeRenderPassSetup(first, nullptr);
    both.colors[1] = second;
    both.colorCount = 2;
    m_Device->SetRenderTargets(both);
    const struct
    {
        RenderSurfaceBase* source;
        uint8_t red, blue;
    } attachments[] = {{second, 0, 255}, {first, 255, 0}};
    for (const auto& a : attachments)
    {
        m_Device->SetRenderTargets(both);
        m_Device->ResolveColorSurface(RenderSurfaceHandle(a.source), RenderSurfaceHandle(resolved));
        m_Device->SetRenderTargets(MakeRenderPassSetup(resolved, nullptr));
        const std::vector<uint8_t> pixels = ReadPixels(4, 4);
        EXPECT_EQ(CopyPixelAt(pixels, 4, 2, 2, 0), a.red);
        EXPECT_EQ(CopyPixelAt(pixels, 4, 2, 2, 2), a.blue);
    }

    if (!GetGraphicsCaps().hasLayeredRendering)
        GTEST_SKIP() << "no layered rendering";
    auto layered = [this](int samples) {
        const RenderSurfaceHandle surface = m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), 4, 4,
            samples, 2, -1, kSurfaceDimension2DArray, 8, 0);
        m_Surfaces.push_back(surface);
        return surface.object;
    };
    RenderSurfaceBase* source = layered(4);
    RenderSurfaceBase* destination = layered(1);
    const ColorRGBAf layerColors[2] = {ColorRGBAf(1, 1, 0, 1), ColorRGBAf(0, 1, 1, 1)};
    for (int layer = 0; layer < 2; ++layer)
    {
        GfxRenderTargetSetup slice = MakeRenderPassSetup(source, nullptr);
        slice.depthSlice = layer;
        m_Device->SetRenderTargets(slice);
        m_Device->Clear(kGfxClearColor, layerColors[layer], 1.0f, 0);
    }
    m_Device->SetRenderTargets(MakeRenderPassSetup(source, nullptr));
    m_Device->ResolveColorSurface(RenderSurfaceHandle(source), RenderSurfaceHandle(destination));
    for (int layer = 0; layer < 2; ++layer)
    {
        GfxRenderTargetSetup slice = MakeRenderPassSetup(destination, nullptr);
        slice.depthSlice = layer;
        m_Device->SetRenderTargets(slice);
        const std::vector<uint8_t> pixels = ReadPixels(4, 4);
        EXPECT_EQ(CopyPixelAt(pixels, 4, 1, 1, 0), layer == 0 ? 255 : 0) << layer;
        EXPECT_EQ(CopyPixelAt(pixels, 4, 1, 1, 1), 255) << layer;
        EXPECT_EQ(CopyPixelAt(pixels, 4, 1, 1, 2), layer == 0 ? 0 : 255) << layer;
    }
}

// An image of the target's own format takes the pixels as the target holds them: a 16-bit
// one-channel target keeps its 16 bits on desktop OpenGL, where one-channel images read directly.
TEST_F(GfxDeviceGLESTest, ReadPixelsIntoTheTargetsOwnFormatKeepItsPrecision)
{
    const int32_t kR16UNorm = 21;
    ColorTarget(2, 2, 1, kR16UNorm);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0.3f, 0, 0, 1), 1.0f, 0);
    GraphicsCapsGLES& gles = GetCapsGLES(GetGraphicsCaps());
    const int level = gles.level;
    gles.level = kGfxLevelCore45;
    uint16_t pixels[4] = {};
    ImageReference image(2, 2, 4, kTexFormatR16, reinterpret_cast<uint8_t*>(pixels));
    const bool read = m_Device->ReadbackImage(image, 0, 0, 2, 2, 0, 0);
    gles.level = level;
    ASSERT_TRUE(read);
    for (uint16_t value : pixels)
        EXPECT_NEAR(value, 0.3 * 65535, 1.0);  // an 8-bit read gives 77 * 257 = 19789
}
