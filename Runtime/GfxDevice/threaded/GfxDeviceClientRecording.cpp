// The client's plug-in events and markers, asynchronous readback, texture copies and display-list
// recording.
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/ComputeBindingsStream.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientDirect.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientRecords.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/threaded/ThreadedAsyncReadback.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Logging/LogAssert.h"

using namespace gfxstream;

namespace
{
    // Sizes of the records plug-in markers and custom texture updates carry.
    constexpr size_t kClientMarkerRecordSize = 32;
    // WriteRecord copies exactly this many bytes from an untyped pointer, so the caller's block
    // must be at least as long as the constant says; nothing at run time checks it.
    constexpr size_t kClientTextureUpdateRecordSize = 48;
}

// ---- plug-in events, markers, stereo targets

void GfxDeviceClient::InsertCustomMarkerCallback(GfxPluginEventCallback callback, int eventId, void* data,
    size_t dataSize)
{
    // The callback gets the caller's own pointer on this path, so no copy is needed and the size
    // is passed as 0, the same value that marks a bare pointer in the recorded form.
    if (!m_Serializing)
        return m_RealDevice->InsertCustomMarkerCallback(callback, eventId, data, 0);
    BeginCommand(kGfxCmd_InsertCustomMarkerCallback);
    WriteU64(*m_CurrentStream, reinterpret_cast<uintptr_t>(callback));
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(eventId));
    WriteU64(*m_CurrentStream, dataSize);
    // A size above 0 puts the bytes themselves in the stream, so the caller may reuse its memory
    // after the call. With size 0 only the address is recorded, and what it points at must stay
    // alive until the callback has run.
    if (dataSize > 0)
        WriteText(*m_CurrentStream, static_cast<const char*>(data), static_cast<uint32_t>(dataSize));
    else
        WritePointer(*m_CurrentStream, data);
    PublishCommands();
}

void GfxDeviceClient::InsertCustomMarker(GfxPluginEventCallback callback, void* data)
{
    if (!m_Serializing)
        return m_RealDevice->InsertCustomMarker(callback, data);
    BeginCommand(kGfxCmd_InsertCustomMarker);
    WriteU64(*m_CurrentStream, reinterpret_cast<uintptr_t>(callback));
    WriteRecord(*m_CurrentStream, data, kClientMarkerRecordSize, true);
    PublishCommands();
}

void GfxDeviceClient::IssuePluginCustomTextureUpdate(GfxPluginEventCallback callback, void* updateParams)
{
    if (!m_Serializing)
        return m_RealDevice->IssuePluginCustomTextureUpdate(callback, updateParams);
    BeginCommand(kGfxCmd_IssuePluginCustomTextureUpdate);
    WriteU64(*m_CurrentStream, reinterpret_cast<uintptr_t>(callback));
    WriteRecord(*m_CurrentStream, updateParams, kClientTextureUpdateRecordSize, true);
    PublishCommands();
}

// ---- device callbacks and device recovery

void GfxDeviceClient::InvokeDeviceCallback(GfxDeviceCallback callback)
{
    // Without serialization the callback runs once, with 1. Otherwise it runs here with 0 and its
    // address is recorded for the render thread, so a callback has to tell the two calls apart by
    // that argument.
    if (!m_Serializing)
        return callback(*this, 1);
    callback(*this, 0);
    BeginCommand(kGfxCmd_ExecuteDeviceCallback);
    WriteU64(*m_CurrentStream, 1);
    WriteU64(*m_CurrentStream, reinterpret_cast<uintptr_t>(callback));
    PublishCommands();
}

void GfxDeviceClient::ExecuteFrameCallbacks()
{
    if (m_FrameCallbacks.empty())
        return;
    // Phase 0 here, phase 1 where the real device runs: at once, or on the render thread.
    for (GfxDeviceFrameCallback callback : m_FrameCallbacks)
        callback(*this, 0);
    if (!m_Serializing)
    {
        // Phase 1 gets the real device, while phase 0 got the client. All phase 0 calls are
        // finished before the first phase 1 call.
        for (GfxDeviceFrameCallback callback : m_FrameCallbacks)
            callback(*m_RealDevice, 1);
        return;
    }
    BeginCommand(kGfxCmd_ExecuteFrameCallbacks);
    // The count comes first so that the reader knows how many addresses follow: two callbacks give
    // the three values 2, first, second. The list is not cleared, so the same callbacks run again
    // at the next call.
    WriteU64(*m_CurrentStream, m_FrameCallbacks.size());
    for (GfxDeviceFrameCallback callback : m_FrameCallbacks)
        WriteU64(*m_CurrentStream, reinterpret_cast<uintptr_t>(callback));
    PublishCommands();
}

