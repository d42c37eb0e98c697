// RIFF WAV clips: a structural check of the chunk layout and a decoder over libsndfile.
#pragma once

#include <cstddef>
#include <cstdint>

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
