/*
 * Implements a graphics device that draws nothing and instead keeps a text line for nearly every
 * call it receives, so tests can check which calls arrived, with which arguments and in what
 * order. Buffers are backed by CPU memory, while textures, surfaces and compute programs exist
 * only as log entries and tokens. Asynchronous readbacks wait in a list until a test or a waiting
 * update completes them. One mutex guards the log, the readback list, the target setups and the
 * asynchronous texture state, and Record takes it itself, so methods call Record outside their own
 * locked sections. The scoped helper installs such a device and destroys it again.
 */
#include "Testing/RecordingGfxDevice.h"
#include "Testing/InstalledGlobals.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/ComputeBindings.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"

namespace
{
    // A buffer whose contents live in CPU memory.
    class RecordingGfxBuffer : public GfxBuffer
    {
    public:
        // The storage gets its full size from the description here and is not resized by the
        // update methods below, so data.size() serves as the buffer's byte limit throughout.
        explicit RecordingGfxBuffer(const GfxBufferDesc& desc)
            : GfxBuffer(desc), data(static_cast<size_t>(desc.size), kMemGfxDevice)
        {
        }
        dynamic_array<uint8_t> data;
        size_t writeOffset = 0;
    };

    // The attribute lets the compiler check the arguments against the format, which matters
    // because each log line is built this way.
    std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    std::string Format(const char* format, ...)
    {
        // Holds 255 characters and the terminator; vsnprintf cuts longer text off, so a very long
        // program name would lose the end of its log line. Lines with a variable number of entries
        // are therefore joined from several Format results.
        char text[256];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        return text;
    }

    std::string NameOf(const std::string& call)
    {
        // For example "SetStencilRef(3)" yields "SetStencilRef", and a call logged without
        // arguments, such as "BeginFrame", is returned whole.
        const size_t paren = call.find('(');
        return paren == std::string::npos ? call : call.substr(0, paren);
    }
}

RecordingGfxDevice::RecordingGfxDevice(MemLabelId label)
    : GfxThreadableDevice(label)
    , m_DestroyedFlag(nullptr)
    , m_NextCPUFence(0)
    , m_SRGBWrite(false)
    , m_Wireframe(false)
    , m_OddNegativeScale(false)
    , m_ScissorEnabled(false)
    , m_ActiveStages()
{
    // Code that asks for the renderer type is told it is the null renderer.
    m_RendererType = kGfxRendererNull;
}

RecordingGfxDevice::~RecordingGfxDevice()
{
    // Released here and not left to the base destructor, because virtual calls made during the
    // release still reach this class only while its own destructor runs.
    ReleaseDynamicVBO();
    ReleaseScratchAndQuadBuffers();
    // The flag belongs to whoever set it and must outlive the device; it lets a test see that the
    // device really was destroyed.
    if (m_DestroyedFlag)
        *m_DestroyedFlag = true;
}

void RecordingGfxDevice::Record(std::string call)
{
    // Calls may come from more than one thread, so the order in the log is the order in which they
    // obtained this lock.
    Mutex::AutoLock lock(m_Mutex);
    m_Calls.push_back(std::move(call));
}

std::vector<std::string> RecordingGfxDevice::Calls() const
{
    // The result is a copy made under the lock, so later calls or ClearCalls do not change what
    // the test holds.
    Mutex::AutoLock lock(m_Mutex);
    return m_Calls;
}

// Compares names without arguments: after "SetStencilRef(1)" and "SetStencilRef(2)" the count of
// "SetStencilRef" is 2, and that of "SetStencil" is 0, since prefixes do not match.
size_t RecordingGfxDevice::CountOf(const std::string& name) const
{
    Mutex::AutoLock lock(m_Mutex);
    size_t count = 0;
    for (const std::string& call : m_Calls)
        count += NameOf(call) == name ? 1 : 0;
    return count;
}

// Needs the complete text with its arguments, in contrast to CountOf: "SetStencilRef" does not
// match a logged "SetStencilRef(1)".
bool RecordingGfxDevice::Contains(const std::string& call) const
{
    Mutex::AutoLock lock(m_Mutex);
    for (const std::string& c : m_Calls)
    {
        if (c == call)
            return true;
    }
    return false;
}

