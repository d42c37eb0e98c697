// "LudexEngine.VRModule.dll": the VR scripting API. XRSettings answers whether the current VR device
// is enabled; XRDevice tells its listeners the name of each device the engine loads.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine::VRModule
{
    struct XRSettings : System::Object
    {
        // False without a VR device.
        static bool get_enabled();
    };

    struct XRDevice : System::Object
    {
        struct DeviceLoadedListener : System::MulticastDelegate
        {
            void Invoke(System::String* loadedDeviceName) { ostrel::InvokeDelegate<void>(this, loadedDeviceName); }
            OSTREL_DELEGATE_ASYNC
        };

        static inline ostrel::Ref<DeviceLoadedListener> loadedDeviceListeners;

        // Called by the engine after a device has loaded; every listener in the order it was added.
        static void InvokeDeviceLoaded(System::String* loadedDeviceName);
    };
}
