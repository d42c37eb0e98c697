// A custom player loop from managed code: nodes whose update is a managed method on a managed
// target run in their order, an exception is logged and the loop goes on, and player quit brings
// the default loop back.
#include <gtest/gtest.h>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingPlayerLoop.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Testing/LogCapture.h"

namespace BridgeTests
{
    // A managed target that records how often and when it ran. All instances draw from one static
    // counter, so comparing order between two of them tells which ticked later.
    struct LoopTicker : System::Object
    {
        int32_t ticks;
        // Overwritten by each Tick, so it holds the position of the latest one.
        int32_t order;
        static int32_t s_Sequence;

        void Tick()
        {
            ++ticks;
            order = ++s_Sequence;
        }
        void Fail() { ostrel::ThrowNew("System", "InvalidOperationException", "tick failed"); }
    };
    int32_t LoopTicker::s_Sequence = 0;
}

OSTREL_CLASS(BridgeTests::LoopTicker, System::Object)
{
    OSTREL_FIELDS(ticks, order)
    OSTREL_METHODS(Tick, Fail)
}

using namespace BridgeTests;

namespace
{
    int s_NativeRuns = 0;
    PlayerLoopCallback s_NativeSlot = [] { ++s_NativeRuns; };

    class ScriptingPlayerLoopTest : public ScriptingBridgeTest
    {
    protected:
        void SetUp() override
        {
            ScriptingBridgeTest::SetUp();
            // The callback table is shared by the process. The copy has to be taken before the
            // clear, or TearDown would restore an empty table.
            m_SavedCallbacks = GetPlayerLoopCallbacks();
            ClearPlayerLoopCallbacks();
            ReleasePlayerLoopStorage();
            InstallPlayerLoopScripting();
            // A global counter, so it has to be reset for each test.
            s_NativeRuns = 0;
        }
        void TearDown() override
        {
            // Loop nodes can hold handles to managed objects, so their storage goes first, while
            // the invoker and the manager are still there.
            ReleasePlayerLoopStorage();
            // The three hooks are set to null so that a later test without managed scripting
            // doesn't call into this one's set-up.
            SetPlayerLoopManagedInvoker(nullptr);
            SetPlayerLoopClassFinder(nullptr);
            SetPlayerLoopTypesFiller(nullptr);
            GetPlayerLoopCallbacks() = m_SavedCallbacks;
            ScriptingBridgeTest::TearDown();
        }

        ScriptingObjectPtr NewTicker()
        {
            ScriptingExceptionPtr exception = nullptr;
            return ScriptingApi::NewObjectConstructed(TestClass("LoopTicker"), &exception);
        }
        static ScriptingMethodPtr TickerMethod(const char* name)
        {
            return ScriptingApi::ClassFindMethod(TestClass("LoopTicker"), name);
        }
        static LoopTicker* Managed(ScriptingObjectPtr object) { return static_cast<LoopTicker*>(ToOstrel(object)); }

        PlayerLoopCallbacks m_SavedCallbacks;
    };
}

