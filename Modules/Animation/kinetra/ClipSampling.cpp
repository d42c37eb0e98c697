/*
 * Samples the curves of a clip at a given time into one float array, and checks whether clip data
 * is well formed. Streamed curves are evaluated from cubic segments cached in a ClipMemory, dense
 * ones are interpolated between two frames, and constant ones are copied. The cache carries over
 * from one sample to the next, so moving forward in time reads just the new frames, while moving
 * back reads the stream from its start. Memory and output are created for a clip, passed to
 * SampleClipCurves and destroyed with the same allocator.
 */
#include "Modules/Animation/kinetra/ClipSampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kinetra
{
    namespace clip
    {
        namespace
        {
            // A frame header is a 4-byte time and a 4-byte key count; a key is a 4-byte curve
            // index and four floats. A frame with 3 keys therefore takes 8 + 60 = 68 bytes.
            constexpr uint32_t kFrameHeaderBytes = 8;
            constexpr uint32_t kKeyBytes = 20;

            // Filled by copying kKeyBytes straight from the stream, so its fields have to keep
            // this order and a total size of 20 bytes.
            struct StreamedKey
            {
                int32_t curve;
                float coeff[4];
            };

            const uint8_t* StreamBytes(const StreamedClip& streamed)
            {
                return reinterpret_cast<const uint8_t*>(streamed.data.begin());
            }

            void ReadFrameHeader(const uint8_t* at, float& time, uint32_t& count)
            {
                // The stream is an array of integers that also holds floats; copying the bytes
                // reads both without breaking the aliasing rules.
                std::memcpy(&time, at, 4);
                std::memcpy(&count, at + 4, 4);
            }

            // Applies the frames whose time t has reached. Stops at the data's end as well, so a
            // stream without its closing frame cannot be read past.
            void AdvanceStreamedCache(const StreamedClip& streamed, float t, ClipMemory& memory)
            {
                // The cache already holds the segments for this time, so repeated samples at one
                // time cost no reading.
                if (t == memory.cachedTime)
                    return;
                // Frames can be applied forwards only, since a new segment overwrites the old one.
                // Going back means replaying the stream from its first frame.
                if (t < memory.cachedTime)
                {
                    memory.readPosition = 0;
                    memory.cachedTime = -std::numeric_limits<float>::infinity();
                }
                const uint8_t* bytes = StreamBytes(streamed);
                const uint64_t size = uint64_t(streamed.data.count) * 4;
                uint64_t position = memory.readPosition;
                while (position + kFrameHeaderBytes <= size)
                {
                    float frameTime = 0.0f;
                    uint32_t count = 0;
                    ReadFrameHeader(bytes + position, frameTime, count);
                    // Written as a negated test so that a NaN on either side also stops the loop.
                    // The closing frame at +infinity stops it for any finite t.
                    if (!(t >= frameTime))
                        break;
                    // Worked out in 64 bits, so a huge key count cannot wrap around and pass the
                    // size check below.
                    const uint64_t end = position + kFrameHeaderBytes + uint64_t(count) * kKeyBytes;
                    if (end > size)
                        break;
                    const uint8_t* key = bytes + position + kFrameHeaderBytes;
                    for (uint32_t k = 0; k < count; ++k, key += kKeyBytes)
                    {
                        StreamedKey read;
                        std::memcpy(&read, key, kKeyBytes);
                        // The cast turns a negative index into a large number, so one comparison
                        // covers both ends of the cache.
                        if (uint32_t(read.curve) >= memory.cacheSize)
                            continue;
                        CachedSegment& segment = memory.cache[read.curve];
                        // The coefficients are relative to the frame's time, so the two have to be
                        // stored together. When several frames are passed in one call, the last
                        // key for a curve wins.
                        segment.time = frameTime;
                        std::memcpy(segment.coeff, read.coeff, sizeof(segment.coeff));
                    }
                    position = end;
                }
                // Points at the first frame not yet applied, where the next call goes on if time
                // moves forward.
                memory.readPosition = uint32_t(position);
                memory.cachedTime = t;
            }

            // One Horner step per coefficient over each cached segment; the compiler unrolls and
            // vectorises the loop over the 20-byte entries.
            void EvaluateStreamedCache(const ClipMemory& memory, float t, float* out)
            {
                const CachedSegment* cache = memory.cache;
                const uint32_t count = memory.cacheSize;
                for (uint32_t i = 0; i < count; ++i)
                {
                    const CachedSegment& s = cache[i];
                    // Coefficients run from the cubic term down to the constant. With {0, 0, 2,
                    // 5}, a segment time of 1 and t = 1.5, d is 0.5 and the result is 2 * 0.5 + 5
                    // = 6.
                    const float d = t - s.time;
                    out[i] = ((s.coeff[0] * d + s.coeff[1]) * d + s.coeff[2]) * d + s.coeff[3];
                }
            }

            void SampleDenseClip(const DenseClip& dense, float t, float* out)
            {
                const uint32_t curves = dense.m_CurveCount;
                if (dense.m_FrameCount <= 0 ||
                    uint64_t(dense.m_SampleArray.count) < uint64_t(dense.m_FrameCount) * curves)
                {
                    // Outside the data model: no frames to read.
                    std::fill(out, out + curves, 0.0f);
                    return;
                }
                // Time in frames: with a begin time of 0.5 and a rate of 30, t = 0.55 gives 1.5,
                // so frames 1 and 2 are blended half and half.
                const float x = (t - dense.m_BeginTime) * dense.m_SampleRate;
                float whole = 0.0f;
                const float f = std::modf(x, &whole);
                const int64_t last = int64_t(dense.m_FrameCount) - 1;
                // Times far outside the clip clamp before the conversion to an integer.
                const double k = std::isnan(whole) ? 0.0 : std::clamp<double>(whole, -1.0, double(last) + 1.0);
                // The range for k reaches one frame past each end so that a and b meet there. With
                // 10 frames, x = 12.3 gives k = 10 and both become 9; x = -3.2 gives k = -1 and
                // both become 0. The difference is then zero and the fraction f has no effect.
                const int64_t a = std::clamp<int64_t>(int64_t(k), 0, last);
                const int64_t b = std::clamp<int64_t>(int64_t(k) + 1, 0, last);
                const float* frameA = dense.m_SampleArray.begin() + size_t(a) * curves;
                const float* frameB = dense.m_SampleArray.begin() + size_t(b) * curves;
                for (uint32_t j = 0; j < curves; ++j)
                    out[j] = frameA[j] + f * (frameB[j] - frameA[j]);
            }
        }

        // Added in 32 bits; data that passes IsClipDataValid keeps the total within the int32_t
        // range, so it cannot wrap.
        uint32_t GetClipCurveCount(const Clip& clip)
        {
            return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.data.count;
        }

        // Passing the clip's full count makes all of its constant curves be sampled.
        ClipMemory* CreateClipMemory(const Clip& clip, RuntimeBaseAllocator& allocator)
        {
            return CreateClipMemory(clip, GetClipCurveCount(clip), allocator);
        }

        // totalCount limits just the constant curves. With 10 streamed, 4 dense and 6 constant
        // curves, a total of 17 samples 3 constants and a total of 12 samples none, while the
        // streamed and dense ones are still sampled in full. Returns null when an allocation
        // fails, after releasing what it had taken.
        ClipMemory* CreateClipMemory(const Clip& clip, uint32_t totalCount, RuntimeBaseAllocator& allocator)
        {
            void* record = allocator.Allocate(sizeof(ClipMemory), 8);
            if (record == nullptr)
                return nullptr;
            ClipMemory* memory = new (record) ClipMemory();
            const uint32_t streamed = clip.m_StreamedClip.curveCount;
            const uint32_t sampled = streamed + clip.m_DenseClip.m_CurveCount;
            memory->cacheSize = streamed;
            // Below any finite time, so the first sample goes forward through the stream instead
            // of taking the shortcut for an unchanged time.
            memory->cachedTime = -std::numeric_limits<float>::infinity();
            memory->constantCount = std::min(totalCount > sampled ? totalCount - sampled : 0u,
                clip.m_ConstantClip.data.count);
            if (streamed != 0)
            {
                memory->cache = static_cast<CachedSegment*>(allocator.Allocate(sizeof(CachedSegment) * streamed, 4));
                if (memory->cache == nullptr)
                {
                    allocator.Deallocate(memory);
                    return nullptr;
                }
                // A zeroed segment evaluates to 0 for any finite time, which is the value of a
                // curve until its first key is applied.
                std::memset(static_cast<void*>(memory->cache), 0, sizeof(CachedSegment) * streamed);
            }
            return memory;
        }

        void DestroyClipMemory(ClipMemory* memory, RuntimeBaseAllocator& allocator)
        {
            if (memory == nullptr)
                return;
            // The cache goes first, because its pointer is held in the record released next.
            allocator.Deallocate(memory->cache);
            allocator.Deallocate(memory);
        }

        // Sized for all of the clip's curves, even if the memory samples fewer constants. Values
        // that are never sampled stay at the 0 set here.
        ClipOutput* CreateClipOutput(const Clip& clip, RuntimeBaseAllocator& allocator)
        {
            void* record = allocator.Allocate(sizeof(ClipOutput), 8);
            if (record == nullptr)
                return nullptr;
            ClipOutput* output = new (record) ClipOutput();
            const uint32_t count = GetClipCurveCount(clip);
            if (count != 0)
            {
                output->values = static_cast<float*>(allocator.Allocate(sizeof(float) * count, 4));
                if (output->values == nullptr)
                {
                    allocator.Deallocate(output);
                    return nullptr;
                }
                std::fill(output->values, output->values + count, 0.0f);
            }
            return output;
        }

        // The count must not exceed the number of values the output was created with, as the
        // output does not store its size.
        void ClearClipOutput(ClipOutput& output, uint32_t count)
        {
            if (output.values != nullptr)
                std::fill(output.values, output.values + count, 0.0f);
        }

        void DestroyClipOutput(ClipOutput* output, RuntimeBaseAllocator& allocator)
        {
            if (output == nullptr)
                return;
            allocator.Deallocate(output->values);
            allocator.Deallocate(output);
        }

        // The memory and the output must have been created for this clip, since their sizes come
        // from its curve counts. Values are written in curve order: streamed, dense, constant.
        void SampleClipCurves(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
        {
            float* out = output.values;
            if (clip.m_StreamedClip.curveCount != 0)
            {
                AdvanceStreamedCache(clip.m_StreamedClip, time, memory);
                EvaluateStreamedCache(memory, time, out);
                out += clip.m_StreamedClip.curveCount;
            }
            if (clip.m_DenseClip.m_CurveCount != 0)
            {
                SampleDenseClip(clip.m_DenseClip, time, out);
                out += clip.m_DenseClip.m_CurveCount;
            }
            // Uses the memory's count, not the clip's, so constants beyond the limit leave their
            // output values as they were.
            if (memory.constantCount != 0)
                std::memcpy(out, clip.m_ConstantClip.data.begin(), sizeof(float) * memory.constantCount);
        }

        // Walks the whole stream and applies stricter rules than sampling does: sampling skips
        // keys with a bad index and stops at a cut-off frame, whereas here both make the clip
        // invalid.
        bool IsClipDataValid(const Clip& clip)
        {
            const StreamedClip& streamed = clip.m_StreamedClip;
            const uint64_t size = uint64_t(streamed.data.count) * 4;
            // A clip with neither streamed curves nor data passes. One with curves but no data
            // fails below, because no closing frame is found.
            if (streamed.curveCount != 0 || size != 0)
            {
                const uint8_t* bytes = StreamBytes(streamed);
                uint64_t position = 0;
                float previous = -std::numeric_limits<float>::infinity();
                bool first = true;
                bool ended = false;
                while (position + kFrameHeaderBytes <= size)
                {
                    float time = 0.0f;
                    uint32_t count = 0;
                    ReadFrameHeader(bytes + position, time, count);
                    // NaN needs its own test because comparing with it is false. Equal times are
                    // accepted.
                    if (std::isnan(time) || time < previous)
                        return false;
                    const uint64_t end = position + kFrameHeaderBytes + uint64_t(count) * kKeyBytes;
                    if (end > size)
                        return false;
                    // The first frame must bring at least as many keys as there are curves, since
                    // a curve without a key would evaluate to 0.
                    if (first && count < streamed.curveCount)
                        return false;
                    for (uint32_t k = 0; k < count; ++k)
                    {
                        int32_t curve = 0;
                        std::memcpy(&curve, bytes + position + kFrameHeaderBytes + uint64_t(k) * kKeyBytes, 4);
                        if (curve < 0 || uint32_t(curve) >= streamed.curveCount)
                            return false;
                    }
                    position = end;
                    previous = time;
                    first = false;
                    // The frame at +infinity closes the stream. Any bytes after it make the
                    // position differ from the size and fail the check below.
                    if (time == std::numeric_limits<float>::infinity())
                    {
                        ended = true;
                        break;
                    }
                }
                if (!ended || position != size)
                    return false;
            }
            const DenseClip& dense = clip.m_DenseClip;
            // The same condition under which SampleDenseClip would fill in zeros. A sample array
            // longer than needed is accepted.
            if (dense.m_CurveCount != 0 &&
                (dense.m_FrameCount <= 0 ||
                    uint64_t(dense.m_SampleArray.count) < uint64_t(dense.m_FrameCount) * dense.m_CurveCount))
                return false;
            // Added in 64 bits so the sum itself cannot wrap. The limit is that of int32_t, the
            // type in which m_IndexArray holds curve numbers.
            return uint64_t(streamed.curveCount) + dense.m_CurveCount + clip.m_ConstantClip.data.count <=
                uint64_t(std::numeric_limits<int32_t>::max());
        }

        bool IsClipMuscleConstantValid(const ClipMuscleConstant& constant)
        {
            const Clip* clip = constant.m_Clip.Get();
            if (clip != nullptr && !IsClipDataValid(*clip))
                return false;
            // Without a clip there are 0 curves, so the index test below accepts nothing but -1.
            // With 20 curves, it accepts -1 to 19.
            const int64_t curves = clip != nullptr ? int64_t(GetClipCurveCount(*clip)) : 0;
            for (int32_t index : constant.m_IndexArray)
                if (index < -1 || index >= curves)
                    return false;
            return true;
        }
    }
}