void RecordingGfxDevice::ClearCalls()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Calls.clear();
}

void RecordingGfxDevice::InvalidateState()
{
    GfxThreadableDevice::InvalidateState();
    Record("InvalidateState");
}

void RecordingGfxDevice::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    // %g drops trailing zeros, so an expected text must say 1 and 0.5, not 1.0 or 0.50. With flags
    // 7, opaque black, depth 1 and stencil 0 the line is "Clear(7,0,0,0,1,1,0)".
    Record(Format("Clear(%u,%g,%g,%g,%g,%g,%u)", clearFlags, color.r, color.g, color.b, color.a, depth, stencil));
}

// The state objects have no content here: this and the three creators after it return null, and
// the matching setters accept that null because they ignore the pointer.
DeviceBlendState* RecordingGfxDevice::CreateBlendState(const GfxBlendState&)
{
    Record("CreateBlendState");
    return nullptr;
}

DeviceDepthState* RecordingGfxDevice::CreateDepthState(const GfxDepthState&)
{
    Record("CreateDepthState");
    return nullptr;
}

DeviceStencilState* RecordingGfxDevice::CreateStencilState(const GfxStencilState&)
{
    Record("CreateStencilState");
    return nullptr;
}

DeviceRasterState* RecordingGfxDevice::CreateRasterState(const GfxRasterState&)
{
    Record("CreateRasterState");
    return nullptr;
}

void RecordingGfxDevice::SetBlendState(const DeviceBlendState*)
{
    Record("SetBlendState");
}
void RecordingGfxDevice::SetRasterState(const DeviceRasterState*)
{
    Record("SetRasterState");
}
void RecordingGfxDevice::SetDepthState(const DeviceDepthState*)
{
    Record("SetDepthState");
}

void RecordingGfxDevice::SetStencilState(const DeviceStencilState*, int stencilRef)
{
    Record(Format("SetStencilState(%d)", stencilRef));
}

void RecordingGfxDevice::SetStencilRef(int stencilRef)
{
    Record(Format("SetStencilRef(%d)", stencilRef));
}

void RecordingGfxDevice::SetSRGBWrite(bool enable)
{
    // The value is kept as well as logged, so the device's current state can be known without
    // searching the log.
    m_SRGBWrite = enable;
    Record(Format("SetSRGBWrite(%d)", enable ? 1 : 0));
}

void RecordingGfxDevice::SetBackfaceMode(bool backface)
{
    m_State.userBackfaceMode = backface;
    // Marked dirty even when the mode is unchanged, so repeated calls have the same effect as the
    // first.
    m_State.stateDirty = true;
    Record(Format("SetBackfaceMode(%d)", backface ? 1 : 0));
}

void RecordingGfxDevice::SetForceCullMode(int cullMode)
{
    m_State.forcedCullMode = cullMode;
    m_State.stateDirty = true;
    Record(Format("SetForceCullMode(%d)", cullMode));
}

void RecordingGfxDevice::SetWireframe(bool wireframe)
{
    m_Wireframe = wireframe;
    Record(Format("SetWireframe(%d)", wireframe ? 1 : 0));
}

void RecordingGfxDevice::SetOddNegativeScale(bool oddNegativeScale)
{
    m_OddNegativeScale = oddNegativeScale;
    Record(Format("SetOddNegativeScale(%d)", oddNegativeScale ? 1 : 0));
}

void RecordingGfxDevice::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    Record(Format("SetViewport(%d,%d,%d,%d)", rect.x, rect.y, rect.width, rect.height));
}

void RecordingGfxDevice::SetSinglePassStereo(int mode)
{
    // The base class keeps its own stereo state, so it has to see the mode too; logging alone
    // would leave that state behind. The same holds for the active eye and the stereo viewport.
    GfxDevice::SetSinglePassStereo(mode);
    Record(Format("SetSinglePassStereo(%d)", mode));
}

void RecordingGfxDevice::SetStereoActiveEye(int eyeMask)
{
    GfxDevice::SetStereoActiveEye(eyeMask);
    Record(Format("SetStereoActiveEye(%d)", eyeMask));
}

