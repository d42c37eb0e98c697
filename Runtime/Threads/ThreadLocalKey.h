// Thread-local storage keys, and the fatal-error path their creation takes when it fails.
#pragma once

#include <cstdint>
#include <pthread.h>

typedef pthread_key_t PlatformThreadSpecificKey;

// A fatal error of the platform layer goes to the handler, which answers whether it handled it;
// unhandled (or without a handler) the process aborts.
typedef bool (*FatalErrorHandler)(int32_t code, void* userData);
void SetFatalErrorHandler(FatalErrorHandler handler, void* userData);
void RaiseFatalError(int32_t code);
const int32_t kFatalErrorThreadLocalKey = 0x1000001;

// Creates a key without a destructor; failure raises kFatalErrorThreadLocalKey.
PlatformThreadSpecificKey CreateThreadLocalKey();
void DestroyThreadLocalKey(PlatformThreadSpecificKey key);
inline void* GetThreadLocalValue(PlatformThreadSpecificKey key)
{
    return pthread_getspecific(key);
}
inline void SetThreadLocalValue(PlatformThreadSpecificKey key, void* value)
{
    pthread_setspecific(key, value);
}

// Holds a thread-local key for the process's lifetime. Renew() drops every thread's value by
// replacing the key (done when the engine shuts down); the destructor deletes the key.
class ThreadLocalKeyHolder
{
public:
    ThreadLocalKeyHolder() : m_Key(CreateThreadLocalKey()), m_Valid(true) {}
    ~ThreadLocalKeyHolder()
    {
        if (m_Valid)
            DestroyThreadLocalKey(m_Key);
        m_Valid = false;
    }
    ThreadLocalKeyHolder(const ThreadLocalKeyHolder&) = delete;
    ThreadLocalKeyHolder& operator=(const ThreadLocalKeyHolder&) = delete;

    void* Get() const { return GetThreadLocalValue(m_Key); }
    void Set(void* value) { SetThreadLocalValue(m_Key, value); }
    void Renew()
    {
        if (m_Valid)
            DestroyThreadLocalKey(m_Key);
        m_Key = CreateThreadLocalKey();
        m_Valid = true;
    }
    PlatformThreadSpecificKey GetKey() const { return m_Key; }

private:
    PlatformThreadSpecificKey m_Key;
    bool m_Valid;
};
