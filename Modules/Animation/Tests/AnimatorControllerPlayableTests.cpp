// A controller run as playables: states play their clips, transitions and GotoState cross-fade,
// blend trees weigh their leaves, layers override or add under their masks; values are read after
// each frame and compared with blends computed by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Modules/Animation/Animator.h"
#include "Modules/Animation/AnimatorController/AnimatorController.h"
#include "Modules/Animation/Director/AnimatorControllerPlayable.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/kinetra/MuscleCurveNames.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Testing/LogCapture.h"
#include "Tools/ControllerBuilder/ControllerBuilder.h"

namespace
{
    namespace cb = controller_builder;
    using namespace kinetra;

    // The two inner slopes equal the rise over one second, which makes the cubic between the keys
    // a straight line. The value at t is from + (to - from) x t, so PlayableLine(10, 20) gives 15
    // at 0.5. The expected values in the tests rely on this.
    AnimationCurve PlayableLine(float from, float to)
    {
        AnimationCurve curve;
        Keyframe a(0.0f, from), b(1.0f, to);
        a.outSlope = b.inSlope = to - from;
        curve.AddKey(a);
        curve.AddKey(b);
        return curve;
    }

    // A node without children plays a clip. The index counts into the fixture's clips list, which
    // Start copies into the controller in the same order.
    cb::BlendNode PlayableLeaf(uint32_t clip)
    {
        cb::BlendNode node;
        node.clipIndex = clip;
        return node;
    }

    // The state gets one motion, whose tree is a flat list of nodes with the root first. A list
    // holding just a leaf plays that clip directly; children of a root are given as positions in
    // the same list.
    cb::State PlayableState(const char* name, std::vector<cb::BlendNode> tree)
    {
        cb::State state;
        state.name = name;
        state.motions = {std::move(tree)};
        return state;
    }

    // Clips: 0 "A" alpha 0 -> 1, 1 "B" alpha 10 -> 20, 2 "C" alpha 100 and the hand at (4, 0, 0),
    // 3 "D" the hand from (0, 0, 0) to (1, 0, 0). Every clip lasts one second.
    class AnimatorControllerPlayableTest : public ::testing::Test
    {
    protected:
        // The clips and controllers made in SetUp and Start are engine objects, so the engine has
        // to run before the first SetUp.
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        // The order of the MakeClip calls is part of the contract: leaves and tests name these
        // clips by position, 0 to 3. The layer test also calls this by hand after emptying the
        // clips list, which brings the positions back to the same start.
        void SetUp() override
        {
            InitializeGenericAnimationBindingCache();
            AnimationClip& a = MakeClip();
            a.AddFloatCurve(PlayableLine(0, 1), "", TypeOf<AnimationClip>(), "m_Alpha");
            AnimationClip& b = MakeClip();
            b.AddFloatCurve(PlayableLine(10, 20), "", TypeOf<AnimationClip>(), "m_Alpha");
            AnimationClip& c = MakeClip();
            // Two equal keys rather than one: the second key, at 1, is what gives the constant
            // clip its length of one second.
            AnimationCurve hundred;
            hundred.AddKey(Keyframe(0.0f, 100.0f));
            hundred.AddKey(Keyframe(1.0f, 100.0f));
            c.AddFloatCurve(hundred, "", TypeOf<AnimationClip>(), "m_Alpha");
            AnimationCurveTpl<Vector3f> hold(kMemAnimation);
            hold.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(4, 0, 0)));
            hold.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(4, 0, 0)));
            c.AddPositionCurve(hold, "Hand");
            AnimationClip& d = MakeClip();
            AnimationCurveTpl<Vector3f> move(kMemAnimation);
            KeyframeTpl<Vector3f> k0(0.0f, Vector3f(0, 0, 0)), k1(1.0f, Vector3f(1, 0, 0));
            k0.outSlope = k1.inSlope = Vector3f(1, 0, 0);
            move.AddKey(k0);
            move.AddKey(k1);
            d.AddPositionCurve(move, "Hand");
            // Compiled once all curves are in. A test that adds a curve to one of these clips
            // later has to compile it again before Start.
            for (AnimationClip* clip : clips)
                clip->EnsureCompiled();
        }
        // Output and defaults go back to the heap first, then the graph, and last the clips and
        // controller that the playables and the binding constant point to. Output and graph are
        // still null when a test ends before Start creates them. The pointers are not reset here,
        // which matters to a test that calls this itself.
        void TearDown() override
        {
            if (output != nullptr)
                DestroyAnimationPlayableEvaluationOutput(output, heap);
            DestroyValueArray(defaults, heap);
            if (graph != nullptr)
            {
                // The director's commands are processed right after the request to destroy the
                // graph, so that this is dealt with before the clips and the controller are
                // destroyed below.
                PlayableGraph::Destroy(graph->GetHandle());
                GetDirectorManager().ProcessCommands();
            }
            for (Object* object : objects)
                DestroyObjectHighLevel(object);
        }
        // A clip whose motion moves the distance along x over its second (muscle curve names initialised).
        AnimationClip& MakeMotionClip(float distance)
        {
            AnimationClip& clip = MakeClip();
            clip.AddFloatCurve(PlayableLine(0, distance), "", TypeOf<Animator>(), "MotionT.x");
            // SetUp's compile loop has already run by the time a test asks for such a clip, so it
            // is compiled here.
            clip.EnsureCompiled();
            return clip;
        }
        // The clip enters two lists: objects, for TearDown to destroy it, and clips, from which
        // Start fills the controller. A clip made before Start therefore has its curves in the
        // controller's binding set; those made by tests take the positions from 4 on.
        AnimationClip& MakeClip()
        {
            AnimationClip* clip = Physics2DTests::Produce<AnimationClip>();
            objects.push_back(clip);
            clips.push_back(clip);
            return *clip;
        }

        // Base layer: "A" (clip A), "B" (clip B), "Blend" (a 1D tree of A and B on "W"); A goes to B
        // on the trigger "Go" over half of A.
        static cb::ControllerSource BaseSource()
        {
            cb::ControllerSource source;
            // The order counts: GetParameters is expected to return the parameters in this order,
            // with "W" at index 1.
            source.parameters = {{"Go", kTriggerType}, {"W", kFloatType}, {"Hand", kBoolType}};
            cb::StateMachine machine;
            cb::State a = PlayableState("A", {PlayableLeaf(0)});
            cb::Transition go;
            // The destination is a position in machine.states below, so 1 is "B". Reordering the
            // states would redirect the transition.
            go.destination = 1;
            go.duration = 0.5f;
            cb::Condition trigger;
            trigger.parameter = "Go";
            go.conditions = {trigger};
            a.transitions = {go};
            cb::BlendNode root;
            root.parameter = "W";
            // Children are positions in the state's node list, where 0 is this root, 1 the leaf of
            // clip A and 2 the leaf of clip B. Thresholds run parallel to them: "W" at 0 is all A,
            // at 1 all B, and at 0.25 it is 0.75 of A and 0.25 of B.
            root.children = {1, 2};
            root.thresholds = {0.0f, 1.0f};
            machine.states = {a, PlayableState("B", {PlayableLeaf(1)}),
                PlayableState("Blend", {root, PlayableLeaf(0), PlayableLeaf(1)})};
            source.stateMachines = {machine};
            source.layers = {cb::Layer{}};
            return source;
        }

        // Adds a layer playing one state of the clip, with the weight and blending mode.
        static void AddLayer(cb::ControllerSource& source, uint32_t clip, float weight, int32_t blending)
        {
            cb::StateMachine machine;
            machine.name = "Upper";
            machine.states = {PlayableState("Top", {PlayableLeaf(clip)})};
            source.stateMachines.push_back(machine);
            cb::Layer layer;
            // Taken after the push above, so this is the index of the machine just added.
            layer.stateMachine = uint32_t(source.stateMachines.size() - 1);
            layer.defaultWeight = weight;
            layer.blendingMode = blending;
            source.layers.push_back(layer);
        }

        // Builds the controller from the source, then the binding constant, defaults and output
        // that an animator would hold, then the graph with the controller playable. Clips the
        // controller should know must exist before this call. The ASSERT macros in here leave just
        // this function, not the test, so callers have to check started afterwards.
        void Start(const cb::ControllerSource& source)
        {
            controller = Physics2DTests::Produce<AnimatorController>();
            objects.push_back(controller);
            controller->SetController(cb::BuildController(source, controller->GetControllerAllocator()),
                cb::MeasureController(source));
            // Same order as the clips list, since a leaf's clipIndex is a position in the
            // controller's clips. Clips and names both have to be in place before AwakeFromLoad,
            // after which the binding set is read.
            for (AnimationClip* clip : clips)
                controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
            // The table leads from a hashed ID back to its text.
            for (const auto& name : cb::CollectNames(source))
                controller->GetTOS()[name.first] = core::string(name.second.c_str());
            controller->AwakeFromLoad(0);
            ASSERT_NE(nullptr, controller->GetAnimationSetBindings());
            const AnimationSetBindings& set = *controller->GetAnimationSetBindings();
            ASSERT_EQ(uint32_t(clips.size()), set.animationSet->clipCount);
            // The two size checks guard the fixed index 0 used further on: the alpha default set
            // below, and the slots that Alpha and HandX read.
            ASSERT_LE(1u, set.floatBindingsSize) << "alpha";
            ASSERT_LE(1u, set.transformBindingsSize) << "the hand";

            // The animator's side: the layout of the set, alpha defaulting to 5.
            constant.valueConstant = set.animationSet->constant;
            // The constant points into the controller's binding set instead of owning a layout, so
            // the controller has to outlive whatever is evaluated with it.
            constant.clipBindings = set.animationSet;
            constant.floatBindings = set.floatBindings;
            constant.floatBindingCount = set.floatBindingsSize;
            constant.intBindings = set.intBindings;
            constant.intBindingCount = set.intBindingsSize;
            constant.pptrBindings = set.pptrBindings;
            constant.pptrBindingCount = set.pptrBindingsSize;
            defaults = CreateValueArray(constant.valueConstant, heap);
            // 5 lies outside the values of all the alpha curves in SetUp (0 to 1, 10 to 20, and
            // 100), so a share taken from the defaults shows up in a blended result.
            defaults->m_FloatValues[0] = 5.0f;
            constant.defaultValues = defaults;
            // The output is laid out from the constant as it is now. A test that switches isHuman
            // on afterwards has to destroy and recreate it to get a human pose.
            output = CreateAnimationPlayableEvaluationOutput(constant, heap);

            graph = PlayableGraph::Create("Controller");
            playable = graph->CreatePlayable<AnimatorControllerPlayable>();
            playable->SetController(controller);
            // Reached when none of the assertions above failed. Tests assert on it before they
            // touch playable or output.
            started = true;
        }

        // One frame as the animator drives it.
        void Step(float dt)
        {
            // The state machines go first, because they pick the states, times and weights that
            // the later passes read. Binding follows, since a change of state can rewire clips,
            // and root motion is processed before the animation. Step(0.0f) runs the same passes
            // without advancing time, which lets a test apply a GotoState or a new weight at an
            // exact time.
            playable->EvaluateStateMachines(dt);
            BindAnimationPlayableTree(playable, constant, false);
            // A null output means there is no earlier frame for a pose to be captured from; the
            // human pose test calls this pass with an output to exercise capturing.
            if (playable->needsPreProcess)
                playable->PreProcessAnimation(constant, nullptr);
            AnimationPlayableEvaluationInput input;
            playable->ProcessRootMotion(constant, input, *output);
            playable->ProcessAnimation(constant, input, *output);
        }
        float Alpha() const { return output->values->m_FloatValues[0]; }
        // Tells whether the last pass wrote alpha at all, which the value alone cannot show.
        bool AlphaWritten() const { return output->mask->m_FloatValues[0]; }
        float HandX() const { return output->values->m_PositionValues[0].x; }
        // Uses the builder's own hash, so the IDs match those in the built controller.
        uint32_t Hash(const char* name) const { return cb::NameID(name); }

        kinetra::memory::HeapAllocator heap{kMemAnimation};
        std::vector<Object*> objects;
        std::vector<AnimationClip*> clips;
        AnimatorController* controller = nullptr;
        AnimationPlayableEvaluationConstant constant;
        ValueArray* defaults = nullptr;
        AnimationPlayableEvaluationOutput* output = nullptr;
        PlayableGraph* graph = nullptr;
        AnimatorControllerPlayable* playable = nullptr;
        bool started = false;
    };
}