void RecordingGfxDevice::SelectStereoBackBuffer(int eye)
{
    Record(Format("SelectStereoBackBuffer(%d)", eye));
}

void RecordingGfxDevice::StereoEyeEnded(int eye)
{
    Record(Format("StereoEyeEnded(%d)", eye));
}

void RecordingGfxDevice::SetStereoViewport(StereoscopicEye eye, const RectInt& rect)
{
    GfxDevice::SetStereoViewport(eye, rect);
    Record(Format("SetStereoViewport(%d,%d,%d,%d,%d)", int(eye), rect.x, rect.y, rect.width, rect.height));
}

void RecordingGfxDevice::SetScissorRect(const RectInt& rect)
{
    m_ScissorRect = rect;
    // Setting a rectangle also turns the scissor on. DisableScissor clears only the flag, and the
    // last rectangle stays stored.
    m_ScissorEnabled = true;
    Record(Format("SetScissorRect(%d,%d,%d,%d)", rect.x, rect.y, rect.width, rect.height));
}

void RecordingGfxDevice::DisableScissor()
{
    m_ScissorEnabled = false;
    Record("DisableScissor");
}

void RecordingGfxDevice::SetTextures(ShaderType stage, int count, const GfxTextureParam*)
{
    // Logs the stage and the count but not the textures themselves, so two calls that differ only
    // in their textures produce equal lines.
    Record(Format("SetTextures(%d,%d)", stage, count));
}

void RecordingGfxDevice::SetTextureParams(TextureID texture, const GfxTextureParams&)
{
    Record(Format("SetTextureParams(%u)", texture));
}

void RecordingGfxDevice::SetShaderPropertiesCopied(const ShaderPropertySheet&)
{
    Record("SetShaderPropertiesCopied");
}

void RecordingGfxDevice::SetShadersMainThread(const GpuProgramStageBinding* stages, const ShaderPropertySheet*,
    const ShaderPropertySheet*)
{
    // Reads one binding per shader type, so the caller's array must have kShaderTypeCount entries.
    // A stage counts as active when its program is not null, which is what IsShaderActive reports
    // until the next call.
    for (int i = 0; i < kShaderTypeCount; ++i)
        m_ActiveStages[i] = stages[i].program != nullptr;
    Record("SetShadersMainThread");
}

bool RecordingGfxDevice::IsShaderActive(ShaderType stage) const
{
    // The range is tested before the array is read, so a stage outside it is simply inactive.
    return stage >= 0 && stage < kShaderTypeCount && m_ActiveStages[stage];
}

void RecordingGfxDevice::DestroyGpuProgramParameters(GpuProgramParameters* parameters)
{
    Record("DestroyGpuProgramParameters");
    // The device takes over the parameters here; the caller must not use them afterwards.
    LUDEX_DELETE(parameters, kMemShader);
}

GfxBuffer* RecordingGfxDevice::CreateBuffer(const GfxBufferDesc& desc)
{
    Record(Format("CreateBuffer(%llu,%u,%u,%u)", static_cast<unsigned long long>(desc.size), desc.stride, desc.target,
        desc.usage));
    // The buffer methods cast a GfxBuffer back to this type without checking, so they must be
    // given only buffers created here. The label has to match the one DeleteBuffer frees with.
    return LUDEX_NEW(RecordingGfxBuffer, kMemGfxDevice)(desc);
}

void RecordingGfxDevice::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    RecordingGfxBuffer* b = static_cast<RecordingGfxBuffer*>(buffer);
    // Copies the buffer's whole size, so for a 64-byte buffer the caller must supply at least 64
    // bytes. Null data leaves the contents as they were.
    if (data)
        std::memcpy(b->data.data(), data, b->data.size());
    // Puts the buffer under the base class's tracking; DeleteBuffer undoes this with UnlinkBuffer.
    LinkBuffer(buffer);
    Record(Format("UpdateBuffer(%u)", flags));
}

void RecordingGfxDevice::UpdateBufferReallocate(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    RecordingGfxBuffer* b = static_cast<RecordingGfxBuffer*>(buffer);
    if (data)
        std::memcpy(b->data.data(), data, b->data.size());
    Record(Format("UpdateBufferReallocate(%u)", flags));
}

