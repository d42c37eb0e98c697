// The avatar builder: humanoid description and hierarchy checks, generic avatar constants built from a
// hierarchy, and the avatar root search.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "Modules/Animation/AvatarBuilder.h"
#include "Modules/Animation/Tests/KinetraTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"
#include "Testing/LogCapture.h"

using namespace kinetra;
using namespace kinetra::animation;
using kinetra_test::RecordingAllocator;

namespace
{
    uint32_t AvatarPathHash(const char* path)
    {
        return ComputeCRC32(path, std::strlen(path));
    }

    HumanBone MapBone(const char* bone, const char* transform)
    {
        HumanBone humanBone;
        humanBone.m_HumanBoneName = bone;
        humanBone.m_TransformName = transform;
        return humanBone;
    }

    class AvatarBuilderTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        void TearDown() override
        {
            for (Transform* root : roots)
                DestroyObjectHighLevel(&root->GetGameObject());
        }
        Transform* Make(const char* name, Transform* parent)
        {
            Transform* transform = CreateGameObject(name, "Transform", nullptr).QueryComponent<Transform>();
            if (parent != nullptr)
                transform->SetParent(parent);
            else
                roots.push_back(transform);
            return transform;
        }
        Transform* Child(Transform* parent, const char* name)
        {
            for (int i = 0; i < parent->GetChildrenCount(); ++i)
                if (std::strcmp(parent->GetChild(i).GetName(), name) == 0)
                    return &parent->GetChild(i);
            return nullptr;
        }

        // root ─ Hips ─ {LeftUpperLeg ─ LeftLowerLeg ─ LeftFoot, Right..., Spine ─ Chest ─ {Neck ─ Head,
        // LeftShoulder ─ LeftUpperArm ─ LeftLowerArm ─ LeftHand, Right...}}; every transform is named after
        // its bone and every bone is mapped and listed in the skeleton.
        Transform* MakeHumanoid(HumanDescription& description)
        {
            Transform* root = Make("root", nullptr);
            auto add = [&](const char* name, Transform* parent) {
                Transform* transform = Make(name, parent);
                description.m_HumanBones.push_back(MapBone(name, name));
                SkeletonBone bone;
                bone.m_Name = name;
                bone.m_ParentName = parent->GetName();
                description.m_SkeletonBones.push_back(bone);
                return transform;
            };
            SkeletonBone rootBone;
            rootBone.m_Name = "root";
            description.m_SkeletonBones.push_back(rootBone);
            Transform* hips = add("Hips", root);
            for (const char* side : {"Left", "Right"})
            {
                core::string upper = core::string(side) + "UpperLeg";
                core::string lower = core::string(side) + "LowerLeg";
                core::string foot = core::string(side) + "Foot";
                add(foot.c_str(), add(lower.c_str(), add(upper.c_str(), hips)));
            }
            Transform* chest = add("Chest", add("Spine", hips));
            add("Head", add("Neck", chest));
            for (const char* side : {"Left", "Right"})
            {
                core::string shoulder = core::string(side) + "Shoulder";
                core::string upper = core::string(side) + "UpperArm";
                core::string lower = core::string(side) + "LowerArm";
                core::string hand = core::string(side) + "Hand";
                add(hand.c_str(), add(lower.c_str(), add(upper.c_str(), add(shoulder.c_str(), chest))));
            }
            return root;
        }

        // Runs the humanoid checks the builder runs; "" when they pass.
        std::string HumanoidError(Transform* root, const HumanDescription& description)
        {
            core::string error;
            if (!AvatarBuilder::IsValidHumanDescription(description, error))
                return error.c_str();
            NamedTransformList all(kMemAnimation);
            NamedTransformList human(kMemAnimation);
            if (!AvatarBuilder::CollectTransforms(root->GetGameObject(), all, human, description,
                    AvatarBuilder::kHumanoid, error))
                return error.c_str();
            return "";
        }

        RecordingAllocator heap;
        std::vector<Transform*> roots;
    };
}

