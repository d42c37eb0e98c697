// LudexEngineInternal.Input.NativeInputSystem: the managed end of the event-based input system. A
// managed input package puts its handlers in the four static fields; the engine calls the four
// entry points on every input update. With no handler installed, no update runs and the engine
// keeps its queued events.
#pragma once

#include "Managed/Corlib/Corlib.h"

namespace LudexEngineInternal::Input
{
    // An int32 the engine chooses; passed through unchanged.
    enum class NativeInputUpdateType : int32_t
    {
    };

    // Owned by the engine and passed by pointer; a handler reports what it left unconsumed by
    // changing the count and the size.
    struct NativeInputEventBuffer
    {
        System::IntPtr eventBuffer;  // the first byte of the packed events; null when there are none
        int32_t eventCount;
        int32_t sizeInBytes;
        int32_t capacityInBytes;
    };

    struct NativeUpdateCallback : System::MulticastDelegate
    {
        void Invoke(NativeInputUpdateType updateType, NativeInputEventBuffer* buffer)
        {
            ostrel::InvokeDelegate<void>(this, updateType, System::IntPtr{buffer});
        }
        OSTREL_DELEGATE_ASYNC
    };

    struct NativeInputSystem : System::Object
    {
        struct BeforeUpdateCallback : System::MulticastDelegate
        {
            void Invoke(NativeInputUpdateType updateType) { ostrel::InvokeDelegate<void>(this, updateType); }
            OSTREL_DELEGATE_ASYNC
        };
        struct ShouldRunUpdateCallback : System::MulticastDelegate
        {
            bool Invoke(NativeInputUpdateType updateType) { return ostrel::InvokeDelegate<bool>(this, updateType); }
            OSTREL_DELEGATE_ASYNC
        };
        struct DeviceDiscoveredCallback : System::MulticastDelegate
        {
            void Invoke(int32_t deviceId, System::String* descriptor)
            {
                ostrel::InvokeDelegate<void>(this, deviceId, descriptor);
            }
            OSTREL_DELEGATE_ASYNC
        };

        static inline ostrel::Ref<NativeUpdateCallback> onUpdate;
        static inline ostrel::Ref<BeforeUpdateCallback> onBeforeUpdate;
        static inline ostrel::Ref<ShouldRunUpdateCallback> onShouldRunUpdate;
        static inline ostrel::Ref<DeviceDiscoveredCallback> onDeviceDiscovered;

        static void _cctor();
        // Tells the engine whether to report discovered devices.
        static void set_hasDeviceDiscoveredCallback(bool value);

        // Entry points the engine calls. Each reads its field once, so a handler that replaces the
        // field during the call does not change which handler runs.
        static void ShouldRunUpdate(NativeInputUpdateType updateType, ostrel::Out<bool> retval);
        static void NotifyDeviceDiscovered(int32_t deviceId, System::String* descriptor);
        static void NotifyBeforeUpdate(NativeInputUpdateType updateType);
        // Without a handler the events count as consumed; a null buffer raises NullReferenceException.
        static void NotifyUpdate(NativeInputUpdateType updateType, System::IntPtr eventBuffer);
    };
}
