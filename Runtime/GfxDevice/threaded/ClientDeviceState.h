// Client-side halves of device state objects: made at once on the recording thread, their real
// counterpart filled in by the render thread when it executes the creating command.
#pragma once

#include "Runtime/GfxDevice/GfxDeviceStates.h"

template<typename DeviceState>
struct ClientDeviceStateHandle : DeviceState
{
    const DeviceState* real = nullptr;
};

typedef ClientDeviceStateHandle<DeviceBlendState> ClientDeviceBlendState;
typedef ClientDeviceStateHandle<DeviceDepthState> ClientDeviceDepthState;
typedef ClientDeviceStateHandle<DeviceStencilState> ClientDeviceStencilState;
typedef ClientDeviceStateHandle<DeviceRasterState> ClientDeviceRasterState;
