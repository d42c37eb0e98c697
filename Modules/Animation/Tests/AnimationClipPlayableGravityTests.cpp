// The gravity weight a clip playable gives its step of root motion: the bound curve's value when the
// pass wrote it, full gravity for a rig that is not human and has a human body or no root bone of its
// own, else the clip's own weight.
#include <gtest/gtest.h>

#include "Modules/Animation/AnimationSetBindings.h"
#include "Modules/Animation/Director/AnimationClipPlayable.h"
#include "Modules/Animation/Tests/AnimatorTestSupport.h"
#include "Modules/Animation/Tests/KinetraTestSupport.h"
#include "Modules/Animation/kinetra/AvatarConstant.h"

namespace
{
    using namespace kinetra;
    using namespace kinetra::animation;

    // Rig shapes that MakeAvatar turns into avatars: no avatar, a body without a root bone, a body
    // with one, and a body with both a human skeleton and a root bone. The kind of rig is separate
    // from Evaluation::human, so a human body can be tried with isHuman false.
    enum class Rig
    {
        kNone,
        kNoRootBone,
        kRootBone,
        kHumanBodyAndRootBone,
    };

    // One clip moving along x with the bound gravity curve 0.3 -> 0.3, played from a quarter to half.
    class ClipGravityWeightTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        // The order matters: the curves go in before the compile, the bindings are made from the
        // compiled clip, and the default values are laid out from the constant those bindings own.
        // TearDown frees them in the opposite order.
        void SetUp() override
        {
            InitializeGenericAnimationBindingCache();
            kinetra::InitializeMuscleCurveNames();
            clip = Physics2DTests::Produce<AnimationClip>();
            // The step from 0.25 to 0.5 has to come out as 0.5 along x, a slope of 2 per unit of
            // time.
            clip->AddFloatCurve(animator_test::Line(0, 2), "", TypeOf<Animator>(), "MotionT.x");
            // A flat curve gives 0.3 at whatever time the pass samples it, so the expected weight
            // doesn't depend on the step.
            clip->AddFloatCurve(animator_test::Line(0.3f, 0.3f), "", TypeOf<AnimationClip>(), "GravityWeight");
            clip->EnsureCompiled();
            set = CreateAnimationSetBindings(&clip, 1, heap);
            defaults = CreateValueArray(set->animationSet->constant, heap);
        }
        void TearDown() override
        {
            DestroyValueArray(defaults, heap);
            DestroyAnimationSetBindings(set, heap);
            DestroyObjectHighLevel(clip);
            kinetra::CleanupMuscleCurveNames();
        }
        // Returns null for kNone; otherwise the caller owns the avatar and frees it with the same
        // heap.
        AvatarConstant* MakeAvatar(Rig rig)
        {
            if (rig == Rig::kNone)
                return nullptr;
            Skeleton* body = kinetra_test::ChainSkeleton({0, 11, 22}, heap);
            HumanConstant* human = nullptr;
            if (rig == Rig::kHumanBodyAndRootBone)
            {
                Skeleton* humanSkeleton = kinetra_test::ChainSkeleton({11}, heap);
                human = human::CreateHumanConstant(humanSkeleton, skeleton::CreateSkeletonPose(*humanSkeleton, heap),
                    heap);
            }
            // The root bone index counts in the body skeleton, not in this chain: id 22 is element
            // 2 of {0, 11, 22}. Without a chain the index is -1.
            Skeleton* chain = rig == Rig::kNoRootBone ? nullptr : kinetra_test::ChainSkeleton({0, 22}, heap);
            return CreateAvatarConstant(body, skeleton::CreateSkeletonPose(*body, heap), nullptr, human, chain,
                chain != nullptr ? 2 : -1, IdentityXform(), heap);
        }

        // The cases fill this by position, so a field that is moved or inserted changes their
        // meaning without a compile error wherever the types still fit.
        struct Evaluation
        {
            bool human = false;
            Rig rig = Rig::kNone;
            bool gravityBound = false;
            bool requested = false;
            bool withDefaults = true;
        };

