/*
 * Keeps each thread's stack pointer and a registry through which one thread can clear the pointers
 * of the others. The first non-null value a thread sets links an entry from its own thread storage
 * into a doubly linked list, and a pthread key destructor unlinks it when the thread ends.
 * Linking, unlinking and the clearing walk share one mutex; a second mutex guards the slot table
 * of the allocator template.
 */
#include "Runtime/Allocator/TLSAllocator.h"

#include <pthread.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace TLSAllocatorDetail
{
    __thread BaseAllocator* t_Stack = nullptr;

    namespace
    {
        // A thread's place in the registry of thread values, in its own thread storage.
        struct TLSThreadEntry
        {
            TLSThreadEntry* previous;
            TLSThreadEntry* next;
            BaseAllocator** value;
            bool listed;
        };
        __thread TLSThreadEntry t_ThreadEntry = {nullptr, nullptr, nullptr, false};

        std::atomic<int32_t> s_InstanceCount{0};

        Mutex& SlotMutex()
        {
            // Built in static storage and never destroyed, so threads that end late and static
            // destructors can still lock it.
            alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
            static Mutex* mutex = new (storage) Mutex();
            return *mutex;
        }

        // Guards the list of entries and each entry's links.
        Mutex& ThreadEntryMutex()
        {
            alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
            static Mutex* mutex = new (storage) Mutex();
            return *mutex;
        }
        TLSThreadEntry* s_FirstThreadEntry = nullptr;

        void UnlistThreadEntry(void* entryPointer)
        {
            TLSThreadEntry* entry = static_cast<TLSThreadEntry*>(entryPointer);
            Mutex::AutoLock lock(ThreadEntryMutex());
            if (!entry->listed)
                return;
            // An entry without a predecessor is the head, so the list's start moves instead of a
            // neighbour's link.
            if (entry->previous != nullptr)
                entry->previous->next = entry->next;
            else
                s_FirstThreadEntry = entry->next;
            if (entry->next != nullptr)
                entry->next->previous = entry->previous;
            entry->previous = entry->next = nullptr;
            // Lets the thread enter the list again should it set another value while ending.
            entry->listed = false;
        }

        // Its destructor takes an ending thread's entry off the list before its storage goes.
        struct TLSThreadExitKey
        {
            pthread_key_t key{};
            // Kept apart from the key because no key value, 0 included, is reserved to mean
            // failure.
            bool created = false;
        };
        const TLSThreadExitKey& ThreadExitKey()
        {
            static const TLSThreadExitKey exitKey = [] {
                TLSThreadExitKey k;
                k.created = pthread_key_create(&k.key, &UnlistThreadEntry) == 0;
                return k;
            }();
            return exitKey;
        }

        // A restarted engine begins with no thread values.
        void RenewAtShutdown(void*)
        {
            RenewThreadValues();
        }
        RegisterRuntimeInitializeAndCleanup s_ThreadValueRegistration(nullptr, &RenewAtShutdown, -1000000);
    }

    void SetThreadValue(BaseAllocator* stack)
    {
        TLSThreadEntry& entry = t_ThreadEntry;
        // Without the exit key an ending thread could not leave the list: such a thread is not
        // entered, and shutdown leaves its value alone.
        const TLSThreadExitKey& exitKey = ThreadExitKey();
        // Only the owning thread changes its listed flag, here and in its exit destructor, so this
        // test needs no lock. Once entered, a thread stays listed even after its value becomes
        // null.
        if (stack != nullptr && !entry.listed && exitKey.created)
        {
            Mutex::AutoLock lock(ThreadEntryMutex());
            entry.previous = nullptr;
            entry.next = s_FirstThreadEntry;
            if (s_FirstThreadEntry != nullptr)
                s_FirstThreadEntry->previous = &entry;
            s_FirstThreadEntry = &entry;
            // The address is taken on the owning thread and so names that thread's copy, which
            // lets another thread reach it through the entry.
            entry.value = &t_Stack;
            entry.listed = true;
            // Key destructors run only for a non-null value, so without this store the entry would
            // stay listed after its storage is gone.
            pthread_setspecific(exitKey.key, &entry);
        }
        // Atomic because RenewThreadValues may write the same variable from another thread.
        __atomic_store_n(&t_Stack, stack, __ATOMIC_RELAXED);
    }

    void RenewThreadValues()
    {
        // An ending thread needs this mutex to unlink itself, so no listed entry's storage can
        // vanish during the walk. The entries stay listed; only their values are cleared.
        Mutex::AutoLock lock(ThreadEntryMutex());
        for (TLSThreadEntry* entry = s_FirstThreadEntry; entry != nullptr; entry = entry->next)
            __atomic_store_n(entry->value, static_cast<BaseAllocator*>(nullptr), __ATOMIC_RELAXED);
    }

    void OnConstruct()
    {
        // All instances would share the one pointer per thread. A second instance is reported but
        // still counted, as OnDestruct takes one off for each.
        if (s_InstanceCount.load() != 0)
            LUDEX_LOG_ERROR("Only one instance of the TLS allocator is allowed because of TLS implementation");
        s_InstanceCount.fetch_add(1);
    }

    void OnDestruct()
    {
        s_InstanceCount.fetch_sub(1);
    }

    void LockSlots()
    {
        SlotMutex().Lock();
    }
    void UnlockSlots()
    {
        SlotMutex().Unlock();
    }

    void DestroyStack(BaseAllocator* stack)
    {
        // The template calls this with the slot mutex held, which keeps Sum from reading a stack
        // while it is destroyed. The virtual destructor releases the stack's block but not the
        // object's own memory, which is freed next.
        stack->~BaseAllocator();
        FreeWithLabel(stack, kMemManager);
    }
}
