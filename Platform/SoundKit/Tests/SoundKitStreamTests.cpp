// Streams read while they play: files through their own callbacks (damaged ones refused or ended
// early), and endless user streams whose reader runs dry now and then.
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Tests/StreamTestSupport.h"
#include "Platform/SoundKit/Tests/WavTestData.h"
#include "Platform/SoundKit/WavFile.h"
#include "Testing/FuzzSupport.h"

namespace
{
    // Each test gets its own system with eight channels and no output device, so frames exist only
    // when a test asks the mixer for them.
    class SoundKitStreamTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
            ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
            ASSERT_EQ(system->init(8, 0, nullptr), FMOD_OK);
        }
        void TearDown() override { system->release(); }
        FMOD::System* system = nullptr;
    };

    // Below 30,000 frames no value repeats, so a dropped, doubled or misplaced frame shows as a
    // mismatch. The modulo keeps longer ramps inside the 16-bit range.
    std::vector<uint8_t> Pcm16Ramp(size_t frames)
    {
        std::vector<int16_t> values(frames);
        for (size_t i = 0; i < frames; ++i)
            values[i] = int16_t(i % 30000);
        return wav_test::Pcm16(values);
    }

    // An endless stream's reader: consecutive values while `budget` frames are left, then "not ready".
    struct Counter
    {
        // Holds the last value handed out, not the coming one: the reader adds one before it
        // writes, so the first frame after a reset is 1.
        int16_t next = 0;
        uint32_t budget = 0;
    } s_Counter;

    FMOD_RESULT ReadCounter(FMOD_SOUND*, void* data, uint32_t bytes)
    {
        const uint32_t frames = bytes / 2;
        // A request is served whole or not at all. With 300 frames left, a request for 400 takes
        // nothing and leaves both budget and value as they were, so the next successful read
        // continues without a gap.
        if (frames > s_Counter.budget)
            return FMOD_ERR_NOTREADY;
        s_Counter.budget -= frames;
        int16_t* out = static_cast<int16_t*>(data);
        for (uint32_t i = 0; i < frames; ++i)
            out[i] = s_Counter.next = int16_t((s_Counter.next + 1) % 30000);
        return FMOD_OK;
    }
}

// Each case gives the result of opening the file and the number of frames it must play. Files that
// open are compared sample by sample with a full decode of the same audio.
TEST_F(SoundKitStreamTest, DamagedStreamsAreRefusedOrEndWithWhatTheyHold)
{
    std::vector<uint8_t> whole = wav_test::Wav(Pcm16Ramp(4000), 1, 48000, 16);
    // Keeps the 44 bytes before the samples and 1,500 two-byte frames. The header still announces
    // 4,000, so the end is met only while playing.
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + 44 + 1500 * 2);
    std::vector<uint8_t> notWav = whole;
    notWav[3] = 'X';
    std::vector<uint8_t> extensible = wav_test::Wav(Pcm16Ramp(16), 1, 48000, 16, 0xFFFE);
    std::vector<uint8_t> eightBit = wav_test::Wav({0x80, 0x90, 0x70, 0xFF, 0x00}, 1, 48000, 8);
    const struct
    {
        const char* what;
        const std::vector<uint8_t>* bytes;
        FMOD_RESULT opened;
        size_t frames;  // heard before the end
    } cases[] = {
        {"whole", &whole, FMOD_OK, 4000},
        {"cut short", &cut, FMOD_OK, 1500},
        {"not RIFF", &notWav, FMOD_ERR_FORMAT, 0},
        {"extensible format", &extensible, FMOD_ERR_FORMAT, 0},
        {"8-bit", &eightBit, FMOD_OK, 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        stream_test::MemoryFile file{c.bytes, uint32_t(c.bytes->size())};
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(stream_test::OpenStream(system, file, &sound), c.opened);
        // A refused open leaves the pointer null, so there is nothing to play or release.
        if (sound == nullptr)
            continue;
        // The limit is 16 blocks, or 16,384 frames. The longest case needs four blocks for its
        // 4,000 frames, so reaching the limit means the end was missed.
        const std::vector<float> heard = stream_test::PlayToEnd(system, sound, 1024, 16);
        EXPECT_LT(heard.size(), 16u * 1024u) << "the stream never ended";
        // The same samples as the file decoded whole, at the mono voice's centred gain.
        WavClip clip;
        // The decoder refuses a clip shorter than its header says, so the cut file is compared
        // with an intact one made of its first 1,500 frames.
        const std::vector<uint8_t> full = c.bytes == &cut ? wav_test::Wav(Pcm16Ramp(1500), 1, 48000, 16) : *c.bytes;
        ASSERT_EQ(DecodeWav(full.data(), full.size(), clip), FMOD_OK);
        std::vector<float> expected(clip.frames);
        WavSamplesToFloat(clip.format, clip.samples.data(), clip.frames, expected.data());
        ASSERT_EQ(c.frames, expected.size());
        // Frames heard after the file's last one must be silent.
        for (size_t i = 0; i < heard.size(); ++i)
            ASSERT_NEAR(heard[i], i < c.frames ? expected[i] * std::sqrt(0.5f) : 0.0f, 1e-6f) << i;
        sound->release();
    }
}

