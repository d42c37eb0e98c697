// The instancing globals: whether the device instances, its constant-buffer limit and how instance
// arrays are sized and bound there.
#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/InstancingBatcher.h"

namespace
{
    // Default-constructed with no flags, so both queries at the end answer false until the globals
    // are set or updated from the device.
    InstancingGlobals s_InstancingGlobals;
}

InstancingGlobals ComputeInstancingGlobals(bool supported, int64_t maxConstantBufferSize, int rendererType,
    uint32_t glInstanceLimit)
{
    InstancingGlobals globals;
    if (!supported)
        return globals;
    globals.flags = kInstancingFlagSupported;
    // Negative limits become 0 and larger ones stop at 65536, so the narrowing to uint32_t below
    // loses nothing.
    const int64_t size = std::max<int64_t>(0, std::min<int64_t>(65536, maxConstantBufferSize));
    globals.maxConstantBufferSize = uint32_t(size);
    const uint32_t kSizedTypes = 0xE76804u;
    // The range tests must come before the shift, which is undefined for a negative count or one
    // of 32 or more. Type 2 passes because bit 2 of the mask is set; type 3 fails and keeps only
    // the supported flag.
    if (size == 0 || rendererType < 0 || rendererType >= 32 || ((kSizedTypes >> rendererType) & 1u) == 0)
        return globals;
    globals.flags |= kInstancingFlagSizeFromBufferLimit;
    switch (rendererType)
    {
        case kGfxRendererMetal:
        case kGfxRendererVulkan:
        case kGfxRendererSwitch: globals.flags |= kInstancingFlagExactBufferSize; break;
        case kGfxRendererOpenGLES3x:
        case kGfxRendererOpenGLCore:
            globals.flags |= kInstancingFlagRoundInstanceCount;
            // Other renderer types keep the 0xFFFFFFFF default.
            globals.defaultMaxInstances = glInstanceLimit;
            break;
        default: break;
    }
    return globals;
}

const InstancingGlobals& GetInstancingGlobals()
{
    return s_InstancingGlobals;
}

void SetInstancingGlobals(const InstancingGlobals& globals)
{
    s_InstancingGlobals = globals;
}

void UpdateInstancingGlobalsFromDevice()
{
    if (IsNullGfxDevice())
    {
        // Resets everything, so values from an earlier device do not linger.
        s_InstancingGlobals = InstancingGlobals();
        return;
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    s_InstancingGlobals = ComputeInstancingGlobals(caps.hasInstancing, caps.maxConstantBufferSize,
        GetGfxDevice().GetRenderer(), caps.instancingMaxInstances);
}

bool IsInstancingSupported()
{
    return (s_InstancingGlobals.flags & kInstancingFlagSupported) != 0;
}

bool IsInstancingArraySizeRounded()
{
    const uint32_t both = kInstancingFlagSizeFromBufferLimit | kInstancingFlagRoundInstanceCount;
    // Needs both bits: flags 7 give 6 and pass, while 11 gives 2 and fails.
    return (s_InstancingGlobals.flags & both) == both;
}
