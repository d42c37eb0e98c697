/*
 * Answers the VR enabled query through an internal call into the engine, passes the name of a
 * loaded device on to the managed listeners, and registers both classes with the runtime under the
 * managed namespace LudexEngine.XR, which differs from the C++ namespace.
 */
#include "Managed/LudexEngine.VRModule/VRModule.h"
#include "Managed/InternalCall.h"

namespace LudexEngine::VRModule
{
    namespace
    {
        LUDEX_ICALL_STUB(s_GetEnabled, LudexEngine_XR_XRSettings, get_enabled)
    }

    bool XRSettings::get_enabled()
    {
        return s_GetEnabled();
    }

    void XRDevice::InvokeDeviceLoaded(System::String* loadedDeviceName)
    {
        // The listener reference is null while nobody has subscribed, so the name is then dropped
        // without a call.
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
