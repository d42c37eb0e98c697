// MPEG audio clips, written by the sound writer at test time: decoded whole in every load mode,
// refused when damaged or of another type, and streamed through file callbacks while their bytes arrive.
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
    // Most tests share a pattern: the fixture encodes a second of stereo tone, the test opens the
    // bytes in memory or through file callbacks, and it pulls the mix itself in blocks of 1024
    // frames. The sample decoded whole is the reference. It is held against the tone with a
    // tolerance, while the other load modes and the starved stream must match its playback
    // exactly. The mutation test brings its own short clips and asks only for an accepted result
    // code and a playback that ends.
    constexpr int kMpegRate = 48000;
    constexpr uint32_t kMpegFrames = 48000;
    // 48000 frames hold 46 whole blocks and 896 frames over, so the clip needs 47 blocks. The 3
    // added make 49, which leaves room to see the channel end.
    constexpr int kMpegBlocks = int(kMpegFrames / 1024) + 3;

    // One second of stereo.
    std::vector<float> MpegTone()
    {
        return stream_test::StereoTone(kMpegFrames, kMpegRate);
    }

    // Every test gets its own system and freshly encoded clip, so nothing a test leaves playing
    // carries over to the next.
    class SoundKitMpegTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
            ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
            ASSERT_EQ(system->init(8, 0, nullptr), FMOD_OK);
            mpeg = WriteMpegLayer3(MpegTone(), 2, kMpegRate);
            // The tests cut the clip at fixed offsets such as 40 bytes, which an empty clip could
            // not bear. A fatal failure here keeps the test body from running.
            ASSERT_GT(mpeg.size(), 1000u);
        }
        void TearDown() override { system->release(); }

        // The type is only a suggestion: with FMOD_SOUND_TYPE_UNKNOWN the kit has to tell the
        // format from the bytes.
        FMOD_RESULT Open(const std::vector<uint8_t>& bytes, FMOD_MODE mode, int32_t type, FMOD::Sound** sound)
        {
            return stream_test::OpenInMemory(system, bytes, mode, type, sound);
        }

        FMOD::System* system = nullptr;
        std::vector<uint8_t> mpeg;
    };
}

