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
    // Hashes the characters without the terminating zero. The tests use it for expected path
    // hashes and name hashes alike; for a hierarchy's root the expected path hash is written as a
    // literal 0 instead.
    uint32_t AvatarPathHash(const char* path)
    {
        return ComputeCRC32(path, std::strlen(path));
    }

    // Sets only the two names, so the limit keeps its defaults until a test changes it.
    HumanBone MapBone(const char* bone, const char* transform)
    {
        HumanBone humanBone;
        humanBone.m_HumanBoneName = bone;
        humanBone.m_TransformName = transform;
        return humanBone;
    }

    // Shares the hierarchy helpers and the allocator among the tests. The tests build transforms
    // through Make, so that TearDown can find each hierarchy again by its root.
    class AvatarBuilderTest : public ::testing::Test
    {
    protected:
        // Runs once before the first test of the suite, because the helpers create real game
        // objects and need the engine running.
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        // Destroys the recorded roots only; children are expected to go with them. A test that
        // destroys a root itself must therefore take it out of the list, and one that detaches a
        // child must add it.
        void TearDown() override
        {
            for (Transform* root : roots)
                DestroyObjectHighLevel(&root->GetGameObject());
        }
        // With a parent the new transform is attached and not recorded, since the root above it
        // covers it. With null it becomes a root and is recorded for TearDown.
        Transform* Make(const char* name, Transform* parent)
        {
            Transform* transform = CreateGameObject(name, "Transform", nullptr).QueryComponent<Transform>();
            if (parent != nullptr)
                transform->SetParent(parent);
            else
                roots.push_back(transform);
            return transform;
        }
        // Looks at direct children only and returns the first one with the name, or null. Parent
        // is dereferenced at once, so in nested calls every inner step has to find its child.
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
            // Creates the transform, its bone mapping and its skeleton entry together, which keeps
            // the three in step. It returns the transform so that calls can nest: the innermost
            // call runs first and its result becomes the parent of the next.
            auto add = [&](const char* name, Transform* parent) {
                Transform* transform = Make(name, parent);
                description.m_HumanBones.push_back(MapBone(name, name));
                SkeletonBone bone;
                bone.m_Name = name;
                bone.m_ParentName = parent->GetName();
                description.m_SkeletonBones.push_back(bone);
                return transform;
            };
            // The root gets a skeleton entry but no bone mapping, and it goes in first. Tests rely
            // on these positions: 0 is root, 1 Hips, 2 LeftUpperLeg, 3 LeftLowerLeg.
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
            // Neck and Head are added before the shoulders, so a pre-order walk meets the neck
            // before anything under a shoulder. The node numbers and the order of paths in
            // messages depend on this.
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
            // The description is checked by itself first, and the hierarchy is walked only when
            // that passes. With faults in both, the message is therefore the one about the
            // description.
            core::string error;
            if (!AvatarBuilder::IsValidHumanDescription(description, error))
                return error.c_str();
            // The lists are needed by the call but dropped afterwards; only the error text leaves
            // this helper.
            NamedTransformList all(kMemAnimation);
            NamedTransformList human(kMemAnimation);
            if (!AvatarBuilder::CollectTransforms(root->GetGameObject(), all, human, description,
                    AvatarBuilder::kHumanoid, error))
                return error.c_str();
            return "";
        }

        // Records what is still allocated. Tests that pass it to the builder can end by checking
        // that live is empty, which shows that building and destroying balance.
        RecordingAllocator heap;
        // Holds root transforms only, each once and still alive, because TearDown dereferences
        // every entry.
        std::vector<Transform*> roots;
    };
}

