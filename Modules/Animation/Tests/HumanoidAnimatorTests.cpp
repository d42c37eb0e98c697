// Humanoid animators: an avatar built from a human description over a small skeleton plays clips of
// muscle curves retargeted onto its own bones; "OnAnimatorIK" scripts move goals and "OnStateIK" reaches
// the state's behaviours; a humanoid clip's root motion moves the figure.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Managed/LudexEngine.AnimationModule/AnimationModule.h"
#include "Modules/Animation/Avatar.h"
#include "Modules/Animation/Tests/AnimatorTestSupport.h"
#include "Modules/Animation/kinetra/HumanConstant.h"
#include "Modules/Animation/kinetra/MuscleCurveNames.h"
#include "Modules/Animation/kinetra/XformMath.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"

namespace HumanoidScripts
{
    using LudexEngine::Animator;
    using LudexEngine::AnimatorStateInfo;

    // Calls the test's reach from the animator's IK pass.
    struct HandReacher : LudexEngine::MonoBehaviour
    {
        static inline std::function<void()> s_Reach;
        static inline std::vector<int32_t> s_Layers;
        void OnAnimatorIK(int32_t layer)
        {
            s_Layers.push_back(layer);
            if (s_Reach)
                s_Reach();
        }
    };

    struct IKRecorder : LudexEngine::StateMachineBehaviour
    {
        static inline std::vector<std::string> s_Calls;
        void OnStateIK(Animator*, AnimatorStateInfo info, int32_t layer)
        {
            s_Calls.push_back(std::to_string(info.m_FullPath) + ":" + std::to_string(layer));
        }
    };
}

OSTREL_NAMESPACE(HumanoidScripts, "HumanoidAnimatorTests.dll")

// clang-format off
OSTREL_CLASS(HumanoidScripts::HandReacher, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(OnAnimatorIK)
}
OSTREL_CLASS(HumanoidScripts::IKRecorder, LudexEngine::StateMachineBehaviour)
{
    OSTREL_METHODS(OnStateIK)
}
// clang-format on

namespace
{
    using namespace animator_test;
    using namespace kinetra;
    using kinetra::human::HumanConstant;

    const char* const kHumanoidTestAssembly = "HumanoidAnimatorTests.dll";

    // The fifteen required bones of a T-pose facing +z, its left at -x; local positions before scaling.
    struct BoneRow
    {
        int32_t bone;
        int32_t parent;  // -1: the figure's root
        Vector3f local;
    };
    const BoneRow kBones[] = {
        {human::kHips, -1, {0, 1, 0}},
        {human::kLeftUpperLeg, human::kHips, {-0.1f, 0, 0}},
        {human::kLeftLowerLeg, human::kLeftUpperLeg, {0, -0.45f, 0.01f}},
        {human::kLeftFoot, human::kLeftLowerLeg, {0, -0.45f, 0}},
        {human::kRightUpperLeg, human::kHips, {0.1f, 0, 0}},
        {human::kRightLowerLeg, human::kRightUpperLeg, {0, -0.45f, 0.01f}},
        {human::kRightFoot, human::kRightLowerLeg, {0, -0.45f, 0}},
        {human::kSpine, human::kHips, {0, 0.1f, 0}},
        {human::kHead, human::kSpine, {0, 0.5f, 0}},
        {human::kLeftUpperArm, human::kSpine, {-0.2f, 0.35f, 0}},
        {human::kLeftLowerArm, human::kLeftUpperArm, {-0.28f, 0, -0.01f}},
        {human::kLeftHand, human::kLeftLowerArm, {-0.26f, 0, 0}},
        {human::kRightUpperArm, human::kSpine, {0.2f, 0.35f, 0}},
        {human::kRightLowerArm, human::kRightUpperArm, {0.28f, 0, -0.01f}},
        {human::kRightHand, human::kRightLowerArm, {0.26f, 0, 0}},
    };

    struct Figure
    {
        GameObject* object = nullptr;
        Transform* root = nullptr;
        Transform* bones[human::kHumanBoneCount] = {};
        Avatar* avatar = nullptr;
        Animator* animator = nullptr;
    };

