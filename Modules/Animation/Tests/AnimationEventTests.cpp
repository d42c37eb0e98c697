// Animation events: one event delivered to the scripts of a game object by the handler's
// signature, and an animator firing its clips' events as playback crosses them.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Managed/LudexEngine.AnimationModule/AnimationModule.h"
#include "Modules/Animation/AnimationState.h"
#include "Modules/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"
#include "Testing/LogCapture.h"

namespace EventScripts
{
    // The values are not consecutive, so the enum case can tell a value from an index: the event's
    // int parameter 7 has to arrive as Run, and the handler records "TakeEnum:7".
    enum class Mode : int32_t
    {
        Idle = 0,
        Run = 7,
    };

    // Records every handler call as "<name>:<value>".
    struct Receiver : LudexEngine::MonoBehaviour
    {
        // One static list for all instances, written by Listener as well, so calls from several
        // components or game objects land in one sequence. It keeps growing until a test clears
        // it; SetUp starts each test with an empty one.
        static inline std::vector<std::string> s_Calls;
        // Runs inside the Step handler, after the call has been recorded, so "Step" stays in the
        // list even when the hook destroys the object the handler belongs to.
        static inline std::function<void()> s_OnStep;
        // The sender of the last event taken by TakeEvent, as a raw pointer. SetUp does not reset
        // it, so a test that reads it must first fire a TakeEvent of its own.
        static inline System::Object* s_Sender = nullptr;
        // Narrows each character to a char, which is enough for the plain ASCII names and texts
        // used here. A null string gives an empty one, so the records do not tell null from empty.
        static std::string Text(System::String* text)
        {
            std::string out;
            if (text != nullptr)
                for (int32_t i = 0; i < text->get_Length(); ++i)
                    out.push_back(char(text->chars[i]));
            return out;
        }

        void Step()
        {
            s_Calls.push_back("Step");
            if (s_OnStep)
                s_OnStep();
        }
        // std::to_string writes a float with six decimals, which is why 2.5 is expected as
        // "2.500000" and a time of 0.25 as "0.250000".
        void TakeFloat(float value) { s_Calls.push_back("TakeFloat:" + std::to_string(value)); }
        void TakeInt(int32_t value) { s_Calls.push_back("TakeInt:" + std::to_string(value)); }
        void TakeEnum(Mode mode) { s_Calls.push_back("TakeEnum:" + std::to_string(int32_t(mode))); }
        void TakeString(System::String* text) { s_Calls.push_back("TakeString:" + Text(text)); }
        void TakeObject(LudexEngine::Object* object)
        {
            s_Calls.push_back(std::string("TakeObject:") + (object == nullptr ? "null" : "object"));
        }
        // Records function name, string, time, int, source, clip weight and state path in this
        // order; the expected texts of two tests depend on it. Everything but the sender is copied
        // into text at once, so nothing else of the event is needed after the call.
        void TakeEvent(LudexEngine::AnimationEvent* event)
        {
            s_Sender = event->m_StateSender.Get();
            s_Calls.push_back("TakeEvent:" + Text(event->m_FunctionName.Get()) + "," +
                Text(event->m_StringParameter.Get()) + "," + std::to_string(event->m_Time) + "," +
                std::to_string(event->m_IntParameter) + "," + std::to_string(event->m_Source) + "," +
                std::to_string(event->m_AnimatorClipInfo.m_Weight) + "," +
                std::to_string(event->m_AnimatorStateInfo.m_FullPath));
        }
        // Recording the call is what lets the test prove that it never happens: the list must
        // still be empty after the event was fired.
        void TakeTwo(float, int32_t) { s_Calls.push_back("TakeTwo"); }
    };

    // Has a Step of its own with a prefixed record, so one event reaching two scripts, or two
    // animators, can be told apart in the shared list.
    struct Listener : LudexEngine::MonoBehaviour
    {
        void Step() { Receiver::s_Calls.push_back("Listener.Step"); }
    };

    // Runs the hook when its game object becomes active.
    struct Woken : LudexEngine::MonoBehaviour
    {
        static inline std::function<void()> s_OnEnable;
        void OnEnable()
        {
            // The hook may be empty: the test that uses this class adds the script and deactivates
            // its object before it installs one.
            if (s_OnEnable)
                s_OnEnable();
        }
    };
}

OSTREL_NAMESPACE(EventScripts, "AnimationEventTests.dll")

