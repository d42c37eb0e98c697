/*
 * Holds float sample blocks in a growing and shrinking ring and shapes their edges with fades from
 * one shared gain table. Push swaps a block in after the newest, Pop swaps the oldest out, and
 * ReadBack copies recent samples without removing them, blending their start into the destination
 * with CrossFade. All fades turn a level into a table position and step it once per frame; the
 * head and tail helpers also record in the caller's FadeState which of them ran last. The ring
 * keeps at least one slot, and its running total of samples has to change with each block moved.
 */
#include "Modules/Audio/SampleBlockQueue.h"

#include <cmath>
#include <utility>

namespace audio
{
    namespace
    {
        constexpr uint32_t kFadeFrames = 64;

        const dynamic_array<float>& FadeTable()
        {
            // One entry more than the fade has frames, so interpolation can read entry i + 1 at
            // the last index, 63. Entry 32 comes out at about 0.5, and the last entry is set to
            // exactly 1.
            static const dynamic_array<float> table = [] {
                dynamic_array<float> t(kMemDynamicArray);
                t.resize_initialized(kFadeFrames + 1, 0.0f);
                for (uint32_t i = 0; i < kFadeFrames; ++i)
                    t[i] = 0.5f - 0.5f * std::cos(float(i) * 0.049087387f);
                t[kFadeFrames] = 1.0f;
                return t;
            }();
            return table;
        }

        // Index and fraction of a table position, kept inside the table for any input.
        uint32_t Split(float position, float& fraction)
        {
            // Written as a negation so that NaN lands here too, along with zero and negative
            // positions; none of them reaches the integer conversion below.
            if (!(position > 0.0f))
            {
                fraction = 0.0f;
                return 0;
            }
            // The index stops at 63 and the fraction at 1: 63.4 gives 63 and 0.4, while 70 gives
            // 63 and 1, which is the last entry.
            if (position >= float(kFadeFrames - 1))
            {
                fraction = position - float(kFadeFrames - 1);
                fraction = fraction < 1.0f ? fraction : 1.0f;
                return kFadeFrames - 1;
            }
            const uint32_t i = uint32_t(position);
            fraction = position - float(i);
            return i;
        }

        // Interpolates between neighbours: position 10.25 is entry 10 plus a quarter of the way to
        // entry 11.
        float Rising(const float* t, float position)
        {
            float f = 0.0f;
            const uint32_t i = Split(position, f);
            return t[i] + f * (t[i + 1] - t[i]);
        }

        // Reads the same table from its top end: position 0 gives entry 64, full gain, and
        // position 64 gives entry 0, silence.
        float Falling(const float* t, float position)
        {
            float f = 0.0f;
            const uint32_t i = Split(position, f);
            return t[kFadeFrames - i] + f * (t[kFadeFrames - 1 - i] - t[kFadeFrames - i]);
        }

        // One gain serves all channels of a frame, which keeps their balance. Channels must not be
        // zero, which the callers check; samples after the last whole frame are not written.
        template<class Gain>
        void Ramp(float* dst, const float* src, uint32_t sampleCount, uint32_t channels, float position, float step,
            Gain gain)
        {
            const uint32_t frames = sampleCount / channels;
            const float* t = GetFadeTable();
            for (uint32_t frame = 0; frame < frames; ++frame, position += step)
            {
                const float g = gain(t, position);
                for (uint32_t c = 0; c < channels; ++c)
                    dst[frame * channels + c] = g * src[frame * channels + c];
            }
        }
    }

    uint32_t GetFadeLength()
    {
        return kFadeFrames;
    }

    uint32_t GetFadeFrames()
    {
        return kFadeFrames;
    }

    const float* GetFadeTable()
    {
        return FadeTable().data();
    }

