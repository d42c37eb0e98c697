// Binding a clip binding set to a hierarchy: root indices, transform targets, generic curves on
// components, the dropping of trailing constant transform curves, default values, and curves
// emptied when their target is destroyed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Modules/Animation/AnimatorCurveBindings.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/Tests/KinetraTestSupport.h"
#include "Modules/Animation/kinetra/MuscleCurveNames.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

using namespace animator;
using namespace kinetra;
using kinetra_test::RecordingAllocator;

namespace
{
    uint32_t CurvePathHash(const char* path)
    {
        return ComputeCRC32(path, std::strlen(path));
    }

    // root ─ body (Rigidbody2D) ─ arm; values: mass, interpolation, then the four transform values.
    class AnimatorCurveBindingsTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        // The caches are started first because CreateGenericBinding below goes through one of
        // them. The scene's pose and `constants` are kept equal, so that trimming against the
        // unchanged scene finds a match.
        void SetUp() override
        {
            InitializeGenericAnimationBindingCache();
            kinetra::InitializeMuscleCurveNames();
            root = CreateGameObject("root", "Transform", nullptr).QueryComponent<Transform>();
            bodyObject = &CreateGameObject("body", "Transform", "Rigidbody2D", nullptr);
            body = bodyObject->QueryComponent<Transform>();
            body->SetParent(root);
            arm = CreateGameObject("arm", "Transform", nullptr).QueryComponent<Transform>();
            arm->SetParent(body);
            arm->SetLocalPosition(Vector3f(0, 1, 0));
            // A quarter turn about y: the half angle is 45 degrees, whose sine and cosine are both
            // sqrt(0.5). It equals the Euler value (0, 90, 0) in `constants`.
            body->SetLocalRotation(Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)));
            bodyType = TypeManager::Get().ClassNameToType("Rigidbody2D", false);

            GetGenericAnimationBindingCache()->CreateGenericBinding("body", bodyType, 0, "m_Mass", false, floats[0]);
            GetGenericAnimationBindingCache()->CreateGenericBinding("body", bodyType, 0, "m_Interpolate", false,
                ints[0]);
            transforms[0] = TransformBinding{0, kBindPosition};
            transforms[1] = TransformBinding{CurvePathHash("body/arm"), kBindRotation};
            transforms[2] = TransformBinding{CurvePathHash("body/arm"), kBindPosition};
            transforms[3] = TransformBinding{CurvePathHash("body"), kBindEulerRotation};

            const uint32_t types[] = {kFloatType, kIntType, kPositionType, kQuaternionType, kPositionType,
                kQuaternionType};
            animationSet = clip::CreateAnimationSetBindings(0, heap);
            animationSet->constant = CreateValueArrayConstant(kLastType, 6, heap);
            // Counts the slots given out per value type, so each value learns its index within the
            // array of its kind. The types above yield float 0, int 0, position 0, quaternion 0,
            // position 1, quaternion 1: the arm's position is m_PositionValues[1] and the body's
            // rotation m_QuaternionValues[1].
            uint32_t perKind[16] = {};
            for (uint32_t i = 0; i < 6; ++i)
                animationSet->constant->m_ValueArray[i] = ValueConstant{i, types[i], perKind[types[i]]++};
            avatar = animation::CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, IdentityXform(),
                heap);

            set.floatBindingCount = 1;
            set.floatBindings = floats;
            set.intBindingCount = 1;
            set.intBindings = ints;
            // Bindings 0 and 1 are animated, 2 and 3 are constant. Constant ones have to come last
            // and take three floats each from `constants`, in binding order: 0 to 2 for the arm's
            // position, 3 to 5 for the body's angles.
            set.firstConstantTransformBinding = 2;
            set.transformBindingCount = 4;
            // `set` refers to the fixture's arrays, which is why a test can change `constants` or
            // `transforms` and have the next bindings it creates see the change.
            set.transformBindings = transforms;
            set.constantTransformValues = constants;
            set.animationSet = animationSet;
        }
        void TearDown() override
        {
            animation::DestroyAvatarConstant(avatar, heap);
            clip::DestroyAnimationSetBindings(animationSet, heap);
            // Checked once the fixture's own avatar and binding set are gone, so a block still
            // live here was left by a test, for example bindings it did not destroy.
            EXPECT_TRUE(heap.live.empty());
            DestroyObjectHighLevel(&root->GetGameObject());
            CleanupGenericAnimationBindingCache();
            kinetra::CleanupMuscleCurveNames();
        }
        RecordingAllocator heap;
        Transform* root = nullptr;
        GameObject* bodyObject = nullptr;
        Transform* body = nullptr;
        Transform* arm = nullptr;
        const ClassDescriptor* bodyType = nullptr;
        GenericBinding floats[1];
        GenericBinding ints[1];
        TransformBinding transforms[4];
        // The arm's position, then the body's Euler rotation in degrees.
        float constants[6] = {0, 1, 0, 0, 90, 0};
        clip::AnimationSetBindings* animationSet = nullptr;
        animation::AvatarConstant* avatar = nullptr;
        ClipBindingSet set;
    };
}

