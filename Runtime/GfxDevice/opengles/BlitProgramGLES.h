// The OpenGL ES device's own small program that copies a texture by drawing one triangle over the
// viewport: used where a framebuffer copy cannot blit or copy (a texture source of another format),
// and by the platform layer for its display surfaces. The output expression and the sRGB mode of
// the first Init stay for the program's life.
#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/IncludesGLES.h"
#include "Runtime/Math/Rect.h"

class GfxDeviceGLES;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

class BlitProgramGLES
{
public:
    // Expression 0 writes opaque colour, 1 keeps alpha; mode 1 converts to sRGB on the way.
    void Init(GfxDeviceGLES& device, int expressionIndex, int mode);
    // The whole texture over the whole viewport.
    void BlitTexture(GfxDeviceGLES& device, TextureID texture);
    // The region (x, y, width, height) of a texture of the given size into the destination rectangle.
    void BlitTextureRect(GfxDeviceGLES& device, int textureWidth, int textureHeight, TextureID texture, int x, int y,
        int width, int height, const RectInt& destination);
    void Release(GfxDeviceGLES& device);

    bool IsReady() const { return m_Program != 0; }
    // The stage texts Init compiles for a context level.
    static void BuildSources(int level, int expressionIndex, int mode, bool hasSRGBDecode, core::string& vertex,
        core::string& fragment);

private:
    void Draw(GfxDeviceGLES& device, TextureID texture, const float uvOffsetAndScale[4]);

    GLuint m_Program = 0;
    GLuint m_VertexBuffer = 0;
    GLuint m_IndexBuffer = 0;
    GLuint m_Sampler = 0;
    GLint m_TexLocation = -1;
    GLint m_UVLocation = -1;
    const DeviceDepthState* m_DepthState = nullptr;
    const DeviceStencilState* m_StencilState = nullptr;
    const DeviceBlendState* m_BlendState = nullptr;
    const DeviceRasterState* m_RasterState = nullptr;
    bool m_Initialized = false;
};
