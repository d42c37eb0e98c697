// Tracker module clips, written by the sound writer at test time: rendered whole in every load mode,
// detected by content, refused when damaged or of another type.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Tests/StreamTestSupport.h"
#include "Platform/SoundKit/Tests/WavTestData.h"
#include "Testing/FuzzSupport.h"
#include "Tools/SoundWriter/SoundWriter.h"

namespace
{
    // Each test gets its own FMOD system and a generated module, then opens that module from
    // memory or through file callbacks and checks the result codes, format and sound. The rendered
    // sample sets the reference: its pitch, length and loudness are checked, then the compressed
    // sample and both streams must match its playback exactly. Other tests feed in wrong types,
    // cut data and mutated bytes, which must be refused or, for mutations, may play to an end.
    // Playback is pulled block by block through the stream_test helpers.
    constexpr int kRows = 16;           // 0.06 s a row
    constexpr double kSeconds = 0.96;   // kRows rows
    constexpr double kToneHz = 258.97;  // period 428: 7,093,789.2 / 856 / 32

    class SoundKitTrackerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
            // Chosen before init, so no audio device is needed; PlayToEnd pulls the mix itself
            // with MixOutput.
            ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
            ASSERT_EQ(system->init(8, 0, nullptr), FMOD_OK);
            mod = WriteModTone(428, kRows);
        }
        void TearDown() override { system->release(); }

        // The helper clears *sound before opening and adds FMOD_LOOP_OFF, so a played module stops
        // by itself instead of repeating.
        FMOD_RESULT Open(const std::vector<uint8_t>& bytes, FMOD_MODE mode, int32_t type, FMOD::Sound** sound)
        {
            return stream_test::OpenInMemory(system, bytes, mode, type, sound);
        }

        FMOD::System* system = nullptr;
        std::vector<uint8_t> mod;
    };

    // Upward zero crossings per second of the left side of stereo frames.
    double PitchOf(const float* stereo, uint32_t frames, int rate)
    {
        uint32_t crossings = 0, first = 0, last = 0;
        // Starts at 1 because each step looks back one frame. Silence adds no crossings, since the
        // earlier value must be below zero.
        for (uint32_t i = 1; i < frames; ++i)
            if (stereo[size_t(i - 1) * 2] < 0.0f && stereo[size_t(i) * 2] >= 0.0f)
            {
                if (crossings++ == 0)
                    first = i;
                last = i;
            }
        // N crossings span N - 1 periods: crossings at frames 100, 285 and 470 at 48000 Hz give 2
        // * 48000 / 370, about 259.5 Hz. Fewer than two give 0, which also avoids dividing by
        // zero.
        return crossings > 1 ? double(crossings - 1) * rate / double(last - first) : 0.0;
    }
}