TEST_F(AnimatorCurveBindingsTest, BindsTargetsRootIndicesAndDefaults)
{
    ASSERT_NE(bodyType, nullptr);
    BoundCurve mass;
    // Binds the mass curve a second time, apart from the bindings under test, to put 3.5 into the
    // component. This has to happen before CreateAnimatorBindings, which takes the default from
    // the scene at that moment.
    ASSERT_NE(GetGenericAnimationBindingCache()->BindGeneric(floats[0], *body, mass), nullptr);
    SetBoundCurveFloatValue(mass, 3.5f);

    animator::AnimatorBindings* bindings = CreateAnimatorBindings(set, *root, *avatar, false, heap);
    EXPECT_FALSE(bindings->trimmed);
    ASSERT_EQ(bindings->transformCurveCount, 4u);
    Object* const targets[] = {root, arm, arm, body};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(bindings->transformCurves[i].targetObject, targets[i]) << i;
        EXPECT_EQ(uint32_t(bindings->transformCurves[i].bindType), transforms[i].kind) << i;
    }
    // The root indices point into the transform curves, with -1 for none: only transforms[0]
    // targets the root, and it is a position.
    EXPECT_EQ(bindings->rootPositionIndex, 0);
    EXPECT_EQ(bindings->rootRotationIndex, -1);
    EXPECT_EQ(bindings->rootScaleIndex, -1);
    EXPECT_EQ(bindings->floatCurves[0].targetObject, bodyObject->QueryComponentByType(bodyType));
    EXPECT_NE(bindings->intCurves[0].bindType, 0);

    const ValueArray& defaults = *bindings->defaultValues->values;
    EXPECT_EQ(defaults.m_FloatValues[0], 3.5f);
    // Slot 1 in both checks, because position 0 belongs to the root and quaternion 0 to the arm's
    // rotation.
    EXPECT_EQ(defaults.m_PositionValues[1].y, 1.0f);
    EXPECT_FLOAT_EQ(defaults.m_QuaternionValues[1].y, std::sqrt(0.5f));

    // Destroying the component empties its curves; the transform curves stay.
    DestroyObjectHighLevel(bodyObject->QueryComponentByType(bodyType));
    // Both generic curves target the destroyed component, so each must be emptied, or a later
    // write would go through a dead pointer.
    EXPECT_EQ(bindings->floatCurves[0].targetObject, nullptr);
    EXPECT_EQ(bindings->floatCurves[0].bindType, 0);
    EXPECT_EQ(bindings->intCurves[0].bindType, 0);
    EXPECT_EQ(bindings->transformCurves[3].targetObject, body);
    DestroyAnimatorBindings(bindings, heap);
}

