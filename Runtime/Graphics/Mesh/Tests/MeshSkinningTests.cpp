// Skin data of a mesh: the weight caches for each influence count, the influences and blend shape
// counts a renderer skins with, refused bone data, and blend shapes plus bones on a small mesh.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Testing/LogCapture.h"

namespace
{
    // Each test gets a fresh mesh and its own log capture. The mesh is named because the messages
    // about refused bone data quote that name.
    struct MeshSkinningTest : ::testing::Test
    {
        // Runs once before the first SetUp, so the object model is up by the time SetUp produces a
        // mesh.
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
        void SetUp() override
        {
            mesh = static_cast<Mesh*>(
                Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
            mesh->SetName("Arm");
        }
        void TearDown() override { Object::DestroyObject(mesh); }

        // Two vertices: the first on bones (2, 0) with (0.6, 0.2, 0.2, 0), the second all on bone 1.
        void FillTwoVertices(int32_t bindPoses)
        {
            const Vector3f positions[2] = {{0, 0, 0}, {1, 0, 0}};
            ASSERT_TRUE(mesh->SetVertices(positions, 2));
            const BoneWeights4 weights[2] = {{{0.6f, 0.2f, 0.2f, 0.0f}, {2, 0, 1, 0}}, {{1, 0, 0, 0}, {1, 0, 0, 0}}};
            ASSERT_TRUE(mesh->SetBoneWeights(weights, 2));
            mesh->GetBindPoses().resize_initialized(size_t(bindPoses), Matrix4x4f::identity);
        }

        Mesh* mesh = nullptr;
        LogCapture log;
    };
}

TEST_F(MeshSkinningTest, WeightCachesForEachInfluenceCount)
{
    FillTwoVertices(3);
    SharedMeshData* data = mesh->AcquireSharedMeshData();
    EXPECT_TRUE(HasSkinData(*data));
    size_t size = 0;

    const auto* four = static_cast<const BoneWeights4*>(GetBoneWeights(*data, 4, size));
    ASSERT_NE(nullptr, four);
    // Two vertices of four floats and four 32-bit indices: 2 * (16 + 16) = 64 bytes.
    EXPECT_EQ(64u, size);
    EXPECT_FLOAT_EQ(0.6f, four[0].weight[0]);
    EXPECT_EQ(2, four[0].boneIndex[0]);
    EXPECT_EQ(1, four[1].boneIndex[0]);

    const auto* two = static_cast<const BoneWeights2*>(GetBoneWeights(*data, 2, size));
    ASSERT_NE(nullptr, two);
    EXPECT_EQ(32u, size);
    // Only the first two influences are kept and scaled to add up to 1 again: 0.6 / 0.8 = 0.75 and
    // 0.2 / 0.8 = 0.25. The second and third weights are equal at 0.2, and the earlier slot, bone
    // 0, is the one that stays.
    EXPECT_FLOAT_EQ(0.75f, two[0].weight[0]);
    EXPECT_FLOAT_EQ(0.25f, two[0].weight[1]);
    EXPECT_EQ(2, two[0].boneIndex[0]);
    EXPECT_EQ(0, two[0].boneIndex[1]);

    const auto* one = static_cast<const int32_t*>(GetBoneWeights(*data, 1, size));
    ASSERT_NE(nullptr, one);
    // With one influence a vertex holds just a bone index and no weight, so two vertices take 2 *
    // 4 = 8 bytes.
    EXPECT_EQ(8u, size);
    EXPECT_EQ(2, one[0]);
    EXPECT_EQ(1, one[1]);
    // A filled cache is handed out as it is.
    EXPECT_EQ(two, GetBoneWeights(*data, 2, size));

    EXPECT_EQ(nullptr, GetBoneWeights(*data, 3, size));
    EXPECT_TRUE(log.Contains("Unknown bonesPerVertex in GetBoneWeights()"));
    // No variable-count weights on this mesh.
    EXPECT_EQ(nullptr, GetBoneWeights(*data, kVariableBoneInfluences, size));
    data->Release();
}

TEST_F(MeshSkinningTest, VariableWeightsFeedTheFixedCaches)
{
    const Vector3f positions[2] = {{0, 0, 0}, {1, 0, 0}};
    ASSERT_TRUE(mesh->SetVertices(positions, 2));
    // Vertex 0: (bone 3, 40000), (bone 5, 20000); vertex 1: none.
    mesh->GetVariableBoneCountWeights().GetData() = dynamic_array<uint32_t>(
        {3u, 5u, 5u, (40000u << 16) | 3u, (20000u << 16) | 5u}, kMemTempAlloc);
    SharedMeshData* data = mesh->AcquireSharedMeshData();
    EXPECT_TRUE(HasSkinData(*data));
    size_t size = 0;
    EXPECT_NE(nullptr, GetBoneWeights(*data, kVariableBoneInfluences, size));
    // The size covers offsets and weights together: 5 words * 4 bytes = 20.
    EXPECT_EQ(20u, size);
    const auto* two = static_cast<const BoneWeights2*>(GetBoneWeights(*data, 2, size));
    ASSERT_NE(nullptr, two);
    // The integer weights are normalised by their sum: 40000 / (40000 + 20000) = 2/3.
    EXPECT_NEAR(2.0f / 3.0f, two[0].weight[0], 1e-5f);
    EXPECT_EQ(5, two[0].boneIndex[1]);
    // A vertex with an empty range gets weight 0 instead of a division by a zero sum.
    EXPECT_EQ(0.0f, two[1].weight[0]);
    data->Release();
}

TEST_F(MeshSkinningTest, InfluencesAndActiveBlendShapes)
{
    // Without a mesh there are no influences, whatever the setting.
    EXPECT_EQ(0, GetQualityInfluences(4, nullptr, false));
    FillTwoVertices(3);
    // Renderer setting -> influences, limited to the mesh's four.
    const int32_t settings[][2] = {{-1, 4}, {0, 4}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 4}};
    for (const auto& s : settings)
        EXPECT_EQ(s[1], GetQualityInfluences(s[0], mesh, false)) << s[0];

