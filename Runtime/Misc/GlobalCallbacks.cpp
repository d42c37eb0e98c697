/*
 * Keeps a bounded list of log callbacks behind a mutex and gives access to the engine-wide
 * callback record. Both callback signatures are stored as an untyped pointer with a flag, which
 * Invoke uses to cast back to the right one. Changes to the list happen under the lock, while the
 * calls are made from a copy.
 */
#include "Runtime/Misc/GlobalCallbacks.h"

#include <new>

bool LogMessageCallbackList::Add(const Entry& e)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_Count >= kMaxCallbacks)
    {
        LUDEX_LOG_ERROR("Callback registration failed. Increase kMaxCallbacks.");
        return false;
    }
    // Duplicates are accepted: an entry added twice is called twice, and each Remove takes out one
    // of them.
    m_Entries[m_Count++] = e;
    return true;
}

bool LogMessageCallbackList::Remove(const Entry& e)
{
    Mutex::AutoLock lock(m_Mutex);
    for (int i = 0; i < m_Count; ++i)
    {
        const Entry& x = m_Entries[i];
        // All three fields must match, so the same function registered with other user data stays
        // in the list.
        if (x.function == e.function && x.userData == e.userData && x.hasUserData == e.hasUserData)
        {
            // Moves the later entries down by one, which keeps the call order: removing B from A,
            // B, C leaves A, C.
            for (int j = i + 1; j < m_Count; ++j)
                m_Entries[j - 1] = m_Entries[j];
            --m_Count;
            return true;
        }
    }
    return false;
}

bool LogMessageCallbackList::Register(LogMessageCallback callback)
{
    return Add({reinterpret_cast<void*>(callback), nullptr, false});
}

bool LogMessageCallbackList::Register(LogMessageCallbackWithUserData callback, void* userData)
{
    return Add({reinterpret_cast<void*>(callback), userData, true});
}

bool LogMessageCallbackList::Unregister(LogMessageCallback callback)
{
    return Remove({reinterpret_cast<void*>(callback), nullptr, false});
}

bool LogMessageCallbackList::Unregister(LogMessageCallbackWithUserData callback, void* userData)
{
    return Remove({reinterpret_cast<void*>(callback), userData, true});
}

int LogMessageCallbackList::GetCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Count;
}

void LogMessageCallbackList::Invoke(const LogEntry& entry, LogType type, bool isMainThread)
{
    // The callbacks run after the lock is released, so they can register or unregister without
    // waiting on it. An entry removed meanwhile can still be called from this copy, so its user
    // data must stay valid that long.
    Entry snapshot[kMaxCallbacks];
    int count;
    {
        Mutex::AutoLock lock(m_Mutex);
        count = m_Count;
        for (int i = 0; i < count; ++i)
            snapshot[i] = m_Entries[i];
    }
    for (int i = 0; i < count; ++i)
    {
        const Entry& e = snapshot[i];
        if (e.hasUserData)
            reinterpret_cast<LogMessageCallbackWithUserData>(e.function)(e.userData, entry, type, isMainThread);
        else
            reinterpret_cast<LogMessageCallback>(e.function)(entry, type, isMainThread);
    }
}

GlobalCallbacks& GlobalCallbacks::Get()
{
    // Constructed on first use in static storage; never destroyed, so logging works during exit.
    alignas(GlobalCallbacks) static unsigned char storage[sizeof(GlobalCallbacks)];
    // A local static is initialized once, even when several threads make the first call together.
    static GlobalCallbacks* instance = new(storage) GlobalCallbacks();
    return *instance;
}
