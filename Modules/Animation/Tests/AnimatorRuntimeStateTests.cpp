// The animator's run-time state: its speed reaching the controller, the event its listeners get when
// the state is dropped, and the controller's default parameters among the defaults it writes back.
#include <vector>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

#include "Modules/Animation/Tests/AnimatorTestSupport.h"

namespace
{
    using namespace animator_test;

    class AnimatorRuntimeState : public AnimatorFixture
    {
    };

    std::vector<int32_t> s_RuntimeStateEvents;
    void RecordRuntimeStateEvent(void*, Object*, int32_t code)
    {
        s_RuntimeStateEvents.push_back(code);
    }
}

TEST_F(AnimatorRuntimeState, TheSpeedScalesTheControllersTime)
{
    AnimatorController& controller = MakeController(PanelSource());
    // A clock reset left by an earlier test zeroes the next frame's delta: spend it first.
    Frame();
    // The "Rest" state's normalized time after four frames of 0.1 s.
    const auto restTime = [&](float speed, float& controllerSpeed) {
        Panel panel = MakePanel("Panel", &controller);
        panel.animator->SetSpeed(speed);
        for (int frame = 0; frame < 4; ++frame)
            Frame(0.1f);
        AnimatorControllerPlayable* playable = panel.animator->GetControllerPlayable();
        controllerSpeed = playable != nullptr ? playable->GetSpeed() : -1.0f;
        AnimatorStateInfo info;
        EXPECT_TRUE(panel.animator->GetAnimatorStateInfo(0, 0, info));
        DestroyObjectHighLevel(panel.object);
        GetDirectorManager().ProcessCommands();
        return info.normalizedTime;
    };
    float ignored = 0.0f;
    const float base = restTime(1.0f, ignored);
    ASSERT_GT(base, 0.0f);
    struct Case
    {
        float speed;
    };
    for (const Case c : {Case{0.0f}, Case{0.5f}, Case{2.0f}})
    {
        SCOPED_TRACE(c.speed);
        float controllerSpeed = 0.0f;
        const float time = restTime(c.speed, controllerSpeed);
        EXPECT_EQ(c.speed, controllerSpeed);
        // The speed reaches the controller in the state pass, after the graph's pass evaluated the
        // state machines: a new speed counts from the next frame on.
        EXPECT_NEAR(base / 4 + base * 3 / 4 * c.speed, time, 1e-4f);
    }
}

