// Transform path hashes, the collection of a hierarchy's paths, and the binding of a human avatar's
// skeleton nodes to the transforms on their paths.
#include <gtest/gtest.h>

#include <cstring>

#include "Modules/Animation/SkeletonTransformBindings.h"
#include "Modules/Animation/Tests/KinetraTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

using namespace kinetra;
using namespace kinetra::animation;
using kinetra_test::RecordingAllocator;

namespace
{
    // The tests build a small live transform hierarchy and hand-made avatar constants, then check
    // how path hashes connect the two. The fixture creates the transforms afresh for each test,
    // while skeletons, avatars and bindings come from one recording heap. Path collection gives
    // every transform a hash and a node index. The two binding calls build on the same matching:
    // one fills a table with an entry per skeleton node, the other a list of the root's children.
    // Bindings are destroyed before the avatar they were made from, and an empty heap at the end
    // shows that nothing was left behind.
    uint32_t PathHash(const char* path)
    {
        return ComputeCRC32(path, std::strlen(path));
    }

    // root ─ hips ─ spine ─ head, root ─ prop, and a second "hips" after them.
    class SkeletonTransformBindingsTest : public ::testing::Test
    {
    protected:
        // Runs once before the first test of the suite; SetUp creates game objects, which need the
        // engine running.
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        void SetUp() override
        {
            // Creation order is sibling order, and the expected lists rely on it: hips, prop, then
            // the second "hips". The duplicate has to come last so that "first transform on the
            // path" means the original hips.
            root = Make("root", nullptr);
            hips = Make("hips", root);
            spine = Make("spine", hips);
            head = Make("head", spine);
            prop = Make("prop", root);
            secondHips = Make("hips", root);
            spine->SetLocalPosition(Vector3f(0, 2, 0));
            // A unit quaternion (0.36 + 0.64 = 1), so the captured pose can be compared with these
            // same numbers, whether or not it was normalised on the way.
            spine->SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
        }
        // Destroying the root takes its children along, so a test may destroy any descendant
        // early, but has to leave the root alive.
        void TearDown() override { DestroyObjectHighLevel(&root->GetGameObject()); }
        Transform* Make(const char* name, Transform* parent)
        {
            Transform* transform = CreateGameObject(name, "Transform", nullptr).QueryComponent<Transform>();
            if (parent != nullptr)
                transform->SetParent(parent);
            return transform;
        }
        // Builds a chain: node i gets parent i - 1, so the first node gets -1 and is the root.
        // List an ancestor before its descendants, since the order also fixes the node indices the
        // tests expect.
        Skeleton* SkeletonOf(std::initializer_list<const char*> paths)
        {
            Skeleton* skeleton = skeleton::CreateSkeleton(uint32_t(paths.size()), 0, heap);
            int32_t i = 0;
            for (const char* path : paths)
            {
                skeleton->m_NodeArray[size_t(i)].parentIndex = i - 1;
                // The empty path is written as ID 0 outright, matching the hash that path
                // collection gives the root.
                skeleton->m_NodeIDArray[size_t(i)] = path[0] == 0 ? 0u : PathHash(path);
                ++i;
            }
            return skeleton;
        }
        // What makes a node human is that its path hash also occurs in the human skeleton. Here
        // these are hips and hips/spine, nodes 1 and 2 of the avatar's five; head and prop are in
        // the avatar's skeleton alone.
        AvatarConstant* HumanAvatar()
        {
            Skeleton* avatarSkeleton = SkeletonOf({"", "hips", "hips/spine", "hips/spine/head", "prop"});
            // The human comes from the fixture's heap because DestroyAvatarConstant releases it
            // through that heap, together with both skeletons.
            HumanConstant* human = new (heap.Allocate(sizeof(HumanConstant), 16)) HumanConstant();
            human->m_Skeleton = SkeletonOf({"hips", "hips/spine"});
            return CreateAvatarConstant(avatarSkeleton, nullptr, nullptr, human, nullptr, -1, IdentityXform(), heap);
        }
        // The human avatar with the node IDs of an optimized rig: the paths of its skeleton nodes.
        AvatarConstant* HumanAvatarWithNodeIDs()
        {
            AvatarConstant* avatar = HumanAvatar();
            const char* const paths[] = {"", "hips", "hips/spine", "hips/spine/head", "prop"};
            CreateBlobArray(avatar->m_AvatarNodeIDs, 5, heap);
            // Entry i holds the ID of skeleton node i, so the paths must stay in the order
            // HumanAvatar uses; "prop" at position 4 is what makes its expected node index 4.
            for (uint32_t i = 0; i < 5; ++i)
                avatar->m_AvatarNodeIDs[i] = paths[i][0] == 0 ? 0u : PathHash(paths[i]);
            return avatar;
        }
        // Tracks what is still allocated. Each test gets its own fixture object, so live lists the
        // allocations of that test alone.
        RecordingAllocator heap;
        Transform* root = nullptr;
        Transform* hips = nullptr;
        Transform* spine = nullptr;
        Transform* head = nullptr;
        Transform* prop = nullptr;
        Transform* secondHips = nullptr;
    };
}