bool GfxDeviceClient::HandleInvalidState()
{
    // A valid device returns here at once, with no maintenance and no change to the frame.
    if (IsValidState())
        return true;
    RunFrameMaintenance(*this);
    // The flag is read before EndFrame so that the method still knows afterwards whether it has a
    // frame to reopen.
    const bool inFrame = m_State.insideFrame;
    if (inFrame)
        EndFrame();
    // The real device's recovery is called from this thread, so the device is bound to it just for
    // that call. EndFrame above and BeginFrame below both stay outside the bound stretch.
    BindToCurrentThread();
    const bool recovered = m_RealDevice->HandleInvalidState();
    UnbindFromCurrentThread();
    // The frame is reopened only after a successful recovery. If recovery fails, a frame that was
    // open stays ended and the caller gets false.
    if (inFrame && recovered)
        BeginFrame();
    return recovered;
}

// ---- asynchronous readback

GfxAsyncReadbackData* GfxDeviceClient::CreateAsyncReadbackData()
{
    // The caller gets this proxy at once, even though the command that carries its address may not
    // have run yet. That is why the serialized paths of the readback methods pass the proxy itself
    // and do not read its real pointer.
    ThreadedAsyncReadbackData* data = LUDEX_NEW(ThreadedAsyncReadbackData, kMemGfxThread)();
    if (!m_Serializing)
    {
        data->real = m_RealDevice->CreateAsyncReadbackData();
        return data;
    }
    BeginCommand(kGfxCmd_CreateAsyncReadbackData);
    WritePointer(*m_CurrentStream, data);
    PublishCommands();
    return data;
}

void GfxDeviceClient::DeleteAsyncReadbackData(GfxAsyncReadbackData*& data)
{
    ThreadedAsyncReadbackData* proxy = static_cast<ThreadedAsyncReadbackData*>(data);
    // The caller's variable is cleared before anything else, so a second delete through the same
    // variable finds null and does nothing.
    data = nullptr;
    if (proxy == nullptr)
        return;
    if (!m_Serializing)
    {
        // The proxy can exist without a real object behind it; then only the proxy is freed.
        if (proxy->real != nullptr)
            m_RealDevice->DeleteAsyncReadbackData(proxy->real);
        LUDEX_DELETE(proxy, kMemGfxThread);
        return;
    }
    // The proxy belongs to the render thread from now on.
    BeginCommand(kGfxCmd_DeleteAsyncReadbackData);
    WritePointer(*m_CurrentStream, proxy);
    PublishCommands();
}

void GfxDeviceClient::SubmitAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackDesc& request)
{
    ThreadedAsyncReadbackData* proxy = static_cast<ThreadedAsyncReadbackData*>(data);
    if (proxy == nullptr)
        return m_RealDevice->SubmitAsyncReadback(nullptr, request);
    if (!m_Serializing)
    {
        m_RealDevice->SubmitAsyncReadback(proxy->real, request);
        // Without serialization the real object's status is copied right after the call, and a
        // proxy with no real object reports that nothing was started.
        proxy->status = proxy->real != nullptr ? proxy->real->status : GfxAsyncReadbackData::kStatusNotStarted;
        return;
    }
    // Each recorded request gets its own number, so that a late answer to an earlier one is not
    // taken for this one. If this call raises the serial from 1 to 2, UpdateAsyncReadback ignores
    // the mirrored status for as long as processedSerial is still 1.
    ++proxy->requestSerial;
    BeginCommand(kGfxCmd_SubmitAsyncReadback);
    WritePointer(*m_CurrentStream, proxy);
    WriteRecord(*m_CurrentStream, &request, kAsyncReadbackDescSize, true);
    WriteU32(*m_CurrentStream, proxy->requestSerial);
    PublishCommands();
    // This is the client's own view of the request. UpdateAsyncReadback asks the render thread
    // only while it reads in flight, so leaving it unset would keep the result from being fetched.
    proxy->status = GfxAsyncReadbackData::kStatusInFlight;
}

