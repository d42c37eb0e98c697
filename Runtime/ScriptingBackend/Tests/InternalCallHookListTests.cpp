// The internal-call hook list over an engine shutdown.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    void IgnoreInternalCall(const char*, const void*) {}

    // Exit code 0 when the shutdown emptied the list and freed its storage.
    [[noreturn]] void AddHookThenShutDown()
    {
        ScriptingApi::AddInternalCallHook(&IgnoreInternalCall);
        RunAllCleanups();
        const InternalCallHookList& hooks = ScriptingApi::GetInternalCallHookList();
        std::_Exit(hooks.empty() && hooks.capacity() == 0 ? 0 : 1);
    }
}

TEST(InternalCallHookListDeathTest, EngineShutdownEmptiesTheList)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(AddHookThenShutDown(), ::testing::ExitedWithCode(0), "");
}