// clang-format off
OSTREL_ENUM(EventScripts::Mode)
{
    OSTREL_ENUM_VALUES(Idle, Run)
}
OSTREL_CLASS(EventScripts::Receiver, LudexEngine::MonoBehaviour)
{
    // TakeTwo is registered like the usable handlers, so that its event is refused for the
    // parameters and not for an unknown name, which is the separate "Missing" case.
    OSTREL_METHODS(Step, TakeFloat, TakeInt, TakeEnum, TakeString, TakeObject, TakeEvent, TakeTwo)
}
OSTREL_CLASS(EventScripts::Listener, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Step)
}
OSTREL_CLASS(EventScripts::Woken, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(OnEnable)
}
// clang-format on

namespace
{
    using namespace animator_test;
    using EventScripts::Receiver;

    // Has to match the assembly name in the namespace registration above, since it is used both to
    // start the scripts and to look up their classes.
    const char* const kEventTestAssembly = "AnimationEventTests.dll";

    // Adds a script manager to the animator fixture and resets the static hooks around each test,
    // because the script classes keep their state in statics that outlive a single test.
    class AnimationEventTest : public AnimatorFixture
    {
    protected:
        void SetUp() override
        {
            AnimatorFixture::SetUp();
            m_Mono = StartScriptAssemblies(kEventTestAssembly);
            Receiver::s_Calls.clear();
            Receiver::s_OnStep = nullptr;
        }
        void TearDown() override
        {
            // The hooks capture locals of the test body by reference, and those are gone by now.
            // Clearing them before the base fixture tears down keeps any script called from there
            // from touching dead variables.
            Receiver::s_OnStep = nullptr;
            EventScripts::Woken::s_OnEnable = nullptr;
            AnimatorFixture::TearDown();
            Object::DestroyObject(m_Mono);
        }
        // Attaches a class of the EventScripts namespace to the game object. The component is
        // created as a plain MonoBehaviour and gets its class from SetScript. The script object is
        // listed for the fixture's clean-up by its ID; the component is not listed, as it belongs
        // to the game object.
        MonoBehaviour& AddScript(GameObject& go, const char* className)
        {
            MonoScript* script = CreateMonoScriptForClass(
                Scripting::FindClassInAssembly(kEventTestAssembly, "EventScripts", className));
            objects.push_back(script->GetInstanceID());
            auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(go, TypeOf<MonoBehaviour>()));
            behaviour->SetScript(script);
            return *behaviour;
        }
        // Fills the string, float and int parameters with distinct values at once, so the recorded
        // value shows which one the handler's signature picked. The object reference is left
        // unset, hence the expected "TakeObject:null".
        static AnimationEvent Event(const char* function, float time = 0.0f)
        {
            AnimationEvent event;
            event.functionName = function;
            event.time = time;
            event.data = "hello";
            event.floatParameter = 2.5f;
            event.intParameter = 7;
            return event;
        }

        MonoManager* m_Mono = nullptr;
    };
}

