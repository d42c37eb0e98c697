/*
 * Copies buffer and texture contents from the GPU into CPU memory without stalling the caller. A
 * native request owns the destination memory and the device's readback data, and sits in a global
 * list from Init until Reset. For scripts, a manager wraps such requests in pooled records that
 * travel from the active ring to the completed ring and then to a free list. Its Update drives
 * that path: it releases what completed last time, polls the active records, then calls the
 * completion delegates. Arguments are validated before a record is taken, and a validated size of
 * 0 stands for failure throughout.
 */
#include "Runtime/Graphics/AsyncGPUReadback.h"

#include <algorithm>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/CopyTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // Init and Reset must use the same bound: 64 bytes live in m_Inline, 65 are allocated by the
    // one and freed by the other.
    constexpr uint64_t kInlineCapacity = 64;

    // Head of the doubly linked list of initialized requests, newest first. The links are inside
    // the requests, so a request has to be Reset before its memory goes away.
    AsyncReadbackRequest* s_FirstRequest = nullptr;
    AsyncGPUReadbackManaged* s_Manager = nullptr;
    AsyncGPUReadbackCompletionCall s_CompletionCall = nullptr;

    // The depth a readback may cover at the mip: volume textures shrink, layered ones do not.
    int ReadbackSourceDepth(const Texture& texture, int mip)
    {
        // A volume with 16 layers has 4 at mip 2 and never less than 1; an array with 16 layers
        // still has 16 there.
        const int layers = texture.GetLayerCount();
        return texture.GetDimension() == kTexDim3D ? std::max(1, layers >> mip) : layers;
    }

    bool CheckReadbackFormat(GraphicsFormat format, bool source)
    {
        const char* side = source ? "source" : "destination";
        if (IsCompressedFormat(format))
        {
            LUDEX_LOG_ERROR(
                "AsyncGPUReadback - The %s format %s (%d) is a compressed format which is not supported "
                "by async read back",
                side, GetFormatString(format).c_str(), int(format));
            return false;
        }
        return true;
    }

    bool CheckReadbackSet(GraphicsFormat format, bool source)
    {
        if (IsUncompressedTextureFormat(TextureFormat(GetTextureFormat(format))))
            return true;
        LUDEX_LOG_ERROR("AsyncGPUReadback - %s (%d) graphics format is not supported as %s for async read back",
            GetFormatString(format).c_str(), int(format), source ? "source" : "destination");
        return false;
    }

    // Runs before a script domain unloads, so that no record keeps a handle to a delegate of that
    // domain.
    void ReleaseAllReadbacks()
    {
        if (s_Manager != nullptr)
            s_Manager->ReleaseAll();
    }

    void CreateReadbackManager(void*)
    {
        AsyncGPUReadbackManaged::Create();
    }

    void DestroyReadbackManager(void*)
    {
        AsyncGPUReadbackManaged::Destroy();
    }

    RegisterRuntimeInitializeAndCleanup s_ReadbackManagerRegistration(CreateReadbackManager, DestroyReadbackManager);
}