void GfxDeviceClient::UpdateAsyncReadback(GfxAsyncReadbackData* data, bool wait)
{
    ThreadedAsyncReadbackData* proxy = static_cast<ThreadedAsyncReadbackData*>(data);
    if (proxy == nullptr)
        return;
    if (!m_Serializing)
    {
        if (proxy->real == nullptr)
            return;
        m_RealDevice->UpdateAsyncReadback(proxy->real, wait);
        proxy->status = proxy->real->status;
        return;
    }
    // The serial is loaded first, with acquire order, and the status is taken only when that
    // serial matches the latest request. Otherwise the status the client already holds stays as it
    // is.
    const auto takeMirror = [proxy]() {
        if (proxy->processedSerial.load(std::memory_order_acquire) == static_cast<int32_t>(proxy->requestSerial))
            proxy->status = proxy->mirroredStatus.load(std::memory_order_acquire);
    };
    takeMirror();
    // The mirror may already hold the answer from an earlier update, in which case no command is
    // recorded. A request that was not submitted through the stream also ends here.
    if (proxy->status != GfxAsyncReadbackData::kStatusInFlight)
        return;
    BeginCommand(kGfxCmd_UpdateAsyncReadback);
    WritePointer(*m_CurrentStream, proxy);
    // A recording has no render thread behind it yet: nothing to wait for, and no reply to send.
    wait = wait && m_CurrentStream == m_MainStream && m_Worker->IsThreadStarted();
    WriteByte(*m_CurrentStream, wait);
    WriteU32(*m_CurrentStream, proxy->requestSerial);
    // Publishing has to come before the wait below: the render thread must be able to see the
    // command in order to reply to it.
    PublishCommands();
    if (!wait)
        return;
    m_Worker->WaitForReply();
    // The reply only says that the command was handled; the status itself still has to be picked
    // up from the mirror. A caller that did not wait picks it up at the start of a later update.
    takeMirror();
}

// ---- texture copies

void GfxDeviceClient::CopyTexture(TextureID source, TextureID destination)
{
    if (!RecordsCopies())
        return m_RealDevice->CopyTexture(source, destination);
    // A copy keeps a display list to a single run. Outside a recording this call has no effect.
    MarkRecordingOneShot();
    BeginCommand(kGfxCmd_CopyTexture);
    const uint32_t words[2] = {source, destination};
    WriteRecord(*m_CurrentStream, words, sizeof(words), false);
    PublishCommands();
}

void GfxDeviceClient::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination,
    int destinationElement, int destinationMip)
{
    if (!RecordsCopies())
        return m_RealDevice->CopyTextureElement(source, sourceElement, sourceMip, destination, destinationElement,
            destinationMip);
    MarkRecordingOneShot();
    BeginCommand(kGfxCmd_CopyTextureElement);
    // Six values are followed by two zero words, so the record is always 32 bytes long.
    const int32_t words[8] = {static_cast<int32_t>(source), sourceElement, sourceMip, static_cast<int32_t>(destination),
        destinationElement, destinationMip, 0, 0};
    WriteRecord(*m_CurrentStream, words, sizeof(words), false);
    PublishCommands();
}

void GfxDeviceClient::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY,
    int width, int height, TextureID destination, int destinationElement, int destinationMip, int destinationX,
    int destinationY)
{
    if (!RecordsCopies())
        return m_RealDevice->CopyTextureRegion(source, sourceElement, sourceMip, sourceX, sourceY, width, height,
            destination, destinationElement, destinationMip, destinationX, destinationY);
    MarkRecordingOneShot();
    BeginCommand(kGfxCmd_CopyTextureRegion);
    // Twelve of the 17 words are given here; the language sets the other five to zero. The whole
    // array is recorded, 68 bytes, so its length is part of the format and cannot be shortened on
    // this side alone.
    const int32_t words[17] = {static_cast<int32_t>(source), sourceElement, sourceMip, sourceX, sourceY, width, height,
        static_cast<int32_t>(destination), destinationElement, destinationMip, destinationX, destinationY};
    WriteRecord(*m_CurrentStream, words, sizeof(words), false);
    PublishCommands();
}

// ---- compute

namespace
{
    // What callers hold as a program is the address of a client box. It must go through this cast
    // and must not be read as a ComputeProgram or handed to the real device; that takes
    // handle->real.
    ComputeProgramHandle* ClientComputeHandle(ComputeProgram* program)
    {
        return reinterpret_cast<ComputeProgramHandle*>(program);
    }
}