void* RecordingGfxDevice::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    RecordingGfxBuffer* b = static_cast<RecordingGfxBuffer*>(buffer);
    // Logged before the range check, so a refused write shows up in the log as well.
    Record(Format("BeginBufferWrite(%zu,%zu)", offset, size));
    // In a 16-byte buffer, offset 8 with size 8 ends exactly at 16 and is allowed, while offset 8
    // with size 12 would end at 20 and gives null. Callers have to handle the null.
    if (offset + size > b->data.size())
        return nullptr;
    b->writeOffset = offset;
    // The caller writes straight into the buffer's storage, so the bytes are in place before
    // EndBufferWrite, which only logs.
    return b->data.data() + offset;
}

void RecordingGfxDevice::EndBufferWrite(GfxBuffer*, size_t bytesWritten)
{
    Record(Format("EndBufferWrite(%zu)", bytesWritten));
}

void RecordingGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    Record("DeleteBuffer");
    if (buffer == nullptr)
        return;
    // Has to precede the delete, so that the base class's tracking does not keep a pointer to
    // freed memory.
    UnlinkBuffer(buffer);
    LUDEX_DELETE(static_cast<RecordingGfxBuffer*>(buffer), kMemGfxDevice);
}

void RecordingGfxDevice::SyncAsyncJobCount(int count)
{
    Record(Format("SyncAsyncJobCount(%d)", count));
}

void RecordingGfxDevice::SyncAllAsyncJobs()
{
    GfxThreadableDevice::SyncAllAsyncJobs();
    Record("SyncAllAsyncJobs");
}

void RecordingGfxDevice::ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle)
{
    Record("ResolveColorSurface");
}
void RecordingGfxDevice::DiscardContents(RenderSurfaceHandle&)
{
    Record("DiscardContents");
}

RenderSurfaceHandle RecordingGfxDevice::GetActiveRenderColorSurface(int) const
{
    // Answers with a default handle whatever the index, and leaves no log entry, so this query
    // does not disturb the call sequence a test compares.
    return RenderSurfaceHandle();
}

size_t RecordingGfxDevice::GetRenderSurfaceSize(bool) const
{
    // The device adds no fields of its own to a surface, so the base structure is all a caller has
    // to allocate.
    return sizeof(RenderSurfaceBase);
}

bool RecordingGfxDevice::CreateColorSurfaceResource(RenderSurfaceBase*, uint32_t flags)
{
    Record(Format("CreateColorSurfaceResource(%u)", flags));
    // Reports success although nothing is created, so code that sets up render surfaces carries on
    // as it would on a working device.
    return true;
}

bool RecordingGfxDevice::CreateDepthSurfaceResource(RenderSurfaceBase*, uint32_t flags)
{
    Record(Format("CreateDepthSurfaceResource(%u)", flags));
    return true;
}

void RecordingGfxDevice::DestroyRenderSurfaceResource(RenderSurfaceBase*)
{
    Record("DestroyRenderSurfaceResource");
}

void RecordingGfxDevice::UploadTexture2D(TextureID id, int dimension, const uint8_t*, size_t dataSize, int width,
    int height, int format, int mipCount, uint32_t)
{
    // The pixel pointer is not read, only its size is logged. The last parameter is left out of
    // the line, as in the other upload methods.
    Record(Format("UploadTexture2D(%u,%d,%zu,%d,%d,%d,%d)", id, dimension, dataSize, width, height, format, mipCount));
}

void RecordingGfxDevice::UploadTextureSubData2D(TextureID id, const uint8_t*, size_t dataSize, int mipLevel, int x,
    int y, int width, int height, int format, uint32_t)
{
    Record(Format("UploadTextureSubData2D(%u,%zu,%d,%d,%d,%d,%d,%d)", id, dataSize, mipLevel, x, y, width, height,
        format));
}

void RecordingGfxDevice::UploadTextureCube(TextureID id, const uint8_t*, size_t dataSize, size_t faceDataSize, int size,
    int format, int mipCount, uint32_t)
{
    Record(Format("UploadTextureCube(%u,%zu,%zu,%d,%d,%d)", id, dataSize, faceDataSize, size, format, mipCount));
}