// Returns the byte size of the region in the destination format, or 0 after logging one error. The
// checks run in an order that lets later ones rely on earlier ones: the texture is not null before
// it is asked anything, and the mip is in range before it is used as a shift.
uint64_t ValidateTextureReadback(const Texture* texture, int mipIndex, int x, int width, int y, int height, int z,
    int depth, GraphicsFormat destinationFormat)
{
    if (texture == nullptr)
    {
        LUDEX_LOG_ERROR("AsyncGPUReadback - Texture is NULL");
        return 0;
    }
    if (texture->GetTextureID() == 0)
    {
        LUDEX_LOG_ERROR("AsyncGPUReadback - TextureID is invalid");
        return 0;
    }
    const GraphicsFormat sourceFormat = GetTextureGraphicsFormat(texture);
    // The compressed check comes first for both formats, so a compressed format gets its own
    // message instead of the general one.
    if (!CheckReadbackFormat(sourceFormat, true) || !CheckReadbackFormat(destinationFormat, false) ||
        !CheckReadbackSet(sourceFormat, true) || !CheckReadbackSet(destinationFormat, false))
        return 0;
    if (mipIndex < 0 || mipIndex >= texture->GetMipmapCount())
    {
        LUDEX_LOG_ERROR("AsyncGPUReadback - Invalid mipIndex: %u", uint32_t(mipIndex));
        return 0;
    }
    // Needed apart from the bounds check below, which an empty region would pass: 0 + 0 is not
    // greater than w.
    if (width == 0 || height == 0 || depth == 0)
    {
        LUDEX_LOG_ERROR("AsyncGPUReadback - width, height and depth cannot be 0");
        return 0;
    }
    // A width of 256 is 32 at mip 3. The lower bound of 1 covers non-square textures, where the
    // short side reaches 0 by shifting before the long one does.
    const uint32_t w = uint32_t(std::max(1, texture->GetGLWidth() >> mipIndex));
    const uint32_t h = uint32_t(std::max(1, texture->GetGLHeight() >> mipIndex));
    const uint32_t d = uint32_t(ReadbackSourceDepth(*texture, mipIndex));
    // Negative arguments read as the large unsigned values they print as, so they fail here.
    const uint32_t ux = uint32_t(x), uy = uint32_t(y), uz = uint32_t(z);
    const uint32_t uw = uint32_t(width), uh = uint32_t(height), ud = uint32_t(depth);
    // The sums are made in 64 bits so they cannot wrap. An x of -1 reads as 4294967295, and with a
    // width of 1 the sum is 4294967296, which fails; in 32 bits it would be 0 and pass.
    if (uint64_t(ux) + uw > w || uint64_t(uy) + uh > h || uint64_t(uz) + ud > d)
    {
        LUDEX_LOG_ERROR(
            "AsyncGPUReadback - Out of bounds arguments - src offset:(%u,%u,%u) dst dim:(%u,%u,%u) src "
            "dim:(%u,%u,%u)",
            ux, uy, uz, uw, uh, ud, w, h, d);
        return 0;
    }
    return ComputeTextureSizeSlices(width, height, depth, destinationFormat);
}

// ---- native request

AsyncReadbackRequest* AsyncReadbackRequest::GetFirst()
{
    return s_FirstRequest;
}

// Makes the request ready for one readback of up to size bytes and puts it at the front of the
// list. The Reset at the start lets a used request be initialized again; if its last readback is
// still pending, that waits for it.
void AsyncReadbackRequest::Init(uint64_t size, bool background)
{
    Reset();
    m_Capacity = size;
    m_Desc = {};
    m_Label = background ? kMemTempBackgroundJobAlloc : kMemDefault;
    // For small sizes m_Data points into the request itself, so an initialized request must stay
    // at its address. m_Label is set first because the allocation uses it, and Reset frees with
    // the same label.
    m_Data = size <= kInlineCapacity ? m_Inline : static_cast<uint8_t*>(LUDEX_MALLOC_ALIGNED(m_Label, size, 16));
    m_DeviceData = GetGfxDevice().CreateAsyncReadbackData();
    m_Previous = nullptr;
    m_Next = s_FirstRequest;
    if (s_FirstRequest != nullptr)
        s_FirstRequest->m_Previous = this;
    s_FirstRequest = this;
}

namespace
{
    // The device data is null before Init and after Reset, so this catches a request used outside
    // that span.
    bool HasDeviceData(const GfxAsyncReadbackData* data)
    {
        if (data == nullptr)
            LUDEX_LOG_ERROR("AsyncGPUReadback - Buffer has been disposed");
        return data != nullptr;
    }

    bool FitsCapacity(uint64_t size, uint64_t capacity)
    {
        if (capacity < size)
            LUDEX_LOG_ERROR("AsyncGPUReadback - Not enough space in the destination buffer: %u/%u", uint32_t(size),
                uint32_t(capacity));
        return capacity >= size;
    }
}