    struct MusclePose
    {
        const char* muscle;
        float value;
        int32_t bone;
    };

    // The local rotation of a bone driven by one muscle, the others at 0: the muscle's angle through the
    // bone's limits, the half angle's tangent on its axis, then the bone's pre and post rotations.
    float4 ExpectedRotation(const HumanConstant& humanConstant, const MusclePose& pose)
    {
        const int32_t node = humanConstant.m_BoneNodeIndex[pose.bone];
        const skeleton::BoneAxes& axes = human::NodeBoneAxes(humanConstant, node);
        EXPECT_NE(3, axes.m_AxesKind) << "swing-twist axes";
        int32_t component = -1;
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            const char* name = MuscleName(human::HumanBoneMuscle(pose.bone, axis));
            if (name != nullptr && std::string(name) == pose.muscle)
                component = 2 - axis;
        }
        EXPECT_NE(-1, component) << pose.muscle;
        const float lo = component == 0 ? axes.m_LimitMin.x : component == 1 ? axes.m_LimitMin.y : axes.m_LimitMin.z;
        const float hi = component == 0 ? axes.m_LimitMax.x : component == 1 ? axes.m_LimitMax.y : axes.m_LimitMax.z;
        const float sign = component == 0 ? axes.m_AxisSign.x : component == 1 ? axes.m_AxisSign.y : axes.m_AxisSign.z;
        const float m = pose.value;
        const float angle = m < 0 ? (lo < 0 ? -lo * m : lo > 0 ? m : 0) : (hi > 0 ? hi * m : hi < 0 ? m : 0);
        float t = std::tan(angle * 0.5f);
        if (std::signbit(sign))
            t = -t;
        float4 swing = Float4(component == 0 ? t : 0, component == 1 ? t : 0, component == 2 ? t : 0, 1);
        swing = math::Normalize(swing);
        return math::Normalize(
            math::QuatProduct(math::QuatProduct(axes.m_PreRotation, swing), math::Conjugate(axes.m_PostRotation)));
    }

    float QuatDistance(const float4& a, const Quaternionf& b)
    {
        const float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
        return 1.0f - std::fmin(1.0f, dot);
    }

    class HumanoidAnimatorTest : public AnimatorFixture
    {
    protected:
        void SetUp() override
        {
            AnimatorFixture::SetUp();
            m_Mono = StartScriptAssemblies(kHumanoidTestAssembly);
            HumanoidScripts::HandReacher::s_Reach = nullptr;
            HumanoidScripts::HandReacher::s_Layers.clear();
            HumanoidScripts::IKRecorder::s_Calls.clear();
        }
        void TearDown() override
        {
            HumanoidScripts::HandReacher::s_Reach = nullptr;
            AnimatorFixture::TearDown();
            Object::DestroyObject(m_Mono);
        }

        // The bones are named by `prefix` and the bone's own name, so two figures map different
        // transform names through their descriptions; `scale` sizes every bone.
        Figure MakeFigure(const char* name, const char* prefix, float scale, RuntimeAnimatorController* controller)
        {
            Figure figure;
            figure.object = &CreateGameObject(name, "Transform", nullptr, nullptr);
            objects.push_back(figure.object->GetInstanceID());
            figure.root = figure.object->QueryComponent<Transform>();
            HumanDescription description;
            // The set-up pose: the root first, then every bone with its parent's name.
            SkeletonBone rootBone;
            rootBone.m_Name = name;
            description.m_SkeletonBones.push_back(rootBone);
            for (const BoneRow& row : kBones)
            {
                const std::string boneName = std::string(prefix) + HumanTrait::GetBoneName(row.bone);
                GameObject& bone = CreateGameObject(boneName.c_str(), "Transform", nullptr, nullptr);
                Transform* transform = bone.QueryComponent<Transform>();
                transform->SetParent(row.parent == -1 ? figure.root : figure.bones[row.parent], false);
                transform->SetLocalPosition(row.local * scale);
                figure.bones[row.bone] = transform;
                HumanBone humanBone;
                humanBone.m_HumanBoneName = HumanTrait::GetBoneName(row.bone);
                humanBone.m_TransformName = boneName.c_str();
                description.m_HumanBones.push_back(humanBone);
                SkeletonBone skeletonBone;
                skeletonBone.m_Name = boneName.c_str();
                skeletonBone.m_ParentName = row.parent == -1 ? name : transform->GetParent()->GetName();
                skeletonBone.m_Position = row.local * scale;
                description.m_SkeletonBones.push_back(skeletonBone);
            }
            figure.avatar = Physics2DTests::Produce<Avatar>();
            objects.push_back(figure.avatar->GetInstanceID());
            EXPECT_TRUE(figure.avatar->Build(*figure.object, description, true));
            figure.animator = static_cast<Animator*>(AddComponent(*figure.object, TypeOf<Animator>()));
            figure.animator->SetAvatar(figure.avatar);
            if (controller != nullptr)
                figure.animator->SetRuntimeAnimatorController(controller);
            return figure;
        }

        // One state playing the last clip made; the clips have no foot goals to pin the feet to.
        AnimatorController& MakeOneStateController()
        {
            cb::ControllerSource source;
            cb::StateMachine machine;
            machine.states = {OneClipState("Pose", uint32_t(clips.size() - 1))};
            machine.states[0].ikOnFeet = false;
            source.stateMachines = {machine};
            source.layers = {cb::Layer{}};
            return MakeController(source);
        }

        AnimationClip& MakeMuscleClip(const std::vector<MusclePose>& pose)
        {
            AnimationClip& clip = MakeClip();
            for (const MusclePose& p : pose)
                clip.AddFloatCurve(Line(p.value, p.value), "", TypeOf<Animator>(), p.muscle);
            clip.EnsureCompiled();
            return clip;
        }

        MonoScript& MakeScript(const char* className)
        {
            MonoScript* script = CreateMonoScriptForClass(
                Scripting::FindClassInAssembly(kHumanoidTestAssembly, "HumanoidScripts", className));
            objects.push_back(script->GetInstanceID());
            return *script;
        }

        static LudexEngine::Animator* Managed(Animator& animator)
        {
            return reinterpret_cast<LudexEngine::Animator*>(Scripting::GetManagedWrapper(&animator));
        }

        MonoManager* m_Mono = nullptr;
    };
}

