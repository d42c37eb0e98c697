// Filling the capability record for the Metal device.
#pragma once

struct GraphicsCaps;
namespace mtl
{
    class Device;
}

// What the platform tells the capability filling.
struct MetalPlatformInfo
{
    float videoMemoryMB = 0.0f;
    bool wideColorGamutDisplay = false;
};

// Fills the shared record and its Metal part from the device's answers and the running OS.
void InitMetalCaps(GraphicsCaps& caps, mtl::Device& device, const MetalPlatformInfo& platform);