TEST_F(AnimationEventTest, TheHandlersSignatureChoosesTheParameter)
{
    GameObject& go = CreateGameObject("Target", "Transform", nullptr, nullptr);
    objects.push_back(go.GetInstanceID());
    MonoBehaviour& receiver = AddScript(go, "Receiver");
    // Only the receiver is passed to FireEvent below, yet this second script must be called too:
    // the component stands for its game object, whose scripts are all asked.
    AddScript(go, "Listener");

    // The state and the clip reach the handler only through a TakeEvent parameter: 99 and the
    // weight 0.5 are the last two numbers of its expected text.
    AnimatorStateInfo state;
    state.fullPathHash = 99;
    const AnimatorClipInfo clip{0, 0.5f};
    const struct
    {
        const char* function;
        std::vector<std::string> calls;
    } cases[] = {
        // Every script with the method, in component order.
        {"Step", {"Step", "Listener.Step"}},
        {"TakeFloat", {"TakeFloat:2.500000"}},
        {"TakeInt", {"TakeInt:7"}},
        {"TakeEnum", {"TakeEnum:7"}},
        {"TakeString", {"TakeString:hello"}},
        {"TakeObject", {"TakeObject:null"}},
        {"TakeEvent", {"TakeEvent:TakeEvent,hello,0.250000,7,2,0.500000,99"}},
        {"Missing", {}},
    };
    for (const auto& c : cases)
    {
        Receiver::s_Calls.clear();
        // The result does not say whether a handler was found: it is true for "Missing" as well,
        // and also for the refused TakeTwo below. The inactive object at the end is the case that
        // gives false.
        EXPECT_TRUE(AnimationEvent::FireEvent(Event(c.function, 0.25f), receiver, nullptr, &state, &clip))
            << c.function;
        EXPECT_EQ(Receiver::s_Calls, c.calls) << c.function;
    }

    // Two parameters: not called, the error names the method and the class.
    {
        LogCapture log;
        Receiver::s_Calls.clear();
        EXPECT_TRUE(AnimationEvent::FireEvent(Event("TakeTwo"), receiver, nullptr, nullptr, nullptr));
        EXPECT_TRUE(Receiver::s_Calls.empty());
        EXPECT_TRUE(log.Contains(
            "Failed to call AnimationEvent TakeTwo of class Receiver.\nThe function must have "
            "either 0 or 1 parameters and the parameter can only be: string, float, int, enum, "
            "Object and AnimationEvent."));
    }

    // The handler runs where objects may not be destroyed immediately.
    {
        uint32_t inside = 0;
        // The restrictions are sampled from within the handler, because they hold only for the
        // duration of the call; the comparison with the earlier value afterwards checks that
        // FireEvent puts them back.
        Receiver::s_OnStep = [&inside] { inside = GetExecutionRestrictions(); };
        const uint32_t before = GetExecutionRestrictions();
        EXPECT_TRUE(AnimationEvent::FireEvent(Event("Step"), receiver, nullptr, nullptr, nullptr));
        EXPECT_EQ(1u, inside);
        EXPECT_EQ(before, GetExecutionRestrictions());
        // The hook refers to a local of this block, so it has to go before the block ends.
        Receiver::s_OnStep = nullptr;
        Receiver::s_Calls.clear();
    }

    // An inactive game object calls nothing.
    go.SetActive(false);
    // The hook and the list were reset above, so an empty list here can only mean that Step was
    // not called.
    EXPECT_FALSE(AnimationEvent::FireEvent(Event("Step"), receiver, nullptr, nullptr, nullptr));
    EXPECT_TRUE(Receiver::s_Calls.empty());
}

TEST_F(AnimationEventTest, ALegacyStateSendsItselfWithItsEvents)
{
    GameObject& go = CreateGameObject("Target", "Transform", nullptr, nullptr);
    objects.push_back(go.GetInstanceID());
    MonoBehaviour& receiver = AddScript(go, "Receiver");
    clips[0]->GetEvents().push_back(Event("TakeEvent", 0.25f));
    clips[0]->AwakeFromLoad(0);
    AnimationState state;
    state.Init("Rest", clips[0], AnimationState::kWrapClamp, false, 0.0);
    state.SetFlag(AnimationState::kEnabled, true);
    // The step passes 0.25 once, so exactly one call is expected. Weight and state path are
    // recorded as zero, since no animator clip or state takes part.
    state.AdvanceTime(0.5, &receiver);
    EXPECT_EQ(Receiver::s_Calls, std::vector<std::string>{"TakeEvent:TakeEvent,hello,0.250000,7,1,0.000000,0"})
        << "source 1: a legacy state";
    ASSERT_NE(nullptr, Receiver::s_Sender);
    auto* sender = reinterpret_cast<ScriptingObjectPtr>(Receiver::s_Sender);
    // Checks the link in both directions: the managed sender leads back to this native state, and
    // the state hands out the same wrapper again instead of a second one.
    EXPECT_EQ(&state, ScriptingObjectGetNativePtr(sender));
    EXPECT_EQ(sender, state.GetManagedWrapper()) << "the state's one wrapper";
    // The state is a local of this test, so the static must not keep pointing at its wrapper.
    Receiver::s_Sender = nullptr;
}