TEST_F(HumanoidAnimatorTest, AMuscleClipIsRetargetedOntoEachSkeletonByItsOwnAxes)
{
    const std::vector<MusclePose> pose = {{"Spine Front-Back", 0.5f, human::kSpine},
        {"Left Arm Down-Up", -0.4f, human::kLeftUpperArm}, {"Right Forearm Stretch", 0.7f, human::kRightLowerArm},
        {"Left Upper Leg Front-Back", 0.3f, human::kLeftUpperLeg}, {"Head Nod Down-Up", -0.6f, human::kHead}};
    MakeMuscleClip(pose);
    AnimatorController& controller = MakeOneStateController();
    // The same clip on a figure of the default proportions and on a larger one with other bone names.
    const Figure figures[] = {MakeFigure("Small", "", 1.0f, &controller),
        MakeFigure("Tall", "mixamo_", 1.4f, &controller)};
    Frame();
    for (const Figure& figure : figures)
    {
        ASSERT_TRUE(figure.animator->IsHuman()) << figure.object->GetName();
        const HumanConstant& humanConstant = *figure.animator->GetAvatarConstant()->m_AvatarHuman;
        EXPECT_NEAR(figure.object == figures[0].object ? 1.0f : 1.4f,
            humanConstant.m_HumanScale / figures[0].animator->GetHumanScale(), 1e-3f);
        for (const MusclePose& p : pose)
        {
            const float4 expected = ExpectedRotation(humanConstant, p);
            EXPECT_LT(QuatDistance(expected, figure.bones[p.bone]->GetLocalRotation()), 1e-5f)
                << figure.object->GetName() << " " << p.muscle;
        }
        // A bone no curve drives keeps its reference rotation.
        const MusclePose rest = {"Left Forearm Stretch", 0.0f, human::kLeftLowerArm};
        EXPECT_LT(
            QuatDistance(ExpectedRotation(humanConstant, rest), figure.bones[human::kLeftLowerArm]->GetLocalRotation()),
            1e-5f);
        EXPECT_EQ(figure.animator->GetBoneTransform(human::kHead), figure.bones[human::kHead]);
    }
    // The bent spine differs from the reference, so the check above is not the identity.
    EXPECT_GT(QuatDistance(Float4(0, 0, 0, 1), figures[0].bones[human::kSpine]->GetLocalRotation()), 1e-3f);
}