    EXPECT_EQ(0, GetActiveBlendShapeCount(mesh, nullptr, 0));
    BlendShapeData& shapes = mesh->GetBlendShapeData();
    for (int i = 0; i < 3; ++i)
    {
        MeshBlendShapeChannel channel;
        channel.frameIndex = i;
        channel.frameCount = 1;
        shapes.channels.push_back(channel);
        shapes.shapes.push_back(MeshBlendShape());
        shapes.fullWeights.push_back(100.0f);
    }
    // The expected number is the position of the last active weight plus one, not how many weights
    // are active: {0, -3, 0} gives 2 because the negative weight at index 1 counts and the zero
    // before it is kept. Values as small as 0.00005 and 0.0001 count as zero, and five weights on
    // three channels are cut to 3.
    struct Case
    {
        std::vector<float> weights;
        int32_t active;
    };
    for (const Case& c : {Case{{10, 0, 0.00005f}, 1}, Case{{0, 0, 0}, 0}, Case{{0, -3, 0}, 2}, Case{{1, 1, 1, 1, 1}, 3},
             Case{{0.0001f}, 0}})
        EXPECT_EQ(c.active, GetActiveBlendShapeCount(mesh, c.weights.data(), uint32_t(c.weights.size())))
            << c.weights.size();
    // A negative full weight keeps every weight.
    shapes.fullWeights[1] = -100.0f;
    // The same three zeros gave 0 in the cases above; with one negative full weight the count is
    // all 3 channels.
    const float zeros[3] = {0, 0, 0};
    EXPECT_EQ(3, GetActiveBlendShapeCount(mesh, zeros, 3));
}

