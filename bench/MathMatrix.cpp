// Matrix product and box transform against plain float loops measured in the same run.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    // The seed moves the matrix along x and tilts its rotation, so seeds 1 and 2 give different
    // operands. The four quaternion parts are not of unit length as written (for seed 1 their
    // squares sum to 0.01 + 0.04 + 0.09 + 0.81 = 0.95), hence the Normalize before SetTRS.
    Matrix4x4f MakeMatrix(float seed)
    {
        Matrix4x4f m;
        m.SetTRS(Vector3f(seed, 2, 3), Normalize(Quaternionf(0.1f * seed, 0.2f, 0.3f, 0.9f)),
            Vector3f(1.5f, 0.5f, 2.0f));
        return m;
    }

    // Baseline: the same product with plain float multiplies and adds.
    void PlainMultiply(const float* a, const float* b, float* out)
    {
        // Element (r, c) lies at r + 4 * c, column after column: out[6] is row 2 of column 1, a[2]
        // * b[4] + a[6] * b[5] + a[10] * b[6] + a[14] * b[7]. out must not overlap a or b, since
        // entries are written while later ones still read both.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                out[r + 4 * c] = a[r] * b[4 * c] + a[r + 4] * b[4 * c + 1] + a[r + 8] * b[4 * c + 2] +
                    a[r + 12] * b[4 * c + 3];
    }
}

static void BM_Baseline_PlainMultiply4x4(benchmark::State& state)
{
    Matrix4x4f a = MakeMatrix(1.0f), b = MakeMatrix(2.0f), out;
    for (auto _ : state)
    {
        // Makes the compiler treat a as changed, so the product can't be computed once and moved
        // out of the loop.
        benchmark::DoNotOptimize(a);
        PlainMultiply(a.m_Data, b.m_Data, out.m_Data);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Baseline_PlainMultiply4x4);

static void BM_MultiplyMatrices4x4(benchmark::State& state)
{
    Matrix4x4f a = MakeMatrix(1.0f), b = MakeMatrix(2.0f), out;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        MultiplyMatrices4x4(a, b, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MultiplyMatrices4x4);

static void BM_MultiplyMatrices3x4(benchmark::State& state)
{
    Matrix4x4f a = MakeMatrix(1.0f), b = MakeMatrix(2.0f), out;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        MultiplyMatrices3x4(a, b, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MultiplyMatrices3x4);

static void BM_InvertMatrix4x4Full(benchmark::State& state)
{
    Matrix4x4f a = MakeMatrix(1.0f), out;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        // The returned value is consumed as well as the matrix, so neither part of the inversion
        // can be dropped as unused.
        benchmark::DoNotOptimize(InvertMatrix4x4Full(a, out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_InvertMatrix4x4Full);

static void BM_TransformAABB(benchmark::State& state)
{
    Matrix4x4f m = MakeMatrix(1.0f);
    AABB box(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2)), out;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(box);
        TransformAABB(box, m, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_TransformAABB);

int main(int argc, char** argv)
{
    RunWarmBenchmarks(&argc, argv);
    return 0;
}
