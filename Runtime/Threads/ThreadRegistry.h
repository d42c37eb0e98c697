// The threads the engine runs (the main thread and every started Thread), each with an id, a group
// and a name, for listeners that want to hear of every thread: one added now hears of each thread
// already running at once, then of each thread as it starts. A thread's group is its name up to the
// first '.' ("Loading.AsyncRead" is in "Loading"), or the whole name when it has none.
#pragma once

#include <cstdint>

struct ThreadRegistryEntry
{
    uint64_t threadId;
    const char* groupName;
    const char* threadName;
};

// Runs on the thread that registers, or on the one that adds the callback; the texts last only
// for the call.
typedef void (*ThreadCreatedCallback)(const ThreadRegistryEntry* thread, void* userData);

class ThreadRegistry
{
public:
    // Called by the thread that starts running (a Thread runs it on its own thread).
    void RegisterCurrentThread(const char* name);
    void UnregisterCurrentThread();
    // Calls the callback at once for every registered thread, the main thread first.
    void AddThreadCreatedCallback(ThreadCreatedCallback callback, void* userData);
    void RemoveThreadCreatedCallback(ThreadCreatedCallback callback, void* userData);
};

// The process's registry; never null, and never destroyed (threads may end after static clean-up).
ThreadRegistry* GetThreadRegistry();