TEST_F(SkeletonTransformBindingsTest, PathsAreHashedDepthFirstWithTheRootAtZero)
{
    AvatarConstant* avatar = HumanAvatar();
    std::vector<TransformPathRecord> records;
    // With true the hashes are looked up in the skeleton's own IDs; the second call passes false
    // and looks in the avatar's node ID list, which HumanAvatar leaves empty.
    CollectTransformPaths(*root, 0xFFFFFFFFu, records, avatar, true);
    ASSERT_EQ(records.size(), 6u);
    // Depth first puts head before prop. The second "hips" keeps a record of its own with the same
    // hash, and so the same node 1, as the first.
    const struct
    {
        Transform* transform;
        uint32_t hash;
        int32_t node;
    } expected[] = {{root, 0u, 0}, {hips, PathHash("hips"), 1}, {spine, PathHash("hips/spine"), 2},
        {head, PathHash("hips/spine/head"), 3}, {prop, PathHash("prop"), 4}, {secondHips, PathHash("hips"), 1}};
    for (size_t i = 0; i < records.size(); ++i)
    {
        EXPECT_EQ(records[i].transform, expected[i].transform) << i;
        EXPECT_EQ(records[i].pathHash, expected[i].hash) << i;
        EXPECT_EQ(records[i].nodeIndex, expected[i].node) << i;
    }

    // Node ID mode: the avatar lists no node IDs.
    records.clear();
    CollectTransformPaths(*root, 0xFFFFFFFFu, records, avatar, false);
    for (const TransformPathRecord& record : records)
        EXPECT_EQ(record.nodeIndex, -1);
    DestroyAvatarConstant(avatar, heap);
}

TEST_F(SkeletonTransformBindingsTest, HumanNodesAndHipAncestorsBindToTheFirstTransformOnTheirPath)
{
    AvatarConstant* avatar = HumanAvatar();
    SkeletonTransformBindings* bindings = CreateSkeletonTransformBindings(*root, *avatar, heap);
    ASSERT_EQ(bindings->nodeCount, 5u);
    EXPECT_EQ(bindings->rootGameObjectInstanceID, root->GetGameObject().GetInstanceID());
    // This call fills the node table and leaves the exposed list empty;
    // CreateExposedTransformBindings does the reverse.
    EXPECT_EQ(bindings->exposedCount, 0u);
    // Root (ancestor of the hips), hips and spine are bound; head and prop are not human nodes.
    Transform* const expected[] = {root, hips, spine, nullptr, nullptr};
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(bindings->nodeTransforms[i], expected[i]) << i;
    // Node 2 is hips/spine. Its pose holds the local position and rotation set in SetUp, and the
    // scale of 1 that was never changed.
    const xform& spinePose = bindings->pose->m_NodeX[2];
    EXPECT_FLOAT_EQ(spinePose.t.y, 2.0f);
    EXPECT_FLOAT_EQ(spinePose.q.y, 0.6f);
    EXPECT_FLOAT_EQ(spinePose.q.w, 0.8f);
    EXPECT_EQ(spinePose.s.x, 1.0f);

    // A destroyed transform is cleared; the others stay bound.
    DestroyObjectHighLevel(&spine->GetGameObject());
    // The head goes with its parent, so both fixture pointers are reset.
    spine = head = nullptr;
    EXPECT_EQ(bindings->nodeTransforms[2], nullptr);
    EXPECT_EQ(bindings->nodeTransforms[1], hips);

    // The callbacks go with the bindings: destroying the rest of the hierarchy afterwards (in
    // TearDown) touches no freed bindings.
    DestroySkeletonTransformBindings(bindings, heap);
    // Null bindings are accepted and do nothing.
    DestroySkeletonTransformBindings(nullptr, heap);
    DestroyAvatarConstant(avatar, heap);
    EXPECT_TRUE(heap.live.empty());
}

TEST_F(SkeletonTransformBindingsTest, GenericAvatarBindsNoNode)
{
    // Both paths exist in the hierarchy, so the missing human alone keeps the nodes unbound. The
    // table still has one entry for each of the two nodes.
    Skeleton* avatarSkeleton = SkeletonOf({"", "hips"});
    AvatarConstant* avatar = CreateAvatarConstant(avatarSkeleton, nullptr, nullptr, nullptr, nullptr, -1,
        IdentityXform(), heap);
    SkeletonTransformBindings* bindings = CreateSkeletonTransformBindings(*root, *avatar, heap);
    ASSERT_EQ(bindings->nodeCount, 2u);
    EXPECT_EQ(bindings->nodeTransforms[0], nullptr);
    EXPECT_EQ(bindings->nodeTransforms[1], nullptr);
    DestroySkeletonTransformBindings(bindings, heap);
    DestroyAvatarConstant(avatar, heap);
    EXPECT_TRUE(heap.live.empty());
}