TEST_F(AnimatorCurveBindingsTest, TrailingConstantTransformCurvesAreDroppedOnlyWhenAllMatch)
{
    // Trimming works back from the last constant curve and stops at the first that differs from
    // the scene. With (1.1, 90) the body's curve matches and goes, the arm's 1.1 against 1.0
    // stays, and 3 remain. With (1.0, 45) the last curve already differs, so all 4 remain although
    // the arm's matches. A difference of 5e-6 counts as equal.
    const struct
    {
        float armY;
        float eulerY;
        uint32_t kept;
        bool trimmed;
    } cases[] = {
        {1.0f, 90.0f, 2, true},
        {1.0f + 5e-6f, 90.0f, 2, true},
        {1.0f, 45.0f, 4, false},
        {1.1f, 90.0f, 3, false},
    };
    for (const auto& c : cases)
    {
        constants[1] = c.armY;
        constants[4] = c.eulerY;
        animator::AnimatorBindings* bindings = CreateAnimatorBindings(set, *root, *avatar, true, heap);
        EXPECT_EQ(bindings->transformCurveCount, c.kept) << c.armY << " " << c.eulerY;
        EXPECT_EQ(bindings->trimmed, c.trimmed) << c.armY << " " << c.eulerY;
        // The value array shrinks from 6 to 4 only when both constant curves go. With 3 curves
        // kept it still holds 6 values, so the two counts do not fall together.
        EXPECT_EQ(bindings->defaultValues->constant->m_ValueArray.count, c.trimmed ? 4u : 6u);
        DestroyAnimatorBindings(bindings, heap);
    }
}

TEST_F(AnimatorCurveBindingsTest, WritesValuesFrameByFrameAndRootCurvesOnlyWithoutRootMotion)
{
    animator::AnimatorBindings* bindings = CreateAnimatorBindings(set, *root, *avatar, false, heap);
    // A reference, not a copy: the writes below replace the defaults held by the bindings
    // themselves.
    ValueArray& values = *bindings->defaultValues->values;
    BoundCurve mass;
    ASSERT_NE(GetGenericAnimationBindingCache()->BindGeneric(floats[0], *body, mass), nullptr);
    for (int frame = 1; frame <= 3; ++frame)
    {
        values.m_FloatValues[0] = 1.0f + float(frame);
        values.m_PositionValues[0] = Float3(float(frame), 0, 0);
        values.m_PositionValues[1] = Float3(0, float(frame), 0);
        // The lengths are 2, 4 and 6, yet the arm's w is expected to be exactly 1, so the write
        // has to normalise the quaternion.
        values.m_QuaternionValues[0] = Float4(0, 0, 0, 2.0f * float(frame));
        WriteFloatValues(*bindings, values);
        WriteIntValues(*bindings, values);
        WriteTransformValues(*bindings, values, root, 0);
        EXPECT_EQ(GetBoundCurveFloatValue(mass), 1.0f + float(frame)) << frame;
        EXPECT_EQ(arm->GetLocalPosition().y, float(frame)) << frame;
        EXPECT_EQ(arm->GetLocalRotation().w, 1.0f) << frame;
        // The root's own curve is left to the root motion.
        EXPECT_EQ(root->GetLocalPosition().x, 0.0f) << frame;
    }
    // Without root motion the root curve is written like any other.
    WriteTransformValues(*bindings, values, nullptr, 0);
    EXPECT_EQ(root->GetLocalPosition().x, 3.0f);

    // A zero quaternion is the identity rotation.
    values.m_QuaternionValues[0] = Float4(0, 0, 0, 0);
    // Turned away from identity first: the loop left the arm at identity, and a skipped write
    // would otherwise go unnoticed.
    arm->SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    WriteTransformValues(*bindings, values, root, 0);
    EXPECT_EQ(arm->GetLocalRotation().y, 0.0f);
    EXPECT_EQ(arm->GetLocalRotation().w, 1.0f);

    // The root values: a change is reported once, the same values again change nothing.
    values.m_PositionValues[0] = Float3(5, 0, 0);
    EXPECT_TRUE(WriteRootTransformValues(*bindings, values, *root, false, 0));
    EXPECT_EQ(root->GetLocalPosition().x, 5.0f);
    EXPECT_FALSE(WriteRootTransformValues(*bindings, values, *root, false, 0));
    values.m_PositionValues[0] = Float3(6, 0, 0);
    // With the fourth argument true the root stays at 5 although the value says 6, and the call
    // reports no change.
    EXPECT_FALSE(WriteRootTransformValues(*bindings, values, *root, true, 0));
    EXPECT_EQ(root->GetLocalPosition().x, 5.0f);
    DestroyAnimatorBindings(bindings, heap);
}

