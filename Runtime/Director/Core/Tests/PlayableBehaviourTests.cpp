// Managed playable behaviours: the callback tables found per behaviour class, the callbacks the
// evaluation calls with the playable's handle and the frame record, and notification receivers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/Playables.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Testing/LogCapture.h"

namespace DirectorScripts
{
    using LudexEngine::Playables::FrameData;
    using LudexEngine::Playables::Playable;

    // A callback that carries no frame, such as OnGraphStart, is stored with a default FrameData,
    // so the frame field means something just for the records made with an info argument.
    struct CallRecord
    {
        std::string name;
        Playable playable;
        FrameData frame;
    };
    // The list is a function-local static that outlives each test, so the fixture clears it on
    // both sides of a test. A record left behind would break the exact call lists that the tests
    // compare.
    std::vector<CallRecord>& Calls()
    {
        static std::vector<CallRecord> calls;
        return calls;
    }
    void Record(const char* name, Playable playable, const FrameData& frame = FrameData{})
    {
        Calls().push_back(CallRecord{name, playable, frame});
    }

    // Each name in the OSTREL_OVERRIDES list below pairs with a method here that has the same name
    // plus Impl. A callback added here has to be added there too, and the expected slots in the
    // callback table test change with it.
    struct RecordingBehaviour : LudexEngine::Playables::PlayableBehaviour
    {
        void OnGraphStartImpl(Playable p) { Record("OnGraphStart", p); }
        void OnGraphStopImpl(Playable p) { Record("OnGraphStop", p); }
        void OnPlayableDestroyImpl(Playable p) { Record("OnPlayableDestroy", p); }
        void OnBehaviourPlayImpl(Playable p, FrameData info) { Record("OnBehaviourPlay", p, info); }
        void OnBehaviourPauseImpl(Playable p, FrameData info) { Record("OnBehaviourPause", p, info); }
        void PrepareFrameImpl(Playable p, FrameData info) { Record("PrepareFrame", p, info); }
    };
    // Inherits its callbacks.
    struct DerivedBehaviour : RecordingBehaviour
    {
    };
    // Overrides nothing, so the manager answers -1 for its class instead of building a table. The
    // notification test also uses an instance as a plain managed object to send.
    struct SilentBehaviour : LudexEngine::Playables::PlayableBehaviour
    {
    };
    // PrepareFrame throws before anything is recorded, so a run of this behaviour leaves
    // OnBehaviourPlay as the one name in Calls(), and the throws have to be counted from the log.
    struct ThrowingBehaviour : LudexEngine::Playables::PlayableBehaviour
    {
        void PrepareFrameImpl(Playable, FrameData) { ostrel::ThrowNew("System", "InvalidOperationException", "boom"); }
        void OnBehaviourPlayImpl(Playable p, FrameData info) { Record("OnBehaviourPlay", p, info); }
    };
    struct Receiver : System::Object
    {
        // Keeps the notification object itself, so that the test can compare identity with what it
        // pushed and not just see that some call arrived.
        void OnNotify(Playable origin, System::Object* notification, System::Object* context)
        {
            (void)context;
            Record("OnNotify", origin);
            lastNotification = notification;
        }
        ostrel::Ref<System::Object> lastNotification;
    };
}

OSTREL_NAMESPACE(DirectorScripts, "DirectorBehaviourTests.dll")

// clang-format off
OSTREL_CLASS(DirectorScripts::RecordingBehaviour, LudexEngine::Playables::PlayableBehaviour)
{
    OSTREL_OVERRIDES(OnGraphStart, OnGraphStop, OnPlayableDestroy, OnBehaviourPlay, OnBehaviourPause, PrepareFrame)
}
OSTREL_CLASS(DirectorScripts::DerivedBehaviour, DirectorScripts::RecordingBehaviour)
{
}
OSTREL_CLASS(DirectorScripts::SilentBehaviour, LudexEngine::Playables::PlayableBehaviour)
{
}
OSTREL_CLASS(DirectorScripts::ThrowingBehaviour, LudexEngine::Playables::PlayableBehaviour)
{
    OSTREL_OVERRIDES(PrepareFrame, OnBehaviourPlay)
}
OSTREL_CLASS(DirectorScripts::Receiver, System::Object)
{
    // OnNotify is a method of this class and not an override of a base callback, so it is listed
    // under its plain name, the one the notification test passes to FindMethodByName.
    OSTREL_FIELDS(lastNotification)
    OSTREL_METHODS(OnNotify)
}
// clang-format on

