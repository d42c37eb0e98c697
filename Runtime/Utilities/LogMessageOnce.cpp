#include "Runtime/Utilities/LogMessageOnce.h"

#include <set>
#include <tuple>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
    struct LoggedMessage
    {
        core::string message;
        int32_t mode;
        int32_t instanceID;

        bool operator<(const LoggedMessage& o) const
        {
            if (instanceID != o.instanceID)
                return instanceID < o.instanceID;
            if (mode != o.mode)
                return mode < o.mode;
            return message.view() < o.message.view();
        }
    };

    typedef std::set<LoggedMessage, std::less<LoggedMessage>, stl_allocator<LoggedMessage, kMemUtilityId, 16>> LoggedMessageSet;

    Mutex s_Mutex;
    LoggedMessageSet* s_Messages = nullptr;
    bool s_ShutDown = false;
}

void InitializeLogMessagesOnce()
{
    Mutex::AutoLock lock(s_Mutex);
    s_ShutDown = false;
    if (!s_Messages)
        s_Messages = LUDEX_NEW(LoggedMessageSet, kMemUtility)();
}

void CleanupLogMessagesOnce()
{
    Mutex::AutoLock lock(s_Mutex);
    LUDEX_DELETE(s_Messages, kMemUtility);
    s_Messages = nullptr;
    s_ShutDown = true;
}

void ClearLogMessagesOnce()
{
    Mutex::AutoLock lock(s_Mutex);
    if (s_Messages)
        s_Messages->clear();
}

void LogMessageOnce(const char* message, int32_t mode, int32_t instanceID)
{
    if (!message)
        return;
    {
        Mutex::AutoLock lock(s_Mutex);
        if (!s_Messages && !s_ShutDown)
            s_Messages = LUDEX_NEW(LoggedMessageSet, kMemUtility)();
        if (s_Messages && !s_Messages->insert(LoggedMessage{core::string(message, kMemUtility), mode, instanceID}).second)
            return;
    }
    LogMessageWithMode(message, mode, "", 0, instanceID);
}