TEST_F(HumanoidAnimatorTest, OnAnimatorIKMovesTheHandToItsGoalAndOnStateIKReachesTheBehaviour)
{
    MakeMuscleClip({{"Spine Front-Back", 0.0f, human::kSpine}});
    AnimatorController& controller = MakeOneStateController();
    auto* behaviour = Physics2DTests::Produce<MonoBehaviour>();
    objects.push_back(behaviour->GetInstanceID());
    behaviour->SetScript(&MakeScript("IKRecorder"));
    behaviour->AwakeFromLoad(0);
    controller.GetStateMachineBehaviours().push_back(PPtr<MonoBehaviour>(behaviour));
    StateMachineBehaviourVectorDescription& description = controller.GetStateMachineBehaviourVectorDescription();
    StateKey key;
    key.m_StateID = uint32_t(Hash("Base Layer.Pose"));
    StateRange range;
    range.m_Count = 1;
    description.m_StateMachineBehaviourRanges.pairs = {{key, range}};
    description.m_StateMachineBehaviourIndices = {0};

    Figure figure = MakeFigure("Reacher", "", 1.0f, &controller);
    auto* reacher = static_cast<MonoBehaviour*>(AddComponent(*figure.object, TypeOf<MonoBehaviour>()));
    reacher->SetScript(&MakeScript("HandReacher"));
    Frame();
    const Vector3f rest = figure.bones[human::kLeftHand]->GetPosition();
    // Within the arm's reach of the shoulder, away from where the clip holds the hand.
    const Vector3f target = figure.bones[human::kLeftUpperArm]->GetPosition() + Vector3f(-0.15f, -0.2f, 0.25f);
    ASSERT_GT(Magnitude(target - rest), 0.1f);
    // The script sets the goal through the managed animator.
    LudexEngine::Animator* animator = Managed(*figure.animator);
    ASSERT_NE(nullptr, animator);
    Vector3f seen(0, 0, 0);
    HumanoidScripts::HandReacher::s_Reach = [animator, target, &seen] {
        animator->SetIKPosition(LudexEngine::AvatarIKGoal::LeftHand,
            LudexEngine::Vector3{target.x, target.y, target.z});
        animator->SetIKPositionWeight(LudexEngine::AvatarIKGoal::LeftHand, 1.0f);
        // Out of range: ignored.
        animator->SetIKPositionWeight(LudexEngine::AvatarIKGoal(7), 1.0f);
        const LudexEngine::Vector3 p = animator->GetIKPosition(LudexEngine::AvatarIKGoal::LeftHand);
        seen = Vector3f(p.x, p.y, p.z);
    };
    Frame();
    EXPECT_EQ(target, seen);
    EXPECT_LT(Magnitude(figure.bones[human::kLeftHand]->GetPosition() - target), 2e-3f);
    EXPECT_EQ(std::vector<int32_t>({0, 0}), HumanoidScripts::HandReacher::s_Layers) << "one IK pass a frame";
    ASSERT_FALSE(HumanoidScripts::IKRecorder::s_Calls.empty());
    EXPECT_EQ(std::to_string(Hash("Base Layer.Pose")) + ":0", HumanoidScripts::IKRecorder::s_Calls.back());

    // Weights do not outlive the pass: without the script the hand returns to the clip's pose.
    HumanoidScripts::HandReacher::s_Reach = nullptr;
    Frame();
    EXPECT_LT(Magnitude(figure.bones[human::kLeftHand]->GetPosition() - rest), 1e-4f);

    // A look-at turns the head's look direction (the bone frame's -y) onto a point beside the figure; the overall
    // weight scales the head's share.
    const HumanConstant& humanConstant = *figure.animator->GetAvatarConstant()->m_AvatarHuman;
    const float4 post = human::NodeBoneAxes(humanConstant, humanConstant.m_BoneNodeIndex[human::kHead]).m_PostRotation;
    Transform& head = *figure.bones[human::kHead];
    const auto lookDirection = [&head, post] {
        const Quaternionf q = head.GetRotation();
        const float3 d = math::Rotate(math::Normalize(math::QuatProduct(Float4(q.x, q.y, q.z, q.w), post)),
            Float3(0, -1, 0));
        return Normalize(Vector3f(d.x, d.y, d.z));
    };
    const Vector3f eye = head.GetPosition();
    const Vector3f point = eye + 2.0f * Normalize(lookDirection() + Vector3f(0.6f, 0.3f, 0.0f));
    const Vector3f toPoint = Normalize(point - eye);
    ASSERT_LT(Dot(lookDirection(), toPoint), 0.95f);
    const Vector3f before = lookDirection();
    for (const float weight : {0.0f, 1.0f})
    {
        HumanoidScripts::HandReacher::s_Reach = [animator, point, weight] {
            animator->SetLookAtPosition(LudexEngine::Vector3{point.x, point.y, point.z});
            animator->SetLookAtWeight(weight, 0.0f, 1.0f, 0.0f, 0.0f);
        };
        Frame();
        if (weight == 0.0f)
            EXPECT_GT(Dot(lookDirection(), before), 0.99999f) << "no weight, no turn";
        else
            EXPECT_GT(Dot(lookDirection(), toPoint), 0.9999f);
    }
}