// Returns size as the byte count, or 0 after logging an error. The range may end exactly at the
// buffer's end: of 256 bytes, size 64 at offset 192 passes and offset 193 fails.
uint64_t ValidateBufferReadback(const ComputeBuffer* buffer, int size, int offset)
{
    if (buffer == nullptr)
    {
        LUDEX_LOG_ERROR("AsyncGPUReadback - ComputeBuffer is NULL");
        return 0;
    }
    if (buffer->GetGPUBuffer() == nullptr || buffer->GetBufferID() == 0)
    {
        LUDEX_LOG_ERROR("AsyncGPUReadback - ComputeBufferID is invalid");
        return 0;
    }
    const uint64_t length = buffer->GetCount() * buffer->GetStride();
    // The signs are tested before the casts, which would turn negative values into huge ones.
    if (size <= 0 || offset < 0 || length < uint64_t(size) + uint64_t(offset))
    {
        LUDEX_LOG_ERROR("AsyncGPUReadback - Out of bounds arguments - src offset:%u dst size:%u src size:%u",
            uint32_t(offset), uint32_t(size), uint32_t(length));
        return 0;
    }
    return uint64_t(size);
}

// Needs a prior Init with enough capacity. A failed check returns before anything reaches the
// device and leaves m_Desc empty.
int32_t AsyncReadbackRequest::RequestBuffer(ComputeBuffer* buffer, int size, int offset)
{
    m_Desc = {};
    const uint64_t bytes = ValidateBufferReadback(buffer, size, offset);
    if (bytes == 0 || !HasDeviceData(m_DeviceData) || !FitsCapacity(bytes, m_Capacity))
        return kAsyncReadbackInvalid;
    // x is the byte offset and width the size; one row, one slice.
    AsyncReadbackDesc desc = {buffer->GetBufferID(), m_Data, 0, kAsyncReadbackSourceBuffer, uint32_t(offset), 0, 0,
        uint32_t(bytes), 1, 1, 0, 0};
    const uint64_t length = buffer->GetCount() * buffer->GetStride();
    // The length is clamped because a plain cast would turn 4294967296 into 0. Clamping loses no
    // usable range: two positive ints add up to at most 4294967294.
    if (!ValidateReadbackDesc(desc, uint32_t(std::min<uint64_t>(length, UINT32_MAX)), 1, 1, 1))
        return kAsyncReadbackInvalid;
    return Submit(desc, bytes);
}

// The device is given the member copy of the description, not the caller's local, which ends with
// the call.
int32_t AsyncReadbackRequest::Submit(const AsyncReadbackDesc& desc, uint64_t layerDataSize)
{
    m_Desc = desc;
    m_LayerDataSize = layerDataSize;
    GetGfxDevice().SubmitAsyncReadback(m_DeviceData, m_Desc);
    return m_DeviceData->status;
}

int32_t AsyncReadbackRequest::RequestTexture(Texture* texture, int mipIndex, int x, int width, int y, int height, int z,
    int depth, GraphicsFormat destinationFormat)
{
    m_Desc = {};
    const uint64_t size = ValidateTextureReadback(texture, mipIndex, x, width, y, height, z, depth, destinationFormat);
    if (size == 0)
        return kAsyncReadbackInvalid;
    if (!HasDeviceData(m_DeviceData))
        return kAsyncReadbackInvalid;
    const int dimension = texture->GetDimension();
    // Must stay ahead of the sourceKind computation below, which subtracts 1 from the dimension
    // and so depends on it lying in this range.
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
    {
        LUDEX_LOG_ERROR("AsyncGPUReadback - Invalid texture dimension: %d", dimension);
        return kAsyncReadbackInvalid;
    }
    if (!FitsCapacity(size, m_Capacity))
        return kAsyncReadbackInvalid;
    AsyncReadbackDesc desc = {};
    desc.sourceID = texture->GetTextureID();
    desc.destination = m_Data;
    desc.destinationFormat = destinationFormat;
    desc.sourceKind = uint32_t(dimension - 1);
    desc.x = uint32_t(x);
    desc.y = uint32_t(y);
    desc.z = uint32_t(z);
    desc.width = uint32_t(width);
    desc.height = uint32_t(height);
    desc.depth = uint32_t(depth);
    desc.mipIndex = uint32_t(mipIndex);
    // Takes the sizes of mip 0 and the mip count; the mip itself travels in desc, whose offsets
    // and sizes are in that mip's texels.
    if (!ValidateReadbackDesc(desc, uint32_t(texture->GetGLWidth()), uint32_t(texture->GetGLHeight()),
            uint32_t(texture->GetLayerCount()), uint32_t(texture->GetMipmapCount())))
        return kAsyncReadbackInvalid;
    // Bytes per slice: 1024 bytes over 4 slices give 256. The depth cannot be 0 here, since
    // validation has refused that.
    return Submit(desc, size / uint64_t(depth));
}

