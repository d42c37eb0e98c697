/*
 * Checks the chunk layout of a RIFF WAV, decodes its samples through libsndfile and converts
 * stored samples to float. DecodeWav runs CheckWavLayout first, so libsndfile only sees files
 * whose chunks fit and whose format the kit plays. The library reads the bytes through callbacks
 * over a small cursor struct instead of a file. Integer samples are stored at their own width,
 * little-endian and signed, the layout WavSamplesToFloat expects back.
 */
#include "Platform/SoundKit/WavFile.h"

#include <cstring>
#include <sndfile.h>

namespace
{
    uint32_t ReadLE32(const uint8_t* p)
    {
        // The top byte is widened to unsigned before its shift, as a value of 0x80 or more would
        // reach the sign bit of an int. The bytes 44 AC 00 00 read as 44100.
        return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
    }
    uint16_t ReadLE16(const uint8_t* p)
    {
        return uint16_t(p[0] | (p[1] << 8));
    }

    constexpr uint16_t kWavFormatPCM = 1;
    constexpr uint16_t kWavFormatFloat = 3;
    constexpr uint16_t kWavFormatExtensible = 0xFFFE;

    // A cursor over borrowed bytes; seeking and reading keep pos between 0 and size.
    struct MemoryReader
    {
        const uint8_t* data;
        sf_count_t size;
        sf_count_t pos;
    };

    sf_count_t MemGetLength(void* user)
    {
        return static_cast<MemoryReader*>(user)->size;
    }
    sf_count_t MemSeek(sf_count_t offset, int whence, void* user)
    {
        MemoryReader* r = static_cast<MemoryReader*>(user);
        // Any whence other than SEEK_SET and SEEK_CUR counts from the end.
        sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r->pos : r->size;
        sf_count_t target = base + offset;
        // A target outside the data fails and leaves the position as it was; the end itself is
        // allowed.
        if (target < 0 || target > r->size)
            return -1;
        r->pos = target;
        return r->pos;
    }
    sf_count_t MemRead(void* dst, sf_count_t count, void* user)
    {
        MemoryReader* r = static_cast<MemoryReader*>(user);
        // Shortens a read at the end: with 100 bytes, the position at 90 and 20 asked for, it
        // gives 10.
        sf_count_t n = count < r->size - r->pos ? count : r->size - r->pos;
        if (n <= 0)
            return 0;
        memcpy(dst, r->data + r->pos, static_cast<size_t>(n));
        r->pos += n;
        return n;
    }
    // Fills the write slot of the callback table; the file is opened for reading only.
    sf_count_t MemWrite(const void*, sf_count_t, void*)
    {
        return 0;
    }
    sf_count_t MemTell(void* user)
    {
        return static_cast<MemoryReader*>(user)->pos;
    }
}

