// Thread-local storage keys.
#pragma once

#include <pthread.h>

typedef pthread_key_t PlatformThreadSpecificKey;

// Creates a key; failure is fatal.
PlatformThreadSpecificKey CreateThreadLocalKey();
void DestroyThreadLocalKey(PlatformThreadSpecificKey key);
inline void* GetThreadLocalValue(PlatformThreadSpecificKey key) { return pthread_getspecific(key); }
inline void SetThreadLocalValue(PlatformThreadSpecificKey key, void* value) { pthread_setspecific(key, value); }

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
