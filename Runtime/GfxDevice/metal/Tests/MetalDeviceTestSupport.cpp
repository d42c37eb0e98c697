/*
 * Brackets one test with a Metal device whose completion the test controls. Construction installs
 * shell hooks before creating the device; destruction drops the device first, then completes the
 * remaining command buffers and restores the hooks and capabilities. The hooks read the static
 * device and queue, so two instances must not overlap.
 */
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"

#include "Runtime/Allocator/MemoryMacros.h"

void MetalDeviceDeleter::operator()(GfxDeviceMetal* device) const
{
    LUDEX_DELETE(device, kMemGfxDevice);
}

mtl::Ref<mtl::Device> MetalDeviceTestSupport::s_Device;
mtl::Ref<mtl::CommandQueue> MetalDeviceTestSupport::s_Queue;

MetalDeviceTestSupport::MetalDeviceTestSupport() : m_SavedCaps(GetGraphicsCaps())
{
    mtl::SetManualCompletion(true);
    mtl::ClearCommandLog();
    s_Device = mtl::Make<mtl::Device>("Stand-in test GPU");
    s_Queue = s_Device->newCommandQueue();
    MetalShellHooks hooks;
    hooks.getDevice = [] { return s_Device; };
    hooks.getCommandQueue = [] { return s_Queue; };
    SetMetalShellHooks(hooks);
    m_Device.reset(static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal()));
}

MetalDeviceTestSupport::~MetalDeviceTestSupport()
{
    m_Device.reset();
    // Nothing stays on the timeline for the next test.
    mtl::CompleteCommandBuffers(size_t(-1));
    mtl::SetManualCompletion(false);
    SetMetalShellHooks(MetalShellHooks());
    s_Queue = nullptr;
    s_Device = nullptr;
    mtl::ClearCommandLog();
    GetGraphicsCaps() = m_SavedCaps;
}

std::vector<std::string> MetalDeviceTestSupport::LogLines() const
{
    std::vector<std::string> lines;
    for (const mtl::LogEntry& entry : mtl::GetCommandLog())
    {
        // Cuts at the first " #", so a line such as "endEncoding #12" becomes "endEncoding" and
        // compares equal from run to run.
        const size_t hash = entry.text.find(" #");
        lines.push_back(hash == std::string::npos ? entry.text : entry.text.substr(0, hash));
    }
    return lines;
}