TEST_F(SoundKitMpegTest, AClipDecodesToItsToneAndPlaysTheSameInEveryLoadMode)
{
    FMOD::Sound* sample = nullptr;
    ASSERT_EQ(Open(mpeg, FMOD_CREATESAMPLE, FMOD_SOUND_TYPE_UNKNOWN, &sample), FMOD_OK);
    uint32_t frames = 0;
    ASSERT_EQ(sample->getLength(&frames, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(frames, kMpegFrames) << "the encoder's delay and padding are left out";
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int32_t channels = 0;
    ASSERT_EQ(sample->getFormat(&type, &format, &channels, nullptr), FMOD_OK);
    EXPECT_EQ(type, FMOD_SOUND_TYPE_MPEG);
    EXPECT_EQ(format, FMOD_SOUND_FORMAT_PCMFLOAT);
    EXPECT_EQ(channels, 2);
    float frequency = 0.0f;
    sample->getDefaults(&frequency, nullptr, nullptr, nullptr);
    EXPECT_EQ(frequency, float(kMpegRate));

    // Decoded, the samples are the tone's, in place, within what the encoding loses.
    void* data = nullptr;
    uint32_t bytes = 0;
    // A decoded frame is two floats, 8 bytes, so the 48000 frames lock 384000 bytes.
    ASSERT_EQ(sample->lock(0, frames * 8, &data, nullptr, &bytes, nullptr), FMOD_OK);
    const std::vector<float> tone = MpegTone();
    const float* decoded = static_cast<const float*>(data);
    const size_t compared = std::min(tone.size(), size_t(frames) * 2);
    double error = 0.0, level = 0.0;
    for (size_t i = 0; i < compared; ++i)
    {
        error += (decoded[i] - tone[i]) * (decoded[i] - tone[i]);
        level += tone[i] * tone[i];
    }
    // Both sums are of squares, so 1e-2 allows an error 20 dB below the tone. Samples are compared
    // index by index, so a decode shifted in time counts as error too.
    EXPECT_LT(error, level * 1e-2);
    const std::vector<float> heard = stream_test::PlayToEnd(system, sample, 1024, kMpegBlocks);
    ASSERT_GT(heard.size(), size_t(frames));
    // The heard samples are one per frame and the decoded ones interleaved in pairs, so frame 1000
    // is at index 1000 in the first and at 2000, its left sample, in the second.
    EXPECT_EQ(heard[1000], decoded[2000]);

    // Kept compressed (a compressed sample, a stream read from memory), it plays the same but its
    // samples cannot be locked; MPEG audio suggested opens it too.
    for (FMOD_MODE mode : {FMOD_CREATECOMPRESSEDSAMPLE, FMOD_CREATESTREAM})
    {
        FMOD::Sound* kept = nullptr;
        ASSERT_EQ(Open(mpeg, mode, FMOD_SOUND_TYPE_MPEG, &kept), FMOD_OK) << mode;
        ASSERT_EQ(kept->getFormat(&type, &format, &channels, nullptr), FMOD_OK);
        EXPECT_EQ(type, FMOD_SOUND_TYPE_MPEG);
        EXPECT_EQ(format, FMOD_SOUND_FORMAT_MPEG) << mode;
        EXPECT_EQ(kept->lock(0, 64, &data, nullptr, &bytes, nullptr), FMOD_ERR_UNSUPPORTED) << mode;
        // Comparing the whole vectors also catches a mode that ends earlier or later than the
        // decoded sample.
        EXPECT_EQ(stream_test::PlayToEnd(system, kept, 1024, kMpegBlocks), heard) << mode;
        kept->release();
    }
    sample->release();
}

TEST_F(SoundKitMpegTest, DamagedFilesAndOtherTypesAreRefusedAndACutFileKeepsWhatItHolds)
{
    const std::vector<uint8_t> wav = wav_test::Wav(wav_test::Pcm16(std::vector<int16_t>(100, 1000)), 1, kMpegRate, 16);
    const std::vector<uint8_t> firstFrameCut(mpeg.begin(), mpeg.begin() + 40);
    const std::vector<uint8_t> tagOnly = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0};
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
        int32_t type;
        FMOD_RESULT expected;
    };
    // The two errors differ in cause: FMOD_ERR_FORMAT when the bytes are of another type than the
    // one suggested, FMOD_ERR_FILE_BAD when the type fits but no whole frame can be had.
    const Case cases[] = {
        {"WAV bytes with MPEG audio suggested", &wav, FMOD_SOUND_TYPE_MPEG, FMOD_ERR_FORMAT},
        {"MPEG audio bytes with WAV suggested", &mpeg, FMOD_SOUND_TYPE_WAV, FMOD_ERR_FORMAT},
        {"cut inside its first frame", &firstFrameCut, FMOD_SOUND_TYPE_UNKNOWN, FMOD_ERR_FILE_BAD},
        {"a tag and no frame", &tagOnly, FMOD_SOUND_TYPE_MPEG, FMOD_ERR_FILE_BAD},
    };
    for (const Case& c : cases)
    {
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(Open(*c.bytes, FMOD_CREATESAMPLE, c.type, &sound), c.expected) << c.name;
        EXPECT_EQ(sound, nullptr) << c.name;
    }

    // Cut inside the file, it plays the frames before the cut.
    const std::vector<uint8_t> cut(mpeg.begin(), mpeg.begin() + mpeg.size() / 2);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(Open(cut, FMOD_CREATESAMPLE, FMOD_SOUND_TYPE_UNKNOWN, &sound), FMOD_OK);
    uint32_t frames = 0;
    sound->getLength(&frames, FMOD_TIMEUNIT_PCM);
    // Half the bytes should hold roughly 24000 frames. The bounds of 12000 and 48000 are wide
    // because encoded frames need not all be the same size.
    EXPECT_GT(frames, kMpegFrames / 4);
    EXPECT_LT(frames, kMpegFrames);
    sound->release();
}

