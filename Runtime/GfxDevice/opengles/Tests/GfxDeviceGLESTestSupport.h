// A whole OpenGL ES device for tests, on a context of its own (skipped, with the reason, where the
// machine has no EGL display), and what a test draws with: programs from GLSL text, values
// blocks, vertex buffers and render textures; PNG files for golden images.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

// A values block for SetShadersThreadable: loose vectors by their sorted parameter index.
class ValuesBlockGLES
{
public:
    ValuesBlockGLES& Vector(uint16_t index, float x, float y, float z, float w);
    // Ends the value section and adds no constant-buffer sections, textures or buffers.
    const uint8_t* Finish(size_t constantBuffers = 0);

private:
    std::vector<uint8_t> m_Bytes;
};

class GfxDeviceGLESTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A program from combined GLSL text; the parameters stay owned by the test.
    GlslGpuProgramGLES* CreateProgram(const char* source);
    // Binds the program with the values block (null: none).
    void UseProgram(GlslGpuProgramGLES* program, const uint8_t* values = nullptr);
    const GpuProgramParameters& Parameters(GlslGpuProgramGLES* program) const;
    // A vertex buffer of floats.
    GfxBuffer* VertexBuffer(const std::vector<float>& floats, uint32_t stride);
    // A render texture of the size in RGBA8 (or the format), with `samples` samples, set as the target.
    RenderSurfaceBase* ColorTarget(int width, int height, int samples = 1, int format = 8, uint32_t flags = 0);
    std::vector<uint8_t> ReadPixels(int width, int height);
    // Draws a triangle list of positions (x, y) and colours (r, g, b, a), without culling.
    void DrawColoredTriangles(const std::vector<float>& vertices);

    GfxDeviceGLES* m_Device = nullptr;
    GraphicsCaps m_SavedCaps;
    // The scenes render as a gamma project does, whether or not player settings exist.
    ColorSpace m_SavedColorSpace = kColorSpaceUninitialized;
    std::vector<GlslGpuProgramGLES*> m_Programs;
    std::vector<GpuProgramParameters*> m_Parameters;
    std::vector<GfxBuffer*> m_Buffers;
    std::vector<RenderSurfaceHandle> m_Surfaces;
    GlslGpuProgramGLES* m_ColorProgram = nullptr;
};

// The colour program: position (x, y) and colour in, colour times "_Tint" out.
extern const char* const kColorProgramSourceGLES;

// RGBA8 PNG files through libpng; rows top first.
bool WritePngRGBA(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels);
bool ReadPngRGBA(const std::string& path, int& width, int& height, std::vector<uint8_t>& pixels);

// Level `level` of the texture as RGBA8, read through a framebuffer of the test's own.
std::vector<uint8_t> ReadTextureLevel(ApiGLES& api, TextureID id, int level, int width, int height);
// Bytes of a pattern that differs from byte to byte.
std::vector<uint8_t> PatternBytes(size_t count, uint8_t seed);
