/*
 * Creates and deletes pthread keys, and sends a failed creation through RaiseFatalError, which
 * aborts unless the installed handler returns true.
 */
#include "Runtime/Threads/ThreadLocalKey.h"

#include <atomic>
#include <cstdlib>

#include "Runtime/Logging/LogAssert.h"

namespace
{
    std::atomic<FatalErrorHandler> s_FatalErrorHandler{nullptr};
    std::atomic<void*> s_FatalErrorUserData{nullptr};
}

void SetFatalErrorHandler(FatalErrorHandler handler, void* userData)
{
    // Stored before the handler, so a thread that loads the new handler also finds its user data.
    s_FatalErrorUserData.store(userData, std::memory_order_release);
    s_FatalErrorHandler.store(handler, std::memory_order_release);
}

void RaiseFatalError(int32_t code)
{
    FatalErrorHandler handler = s_FatalErrorHandler.load(std::memory_order_acquire);
    if (handler && handler(code, s_FatalErrorUserData.load(std::memory_order_acquire)))
        return;
    std::abort();
}

PlatformThreadSpecificKey CreateThreadLocalKey()
{
    PlatformThreadSpecificKey key = 0;
    const int result = pthread_key_create(&key, nullptr);
    if (result != 0)
    {
        LUDEX_LOG_ERROR("Failed to create a thread-local key: %d", result);
        RaiseFatalError(kFatalErrorThreadLocalKey);
    }
    return key;
}

void DestroyThreadLocalKey(PlatformThreadSpecificKey key)
{
    // Runs no cleanup on the threads' values; whatever they point to stays with its owner.
    pthread_key_delete(key);
}