// Checks the wiring from the top down: the controller playable feeds from a layer mixer with one
// input per layer, a layer from a state machine mixer, and that from blend trees whose inputs are
// clip playables.
TEST_F(AnimatorControllerPlayableTest, TheSubGraphMirrorsTheLayersAndStates)
{
    cb::ControllerSource source = BaseSource();
    AddLayer(source, 2, 0.25f, 0);
    Start(source);
    ASSERT_TRUE(started);
    ASSERT_TRUE(playable->IsValid());
    AnimationLayerMixerPlayable* layers = playable->GetLayerMixer();
    ASSERT_NE(nullptr, layers);
    EXPECT_EQ(layers, playable->GetEffectiveInput(0));
    ASSERT_EQ(2, layers->GetInputCount());
    EXPECT_EQ(1.0f, layers->GetInputWeight(0));
    EXPECT_EQ(0.25f, layers->GetInputWeight(1));
    AnimationStateMachineMixerPlayable* mixer = playable->GetStateMachineMixer(0);
    ASSERT_NE(nullptr, mixer);
    // Two inputs for states, so that both sides of a transition can play at once, and a third for
    // the pose, at index 2.
    EXPECT_EQ(3, mixer->GetInputCount());
    EXPECT_EQ(2, mixer->poseInput);
    AnimationBlendTreePlayable* current = mixer->GetStatePlayable(true);
    ASSERT_NE(nullptr, current);
    // State "A" has a single leaf, yet its tree gets two clip inputs because "Blend" in the same
    // machine needs two. Sizing by the largest tree lets one playable serve whichever state is
    // current.
    EXPECT_EQ(3, current->GetInputCount()) << "two clip inputs (the largest tree) and the pose";
    EXPECT_EQ(clips[0], current->GetClipInput(0)->GetClip()) << "the default state's clip";
    EXPECT_EQ(kControllerSubGraphUserFlags, current->GetClipInput(0)->GetUserFlags());
    dynamic_array<AnimationClip*> collected(kMemTempAlloc);
    playable->CollectAnimationClips(collected);
    // Four is the length of the controller's clip list. "D" counts too, although no state in this
    // source plays it.
    EXPECT_EQ(4u, collected.size());
    dynamic_array<AnimatorControllerPlayable*> controllers(kMemTempAlloc);
    playable->CollectAnimatorControllerPlayables(controllers);
    ASSERT_EQ(1u, controllers.size());
}

