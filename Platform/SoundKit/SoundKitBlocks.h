// The sound kit's loops over blocks of samples, four values at a time where the processor has SSE2.
// Every value meets the same operations in the same order as one at a time, so a mix is the same to
// the bit either way.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace SoundKitDetail
{
    // dst[i] += src[i] * gain for count values.
    inline void AddScaled(float* dst, const float* src, size_t count, float gain)
    {
        size_t i = 0;
#if defined(__SSE2__)
        const __m128 g = _mm_set1_ps(gain);
        for (; i + 4 <= count; i += 4)
            _mm_storeu_ps(dst + i, _mm_add_ps(_mm_loadu_ps(dst + i), _mm_mul_ps(_mm_loadu_ps(src + i), g)));
#endif
        for (; i < count; ++i)
            dst[i] += src[i] * gain;
    }

    // dst[i] += src[i] for count values.
    inline void AddValues(float* dst, const float* src, size_t count)
    {
        size_t i = 0;
#if defined(__SSE2__)
        for (; i + 4 <= count; i += 4)
            _mm_storeu_ps(dst + i, _mm_add_ps(_mm_loadu_ps(dst + i), _mm_loadu_ps(src + i)));
#endif
        for (; i < count; ++i)
            dst[i] += src[i];
    }

    // Adds `frames` frames of src (channels values a frame; its first and `right` one, right 0 or 1)
    // to the interleaved stereo dst, times gl on the left and gr on the right.
    inline void AddFramesScaled(float* dst, const float* src, uint32_t frames, int32_t channels, int32_t right,
        float gl, float gr)
    {
        uint32_t k = 0;
#if defined(__SSE2__)
        const __m128 g = _mm_setr_ps(gl, gr, gl, gr);
        if (channels == 1)
            for (; k + 4 <= frames; k += 4)
            {
                const __m128 s = _mm_loadu_ps(src + k);
                float* d = dst + size_t(k) * 2;
                _mm_storeu_ps(d, _mm_add_ps(_mm_loadu_ps(d), _mm_mul_ps(_mm_unpacklo_ps(s, s), g)));
                _mm_storeu_ps(d + 4, _mm_add_ps(_mm_loadu_ps(d + 4), _mm_mul_ps(_mm_unpackhi_ps(s, s), g)));
            }
        else if (channels == 2 && right == 1)
            for (; k + 2 <= frames; k += 2)
            {
                float* d = dst + size_t(k) * 2;
                _mm_storeu_ps(d, _mm_add_ps(_mm_loadu_ps(d), _mm_mul_ps(_mm_loadu_ps(src + size_t(k) * 2), g)));
            }
#endif
        for (; k < frames; ++k)
        {
            dst[size_t(k) * 2] += src[size_t(k) * size_t(channels)] * gl;
            dst[size_t(k) * 2 + 1] += src[size_t(k) * size_t(channels) + size_t(right)] * gr;
        }
    }
}
