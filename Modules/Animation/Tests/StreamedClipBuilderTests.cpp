// Key streams built from curves: their frame layout, and sampling them against the curves.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "Modules/Animation/StreamedClipBuilder.h"
#include "Modules/Animation/kinetra/ClipSampling.h"

namespace StreamedClipBuilderTests
{
    using kinetra::clip::Clip;

    namespace
    {
        // The most negative finite float, which the tests expect as the time of a stream's first
        // frame. It is written as -max() because min() for a float is the smallest positive normal
        // number.
        constexpr float kLowest = -std::numeric_limits<float>::max();
        constexpr float kInfinity = std::numeric_limits<float>::infinity();

        // One frame of a stream: its time and its keys {slot, c0, c1, c2, c3}.
        struct StreamFrame
        {
            float time;
            // Each key is five floats. The slot is converted from its integer to a float so that a
            // whole list of keys compares with a nested brace list in one EXPECT_EQ.
            std::vector<std::vector<float>> keys;
        };

        // Copies the bits instead of converting the number: the word 0x3F800000 becomes 1.0f.
        // memcpy avoids reading a uint32_t through a float pointer, which the aliasing rules
        // forbid.
        float WordAsFloat(uint32_t word)
        {
            float value = 0;
            std::memcpy(&value, &word, 4);
            return value;
        }

        // Walks the stream word by word: two words for a frame's time and key count, then five for
        // each key, so a frame with 3 keys takes 2 + 3 * 5 = 17 words. Nothing marks the start of
        // a frame, so the position of the next one depends on the count of this one.
        std::vector<StreamFrame> DecodeStream(const kinetra::clip::StreamedClip& clip)
        {
            std::vector<StreamFrame> frames;
            const uint32_t* w = clip.data.begin();
            for (uint32_t at = 0; at + 2 <= clip.data.count;)
            {
                StreamFrame frame{WordAsFloat(w[at]), {}};
                const uint32_t count = w[at + 1];
                at += 2;
                // The slot is an integer word and is converted by value. The four coefficients are
                // stored as float bits and go through WordAsFloat.
                for (uint32_t k = 0; k < count; ++k, at += 5)
                    frame.keys.push_back({float(w[at]), WordAsFloat(w[at + 1]), WordAsFloat(w[at + 2]),
                        WordAsFloat(w[at + 3]), WordAsFloat(w[at + 4])});
                frames.push_back(frame);
            }
            return frames;
        }

        // Gives both sides of the key the same slope; the default of 0 makes the curve flat there.
        // A test that needs a step changes outSlope afterwards.
        Keyframe Key(float time, float value, float slope = 0.0f)
        {
            Keyframe key(time, value);
            key.inSlope = key.outSlope = slope;
            return key;
        }

        AnimationCurve Curve(std::initializer_list<Keyframe> keys)
        {
            AnimationCurve curve;
            for (const Keyframe& key : keys)
                curve.AddKey(key);
            return curve;
        }

        // A clip holding only the builder's stream.
        struct BuiltStream
        {
            kinetra::memory::HeapAllocator heap{kMemAnimation};
            Clip clip;

            // Takes over the builder and destroys it once the clip is built, so a test that looks
            // at builder->keys must do so before it constructs this.
            explicit BuiltStream(StreamedClipBuilder* builder)
            {
                BuildStreamedClip(*builder, clip.m_StreamedClip, heap);
                DestroyStreamedClipBuilder(builder);
            }
            // The stream's array was allocated from heap by BuildStreamedClip and goes back to it
            // here, while the heap member still exists.
            ~BuiltStream() { heap.Deallocate(clip.m_StreamedClip.data.begin()); }

            // Creates new memory and output for each call, so that a sample does not depend on the
            // times sampled before it.
            std::vector<float> Sample(float time)
            {
                kinetra::clip::ClipMemory* memory = kinetra::clip::CreateClipMemory(clip, heap);
                kinetra::clip::ClipOutput* output = kinetra::clip::CreateClipOutput(clip, heap);
                kinetra::clip::SampleClipCurves(clip, time, *memory, *output);
                // Copied into a vector because output is destroyed before the return.
                std::vector<float> values(output->values, output->values + clip.m_StreamedClip.curveCount);
                kinetra::clip::DestroyClipOutput(output, heap);
                kinetra::clip::DestroyClipMemory(memory, heap);
                return values;
            }
        };
    }

