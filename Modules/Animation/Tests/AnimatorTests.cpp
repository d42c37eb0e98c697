// The Animator component: its own graph and output, the outputs that target it, parameters spread
// over its controller playables, values written over frames, rebinding, disabling and deactivation,
// and culling.
#include "Modules/Animation/Tests/AnimatorTestSupport.h"

#include <cstring>

#include "Modules/Animation/AnimatorBindings.h"
#include "Modules/Animation/AnimatorUpdateAccess.h"
#include "Modules/Animation/Director/AnimationClipPlayable.h"
#include "Modules/Animation/Director/AnimationPlayable.h"
#include "Modules/Animation/kinetra/HumanConstant.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/CRC32.h"
#include "Testing/LogCapture.h"

namespace
{
    using namespace animator_test;

    class AnimatorTest : public AnimatorFixture
    {
    };

    // Adds 10 to every float of the output it is given and flags it written.
    class AddTenPlayable : public AnimationPlayable
    {
    public:
        void ProcessAnimation(const AnimationPlayableEvaluationConstant&, const AnimationPlayableEvaluationInput&,
            AnimationPlayableEvaluationOutput& output) override
        {
            for (uint32_t i = 0; i < output.values->m_FloatValues.count; ++i)
            {
                // Adds instead of assigning, so the result shows what the output held at the
                // start. Setting the flag as well keeps the value from being replaced by the
                // default.
                output.values->m_FloatValues[i] += 10.0f;
                output.mask->m_FloatValues[i] = true;
            }
        }
    };

    // Leaves 999 in every float of the output it is given, flagged unwritten.
    class JunkPlayable : public AnimationPlayable
    {
    public:
        void ProcessAnimation(const AnimationPlayableEvaluationConstant&, const AnimationPlayableEvaluationInput&,
            AnimationPlayableEvaluationOutput& output) override
        {
            for (uint32_t i = 0; i < output.values->m_FloatValues.count; ++i)
            {
                // The number is far from every expected result, so it would stand out if an
                // unflagged value were used instead of the default.
                output.values->m_FloatValues[i] = 999.0f;
                output.mask->m_FloatValues[i] = false;
            }
        }
    };

    // Writes nothing; keeps the first float of the output it is given and whether it is flagged.
    class ProbePlayable : public AnimationPlayable
    {
    public:
        void ProcessAnimation(const AnimationPlayableEvaluationConstant&, const AnimationPlayableEvaluationInput&,
            AnimationPlayableEvaluationOutput& output) override
        {
            // Reads element 0 without looking at the count, so it may run only on an animator with
            // at least one bound float. Values and flags are left as they were found.
            value = output.values->m_FloatValues[0];
            written = output.mask->m_FloatValues[0];
        }
        float value = 0.0f;
        bool written = false;
    };

    // Takes "material." float curves of renderers and keeps their values.
    class MaterialPropertyStub : public IAnimationBinding
    {
    public:
        float ReadFloat(const BoundCurve&) const override { return 0.0f; }
        void WriteFloat(const BoundCurve&, float) const override {}
        void WriteObjectReference(const BoundCurve&, int32_t) const override {}
        int32_t ReadObjectReference(const BoundCurve&) const override { return 0; }
        bool ResolvePath(const core::string& path, bool isObjectReference, GenericBinding&) const override
        {
            // A find result of 0 means the path begins with the prefix. "m_Color.a" is therefore
            // refused here and stays with the sprite renderer's usual binding, as do object
            // reference curves.
            return !isObjectReference && path.find("material.") == 0;
        }
        const ClassDescriptor* BindProperty(Object&, const GenericBinding&, int32_t& propertyIndex) const override
        {
            // Any object binds, with a fixed index and the float type, so the test needs no real
            // material.
            propertyIndex = 0;
            return TypeOf<float>();
        }
    };
}

TEST_F(AnimatorTest, TheOwnGraphIsNamedAfterTheObjectAndItsOutputStaysFirst)
{
    AnimatorController& controller = MakeController(PanelSource());
    Panel hero = MakePanel("Hero", nullptr);
    Animator& animator = *hero.animator;
    EXPECT_EQ(nullptr, animator.GetGraph()) << "no controller, no graph";
    EXPECT_FALSE(animator.HasBoundPlayables());

    // An output of another graph targets the animator before it has a controller.
    PlayableGraph* other = PlayableGraph::Create("Other");
    auto* foreign = other->CreateOutput<AnimationPlayableOutput>();
    // The animator has no graph of its own yet, so this foreign output takes the first place in
    // its list. Setting the controller later must put the own output ahead of it, not behind.
    foreign->SetTarget(&animator);
    foreign->SetTarget(&animator);
    ASSERT_EQ(1u, animator.GetOutputs().size()) << "a repeat is ignored";

    animator.SetRuntimeAnimatorController(&controller);
    PlayableGraph* graph = animator.GetGraph();
    ASSERT_NE(nullptr, graph);
    EXPECT_STREQ("Hero.Animator", graph->GetName().c_str());
    ASSERT_EQ(2u, animator.GetOutputs().size());
    // The list holds handles, not pointers, so the output has to be resolved before it can be
    // inspected.
    auto* own = static_cast<AnimationPlayableOutput*>(animator.GetOutputs()[0].output.Resolve());
    ASSERT_NE(nullptr, own);
    EXPECT_STREQ("AnimatorOuput", own->GetName().c_str());
    EXPECT_EQ(animator.GetControllerPlayable(), own->GetSourcePlayable()) << "the own output comes first";
    EXPECT_EQ(kDirectorUpdateGameTime, graph->GetTimeUpdateMode());
    // 3 is the first of the two phases that Frame runs.
    EXPECT_EQ(3, graph->GetUpdatePhase());

    // The other graph goes: its output leaves the list.
    PlayableGraph::Destroy(other->GetHandle());
    // Destroy is carried out when the director processes its commands, so the list is checked only
    // after this call.
    GetDirectorManager().ProcessCommands();
    EXPECT_EQ(1u, animator.GetOutputs().size());
    EXPECT_TRUE(animator.HasBoundPlayables());
}

