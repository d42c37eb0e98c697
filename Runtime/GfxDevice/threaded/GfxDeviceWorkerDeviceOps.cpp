// The render thread's commands that carry records or arrays of the real device's own (stage
// buffers, stereo set-up, dynamic primitives, batches, the numbered operations) and the
// compute-program resolve, whose caller waits.
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

#include <cstring>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/ComputeBindings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/threaded/ClientDeviceState.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientRecords.h"
#include "Runtime/Utilities/dynamic_array.h"

using namespace gfxstream;

namespace
{
    // Pointers stored at the cursor sit 4-aligned: copied out before use.
    template<typename T>
    void ReadPointerArray(ThreadedStreamBuffer& stream, int32_t count, bool aligned8, dynamic_array<T*>& out)
    {
        out.resize_uninitialized(size_t(count));
        // An empty array has no bytes in the stream and reads nothing. The alignment flag has to
        // match the way the array was recorded, or the read would start at the wrong byte. On a
        // 64-bit platform 3 pointers take 24 bytes.
        if (count > 0)
            std::memcpy(out.data(), ReadRecord(stream, sizeof(T*) * size_t(count), aligned8),
                sizeof(T*) * size_t(count));
    }
}

// Runs the commands whose arguments are device records or arrays. Arrays are copied into
// temporaries that last for one call, so the device must not keep pointers to them. Only the
// compute resolve signals a reply.
bool GfxDeviceWorker::RunDeviceRecordCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
        case kGfxCmd_SetStageBuffers:
        {
            const ShaderType stage = static_cast<ShaderType>(ReadU32(stream));
            const int32_t count = static_cast<int32_t>(ReadU32(stream));
            dynamic_array<GfxBuffer*> buffers(kMemGfxThread);
            // The pointers follow the two 32-bit words directly, without padding to 8 bytes, hence
            // the false.
            ReadPointerArray(stream, count, false, buffers);
            device.SetStageBuffers(stage, count, buffers.data());
            return true;
        }
        case kGfxCmd_SetStereoSetup: device.SetStereoSetup(ReadRecordCopy<GfxStereoSetup>(stream, true)); return true;
        case kGfxCmd_DrawDynamicPrimitives:
            device.DrawDynamicPrimitives(ReadRecordCopy<DynamicPrimitivesDraw>(stream, true));
            return true;
        case kGfxCmd_DeviceOperation104:
        {
            const ClientDeviceOperation104 r = ReadRecordCopy<ClientDeviceOperation104>(stream, true);
            dynamic_array<void*> values(kMemGfxThread);
            // Here the array follows an 8-aligned record and is itself read 8-aligned; its length
            // comes from the record.
            ReadPointerArray(stream, r.count, true, values);
            device.DeviceOperation104(values.data(), r.count, r.valueP, r.valueQ, r.valueA, r.valueB, r.valueR,
                r.valueC);
            return true;
        }
        case kGfxCmd_SurfaceOperation140:
        {
            RenderSurfaceBase* surface = ReadPointer<RenderSurfaceBase>(stream);
            const int value = static_cast<int>(ReadU32(stream));
            RenderSurfaceBase* real = RealSurface(surface);
            // The client's description is brought over to the real surface before the operation,
            // so the device works from current values. Without a real surface the copy is skipped
            // and the device receives null.
            if (real != nullptr)
                CopyClientSurfaceDescription(*real, *surface);
            device.SurfaceOperation140(real, value);
            return true;
        }
        case kGfxCmd_SurfaceOperation141:
        {
            const ClientSurfaceValue record = ReadRecordCopy<ClientSurfaceValue>(stream, true);
            // Unlike the operation above, this one swaps in the real surface without copying the
            // description.
            device.SurfaceOperation141(RealSurface(record.surface), record.value);
            return true;
        }
        case kGfxCmd_DrawBatchedInstances:
            // Drawn from the stream: the device keeps nothing of the record past the call.
            device.DrawBatchedInstances(ReadRecord(stream, kGfxBatchRecordSize, true));
            return true;
        case kGfxCmd_ResolveComputeProgramResources:
        {
            const ClientComputeResolveRecord record = ReadRecordCopy<ClientComputeResolveRecord>(stream, true);
            // The device fills the caller's reflection object in place, so the reply may be
            // signalled only after the call returns. The handle must already hold its real
            // program, which the earlier create command put there.
            device.ResolveComputeProgramResources(record.handle->real, *record.reflection);
            m_Reply.Signal();
            return true;
        }
        default: return false;
    }
}
