// Thread-local storage keys.
#pragma once

#include <pthread.h>

typedef pthread_key_t PlatformThreadSpecificKey;

// Creates a key; failure is fatal.
PlatformThreadSpecificKey CreateThreadLocalKey();
void DestroyThreadLocalKey(PlatformThreadSpecificKey key);
inline void* GetThreadLocalValue(PlatformThreadSpecificKey key) { return pthread_getspecific(key); }
inline void SetThreadLocalValue(PlatformThreadSpecificKey key, void* value) { pthread_setspecific(key, value); }