namespace
{
    // Gives the output a valid function to report. The tests here look at the managed callbacks of
    // the walk, so the process step has nothing to do.
    void NoProcess(PlayableOutput* const*, size_t) {}

    class BehaviourTestOutput : public PlayableOutput
    {
    public:
        explicit BehaviourTestOutput(PlayableGraph* graph) : PlayableOutput(graph, kPlayableDataGeneric) {}
        void CollectProcessCallbacks(dynamic_array<PlayableProcessCallback>& callbacks) override
        {
            callbacks.push_back(PlayableProcessCallback{&NoProcess, 3});
        }
        void OnSourceChanged() override {}
    };

    // The engine's class pointer and the runtime's own class pointer are treated as the same
    // address, so a cast is the whole conversion. NewManaged below does the same for objects.
    template<class T>
    ScriptingClassPtr ManagedClassOf()
    {
        return reinterpret_cast<ScriptingClassPtr>(ostrel::DeclaredClassOf<T>());
    }
    // Returns a bare pointer with no GC handle behind it. A test that needs the object to stay
    // alive on its own account takes a handle, as the notification test does for its receiver.
    template<class T>
    ScriptingObjectPtr NewManaged()
    {
        return reinterpret_cast<ScriptingObjectPtr>(ostrel::NewObject(ostrel::DeclaredClassOf<T>()));
    }

    class PlayableBehaviourTest : public BridgeTests::ScriptingBridgeTest
    {
    protected:
        // The base fixture is set up before the graph and torn down after it, so the scripting
        // side is there for the whole life of the graph, including the callbacks made while it is
        // destroyed.
        void SetUp() override
        {
            ScriptingBridgeTest::SetUp();
            DirectorScripts::Calls().clear();
            graph = PlayableGraph::Create("behaviours");
            // In manual mode the graph moves when a test calls Evaluate and does not join the
            // manager's playing list, so the call lists hold what the test itself caused.
            graph->SetTimeUpdateMode(kDirectorUpdateManual);
            output = graph->CreateOutput<BehaviourTestOutput>();
        }
        void TearDown() override
        {
            // Destroy leaves the work to a queued command, which ProcessCommands then runs.
            // Destroying playables can still record callbacks, so the list is cleared after this
            // and not before.
            PlayableGraph::Destroy(graph->GetHandle());
            GetDirectorManager().ProcessCommands();
            DirectorScripts::Calls().clear();
            ScriptingBridgeTest::TearDown();
        }
        // Names in call order. Comparing the whole vector catches a missing, an extra and a
        // misplaced callback in one check.
        std::vector<std::string> CallNames() const
        {
            std::vector<std::string> names;
            for (const DirectorScripts::CallRecord& call : DirectorScripts::Calls())
                names.push_back(call.name);
            return names;
        }

        PlayableGraph* graph = nullptr;
        BehaviourTestOutput* output = nullptr;
    };
}