int32_t AsyncReadbackRequest::RequestTextureMip(Texture* texture, int mipIndex)
{
    // Goes through the common path so that the null texture is logged in one place; the 1s are
    // mere fillers that are not reached.
    if (texture == nullptr)
        return RequestTexture(nullptr, mipIndex, 0, 1, 0, 1, 0, 1, 0);
    // Clamped just for the shifts, since shifting by a negative count is undefined. The unclamped
    // mipIndex is passed on, so validation still refuses it.
    const int mip = std::max(mipIndex, 0);
    const int width = std::max(1, texture->GetGLWidth() >> mip);
    const int height = std::max(1, texture->GetGLHeight() >> mip);
    const int depth = ReadbackSourceDepth(*texture, mip);
    return RequestTexture(texture, mipIndex, 0, width, 0, height, 0, depth, GetTextureGraphicsFormat(texture));
}

// Asks the device only while the status is pending; once it has settled, further calls return it
// unchanged. Without device data the answer is kAsyncReadbackInvalid.
int32_t AsyncReadbackRequest::Update(bool wait)
{
    if (m_DeviceData == nullptr)
        return kAsyncReadbackInvalid;
    if (m_DeviceData->status == kAsyncReadbackPending)
        GetGfxDevice().UpdateAsyncReadback(m_DeviceData, wait);
    return m_DeviceData->status;
}

int32_t AsyncReadbackRequest::GetStatus() const
{
    return m_DeviceData != nullptr ? m_DeviceData->status : int32_t(kAsyncReadbackInvalid);
}

// Returns the request to its state before Init; calling it twice is harmless, since the second
// call finds nothing to release or unlink.
void AsyncReadbackRequest::Reset()
{
    if (m_DeviceData != nullptr)
    {
        GfxDevice& device = GetGfxDevice();
        // A pending readback still has m_Data as its destination, so it is waited for before the
        // device data and the memory are released.
        if (m_DeviceData->status == kAsyncReadbackPending)
            device.UpdateAsyncReadback(m_DeviceData, true);
        device.DeleteAsyncReadbackData(m_DeviceData);
        m_DeviceData = nullptr;
    }
    if (m_Capacity > kInlineCapacity && m_Data != nullptr)
        LUDEX_FREE(m_Label, m_Data);
    // The first request in the list has no previous one, so it is recognized by the head pointer.
    // Without this test, resetting an unlinked request would set the head to null and lose the
    // whole list.
    const bool linked = s_FirstRequest == this || m_Previous != nullptr;
    if (linked)
    {
        if (m_Previous != nullptr)
            m_Previous->m_Next = m_Next;
        else
            s_FirstRequest = m_Next;
        if (m_Next != nullptr)
            m_Next->m_Previous = m_Previous;
    }
    m_Next = m_Previous = nullptr;
    m_Desc = {};
    m_Data = nullptr;
    m_Label = kMemDefault;
    m_LayerDataSize = m_Capacity = 0;
}

// ---- requests made for scripts

