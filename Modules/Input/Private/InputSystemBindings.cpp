/*
 * Forwards the managed hasDeviceDiscoveredCallback setter to InputSystem; until the flag is true,
 * Update keeps new devices pending instead of reporting them.
 */
#include "Modules/Input/Private/InputSystem.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"

namespace
{
    void NativeInputSystem_set_hasDeviceDiscoveredCallback(bool value)
    {
        InputSystem::SetHasDeviceDiscoveredCallback(value);
    }
}

LUDEX_BINDING_REGISTRATION(LudexEngineInternal_Input_NativeInputSystem, set_hasDeviceDiscoveredCallback,
    &NativeInputSystem_set_hasDeviceDiscoveredCallback)
