#include "Runtime/Threads/ThreadLocalKey.h"

#include "Runtime/Logging/LogAssert.h"

PlatformThreadSpecificKey CreateThreadLocalKey()
{
    PlatformThreadSpecificKey key;
    const int result = pthread_key_create(&key, nullptr);
    if (result != 0)
        LUDEX_LOG_FATAL("Failed to create a thread-local key: %d", result);
    return key;
}

void DestroyThreadLocalKey(PlatformThreadSpecificKey key)
{
    pthread_key_delete(key);
}
