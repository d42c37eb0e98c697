// The render thread's texture uploads, native textures and texture copies.
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

#include <array>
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

// Decodes the six upload commands in one place: a block of words whose length depends on the id,
// one word telling whether pixels follow, and then the pixels. The words are then given their
// meaning per command in the switch.
void GfxDeviceWorker::RunUpload(uint32_t id, ThreadedStreamBuffer& stream)
{
    // Words as the client writes them: the 64-bit sizes in two halves, the upload flags last, then
    // whether pixels follow.
    int wordCount = 9;
    if (id == kGfxCmd_UploadTextureSubData2D)
        wordCount = 10;
    else if (id == kGfxCmd_UploadTextureCubeArray)
        wordCount = 8;
    // Starts as zeros, so a record that cannot be read gives zero sizes and flags instead of stray
    // values. Ten words fit the longest record.
    uint32_t w[10] = {};
    if (const void* words = ReadRecord(stream, 4 * static_cast<size_t>(wordCount), false))
        std::memcpy(w, words, 4 * static_cast<size_t>(wordCount));
    const bool hasData = ReadU32(stream) != 0;
    // The flags are always the last word: w[8] for most uploads, w[9] for sub-data and w[7] for
    // cube arrays.
    const uint32_t flags = w[wordCount - 1];
    // Joins two words with the low half first, so the words 1 and 1 give 4294967297. The shift is
    // done in 64 bits, as shifting the 32-bit word itself by 32 would be undefined.
    const auto size64 = [&](int low) {
        return static_cast<size_t>(w[low] | (static_cast<uint64_t>(w[low + 1]) << 32));
    };
    const auto i32 = [&](int index) { return static_cast<int>(w[index]); };
    // A 2D upload has another integer in w[1], which moves its size to words 2 and 3. The other
    // commands keep it in words 1 and 2.
    size_t dataSize = size64(id == kGfxCmd_UploadTexture2D ? 2 : 1);
    // For arrays the recorded size covers one slice or face. With 1024 bytes, a count of 4 in a 2D
    // array reads 4096, and a count of 2 in a cube array reads 12288, as each has six faces. A
    // count of zero or less gives 0, where a cast negative would become huge. The device still
    // gets the unmultiplied size.
    if (id == kGfxCmd_UploadTexture2DArray)
        dataSize = i32(5) > 0 ? dataSize * static_cast<size_t>(i32(5)) : 0;
    else if (id == kGfxCmd_UploadTextureCubeArray)
        dataSize = i32(4) > 0 ? dataSize * static_cast<size_t>(i32(4)) * 6 : 0;
    // Without pixels the device gets a null pointer but still the recorded sizes.
    const uint8_t* data = hasData
        ? static_cast<const uint8_t*>(ReadData(stream, dataSize, (flags & 1u) != 0))
        : nullptr;
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
        case kGfxCmd_UploadTexture2D:
            device.UploadTexture2D(w[0], i32(1), data, size64(2), i32(4), i32(5), i32(6), i32(7), flags);
            break;
        case kGfxCmd_UploadTextureSubData2D:
            device.UploadTextureSubData2D(w[0], data, size64(1), i32(3), i32(4), i32(5), i32(6), i32(7), i32(8), flags);
            break;
        case kGfxCmd_UploadTextureCube:
            device.UploadTextureCube(w[0], data, size64(1), size64(3), i32(5), i32(6), i32(7), flags);
            break;
        case kGfxCmd_UploadTexture3D:
            device.UploadTexture3D(w[0], data, size64(1), i32(3), i32(4), i32(5), i32(6), i32(7), flags);
            break;
        case kGfxCmd_UploadTexture2DArray:
            device.UploadTexture2DArray(w[0], data, size64(1), i32(3), i32(4), i32(5), i32(6), i32(7), flags);
            break;
        // The default stands for the cube array, so an id added to the caller's list without a
        // case here would be decoded with the wrong layout.
        default: device.UploadTextureCubeArray(w[0], data, size64(1), i32(3), i32(4), i32(5), i32(6), flags); break;
    }
    // The pixels must stay readable through the device call, so they are released only after the
    // switch.
    ReleaseData(stream);
}

