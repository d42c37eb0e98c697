/*
 * Turns a vertex layout into GL attribute pointers for a draw, and creates and frees the
 * declarations that keep such layouts. SetVertexStreams walks the program's attribute mask, finds
 * the channel and source buffer behind each set bit and sets the pointer. It notes which locations
 * it set, then disables the others above location 0 so that they don't keep pointers from an
 * earlier draw.
 */
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // The scratch buffer of the OpenGL ES device; other devices' buffers are not GL buffers.
    GfxBuffer* ScratchBuffer(uint32_t vertexCount)
    {
        if (IsNullRealGfxDevice())
            return nullptr;
        GfxDevice& device = GetRealGfxDevice();
        const GfxDeviceRenderer renderer = device.GetRenderer();
        if (renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES3x &&
            renderer != kGfxRendererOpenGLCore)
            return nullptr;
        return device.GetScratchVertexBuffer(0, vertexCount);
    }
}

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const VertexChannelsInfo& layout)
{
    return ::ludex_memory_detail::LabelledNew<VertexDeclarationGLES>{kMemGfxDevice,
        "Runtime/GfxDevice/opengles/VertexDeclarationGLES", 31}(layout);
}

void VertexDeclarationCacheGLES::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    // Must name the same memory label that CreateVertexDeclaration allocates with.
    LUDEX_DELETE(declaration, kMemGfxDevice);
}

void SetVertexStreams(ApiGLES& api, uint32_t attributeMask, const VertexChannelsInfo& layout, GfxBuffer* const* streams,
    const uint32_t* strides, int streamCount, int baseVertex, uint32_t scratchVertexCount)
{
    const int maxAttributes = GetCapsGLES(GetGraphicsCaps()).maxVertexAttribs;
    uint32_t enabled = 0;
    int location = 0;
    // Each round clears the lowest set bit, and location advances even when the body skips a
    // channel, so later attributes keep their places. Mask 0b1011 maps channels 0, 1 and 3 to
    // locations 0, 1 and 2.
    for (uint32_t bits = attributeMask; bits != 0; bits &= bits - 1, ++location)
    {
        const int channelIndex = __builtin_ctz(bits);
        if (channelIndex >= kShaderChannelCount)
            continue;
        const ChannelInfo& channel = layout.channels[channelIndex];
        if (!channel.IsUsed() || channel.stream > streamCount)
            continue;
        GfxBuffer* buffer;
        uint32_t stride;
        if (channel.stream == streamCount)
        {
            if (scratchVertexCount == 0)
                continue;
            buffer = ScratchBuffer(scratchVertexCount);
            if (buffer == nullptr)
                continue;
            stride = buffer->GetDesc().stride;
        }
        else
        {
            buffer = streams[channel.stream];
            if (buffer == nullptr)
                continue;
            // Without a stride array, each buffer's own stride applies.
            stride = strides ? strides[channel.stream] : buffer->GetDesc().stride;
        }
        // Tested only after a buffer is found, so skipped channels never cause the warning.
        if (location >= maxAttributes)
        {
            ConsolePrintf("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n", location,
                maxAttributes);
            continue;
        }
        const DataBufferGLES* data = static_cast<BufferGLES*>(buffer)->GetDataBuffer();
        // Widened before multiplying so that large buffers don't overflow 32 bits. Stride 32, base
        // vertex 100 and channel offset 12 give 3212.
        const uint64_t offset = static_cast<uint64_t>(stride) * baseVertex + channel.offset;
        api.SetVertexAttrib(location, data ? data->name : 0, channel.format, channel.GetDimension(), stride, offset);
        enabled |= 1u << location;
    }
    for (int attribute = 1; attribute < maxAttributes; ++attribute)
    {
        if (!(enabled & (1u << attribute)))
            api.DisableVertexAttrib(attribute);
    }
}
