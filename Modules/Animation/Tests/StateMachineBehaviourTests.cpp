// State machine behaviours: the animator's copies of a controller's behaviours receive the enter,
// update, exit and move messages of their states with the animator, the state and the layer (and
// the controller playable when the method asks for it).
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Managed/LudexEngine.AnimationModule/AnimationModule.h"
#include "Modules/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "Testing/LogCapture.h"

namespace BehaviourScripts
{
    using LudexEngine::Animator;
    using LudexEngine::AnimatorStateInfo;

    // Small script classes append each message they receive to a static log, and the tests compare
    // that log with the expected calls. The classes are registered under a test assembly, and the
    // fixture turns them into behaviours of a controller, where a state's key leads to a range of
    // an index list, and that list to the behaviours. Messages are set off either by running
    // frames or by calling the behaviour player directly. The log and its hooks are static and
    // shared by all script instances, so the fixture resets them around each test, and a test
    // takes the calls out before it provokes the next ones.
    struct Log
    {
        static inline std::vector<std::string> s_Calls;
        // Add appends here in step with s_Calls, but TakeCalls empties s_Calls alone. Index 0
        // therefore stays the first receiver of the test, even after the calls were taken.
        static inline std::vector<void*> s_Receivers;
        static inline Animator* s_LastAnimator = nullptr;
        static inline void* s_LastPlayable = nullptr;
        // Run from within Recorder's enter message, which lets a test change the animator while
        // the player is still going through a state's behaviours.
        static inline std::function<void()> s_OnEnter;
        // An entry reads what:hash:layer, the form the fixture's Call builds for comparison.
        // Change both together.
        static void Add(void* self, const char* what, const AnimatorStateInfo& info, int32_t layer)
        {
            s_Calls.push_back(std::string(what) + ":" + std::to_string(info.m_FullPath) + ":" + std::to_string(layer));
            s_Receivers.push_back(self);
        }
    };

    // Enter, exit and move with three parameters, update with the controller playable.
    struct Recorder : LudexEngine::StateMachineBehaviour
    {
        void OnStateEnter(Animator* animator, AnimatorStateInfo info, int32_t layer)
        {
            Log::s_LastAnimator = animator;
            // Logged before the hook runs, so the call is on record even if the hook takes the
            // controller away.
            Log::Add(this, "Enter", info, layer);
            if (Log::s_OnEnter)
                Log::s_OnEnter();
        }
        void OnStateExit(Animator*, AnimatorStateInfo info, int32_t layer) { Log::Add(this, "Exit", info, layer); }
        // The fourth parameter asks for the controller playable; its handle is kept so a test can
        // compare it with the animator's own playable.
        void OnStateUpdate(Animator*, AnimatorStateInfo info, int32_t layer,
            LudexEngine::Animations::AnimatorControllerPlayable playable)
        {
            Log::s_LastPlayable = playable.GetHandle().handle.value;
            Log::Add(this, "Update", info, layer);
        }
        void OnStateMove(Animator*, AnimatorStateInfo info, int32_t layer) { Log::Add(this, "Move", info, layer); }
    };

    // Handles no message. It takes up a place in a state's range to show that the player skips
    // behaviours without the method.
    struct Silent : LudexEngine::StateMachineBehaviour
    {
    };

    // Overrides the base class's state machine enter that takes the controller playable.
    struct MachineOverrider : LudexEngine::StateMachineBehaviour
    {
        // Registered below as an override of OnStateMachineEnter. It logs the path hash alone,
        // with no layer and no receiver.
        void OnStateMachineEnterImpl(Animator*, int32_t pathHash, LudexEngine::Animations::AnimatorControllerPlayable)
        {
            Log::s_Calls.push_back("MachineEnter:" + std::to_string(pathHash));
        }
    };

    // Takes the root's movement over from the animator.
    struct Mover : LudexEngine::MonoBehaviour
    {
        // Counts the calls of all Mover instances together. SetUp does not reset it, so a test
        // sets it to 0 before counting.
        static inline int32_t s_Moves = 0;
        static inline std::function<void()> s_OnMove;
        void OnAnimatorMove()
        {
            ++s_Moves;
            if (s_OnMove)
                s_OnMove();
        }
    };

