/*
 * Starts, prioritises, joins and names threads through pthreads. Create stores the handle and then
 * sets an atomic flag with release order; the other methods test that flag with acquire order
 * before they rely on the handle. Join clears the flag, after which UpdatePriority and a second
 * Join return without doing anything.
 */
#include "Runtime/Threads/Posix/PlatformThread.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <sched.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

static const char kPlatformThreadFile[] = "Runtime/Threads/Posix/PlatformThread";

int PriorityIndexToPosix(int32_t index)
{
    static const int kTable[6] = {15, 20, 25, 25, 35, 45};
    return index >= 0 && index < 6 ? kTable[index] : 25;
}

// Not a full inverse of PriorityIndexToPosix: indexes 2 and 3 both map to 25, which reads back as
// 2.
int PosixPriorityToIndex(int posixPriority)
{
    switch (posixPriority)
    {
        case 15: return 0;
        case 20: return 1;
        case 25: return 2;
        case 35: return 4;
        case 45: return 5;
        default: return -1;
    }
}

bool PlatformThread::Create(Thread* thread, size_t stackSize, int32_t processorMask)
{
    m_ProcessorMask = processorMask;
    m_DefaultPriority = 0;

    // Threads use the default scheduling policy here. Round-robin real-time scheduling (granted to
    // privileged processes) would let busy engine threads starve the normal-priority main thread, and
    // runs must behave alike with and without privileges; priorities are applied within the policy.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackSize != 0)
        pthread_attr_setstacksize(&attr, stackSize);
    // The new thread may run before this call has stored m_Handle, which is why WaitForHandle
    // exists. The error comes back as the result, not through errno.
    const int result = pthread_create(&m_Handle, &attr, &Thread::ThreadEntry, thread);
    pthread_attr_destroy(&attr);

    if (result != 0)
    {
        m_HasHandle.store(false, std::memory_order_release);
        LUDEX_LOG_AT(kLogModeError, kPlatformThreadFile, __LINE__, "Failed to create thread '%s': %s (%d)",
            thread->GetName(), std::strerror(result), result);
        return false;
    }
    m_HasHandle.store(true, std::memory_order_release);

    int policy;
    sched_param param;
    // Read before UpdatePriority below can change it, so the default is the priority the thread
    // started with.
    if (pthread_getschedparam(m_Handle, &policy, &param) == 0)
        m_DefaultPriority = param.sched_priority;
    if (thread->m_Priority != kNormalPriority)
        UpdatePriority(thread);
    return true;
}

void PlatformThread::UpdatePriority(Thread* thread)
{
    if (!HasHandle())
        return;
    int policy;
    sched_param param;
    if (pthread_getschedparam(m_Handle, &policy, &param) != 0)
        return;
    // The table's values are fitted into the range of the thread's actual policy. On Linux the
    // default policy allows only 0, so a wanted 35 becomes 0, equals the current priority and
    // nothing is set.
    const int minimum = sched_get_priority_min(policy);
    const int maximum = sched_get_priority_max(policy);
    int wanted = PriorityIndexToPosix(thread->m_Priority);
    if (wanted < minimum)
        wanted = minimum;
    if (wanted > maximum)
        wanted = maximum;
    if (wanted == param.sched_priority)
        return;
    param.sched_priority = wanted;
    pthread_setschedparam(m_Handle, policy, &param);
    // The set call's result is not used; reading the priority back shows what is in force. If it
    // differs from the wanted value and matches a table entry, the thread's index follows it, for
    // example 2 for 25; otherwise the requested index stays.
    if (pthread_getschedparam(m_Handle, &policy, &param) != 0)
        return;
    if (param.sched_priority != wanted)
    {
        const int index = PosixPriorityToIndex(param.sched_priority);
        if (index >= 0)
            thread->m_Priority = index;
    }
}

void PlatformThread::Join(Thread* thread)
{
    const bool self = HasHandle() && pthread_equal(m_Handle, pthread_self());
    if (self)
        LUDEX_LOG_AT(kLogModeError, kPlatformThreadFile, __LINE__, "***Thread '%s' tried to join itself!***",
            thread->GetName());
    if (!HasHandle())
        return;
    const int result = pthread_join(m_Handle, nullptr);
    if (result != 0)
        LUDEX_LOG_AT(kLogModeError, kPlatformThreadFile, __LINE__, "Error joining threads: %d", result);
    if (self)
        pthread_detach(m_Handle);  // nobody else can join it once the handle is cleared
    m_HasHandle.store(false, std::memory_order_release);
}

void PlatformThread::WaitForHandle() const
{
    // The acquire load pairs with the release store in Create, so m_Handle is readable once the
    // loop ends.
    for (int spins = 0; !m_HasHandle.load(std::memory_order_acquire); ++spins)
    {
        if (spins < 100)
            Thread::YieldProcessor();
        else
            Thread::Yield();
    }
}

void Thread::SetCurrentThreadName(const Thread& thread)
{
    SetCurrentThreadName(thread.GetName());
}

void Thread::SetCurrentThreadName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return;
    typedef int (*SetNameFunction)(pthread_t, const char*);
    // Looked up by name once, on the first call that gets here; where the symbol does not exist,
    // threads simply stay unnamed.
    static SetNameFunction setName = reinterpret_cast<SetNameFunction>(dlsym(RTLD_DEFAULT, "pthread_setname_np"));
    if (!setName)
        return;
    // Linux takes at most 15 characters.
    char shortName[16];
    // strncpy writes no terminator when the name fills all 15 characters, so the last byte is set
    // separately. A 20-character name keeps its first 15.
    std::strncpy(shortName, name, sizeof(shortName) - 1);
    shortName[sizeof(shortName) - 1] = '\0';
    setName(pthread_self(), shortName);
}
