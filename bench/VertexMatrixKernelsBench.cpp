// The vertex and matrix kernels against the engine's scalar matrix calls doing the same work: a
// stream of 4,096 vertices with normals and 8 copied bytes transformed and repacked (baseline:
// MultiplyPoint3, MultiplyVector3 and memcpy per vertex), and a 64-bone skin palette (baseline:
// MultiplyMatrices4x4 twice per bone).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/VertexMatrixKernels.h"
#include "Runtime/Threads/Thread.h"
#include "bench/BenchMain.h"
#include "bench/BenchWarmUp.h"

namespace
{
    const size_t kVertexCount = 4096;
    const size_t kSourceStride = 32;  // position, normal, 8 copied bytes
    const size_t kOutStride = 32;
    const size_t kBoneCount = 64;

    // Elements 3, 7 and 11 are 0 and element 15 is 1, so the matrix is affine. Only element 12
    // varies with the offset, which makes the matrices differ while the cost of multiplying them
    // stays the same.
    Matrix4x4f BenchMatrix(float offset)
    {
        const float data[16] = {0.8f, 0.3f, -0.2f, 0, -0.4f, 1.1f, 0.5f, 0, 0.1f, -0.6f, 0.9f, 0, offset, -2.0f, 0.5f,
            1};
        return Matrix4x4f(data);
    }

    std::vector<uint8_t> MakeStream()
    {
        std::vector<uint8_t> stream(kVertexCount * kSourceStride);
        for (size_t v = 0; v < kVertexCount; ++v)
        {
            // Position, normal, then two floats standing in as the copied bytes: vertex 4 gets
            // position (4, 1, -2) and normal (0, 1, 0). Eight floats of 4 bytes fill the 32-byte
            // stride exactly, so this array and kSourceStride must change together.
            const float attributes[8] = {float(v), 1.0f, -float(v) * 0.5f, 0.0f, 1.0f, 0.0f, 0.25f, 0.75f};
            std::memcpy(&stream[v * kSourceStride], attributes, sizeof(attributes));
        }
        return stream;
    }

    void BM_TransformStreamScalar(benchmark::State& state)
    {
        // Built outside the timed loop; each iteration reads the same source and overwrites the
        // same output.
        const std::vector<uint8_t> source = MakeStream();
        std::vector<uint8_t> out(kVertexCount * kOutStride);
        const Matrix4x4f m = BenchMatrix(3.0f);
        for (auto _ : state)
        {
            for (size_t v = 0; v < kVertexCount; ++v)
            {
                const uint8_t* in = &source[v * kSourceStride];
                Vector3f p, n;
                // The stream is raw bytes, so attributes are copied out instead of being read
                // through a cast pointer. Each is three floats, 12 bytes, with the normal starting
                // at offset 12.
                std::memcpy(&p, in, 12);
                std::memcpy(&n, in + 12, 12);
                const Vector3f tp = m.MultiplyPoint3(p), tn = m.MultiplyVector3(n);
                uint8_t* dst = &out[v * kOutStride];
                // The three copies cover bytes 0 to 11, 12 to 23 and 24 to 31, leaving no gap in
                // the output slot.
                std::memcpy(dst, &tp, 12);
                std::memcpy(dst + 12, &tn, 12);
                std::memcpy(dst + 24, in + 24, 8);
            }
            // Exposing the pointer and then clobbering memory forces the writes to happen;
            // otherwise the compiler could drop output that nobody reads.
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * int64_t(kVertexCount));
    }

    void BM_TransformStreamKernel(benchmark::State& state)
    {
        const std::vector<uint8_t> source = MakeStream();
        std::vector<uint8_t> out(kVertexCount * kOutStride);
        const Matrix4x4f m = BenchMatrix(3.0f);
        for (auto _ : state)
        {
            // Takes the start and end of the source (4,096 * 32 = 131,072 bytes apart) and a
            // pointer to the first vertex's copied bytes at offset 24. Only the source stride is
            // passed; kOutStride just sizes the output buffer.
            kTransformVertexStreamPositionsNormals[2](source.data(), source.data() + source.size(), source.data() + 24,
                m, out.data(), kSourceStride);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * int64_t(kVertexCount));
    }

    // Input and output for both skinning benchmarks. The three vectors hold kBoneCount entries
    // each, since the loops and the kernel index them in parallel.
    struct Palette
    {
        std::vector<Matrix4x4f> bones, bindPoses, out;
        Palette() : out(kBoneCount)
        {
            for (size_t i = 0; i < kBoneCount; ++i)
            {
                // Bone 3 gets offset 3 and its bind pose offset -3, so no two bones share a
                // matrix.
                bones.push_back(BenchMatrix(float(i)));
                bindPoses.push_back(BenchMatrix(-float(i)));
            }
        }
    };

    void BM_SkinMatricesScalar(benchmark::State& state)
    {
        Palette palette;
        const Matrix4x4f m = BenchMatrix(1.0f);
        for (auto _ : state)
        {
            for (size_t i = 0; i < kBoneCount; ++i)
            {
                Matrix4x4f bone;
                // Computes m * bone * bindPose through a temporary. The order matters because
                // matrix multiplication does not commute.
                MultiplyMatrices4x4(m, palette.bones[i], bone);
                MultiplyMatrices4x4(bone, palette.bindPoses[i], palette.out[i]);
            }
            benchmark::DoNotOptimize(palette.out.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * int64_t(kBoneCount));
    }

    void BM_SkinMatricesKernel(benchmark::State& state)
    {
        Palette palette;
        const Matrix4x4f m = BenchMatrix(1.0f);
        for (auto _ : state)
        {
            // One call handles the whole palette, with the same inputs as the scalar loop, so the
            // time per bone is directly comparable.
            ComputeSkinMatrices(m, palette.bones.data(), palette.bindPoses.data(), palette.out.data(), kBoneCount);
            benchmark::DoNotOptimize(palette.out.data());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * int64_t(kBoneCount));
    }
}

BENCHMARK(BM_TransformStreamScalar);
BENCHMARK(BM_TransformStreamKernel);
BENCHMARK(BM_SkinMatricesScalar);
BENCHMARK(BM_SkinMatricesKernel);

int main(int argc, char** argv)
{
    // Thread identity and the memory manager are set up before any benchmark runs, and the
    // manager's thread cleanup follows the last one.
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    // Each pair names the kernel first and its scalar baseline second.
    RunWarmBenchmarks(&argc, argv,
        {{"BM_TransformStreamKernel", "BM_TransformStreamScalar"}, {"BM_SkinMatricesKernel", "BM_SkinMatricesScalar"}});
    GetMemoryManager().ThreadCleanup();
    return 0;
}