// Walks the chunks from offset 12 and stops once a format chunk and then a data chunk have been
// found, so chunks after those are not looked at.
FMOD_RESULT CheckWavLayout(const uint8_t* data, size_t size)
{
    if (data == nullptr || size == 0)
        return FMOD_ERR_FILE_BAD;
    // Too short for the full header: four foreign bytes mean another format, while "RIFF" or fewer
    // than four bytes count as a cut file.
    if (size < 12)
        return size >= 4 && memcmp(data, "RIFF", 4) != 0 ? FMOD_ERR_FORMAT : FMOD_ERR_FILE_BAD;
    if (memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "WAVE", 4) != 0)
        return FMOD_ERR_FORMAT;
    // Added in 64 bits so that a declared size near 4 GiB cannot wrap to a small one. Bytes beyond
    // the declared size are accepted.
    if (uint64_t(ReadLE32(data + 4)) + 8 > size)
        return FMOD_ERR_FILE_BAD;

    bool haveFormat = false;
    bool haveData = false;
    uint64_t pos = 12;
    while (pos + 8 <= size && !(haveFormat && haveData))
    {
        const uint8_t* chunk = data + pos;
        const uint64_t chunkSize = ReadLE32(chunk + 4);
        if (pos + 8 + chunkSize > size)
            return FMOD_ERR_FILE_BAD;
        if (memcmp(chunk, "fmt ", 4) == 0)
        {
            // The fields read below end at byte 24 of the chunk, 16 past its 8-byte header.
            if (chunkSize < 16)
                return FMOD_ERR_FORMAT;
            const uint16_t tag = ReadLE16(chunk + 8);
            const uint16_t channels = ReadLE16(chunk + 10);
            const uint32_t rate = ReadLE32(chunk + 12);
            const uint16_t bits = ReadLE16(chunk + 22);
            const bool tagOk = tag == kWavFormatPCM || tag == kWavFormatFloat || tag == kWavFormatExtensible;
            const bool bitsOk = bits == 8 || bits == 16 || bits == 24 || bits == 32 ||
                (bits == 64 && tag != kWavFormatPCM);
            if (!tagOk || !bitsOk || channels == 0 || channels > 8 || rate == 0 || rate > 384000)
                return FMOD_ERR_FORMAT;
            haveFormat = true;
        }
        else if (memcmp(chunk, "data", 4) == 0)
        {
            // The samples mean nothing without a format, so a data chunk that comes first is
            // refused.
            if (!haveFormat)
                return FMOD_ERR_FORMAT;
            haveData = true;
        }
        // Chunks start at even offsets: a 5-byte chunk advances by 8 + 5 + 1 = 14, the pad byte
        // not being part of its size.
        pos += 8 + chunkSize + (chunkSize & 1);
    }
    if (!haveFormat || !haveData)
        return FMOD_ERR_FILE_BAD;
    return FMOD_OK;
}

// Divides each integer by the magnitude of its most negative value, so in PCM16 -32768 becomes
// -1.0 and 16384 becomes 0.5. The count is of single values, not frames.
void WavSamplesToFloat(FMOD_SOUND_FORMAT format, const uint8_t* src, size_t count, float* dst)
{
    if (count == 0)
        return;  // an empty clip has no sample buffers at all
    switch (format)
    {
        case FMOD_SOUND_FORMAT_PCM8:
            // Bytes are taken as signed, which is how DecodeWav stores them, though WAV files hold
            // 8-bit samples unsigned.
            for (size_t i = 0; i < count; ++i)
                dst[i] = static_cast<int8_t>(src[i]) * (1.0f / 128.0f);
            break;
        case FMOD_SOUND_FORMAT_PCM16:
            for (size_t i = 0; i < count; ++i)
            {
                int16_t v;
                // Copied out because the source bytes need not be aligned for a 16-bit read.
                memcpy(&v, src + i * 2, 2);
                dst[i] = v * (1.0f / 32768.0f);
            }
            break;
        case FMOD_SOUND_FORMAT_PCM24:
            for (size_t i = 0; i < count; ++i)
            {
                const uint8_t* p = src + i * 3;
                // Builds the value in the top three bytes, then shifts down so that the sign fills
                // the top: FF FF FF becomes 0xFFFFFF00 and then -1.
                int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
                dst[i] = v * (1.0f / 8388608.0f);
            }
            break;
        case FMOD_SOUND_FORMAT_PCM32:
            for (size_t i = 0; i < count; ++i)
            {
                int32_t v;
                memcpy(&v, src + i * 4, 4);
                // Multiplied as double, since a float cannot hold all 32 bits, and rounded once at
                // the end.
                dst[i] = static_cast<float>(v * (1.0 / 2147483648.0));
            }
            break;
        case FMOD_SOUND_FORMAT_PCMFLOAT: memcpy(dst, src, count * sizeof(float)); break;
        // A format without a conversion gives silence, so the output is still filled.
        default: memset(dst, 0, count * sizeof(float)); break;
    }
}