    TEST(StreamedClipBuilder, FramesHoldEveryKeyOfTheirTimeInSlotOrder)
    {
        StreamedClipBuilder* builder = CreateStreamedClipBuilder(3, 8);
        EXPECT_EQ(8u, builder->keys.capacity());
        // Added out of slot order: slot 2 before slot 0; slot 1 starts at the lowest time itself.
        AddCurve(*builder, 2, Curve({Key(2.0f, 5.0f)}));
        // Slot 0 gets three stream keys from two curve keys: a leading one at the lowest time that
        // holds 1, then those at 0 and 2. Slot 2 gets two from one in the same way.
        AddCurve(*builder, 0, Curve({Key(0.0f, 1.0f, 1.0f), Key(2.0f, 3.0f, 1.0f)}));
        AddCurve(*builder, 1, Curve({Key(kLowest, 4.0f)}));
        BuiltStream built(builder);
        EXPECT_EQ(3u, built.clip.m_StreamedClip.curveCount);

        const std::vector<StreamFrame> frames = DecodeStream(built.clip.m_StreamedClip);
        ASSERT_EQ(4u, frames.size());
        EXPECT_EQ(kLowest, frames[0].time);
        // Slot 1's single key is its own leading and trailing key at the lowest time.
        const std::vector<std::vector<float>> first = {{0, 0, 0, 0, 1}, {1, 0, 0, 0, 4}, {2, 0, 0, 0, 5}};
        EXPECT_EQ(first, frames[0].keys);
        EXPECT_EQ(0.0f, frames[1].time);
        ASSERT_EQ(1u, frames[1].keys.size());
        EXPECT_EQ(0.0f, frames[1].keys[0][0]);
        EXPECT_FLOAT_EQ(1.0f, frames[1].keys[0][3]) << "the segment's slope";
        EXPECT_FLOAT_EQ(1.0f, frames[1].keys[0][4]);
        EXPECT_EQ(2.0f, frames[2].time);
        // A curve's last key has only a constant term, which holds its value from there on: 3 for
        // slot 0 and 5 for slot 2.
        const std::vector<std::vector<float>> last = {{0, 0, 0, 0, 3}, {2, 0, 0, 0, 5}};
        EXPECT_EQ(last, frames[2].keys);
        EXPECT_EQ(kInfinity, frames[3].time);
        EXPECT_TRUE(frames[3].keys.empty());
        // Four headers of two words and six keys of five words make 38 words. Slot 0 has three
        // keys, slot 1 has one and slot 2 has two.
        EXPECT_EQ(4u * 2 + 6u * 5, built.clip.m_StreamedClip.data.count);
    }

    TEST(StreamedClipBuilder, NoKeysIsTheEndFrameAlone)
    {
        // Without curves there is no frame at the lowest time either. The two words are the time
        // and the key count of the closing frame.
        BuiltStream built(CreateStreamedClipBuilder(0, 0));
        ASSERT_EQ(2u, built.clip.m_StreamedClip.data.count);
        EXPECT_EQ(kInfinity, WordAsFloat(built.clip.m_StreamedClip.data[0]));
        EXPECT_EQ(0u, built.clip.m_StreamedClip.data[1]);
    }

    TEST(StreamedClipBuilder, VectorAndQuaternionCurvesSplitIntoOneKeyPerComponent)
    {
        AnimationCurveTpl<Quaternionf> rotation;
        for (int k = 0; k < 3; ++k)
            rotation.AddKey(KeyframeTpl<Quaternionf>(float(k), Quaternionf(0.1f * k, 0, 0, 1)));
        AnimationCurveTpl<Vector3f> position;
        position.AddKey(KeyframeTpl<Vector3f>(0.5f, Vector3f(1, 2, 3)));
        // Slots 0 to 3 belong to the quaternion and 4 to 6 to the vector. The capacity of 0 is no
        // limit: keys grows as curves are added.
        StreamedClipBuilder* builder = CreateStreamedClipBuilder(7, 0);
        AddQuaternionCurve(*builder, 0, rotation);
        EXPECT_EQ(4u * (3 + 1), builder->keys.size());
        AddVector3Curve(*builder, 4, position);
        EXPECT_EQ(16u + 6u, builder->keys.size());
        BuiltStream built(builder);
        const std::vector<StreamFrame> frames = DecodeStream(built.clip.m_StreamedClip);
        // The frames are at the lowest time, 0, 0.5, 1, 2 and infinity. Keys of both curves are
        // merged by time, which puts the vector's 0.5 between the quaternion's 0 and 1.
        ASSERT_EQ(6u, frames.size());
        ASSERT_EQ(7u, frames[0].keys.size());
        for (int slot = 0; slot < 7; ++slot)
            EXPECT_EQ(float(slot), frames[0].keys[size_t(slot)][0]);
        // The first frame has one key per slot, so index 6 is slot 4 + 2, the vector's z, held at
        // 3.
        EXPECT_EQ((std::vector<float>{6, 0, 0, 0, 3}), frames[0].keys[6]);
        EXPECT_EQ(0.5f, frames[2].time) << "the vector's trailing keys";
        EXPECT_EQ(3u, frames[2].keys.size());
    }