        // The step's gravity weight, over an output whose gravity value was written by an earlier pass.
        float Weight(const Evaluation& e)
        {
            AnimationPlayableEvaluationConstant constant;
            constant.valueConstant = set->animationSet->constant;
            constant.clipBindings = set->animationSet;
            constant.floatBindings = set->floatBindings;
            constant.floatBindingCount = set->floatBindingsSize;
            constant.defaultValues = e.withDefaults ? defaults : nullptr;
            // The clip's gravity curve sits at the set's first float index; -1 tells the pass that
            // no gravity value is bound.
            constant.gravityWeightIndex = e.gravityBound ? set->animationSet->first : -1;
            constant.isHuman = e.human;
            AvatarConstant* avatar = MakeAvatar(e.rig);
            constant.avatar = avatar;
            AnimationPlayableEvaluationOutput* output = CreateAnimationPlayableEvaluationOutput(constant, heap);
            ValueArrayMask* requested = CreateValueArrayMask(constant.valueConstant, heap);
            const int32_t gravity = set->animationSet->first;
            requested->m_FloatValues[gravity] = true;
            // 0.9 matches none of the expected weights (0.3, 0.25 and 1), so a leftover value
            // taken for this pass's own would fail the check. The mask is set as well, which makes
            // the slot look written.
            output->values->m_FloatValues[gravity] = 0.9f;
            output->mask->m_FloatValues[gravity] = true;

            PlayableGraph* graph = PlayableGraph::Create("Gravity");
            AnimationClipPlayable* playable = graph->CreatePlayable<AnimationClipPlayable>();
            playable->SetClip(clip);
            // Two calls are needed: the first leaves 0.25 as the previous time and the second
            // makes 0.5 the current one, which gives root motion a step to measure.
            playable->SetTime(0.25);
            playable->SetTime(0.5);
            BindAnimationPlayableTree(playable, constant, true);
            AnimationPlayableEvaluationInput input;
            input.rootMotionApplied = true;
            input.valuesRequested = e.requested;
            input.requestedMask = requested;
            playable->ProcessRootMotion(constant, input, *output);
            // An EXPECT rather than an ASSERT, so the clean-up below still runs when the step is
            // wrong.
            EXPECT_NEAR(0.5f, output->motion.GetDeltaPosition().x, 1e-5f) << "the step itself";
            const float weight = output->motion.positionYWeight;

            // The graph goes first, and the director's commands are processed, before the mask,
            // output and avatar that the pass worked with are freed. The weight was copied out
            // beforehand.
            PlayableGraph::Destroy(graph->GetHandle());
            GetDirectorManager().ProcessCommands();
            DestroyValueArrayMask(requested, heap);
            DestroyAnimationPlayableEvaluationOutput(output, heap);
            DestroyAvatarConstant(avatar, heap);
            return weight;
        }
        // No stored form carries a clip's weight: it is set in place.
        void SetClipWeight(float w)
        {
            // The change stays on the fixture's clip, so it also holds for later Weight calls in
            // the same test.
            const_cast<kinetra::clip::ClipMuscleConstant*>(clip->GetMuscleClip())->m_GravityWeight = w;
        }

        kinetra::memory::HeapAllocator heap{kMemAnimation};
        AnimationClip* clip = nullptr;
        AnimationSetBindings* set = nullptr;
        ValueArray* defaults = nullptr;
    };
}

TEST_F(ClipGravityWeightTest, TheStepTakesTheWrittenCurveThenFullGravityForUnrootedRigsThenTheClipsWeight)
{
    ASSERT_NE(nullptr, clip->GetMuscleClip());
    // Weight uses this index directly on the value and mask arrays, so -1 has to stop the test
    // here.
    ASSERT_GE(set->animationSet->first, 0) << "the gravity curve is bound";

    struct Case
    {
        const char* name;
        Evaluation evaluation;
        float clipWeight;  // below 0: as built
        float expected;
    };
    // The case with clip weight -1 must stay first, because it reads the weight the clip was built
    // with and the later cases overwrite it. In the earlier-pass case the curve is bound and
    // requested but there are no default values, so neither 0.3 nor the stale 0.9 counts and the
    // clip's 0.25 is the result.
    const Case cases[] = {
        {"a human with a built clip keeps full gravity", {true, Rig::kHumanBodyAndRootBone, false, false, true}, -1.0f,
            1.0f},
        {"a written curve wins, even for a human", {true, Rig::kHumanBodyAndRootBone, true, true, true}, 0.25f, 0.3f},
        {"a curve written by an earlier pass does not count", {false, Rig::kRootBone, true, true, false}, 0.25f, 0.25f},
        {"an unrequested curve does not count", {false, Rig::kNone, true, false, true}, 0.25f, 1.0f},
        {"no avatar: full gravity", {false, Rig::kNone, false, false, true}, 0.25f, 1.0f},
        {"a generic rig without a root bone: full gravity", {false, Rig::kNoRootBone, false, false, true}, 0.25f, 1.0f},
        {"not human but with a human body: full gravity", {false, Rig::kHumanBodyAndRootBone, false, false, true},
            0.25f, 1.0f},
        {"a generic rig with a root bone takes the clip's", {false, Rig::kRootBone, false, false, true}, 0.25f, 0.25f},
        {"a human takes the clip's", {true, Rig::kHumanBodyAndRootBone, false, false, true}, 0.25f, 0.25f},
    };
    for (const Case& c : cases)
    {
        if (c.clipWeight >= 0.0f)
            SetClipWeight(c.clipWeight);
        EXPECT_NEAR(c.expected, Weight(c.evaluation), 1e-6f) << c.name;
    }
}