FMOD_RESULT DecodeWav(const uint8_t* data, size_t size, WavClip& clip)
{
    FMOD_RESULT result = CheckWavLayout(data, size);
    if (result != FMOD_OK)
        return result;

    MemoryReader reader{data, static_cast<sf_count_t>(size), 0};
    // The callbacks work on the local reader, so the file has to be closed before this function
    // returns.
    SF_VIRTUAL_IO io{&MemGetLength, &MemSeek, &MemRead, &MemWrite, &MemTell};
    SF_INFO info;
    // libsndfile wants the format field zero when it opens a file for reading.
    memset(&info, 0, sizeof(info));
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &reader);
    if (file == nullptr)
        return FMOD_ERR_FORMAT;

    // From here on failures are kept in result, so that every path reaches sf_close.
    result = FMOD_OK;
    int32_t bits = 0;
    switch (info.format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_S8:
            clip.format = FMOD_SOUND_FORMAT_PCM8;
            bits = 8;
            break;
        case SF_FORMAT_PCM_16:
            clip.format = FMOD_SOUND_FORMAT_PCM16;
            bits = 16;
            break;
        case SF_FORMAT_PCM_24:
            clip.format = FMOD_SOUND_FORMAT_PCM24;
            bits = 24;
            break;
        case SF_FORMAT_PCM_32:
            clip.format = FMOD_SOUND_FORMAT_PCM32;
            bits = 32;
            break;
        // Doubles are stored as 32-bit floats too; sf_read_float narrows them while reading.
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
            clip.format = FMOD_SOUND_FORMAT_PCMFLOAT;
            bits = 32;
            break;
        default: result = FMOD_ERR_FORMAT; break;
    }
    // The size limit also keeps the frame count within 32 bits: 256 MiB of 8-bit mono is 268435456
    // frames.
    const uint64_t values = uint64_t(info.frames) * uint64_t(info.channels);
    if (result == FMOD_OK && (info.frames < 0 || info.channels <= 0 || values * (bits / 8) > kWavMaxSampleBytes))
        result = FMOD_ERR_FILE_BAD;
    if (result == FMOD_OK)
    {
        clip.channels = info.channels;
        clip.bits = bits;
        clip.frequency = info.samplerate;
        clip.frames = static_cast<uint32_t>(info.frames);
        clip.samples.resize_initialized(values * (bits / 8));
        dynamic_array<int32_t> ints(kMemFMODOther);
        sf_count_t got = 0;
        if (clip.format == FMOD_SOUND_FORMAT_PCMFLOAT)
            got = sf_read_float(file, reinterpret_cast<float*>(clip.samples.data()), sf_count_t(values));
        else
        {
            ints.resize_initialized(values);
            // The library scales every integer width up to the full 32 bits, so the sample sits in
            // the top bytes. A 16-bit 0x1234 arrives as 0x12340000 and is written as 34 12.
            got = sf_read_int(file, ints.data(), sf_count_t(values));
            uint8_t* out = clip.samples.data();
            for (uint64_t i = 0; i < values; ++i)
            {
                const uint32_t v = static_cast<uint32_t>(ints[i]);
                switch (bits)
                {
                    case 8: out[i] = uint8_t(v >> 24); break;
                    case 16:
                        out[i * 2] = uint8_t(v >> 16);
                        out[i * 2 + 1] = uint8_t(v >> 24);
                        break;
                    case 24:
                        out[i * 3] = uint8_t(v >> 8);
                        out[i * 3 + 1] = uint8_t(v >> 16);
                        out[i * 3 + 2] = uint8_t(v >> 24);
                        break;
                    default: memcpy(out + i * 4, &v, 4); break;
                }
            }
        }
        // A short read fails the decode although the clip is already filled in, so its contents
        // count only with FMOD_OK.
        if (got != sf_count_t(values))
            result = FMOD_ERR_FILE_BAD;
    }
    sf_close(file);
    return result;
}