// The left hand's finger bones start at 25 and the right hand's at 40, with three phalanges per
// finger. So 25 + 5 is finger 1 (index), phalanx 2 (distal), and 40 + 12 is finger 4 (little),
// phalanx 0 (proximal).
TEST_F(AvatarBuilderTest, HumanBoneTableNamesParentsAndRequiredBones)
{
    EXPECT_STREQ("Hips", HumanTrait::GetBoneName(0));
    EXPECT_STREQ("Jaw", HumanTrait::GetBoneName(24));
    EXPECT_STREQ("Left Index Distal", HumanTrait::GetBoneName(25 + 5));
    EXPECT_STREQ("Right Little Proximal", HumanTrait::GetBoneName(40 + 12));
    // A proximal phalanx hangs from its hand, 18 on the left and 19 on the right, while a later
    // phalanx hangs from the one before it.
    EXPECT_EQ(18, HumanTrait::GetParentBone(25 + 3));
    EXPECT_EQ(25 + 3, HumanTrait::GetParentBone(25 + 4));
    EXPECT_EQ(19, HumanTrait::GetParentBone(40));
    // The left shoulder's parent in the table is the upper chest (9), although a humanoid may
    // leave that bone unmapped.
    EXPECT_EQ(9, HumanTrait::GetParentBone(12));
    int required = 0;
    for (int bone = 0; bone < HumanTrait::kBoneCount; ++bone)
        required += HumanTrait::IsRequired(bone) ? 1 : 0;
    EXPECT_EQ(15, required);
    // The chest (8) is optional while the head (11) is required.
    EXPECT_FALSE(HumanTrait::IsRequired(8));
    EXPECT_TRUE(HumanTrait::IsRequired(11));
}

// Pre-order means that a whole subtree comes before the next sibling: "a", then "a/b", then "c".
// Paths are relative to the root and leave its name out.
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
    // This search goes by a transform's own name and not by its path, so "b" is found at 2
    // although its path is "a/b". The root's empty path is not a name either, hence the -1 on the
    // next line.
    EXPECT_EQ(2, FindNamedTransformIndex(list, "b"));
    EXPECT_EQ(-1, FindNamedTransformIndex(list, ""));
    EXPECT_EQ(a, FindNamedTransformByName(list, "a"));
    // The answer is the position in the list whether the last argument lies behind it (3 for the
    // entry at 1) or before it (0 for the entry at 3). A null transform gives -1.
    EXPECT_EQ(1, FindTransformIndex(list, a, 3));
    EXPECT_EQ(3, FindTransformIndex(list, list[3].transform, 0));
    EXPECT_EQ(-1, FindTransformIndex(list, nullptr, 2));
}

