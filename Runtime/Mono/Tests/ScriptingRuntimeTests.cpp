// The managed runtime's start and shutdown, time-boxed incremental collection, and attaching
// other threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Runtime/Allocator/ManagedTempMemScope.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/PreloadManager/PlayerSceneLoading.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingProfiler.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Testing/LogCapture.h"

using namespace BridgeTests;

namespace
{
    class ScriptingRuntimeTest : public ScriptingBridgeTest
    {
    };

    // A collector stand-in: each step takes stepNanoseconds on a clock that only the steps move,
    // and work remains for stepsOfWork steps.
    struct FakeCollector
    {
        bool incremental = true;
        int stepsOfWork = 0;
        int64_t stepNanoseconds = 0;
        int64_t slice = 0;
        double now = 0;
        int steps = 0;
        std::vector<int64_t> slicesSeen;
    };
    FakeCollector s_Fake;

    const Scripting::IncrementalCollector kFake = {
        [] { return s_Fake.incremental; },
        [] { return s_Fake.slice; },
        [](int64_t nanoseconds) { s_Fake.slice = nanoseconds; },
        [] {
            ++s_Fake.steps;
            s_Fake.slicesSeen.push_back(s_Fake.slice);
            s_Fake.now += double(s_Fake.stepNanoseconds) * 1e-9;
            return s_Fake.steps < s_Fake.stepsOfWork;
        },
        [] { return s_Fake.now; },
    };
}

TEST_F(ScriptingRuntimeTest, StartRegistersTheInternalCallsThroughTheHooksBeforeTheRuntimeStarts)
{
    const StartRecord& start = GetStartRecord();
    EXPECT_TRUE(start.registrationRan);
    EXPECT_EQ(1, start.hookCalls);
    if (!start.runtimeRunningBeforeStart)
    {
        EXPECT_FALSE(start.runtimeRunningInHook);
    }
    // Resolvable by compiled code, also with its parameter list.
    EXPECT_NE(nullptr, ostrel_aot_resolve_icall("BridgeTests.Native::Raise(System.Int32)"));

    EXPECT_TRUE(ostrel_api_is_initialized());
    EXPECT_STREQ("Data/Managed", ostrel_api_get_config_dir());
    EXPECT_STREQ("Data/Managed", ostrel_api_get_data_dir());
    EXPECT_EQ(1, ostrel_api_get_command_line_count());
    EXPECT_GE(g_ScriptingClassUserDataOffset, 0);
    EXPECT_EQ(ScriptingApi::ClassUserDataOffset(), g_ScriptingClassUserDataOffset);
    ScriptingClassPtr klass = TestClass("Calculator");
    int marker = 0;
    ScriptingApi::ClassSetUserData(klass, &marker);
    EXPECT_EQ(&marker, ScriptingClassGetUserData(klass));
    ScriptingApi::ClassSetUserData(klass, nullptr);

    // The profiler hooks are installed once.
    ScriptingProfilerRecord* profiler = ScriptingProfiler::Get();
    EXPECT_NE(nullptr, profiler);
    ScriptingProfiler::Start();
    EXPECT_EQ(profiler, ScriptingProfiler::Get());
    ScriptingProfiler::SelectGCEvents();
}

TEST_F(ScriptingRuntimeTest, AfterShutdownLogEntriesCarryNoManagedStackTraces)
{
    LogCapture log;
    ostrel::FrameScope script(ostrel::MethodSlot<&BridgeTests::Calculator::Add>::value);  // a script on the stack
    LUDEX_LOG_AT(kLogModeError, "Tests/Shutdown", 1, "before");
    EXPECT_FALSE(log.Entries()[0].stackTrace.empty());
    ScriptingRuntime::Shutdown();
    EXPECT_EQ(nullptr, ScriptingProfiler::Get());
    LUDEX_LOG_AT(kLogModeError, "Tests/Shutdown", 1, "after");
    EXPECT_TRUE(log.Entries()[1].stackTrace.empty());

    // Started again for the tests that follow.
    const char* argv[] = {""};
    ASSERT_TRUE(ScriptingRuntime::Start("Data/Managed", "Data/Managed", 1, argv));
    m_Manager->AwakeFromLoad(0);
}

