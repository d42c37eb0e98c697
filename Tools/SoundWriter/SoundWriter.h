// Sounds written by code: RIFF WAV files of 16-bit PCM, Ogg Vorbis and MPEG Layer III files, a small tracker module,
// and the game's clips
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

// An MPEG-1/2 Layer III file of interleaved samples in [-1, 1] (mono or stereo; 8,000 to 48,000 Hz),
// encoded by libsndfile. Empty when the encoder refuses the format.
std::vector<uint8_t> WriteMpegLayer3(const std::vector<float>& samples, int channels, int frequency);

// A 4-channel, 31-sample MOD module ("M.K."): one pattern whose first row plays sample 1 (a looped
// 32-byte sine cycle at full volume) on channel 1 at an Amiga period, at speed 3 and tempo 125
// (0.06 s a row), breaking to the song's end after `rows` rows (1 to 64). The tone's pitch is
// 7,093,789.2 / (2 * period) / 32 Hz: 259 Hz at period 428.
std::vector<uint8_t> WriteModTone(int period, int rows);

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
