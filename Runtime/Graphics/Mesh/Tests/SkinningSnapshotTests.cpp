// The skinned mesh renderer component and its skinning snapshot: a two-bone mesh's blended bone
// matrices for each weight form, blend shape deltas read from the snapshot's own copy, the
// renderer's bounds following its mesh, and its stored form.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"

namespace
{
    void ExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
        EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
        EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
    }

    // Two vertices at (1, 0, 0) with normal (1, 0, 0), bound at the origin to two bones: bone 0
    // moves by (1, 0, 0), bone 1 turns 90 degrees about z and moves by (0, 10, 0). Vertex 0 has five
    // influences (0.4 and 0.1 on bone 0; 0.3, 0.1 and 0.1 on bone 1, in that order), vertex 1 one.
    struct SkinningSnapshotTest : ::testing::Test
    {
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            // The current quality level may limit the influences: unlimited while the test runs.
            if (QualitySettings* quality = GetQualitySettingsPtr(); quality != nullptr &&
                quality->GetCurrentIndex() >= 0 && quality->GetCurrentIndex() < quality->GetLevelCount())
            {
                limited = &quality->GetLevels()[size_t(quality->GetCurrentIndex())].skinWeights;
                previousLimit = *limited;
                *limited = kVariableBoneInfluences;
            }
            mesh = ObjectModelTests::NewTestObject<Mesh>();
            const Vector3f positions[2] = {{1, 0, 0}, {1, 0, 0}};
            const Vector3f normals[2] = {{1, 0, 0}, {1, 0, 0}};
            mesh->SetVertices(positions, 2);
            mesh->SetNormals(normals, 2);
            // Weights in 65535ths: 26214 + 6554 on bone 0, 19661 + 6553 + 6553 on bone 1.
            const uint32_t words[9] = {3, 8, 9, 26214u << 16, (19661u << 16) | 1u, 6554u << 16, (6553u << 16) | 1u,
                (6553u << 16) | 1u, (65535u << 16) | 1u};
            dynamic_array<uint32_t>& weights = mesh->GetVariableBoneCountWeights().GetData();
            weights.assign(words, words + 9);
            mesh->GetBindPoses().resize_initialized(2, Matrix4x4f::identity);
            mesh->RecalculateBounds();

            bone0 = MakeObject("bone0").QueryComponent<Transform>();
            bone1 = MakeObject("bone1").QueryComponent<Transform>();
            bone0->SetLocalPosition(Vector3f(1, 0, 0));
            bone1->SetLocalPosition(Vector3f(0, 10, 0));
            bone1->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), float(M_PI / 2)));
            renderer = MakeObject("skin", "SkinnedMeshRenderer").QueryComponent<SkinnedMeshRenderer>();
            renderer->SetMesh(mesh);
            dynamic_array<PPtr<Transform>> bones;
            bones.push_back(PPtr<Transform>(bone0));
            bones.push_back(PPtr<Transform>(bone1));
            renderer->SetBones(bones);
        }
        void TearDown() override
        {
            for (int32_t id : made)
                if (Object* object = Object::FindInstanceIDInMemory(id, false))
                    DestroyObjectHighLevel(object);
            if (Object* object = Object::FindInstanceIDInMemory(meshID(), false))
                Object::DestroyObject(object);
            if (limited != nullptr)
                *limited = previousLimit;
        }
        int32_t meshID() const { return mesh != nullptr ? mesh->GetInstanceID() : 0; }

        GameObject& MakeObject(const char* name, const char* component = nullptr)
        {
            GameObject& go = CreateGameObject(name, "Transform", component, nullptr);
            made.push_back(go.GetInstanceID());
            return go;
        }

        // Each vertex's position and normal under the snapshot's blended matrices.
        static void Skin(const SkinningSnapshot& snapshot, const uint32_t vertices[4], Vector3f positions[4],
            Vector3f normals[4])
        {
            Matrix4x4f m[4];
            BlendBoneMatrices(*snapshot.record, vertices, m);
            for (int i = 0; i < 4; ++i)
            {
                positions[i] = m[i].MultiplyPoint3(Vector3f(1, 0, 0));
                normals[i] = m[i].MultiplyVector3(Vector3f(1, 0, 0));
            }
        }

        std::vector<int32_t> made;
        Mesh* mesh = nullptr;
        Transform* bone0 = nullptr;
        Transform* bone1 = nullptr;
        SkinnedMeshRenderer* renderer = nullptr;
        int32_t* limited = nullptr;
        int32_t previousLimit = 0;
    };
}