    // The attribute given at registration makes animators use the controller's own object instead
    // of a copy. The separate "SharedEnter" label tells its calls from Recorder's.
    struct Shared : LudexEngine::StateMachineBehaviour
    {
        void OnStateEnter(Animator*, AnimatorStateInfo info, int32_t layer)
        {
            Log::Add(this, "SharedEnter", info, layer);
        }
    };
}

// Has to be the same name as kBehaviourTestAssembly, through which the tests look these classes
// up.
OSTREL_NAMESPACE(BehaviourScripts, "StateMachineBehaviourTests.dll")

// clang-format off
OSTREL_CLASS(BehaviourScripts::Recorder, LudexEngine::StateMachineBehaviour)
{
    OSTREL_METHODS(OnStateEnter, OnStateExit, OnStateUpdate, OnStateMove)
}
OSTREL_CLASS(BehaviourScripts::Silent, LudexEngine::StateMachineBehaviour) {}
OSTREL_CLASS(BehaviourScripts::MachineOverrider, LudexEngine::StateMachineBehaviour)
{
    // Registered as an override, so that a virtual call to the base class's method arrives here.
    OSTREL_OVERRIDE(OnStateMachineEnter)
}
OSTREL_CLASS(BehaviourScripts::Mover, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(OnAnimatorMove)
}
OSTREL_CLASS(BehaviourScripts::Shared, LudexEngine::StateMachineBehaviour)
{
    OSTREL_ATTRIBUTE(LudexEngine::SharedBetweenAnimatorsAttribute)
    OSTREL_METHODS(OnStateEnter)
}
// clang-format on

namespace
{
    using namespace animator_test;
    using BehaviourScripts::Log;

    const char* const kBehaviourTestAssembly = "StateMachineBehaviourTests.dll";

    class StateMachineBehaviourTest : public AnimatorFixture
    {
    protected:
        void SetUp() override
        {
            AnimatorFixture::SetUp();
            // The manager returned here belongs to the fixture, which destroys it in TearDown.
            m_Mono = StartScriptAssemblies(kBehaviourTestAssembly);
            // The log is static and would otherwise still hold the calls of the previous test.
            Log::s_Calls.clear();
            Log::s_Receivers.clear();
            Log::s_LastAnimator = nullptr;
            Log::s_LastPlayable = nullptr;
        }
        void TearDown() override
        {
            // The hooks capture locals of the test by pointer or reference. They are dropped
            // before the base fixture tears down its objects, when those locals no longer exist.
            Log::s_OnEnter = nullptr;
            BehaviourScripts::Mover::s_OnMove = nullptr;
            AnimatorFixture::TearDown();
            // Goes last, after the base fixture has cleaned up the objects that use scripts.
            Object::DestroyObject(m_Mono);
        }
        // Makes a behaviour the way a loaded one comes up: the script is set first, then it is
        // awakened, so that the awake already knows the class. Script and behaviour are both
        // entered in objects for the fixture's clean-up.
        MonoBehaviour& MakeBehaviour(const char* className)
        {
            MonoScript* script = CreateMonoScriptForClass(
                Scripting::FindClassInAssembly(kBehaviourTestAssembly, "BehaviourScripts", className));
            objects.push_back(script->GetInstanceID());
            auto* behaviour = Physics2DTests::Produce<MonoBehaviour>();
            objects.push_back(behaviour->GetInstanceID());
            behaviour->SetName(className);
            behaviour->SetScript(script);
            behaviour->AwakeFromLoad(0);
            return *behaviour;
        }
        // Rest: Silent, Recorder, Shared; Slide: Recorder.
        AnimatorController& MakeBehaviourController()
        {
            AnimatorController& controller = MakeController(PanelSource());
            // The order fixes the indices used below and in the tests: Silent 0, Recorder 1,
            // Shared 2, and the Recorder for Slide 3.
            for (const char* name : {"Silent", "Recorder", "Shared", "Recorder"})
                controller.GetStateMachineBehaviours().push_back(PPtr<MonoBehaviour>(&MakeBehaviour(name)));
            StateMachineBehaviourVectorDescription& description =
                controller.GetStateMachineBehaviourVectorDescription();
            StateKey rest, slide;
            // A state's key is the hash of its full path, layer name included.
            rest.m_StateID = uint32_t(Hash("Base Layer.Rest"));
            slide.m_StateID = uint32_t(Hash("Base Layer.Slide"));
            StateRange restRange, slideRange;
            // Rest covers entries 0 to 2 of the index list, Slide entry 3 alone.
            restRange.m_Count = 3;
            slideRange.m_StartIndex = 3;
            slideRange.m_Count = 1;
            description.m_StateMachineBehaviourRanges.pairs = {{rest, restRange}, {slide, slideRange}};
            // The pairs are kept in ascending order of state ID. Which of the two hashes is
            // smaller depends on the names, so the order is settled here rather than written down.
            if (slide.m_StateID < rest.m_StateID)
                std::swap(description.m_StateMachineBehaviourRanges.pairs[0],
                    description.m_StateMachineBehaviourRanges.pairs[1]);
            // The ranges point into this list, and its entries point into the controller's
            // behaviours. Here both have the same order, so position and behaviour index agree.
            description.m_StateMachineBehaviourIndices = {0, 1, 2, 3};
            return controller;
        }
        // Builds the log entry for a state on layer 0, the one layer these tests expect calls
        // from.
        static std::string Call(const char* what, const char* state)
        {
            return std::string(what) + ":" + std::to_string(Hash(state)) + ":0";
        }
        // Swapping leaves the log empty, so the next check sees just the calls made after this
        // one.
        static std::vector<std::string> TakeCalls()
        {
            std::vector<std::string> calls;
            calls.swap(Log::s_Calls);
            return calls;
        }

