// The base device's short default bodies: answers, forwards to the device's other methods and the
// setters of the state it keeps. Longer ones live in the files of their subjects (GfxDevice.cpp,
// GfxDeviceDynamicGeometry.cpp, GfxDeviceRenderPass.cpp, ...).
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

// Paired with AfterPluginRender: the state is invalidated on both sides of the plugin's rendering,
// so nothing set before it is assumed to hold after it.
void GfxDevice::BeforePluginRender()
{
    InvalidateState();
}

void GfxDevice::AfterPluginRender()
{
    InvalidateState();
}

void GfxDevice::SetMaxBufferedFrames(int frames)
{
    m_MaxBufferedFrames = frames;
}

// The object count is ignored: by default rendering is a single job.
int GfxDevice::GetRenderJobCount(int /*objectCount*/) const
{
    return 1;
}

int GfxDevice::GetMinRenderJobSize() const
{
    return 128;
}

int GfxDevice::QueryDeviceLimit() const
{
    return 128;
}

void GfxDevice::SetGraphicsCapsValue(int value)
{
    // Written to the shared caps and not to this device, so every reader of GetGraphicsCaps() sees
    // it.
    GetGraphicsCaps().deviceValue = value;
}

void GfxDevice::SetDeviceSetting(int value)
{
    m_DeviceSetting = value;
}

void GfxDevice::SetGlobalStencilRefBits(int bits)
{
    m_GlobalStencilRefBits = bits;
}

const Matrix4x4f& GfxDevice::GetWorldMatrix() const
{
    return m_WorldMatrix;
}

const Matrix4x4f& GfxDevice::GetViewMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
}

// Kept apart from the matrix GetDeviceProjectionMatrix returns, which is read from the built-in
// shader parameters, so the two can differ.
const Matrix4x4f& GfxDevice::GetProjectionMatrix() const
{
    return m_ProjectionMatrix;
}

const Matrix4x4f& GfxDevice::GetDeviceProjectionMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatProj);
}

RectInt GfxDevice::GetRenderViewport() const
{
    return GetViewport();
}

void GfxDevice::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    SetShaderPropertiesCopied(properties);
}

void* GfxDevice::InvokeObjectOperation(GfxDeviceObject* object, void* valueA, void* valueB)
{
    return object != nullptr ? object->Invoke(valueA, valueB) : nullptr;
}

void* GfxDevice::BeginBufferWriteWhole(GfxBuffer* buffer)
{
    // Passes 0 for both remaining arguments, which BeginBufferWrite has to take as the whole
    // buffer and not as an empty range.
    return BeginBufferWrite(buffer, 0, 0);
}

void GfxDevice::RecordSetPassCall()
{
    ++m_FrameStats.setPassCalls;
}

void* GfxDevice::GetAndApplyDeviceValue()
{
    void* value = GetDeviceValue();
    DeviceOperation100(value);
    return value;
}

RenderSurfaceHandle GfxDevice::GetBackBufferColorSurface()
{
    return RenderSurfaceHandle(m_BackBufferColor);
}

RenderSurfaceHandle GfxDevice::GetBackBufferDepthSurface()
{
    return RenderSurfaceHandle(m_BackBufferDepth);
}

// Declines the request. The output is cleared too, so a caller that looks only at the pointer
// finds null; outTexture itself must not be null.
bool GfxDevice::CreateJobTexture(TextureUploadJob* /*job*/, void** outTexture)
{
    *outTexture = nullptr;
    return false;
}

bool GfxDevice::AsyncTextureCreateSupported(TextureID /*id*/, int /*dimension*/, int /*width*/, int /*height*/,
    int /*format*/, uint8_t outAnswer[2])
{
    // Both answer bytes are cleared along with the false result, so a caller may read either one.
    outAnswer[0] = outAnswer[1] = 0;
    return false;
}

bool GfxDevice::AsyncTextureCopyBegin(void* /*texture*/, AsyncTextureCopyHandle** outHandle)
{
    *outHandle = nullptr;
    return false;
}