TEST_F(AnimatorTest, ParametersReachEveryControllerPlayableAndReadTheOwn)
{
    AnimatorController& controller = MakeController(PanelSource());
    Panel bare = MakePanel("Bare", nullptr);
    // Without a controller there is nothing to hold a value: the setter says so through its result
    // and the getter falls back to 0.
    EXPECT_EQ(kParameterNoOutputs, bare.animator->SetFloatID(Hash("Speed"), 2.0f));
    EXPECT_EQ(0.0f, bare.animator->GetFloatID(Hash("Speed")));

    Panel panel = MakePanel("Panel", &controller);
    Animator& animator = *panel.animator;
    struct Case
    {
        const char* what;
        int32_t result;
    };
    // The setters run here, in the order listed, since a braced list is evaluated from left to
    // right. The results are compared afterwards with `expected`, which must keep the same order.
    // The refused float on "Count" comes before the accepted integer, and the trigger call on
    // "Shown" is accepted and sets the bool.
    const Case cases[] = {
        {"float", animator.SetFloatID(Hash("Speed"), 2.5f)},
        {"unknown", animator.SetFloatID(Hash("Nothing"), 1.0f)},
        {"float on an int", animator.SetFloatID(Hash("Count"), 1.0f)},
        {"int", animator.SetIntegerID(Hash("Count"), 3)},
        {"trigger on a bool", animator.SetTriggerID(Hash("Shown"))},
    };
    const int32_t expected[] = {kParameterDone, kParameterNotFound, kParameterWrongType, kParameterDone,
        kParameterDone};
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(expected[i], cases[i].result) << cases[i].what;
    EXPECT_EQ(2.5f, animator.GetFloatID(Hash("Speed")));
    EXPECT_EQ(3, animator.GetIntegerID(Hash("Count")));
    EXPECT_TRUE(animator.GetBoolID(Hash("Shown")));
    // Triggers and bools accept each other's setters, but a float setter on an integer does not
    // pass. Here the trigger is first set and then cleared through SetBoolID, before any frame
    // could consume it.
    EXPECT_EQ(kParameterDone, animator.SetTriggerID(Hash("Open")));
    EXPECT_EQ(kParameterDone, animator.SetBoolID(Hash("Open"), false)) << "a bool setter clears a trigger";
    EXPECT_FALSE(animator.GetBoolID(Hash("Open")));
    EXPECT_EQ(4u, animator.GetParameters().size());

    // A second graph with its own controller playable on the same animator: setters write both,
    // getters read the own controller.
    PlayableGraph* other = PlayableGraph::Create("Other");
    // This playable holds its own copy of the parameters although it plays the same controller,
    // which is why the two can differ further down.
    auto* playable = other->CreatePlayable<AnimatorControllerPlayable>();
    playable->SetController(&controller);
    auto* output = other->CreateOutput<AnimationPlayableOutput>();
    output->SetSourcePlayable(playable);
    output->SetTarget(&animator);
    ASSERT_EQ(2u, animator.GetControllerPlayableCount());
    EXPECT_EQ(animator.GetControllerPlayable(), animator.GetControllerPlayableAt(0));
    // One call on the animator must reach both playables. The second is read directly, since the
    // animator's getter would show only the own one.
    EXPECT_EQ(kParameterDone, animator.SetFloatID(Hash("Speed"), 4.0f));
    float second = 0.0f;
    playable->GetFloat(uint32_t(Hash("Speed")), second);
    EXPECT_EQ(4.0f, second);
    // Writing 9 to the foreign playable alone leaves the animator's answer at 4, which shows that
    // the getter does not read the playable written last.
    playable->SetFloat(uint32_t(Hash("Speed")), 9.0f);
    EXPECT_EQ(4.0f, animator.GetFloatID(Hash("Speed")));
    PlayableGraph::Destroy(other->GetHandle());
    GetDirectorManager().ProcessCommands();
}

TEST_F(AnimatorTest, APanelSlidesOverFramesOnItsTriggerAndBool)
{
    AnimatorController& controller = MakeController(PanelSource());
    Panel panel = MakePanel("Panel", &controller);
    Animator& animator = *panel.animator;
    EXPECT_EQ(7.0f, X(panel));

    // The first frame binds the animator and writes the "Rest" clip, so x goes from the scene's 7
    // to 0.
    Frame();
    ASSERT_TRUE(animator.IsInitialized());
    EXPECT_NEAR(0.0f, X(panel), 1e-4f) << "Rest";

    EXPECT_EQ(kParameterDone, animator.SetTriggerID(Hash("Open")));
    Frame();  // the transition fires; Slide starts at 0
    AnimatorStateInfo info;
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kStateInfoCurrent, info));
    EXPECT_EQ(Hash("Slide"), info.nameHash);
    // The start is read, not assumed, so the check depends only on the distance covered: two
    // frames of 0.1 s at 100 per second are 20. The hand's curve runs from 0 to 1 over the same
    // second, so its x is a hundredth of the panel's.
    const float slideStart = X(panel);
    Frame();
    Frame();
    EXPECT_NEAR(slideStart + 20.0f, X(panel), 1e-3f) << "100 per second";
    EXPECT_NEAR((slideStart + 20.0f) / 100.0f, panel.hand->GetLocalPosition().x, 1e-4f);

    animator.SetBoolID(Hash("Shown"), true);
    // The first frame lets the transition to "Out" fire and the second plays the state. Its clip
    // is constant, so the time spent in it does not matter.
    Frame();
    Frame();
    EXPECT_NEAR(-50.0f, X(panel), 1e-3f) << "Out";

    // Rebind with defaults: the scene goes back to where it was before the first frame, and the
    // controller starts again from Rest.
    animator.Rebind(true);
    EXPECT_NEAR(7.0f, X(panel), 1e-4f);
    EXPECT_EQ(0.0f, panel.hand->GetLocalPosition().x);
    // The trigger was consumed before the rebind, so nothing moves the restarted controller out of
    // "Rest" and x is 0 again.
    Frame();
    EXPECT_NEAR(0.0f, X(panel), 1e-4f);
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kStateInfoCurrent, info));
    EXPECT_EQ(Hash("Rest"), info.nameHash);
}

TEST_F(AnimatorTest, ManualUpdateRunsBothPassesEvenWhenDisabled)
{
    AnimatorController& controller = MakeController(PanelSource());
    Panel panel = MakePanel("Panel", &controller);
    Animator& animator = *panel.animator;
    Frame();
    animator.SetEnabled(false);
    // The trigger is accepted while the component is disabled and waits there, since the
    // director's next frame does not touch this animator.
    animator.SetTriggerID(Hash("Open"));
    Frame();
    EXPECT_EQ(0.0f, X(panel)) << "a disabled animator is not updated by the director";
    // A step of zero lets the waiting transition fire without advancing time. The next 0.25 s are
    // then spent wholly in "Slide", which at 100 per second gives 25.
    animator.Update(0.0f);
    animator.Update(0.25f);
    EXPECT_NEAR(25.0f, X(panel), 1e-3f);
    EXPECT_TRUE(animator.CanPlay()) << "disabled, yet the controller playable stays";
    animator.Play(Hash("Out"), 0, 0.0f);
    // Play only asks for the state; this update of zero length enters it and writes its pose.
    animator.Update(0.0f);
    AnimatorStateInfo info;
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kStateInfoCurrent, info));
    EXPECT_EQ(Hash("Out"), info.nameHash);
    EXPECT_NEAR(-50.0f, X(panel), 1e-3f);
}

TEST_F(AnimatorTest, DeactivationKeepsTheControllerStateOnlyWithTheKeepFlag)
{
    AnimatorController& controller = MakeController(PanelSource());
    for (bool keep : {true, false})
    {
        SCOPED_TRACE(keep);
        // Each case gets a new panel, so the second starts from x = 7 and a first bind of its own.
        Panel panel = MakePanel(keep ? "Keep" : "Drop", &controller);
        Animator& animator = *panel.animator;
        animator.SetKeepAnimatorControllerStateOnDisable(keep);
        Frame();
        animator.SetTriggerID(Hash("Open"));
        Frame();
        Frame();
        AnimatorStateInfo info;
        ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kStateInfoCurrent, info));
        ASSERT_EQ(Hash("Slide"), info.nameHash);

        // Disabling the component only stops the graph.
        animator.SetEnabled(false);
        animator.SetEnabled(true);
        ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kStateInfoCurrent, info));
        EXPECT_EQ(Hash("Slide"), info.nameHash);

        // Kept because it becomes the default in the case without the flag. There the playable is
        // dropped and made again, and the new bind reads the scene as the animation left it
        // instead of the original 7.
        const float atDeactivation = X(panel);
        panel.object->Deactivate(0);
        EXPECT_EQ(keep, animator.GetControllerPlayable() != nullptr);
        panel.object->Activate();
        // The frame after activation binds the animator again. With the flag the same playable
        // goes on in "Slide"; without it a new one starts in "Rest".
        Frame();
        ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kStateInfoCurrent, info));
        EXPECT_EQ(keep ? Hash("Slide") : Hash("Rest"), info.nameHash);
        // Only the kept state restores the defaults of the first bind; otherwise the rebuild read
        // the animated scene.
        animator.Rebind(true);
        EXPECT_NEAR(keep ? 7.0f : atDeactivation, X(panel), 1e-4f);
    }
}

