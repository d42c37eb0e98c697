#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

// Brings the core runtime up as the engine does before any test runs, and down afterwards.
class CoreRuntimeEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        SetMainThreadID();
        GetMemoryManager().InitializeMainThread();
        RunAllInitializers();
        InitializeModules();
    }
    void TearDown() override
    {
        // The managed runtime's threads free engine memory: joined before anything is cleaned up. No
        // collection here: stopping every thread a test left registered is not needed to end.
        ScriptingApi::StopRuntimeThreads();
        CleanupModules();
        RunAllCleanups();
        GetMemoryManager().FrameMaintenance(true);
        GetMemoryManager().ThreadCleanup();
    }
};

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new CoreRuntimeEnvironment());
    return RUN_ALL_TESTS();
}
