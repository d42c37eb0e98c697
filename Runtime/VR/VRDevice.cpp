/*
 * Keeps a single pointer to the current VR device and supplies the answers when that pointer is
 * null. SetVRDevice stores the pointer and hands small forwarding functions to the graphics layer;
 * these load the pointer afresh at every call, so a later swap of the device reaches them without
 * new registration. GetVRDevice falls back on a static device made only of the neutral base
 * bodies, which the operation list generates at the end.
 */
#include "Runtime/VR/VRDevice.h"

#include <atomic>

#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
    class NullVRDevice final : public IVRDevice
    {
    public:
        bool IsRegistered() const override { return false; }
    };

    NullVRDevice s_NullVRDevice;
    // Read where the graphics device's work runs too (eye surfaces, render-thread events).
    std::atomic<IVRDevice*> s_VRDevice{nullptr};
    IVRDeviceInitialization* s_VRDeviceInitialization = nullptr;

    bool CreateEyeSurface(TextureID id, const RenderSurfaceBase* surface, void** nativeTexture)
    {
        // One load serves both the null test and the call, so a SetVRDevice(nullptr) on another
        // thread cannot slip a null between them. The load does not extend the device's life:
        // whoever removes a device must keep it alive until calls already under way have returned.
        IVRDevice* device = s_VRDevice.load(std::memory_order_acquire);
        // The third argument is `created`, passed as null here, so an implementation has to cope
        // without it.
        return device != nullptr && device->CreateEyeTextureResources(int32_t(id), surface, nullptr, nativeTexture);
    }

    bool ReleaseEyeSurface(const RenderSurfaceBase* surface)
    {
        IVRDevice* device = s_VRDevice.load(std::memory_order_acquire);
        return device != nullptr && device->DestroyEyeTextureResources(nullptr, surface);
    }

    bool SkipsPresentWait()
    {
        IVRDevice* device = s_VRDevice.load(std::memory_order_acquire);
        return device != nullptr && device->SkipsRenderThreadWait();
    }

    bool WantsSeparatePresentQueue()
    {
        IVRDevice* device = s_VRDevice.load(std::memory_order_acquire);
        return device != nullptr && device->WantsSeparatePresentQueue();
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
    IVRDevice* device = s_VRDevice.load(std::memory_order_acquire);
    // The reference is fixed at this moment and does not follow a later SetVRDevice, so fetch it
    // again instead of keeping it.
    return device != nullptr ? *device : s_NullVRDevice;
}

void SetVRDevice(IVRDevice* device)
{
    // The former device is neither shut down nor deleted; ownership stays with the caller. The
    // release store pairs with the acquire loads, so a thread that sees the pointer also sees the
    // device's construction completed before it.
    s_VRDevice.store(device, std::memory_order_release);
    SetVRSkipsPresentWaitQuery(&SkipsPresentWait);
    SetVRSeparatePresentQueueQuery(&WantsSeparatePresentQueue);
    // The graphics devices hand the eye surfaces the VR device owns to whichever device is current.
    if (GetVREyeSurfaceHooks().create == nullptr)
    {
        // Reached only while no create hook is set, so hooks installed earlier stay in place.
        // Removing the device leaves these hooks registered; they then answer false.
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
// One body per row. Row 63, for example, becomes `bool IVRDevice::CanChangePauseState(int32_t
// current, int32_t next) { return true; }`. Rows without a result give `return void();`, which C++
// allows in a void function, so one macro serves both kinds.
LUDEX_VR_DEVICE_OPERATIONS(LUDEX_VR_DEVICE_DEFINE)
#undef LUDEX_VR_DEVICE_DEFINE
#pragma GCC diagnostic pop