TEST_F(AnimatorTest, CullingSkipsWritesOrWholeUpdatesOfAnInvisibleAnimator)
{
    AnimatorController& controller = MakeController(PanelSource());
    Panel none = MakePanel("None", &controller);
    Panel writes = MakePanel("Writes", &controller);
    Panel all = MakePanel("All", &controller);
    writes.animator->SetCullingMode(kCullTransformWrites);
    all.animator->SetCullingMode(kCullAll);
    EXPECT_TRUE(none.animator->IsVisible()) << "CullNone is visible without renderers";
    EXPECT_FALSE(writes.animator->IsVisible());
    EXPECT_FALSE(all.animator->IsVisible());

    // The triggers are set before any frame has run. The first frame fires the transition with
    // "Slide" at 0 and the second moves it by 0.1 s, so the panel that is not culled stands at 10.
    for (Panel* panel : {&none, &writes, &all})
        panel->animator->SetTriggerID(Hash("Open"));
    Frame();
    Frame();
    EXPECT_NEAR(10.0f, X(none), 1e-3f);
    EXPECT_EQ(7.0f, X(writes)) << "transform writes are culled";
    EXPECT_EQ(7.0f, X(all));
    AnimatorStateInfo info;
    ASSERT_TRUE(writes.animator->GetAnimatorStateInfo(0, kStateInfoCurrent, info));
    EXPECT_EQ(Hash("Slide"), info.nameHash) << "its state machine still runs";
    ASSERT_TRUE(all.animator->GetAnimatorStateInfo(0, kStateInfoCurrent, info));
    EXPECT_EQ(Hash("Rest"), info.nameHash) << "CullAll pauses its outputs";
    EXPECT_EQ(kPlayStatePaused, all.animator->GetControllerPlayable()->GetPlayState());

    // Becoming visible catches up at once and plays the outputs again.
    writes.animator->SetVisible(true);
    EXPECT_NEAR(10.0f, X(writes), 1e-3f);
    all.animator->SetVisible(true);
    EXPECT_EQ(kPlayStatePlaying, all.animator->GetControllerPlayable()->GetPlayState());
    // The paused state machine never consumed its trigger. One frame after its outputs play again,
    // the trigger fires and leads to "Slide".
    Frame();
    ASSERT_TRUE(all.animator->GetAnimatorStateInfo(0, kStateInfoCurrent, info));
    EXPECT_EQ(Hash("Slide"), info.nameHash);
}

TEST_F(AnimatorTest, SettingTheSameTargetAgainMovesTheOutputLastAndBindsAnew)
{
    AnimatorController& controller = MakeController(PanelSource());
    Panel panel = MakePanel("Panel", &controller);
    Animator& animator = *panel.animator;
    PlayableGraph* other = PlayableGraph::Create("Other");
    AnimationPlayableOutput* outputs[2] = {};
    for (AnimationPlayableOutput*& output : outputs)
    {
        output = other->CreateOutput<AnimationPlayableOutput>();
        output->SetSourcePlayable(other->CreatePlayable<AnimationMixerPlayable>());
        output->SetTarget(&animator);
    }
    ASSERT_EQ(3u, animator.GetOutputs().size());
    // Bound beforehand, so that the later check for an uninitialized animator can only be met by
    // the repeated SetTarget.
    ASSERT_TRUE(animator.EnsureInitialized());

    // The list goes from own, first, second to own, second, first. With a single foreign output,
    // setting the same target again changes nothing visible; only with a second one behind it does
    // the move show.
    outputs[0]->SetTarget(&animator);
    const auto& list = animator.GetOutputs();
    ASSERT_EQ(3u, list.size());
    EXPECT_TRUE(list[0].source == animator.GetControllerPlayable()->GetHandle()) << "the own output stays first";
    EXPECT_TRUE(list[1].output == outputs[1]->GetHandle());
    EXPECT_TRUE(list[2].output == outputs[0]->GetHandle()) << "the re-targeted output is last: the top layer";
    EXPECT_FALSE(animator.IsInitialized()) << "the bindings are made anew";
    EXPECT_TRUE(animator.EnsureInitialized());
    PlayableGraph::Destroy(other->GetHandle());
    GetDirectorManager().ProcessCommands();
}

TEST_F(AnimatorTest, DestroyingTheAnimatorClearsTheTargetOfOtherOutputs)
{
    AnimatorController& controller = MakeController(PanelSource());
    Panel panel = MakePanel("Panel", &controller);
    PlayableGraph* other = PlayableGraph::Create("Other");
    auto* output = other->CreateOutput<AnimationPlayableOutput>();
    output->SetTarget(panel.animator);
    Frame();
    // Only the component is destroyed. The output belongs to another graph and lives on, so it
    // must not keep a pointer to the animator.
    DestroyObjectHighLevel(panel.animator);
    EXPECT_EQ(nullptr, output->GetTarget());
    // No expectation follows: the point is that a frame runs through with an output whose target
    // is gone.
    Frame();
    PlayableGraph::Destroy(other->GetHandle());
    GetDirectorManager().ProcessCommands();
}