void RecordingGfxDevice::UploadTexture3D(TextureID id, const uint8_t*, size_t dataSize, int width, int height,
    int depth, int format, int mipCount, uint32_t)
{
    Record(Format("UploadTexture3D(%u,%zu,%d,%d,%d,%d,%d)", id, dataSize, width, height, depth, format, mipCount));
}

void RecordingGfxDevice::DeleteTexture(TextureID id)
{
    Record(Format("DeleteTexture(%u)", id));
}

void RecordingGfxDevice::SetAsyncTextureCreation(bool supported, bool separateCopy)
{
    // The two answers change together under the lock, so a thread asking about support does not
    // see one new and one old value.
    Mutex::AutoLock lock(m_Mutex);
    m_AsyncTextureCreation = supported;
    m_AsyncTextureSeparateCopy = separateCopy;
}

size_t RecordingGfxDevice::OpenTextureCopyCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_OpenTextureCopies;
}

bool RecordingGfxDevice::AsyncTextureCreateSupported(TextureID id, int dimension, int width, int height, int format,
    uint8_t outAnswer[2])
{
    Record(Format("AsyncTextureCreateSupported(%u,%d,%d,%d,%d)", id, dimension, width, height, format));
    Mutex::AutoLock lock(m_Mutex);
    outAnswer[0] = m_AsyncTextureCreation ? 1 : 0;
    // A separate copy is offered only along with asynchronous creation: supported false with
    // separateCopy true still answers 0 and 0.
    outAnswer[1] = m_AsyncTextureCreation && m_AsyncTextureSeparateCopy ? 1 : 0;
    return m_AsyncTextureCreation;
}

void* RecordingGfxDevice::AsyncTextureCreate(TextureID id, int dimension, const void*, int width, int height,
    int format, int mipCount, uint32_t uploadFlags, int usageMode)
{
    Record(Format("AsyncTextureCreate(%u,%d,%d,%d,%d,%d,%u,%d)", id, dimension, width, height, format, mipCount,
        uploadFlags, usageMode));
    Mutex::AutoLock lock(m_Mutex);
    // Refuses with null while the feature is off, though the attempt is already in the log.
    if (!m_AsyncTextureCreation)
        return nullptr;
    m_AsyncTextures.push_back(id);
    // The handle given out is the address of the stored ID. The copy and finish calls read the ID
    // back through it, so they need a non-null pointer obtained here.
    return &m_AsyncTextures.back();
}

bool RecordingGfxDevice::AsyncTextureCopyBegin(void* texture, AsyncTextureCopyHandle** outHandle)
{
    Record(Format("AsyncTextureCopyBegin(%u)", *static_cast<const TextureID*>(texture)));
    Mutex::AutoLock lock(m_Mutex);
    *outHandle = nullptr;
    if (!m_AsyncTextureSeparateCopy)
        return false;
    *outHandle = LUDEX_NEW(AsyncTextureCopyHandle, kMemGfxDevice)();
    // Counts copies that have begun but not ended. Every successful begin needs exactly one
    // AsyncTextureCopyEnd, which frees the handle and lowers the count, so a test can expect 0 at
    // the end.
    ++m_OpenTextureCopies;
    return true;
}

void RecordingGfxDevice::AsyncTextureCopy(void* texture, AsyncTextureCopyHandle*)
{
    Record(Format("AsyncTextureCopy(%u)", *static_cast<const TextureID*>(texture)));
}

void RecordingGfxDevice::AsyncTextureCopyEnd(AsyncTextureCopyHandle* handle)
{
    Record("AsyncTextureCopyEnd");
    Mutex::AutoLock lock(m_Mutex);
    LUDEX_DELETE(handle, kMemGfxDevice);
    --m_OpenTextureCopies;
}

void RecordingGfxDevice::AsyncTextureFinish(void* texture)
{
    Record(Format("AsyncTextureFinish(%u)", *static_cast<const TextureID*>(texture)));
}

void RecordingGfxDevice::BeginFrame()
{
    m_State.insideFrame = true;
    Record("BeginFrame");
}

void RecordingGfxDevice::EndFrame()
{
    m_State.insideFrame = false;
    Record("EndFrame");
}