TEST_F(AnimatorRuntimeState, ListenersHearTheRuntimeStateDropped)
{
    AnimatorController& controller = MakeController(PanelSource());
    Panel panel = MakePanel("Panel", &controller);
    Frame();
    ASSERT_TRUE(panel.animator->IsInitialized());
    s_RuntimeStateEvents.clear();
    panel.animator->AddEvent(&RecordRuntimeStateEvent, nullptr);
    // Each rebind drops the old state first; a drop while values are applied does nothing.
    struct Case
    {
        const char* what;
        void (*act)(Animator&);
        size_t events;
    };
    const Case cases[] = {
        {"rebind", [](Animator& a) { a.Rebind(false); }, 1},
        {"release", [](Animator& a) { a.ReleaseRuntime(); }, 1},
        {"initialise when unbound", [](Animator& a) { a.EnsureInitialized(); }, 1},
        {"initialise when bound", [](Animator& a) { a.EnsureInitialized(); }, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_RuntimeStateEvents.clear();
        c.act(*panel.animator);
        EXPECT_EQ(c.events, s_RuntimeStateEvents.size());
        for (int32_t code : s_RuntimeStateEvents)
            EXPECT_EQ(kAnimatorReleaseRuntimeEvent, code);
    }
    EXPECT_TRUE(panel.animator->IsInitialized());
    panel.animator->RemoveEvent(&RecordRuntimeStateEvent, nullptr);
}

TEST_F(AnimatorRuntimeState, WrittenDefaultsTakeTheControllersDefaultParameters)
{
    // A float parameter with default 0.7 that an animator curve holds at 0.2.
    AnimationClip& hold = MakeClip();
    hold.AddFloatCurve(Line(0, 0), "", TypeOf<UI::RectTransform>(), "m_AnchoredPosition.x");
    hold.AddFloatCurve(Line(0.2f, 0.2f), "", TypeOf<Animator>(), "Blend");
    hold.EnsureCompiled();
    cb::ControllerSource source;
    cb::Parameter blend;
    blend.name = "Blend";
    blend.defaultFloat = 0.7f;
    source.parameters = {blend};
    cb::StateMachine machine;
    machine.states = {OneClipState("Hold", uint32_t(clips.size() - 1))};
    source.stateMachines = {machine};
    source.layers = {cb::Layer{}};
    AnimatorController& controller = MakeController(source);
    Panel panel = MakePanel("Panel", &controller);
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    // A rebind reads the defaults from the scene, where the curve holds the parameter.
    panel.animator->Rebind(false);
    const kinetra::ValueArray* defaults = panel.animator->GetDefaultValues();
    ASSERT_NE(nullptr, defaults);
    std::vector<float> before(defaults->m_FloatValues.begin(), defaults->m_FloatValues.end());
    panel.animator->WriteDefaults();
    defaults = panel.animator->GetDefaultValues();
    ASSERT_EQ(before.size(), defaults->m_FloatValues.count);
    int changed = 0;
    for (size_t i = 0; i < before.size(); ++i)
    {
        if (before[i] == defaults->m_FloatValues[uint32_t(i)])
            continue;
        ++changed;
        EXPECT_FLOAT_EQ(0.7f, defaults->m_FloatValues[uint32_t(i)]) << i;
    }
    EXPECT_EQ(1, changed) << "only the parameter's value moves";
    bool hasDefault = false;
    for (float value : defaults->m_FloatValues)
        hasDefault |= value == 0.7f;
    EXPECT_TRUE(hasDefault);
}

TEST_F(AnimatorRuntimeState, StreamHandlesBindThroughTheirDefaultsClip)
{
    AnimatorController& controller = MakeController(PanelSource());
    // No clip animates the panel's y; a handle on it binds only through the handles' own clip.
    AnimationStreamHandle y;
    y.binding.attribute = ComputeCRC32("m_AnchoredPosition.y", 20);
    y.binding.typeID = TypeOf<UI::RectTransform>()->GetPersistentTypeID();
    y.propertyName = "m_AnchoredPosition.y";
    y.bindKind = kBindFloat;
    struct Case
    {
        const char* what;
        bool secondOutput;
        int32_t resolved;
    };
    // One output uses the controller's set, which knows only the controller's clips; with two the
    // animator builds its own from every clip it collects, the handles' among them.
    for (const Case c : {Case{"the controller's set", false, -1}, Case{"the animator's own set", true, 1}})
    {
        SCOPED_TRACE(c.what);
        Panel panel = MakePanel("Panel", &controller);
        panel.animator->GetStreamHandles().AddHandle(y);
        PlayableGraph* other = nullptr;
        if (c.secondOutput)
        {
            other = PlayableGraph::Create("Other");
            other->CreateOutput<AnimationPlayableOutput>()->SetTarget(panel.animator);
        }
        panel.animator->Rebind(false);
        Frame();
        ASSERT_TRUE(panel.animator->IsInitialized());
        const AnimationStreamHandle& handle = panel.animator->GetStreamHandles().GetHandles()[0];
        EXPECT_EQ(c.resolved, handle.valueIndex >= 0 ? 1 : -1) << handle.valueIndex;
        DestroyObjectHighLevel(panel.object);
        if (other != nullptr)
            PlayableGraph::Destroy(other->GetHandle());
        GetDirectorManager().ProcessCommands();
    }
}

namespace
{
    std::vector<int32_t> s_BusyFlagsAtRelease;
    void RecordBusyFlagsAtRelease(void*, Object* sender, int32_t code)
    {
        if (code == kAnimatorReleaseRuntimeEvent)
            s_BusyFlagsAtRelease.push_back(static_cast<Animator*>(sender)->GetBusyFlags());
    }
}

// Before the first scene loads, every live animator is rebound, marked as rebuilding meanwhile.
TEST_F(AnimatorRuntimeState, EveryAnimatorIsRebuiltBeforeTheFirstSceneLoads)
{
    AnimatorController& controller = MakeController(PanelSource());
    Panel first = MakePanel("First", &controller);
    Panel second = MakePanel("Second", &controller);
    Frame();
    ASSERT_TRUE(first.animator->IsInitialized());
    ASSERT_TRUE(second.animator->IsInitialized());
    s_BusyFlagsAtRelease.clear();
    first.animator->AddEvent(&RecordBusyFlagsAtRelease, nullptr);
    second.animator->AddEvent(&RecordBusyFlagsAtRelease, nullptr);
    GlobalCallbacks::Get().beforeFirstSceneLoad.Invoke();
    ASSERT_EQ(2u, s_BusyFlagsAtRelease.size());
    for (int32_t flags : s_BusyFlagsAtRelease)
        EXPECT_EQ(kAnimatorBusyRebuild, flags & kAnimatorBusyRebuild);
    for (Animator* animator : {first.animator, second.animator})
    {
        EXPECT_TRUE(animator->IsInitialized());
        EXPECT_EQ(0, animator->GetBusyFlags() & kAnimatorBusyRebuild);
        animator->RemoveEvent(&RecordBusyFlagsAtRelease, nullptr);
    }
}
