// Run-time clip compilation's dense storage: curves keyed no closer than a frame apart are sampled at
// the clip's rate, between the streamed and the constant curves.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/kinetra/ClipSampling.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"

namespace
{
    // A curve with a key on every frame of a one-second clip at 10 frames per second.
    AnimationCurve PerFrameCurve()
    {
        AnimationCurve curve;
        for (int f = 0; f <= 10; ++f)
        {
            const float t = 0.1f * float(f);
            Keyframe key(t, std::sin(3.0f * t));
            key.inSlope = key.outSlope = 3.0f * std::cos(3.0f * t);
            curve.AddKey(key);
        }
        return curve;
    }

    // v = t over one second, with two keys closer than a frame: kept as exact segments.
    AnimationCurve CloseKeyedLine()
    {
        AnimationCurve curve;
        for (float t : {0.0f, 0.01f, 1.0f})
        {
            Keyframe key(t, t);
            key.inSlope = key.outSlope = 1.0f;
            curve.AddKey(key);
        }
        return curve;
    }

    class ClipDenseStorageTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        // Bindings are made by the cache; earlier suites may have removed the module's.
        void SetUp() override { InitializeGenericAnimationBindingCache(); }
        void TearDown() override { DestroyObjectHighLevel(clip); }
        AnimationClip* clip = Physics2DTests::Produce<AnimationClip>();
    };
}

TEST_F(ClipDenseStorageTest, CurvesKeyedEveryFrameAreSampledAtTheClipRate)
{
    clip->SetSampleRate(10.0f);
    clip->SetUseHighQualityCurve(false);
    clip->AddFloatCurve(CloseKeyedLine(), "a", TypeOf<AnimationClip>(), "m_SampleRate");
    clip->AddFloatCurve(PerFrameCurve(), "b", TypeOf<AnimationClip>(), "m_SampleRate");
    AnimationCurve flat;
    flat.AddKey(Keyframe(0.0f, 7.0f));
    clip->AddFloatCurve(flat, "c", TypeOf<AnimationClip>(), "m_SampleRate");
    clip->EnsureCompiled();
    ASSERT_TRUE(clip->HasMuscleClip());

    const kinetra::clip::Clip& compiled = *clip->GetMuscleClip()->m_Clip;
    EXPECT_EQ(1u, compiled.m_StreamedClip.curveCount);
    EXPECT_EQ(1u, compiled.m_DenseClip.m_CurveCount);
    // Ten sample periods and the started eleventh, and the frame at the end of each.
    EXPECT_EQ(12, compiled.m_DenseClip.m_FrameCount);
    EXPECT_EQ(10.0f, compiled.m_DenseClip.m_SampleRate);
    EXPECT_EQ(1u, compiled.m_ConstantClip.data.count);
    // The bindings follow the curve order: streamed, dense, constant.
    const dynamic_array<GenericBinding>& bindings = clip->GetBindingConstant().genericBindings;
    ASSERT_EQ(3u, bindings.size());
    const char* const paths[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i)
    {
        GenericBinding expected;
        CreateTransformBinding(paths[i], 0, expected);
        EXPECT_EQ(expected.path, bindings[i].path) << i;
    }

    kinetra::memory::HeapAllocator heap(kMemAnimation);
    kinetra::clip::ClipMemory* memory = kinetra::clip::CreateClipMemory(compiled, heap);
    kinetra::clip::ClipOutput* output = kinetra::clip::CreateClipOutput(compiled, heap);
    for (float t : {0.0f, 0.3f, 0.35f, 0.7f, 1.0f, 1.5f})
    {
        SCOPED_TRACE(t);
        kinetra::clip::SampleClipCurves(compiled, t, *memory, *output);
        EXPECT_NEAR(std::fmin(t, 1.0f), output->values[0], 1e-5f);
        // On frames the key values; between them a straight line.
        const float clamped = std::fmin(t, 1.0f);
        const float expected = std::fabs(clamped * 10.0f - std::round(clamped * 10.0f)) < 1e-4f
            ? std::sin(3.0f * clamped)
            : 0.5f * (std::sin(3.0f * 0.3f) + std::sin(3.0f * 0.4f));
        EXPECT_NEAR(expected, output->values[1], 1e-4f);
        EXPECT_EQ(7.0f, output->values[2]);
    }
    kinetra::clip::DestroyClipOutput(output, heap);
    kinetra::clip::DestroyClipMemory(memory, heap);
}