AsyncGPUReadbackManaged* GetAsyncGPUReadbackManaged()
{
    return s_Manager;
}

// Returns the former call so that a caller can put it back later.
AsyncGPUReadbackCompletionCall SetAsyncGPUReadbackCompletionCall(AsyncGPUReadbackCompletionCall call)
{
    const AsyncGPUReadbackCompletionCall previous = s_CompletionCall;
    s_CompletionCall = call;
    return previous;
}

void CallAsyncGPUReadbackCompletion(ScriptingObjectPtr managedDelegate, const AsyncGPUReadbackRequest& request)
{
    if (s_CompletionCall != nullptr && managedDelegate != nullptr)
        s_CompletionCall(managedDelegate, request);
}

AsyncGPUReadbackManaged::AsyncGPUReadbackManaged() = default;

AsyncGPUReadbackManaged::~AsyncGPUReadbackManaged()
{
    // Moves the records of both rings to the free list, which the loop below then deletes.
    ReleaseAll();
    while (m_Free != nullptr)
    {
        AsyncGPUReadbackRecord* record = m_Free;
        m_Free = record->next;
        LUDEX_DELETE(record, kMemDefault);
    }
}

// Does nothing if a manager exists, so the unload callback is registered once per manager.
void AsyncGPUReadbackManaged::Create()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = LUDEX_NEW(AsyncGPUReadbackManaged, kMemDefault)();
    GlobalCallbacks::Get().beforeDomainUnload.Register(&ReleaseAllReadbacks);
}

void AsyncGPUReadbackManaged::Destroy()
{
    if (s_Manager == nullptr)
        return;
    GlobalCallbacks::Get().beforeDomainUnload.Unregister(&ReleaseAllReadbacks);
    AsyncGPUReadbackManaged* manager = s_Manager;
    // Cleared before the deletion, so GetAsyncGPUReadbackManaged gives null while the destructor
    // waits for pending readbacks.
    s_Manager = nullptr;
    LUDEX_DELETE(manager, kMemDefault);
}

// A record in a ring has a non-null next, because the last one points back to the head; null
// therefore means it is in no ring. Records on the free list also use next but have no previous,
// so they must not be passed here.
void AsyncGPUReadbackManaged::Unlink(AsyncGPUReadbackRecord* record)
{
    if (record->next == nullptr)
        return;
    record->previous->next = record->next;
    record->next->previous = record->previous;
    record->next = record->previous = nullptr;
}

// Puts the record at the tail, taking it out of its present ring first. The head is part of the
// circle, so an empty ring, whose head points to itself, needs no special case.
void AsyncGPUReadbackManaged::Append(Ring& ring, AsyncGPUReadbackRecord* record)
{
    Unlink(record);
    record->previous = ring.head.previous;
    record->next = &ring.head;
    ring.head.previous->next = record;
    ring.head.previous = record;
}

int AsyncGPUReadbackManaged::Count(const Ring& ring)
{
    int count = 0;
    for (const AsyncGPUReadbackRecord* r = ring.head.next; r != &ring.head; r = r->next)
        ++count;
    return count;
}

AsyncGPUReadbackRecord* AsyncGPUReadbackManaged::TakeRecord()
{
    if (m_Free == nullptr)
        return LUDEX_NEW(AsyncGPUReadbackRecord, kMemDefault)();
    AsyncGPUReadbackRecord* record = m_Free;
    m_Free = record->next;
    // Clears the free-list link; otherwise the Unlink in Append would take the record for a ring
    // member and follow its null previous.
    record->next = record->previous = nullptr;
    return record;
}

AsyncGPUReadbackRequest AsyncGPUReadbackManaged::RequestBuffer(ComputeBuffer* buffer, int size, int offset)
{
    // Validated here to learn the size that Init needs, and so that a bad request takes no record
    // and yields the empty handle.
    const uint64_t bytes = ValidateBufferReadback(buffer, size, offset);
    if (bytes == 0)
        return {nullptr, 0};
    AsyncGPUReadbackRecord* record = TakeRecord();
    record->request.Init(bytes, true);
    record->request.RequestBuffer(buffer, size, offset);
    // The record joins the active ring whatever status the submission returned; the next Update
    // moves it on if it is not pending.
    Append(m_Active, record);
    return {record, record->version};
}

