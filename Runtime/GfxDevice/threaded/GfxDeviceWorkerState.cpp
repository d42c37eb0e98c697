// The render thread's state and shader commands: device states, stereo matrices and viewports,
// textures, properties, programs and constant buffers.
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

// Device states, stereo matrices and viewports, depth bias.
bool GfxDeviceWorker::RunStateCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    // Create commands fill the real pointer of a handle the client has already made, and set
    // commands read it. A state's create command must therefore come before its first use in the
    // stream.
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
        case kGfxCmd_SetDeviceSetting: device.SetDeviceSetting(static_cast<int>(ReadU32(stream))); break;
        case kGfxCmd_CreateBlendState:
        {
            // The handle carries its own description in sourceState, so the command needs only the
            // pointer. The handle must stay alive until this has run; the depth, stencil and
            // raster cases work the same way.
            ClientDeviceBlendState* handle = ReadPointer<ClientDeviceBlendState>(stream);
            handle->real = device.CreateBlendState(handle->sourceState);
            break;
        }
        case kGfxCmd_CreateDepthState:
        {
            ClientDeviceDepthState* handle = ReadPointer<ClientDeviceDepthState>(stream);
            handle->real = device.CreateDepthState(handle->sourceState);
            break;
        }
        case kGfxCmd_CreateStencilState:
        {
            ClientDeviceStencilState* handle = ReadPointer<ClientDeviceStencilState>(stream);
            handle->real = device.CreateStencilState(handle->sourceState);
            break;
        }
        case kGfxCmd_CreateRasterState:
        {
            ClientDeviceRasterState* handle = ReadPointer<ClientDeviceRasterState>(stream);
            handle->real = device.CreateRasterState(handle->sourceState);
            break;
        }
        // The handle is dereferenced directly, so blend, depth and raster commands need a non-null
        // one. Stencil is the exception and has its own null handling.
        case kGfxCmd_SetBlendState: device.SetBlendState(ReadPointer<ClientDeviceBlendState>(stream)->real); break;
        case kGfxCmd_SetDepthState: device.SetDepthState(ReadPointer<ClientDeviceDepthState>(stream)->real); break;
        case kGfxCmd_SetStencilState:
        {
            // A null state reaches the device as it does without the client.
            const ClientDeviceStencilState* handle = ReadPointer<ClientDeviceStencilState>(stream);
            // The handle was read in a statement of its own because C++ does not fix the order in
            // which arguments are evaluated. This call contains a single stream read, so the
            // handle and the integer after it cannot be swapped.
            device.SetStencilState(handle != nullptr ? handle->real : nullptr, static_cast<int>(ReadU32(stream)));
            break;
        }
        case kGfxCmd_SetRasterState: device.SetRasterState(ReadPointer<ClientDeviceRasterState>(stream)->real); break;
        default: return false;
    }
    return true;
}

// Reads the program table, gathers the values of the stages in use into m_ShaderData, and then
// passes programs, parameters and value pointers to the device in one call.
void GfxDeviceWorker::RunSetShaders(ThreadedStreamBuffer& stream)
{
    struct ProgramTable
    {
        GpuProgram* programs[kShaderTypeCount];
        const GpuProgramParameters* parameters[kShaderTypeCount];
    };
    // The table has a slot for each stage, and a null program marks a stage that is not in use.
    // Such a stage has neither a size word nor values in the stream, so the loop below must skip
    // it without reading.
    const ProgramTable table = ReadRecordCopy<ProgramTable>(stream, true);
    // Each stage's values are copied out: a later read may hand the ring space back to the writer.
    size_t offsets[kShaderTypeCount] = {};
    uint32_t sizes[kShaderTypeCount] = {};
    // The scratch storage is a member refilled on each call, so pointers into it hold only until
    // the next one.
    m_ShaderData.clear();
    for (int i = 0; i < kShaderTypeCount; ++i)
    {
        if (table.programs[i] == nullptr)
            continue;
        sizes[i] = ReadU32(stream);
        // Offsets are kept instead of pointers because the storage may move as it grows. If stage
        // 0 has 16 bytes, stage 1 no program and stage 2 has 32, then stage 2 starts at offset 16
        // and the total is 48.
        offsets[i] = m_ShaderData.size();
        // A program without values still has its size word consumed; its data pointer stays null.
        if (sizes[i] == 0)
            continue;
        const void* data = ReadData(stream, sizes[i], false);
        m_ShaderData.resize_uninitialized(offsets[i] + sizes[i]);
        if (data != nullptr)
            std::memcpy(m_ShaderData.data() + offsets[i], data, sizes[i]);
    }
    const uint8_t* data[kShaderTypeCount] = {};
    // Pointers are formed only now that the storage has its final size.
    for (int i = 0; i < kShaderTypeCount; ++i)
        data[i] = sizes[i] != 0 ? m_ShaderData.data() + offsets[i] : nullptr;
    // A device that is not a GfxThreadableDevice gets no shaders from this command, yet the stream
    // has been fully consumed by then, so the next command still reads correctly.
    if (GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(m_RealDevice))
        threadable->SetShadersThreadable(table.programs, table.parameters, data);
    m_RealDevice->ClearMatrixChangeFlags();
    ReleaseData(stream);
}