namespace
{
    // The fixture's hierarchy as an optimized rig: avatar nodes "", "body", "body/arm" with a rest
    // pose; a human avatar makes "body" a human bone.
    animation::AvatarConstant* OptimizedRigAvatar(RecordingAllocator& heap, bool human)
    {
        const uint32_t ids[] = {0u, CurvePathHash("body"), CurvePathHash("body/arm")};
        skeleton::Skeleton* skeleton = skeleton::CreateSkeleton(3, 0, heap);
        for (int32_t i = 0; i < 3; ++i)
        {
            skeleton->m_NodeArray[size_t(i)].parentIndex = i - 1;
            skeleton->m_NodeIDArray[size_t(i)] = ids[i];
        }
        skeleton::SkeletonPose* pose = skeleton::CreateSkeletonPose(*skeleton, heap);
        for (uint32_t i = 0; i < 3; ++i)
            pose->m_NodeX[i] = IdentityXform();
        // An eighth turn about y (the scene's body is turned a quarter).
        pose->m_NodeX[1].q = Float4(0, std::sin(0.3926991f), 0, std::cos(0.3926991f));
        // The arm's offset is the one the scene starts with, so it cannot tell pose and scene
        // apart; the body's rotation can, at 45 degrees here against 90 in the scene.
        pose->m_NodeX[2].t = Float3(0, 1, 0);
        pose->m_NodeX[2].s = Float3(2, 2, 2);
        animation::HumanConstant* humanConstant = nullptr;
        if (human)
        {
            humanConstant = new (heap.Allocate(sizeof(animation::HumanConstant), 16)) animation::HumanConstant();
            humanConstant->m_Skeleton = skeleton::CreateSkeleton(1, 0, heap);
            humanConstant->m_Skeleton->m_NodeIDArray[0] = ids[1];
        }
        animation::AvatarConstant* avatar = animation::CreateAvatarConstant(skeleton, pose, nullptr, humanConstant,
            nullptr, -1, IdentityXform(), heap);
        CreateBlobArray(avatar->m_AvatarNodeIDs, 3, heap);
        for (uint32_t i = 0; i < 3; ++i)
            avatar->m_AvatarNodeIDs[i] = ids[i];
        // The caller owns the result and destroys it with DestroyAvatarConstant and the same heap;
        // the skeleton, the pose and the human part go with it, or TearDown would find live
        // blocks.
        return avatar;
    }
}

TEST_F(AnimatorCurveBindingsTest, OptimizedRigBindsThroughTheAvatarPose)
{
    animation::AvatarConstant* rig = OptimizedRigAvatar(heap, false);
    SkeletonTransformBindings* exposed = CreateExposedTransformBindings(*root, *rig, heap);
    ASSERT_EQ(exposed->exposedCount, 1u);
    EXPECT_EQ(exposed->exposed[0].transform, body);
    BoundCurve mass;
    ASSERT_NE(GetGenericAnimationBindingCache()->BindGeneric(floats[0], *body, mass), nullptr);
    SetBoundCurveFloatValue(mass, 4.5f);

    animator::AnimatorBindings* bindings = CreateOptimizedAnimatorBindings(set, *root, *rig, exposed, false, heap);
    // No transform is bound in the scene: the optimized rig's transform values are tied to avatar
    // nodes through nodeIndices, checked below.
    EXPECT_EQ(bindings->transformCurveCount, 0u);
    EXPECT_EQ(bindings->rootPositionIndex, 0);
    EXPECT_EQ(bindings->rootRotationIndex, -1);
    EXPECT_EQ(bindings->floatCurves[0].targetObject, bodyObject->QueryComponentByType(bodyType));
    EXPECT_NE(bindings->intCurves[0].bindType, 0);
    ASSERT_NE(bindings->exposedScaleFlags, nullptr);
    EXPECT_EQ(bindings->exposedScaleFlags[0], 0);
    // Defaults come from the avatar's pose, not from the scene.
    const ValueArray& defaults = *bindings->defaultValues->values;
    EXPECT_EQ(defaults.m_FloatValues[0], 4.5f);
    EXPECT_EQ(defaults.m_PositionValues[1].y, 1.0f);
    // The pose's 45 degree turn gives sin(22.5 degrees), about 0.383; a default taken from the
    // scene would be 0.707.
    EXPECT_FLOAT_EQ(defaults.m_QuaternionValues[1].y, std::sin(0.3926991f));
    // Node 2 is the arm. The numbers are slots within the arrays of each kind: position 1, as slot
    // 0 is the root's, rotation 0, and -1 for the scale, which no curve drives.
    const clip::TransformValueIndices& armSlots = bindings->defaultValues->nodeIndices[2];
    EXPECT_EQ(armSlots.position, 1);
    EXPECT_EQ(armSlots.rotation, 0);
    EXPECT_EQ(armSlots.scale, -1);
    DestroyAnimatorBindings(bindings, heap);

    arm->SetLocalPosition(Vector3f(0, 7, 0));
    bindings = CreateOptimizedAnimatorBindings(set, *root, *rig, exposed, false, heap);
    EXPECT_EQ(bindings->defaultValues->values->m_PositionValues[1].y, 1.0f);

    // Destroying the bound component empties its curves here too.
    DestroyObjectHighLevel(bodyObject->QueryComponentByType(bodyType));
    EXPECT_EQ(bindings->floatCurves[0].bindType, 0);
    DestroyAnimatorBindings(bindings, heap);
    // `exposed` belongs to the test: destroying the first bindings left it usable for the second,
    // so it is released separately, after its last user.
    DestroySkeletonTransformBindings(exposed, heap);
    animation::DestroyAvatarConstant(rig, heap);
}