// The sound has no end and its reader sometimes has too little. Dry reads may put silence between
// values, but may not skip, repeat or reorder them, and may not end the channel.
TEST_F(SoundKitStreamTest, AnEndlessStreamPlaysEveryValueInOrderAcrossDryReads)
{
    FMOD_CREATESOUNDEXINFO ex = {};
    ex.cbsize = sizeof(ex);
    ex.length = 0xFFFFFFFFu;
    ex.numchannels = 1;
    ex.defaultfrequency = 48000;
    ex.format = FMOD_SOUND_FORMAT_PCM16;
    ex.pcmreadcallback = &ReadCounter;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_2D, &ex, &sound), FMOD_OK);
    uint32_t length = 0;
    EXPECT_EQ(sound->getLength(&length, FMOD_TIMEUNIT_PCM), FMOD_OK);
    EXPECT_EQ(length, 0xFFFFFFFFu);
    // The budget is zero here, so a read made while playback starts would find nothing ready.
    s_Counter = Counter();
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    // Far past the kit's window; every third block the reader has only part of what is asked.
    std::vector<float> stereo(1024 * 2);
    int16_t expected = 1;
    uint32_t played = 0;
    for (int block = 0; block < 60; ++block)
    {
        // Three blocks grant 1100 + 1100 + 300 = 2,500 frames while 3,072 are mixed, so the reader
        // keeps falling behind. Over 60 blocks that is 50,000 granted against 61,440 mixed.
        s_Counter.budget += block % 3 == 2 ? 300 : 1100;
        ASSERT_EQ(system->MixOutput(stereo.data(), 1024), FMOD_OK);
        uint32_t position = 0;
        ASSERT_EQ(channel->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
        // The position may stand still but not go back; otherwise the unsigned difference below
        // would wrap to a huge count.
        ASSERT_GE(position, played);
        for (uint32_t i = 0; i < 1024; ++i)
        {
            float value = 0.0f;
            // The advance of the position tells how many real frames the block holds. They come
            // first, and the rest of the block is silence.
            if (i < position - played)
            {
                value = expected / 32768.0f * std::sqrt(0.5f);
                // Wraps exactly as the reader does, from 29999 to 0.
                expected = int16_t((expected + 1) % 30000);
            }
            ASSERT_NEAR(stereo[size_t(i) * 2], value, 1e-6f) << "block " << block << " frame " << i;
        }
        played = position;
    }
    // Without this, a stream that never moved would pass the loop with nothing but silence.
    EXPECT_GT(played, 40000u);
    EXPECT_EQ(channel->setPosition(0, FMOD_TIMEUNIT_PCM), FMOD_ERR_UNSUPPORTED);
    bool playing = false;
    EXPECT_EQ(channel->isPlaying(&playing), FMOD_OK);
    EXPECT_TRUE(playing);
    sound->release();
}

// A stream slower than one source frame a block still reads the frame it interpolates towards.
TEST_F(SoundKitStreamTest, AStreamOfUnderOneFrameABlockEndsAfterItsFrames)
{
    // At 48,000 output frames a second, a block of 1,024 takes 1024 * 8 / 48000 = 0.17 source
    // frames at rate 8 and 0.85 at rate 40.
    for (const int32_t rate : {8, 16, 40})
    {
        SCOPED_TRACE(rate);
        const std::vector<uint8_t> bytes = wav_test::Wav(Pcm16Ramp(3), 1, rate, 16);
        stream_test::MemoryFile file{&bytes, uint32_t(bytes.size())};
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(stream_test::OpenStream(system, file, &sound), FMOD_OK);
        const double blocks = stream_test::BlocksToEnd(sound, 1024);
        EXPECT_LT(stream_test::PlayToEnd(system, sound, 1024, int(blocks)).size(), size_t(blocks) * 1024);
        sound->release();
    }
}

TEST_F(SoundKitStreamTest, MutatedStreamsAreRefusedOrPlayToTheirEnd)
{
    std::mt19937 random(4242);
    const std::vector<std::vector<uint8_t>> seeds = {
        wav_test::Wav(Pcm16Ramp(300), 1, 22050, 16),
        wav_test::Wav({0x80, 0x00, 0xFF, 0x7F}, 2, 8000, 8),
        wav_test::Wav(std::vector<uint8_t>(12, 0x40), 2, 48000, 24),
        wav_test::Wav(std::vector<uint8_t>(16, 0x3F), 1, 44100, 32, 3),
    };
    for (int iteration = 0; iteration < 1000; ++iteration)
    {
        // Works on a copy, so each mutation starts from an intact seed; the 1,000 rounds give each
        // of the four seeds 250 turns.
        std::vector<uint8_t> bytes = seeds[size_t(iteration) % seeds.size()];
        fuzz_support::Mutate(bytes, random);
        stream_test::MemoryFile file{&bytes, uint32_t(bytes.size())};
        FMOD::Sound* sound = nullptr;
        const FMOD_RESULT result = stream_test::OpenStream(system, file, &sound);
        ASSERT_TRUE(result == FMOD_OK || result == FMOD_ERR_FILE_BAD || result == FMOD_ERR_FORMAT) << iteration;
        if (sound == nullptr)
            continue;
        // Over once its frames have played (a mutated rate can make that slow: those are left out).
        const double blocks = stream_test::BlocksToEnd(sound, 1024);
        // The bound is 256 * 1024 = 262,144 output frames, about five and a half seconds of sound.
        if (blocks < 256)
        {
            EXPECT_LT(stream_test::PlayToEnd(system, sound, 1024, int(blocks)).size(), size_t(blocks) * 1024)
                << iteration;
        }
        sound->release();
    }
}