TEST_F(AnimatorTest, AnOutputLooksThroughOtherPlayablesJoinsAgainOnANewPortAndFollowsTheUpdateMode)
{
    AnimatorController& controller = MakeController(PanelSource());
    Panel panel = MakePanel("Panel", &controller);
    Animator& animator = *panel.animator;
    PlayableGraph* other = PlayableGraph::Create("Other");
    Playable* through = other->CreatePlayable<Playable>();
    auto* mixer = other->CreatePlayable<AnimationMixerPlayable>();
    auto* playable = other->CreatePlayable<AnimatorControllerPlayable>();
    playable->SetController(&controller);
    // With -1 for both ports, each connection takes the next free input. The mixer therefore
    // becomes input 0 and the controller playable input 1, and the port checks below rely on that
    // order.
    ASSERT_TRUE(Playable::Connect(mixer, through, -1, -1));
    ASSERT_TRUE(Playable::Connect(playable, through, -1, -1));
    auto* output = other->CreateOutput<AnimationPlayableOutput>();
    output->SetSourcePlayable(through);
    output->SetTarget(&animator);
    EXPECT_EQ(mixer, output->GetResolvedSource());
    // Just the animator's own controller is counted. The one in this graph sits behind input 1,
    // which the output does not follow while its port is 0.
    EXPECT_EQ(1u, animator.GetControllerPlayableCount());

    // Changing the port alone must make the animator look for controllers again; SetTarget is not
    // called a second time. Port 1 brings the count to 2, and port 2, which has no input, takes it
    // back to 1.
    output->SetSourceOutputPort(1);
    EXPECT_EQ(playable, output->GetResolvedSource());
    EXPECT_EQ(2u, animator.GetControllerPlayableCount()) << "the controller behind the new port is found";
    output->SetSourceOutputPort(2);
    EXPECT_EQ(nullptr, output->GetResolvedSource()) << "no input at that port";
    EXPECT_EQ(1u, animator.GetControllerPlayableCount());

    // The update callbacks follow the target's update mode when they are collected.
    for (const bool physics : {false, true})
    {
        // The mode is changed on the animator, not on the output. The output reports stages 3 and
        // 4 in normal mode and 0 and 1 with physics, so it must ask its target at each collection.
        animator.SetUpdateMode(physics ? kUpdateWithPhysics : kUpdateNormal);
        dynamic_array<PlayableProcessCallback> callbacks(kMemTempAlloc);
        output->CollectProcessCallbacks(callbacks);
        ASSERT_EQ(2u, callbacks.size());
        EXPECT_EQ(physics ? 0 : 3, callbacks[0].stage);
        EXPECT_EQ(physics ? 1 : 4, callbacks[1].stage);
    }
    animator.SetUpdateMode(kUpdateNormal);
    PlayableGraph::Destroy(other->GetHandle());
    GetDirectorManager().ProcessCommands();
}

TEST_F(AnimatorTest, AControllerInAnotherGraphsTreeTellsTheAnimatorWhenItChanges)
{
    AnimatorController& own = MakeController(PanelSource());
    AnimatorController& other = MakeController(PanelSource());
    Panel panel = MakePanel("Panel", &own);
    Animator& animator = *panel.animator;
    PlayableGraph* graph = PlayableGraph::Create("Other");
    auto* playable = graph->CreatePlayable<AnimatorControllerPlayable>();
    playable->SetController(&other);
    auto* output = graph->CreateOutput<AnimationPlayableOutput>();
    output->SetSourcePlayable(playable);
    output->SetTarget(&animator);
    // Initialized first, since otherwise the check after the notice would hold without it.
    ASSERT_TRUE(animator.EnsureInitialized());
    // The notice comes from the controller in the foreign graph, not from the animator's own. It
    // has to travel from the playable through that graph's output to the target.
    other.NotifyUsers();
    EXPECT_FALSE(animator.IsInitialized()) << "its bindings hold the other controller's clips";
    EXPECT_TRUE(animator.EnsureInitialized());
    PlayableGraph::Destroy(graph->GetHandle());
    GetDirectorManager().ProcessCommands();
}

TEST_F(AnimatorTest, ConstantTransformCurvesThatMatchTheSceneAreNotSampled)
{
    // "Pin" is held at (3, 4, 0) by Rest and Out; Slide moves the hand.
    AnimationCurveTpl<Vector3f> hold(kMemAnimation);
    // Both keys have the same value and no slope is set, so the curve stays at (3, 4, 0) over its
    // whole length.
    hold.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(3, 4, 0)));
    hold.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(3, 4, 0)));
    clips[0]->AddPositionCurve(hold, "Pin");
    clips[2]->AddPositionCurve(hold, "Pin");
    // SetUp has already compiled these clips, so they are compiled again to take in the added
    // curves.
    clips[0]->Compile();
    clips[2]->Compile();

    // A constant curve may be left out only if the scene already holds its value, because then the
    // default and the curve are the same and nothing is lost by not sampling it. With y = 5 in the
    // scene the curve must stay, giving two position values; with y = 4 it is dropped and the
    // hand's remains.
    const struct
    {
        Vector3f scene;
        bool trimmed;
    } cases[] = {{Vector3f(3, 5, 0), false}, {Vector3f(3, 4, 0), true}};
    for (const auto& c : cases)
    {
        AnimatorController& controller = MakeController(PanelSource());
        Panel panel = MakePanel("Panel", &controller);
        GameObject& pinObject = CreateGameObject("Pin", "Transform", nullptr, nullptr);
        Transform* pin = pinObject.QueryComponent<Transform>();
        pin->SetParent(panel.rect, false);
        pin->SetLocalPosition(c.scene);
        // The pin was added after MakePanel had set the controller, so the bindings are made anew
        // to find it.
        panel.animator->Rebind(false);

        Frame();
        const kinetra::ValueArray* values = panel.animator->GetEvaluatedValues();
        ASSERT_NE(nullptr, values);
        // Hand and Pin positions, or the hand's alone.
        EXPECT_EQ(c.trimmed ? 1u : 2u, values->m_PositionValues.count) << c.scene.y;
        // Holds in both cases for different reasons: from y = 5 the curve has to write the pin,
        // while at y = 4 it is already there.
        EXPECT_EQ(Vector3f(3, 4, 0), pin->GetLocalPosition()) << c.scene.y;
        EXPECT_NEAR(0.0f, X(panel), 1e-4f) << c.scene.y;

        panel.animator->SetTriggerID(Hash("Open"));
        Frame();
        const float slideStart = X(panel);
        Frame();
        EXPECT_NEAR(slideStart + 10.0f, X(panel), 1e-3f);
        EXPECT_NEAR((slideStart + 10.0f) / 100.0f, panel.hand->GetLocalPosition().x, 1e-4f);
        // "Slide" has no curve for the pin, so the default is used: the first case goes back from
        // y = 4 to y = 5, and the second shows no change.
        EXPECT_EQ(c.scene, pin->GetLocalPosition()) << "Slide leaves the pin at its default";

        // Rebinding with defaults puts the scene back.
        panel.animator->Rebind(true);
        EXPECT_EQ(c.scene, pin->GetLocalPosition());
        // The pin is not listed in `objects`, so it is destroyed here, at the end of its case.
        DestroyObjectHighLevel(&pinObject);
    }
}

TEST_F(AnimatorTest, TransformStreamHandlesGiveTheAnimatorAGenericAvatarOfItsHierarchy)
{
    AnimatorController& controller = MakeController(PanelSource());
    Panel panel = MakePanel("Panel", &controller);
    Animator& animator = *panel.animator;
    AnimationStreamHandle hand;
    // The binding carries the CRC32 of the path, computed over the 4 characters of "Hand"; the
    // hash and the readable path below must name the same child.
    hand.binding.path = ComputeCRC32("Hand", 4);
    hand.binding.attribute = 1;
    hand.binding.typeID = TypeOf<Transform>()->GetPersistentTypeID();
    hand.path = "Hand";
    hand.propertyName = "m_LocalPosition";
    animator.GetStreamHandles().AddHandle(hand);
    // Handles are resolved when the animator binds, so one added afterwards needs a rebind.
    // Resolving fills in the skeleton and value indices that are read after the next frame.
    animator.Rebind(false);

    Frame();
    ASSERT_TRUE(animator.IsInitialized());
    const AnimationStreamHandle& resolved = animator.GetStreamHandles().GetHandles()[0];
    // The hierarchy has two nodes, the panel and its child, so index 1 is the hand.
    EXPECT_EQ(1, resolved.skeletonIndex);
    EXPECT_EQ(0, resolved.valueIndex) << "the hand's position is the only position value";

    // The panel still slides with its avatar built from the hierarchy.
    EXPECT_NEAR(0.0f, X(panel), 1e-4f);
    animator.SetTriggerID(Hash("Open"));
    Frame();
    const float slideStart = X(panel);
    Frame();
    EXPECT_NEAR(slideStart + 10.0f, X(panel), 1e-3f);
    EXPECT_NEAR((slideStart + 10.0f) / 100.0f, panel.hand->GetLocalPosition().x, 1e-4f);
}

