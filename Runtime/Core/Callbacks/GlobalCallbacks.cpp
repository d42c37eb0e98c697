#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

#include <new>

GlobalCallbacks& GlobalCallbacks::Get()
{
    // Constructed on first use in static storage; never destroyed, so logging works during exit.
    alignas(GlobalCallbacks) static unsigned char storage[sizeof(GlobalCallbacks)];
    static GlobalCallbacks* instance = new (storage) GlobalCallbacks();
    return *instance;
}