// Follows one transition frame by frame: the trigger starts it, five steps of 0.1 carry it to its
// end, and one more step shows "B" running on as the current state.
TEST_F(AnimatorControllerPlayableTest, ATriggerCrossFadesFromOneClipToTheNext)
{
    Start(BaseSource());
    ASSERT_TRUE(started);
    Step(0.1f);
    EXPECT_NEAR(0.1f, Alpha(), 1e-4f) << "A at 0.1";
    EXPECT_TRUE(AlphaWritten());

    EXPECT_EQ(kParameterDone, playable->SetTrigger(Hash("Go")));
    Step(0.1f);
    EXPECT_TRUE(playable->IsInTransition(0));
    // Starts as true so that the false checked below must have been written by GetBool.
    bool go = true;
    EXPECT_EQ(kParameterDone, playable->GetBool(Hash("Go"), go));
    EXPECT_FALSE(go) << "the transition consumed the trigger";
    // The transition starts with B at 0 and no weight yet.
    EXPECT_NEAR(0.2f, Alpha(), 1e-4f);

    // Each 0.1 s moves the fade on by 0.2 (half of A's one second): A at t, B at t - 0.2.
    const float expected[] = {0.8f * 0.3f + 0.2f * 11.0f, 0.6f * 0.4f + 0.4f * 12.0f, 0.4f * 0.5f + 0.6f * 13.0f,
        0.2f * 0.6f + 0.8f * 14.0f};
    // The first entry is the first step after the start: A at 0.3 gives 0.3 with weight 0.8, B at
    // 0.1 gives 11 with weight 0.2, together 0.24 + 2.2 = 2.44. The weights go by the fade, the
    // clip times by the elapsed seconds.
    for (float value : expected)
    {
        Step(0.1f);
        EXPECT_NEAR(value, Alpha(), 1e-3f);
    }
    // The fifth step brings the fade to 5 x 0.2 = 1, which ends the transition in this frame. B
    // started at 0 and has run for 0.5 s, hence 10 + 10 x 0.5 = 15.
    Step(0.1f);
    EXPECT_FALSE(playable->IsInTransition(0));
    EXPECT_NEAR(15.0f, Alpha(), 1e-3f) << "B alone at 0.5";
    AnimatorStateInfo info;
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, kStateInfoCurrent, info));
    EXPECT_EQ(int32_t(Hash("B")), info.nameHash);
    Step(0.1f);
    EXPECT_NEAR(16.0f, Alpha(), 1e-3f) << "the finished fade rewires B as the current state";
    EXPECT_EQ(clips[1], playable->GetStateMachineMixer(0)->GetStatePlayable(true)->GetClipInput(0)->GetClip());
}

// The third argument is the normalized time to enter the state at, the optional fourth the length
// of a fade. A request is carried out by the next Step.
TEST_F(AnimatorControllerPlayableTest, GotoStateJumpsOrCrossFadesAndLogsUnknownStates)
{
    Start(BaseSource());
    ASSERT_TRUE(started);
    Step(0.1f);
    ASSERT_TRUE(playable->GotoState(0, int32_t(Hash("B")), 0.5f));
    Step(0.1f);
    EXPECT_FALSE(playable->IsInTransition(0)) << "no fade: the state is reached at once";
    // The state is entered at exactly 0.5, and the frame's 0.1 s is not added to it: 15, not 16.
    EXPECT_NEAR(15.0f, Alpha(), 1e-3f);

    // A fade of 0.5 back to A from its start: 0.2 of it per 0.1 s of B.
    ASSERT_TRUE(playable->GotoState(-1, int32_t(Hash("A")), 0.0f, 0.5f));
    // Unlike the triggered transition, this fade already has a weight of 0.2 in its first frame,
    // while A still stands at its start: 0.8 x 16 + 0.2 x 0 = 12.8. A begins to move in the next
    // frame, which gives 0.6 x 17 + 0.4 x 0.1 = 10.24.
    Step(0.1f);
    EXPECT_TRUE(playable->IsInTransition(0));
    EXPECT_NEAR(0.8f * 16.0f + 0.2f * 0.0f, Alpha(), 1e-3f);
    Step(0.1f);
    EXPECT_NEAR(0.6f * 17.0f + 0.4f * 0.1f, Alpha(), 1e-3f);

    // Minus infinity on the playing state does nothing.
    Step(1.0f);
    ASSERT_FALSE(playable->IsInTransition(0));
    // Read rather than computed: what matters is that the request leaves it unchanged. The step of
    // 0 that follows keeps time still, so a restart of A would show as a drop to 0.
    const float before = Alpha();
    ASSERT_TRUE(playable->GotoState(0, int32_t(Hash("A")), -std::numeric_limits<float>::infinity()));
    Step(0.0f);
    EXPECT_NEAR(before, Alpha(), 1e-4f);

    LogCapture log;
    // The layer -1 is to be found through the state, as in the fade to "A" above. With an unknown
    // state it stays -1 and is then refused as a layer index as well, which is why two messages
    // arrive in this order.
    EXPECT_FALSE(playable->GotoState(-1, 12345, 0.0f));
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ("Animator.GotoState: State could not be found", messages[0]);
    EXPECT_EQ("Invalid Layer Index '-1'", messages[1]);
}

// Saves the controller's memory at 0.1, plays on, and restores it. From then on the machines must
// show the saved state without moving it.
TEST_F(AnimatorControllerPlayableTest, ARestoredMemoryIsPlayedBackWithoutAdvancing)
{
    Start(BaseSource());
    ASSERT_TRUE(started);
    Step(0.1f);
    size_t size = 0;
    kinetra::controller::ControllerMemory* saved = kinetra::controller::CopyControllerMemory(
        *playable->GetControllerMemory(), heap, &size);
    ASSERT_NE(nullptr, saved);
    // Takes the state on to 0.4, so that the 0.1 read after the restore can come from nothing but
    // the saved memory.
    Step(0.3f);
    playable->RestoreMemory(*saved);
    // Freed before the state is read again: what was restored must not depend on the caller's
    // block.
    heap.Deallocate(saved);
    EXPECT_TRUE(playable->GetControllerMemory()->m_InPlayback);
    AnimatorStateInfo info;
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, kStateInfoCurrent, info));
    EXPECT_NEAR(0.1f, info.normalizedTime, 1e-4f) << "the saved time";
    Step(0.1f);
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, kStateInfoCurrent, info));
    // Had the step of 0.1 been applied, the time would be 0.2.
    EXPECT_NEAR(0.1f, info.normalizedTime, 1e-4f) << "the state machines leave a restored state";
}