void GfxDeviceClient::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset)
{
    if (!m_Serializing)
        return m_RealDevice->SetComputeBufferData(buffer, data, size, offset);
    MarkRecordingOneShot();
    BeginCommand(kGfxCmd_SetComputeBufferData);
    WritePointer(*m_CurrentStream, buffer);
    WriteU64(*m_CurrentStream, size);
    WriteU64(*m_CurrentStream, offset);
    WriteDataBlock(data, size, false);
}

void GfxDeviceClient::GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset)
{
    if (!m_Serializing)
        return m_RealDevice->GetComputeBufferData(buffer, destination, size, offset);
    // Nothing runs a recording before it ends: the data is read at once instead.
    if (m_CurrentStream != m_MainStream || !m_Worker->IsThreadStarted())
    {
        CLIENT_DIRECT(GetComputeBufferData(buffer, destination, size, offset));
        return;
    }
    BeginCommand(kGfxCmd_GetComputeBufferData);
    WritePointer(*m_CurrentStream, buffer);
    WriteU64(*m_CurrentStream, size);
    WriteU64(*m_CurrentStream, offset);
    // Only the address of the caller's memory is recorded. The wait that follows keeps the caller
    // here until the render thread has done the read; without it the method would return with the
    // destination still unfilled.
    WritePointer(*m_CurrentStream, destination);
    WaitForWorker();
}

ComputeProgram* GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t size, const char* name)
{
    ComputeProgramHandle* handle = LUDEX_NEW(ComputeProgramHandle, kMemGfxThread)();
    if (!m_Serializing)
    {
        handle->real = m_RealDevice->CreateComputeProgram(code, size, name);
        return reinterpret_cast<ComputeProgram*>(handle);
    }
    MarkRecordingOneShot();
    // The recorded name length counts the terminator, and 0 means that no name follows: "blur"
    // gives 5, an empty name 1 and a null pointer 0.
    const ClientComputeProgramRecord record = {handle, name != nullptr ? std::strlen(name) + 1 : 0, size};
    BeginCommand(kGfxCmd_CreateComputeProgram);
    WriteRecord(*m_CurrentStream, record, true);
    if (name != nullptr)
        WriteText(*m_CurrentStream, name, static_cast<uint32_t>(record.nameLength));
    WriteDataBlock(code, size, false);
    // The box is returned before the real program need exist. Later commands name the box and sit
    // behind this one in the stream, so they run after the creation.
    return reinterpret_cast<ComputeProgram*>(handle);
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgram*& program)
{
    ComputeProgramHandle* handle = ClientComputeHandle(program);
    // Clearing the caller's pointer first makes a second destroy through the same variable a
    // no-op.
    program = nullptr;
    if (handle == nullptr)
        return;
    if (!m_Serializing)
    {
        m_RealDevice->DestroyComputeProgram(handle->real);
        LUDEX_DELETE(handle, kMemGfxThread);
        return;
    }
    // Queued commands may still name the box: the render thread frees it after them, and so only once.
    MarkRecordingOneShot();
    BeginCommand(kGfxCmd_DestroyComputeProgram);
    WritePointer(*m_CurrentStream, handle);
    PublishCommands();
}

void GfxDeviceClient::SetComputeProgram(ComputeProgram* program)
{
    ComputeProgramHandle* handle = ClientComputeHandle(program);
    if (handle == nullptr)
        return;
    if (!m_Serializing)
        return m_RealDevice->SetComputeProgram(handle->real);
    // Selecting a program only adds to the stream; PublishCommands is left to a later command such
    // as the dispatch.
    BeginCommand(kGfxCmd_SetComputeProgram);
    WritePointer(*m_CurrentStream, handle);
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgram* program, uint32_t x, uint32_t y, uint32_t z)
{
    ComputeProgramHandle* handle = ClientComputeHandle(program);
    if (handle == nullptr)
        return;
    if (!m_Serializing)
        return m_RealDevice->DispatchComputeProgram(handle->real, x, y, z);
    BeginCommand(kGfxCmd_DispatchComputeProgram);
    // The box is recorded rather than handle->real, because a creation that is still queued has
    // not filled that field yet.
    WritePointer(*m_CurrentStream, handle);
    WriteU32(*m_CurrentStream, x);
    WriteU32(*m_CurrentStream, y);
    WriteU32(*m_CurrentStream, z);
    PublishCommands();
}

