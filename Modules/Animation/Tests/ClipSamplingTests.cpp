// Compiled clips sampled against the curves they were built from, forwards, backwards and across
// loop wraps; dense frames and constants; damaged key streams.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "Modules/Animation/kinetra/ClipSampling.h"
#include "Tools/ClipBuilder/ClipBuilder.h"

// A namespace of the file's own keeps the using-directives out of the other sources of a jumbo batch.
namespace ClipSamplingTests
{
    using namespace kinetra;
    using namespace kinetra::clip;

    namespace
    {
        AnimationCurve MakeSamplingCurve(std::initializer_list<Keyframe> keys)
        {
            AnimationCurve curve(kMemAnimation);
            for (const Keyframe& key : keys)
                curve.AddKey(key);
            return curve;
        }

        Keyframe SamplingKey(float time, float value, float inSlope, float outSlope)
        {
            Keyframe key(time, value);
            key.inSlope = inSlope;
            key.outSlope = outSlope;
            return key;
        }

        struct SampledClipFixture
        {
            memory::HeapAllocator heap{kMemAnimation};
            std::vector<AnimationCurve> curves;
            Clip* clip = nullptr;
            ClipMemory* memory = nullptr;
            ClipOutput* output = nullptr;

            explicit SampledClipFixture(clip_builder::ClipSource source, std::vector<AnimationCurve> streamed = {})
                : curves(std::move(streamed))
            {
                for (const AnimationCurve& curve : curves)
                    source.streamed.push_back(&curve);
                clip = clip_builder::BuildClip(source, heap);
                memory = CreateClipMemory(*clip, heap);
                output = CreateClipOutput(*clip, heap);
            }
            ~SampledClipFixture()
            {
                DestroyClipMemory(memory, heap);
                DestroyClipOutput(output, heap);
                heap.Deallocate(clip->m_StreamedClip.data.begin());
                heap.Deallocate(clip->m_DenseClip.m_SampleArray.begin());
                heap.Deallocate(clip->m_ConstantClip.data.begin());
                heap.Deallocate(clip);
            }
            const float* Sample(float time)
            {
                SampleClipCurves(*clip, time, *memory, *output);
                return output->values;
            }
        };

        std::vector<AnimationCurve> FiveCurves()
        {
            std::vector<AnimationCurve> curves;
            curves.push_back(
                MakeSamplingCurve({SamplingKey(0, 0, 0, 1), SamplingKey(0.5f, 2, -1, 3), SamplingKey(1, 1, 0, 0)}));
            curves.push_back(MakeSamplingCurve({SamplingKey(0.25f, -1, 0, 0), SamplingKey(0.75f, 4, 2, 2)}));
            curves.push_back(MakeSamplingCurve({SamplingKey(0, 5, 0, 0)}));
            // A step: infinite slope holds the left value.
            curves.push_back(MakeSamplingCurve({SamplingKey(0, 1, 0, std::numeric_limits<float>::infinity()),
                SamplingKey(0.5f, 3, 0, 0), SamplingKey(1, -2, 1, 1)}));
            curves.push_back(MakeSamplingCurve({SamplingKey(0.1f, 0.5f, 4, 4), SamplingKey(0.3f, 0.1f, -2, -2),
                SamplingKey(0.6f, 0.9f, 0, 0), SamplingKey(0.9f, 0.2f, 0, 0)}));
            return curves;
        }
    }

    TEST(ClipSampling, StreamedCurvesEqualTheirSourceCurvesForwardBackwardAndAcrossLoops)
    {
        SampledClipFixture f({}, FiveCurves());
        ASSERT_TRUE(IsClipDataValid(*f.clip));
        ASSERT_EQ(5u, GetClipCurveCount(*f.clip));
        // Key times, between keys, before the first and after the last, a loop wrap back to the start,
        // the same time twice, and a jump backwards mid-clip.
        const float times[] = {-1.0f, 0.0f, 0.1f, 0.2f, 0.25f, 0.3f, 0.49999f, 0.5f, 0.6f, 0.75f, 0.9f, 0.999f, 1.0f,
            1.5f, 0.0f, 0.05f, 0.05f, 0.7f, 0.3f, 0.31f, 1.0f};
        for (float t : times)
        {
            const float* values = f.Sample(t);
            for (size_t i = 0; i < f.curves.size(); ++i)
                EXPECT_FLOAT_EQ(f.curves[i].EvaluateClamp(t), values[i]) << "curve " << i << " at " << t;
        }
        // Same time again reads nothing; going back restarts at the stream's start.
        f.Sample(0.6f);
        const uint32_t position = f.memory->readPosition;
        f.Sample(0.6f);
        EXPECT_EQ(position, f.memory->readPosition);
        f.Sample(0.2f);
        EXPECT_LT(f.memory->readPosition, position);
    }