// Enters "Blend" at 0.5, where A gives 0.5 and B gives 15, and moves the weight between them
// through "W".
TEST_F(AnimatorControllerPlayableTest, ABlendTreeWeighsItsLeavesByTheParameter)
{
    Start(BaseSource());
    ASSERT_TRUE(started);
    ASSERT_EQ(kParameterDone, playable->SetFloat(Hash("W"), 0.25f));
    ASSERT_TRUE(playable->GotoState(0, int32_t(Hash("Blend")), 0.5f));
    // Applies the jump without passing time: 0.375 + 3.75 = 4.125.
    Step(0.0f);
    // 0.75 of A at 0.5 and 0.25 of B at 0.5.
    EXPECT_NEAR(0.75f * 0.5f + 0.25f * 15.0f, Alpha(), 1e-3f);
    ASSERT_EQ(kParameterDone, playable->SetFloat(Hash("W"), 1.0f));
    // The new value of "W" counts in this very frame. Both clips last one second, so the tree's
    // time goes from 0.5 to 0.6 and B gives 16.
    Step(0.1f);
    EXPECT_NEAR(16.0f, Alpha(), 1e-3f) << "all of B";

    // Parameter errors.
    float value = 1.0f;
    // A parameter that does not exist and one accessed as another type are told apart by the
    // result code. Triggers accept the bool calls but not the float ones.
    EXPECT_EQ(kParameterNotFound, playable->GetFloat(Hash("Missing"), value));
    EXPECT_EQ(kParameterWrongType, playable->SetInteger(Hash("W"), 3));
    EXPECT_EQ(kParameterWrongType, playable->SetFloat(Hash("Go"), 1.0f));
    EXPECT_EQ(kParameterDone, playable->SetBool(Hash("Go"), true)) << "bool operations take triggers";
    const dynamic_array<AnimatorControllerParameter> parameters = playable->GetParameters();
    ASSERT_EQ(3u, parameters.size());
    EXPECT_EQ("W", parameters[1].name);
    EXPECT_EQ(int32_t(kFloatType), parameters[1].type);
}

TEST_F(AnimatorControllerPlayableTest, UpperLayersOverrideOrAddByTheirWeight)
{
    struct Case
    {
        int32_t blending;
        float weight;
        float expected;  // base A at 0.5 gives 0.5
    };
    // An override moves the result towards the layer's value by its weight: 0.5 + 99.5 x 0.25 =
    // 25.375, and a weight of 1 replaces it with 100. An additive layer adds its difference from
    // the reference times the weight, here 0.
    const Case cases[] = {
        {0, 0.25f, 0.5f + (100.0f - 0.5f) * 0.25f},
        // Additive: the constant clip minus its first key (its reference) adds nothing.
        {1, 0.25f, 0.5f + (100.0f - 100.0f) * 0.25f},
        {0, 1.0f, 100.0f},
    };
    for (const Case& c : cases)
    {
        cb::ControllerSource source = BaseSource();
        AddLayer(source, 2, c.weight, c.blending);
        Start(source);
        ASSERT_TRUE(started);
        ASSERT_TRUE(playable->GotoState(0, int32_t(Hash("A")), 0.5f));
        Step(0.0f);
        EXPECT_NEAR(c.expected, Alpha(), 1e-3f) << c.blending << " " << c.weight;
        // Takes the place of the default weight given in the source. The base layer alone is left,
        // at 0.5 since the time stands still.
        playable->SetLayerWeight(1, 0.0f);
        Step(0.0f);
        EXPECT_NEAR(0.5f, Alpha(), 1e-3f) << "a layer of weight 0 is not evaluated";
        // Each case needs a fresh controller and graph, so the fixture is torn down and set up by
        // hand. TearDown leaves the members as they are: without the resets below, the destroyed
        // objects would be destroyed once more later, and the new clips would not start at
        // position 0. The final SetUp leaves clips for the framework's own TearDown.
        TearDown();
        objects.clear();
        clips.clear();
        output = nullptr;
        defaults = nullptr;
        graph = nullptr;
        SetUp();
    }
}

TEST_F(AnimatorControllerPlayableTest, ASkeletonMaskKeepsALayerOffTheTransformsItLeavesOut)
{
    cb::ControllerSource source = BaseSource();
    // "D" moves the hand and has no alpha curve, so in this test alpha can come only from the
    // upper layer while both layers compete for the hand.
    source.stateMachines[0].states[0] = PlayableState("A", {PlayableLeaf(3)});
    AddLayer(source, 2, 1.0f, 0);
    Start(source);
    ASSERT_TRUE(started);
    // Layer 1 may write only "Other"; the hand keeps the base layer's motion, alpha (a float) passes.
    controller::LayerConstant* upper = const_cast<controller::LayerConstant*>(
        controller->GetControllerConstant()->m_LayerArray[1].Get());
    // The mask lists the paths that are let through. The hand's path is not among them, so the
    // layer may not write it.
    const skeleton::SkeletonMaskElement only{cb::NameID("Other"), 1.0f};
    upper->m_SkeletonMask.Set(skeleton::CreateSkeletonMask(1, &only, controller->GetControllerAllocator()));
    // Masks take effect through the bindings. After changing one, the bindings have to be dropped
    // so that the bind inside the next Step builds them from the new mask.
    playable->MarkBindingsDirty();
    playable->DeallocateBindings();

    ASSERT_TRUE(playable->GotoState(0, int32_t(Hash("A")), 0.5f));
    Step(0.0f);
    EXPECT_NEAR(0.5f, HandX(), 1e-3f) << "the base layer's hand";
    EXPECT_NEAR(100.0f, Alpha(), 1e-3f);

    // A mask without elements counts as no mask and lets all transforms through, rather than none.
    upper->m_SkeletonMask.Set(skeleton::CreateSkeletonMask(0, nullptr, controller->GetControllerAllocator()));
    playable->DeallocateBindings();
    Step(0.0f);
    EXPECT_NEAR(4.0f, HandX(), 1e-3f) << "without a mask the upper layer's hand wins";
}

TEST_F(AnimatorControllerPlayableTest, ASkeletonMaskKeepsALayerOffTheIntegersOfTheTransformsItLeavesOut)
{
    // The hand's object reference: "D" (the base) shows clip B from a quarter on, "C" (the upper layer) clip A.
    auto reference = [](AnimationClip& clip, std::vector<Object*> shown) {
        // Keys lie a quarter of a second apart, so two objects appear at 0 and 0.25. References do
        // not blend, they hold from key to key: at 0.5 the second object shows. The clips
        // themselves serve as the referenced objects, as they are at hand and have instance IDs.
        std::vector<PPtrKeyframe> keys(shown.size());
        for (size_t k = 0; k < shown.size(); ++k)
        {
            keys[k].time = 0.25f * float(k);
            keys[k].value = PPtr<Object>(shown[k]);
        }
        clip.AddPPtrCurve(keys, "Hand", TypeOf<AnimationClip>(), "m_Sprite");
        // SetUp has already compiled these clips, so they are compiled anew to take in the added
        // curve.
        clip.Compile();
    };
    reference(*clips[3], {clips[0], clips[1]});
    reference(*clips[2], {clips[0]});
    cb::ControllerSource source = BaseSource();
    source.stateMachines[0].states[0] = PlayableState("A", {PlayableLeaf(3)});
    AddLayer(source, 2, 1.0f, 0);
    Start(source);
    ASSERT_TRUE(started);
    // Both curves have the same path, type and attribute and so share one binding. That makes
    // entry 0 of the integer values the place where the two layers compete.
    ASSERT_EQ(1u, controller->GetAnimationSetBindings()->pptrBindingsSize);
    controller::LayerConstant* upper = const_cast<controller::LayerConstant*>(
        controller->GetControllerConstant()->m_LayerArray[1].Get());
    ASSERT_TRUE(playable->GotoState(0, int32_t(Hash("A")), 0.5f));

    upper->m_SkeletonMask.Set(skeleton::CreateSkeletonMask(0, nullptr, controller->GetControllerAllocator()));
    Step(0.0f);
    EXPECT_TRUE(output->mask->m_IntValues[0]);
    // References are written to the integer values as instance IDs.
    EXPECT_EQ(clips[0]->GetInstanceID(), output->values->m_IntValues[0]) << "without a mask the upper layer's";

    const skeleton::SkeletonMaskElement only{cb::NameID("Other"), 1.0f};
    upper->m_SkeletonMask.Set(skeleton::CreateSkeletonMask(1, &only, controller->GetControllerAllocator()));
    // The Step above has bound the tree with the empty mask, so those bindings have to go before
    // the new mask can count.
    playable->MarkBindingsDirty();
    playable->DeallocateBindings();
    Step(0.0f);
    EXPECT_TRUE(output->mask->m_IntValues[0]);
    // At 0.5 the base clip is past its key at 0.25 and shows clip B. The mask entry stays set
    // because the base layer wrote the value.
    EXPECT_EQ(clips[1]->GetInstanceID(), output->values->m_IntValues[0]) << "the base layer's shows through";
}

