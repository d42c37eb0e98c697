// Asynchronous readback on the OpenGL ES device. A texture region is read into a pixel-pack buffer
// through a framebuffer of its own (a compute buffer's range is copied into one) and a fence is put
// behind the reads; a later poll maps the buffer once the fence has passed and converts the pixels
// into the caller's memory. Without fences and pixel-pack buffers (OpenGL ES 2) the pixels are read
// at once and buffers are refused. The base device has no asynchronous readback; this one has it
// because on this machine it is the device that draws, standing in for the Metal device, whose
// readback scripts and the GI albedo path expect.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/AsyncReadbackDesc.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    // A poll that waits gives the GPU this long before the request is failed.
    constexpr GLuint64 kReadbackWaitLimitNsGLES = 5000000000ull;

    struct AsyncReadbackDataGLES : GfxAsyncReadbackData
    {
        enum : int32_t
        {
            kStatusFailed = 2,
        };

        GLuint packBuffer = 0;
        GLsync fence = nullptr;
        AsyncReadbackDesc desc = {};
        int32_t readFormat = 0;  // the texture format the reads give: RGBA32 or RGBAFloat
        uint64_t sliceBytes = 0;
        dynamic_array<uint8_t> pixels{kMemGfxDevice};  // the reads without a pack buffer
    };

    // The GL target of slice `slice` for a 2D or cube attachment; 0 for layered sources.
    GLenum ReadbackSliceTargetGLES(const AsyncReadbackDesc& desc, uint32_t slice)
    {
        if (desc.sourceKind == kAsyncReadbackSource2D)
            return GL_TEXTURE_2D;
        if (desc.sourceKind == kAsyncReadbackSourceCube)
            return GL_TEXTURE_CUBE_MAP_POSITIVE_X + slice;
        return 0;
    }

    uint32_t ReadbackSourceDepthGLES(const TextureRecordGLES& record, uint32_t kind)
    {
        if (kind == kAsyncReadbackSourceCube)
            return 6;
        if (kind == kAsyncReadbackSourceCubeArray)
            return uint32_t(std::max(record.depth, 1)) * 6;
        return uint32_t(std::max(record.depth, 1));
    }

    void ReleaseReadbackObjectsGLES(ApiGLES& api, AsyncReadbackDataGLES& data)
    {
        if (data.fence != nullptr)
            api.glDeleteSync(data.fence);
        data.fence = nullptr;
        // Through the device's bindings: a buffer copy binds the pack buffer as its destination.
        if (data.packBuffer != 0)
            api.DeleteBuffer(&data.packBuffer);
        data.packBuffer = 0;
    }

    // A compute buffer's byte range (x the offset, width the size) is copied into a buffer of its
    // own behind a fence; false when the buffer or the range is refused, or the context has no fences.
    bool SubmitBufferReadbackGLES(GfxDeviceGLES& device, ApiGLES& api, AsyncReadbackDataGLES& data,
        const AsyncReadbackDesc& desc)
    {
        const BufferGLES* buffer = device.FindComputeBuffer(desc.sourceID);
        if (buffer == nullptr || buffer->GetDataBuffer() == nullptr || api.glFenceSync == nullptr ||
            api.glMapBufferRange == nullptr || api.glCopyBufferSubData == nullptr)
            return false;
        if (!ValidateReadbackDesc(desc, uint32_t(std::min<uint64_t>(buffer->GetSize(), UINT32_MAX)), 1, 1, 1))
            return false;
        data.desc = desc;
        data.readFormat = 0;
        data.sliceBytes = desc.width;
        api.glGenBuffers(1, &data.packBuffer);
        api.glBindBuffer(GL_PIXEL_PACK_BUFFER, data.packBuffer);
        api.glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(desc.width), nullptr, GL_STREAM_READ);
        api.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        // Shader writes into the buffer land before the copy reads it.
        device.FlushPendingBarriers();
        api.CopyBufferSubData(buffer->GetDataBuffer()->name, data.packBuffer, desc.x, 0, desc.width);
        data.fence = api.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        data.status = GfxAsyncReadbackData::kStatusInFlight;
        return true;
    }

    // Converts the read slices into the caller's memory in its format; a buffer's bytes are copied.
    bool DeliverReadbackPixelsGLES(const AsyncReadbackDataGLES& data, const uint8_t* read)
    {
        const AsyncReadbackDesc& desc = data.desc;
        if (desc.sourceKind == kAsyncReadbackSourceBuffer)
        {
            std::memcpy(desc.destination, read, desc.width);
            return true;
        }
        const int32_t into = GetTextureFormat(GraphicsFormat(desc.destinationFormat));
        const int64_t rowBytes = GetRowSizeFromWidthAndFormat(int32_t(desc.width), into);
        if (rowBytes <= 0)
            return false;
        const int32_t readRow = int32_t(desc.width) * GetBytesPerPixelOfTextureFormat(data.readFormat);
        uint8_t* destination = static_cast<uint8_t*>(desc.destination);
        for (uint32_t slice = 0; slice < desc.depth; ++slice)
        {
            uint8_t* out = destination + uint64_t(slice) * desc.height * uint64_t(rowBytes);
            const uint8_t* in = read + slice * data.sliceBytes;
            if (into == data.readFormat)
            {
                std::memcpy(out, in, data.sliceBytes);
                continue;
            }
            const ImageReference source(int32_t(desc.width), int32_t(desc.height), readRow, data.readFormat,
                const_cast<uint8_t*>(in));
            const ImageReference target(int32_t(desc.width), int32_t(desc.height), int32_t(rowBytes), into, out);
            if (!ConvertImage(source, target))
                return false;
        }
        return true;
    }
}