TEST_F(AnimatorCurveBindingsTest, OptimizedRigTrimsAgainstThePoseInRadians)
{
    animation::AvatarConstant* rig = OptimizedRigAvatar(heap, false);
    // 45 degrees in radians, the body's turn in the pose. The case with 45.0 is the same angle in
    // degrees and must not match: here the Euler constants are compared in radians, while the
    // scene-bound test above gives them in degrees.
    const float eighth = 0.7853982f;
    const struct
    {
        float armY;
        float eulerY;
        uint32_t kept;
        bool trimmed;
    } cases[] = {
        {1.0f, eighth, 2, true},
        {1.0f, 45.0f, 4, false},
        {1.5f, eighth, 3, false},
    };
    for (const auto& c : cases)
    {
        constants[1] = c.armY;
        constants[4] = c.eulerY;
        // Gives the number of curves to keep without building bindings. With the arm at 1.5 only
        // the body's curve matches the pose, so 3 are needed and nothing counts as trimmed below.
        EXPECT_EQ(CountNeededTransformBindings(set, *rig), c.kept) << c.armY << " " << c.eulerY;
        animator::AnimatorBindings* bindings = CreateOptimizedAnimatorBindings(set, *root, *rig, nullptr, true, heap);
        EXPECT_EQ(bindings->trimmed, c.trimmed) << c.armY << " " << c.eulerY;
        EXPECT_EQ(bindings->defaultValues->constant->m_ValueArray.count, c.trimmed ? 4u : 6u);
        EXPECT_EQ(bindings->exposedScaleFlags, nullptr);
        DestroyAnimatorBindings(bindings, heap);
    }
    animation::DestroyAvatarConstant(rig, heap);
}

TEST_F(AnimatorCurveBindingsTest, ExposedTransformsAreScaledByTheirOwnOrAnAncestorsScaleCurve)
{
    // The flag is set when the scale curve sits on the exposed body itself or above it, at the
    // root. A curve on the arm, below the body, leaves it 0, and so does one on the body when the
    // body is a human bone.
    const struct
    {
        const char* scaledPath;
        bool human;
        uint8_t flag;
    } cases[] = {
        {"body", false, 1},
        {"", false, 1},
        {"body/arm", false, 0},
        {"body", true, 0},
    };
    for (const auto& c : cases)
    {
        animation::AvatarConstant* rig = OptimizedRigAvatar(heap, c.human);
        SkeletonTransformBindings* exposed = CreateExposedTransformBindings(*root, *rig, heap);
        // Replaces the arm's rotation binding with a scale binding on the case's path; the root is
        // given as 0, as in the fixture. Other tests are unaffected, since gtest makes a new
        // fixture for each.
        transforms[1] = TransformBinding{c.scaledPath[0] == 0 ? 0u : CurvePathHash(c.scaledPath), kBindScale};
        animator::AnimatorBindings* bindings = CreateOptimizedAnimatorBindings(set, *root, *rig, exposed, false, heap);
        ASSERT_EQ(exposed->exposedCount, 1u);
        EXPECT_EQ(bindings->exposedScaleFlags[0], c.flag) << c.scaledPath << " " << c.human;
        DestroyAnimatorBindings(bindings, heap);
        DestroySkeletonTransformBindings(exposed, heap);
        animation::DestroyAvatarConstant(rig, heap);
    }
}