TEST_F(AvatarBuilderTest, HumanBoneTableNamesParentsAndRequiredBones)
{
    EXPECT_STREQ("Hips", HumanTrait::GetBoneName(0));
    EXPECT_STREQ("Jaw", HumanTrait::GetBoneName(24));
    EXPECT_STREQ("Left Index Distal", HumanTrait::GetBoneName(25 + 5));
    EXPECT_STREQ("Right Little Proximal", HumanTrait::GetBoneName(40 + 12));
    EXPECT_EQ(18, HumanTrait::GetParentBone(25 + 3));
    EXPECT_EQ(25 + 3, HumanTrait::GetParentBone(25 + 4));
    EXPECT_EQ(19, HumanTrait::GetParentBone(40));
    EXPECT_EQ(9, HumanTrait::GetParentBone(12));
    int required = 0;
    for (int bone = 0; bone < HumanTrait::kBoneCount; ++bone)
        required += HumanTrait::IsRequired(bone) ? 1 : 0;
    EXPECT_EQ(15, required);
    EXPECT_FALSE(HumanTrait::IsRequired(8));
    EXPECT_TRUE(HumanTrait::IsRequired(11));
}

TEST_F(AvatarBuilderTest, NamedTransformsArePreOrderWithPathsAndHashes)
{
    Transform* root = Make("root", nullptr);
    Transform* a = Make("a", root);
    Make("b", a);
    Make("c", root);
    NamedTransformList list(kMemAnimation);
    AvatarBuilder::CollectNamedTransforms(*root, list);
    ASSERT_EQ(4u, list.size());
    const char* paths[] = {"", "a", "a/b", "c"};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(paths[i], list[i].path.c_str());
        EXPECT_EQ(i == 0 ? 0u : AvatarPathHash(paths[i]), list[i].pathHash) << paths[i];
    }
    EXPECT_EQ(2, FindNamedTransformIndex(list, "b"));
    EXPECT_EQ(-1, FindNamedTransformIndex(list, ""));
    EXPECT_EQ(a, FindNamedTransformByName(list, "a"));
    EXPECT_EQ(1, FindTransformIndex(list, a, 3));
    EXPECT_EQ(3, FindTransformIndex(list, list[3].transform, 0));
    EXPECT_EQ(-1, FindTransformIndex(list, nullptr, 2));
}

TEST_F(AvatarBuilderTest, HumanoidChecksRefuseWithTheirMessages)
{
    struct Case
    {
        const char* what;
        std::function<void(Transform*, HumanDescription&)> change;
        const char* error;
    };
    auto removeBone = [](HumanDescription& description, const char* name) {
        for (size_t i = 0; i < description.m_HumanBones.size(); ++i)
            if (description.m_HumanBones[i].m_HumanBoneName == name)
                description.m_HumanBones.erase(description.m_HumanBones.begin() + i);
    };
    const Case cases[] = {
        {"valid", [](Transform*, HumanDescription&) {}, ""},
        {"no spine", [&](Transform*, HumanDescription& d) { removeBone(d, "Spine"); },
            "Required human bone 'Spine' not found"},
        {"duplicate bone", [](Transform*, HumanDescription& d) { d.m_HumanBones.push_back(MapBone("Head", "Jaw")); },
            "Found duplicate human bone 'Head' with transform 'Jaw' and 'Head'"},
        {"duplicate transform",
            [](Transform*, HumanDescription& d) { d.m_HumanBones.push_back(MapBone("Jaw", "Head")); },
            "Found duplicate transform 'Head' for human bone 'Jaw' and 'Head'"},
        {"two unmapped bones",
            [](Transform*, HumanDescription& d) {
                d.m_HumanBones.push_back(MapBone("LeftEye", ""));
                d.m_HumanBones.push_back(MapBone("RightEye", ""));
            },
            ""},
        {"missing transform", [](Transform*, HumanDescription& d) { d.m_HumanBones.push_back(MapBone("Jaw", "Jaw")); },
            "Transform 'Jaw' for human bone 'Jaw' not found"},
        {"ambiguous",
            [this](Transform* root, HumanDescription&) {
                Transform* shoulder = Child(Child(Child(Child(root, "Hips"), "Spine"), "Chest"), "LeftShoulder");
                Make("Neck", shoulder);
            },
            "Ambiguous Transform 'Hips/Spine/Chest/Neck' and 'Hips/Spine/Chest/LeftShoulder/Neck' found in "
            "hierarchy for human bone 'Neck'. Transform name mapped to a human bone must be unique."},
        {"neck outside the spine",
            [this](Transform* root, HumanDescription& d) {
                Transform* hips = Child(root, "Hips");
                Child(Child(Child(hips, "Spine"), "Chest"), "Neck")->SetParent(hips);
                d.m_CheckSkeletonParents = false;
            },
            "Transform 'Spine' is not an ancestor of 'Neck'"},
        {"unlisted skeleton transform",
            [](Transform*, HumanDescription& d) { d.m_SkeletonBones.erase(d.m_SkeletonBones.begin() + 3); },
            "Transform 'LeftLowerLeg' not found in HumanDescription."},
        {"unlisted transform without the parent check",
            [](Transform*, HumanDescription& d) {
                d.m_SkeletonBones.erase(d.m_SkeletonBones.begin() + 3);
                d.m_CheckSkeletonParents = false;
            },
            ""},
        {"other parent",
            [](Transform*, HumanDescription& d) {
                for (SkeletonBone& bone : d.m_SkeletonBones)
                    if (bone.m_Name == "Head")
                        bone.m_ParentName = "Chest";
            },
            "Parent for 'Head' differs from one found in HumanDescription. 'Neck' was found instead of 'Chest'."},
        {"parent named by the first skeleton bone",
            [](Transform*, HumanDescription& d) {
                for (SkeletonBone& bone : d.m_SkeletonBones)
                    if (bone.m_Name == "Head")
                        bone.m_ParentName = "root";
            },
            ""},
    };
    for (const Case& c : cases)
    {
        HumanDescription description;
        Transform* root = MakeHumanoid(description);
        c.change(root, description);
        EXPECT_EQ(std::string(c.error), HumanoidError(root, description)) << c.what;
        DestroyObjectHighLevel(&root->GetGameObject());
        roots.clear();
    }
}

