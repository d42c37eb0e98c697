// Skinning jobs write the same vertices with 7 workers as without a job queue.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    // FillSkinnedMesh and SkinOnce both rely on these two counts. Bone indices are drawn as
    // random() % kBones, so they stay in 0 to 5, and the mesh gets one bind pose and each job one
    // matrix for each of those bones.
    constexpr uint32_t kVertices = 5000;
    constexpr int32_t kBones = 6;

    // Four random influences per vertex, two blend shape channels touching every third vertex.
    void FillSkinnedMesh(Mesh& mesh)
    {
        // The fixed seed repeats the same sequence of draws on each run. The order of the draws
        // matters too: an extra one in the vertex loop would change all later weights, indices and
        // blend shape deltas.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::vector<Vector3f> positions(kVertices), normals(kVertices);
        std::vector<Vector4f> tangents(kVertices);
        std::vector<BoneWeights4> weights(kVertices);
        for (uint32_t v = 0; v < kVertices; ++v)
        {
            positions[v] = Vector3f(unit(random), unit(random), unit(random));
            normals[v] = Vector3f(0, 1, 0);
            tangents[v] = Vector4f(1, 0, 0, -1);
            float sum = 0;
            for (int i = 0; i < 4; ++i)
            {
                // Adding 1 shifts the draw from [-1, 1) to [0, 2), so no weight is negative.
                // Dividing by the sum then makes the four add up to 1: 0.5, 1, 1.5, 1 with sum 4
                // become 0.125, 0.25, 0.375, 0.25. Indices are drawn independently, so one vertex
                // may name the same bone twice.
                weights[v].weight[i] = unit(random) + 1.0f;
                weights[v].boneIndex[i] = int32_t(random() % kBones);
                sum += weights[v].weight[i];
            }
            for (float& w : weights[v].weight)
                w /= sum;
        }
        ASSERT_TRUE(mesh.SetVertices(positions.data(), kVertices));
        ASSERT_TRUE(mesh.SetNormals(normals.data(), kVertices));
        ASSERT_TRUE(mesh.SetTangents(tangents.data(), kVertices));
        ASSERT_TRUE(mesh.SetBoneWeights(weights.data(), kVertices));
        for (int32_t b = 0; b < kBones; ++b)
        {
            Matrix4x4f bind;
            // The bind pose moves bone b back by b along x, and SkinOnce places it at x = b, so
            // along x the two cancel for an unrotated bone.
            bind.SetTranslate(Vector3f(-float(b), 0, 0));
            mesh.GetBindPoses().push_back(bind);
        }
        BlendShapeData& shapes = mesh.GetBlendShapeData();
        for (int32_t c = 0; c < 2; ++c)
        {
            MeshBlendShape shape;
            // Both shapes share one vertex array, so the start is read before the deltas are
            // appended and the count is the growth afterwards. Shape 0 takes vertices 0, 3, ...
            // 4998, which is 1667 entries from 0; shape 1 takes 1, 4, ... 4999, another 1667 from
            // 1667.
            shape.firstVertex = uint32_t(shapes.vertices.size());
            shape.hasNormals = true;
            for (uint32_t v = uint32_t(c); v < kVertices; v += 3)
            {
                BlendShapeVertex delta;
                delta.index = v;
                delta.vertex = Vector3f(0, unit(random), 0);
                delta.normal = Vector3f(unit(random), 0, 0);
                shapes.vertices.push_back(delta);
            }
            shape.vertexCount = uint32_t(shapes.vertices.size()) - shape.firstVertex;
            shapes.shapes.push_back(shape);
            shapes.fullWeights.push_back(100.0f);
            MeshBlendShapeChannel channel;
            channel.frameIndex = c;
            channel.frameCount = 1;
            shapes.channels.push_back(channel);
        }
    }

    struct Skinned
    {
        std::vector<Vector3f> positions = std::vector<Vector3f>(kVertices);
        std::vector<Vector3f> normals = std::vector<Vector3f>(kVertices);
        std::vector<Vector4f> tangents = std::vector<Vector4f>(kVertices);
    };

    // The job writes through raw pointers into the vectors of the result, so they are sized
    // beforehand and the wait must come before the return. The record is released only after the
    // wait.
    Skinned SkinOnce(Mesh& mesh, float angle)
    {
        Matrix4x4f bones[kBones];
        for (int32_t b = 0; b < kBones; ++b)
            bones[b].SetTRS(Vector3f(float(b), 0.5f * float(b), 0),
                AxisAngleToQuaternion(Vector3f(0, 0, 1), angle * float(b)), Vector3f(1, 1, 1));
        // One weight lies below and one above the full weight of 100 that each shape was given.
        const float shapeWeights[2] = {40.0f, 130.0f};
        SkinningJobRecord* record = PrepareSkinningJob(mesh, Matrix4x4f::identity, bones, kBones, shapeWeights, 2, 0);
        Skinned out;
        // A gtest ASSERT needs a function returning void, hence EXPECT followed by an explicit
        // return.
        EXPECT_NE(nullptr, record);
        if (record == nullptr)
            return out;
        ScheduleSkinning(*record, SkinningOutput{out.positions.data(), out.normals.data(), out.tangents.data()});
        WaitForSkinning(*record);
        ReleaseSkinningJobRecord(record);
        return out;
    }

    // The bit patterns of the floats, so that equal means the very same results.
    template<typename T>
    std::vector<uint32_t> Bits(const std::vector<T>& values)
    {
        std::vector<uint32_t> bits(values.size() * sizeof(T) / 4);
        std::memcpy(bits.data(), values.data(), bits.size() * 4);
        return bits;
    }

    // Comparing bits is stricter than comparing floats: 0.0 and -0.0 count as different, while a
    // NaN equals a NaN with the same bits.
    bool SameBytes(const Skinned& a, const Skinned& b)
    {
        return Bits(a.positions) == Bits(b.positions) && Bits(a.normals) == Bits(b.normals) &&
            Bits(a.tangents) == Bits(b.tangents);
    }
}

TEST(MeshSkinningConcurrent, SevenWorkersWriteTheSameVerticesAsNone)
{
    ObjectModelTests::EnsureObjectModelStarted();
    // The queue is shared by the whole process, so its worker count is remembered and a queue of
    // that size is created again at the end.
    const bool hadQueue = JobQueueExists();
    const int previousWorkers = hadQueue ? GetJobQueueWorkerThreadCount() : 0;
    if (hadQueue)
        DestroyJobQueue();
    Mesh* mesh = static_cast<Mesh*>(
        Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    FillSkinnedMesh(*mesh);

    const Skinned serial = SkinOnce(*mesh, 0.3f);
    // The pose moved the vertices: not a copy of the input.
    const dynamic_array<Vector3f> input = mesh->GetPositions();
    EXPECT_NE(Bits(serial.positions), Bits(std::vector<Vector3f>(input.begin(), input.end())));
    CreateJobQueue("Job", "Worker", 7);
    // Thread timing can differ between rounds, so the comparison with the serial result is
    // repeated.
    for (int round = 0; round < 5; ++round)
        EXPECT_TRUE(SameBytes(serial, SkinOnce(*mesh, 0.3f))) << "round " << round;
    DestroyJobQueue();
    Object::DestroyObject(mesh);
    if (hadQueue)
        CreateJobQueue("Job", "Worker", previousWorkers);
}
