// Skinning 10,000 vertices with four bones each (positions and normals) through the engine's skinning
// record, against a plain loop doing the same matrix blend over plain arrays. Both run on the calling
// thread (no job queue), in one benchmark, in alternating slices of four passes timed with the
// thread's CPU clock.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"
#include "bench/BenchObjectModel.h"
#include "bench/BenchPairedSlices.h"

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    // Vertex count for both sides: the input arrays, the mesh and the four output arrays are all
    // sized from it, so changing it here keeps them in step.
    constexpr uint32_t kVertices = 10000;
    constexpr int32_t kBones = 16;
    constexpr int kSkinsPerSlice = 4;
    constexpr int kPairs = 4;

    // Parallel arrays: positions, normals and weights share the vertex index, bindPoses and bones
    // share the bone index that boneIndex refers to.
    struct SkinInput
    {
        std::vector<Vector3f> positions, normals;
        std::vector<BoneWeights4> weights;
        std::vector<Matrix4x4f> bindPoses, bones;
    };

    const SkinInput& Input()
    {
        // Filled on the first call and never changed afterwards, so the returned reference and the
        // data pointers taken from it stay valid. A non-empty positions array is the mark that the
        // filling has been done.
        static SkinInput input;
        if (!input.positions.empty())
            return input;
        // The fixed seed gives the same vertices, weights and bone choices on repeated runs of one
        // build.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (uint32_t v = 0; v < kVertices; ++v)
        {
            input.positions.emplace_back(unit(random), unit(random), unit(random));
            input.normals.emplace_back(0.0f, 1.0f, 0.0f);
            BoneWeights4 w;
            float sum = 0;
            for (int i = 0; i < 4; ++i)
            {
                // The added 0.1 keeps all four weights above zero, so the sum is at least about
                // 0.4 and the division below is well defined.
                w.weight[i] = unit(random) + 0.1f;
                // The same bone can be drawn twice for one vertex; the blend then simply adds its
                // matrix with both weights.
                w.boneIndex[i] = int32_t(random() % kBones);
                sum += w.weight[i];
            }
            // Weights must sum to one or the blend would scale the vertex. Raw weights 1.0, 0.5,
            // 0.3 and 0.2 sum to 2.0 and become 0.5, 0.25, 0.15 and 0.1.
            for (float& x : w.weight)
                x /= sum;
            input.weights.push_back(w);
        }
        for (int32_t b = 0; b < kBones; ++b)
        {
            Matrix4x4f bind, bone;
            // Bone 3, for example, has a bind pose that shifts x by -0.3 and a pose that turns
            // 0.15 radians about z and moves to (0.3, 0.15, 0). Scale stays at one, so normals can
            // go through the same matrices as positions.
            bind.SetTranslate(Vector3f(-0.1f * float(b), 0, 0));
            bone.SetTRS(Vector3f(0.1f * float(b), 0.05f * float(b), 0),
                AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.05f * float(b)), Vector3f(1, 1, 1));
            input.bindPoses.push_back(bind);
            input.bones.push_back(bone);
        }
        return input;
    }

    Mesh& SkinnedMesh()
    {
        // Created on first use and kept for the rest of the run, so the benchmark can be entered
        // repeatedly without building another mesh.
        static Mesh* mesh = nullptr;
        if (mesh != nullptr)
            return *mesh;
        const SkinInput& input = Input();
        mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->SetVertices(input.positions.data(), kVertices);
        mesh->SetNormals(input.normals.data(), kVertices);
        mesh->SetBoneWeights(input.weights.data(), kVertices);
        // Appended in bone order, because the bone matrices handed over in EngineSkin are matched
        // to these by index.
        for (const Matrix4x4f& bind : input.bindPoses)
            mesh->GetBindPoses().push_back(bind);
        return *mesh;
    }

    // The blend every skinning kernel does: a weighted sum of the four bones' 3x4 matrices, applied to
    // the position (as a point) and the normal (as a direction, renormalised).
    void PlainBlend(const SkinInput& input, std::vector<Matrix4x4f>& skin, std::vector<Vector3f>& positions,
        std::vector<Vector3f>& normals)
    {
        // The bind pose is applied first and the bone's pose second. The products are rebuilt on
        // each pass because EngineSkin also starts from unmultiplied bone matrices.
        for (int32_t b = 0; b < kBones; ++b)
            MultiplyMatrices4x4(input.bones[size_t(b)], input.bindPoses[size_t(b)], skin[size_t(b)]);
        for (uint32_t v = 0; v < kVertices; ++v)
        {
            const BoneWeights4& w = input.weights[v];
            // Three rows by four columns, stored column by column. The source has four floats per
            // column, so the x translation at s[12] lands in m[9]; the bottom row is left out
            // because affine matrices hold 0, 0, 0, 1 there.
            float m[12] = {};
            for (int i = 0; i < 4; ++i)
            {
                const float* s = skin[size_t(w.boneIndex[i])].GetPtr();
                for (int c = 0; c < 4; ++c)
                    for (int r = 0; r < 3; ++r)
                        m[c * 3 + r] += s[c * 4 + r] * w.weight[i];
            }
            const Vector3f& p = input.positions[v];
            const Vector3f& n = input.normals[v];
            positions[v] = Vector3f(m[0] * p.x + m[3] * p.y + m[6] * p.z + m[9],
                m[1] * p.x + m[4] * p.y + m[7] * p.z + m[10], m[2] * p.x + m[5] * p.y + m[8] * p.z + m[11]);
            // The translation in m[9] to m[11] is left out, since moving a bone must not change a
            // direction.
            const Vector3f d(m[0] * n.x + m[3] * n.y + m[6] * n.z, m[1] * n.x + m[4] * n.y + m[7] * n.z,
                m[2] * n.x + m[5] * n.y + m[8] * n.z);
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // Blended rotations can shorten a vector, in the extreme to nothing, so a length near
            // zero yields a zero normal instead of a division by it.
            normals[v] = length > 1e-5f ? Vector3f(d.x / length, d.y / length, d.z / length) : Vector3f(0, 0, 0);
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(normals.data());
        benchmark::ClobberMemory();
    }

    // One pass takes a record through prepare, schedule, wait and release, in that order. The
    // output vectors must already hold kVertices elements, because just their data pointers are
    // passed on.
    void EngineSkin(Mesh& mesh, const SkinInput& input, std::vector<Vector3f>& positions,
        std::vector<Vector3f>& normals)
    {
        SkinningJobRecord* record = PrepareSkinningJob(mesh, Matrix4x4f::identity, input.bones.data(), kBones, nullptr,
            0, 4);
        ScheduleSkinning(*record, SkinningOutput{positions.data(), normals.data(), nullptr});
        // The results may be read, and the record released, once this wait has returned.
        WaitForSkinning(*record);
        ReleaseSkinningJobRecord(record);
        benchmark::DoNotOptimize(positions.data());
        benchmark::ClobberMemory();
    }

    // Both sides in alternating slices of kSkinsPerSlice passes over the vertices each.
    void BM_Engine_SkinFourBones(benchmark::State& state)
    {
        // Input and mesh are fetched ahead of the slices, so building them on the first call is
        // not timed.
        const SkinInput& input = Input();
        Mesh& mesh = SkinnedMesh();
        std::vector<Matrix4x4f> skin(kBones);
        // Each side writes to its own arrays, so that the results can be compared after the
        // timing.
        std::vector<Vector3f> enginePositions(kVertices), engineNormals(kVertices);
        std::vector<Vector3f> plainPositions(kVertices), plainNormals(kVertices);
        RunPairedBenchmark(
            state, kPairs, {"engine_us", "plain_us", kSkinsPerSlice, 1e6, "engine skinning / plain loop, cpu"},
            [&] {
                for (int i = 0; i < kSkinsPerSlice; ++i)
                    EngineSkin(mesh, input, enginePositions, engineNormals);
            },
            [&] {
                for (int i = 0; i < kSkinsPerSlice; ++i)
                    PlainBlend(input, skin, plainPositions, plainNormals);
            });
        // Checks the last pass of both sides; the input never changes, so earlier passes computed
        // the same thing. The tolerance of 1e-4 leaves room for different rounding, and one
        // mismatch is enough to fail the benchmark.
        for (uint32_t v = 0; v < kVertices; ++v)
            if (Magnitude(enginePositions[v] - plainPositions[v]) > 1e-4f ||
                Magnitude(engineNormals[v] - plainNormals[v]) > 1e-4f)
            {
                state.SkipWithError("the engine and the plain loop skinned DIFFERENT vertices");
                break;
            }
    }
}

BENCHMARK(BM_Engine_SkinFourBones)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Must come before the benchmarks run, because SkinnedMesh produces an engine object the first
    // time it is called.
    StartObjectModelForBenchmarks();
    RunWarmBenchmarks(&argc, argv, {}, kBenchPairedRepetitions);
    GetMemoryManager().ThreadCleanup();
    return 0;
}