void GfxDeviceClient::DispatchComputeProgramIndirect(ComputeProgram* program, uint32_t bufferID, uint32_t offset)
{
    ComputeProgramHandle* handle = ClientComputeHandle(program);
    if (handle == nullptr)
        return;
    if (!m_Serializing)
        return m_RealDevice->DispatchComputeProgramIndirect(handle->real, bufferID, offset);
    BeginCommand(kGfxCmd_DispatchComputeProgramIndirect);
    WritePointer(*m_CurrentStream, handle);
    WriteU32(*m_CurrentStream, bufferID);
    WriteU32(*m_CurrentStream, offset);
    PublishCommands();
}

namespace
{
    // A constant buffer handle is the box's address held as an integer, so handle 0 turns into a
    // null box. Callers must test for that before reading it.
    ComputeConstantBufferHandle* ClientConstantBuffer(ConstantBufferHandle handle)
    {
        return reinterpret_cast<ComputeConstantBufferHandle*>(static_cast<uintptr_t>(handle));
    }

    bool ComputeConstantBufferCountValid(int count, const char* operation)
    {
        // The callers size their local arrays by kMaxComputeConstantBuffers, so this check has to
        // come before they index them. Zero passes; a negative or larger count is logged and the
        // whole call is dropped.
        if (count >= 0 && count <= kMaxComputeConstantBuffers)
            return true;
        LUDEX_LOG_ERROR("%s: %d compute constant buffers asked for, at most %d", operation, count,
            kMaxComputeConstantBuffers);
        return false;
    }
}

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* out)
{
    if (!ComputeConstantBufferCountValid(count, "CreateComputeConstantBuffers"))
        return;
    ComputeConstantBufferHandle* handles[kMaxComputeConstantBuffers] = {};
    for (int i = 0; i < count; ++i)
    {
        handles[i] = LUDEX_NEW(ComputeConstantBufferHandle, kMemGfxThread)();
        // The size is kept in the box because the recorded command carries nothing but the count
        // and the box addresses.
        handles[i]->size = sizes[i];
        out[i] = reinterpret_cast<uintptr_t>(handles[i]);
    }
    if (!m_Serializing)
    {
        ConstantBufferHandle real[kMaxComputeConstantBuffers] = {};
        m_RealDevice->CreateComputeConstantBuffers(count, sizes, real);
        // The device writes its handles into a local array, and they are then moved into the
        // boxes; the caller keeps only the box addresses already stored in out.
        for (int i = 0; i < count; ++i)
            handles[i]->real = real[i];
        return;
    }
    // The render thread fills the boxes; every later command naming them runs after it.
    MarkRecordingOneShot();
    BeginCommand(kGfxCmd_CreateComputeConstantBuffers);
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i)
        WritePointer(*m_CurrentStream, handles[i]);
    PublishCommands();
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers)
{
    if (!ComputeConstantBufferCountValid(count, "DestroyComputeConstantBuffers"))
        return;
    if (!m_Serializing)
    {
        ConstantBufferHandle real[kMaxComputeConstantBuffers] = {};
        for (int i = 0; i < count; ++i)
        {
            if (ComputeConstantBufferHandle* handle = ClientConstantBuffer(buffers[i]))
            {
                // The real handle is copied out before its box is freed. An entry whose box is
                // null leaves the zero from the initializer, so the device still gets count
                // entries in their places.
                real[i] = handle->real;
                LUDEX_DELETE(handle, kMemGfxThread);
            }
        }
        m_RealDevice->DestroyComputeConstantBuffers(count, real);
    }
    else
    {
        // Queued commands may still name the boxes: the render thread frees them after them, and
        // so only once.
        MarkRecordingOneShot();
        BeginCommand(kGfxCmd_DestroyComputeConstantBuffers);
        WriteU32(*m_CurrentStream, static_cast<uint32_t>(count));
        for (int i = 0; i < count; ++i)
            WriteU64(*m_CurrentStream, buffers[i]);
        PublishCommands();
    }
    // Both paths clear the caller's handles, and only after they have been read or recorded.
    // Destroying the same array again then passes zeros.
    for (int i = 0; i < count; ++i)
        buffers[i] = 0;
}

