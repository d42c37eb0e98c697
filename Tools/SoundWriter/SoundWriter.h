// Sounds written by code: RIFF WAV files of 16-bit PCM, Ogg Vorbis files, and the game's clips
// synthesised from tones, noise and decays. A side resource file holds several WAVs one after another; clips name
// their range of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A WAV file of 16-bit PCM around interleaved samples in [-1, 1] (clamped).
std::vector<uint8_t> WriteWav16(const std::vector<float>& samples, int channels, int frequency);

// An Ogg Vorbis file of interleaved samples in [-1, 1], encoded at a quality from -0.1 to 1 (the
// same samples always give the same bytes).
std::vector<uint8_t> WriteOggVorbis(const std::vector<float>& samples, int channels, int frequency,
    float quality = 0.6f);

struct SynthSound
{
    std::string name;
    int channels;
    int frequency;
    std::vector<float> samples;  // interleaved
};

// The game's sounds: a thud for impacts, a rising two-tone chime for coins, a short whoosh for
// launches, and a four-second music loop last. Mono, 22,050 Hz, deterministic.
std::vector<SynthSound> MakeGameSounds();

// Appends sounds as WAV files to a resource image; each entry gets the offset and size of its bytes.
struct SoundResourceEntry
{
    uint64_t offset;
    uint64_t size;
};
std::vector<SoundResourceEntry> AppendSoundResources(const std::vector<SynthSound>& sounds, std::string& image);