TEST_F(HumanoidAnimatorTest, AHumanoidClipsRootMotionMovesTheFigureByTheHumanScale)
{
    // The body walks 1 along z over the clip's second, in units of the human scale.
    AnimationClip& walk = MakeClip();
    walk.AddFloatCurve(Line(0, 1), "", TypeOf<Animator>(), "RootT.z");
    walk.AddFloatCurve(Line(1, 1), "", TypeOf<Animator>(), "RootT.y");
    walk.AddFloatCurve(Line(1, 1), "", TypeOf<Animator>(), "RootQ.w");
    walk.EnsureCompiled();
    AnimatorController& controller = MakeOneStateController();
    Figure figure = MakeFigure("Walker", "", 1.0f, &controller);
    figure.animator->SetApplyRootMotion(true);
    Frame();
    const float h = figure.animator->GetHumanScale();
    const float start = figure.root->GetPosition().z;
    const float hipsAbove = figure.bones[human::kHips]->GetPosition().z - start;
    Frame();
    Frame();
    // The body moves with the figure, not twice: it stands relative to the clip's motion.
    EXPECT_NEAR(hipsAbove, figure.bones[human::kHips]->GetPosition().z - figure.root->GetPosition().z, 1e-3f);
    EXPECT_NEAR(0.2f * h, figure.root->GetPosition().z - start, 1e-3f);
    EXPECT_NEAR(0.1f * h, figure.animator->GetRootMotion().deltaPosition.z, 1e-4f);
    EXPECT_GT(h, 1.0f) << "the figure's height, not 1";
    // The body 1 high puts its centre of mass at the human scale, the hips near their set-up height.
    EXPECT_NEAR(1.0f, figure.bones[human::kHips]->GetPosition().y, 0.05f);
}