void RecordingGfxDevice::PresentFrame()
{
    Record("PresentFrame");
}
void RecordingGfxDevice::AcquireThreadOwnership()
{
    Record("AcquireThreadOwnership");
}

uint32_t RecordingGfxDevice::InsertCPUFence()
{
    const uint32_t fence = m_NextCPUFence;
    // Zero is a resting value: while the counter is 0, each insert returns 0 and it does not
    // advance. From 5, the inserts return 5, 6 and so on.
    if (m_NextCPUFence != 0)
        ++m_NextCPUFence;
    Record(Format("InsertCPUFence(%u)", fence));
    return fence;
}

void RecordingGfxDevice::WaitOnCPUFence(uint32_t fence)
{
    Record(Format("WaitOnCPUFence(%u)", fence));
}

bool RecordingGfxDevice::ReadbackImageNative(int x, int y, int width, int height, uint8_t*)
{
    Record(Format("ReadbackImageNative(%d,%d,%d,%d)", x, y, width, height));
    // False tells the caller that no pixels were delivered; the destination is left untouched.
    return false;
}

bool RecordingGfxDevice::ReadbackImage(ImageReference&, int x, int y, int width, int height, int destX, int destY)
{
    Record(Format("ReadbackImage(%d,%d,%d,%d,%d,%d)", x, y, width, height, destX, destY));
    return false;
}

GfxAsyncReadbackData* RecordingGfxDevice::CreateAsyncReadbackData()
{
    Record("CreateAsyncReadbackData");
    return LUDEX_NEW(GfxAsyncReadbackData, kMemGfxDevice)();
}

void RecordingGfxDevice::DeleteAsyncReadbackData(GfxAsyncReadbackData*& data)
{
    Record("DeleteAsyncReadbackData");
    Mutex::AutoLock lock(m_Mutex);
    // The pending entry goes before the data is deleted; otherwise a later CompleteAsyncReadbacks
    // would write a status into freed memory.
    for (size_t i = 0; i < m_PendingReadbacks.size(); ++i)
    {
        if (m_PendingReadbacks[i].data == data)
        {
            m_PendingReadbacks.erase(m_PendingReadbacks.begin() + ptrdiff_t(i));
            break;
        }
    }
    LUDEX_DELETE(data, kMemGfxDevice);
    data = nullptr;
}

void RecordingGfxDevice::SubmitAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackDesc& desc)
{
    Record(Format("SubmitAsyncReadback(%u,%u,%u,%u,%u,%u,%u,%u,%u,%u)", desc.sourceID, desc.sourceKind, desc.x, desc.y,
        desc.z, desc.width, desc.height, desc.depth, desc.mipIndex, desc.destinationFormat));
    if (data == nullptr)
        return;
    // Becomes in flight at once and stays so until a waiting update or CompleteAsyncReadbacks
    // finishes it. The description is copied, but the destination it points to must stay valid
    // until then.
    data->status = GfxAsyncReadbackData::kStatusInFlight;
    Mutex::AutoLock lock(m_Mutex);
    m_PendingReadbacks.push_back({data, desc});
}

void RecordingGfxDevice::UpdateAsyncReadback(GfxAsyncReadbackData* data, bool wait)
{
    Record(Format("UpdateAsyncReadback(%d)", wait ? 1 : 0));
    // A plain poll changes nothing, which leaves the moment of completion to the test.
    if (!wait)
        return;
    PendingReadback pending = {nullptr, {}};
    {
        Mutex::AutoLock lock(m_Mutex);
        // The loop condition ends the search once an entry is found, so erasing inside the loop
        // does not upset the index. If the data is not pending, nothing is finished.
        for (size_t i = 0; i < m_PendingReadbacks.size() && pending.data == nullptr; ++i)
        {
            if (m_PendingReadbacks[i].data == data)
            {
                pending = m_PendingReadbacks[i];
                m_PendingReadbacks.erase(m_PendingReadbacks.begin() + ptrdiff_t(i));
            }
        }
    }
    if (pending.data != nullptr)
        FinishReadback(pending, GfxAsyncReadbackData::kStatusDone, 0xA5);
}