TEST_F(AnimatorTest, RenderersWithAnimatedMaterialPropertiesAreListedPerRunOfBindings)
{
    // The cache is given the address of this local object, so it must stay alive as long as the
    // animators here bind and write through it.
    MaterialPropertyStub materials;
    GetGenericAnimationBindingCache()->RegisterIAnimationBinding(TypeOf<Renderer>(), kRendererMaterialCustomType,
        &materials);
    // The layout orders generic values by class, then path hash ("B" before "A"): A's renderer through the
    // base class first, then B's and A's sprite renderers (A's sprite colour, of another kind, in between).
    clips[1]->AddFloatCurve(Line(0, 1), "A", TypeOf<SpriteRenderer>(), "material._Color.r");
    clips[1]->AddFloatCurve(Line(0, 1), "A", TypeOf<SpriteRenderer>(), "m_Color.a");
    clips[1]->AddFloatCurve(Line(0, 1), "B", TypeOf<SpriteRenderer>(), "material._Glow");
    clips[1]->AddFloatCurve(Line(0, 1), "A", TypeOf<Renderer>(), "material._Color.g");
    clips[1]->AddFloatCurve(Line(0, 1), "A", TypeOf<Renderer>(), "material._Color.b");
    clips[1]->Compile();
    AnimatorController& controller = MakeController(PanelSource());
    // The panel starts without a controller so that the children "A" and "B" with their renderers
    // exist before anything is bound. The controller is set once they are in place.
    Panel panel = MakePanel("Panel", nullptr);
    int32_t ids[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        GameObject& go = CreateGameObject(i == 0 ? "A" : "B", "Transform", "SpriteRenderer", nullptr);
        go.QueryComponent<Transform>()->SetParent(panel.rect, false);
        ids[i] = go.QueryComponentByType(TypeOf<SpriteRenderer>())->GetInstanceID();
    }
    panel.animator->SetRuntimeAnimatorController(&controller);
    Frame();

    const dynamic_array<int32_t>& listed = panel.animator->GetPropertyBlockRendererIDs();
    // Four material curves give three entries, because the green and blue curves on A's Renderer
    // lie side by side and form one run. B's glow is the second run and A's red the third, so the
    // list reads A, B, A.
    ASSERT_EQ(3u, listed.size());
    EXPECT_EQ(ids[0], listed[0]);
    EXPECT_EQ(ids[1], listed[1]);
    EXPECT_EQ(ids[0], listed[2]) << "a later run on the same renderer is listed again";

    // `listed` refers to the animator's own list, so it shows the new contents after the rebind: 3
    // again, not 6.
    panel.animator->Rebind(false);
    EXPECT_EQ(3u, listed.size()) << "a rebind lists them afresh";
    // Deactivation drops the listed renderers' own property sheets.
    Renderer* renderers[2];
    for (int i = 0; i < 2; ++i)
    {
        renderers[i] = static_cast<Renderer*>(Object::FindInstanceIDInMemory(ids[i], false));
        // A sheet is created on each renderer first; without it the check for null after
        // deactivation would hold even if nothing had been dropped.
        renderers[i]->GetOrCreateCustomProperties();
    }
    panel.object->Deactivate(0);
    EXPECT_TRUE(listed.empty());
    for (Renderer* renderer : renderers)
        EXPECT_EQ(nullptr, renderer->GetCustomProperties());
}

TEST_F(AnimatorTest, ControllersAndClipsKeepTwoWayDependencyLinks)
{
    AnimatorController& controller = MakeController(PanelSource());
    AnimationClip& rest = *clips[0];
    AnimationClip& out = *clips[2];
    EXPECT_EQ(3u, controller.GetClipDependencies().size());
    controller.RegisterClipDependencies();
    EXPECT_EQ(3u, controller.GetClipDependencies().size()) << "registering again replaces the links";
    // No animator is bound yet, so the controller is the clip's sole user.
    EXPECT_EQ(1u, rest.GetUserCount());
    EXPECT_EQ(nullptr, controller.GetOverrideClips());

    // The link goes at once, but the controller's clip list still refers to the destroyed clip.
    // Registering again walks that list and has to pass over the dead reference, so the count
    // stays at 2.
    DestroyObjectHighLevel(&out);
    EXPECT_EQ(2u, controller.GetClipDependencies().size()) << "a destroyed clip leaves no link behind";
    controller.RegisterClipDependencies();
    EXPECT_EQ(2u, controller.GetClipDependencies().size()) << "a reference to a destroyed clip is skipped";

    Panel a = MakePanel("A", &controller);
    Panel b = MakePanel("B", &controller);
    // Animators become users of the clips when they bind, which this frame brings about. "Rest"
    // then has 1 + 2 = 3 users, while the controller has 2.
    Frame();
    EXPECT_EQ(2u, controller.GetUserCount());
    EXPECT_EQ(3u, rest.GetUserCount()) << "the controller and both bound animators";

    // Each animator drops the controller while it is told, unlinking itself during the send.
    DestroyObjectHighLevel(&controller);
    EXPECT_EQ(nullptr, a.animator->GetControllerPlayable());
    EXPECT_EQ(nullptr, b.animator->GetControllerPlayable());
    EXPECT_EQ(0u, rest.GetUserCount()) << "neither the controller nor the released animators stay linked";
    Frame();
    EXPECT_EQ(nullptr, a.animator->GetControllerPlayable()) << "a later frame finds no controller to play";
}

// The values bound to the animator's own transform are written by the state pass, before the steps
// between it and the pose pass (physics, for an animator updated with it) read the transform.
TEST_F(AnimatorTest, TheStatePassWritesTheRootsValues)
{
    AnimatorController& controller = MakeRootWalkController(2.0f);
    GameObject& mover = CreateGameObject("Mover", "Transform", nullptr, nullptr);
    objects.push_back(mover.GetInstanceID());
    Transform& transform = *mover.QueryComponent<Transform>();
    auto* animator = static_cast<Animator*>(AddComponent(mover, TypeOf<Animator>()));
    animator->SetRuntimeAnimatorController(&controller);
    // The phases are run by hand instead of through Frame, so that the transform can be read
    // between them. At 2 units per second, 0.25 s give 0.5.
    times.delta = 0.25f;
    DirectorManager& director = GetDirectorManager();
    director.SampleTime();
    director.RunPhase(3);
    EXPECT_NEAR(0.5f, transform.GetLocalPosition().x, 1e-4f) << "written before the pose pass";
    director.RunPhase(4);
    // The same value after the pose pass: the step is not applied a second time.
    EXPECT_NEAR(0.5f, transform.GetLocalPosition().x, 1e-4f);
}