    TEST(StreamedClipBuilder, StreamsSampleToTheirCurvesAtKeysAndBetween)
    {
        const AnimationCurve smooth = Curve({Key(0.0f, 0.0f, 2.0f), Key(0.5f, 1.0f, -1.0f), Key(1.25f, -0.5f, 0.0f)});
        Keyframe stepKey = Key(0.25f, 2.0f);
        // An infinite slope makes a step, which the usual cubic through two finite slopes cannot
        // express. The samples at 0.4, 0.5 and 0.6 fall inside this segment.
        stepKey.outSlope = kInfinity;
        const AnimationCurve stepped = Curve({stepKey, Key(0.75f, 6.0f)});
        AnimationCurveTpl<Vector3f> vector;
        KeyframeTpl<Vector3f> a(0.0f, Vector3f(1, 2, 3)), b(1.0f, Vector3f(-1, 0, 5));
        a.outSlope = b.inSlope = Vector3f(0.5f, -2.0f, 1.0f);
        vector.AddKey(a);
        vector.AddKey(b);
        AnimationCurveTpl<Quaternionf> rotation;
        KeyframeTpl<Quaternionf> q0(0.2f, Quaternionf(0, 0, 0, 1)), q1(0.9f, Quaternionf(0, 0.6f, 0, 0.8f));
        q0.outSlope = q1.inSlope = Quaternionf(0, 0.8f, 0, -0.3f);
        rotation.AddKey(q0);
        rotation.AddKey(q1);

        // The slots follow the order of the expected array below: 0 smooth, 1 stepped, 2 to 4 the
        // vector, 5 to 8 the quaternion.
        StreamedClipBuilder* builder = CreateStreamedClipBuilder(9, 0);
        AddCurve(*builder, 0, smooth);
        AddCurve(*builder, 1, stepped);
        AddVector3Curve(*builder, 2, vector);
        AddQuaternionCurve(*builder, 5, rotation);
        BuiltStream built(builder);
        // The times lie before the first key (-1), on keys, between keys and after the last key at
        // 1.25 (3), so leading, segment and trailing keys are all sampled.
        for (float t : {-1.0f, 0.0f, 0.1f, 0.2f, 0.25f, 0.4f, 0.5f, 0.6f, 0.75f, 0.9f, 1.0f, 1.1f, 1.25f, 3.0f})
        {
            SCOPED_TRACE(t);
            const std::vector<float> values = built.Sample(t);
            const Vector3f v = vector.EvaluateWithoutCache(t);
            const Quaternionf q = rotation.EvaluateWithoutCache(t);
            const float expected[] = {smooth.EvaluateWithoutCache(t), stepped.EvaluateWithoutCache(t), v.x, v.y, v.z,
                q.x, q.y, q.z, q.w};
            for (size_t i = 0; i < 9; ++i)
                EXPECT_NEAR(expected[i], values[i], 1e-5f) << "slot " << i;
        }
    }

    TEST(StreamedClipBuilder, DiscreteCurvesStepFromMinusInfinity)
    {
        const float times[] = {0.5f, 1.0f, 2.0f};
        const int32_t values[] = {7, 8, 9};
        StreamedClipBuilder* builder = CreateStreamedClipBuilder(1, 0);
        AddDiscreteCurve(*builder, 0, times, values, 3);
        BuiltStream built(builder);
        const std::vector<StreamFrame> frames = DecodeStream(built.clip.m_StreamedClip);
        // The first value starts at the lowest time instead of its own 0.5, so three values give
        // frames at the lowest time, 1 and 2, plus the closing one. A separate frame at 0.5 would
        // make five.
        ASSERT_EQ(4u, frames.size());
        EXPECT_EQ(kLowest, frames[0].time);
        EXPECT_EQ((std::vector<float>{0, 0, 0, 0, 7}), frames[0].keys[0]);
        // A value applies from exactly its own time and is not interpolated: 0.99 still gives 7
        // and 1.0 gives 8. Time 0 lies before the first entry and already gives 7.
        const std::pair<float, float> expected[] = {{0.0f, 7}, {0.99f, 7}, {1.0f, 8}, {1.5f, 8}, {2.0f, 9}, {5.0f, 9}};
        for (const auto& [time, value] : expected)
            EXPECT_EQ(value, built.Sample(time)[0]) << time;
    }
}
