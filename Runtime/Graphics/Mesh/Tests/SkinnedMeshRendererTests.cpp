// A skinned mesh renderer's record over a small rig: bone and skin matrices read directly and
// through a manager slot, slots falling back when their hierarchy changed, slot chains and their
// removal, and a skinning record posed by the bones.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRendererManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
    void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual)
    {
        for (int i = 0; i < 16; ++i)
        {
            EXPECT_NEAR(expected.GetPtr()[i], actual.GetPtr()[i], 1e-5f) << "element " << i;
        }
    }

    // rig at (1, 0, 0); upper one up from it; lower one up from upper, turned 90 degrees about z.
    struct SkinnedMeshRendererTest : ::testing::Test
    {
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            manager().Initialize();
            rig = &MakeTransform("rig", nullptr, Vector3f(1, 0, 0));
            upper = &MakeTransform("upper", rig, Vector3f(0, 1, 0));
            lower = &MakeTransform("lower", upper, Vector3f(0, 1, 0));
            lower->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), float(M_PI / 2)));
            body = &MakeTransform("body", nullptr, Vector3f(0, 0, 0));

            mesh = static_cast<Mesh*>(
                Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
            const Vector3f positions[2] = {{1, 1, 0}, {1, 3, 0}};
            mesh->SetVertices(positions, 2);
            const BoneWeights4 weights[2] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{1, 0, 0, 0}, {1, 0, 0, 0}}};
            mesh->SetBoneWeights(weights, 2);
            // Bind poses: the bones' world matrices inverted, so the rest pose leaves vertices alone.
            mesh->GetBindPoses().resize_initialized(2, Matrix4x4f::identity);
            InvertMatrix4x4Full(upper->GetLocalToWorldMatrix(), mesh->GetBindPoses()[0]);
            InvertMatrix4x4Full(lower->GetLocalToWorldMatrix(), mesh->GetBindPoses()[1]);

            renderer.mesh = mesh;
            renderer.bones.push_back(PPtr<Transform>(upper));
            renderer.bones.push_back(PPtr<Transform>(lower));
            renderer.renderingTransform = body;
        }
        void TearDown() override
        {
            manager().Cleanup();
            // Roots only: children go with them.
            dynamic_array<GameObject*> roots;
            for (GameObject* go : objects)
                if (go->QueryTransform()->GetParent() == nullptr)
                    roots.push_back(go);
            for (GameObject* go : roots)
                DestroyObjectHighLevel(go);
            Object::DestroyObject(mesh);
        }

        static SkinnedMeshRendererManager& manager() { return GetSkinnedMeshRendererManager(); }

        Transform& MakeTransform(const char* name, Transform* parent, const Vector3f& position)
        {
            GameObject& go = CreateGameObject(name, "Transform", nullptr);
            objects.push_back(&go);
            Transform& t = *go.QueryTransform();
            if (parent != nullptr)
                t.SetParent(parent, false);
            t.SetLocalPosition(position);
            return t;
        }

        bool Interested(Transform& t, int32_t system) const
        {
            const TransformAccess a = t.GetTransformAccess();
            return GetTransformHierarchyChangeDispatch().IsSystemInterested(*a.hierarchy, a.index, system);
        }

        dynamic_array<GameObject*> objects;
        Transform* rig = nullptr;
        Transform* upper = nullptr;
        Transform* lower = nullptr;
        Transform* body = nullptr;
        Mesh* mesh = nullptr;
        SkinnedMeshRendererData renderer;
    };
}

TEST_F(SkinnedMeshRendererTest, MeshAndRootBoneResolve)
{
    EXPECT_EQ(mesh, GetSkinnedRendererMesh(renderer));
    EXPECT_EQ(body, GetRootBone(renderer)) << "no root bone: the rendering transform";
    renderer.rootBone = upper;
    EXPECT_EQ(upper, GetRootBone(renderer));
    renderer.rootBone = PPtr<Transform>();
    renderer.mesh = PPtr<Mesh>();
    EXPECT_EQ(nullptr, GetSkinnedRendererMesh(renderer));
    EXPECT_EQ(0, GetQualityInfluences(renderer, false));
    EXPECT_EQ(0, GetActiveBlendShapeCount(renderer));
    EXPECT_EQ(nullptr, PrepareSkinningJob(manager(), renderer, SkinningOutput{}));
}

