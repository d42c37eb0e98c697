// The render thread's compute commands and readbacks.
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
#include "Runtime/GfxDevice/threaded/ComputeBindingsStream.h"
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

// Compute constant buffers: the client's boxes get their real buffers at creation, give them up
// (and are freed) at destruction, and stand for them when bound.
void GfxDeviceWorker::RunComputeConstantBuffers(uint32_t id, ThreadedStreamBuffer& stream)
{
    GfxDevice& device = *m_RealDevice;
    // The limit keeps the loops inside the fixed-size arrays below.
    const int count = std::min(static_cast<int>(ReadU32(stream)), kMaxComputeConstantBuffers);
    // Starts as zeros, so a null box met during destruction leaves a zero entry in the array given
    // to the device.
    ConstantBufferHandle real[kMaxComputeConstantBuffers] = {};
    if (id == kGfxCmd_SetComputeConstantBuffers)
    {
        const int flags = static_cast<int>(ReadU32(stream));
        int32_t offsets[kMaxComputeConstantBuffers] = {};
        int32_t sizes[kMaxComputeConstantBuffers] = {};
        int32_t bindIndices[kMaxComputeConstantBuffers] = {};
        for (int i = 0; i < count; ++i)
        {
            const uint64_t value = ReadU64(stream);
            offsets[i] = static_cast<int32_t>(ReadU32(stream));
            sizes[i] = static_cast<int32_t>(ReadU32(stream));
            bindIndices[i] = static_cast<int32_t>(ReadU32(stream));
            const auto* handle = reinterpret_cast<const ComputeConstantBufferHandle*>(static_cast<uintptr_t>(value));
            // The 64-bit value is a box pointer only when the bind index is not negative. With
            // bind index 2 a non-zero value is replaced by the box's real buffer; with bind index
            // -1 the value goes through as it came and is never dereferenced.
            real[i] = bindIndices[i] >= 0 && handle != nullptr ? handle->real : value;
        }
        const size_t dataSize = static_cast<size_t>(ReadU64(stream));
        const void* data = ReadData(stream, dataSize, false);
        // With a data size of 0 the device gets a null pointer, whatever ReadData returned.
        device.SetComputeConstantBuffers(count, real, flags, dataSize, dataSize != 0 ? data : nullptr, offsets, sizes,
            bindIndices);
        ReleaseData(stream);
        return;
    }
    // Creation and destruction share this layout: after the count come only the box pointers.
    ComputeConstantBufferHandle* handles[kMaxComputeConstantBuffers] = {};
    for (int i = 0; i < count; ++i)
        handles[i] = ReadPointer<ComputeConstantBufferHandle>(stream);
    if (id == kGfxCmd_CreateComputeConstantBuffers)
    {
        uint32_t sizes[kMaxComputeConstantBuffers] = {};
        // Creation dereferences each box unchecked, so its entries must not be null; destruction
        // below tolerates null ones.
        for (int i = 0; i < count; ++i)
            sizes[i] = handles[i]->size;
        device.CreateComputeConstantBuffers(count, sizes, real);
        // Storing the real buffers in the boxes is what lets later bind commands, which carry only
        // box pointers, find them.
        for (int i = 0; i < count; ++i)
            handles[i]->real = real[i];
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        if (handles[i] != nullptr)
        {
            // The real buffer is taken out before its box is freed. Freeing the box here, on the
            // render thread, means that commands recorded earlier in the stream have already
            // finished with it.
            real[i] = handles[i]->real;
            LUDEX_DELETE(handles[i], kMemGfxThread);
        }
    }
    device.DestroyComputeConstantBuffers(count, real);
}