    // The guard leaves at least one frame, so the step never divides by zero. From 0 to 1 over 64
    // frames the position runs 0, 1, up to 63; over 128 frames it moves by 0.5.
    void FadeIn(float* dst, const float* src, uint32_t sampleCount, uint32_t channels, float from, float to)
    {
        if (channels == 0 || channels > sampleCount)
            return;
        const uint32_t frames = sampleCount / channels;
        Ramp(dst, src, sampleCount, channels, from * 63.0f, (to - from) / float(frames) * 64.0f, &Rising);
    }

    // The position runs against the level, since Falling starts at full gain: from 1 to 0 over 32
    // frames it starts at 0 and moves by 2.
    void FadeOut(float* dst, const float* src, uint32_t sampleCount, uint32_t channels, float from, float to)
    {
        if (channels == 0 || channels > sampleCount)
            return;
        const uint32_t frames = sampleCount / channels;
        Ramp(dst, src, sampleCount, channels, (1.0f - from) * 63.0f, (from - to) / float(frames) * 64.0f, &Falling);
    }

    // The two gains add up to 1 at a shared position, about 0.146 and 0.854 at 16, so equal inputs
    // keep their level. Both inputs are read before the write, so dst may be one of them.
    void CrossFade(float* dst, const float* rising, const float* falling, uint32_t sampleCount, uint32_t channels,
        float from, float to)
    {
        if (channels == 0 || channels > sampleCount)
            return;
        const uint32_t frames = sampleCount / channels;
        const float step = (to - from) / float(frames) * 64.0f;
        const float* t = GetFadeTable();
        float position = from * 63.0f;
        for (uint32_t frame = 0; frame < frames; ++frame, position += step)
        {
            const float up = Rising(t, position);
            const float down = Falling(t, position);
            for (uint32_t c = 0; c < channels; ++c)
            {
                const uint32_t i = frame * channels + c;
                dst[i] = rising[i] * up + falling[i] * down;
            }
        }
    }

    // A channel count of 0 is taken as 1. For 100 stereo frames the last 64 are used, starting at
    // sample 72, and dst needs room for 128 samples. An empty buffer writes nothing but still sets
    // the flag.
    void FadeOutTail(FadeState& state, const dynamic_array<float>& buffer, float* dst)
    {
        const uint32_t channels = state.channels > 0 ? state.channels : 1;
        const uint32_t frames = uint32_t(buffer.size()) / channels;
        const uint32_t n = frames < kFadeFrames ? frames : kFadeFrames;
        FadeOut(dst, buffer.data() + size_t(frames - n) * channels, n * channels, channels, 1.0f, 0.0f);
        state.fadedOut = true;
    }

    // A block shorter than 64 frames gets the whole rise squeezed into its own length.
    void FadeInHead(FadeState& state, dynamic_array<float>& buffer)
    {
        const uint32_t channels = state.channels > 0 ? state.channels : 1;
        const uint32_t samples = uint32_t(buffer.size());
        const uint32_t n = samples < channels * kFadeFrames ? samples : channels * kFadeFrames;
        FadeIn(buffer.data(), buffer.data(), n, channels, 0.0f, 1.0f);
        state.fadedOut = false;
    }

    // Starts with one empty slot, so the modulo by the slot count is valid from the start.
    SampleBlockQueue::SampleBlockQueue(int32_t tag) : m_Tag(tag), m_Blocks(kMemAudio)
    {
        m_Blocks.emplace_back(kMemAudio);
    }

    // Takes the slot after the newest if it is empty, otherwise grows the ring there. With C, A, B
    // and C newest, the new slot moves to index 1 and D gives C, D, A, B, so A is still the
    // oldest.
    void SampleBlockQueue::Push(dynamic_array<float>& block)
    {
        const uint32_t count = uint32_t(m_Blocks.size());
        const uint32_t next = (m_Head + 1) % count;
        if (!m_Blocks[next].empty())
        {
            // Full: a new slot goes in right after the newest, ahead of the oldest.
            m_Blocks.emplace_back(kMemAudio);
            for (uint32_t i = count; i > m_Head + 1; --i)
                m_Blocks[i].swap(m_Blocks[i - 1]);
            ++m_Head;
        }
        else
            m_Head = next;
        m_TotalSamples += uint32_t(block.size());
        m_Blocks[m_Head].swap(block);
    }

