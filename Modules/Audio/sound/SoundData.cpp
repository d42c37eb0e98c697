/*
 * Copies samples between caller arrays of floats and the memory of a kit sound, and answers
 * questions about length and channels. SetData and GetData take the same path: refuse streams and
 * formats that are not plain PCM, clamp the count to the clip, lock a byte range, convert one or
 * two spans, and unlock. Counts and offsets are in frames, while the float arrays are interleaved
 * and hold numChannels values per frame. The length and channel queries return 0 until the sound
 * is loaded.
 */
#include <cmath>
#include <cstring>

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/sound/SoundManager.h"

namespace
{
    const char* const kDataFile = "Modules/Audio/Public/sound/SoundManager";

    // These are the formats both converters below have a case for; a format added here needs a
    // case in each of them.
    bool IsSupportedFormat(FMOD_SOUND_FORMAT format)
    {
        return format == FMOD_SOUND_FORMAT_PCM8 || format == FMOD_SOUND_FORMAT_PCM16 ||
            format == FMOD_SOUND_FORMAT_PCM24 || format == FMOD_SOUND_FORMAT_PCMFLOAT;
    }

    // Converting a double outside the int range is undefined in C++, so the limits are tested
    // before the cast. NaN fails every comparison and needs its own test. Values in range are cut
    // toward zero: -0.7 gives 0.
    int32_t SaturatingInt(double v)
    {
        if (std::isnan(v))
            return 0;
        if (v >= 2147483647.0)
            return 2147483647;
        if (v <= -2147483648.0)
            return -2147483647 - 1;
        return int32_t(v);
    }

    // The size is in bytes of source data, not samples, and dst must have room for bytes divided
    // by the sample size. An incomplete sample at the end is dropped.
    void ConvertToFloat(FMOD_SOUND_FORMAT format, const void* src, uint32_t bytes, float* dst)
    {
        const uint8_t* p = static_cast<const uint8_t*>(src);
        switch (format)
        {
            case FMOD_SOUND_FORMAT_PCM8:
                // The bytes are signed: 0x80 becomes -1.0 and 0x7F becomes 127 / 128, about 0.992.
                for (uint32_t i = 0; i < bytes; ++i)
                    dst[i] = float(int8_t(p[i])) * (1.0f / 128.0f);
                break;
            case FMOD_SOUND_FORMAT_PCM16:
                for (uint32_t i = 0; i < bytes / 2; ++i)
                {
                    int16_t v;
                    // memcpy reads the value without requiring p to be aligned for int16_t.
                    memcpy(&v, p + i * 2, 2);
                    dst[i] = float(v) * (1.0f / 32768.0f);
                }
                break;
            case FMOD_SOUND_FORMAT_PCM24:
                for (uint32_t i = 0; i < bytes / 3; ++i)
                {
                    const uint8_t* s = p + i * 3;
                    // The three bytes go into the top of a 32-bit word, and the shift back down by
                    // 8 spreads the sign. Bytes 00 00 80 give 0x80000000, then -8388608, which
                    // scales to -1.0.
                    const int32_t v = int32_t(uint32_t(s[0]) << 8 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 24) >> 8;
                    dst[i] = float(v) * (1.0f / 8388608.0f);
                }
                break;
            case FMOD_SOUND_FORMAT_PCMFLOAT: memcpy(dst, p, bytes / 4 * 4); break;
            default:
                LUDEX_LOG_AT(kLogModeError, "Modules/Audio/Public/Utilities/Conversion", __LINE__,
                    "Conversion from this format NOT supported");
                break;
        }
    }

    // Here count is the number of floats over all channels, unlike the frame count that SetData
    // receives.
    void ConvertFromFloat(FMOD_SOUND_FORMAT format, const float* src, uint32_t count, void* dst)
    {
        uint8_t* p = static_cast<uint8_t*>(dst);
        for (uint32_t i = 0; i < count; ++i)
        {
            switch (format)
            {
                case FMOD_SOUND_FORMAT_PCM8: p[i] = uint8_t(SaturatingInt(double(src[i]) * 128.0)); break;
                case FMOD_SOUND_FORMAT_PCM16:
                {
                    const uint16_t v = uint16_t(SaturatingInt(double(src[i]) * 32768.0));
                    memcpy(p + i * 2, &v, 2);
                    break;
                }
                case FMOD_SOUND_FORMAT_PCM24:
                {
                    // Clamped to the 24-bit range so that a loud value does not wrap around.
                    int32_t v = SaturatingInt(double(src[i]) * 8388608.0);
                    v = v > 8388607 ? 8388607 : v < -8388608 ? -8388608 : v;
                    // Low byte first, the order ConvertToFloat reads. A sample of 1.0 scales to
                    // 8388608, is clamped to 8388607 and is stored as FF FF 7F.
                    p[i * 3] = uint8_t(v);
                    p[i * 3 + 1] = uint8_t(v >> 8);
                    p[i * 3 + 2] = uint8_t(v >> 16);
                    break;
                }
                case FMOD_SOUND_FORMAT_PCMFLOAT: memcpy(p + i * 4, src + i, 4); break;
                default: break;
            }
        }
    }