// Uploads, native textures and copies.
bool GfxDeviceWorker::RunTextureCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    GfxDevice& device = *m_RealDevice;
    switch (id)
    {
        case kGfxCmd_UploadTexture2D:
        case kGfxCmd_UploadTextureSubData2D:
        case kGfxCmd_UploadTextureCube:
        case kGfxCmd_UploadTexture3D:
        case kGfxCmd_UploadTexture2DArray:
        case kGfxCmd_UploadTextureCubeArray: RunUpload(id, stream); break;
        case kGfxCmd_UploadAsyncTextureData:
        {
            // The handle and the settings are separate records, read in that order; the handle
            // gets its own statement to keep it so.
            const AsyncUploadHandle handle = ReadRecordCopy<AsyncUploadHandle>(stream, true);
            device.UploadAsyncTextureData(handle, ReadRecordCopy<AsyncUploadSettings>(stream));
            break;
        }
        case kGfxCmd_RegisterNativeTexture:
        {
            const ClientNativeTexture r = ReadRecordCopy<ClientNativeTexture>(stream, true);
            device.RegisterNativeTexture(r.textureID, r.nativeTexture, r.dimension);
            break;
        }
        case kGfxCmd_CreateSparseTexture:
        {
            const ClientSparseTexture r = ReadRecordCopy<ClientSparseTexture>(stream, true);
            const SparseTextureInfo info = device.CreateSparseTexture(static_cast<TextureID>(r.id), r.width, r.height,
                r.format, r.mipCount);
            // The result is written straight into memory named by the requesting side, which must
            // keep it alive until the reply. Signalling before the copy would let the waiting
            // thread read an unfilled result.
            std::memcpy(r.result, &info, sizeof(info));
            m_Reply.Signal();
            break;
        }
        case kGfxCmd_UploadSparseTextureTile:
        {
            const std::array<int32_t, 6> w = ReadRecordCopy<std::array<int32_t, 6>>(stream);
            const uint8_t* data = nullptr;
            // w[4] is the byte count of the tile. At zero or below no pixels are in the stream, so
            // none are read and ReleaseData is skipped as well, but the device is still called
            // with null data.
            if (w[4] > 0)
                data = static_cast<const uint8_t*>(ReadData(stream, static_cast<size_t>(w[4]), false));
            device.UploadSparseTextureTile(static_cast<TextureID>(w[0]), w[1], w[2], w[3], data, w[4], w[5]);
            if (w[4] > 0)
                ReleaseData(stream);
            break;
        }
        case kGfxCmd_CopyTexture:
        {
            // Read separately so that source and destination keep their recorded order.
            const uint32_t source = ReadU32(stream);
            device.CopyTexture(source, ReadU32(stream));
            break;
        }
        case kGfxCmd_CopyTextureElement:
        {
            // The record is 32 bytes, eight words, of which the first six are passed on. All of it
            // is consumed so that the next read starts after it. The words are used in place, so
            // nothing else may be read from the stream before the call.
            const int32_t* w = static_cast<const int32_t*>(ReadRecord(stream, 32, false));
            device.CopyTextureElement(static_cast<TextureID>(w[0]), w[1], w[2], static_cast<TextureID>(w[3]), w[4],
                w[5]);
            break;
        }
        case kGfxCmd_CopyTextureRegion:
        {
            // Here the record is 68 bytes, or 17 words, and the first twelve go to the device: the
            // source in w[0] to w[6], the destination from w[7] on.
            const int32_t* w = static_cast<const int32_t*>(ReadRecord(stream, 68, false));
            device.CopyTextureRegion(static_cast<TextureID>(w[0]), w[1], w[2], w[3], w[4], w[5], w[6],
                static_cast<TextureID>(w[7]), w[8], w[9], w[10], w[11]);
            break;
        }
        default: return false;
    }
    return true;
}