        MonoManager* m_Mono = nullptr;
    };
}

TEST_F(StateMachineBehaviourTest, StatesSendEnterUpdateExitAndMoveToTheAnimatorsCopies)
{
    AnimatorController& controller = MakeBehaviourController();
    Panel panel = MakePanel("Panel", &controller);
    AnimatorControllerPlayable* playable = panel.animator->GetControllerPlayable();
    ASSERT_NE(nullptr, playable);
    // One entry for each of the controller's behaviours, in the same order, so index 1 is the
    // Recorder of Rest and index 2 the shared behaviour.
    ASSERT_EQ(4u, playable->GetBehaviours().size());
    const int32_t original = controller.GetStateMachineBehaviours()[1].GetInstanceID();
    const int32_t shared = controller.GetStateMachineBehaviours()[2].GetInstanceID();
    EXPECT_NE(original, playable->GetBehaviours()[1]) << "a copy per animator";
    EXPECT_EQ(shared, playable->GetBehaviours()[2]) << "shared classes are used as they are";
    auto* copy = static_cast<MonoBehaviour*>(Object::FindInstanceIDInMemory(playable->GetBehaviours()[1], false));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(61u, copy->GetHideFlags());
    dynamic_array<int32_t> ids(kMemTempAlloc);
    panel.animator->GetBehaviourIDs(ids);
    EXPECT_EQ(std::vector<int32_t>(playable->GetBehaviours().begin(), playable->GetBehaviours().end()),
        std::vector<int32_t>(ids.begin(), ids.end()))
        << "the animator answers with its controller playable's behaviours";

    // The first frame enters Rest and sends no update yet. Behaviours answer in index order,
    // Recorder before Shared, and the move comes after the enters.
    Frame();
    EXPECT_EQ((std::vector<std::string>{Call("Enter", "Base Layer.Rest"), Call("SharedEnter", "Base Layer.Rest"),
                  Call("Move", "Base Layer.Rest")}),
        TakeCalls());
    EXPECT_EQ(ToOstrel(Scripting::GetManagedWrapper(panel.animator)), Log::s_LastAnimator);
    // The message went to the script instance of the animator's copy, not to that of the
    // controller's behaviour.
    EXPECT_EQ(ToOstrel(copy->GetInstance()), Log::s_Receivers[0]);

    Frame();
    EXPECT_EQ((std::vector<std::string>{Call("Update", "Base Layer.Rest"), Call("Move", "Base Layer.Rest")}),
        TakeCalls());
    EXPECT_EQ(static_cast<void*>(playable->GetHandle().node), Log::s_LastPlayable);

    // The trigger starts the transition from Rest to Slide. In that frame Rest gets its exit
    // before Slide gets its enter, both states still get a move, and neither gets an update.
    panel.animator->SetTriggerID(Hash("Open"));
    Frame();
    EXPECT_EQ((std::vector<std::string>{Call("Exit", "Base Layer.Rest"), Call("Enter", "Base Layer.Slide"),
                  Call("Move", "Base Layer.Rest"), Call("Move", "Base Layer.Slide")}),
        TakeCalls());
    Frame();
    EXPECT_EQ((std::vector<std::string>{Call("Update", "Base Layer.Slide"), Call("Move", "Base Layer.Slide")}),
        TakeCalls());

    // The copies go with the animator; the controller's own behaviours stay.
    const int32_t copyID = copy->GetInstanceID();
    // With its controller gone the animator reports no behaviours; it is destroyed only after that
    // has been checked.
    panel.animator->SetRuntimeAnimatorController(nullptr);
    panel.animator->GetBehaviourIDs(ids);
    EXPECT_TRUE(ids.empty()) << "an animator that cannot play has none";
    DestroyObjectHighLevel(panel.animator);
    // Runs the director's waiting commands before the lookup, so that a copy whose release is
    // still queued is gone by then.
    GetDirectorManager().ProcessCommands();
    EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(copyID, false));
    EXPECT_NE(nullptr, Object::FindInstanceIDInMemory(original, false));
    EXPECT_NE(nullptr, Object::FindInstanceIDInMemory(shared, false));
}