TEST_F(SoundKitTrackerTest, AModuleRendersItsToneAndPlaysTheSameInEveryLoadMode)
{
    FMOD::Sound* sample = nullptr;
    ASSERT_EQ(Open(mod, FMOD_CREATESAMPLE, FMOD_SOUND_TYPE_UNKNOWN, &sample), FMOD_OK);
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int32_t channels = 0;
    ASSERT_EQ(sample->getFormat(&type, &format, &channels, nullptr), FMOD_OK);
    EXPECT_EQ(type, FMOD_SOUND_TYPE_MOD);
    EXPECT_EQ(format, FMOD_SOUND_FORMAT_PCMFLOAT);
    EXPECT_EQ(channels, 2);
    float frequency = 0.0f;
    sample->getDefaults(&frequency, nullptr, nullptr, nullptr);
    uint32_t frames = 0;
    ASSERT_EQ(sample->getLength(&frames, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_NEAR(frames / double(frequency), kSeconds, 0.15);

    void* data = nullptr;
    uint32_t bytes = 0;
    // The lock length is in bytes: two channels of 4-byte floats make 8 per frame.
    ASSERT_EQ(sample->lock(0, frames * 8, &data, nullptr, &bytes, nullptr), FMOD_OK);
    const float* rendered = static_cast<const float*>(data);
    EXPECT_NEAR(PitchOf(rendered, frames, int(frequency)), kToneHz, kToneHz * 0.03);
    float peak = 0.0f;
    for (uint32_t i = 0; i < frames; ++i)
        peak = std::max(peak, std::abs(rendered[size_t(i) * 2]));
    // PitchOf ignores level, so a nearly silent render could pass the pitch check alone.
    EXPECT_GT(peak, 0.05f) << "the tone is heard on channel 1's side";
    // One block count, taken from the sample, serves every mode, so the heard vectors can be
    // compared whole.
    const int blocks = int(stream_test::BlocksToEnd(sample, 1024));
    const std::vector<float> heard = stream_test::PlayToEnd(system, sample, 1024, blocks);
    // Converts the clip's frames to 48 kHz output frames. An empty result, from a sound that would
    // not play, stops here instead of matching other empty results below.
    ASSERT_GT(heard.size(), size_t(frames) * 48000 / size_t(frequency));
    sample->release();

    // A compressed sample and a stream from memory (MOD suggested), and a stream through file
    // callbacks (detected): the same song.
    for (FMOD_MODE mode : {FMOD_CREATECOMPRESSEDSAMPLE, FMOD_CREATESTREAM})
    {
        FMOD::Sound* kept = nullptr;
        ASSERT_EQ(Open(mod, mode, FMOD_SOUND_TYPE_MOD, &kept), FMOD_OK) << mode;
        // Compares the length and each float exactly, with no tolerance.
        EXPECT_EQ(stream_test::PlayToEnd(system, kept, 1024, blocks), heard) << mode;
        kept->release();
    }
    // Every byte counts as arrived, so Read never answers FMOD_ERR_NOTREADY here.
    stream_test::MemoryFile file{&mod, uint32_t(mod.size())};
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(stream_test::OpenStream(system, file, &stream), FMOD_OK);
    ASSERT_EQ(stream->getFormat(&type, nullptr, nullptr, nullptr), FMOD_OK);
    EXPECT_EQ(type, FMOD_SOUND_TYPE_MOD);
    EXPECT_EQ(stream_test::PlayToEnd(system, stream, 1024, blocks), heard);
    stream->release();
}

TEST_F(SoundKitTrackerTest, DamagedModulesAndOtherTypesAreRefused)
{
    const std::vector<uint8_t> wav = wav_test::Wav(wav_test::Pcm16(std::vector<int16_t>(100, 1000)), 1, 44100, 16);
    // A MOD signature sits at offset 1080, so the first 1000 bytes end before it.
    const std::vector<uint8_t> beforeSignature(mod.begin(), mod.begin() + 1000);
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
        int32_t type;
        FMOD_RESULT expected;
    };
    // A suggested type is binding: valid module bytes are still refused under another type.
    const Case cases[] = {
        {"WAV bytes with MOD suggested", &wav, FMOD_SOUND_TYPE_MOD, FMOD_ERR_FORMAT},
        {"MOD bytes with WAV suggested", &mod, FMOD_SOUND_TYPE_WAV, FMOD_ERR_FORMAT},
        {"MOD bytes with XM suggested", &mod, FMOD_SOUND_TYPE_XM, FMOD_ERR_FORMAT},
        {"MOD bytes with IT suggested", &mod, FMOD_SOUND_TYPE_IT, FMOD_ERR_FORMAT},
        {"MOD bytes with S3M suggested", &mod, FMOD_SOUND_TYPE_S3M, FMOD_ERR_FORMAT},
        {"cut before its signature", &beforeSignature, FMOD_SOUND_TYPE_MOD, FMOD_ERR_FORMAT},
    };
    for (const Case& c : cases)
    {
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(Open(*c.bytes, FMOD_CREATESAMPLE, c.type, &sound), c.expected) << c.name;
        EXPECT_EQ(sound, nullptr) << c.name;
    }
    // Through file callbacks with no type suggested, bytes that are no module are not taken for one.
    std::vector<uint8_t> noise(2000, 0x55);
    stream_test::MemoryFile file{&noise, uint32_t(noise.size())};
    FMOD::Sound* stream = nullptr;
    EXPECT_EQ(stream_test::OpenStream(system, file, &stream), FMOD_ERR_FORMAT);
    EXPECT_EQ(stream, nullptr);
}

TEST_F(SoundKitTrackerTest, MutatedModulesAreRefusedOrPlayToTheirEnd)
{
    // The fixed seed repeats the same mutations on each run. Iterations share the generator, so
    // reproducing a late one means running those before it.
    std::mt19937 random(4242);
    // Even iterations mutate the fixture's module, odd ones a shorter module with half the period.
    const std::vector<std::vector<uint8_t>> seeds = {mod, WriteModTone(214, 4)};
    for (int iteration = 0; iteration < 400; ++iteration)
    {
        std::vector<uint8_t> bytes = seeds[size_t(iteration) % seeds.size()];
        fuzz_support::Mutate(bytes, random);
        FMOD::Sound* sound = nullptr;
        FMOD_RESULT result = Open(bytes, FMOD_CREATESAMPLE, FMOD_SOUND_TYPE_UNKNOWN, &sound);
        // A mutation may leave the module playable, so success counts as well as the two refusals.
        ASSERT_TRUE(result == FMOD_OK || result == FMOD_ERR_FILE_BAD || result == FMOD_ERR_FORMAT) << iteration;
        if (sound)
            sound->release();
        stream_test::MemoryFile file{&bytes, uint32_t(bytes.size())};
        result = stream_test::OpenStream(system, file, &sound);
        ASSERT_TRUE(result == FMOD_OK || result == FMOD_ERR_FILE_BAD || result == FMOD_ERR_FORMAT) << iteration;
        if (sound == nullptr)
            continue;
        const double blocks = stream_test::BlocksToEnd(sound, 1024);
        // The four extra blocks let a sound that never ends overrun the limit below. For 0.24 s,
        // blocks is 11.25 + 2 = 13.25: up to 17 blocks are played, but only 14 are allowed.
        const std::vector<float> heard = stream_test::PlayToEnd(system, sound, 1024, int(blocks) + 4);
        EXPECT_LE(heard.size(), size_t(blocks + 1) * 1024) << iteration;
        sound->release();
    }
}
