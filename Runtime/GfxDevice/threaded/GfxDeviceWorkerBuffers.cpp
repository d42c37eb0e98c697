// The render thread's buffer writes and the shared data it releases.
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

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

// Buffer updates and writes.
bool GfxDeviceWorker::RunBufferCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    // Each case reads its arguments in the order they were recorded, because the stream holds no
    // field markers: a skipped or swapped read would shift everything that follows.
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
        case kGfxCmd_UpdateBufferReallocate:
        {
            // The record carries no byte count. The data's length is the buffer's own size, so it
            // can only be read when a buffer is present; bit 0 of the flags tells ReadData that
            // the bytes stay in the caller's memory instead of following in the stream.
            const ClientBufferReallocate r = ReadRecordCopy<ClientBufferReallocate>(stream, true);
            const void* data = r.hasData != 0 && r.buffer != nullptr
                ? ReadData(stream, r.buffer->GetSize(), (r.flags & 1u) != 0)
                : nullptr;
            device.UpdateBufferReallocate(r.buffer, data, r.flags);
            ReleaseData(stream);
            break;
        }
        case kGfxCmd_UpdateBufferRanges:
        {
            const ClientBufferRangesHeader h = ReadRecordCopy<ClientBufferRangesHeader>(stream, true);
            const uint32_t flags = static_cast<uint32_t>(h.flags);
            // With no ranges there is no data block to read. The device still gets the call, with
            // a null array and the begin and end values, and the read position is published here
            // because this path leaves before ReleaseData.
            if (h.count <= 0)
            {
                device.UpdateBufferRanges(h.buffer, nullptr, 0, h.begin, h.end, flags);
                PublishRead(stream);
                break;
            }
            // By reference, the range array itself is the caller's memory, so its entries already
            // hold usable data pointers and go to the device unchanged. A null array skips the
            // update, but the data is still released.
            if ((flags & 1u) != 0)
            {
                const size_t size = sizeof(GfxBufferRange) * static_cast<size_t>(h.count);
                const GfxBufferRange* kept = static_cast<const GfxBufferRange*>(ReadData(stream, size, true));
                if (kept != nullptr)
                    device.UpdateBufferRanges(h.buffer, kept, h.count, h.begin, h.end, flags);
                ReleaseData(stream);
                break;
            }
            // Packed form: h.count entries of 8 bytes (two 32-bit words, the second being the
            // range's byte count), then the bytes of all ranges back to back. With two ranges of
            // 16 and 4 bytes, the first range's bytes start at 16, the second's at 32, and the
            // block must hold at least 36 bytes.
            const uint64_t packedSize = ReadU64(stream);
            const uint8_t* packed = static_cast<const uint8_t*>(ReadData(stream, packedSize, false));
            dynamic_array<GfxBufferRange> ranges(kMemGfxThread);
            ranges.resize_uninitialized(static_cast<size_t>(h.count));
            uint64_t position = 8 * static_cast<uint64_t>(h.count);
            bool valid = packed != nullptr && position <= packedSize;
            for (int i = 0; valid && i < h.count; ++i)
            {
                uint32_t entry[2];
                std::memcpy(entry, packed + 8 * i, sizeof(entry));
                // While valid is true, position never exceeds packedSize, so the unsigned
                // subtraction cannot wrap. In the example above the second range passes because 4
                // <= 36 - 32; one byte more would fail, end the loop and drop the whole update.
                valid = entry[1] <= packedSize - position;
                ranges[i] = GfxBufferRange{entry[0], entry[1], packed + position};
                position += entry[1];
            }
            if (valid)
                device.UpdateBufferRanges(h.buffer, ranges.data(), h.count, h.begin, h.end, flags);
            // The ranges point into the packed block, so it may be released only after the device
            // call. It is released for a rejected block too.
            ReleaseData(stream);
            break;
        }
        case kGfxCmd_UpdateBuffer:
        {
            // The size is again taken from the buffer and not from the stream, so the recorder
            // must have written exactly GetSize() bytes. Without data the device receives a null
            // pointer.
            GfxBuffer* buffer = ReadPointer<GfxBuffer>(stream);
            const bool hasData = ReadByte(stream);
            const uint32_t flags = ReadU32(stream);
            const void* data = hasData && buffer != nullptr
                ? ReadData(stream, buffer->GetSize(), (flags & 1u) != 0)
                : nullptr;
            device.UpdateBuffer(buffer, data, flags);
            ReleaseData(stream);
            break;
        }
        // The real device sees begin, copy and end together here, using bytes that were recorded
        // beforehand.
        case kGfxCmd_EndBufferWrite:
        {
            struct WriteRecord
            {
                GfxBuffer* buffer;
                uint64_t offset;
                uint64_t size;
            };
            const WriteRecord w = ReadRecordCopy<WriteRecord>(stream, true);
            // Read before the range check, so that a rejected write still consumes its bytes and
            // the next command starts at the right place.
            const void* data = ReadData(stream, w.size, false);
            const uint64_t bufferSize = w.buffer->GetSize();
            // Offset and size are each bounded first so that their sum cannot wrap around and
            // pass. For a 256-byte buffer, offset 192 with size 64 is accepted (256 <= 256), while
            // size 65 is refused and logged.
            if (w.offset <= bufferSize && w.size <= bufferSize && w.offset + w.size <= bufferSize)
            {
                // A null target means the device opened no write, so both the copy and the
                // matching EndBufferWrite are skipped.
                if (void* target = device.BeginBufferWrite(w.buffer, w.offset, w.size))
                {
                    std::memcpy(target, data, w.size);
                    device.EndBufferWrite(w.buffer, w.size);
                }
            }
            else
            {
                LogFormattedWithMode(kLogModeError, "Runtime/GfxDevice/threaded/GfxDeviceWorker", 0, 0,
                    "Illegal offset/size in BeginBufferWrite()");
            }
            ReleaseData(stream);
            break;
        }
        // Nothing has been read from the stream at this point, so another handler can still read
        // the command's arguments.
        default: return false;
    }
    return true;
}

// Shared data, skin buffers and device operations on resources.
bool GfxDeviceWorker::RunResourceCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
        case kGfxCmd_ReleaseSharedMeshData: device.ReleaseSharedMeshData(ReadPointer<SharedMeshData>(stream)); break;
        case kGfxCmd_ReleaseSharedTextureData:
            device.ReleaseSharedTextureData(ReadPointer<SharedTextureData>(stream));
            break;
        case kGfxCmd_ReleaseSharedObject:
        {
            // The recording thread drops the reference (the object may be the last user of device
            // resources); a null object reaches the device as it came.
            ThreadSharedObject* object = ReadPointer<ThreadSharedObject>(stream);
            // Only a non-null object is handed back; it waits in the worker's list until
            // TakeHandedBackObjects collects it.
            if (object != nullptr)
                HandBackSharedObject(object);
            else
                device.ReleaseSharedObject(nullptr);
            break;
        }
        case kGfxCmd_UpdateSkinBuffer:
        {
            // Read into a local first: C++ does not fix the order in which call arguments are
            // evaluated, and two stream reads in one call could swap the pointers.
            GfxBuffer* buffer = ReadPointer<GfxBuffer>(stream);
            device.UpdateSkinBuffer(buffer, ReadPointer<SkinJobData>(stream));
            break;
        }
        default: return false;
    }
    return true;
}
