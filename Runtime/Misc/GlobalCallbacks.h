// The engine-wide record of callback lists.
#pragma once

#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Core/Callbacks/ThreadSafeCallbackArray.h"
#include "Runtime/Logging/LogAssert.h"

struct GlobalCallbacks
{
    // Called for every log entry with (entry, log type, called on the main thread). Logging happens
    // on any thread, so this list is the thread-safe form.
    ThreadSafeCallbackArray<const LogEntry&, LogType, bool> logMessage;
    // Called before the managed domain is unloaded.
    CallbackArray beforeDomainUnload;

    static GlobalCallbacks& Get();
};