// Bone 0 takes the vertex to (2, 0, 0), bone 1 to (0, 11, 0); its normal to (1, 0, 0) and (0, 1, 0).
// The root matrix moves the result by (0, 0, -5).
TEST_F(SkinningSnapshotTest, EachWeightFormBlendsItsInfluencesRelativeToTheRoot)
{
    struct Case
    {
        int32_t quality;
        int32_t influences;
        float w0, w1;  // of bone 0 and bone 1 for vertex 0
    };
    const Case cases[] = {
        {1, 1, 1.0f, 0.0f},
        // The first two influences renormalised.
        {2, 2, 26214.0f / 45875.0f, 19661.0f / 45875.0f},
        // The first four renormalised.
        {4, 4, 32768.0f / 58982.0f, 26214.0f / 58982.0f},
        // Every influence, each weight its 16-bit value / 65535.
        {0, 255, 32768.0f / 65535.0f, 32767.0f / 65535.0f},
    };
    Matrix4x4f root;
    root.SetTranslate(Vector3f(0, 0, -5));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.influences);
        renderer->SetQuality(c.quality);
        SkinningSnapshot* snapshot = CreateSkinningSnapshot(*renderer, root);
        ASSERT_NE(nullptr, snapshot);
        EXPECT_EQ(2, snapshot->record->boneCount);
        EXPECT_EQ(c.influences, snapshot->record->influences);
        const uint32_t vertices[4] = {0, 1, 1, 0};
        Vector3f p[4], n[4];
        Skin(*snapshot, vertices, p, n);
        ExpectNear(Vector3f(2 * c.w0, 11 * c.w1, -5 * (c.w0 + c.w1)), p[0], "vertex 0");
        ExpectNear(Vector3f(c.w0, c.w1, 0), n[0], "normal 0, not renormalised");
        ExpectNear(p[0], p[3], "the same vertex in another lane");
        ExpectNear(Vector3f(0, 11, -5), p[1], "vertex 1: bone 1 alone");
        // A vertex past the mesh gets the identity.
        const uint32_t past[4] = {2, 2, 2, 2};
        Skin(*snapshot, past, p, n);
        ExpectNear(Vector3f(1, 0, 0), p[0], "vertex past the mesh");
        FreeSkinningSnapshot(snapshot);
    }

    // The bones are read when the snapshot is made.
    bone0->SetLocalPosition(Vector3f(3, 0, 0));
    renderer->SetQuality(1);
    SkinningSnapshot* moved = CreateSkinningSnapshot(*renderer, Matrix4x4f::identity);
    ASSERT_NE(nullptr, moved);
    const uint32_t vertices[4] = {0, 0, 0, 0};
    Vector3f p[4], n[4];
    Skin(*moved, vertices, p, n);
    ExpectNear(Vector3f(4, 0, 0), p[0], "bone 0 moved");
    FreeSkinningSnapshot(moved);

    renderer->SetMesh(nullptr);
    EXPECT_EQ(nullptr, CreateSkinningSnapshot(*renderer, root)) << "no snapshot without a mesh";
}