void GfxDeviceClient::SetComputeConstantBuffers(int count, const ConstantBufferHandle* buffers, int flags,
    size_t dataSize, const void* data, const int32_t* offsets, const int32_t* sizes, const int32_t* bindIndices)
{
    // A count of 0 returns quietly, with no command and no error, while a count outside the range
    // is logged by the check.
    if (count == 0 || !ComputeConstantBufferCountValid(count, "SetComputeConstantBuffers"))
        return;
    if (data == nullptr)
        dataSize = 0;
    if (!m_Serializing)
    {
        // Unbound entries keep the client's value: the devices skip them.
        ConstantBufferHandle real[kMaxComputeConstantBuffers] = {};
        for (int i = 0; i < count; ++i)
        {
            const ComputeConstantBufferHandle* handle = ClientConstantBuffer(buffers[i]);
            // With bindIndices {0, -1}, the first entry is replaced by its box's real handle and
            // the second passes through unread. The test on the index comes first, so an unbound
            // entry may hold a value that is not a live box.
            real[i] = bindIndices[i] >= 0 && handle != nullptr ? handle->real : buffers[i];
        }
        m_RealDevice->SetComputeConstantBuffers(count, real, flags, dataSize, data, offsets, sizes, bindIndices);
        return;
    }
    BeginCommand(kGfxCmd_SetComputeConstantBuffers);
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(count));
    WriteU32(*m_CurrentStream, static_cast<uint32_t>(flags));
    for (int i = 0; i < count; ++i)
    {
        // Handles are recorded as the client's values. Each entry is written as one group of
        // handle, offset, size and bind index, not as four separate arrays, and the reader has to
        // take them in that order.
        WriteU64(*m_CurrentStream, buffers[i]);
        WriteU32(*m_CurrentStream, static_cast<uint32_t>(offsets[i]));
        WriteU32(*m_CurrentStream, static_cast<uint32_t>(sizes[i]));
        WriteU32(*m_CurrentStream, static_cast<uint32_t>(bindIndices[i]));
    }
    WriteU64(*m_CurrentStream, dataSize);
    WriteDataBlock(data, dataSize, false);
}

void GfxDeviceClient::SetComputeResources(const ComputeBufferBindings& bindings)
{
    if (!m_Serializing)
        return m_RealDevice->SetComputeResources(bindings);
    BeginCommand(kGfxCmd_SetComputeResources);
    WriteComputeBindings(*m_CurrentStream, bindings);
}

bool GfxDeviceClient::SetComputeTextures(const ComputeTextureBindings& bindings)
{
    // The caller needs the real device's answer, so this is called directly even while other
    // commands are being serialized.
    CLIENT_DIRECT_RETURN(SetComputeTextures(bindings));
}

// ---- display lists

DisplayListRecordingContext* GfxDeviceClient::GetRecordingContext() const
{
    // The context is kept between recordings, so the level, not the pointer, tells whether one is
    // running.
    return m_RecordingLevel != 0 ? m_RecordingContext : nullptr;
}

// Sets the flag that EndRecording reads to decide whether the list may be handed out for replay.
// It does nothing outside a recording, so methods can call it on any serialized path without
// testing first.
void GfxDeviceClient::MarkRecordingOneShot()
{
    if (m_RecordingLevel != 0)
        m_RecordingContext->oneShot = true;
}

bool GfxDeviceClient::BeginRecording()
{
    if (m_RecordingLevel != 0)
    {
        LUDEX_LOG_ERROR("GfxDeviceClient: display-list recordings do not nest");
        return false;
    }
    // The stream and the context are made at the first recording and reused by later ones until
    // DestroyRecordingState frees them.
    if (m_RecordingStream == nullptr)
    {
        m_RecordingStream = LUDEX_NEW(GfxCommandStream, kMemGfxThread)(ThreadedStreamBuffer::kModeGrowable, 0,
            kMemGfxThread);
        m_RecordingContext = LUDEX_NEW(DisplayListRecordingContext, kMemGfxThread)(kMemGfxThread);
    }
    m_RecordingLevel = 1;
    m_RecordingDisplayList = true;
    // The stage flags are saved because commands in the recording may change them; EndRecording
    // puts these back before it runs the list.
    std::memcpy(m_SavedStages, m_ActiveStages, sizeof(m_SavedStages));
    m_RecordingContext->Reset();
    m_CurrentStream = m_RecordingStream;
    // This is set even without a render thread. Otherwise the client's methods would call the real
    // device instead of filling the recording stream.
    m_Serializing = true;
    return true;
}