TEST_F(PlayableBehaviourTest, CallbackTablesHoldOnlyTheMethodsAClassImplements)
{
    DirectorManager& manager = GetDirectorManager();
    const int16_t recording = manager.GetCallbackTableIndex(ManagedClassOf<DirectorScripts::RecordingBehaviour>());
    // A usable index is above 0: further down, both 0 and -1 give the empty table.
    ASSERT_GT(recording, 0);
    EXPECT_EQ(recording, manager.GetCallbackTableIndex(ManagedClassOf<DirectorScripts::RecordingBehaviour>()));
    // The two low bits of an index hold the cache generation it was made in. This explains the bad
    // values tried below: adding 400, a multiple of 4, keeps the generation but points far past
    // the few tables made here, while ^ 1 changes the generation and nothing above it.
    EXPECT_EQ(manager.GetCacheGeneration(), recording & 3);
    const BehaviourCallbacks table = manager.GetCallbackTable(recording);  // a copy: later lookups grow the table list
    for (PlayableCallback implemented : {kCallbackOnGraphStart, kCallbackOnGraphStop, kCallbackOnPlayableDestroy,
             kCallbackOnBehaviourPlay, kCallbackOnBehaviourPause, kCallbackPrepareFrame})
        EXPECT_NE(nullptr, table.methods[implemented]) << implemented;
    // PlayableBehaviour's own empty methods never count.
    for (PlayableCallback missing :
        {kCallbackPrepareData, kCallbackProcessFrame, kCallbackOnPlayableCreate, kCallbackOnBehaviourDelay})
        EXPECT_EQ(nullptr, table.methods[missing]) << missing;

    const int16_t derived = manager.GetCallbackTableIndex(ManagedClassOf<DirectorScripts::DerivedBehaviour>());
    ASSERT_GT(derived, 0);
    // The derived class lists no callbacks of its own, so the lookup has to go on to its base.
    // Equal pointers show that it found the very same method and not merely some method.
    EXPECT_EQ(table.methods[kCallbackPrepareFrame], manager.GetCallbackTable(derived).methods[kCallbackPrepareFrame]);
    EXPECT_EQ(-1, manager.GetCallbackTableIndex(ManagedClassOf<DirectorScripts::SilentBehaviour>()));

    // Out-of-range and stale indices give the empty table.
    for (int16_t bad : {int16_t(-1), int16_t(0), int16_t(recording + 400), int16_t(recording ^ 1)})
        EXPECT_EQ(nullptr, manager.GetCallbackTable(bad).methods[kCallbackPrepareFrame]) << bad;
    // A reset makes the indices already handed out stale. A holder of the old one reads the empty
    // table and not the methods of whichever class takes the slot next, and the same class gets a
    // different index when asked again.
    manager.ResetCallbackCache();
    EXPECT_EQ(nullptr, manager.GetCallbackTable(recording).methods[kCallbackPrepareFrame]);
    const int16_t fresh = manager.GetCallbackTableIndex(ManagedClassOf<DirectorScripts::RecordingBehaviour>());
    EXPECT_NE(recording, fresh);
    EXPECT_NE(nullptr, manager.GetCallbackTable(fresh).methods[kCallbackPrepareFrame]);

    // Each of the engine's clean-up lists holds the director's drop of the tables. Only that entry runs:
    // invoking the whole lists would shut down the rest of the engine under the tests that follow.
    GlobalCallbacks& engine = GlobalCallbacks::Get();
    const CallbackArray* lists[] = {&engine.willCleanupEngine, &engine.didDestroyNonManagerObjects,
        &engine.didCleanupEngine};
    // Entries with user data are passed over because the function found here is called at the end
    // through a cast to a type without arguments, which would not fit a callback that expects user
    // data.
    auto holds = [](const CallbackArray& list, void* function) {
        for (uint32_t i = 0; i < list.GetCount(); ++i)
            if (!list.GetEntry(i).hasUserData && list.GetEntry(i).function == function)
                return true;
        return false;
    };
    // Finds the clean-up function without knowing its name, as the one function registered on all
    // three lists. If another function without user data is ever put on all three, the size check
    // below fails and the choice has to be narrowed.
    std::vector<void*> inEveryList;
    for (uint32_t i = 0; i < lists[0]->GetCount(); ++i)
    {
        void* function = lists[0]->GetEntry(i).function;
        if (function != nullptr && !lists[0]->GetEntry(i).hasUserData && holds(*lists[1], function) &&
            holds(*lists[2], function))
            inEveryList.push_back(function);
    }
    ASSERT_EQ(1u, inEveryList.size()) << "the director's clean-up is on all three lists";
    // The index is fetched anew and its table checked to be filled just before the call, so the
    // null read afterwards can come from nothing but the clean-up function.
    const int16_t index = manager.GetCallbackTableIndex(ManagedClassOf<DirectorScripts::RecordingBehaviour>());
    ASSERT_NE(nullptr, manager.GetCallbackTable(index).methods[kCallbackPrepareFrame]);
    reinterpret_cast<void (*)()>(inEveryList[0])();
    EXPECT_EQ(nullptr, manager.GetCallbackTable(index).methods[kCallbackPrepareFrame]);
}