TEST_F(HumanoidAnimatorTest, AnOptimizedHumanoidPosesItsSkeletonLikeTheFullHierarchy)
{
    MakeMuscleClip({{"Spine Front-Back", 0.5f, human::kSpine}, {"Left Arm Down-Up", -0.4f, human::kLeftUpperArm}});
    AnimatorController& controller = MakeOneStateController();
    Figure full = MakeFigure("Full", "", 1.0f, &controller);
    // The optimized rig has no bones, only the transforms it exposes: namesakes of nodes right under its root.
    GameObject& rig = CreateGameObject("Optimized", "Transform", nullptr, nullptr);
    objects.push_back(rig.GetInstanceID());
    Transform* root = rig.QueryComponent<Transform>();
    const int32_t exposedBones[] = {human::kHips, human::kLeftHand};
    std::vector<Transform*> exposed;
    for (int32_t bone : exposedBones)
    {
        exposed.push_back(
            CreateGameObject(HumanTrait::GetBoneName(bone), "Transform", nullptr, nullptr).QueryComponent<Transform>());
        exposed.back()->SetParent(root, false);
    }
    GameObject& other = CreateGameObject("NotANode", "Transform", nullptr, nullptr);
    other.QueryComponent<Transform>()->SetParent(root, false);
    auto* optimized = static_cast<Animator*>(AddComponent(rig, TypeOf<Animator>()));
    optimized->SetAvatar(full.avatar);
    optimized->SetHasTransformHierarchy(false);
    optimized->SetRuntimeAnimatorController(&controller);
    Frame();

    const kinetra::skeleton::SkeletonPose* pose = optimized->GetWrittenSkeletonPose();
    ASSERT_NE(nullptr, pose);
    const kinetra::animation::AvatarConstant& avatar = *optimized->GetAvatarConstant();
    for (int32_t bone : {human::kHips, human::kSpine, human::kLeftUpperArm, human::kLeftHand})
    {
        const int32_t node = avatar.m_HumanNodeToAvatarNode[size_t(avatar.m_AvatarHuman->m_BoneNodeIndex[bone])];
        const Vector3f p = full.bones[bone]->GetPosition();
        const kinetra::float3& q = pose->m_NodeX[size_t(node)].t;
        EXPECT_LT(Magnitude(p - Vector3f(q.x, q.y, q.z)), 1e-4f) << HumanTrait::GetBoneName(bone);
    }
    // The exposed transforms stand where the full hierarchy's bones do; the others keep their places.
    for (size_t i = 0; i < exposed.size(); ++i)
    {
        const Transform& bone = *full.bones[exposedBones[i]];
        EXPECT_LT(Magnitude(bone.GetPosition() - exposed[i]->GetPosition()), 1e-4f) << exposed[i]->GetName();
        const Quaternionf r = bone.GetRotation();
        EXPECT_LT(QuatDistance(Float4(r.x, r.y, r.z, r.w), exposed[i]->GetRotation()), 1e-5f) << exposed[i]->GetName();
    }
    EXPECT_GT(Magnitude(exposed[1]->GetPosition()), 0.3f) << "moved from where it was made";
    EXPECT_EQ(Vector3f(0, 0, 0), other.QueryComponent<Transform>()->GetLocalPosition());
}