    // The clip is held weakly and may be gone while its sound lives on, so the log messages need a
    // substitute name.
    const char* ClipName(const SoundHandle::Instance* instance)
    {
        SampleClip* clip = instance->GetClip();
        return clip ? clip->GetName() : "[UNLOADED]";
    }
}

bool SoundHandleAPI::SetData(const float* data, uint32_t count, uint32_t offset)
{
    SOUND_MAIN_THREAD_GUARD();
    // The downcast is unchecked: it holds only because the API object is the base part of a
    // SoundHandle::Instance.
    SoundHandle::Instance* instance = static_cast<SoundHandle::Instance*>(this);
    if (instance->m_Sound == nullptr)
        return false;
    const int32_t clipID = instance->GetClipInstanceID();
    // A stream keeps just a small decode buffer, so there is no whole sample to write into.
    if (instance->m_Mode & FMOD_CREATESTREAM)
    {
        LUDEX_LOG_ERROR_OBJECT(clipID,
            "Cannot set data on streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read callback was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load type to DecompressOnLoad on the AudioClip will allow modification of the data.");
        return false;
    }
    // Only writing is refused when kUnique is set; GetData has no such test and can still read the
    // sound.
    if (instance->m_Flags & SoundHandle::Instance::kUnique)
    {
        LUDEX_LOG_ERROR_OBJECT(clipID, "Cannot set data on shared sample");
        return false;
    }
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int32_t numChannels = 0;
    int32_t bitsPerSample = 0;
    SOUND_CHECK_AT(kDataFile, instance->m_Sound->getFormat(NULL, &format, &numChannels, &bitsPerSample));
    // The test on bits also guards the arithmetic below: fewer than 8 would make bytesPerSample 0,
    // and it is used as a divisor.
    if (!IsSupportedFormat(format) || bitsPerSample < 8)
    {
        LUDEX_LOG_ERROR_OBJECT(clipID,
            "Cannot set data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this.");
        return false;
    }
    uint32_t clipSampleCount = 0;
    SOUND_CHECK_AT(kDataFile, instance->m_Sound->getLength(&clipSampleCount, FMOD_TIMEUNIT_PCM));
    // Both numbers are frames. With 1200 frames for a clip of 1000, the warning reports 200
    // discarded and count becomes 1000.
    if (clipSampleCount < count)
    {
        LUDEX_LOG_WARNING_OBJECT(clipID, "Data too long to fit the audioclip: %s. %i sample(s) discarded",
            ClipName(instance), int(count - clipSampleCount));
        count = clipSampleCount;
    }
    // Size of one value of one channel. In stereo 16-bit data, an offset of 48000 frames becomes
    // 48000 * 2 * 2 = 192000 bytes.
    const uint32_t bytesPerSample = uint32_t(bitsPerSample / 8);
    // An offset past 4 GiB is out of every sound's range: the kit refuses the lock.
    const uint64_t wideOffset = uint64_t(offset) * uint32_t(numChannels) * bytesPerSample;
    const uint32_t offsetBytes = wideOffset > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(wideOffset);
    const uint32_t lengthBytes = count * uint32_t(numChannels) * bytesPerSample;
    void* ptr1 = nullptr;
    void* ptr2 = nullptr;
    uint32_t len1 = 0;
    uint32_t len2 = 0;
    FMOD_RESULT result = FMOD_OK;
    // A failed lock holds nothing, so this return needs no unlock.
    if (SOUND_CHECK_TEXT(kDataFile,
            result = instance->m_Sound->lock(offsetBytes, lengthBytes, &ptr1, &ptr2, &len1, &len2),
            "result = instance->m_Sound->lock(offsetBytes, lengthBytes, &ptr1, &ptr2, &len1, &len2)") != FMOD_OK)
        return false;
    // A range that runs past the end comes back in two parts, the second at the start of the
    // sound. For a mono 16-bit clip of 1000 frames, offset 900 and count 300 give len1 = 200 and
    // len2 = 400 bytes: the first 100 floats go to ptr1 and the next 200 to ptr2.
    if (ptr2)
    {
        ConvertFromFloat(format, data, len1 / bytesPerSample, ptr1);
        ConvertFromFloat(format, data + len1 / bytesPerSample, len2 / bytesPerSample, ptr2);
    }
    else
        ConvertFromFloat(format, data, count * uint32_t(numChannels), ptr1);
    // unlock takes exactly the pointers and lengths that lock returned.
    SOUND_CHECK_AT(kDataFile, instance->m_Sound->unlock(ptr1, ptr2, len1, len2));
    return true;
}