AsyncGPUReadbackRequest AsyncGPUReadbackManaged::RequestTexture(Texture* texture, int mipIndex, int x, int width, int y,
    int height, int z, int depth, GraphicsFormat destinationFormat)
{
    const uint64_t size = ValidateTextureReadback(texture, mipIndex, x, width, y, height, z, depth, destinationFormat);
    if (size == 0)
        return {nullptr, 0};
    AsyncGPUReadbackRecord* record = TakeRecord();
    record->request.Init(size, true);
    record->request.RequestTexture(texture, mipIndex, x, width, y, height, z, depth, destinationFormat);
    Append(m_Active, record);
    return {record, record->version};
}

// Replaces any earlier delegate, and null just removes it. While the readback is pending the
// delegate is stored; otherwise it is called before this method returns and not stored, so
// CallCompletion will not call it a second time.
void AsyncGPUReadbackManaged::SetCallback(AsyncGPUReadbackRecord* record, ScriptingObjectPtr managedDelegate)
{
    if (record == nullptr)
        return;
    record->callback.Release();
    if (managedDelegate == nullptr)
        return;
    if (record->request.GetStatus() == kAsyncReadbackPending)
    {
        // A strong handle keeps the delegate from being collected while nothing else may refer to
        // it.
        record->callback.Acquire(managedDelegate, GCHANDLE_STRONG);
        return;
    }
    if (s_CompletionCall != nullptr)
        s_CompletionCall(managedDelegate, {record, record->version});
}

void AsyncGPUReadbackManaged::CallCompletion(AsyncGPUReadbackRecord* record)
{
    if (record->callback.HasTarget())
    {
        ScriptingObjectPtr target = record->callback.Resolve();
        if (target != nullptr && s_CompletionCall != nullptr)
            s_CompletionCall(target, {record, record->version});
    }
    record->callback.Release();
}

// Meant to run once per frame. A result that arrives in one Update stays readable until the next
// one starts, which is when its record is released.
void AsyncGPUReadbackManaged::Update()
{
    while (m_Completed.head.next != &m_Completed.head)
        Release(m_Completed.head.next);
    for (AsyncGPUReadbackRecord* record = m_Active.head.next; record != &m_Active.head;)
    {
        // Fetched beforehand because Append rewrites record->next to point into the completed
        // ring.
        AsyncGPUReadbackRecord* next = record->next;
        // Failed readbacks move on as well, so their delegates are called too and have to look at
        // the status.
        if (record->request.Update(false) != kAsyncReadbackPending)
            Append(m_Completed, record);
        record = next;
    }
    // A delegate may make new requests; they join the active list and are polled next frame.
    for (AsyncGPUReadbackRecord* record = m_Completed.head.next; record != &m_Completed.head; record = record->next)
        CallCompletion(record);
}

// Takes a record out of use and onto the free list, waiting first if its readback is pending. The
// delegate is dropped without being called.
void AsyncGPUReadbackManaged::Release(AsyncGPUReadbackRecord* record)
{
    record->request.Reset();
    // Makes old handles recognizable: one given out with version 3 no longer matches once the
    // record is at 4, even after reuse.
    ++record->version;
    record->callback.Release();
    // Has to come before next is reused for the free list, since Unlink needs the ring links
    // intact.
    Unlink(record);
    record->next = m_Free;
    m_Free = record;
}

void AsyncGPUReadbackManaged::ReleaseAll()
{
    // Starts again from the head each time because Release unlinks the record it is given.
    while (m_Active.head.next != &m_Active.head)
        Release(m_Active.head.next);
    while (m_Completed.head.next != &m_Completed.head)
        Release(m_Completed.head.next);
}