// Textures, shader properties, programs and constant buffers.
bool GfxDeviceWorker::RunShaderCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
        case kGfxCmd_SetTextures:
        {
            const uint32_t stage = ReadU32(stream);
            const uint32_t count = ReadU32(stream);
            // A count of zero has no array in the stream and reaches the device as a null pointer.
            const void* textures = count ? ReadRecord(stream, count * sizeof(GfxTextureParam), false) : nullptr;
            device.SetTextures(static_cast<ShaderType>(stage), static_cast<int>(count),
                static_cast<const GfxTextureParam*>(textures));
            break;
        }
        case kGfxCmd_SetTextureParams:
        {
            const TextureID texture = ReadU32(stream);
            device.SetTextureParams(texture, ReadRecordCopy<GfxTextureParams>(stream));
            break;
        }
        case kGfxCmd_SetShaderPropertiesCopied:
        {
            const uint64_t size = ReadU64(stream);
            // The bytes were padded to whole words, so 10 bytes occupy 12. The padded length is
            // consumed, while the sheet is parsed with the exact size.
            const uint8_t* data = static_cast<const uint8_t*>(
                stream.GetReadDataPointer(static_cast<uint32_t>((size + 3u) & ~uint64_t(3)), 4));
            // The sheet is a local rebuilt from the bytes and lasts only for the device call. If
            // it cannot be read back, the device call is skipped, but the bytes are already
            // consumed and the stream stays in step.
            ShaderPropertySheet sheet(kMemGfxThread);
            if (data != nullptr && sheet.ReadFromBuffer(data, size))
                device.SetShaderPropertiesCopied(sheet);
            break;
        }
        case kGfxCmd_SetShaderPropertiesShared:
        {
            const ShaderPropertySheet* sheet = ReadPointer<const ShaderPropertySheet>(stream);
            // The sheet is shared by pointer and not copied, so the command holds a reference to
            // it. Release comes last because it may drop the final one.
            device.SetShaderPropertiesShared(*sheet);
            sheet->Release();
            break;
        }
        case kGfxCmd_SetShadersMainThread: RunSetShaders(stream); break;
        case kGfxCmd_UpdateConstantBuffer:
        {
            const ConstantBufferHandle buffer = ReadU64(stream);
            const uint64_t size = ReadU64(stream);
            const void* data = size != 0 ? ReadData(stream, size, false) : nullptr;
            // The device reads the values through data, so ReleaseData must wait until the update
            // has returned.
            device.UpdateConstantBuffer(buffer, data, size);
            ReleaseData(stream);
            break;
        }
        case kGfxCmd_BindConstantBuffers:
        {
            const uint64_t count = ReadU64(stream);
            const uint32_t flags = ReadU32(stream);
            // Two 64-bit arrays lie back to back, 16 bytes per entry. With a count of 3 that is 48
            // bytes, and the second array starts at element 3.
            const uint64_t* arrays = count != 0
                ? static_cast<const uint64_t*>(ReadRecord(stream, static_cast<size_t>(16 * count), true))
                : nullptr;
            // A count of zero is still passed on, with null arrays. A non-zero count whose arrays
            // could not be read is dropped.
            if (count == 0 || arrays != nullptr)
                device.BindConstantBuffers(arrays, arrays != nullptr ? arrays + count : nullptr,
                    static_cast<int>(count), flags);
            break;
        }
        case kGfxCmd_UpdateAndFreeConstantBuffers:
        {
            ClientConstantBufferUpdate update = ReadRecordCopy<ClientConstantBufferUpdate>(stream, true);
            // Three parallel 64-bit arrays follow: buffer handles, block addresses and block
            // sizes, 24 bytes per update. With a count of 2, the handles are elements 0 and 1, the
            // blocks 2 and 3, and the sizes 4 and 5.
            const uint64_t* arrays = update.count != 0
                ? static_cast<const uint64_t*>(ReadRecord(stream, static_cast<size_t>(24 * update.count), true))
                : nullptr;
            // Jobs behind the fence may still be filling the blocks, so it is waited for before a
            // block is read or freed.
            if (update.fence.HasGroup())
                SyncFence(update.fence);
            for (uint64_t i = 0; arrays != nullptr && i < update.count; ++i)
            {
                void* block = reinterpret_cast<void*>(static_cast<uintptr_t>(arrays[update.count + i]));
                device.UpdateConstantBuffer(arrays[i], block, static_cast<size_t>(arrays[2 * update.count + i]));
                // Ownership of each block passed to this thread with the command, so the recording
                // side must not free it or touch it afterwards. The label has to match the one
                // used for the allocation.
                LUDEX_FREE(kMemTempJobAlloc, block);
            }
            break;
        }
        // The command has no payload; the programs to create wait in m_GpuProgramQueue.
        case kGfxCmd_CreateGpuProgram: GfxCreateGpuProgramQueue::ProcessAll(*m_GpuProgramQueue, device); break;
        default: return false;
    }
    return true;
}
