// The engine-wide record of callback lists.
#pragma once

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

// A list of log-message callbacks that any thread may invoke while the main thread registers
// and unregisters: each invocation runs over a snapshot taken under the list's lock.
class LogMessageCallbackList
{
public:
    static constexpr int kMaxCallbacks = 128;

    bool Register(LogMessageCallback callback);
    bool Register(LogMessageCallbackWithUserData callback, void* userData);
    bool Unregister(LogMessageCallback callback);
    bool Unregister(LogMessageCallbackWithUserData callback, void* userData);
    int GetCount();
    void Invoke(const LogEntry& entry, LogType type, bool isMainThread);

private:
    struct Entry
    {
        void* function;
        void* userData;
        bool hasUserData;
    };
    bool Add(const Entry& e);
    bool Remove(const Entry& e);

    Mutex m_Mutex;
    Entry m_Entries[kMaxCallbacks] = {};
    int m_Count = 0;
};

struct GlobalCallbacks
{
    LogMessageCallbackList logMessage;

    static GlobalCallbacks& Get();
};