SparseTextureInfo GfxDevice::CreateSparseTexture(TextureID /*id*/, int /*width*/, int /*height*/, int /*format*/,
    int /*mipCount*/)
{
    return SparseTextureInfo{1, 1};
}

void GfxDevice::InvokeDeviceCallback(GfxDeviceCallback callback)
{
    callback(*this, 1);
}

// The parameter has no effect here: this is a plain PresentFrame.
void GfxDevice::PresentFrameWithParam(int /*param*/)
{
    PresentFrame();
}

bool GfxDevice::HandleInvalidState()
{
    return true;
}

bool GfxDevice::IsValidState()
{
    return true;
}

bool GfxDevice::CanRenderInFrame()
{
    return IsValidState();
}

bool GfxDevice::IsContextCurrent() const
{
    return true;
}

// By default no fence is ever pending, so a caller that polls this stops at once.
bool GfxDevice::HasCPUFencePassed(uint32_t /*fence*/)
{
    return true;
}

void GfxDevice::ResetFrameStats()
{
    // Clears the live counters only; the copy made by SaveFrameStats stays.
    m_FrameStats.ResetCounters();
}

// There is one slot for saved counters, so a second save before RestoreFrameStats overwrites the
// first and saves cannot be nested.
void GfxDevice::SaveFrameStats()
{
    m_SavedFrameStats.CopyCountersFrom(m_FrameStats);
}

void GfxDevice::RestoreFrameStats()
{
    m_FrameStats.CopyCountersFrom(m_SavedFrameStats);
}

void GfxDevice::InsertCustomMarkerCallback(GfxPluginEventCallback callback, int eventId, void* data,
    size_t /*dataSize*/)
{
    // Runs at once on the calling thread, while the caller's data is still there; that is why the
    // data size is not needed.
    callback(eventId, data);
}

void GfxDevice::InsertCustomMarker(GfxPluginEventCallback callback, void* data)
{
    InsertCustomMarkerCallback(callback, 6, data, 0);
}

bool GfxDevice::QueryDeviceFlag()
{
    return true;
}

int GfxDevice::GetDefaultFrameSyncPoint() const
{
    return kGfxJobsSyncAfterScriptUpdate;
}

// The value is read during the call, so the pointer need not stay valid afterwards, but it must
// not be null.
void GfxDevice::SetUserPointer(const uint64_t* value)
{
    m_UserPointer = *value;
}

void GfxDevice::AsyncResourceUpload(float timeSliceMs, const AsyncUploadSettings& settings)
{
    GetAsyncUploadManager().TimeSlicedUpdate(this, timeSliceMs, settings);
}

void GfxDevice::UploadAsyncTextureData(const AsyncUploadHandle& handle, const AsyncUploadSettings& settings)
{
    GetAsyncUploadManager().SyncUpload(this, handle, settings);
}

// The wrapper is the real surface itself and nothing is allocated, which is why
// DestroyRenderSurfaceWrapper clears the pointer and deletes nothing.
void GfxDevice::InitRenderSurfaceWrapper(RenderSurfaceBase** wrapper, RenderSurfaceBase* realSurface, int /*value*/)
{
    *wrapper = realSurface;
}

void GfxDevice::DestroyRenderSurfaceWrapper(RenderSurfaceBase** wrapper)
{
    if (*wrapper)
        *wrapper = nullptr;
}

bool GfxDevice::HasFrameFenceCompleted(uint64_t /*fenceValue*/)
{
    return true;
}

// The generation is ignored and the shaders are set again in full, so by default this call gives
// the same result as SetShadersThreadable and saves no work.
void GfxThreadableDevice::SetShadersUnchanged(GpuProgram* const* programs,
    const GpuProgramParameters* const* parameters, const uint8_t* const* parameterData, uint64_t /*generation*/)
{
    SetShadersThreadable(programs, parameters, parameterData);
}
