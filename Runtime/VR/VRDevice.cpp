#include "Runtime/VR/VRDevice.h"

#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
    class NullVRDevice final : public IVRDevice
    {
    public:
        bool IsRegistered() const override { return false; }
    };

    NullVRDevice s_NullVRDevice;
    IVRDevice* s_VRDevice = nullptr;
    IVRDeviceInitialization* s_VRDeviceInitialization = nullptr;

    bool CreateEyeSurface(TextureID id, const RenderSurfaceBase* surface, void** nativeTexture)
    {
        return s_VRDevice != nullptr &&
            s_VRDevice->CreateEyeTextureResources(int32_t(id), surface, nullptr, nativeTexture);
    }

    bool ReleaseEyeSurface(const RenderSurfaceBase* surface)
    {
        return s_VRDevice != nullptr && s_VRDevice->DestroyEyeTextureResources(nullptr, surface);
    }

    bool SkipsPresentWait()
    {
        return s_VRDevice != nullptr && s_VRDevice->SkipsRenderThreadWait();
    }

    bool WantsSeparatePresentQueue()
    {
        return s_VRDevice != nullptr && s_VRDevice->WantsSeparatePresentQueue();
    }
}

IVRDeviceInitialization* GetVRDeviceInitialization()
{
    return s_VRDeviceInitialization;
}

void SetVRDeviceInitialization(IVRDeviceInitialization* hook)
{
    s_VRDeviceInitialization = hook;
}

IVRDevice& GetVRDevice()
{
    return s_VRDevice != nullptr ? *s_VRDevice : s_NullVRDevice;
}

void SetVRDevice(IVRDevice* device)
{
    s_VRDevice = device;
    SetVRSkipsPresentWaitQuery(&SkipsPresentWait);
    SetVRSeparatePresentQueueQuery(&WantsSeparatePresentQueue);
    // The graphics devices hand the eye surfaces the VR device owns to whichever device is current.
    if (GetVREyeSurfaceHooks().create == nullptr)
    {
        VREyeSurfaceHooks hooks;
        hooks.create = &CreateEyeSurface;
        hooks.release = &ReleaseEyeSurface;
        SetVREyeSurfaceHooks(hooks);
    }
}

// The neutral answers; the parameters are the operations' own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define LUDEX_VR_DEVICE_DEFINE(entry, Result, Name, Parameters, Arguments, Neutral) \
    Result IVRDevice::Name Parameters \
    { \
        return Neutral; \
    }
LUDEX_VR_DEVICE_OPERATIONS(LUDEX_VR_DEVICE_DEFINE)
#undef LUDEX_VR_DEVICE_DEFINE
#pragma GCC diagnostic pop
