// A native plug-in the tests load with the dynamic loader: on load it finds the engine's graphics,
// profiler and Metal interfaces in the registry it is given and registers its callbacks; built a
// second time with LUDEX_TEST_PLUGIN_REFUSES, it refuses to load.
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/GfxDevice/metal/MetalPluginInterface.h"

namespace
{
    PluginGraphicsInterface* s_Graphics = nullptr;
    PluginProfilerCallbacks* s_Profiler = nullptr;
    int s_DeviceEvents[2] = {};
    int s_Categories = 0;
    int s_Markers = 0;

    void OnDeviceEvent(int32_t eventType)
    {
        if (eventType == 0 || eventType == 1)
            ++s_DeviceEvents[eventType];
    }

    void OnCategory(const PluginProfilerCategoryDesc*, void*)
    {
        ++s_Categories;
    }

    void OnMarker(const ProfilerMarker*, void*)
    {
        ++s_Markers;
    }
}

// Answers 1 when the plug-in took the interfaces it needs, 0 when it refuses.
extern "C" __attribute__((visibility("default"))) int LudexTestPluginLoad(PluginInterfaceRegistry* registry)
{
#ifdef LUDEX_TEST_PLUGIN_REFUSES
    (void)registry;
    return 0;
#else
    if (registry == nullptr)
        return 0;
    s_Graphics = static_cast<PluginGraphicsInterface*>(registry->FindInterface(kPluginGraphicsInterfaceGUID));
    s_Profiler = static_cast<PluginProfilerCallbacks*>(
        registry->FindInterfaceByHalves(kPluginProfilerCallbacksV2GUID.high, kPluginProfilerCallbacksV2GUID.low));
    if (s_Graphics == nullptr || s_Profiler == nullptr || registry->FindInterface(kPluginMetalInterfaceGUID) == nullptr)
        return 0;
    s_Graphics->AddDeviceEventCallback(&OnDeviceEvent);
    if (s_Profiler->AddCategoryCreatedCallback(&OnCategory, nullptr) != 0 ||
        s_Profiler->AddMarkerCreatedCallback(&OnMarker, nullptr) != 0)
        return 0;
    return 1;
#endif
}

extern "C" __attribute__((visibility("default"))) void LudexTestPluginUnload()
{
    if (s_Graphics != nullptr)
        s_Graphics->RemoveDeviceEventCallback(&OnDeviceEvent);
    if (s_Profiler != nullptr)
    {
        s_Profiler->RemoveCategoryCreatedCallback(&OnCategory, nullptr);
        s_Profiler->RemoveMarkerCreatedCallback(&OnMarker, nullptr);
    }
    s_Graphics = nullptr;
    s_Profiler = nullptr;
}

// What the plug-in heard: device initialisations and shutdowns, categories, created markers.
extern "C" __attribute__((visibility("default"))) void LudexTestPluginCounts(int* counts)
{
    counts[0] = s_DeviceEvents[0];
    counts[1] = s_DeviceEvents[1];
    counts[2] = s_Categories;
    counts[3] = s_Markers;
}