// A bad layer index is logged, while asking for the next state outside a transition just returns
// false. That is why one message is expected after two refused queries.
TEST_F(AnimatorControllerPlayableTest, LayerQueriesRefuseBadIndicesAndAControllerWithoutATree)
{
    Start(BaseSource());
    ASSERT_TRUE(started);
    LogCapture log;
    AnimatorStateInfo info;
    EXPECT_FALSE(playable->GetAnimatorStateInfo(3, kStateInfoCurrent, info));
    EXPECT_FALSE(playable->GetAnimatorStateInfo(0, kStateInfoNext, info)) << "not in transition";
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("Invalid Layer Index '3'", log.Messages()[0]);

    AnimatorController* empty = Physics2DTests::Produce<AnimatorController>();
    objects.push_back(empty);
    empty->SetName("Broken");
    // Created in the fixture's graph, so it goes away with the graph in TearDown.
    AnimatorControllerPlayable* other = graph->CreatePlayable<AnimatorControllerPlayable>();
    other->SetController(empty);
    // The message comes from SetController itself, before anything is evaluated.
    ASSERT_EQ(2u, log.Count());
    EXPECT_EQ("The Animator Controller (Broken) you have used is not valid. Animations will not play",
        log.Messages()[1]);
    float value = 1.0f;
    EXPECT_EQ(kParameterControllerInvalid, other->GetFloat(Hash("W"), value));
    // The value started as 1, so a failed read overwrites it with 0 instead of leaving it alone.
    EXPECT_EQ(0.0f, value);
    EXPECT_FALSE(other->GotoState(0, 0, 0.0f));
}

// Start is used for its constant, defaults and output. The mixer and its clips are built by hand
// beside the controller playable, so they have to be bound and processed here instead of through
// Step.
TEST_F(AnimatorControllerPlayableTest, AMixerCompletesShortWeightsFromTheDefaultsExceptWhenAdditive)
{
    Start(BaseSource());
    ASSERT_TRUE(started);
    // A at 0.5 gives 0.5, B at 0 gives 10; alpha defaults to 5.
    AnimationMixerPlayable* mixer = graph->CreatePlayable<AnimationMixerPlayable>();
    AnimationClipPlayable* a = graph->CreatePlayable<AnimationClipPlayable>();
    AnimationClipPlayable* b = graph->CreatePlayable<AnimationClipPlayable>();
    a->SetClip(clips[0]);
    b->SetClip(clips[1]);
    a->SetTime(0.5);
    b->SetTime(0.0);
    // With -1 for the ports, inputs take their places in the order of connection: a becomes input
    // 0 and b input 1.
    ASSERT_TRUE(Playable::Connect(a, mixer, -1, -1));
    ASSERT_TRUE(Playable::Connect(b, mixer, -1, -1));
    BindAnimationPlayableTree(mixer, constant, true);

    struct Case
    {
        float wa;
        float wb;
        bool additive;
        float expected;
    };
    // Weights below 1 in sum are filled up from the defaults: 0.125 + 2.5 + 0.5 x 5 = 5.125.
    // Weights above 1 are not scaled back: 0.6 and 0.6 give 0.3 + 6 = 6.3. Even a gap of 0.001 is
    // filled. Additive input takes no defaults, since a difference has nothing to complete. A
    // negative expected value marks the case in which nothing may be written.
    const Case cases[] = {
        {0.25f, 0.25f, false, 0.25f * 0.5f + 0.25f * 10.0f + 0.5f * 5.0f},
        // Additive inputs less their first keys: A 0.5 - 0, B 10 - 10.
        {0.25f, 0.25f, true, 0.25f * (0.5f - 0.0f) + 0.25f * (10.0f - 10.0f)},
        {0.6f, 0.6f, false, 0.6f * 0.5f + 0.6f * 10.0f},
        {0.999f, 0.0f, false, 0.999f * 0.5f + 0.001f * 5.0f},
        {1.0f, 0.0f, false, 0.5f},
        {0.0f, 0.0f, false, -1.0f},
    };
    for (const Case& c : cases)
    {
        mixer->SetInputWeight(0, c.wa);
        mixer->SetInputWeight(1, c.wb);
        AnimationPlayableEvaluationInput input;
        input.additive = c.additive;
        mixer->ProcessAnimation(constant, input, *output);
        if (c.expected < 0.0f)
            EXPECT_FALSE(AlphaWritten()) << "no input with weight writes nothing";
        else
            EXPECT_NEAR(c.expected, Alpha(), 1e-4f) << c.wa << " " << c.wb << " " << c.additive;
    }

    // A delayed input is left out.
    mixer->SetInputWeight(0, 0.5f);
    mixer->SetInputWeight(1, 0.5f);
    b->SetDelay(1.0);
    AnimationPlayableEvaluationInput input;
    mixer->ProcessAnimation(constant, input, *output);
    // The weight of the delayed input goes to the default: 0.25 + 2.5 = 2.75. Had b been sampled
    // at 10, the result would be 5.25.
    EXPECT_NEAR(0.5f * 0.5f + 0.5f * 5.0f, Alpha(), 1e-4f);

    // A destroyed clip is not sampled again: its compiled data went with it.
    b->SetDelay(0.0);
    // All the weight lies on b, so a sample of it would be sure to mark alpha as written.
    mixer->SetInputWeight(0, 0.0f);
    mixer->SetInputWeight(1, 1.0f);
    // Taken off the list first, or TearDown would destroy the clip a second time.
    objects.erase(std::find(objects.begin(), objects.end(), clips[1]));
    DestroyObjectHighLevel(clips[1]);
    mixer->ProcessAnimation(constant, input, *output);
    EXPECT_FALSE(AlphaWritten());
}

