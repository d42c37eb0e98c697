#include "Managed/LudexEngine.InputModule/NativeInputSystem.h"
#include "Managed/InternalCall.h"

namespace LudexEngineInternal::Input
{
    namespace
    {
        LUDEX_ICALL_STUB(s_SetHasDeviceDiscoveredCallback, LudexEngineInternal_Input_NativeInputSystem,
            set_hasDeviceDiscoveredCallback)
    }

    void NativeInputSystem::_cctor()
    {
        set_hasDeviceDiscoveredCallback(false);
    }

    void NativeInputSystem::set_hasDeviceDiscoveredCallback(bool value)
    {
        // The type initialiser runs first: run later, it would turn the callback off again.
        ostrel::ClassInit<NativeInputSystem>();
        s_SetHasDeviceDiscoveredCallback(value ? 1 : 0);
    }

    void NativeInputSystem::ShouldRunUpdate(NativeInputUpdateType updateType, ostrel::Out<bool> retval)
    {
        ShouldRunUpdateCallback* callback = onShouldRunUpdate;
        *retval = callback != nullptr && callback->Invoke(updateType);
    }

    void NativeInputSystem::NotifyDeviceDiscovered(int32_t deviceId, System::String* descriptor)
    {
        if (DeviceDiscoveredCallback* callback = onDeviceDiscovered)
            callback->Invoke(deviceId, descriptor);
    }

    void NativeInputSystem::NotifyBeforeUpdate(NativeInputUpdateType updateType)
    {
        if (BeforeUpdateCallback* callback = onBeforeUpdate)
            callback->Invoke(updateType);
    }

    void NativeInputSystem::NotifyUpdate(NativeInputUpdateType updateType, System::IntPtr eventBuffer)
    {
        NativeInputEventBuffer* buffer = static_cast<NativeInputEventBuffer*>(eventBuffer.value);
        if (NativeUpdateCallback* callback = onUpdate)
        {
            callback->Invoke(updateType, buffer);
            return;
        }
        if (buffer == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException",
                "Object reference not set to an instance of an object");
        buffer->eventCount = 0;
        buffer->sizeInBytes = 0;
    }
}

OSTREL_NAMESPACE(LudexEngineInternal::Input, "LudexEngine.InputModule.dll", "LudexEngineInternal.Input")

OSTREL_ENUM(LudexEngineInternal::Input::NativeInputUpdateType)
{}

OSTREL_STRUCT(LudexEngineInternal::Input::NativeInputEventBuffer)
{
    OSTREL_FIELDS(eventBuffer, eventCount, sizeInBytes, capacityInBytes)
}

OSTREL_CLASS(LudexEngineInternal::Input::NativeUpdateCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}
OSTREL_CLASS(LudexEngineInternal::Input::NativeInputSystem::BeforeUpdateCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}
OSTREL_CLASS(LudexEngineInternal::Input::NativeInputSystem::ShouldRunUpdateCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}
OSTREL_CLASS(LudexEngineInternal::Input::NativeInputSystem::DeviceDiscoveredCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngineInternal::Input::NativeInputSystem, System::Object, Sealed)
{
    OSTREL_FIELDS(onUpdate, onBeforeUpdate, onShouldRunUpdate, onDeviceDiscovered)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(set_hasDeviceDiscoveredCallback, ShouldRunUpdate, NotifyDeviceDiscovered, NotifyBeforeUpdate,
        NotifyUpdate)
}