// Channel "Lift" (full weight 100) raises vertex 1 by (0, 2, 0) and turns its normal by (0, 4, 0).
TEST_F(SkinningSnapshotTest, BlendShapeDeltasComeFromTheSnapshotsOwnCopy)
{
    BlendShapeData& shapes = mesh->GetBlendShapeData();
    BlendShapeVertex lift;
    lift.index = 1;
    lift.vertex = Vector3f(0, 2, 0);
    lift.normal = Vector3f(0, 4, 0);
    shapes.vertices.push_back(lift);
    MeshBlendShape frame;
    frame.vertexCount = 1;
    frame.hasNormals = true;
    shapes.shapes.push_back(frame);
    shapes.fullWeights.push_back(100.0f);
    MeshBlendShapeChannel channel;
    channel.name = "Lift";
    channel.frameCount = 1;
    shapes.channels.push_back(channel);

    const uint32_t vertices[4] = {0, 1, 1, 0};
    const auto apply = [&](const SkinningSnapshot& snapshot, BlendShapeVertices4& p, BlendShapeVertices4& n) {
        for (int i = 0; i < 4; ++i)
        {
            p.x[i] = 1, p.y[i] = 0, p.z[i] = 0;
            n.x[i] = 1, n.y[i] = 0, n.z[i] = 0;
        }
        ApplySnapshotBlendShapes(snapshot, vertices, p, &n);
    };
    // No weight set: no blend shape applies.
    SkinningSnapshot* none = CreateSkinningSnapshot(*renderer, Matrix4x4f::identity);
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0, none->record->blendShapeCount);
    BlendShapeVertices4 p, n;
    apply(*none, p, n);
    EXPECT_FLOAT_EQ(0.0f, p.y[1]);
    FreeSkinningSnapshot(none);

    renderer->SetBlendShapeWeight(0, 50.0f);
    EXPECT_FLOAT_EQ(50.0f, renderer->GetBlendShapeWeight(0));
    SkinningSnapshot* snapshot = CreateSkinningSnapshot(*renderer, Matrix4x4f::identity);
    ASSERT_NE(nullptr, snapshot);
    EXPECT_EQ(1, snapshot->record->blendShapeCount);
    // The mesh's shapes change while the snapshot is held: it keeps what it was made with.
    shapes.Clear();
    apply(*snapshot, p, n);
    EXPECT_FLOAT_EQ(1.0f, p.y[1]);
    EXPECT_FLOAT_EQ(1.0f, p.y[2]);
    EXPECT_FLOAT_EQ(2.0f, n.y[1]);
    EXPECT_FLOAT_EQ(0.0f, p.y[0]) << "vertex 0 has no delta";
    EXPECT_FLOAT_EQ(0.0f, p.y[3]);
    FreeSkinningSnapshot(snapshot);
}

TEST_F(SkinningSnapshotTest, TheRendererFollowsItsMeshAndKeepsItsStoredFields)
{
    EXPECT_EQ(mesh->GetBounds().GetMax(), renderer->GetLocalAABB().GetMax());
    const Vector3f far[2] = {{5, 0, 0}, {7, 0, 0}};
    mesh->SetVertices(far, 2);
    mesh->RecalculateBounds();
    EXPECT_EQ(Vector3f(7, 0, 0), renderer->GetLocalAABB().GetMax()) << "a changed mesh gives its bounds";

    renderer->SetQuality(2);
    renderer->SetBlendShapeWeight(1, 25.0f);
    renderer->SetRootBone(bone1);
    SkinnedMeshRenderer& copy = *MakeObject("copy", "SkinnedMeshRenderer").QueryComponent<SkinnedMeshRenderer>();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // As a copy: each keeps its own game object.
    WriteObjectToVector(*renderer, bytes, TransferInstructionFlags::CopyingObject);
    ReadObjectFromVector(&copy, bytes, TransferInstructionFlags::CopyingObject);
    copy.AwakeFromLoad(0);
    EXPECT_EQ(mesh, copy.GetMesh());
    ASSERT_EQ(2u, copy.GetBones().size());
    EXPECT_EQ(bone1, static_cast<Transform*>(copy.GetBones()[1]));
    EXPECT_EQ(bone1, GetRootBone(copy.GetSkinningData()));
    EXPECT_EQ(2, copy.GetQuality());
    EXPECT_FLOAT_EQ(0.0f, copy.GetBlendShapeWeight(0));
    EXPECT_FLOAT_EQ(25.0f, copy.GetBlendShapeWeight(1));
    EXPECT_EQ(Vector3f(7, 0, 0), copy.GetLocalAABB().GetMax()) << "loaded, it takes its mesh's bounds";

    // Without a root bone the root is the renderer's own transform.
    GameObject& bare = MakeObject("bare", "SkinnedMeshRenderer");
    EXPECT_EQ(bare.QueryComponent<Transform>(),
        GetRootBone(bare.QueryComponent<SkinnedMeshRenderer>()->GetSkinningData()));

    Object::DestroyObject(mesh);
    mesh = nullptr;
    EXPECT_EQ(nullptr, renderer->GetMesh());
    EXPECT_EQ(Vector3f(0, 0, 0), renderer->GetLocalAABB().GetMax()) << "a destroyed mesh leaves no bounds";
}