bool GfxDeviceClient::EndRecording(GfxDisplayList** outList, const ShaderPropertySheet* sheet)
{
    // The output is cleared before any return, so a caller that gets false finds null there.
    if (outList != nullptr)
        *outList = nullptr;
    if (m_RecordingLevel == 0)
        return false;
    // The end marker has to be in the stream before its bytes and size are handed to the new list
    // below.
    BeginCommand(kGfxCmd_EndDisplayList);
    DisplayListRecordingContext& context = *m_RecordingContext;
    // The flag is read before context.Reset() further down. The stage flags, too, go into the
    // context before the list is built from it.
    const bool oneShot = context.oneShot;
    std::memcpy(context.stageFlags, m_ActiveStages, sizeof(context.stageFlags));
    ThreadedDisplayList* list = LUDEX_NEW(ThreadedDisplayList, kMemGfxDevice)(kMemGfxDevice,
        m_RecordingStream->GetReadDataPointer(), static_cast<size_t>(m_RecordingStream->GetCurrentSize()), context);
    context.Reset();
    m_RecordingStream->ResetGrowable();

    m_RecordingLevel = 0;
    m_RecordingDisplayList = false;
    // Serialization returns to what the client's mode asks for: on with a render thread and access
    // depth 0, off at depth 1 or without a render thread. This and the stream switch must precede
    // list->Call, or the call would be written into the stream just reset.
    m_Serializing = m_Threaded && m_AccessDepth == 0;
    m_CurrentStream = m_MainStream;
    std::memcpy(m_ActiveStages, m_SavedStages, sizeof(m_ActiveStages));

    // Commands made during the recording have not run yet, so the list is called once here,
    // whether or not it is kept.
    list->Call(sheet);
    if (oneShot)
    {
        // A one-shot list gives up its reference after that single call. The false returned here
        // means that there is no list to replay, not that the commands were dropped.
        list->Release();
        return false;
    }
    if (outList != nullptr)
        *outList = list;
    else
        list->Release();
    return true;
}

void GfxDeviceClient::CallDisplayList(ThreadedDisplayList& list, const ShaderPropertySheet* sheet)
{
    DisplayListData& data = list.GetData();
    if (!m_Serializing)
    {
        // The list runs right away on this path, so its own bytes can be patched with the sheet's
        // values.
        data.ApplyPatchesInPlace(sheet, *this);
        m_Worker->RunDisplayList(data.bytes.data(), data.bytes.size());
        return;
    }
    // The render thread drops this reference once it executed the call.
    list.AddRef();
    if (m_RecordingLevel != 0)
    {
        // The call is executed as often as the outer list is: keep that list to a single run.
        MarkRecordingOneShot();
    }
    BeginCommand(kGfxCmd_CallDisplayList);
    WritePointer(*m_CurrentStream, &list);
    // The queued call carries its own patch values and leaves the list's bytes alone. Two queued
    // calls of one list with different sheets therefore each keep their values, and the sheet is
    // read now, not when the call runs. With size 0 nothing follows the pointer.
    const size_t valuesSize = data.GetPatchValuesSize();
    if (valuesSize != 0)
    {
        if (void* values = m_CurrentStream->GetWriteDataPointer(static_cast<uint32_t>(valuesSize), 4))
            data.WritePatchValues(static_cast<uint8_t*>(values), sheet, *this);
    }
    PublishCommands();
}

void GfxDeviceClient::CopyRecordingState(const bool* stageFlags)
{
    // The length comes from the member, so stageFlags must point to at least that many flags.
    std::memcpy(m_ActiveStages, stageFlags, sizeof(m_ActiveStages));
}

void GfxDeviceClient::DestroyRecordingState()
{
    if (m_RecordingStream != nullptr)
        LUDEX_DELETE(m_RecordingStream, kMemGfxThread);
    if (m_RecordingContext != nullptr)
        LUDEX_DELETE(m_RecordingContext, kMemGfxThread);
    // The null pointers let BeginRecording make a new pair and turn a second call of this method
    // into a no-op. No recording may be running here, since m_CurrentStream would still point at
    // the freed stream.
    m_RecordingStream = nullptr;
    m_RecordingContext = nullptr;
}

// ---- sparse textures