TEST_F(AnimatorTest, BuiltinRootMotionMovesTheTransformByTheStepInWorldSpace)
{
    // The root moves 2 units along x over the clip's second.
    AnimatorController& controller = MakeRootWalkController(2.0f);

    // Turned a quarter about z and scaled 2: a step of 0.2 along x becomes 0.4 along y.
    struct Case
    {
        bool applyRootMotion;
        Vector3f perFrame;
    };
    const Case cases[] = {{true, Vector3f(0, 0.4f, 0)}, {false, Vector3f(0, 0, 0)}};
    for (const Case& c : cases)
    {
        GameObject& mover = CreateGameObject("Mover", "Transform", nullptr, nullptr);
        objects.push_back(mover.GetInstanceID());
        Transform& transform = *mover.QueryComponent<Transform>();
        transform.SetPosition(Vector3f(5, 0, 0));
        // 1.5707964 radians are a quarter turn, which takes the local x axis to the world's y
        // axis.
        transform.SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707964f));
        transform.SetLocalScale(Vector3f(2, 2, 2));
        auto* animator = static_cast<Animator*>(AddComponent(mover, TypeOf<Animator>()));
        animator->SetApplyRootMotion(c.applyRootMotion);
        animator->SetRuntimeAnimatorController(&controller);
        // Two frames let binding and the start of the clip pass, so the third measures a plain
        // step of 0.1 s.
        Frame();
        Frame();
        const Vector3f before = transform.GetPosition();
        Frame();
        const Vector3f step = transform.GetPosition() - before;
        // A reference to the animator's live data, so it shows new values after each frame. That
        // is why the pivot and the body position are copied before the next one.
        const Animator::RootMotion& motion = animator->GetRootMotion();
        if (c.applyRootMotion)
        {
            EXPECT_NEAR(0.0f, step.x, 1e-4f);
            // The curve moves 2 * 0.1 = 0.2 per frame; the scale of 2 makes it 0.4 and the turn
            // sends it along y. Over 0.1 s that is a velocity of 4.
            EXPECT_NEAR(0.4f, step.y, 1e-4f) << "the step turned and scaled, the curve's own x never written";
            EXPECT_NEAR(0.4f, motion.deltaPosition.y, 1e-4f);
            EXPECT_NEAR(4.0f, motion.velocity.y, 1e-3f) << "the step over the frame's 0.1 s";
            EXPECT_NEAR(1.0f, motion.deltaRotation.w, 1e-6f);

            // Turned off: the step and the speeds go back to rest, the pivot and the body stay.
            const Vector3f pivot = motion.pivotPosition;
            const Vector3f body = motion.bodyPosition;
            // Makes sure the pivot is away from the origin, since otherwise the later comparison
            // could not tell a kept pivot from one reset to zero.
            ASSERT_GT(Magnitude(pivot), 1.0f);
            animator->SetApplyRootMotion(false);
            Frame();
            EXPECT_EQ(0.0f, Magnitude(motion.deltaPosition));
            EXPECT_EQ(0.0f, Magnitude(motion.velocity));
            EXPECT_EQ(1.0f, motion.deltaRotation.w);
            EXPECT_EQ(pivot, motion.pivotPosition);
            EXPECT_EQ(body, motion.bodyPosition);
        }
        else
        {
            // The curve writes the local position, which the object's own rotation and scale do
            // not affect. The step therefore stays 0.2 along x instead of 0.4 along y.
            EXPECT_NEAR(0.2f, step.x, 1e-4f) << "without root motion the curve writes the position";
            EXPECT_EQ(0.0f, motion.deltaPosition.y) << "and no root motion is kept";
            EXPECT_EQ(0.0f, motion.velocity.y);
        }
    }
}