TEST_F(ScriptingRuntimeTest, IncrementalCollectionSpendsTheBudgetStepByStep)
{
    struct Case
    {
        const char* what;
        bool incremental;
        int stepsOfWork;
        int64_t budget;
        int64_t stepNanoseconds;
        bool result;
        std::vector<int64_t> slicesSeen;  // the time limit of each step: the budget left
    };
    const Case cases[] = {
        {"not incremental", false, 10, 1000, 100, false, {}},
        {"no budget", true, 10, 0, 100, true, {}},
        {"negative budget", true, 10, -5, 100, true, {}},
        {"budget spent, work remains", true, 10, 1000, 300, true, {1000, 700, 400, 100}},
        {"work done within the budget", true, 2, 1000, 300, false, {1000, 700}},
        {"one step over the budget", true, 10, 100, 500, true, {100}},
    };
    for (const Case& c : cases)
    {
        s_Fake = FakeCollector{};
        s_Fake.incremental = c.incremental;
        s_Fake.stepsOfWork = c.stepsOfWork;
        s_Fake.stepNanoseconds = c.stepNanoseconds;
        s_Fake.slice = 12345;
        EXPECT_EQ(c.result, Scripting::CollectIncremental(kFake, c.budget)) << c.what;
        EXPECT_EQ(c.slicesSeen, s_Fake.slicesSeen) << c.what;
        EXPECT_EQ(12345, s_Fake.slice) << c.what;  // the limit is put back
    }

    // This runtime's collector is not incremental.
    EXPECT_FALSE(Scripting::IsIncrementalGCEnabled());
    EXPECT_FALSE(Scripting::CollectIncremental(0));
    EXPECT_FALSE(Scripting::CollectIncremental(1000000));
}

namespace
{
    class ScriptingThreadScopeConcurrent : public ScriptingRuntimeTest
    {
    };

    TEST_F(ScriptingThreadScopeConcurrent, OtherThreadsAreAttachedAndStayAttached)
    {
        constexpr int kThreads = 4;
        std::vector<int> before(kThreads), during(kThreads), after(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                before[size_t(t)] = ScriptingApi::IsCurrentThreadAttached();
                {
                    ScriptingThreadScope scope(GetScriptingDomain());
                    during[size_t(t)] = ScriptingApi::IsCurrentThreadAttached() &&
                        ManagedTempMemScope::Allocate(64, 16) != nullptr;
                    // Managed code runs here: a call into the test assembly.
                    ScriptingInvocation twice(TestClass("Calculator"), "Twice");
                    twice.AddInt(t);
                    ScriptingExceptionPtr exception = nullptr;
                    EXPECT_EQ(2 * t, twice.InvokeInt(&exception));
                }
                after[size_t(t)] = ScriptingApi::IsCurrentThreadAttached() &&
                    ManagedTempMemScope::GetCurrent() == nullptr;
            });
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(std::vector<int>(kThreads, 0), before);
        EXPECT_EQ(std::vector<int>(kThreads, 1), during);
        EXPECT_EQ(std::vector<int>(kThreads, 1), after);

        ScriptingThreadScope mainScope(GetScriptingDomain());
        EXPECT_TRUE(ScriptingApi::IsCurrentThreadAttached());  // the runtime's own thread
    }

    // A scene load's housekeeping collects the managed heap: an object only a weak handle holds is
    // gone. Made on another thread, so that no stack slot of this one keeps it.
    TEST_F(ScriptingThreadScopeConcurrent, SceneLoadHousekeepingCollectsTheManagedHeap)
    {
        // Only the handle's number crosses over: a holder keeps the object's address too.
        uint32_t handle = 0;
        std::thread maker([&] {
            ScriptingThreadScope scope(GetScriptingDomain());
            ScriptingGCHandle weak;
            weak.AcquireWeak(ScriptingApi::NewObject(TestClass("Calculator")));
            handle = weak.GetHandle();
            EXPECT_NE(nullptr, ScriptingApi::GCHandleTarget(handle));
        });
        maker.join();
        AfterSceneLoadHousekeeping();
        EXPECT_EQ(nullptr, ScriptingApi::GCHandleTarget(handle));
        ScriptingApi::GCHandleFree(&handle);
    }
}