TEST_F(StateMachineBehaviourTest, ThePlayerReportsCallsAndRefusesUnknownMessages)
{
    AnimatorController& controller = MakeBehaviourController();
    Panel panel = MakePanel("Panel", &controller);
    Frame();
    TakeCalls();
    AnimatorControllerPlayable* playable = panel.animator->GetControllerPlayable();
    ASSERT_NE(nullptr, playable);
    StateMachineBehaviourPlayer& player = playable->GetBehaviourPlayer();
    // The path hash is enough: the player finds the behaviours by hash and layer.
    AnimatorStateInfo rest;
    rest.fullPathHash = Hash("Base Layer.Rest");

    // Only the behaviours with the method are called.
    EXPECT_TRUE(player.FireStateBehaviour(rest, 0, kBehaviourStateExit));
    EXPECT_EQ(std::vector<std::string>{Call("Exit", "Base Layer.Rest")}, TakeCalls());
    // A key without behaviours, and one on another layer.
    AnimatorStateInfo out;
    // Each of these three calls misses for another reason: a state without a range, a known state
    // on layer 1, and a state machine path that has no range.
    out.fullPathHash = Hash("Base Layer.Out");
    EXPECT_FALSE(player.FireStateBehaviour(out, 0, kBehaviourStateEnter));
    EXPECT_FALSE(player.FireStateBehaviour(rest, 1, kBehaviourStateEnter));
    EXPECT_FALSE(player.FireStateMachineBehaviour(Hash("Base Layer"), 0, kBehaviourStateMachineEnter));
    EXPECT_TRUE(TakeCalls().empty());

    // Two bits are no message: a warning for each behaviour of the state.
    LogCapture log;
    EXPECT_FALSE(player.FireStateBehaviour(rest, 0, 0x3));
    const std::vector<std::string> messages = log.Messages();
    // Three warnings for three behaviours, Silent included: the message is refused for each one
    // before it matters whether the class has a method.
    EXPECT_EQ(3, std::count(messages.begin(), messages.end(), std::string("Unknown Message ID: 3")));
    EXPECT_TRUE(TakeCalls().empty());

    // A damaged range reads no further than the index list.
    for (auto& pair : controller.GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourRanges.pairs)
        if (pair.first.m_StateID == uint32_t(rest.fullPathHash))
        {
            // Start plus count would wrap around to 0 in 32 bits. The range is cut to the 4 - 1 =
            // 3 entries that remain, 1 to 3, so the second Enter below comes from the Recorder
            // that belongs to Slide. The player was fetched before this change and still sees it,
            // because it reads the controller's description when it is called.
            pair.second.m_StartIndex = 1;
            pair.second.m_Count = 0xFFFFFFFFu;
        }
    EXPECT_TRUE(player.FireStateBehaviour(rest, 0, kBehaviourStateEnter));
    EXPECT_EQ((std::vector<std::string>{Call("Enter", "Base Layer.Rest"), Call("SharedEnter", "Base Layer.Rest"),
                  Call("Enter", "Base Layer.Rest")}),
        TakeCalls());
}

