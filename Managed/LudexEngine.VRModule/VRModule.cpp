#include "Managed/LudexEngine.VRModule/VRModule.h"

namespace LudexEngine::VRModule
{
    namespace
    {
        OSTREL_ICALL(s_GetEnabled, "LudexEngine.XR.XRSettings::get_enabled()", bool())
    }

    bool XRSettings::get_enabled()
    {
        return s_GetEnabled();
    }

    void XRDevice::InvokeDeviceLoaded(System::String* loadedDeviceName)
    {
        if (DeviceLoadedListener* listeners = loadedDeviceListeners)
            listeners->Invoke(loadedDeviceName);
    }
}

OSTREL_NAMESPACE(LudexEngine::VRModule, "LudexEngine.VRModule.dll", "LudexEngine.XR")

OSTREL_CLASS(LudexEngine::VRModule::XRSettings, System::Object, Sealed)
{
    OSTREL_METHOD(get_enabled)
}

OSTREL_CLASS(LudexEngine::VRModule::XRDevice::DeviceLoadedListener, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::VRModule::XRDevice, System::Object, Sealed)
{
    OSTREL_FIELDS(loadedDeviceListeners)
    OSTREL_METHOD(InvokeDeviceLoaded)
}