// Each case starts from a valid humanoid, makes one change and compares the whole message, so a
// change of wording in the builder shows up here too.
TEST_F(AvatarBuilderTest, HumanoidChecksRefuseWithTheirMessages)
{
    struct Case
    {
        const char* what;
        // Receives the root and the description after both are built, so a case can alter the
        // hierarchy, the description or both.
        std::function<void(Transform*, HumanDescription&)> change;
        // The exact text expected; empty means that the checks must pass.
        const char* error;
    };
    // Expects the bone name to occur once: erasing moves the later entries down by one while the
    // index still advances.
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
                // Both bones carry the same empty transform name, yet this must not count as a
                // duplicate transform the way "Head" does in the case above.
                d.m_HumanBones.push_back(MapBone("LeftEye", ""));
                d.m_HumanBones.push_back(MapBone("RightEye", ""));
            },
            ""},
        {"missing transform", [](Transform*, HumanDescription& d) { d.m_HumanBones.push_back(MapBone("Jaw", "Jaw")); },
            "Transform 'Jaw' for human bone 'Jaw' not found"},
        {"ambiguous",
            [this](Transform* root, HumanDescription&) {
                // The second "Neck" goes under the left shoulder, which the walk reaches after
                // Chest/Neck. That order decides which path the message gives first.
                Transform* shoulder = Child(Child(Child(Child(root, "Hips"), "Spine"), "Chest"), "LeftShoulder");
                // Only the hierarchy gets the extra transform; the description still has a single
                // "Neck" bone, whose transform name now matches two places.
                Make("Neck", shoulder);
            },
            "Ambiguous Transform 'Hips/Spine/Chest/Neck' and 'Hips/Spine/Chest/LeftShoulder/Neck' found in "
            "hierarchy for human bone 'Neck'. Transform name mapped to a human bone must be unique."},
        {"neck outside the spine",
            [this](Transform* root, HumanDescription& d) {
                // The neck moves up to the hips and takes the head with it, so it no longer lies
                // below the spine.
                Transform* hips = Child(root, "Hips");
                Child(Child(Child(hips, "Spine"), "Chest"), "Neck")->SetParent(hips);
                // The description still records "Chest" as the neck's parent. With the parent
                // check left on, that mismatch would be a second reason to refuse.
                d.m_CheckSkeletonParents = false;
            },
            "Transform 'Spine' is not an ancestor of 'Neck'"},
        {"unlisted skeleton transform",
            [](Transform*, HumanDescription& d) { d.m_SkeletonBones.erase(d.m_SkeletonBones.begin() + 3); },
            "Transform 'LeftLowerLeg' not found in HumanDescription."},
        {"unlisted transform without the parent check",
            [](Transform*, HumanDescription& d) {
                // Entry 3 is LeftLowerLeg, as in the case before; only the flag differs. Switching
                // the parent check off also lifts the demand that the transform be listed.
                d.m_SkeletonBones.erase(d.m_SkeletonBones.begin() + 3);
                d.m_CheckSkeletonParents = false;
            },
            ""},
        {"other parent",
            [](Transform*, HumanDescription& d) {
                // The head really hangs from the neck, so naming the chest, even though it is an
                // ancestor, is refused.
                for (SkeletonBone& bone : d.m_SkeletonBones)
                    if (bone.m_Name == "Head")
                        bone.m_ParentName = "Chest";
            },
            "Parent for 'Head' differs from one found in HumanDescription. 'Neck' was found instead of 'Chest'."},
        {"parent named by the first skeleton bone",
            [](Transform*, HumanDescription& d) {
                // The recorded parent is just as far from the real one, "Neck", as in the case
                // above. It passes because "root" is the name of the first skeleton entry.
                for (SkeletonBone& bone : d.m_SkeletonBones)
                    if (bone.m_Name == "Head")
                        bone.m_ParentName = "root";
            },
            ""},
    };
    // The changes alter both the transforms and the description, so every case gets a new pair.
    for (const Case& c : cases)
    {
        HumanDescription description;
        Transform* root = MakeHumanoid(description);
        c.change(root, description);
        EXPECT_EQ(std::string(c.error), HumanoidError(root, description)) << c.what;
        // The hierarchy goes away before the next case, and the list is cleared so that TearDown
        // does not destroy the same root a second time.
        DestroyObjectHighLevel(&root->GetGameObject());
        roots.clear();
    }
}

TEST_F(AvatarBuilderTest, HipsNeedAParentInsideTheSkeleton)
{
    HumanDescription description;
    Transform* root = MakeHumanoid(description);
    Transform* hips = Child(root, "Hips");
    // The walk begins at the hips, so "root" still exists as their parent and is still listed in
    // the description, but it lies outside the collected transforms.
    EXPECT_EQ("Hips bone parent 'root' must be included in the HumanDescription Skeleton",
        HumanoidError(hips, description));
    // Once detached, the hips are no longer reached through "root", so they are recorded as a root
    // of their own for TearDown.
    hips->SetParent(nullptr);
    roots.push_back(hips);
    EXPECT_EQ("Hips bone 'Hips' must have a parent", HumanoidError(hips, description));
}

TEST_F(AvatarBuilderTest, UnusedTransformsArePrunedToTheMappedBonesAndTheirAncestors)
{
    HumanDescription description;
    // The mapping goes by transform name, "head"; the bone name "Head" is not what is looked up in
    // the list.
    description.m_HumanBones.push_back(MapBone("Head", "head"));
    Transform* root = Make("root", nullptr);
    Transform* body = Make("body", root);
    Make("head", Make("neck", body));
    Make("prop", body);
    Make("tail", root);
    NamedTransformList list(kMemAnimation);
    AvatarBuilder::CollectNamedTransforms(*root, list);
    AvatarBuilder::RemoveUnusedTransforms(list, description);
    // Six transforms go in and four stay: the mapped head and its ancestors neck, body and root,
    // in their old order. "prop" hangs from a kept transform but leads to no mapped one, so it
    // goes.
    ASSERT_EQ(4u, list.size());
    EXPECT_STREQ("root", list[0].name.c_str());
    EXPECT_STREQ("body", list[1].name.c_str());
    EXPECT_STREQ("neck", list[2].name.c_str());
    EXPECT_STREQ("head", list[3].name.c_str());
}