TEST_F(AnimatorControllerPlayableTest, RootMotionIsTheClipsStepWeightedByMixersAndOverriddenByLayers)
{
    // Has to come before the motion clips are made, because their curves are bound by muscle curve
    // names. The cleanup at the end of the test is its counterpart.
    kinetra::InitializeMuscleCurveNames();
    AnimationClip& e = MakeMotionClip(2.0f);
    AnimationClip& f = MakeMotionClip(-4.0f);
    Start(BaseSource());
    ASSERT_TRUE(started);

    AnimationClipPlayable* forward = graph->CreatePlayable<AnimationClipPlayable>();
    AnimationClipPlayable* back = graph->CreatePlayable<AnimationClipPlayable>();
    forward->SetClip(&e);
    back->SetClip(&f);
    for (AnimationClipPlayable* clip : {forward, back})
    {
        // Root motion is the step between the last two times, so the time is set twice: the first
        // call gives the start of the step, the second its end. A quarter second of the forward
        // clip is 2 x 0.25 = 0.5, of the backward clip -4 x 0.25 = -1.
        clip->SetTime(0.25);
        clip->SetTime(0.5);
    }
    AnimationMixerPlayable* mixer = graph->CreatePlayable<AnimationMixerPlayable>();
    ASSERT_TRUE(Playable::Connect(forward, mixer, -1, -1));
    ASSERT_TRUE(Playable::Connect(back, mixer, -1, -1));
    BindAnimationPlayableTree(mixer, constant, true);
    AnimationPlayableEvaluationInput applied;
    applied.rootMotionApplied = true;

    // From a quarter to half of each clip: +0.5 and -1.
    output->motion = kinetra::clip::MotionOutput();
    forward->ProcessRootMotion(constant, applied, *output);
    EXPECT_TRUE(output->motionWritten);
    EXPECT_NEAR(0.5f, output->motion.GetDeltaPosition().x, 1e-5f);
    EXPECT_NEAR(1.0f, output->motion.GetDeltaRotation().w, 1e-6f);
    EXPECT_EQ(1.0f, output->motion.positionYWeight) << "a generic rig without a gravity curve takes full gravity";

    struct Case
    {
        float wForward;
        float wBack;
        float expected;
    };
    // Weighted sums: missing weight means no motion.
    const Case cases[] = {{0.25f, 0.25f, 0.25f * 0.5f - 0.25f}, {0.5f, 0.0f, 0.25f}, {1.0f, 0.0f, 0.5f}};
    // The first case is 0.125 - 0.25 = -0.125. In contrast to the float values, a missing weight
    // is not filled up; it makes the step shorter.
    for (const Case& c : cases)
    {
        mixer->SetInputWeight(0, c.wForward);
        mixer->SetInputWeight(1, c.wBack);
        // Reset before each pass, so that no motion of the previous case can be mistaken for a
        // result.
        output->motion = kinetra::clip::MotionOutput();
        mixer->ProcessRootMotion(constant, applied, *output);
        EXPECT_NEAR(c.expected, output->motion.GetDeltaPosition().x, 1e-5f) << c.wForward << " " << c.wBack;
        EXPECT_NEAR(1.0f, output->motion.GetDeltaRotation().w, 1e-5f) << "the rotation completes to identity";
        EXPECT_NEAR(1.0f, output->motion.positionYWeight, 1e-6f) << "the gravity weight is an average";
    }

    // Layers: the base moves forward, an upper layer of weight 0.5 plays the backward clip.
    AnimationLayerMixerPlayable* layers = graph->CreatePlayable<AnimationLayerMixerPlayable>();
    AnimationClipPlayable* base = graph->CreatePlayable<AnimationClipPlayable>();
    AnimationClipPlayable* upper = graph->CreatePlayable<AnimationClipPlayable>();
    base->SetClip(&e);
    upper->SetClip(&f);
    for (AnimationClipPlayable* clip : {base, upper})
    {
        clip->SetTime(0.25);
        clip->SetTime(0.5);
    }
    ASSERT_TRUE(Playable::Connect(base, layers, -1, -1));
    ASSERT_TRUE(Playable::Connect(upper, layers, -1, -1));
    layers->SetInputWeight(0, 1.0f);
    layers->SetInputWeight(1, 0.5f);
    BindAnimationPlayableTree(layers, constant, true);
    // As an override at weight 0.5 the upper layer pulls the step from 0.5 halfway to -1, which
    // gives -0.25. As an additive layer it leaves the base's 0.5 untouched.
    for (bool additive : {false, true})
    {
        layers->SetLayerAdditive(1, additive);
        output->motion = kinetra::clip::MotionOutput();
        layers->ProcessRootMotion(constant, applied, *output);
        EXPECT_NEAR(additive ? 0.5f : 0.5f + (-1.0f - 0.5f) * 0.5f, output->motion.GetDeltaPosition().x, 1e-5f)
            << "an additive layer leaves the motion to the base: " << additive;
    }

    // Without a clip the motion is reset.
    AnimationClipPlayable* empty = graph->CreatePlayable<AnimationClipPlayable>();
    // The output still holds the motion of the last layer pass, and it is deliberately not reset
    // here: the 0 below has to come from the playable.
    BindAnimationPlayableTree(empty, constant, true);
    empty->ProcessRootMotion(constant, applied, *output);
    EXPECT_EQ(0.0f, output->motion.GetDeltaPosition().x);
    kinetra::CleanupMuscleCurveNames();
}

TEST_F(AnimatorControllerPlayableTest, AMaskedLayerReachesTheRootThroughTheRootsRotationAlone)
{
    // R holds "Root", whose rotation alone is bound.
    kinetra::InitializeMuscleCurveNames();
    AnimationClip& e = MakeMotionClip(2.0f);
    AnimationClip& f = MakeMotionClip(-4.0f);
    // No playable uses this clip. It is made before Start so that the set contains a rotation
    // binding for "Root"; the other clips have float and position curves only, which leaves a
    // single quaternion value for the search below to find.
    AnimationClip& r = MakeClip();
    AnimationCurveTpl<Quaternionf> hold(kMemAnimation);
    hold.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    hold.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 0, 0, 1)));
    r.AddRotationCurve(hold, "Root");
    r.EnsureCompiled();
    Start(BaseSource());
    ASSERT_TRUE(started);
    uint32_t rootPath = 0;
    for (const ValueConstant& value : constant.valueConstant->m_ValueArray)
        if (value.m_Type == kQuaternionType)
        {
            rootPath = value.m_ID;
            constant.rootRotationIndex = int32_t(value.m_Index);
        }
    ASSERT_NE(0u, rootPath);
    // There is a root transform, but only its rotation has an index. The layer mixer has to
    // recognise the root in a mask through that one.
    constant.hasRootTransform = true;

    AnimationLayerMixerPlayable* layers = graph->CreatePlayable<AnimationLayerMixerPlayable>();
    for (AnimationClip* clip : {&e, &f})
    {
        AnimationClipPlayable* playable = graph->CreatePlayable<AnimationClipPlayable>();
        playable->SetClip(clip);
        playable->SetTime(0.25);
        playable->SetTime(0.5);
        ASSERT_TRUE(Playable::Connect(playable, layers, -1, -1));
    }
    layers->SetInputWeight(0, 1.0f);
    layers->SetInputWeight(1, 1.0f);
    const skeleton::SkeletonMaskElement root{rootPath, 1.0f};
    skeleton::SkeletonMask* mask = skeleton::CreateSkeletonMask(1, &root, heap);
    // All 96 bits are set, so the body mask holds nothing back and the skeleton mask decides.
    const uint32_t everyBone[3] = {~0u, ~0u, ~0u};
    layers->SetLayerMask(1, everyBone, mask);
    // Freed right after the call, so the layer mixer must not hold on to the caller's mask.
    skeleton::DestroySkeletonMask(mask, heap);
    BindAnimationPlayableTree(layers, constant, true);
    AnimationPlayableEvaluationInput applied;
    applied.rootMotionApplied = true;
    output->motion = kinetra::clip::MotionOutput();
    layers->ProcessRootMotion(constant, applied, *output);
    // At weight 1 the upper layer replaces the base: -1. If the mask were taken to leave the root
    // out, the base's 0.5 would remain.
    EXPECT_NEAR(-1.0f, output->motion.GetDeltaPosition().x, 1e-5f) << "the upper layer's mask holds the root";
    kinetra::CleanupMuscleCurveNames();
}

