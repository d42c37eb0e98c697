// Asynchronous loading of mesh vertex data kept in a resource file: the mesh fills a pooled command
// with the stored and device layouts and its upload index bytes, the upload manager reads the
// bytes on its read thread, a job swaps bytes stored in the other byte order and converts them
// when the layouts differ, and the upload callback creates and fills the GPU buffers on the device
// thread within the time slice. The mesh then waits for the command, takes the buffers and
// releases it.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxBuffer;
class GfxDevice;
struct AsyncUploadData;

struct MeshAsyncUploadCommand : AtomicNode
{
    enum State : int32_t
    {
        kPending = 0,
        kDone = 1,
        kFailed = 2,
        // The mesh let go before the buffers were made (it gave up waiting or went away): the
        // pipeline makes none, or deletes those it made.
        kAbandoned = 3,
    };

    MeshAsyncUploadCommand();
    MeshAsyncUploadCommand(const MeshAsyncUploadCommand&) = delete;
    MeshAsyncUploadCommand& operator=(const MeshAsyncUploadCommand&) = delete;

    uint32_t fileOffset = 0;
    uint32_t byteSize = 0;
    core::string path;
    VertexData storedLayout;  // as serialized, without data
    VertexData deviceLayout;  // what the buffers hold, without data
    uint32_t indexStride = 2;
    uint32_t indexCount = 0;
    uint32_t dynamicUsage = 0;
    uint32_t uploadOption = 0;
    core::string meshName;       // names the buffers
    int32_t meshInstanceID = 0;  // for messages
    GfxBuffer* vertexBuffers[kVertexStreamCount] = {};
    GfxBuffer* indexBuffer = nullptr;
    bool needsConversion = false;
    // The stored bytes are in the other byte order: the preparation job swaps them in place, per
    // channel format of the stored layout, before any conversion.
    bool swapBytes = false;
    uint8_t* readData = nullptr;
    uint8_t* finalData = nullptr;
    std::atomic<int32_t> state{kPending};
    AsyncUploadHandle upload;
    std::atomic<int32_t> referenceCount{0};
    // The index bytes the buffer receives, in the mesh's index format (triangle-list copies of
    // strips and quads after the sub-meshes' own): the command's own copy, so the pipeline never
    // reads the mesh. Freed after the upload.
    dynamic_array<uint8_t> indexData;
    // Set by a mesh whose usage flags ask for collision meshes: the pipeline keeps a copy of the
    // vertex bytes in the device layout (`vertexBytes`), which the mesh cooks from once it takes the
    // buffers (the physics kit's cooking parameters are process-wide, so cooking stays on the main
    // thread).
    bool keepVertexBytes = false;
    dynamic_array<uint8_t> vertexBytes;

    // A command from the free list (or a new one), cleared, with one reference for the caller.
    static MeshAsyncUploadCommand* Acquire();
    // Queues the read. False, with a message and the command untouched, when the stored range is
    // not exactly what the stored layout reads or the sizes do not fit the upload manager.
    static bool Schedule(MeshAsyncUploadCommand* command);
    // Done or failed; pending only when a bounded wait gave up (logged).
    static State WaitForCompletion(MeshAsyncUploadCommand* command);
    // Drops one reference; the last one returns the command to the free list.
    static void Release(MeshAsyncUploadCommand* command);
    // Pending to abandoned; false when the command had finished already.
    static bool Abandon(MeshAsyncUploadCommand* command);

    // The manager's callbacks.
    static JobFence ProcessCallback(int readSucceeded, const AsyncUploadData* data);
    static int32_t UploadCallback(GfxDevice* device, const AsyncUploadData* data);
    static void PreparationJob(void* command);

    // How long WaitForCompletion waits for data that is not coming (10 s by default).
    static void SetWaitLimit(int milliseconds);
    // Commands allocated so far (32 at start-up).
    static int GetAllocatedCount();
};