TEST_F(AnimationEventTest, AnAnimatorFiresItsClipsEventsAsPlaybackCrossesThem)
{
    // "Rest" is one second long; events at 0.25 and 0.55.
    clips[0]->GetEvents().push_back(Event("Step", 0.25f));
    clips[0]->GetEvents().push_back(Event("TakeInt", 0.55f));
    AnimatorController& controller = MakeController(PanelSource());
    Panel panel = MakePanel("Panel", &controller);
    AddScript(*panel.object, "Receiver");

    // One list per frame, each holding all calls so far, because the record is not cleared in
    // between; an event fired twice would show up. The lists fit frames of 0.1 seconds: the third
    // reaches 0.3 and passes 0.25, the sixth reaches 0.6 and passes 0.55.
    const std::vector<std::string> expected[] = {{}, {}, {"Step"}, {"Step"}, {"Step"}, {"Step", "TakeInt:7"}};
    for (const auto& calls : expected)
    {
        Frame();
        EXPECT_EQ(Receiver::s_Calls, calls) << X(panel);
    }
}

// A one-second state hands over to "Slide" from its middle over half its length; in the frame the
// hand-over ends the state no longer weighs anything, but its last stretch up to the exit is still
// crossed: an event there fires, one past the exit (after a loop) does not.
TEST_F(AnimationEventTest, AStateThatIsLeftFiresTheEventsOfItsLastFrameUpToItsExit)
{
    // Without the loop the clip simply ends at 1. With it, time 1.2 has wrapped to 0.2 and passed
    // the event at 0.1 a second time, which must not fire as it lies behind the exit.
    for (bool loop : {false, true})
    {
        AnimationClip& clip = MakeClip();
        clip.AddFloatCurve(Line(0, 0), "", TypeOf<UI::RectTransform>(), "m_AnchoredPosition.x");
        clip.GetSettings().m_LoopTime = loop;
        // Fires in the first frame, from 0 to 0.3. The event at 0.99 lies in the final stretch
        // from 0.9 to the exit at 1, so it depends on the last frame being cut at the exit and not
        // dropped.
        clip.GetEvents().push_back(Event("TakeInt", 0.1f));
        clip.GetEvents().push_back(Event("Step", 0.99f));
        clip.EnsureCompiled();
        cb::ControllerSource source;
        cb::StateMachine machine;
        cb::State leaving = OneClipState("Leaving", uint32_t(clips.size() - 1));
        cb::Transition leave;
        // An index into the machine's states, so "Slide" has to stay second in the list below.
        leave.destination = 1;
        leave.hasExitTime = true;
        // Exit time and duration are fractions of the state's length: the hand-over starts at 0.5
        // and ends at 0.5 + 0.5 = 1.
        leave.exitTime = 0.5f;
        leave.duration = 0.5f;
        leaving.transitions = {leave};
        machine.states = {leaving, OneClipState("Slide", 1)};
        source.stateMachines = {machine};
        source.layers = {cb::Layer{}};
        Panel panel = MakePanel("Panel", &MakeController(source));
        MonoBehaviour& receiver = AddScript(*panel.object, "Receiver");

        Receiver::s_Calls.clear();
        // Times 0.3, 0.6, 0.9, then 1.2, past the exit at 1: the hand-over ends.
        for (int frame = 0; frame < 4; ++frame)
            Frame(0.3f);
        AnimatorStateInfo info;
        ASSERT_TRUE(panel.animator->GetAnimatorStateInfo(0, kStateInfoCurrent, info));
        // Makes sure that the hand-over really ended within the four frames; otherwise the calls
        // below would prove nothing about the frame of the exit.
        EXPECT_EQ(Hash("Slide"), info.nameHash) << loop;
        EXPECT_EQ(Receiver::s_Calls, (std::vector<std::string>{"TakeInt:7", "Step"})) << loop;
        // The panel of this pass still exists in the next one and would write to the same static
        // list, so its script is removed first.
        DestroyObjectHighLevel(&receiver);
    }
}

