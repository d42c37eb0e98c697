/*
 * Turns animation curves, sampled frames and constants into a kinetra clip whose memory comes from
 * the caller's allocator. Streamed curves first become cubic segments, which BuildKeyStream groups
 * by key time and flattens into 32-bit words. BuildClip copies those words and the other two parts
 * into blob arrays, and BuildMuscleClip wraps the result. The curve pointers are dereferenced
 * unchecked, so none may be null.
 */
#include "Tools/ClipBuilder/ClipBuilder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <new>

namespace clip_builder
{
    namespace
    {
        // One cubic piece of one curve, highest power first: a constant value v is {0, 0, 0, v}.
        struct Segment
        {
            int32_t curve;
            float coeff[4];
        };

        // Copies the bits of a 4-byte value unconverted, so floats and integers share one word
        // stream.
        void AppendWord(std::vector<uint32_t>& words, const void* value)
        {
            uint32_t word = 0;
            std::memcpy(&word, value, 4);
            words.push_back(word);
        }

        // Writes the time, the key count, then five words a key, so a frame with n keys takes 2 +
        // 5n words.
        void AppendFrame(std::vector<uint32_t>& words, float time, const std::vector<Segment>& keys)
        {
            AppendWord(words, &time);
            const uint32_t count = uint32_t(keys.size());
            words.push_back(count);
            for (const Segment& key : keys)
            {
                AppendWord(words, &key.curve);
                for (float c : key.coeff)
                    AppendWord(words, &c);
            }
        }

        template<class T>
        void FillArray(kinetra::BlobArray<T>& array, const std::vector<T>& values, RuntimeBaseAllocator& allocator)
        {
            kinetra::CreateBlobArray(array, uint32_t(values.size()), allocator);
            // An empty vector's data() may be null, so the copy is skipped.
            if (!values.empty())
                std::memcpy(array.begin(), values.data(), sizeof(T) * values.size());
        }
    }

    std::vector<uint32_t> BuildKeyStream(const std::vector<const AnimationCurve*>& curves)
    {
        std::vector<Segment> first;
        // The map sorts frames by time and merges keys of different curves only when their times
        // are exactly equal.
        std::map<float, std::vector<Segment>> frames;
        for (size_t i = 0; i < curves.size(); ++i)
        {
            const AnimationCurve& curve = *curves[i];
            const int32_t index = int32_t(i);
            const int keyCount = curve.GetKeyCount();
            // Until its first key a curve holds that key's value; a curve without keys is 0
            // throughout.
            const float firstValue = keyCount > 0 ? curve.GetKey(0).value : 0.0f;
            first.push_back(Segment{index, {0.0f, 0.0f, 0.0f, firstValue}});
            for (int k = 0; k + 1 < keyCount; ++k)
            {
                AnimationCurve::Cache cache;
                curve.CalculateCacheData(cache, k, k + 1, 0.0f);
                frames[curve.GetKey(k).time].push_back(
                    Segment{index, {cache.coeff[0], cache.coeff[1], cache.coeff[2], cache.coeff[3]}});
            }
            // Holds the last value after the last key. A single-key curve needs no such frame, as
            // the first frame already holds its value.
            if (keyCount > 1)
            {
                const auto& last = curve.GetKey(keyCount - 1);
                frames[last.time].push_back(Segment{index, {0.0f, 0.0f, 0.0f, last.value}});
            }
        }
        std::vector<uint32_t> words;
        // The lowest finite float puts this frame ahead of the key times. One curve with keys at 0
        // and 1 gives frames of 7, 7 and 7 words plus the closing 2, 23 in all.
        AppendFrame(words, -std::numeric_limits<float>::max(), first);
        for (const auto& frame : frames)
            AppendFrame(words, frame.first, frame.second);
        AppendFrame(words, std::numeric_limits<float>::infinity(), {});
        return words;
    }

    kinetra::clip::Clip* BuildClip(const ClipSource& source, RuntimeBaseAllocator& allocator)
    {
        void* memory = allocator.Allocate(sizeof(kinetra::clip::Clip), alignof(kinetra::clip::Clip));
        if (memory == nullptr)
            return nullptr;
        kinetra::clip::Clip* clip = new (memory) kinetra::clip::Clip();
        if (!source.streamed.empty())
        {
            FillArray(clip->m_StreamedClip.data, BuildKeyStream(source.streamed), allocator);
            clip->m_StreamedClip.curveCount = uint32_t(source.streamed.size());
        }
        if (source.denseCurveCount != 0)
        {
            clip->m_DenseClip.m_CurveCount = source.denseCurveCount;
            // The sample count should be a multiple of the curve count: 6 samples over 2 curves
            // make 3 frames. The test above keeps the divisor from being zero.
            clip->m_DenseClip.m_FrameCount = int32_t(source.denseSamples.size() / source.denseCurveCount);
            clip->m_DenseClip.m_SampleRate = source.denseSampleRate;
            clip->m_DenseClip.m_BeginTime = source.denseBeginTime;
            FillArray(clip->m_DenseClip.m_SampleArray, source.denseSamples, allocator);
        }
        FillArray(clip->m_ConstantClip.data, source.constants, allocator);
        return clip;
    }

    kinetra::clip::ClipMuscleConstant* BuildMuscleClip(const ClipSource& source, RuntimeBaseAllocator& allocator)
    {
        void* memory = allocator.Allocate(sizeof(kinetra::clip::ClipMuscleConstant), 16);
        if (memory == nullptr)
            return nullptr;
        kinetra::clip::ClipMuscleConstant* constant = new (memory) kinetra::clip::ClipMuscleConstant();
        constant->m_Clip.Set(BuildClip(source, allocator));
        return constant;
    }
}
