// The sample block ring and the raised-cosine fades, against a model of the ring's order and the
// table's gains.
#include <cmath>
#include <deque>
#include <gtest/gtest.h>
#include <vector>

#include "Modules/Audio/SampleBlockQueue.h"

using namespace audio;

namespace
{
    dynamic_array<float> Block(std::initializer_list<float> values)
    {
        dynamic_array<float> block(kMemAudio);
        for (float v : values)
            block.push_back(v);
        return block;
    }

    std::vector<float> Values(const dynamic_array<float>& block)
    {
        return std::vector<float>(block.begin(), block.end());
    }

    float TableGain(float position)
    {
        const float* t = GetFadeTable();
        const int i = int(position);
        return t[i] + (position - float(i)) * (t[i + 1] - t[i]);
    }
}

TEST(SampleBlockQueueTest, TheFadeTableRisesAlongARaisedCosine)
{
    const float* t = GetFadeTable();
    EXPECT_EQ(GetFadeLength(), 64u);
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[64], 1.0f);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_NEAR(t[i], 0.5f - 0.5f * std::cos(float(i) * 3.14159265f / 64.0f), 1e-6f) << i;
        EXPECT_LT(t[i], t[i + 1]) << i;
    }
}

TEST(SampleBlockQueueTest, FadesRampAlongTheTableFrameByFrame)
{
    // Stereo, 64 frames of ones.
    std::vector<float> ones(128, 1.0f), in(128), out(128), cross(128);
    FadeIn(in.data(), ones.data(), 128, 2, 0.0f, 1.0f);
    FadeOut(out.data(), ones.data(), 128, 2, 1.0f, 0.0f);
    EXPECT_EQ(in[0], 0.0f);
    EXPECT_EQ(out[0], 1.0f);
    for (int f = 0; f < 64; ++f)
    {
        SCOPED_TRACE(f);
        EXPECT_NEAR(in[f * 2], TableGain(float(f)), 1e-6f);
        EXPECT_EQ(in[f * 2 + 1], in[f * 2]);
        EXPECT_NEAR(out[f * 2], GetFadeTable()[64 - f], 1e-6f);
        EXPECT_LE(in[f * 2], 1.0f);
    }
    EXPECT_GT(in[126], 0.99f);
    // A cross-fade of ones into zeros is the fade in, and the two gains sum to about one.
    std::vector<float> zeros(128, 0.0f);
    CrossFade(cross.data(), ones.data(), zeros.data(), 128, 2, 0.0f, 1.0f);
    EXPECT_EQ(cross, in);
    CrossFade(cross.data(), ones.data(), ones.data(), 128, 2, 0.0f, 1.0f);
    for (float v : cross)
        EXPECT_NEAR(v, 1.0f, 0.03f);
    // Half a fade, in place, starting halfway up.
    std::vector<float> half(64, 2.0f);
    FadeIn(half.data(), half.data(), 64, 2, 0.5f, 1.0f);
    EXPECT_NEAR(half[0], 2.0f * TableGain(31.5f), 1e-6f);
    // Shorter than one frame: untouched, whatever the positions.
    std::vector<float> one = {5.0f};
    FadeIn(one.data(), one.data(), 1, 2, 0.0f, 1.0f);
    FadeOut(one.data(), one.data(), 1, 2, -3.0f, 9.0f);
    EXPECT_EQ(one[0], 5.0f);
    // Positions outside 0..1 stay inside the table.
    std::vector<float> wild(8, 1.0f);
    FadeIn(wild.data(), wild.data(), 8, 1, -2.0f, 4.0f);
    for (float v : wild)
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f);
}

TEST(SampleBlockQueueTest, HeadAndTailFadesMarkTheState)
{
    FadeState state;
    state.channels = 2;
    dynamic_array<float> buffer(kMemAudio);
    buffer.resize_initialized(200, 1.0f);
    std::vector<float> tail(128, -1.0f);
    FadeOutTail(state, buffer, tail.data());
    EXPECT_TRUE(state.fadedOut);
    EXPECT_EQ(tail[0], 1.0f);
    EXPECT_LT(tail[126], 0.01f);
    FadeInHead(state, buffer);
    EXPECT_FALSE(state.fadedOut);
    EXPECT_EQ(buffer[0], 0.0f);
    EXPECT_EQ(buffer[128], 1.0f);
    // A tail shorter than the fade fades what there is.
    dynamic_array<float> shortBuffer = Block({1, 1, 1, 1});
    std::vector<float> shortTail(4, -1.0f);
    FadeOutTail(state, shortBuffer, shortTail.data());
    EXPECT_EQ(shortTail[0], 1.0f);
    EXPECT_LT(shortTail[2], 0.6f);
}