TEST_F(AnimationEventTest, AHandlerThatDestroysItsAnimatorEndsTheAnimatorsEvents)
{
    // One pair of events for each of the two frames checked below: 0.05 and 0.06 are crossed in
    // the first, 0.15 and 0.16 in the second. Step comes first in each pair, so its hook runs
    // while TakeInt is still pending.
    for (float time : {0.05f, 0.15f})
    {
        clips[0]->GetEvents().push_back(Event("Step", time));
        clips[0]->GetEvents().push_back(Event("TakeInt", time + 0.01f));
    }
    AnimatorController& controller = MakeController(PanelSource());
    Panel panel = MakePanel("Panel", &controller);
    AddScript(*panel.object, "Receiver");
    // A second animator on the same controller crosses the same events. Its Listener has no
    // TakeInt, so it adds just "Listener.Step" per frame and shows whether the other animator's
    // end disturbs it.
    Panel other = MakePanel("Other", &controller);
    AddScript(*other.object, "Listener");

    // A handler may not destroy its game object immediately.
    const int32_t panelID = panel.object->GetInstanceID();
    {
        LogCapture log;
        // The object is looked up by its ID, as the hooks must not hold a pointer to something
        // they try to destroy.
        Receiver::s_OnStep = [panelID]() { DestroyObjectHighLevel(Object::FindInstanceIDInMemory(panelID, false)); };
        Frame();
        EXPECT_TRUE(log.Contains(
            "Destroying GameObjects immediately is not permitted during physics trigger/contact, "
            "animation event callbacks or OnValidate. You must use Destroy instead."));
        // Sorted because the order in which the two animators fire is not part of what is tested.
        std::sort(Receiver::s_Calls.begin(), Receiver::s_Calls.end());
        EXPECT_EQ(Receiver::s_Calls, (std::vector<std::string>{"Listener.Step", "Step", "TakeInt:7"}));
    }

    // Destroyed all the same (bypassing the check), the rest of its events are skipped.
    Receiver::s_Calls.clear();
    Receiver::s_OnStep = [panelID]() {
        // The lookup gives null once the panel is gone, so the hook can run again without
        // destroying it twice.
        if (Object* object = Object::FindInstanceIDInMemory(panelID, false))
            DestroyObjectHighLevelUnchecked(object);
    };
    Frame();
    // The second event of the destroyed panel is skipped; the other animator still fires.
    std::sort(Receiver::s_Calls.begin(), Receiver::s_Calls.end());
    EXPECT_EQ(Receiver::s_Calls, (std::vector<std::string>{"Listener.Step", "Step"}));
    EXPECT_EQ(Object::FindInstanceIDInMemory(panelID, false), nullptr);
    // One more frame with the panel gone: the update must cope with an animator that was destroyed
    // in the middle of the previous one.
    Frame();
}

// A curve that activates a child applies its value where a woken script may not destroy objects
// immediately, as in the other steps that call scripts.
TEST_F(AnimationEventTest, AScriptWokenByAnAnimatedValueMayNotDestroyObjectsImmediately)
{
    AnimationClip& clip = MakeClip();
    // A constant curve of 1 keeps the child active, so the first frame already switches it on.
    clip.AddFloatCurve(Line(1, 1), "Hand", TypeOf<GameObject>(), "m_IsActive");
    clip.EnsureCompiled();
    cb::ControllerSource source;
    cb::StateMachine machine;
    machine.states = {OneClipState("Wake", uint32_t(clips.size() - 1))};
    source.stateMachines = {machine};
    source.layers = {cb::Layer{}};
    Panel panel = MakePanel("Panel", &MakeController(source));
    GameObject& hand = panel.hand->GetGameObject();
    AddScript(hand, "Woken");
    // The script is added first and the child switched off afterwards, so that the animated value
    // causes a real change from inactive to active, and with it the OnEnable the test waits for.
    hand.SetActive(false);
    GameObject& bystander = CreateGameObject("Bystander", "Transform", nullptr, nullptr);
    objects.push_back(bystander.GetInstanceID());
    const int32_t bystanderID = bystander.GetInstanceID();

    uint32_t inside = 0;
    int woken = 0;
    EventScripts::Woken::s_OnEnable = [&] {
        // The count guards the checks below: had OnEnable not run, the sampled restrictions would
        // be a plain 0 and no destruction would have been tried.
        ++woken;
        inside = GetExecutionRestrictions();
        DestroyObjectHighLevel(Object::FindInstanceIDInMemory(bystanderID, false));
    };
    const uint32_t before = GetExecutionRestrictions();
    LogCapture log;
    Frame();
    ASSERT_EQ(1, woken);
    EXPECT_TRUE(hand.IsActive());
    // Tests the lowest bit alone, so other restrictions may be in force at this point of the
    // frame. The event test above expects exactly 1 instead.
    EXPECT_EQ(1u, inside & 1u);
    EXPECT_EQ(before, GetExecutionRestrictions());
    EXPECT_TRUE(log.Contains(
        "Destroying GameObjects immediately is not permitted during physics trigger/contact, "
        "animation event callbacks or OnValidate. You must use Destroy instead."));
    EXPECT_EQ(&bystander, Object::FindInstanceIDInMemory(bystanderID, false));
}
