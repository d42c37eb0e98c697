/*
 * Answers the device interface with nothing behind it: commands and uploads have empty bodies,
 * creation calls return null or false, and queries return defaults whatever was set before. A few
 * bodies differ: program parameters are really deleted, the surface size is that of the bare base
 * record, and destroying a surface resets the caller's handle. InitNullGfxDeviceCaps stands apart
 * and fills the capabilities record that goes with this device.
 */
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"

void InitNullGfxDeviceCaps(GraphicsCaps& caps)
{
    // No size limits: fonts and eye textures made on the null device size themselves freely.
    caps.maxTextureSize = caps.maxCubeMapSize = caps.maxRenderTextureSize = 0;
    // Starts at 1, so entry 0 gets no usage here. A format needs a nonzero textureFormat and no
    // compressed flag, and the sample bit is ORed in, so usages already in the record stay.
    for (uint32_t format = 1; format < kGraphicsFormatCount; ++format)
    {
        const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(GraphicsFormat(format));
        if (desc.textureFormat != 0 && (desc.flags & kFormatPropertyCompressed) == 0)
            caps.formatUsage[format] |= 1u << kUsageSample;
    }
}

NullGfxDevice::NullGfxDevice() : GfxDevice(kMemGfxDevice)
{
    m_RendererType = kGfxRendererNull;
}

void NullGfxDevice::Clear(uint32_t, const ColorRGBAf&, float, uint32_t) {}

// A null state is the normal result here, and the setters below ignore their argument, so it can
// be passed straight back to them.
DeviceBlendState* NullGfxDevice::CreateBlendState(const GfxBlendState&)
{
    return nullptr;
}

DeviceDepthState* NullGfxDevice::CreateDepthState(const GfxDepthState&)
{
    return nullptr;
}

DeviceStencilState* NullGfxDevice::CreateStencilState(const GfxStencilState&)
{
    return nullptr;
}

DeviceRasterState* NullGfxDevice::CreateRasterState(const GfxRasterState&)
{
    return nullptr;
}

void NullGfxDevice::SetBlendState(const DeviceBlendState*) {}

void NullGfxDevice::SetRasterState(const DeviceRasterState*) {}

void NullGfxDevice::SetDepthState(const DeviceDepthState*) {}

void NullGfxDevice::SetStencilState(const DeviceStencilState*, int) {}
void NullGfxDevice::SetStencilRef(int) {}

void NullGfxDevice::SetSRGBWrite(bool) {}

bool NullGfxDevice::GetSRGBWrite()
{
    return false;
}

void NullGfxDevice::SetBackfaceMode(bool) {}

void NullGfxDevice::SetForceCullMode(int) {}

void NullGfxDevice::SetWireframe(bool) {}

bool NullGfxDevice::GetWireframe() const
{
    return false;
}

void NullGfxDevice::SetOddNegativeScale(bool) {}

void NullGfxDevice::SetViewport(const RectInt&) {}

// SetViewport stores nothing, so this is the default rectangle even after a set; code that saves
// the viewport in order to restore it later gets that default.
RectInt NullGfxDevice::GetViewport() const
{
    return RectInt();
}

void NullGfxDevice::SetScissorRect(const RectInt&) {}

void NullGfxDevice::DisableScissor() {}

bool NullGfxDevice::IsScissorEnabled() const
{
    return false;
}

RectInt NullGfxDevice::GetScissorRect() const
{
    return RectInt();
}

void NullGfxDevice::SetTextures(ShaderType, int, const GfxTextureParam*) {}

void NullGfxDevice::SetTextureParams(TextureID, const GfxTextureParams&) {}

void NullGfxDevice::SetShaderPropertiesCopied(const ShaderPropertySheet&) {}

bool NullGfxDevice::IsShaderActive(ShaderType) const
{
    return false;
}

// The parameters are an object in CPU memory even on this device, so the body deletes it and the
// pointer is dead afterwards.
void NullGfxDevice::DestroyGpuProgramParameters(GpuProgramParameters* parameters)
{
    LUDEX_DELETE(parameters, kMemShader);
}

GfxBuffer* NullGfxDevice::CreateBuffer(const GfxBufferDesc&)
{
    return nullptr;
}

void NullGfxDevice::UpdateBuffer(GfxBuffer*, const void*, uint32_t) {}

void NullGfxDevice::UpdateBufferReallocate(GfxBuffer*, const void*, uint32_t) {}

// There is no memory to map, so a caller has to check for null before it writes.
void* NullGfxDevice::BeginBufferWrite(GfxBuffer*, size_t, size_t)
{
    return nullptr;
}

void NullGfxDevice::EndBufferWrite(GfxBuffer*, size_t) {}

void NullGfxDevice::DeleteBuffer(GfxBuffer*) {}

void NullGfxDevice::ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) {}

void NullGfxDevice::DiscardContents(RenderSurfaceHandle&) {}

RenderSurfaceHandle NullGfxDevice::GetActiveRenderColorSurface(int) const
{
    return RenderSurfaceHandle();
}

RenderSurfaceHandle NullGfxDevice::GetActiveRenderDepthSurface() const
{
    return RenderSurfaceHandle();
}

int NullGfxDevice::GetActiveRenderTargetCount() const
{
    return 0;
}

// Not zero, unlike the target count above: the base record is the whole size, as this device adds
// no surface fields of its own.
size_t NullGfxDevice::GetRenderSurfaceSize(bool) const
{
    return sizeof(RenderSurfaceBase);
}

bool NullGfxDevice::CreateColorSurfaceResource(RenderSurfaceBase*, uint32_t)
{
    return false;
}

bool NullGfxDevice::CreateDepthSurfaceResource(RenderSurfaceBase*, uint32_t)
{
    return false;
}

void NullGfxDevice::DestroyRenderSurfaceResource(RenderSurfaceBase*) {}

void NullGfxDevice::UploadTexture2D(TextureID, int, const uint8_t*, size_t, int, int, int, int, uint32_t) {}

void NullGfxDevice::UploadTextureSubData2D(TextureID, const uint8_t*, size_t, int, int, int, int, int, int, uint32_t) {}

void NullGfxDevice::UploadTextureCube(TextureID, const uint8_t*, size_t, size_t, int, int, int, uint32_t) {}

void NullGfxDevice::UploadTexture3D(TextureID, const uint8_t*, size_t, int, int, int, int, int, uint32_t) {}

void NullGfxDevice::DeleteTexture(TextureID) {}

bool NullGfxDevice::IsDeviceReady() const
{
    return false;
}

void NullGfxDevice::BeginFrame() {}

void NullGfxDevice::EndFrame() {}

void NullGfxDevice::PresentFrame() {}

void NullGfxDevice::AcquireThreadOwnership() {}

// False tells the caller that the output bytes were not written.
bool NullGfxDevice::ReadbackImageNative(int, int, int, int, uint8_t*)
{
    return false;
}

bool NullGfxDevice::ReadbackImage(ImageReference&, int, int, int, int, int, int)
{
    return false;
}

void NullGfxDevice::GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int, int, int, int) {}

void NullGfxDevice::BeforeDrawCall() {}

void NullGfxDevice::SetRenderTargets(const GfxRenderTargetSetup&) {}

// Surfaces made by another device stay that device's: the handle is only cleared.
void NullGfxDevice::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    // The parameter is a reference, so the caller's own handle is reset, while copies held
    // elsewhere keep their value.
    surface = RenderSurfaceHandle();
}