TEST_F(SkinnedMeshRendererTest, SlotAndDirectReadsGiveTheBonesWorldMatrices)
{
    Matrix4x4f direct[2];
    ASSERT_TRUE(CalculateBoneMatrices(manager(), renderer, direct, 2));
    ExpectMatrixNear(upper->GetLocalToWorldMatrix(), direct[0]);
    ExpectMatrixNear(lower->GetLocalToWorldMatrix(), direct[1]);

    ASSERT_EQ(0, manager().AddRenderer(renderer, *rig));
    EXPECT_EQ(0, renderer.managerSlot);
    EXPECT_FALSE(manager().IsDirty(0));
    // Walked from the top of the list the slot gives the same matrices.
    Matrix4x4f walked[2];
    ASSERT_TRUE(CalculateBoneMatrices(manager(), renderer, walked, 2));
    ExpectMatrixNear(direct[0], walked[0]);
    ExpectMatrixNear(direct[1], walked[1]);

    // Skin matrices, both ways: root x bone x bind pose; at rest that is the root.
    Matrix4x4f root;
    root.SetTRS(Vector3f(0, 0, 5), Quaternionf::identity, Vector3f(2, 2, 2));
    Matrix4x4f skin[2];
    ASSERT_TRUE(CalculateSkinMatrices(manager(), renderer, root, mesh->GetBindPoses().data(), skin, 2));
    ExpectMatrixNear(root, skin[0]);
    ExpectMatrixNear(root, skin[1]);
    manager().SetDirty(0);
    ASSERT_TRUE(CalculateSkinMatrices(manager(), renderer, root, mesh->GetBindPoses().data(), skin, 2));
    ExpectMatrixNear(root, skin[1]);

    // More bones than the renderer has are refused.
    Matrix4x4f three[3];
    EXPECT_FALSE(CalculateBoneMatrices(manager(), renderer, three, 3));
}

TEST_F(SkinnedMeshRendererTest, MissingBonesGiveIdentityAndAnInvalidSlot)
{
    Transform& stray = MakeTransform("stray", nullptr, Vector3f(0, 7, 0));
    renderer.bones[0] = PPtr<Transform>();
    renderer.bones[1] = PPtr<Transform>(&stray);
    Matrix4x4f out[2];
    // Read directly: one bone found is enough.
    ASSERT_TRUE(CalculateBoneMatrices(manager(), renderer, out, 2));
    ExpectMatrixNear(Matrix4x4f::identity, out[0]);
    ExpectMatrixNear(stray.GetLocalToWorldMatrix(), out[1]);

    // A slot keyed by rig cannot reach either bone: its matrices are identity and it answers false.
    ASSERT_NE(-1, manager().AddRenderer(renderer, *rig));
    EXPECT_FALSE(manager().GetSlotRecord(renderer.managerSlot)->valid);
    EXPECT_FALSE(CalculateBoneMatrices(manager(), renderer, out, 2));
    ExpectMatrixNear(Matrix4x4f::identity, out[1]);

    renderer.bones[1] = PPtr<Transform>();
    manager().SetDirty(renderer.managerSlot);
    EXPECT_FALSE(CalculateBoneMatrices(manager(), renderer, out, 2)) << "no bone found";
}

TEST_F(SkinnedMeshRendererTest, HierarchyChangesDirtyTheSlotAndBonesAreReadAfresh)
{
    manager().AddRenderer(renderer, *rig);
    const uint32_t dirtyBefore = manager().GetDirtyCount();
    Transform& other = MakeTransform("other", nullptr, Vector3f(0, 0, 3));
    upper->SetParent(&other, false);
    EXPECT_TRUE(manager().IsDirty(renderer.managerSlot)) << "the key lost a child";
    EXPECT_EQ(dirtyBefore + 1, manager().GetDirtyCount());

    Matrix4x4f out[2];
    ASSERT_TRUE(CalculateBoneMatrices(manager(), renderer, out, 2));
    ExpectMatrixNear(lower->GetLocalToWorldMatrix(), out[1]);
    EXPECT_NEAR(3.0f, out[1].GetPosition().z, 1e-5f);

    // The renderer's own transform moving under a parent dirties it too (counted once).
    SkinnedMeshRendererData second = renderer;
    second.managerSlot = -1;
    Transform& holder = MakeTransform("holder", nullptr, Vector3f(0, 0, 0));
    second.renderingTransform = &holder;
    const int32_t slot = manager().AddRenderer(second, other);
    EXPECT_FALSE(manager().IsDirty(slot));
    holder.SetParent(rig, false);
    EXPECT_TRUE(manager().IsDirty(slot));
    EXPECT_EQ(dirtyBefore + 2, manager().GetDirtyCount());
    manager().RemoveRenderer(second);

    // A key destroyed under a live slot dirties it; the slot is removed safely afterwards.
    Transform& spare = MakeTransform("spare", nullptr, Vector3f(0, 0, 0));
    SkinnedMeshRendererData third = second;
    third.managerSlot = -1;
    const int32_t spareSlot = manager().AddRenderer(third, spare);
    objects.pop_back();
    DestroyObjectHighLevel(&spare.GetGameObject());
    EXPECT_TRUE(manager().IsDirty(spareSlot));
    manager().RemoveRenderer(third);
    EXPECT_EQ(-1, third.managerSlot);
    EXPECT_EQ(nullptr, manager().GetSlotRecord(spareSlot));
}