TEST_F(StateMachineBehaviourTest, TheBaseCallbacksAreEmptyVirtualsAndOnlyOverridesAreCalled)
{
    ScriptingClassPtr base = Scripting::FindClassInAssembly("LudexEngine.AnimationModule.dll", "LudexEngine",
        "StateMachineBehaviour");
    ASSERT_NE(nullptr, base);
    MonoBehaviour& overrider = MakeBehaviour("MachineOverrider");
    // Each callback exists twice on the base class, without and with the controller playable:
    // OnStateEnter takes 3 or 4 parameters, OnStateMachineEnter 2 or 3.
    const struct
    {
        const char* name;
        int32_t parameters;  // without the controller playable
    } callbacks[] = {{"OnStateEnter", 3}, {"OnStateUpdate", 3}, {"OnStateExit", 3}, {"OnStateMove", 3},
        {"OnStateIK", 3}, {"OnStateMachineEnter", 2}, {"OnStateMachineExit", 2}};
    for (const auto& callback : callbacks)
        for (int32_t count : {callback.parameters, callback.parameters + 1})
        {
            // The search is limited to the base class itself, so a hit proves the method is
            // declared there.
            ScriptingMethodPtr method = ScriptingApi::ClassFindMethod(base, callback.name, count,
                ScriptingApi::kFindMethodThisClassOnly);
            ASSERT_NE(nullptr, method) << callback.name << " with " << count;
            const bool overridden = std::string(callback.name) == "OnStateMachineEnter" && count == 3;
            // Resolves the base method for the overrider's instance; the class of the result then
            // shows whether the override or the empty base method would run. Only
            // OnStateMachineEnter with 3 parameters should lead to MachineOverrider.
            ScriptingMethodPtr target = ScriptingApi::ObjectVirtualMethod(overrider.GetInstance(), method);
            EXPECT_EQ(overridden
                    ? Scripting::FindClassInAssembly(kBehaviourTestAssembly, "BehaviourScripts", "MachineOverrider")
                    : base,
                ScriptingApi::MethodClass(target))
                << callback.name << " with " << count;
        }

    // The state machine "Base Layer" holds Silent and the overrider: only the override runs.
    AnimatorController& controller = MakeController(PanelSource());
    for (MonoBehaviour* behaviour : {&MakeBehaviour("Silent"), &overrider})
        controller.GetStateMachineBehaviours().push_back(PPtr<MonoBehaviour>(behaviour));
    StateMachineBehaviourVectorDescription& description = controller.GetStateMachineBehaviourVectorDescription();
    StateKey machine;
    // A state machine is keyed like a state, by the hash of its own path.
    machine.m_StateID = uint32_t(Hash("Base Layer"));
    StateRange range;
    range.m_Count = 2;
    description.m_StateMachineBehaviourRanges.pairs = {{machine, range}};
    description.m_StateMachineBehaviourIndices = {0, 1};
    Panel panel = MakePanel("Panel", &controller);
    Frame();
    // Drops whatever the first frame logged, so the direct call below is judged alone.
    TakeCalls();
    AnimatorControllerPlayable* playable = panel.animator->GetControllerPlayable();
    ASSERT_NE(nullptr, playable);
    StateMachineBehaviourPlayer& player = playable->GetBehaviourPlayer();
    EXPECT_TRUE(player.FireStateMachineBehaviour(Hash("Base Layer"), 0, kBehaviourStateMachineEnter));
    EXPECT_EQ(std::vector<std::string>{"MachineEnter:" + std::to_string(Hash("Base Layer"))}, TakeCalls());
    // Both behaviours merely inherit the exit callback. An empty base method does not count as a
    // receiver, so the answer is false.
    EXPECT_FALSE(player.FireStateMachineBehaviour(Hash("Base Layer"), 0, kBehaviourStateMachineExit));
}

