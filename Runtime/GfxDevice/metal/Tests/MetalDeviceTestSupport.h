// A Metal device on the stand-in for tests: the shell hooks answer with a stand-in device and one
// command queue, and command buffers complete only when the test says so.
#pragma once

#include <memory>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

// The device is made with its memory label's allocator, so it goes back through it.
struct MetalDeviceDeleter
{
    void operator()(GfxDeviceMetal* device) const;
};

class MetalDeviceTestSupport
{
public:
    MetalDeviceTestSupport();
    ~MetalDeviceTestSupport();

    GfxDeviceMetal& Device() { return *m_Device; }
    MetalContext& Context() { return m_Device->GetContext(); }
    // Starts a frame's work: the frame's command buffer, as presenting a drawable makes it.
    mtl::Ref<mtl::CommandBuffer> RecordWork() { return GetCurrentMetalCommandBuffer(); }
    // The command log's lines since construction, without the serial numbers.
    std::vector<std::string> LogLines() const;

    static mtl::Ref<mtl::Device> s_Device;
    static mtl::Ref<mtl::CommandQueue> s_Queue;

private:
    // The device fills the global capabilities; the next test gets back the ones it found.
    GraphicsCaps m_SavedCaps;
    std::unique_ptr<GfxDeviceMetal, MetalDeviceDeleter> m_Device;
};