// The caller's array must hold count * numChannels floats.
bool SoundHandleAPI::GetData(float* data, uint32_t count, uint32_t offset) const
{
    SOUND_MAIN_THREAD_GUARD();
    const SoundHandle::Instance* instance = static_cast<const SoundHandle::Instance*>(this);
    if (instance->m_Sound == nullptr)
        return false;
    const int32_t clipID = instance->GetClipInstanceID();
    if (instance->m_Mode & FMOD_CREATESTREAM)
    {
        LUDEX_LOG_ERROR_OBJECT(clipID,
            "Cannot get data from streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read callback was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load type to DecompressOnLoad on the AudioClip will allow modification of the data.");
        return false;
    }
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int32_t numChannels = 0;
    int32_t bitsPerSample = 0;
    SOUND_CHECK_AT(kDataFile, instance->m_Sound->getFormat(NULL, &format, &numChannels, &bitsPerSample));
    if (!IsSupportedFormat(format) || bitsPerSample < 8)
    {
        LUDEX_LOG_ERROR_OBJECT(clipID,
            "Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this.");
        return false;
    }
    uint32_t clipSampleCount = 0;
    SOUND_CHECK_AT(kDataFile, instance->m_Sound->getLength(&clipSampleCount, FMOD_TIMEUNIT_PCM));
    if (clipSampleCount < count)
    {
        LUDEX_LOG_WARNING_OBJECT(clipID, "Data longer than the AudioClip: %s. %i sample(s) copied", ClipName(instance),
            int(clipSampleCount));
        // Array entries past the clip's length are not written and keep their old values.
        count = clipSampleCount;
    }
    uint32_t totalLengthBytes = 0;
    SOUND_CHECK_AT(kDataFile, instance->m_Sound->getLength(&totalLengthBytes, FMOD_TIMEUNIT_PCMBYTES));
    const uint32_t bytesPerSample = uint32_t(bitsPerSample / 8);
    // An offset past 4 GiB is out of every sound's range: the kit refuses the lock.
    const uint64_t wideOffset = uint64_t(offset) * uint32_t(numChannels) * bytesPerSample;
    const uint32_t offsetBytes = wideOffset > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(wideOffset);
    const uint32_t lengthBytes = count * uint32_t(numChannels) * bytesPerSample;
    void* ptr1 = nullptr;
    void* ptr2 = nullptr;
    uint32_t len1 = 0;
    uint32_t len2 = 0;
    FMOD_RESULT result = FMOD_OK;
    if (SOUND_CHECK_TEXT(kDataFile,
            result = instance->m_Sound->lock(offsetBytes, lengthBytes, &ptr1, &ptr2, &len1, &len2),
            "result = instance->m_Sound->lock(offsetBytes, lengthBytes, &ptr1, &ptr2, &len1, &len2)") != FMOD_OK)
        return false;
    if (ptr2)
    {
        // If the two parts exceed the bytes asked for, nothing is converted, which keeps the
        // writes inside the caller's array. The sound is locked either way, so control still runs
        // on to the unlock.
        if (lengthBytes < len1 + len2)
            LUDEX_LOG_WARNING_OBJECT(clipID, "Array can not hold the number of samples (%d)",
                int(len1 + len2 - lengthBytes));
        else
        {
            ConvertToFloat(format, ptr1, len1, data);
            // The second part continues where the first stopped: 200 bytes of 16-bit data fill 100
            // floats, so this one starts at data + 100.
            ConvertToFloat(format, ptr2, len2, data + len1 / bytesPerSample);
        }
    }
    else
        ConvertToFloat(format, ptr1, len1, data);
    SOUND_CHECK_AT(kDataFile, instance->m_Sound->unlock(ptr1, ptr2, len1, len2));
    return true;
}

uint32_t SoundHandleAPI::GetLengthPCM() const
{
    SOUND_MAIN_THREAD_GUARD();
    const SoundHandle::Instance* instance = static_cast<const SoundHandle::Instance*>(this);
    uint32_t length = 0;
    // m_Sound can still be null while loading, so the state is tested before it is used. The
    // result is in frames and does not grow with the channel count.
    if (instance->GetState() == SoundHandle::kLoaded)
        SOUND_CHECK_AT(kDataFile, instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_PCM));
    return length;
}

float SoundHandleAPI::GetLengthMS() const
{
    SOUND_MAIN_THREAD_GUARD();
    const SoundHandle::Instance* instance = static_cast<const SoundHandle::Instance*>(this);
    uint32_t length = 0;
    if (instance->GetState() == SoundHandle::kLoaded)
        SOUND_CHECK_AT(kDataFile, instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS));
    // Whole milliseconds, which a float holds exactly up to 16777216, or about 4.6 hours.
    return float(length);
}

int SoundHandleAPI::GetNumChannels() const
{
    SOUND_MAIN_THREAD_GUARD();
    const SoundHandle::Instance* instance = static_cast<const SoundHandle::Instance*>(this);
    int32_t channels = 0;
    if (instance->GetState() == SoundHandle::kLoaded)
        SOUND_CHECK_AT(kDataFile, instance->m_Sound->getFormat(NULL, NULL, &channels, NULL));
    return channels;
}
