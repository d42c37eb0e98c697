// Client-side halves of device state objects and render surfaces: made at once on the recording
// thread, their real counterpart filled in by the render thread when it executes the creating
// command (or at once when the client calls the real device directly).
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/RenderSurface.h"

class GfxDevice;

template<typename DeviceState>
struct ClientDeviceStateHandle : DeviceState
{
    const DeviceState* real = nullptr;
};

typedef ClientDeviceStateHandle<DeviceBlendState> ClientDeviceBlendState;
typedef ClientDeviceStateHandle<DeviceDepthState> ClientDeviceDepthState;
typedef ClientDeviceStateHandle<DeviceStencilState> ClientDeviceStencilState;
typedef ClientDeviceStateHandle<DeviceRasterState> ClientDeviceRasterState;

// The render surface a threaded client hands out: the description the engine reads and writes
// (marked isClientRecord), then the real device's record (null until allocated), a value carried
// for the real device and what the surface's contents are worth when it is bound again
// (GfxDeviceClient's load states).
struct ClientDeviceRenderSurface : RenderSurfaceBase
{
    RenderSurfaceBase* real;
    int32_t extra;
    int32_t loadState;
};
static_assert(sizeof(ClientDeviceRenderSurface) == 56, "the client's surface record is 56 bytes");

// The real record behind a client record; a real record (one the shell of a client without a render
// thread hands in) is its own.
inline RenderSurfaceBase* ClientRealSurface(const RenderSurfaceBase* surface)
{
    if (surface == nullptr || !surface->isClientRecord)
        return const_cast<RenderSurfaceBase*>(surface);
    return static_cast<const ClientDeviceRenderSurface*>(surface)->real;
}

// The real record behind a back-buffer record, read on the recording thread while the render
// thread may re-point it: a display selection is not waited for. Stores use StoreClientRealSurface.
inline RenderSurfaceBase* LoadClientRealSurface(const RenderSurfaceBase* surface)
{
    if (surface == nullptr || !surface->isClientRecord)
        return const_cast<RenderSurfaceBase*>(surface);
    ClientDeviceRenderSurface* record = const_cast<ClientDeviceRenderSurface*>(
        static_cast<const ClientDeviceRenderSurface*>(surface));
    return std::atomic_ref<RenderSurfaceBase*>(record->real).load(std::memory_order_acquire);
}

inline void StoreClientRealSurface(ClientDeviceRenderSurface& record, RenderSurfaceBase* real)
{
    std::atomic_ref<RenderSurfaceBase*>(record.real).store(real, std::memory_order_release);
}

// Copies the description of a client record into its real record; the linked surface becomes the
// linked record's real surface.
void CopyClientSurfaceDescription(RenderSurfaceBase& real, const RenderSurfaceBase& description);
// A set-up naming client records made into one naming their real surfaces: a missing colour or
// depth surface becomes the real device's back buffer. With relink (on the thread that owns the
// records) the real surfaces' linked surfaces are set from the records' again; the render thread
// keeps the links the records had when their resources were made.
GfxRenderTargetSetup RealRenderTargetSetup(GfxDevice& realDevice, const GfxRenderTargetSetup& setup, bool relink);
// A render pass naming client records made into one naming their real surfaces, relinked as above.
RenderPassSetup RealRenderPassSetup(const RenderPassSetup& setup, bool relink);
