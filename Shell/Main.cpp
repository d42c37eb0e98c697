#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Shell/ApplicationConsoleHook.h"

// Until engine start-up exists the player only brings the core runtime up and down again.
int main()
{
    SetConsoleHook(&ApplicationConsoleHook);
    SetMainThreadID();
    MemoryManager& memory = GetMemoryManager();
    memory.InitializeMainThread();

    LogMessageWithMode("Ludex player: core runtime up (memory manager, log)", kLogModeLog, "Shell/Main", __LINE__);

    memory.FrameMaintenance(true);
    memory.ThreadCleanup();
    return 0;
}