TEST_F(StateMachineBehaviourTest, ABehaviourThatTakesTheControllerAwayStopsTheRest)
{
    AnimatorController& controller = MakeBehaviourController();
    Panel panel = MakePanel("Panel", &controller);
    Frame();
    TakeCalls();
    AnimatorControllerPlayable* playable = panel.animator->GetControllerPlayable();
    ASSERT_NE(nullptr, playable);
    // Taken now, because the playable's list is empty once the controller is gone.
    const int32_t copyID = playable->GetBehaviours()[1];
    // The hook runs while the player is at the second of Rest's three behaviours: Silent has been
    // passed over, Recorder is running and Shared is still to come.
    Log::s_OnEnter = [playable] { playable->SetController(nullptr); };
    AnimatorStateInfo rest;
    rest.fullPathHash = Hash("Base Layer.Rest");
    // Still true, since Recorder was called before the controller went away.
    EXPECT_TRUE(playable->GetBehaviourPlayer().FireStateBehaviour(rest, 0, kBehaviourStateEnter));
    EXPECT_EQ(std::vector<std::string>{Call("Enter", "Base Layer.Rest")}, TakeCalls())
        << "the shared one is not called";
    EXPECT_FALSE(playable->IsValid());
    EXPECT_TRUE(playable->GetBehaviours().empty());
    // The copy is gone although its own enter method was what removed the controller.
    EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(copyID, false));
    Log::s_OnEnter = nullptr;
    Frame();
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(StateMachineBehaviourTest, OnAnimatorMoveOrOnStateMoveTakesTheRootOver)
{
    // Rest holds the root at z = 5.
    AnimationCurveTpl<Vector3f> hold(kMemAnimation);
    // Two equal keys hold z at 5 for the whole second, so the result does not depend on the time
    // sampled. The empty path addresses the animator's own object.
    hold.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 5)));
    hold.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(0, 0, 5)));
    clips[0]->AddPositionCurve(hold, "");
    clips[0]->Compile();

    // Without behaviours the animator writes the root.
    AnimatorController& plain = MakeController(PanelSource());
    Panel free = MakePanel("Free", &plain);
    Frame();
    EXPECT_EQ(5.0f, free.rect->GetLocalPosition().z);

    // A script's OnAnimatorMove.
    AnimatorController& other = MakeController(PanelSource());
    Panel moved = MakePanel("Moved", &other);
    MonoScript* script = CreateMonoScriptForClass(
        Scripting::FindClassInAssembly(kBehaviourTestAssembly, "BehaviourScripts", "Mover"));
    objects.push_back(script->GetInstanceID());
    auto* mover = static_cast<MonoBehaviour*>(AddComponent(*moved.object, TypeOf<MonoBehaviour>()));
    mover->SetScript(script);
    // The counter is static and may hold moves from an earlier test.
    BehaviourScripts::Mover::s_Moves = 0;
    Frame();
    Frame();
    // One call for each of the two frames. Mover writes no position, so the z of 0 below shows
    // that the animator left the root alone.
    EXPECT_EQ(2, BehaviourScripts::Mover::s_Moves);
    EXPECT_EQ(0.0f, moved.rect->GetLocalPosition().z);

    // A behaviour's OnStateMove.
    AnimatorController& controller = MakeBehaviourController();
    Panel panel = MakePanel("Panel", &controller);
    Frame();
    // Moves come last in a frame, so the last entry is enough. The Free and Moved panels are still
    // running, but their controllers have no behaviours and log nothing.
    EXPECT_EQ(Call("Move", "Base Layer.Rest"), TakeCalls().back());
    EXPECT_EQ(0.0f, panel.rect->GetLocalPosition().z);
}

