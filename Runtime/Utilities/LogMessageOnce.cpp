/*
 * Keeps the triples already logged in an ordered set guarded by a mutex and passes a message on
 * only when its triple is new. Clearing the set lets every message through once more.
 */
#include "Runtime/Utilities/LogMessageOnce.h"

#include <set>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    struct LoggedMessage
    {
        core::string message;
        int32_t mode;
        int32_t instanceID;

        bool operator<(const LoggedMessage& o) const
        {
            // The integers decide first, so the texts are compared only when both instance ID and
            // mode are equal.
            if (instanceID != o.instanceID)
                return instanceID < o.instanceID;
            if (mode != o.mode)
                return mode < o.mode;
            return message.view() < o.message.view();
        }
    };

    typedef std::set<LoggedMessage, std::less<LoggedMessage>, stl_allocator<LoggedMessage, kMemUtilityId, 16>>
        LoggedMessageSet;

    // Created at start-up and destroyed at shutdown; outside that window every call logs.
    RuntimeStatic<LoggedMessageSet, true> s_Messages(kMemUtility, 16, "Log System", "LogMessages");
    Mutex s_Mutex;
}

void ClearLogMessagesOnce()
{
    Mutex::AutoLock lock(s_Mutex);
    if (s_Messages.IsInitialized())
        s_Messages->clear();
}

void LogMessageOnce(const char* message, int32_t mode, int32_t instanceID)
{
    if (!message)
        return;
    {
        // The inner scope releases the mutex before the logging call below, so other threads need
        // not wait while a message is written. Lookup and insertion are one step under the lock,
        // so of two threads with the same triple one logs.
        Mutex::AutoLock lock(s_Mutex);
        if (s_Messages.IsInitialized() &&
            !s_Messages->insert(LoggedMessage{core::string(message, kMemUtility), mode, instanceID}).second)
            return;
    }
    LogMessageWithMode(message, mode, "", 0, instanceID);
}
