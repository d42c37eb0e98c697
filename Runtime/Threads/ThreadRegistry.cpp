/*
 * Keeps one heap record per registered thread and a list of listeners, both guarded by one mutex
 * in a state object built on first use. Registering a thread adds its record and copies the
 * listeners under the lock; adding a listener stores it and copies the records under the same
 * lock. Whichever takes the lock second sees the other's entry, so a thread and a listener that
 * arrive together still meet. Callbacks run from the copies, after the lock is released.
 */
#include "Runtime/Threads/ThreadRegistry.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    const char* const kMainThreadName = "Main Thread";

    struct RegisteredThread
    {
        uint64_t id;
        core::string group;
        core::string name;
    };

    struct Listener
    {
        ThreadCreatedCallback callback;
        void* userData;
    };

    // The main thread is not stored: it is named before the allocators run.
    struct ThreadRegistryState
    {
        Mutex mutex;
        dynamic_array<RegisteredThread*> threads{kMemThread};
        dynamic_array<Listener> listeners{kMemThread};
    };

    alignas(ThreadRegistryState) unsigned char s_StateStorage[sizeof(ThreadRegistryState)];
    alignas(ThreadRegistry) unsigned char s_RegistryStorage[sizeof(ThreadRegistry)];

    ThreadRegistryState& GetState()
    {
        // Placement new into static storage registers no destructor for exit, so a thread that
        // unregisters late still finds the mutex and the arrays. The language runs this
        // initialiser once even when several threads make the first call together.
        static ThreadRegistryState* state = new (s_StateStorage) ThreadRegistryState();
        return *state;
    }

    uint64_t CurrentThreadId()
    {
        return static_cast<uint64_t>(Thread::GetCurrentThreadID());
    }

    void Tell(const Listener& listener, const RegisteredThread& thread)
    {
        const ThreadRegistryEntry entry = {thread.id, thread.group.c_str(), thread.name.c_str()};
        listener.callback(&entry, listener.userData);
    }
}

ThreadRegistry* GetThreadRegistry()
{
    static ThreadRegistry* registry = new (s_RegistryStorage) ThreadRegistry();
    return registry;
}

void ThreadRegistry::RegisterCurrentThread(const char* name)
{
    ThreadRegistryState& state = GetState();
    const char* text = name ? name : "";
    const char* dot = std::strchr(text, '.');
    RegisteredThread* thread = LUDEX_NEW(RegisteredThread, kMemThread)();
    thread->id = CurrentThreadId();
    thread->name.assign(text);
    // The first dot ends the group: "Job.Worker.3" gives dot - text = 3 and the group "Job", ".x"
    // gives an empty group, and "Audio" is its own group.
    thread->group.assign(text, dot ? size_t(dot - text) : std::strlen(text));
    dynamic_array<Listener> listeners(kMemTempAlloc);
    {
        Mutex::AutoLock lock(state.mutex);
        state.threads.push_back(thread);
        listeners = state.listeners;
    }
    // Told outside the lock: a listener may start and wait for a thread of its own. The record
    // is this thread's until it unregisters.
    for (const Listener& listener : listeners)
        Tell(listener, *thread);
}

void ThreadRegistry::UnregisterCurrentThread()
{
    ThreadRegistryState& state = GetState();
    const uint64_t id = CurrentThreadId();
    RegisteredThread* gone = nullptr;
    {
        Mutex::AutoLock lock(state.mutex);
        for (size_t i = 0; i < state.threads.size(); ++i)
        {
            if (state.threads[i]->id != id)
                continue;
            gone = state.threads[i];
            state.threads.erase(state.threads.begin() + i);
            break;
        }
    }
    LUDEX_DELETE(gone, kMemThread);
}

void ThreadRegistry::AddThreadCreatedCallback(ThreadCreatedCallback callback, void* userData)
{
    if (callback == nullptr)
        return;
    ThreadRegistryState& state = GetState();
    const Listener listener = {callback, userData};
    // Copies, told outside the lock; a thread that registers after the lock is released tells the
    // listener itself, so none is told twice.
    dynamic_array<RegisteredThread> running(kMemTempAlloc);
    if (Thread::HasMainThread())
    {
        RegisteredThread& main = running.push_back();
        main.id = static_cast<uint64_t>(Thread::GetMainThreadID());
        main.group.assign(kMainThreadName);
        main.name.assign(kMainThreadName);
    }
    {
        Mutex::AutoLock lock(state.mutex);
        state.listeners.push_back(listener);
        // The strings are copied along with the id, because once the lock is released a thread may
        // unregister and delete its record while the listener is still being told.
        for (const RegisteredThread* thread : state.threads)
            running.push_back(*thread);
    }
    for (const RegisteredThread& thread : running)
        Tell(listener, thread);
}

void ThreadRegistry::RemoveThreadCreatedCallback(ThreadCreatedCallback callback, void* userData)
{
    ThreadRegistryState& state = GetState();
    Mutex::AutoLock lock(state.mutex);
    for (size_t i = 0; i < state.listeners.size(); ++i)
    {
        // Both values have to match, so one function can be listed with several userData pointers.
        // A pair that was added twice loses its earlier entry here and needs a second call for the
        // other.
        if (state.listeners[i].callback == callback && state.listeners[i].userData == userData)
        {
            state.listeners.erase(state.listeners.begin() + i);
            return;
        }
    }
}
