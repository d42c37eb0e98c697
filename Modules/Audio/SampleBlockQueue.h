// What a sample provider buffers and how it softens its starts and stops: a ring of sample blocks
// and raised-cosine fades over 64 frames. Neither is locked: the provider that owns them serialises
// access.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

namespace audio
{
    // The fade length in frames (a fade of n channels spans n x 64 samples).
    uint32_t GetFadeLength();
    uint32_t GetFadeFrames();
    // 65 gains rising from 0 to 1, built once on first use.
    const float* GetFadeTable();

    // Gain ramps along the table between positions from and to (0 silent, 1 full); dst may be src.
    // A buffer shorter than one frame is left alone.
    void FadeIn(float* dst, const float* src, uint32_t sampleCount, uint32_t channels, float from, float to);
    void FadeOut(float* dst, const float* src, uint32_t sampleCount, uint32_t channels, float from, float to);
    // dst = rising x the rising gain + falling x the falling gain at the same position.
    void CrossFade(float* dst, const float* rising, const float* falling, uint32_t sampleCount, uint32_t channels,
        float from, float to);

    struct FadeState
    {
        uint16_t channels = 1;
        bool fadedOut = false;
    };

    // The last min(frames, 64) frames of buffer, faded from 1 to 0, into dst.
    void FadeOutTail(FadeState& state, const dynamic_array<float>& buffer, float* dst);
    // Fades the first min(samples, channels x 64) samples in place from 0 to 1.
    void FadeInHead(FadeState& state, dynamic_array<float>& buffer);

    class SampleBlockQueue
    {
    public:
        explicit SampleBlockQueue(int32_t tag);

        // Moves the block's samples in as the newest; block gets an empty array back.
        void Push(dynamic_array<float>& block);
        // The oldest samples held (empty when none).
        dynamic_array<float> Pop();
        uint32_t OldestBlockSize() const;
        void Clear();
        // dst[0, count) gets the count samples that end offset samples before the newest one; the part
        // that lands below fadeLength is cross-faded with what dst holds. Samples the queue does not
        // hold leave dst as it was.
        void ReadBack(float* dst, uint32_t offset, uint32_t count, uint32_t fadeLength) const;

        int32_t GetTag() const { return m_Tag; }
        uint32_t GetTotalSamples() const { return m_TotalSamples; }
        uint32_t GetBlockCount() const { return uint32_t(m_Blocks.size()); }

    private:
        uint32_t FindOldest() const;

        int32_t m_Tag;
        uint32_t m_Head = 0;
        uint32_t m_TotalSamples = 0;
        dynamic_array<dynamic_array<float>> m_Blocks;
    };
}