TEST_F(AvatarBuilderTest, HipsNeedAParentInsideTheSkeleton)
{
    HumanDescription description;
    Transform* root = MakeHumanoid(description);
    Transform* hips = Child(root, "Hips");
    EXPECT_EQ("Hips bone parent 'root' must be included in the HumanDescription Skeleton",
        HumanoidError(hips, description));
    hips->SetParent(nullptr);
    roots.push_back(hips);
    EXPECT_EQ("Hips bone 'Hips' must have a parent", HumanoidError(hips, description));
}

TEST_F(AvatarBuilderTest, UnusedTransformsArePrunedToTheMappedBonesAndTheirAncestors)
{
    HumanDescription description;
    description.m_HumanBones.push_back(MapBone("Head", "head"));
    Transform* root = Make("root", nullptr);
    Transform* body = Make("body", root);
    Make("head", Make("neck", body));
    Make("prop", body);
    Make("tail", root);
    NamedTransformList list(kMemAnimation);
    AvatarBuilder::CollectNamedTransforms(*root, list);
    AvatarBuilder::RemoveUnusedTransforms(list, description);
    ASSERT_EQ(4u, list.size());
    EXPECT_STREQ("root", list[0].name.c_str());
    EXPECT_STREQ("body", list[1].name.c_str());
    EXPECT_STREQ("neck", list[2].name.c_str());
    EXPECT_STREQ("head", list[3].name.c_str());
}

TEST_F(AvatarBuilderTest, HumanoidAvatarsRefuseAnEmptyDescriptionAndAreNotBuiltAtRunTime)
{
    skeleton::Skeleton* humanSkeleton = skeleton::CreateSkeleton(2, 0, heap);
    HumanConstant* human = new (heap.Allocate(sizeof(HumanConstant), 16)) HumanConstant();
    human->m_Skeleton = humanSkeleton;
    AvatarConstant* humanConstant = CreateAvatarConstant(nullptr, nullptr, nullptr, human, nullptr, -1, IdentityXform(),
        heap);
    HumanDescription description;
    Transform* root = MakeHumanoid(description);
    HumanDescription empty;
    AvatarBuildSource source{"Runner", humanConstant, &empty};
    {
        LogCapture log;
        BuiltAvatarConstant built = AvatarBuilder::BuildAvatarConstant(&source, root->GetGameObject(), heap);
        EXPECT_EQ(nullptr, built.constant);
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("Avatar 'Runner' is configured as a Humanoid but his HumanDescription is empty, reimport the "
                  "asset or create a new one.",
            log.Entries()[0].message);
        EXPECT_EQ(root->GetGameObject().GetInstanceID(), log.Entries()[0].instanceID);
    }
    {
        source.description = &description;
        LogCapture log;
        BuiltAvatarConstant built = AvatarBuilder::BuildAvatarConstant(&source, root->GetGameObject(), heap);
        EXPECT_EQ(nullptr, built.constant);
        EXPECT_EQ(1u, log.Count());
    }
    DestroyAvatarConstant(humanConstant, heap);
    EXPECT_TRUE(heap.live.empty());
}