// The animation pass over an animator's outputs, run on jobs made by hand: the own controller plays x = 2
// over the scene's x = 7; another graph has a clip of x = 4, a playable that adds 10 to what it is
// given and one that writes nothing. Outputs add up by weight; what a source leaves unwritten takes
// the default.
TEST_F(AnimatorTest, SeveralOutputsAddUpByWeight)
{
    AnimationClip& two = MakeClip();
    two.AddFloatCurve(Line(2, 2), "", TypeOf<UI::RectTransform>(), "m_AnchoredPosition.x");
    AnimationClip& four = MakeClip();
    four.AddFloatCurve(Line(4, 4), "", TypeOf<UI::RectTransform>(), "m_AnchoredPosition.x");
    two.EnsureCompiled();
    four.EnsureCompiled();
    cb::ControllerSource source;
    cb::StateMachine machine;
    // Both new clips have been added by now, so the clip of x = 2 is the last but one, at index 3.
    // The controller is built afterwards and gets both.
    machine.states = {OneClipState("Two", uint32_t(clips.size() - 2))};
    source.stateMachines = {machine};
    source.layers = {cb::Layer{}};
    Panel panel = MakePanel("Panel", &MakeController(source));
    Animator& animator = *panel.animator;

    PlayableGraph* other = PlayableGraph::Create("Other");
    auto* clip = other->CreatePlayable<AnimationClipPlayable>();
    clip->SetClip(&four);
    auto* adder = other->CreatePlayable<AddTenPlayable>();
    auto* junk = other->CreatePlayable<JunkPlayable>();
    auto* probe = other->CreatePlayable<ProbePlayable>();
    auto* gone = other->CreatePlayable<AnimationClipPlayable>();
    gone->SetClip(&four);
    // Only the clip and the adder get outputs on the animator. The junk and probe playables have
    // none and are reached solely through jobs made by hand.
    for (Playable* playable : {static_cast<Playable*>(clip), static_cast<Playable*>(adder)})
    {
        auto* output = other->CreateOutput<AnimationPlayableOutput>();
        output->SetSourcePlayable(playable);
        output->SetTarget(&animator);
    }
    // Binds the animator and its outputs before any job is made, since the jobs below use these
    // bindings.
    Frame();
    // The handle is taken before the playable goes. It must resolve to null afterwards, and so
    // stands for a source destroyed between the making of a job and its run.
    const HPlayable stale = gone->GetHandle();
    other->DestroyPlayable(stale);
    GetDirectorManager().ProcessCommands();
    ASSERT_EQ(nullptr, stale.Resolve());

    using Source = AnimatorUpdateAccess::Source;
    const HPlayable own = animator.GetControllerPlayable()->GetHandle();
    // Runs the animation work directly, without the director, on a job that holds just the given
    // sources. Each source is a weight, a playable and a port. If there is not exactly one float
    // the result is -1, which no case expects, so the failure shows in the comparison too.
    auto evaluate = [&](const std::vector<Source>& sources) {
        AnimatorUpdateAccess::Job job;
        job.animator = &animator;
        job.animatorID = animator.GetInstanceID();
        std::copy(sources.begin(), sources.end(), job.sources);
        job.sourceCount = int32_t(sources.size());
        AnimatorUpdateAccess::AnimationWork(job);
        const kinetra::ValueArray* values = animator.GetEvaluatedValues();
        EXPECT_TRUE(values != nullptr && values->m_FloatValues.count == 1);
        return values != nullptr && values->m_FloatValues.count == 1 ? values->m_FloatValues[0] : -1.0f;
    };
    // The own controller gives 2, the clip 4 and the default is 7. A quarter and three quarters
    // make 0.5 + 3 = 3.5. With port 1 the adder starts from the sum so far, 0.5 * 2 = 1, turns it
    // into 11 and is added at full weight: 1 + 11 = 12. A lone half of 4 is 2, with no default
    // blended in for the missing half. Junk at half weight adds half the default: 3.5 + 2 = 5.5.
    const struct
    {
        const char* what;
        std::vector<Source> sources;
        float x;
    } cases[] = {
        {"one output of full weight is its evaluation", {{1.0f, own, 0}}, 2.0f},
        {"halves give the mean", {{0.5f, own, 0}, {0.5f, clip->GetHandle(), 0}}, 3.0f},
        {"a quarter and three quarters", {{0.25f, own, 0}, {0.75f, clip->GetHandle(), 0}}, 3.5f},
        {"the order of the sources does not matter", {{0.75f, clip->GetHandle(), 0}, {0.25f, own, 0}}, 3.5f},
        {"port 1 starts from the sum before it", {{0.5f, own, 0}, {1.0f, adder->GetHandle(), 1}},
            1.0f + (1.0f + 10.0f)},
        {"a destroyed playable is skipped", {{0.5f, own, 0}, {0.5f, stale, 0}, {0.5f, clip->GetHandle(), 0}}, 3.0f},
        {"a lone output of part weight is scaled", {{0.5f, clip->GetHandle(), 0}}, 2.0f},
        {"a source writing nothing gives the default", {{1.0f, junk->GetHandle(), 0}}, 7.0f},
        {"and adds it to the sum", {{0.5f, junk->GetHandle(), 0}, {0.5f, clip->GetHandle(), 0}}, 5.5f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.x, evaluate(c.sources)) << c.what;

    // A source of port 2 starts from the output as the source before it left it: the default filled
    // in is flagged written, in the lone output's result as in a scratch output between sources.
    const std::vector<std::vector<Source>> probes[] = {
        {{{1.0f, junk->GetHandle(), 0}}, {{1.0f, probe->GetHandle(), 2}}},
        {{{0.5f, junk->GetHandle(), 0}, {0.5f, probe->GetHandle(), 2}}},
    };
    // The first entry makes two runs, so the probe sees what the earlier job left in the
    // animator's result. The second makes one run with two sources, so it sees the output passed
    // between them. In both it must read the full 7, not 3.5, because the weight applies to the
    // sum and not to the source's output.
    for (const auto& runs : probes)
    {
        // Reset for each entry, so that values left by the one before cannot satisfy the checks.
        probe->value = 0.0f;
        probe->written = false;
        for (const auto& sources : runs)
            evaluate(sources);
        EXPECT_FLOAT_EQ(7.0f, probe->value) << runs.size();
        EXPECT_TRUE(probe->written) << runs.size();
    }
    PlayableGraph::Destroy(other->GetHandle());
    GetDirectorManager().ProcessCommands();
}

// Five outputs on one animator, each of a fifth of the weight: the own controller's x = 2 and
// clips of x = 4, 4, 4 and 14 in another graph. Every output counts, however many there are.
TEST_F(AnimatorTest, EveryOutputOfAnAnimatorIsEvaluated)
{
    AnimationClip& two = MakeClip();
    two.AddFloatCurve(Line(2, 2), "", TypeOf<UI::RectTransform>(), "m_AnchoredPosition.x");
    AnimationClip& four = MakeClip();
    four.AddFloatCurve(Line(4, 4), "", TypeOf<UI::RectTransform>(), "m_AnchoredPosition.x");
    AnimationClip& fourteen = MakeClip();
    fourteen.AddFloatCurve(Line(14, 14), "", TypeOf<UI::RectTransform>(), "m_AnchoredPosition.x");
    for (AnimationClip* clip : {&two, &four, &fourteen})
        clip->EnsureCompiled();
    cb::ControllerSource source;
    cb::StateMachine machine;
    // Three clips were added after those of SetUp, so the size less three is the index of the
    // first, the clip of x = 2.
    machine.states = {OneClipState("Two", uint32_t(clips.size() - 3))};
    source.stateMachines = {machine};
    source.layers = {cb::Layer{}};
    Panel panel = MakePanel("Panel", &MakeController(source));
    Animator& animator = *panel.animator;
    // With the own output alone at full weight the panel stands at 2. This fixes the starting
    // point before the others join.
    Frame();
    ASSERT_FLOAT_EQ(2.0f, X(panel));

    PlayableGraph* other = PlayableGraph::Create("Other");
    // The same clip is played by three separate playables, each with its own output, so equal
    // clips must still be counted one by one.
    for (AnimationClip* clip : {&four, &four, &four, &fourteen})
    {
        auto* playable = other->CreatePlayable<AnimationClipPlayable>();
        playable->SetClip(clip);
        auto* output = other->CreateOutput<AnimationPlayableOutput>();
        output->SetSourcePlayable(playable);
        output->SetWeight(0.2f);
        output->SetTarget(&animator);
    }
    ASSERT_EQ(5u, animator.GetOutputs().size());
    // The own output is made by the animator, so its weight is lowered here through its handle to
    // make the five weights add up to 1.
    animator.GetOutputs()[0].output.Resolve()->SetWeight(0.2f);
    other->Play();
    Frame();
    // The five values add up to 28, and a fifth of that is 5.6. Leaving out a clip of 4 would give
    // 4.8, and leaving out the last would give 2.8.
    EXPECT_NEAR(0.2f * (2 + 4 + 4 + 4 + 14), X(panel), 1e-4f);
    PlayableGraph::Destroy(other->GetHandle());
    GetDirectorManager().ProcessCommands();
}

TEST_F(AnimatorTest, ARendererAddedBesideTheAnimatorIsFollowedAndChangedEventsAreHeard)
{
    AnimatorController& controller = MakeController(PanelSource());
    Panel panel = MakePanel("Panel", &controller);
    panel.animator->SetCullingMode(kCullAll);
    Frame();
    EXPECT_TRUE(panel.animator->GetRendererIDs().empty());
    // No rebind follows: adding the component must by itself bring the renderer into the
    // animator's list.
    Component* renderer = AddComponent(*panel.object, TypeOf<SpriteRenderer>());
    ASSERT_NE(nullptr, renderer);
    ASSERT_EQ(1u, panel.animator->GetRendererIDs().size());
    EXPECT_EQ(renderer->GetInstanceID(), panel.animator->GetRendererIDs()[0]);

    // Renderers of the hand and two more children; a destroyed one gives its place to the last.
    std::vector<int32_t> ids = {renderer->GetInstanceID()};
    for (const char* name : {"B", "C"})
    {
        GameObject& child = CreateGameObject(name, "Transform", nullptr, nullptr);
        objects.push_back(child.GetInstanceID());
        child.QueryComponent<Transform>()->SetParent(panel.rect, false);
        ids.push_back(AddComponent(child, TypeOf<SpriteRenderer>())->GetInstanceID());
    }
    // The renderers on the children are collected by walking the hierarchy at a rebind. The
    // panel's own comes first and then those of "B" and "C" in the order they were attached, which
    // is the order of `ids`.
    panel.animator->Rebind(false);
    ASSERT_EQ(ids,
        std::vector<int32_t>(panel.animator->GetRendererIDs().begin(), panel.animator->GetRendererIDs().end()));
    DestroyObjectHighLevel(renderer);
    // The list was own, B, C. The last entry takes the place of the removed one, so it becomes C,
    // B; the order is not kept on removal.
    EXPECT_EQ((std::vector<int32_t>{ids[2], ids[1]}),
        std::vector<int32_t>(panel.animator->GetRendererIDs().begin(), panel.animator->GetRendererIDs().end()));
    EXPECT_FALSE(panel.animator->IsVisible());

    // A clip telling that its events changed makes the animator fire events; an empty list does not.
    EXPECT_FALSE(panel.animator->HasEvents());
    AnimationClip& clip = *clips[0];
    MessageArgument argument(static_cast<Object*>(&clip), TypeOf<AnimationClip>());
    // The message is sent straight to the animator. It is heard even while the clip has no events,
    // so the return value tells only that a handler exists.
    EXPECT_TRUE(GetMessageHandler().SendMessage(panel.animator, kOnDidChangeMotionEvents, argument));
    EXPECT_FALSE(panel.animator->HasEvents());
    // One default event is enough. The animator is told again, because it looks at the clip's
    // events when the message arrives.
    clip.GetEvents().emplace_back();
    EXPECT_TRUE(GetMessageHandler().SendMessage(panel.animator, kOnDidChangeMotionEvents, argument));
    EXPECT_TRUE(panel.animator->HasEvents());
}

TEST_F(AnimatorTest, TheClassSetUpBuildsTheCurveNamesAndTheBoneMassTable)
{
    const auto index = [](const char* name) {
        return kinetra::GetMuscleCurveIndex(ComputeCRC32(name, std::strlen(name)));
    };
    // SetUp has already built the names, so they are removed first. The -1 shows that they are
    // gone, and that the indices found next come from InitializeClass.
    Animator::CleanupClass();
    EXPECT_EQ(-1, index("RootQ.w"));
    Animator::InitializeClass();
    EXPECT_EQ(13, index("RootQ.w"));
    EXPECT_EQ(42, index("Spine Front-Back"));
    const float* mass = kinetra::human::GetHumanBoneMassTable();
    EXPECT_FLOAT_EQ(82.5f, mass[0]);
    EXPECT_FLOAT_EQ(26.0f, mass[9]) << "the upper chest with the neck and both arm chains";
    EXPECT_FLOAT_EQ(0.5f, mass[18]);

    // A script's clip with an animator muscle curve is a human motion without being compiled.
    AnimationClip& clip = MakeClip();
    clip.AddFloatCurve(Line(0, 1), "", TypeOf<Animator>(), "Spine Front-Back");
    EXPECT_TRUE(clip.IsHumanMotion());
}

TEST_F(AnimatorTest, AnOutputOfACyclicGraphIsLeftOutOfTheBindings)
{
    // Set up before the graph is made, so that the message is caught whichever of the later calls
    // first walks the cycle.
    LogCapture log;
    AnimatorController& controller = MakeController(PanelSource());
    Panel panel = MakePanel("Panel", &controller);
    Animator& animator = *panel.animator;
    PlayableGraph* other = PlayableGraph::Create("Other");
    auto* first = other->CreatePlayable<AnimationMixerPlayable>();
    auto* second = other->CreatePlayable<AnimationMixerPlayable>();
    // Each mixer becomes an input of the other. Both connections succeed, so the cycle is found
    // not here but when the graph is walked.
    ASSERT_TRUE(Playable::Connect(second, first, -1, -1));
    ASSERT_TRUE(Playable::Connect(first, second, -1, -1));
    auto* output = other->CreateOutput<AnimationPlayableOutput>();
    output->SetSourcePlayable(first);
    output->SetTarget(&animator);
    animator.Rebind(false);
    // The animator still initializes with its own output, and the update after it must come to an
    // end instead of following the cycle.
    EXPECT_TRUE(animator.EnsureInitialized());
    animator.Update(0.1f);
    EXPECT_TRUE(log.Contains("A cycle has been detected in an unnamed PlayableGraph; cycles are not supported."));
    PlayableGraph::Destroy(other->GetHandle());
    GetDirectorManager().ProcessCommands();
}

namespace
{
    // An animator's stored data with the given version: before version 3 the update mode was a flag.
    struct StoredAnimator
    {
        int32_t version = 2;
        bool animatePhysics = false;
        int32_t updateMode = 0;

        // The same function describes the type tree and writes the bytes, so both agree on names,
        // order and types. Exactly one of the two update fields is stored, depending on the
        // version.
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            PPtr<Object> none;
            // Read back as kCullTransformWrites, which checks a field that does not depend on the
            // version.
            int32_t culling = 1;
            transfer.Transfer(none, "m_Avatar");
            transfer.Transfer(none, "m_Controller");
            transfer.Transfer(culling, "m_CullingMode");
            if (version < 3)
                transfer.Transfer(animatePhysics, "m_AnimatePhysics");
            else
                transfer.Transfer(updateMode, "m_UpdateMode");
            // The flag takes less room than the integer stored from version 3 on, so the data is
            // padded to the same alignment in both layouts.
            transfer.Align();
        }
    };
}