TEST_F(AvatarBuilderTest, HumanoidAvatarsRefuseAnEmptyDescriptionAndBuildAHumanFromAFullOne)
{
    skeleton::Skeleton* humanSkeleton = skeleton::CreateSkeleton(2, 0, heap);
    // The human constant is built in memory from the same allocator as the rest, because
    // destroying the avatar constant has to release it together with its skeleton. The empty heap
    // at the end confirms that.
    HumanConstant* human = new (heap.Allocate(sizeof(HumanConstant), 16)) HumanConstant();
    human->m_Skeleton = humanSkeleton;
    // A constant that carries a human part makes the source a humanoid one, which is what brings
    // the description checks into play.
    AvatarConstant* humanConstant = CreateAvatarConstant(nullptr, nullptr, nullptr, human, nullptr, -1, IdentityXform(),
        heap);
    HumanDescription description;
    Transform* root = MakeHumanoid(description);
    HumanDescription empty;
    AvatarBuildSource source{"Runner", humanConstant, &empty};
    {
        // The capture lives only inside this block, so its count covers this one build.
        LogCapture log;
        BuiltAvatarConstant built = AvatarBuilder::BuildAvatarConstant(&source, root->GetGameObject(), heap);
        EXPECT_EQ(nullptr, built.constant);
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("Avatar 'Runner' is configured as a Humanoid but his HumanDescription is empty, reimport the "
                  "asset or create a new one.",
            log.Entries()[0].message);
        // The entry carries the instance ID of the game object that was passed in, which ties the
        // message to that object.
        EXPECT_EQ(root->GetGameObject().GetInstanceID(), log.Entries()[0].instanceID);
    }
    {
        // The same source is used again with only its description swapped, so the different result
        // comes from the description alone.
        source.description = &description;
        LogCapture log;
        BuiltAvatarConstant built = AvatarBuilder::BuildAvatarConstant(&source, root->GetGameObject(), heap);
        ASSERT_NE(nullptr, built.constant);
        EXPECT_TRUE(built.constant->IsHuman());
        EXPECT_EQ(0u, log.Count());
        // The built constant is released before the heap is checked. The refused build returned
        // nothing to destroy, so anything it had left behind would show up in that check.
        DestroyBuiltAvatarConstant(built, heap);
    }
    DestroyAvatarConstant(humanConstant, heap);
    EXPECT_TRUE(heap.live.empty());
}