TEST_F(PlayableBehaviourTest, EvaluationCallsTheBehaviourWithItsHandleAndFrame)
{
    Playable* playable = graph->CreatePlayable<Playable>();
    // Checked before the behaviour is attached, so that the loss of the flag below can be put down
    // to SetBehaviourObject.
    ASSERT_TRUE(graph->HasGraphFlag(kGraphJobSafe));
    ScriptingObjectPtr behaviour = NewManaged<DirectorScripts::RecordingBehaviour>();
    playable->SetBehaviourObject(behaviour);
    EXPECT_GT(playable->GetCachedScriptMethodsIndex(), 0);
    EXPECT_FALSE(playable->IsEligibleForJobs());
    EXPECT_FALSE(graph->HasGraphFlag(kGraphJobSafe)) << "managed callbacks stay on the main thread";
    EXPECT_EQ(ScriptingApi::ObjectClass(behaviour), playable->GetScriptClass());
    output->SetSourcePlayable(playable);

    // There is no call to Play: the first evaluation delivers the graph start and the behaviour's
    // play before it prepares the frame.
    graph->Evaluate(0.25);
    const std::vector<std::string> first = {"OnGraphStart", "OnBehaviourPlay", "PrepareFrame"};
    EXPECT_EQ(first, CallNames());
    // A handle is a node address and a version. Both have to reach the managed side unchanged,
    // since the version is what tells a live target from a destroyed one whose node is still
    // there.
    const HPlayable handle = playable->GetHandle();
    for (const DirectorScripts::CallRecord& call : DirectorScripts::Calls())
    {
        EXPECT_EQ(static_cast<void*>(handle.node), call.playable.m_Handle.handle.value) << call.name;
        EXPECT_EQ(handle.version, call.playable.m_Handle.version) << call.name;
    }
    const DirectorScripts::CallRecord& prepare = DirectorScripts::Calls().back();
    // 0.25 is exact in binary, so the delta can be compared without a tolerance.
    EXPECT_EQ(0.25, prepare.frame.deltaTime);
    EXPECT_EQ(1.0f, prepare.frame.effectiveWeight);
    // Compared for equality and not masked, so an extra flag in the frame fails the test as well.
    EXPECT_EQ(kFrameFlagEvaluate | kFrameFlagEffectivePlayStatePlaying, prepare.frame.flags);
    EXPECT_EQ(static_cast<void*>(output->GetHandle().node), prepare.frame.output.m_Handle.handle.value);

    // Paused: OnBehaviourPause, no PrepareFrame.
    DirectorScripts::Calls().clear();
    playable->Pause();
    graph->Evaluate(0.25);
    EXPECT_EQ(std::vector<std::string>{"OnBehaviourPause"}, CallNames());

    // Destruction: the stop, then OnPlayableDestroy; the behaviour is released.
    DirectorScripts::Calls().clear();
    // DestroyPlayable marks the playable and the flush destroys it. It is still paused from the
    // step above, and no second OnBehaviourPause is expected.
    graph->DestroyPlayable(handle);
    graph->FlushDestructions();
    const std::vector<std::string> destroyed = {"OnGraphStop", "OnPlayableDestroy"};
    EXPECT_EQ(destroyed, CallNames());
}

// A delay of 0.5 at 0.2 a frame runs out in the third frame: the behaviour plays and prepares with
// the 0.1 left after the delay, not the frame's 0.2.
TEST_F(PlayableBehaviourTest, ABehaviourWhoseDelayRunsOutGetsTheRestOfTheFrame)
{
    Playable* playable = graph->CreatePlayable<Playable>();
    playable->SetBehaviourObject(NewManaged<DirectorScripts::RecordingBehaviour>());
    playable->SetDelay(0.5);
    output->SetSourcePlayable(playable);
    // The delay goes from 0.5 to 0.3, 0.1 and 0. The first two frames are used up by it entirely,
    // so the two calls looked for below both come from the third.
    for (int frame = 0; frame < 3; ++frame)
        graph->Evaluate(0.2);
    std::vector<std::pair<std::string, double>> calls;
    for (const DirectorScripts::CallRecord& call : DirectorScripts::Calls())
        if (call.name == "OnBehaviourPlay" || call.name == "PrepareFrame")
            calls.emplace_back(call.name, call.frame.deltaTime);
    ASSERT_EQ(2u, calls.size());
    // Taking 0.2 from 0.5 twice is not exact in binary, so the remainder needs a tolerance.
    for (const auto& call : calls)
        EXPECT_NEAR(0.1, call.second, 1e-9) << call.first;
    EXPECT_EQ("PrepareFrame", calls.back().first);
}