    TEST(ClipSampling, DenseFramesInterpolateClampAndConstantsFollowInOrder)
    {
        clip_builder::ClipSource source;
        source.denseCurveCount = 2;
        source.denseSampleRate = 10.0f;
        source.denseBeginTime = 1.0f;
        source.denseSamples = {0, 100, 1, 200, 3, 400};
        source.constants = {7.0f, 8.0f, 9.0f};
        std::vector<AnimationCurve> streamed;
        streamed.push_back(MakeSamplingCurve({SamplingKey(0, 0, 1, 1), SamplingKey(1, 1, 1, 1)}));
        SampledClipFixture f(source, std::move(streamed));
        struct Case
        {
            float time;
            float a, b;
        } cases[] = {
            {1.0f, 0, 100}, {1.05f, 0.5f, 150}, {1.15f, 2, 300}, {1.2f, 3, 400}, {5.0f, 3, 400},  // past the last frame
            {0.5f, 0, 100},      // more than a frame before the start
            {0.95f, -0.5f, 50},  // less than a frame before: f < 0 between frames 0 and 1
        };
        for (const Case& c : cases)
        {
            const float* values = f.Sample(c.time);
            EXPECT_NEAR(c.a, values[1], 1e-4f) << c.time;
            EXPECT_NEAR(c.b, values[2], 1e-3f) << c.time;
            EXPECT_EQ(7.0f, values[3]);
            EXPECT_EQ(9.0f, values[5]);
        }
        // A memory for fewer curves leaves the trailing constants as they were.
        ClipMemory* partial = CreateClipMemory(*f.clip, 4, f.heap);
        EXPECT_EQ(1u, partial->constantCount);
        f.output->values[4] = -1.0f;
        SampleClipCurves(*f.clip, 1.0f, *partial, *f.output);
        EXPECT_EQ(7.0f, f.output->values[3]);
        EXPECT_EQ(-1.0f, f.output->values[4]);
        DestroyClipMemory(partial, f.heap);
    }

    TEST(ClipSampling, DamagedKeyStreamsAreRefusedAndNeverReadPast)
    {
        SampledClipFixture f({}, FiveCurves());
        BlobArray<uint32_t>& data = f.clip->m_StreamedClip.data;
        const std::vector<uint32_t> good(data.begin(), data.end());
        const auto restore = [&] { std::memcpy(data.begin(), good.data(), good.size() * 4); };
        const auto setWord = [&](size_t index, uint32_t word) { data[index] = word; };
        // Word 2 is the first key's curve index; the key count of the first frame is word 1.
        struct Damage
        {
            const char* what;
            size_t word;
            uint32_t value;
        } damages[] = {
            {"curve index past the curves", 2, 5},
            {"negative curve index", 2, 0xFFFFFFFFu},
            {"key count past the data", 1, 0x10000000u},
            {"frame time NaN", 0, 0x7FC00000u},
        };
        for (const Damage& d : damages)
        {
            restore();
            setWord(d.word, d.value);
            EXPECT_FALSE(IsClipDataValid(*f.clip)) << d.what;
            // Sampling the damaged data stays inside the stream and the cache.
            f.memory->cachedTime = -std::numeric_limits<float>::infinity();
            f.memory->readPosition = 0;
            f.Sample(0.5f);
            f.Sample(2.0f);
        }
        restore();
        // Without the closing frame.
        data.count -= 2;
        EXPECT_FALSE(IsClipDataValid(*f.clip));
        f.memory->readPosition = 0;
        f.memory->cachedTime = -std::numeric_limits<float>::infinity();
        f.Sample(5.0f);
        data.count += 2;
        EXPECT_TRUE(IsClipDataValid(*f.clip));

        Clip dense;
        dense.m_DenseClip.m_CurveCount = 3;
        EXPECT_FALSE(IsClipDataValid(dense)) << "dense curves without frames";
    }
}  // namespace ClipSamplingTests
