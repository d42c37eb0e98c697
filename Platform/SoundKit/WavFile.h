// RIFF WAV clips: a structural check of the chunk layout and a decoder over libsndfile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Utilities/dynamic_array.h"

struct WavClip
{
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int32_t channels = 0;
    int32_t bits = 0;
    int32_t frequency = 0;
    uint32_t frames = 0;
    dynamic_array<uint8_t> samples{kMemFMODSample};  // interleaved, in the clip's own format
};

// Largest clip accepted: 256 MiB of samples.
constexpr uint64_t kWavMaxSampleBytes = 256ull << 20;

// Walks the chunks: FMOD_ERR_FORMAT when the bytes are not RIFF WAVE or the format is not one the kit
// plays; FMOD_ERR_FILE_BAD when they are empty, cut short, or a chunk runs past the end.
FMOD_RESULT CheckWavLayout(const uint8_t* data, size_t size);
// CheckWavLayout, then decodes the samples.
FMOD_RESULT DecodeWav(const uint8_t* data, size_t size, WavClip& clip);
// Converts count interleaved samples of a format to floats in [-1, 1).
void WavSamplesToFloat(FMOD_SOUND_FORMAT format, const uint8_t* src, size_t count, float* dst);

// Decodes every frame a decoder of a compressed clip (Ogg Vorbis, MPEG audio) has been fed into the
// clip as 32-bit float samples: FMOD_ERR_FILE_BAD when they pass the kit's limit.
template<class Decoder>
FMOD_RESULT DecodeAllFrames(Decoder& decoder, WavClip& clip)
{
    constexpr uint32_t kPieceFrames = 4096;
    const uint32_t channels = uint32_t(decoder.Channels());
    const uint64_t maxValues = kWavMaxSampleBytes / sizeof(float);
    dynamic_array<float> values(kMemFMODSample);
    uint64_t frames = 0;
    for (;;)
    {
        if ((frames + kPieceFrames) * channels > maxValues)
            return FMOD_ERR_FILE_BAD;
        values.resize_uninitialized(size_t(frames + kPieceFrames) * channels);
        const uint32_t got = decoder.Decode(values.data() + size_t(frames) * channels, kPieceFrames);
        frames += got;
        if (got < kPieceFrames)
            break;
    }
    clip.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    clip.channels = int32_t(channels);
    clip.bits = 32;
    clip.frequency = decoder.Rate();
    clip.frames = uint32_t(frames);
    clip.samples.resize_initialized(size_t(frames) * channels * sizeof(float));
    if (frames > 0)
        memcpy(clip.samples.data(), values.data(), size_t(frames) * channels * sizeof(float));
    return FMOD_OK;
}