TEST_F(AnimatorCurveBindingsTest, OptimizedRigWritesItsExposedTransformsFromThePosedSkeleton)
{
    animation::AvatarConstant* rig = OptimizedRigAvatar(heap, false);
    // No curve drives the body's position, so the z of 2 expected below has to come from this
    // pose.
    rig->m_AvatarSkeletonPose->m_NodeX[1].t = Float3(0, 0, 2);
    SkeletonTransformBindings* exposed = CreateExposedTransformBindings(*root, *rig, heap);
    animator::AnimatorBindings* bindings = CreateOptimizedAnimatorBindings(set, *root, *rig, exposed, false, heap);
    ASSERT_EQ(exposed->exposedCount, 1u);
    skeleton::SkeletonPose* global = skeleton::CreateSkeletonPose(*rig->m_AvatarSkeleton, heap);
    // The animator turned, moved and scaled: the exposed body's pose is taken back out of it.
    root->SetLocalPosition(Vector3f(3, 0, 0));
    root->SetLocalRotation(Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
    root->SetLocalScale(Vector3f(2, 2, 2));
    const Vector3f p = root->GetPosition();
    const Quaternionf q = root->GetRotation();
    // The root has no parent, so its local scale of 2 can be given directly as the global one.
    const xform animatorGlobal{Float3(p.x, p.y, p.z), Float4(q.x, q.y, q.z, q.w), Float3(2, 2, 2)};
    ValueArray& values = *bindings->defaultValues->values;
    const Vector3f armBefore = arm->GetLocalPosition();
    for (int frame = 1; frame <= 2; ++frame)
    {
        // The body's rotation value (its Euler binding) turns about x; its position is the avatar pose's.
        const float half = 0.1f * float(frame);
        // `half` is half the turn and the quaternion has length 2. In frame 1 x is 2 * sin(0.1),
        // about 0.1997, and the Transform should end up with sin(0.1), about 0.0998, a turn of 0.2
        // radians.
        values.m_QuaternionValues[1] = Float4(2.0f * std::sin(half), 0, 0, 2.0f * std::cos(half));
        EXPECT_TRUE(WriteExposedTransformValues(*exposed, *bindings, *rig, values, animatorGlobal, *global, 0));
        // Were the animator's own placement not taken out again, its offset of 3 would show in x,
        // and its scale would make z 4 instead of 2.
        EXPECT_NEAR(0.0f, body->GetLocalPosition().x, 1e-5f) << frame;
        EXPECT_NEAR(2.0f, body->GetLocalPosition().z, 1e-5f) << frame;
        EXPECT_NEAR(std::sin(half), body->GetLocalRotation().x, 1e-5f) << frame << ": normalised";
        EXPECT_NEAR(std::cos(half), body->GetLocalRotation().w, 1e-5f) << frame;
        EXPECT_NEAR(1.0f, body->GetLocalScale().x, 1e-6f) << frame << ": the body takes no scale";
        // The same values again change nothing; the arm is not exposed.
        EXPECT_FALSE(WriteExposedTransformValues(*exposed, *bindings, *rig, values, animatorGlobal, *global, 0));
        EXPECT_EQ(armBefore.y, arm->GetLocalPosition().y);
    }
    skeleton::DestroySkeletonPose(global, heap);
    DestroyAnimatorBindings(bindings, heap);
    DestroySkeletonTransformBindings(exposed, heap);
    animation::DestroyAvatarConstant(rig, heap);
}