TEST_F(SkinnedMeshRendererTest, SlotsChainByKeyAndRemovalDropsInterests)
{
    SkinnedMeshRendererData a = renderer;
    SkinnedMeshRendererData b = renderer;
    Transform& otherBody = MakeTransform("otherBody", nullptr, Vector3f(0, 0, 0));
    b.renderingTransform = &otherBody;
    const int32_t slotA = manager().AddRenderer(a, *rig);
    const int32_t slotB = manager().AddRenderer(b, *rig);
    EXPECT_EQ(-1, manager().AddRenderer(a, *rig)) << "already in a slot";
    ASSERT_NE(slotA, slotB);

    // Both on rig's chain, newest first.
    EXPECT_EQ(slotB, manager().FindFirstSlot(rig->GetInstanceID()));
    EXPECT_EQ(slotA, manager().GetNextSlot(slotB));
    EXPECT_EQ(-1, manager().FindFirstSlot(upper->GetInstanceID()));
    EXPECT_TRUE(Interested(*rig, manager().GetKeySystem()));
    EXPECT_TRUE(Interested(otherBody, manager().GetRendererSystem()));

    const uint32_t dirty = manager().GetDirtyCount();
    manager().RemoveRenderer(b);
    EXPECT_EQ(-1, b.managerSlot);
    EXPECT_EQ(nullptr, manager().GetSlotRecord(slotB));
    EXPECT_EQ(-1, manager().GetNextSlot(slotB));
    EXPECT_TRUE(manager().IsDirty(slotB));
    EXPECT_EQ(dirty + 1, manager().GetDirtyCount());
    EXPECT_FALSE(Interested(otherBody, manager().GetRendererSystem()));
    EXPECT_TRUE(Interested(*rig, manager().GetKeySystem())) << "a still keys on rig";
    EXPECT_EQ(slotA, manager().FindFirstSlot(rig->GetInstanceID()));
    manager().RemoveRenderer(b);
    EXPECT_EQ(dirty + 1, manager().GetDirtyCount()) << "removing twice does nothing";

    manager().RemoveRenderer(a);
    EXPECT_FALSE(Interested(*rig, manager().GetKeySystem()));
    EXPECT_EQ(-1, manager().FindFirstSlot(rig->GetInstanceID()));
    // A freed slot is taken again, clean.
    EXPECT_EQ(slotA, manager().AddRenderer(a, *rig));
    EXPECT_FALSE(manager().IsDirty(slotA));
}

TEST_F(SkinnedMeshRendererTest, SkinningRecordPosesTheMeshIntoTheRootBoneSpace)
{
    renderer.rootBone = rig;
    // Lower turns a further 90 degrees from its rest pose.
    lower->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), float(M_PI)));
    Vector3f positions[2];
    SkinningOutput out;
    out.positions = positions;
    SkinningJobRecord* record = PrepareSkinningJob(manager(), renderer, out);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(positions, record->output.positions);
    SkinVertices(*record, record->output, 0, 2);
    ReleaseSkinningJobRecord(record);
    // World (1, 1, 0) on upper stays there; in rig space (0, 1, 0).
    EXPECT_NEAR(0.0f, positions[0].x, 1e-5f);
    EXPECT_NEAR(1.0f, positions[0].y, 1e-5f);
    // World (1, 3, 0) sits one along lower's x at rest (lower at (1, 2, 0), its x along world y); with
    // lower's x along world -x it goes to (0, 2, 0), in rig space (-1, 2, 0).
    EXPECT_NEAR(-1.0f, positions[1].x, 1e-5f);
    EXPECT_NEAR(2.0f, positions[1].y, 1e-5f);
}

TEST_F(SkinnedMeshRendererTest, MissingBonesStillGiveASkinningRecord)
{
    // Too few bones, then bones that are gone: each matrix falls back to identity.
    for (size_t kept : {size_t(1), size_t(2)})
    {
        renderer.bones.resize_initialized(kept);
        for (PPtr<Transform>& bone : renderer.bones)
            bone = PPtr<Transform>();
        SkinningJobRecord* record = PrepareSkinningJob(manager(), renderer, SkinningOutput{});
        ASSERT_NE(nullptr, record) << kept;
        ASSERT_EQ(2, record->boneCount);
        for (int32_t i = 0; i < 2; ++i)
            ExpectMatrixNear(mesh->GetBindPoses()[size_t(i)], record->poseMatrices[i]);
        ReleaseSkinningJobRecord(record);
    }
}
