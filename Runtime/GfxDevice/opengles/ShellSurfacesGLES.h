// The OpenGL ES device's operations on the platform layer's surfaces: render surfaces around GL
// textures and renderbuffers that the platform layer owns (never deleted by the device), the
// framebuffers registered for them, and the copy of a texture into the back buffer.
#pragma once

#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

class GfxDeviceGLES;

// Creates (surface null) or updates a surface around the platform's texture (a texture id is
// registered for it) or renderbuffer, described by the GL internal format and the size. Cached
// framebuffers of the surface's former objects are forgotten first.
RenderSurfaceGLES* WrapPlatformSurfaceGLES(GfxDeviceGLES& device, RenderSurfaceGLES* surface, bool isColor,
    GLuint texture, GLuint renderbuffer, GLenum internalFormat, const RenderSurfaceSizeGLES& size);
// Creates or updates a surface without storage.
RenderSurfaceGLES* PlaceholderPlatformSurfaceGLES(RenderSurfaceGLES* surface, bool isColor,
    const RenderSurfaceSizeGLES& size);
// Frees a surface made by the two calls above: its framebuffers are forgotten and its texture id
// released; the platform's GL objects stay.
void DestroyPlatformSurfaceGLES(GfxDeviceGLES* device, RenderSurfaceGLES* surface);
// Registers the framebuffer for the pair in the current context's cache.
void RegisterPlatformFramebufferGLES(GfxDeviceGLES& device, RenderSurfaceGLES* color, RenderSurfaceGLES* depth,
    GLuint framebuffer);

// What a copy into the back buffer needs: a read framebuffer, and whether it writes sRGB.
struct BackBufferCopyContextGLES
{
    GLuint readFramebuffer;
    bool srgb;
};
BackBufferCopyContextGLES* CreateBackBufferCopyContextGLES(GfxDeviceGLES& device, bool srgb);
void DestroyBackBufferCopyContextGLES(GfxDeviceGLES& device, BackBufferCopyContextGLES* context);
// Copies the texture (its whole width x height) over the framebuffer bound for drawing, scaled to
// the destination size, with linear filtering.
void CopyTextureToBackBufferGLES(GfxDeviceGLES& device, BackBufferCopyContextGLES& context, GLuint texture, int width,
    int height, int destinationWidth, int destinationHeight);