TEST(SampleBlockQueueTest, BlocksComeOutOldestFirstAsTheRingGrowsAndShrinks)
{
    SampleBlockQueue queue(7);
    EXPECT_EQ(queue.GetTag(), 7);
    EXPECT_TRUE(queue.Pop().empty());
    std::deque<std::vector<float>> model;
    float next = 1.0f;
    // Pushes and pops interleaved: 3 in, 2 out, 4 in, 5 out...
    for (const int step : {3, -2, 4, -3, 1, -3, 2, -2})
    {
        for (int k = 0; k < std::abs(step); ++k)
        {
            if (step > 0)
            {
                dynamic_array<float> block = Block({next, next + 0.5f});
                next += 1.0f;
                model.push_back(Values(block));
                queue.Push(block);
                EXPECT_TRUE(block.empty());
            }
            else
            {
                ASSERT_FALSE(model.empty());
                EXPECT_EQ(queue.OldestBlockSize(), model.front().size());
                EXPECT_EQ(Values(queue.Pop()), model.front());
                model.pop_front();
            }
            EXPECT_EQ(queue.GetTotalSamples(), model.size() * 2);
        }
    }
    EXPECT_TRUE(model.empty());
    EXPECT_LE(queue.GetBlockCount(), 4u);
    // Only the newest block holds samples.
    dynamic_array<float> last = Block({9});
    queue.Push(last);
    EXPECT_EQ(Values(queue.Pop()), std::vector<float>{9.0f});
    dynamic_array<float> more = Block({1, 2});
    queue.Push(more);
    queue.Clear();
    EXPECT_EQ(queue.GetTotalSamples(), 0u);
    EXPECT_EQ(queue.GetBlockCount(), 1u);
    EXPECT_TRUE(queue.Pop().empty());
}

TEST(SampleBlockQueueTest, ReadBackTakesTheWindowBeforeTheNewestAndCrossFadesItsStart)
{
    SampleBlockQueue queue(0);
    for (std::initializer_list<float> values : {std::initializer_list<float>{1, 2, 3, 4},
             std::initializer_list<float>{5, 6, 7}, std::initializer_list<float>{8, 9}})
    {
        dynamic_array<float> block = Block(values);
        queue.Push(block);
    }
    // Five samples ending two before the newest (9): 3..7, across two blocks, no fade.
    std::vector<float> dst(5, -1.0f);
    queue.ReadBack(dst.data(), 2, 5, 0);
    EXPECT_EQ(dst, (std::vector<float>{3, 4, 5, 6, 7}));
    // Skipping a whole block by the offset.
    queue.ReadBack(dst.data(), 3, 5, 0);
    EXPECT_EQ(dst, (std::vector<float>{2, 3, 4, 5, 6}));
    // A fade over the first four, block by block: the old content full at the start, the blocks taking over.
    std::vector<float> faded(5, 100.0f);
    queue.ReadBack(faded.data(), 0, 5, 4);
    std::vector<float> old(4, 100.0f), older = {5, 6, 7}, newer = {8}, expected(4);
    CrossFade(expected.data(), old.data(), older.data(), 3, 1, 1.0f, 0.25f);
    CrossFade(expected.data() + 3, old.data(), newer.data(), 1, 1, 0.25f, 0.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(faded[i], expected[i], 1e-4f) << i;
    EXPECT_GT(faded[0], 99.0f);
    EXPECT_LT(faded[3], 50.0f);
    EXPECT_EQ(faded[4], 9.0f);
    // More than the queue holds leaves the rest as it was.
    std::vector<float> wide(12, -1.0f);
    queue.ReadBack(wide.data(), 0, 12, 0);
    EXPECT_EQ(wide, (std::vector<float>{-1, -1, -1, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}