TEST_F(HumanoidAnimatorTest, TargetMatchingBringsTheFootToTheTargetAtTheTargetTime)
{
    // The figure walks 1 along z over the clip's second, its body 1 high and its left foot goal (relative to
    // the body) a little ahead and below; the state pins the feet to their goals. A foot goal stands a
    // foot's length ahead of the ankle along the goal's x, so the goal curve puts the ankle beside the hips.
    Figure probe = MakeFigure("Probe", "", 1.0f, nullptr);
    const HumanConstant& humanConstant = *probe.avatar->GetAvatarConstant()->m_AvatarHuman;
    const float h = humanConstant.m_HumanScale;
    const float footLength =
        human::NodeBoneAxes(humanConstant, humanConstant.m_BoneNodeIndex[human::kLeftFoot]).m_BoneLength;
    AnimationClip& walk = MakeClip();
    walk.AddFloatCurve(Line(0, 1), "", TypeOf<Animator>(), "RootT.z");
    walk.AddFloatCurve(Line(1, 1), "", TypeOf<Animator>(), "RootT.y");
    walk.AddFloatCurve(Line(1, 1), "", TypeOf<Animator>(), "RootQ.w");
    const float goalX = (footLength - 0.1f) / h;
    walk.AddFloatCurve(Line(goalX, goalX), "", TypeOf<Animator>(), "LeftFootT.x");
    walk.AddFloatCurve(Line(-0.65f, -0.65f), "", TypeOf<Animator>(), "LeftFootT.y");
    walk.AddFloatCurve(Line(0.1f, 0.1f), "", TypeOf<Animator>(), "LeftFootT.z");
    walk.AddFloatCurve(Line(1, 1), "", TypeOf<Animator>(), "LeftFootQ.w");
    walk.EnsureCompiled();
    cb::ControllerSource source;
    cb::StateMachine machine;
    const uint32_t clip = uint32_t(clips.size() - 1);
    machine.states = {OneClipState("Walk", clip), OneClipState("Other", clip)};
    source.stateMachines = {machine};
    source.layers = {cb::Layer{}};
    AnimatorController& controller = MakeController(source);
    Figure free = MakeFigure("Free", "", 1.0f, &controller);
    Figure matched = MakeFigure("Matched", "", 1.0f, &controller);
    for (Figure* f : {&free, &matched})
        f->animator->SetApplyRootMotion(true);
    Frame();

    // Unmatched, the ankle would stand at (-0.1, 0.35 h, 0.7 h) at time 0.6.
    const Vector3f target(0.2f, 0.4f, 1.2f);
    // A script asks for the match.
    LudexEngine::Animator* script = Managed(*matched.animator);
    ASSERT_NE(nullptr, script);
    LudexEngine::MatchTargetWeightMask all{};
    all._ctor(LudexEngine::Vector3{1, 1, 1}, 0.0f);
    script->MatchTarget(LudexEngine::Vector3{target.x, target.y, target.z}, LudexEngine::Quaternion{0, 0, 0, 1},
        LudexEngine::AvatarTarget::LeftFoot, all, 0.2f, 0.6f);
    EXPECT_TRUE(script->get_isMatchingTarget());
    for (int i = 0; i < 5; ++i)
        Frame();
    const Vector3f ankle = target - Vector3f(footLength, 0, 0);
    EXPECT_LT(Magnitude(matched.bones[human::kLeftFoot]->GetPosition() - ankle), 2e-3f);
    EXPECT_GT(Magnitude(free.bones[human::kLeftFoot]->GetPosition() - ankle), 0.2f);
    EXPECT_FALSE(script->get_isMatchingTarget()) << "the match ends at its target time";
    // The figure walks on from where the match left it.
    const Vector3f left = matched.root->GetPosition();
    Frame();
    EXPECT_NEAR(0.1f * h, matched.root->GetPosition().z - left.z, 1e-3f);

    // A state change stops a match before its target time.
    matched.animator->MatchTarget(target, Quaternionf::identity, Animator::kTargetLeftFoot, Vector3f(1, 1, 1), 0.0f,
        0.0f, 0.95f);
    matched.animator->Play(int32_t(Hash("Other")), 0, 0.0f);
    Frame();
    EXPECT_FALSE(matched.animator->IsMatchingTarget());
    const Vector3f before = matched.root->GetPosition();
    Frame();
    EXPECT_NEAR(0.1f * h, matched.root->GetPosition().z - before.z, 1e-3f) << "no correction after the stop";
}