void RecordingGfxDevice::CompleteAsyncReadbacks(int32_t status, uint8_t fill)
{
    std::vector<PendingReadback> pending;
    {
        Mutex::AutoLock lock(m_Mutex);
        // Swapping empties the shared list in one step and lets the readbacks be finished without
        // holding the lock. Those submitted afterwards wait for the next call.
        pending.swap(m_PendingReadbacks);
    }
    for (const PendingReadback& readback : pending)
        FinishReadback(readback, status, fill);
}

size_t RecordingGfxDevice::PendingAsyncReadbackCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_PendingReadbacks.size();
}

void RecordingGfxDevice::FinishReadback(const PendingReadback& pending, int32_t status, uint8_t fill)
{
    const AsyncReadbackDesc& desc = pending.desc;
    if (status == GfxAsyncReadbackData::kStatusDone)
    {
        // For a buffer source the width is already the byte count, so a width of 64 fills 64
        // bytes; for textures the size follows from the dimensions, the slices and the destination
        // format.
        const uint64_t bytes = desc.sourceKind == kAsyncReadbackSourceBuffer
            ? desc.width
            : ComputeTextureSizeSlices(int(desc.width), int(desc.height), int(desc.depth), desc.destinationFormat);
        std::memset(desc.destination, fill, size_t(bytes));
    }
    // Set last, after the destination is filled. With any status other than done the destination
    // keeps its old bytes.
    pending.data->status = status;
}

void RecordingGfxDevice::GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int x, int y, int width,
    int height)
{
    Record(Format("GrabIntoRenderTexture(%d,%d,%d,%d)", x, y, width, height));
}

void RecordingGfxDevice::BeforeDrawCall()
{
    Record("BeforeDrawCall");
}
void RecordingGfxDevice::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    Record("SetRenderTargets");
    Mutex::AutoLock lock(m_Mutex);
    // The log line carries no details, so the whole setup is stored as well; TargetSetups returns
    // these in call order, and ClearCalls does not remove them.
    m_TargetSetups.push_back(setup);
}

std::vector<GfxRenderTargetSetup> RecordingGfxDevice::TargetSetups() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_TargetSetups;
}

ScopedRecordingGfxDevice::ScopedRecordingGfxDevice() : m_Device(LUDEX_NEW(RecordingGfxDevice, kMemGfxDevice)())
{
    // The same device is installed in both roles, so calls through either one end up in the same
    // log.
    SetGfxDevice(m_Device);
    SetRealGfxDevice(m_Device);
}

ScopedRecordingGfxDevice::~ScopedRecordingGfxDevice()
{
    // Destroys the device only while it is still the installed one; if the test has already
    // destroyed or replaced it, the stored pointer is merely compared.
    if (InstalledGfxDevice() == m_Device)
        DestroyGfxDevice();
}

// ---- compute

ComputeProgram* RecordingGfxDevice::CreateComputeProgram(const uint8_t*, size_t size, const char* name)
{
    Record(Format("CreateComputeProgram(%s,%zu)", name != nullptr ? name : "", size));
    // A token that is never dereferenced: the program's number.
    return reinterpret_cast<ComputeProgram*>(static_cast<uintptr_t>(++m_NextComputeProgram));
}

void RecordingGfxDevice::DestroyComputeProgram(ComputeProgram*& program)
{
    // The number is taken from the token before the caller's pointer is cleared, so the line
    // matches the one from SetComputeProgram or a dispatch.
    Record(Format("DestroyComputeProgram(%u)", static_cast<unsigned>(reinterpret_cast<uintptr_t>(program))));
    program = nullptr;
}

void RecordingGfxDevice::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* out)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        out[i] = ++m_NextConstantBuffer;
        // Sizes 16 and 64 give "CreateComputeConstantBuffers(16,64)", and a count of 0 gives empty
        // parentheses. Each buffer receives a fresh number as its handle.
        text += Format(i == 0 ? "%u" : ",%u", sizes[i]);
    }
    Record("CreateComputeConstantBuffers(" + text + ")");
}