TEST_F(StateMachineBehaviourTest, AnAnimatorDestroyedFromAnotherAnimatorsOnAnimatorMoveIsPassedOver)
{
    AnimatorController& controller = MakeController(PanelSource());
    Panel first = MakePanel("First", &controller);
    Panel second = MakePanel("Second", &controller);
    MonoScript* script = CreateMonoScriptForClass(
        Scripting::FindClassInAssembly(kBehaviourTestAssembly, "BehaviourScripts", "Mover"));
    objects.push_back(script->GetInstanceID());
    for (const Panel* panel : {&first, &second})
        static_cast<MonoBehaviour*>(AddComponent(*panel->object, TypeOf<MonoBehaviour>()))->SetScript(script);
    // Both animators get one ordinary frame first, so the hook later strikes while they are
    // running.
    Frame();
    BehaviourScripts::Mover::s_Moves = 0;

    // The first mover of the frame destroys both animators; the other one's step must not run.
    const int32_t ids[] = {first.animator->GetInstanceID(), second.animator->GetInstanceID()};
    // Looks the animators up by ID instead of keeping pointers, since an ID of a destroyed object
    // simply finds nothing.
    BehaviourScripts::Mover::s_OnMove = [&ids] {
        for (int32_t id : ids)
            if (Object* animator = Object::FindInstanceIDInMemory(id, false))
                DestroyObjectHighLevel(animator);
    };
    Frame();
    // One call in all, whichever animator moved first: the test does not depend on their order.
    EXPECT_EQ(1, BehaviourScripts::Mover::s_Moves);
    for (int32_t id : ids)
        EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(id, false));
    Frame();
    EXPECT_EQ(1, BehaviourScripts::Mover::s_Moves);
}

TEST_F(StateMachineBehaviourTest, ScriptCachesMarkBehaviourClassesWhileTheModuleIsInitialised)
{
    struct Case
    {
        const char* className;
        bool behaviour;
        bool shared;
    };
    // Results go out by reference because the ASSERT needs a lambda returning void. If it fails,
    // the caller's variables keep their initial values. Build hands over a reference, which
    // Release gives back.
    const auto flagsOf = [](ScriptingClassPtr klass, bool& behaviour, bool& shared) {
        MonoScriptCache* cache = MonoScriptCache::Build(klass, nullptr, 0);
        ASSERT_NE(nullptr, cache);
        behaviour = cache->isStateMachineBehaviour;
        shared = cache->sharedBetweenAnimators;
        cache->Release();
    };
    for (const Case& c : {Case{"Shared", true, true}, Case{"Silent", true, false}, Case{"Mover", false, false}})
    {
        bool behaviour = false, shared = false;
        flagsOf(Scripting::FindClassInAssembly(kBehaviourTestAssembly, "BehaviourScripts", c.className), behaviour,
            shared);
        EXPECT_EQ(c.behaviour, behaviour) << c.className;
        EXPECT_EQ(c.shared, shared) << c.className;
    }
    // Both start as true, so the expected false can only come from the cache.
    bool behaviour = true, shared = true;
    flagsOf(Scripting::FindClassInAssembly("LudexEngine.AnimationModule.dll", "LudexEngine", "StateMachineBehaviour"),
        behaviour, shared);
    EXPECT_FALSE(behaviour) << "the base class itself is no behaviour script";

    // Initialising twice registers the callback once; after clean-up nothing is marked.
    AnimationModule::Initialize();
    // One clean-up has to undo both initialisations. Had the second registered the callback again,
    // one registration would remain and Shared would still be marked.
    AnimationModule::Cleanup();
    flagsOf(Scripting::FindClassInAssembly(kBehaviourTestAssembly, "BehaviourScripts", "Shared"), behaviour, shared);
    EXPECT_FALSE(behaviour);
    EXPECT_FALSE(shared);
    // Puts the module back as it was, since later tests in the same process need behaviour classes
    // to be marked.
    AnimationModule::Initialize();
}
