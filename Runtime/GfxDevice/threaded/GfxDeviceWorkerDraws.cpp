// The render thread's draws: clears, buffer draws, the dynamic buffer's chunks, dynamic batching
// and device jobs.
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceState.h"
#include "Runtime/GfxDevice/threaded/GfxCommandArgs.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxCreateGpuProgramQueue.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientRecords.h"
#include "Runtime/GfxDevice/threaded/ThreadedAsyncReadback.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Rect.h"

using namespace gfxstream;

// Clears, buffer draws, dynamic geometry and batching.
bool GfxDeviceWorker::RunDrawCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    // An id outside this group reaches the default case and returns false with nothing read, so
    // its record is still whole in the stream. Each case has to consume exactly what was recorded
    // for it, or the next command id would be read from the middle of a record.
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
        case kGfxCmd_Clear:
        {
            // The fields lie as they do in the stream: one word, four floats, one float and one
            // word, 28 bytes without padding. Reordering or resizing a field here shifts all that
            // follow it unless the recording side changes with it.
            struct ClearRecord
            {
                uint32_t flags;
                float color[4];
                float depth;
                uint32_t stencil;
            };
            const ClearRecord clear = ReadRecordCopy<ClearRecord>(stream);
            device.Clear(clear.flags, ColorRGBAf(clear.color[0], clear.color[1], clear.color[2], clear.color[3]),
                clear.depth, clear.stencil);
            break;
        }
        case kGfxCmd_SyncAllAsyncJobs: device.SyncAllAsyncJobs(); break;
        case kGfxCmd_DrawBuffers:
        {
            const ClientDrawBuffersHeader h = ReadRecordCopy<ClientDrawBuffersHeader>(stream, true);
            // The buffers take 8 bytes each and the strides 4, which is why the stride block is
            // half of streams. With three streams and strides, the pointers fill bytes 0 to 23,
            // the strides 24 to 35, and the ranges start at 36. A negative stream count is treated
            // as zero.
            const size_t streams = 8 * static_cast<size_t>(std::max(h.streamCount, 0));
            const size_t stridesSize = h.hasStrides != 0 ? streams / 2 : 0;
            // This size has to agree with the offsets worked out here, since all three arrays are
            // read as one block and then split by hand.
            const size_t size = ClientDrawArraysSize(h.streamCount, h.hasStrides != 0, h.rangeCount);
            const uint8_t* arrays = size != 0 ? static_cast<const uint8_t*>(ReadRecord(stream, size, true)) : nullptr;
            GfxBuffer* const* buffers = reinterpret_cast<GfxBuffer* const*>(arrays);
            const uint32_t* strides = stridesSize != 0 ? reinterpret_cast<const uint32_t*>(arrays + streams) : nullptr;
            const DrawBuffersRange* ranges = h.rangeCount > 0
                ? reinterpret_cast<const DrawBuffersRange*>(arrays + streams + stridesSize)
                : nullptr;
            // The device gets pointers straight into the block that was read, so the read is
            // published only after the draw has returned. An empty array is passed as null, not as
            // a pointer to zero elements.
            device.DrawBuffers(h.indexBuffer, streams != 0 ? buffers : nullptr, strides, h.streamCount, ranges,
                h.rangeCount, h.vertexDecl);
            PublishRead(stream);
            break;
        }
        case kGfxCmd_DrawBuffersIndirect:
        {
            const ClientDrawIndirectHeader h = ReadRecordCopy<ClientDrawIndirectHeader>(stream, true);
            const size_t streams = 8 * static_cast<size_t>(std::max(h.streamCount, 0));
            // The range count is given as 0 because an indirect draw records no ranges; its
            // arguments come from argsBuffer at argsOffset. Only the buffers and strides follow
            // the header.
            const size_t size = ClientDrawArraysSize(h.streamCount, h.hasStrides != 0, 0);
            const uint8_t* arrays = size != 0 ? static_cast<const uint8_t*>(ReadRecord(stream, size, true)) : nullptr;
            // Both tests matter: with the flag set but no streams, arrays can be null, and an
            // offset from it must not be formed.
            const uint32_t* strides = h.hasStrides != 0 && streams != 0
                ? reinterpret_cast<const uint32_t*>(arrays + streams)
                : nullptr;
            device.DrawBuffersIndirect(h.indexBuffer, h.topology,
                streams != 0 ? reinterpret_cast<GfxBuffer* const*>(arrays) : nullptr, strides, h.streamCount,
                h.argsBuffer, h.argsOffset, h.vertexDecl);
            PublishRead(stream);
            break;
        }
        // The release and draw handlers are given the stream and read their own records from it.
        // Recycling gets only the device, so that command has no payload to consume here.
        case kGfxCmd_DynamicVBOReleaseChunk: ThreadedDynamicVBO::RunReleaseChunk(device, stream); break;
        case kGfxCmd_DynamicVBODrawChunk: ThreadedDynamicVBO::RunDrawChunk(device, stream); break;
        case kGfxCmd_DynamicVBORecycleChunks: ThreadedDynamicVBO::RunRecycleChunks(device); break;
        case kGfxCmd_BeginDynamicBatching:
        {
            // The vertex and index limits, stride and layout are set here, ahead of the meshes.
            // Those arrive as separate kGfxCmd_DynamicBatchMesh commands, and
            // kGfxCmd_EndDynamicBatching closes the sequence.
            const ClientBeginDynamicBatching r = ReadRecordCopy<ClientBeginDynamicBatching>(stream, true);
            device.BeginDynamicBatching(r.valueA, r.valueB, r.vertexStride, r.layout, r.maxVertices, r.maxIndices,
                r.topology);
            break;
        }
        case kGfxCmd_DynamicBatchMesh:
        {
            const ClientDynamicBatchMesh r = ReadRecordCopy<ClientDynamicBatchMesh>(stream, true);
            // Only the fixed-size record is taken from the stream; no vertex or index bytes follow
            // it. Whatever vertices and indices refer to must therefore stay valid until this call
            // has run on the render thread.
            device.DynamicBatchMesh(r.transform, r.vertices, r.firstVertex, r.vertexCount, r.indices, r.indexCount,
                r.channels, r.sourceStride, r.transformFlags);
            PublishRead(stream);
            break;
        }
        case kGfxCmd_EndDynamicBatching:
            device.EndDynamicBatching(ReadU32(stream));
            PublishRead(stream);
            break;
        case kGfxCmd_DrawDynamicGeometry:
        {
            // The ranges follow the header directly and are used in place, so PublishRead has to
            // stay behind the draw. A count of zero reads nothing more and passes null.
            const ClientDrawDynamicGeometry h = ReadRecordCopy<ClientDrawDynamicGeometry>(stream, true);
            const DrawBuffersRange* ranges = h.rangeCount != 0
                ? static_cast<const DrawBuffersRange*>(
                      ReadRecord(stream, sizeof(DrawBuffersRange) * size_t(h.rangeCount), false))
                : nullptr;
            device.DrawDynamicGeometry(h.vertexChunk, h.vertexStride, h.indexChunk, h.layout, -1, ranges, h.rangeCount,
                h.drawFlags);
            PublishRead(stream);
            break;
        }
        // Recorded device jobs: the real device maps its buffers and schedules them here.
        case kGfxCmd_ScheduleAsyncJob:
            device.ScheduleAsyncJob(ReadRecordCopy<AsyncGeometryJob>(stream, true));
            PublishRead(stream);
            break;
        case kGfxCmd_AddBatchRenderingJobs:
        {
            // The job is part of the copied header, while the buffer writes stay in the stream and
            // are passed by address. They have to remain readable until AddBatchRenderingJobs
            // returns, hence the publish after it.
            const ClientBatchRenderingJobs h = ReadRecordCopy<ClientBatchRenderingJobs>(stream, true);
            const GeometryJobBufferWrite* records = h.count != 0
                ? static_cast<const GeometryJobBufferWrite*>(
                      ReadRecord(stream, sizeof(GeometryJobBufferWrite) * size_t(h.count), true))
                : nullptr;
            device.AddBatchRenderingJobs(h.job, records, h.count);
            PublishRead(stream);
            break;
        }
        case kGfxCmd_SyncAsyncJob:
        {
            // The handle travels as an unsigned word and regains its sign here, so 0xFFFFFFFF
            // arrives as -1.
            int32_t handle = static_cast<int32_t>(ReadU32(stream));
            device.SyncAsyncJob(handle);
            break;
        }
        default: return false;
    }
    return true;
}