TEST_F(AnimatorControllerPlayableTest, ATargetRequestGivesTheTargetsPoseAtItsTimeRelativeToTheCurrentMotion)
{
    // The body walks 2 along z over the second; the left foot goal stays half a unit ahead of it.
    kinetra::InitializeMuscleCurveNames();
    AnimationClip& walk = MakeClip();
    walk.AddFloatCurve(PlayableLine(0, 2), "", TypeOf<Animator>(), "RootT.z");
    // Holding w at 1 keeps the body unrotated, so the expected positions are plain differences
    // along z. The foot's rotation below is held in the same way.
    walk.AddFloatCurve(PlayableLine(1, 1), "", TypeOf<Animator>(), "RootQ.w");
    walk.AddFloatCurve(PlayableLine(0.5f, 0.5f), "", TypeOf<Animator>(), "LeftFootT.z");
    walk.AddFloatCurve(PlayableLine(1, 1), "", TypeOf<Animator>(), "LeftFootQ.w");
    walk.EnsureCompiled();
    Start(BaseSource());
    ASSERT_TRUE(started);
    constant.isHuman = true;
    // The human pose is allocated only for a human constant, so the output made in Start is
    // replaced after the switch.
    DestroyAnimationPlayableEvaluationOutput(output, heap);
    output = CreateAnimationPlayableEvaluationOutput(constant, heap);
    AnimationClipPlayable* playable = graph->CreatePlayable<AnimationClipPlayable>();
    playable->SetClip(&walk);
    playable->SetTime(0.25);
    playable->SetTime(0.5);
    BindAnimationPlayableTree(playable, constant, true);
    // The playable stands at 0.5, where the body is at z 1. Targets 0 and 1 follow the body: at
    // time 1 it is at 2, so 2 - 1 = 1. Target 2 is the left foot, half a unit ahead: 2.5 - 1 = 1.5
    // at time 1, and 1.5 + 0.5 - 1 = 1 at 0.75. Target -1 asks for nothing and gives 0.
    const struct
    {
        int32_t target;
        float time;
        float z;
    } cases[] = {{0, 1.0f, 1.0f}, {1, 1.0f, 1.0f}, {2, 1.0f, 1.5f}, {2, 0.75f, 1.0f}, {-1, 1.0f, 0.0f}};
    for (const auto& c : cases)
    {
        AnimationPlayableEvaluationInput request;
        request.rootMotionApplied = true;
        request.targetIndex = c.target;
        request.targetNormalizedTime = c.time;
        output->motion = kinetra::clip::MotionOutput();
        playable->ProcessRootMotion(constant, request, *output);
        // The motion output returns the target's pose in its reserved transform.
        EXPECT_NEAR(c.z, output->motion.reserved.t.z, 1e-4f) << c.target << " at " << c.time;
        playable->ProcessAnimation(constant, request, *output);
    }
    kinetra::CleanupMuscleCurveNames();
}

TEST_F(AnimatorControllerPlayableTest, HumanPosesComeFromTheClipsMixByWeightAndLayerByOverrideOrAddition)
{
    // The spine's first muscle: G bends it from 0 to 1 over its second, H holds it at 0.4.
    kinetra::InitializeMuscleCurveNames();
    AnimationClip& g = MakeClip();
    g.AddFloatCurve(PlayableLine(0, 1), "", TypeOf<Animator>(), "Spine Front-Back");
    AnimationClip& h = MakeClip();
    h.AddFloatCurve(PlayableLine(0.4f, 0.4f), "", TypeOf<Animator>(), "Spine Front-Back");
    // K: the root from x 3 to 5, the left foot goal at x 2.
    AnimationClip& k = MakeClip();
    k.AddFloatCurve(PlayableLine(3, 5), "", TypeOf<Animator>(), "RootT.x");
    k.AddFloatCurve(PlayableLine(2, 2), "", TypeOf<Animator>(), "LeftFootT.x");
    g.EnsureCompiled();
    h.EnsureCompiled();
    k.EnsureCompiled();
    Start(BaseSource());
    ASSERT_TRUE(started);
    constant.isHuman = true;
    DestroyAnimationPlayableEvaluationOutput(output, heap);
    output = CreateAnimationPlayableEvaluationOutput(constant, heap);
    ASSERT_NE(nullptr, output->humanPose);
    const auto spine = [&] { return output->humanPose->m_DoFArray[0]; };

    // Makes a new playable per call, so one clip can feed several mixers. One SetTime is enough,
    // as these checks read the pose and not a step of motion.
    const auto clipOf = [&](AnimationClip& clip) {
        AnimationClipPlayable* playable = graph->CreatePlayable<AnimationClipPlayable>();
        playable->SetClip(&clip);
        playable->SetTime(0.5);
        return playable;
    };
    AnimationClipPlayable* bend = clipOf(g);
    BindAnimationPlayableTree(bend, constant, true);
    AnimationPlayableEvaluationInput input;
    bend->ProcessAnimation(constant, input, *output);
    EXPECT_TRUE(output->humanPoseWritten);
    EXPECT_NEAR(0.5f, spine(), 1e-5f);

    AnimationMixerPlayable* mixer = graph->CreatePlayable<AnimationMixerPlayable>();
    ASSERT_TRUE(Playable::Connect(clipOf(g), mixer, -1, -1));
    ASSERT_TRUE(Playable::Connect(clipOf(h), mixer, -1, -1));
    mixer->SetInputWeight(0, 0.5f);
    mixer->SetInputWeight(1, 0.25f);
    BindAnimationPlayableTree(mixer, constant, true);
    mixer->ProcessAnimation(constant, input, *output);
    // 0.25 + 0.1 = 0.35: the missing quarter of the weight adds nothing to a muscle, while the
    // root's rotation is completed to the identity.
    EXPECT_NEAR(0.5f * 0.5f + 0.25f * 0.4f, spine(), 1e-5f) << "weighted sum of the muscles";
    EXPECT_NEAR(1.0f, output->humanPose->m_RootX.q.w, 1e-5f) << "rotations complete to the identity";
    mixer->SetInputWeight(0, 0.0f);
    mixer->SetInputWeight(1, 0.0f);
    mixer->ProcessAnimation(constant, input, *output);
    EXPECT_FALSE(output->humanPoseWritten);
    EXPECT_EQ(0.0f, spine()) << "a mixer without weighted inputs resets the pose";

    AnimationLayerMixerPlayable* layers = graph->CreatePlayable<AnimationLayerMixerPlayable>();
    ASSERT_TRUE(Playable::Connect(clipOf(g), layers, -1, -1));
    ASSERT_TRUE(Playable::Connect(clipOf(h), layers, -1, -1));
    layers->SetInputWeight(0, 1.0f);
    layers->SetInputWeight(1, 0.5f);
    BindAnimationPlayableTree(layers, constant, true);
    for (bool additive : {false, true})
    {
        layers->SetLayerAdditive(1, additive);
        layers->ProcessAnimation(constant, input, *output);
        // Added, the layer contributes 0.4 x 0.5, giving 0.7. As an override it moves the value
        // halfway from 0.5 to 0.4, giving 0.45.
        EXPECT_NEAR(additive ? 0.5f + 0.4f * 0.5f : 0.5f + (0.4f - 0.5f) * 0.5f, spine(), 1e-5f) << additive;
    }

    // The root stands in the clip's motion transform, which carries the walk along x; an additive input's
    // root is relative to the clip's first pose and its goals are the identity.
    AnimationClipPlayable* rooted = clipOf(k);
    BindAnimationPlayableTree(rooted, constant, true);
    for (bool additive : {false, true})
    {
        AnimationPlayableEvaluationInput feed;
        feed.additive = additive;
        rooted->ProcessAnimation(constant, feed, *output);
        // At 0.5 the root curve is at 4. A normal input leaves that to the motion transform and
        // keeps 0 in the pose, while an additive one keeps the distance from the first key, 4 - 3
        // = 1.
        EXPECT_NEAR(additive ? 4.0f - 3.0f : 0.0f, output->humanPose->m_RootX.t.x, 1e-5f) << additive;
        EXPECT_NEAR(additive ? 0.0f : 2.0f, output->humanPose->m_GoalArray[0].m_X.t.x, 1e-5f) << additive;
    }

    // Without a clip the pose is the default one.
    AnimationClipPlayable* empty = graph->CreatePlayable<AnimationClipPlayable>();
    BindAnimationPlayableTree(empty, constant, true);
    empty->ProcessAnimation(constant, input, *output);
    EXPECT_EQ(0.0f, spine());

    // A captured pose plays back its human pose and its motion.
    AnimationPosePlayable* held = graph->CreatePlayable<AnimationPosePlayable>();
    BindAnimationPlayableTree(held, constant, true);
    // Values that no clip here produces are put into the output by hand, so the replay can be
    // traced to the capture.
    output->humanPose->m_DoFArray[0] = 0.75f;
    output->motion.deltaPosition.y = 2.0f;
    held->captureRequested = true;
    // The capture happens in the pre-processing pass, which takes the pose and motion from the
    // output it is given.
    held->PreProcessAnimation(constant, output);
    // A second output, so that nothing left in the first can pass for a replayed value.
    AnimationPlayableEvaluationOutput* replay = CreateAnimationPlayableEvaluationOutput(constant, heap);
    AnimationPlayableEvaluationInput applied;
    applied.rootMotionApplied = true;
    held->ProcessRootMotion(constant, applied, *replay);
    held->ProcessAnimation(constant, applied, *replay);
    EXPECT_TRUE(replay->humanPoseWritten);
    EXPECT_EQ(0.75f, replay->humanPose->m_DoFArray[0]);
    EXPECT_EQ(2.0f, replay->motion.deltaPosition.y);
    DestroyAnimationPlayableEvaluationOutput(replay, heap);
    kinetra::CleanupMuscleCurveNames();
}