TEST_F(SoundKitMpegTest, AStreamPlaysItsFramesInOrderWhileItsBytesArrive)
{
    FMOD::Sound* sample = nullptr;
    ASSERT_EQ(Open(mpeg, FMOD_CREATESAMPLE, FMOD_SOUND_TYPE_UNKNOWN, &sample), FMOD_OK);
    const std::vector<float> whole = stream_test::PlayToEnd(system, sample, 1024, kMpegBlocks);
    sample->release();

    // Its first frame there: its length is unknown; each block plays the frames that have arrived, a
    // starved one goes on where it stopped, and it ends with the last frame.
    stream_test::MemoryFile file;
    file.bytes = &mpeg;
    // The loop below raises this count while the stream is open, so the file and the clip it
    // points to have to outlive the stream.
    file.arrived = 2000;
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(stream_test::OpenStream(system, file, &stream), FMOD_OK);
    uint32_t frames = 0;
    stream->getLength(&frames, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(frames, 0xFFFFFFFFu);
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    stream->getFormat(&type, &format, nullptr, nullptr);
    EXPECT_EQ(type, FMOD_SOUND_TYPE_MPEG);
    EXPECT_EQ(format, FMOD_SOUND_FORMAT_MPEG);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, stream, false, &channel), FMOD_OK);
    std::vector<float> stereo(1024 * 2);
    uint32_t played = 0;
    bool starved = false, playing = true;
    // The limit of 400 blocks keeps a stream that never ends from hanging the test; the check on
    // playing after the loop then fails.
    for (int block = 0; block < 400 && playing; ++block)
    {
        system->MixOutput(stereo.data(), 1024);
        uint32_t position = 0;
        // A channel that has ended has no position to read, so the end of the clip stands in for
        // it. The last block is then still checked before the loop stops.
        if (channel->isPlaying(&playing) != FMOD_OK || !playing ||
            channel->getPosition(&position, FMOD_TIMEUNIT_PCM) != FMOD_OK)
            position = kMpegFrames;
        // This is how many frames the block really played. If 47104 had been played and the
        // channel then ends, it is 896: frames 0 to 895 must match the reference and the other 128
        // must be silent.
        const uint32_t now = position - played;
        // A short block counts as starved only before the clip's end, since the last one is short
        // anyway.
        starved |= now < 1024 && position < kMpegFrames;
        for (uint32_t i = 0; i < 1024; ++i)
            ASSERT_EQ(stereo[size_t(i) * 2], i < now ? whole[played + i] : 0.0f) << "block " << block << " frame " << i;
        played = position;
        // More bytes come only after the block has been checked, 100 at a time, and the count
        // stops at the clip's size.
        file.arrived = std::min(uint32_t(mpeg.size()), file.arrived + 100);
        system->update();
    }
    EXPECT_TRUE(starved);
    EXPECT_FALSE(playing);
    EXPECT_EQ(played, kMpegFrames);
    stream->release();

    // A stream that is not MPEG audio past its first bytes is refused.
    std::vector<uint8_t> noFrame = {0xFF, 0xFB, 0x90, 0x00};
    noFrame.resize(3000, 0);
    stream_test::MemoryFile bad;
    bad.bytes = &noFrame;
    // All the bytes are there from the start, so the refusal comes from what they hold and not
    // from waiting for more.
    bad.arrived = uint32_t(noFrame.size());
    EXPECT_EQ(stream_test::OpenStream(system, bad, &stream), FMOD_ERR_FILE_BAD);
}

TEST_F(SoundKitMpegTest, MutatedFilesAreRefusedOrPlayToTheirEnd)
{
    // The fixed seed makes every run mutate alike. The generator carries on from one iteration to
    // the next, so repeating a failing iteration means running those before it.
    std::mt19937 random(2929);
    std::vector<float> tone(4800);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.5 * std::sin(double(i) * 0.05));
    // The same 4800 values make 4800 mono frames, 0.1 s, in the first clip and 2400 stereo frames,
    // about 0.11 s, in the second.
    const std::vector<std::vector<uint8_t>> seeds = {WriteMpegLayer3(tone, 1, 48000), WriteMpegLayer3(tone, 2, 22050)};
    for (int iteration = 0; iteration < 600; ++iteration)
    {
        std::vector<uint8_t> bytes = seeds[size_t(iteration) % seeds.size()];
        fuzz_support::Mutate(bytes, random);
        FMOD::Sound* sound = nullptr;
        // Whole, and as a stream through file callbacks.
        FMOD_RESULT result = Open(bytes, FMOD_CREATESAMPLE, FMOD_SOUND_TYPE_UNKNOWN, &sound);
        ASSERT_TRUE(result == FMOD_OK || result == FMOD_ERR_FILE_BAD || result == FMOD_ERR_FORMAT) << iteration;
        if (sound)
            sound->release();
        stream_test::MemoryFile file{&bytes, uint32_t(bytes.size())};
        result = stream_test::OpenStream(system, file, &sound);
        ASSERT_TRUE(result == FMOD_OK || result == FMOD_ERR_FILE_BAD || result == FMOD_ERR_FORMAT) << iteration;
        if (sound == nullptr)
            continue;
        // Over once its data has played.
        const std::vector<float> heard = stream_test::PlayToEnd(system, sound, 1024, 64);
        // Reaching 64 blocks, 65536 frames, would mean the channel was still playing when the
        // limit cut it off.
        EXPECT_LT(heard.size(), size_t(64 * 1024)) << iteration;
        sound->release();
    }
}