SparseTextureInfo GfxDeviceClient::CreateSparseTexture(TextureID id, int width, int height, int format, int mipCount)
{
    if (!m_Serializing)
        return m_RealDevice->CreateSparseTexture(id, width, height, format, mipCount);
    MarkRecordingOneShot();
    // Nothing runs a recording before it ends: the texture is made at once instead.
    if (m_CurrentStream != m_MainStream || !m_Worker->IsThreadStarted())
    {
        DirectScope directScope(*this);
        return m_RealDevice->CreateSparseTexture(id, width, height, format, mipCount);
    }
    // The record carries the address of this local, so the method must not return before the wait
    // is over. The caller gets {1, 1} if the command leaves the result untouched.
    SparseTextureInfo result = {1, 1};
    const ClientSparseTexture record = {static_cast<int32_t>(id), width, height, format, mipCount, 0, &result};
    BeginCommand(kGfxCmd_CreateSparseTexture);
    WriteRecord(*m_CurrentStream, record, true);
    WaitForWorker();
    return result;
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID id, int tileX, int tileY, int mip, const uint8_t* data,
    int dataSize, int rowPitch)
{
    if (!m_Serializing)
        return m_RealDevice->UploadSparseTextureTile(id, tileX, tileY, mip, data, dataSize, rowPitch);
    MarkRecordingOneShot();
    // Without pixels there is nothing to copy: the device gets no data.
    const int32_t size = data != nullptr && dataSize > 0 ? dataSize : 0;
    // The fifth word is the size after the check above and tells the reader whether a data block
    // follows. A dataSize of 4096 with null data is recorded as 0 and no block.
    const int32_t words[6] = {static_cast<int32_t>(id), tileX, tileY, mip, size, rowPitch};
    BeginCommand(kGfxCmd_UploadSparseTextureTile);
    WriteRecord(*m_CurrentStream, words, sizeof(words), false);
    if (size > 0)
        WriteDataBlock(data, static_cast<size_t>(size), false);
    PublishCommands();
}

// ---- debug names

namespace
{
    // The terminator is counted, which keeps an empty name apart from no name: "sky" gives 4, ""
    // gives 1 and null gives 0.
    uint32_t ClientNameLength(const char* name)
    {
        return name != nullptr ? static_cast<uint32_t>(std::strlen(name) + 1) : 0u;
    }

    void WriteObjectName(ThreadedStreamBuffer& stream, const void* object, const char* name)
    {
        const ClientObjectName header = {object, ClientNameLength(name), 0};
        WriteRecord(stream, header, true);
        // A zero length in the header stands for a null name, and then no text follows it.
        if (header.length != 0)
            WriteText(stream, name, header.length);
    }
}

void GfxDeviceClient::SetTextureName(TextureID id, const char* name)
{
    if (!m_Serializing)
        return m_RealDevice->SetTextureName(id, name);
    MarkRecordingOneShot();
    // This has the same length rule as WriteObjectName, but a texture is named by its id, so two
    // 32-bit words replace the header with a pointer.
    const uint32_t words[2] = {id, ClientNameLength(name)};
    BeginCommand(kGfxCmd_SetTextureName);
    WriteRecord(*m_CurrentStream, words, sizeof(words), false);
    if (words[1] != 0)
        WriteText(*m_CurrentStream, name, words[1]);
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (!m_Serializing)
        return m_RealDevice->SetRenderSurfaceName(RealSurface(surface), name);
    MarkRecordingOneShot();
    // The render thread names the real surface behind the client's record.
    BeginCommand(kGfxCmd_SetRenderSurfaceName);
    WriteObjectName(*m_CurrentStream, surface, name);
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (!m_Serializing)
        return m_RealDevice->SetBufferName(buffer, name);
    MarkRecordingOneShot();
    BeginCommand(kGfxCmd_SetBufferName);
    // The buffer is recorded by address, so it must still exist when the command runs.
    WriteObjectName(*m_CurrentStream, buffer, name);
}

void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (!m_Serializing)
        return m_RealDevice->SetGpuProgramName(program, name);
    MarkRecordingOneShot();
    BeginCommand(kGfxCmd_SetGpuProgramName);
    WriteObjectName(*m_CurrentStream, program, name);
    // This naming method publishes at once; the ones for textures, surfaces and buffers leave that
    // to a later command.
    PublishCommands();
}