TEST_F(AvatarBuilderTest, GenericAvatarHasOneNodePerTransformWithPosesAndNameIDs)
{
    Transform* root = Make("root", nullptr);
    Transform* a = Make("a", root);
    Transform* b = Make("b", a);
    Make("c", root);
    a->SetLocalPosition(Vector3f(1, 2, 3));
    b->SetLocalScale(Vector3f(2, 2, 2));
    root->SetLocalPosition(Vector3f(5, 0, 0));

    BuiltAvatarConstant built = AvatarBuilder::BuildAvatarConstant(nullptr, root->GetGameObject(), heap);
    ASSERT_NE(nullptr, built.constant);
    const AvatarConstant& constant = *built.constant;
    const skeleton::Skeleton& skeleton = *constant.m_AvatarSkeleton;
    ASSERT_EQ(4u, skeleton.m_NodeCount);
    EXPECT_EQ(0u, skeleton.m_AxesCount);
    const int32_t parents[] = {-1, 0, 1, 0};
    const char* paths[] = {"", "a", "a/b", "c"};
    const char* names[] = {"root", "a", "b", "c"};
    ASSERT_EQ(4u, built.skeletonNameIDCount);
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(parents[i], skeleton.m_NodeArray.Get()[i].parentIndex);
        EXPECT_EQ(-1, skeleton.m_NodeArray.Get()[i].axesIndex);
        EXPECT_EQ(i == 0 ? 0u : AvatarPathHash(paths[i]), skeleton.m_NodeIDArray.Get()[i]);
        EXPECT_EQ(AvatarPathHash(names[i]), built.skeletonNameIDArray[i]);
    }
    EXPECT_FLOAT_EQ(5.0f, constant.m_AvatarDefaultPose->m_NodeX[0].t.x);
    EXPECT_FLOAT_EQ(3.0f, constant.m_AvatarDefaultPose->m_NodeX[1].t.z);
    EXPECT_FLOAT_EQ(2.0f, constant.m_AvatarSkeletonPose->m_NodeX[2].s.y);
    EXPECT_FALSE(constant.IsHuman());
    EXPECT_EQ(-1, constant.m_RootMotionNodeIndex);
    EXPECT_EQ(nullptr, constant.m_RootMotionSkeleton.Get());
    EXPECT_FLOAT_EQ(1.0f, constant.m_RootMotionNodeX.q.w);
    EXPECT_EQ(0u, constant.m_AvatarNodeIDs.size());
    DestroyBuiltAvatarConstant(built, heap);
    EXPECT_TRUE(heap.live.empty());
}