TEST_F(SkeletonTransformBindingsTest, ExposedTransformsAreTheRootsChildrenOnAvatarNodes)
{
    AvatarConstant* avatar = HumanAvatarWithNodeIDs();
    Transform* stray = Make("stray", root);

    SkeletonTransformBindings* bindings = CreateExposedTransformBindings(*root, *avatar, heap);
    EXPECT_EQ(bindings->nodeCount, 0u);
    EXPECT_EQ(bindings->nodeTransforms, nullptr);
    EXPECT_EQ(bindings->rootGameObjectInstanceID, root->GetGameObject().GetInstanceID());
    // Children of the root only, in collection order; "stray" names no node, "spine" is no child.
    ASSERT_EQ(bindings->exposedCount, 3u);
    // The second "hips" is exposed as well: its path hash names node 1 just as the first one's
    // does, and duplicates are not dropped.
    const struct
    {
        Transform* transform;
        int32_t node;
    } expected[] = {{hips, 1}, {prop, 4}, {secondHips, 1}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(bindings->exposed[i].transform, expected[i].transform) << i;
        EXPECT_EQ(bindings->exposed[i].nodeIndex, expected[i].node) << i;
        // With no skinned renderer on the child, the renderer root falls back to the child's own
        // node.
        EXPECT_EQ(bindings->exposed[i].rendererRootNodeIndex, expected[i].node) << i;
    }

    DestroyObjectHighLevel(&prop->GetGameObject());
    prop = nullptr;
    // The entry is cleared in place and the list is not compacted, so indices into it stay valid
    // after a transform is destroyed.
    EXPECT_EQ(bindings->exposed[1].transform, nullptr);
    EXPECT_EQ(bindings->exposed[0].transform, hips);
    DestroySkeletonTransformBindings(bindings, heap);
    DestroyObjectHighLevel(&stray->GetGameObject());
    DestroyAvatarConstant(avatar, heap);
    EXPECT_TRUE(heap.live.empty());
}

// A skinned renderer roots an exposed transform at the avatar node of its mesh's root bone; a child on no
// node of its own is kept for it, and a root bone the skeleton lacks (or none) leaves the own node.
TEST_F(SkeletonTransformBindingsTest, ExposedRendererRootIsTheMeshRootBonesNode)
{
    AvatarConstant* avatar = HumanAvatarWithNodeIDs();
    // Added last, so it also comes last in the exposed list. Its path is no avatar node, and
    // without a renderer it would be left out as "stray" is above.
    Transform* body = Make("body", root);
    std::vector<Mesh*> meshes;
    // The ASSERT inside needs a lambda returning void, and on failure it leaves the lambda, not
    // the test.
    auto skin = [&](Transform* transform, uint32_t rootBoneHash) {
        Mesh* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->SetRootBoneNameHash(rootBoneHash);
        meshes.push_back(mesh);
        auto* renderer = static_cast<SkinnedMeshRenderer*>(
            AddComponent(transform->GetGameObject(), TypeOf<SkinnedMeshRenderer>()));
        ASSERT_NE(renderer, nullptr);
        renderer->SetMesh(mesh);
    };
    skin(body, PathHash("hips/spine"));
    skin(prop, PathHash("no/such/bone"));
    // A hash of 0 means no root bone. It is not looked up, although node 0 has ID 0: hips is
    // expected to keep its own node 1.
    skin(hips, 0);

    // The renderers and their meshes have to be in place by now, because the roots are worked out
    // while the bindings are created.
    SkeletonTransformBindings* bindings = CreateExposedTransformBindings(*root, *avatar, heap);
    const struct
    {
        Transform* transform;
        int32_t node;
        int32_t rendererRoot;
    } expected[] = {{hips, 1, 1}, {prop, 4, 4}, {secondHips, 1, 1}, {body, -1, 2}};
    ASSERT_EQ(bindings->exposedCount, 4u);
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(bindings->exposed[i].transform, expected[i].transform) << i;
        EXPECT_EQ(bindings->exposed[i].nodeIndex, expected[i].node) << i;
        EXPECT_EQ(bindings->exposed[i].rendererRootNodeIndex, expected[i].rendererRoot) << i;
    }
    DestroySkeletonTransformBindings(bindings, heap);
    DestroyObjectHighLevel(&body->GetGameObject());
    // The meshes were produced on their own and belong to no game object, so the test destroys
    // them itself.
    for (Mesh* mesh : meshes)
        DestroyObjectHighLevel(mesh);
    DestroyAvatarConstant(avatar, heap);
    EXPECT_TRUE(heap.live.empty());
}