// A T-pose facing +z, its left at -x, given by the skeleton bones only (the transforms stay at the origin),
// with the left hand's index proximal phalanx and no upper chest or toes.
TEST_F(AvatarBuilderTest, HumanoidConstantMapsBonesFoldsMassesAndBuildsAxesFromTheSkeletonPose)
{
    HumanDescription description;
    Transform* root = MakeHumanoid(description);
    Transform* leftHand = Child(
        Child(Child(Child(Child(Child(root, "Hips"), "Spine"), "Chest"), "LeftShoulder"), "LeftUpperArm"),
        "LeftLowerArm");
    leftHand = Child(leftHand, "LeftHand");
    ASSERT_NE(nullptr, leftHand);
    // The finger is not part of MakeHumanoid, so it needs all three pieces by hand: the transform,
    // the bone mapping and the skeleton entry.
    Make("Left Index Proximal", leftHand);
    description.m_HumanBones.push_back(MapBone("Left Index Proximal", "Left Index Proximal"));
    SkeletonBone finger;
    finger.m_Name = "Left Index Proximal";
    finger.m_ParentName = "LeftHand";
    description.m_SkeletonBones.push_back(finger);

    // Offsets are relative to the parent, so heights add up along the chain: the head is at 1 +
    // 0.1 + 0.2 + 0.2 + 0.1 = 1.6 and the feet at 1 - 0.5 - 0.4 = 0.1.
    const struct
    {
        const char* name;
        Vector3f local;
    } positions[] = {{"Hips", {0, 1, 0}}, {"LeftUpperLeg", {-0.1f, 0, 0}}, {"RightUpperLeg", {0.1f, 0, 0}},
        {"LeftLowerLeg", {0, -0.5f, 0}}, {"RightLowerLeg", {0, -0.5f, 0}}, {"LeftFoot", {0, -0.4f, 0}},
        {"RightFoot", {0, -0.4f, 0}}, {"Spine", {0, 0.1f, 0}}, {"Chest", {0, 0.2f, 0}}, {"Neck", {0, 0.2f, 0}},
        {"Head", {0, 0.1f, 0}}, {"LeftShoulder", {-0.05f, 0.15f, 0}}, {"RightShoulder", {0.05f, 0.15f, 0}},
        {"LeftUpperArm", {-0.1f, 0, 0}}, {"RightUpperArm", {0.1f, 0, 0}}, {"LeftLowerArm", {-0.3f, 0, 0}},
        {"RightLowerArm", {0.3f, 0, 0}}, {"LeftHand", {-0.25f, 0, 0}}, {"RightHand", {0.25f, 0, 0}},
        {"Left Index Proximal", {-0.1f, 0, 0}}};
    // Matches by name. The root is not in the table and keeps its default position, so the hips'
    // offset is also their height.
    for (SkeletonBone& bone : description.m_SkeletonBones)
        for (const auto& p : positions)
            if (bone.m_Name == p.name)
                bone.m_Position = p.local;
    for (HumanBone& bone : description.m_HumanBones)
    {
        if (bone.m_HumanBoneName == "LeftUpperLeg")
        {
            bone.m_Limit.m_Min = Vector3f(-30, -20, -10);
            bone.m_Limit.m_Max = Vector3f(40, 50, 60);
            bone.m_Limit.m_Modified = true;
        }
        // Sets a limit but leaves m_Modified off; the expected value further down is the default
        // one, which shows that the flag decides and not the presence of values.
        if (bone.m_HumanBoneName == "RightUpperLeg")
            bone.m_Limit.m_Min = Vector3f(-5, -5, -5);
    }
    // Slots 0 and 6 come back as the upper arm twist share and the foot side shift. The forearm
    // share is not set here and is expected at 0.5.
    description.m_Tuning[0] = 0.25f;
    description.m_Tuning[6] = 0.125f;
    description.m_HumanOption = true;
    // A root motion transform is named on purpose: a humanoid constant must still come out with
    // node index -1 and no root motion skeleton.
    description.m_RootMotionTransformName = "Hips";

    NamedTransformList all(kMemAnimation);
    AvatarBuilder::CollectNamedTransforms(*root, all);
    // The root, the 19 bones from MakeHumanoid and the finger.
    ASSERT_EQ(21u, all.size());
    BuiltAvatarConstant built = AvatarBuilder::CreateAvatarConstant(all, root->GetGameObject(), description, true,
        heap);
    ASSERT_NE(nullptr, built.constant);
    const AvatarConstant& constant = *built.constant;
    ASSERT_TRUE(constant.IsHuman());
    EXPECT_EQ(-1, constant.m_RootMotionNodeIndex);
    EXPECT_EQ(nullptr, constant.m_RootMotionSkeleton.Get());
    const HumanConstant& human = *constant.m_AvatarHuman;
    const skeleton::Skeleton& humanSkeleton = *human.m_Skeleton;

    // Every transform but the root is mapped: the root stands for the hips' parent as node 0.
    ASSERT_EQ(21u, humanSkeleton.m_NodeCount);
    // The root is the one node without axes, so a node's axes sit one place before it: node 2 uses
    // axes[1] and node 15 uses axes[14].
    ASSERT_EQ(20u, humanSkeleton.m_AxesCount);
    EXPECT_EQ(0u, humanSkeleton.m_NodeIDArray.Get()[0]);
    EXPECT_EQ(-1, humanSkeleton.m_NodeArray.Get()[0].axesIndex);
    for (uint32_t k = 1; k < 21; ++k)
    {
        EXPECT_EQ(constant.m_AvatarSkeleton->m_NodeIDArray.Get()[k], humanSkeleton.m_NodeIDArray.Get()[k]);
        EXPECT_EQ(constant.m_AvatarSkeleton->m_NodeArray.Get()[k].parentIndex,
            humanSkeleton.m_NodeArray.Get()[k].parentIndex);
        EXPECT_EQ(int32_t(k) - 1, humanSkeleton.m_NodeArray.Get()[k].axesIndex);
    }
    EXPECT_EQ(AvatarPathHash("Hips"), humanSkeleton.m_NodeIDArray.Get()[1]);
    // Pairs of bone index and node index, where -1 stands for a bone that is not mapped. The right
    // hand is at 20 and not 19 because the left finger takes node 16 ahead of the right arm.
    const int32_t bones[][2] = {{0, 1}, {1, 2}, {5, 4}, {7, 8}, {8, 9}, {9, -1}, {11, 11}, {18, 15}, {19, 20}, {20, -1},
        {22, -1}};
    for (const auto& b : bones)
        EXPECT_EQ(b[1], human.m_BoneNodeIndex[b[0]]) << "bone " << b[0];
    // One mapped finger is enough for a hand to be present; the right side has none, so its
    // pointer stays null.
    ASSERT_TRUE(human.m_LeftHandPresent);
    EXPECT_FALSE(human.m_RightHandPresent);
    EXPECT_EQ(nullptr, human.m_RightHand.Get());
    // Within a hand the index proximal phalanx has place 3, matching bone 25 + 3. The thumb's
    // first place is unmapped and holds -1.
    EXPECT_EQ(16, human.m_LeftHand->m_HandBoneIndex[3]);
    EXPECT_EQ(-1, human.m_LeftHand->m_HandBoneIndex[0]);

    EXPECT_FLOAT_EQ(0.25f, human.m_UpperArmTwistShare);
    EXPECT_FLOAT_EQ(0.5f, human.m_ForearmTwistShare);
    EXPECT_FLOAT_EQ(0.125f, human.m_FootSideShift);
    EXPECT_TRUE(human.m_HasTranslationDoF);

    // The upper chest's mass moves onto the chest, the toes' onto the feet.
    EXPECT_FLOAT_EQ(24.0f / 82.5f, human.m_BoneMass[8]);
    EXPECT_FLOAT_EQ(0.0f, human.m_BoneMass[9]);
    EXPECT_FLOAT_EQ(1.0f / 82.5f, human.m_BoneMass[5]);
    // Centre of mass: the bones' mass positions (hips 1.0333, legs 0.75 and 0.3, feet 0.1, spine 1.2,
    // chest 1.425, neck 1.55, head 1.6, arms 1.45) weighted, 88.2 / 82.5. Sideways, the left forearm's mass
    // sits between the upper arm and the hand (x -0.425) but the right one's between the forearm and the
    // hand (x 0.575): 1.5 * 0.15 / 82.5.
    EXPECT_NEAR(0.225f / 82.5f, human.m_ReferenceRootX.t.x, 1e-6f);
    EXPECT_NEAR(88.2f / 82.5f, human.m_ReferenceRootX.t.y, 1e-5f);
    // The human scale is the height of the centre of mass, hence the same expected value as on the
    // line before.
    EXPECT_NEAR(88.2f / 82.5f, human.m_HumanScale, 1e-5f);
    EXPECT_NEAR(1.0f, human.m_ReferenceRootX.q.w, 1e-6f);
    // The human's skeleton pose stays relative to the parent: node 4 is the left foot, with its
    // offset of -0.4 from the knee and not its height of 0.1.
    EXPECT_NEAR(-0.4f, human.m_SkeletonPose->m_NodeX[4].t.y, 1e-6f);

    const skeleton::BoneAxes* axes = humanSkeleton.m_BoneAxesArray.Get();
    // Left upper leg (node 2): its own limit in radians; its frame points down to the knee.
    EXPECT_FLOAT_EQ(-30 * 0.017453292f, axes[1].m_LimitMin.x);
    EXPECT_FLOAT_EQ(60 * 0.017453292f, axes[1].m_LimitMax.z);
    EXPECT_FLOAT_EQ(0.5f, axes[1].m_BoneLength);
    EXPECT_EQ(1, axes[1].m_AxesKind);
    // Components in the order x, y, z, w. The comparison goes component by component, so the
    // negated quaternion, although the same rotation, would fail. The two rotations lie 30 degrees
    // apart: their dot product is about 0.966, the cosine of half that angle.
    const float post[] = {-0.5f, 0.5f, -0.5f, 0.5f};
    const float pre[] = {-0.6123892f, 0.3535244f, -0.6123892f, 0.3535244f};
    const float4 postQ = axes[1].m_PostRotation;
    const float4 preQ = axes[1].m_PreRotation;
    const float postValues[] = {postQ.x, postQ.y, postQ.z, postQ.w};
    const float preValues[] = {preQ.x, preQ.y, preQ.z, preQ.w};
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_NEAR(post[c], postValues[c], 1e-6f);
        EXPECT_NEAR(pre[c], preValues[c], 1e-6f);
    }
    // Right upper leg: limit not marked custom, so the default table's -60 and 50 degrees.
    EXPECT_FLOAT_EQ(-60 * 0.0174532924f, axes[4].m_LimitMin.x);
    EXPECT_FLOAT_EQ(50 * 0.0174532924f, axes[4].m_LimitMax.z);
    EXPECT_FLOAT_EQ(-1.0f, axes[4].m_AxisSign.x);
    // Left foot: no child, scaled by its height 0.1; left hand: towards the elbow at half length.
    EXPECT_NEAR(0.1f, axes[3].m_BoneLength, 1e-6f);
    // The forearm offset is 0.25, so the expected length is a quarter of it.
    EXPECT_NEAR(0.0625f, axes[14].m_BoneLength, 1e-6f);
    // The finger: no other phalanx, so length 1 and the index proximal limits of kind 0.
    EXPECT_FLOAT_EQ(1.0f, axes[15].m_BoneLength);
    EXPECT_EQ(0, axes[15].m_AxesKind);
    EXPECT_FLOAT_EQ(-50 * 0.0174532924f, axes[15].m_LimitMin.z);
    EXPECT_FLOAT_EQ(-1.0f, axes[15].m_AxisSign.x);

    DestroyBuiltAvatarConstant(built, heap);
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

    // With no source there is no description: the result is a generic avatar whose poses come
    // straight from the transforms.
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
        // Node IDs hash the path, name IDs hash the transform's own name. For "b" these are the
        // hashes of "a/b" and "b", and the root has a name ID although its node ID is 0.
        EXPECT_EQ(AvatarPathHash(names[i]), built.skeletonNameIDArray[i]);
    }
    EXPECT_FLOAT_EQ(5.0f, constant.m_AvatarDefaultPose->m_NodeX[0].t.x);
    EXPECT_FLOAT_EQ(3.0f, constant.m_AvatarDefaultPose->m_NodeX[1].t.z);
    EXPECT_FLOAT_EQ(2.0f, constant.m_AvatarSkeletonPose->m_NodeX[2].s.y);
    EXPECT_FALSE(constant.IsHuman());
    EXPECT_EQ(-1, constant.m_RootMotionNodeIndex);
    EXPECT_EQ(nullptr, constant.m_RootMotionSkeleton.Get());
    // Without root motion the stored transform is still usable, with the w of an identity
    // rotation.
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
    // A unit quaternion turning about z (0.36 + 0.64 = 1). The "motion" child has no rotation of
    // its own and inherits this one.
    b->SetLocalRotation(Quaternionf(0, 0, 0.6f, 0.8f));
    a->SetLocalPosition(Vector3f(0, 1, 0));

    HumanDescription description;
    description.m_RootMotionTransformName = "motion";
    // The first entry applies to node 0 whatever its name, so "anything" moves the root to 7. The
    // later entry that does say "root" must not replace that with 9.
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
    // The default pose still comes from the transforms; only the avatar's skeleton pose takes
    // values from the description.
    EXPECT_FLOAT_EQ(0.0f, constant.m_AvatarDefaultPose->m_NodeX[0].t.x);
    EXPECT_FLOAT_EQ(3.0f, constant.m_AvatarSkeletonPose->m_NodeX[4].s.x);
    // "a" has no skeleton entry, so it falls back to its transform's local position.
    EXPECT_FLOAT_EQ(1.0f, constant.m_AvatarSkeletonPose->m_NodeX[1].t.y);

    EXPECT_EQ(3, constant.m_RootMotionNodeIndex);
    const skeleton::Skeleton& chain = *constant.m_RootMotionSkeleton;
    // The chain holds the motion node and its ancestors only, so "side" is left out. Each node's
    // parent is the one directly before it.
    ASSERT_EQ(4u, chain.m_NodeCount);
    const char* paths[] = {"", "a", "a/b", "a/b/motion"};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(int32_t(i) - 1, chain.m_NodeArray.Get()[i].parentIndex);
        EXPECT_EQ(i == 0 ? 0u : AvatarPathHash(paths[i]), chain.m_NodeIDArray.Get()[i]);
        // Chain and avatar indices agree here because the chain's nodes are also the first four in
        // pre-order.
        EXPECT_EQ(int32_t(i), constant.m_RootMotionNodeToAvatarNode[i]);
    }
    // The stored rotation is the motion node's world rotation, while its x translation stays 0
    // even though the description puts the root at 7.
    const Quaternionf world = motion->GetRotation();
    EXPECT_NEAR(world.z, constant.m_RootMotionNodeX.q.z, 1e-6f);
    EXPECT_NEAR(0.6f, constant.m_RootMotionNodeX.q.z, 1e-6f);
    EXPECT_FLOAT_EQ(0.0f, constant.m_RootMotionNodeX.t.x);
    // Must come before the next build, which overwrites the handle to this constant.
    DestroyBuiltAvatarConstant(built, heap);

    // The source points at this description, so changing the name here is enough for the next
    // build to see it.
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
    // Each inner call makes a new "a", so the model has two siblings with the same name and path,
    // and the search has to cope with repeated IDs.
    Make("b", Make("a", model));
    Make("c", Make("a", model));
    BuiltAvatarConstant built = AvatarBuilder::BuildAvatarConstant(nullptr, model->GetGameObject(), heap);
    ASSERT_NE(nullptr, built.constant);
    const skeleton::Skeleton& skeleton = *built.constant->m_AvatarSkeleton;

    Transform* animator = Make("animator", nullptr);
    // "P" comes first but matches only in part: it has a/b and no a/c. Returning the first
    // transform that fits somewhere would pick it, whereas the test demands "Q".
    Transform* p = Make("P", animator);
    Make("b", Make("a", p));
    Make("x", p);
    Transform* q = Make("Q", animator);
    Make("b", Make("a", q));
    Make("c", Make("a", q));

    EXPECT_EQ(q, FindAvatarRoot(skeleton, built.skeletonNameIDArray, *animator, true));
    EXPECT_EQ(q, FindAvatarRoot(skeleton, built.skeletonNameIDArray, *animator, false));
    // The transform the search starts from can itself be the answer. "Q" above shows that the
    // root's own name need not equal the model's "M".
    EXPECT_EQ(model, FindAvatarRoot(skeleton, built.skeletonNameIDArray, *model, true));
    // The only child, "z", occurs nowhere in the model, so neither value of the flag may produce a
    // root.
    Transform* lone = Make("lone", nullptr);
    Make("z", lone);
    EXPECT_EQ(nullptr, FindAvatarRoot(skeleton, built.skeletonNameIDArray, *lone, true));
    EXPECT_EQ(nullptr, FindAvatarRoot(skeleton, built.skeletonNameIDArray, *lone, false));
    DestroyBuiltAvatarConstant(built, heap);
}