TEST_F(AnimatorControllerPlayableTest, AdditiveInputsSubtractTheReferenceAndLoopBlendingClosesTheCycle)
{
    // E: alpha 10 -> 20 over its second, looping with loop blending; F: the hand 0 -> 1 the same way.
    AnimationClip& e = MakeClip();
    e.AddFloatCurve(PlayableLine(10, 20), "", TypeOf<AnimationClip>(), "m_Alpha");
    AnimationClip& f = MakeClip();
    AnimationCurveTpl<Vector3f> move(kMemAnimation);
    KeyframeTpl<Vector3f> k0(0.0f, Vector3f(0, 0, 0)), k1(1.0f, Vector3f(1, 0, 0));
    k0.outSlope = k1.inSlope = Vector3f(1, 0, 0);
    move.AddKey(k0);
    move.AddKey(k1);
    f.AddPositionCurve(move, "Hand");
    for (AnimationClip* clip : {&e, &f})
    {
        // The loop settings are set before the clip is compiled, and both clips are made before
        // Start so that the binding set covers them.
        clip->GetSettings().m_LoopTime = true;
        clip->GetSettings().m_LoopBlend = true;
        clip->EnsureCompiled();
    }
    Start(BaseSource());
    ASSERT_TRUE(started);

    AnimationClipPlayable* alpha = graph->CreatePlayable<AnimationClipPlayable>();
    alpha->SetClip(&e);
    struct Case
    {
        bool loopBlend;
        bool additive;
        double time;
        float expected;
    };
    // Sampled 15 at 0.5 (12.5 at 1.25); the reference is the first key (10); loop blending adds
    // (start - stop) x normalized time, which turns the ramp into its start value.
    const Case cases[] = {{false, false, 0.5, 15.0f}, {false, true, 0.5, 5.0f}, {true, false, 0.5, 10.0f},
        {true, false, 1.25, 10.0f}, {true, true, 0.5, 0.0f}};
    for (const Case& c : cases)
    {
        // Overriding the clip's loop time with false switches looping off for this playable, and
        // loop blending with it. Otherwise the clip's own settings hold.
        alpha->overrideLoopTime = !c.loopBlend;
        alpha->loopTimeOverride = false;
        // Dropped and bound again, so that the changed override is taken up.
        alpha->DeallocateBindings();
        BindAnimationPlayableTree(alpha, constant, true);
        alpha->SetTime(c.time);
        AnimationPlayableEvaluationInput input;
        input.additive = c.additive;
        alpha->ProcessAnimation(constant, input, *output);
        EXPECT_NEAR(c.expected, Alpha(), 1e-4f) << c.loopBlend << " " << c.additive << " " << c.time;
    }

    // The root entries get the same corrections in the root-motion pass.
    constant.rootPositionIndex = 0;
    // The hand's position, at index 0, plays the root here, so it is handled by the root-motion
    // pass.
    constant.hasRootTransform = true;
    AnimationClipPlayable* root = graph->CreatePlayable<AnimationClipPlayable>();
    root->SetClip(&f);
    BindAnimationPlayableTree(root, constant, true);
    root->SetTime(0.25);
    for (bool additive : {false, true})
    {
        AnimationPlayableEvaluationInput input;
        input.additive = additive;
        root->ProcessRootMotion(constant, input, *output);
        EXPECT_NEAR(0.0f, output->values->m_PositionValues[constant.rootPositionIndex].x, 1e-5f)
            << "0.25 + (0 - 1) x 0.25, the reference 0: " << additive;
        // Cleared by hand so that the next root-motion pass on this playable evaluates the root
        // again.
        root->rootMotionDone = false;
    }
    root->overrideLoopTime = true;
    root->DeallocateBindings();
    BindAnimationPlayableTree(root, constant, true);
    root->ProcessRootMotion(constant, AnimationPlayableEvaluationInput(), *output);
    // With looping overridden, the plain sample at 0.25 comes through, which shows that the 0
    // above was the work of loop blending.
    EXPECT_NEAR(0.25f, output->values->m_PositionValues[constant.rootPositionIndex].x, 1e-5f) << "without looping";
    constant.rootPositionIndex = -1;
    constant.hasRootTransform = false;
}