GfxAsyncReadbackData* GfxDeviceGLES::CreateAsyncReadbackData()
{
    return LUDEX_NEW(AsyncReadbackDataGLES, kMemGfxDevice)();
}

void GfxDeviceGLES::DeleteAsyncReadbackData(GfxAsyncReadbackData*& data)
{
    AsyncReadbackDataGLES* gles = static_cast<AsyncReadbackDataGLES*>(data);
    if (gles != nullptr)
        ReleaseReadbackObjectsGLES(m_Api, *gles);
    LUDEX_DELETE(gles, kMemGfxDevice);
    data = nullptr;
}

void GfxDeviceGLES::SubmitAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackDesc& desc)
{
    if (data == nullptr)
        return;
    AsyncReadbackDataGLES& gles = *static_cast<AsyncReadbackDataGLES*>(data);
    ReleaseReadbackObjectsGLES(m_Api, gles);
    gles.status = GfxAsyncReadbackData::kStatusNotStarted;
    if (desc.sourceKind == kAsyncReadbackSourceBuffer)
    {
        SubmitBufferReadbackGLES(*this, m_Api, gles, desc);
        return;
    }
    // Sources the reads cannot take (depth, integer) are refused.
    if (desc.sourceKind < kAsyncReadbackSource2D || desc.sourceKind > kAsyncReadbackSourceCubeArray)
        return;
    const TextureRecordGLES* record = TextureIdMapGLES::FindRecord(desc.sourceID);
    if (record == nullptr || record->texture == 0)
        return;
    const GraphicsFormat format = record->format;
    if (IsCompressedFormat(format) || IsDepthFormat(format) || IsStencilFormat(format) || IsIntegerFormat(format))
        return;
    if (!ValidateReadbackDesc(desc, uint32_t(record->width), uint32_t(record->height),
            ReadbackSourceDepthGLES(*record, desc.sourceKind), uint32_t(std::max(record->mipCount, 1))))
        return;

    gles.desc = desc;
    const bool asFloat = IsFloatFormat(format);
    gles.readFormat = asFloat ? kTexFormatRGBAFloat : kTexFormatRGBA32;
    gles.sliceBytes = uint64_t(desc.width) * desc.height * (asFloat ? 16 : 4);
    const uint64_t totalBytes = gles.sliceBytes * desc.depth;
    const bool pack = m_Api.glFenceSync != nullptr && m_Api.glMapBufferRange != nullptr;
    if (pack)
    {
        m_Api.glGenBuffers(1, &gles.packBuffer);
        m_Api.glBindBuffer(GL_PIXEL_PACK_BUFFER, gles.packBuffer);
        m_Api.glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(totalBytes), nullptr, GL_STREAM_READ);
    }
    else
        gles.pixels.resize_uninitialized(totalBytes);

    const FramebufferNameGLES readBound = m_Api.GetFramebufferBinding(1);
    FramebufferNameGLES framebuffer = m_Api.GenFramebuffer();
    m_Api.BindFramebuffer(1, framebuffer);
    const GLenum framebufferTarget = m_Api.translate->GetFramebufferTarget(1);
    m_Api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (uint32_t slice = 0; slice < desc.depth; ++slice)
    {
        const GLenum target = ReadbackSliceTargetGLES(desc, desc.z + slice);
        if (target != 0)
            m_Api.glFramebufferTexture2D(framebufferTarget, GL_COLOR_ATTACHMENT0, target, record->texture,
                GLint(desc.mipIndex));
        else
            m_Api.glFramebufferTextureLayer(framebufferTarget, GL_COLOR_ATTACHMENT0, record->texture,
                GLint(desc.mipIndex), GLint(desc.z + slice));
        const uint64_t offset = slice * gles.sliceBytes;
        void* into = pack ? reinterpret_cast<void*>(uintptr_t(offset)) : gles.pixels.data() + offset;
        m_Api.glReadPixels(GLint(desc.x), GLint(desc.y), GLsizei(desc.width), GLsizei(desc.height), GL_RGBA,
            asFloat ? GL_FLOAT : GL_UNSIGNED_BYTE, into);
    }
    m_Api.DeleteFramebuffer(&framebuffer, readBound);
    m_Api.BindFramebuffer(1, readBound);
    if (!pack)
    {
        gles.status = DeliverReadbackPixelsGLES(gles, gles.pixels.data())
            ? int32_t(GfxAsyncReadbackData::kStatusDone)
            : int32_t(AsyncReadbackDataGLES::kStatusFailed);
        gles.pixels.clear_dealloc();
        return;
    }
    m_Api.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gles.fence = m_Api.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    gles.status = GfxAsyncReadbackData::kStatusInFlight;
}

