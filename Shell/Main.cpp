#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Shell/ApplicationConsoleHook.h"

// Until engine start-up exists the player only brings the core runtime up and down again.
int main(int argc, char** argv)
{
    SetConsoleHook(&ApplicationConsoleHook);
    // The memory set-up reads the command line ("debugallocator").
    ParseCommandLine(argc, argv);
    SetMainThreadID();
    MemoryManager& memory = GetMemoryManager();
    memory.InitializeMainThread();
    RunAllInitializers();
    InitializeModules();

    LogMessageWithMode("Ludex player: core runtime up (memory manager, log)", kLogModeLog, "Shell/Main", __LINE__);

    CleanupModules();
    RunAllCleanups();
    memory.FrameMaintenance(true);
    memory.ThreadCleanup();
    return 0;
}
