// The player's world teardown at shutdown. It destroys every object of the process, so it runs in a
// child process.
#include <gtest/gtest.h>

#include <cstdlib>

#include "PlatformDependent/iPhonePlayer/EnginePlayerCoreServices.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformObjectModel.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    bool s_TemporariesGone = false;

    void CheckTemporaries()
    {
        const RenderBufferManager* buffers = GetRenderBufferManagerPtr();
        s_TemporariesGone = buffers == nullptr || (buffers->GetFreeCount() == 0 && buffers->GetInUseCount() == 0);
    }

    [[noreturn]] void TearDownWithTemporaries()
    {
        StartPlatformTestObjectModel();
        ScopedRecordingGfxDevice device;
        RenderBufferManager& buffers = GetRenderBufferManager();
        buffers.GetTempBuffer(16, 16, 0, 8, 0);
        buffers.ReleaseTempBuffer(buffers.GetTempBuffer(32, 32, 0, 8, 0));
        GlobalCallbacks::Get().didDestroyNonManagerObjects.Register(&CheckTemporaries);
        EnginePlayerCoreServices services;
        services.DestroyWorldForShutdown();
        std::_Exit(s_TemporariesGone ? 0 : 1);
    }

    [[noreturn]] void ReleaseClassTablesWithAttributeManager()
    {
        StartPlatformTestObjectModel();
        ManagedAttributeManager::Initialize();
        EnginePlayerCoreServices services;
        services.ReleaseClassTables();
        std::_Exit(GetManagedAttributeManager() == nullptr ? 0 : 1);
    }
}

// The temporary render textures, free and in use, are gone when the callbacks after the non-manager
// objects run.
TEST(EnginePlayerShutdownDeathTest, TemporaryRenderTexturesGoBeforeTheNonManagerObjectsCallbacks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(TearDownWithTemporaries(), testing::ExitedWithCode(0), "");
}

// The engine's clean-up releases the managed-attribute manager with the class tables, so answers it
// cached for managed classes do not outlive the engine.
TEST(EnginePlayerShutdownDeathTest, CleanupReleasesTheManagedAttributeManager)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReleaseClassTablesWithAttributeManager(), testing::ExitedWithCode(0), "");
}
