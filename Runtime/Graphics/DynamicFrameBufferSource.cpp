// The render buffer manager's buffer pool serves the dynamic VBO's whole frame buffers on devices
// without free lists of their own.
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderBufferManager.h"

namespace
{
    // The pool makes and deletes its buffers on the current device only.
    bool IsFrameBufferPoolDevice(GfxDevice& device)
    {
        return GetGfxDeviceUnchecked() == &device;
    }

    GfxBuffer* AcquireFrameBufferFromPool(GfxDevice& device, uint64_t size, uint32_t target)
    {
        return IsFrameBufferPoolDevice(device) ? GetRenderBufferManager().GetTempGfxBuffer(size, target, 0) : nullptr;
    }

    void ReleaseFrameBufferToPool(GfxDevice& device, GfxBuffer* buffer)
    {
        if (IsFrameBufferPoolDevice(device) && GetRenderBufferManagerPtr() != nullptr)
            GetRenderBufferManager().ReleaseTempGfxBuffer(buffer);
        else
            device.DeleteBuffer(buffer);
    }

    const DynamicFrameBufferSource kRenderBufferManagerSource = {&AcquireFrameBufferFromPool,
        &ReleaseFrameBufferToPool};

    struct InstallRenderBufferManagerSource
    {
        InstallRenderBufferManagerSource() { SetDynamicFrameBufferSource(&kRenderBufferManagerSource); }
    } s_InstallRenderBufferManagerSource;
}