TEST_F(AvatarBuilderTest, SkeletonBonesOverrideTheAvatarPoseAndRootMotionMakesAChain)
{
    Transform* root = Make("root", nullptr);
    Transform* a = Make("a", root);
    Transform* b = Make("b", a);
    Transform* motion = Make("motion", b);
    Make("side", root);
    b->SetLocalRotation(Quaternionf(0, 0, 0.6f, 0.8f));
    a->SetLocalPosition(Vector3f(0, 1, 0));

    HumanDescription description;
    description.m_RootMotionTransformName = "motion";
    SkeletonBone first;
    first.m_Name = "anything";
    first.m_Position = Vector3f(7, 0, 0);
    SkeletonBone rootAgain;
    rootAgain.m_Name = "root";
    rootAgain.m_Position = Vector3f(9, 0, 0);
    SkeletonBone side;
    side.m_Name = "side";
    side.m_Scale = Vector3f(3, 3, 3);
    description.m_SkeletonBones.push_back(first);
    description.m_SkeletonBones.push_back(rootAgain);
    description.m_SkeletonBones.push_back(side);
    AvatarConstant* generic = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, IdentityXform(),
        heap);
    AvatarBuildSource source{"Rig", generic, &description};

    BuiltAvatarConstant built = AvatarBuilder::BuildAvatarConstant(&source, root->GetGameObject(), heap);
    ASSERT_NE(nullptr, built.constant);
    const AvatarConstant& constant = *built.constant;
    EXPECT_FLOAT_EQ(7.0f, constant.m_AvatarSkeletonPose->m_NodeX[0].t.x);
    EXPECT_FLOAT_EQ(0.0f, constant.m_AvatarDefaultPose->m_NodeX[0].t.x);
    EXPECT_FLOAT_EQ(3.0f, constant.m_AvatarSkeletonPose->m_NodeX[4].s.x);
    EXPECT_FLOAT_EQ(1.0f, constant.m_AvatarSkeletonPose->m_NodeX[1].t.y);

    EXPECT_EQ(3, constant.m_RootMotionNodeIndex);
    const skeleton::Skeleton& chain = *constant.m_RootMotionSkeleton;
    ASSERT_EQ(4u, chain.m_NodeCount);
    const char* paths[] = {"", "a", "a/b", "a/b/motion"};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(int32_t(i) - 1, chain.m_NodeArray.Get()[i].parentIndex);
        EXPECT_EQ(i == 0 ? 0u : AvatarPathHash(paths[i]), chain.m_NodeIDArray.Get()[i]);
        EXPECT_EQ(int32_t(i), constant.m_RootMotionNodeToAvatarNode[i]);
    }
    const Quaternionf world = motion->GetRotation();
    EXPECT_NEAR(world.z, constant.m_RootMotionNodeX.q.z, 1e-6f);
    EXPECT_NEAR(0.6f, constant.m_RootMotionNodeX.q.z, 1e-6f);
    EXPECT_FLOAT_EQ(0.0f, constant.m_RootMotionNodeX.t.x);
    DestroyBuiltAvatarConstant(built, heap);

    description.m_RootMotionTransformName = "Nope";
    {
        LogCapture log;
        built = AvatarBuilder::BuildAvatarConstant(&source, root->GetGameObject(), heap);
        EXPECT_EQ(nullptr, built.constant);
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("Cannot find root motion transform 'Nope'.", log.Entries()[0].message);
    }
    DestroyAvatarConstant(generic, heap);
    EXPECT_TRUE(heap.live.empty());
}

TEST_F(AvatarBuilderTest, AvatarRootIsTheBestMatchingTransform)
{
    // Model: M ─ {a ─ b, a ─ c}. Animator: animator ─ {P ─ {a ─ b, x}, Q ─ {a ─ b, a ─ c}}.
    Transform* model = Make("M", nullptr);
    Make("b", Make("a", model));
    Make("c", Make("a", model));
    BuiltAvatarConstant built = AvatarBuilder::BuildAvatarConstant(nullptr, model->GetGameObject(), heap);
    ASSERT_NE(nullptr, built.constant);
    const skeleton::Skeleton& skeleton = *built.constant->m_AvatarSkeleton;

    Transform* animator = Make("animator", nullptr);
    Transform* p = Make("P", animator);
    Make("b", Make("a", p));
    Make("x", p);
    Transform* q = Make("Q", animator);
    Make("b", Make("a", q));
    Make("c", Make("a", q));

    EXPECT_EQ(q, FindAvatarRoot(skeleton, built.skeletonNameIDArray, *animator, true));
    EXPECT_EQ(q, FindAvatarRoot(skeleton, built.skeletonNameIDArray, *animator, false));
    EXPECT_EQ(model, FindAvatarRoot(skeleton, built.skeletonNameIDArray, *model, true));
    Transform* lone = Make("lone", nullptr);
    Make("z", lone);
    EXPECT_EQ(nullptr, FindAvatarRoot(skeleton, built.skeletonNameIDArray, *lone, true));
    EXPECT_EQ(nullptr, FindAvatarRoot(skeleton, built.skeletonNameIDArray, *lone, false));
    DestroyBuiltAvatarConstant(built, heap);
}