TEST_F(AnimatorTest, StoredDataBeforeVersionThreeReadsItsPhysicsFlagAsTheUpdateMode)
{
    // Each case lists the version, the flag and the mode, one of which is not stored. Version 2
    // with the flag off and mode 2 must read as normal, since the mode is left out; version 3 with
    // the flag on and mode 2 must read as unscaled, since the flag is left out.
    const struct
    {
        StoredAnimator stored;
        int32_t expected;
    } cases[] = {{{2, true, 0}, kUpdateWithPhysics}, {{2, false, 2}, kUpdateNormal}, {{1, true, 0}, kUpdateWithPhysics},
        {{3, true, 2}, kUpdateUnscaled}};
    // Taken by value because Transfer is not const and cannot run on an element of the const
    // array.
    for (auto c : cases)
    {
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer("Base", "Animator", &c.stored, 0);
            c.stored.Transfer(builder);
            builder.EndTransfer();
        }
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            // The writer works through a cache, so CompleteWriting must run before `bytes` is read
            // or its size is taken.
            MemoryCacheWriter sink(bytes);
            StreamedWriteTransfer write(0);
            write.GetCachedWriter().InitWrite(sink);
            c.stored.Transfer(write);
            write.GetCachedWriter().CompleteWriting();
        }
        Animator& animator = *Physics2DTests::Produce<Animator>();
        // Starting from unscaled, the cases of versions 1 and 2 can reach normal or physics only
        // through the read itself.
        animator.SetUpdateMode(kUpdateUnscaled);
        MemoryCacheReader source(bytes);
        SafeBinaryRead read;
        // The reader is given the stored layout as a type tree, so it can match fields that differ
        // from the animator's present ones. Tree and bytes must come from the same case.
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemTempAlloc);
        read.InitRead(source);
        animator.VirtualTransfer(read);
        EXPECT_EQ(c.expected, animator.GetUpdateMode()) << c.stored.version << " " << c.stored.animatePhysics;
        EXPECT_EQ(kCullTransformWrites, animator.GetCullingMode());
        // This animator was produced without a game object and is not listed in `objects`, so it
        // is destroyed here.
        Object::DestroyObject(&animator);
    }
}