// Compute buffers, programs and dispatches.
bool GfxDeviceWorker::RunComputeCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
        case kGfxCmd_SetComputeBufferData:
        {
            GfxBuffer* buffer = ReadPointer<GfxBuffer>(stream);
            const size_t size = static_cast<size_t>(ReadU64(stream));
            const size_t offset = static_cast<size_t>(ReadU64(stream));
            // The bytes follow size and offset in the stream, and may sit in the worker's gather
            // buffer, so they are released only after the device has taken them.
            device.SetComputeBufferData(buffer, ReadData(stream, size, false), size, offset);
            ReleaseData(stream);
            break;
        }
        case kGfxCmd_GetComputeBufferData:
        {
            GfxBuffer* buffer = ReadPointer<GfxBuffer>(stream);
            const size_t size = static_cast<size_t>(ReadU64(stream));
            const size_t offset = static_cast<size_t>(ReadU64(stream));
            // The device writes straight into the caller's memory. That memory must stay valid
            // until the reply, which is why the signal comes after the call.
            device.GetComputeBufferData(buffer, ReadPointer<void>(stream), size, offset);
            m_Reply.Signal();
            break;
        }
        case kGfxCmd_CreateComputeProgram:
        {
            const ClientComputeProgramRecord record = ReadRecordCopy<ClientComputeProgramRecord>(stream, true);
            const char* name = nullptr;
            // The name occupies a multiple of 4 bytes in the stream, so its length is rounded up:
            // 5 becomes 8, and 8 stays 8. The code block starts after that padding. A length of 0
            // takes no space and gives the device a null name.
            if (record.nameLength != 0)
                name = static_cast<const char*>(
                    stream.GetReadDataPointer(static_cast<uint32_t>((record.nameLength + 3u) & ~uint64_t(3)), 4));
            const size_t size = static_cast<size_t>(record.codeSize);
            const uint8_t* code = static_cast<const uint8_t*>(ReadData(stream, size, false));
            // The client's handle receives the real program only now. Later commands carry the
            // handle and look up its program when they run, so they can be recorded before the
            // program exists.
            record.handle->real = device.CreateComputeProgram(code, size, name);
            ReleaseData(stream);
            break;
        }
        case kGfxCmd_DestroyComputeProgram:
        {
            ComputeProgramHandle* handle = ReadPointer<ComputeProgramHandle>(stream);
            // The program is destroyed first because its pointer lives in the handle, which the
            // next step frees. No command after this one may name the handle.
            device.DestroyComputeProgram(handle->real);
            LUDEX_DELETE(handle, kMemGfxThread);
            break;
        }
        case kGfxCmd_SetComputeProgram:
            device.SetComputeProgram(ReadPointer<ComputeProgramHandle>(stream)->real);
            break;
        case kGfxCmd_DispatchComputeProgram:
        {
            // The program and the first two counts are read into locals to keep the stream order;
            // only the last read can stay inside the call, where it has no other read to race
            // with.
            ComputeProgram* program = ReadPointer<ComputeProgramHandle>(stream)->real;
            const uint32_t x = ReadU32(stream);
            const uint32_t y = ReadU32(stream);
            device.DispatchComputeProgram(program, x, y, ReadU32(stream));
            break;
        }
        case kGfxCmd_SetComputeResources:
        {
            // A local that outlives the call, since the bindings read from the stream may be
            // backed by it.
            ComputeBindingsStorage storage;
            device.SetComputeResources(ReadComputeBindings(stream, storage));
            break;
        }
        case kGfxCmd_DispatchComputeProgramIndirect:
        {
            ComputeProgram* program = ReadPointer<ComputeProgramHandle>(stream)->real;
            const uint32_t bufferID = ReadU32(stream);
            device.DispatchComputeProgramIndirect(program, bufferID, ReadU32(stream));
            break;
        }
        // The three share one routine because each begins with a count; the id selects what is
        // read after it.
        case kGfxCmd_CreateComputeConstantBuffers:
        case kGfxCmd_DestroyComputeConstantBuffers:
        case kGfxCmd_SetComputeConstantBuffers: RunComputeConstantBuffers(id, stream); break;
        case kGfxCmd_SetRandomWriteTargetTexture:
        {
            const int index = static_cast<int>(ReadU32(stream));
            device.SetRandomWriteTargetTexture(index, ReadU32(stream));
            break;
        }
        case kGfxCmd_SetRandomWriteTargetBuffer:
        {
            const int index = static_cast<int>(ReadU32(stream));
            device.SetRandomWriteTargetBuffer(index, ReadU32(stream));
            break;
        }
        case kGfxCmd_ClearRandomWriteTargets: device.ClearRandomWriteTargets(); break;
        default: return false;
    }
    return true;
}