TEST_F(ScriptingPlayerLoopTest, ManagedCustomLoopReplacesAndRestoresTheDefault)
{
    // One native step makes the default loop observable: s_NativeRuns rises by one each time it
    // runs.
    GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kUpdateScriptRunBehaviourUpdate] = s_NativeSlot;
    PlayerLoop();
    ASSERT_EQ(1, s_NativeRuns);

    ScriptingObjectPtr first = NewTicker();
    ScriptingObjectPtr second = NewTicker();
    ASSERT_NE(nullptr, first);
    ScriptingGCHandle keepFirst, keepSecond;
    keepFirst.AcquireStrong(first);
    keepSecond.AcquireStrong(second);
    // Root -> [first.Tick, second.Fail, second.Tick].
    PlayerLoopNodes nodes(4, kMemTempAlloc);
    // The nodes form a flat array in depth-first order, and a parent counts the nodes below it.
    // The root covers the three that follow, which are leaves.
    nodes[0].descendantCount = 3;
    nodes[1].updateDelegate.AcquireStrong(first);
    nodes[1].updateMethod = TickerMethod("Tick");
    nodes[2].updateDelegate.AcquireStrong(second);
    nodes[2].updateMethod = TickerMethod("Fail");
    // A weak handle does as a target here, because keepSecond keeps the object alive.
    nodes[3].updateDelegate.AcquireWeak(second);
    nodes[3].updateMethod = TickerMethod("Tick");
    ASSERT_TRUE(SetReplacementPlayerLoop(nodes));

    LogCapture log;
    LoopTicker::s_Sequence = 0;
    PlayerLoop();
    PlayerLoop();
    EXPECT_EQ(2, Managed(first)->ticks);
    // The second ticker's Tick comes after its Fail in the same loop, so 2 shows that the
    // exception did not stop the nodes behind it.
    EXPECT_EQ(2, Managed(second)->ticks);
    // The first loop hands out 1 and 2, the second 3 and 4, so the final values are 3 and 4. Fail
    // takes no number.
    EXPECT_LT(Managed(first)->order, Managed(second)->order);
    // Unchanged, because the custom loop has no node for the native step.
    EXPECT_EQ(1, s_NativeRuns);
    // One entry per loop, from the Fail node.
    ASSERT_EQ(2u, log.Count());
    EXPECT_NE(std::string::npos, log.Messages()[0].find("tick failed"));

    GlobalCallbacks::Get().playerQuit.Invoke();
    PlayerLoop();
    // The ticks stay at 2 while the native count rises from 1 to 2, so quitting both dropped the
    // custom loop and restored the default.
    EXPECT_EQ(2, Managed(first)->ticks);
    EXPECT_EQ(2, s_NativeRuns);
    keepFirst.Release();
    keepSecond.Release();
}

// Every phase and step node of the default loop carries the managed type its path names.
TEST_F(ScriptingPlayerLoopTest, DefaultLoopNodesCarryTheirPhaseAndNestedStepTypes)
{
    BuildDefaultPlayerLoop();
    const PlayerLoopNodes& nodes = GetDefaultPlayerLoop();
    // One root, one node per phase and one per step slot.
    ASSERT_EQ(size_t(1 + PlayerLoopCallbacks::kPhaseCount + PlayerLoopCallbacks::kStepSlotCount), nodes.size());
    const char* const core = "LudexEngine.CoreModule.dll";
    const char* const space = "LudexEngine.Experimental.PlayerLoop";
    const PlayerLoopPhase* phases = GetPlayerLoopPhases();
    // Starts past the root. Each phase node is followed directly by its steps, so a phase at index
    // 1 with three steps puts the next phase at index 5.
    size_t next = 1;
    for (int phase = 0; phase < PlayerLoopCallbacks::kPhaseCount; ++phase)
    {
        const PlayerLoopNode& phaseNode = nodes[next++];
        ASSERT_NE(nullptr, phaseNode.type) << phases[phase].name;
        EXPECT_EQ(Scripting::FindClass(core, space, phases[phase].name), phaseNode.type);
        for (int step = 0; step < phases[phase].stepCount; ++step)
        {
            // Slots run on without gaps inside a phase, so its first slot plus the step index
            // finds the entry.
            const int slot = phases[phase].firstSlot + step;
            const char* path = GetPlayerLoopStepName(slot);
            const PlayerLoopNode& stepNode = nodes[next++];
            ASSERT_NE(nullptr, stepNode.type) << path;
            EXPECT_EQ(Scripting::FindClass(core, space, path), stepNode.type) << path;
            // The callback table and the node must agree on the type, since both describe the same
            // step.
            EXPECT_EQ(stepNode.type, GetPlayerLoopCallbacks().types[slot]) << path;
        }
    }
    // The two "ClearLines" steps are different nested types.
    EXPECT_NE(GetPlayerLoopCallbacks().types[PlayerLoopCallbacks::kEarlyUpdateClearLines],
        GetPlayerLoopCallbacks().types[PlayerLoopCallbacks::kFixedUpdateClearLines]);
}
