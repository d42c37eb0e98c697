// The render thread's plug-in markers and texture updates.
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

// Plug-in markers and custom texture updates.
bool GfxDeviceWorker::RunPluginCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    // Ids that belong to another group return false before anything is read, leaving the stream
    // where it was.
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
        case kGfxCmd_InsertCustomMarkerCallback:
        {
            // The function pointer is recorded as 64 bits whatever the pointer width, so it is
            // narrowed through uintptr_t before the cast.
            const auto callback = reinterpret_cast<GfxPluginEventCallback>(static_cast<uintptr_t>(ReadU64(stream)));
            const int eventId = static_cast<int>(ReadU32(stream));
            // The size also selects the form of what follows. Non-zero means that many bytes were
            // copied into the stream; zero means a plain pointer was recorded instead. Each branch
            // must consume its own form to keep later reads in step.
            const uint64_t size = ReadU64(stream);
            if (size > 0)
            {
                // Rounds up to whole words, so 5 bytes take 8 and 8 stay 8. The padding has to be
                // consumed too, or the next read would start inside it.
                const uint32_t padded = static_cast<uint32_t>((size + 3u) & ~uint64_t(3));
                // The real device gets the copy's address; as on a direct call, no size.
                void* data = const_cast<void*>(stream.GetReadDataPointer(padded, 4));
                device.InsertCustomMarkerCallback(callback, eventId, data, 0);
            }
            else
                device.InsertCustomMarkerCallback(callback, eventId, ReadPointer<void>(stream), 0);
            break;
        }
        case kGfxCmd_InsertCustomMarker:
        case kGfxCmd_IssuePluginCustomTextureUpdate:
        {
            const auto callback = reinterpret_cast<GfxPluginEventCallback>(static_cast<uintptr_t>(ReadU64(stream)));
            // The two records differ in length, and the id alone tells which one was written.
            // Their content is not decoded here; the device hands it on with the callback.
            const size_t size = id == kGfxCmd_InsertCustomMarker ? 32 : 48;
            // The callbacks may keep nothing past the call: the record lives in the stream.
            void* record = const_cast<void*>(ReadRecord(stream, size, true));
            if (id == kGfxCmd_InsertCustomMarker)
                device.InsertCustomMarker(callback, record);
            else
                device.IssuePluginCustomTextureUpdate(callback, record);
            break;
        }
        case kGfxCmd_SetTextureName:
        {
            const TextureID texture = ReadU32(stream);
            // A length of zero means no text was recorded, and the device then gets a null name
            // instead of an empty string.
            const uint32_t length = ReadU32(stream);
            device.SetTextureName(texture, length != 0 ? ReadText(stream, length) : nullptr);
            break;
        }
        case kGfxCmd_SetRenderSurfaceName:
        case kGfxCmd_SetBufferName:
        case kGfxCmd_SetGpuProgramName:
        {
            // Three commands share this header, which holds an untyped object pointer. The id is
            // the only sign of its type, so a new kind of object needs its own id and its own cast
            // below.
            const ClientObjectName header = ReadRecordCopy<ClientObjectName>(stream, true);
            const char* name = header.length != 0 ? ReadText(stream, header.length) : nullptr;
            void* object = const_cast<void*>(header.object);
            // Surfaces are the one kind translated here: the header holds the client's record, and
            // the device must be given the real surface behind it. Buffers and programs are passed
            // on as recorded.
            if (id == kGfxCmd_SetRenderSurfaceName)
                device.SetRenderSurfaceName(RealSurface(static_cast<RenderSurfaceBase*>(object)), name);
            else if (id == kGfxCmd_SetBufferName)
                device.SetBufferName(static_cast<GfxBuffer*>(object), name);
            else
                device.SetGpuProgramName(static_cast<GpuProgram*>(object), name);
            break;
        }
        default: return false;
    }
    return true;
}
