// Asynchronous GPU readback: copies a region of a texture mip, or a byte range of a compute buffer,
// from GPU memory into a request's own CPU buffer without stalling the frame. AsyncReadbackRequest is the native request (validation,
// destination, device record, polling); AsyncGPUReadbackManaged owns the requests made for scripts,
// polls them once a frame and calls their completion delegates. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/AsyncReadbackDesc.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

struct GfxAsyncReadbackData;
class ComputeBuffer;
class Texture;

// Status of a request: 0 done (the data is valid), 1 pending, anything else failed; INT_MAX when the
// request has no device record or was refused.
enum AsyncReadbackStatus : int32_t
{
    kAsyncReadbackDone = 0,
    kAsyncReadbackPending = 1,
    kAsyncReadbackInvalid = 0x7FFFFFFF,
};

// The bytes of a buffer range (size bytes from offset), or 0 with the refusal logged.
uint64_t ValidateBufferReadback(const ComputeBuffer* buffer, int size, int offset);
// Bytes of the region in the destination format, or 0 with the refusal logged.
uint64_t ValidateTextureReadback(const Texture* texture, int mipIndex, int x, int width, int y, int height, int z,
    int depth, GraphicsFormat destinationFormat);

struct AsyncReadbackRequest
{
    AsyncReadbackRequest() = default;
    ~AsyncReadbackRequest() { Reset(); }
    AsyncReadbackRequest(const AsyncReadbackRequest&) = delete;
    AsyncReadbackRequest& operator=(const AsyncReadbackRequest&) = delete;

    // Makes the request ready for `size` bytes: the destination (inline up to 64 bytes) and the
    // device record; background chooses the TempBackgroundJobAlloc label over Default.
    void Init(uint64_t size, bool background);
    int32_t RequestBuffer(ComputeBuffer* buffer, int size, int offset);
    int32_t RequestTexture(Texture* texture, int mipIndex, int x, int width, int y, int height, int z, int depth,
        GraphicsFormat destinationFormat);
    // The whole mip in the texture's own format.
    int32_t RequestTextureMip(Texture* texture, int mipIndex);
    // Polls the device while pending (waiting when asked) and answers the status.
    int32_t Update(bool wait);
    int32_t GetStatus() const;
    // Waits for a pending device request, then frees everything and leaves the list of requests.
    void Reset();

    const uint8_t* GetData() const { return m_Data; }
    uint64_t GetCapacity() const { return m_Capacity; }
    uint64_t GetLayerDataSize() const { return m_LayerDataSize; }
    const AsyncReadbackDesc& GetDesc() const { return m_Desc; }
    bool UsesInlineBuffer() const { return m_Data == m_Inline; }

    // Every initialised request, newest first.
    static AsyncReadbackRequest* GetFirst();
    AsyncReadbackRequest* GetNext() const { return m_Next; }

private:
    // Keeps the checked description and hands it to the device; answers the status.
    int32_t Submit(const AsyncReadbackDesc& desc, uint64_t layerDataSize);

    AsyncReadbackRequest* m_Next = nullptr;
    AsyncReadbackRequest* m_Previous = nullptr;
    GfxAsyncReadbackData* m_DeviceData = nullptr;
    AsyncReadbackDesc m_Desc = {};
    uint8_t* m_Data = nullptr;
    MemLabelId m_Label = kMemDefault;
    uint64_t m_LayerDataSize = 0;
    uint64_t m_Capacity = 0;
    alignas(16) uint8_t m_Inline[64] = {};
};

class AsyncGPUReadbackManaged;

// A request made for a script; pooled and recycled by the manager.
struct AsyncGPUReadbackRecord
{
    AsyncGPUReadbackRecord* next = nullptr;
    AsyncGPUReadbackRecord* previous = nullptr;
    AsyncReadbackRequest request;
    ScriptingGCHandle callback;
    uint32_t version = 0;
};

// The value scripts get: names a live request only while the versions are equal.
struct AsyncGPUReadbackRequest
{
    AsyncGPUReadbackRecord* record;
    uint32_t version;

    bool IsValid() const { return record != nullptr && record->version == version; }
    // The request while the value names it, else null.
    const AsyncReadbackRequest* Get() const { return IsValid() ? &record->request : nullptr; }
};

class AsyncGPUReadbackManaged
{
public:
    AsyncGPUReadbackManaged();
    ~AsyncGPUReadbackManaged();
    AsyncGPUReadbackManaged(const AsyncGPUReadbackManaged&) = delete;
    AsyncGPUReadbackManaged& operator=(const AsyncGPUReadbackManaged&) = delete;

    // Allocates the manager and installs its frame step and its before-domain-unload release.
    static void Create();
    static void Destroy();

    // {null, 0} when the request is refused (nothing is created).
    AsyncGPUReadbackRequest RequestBuffer(ComputeBuffer* buffer, int size, int offset);
    AsyncGPUReadbackRequest RequestTexture(Texture* texture, int mipIndex, int x, int width, int y, int height, int z,
        int depth, GraphicsFormat destinationFormat);
    // Keeps the delegate while the request is pending, or calls it at once; null forgets it.
    void SetCallback(AsyncGPUReadbackRecord* record, ScriptingObjectPtr managedDelegate);
    // The frame step: releases the previous frame's completed requests, polls the active ones and
    // calls the delegates of those that finished.
    void Update();
    void ReleaseAll();

    int GetActiveCount() const { return Count(m_Active); }
    int GetCompletedCount() const { return Count(m_Completed); }

private:
    struct Ring
    {
        AsyncGPUReadbackRecord head;
        Ring() { head.next = head.previous = &head; }
    };
    static void Unlink(AsyncGPUReadbackRecord* record);
    static void Append(Ring& ring, AsyncGPUReadbackRecord* record);
    static int Count(const Ring& ring);
    AsyncGPUReadbackRecord* TakeRecord();
    void Release(AsyncGPUReadbackRecord* record);
    void CallCompletion(AsyncGPUReadbackRecord* record);

    Ring m_Active;
    Ring m_Completed;
    AsyncGPUReadbackRecord* m_Free = nullptr;
};

// The manager; null before Create and after Destroy.
AsyncGPUReadbackManaged* GetAsyncGPUReadbackManaged();

// Calls a completion delegate with the request value (the scripting layer installs the call that
// invokes the delegate's "Invoke" and logs its exception); answers the previous one.
typedef void (
    *AsyncGPUReadbackCompletionCall)(ScriptingObjectPtr managedDelegate, const AsyncGPUReadbackRequest& request);
AsyncGPUReadbackCompletionCall SetAsyncGPUReadbackCompletionCall(AsyncGPUReadbackCompletionCall call);
// Calls the delegate through the installed call (nothing without one or without a delegate).
void CallAsyncGPUReadbackCompletion(ScriptingObjectPtr managedDelegate, const AsyncGPUReadbackRequest& request);