TEST_F(PlayableBehaviourTest, ThrowingCallbacksAreLoggedAndBehavioursWithoutCallbacksStayJobSafe)
{
    Playable* silent = graph->CreatePlayable<Playable>();
    silent->SetBehaviourObject(NewManaged<DirectorScripts::SilentBehaviour>());
    EXPECT_EQ(-1, silent->GetCachedScriptMethodsIndex());

    Playable* throwing = graph->CreatePlayable<Playable>();
    throwing->SetBehaviourObject(NewManaged<DirectorScripts::ThrowingBehaviour>());
    // The silent playable is reached only through the throwing one, so its time of 0.2 at the end
    // shows that both walks went on to the inputs after the throw.
    throwing->ConnectInput(silent, -1, 0);
    output->SetSourcePlayable(throwing);
    LogCapture log;
    graph->Evaluate(0.1);
    graph->Evaluate(0.1);
    size_t thrown = 0;
    for (const std::string& message : log.Messages())
        thrown += message.find("boom") != std::string::npos ? 1 : 0;
    // Two evaluations give two throws: an exception does not take the callback out of use, so the
    // second frame calls it again.
    EXPECT_EQ(2u, thrown);
    EXPECT_EQ(std::vector<std::string>{"OnBehaviourPlay"}, CallNames()) << "evaluation goes on after a throw";
    EXPECT_DOUBLE_EQ(0.2, silent->GetTime());
}

TEST_F(PlayableBehaviourTest, NotificationsReachLiveReceiversOnceAfterEvaluation)
{
    Playable* playable = graph->CreatePlayable<Playable>();
    output->SetSourcePlayable(playable);
    ScriptingObjectPtr receiver = NewManaged<DirectorScripts::Receiver>();
    ScriptingMethodPtr onNotify = Scripting::FindMethodByName(ScriptingApi::ObjectClass(receiver), "OnNotify");
    ASSERT_NE(nullptr, onNotify);
    output->AddNotificationReceiver(receiver, onNotify);
    ScriptingGCHandle keep;
    // Held until the end of the test, so that the missing delivery after
    // RemoveNotificationReceiver is due to the removal and not to a collected receiver.
    keep.AcquireStrong(receiver);

    ScriptingObjectPtr note = NewManaged<DirectorScripts::SilentBehaviour>();
    // Pushing only queues the notification and raises the graph's pending flag. The evaluation
    // makes the call, and a delta of 0 is enough for it.
    output->PushNotification(playable->GetHandle(), note, nullptr);
    EXPECT_TRUE(graph->HasGraphFlag(kGraphNotificationsPending));
    graph->Evaluate(0.0);
    ASSERT_EQ(std::vector<std::string>{"OnNotify"}, CallNames());
    EXPECT_EQ(static_cast<void*>(playable->GetHandle().node),
        DirectorScripts::Calls()[0].playable.m_Handle.handle.value);
    EXPECT_EQ(reinterpret_cast<System::Object*>(note),
        reinterpret_cast<DirectorScripts::Receiver*>(receiver)->lastNotification.Get());
    // Delivery empties the output's queue and lowers the graph's flag. Both have to be reset, or
    // the next evaluation would have something left to deliver.
    EXPECT_EQ(0, output->GetPendingNotificationCount());
    EXPECT_FALSE(graph->HasGraphFlag(kGraphNotificationsPending));

    // Delivered once: the next evaluation has nothing to deliver.
    graph->Evaluate(0.0);
    EXPECT_EQ(1u, DirectorScripts::Calls().size());

    output->RemoveNotificationReceiver(receiver);
    EXPECT_EQ(0, output->GetNotificationReceiverCount());
    output->PushNotification(playable->GetHandle(), note, nullptr);
    graph->Evaluate(0.0);
    EXPECT_EQ(1u, DirectorScripts::Calls().size());
    keep.Release();
}