// Image readbacks and asynchronous readbacks.
bool GfxDeviceWorker::RunReadbackCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
        case kGfxCmd_ReadbackImageRect:
        {
            struct ReadbackRecord
            {
                int32_t x, y, width, height;
                uint8_t* destination;
                uint8_t* result;
            };
            // Both destination and result point into memory of the waiting caller. The result byte
            // is written before the signal, so the caller finds pixels and outcome ready when it
            // wakes.
            const ReadbackRecord r = ReadRecordCopy<ReadbackRecord>(stream, true);
            *r.result = device.ReadbackImageNative(r.x, r.y, r.width, r.height, r.destination) ? 1 : 0;
            m_Reply.Signal();
            break;
        }
        case kGfxCmd_CreateAsyncReadbackData:
            // The proxy exists before its real counterpart: until this command runs, the client
            // holds a proxy without usable device data.
            ReadPointer<ThreadedAsyncReadbackData>(stream)->real = device.CreateAsyncReadbackData();
            break;
        case kGfxCmd_DeleteAsyncReadbackData:
        {
            ThreadedAsyncReadbackData* proxy = ReadPointer<ThreadedAsyncReadbackData>(stream);
            // The real part may be missing, but the proxy is freed in either case, here on the
            // render thread, after earlier commands that used it.
            if (proxy->real != nullptr)
                device.DeleteAsyncReadbackData(proxy->real);
            LUDEX_DELETE(proxy, kMemGfxThread);
            PublishRead(stream);
            break;
        }
        case kGfxCmd_SubmitAsyncReadback:
        case kGfxCmd_UpdateAsyncReadback:
        {
            ThreadedAsyncReadbackData* proxy = ReadPointer<ThreadedAsyncReadbackData>(stream);
            bool wait = false;
            // The two commands differ only in the middle of their arguments: a submit carries the
            // request description, an update a wait byte. The proxy before and the serial after
            // are common to both.
            if (id == kGfxCmd_SubmitAsyncReadback)
            {
                const void* request = ReadRecord(stream, kAsyncReadbackDescSize, true);
                device.SubmitAsyncReadback(proxy->real, *static_cast<const AsyncReadbackDesc*>(request));
            }
            else
            {
                wait = ReadByte(stream);
                if (proxy->real != nullptr)
                    device.UpdateAsyncReadback(proxy->real, wait);
            }
            const uint32_t serial = ReadU32(stream);
            const int32_t status = proxy->real != nullptr
                ? proxy->real->status
                : GfxAsyncReadbackData::kStatusNotStarted;
            // The status is stored before the serial, both with release order. A reader that loads
            // the serial with acquire order and sees this command's number therefore also sees a
            // status at least as recent.
            proxy->mirroredStatus.store(status, std::memory_order_release);
            proxy->processedSerial.store(static_cast<int32_t>(serial), std::memory_order_release);
            // Signalled after both stores, so the woken caller reads the final status. A submit
            // leaves wait false and never signals; an unrequested reply would wrongly satisfy some
            // later wait.
            if (wait)
                m_Reply.Signal();
            break;
        }
        case kGfxCmd_ReadbackImage:
        {
            // The image is the caller's own object, used through its pointer and not copied, so
            // the caller has to keep it alive until the reply arrives.
            const ClientReadbackImage r = ReadRecordCopy<ClientReadbackImage>(stream, true);
            *r.result = device.ReadbackImage(*r.image, r.x, r.y, r.width, r.height, r.destX, r.destY) ? 1 : 0;
            m_Reply.Signal();
            break;
        }
        default: return false;
    }
    return true;
}