    // Searches forward from the slot after the newest and skips empty ones. With nothing else
    // filled it ends at the head, which may be empty itself.
    uint32_t SampleBlockQueue::FindOldest() const
    {
        const uint32_t count = uint32_t(m_Blocks.size());
        uint32_t i = (m_Head + 1) % count;
        while (i != m_Head && m_Blocks[i].empty())
            i = (i + 1) % count;
        return i;
    }

    // Takes the oldest block by swapping, which leaves its slot empty for reuse. An empty slot
    // passed over in the search is removed, at most one per call, so the ring shrinks again after
    // a burst.
    dynamic_array<float> SampleBlockQueue::Pop()
    {
        const uint32_t count = uint32_t(m_Blocks.size());
        const uint32_t first = (m_Head + 1) % count;
        const uint32_t found = FindOldest();
        dynamic_array<float> samples(kMemAudio);
        samples.swap(m_Blocks[found]);
        m_TotalSamples -= uint32_t(samples.size());
        if (found != first)
        {
            // Drop the empty slot scanned first, keeping the order of the rest.
            for (uint32_t i = first; i + 1 < count; ++i)
                m_Blocks[i].swap(m_Blocks[i + 1]);
            m_Blocks.pop_back();
            // Slots from the removed one on have moved down by one, and the head has to move with
            // them to stay on the newest block.
            if (m_Head >= first && m_Head > 0)
                --m_Head;
        }
        return samples;
    }

    uint32_t SampleBlockQueue::OldestBlockSize() const
    {
        return uint32_t(m_Blocks[FindOldest()].size());
    }

    void SampleBlockQueue::Clear()
    {
        // With no samples held, the ring keeps the slots it has grown to.
        if (m_TotalSamples == 0)
            return;
        m_Blocks.clear();
        m_Blocks.emplace_back(kMemAudio);
        m_Head = 0;
        m_TotalSamples = 0;
    }

    // Walks from the newest block to older ones and fills dst from its end. With blocks of 100 and
    // then 50 samples, offset 20 and count 60, the newer block fills 30 to 59 and the older one's
    // last 30 samples fill 0 to 29.
    void SampleBlockQueue::ReadBack(float* dst, uint32_t offset, uint32_t count, uint32_t fadeLength) const
    {
        const uint32_t blocks = uint32_t(m_Blocks.size());
        uint32_t end = count;
        uint32_t index = m_Head;
        for (uint32_t visited = 0; visited < blocks && end > 0; ++visited, index = (index + blocks - 1) % blocks)
        {
            const dynamic_array<float>& block = m_Blocks[index];
            const uint32_t size = uint32_t(block.size());
            if (offset >= size)
            {
                offset -= size;
                continue;
            }
            const uint32_t available = size - offset;
            const uint32_t take = available < end ? available : end;
            const float* src = block.data() + (available - take);
            const uint32_t start = end - take;
            offset = 0;
            const uint32_t fadeEnd = end < fadeLength ? end : fadeLength;
            // A fadeLength of 0 never gets in here, so the divisions below have a nonzero divisor.
            if (start < fadeEnd)
            {
                // What dst holds takes the rising gain at a position that runs down, so it
                // dominates at index 0 and gives way to the queue's samples towards fadeLength.
                // One channel is passed, so the gain moves per sample.
                const float length = float(fadeLength);
                CrossFade(dst + start, dst + start, src, fadeEnd - start, 1, 1.0f - float(start) / length,
                    1.0f - float(fadeEnd) / length);
            }
            const uint32_t copyFrom = start > fadeEnd ? start : fadeEnd;
            for (uint32_t i = copyFrom; i < end; ++i)
                dst[i] = src[i - start];
            end = start;
        }
    }
}