void RecordingGfxDevice::DestroyComputeConstantBuffers(int count, ConstantBufferHandle* buffers)
{
    // Clears the caller's handles, so they cannot be mistaken for live buffers afterwards.
    for (int i = 0; i < count; ++i)
        buffers[i] = 0;
    Record(Format("DestroyComputeConstantBuffers(%d)", count));
}

void RecordingGfxDevice::SetComputeConstantBuffers(int count, const ConstantBufferHandle*, int flags, size_t dataSize,
    const void* data, const int32_t*, const int32_t*, const int32_t* bindIndices)
{
    std::string binds;
    for (int i = 0; i < count; ++i)
        binds += Format(",%d", bindIndices[i]);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Keeps a copy of the bytes, replacing those of the previous call. Null data makes an empty
    // range, whatever dataSize says, and so clears the copy.
    m_LastComputeConstants.assign(bytes, bytes + (bytes != nullptr ? dataSize : 0));
    // Two buffers with flags 0 and bind indices 1 and 3 are logged as
    // "SetComputeConstantBuffers(2,0,1,3)".
    Record(Format("SetComputeConstantBuffers(%d,%d", count, flags) + binds + ")");
}

void RecordingGfxDevice::SetComputeProgram(ComputeProgram* program)
{
    Record(Format("SetComputeProgram(%u)", static_cast<unsigned>(reinterpret_cast<uintptr_t>(program))));
}

void RecordingGfxDevice::SetComputeResources(const ComputeBufferBindings& bindings)
{
    std::string text = Format("SetComputeResources(%d,%d,%d,%d", bindings.textureCount, bindings.samplerCount,
        bindings.bufferCount, bindings.uavCount);
    // Only the writable bindings are listed one by one, as bind point and buffer: one texture and
    // buffer 7 at point 2 give "SetComputeResources(1,0,0,1,u2:7)".
    for (int i = 0; i < bindings.uavCount; ++i)
        text += Format(",u%u:%u", bindings.uavs[i].bindPoint, bindings.uavs[i].bufferID);
    Record(text + ")");
}

void RecordingGfxDevice::SetComputeUniform(ComputeProgram*, int parameter, const void*, size_t size)
{
    Record(Format("SetComputeUniform(%d,%zu)", parameter, size));
}

void RecordingGfxDevice::DispatchComputeProgram(ComputeProgram* program, uint32_t x, uint32_t y, uint32_t z)
{
    Record(Format("DispatchComputeProgram(%u,%u,%u,%u)", static_cast<unsigned>(reinterpret_cast<uintptr_t>(program)), x,
        y, z));
}

void RecordingGfxDevice::DispatchComputeProgramIndirect(ComputeProgram*, uint32_t bufferID, uint32_t offset)
{
    Record(Format("DispatchComputeProgramIndirect(%u,%u)", bufferID, offset));
}

void RecordingGfxDevice::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset)
{
    RecordingGfxBuffer* b = static_cast<RecordingGfxBuffer*>(buffer);
    // A write that would pass the end is dropped whole, not shortened, and is logged all the same.
    // A test that needs proof of the copy has to read the buffer back.
    if (b != nullptr && data != nullptr && offset + size <= b->data.size())
        std::memcpy(b->data.data() + offset, data, size);
    Record(Format("SetComputeBufferData(%zu,%zu)", size, offset));
}

void RecordingGfxDevice::GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset)
{
    const RecordingGfxBuffer* b = static_cast<const RecordingGfxBuffer*>(buffer);
    // When the range does not fit or a pointer is null, the destination is left as it was, so the
    // caller gets no sign of failure from this call.
    if (b != nullptr && destination != nullptr && offset + size <= b->data.size())
        std::memcpy(destination, b->data.data() + offset, size);
    Record(Format("GetComputeBufferData(%zu,%zu)", size, offset));
}

void RecordingGfxDevice::SetComputeBufferCounterValue(GfxBuffer*, uint32_t value)
{
    Record(Format("SetComputeBufferCounterValue(%u)", value));
}

void RecordingGfxDevice::CopyComputeBufferCount(GfxBuffer*, GfxBuffer*, uint32_t offset)
{
    // Logs the offset only; no count is written into the destination buffer's memory.
    Record(Format("CopyComputeBufferCount(%u)", offset));
}
