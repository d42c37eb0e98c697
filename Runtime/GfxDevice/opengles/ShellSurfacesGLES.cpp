#include "Runtime/GfxDevice/opengles/ShellSurfacesGLES.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"

namespace
{
    // Forgets the texture id of a wrapped texture without deleting the platform's GL texture.
    void ReleasePlatformTextureIdGLES(GfxDeviceGLES* device, RenderSurfaceGLES* surface)
    {
        if (surface->textureID == 0)
            return;
        if (TextureRecordGLES* record = TextureIdMapGLES::FindRecord(surface->textureID))
        {
            TextureIdMapGLES::SetRecord(surface->textureID, nullptr);
            TextureIdMapGLES::DeleteRecord(record);
        }
        if (device)
            device->FreeTextureID(surface->textureID);
        surface->textureID = 0;
    }

    void ForgetPlatformFramebuffersGLES(GfxDeviceGLES* device, RenderSurfaceGLES* surface)
    {
        if (device == nullptr || device->GetContextRegistry() == nullptr)
            return;
        device->GetContextRegistry()->ForEachContext([surface](ContextGLES& context) {
            if (context.frameBuffer)
                context.frameBuffer->ForgetFramebuffersOf(surface);
        });
    }
}

RenderSurfaceGLES* WrapPlatformSurfaceGLES(GfxDeviceGLES& device, RenderSurfaceGLES* surface, bool isColor,
    GLuint texture, GLuint renderbuffer, GLenum internalFormat, const RenderSurfaceSizeGLES& size)
{
    if (surface == nullptr)
        surface = AllocRenderSurfaceGLES(isColor);
    else
    {
        ForgetPlatformFramebuffersGLES(&device, surface);
        if (surface->textureID != 0 && texture == 0)
            ReleasePlatformTextureIdGLES(&device, surface);
    }
    surface->isColor = isColor ? 1 : 0;
    TextureID id = 0;
    if (texture != 0)
    {
        surface->width = static_cast<uint16_t>(size.width);
        surface->height = static_cast<uint16_t>(size.height);
        id = RenderSurfaceGLES::RegisterExternalTexture(surface, texture);
    }
    RenderSurfaceGLES::CreateFromGLFormat(device.GetApi(), surface, isColor, kSurfaceDimension2D, id,
        texture != 0 ? 0 : renderbuffer, internalFormat, 0, &size);
    if (id != 0)
    {
        if (TextureRecordGLES* record = TextureIdMapGLES::FindRecord(id))
        {
            record->texture = texture;
            record->target = GL_TEXTURE_2D;
        }
    }
    return surface;
}

RenderSurfaceGLES* PlaceholderPlatformSurfaceGLES(RenderSurfaceGLES* surface, bool isColor,
    const RenderSurfaceSizeGLES& size)
{
    if (surface == nullptr)
        return RenderSurfaceGLES::CreatePlaceholder(isColor, size);
    ForgetPlatformFramebuffersGLES(GetGfxDeviceGLES(), surface);
    RenderSurfaceGLES::InitPlaceholder(surface, size);
    surface->flags |= kSurfacePlaceholder;
    return surface;
}

void DestroyPlatformSurfaceGLES(GfxDeviceGLES* device, RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return;
    ForgetPlatformFramebuffersGLES(device, surface);
    ReleasePlatformTextureIdGLES(device, surface);
    LUDEX_DELETE(surface->refCount, kMemGfxDevice);
    DeallocRenderSurfaceGLES(surface);
}

void RegisterPlatformFramebufferGLES(GfxDeviceGLES& device, RenderSurfaceGLES* color, RenderSurfaceGLES* depth,
    GLuint framebuffer)
{
    if (FrameBufferGLES* frameBuffer = device.GetFrameBuffer())
        frameBuffer->RegisterFramebuffer(MakeRenderPassSetup(color, depth), framebuffer,
            device.GetApi().GetCurrentContext());
}

BackBufferCopyContextGLES* CreateBackBufferCopyContextGLES(GfxDeviceGLES& device, bool srgb)
{
    BackBufferCopyContextGLES* context = LUDEX_NEW(BackBufferCopyContextGLES, kMemGfxDevice)();
    device.GetApi().glGenFramebuffers(1, &context->readFramebuffer);
    context->srgb = srgb;
    return context;
}

void DestroyBackBufferCopyContextGLES(GfxDeviceGLES& device, BackBufferCopyContextGLES* context)
{
    if (context == nullptr)
        return;
    if (context->readFramebuffer != 0)
        device.GetApi().glDeleteFramebuffers(1, &context->readFramebuffer);
    LUDEX_DELETE(context, kMemGfxDevice);
}

void CopyTextureToBackBufferGLES(GfxDeviceGLES& device, BackBufferCopyContextGLES& context, GLuint texture, int width,
    int height, int destinationWidth, int destinationHeight)
{
    ApiGLES& api = device.GetApi();
    // OpenGL ES 2 has no framebuffer blit: the back buffer keeps what it had.
    if (api.glBlitFramebuffer == nullptr || context.readFramebuffer == 0)
        return;
    const FramebufferNameGLES previousRead = api.GetFramebufferBinding(1);
    api.BindFramebuffer(1, FramebufferNameGLES{context.readFramebuffer, api.GetCurrentContext()});
    api.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    api.glBlitFramebuffer(0, 0, width, height, 0, 0, destinationWidth, destinationHeight, GL_COLOR_BUFFER_BIT,
        GL_LINEAR);
    api.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    api.BindFramebuffer(1, previousRead);
}
