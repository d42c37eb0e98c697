// A recording device that keeps the state descriptions it is given and the states last set.
#pragma once

#include <deque>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Testing/RecordingGfxDevice.h"

// Each create call goes to the base class first, so it is still recorded, and then stores its own
// copy of the description and returns that copy's address. The set calls keep the pointer they
// receive, which lets a test read back through it the description behind the state last set. Equal
// descriptions are not merged: creating the same one twice gives two entries and two pointers.
class ShaderTestDevice : public RecordingGfxDevice
{
public:
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        RecordingGfxDevice::CreateBlendState(state);
        blends.push_back(DeviceBlendState{state});
        // The caller gets the address of the stored element; the base class's return value is
        // dropped.
        return &blends.back();
    }
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override
    {
        RecordingGfxDevice::CreateDepthState(state);
        depths.push_back(DeviceDepthState{state});
        return &depths.back();
    }
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
    {
        RecordingGfxDevice::CreateStencilState(state);
        stencils.push_back(DeviceStencilState{state});
        return &stencils.back();
    }
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override
    {
        RecordingGfxDevice::CreateRasterState(state);
        rasters.push_back(DeviceRasterState{state});
        return &rasters.back();
    }
    void SetBlendState(const DeviceBlendState* state) override
    {
        RecordingGfxDevice::SetBlendState(state);
        lastBlend = state;
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        RecordingGfxDevice::SetDepthState(state);
        lastDepth = state;
    }
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override
    {
        RecordingGfxDevice::SetStencilState(state, stencilRef);
        lastStencil = state;
        lastStencilRef = stencilRef;
    }

    // Deques, because push_back leaves the addresses of existing elements valid, whereas a growing
    // vector would move them and break the pointers already handed out. The states live as long as
    // this device, so callers must not delete them.
    std::deque<DeviceBlendState> blends;
    std::deque<DeviceDepthState> depths;
    std::deque<DeviceStencilState> stencils;
    std::deque<DeviceRasterState> rasters;
    // Null until the first matching set call, and null again if a caller sets null. These point at
    // states and do not own them.
    const DeviceBlendState* lastBlend = nullptr;
    const DeviceDepthState* lastDepth = nullptr;
    const DeviceStencilState* lastStencil = nullptr;
    int lastStencilRef = -1;
};