void GfxDeviceGLES::UpdateAsyncReadback(GfxAsyncReadbackData* data, bool wait)
{
    if (data == nullptr || data->status != GfxAsyncReadbackData::kStatusInFlight)
        return;
    AsyncReadbackDataGLES& gles = *static_cast<AsyncReadbackDataGLES*>(data);
    const GLenum passed = m_Api.glClientWaitSync(gles.fence, GL_SYNC_FLUSH_COMMANDS_BIT,
        wait ? kReadbackWaitLimitNsGLES : 0);
    if (passed == GL_TIMEOUT_EXPIRED && !wait)
        return;
    int32_t status = AsyncReadbackDataGLES::kStatusFailed;
    if (passed == GL_ALREADY_SIGNALED || passed == GL_CONDITION_SATISFIED)
    {
        const uint64_t totalBytes = gles.sliceBytes * gles.desc.depth;
        m_Api.glBindBuffer(GL_PIXEL_PACK_BUFFER, gles.packBuffer);
        const void* mapped = m_Api.glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(totalBytes), GL_MAP_READ_BIT);
        if (mapped != nullptr)
        {
            status = DeliverReadbackPixelsGLES(gles, static_cast<const uint8_t*>(mapped))
                ? int32_t(GfxAsyncReadbackData::kStatusDone)
                : status;
            m_Api.glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        }
        m_Api.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    ReleaseReadbackObjectsGLES(m_Api, gles);
    gles.status = status;
}