TEST_F(MeshSkinningTest, BonesThatDoNotFitAreRefused)
{
    FillTwoVertices(2);  // bone index 2 has no bind pose
    // Three matrices are enough for every bone index used, so the first refusal comes from the
    // bind poses alone: two of them allow indices 0 and 1, and vertex 0 uses 2.
    const Matrix4x4f bones[3] = {Matrix4x4f::identity, Matrix4x4f::identity, Matrix4x4f::identity};
    EXPECT_EQ(nullptr, PrepareSkinningJob(*mesh, Matrix4x4f::identity, bones, 3, nullptr, 0, 0));
    EXPECT_TRUE(log.Contains("Mesh 'Arm' has bone weights outside its 2 bind poses."));
    // The third bind pose makes the weights fit, which leaves the number of matrices, 2 against 3,
    // as the reason for the next refusal.
    mesh->GetBindPoses().resize_initialized(3, Matrix4x4f::identity);
    EXPECT_EQ(nullptr, PrepareSkinningJob(*mesh, Matrix4x4f::identity, bones, 2, nullptr, 0, 0));
    EXPECT_TRUE(log.Contains("Mesh 'Arm' has 3 bind poses but 2 bone matrices were given."));

    SkinningJobRecord* record = PrepareSkinningJob(*mesh, Matrix4x4f::identity, bones, 3, nullptr, 0, 0);
    ASSERT_NE(nullptr, record);
    // The record and its pose matrices both start on a 64-byte boundary.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(record) % 64);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(record->poseMatrices) % 64);
    EXPECT_EQ(3, record->boneCount);
    EXPECT_EQ(4, record->influences);
    ReleaseSkinningJobRecord(record);
}

// A quality level of 0 bone weights gives the job no influences: its weights are asked for with 0,
// which no cache has, and the vertices keep their bind pose.
TEST_F(MeshSkinningTest, QualityLevelWithoutBoneWeightsSkinsNoBones)
{
    FillTwoVertices(3);
    auto* quality = static_cast<QualitySettings*>(
        Object::Produce(TypeOf<QualitySettings>(), TypeOf<QualitySettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The manager is swapped only around the one call that needs it. It is put back before the
    // test's object is destroyed and before the first ASSERT, so an early return cannot leave the
    // context pointing at a destroyed object.
    Object* previous = GetManagerFromContext(kQualitySettings);
    SetManagerInContext(kQualitySettings, quality);
    quality->Reset();
    quality->SetCurrentIndex(0);
    quality->GetLevels()[0].skinWeights = 0;
    const Matrix4x4f bones[3] = {Matrix4x4f::identity, Matrix4x4f::identity, Matrix4x4f::identity};
    // The last argument asks for 4 influences, yet the current quality level wins and the record
    // ends up with 0. The bone count still follows the three bind poses.
    SkinningJobRecord* record = PrepareSkinningJob(*mesh, Matrix4x4f::identity, bones, 3, nullptr, 0, 4);
    SetManagerInContext(kQualitySettings, previous);
    Object::DestroyObject(quality);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(3, record->boneCount);
    EXPECT_EQ(0, record->influences);
    EXPECT_EQ(nullptr, record->boneWeights);
    EXPECT_TRUE(log.Contains("Unknown bonesPerVertex in GetBoneWeights()"));
    ReleaseSkinningJobRecord(record);
}

// Without the blend-weight channel (or variable weights) a mesh has no weights to hand out, bone
// indices alone included; its job still carries one pose matrix per bind pose.
TEST_F(MeshSkinningTest, WeightsNeedTheBlendWeightChannel)
{
    SharedMeshData* indicesOnly = SharedMeshData::Create(kMemTempAlloc);
    // The channel mask holds positions and blend indices but no blend weights.
    indicesOnly->vertexData.Resize(2, (1u << kVertexPosition) | (1u << kVertexBlendIndices), 0,
        kVertexStreamsAllInStream0, kDefaultChannelFormats);
    ASSERT_TRUE(indicesOnly->vertexData.HasChannel(kVertexBlendIndices));
    size_t size = 0;
    for (int32_t influences : {1, 2, 4})
        EXPECT_EQ(nullptr, GetBoneWeights(*indicesOnly, influences, size)) << influences;
    indicesOnly->Release();

    const Vector3f positions[2] = {{0, 0, 0}, {1, 0, 0}};
    ASSERT_TRUE(mesh->SetVertices(positions, 2));
    mesh->GetBindPoses().resize_initialized(2, Matrix4x4f::identity);
    // No matrices are passed although the mesh has two bind poses. This mesh has no weights, and
    // the job is prepared rather than refused, with its bone count taken from the bind poses.
    SkinningJobRecord* record = PrepareSkinningJob(*mesh, Matrix4x4f::identity, nullptr, 0, nullptr, 0, 0);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(2, record->boneCount);
    EXPECT_EQ(0, record->influences);
    EXPECT_EQ(nullptr, record->boneWeights);
    ReleaseSkinningJobRecord(record);
}