TEST_F(HumanoidAnimatorTest, RootMotionGivesThePivotBetweenTheFeetAndTheBody)
{
    // The body 1 high walks along z, the feet beside it a little ahead, moving with it: the pivot between the
    // feet stays planted with no correction, half-way between them.
    AnimationClip& walk = MakeClip();
    walk.AddFloatCurve(Line(0, 1), "", TypeOf<Animator>(), "RootT.z");
    walk.AddFloatCurve(Line(1, 1), "", TypeOf<Animator>(), "RootT.y");
    walk.AddFloatCurve(Line(1, 1), "", TypeOf<Animator>(), "RootQ.w");
    for (const char* foot : {"LeftFoot", "RightFoot"})
    {
        const float x = std::string(foot) == "LeftFoot" ? -0.1f : 0.1f;
        walk.AddFloatCurve(Line(x, x), "", TypeOf<Animator>(), (std::string(foot) + "T.x").c_str());
        walk.AddFloatCurve(Line(-0.65f, -0.65f), "", TypeOf<Animator>(), (std::string(foot) + "T.y").c_str());
        walk.AddFloatCurve(Line(0.2f, 0.2f), "", TypeOf<Animator>(), (std::string(foot) + "T.z").c_str());
        walk.AddFloatCurve(Line(1, 1), "", TypeOf<Animator>(), (std::string(foot) + "Q.w").c_str());
    }
    walk.EnsureCompiled();
    AnimatorController& controller = MakeOneStateController();
    Figure figure = MakeFigure("Walker", "", 1.0f, &controller);
    figure.animator->SetApplyRootMotion(true);
    Frame();
    Frame();
    const float h = figure.animator->GetHumanScale();
    const Vector3f start = figure.root->GetPosition();
    Frame();
    const Vector3f root = figure.root->GetPosition();
    const Animator::RootMotion& motion = figure.animator->GetRootMotion();
    EXPECT_NEAR(0.1f * h, root.z - start.z, 1e-3f) << "feet moving with the body need no correction";
    EXPECT_LT(Magnitude(motion.pivotPosition - (root + Vector3f(0, 0.35f, 0.2f) * h)), 1e-3f);
    EXPECT_LT(Magnitude(motion.bodyPosition - (root + Vector3f(0, 1, 0) * h)), 1e-3f);
    EXPECT_LT(1.0f - std::fabs(Dot(motion.bodyRotation, Quaternionf::identity)), 1e-5f);
}

TEST_F(HumanoidAnimatorTest, AGenericRootBoneStandsRelativeToTheMotionTheAnimatorTakes)
{
    // The clip moves the root bone 1 along z over its second, 1 high, and carries that motion as root curves.
    GameObject& mover = CreateGameObject("Mover", "Transform", nullptr, nullptr);
    objects.push_back(mover.GetInstanceID());
    Transform* root = mover.QueryComponent<Transform>();
    Transform* bone = CreateGameObject("Bone", "Transform", nullptr, nullptr).QueryComponent<Transform>();
    bone->SetParent(root, false);
    bone->SetLocalPosition(Vector3f(0, 1, 0));
    AnimationClip& walk = MakeClip();
    walk.AddPositionCurve(VectorLine(Vector3f(0, 1, 0), Vector3f(0, 1, 1)), "Bone");
    walk.AddFloatCurve(Line(0, 1), "", TypeOf<Animator>(), "RootT.z");
    walk.AddFloatCurve(Line(1, 1), "", TypeOf<Animator>(), "RootT.y");
    walk.AddFloatCurve(Line(1, 1), "", TypeOf<Animator>(), "RootQ.w");
    walk.EnsureCompiled();
    AnimatorController& controller = MakeOneStateController();
    HumanDescription description;
    description.m_RootMotionTransformName = "Bone";
    Avatar* avatar = Physics2DTests::Produce<Avatar>();
    objects.push_back(avatar->GetInstanceID());
    ASSERT_TRUE(avatar->Build(mover, description, false));
    auto* animator = static_cast<Animator*>(AddComponent(mover, TypeOf<Animator>()));
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(&controller);
    animator->SetApplyRootMotion(true);
    Frame();
    Frame();
    // The animator walks; the bone keeps its height above it instead of walking a second time.
    EXPECT_NEAR(0.2f, root->GetPosition().z, 1e-3f);
    EXPECT_LT(Magnitude(bone->GetLocalPosition() - Vector3f(0, 1, 0)), 1e-3f);
    animator->SetApplyRootMotion(false);
    Frame();
    EXPECT_NEAR(0.3f, bone->GetLocalPosition().z, 1e-3f) << "without root motion the bone walks";
}
