#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <sndfile.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Tests/WavTestData.h"
#include "Platform/SoundKit/WavFile.h"
#include "Testing/FuzzSupport.h"

namespace
{
    class SoundKitTest : public ::testing::Test
    {
    protected:
        void Init(FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_NOSOUND, const char* path = nullptr, int channels = 32)
        {
            ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
            ASSERT_EQ(system->setOutput(output), FMOD_OK);
            ASSERT_EQ(system->init(channels, 0, const_cast<char*>(path)), FMOD_OK);
        }
        void TearDown() override
        {
            if (system)
                system->release();
        }
        FMOD::Sound* FromMemory(const std::vector<uint8_t>& bytes, FMOD_MODE mode = FMOD_DEFAULT)
        {
            FMOD_CREATESOUNDEXINFO ex = {};
            ex.length = uint32_t(bytes.size());
            FMOD::Sound* sound = nullptr;
            EXPECT_EQ(
                system->createSound(reinterpret_cast<const char*>(bytes.data()), mode | FMOD_OPENMEMORY, &ex, &sound),
                FMOD_OK);
            return sound;
        }
        FMOD::System* system = nullptr;
    };

    int s_Ends = 0;
    FMOD_RESULT CountEnds(FMOD::Channel*, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
    {
        s_Ends += type == FMOD_CHANNEL_CALLBACKTYPE_END ? 1 : 0;
        return FMOD_OK;
    }

    FMOD_RESULT HalveAndSwap(FMOD_DSP_STATE*, float* in, float* out, uint32_t length, int32_t, int32_t)
    {
        for (uint32_t i = 0; i < length; ++i)
        {
            out[i * 2] = in[i * 2 + 1] * 0.5f;
            out[i * 2 + 1] = in[i * 2] * 0.5f;
        }
        return FMOD_OK;
    }
}

// The mixer's output, read back from the WAV it wrote, against the analytic signal: a 440 Hz sine
// recorded at 22,050 Hz, played at 48,000 Hz with volume 0.5 and full left pan.
TEST_F(SoundKitTest, SineResampledAtHalfVolumePannedLeftMatchesTheModelInTheWavFile)
{
    const std::string path = "/tmp/soundkit-sine-" + std::to_string(getpid()) + ".wav";
    Init(FMOD_OUTPUTTYPE_WAVWRITER, path.c_str());
    const double amplitude = 0.8;
    FMOD::Sound* sound = FromMemory(
        wav_test::Wav(wav_test::Pcm16(wav_test::Sine16(440.0, 22050.0, 22050, amplitude)), 1, 22050, 16));
    ASSERT_NE(sound, nullptr);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    ASSERT_EQ(channel->setVolume(0.5f), FMOD_OK);
    ASSERT_EQ(channel->setPan(-1.0f), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    ASSERT_EQ(system->setUpdateFrames(800), FMOD_OK);
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(system->update(), FMOD_OK);
    system->release();
    system = nullptr;

    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 2);
    ASSERT_EQ(info.frames, 24000);
    std::vector<float> mixed(size_t(info.frames) * 2);
    ASSERT_EQ(sf_readf_float(file, mixed.data(), info.frames), info.frames);
    sf_close(file);
    unlink(path.c_str());

    double worst = 0.0;
    for (size_t n = 0; n < size_t(info.frames); ++n)
    {
        const double expected = 0.5 * amplitude * std::sin(2.0 * M_PI * 440.0 * double(n) / 48000.0);
        worst = std::max(worst, std::fabs(mixed[n * 2] - expected));
        ASSERT_NEAR(mixed[n * 2 + 1], 0.0, 1e-6) << n;
    }
    EXPECT_LT(worst, 1e-3);
}

TEST_F(SoundKitTest, DamagedWavDataIsRefusedWithItsResultCode)
{
    Init();
    const std::vector<uint8_t> good = wav_test::Wav(wav_test::Pcm16({1, 2, 3, 4}), 1, 22050, 16);
    std::vector<uint8_t> truncated(good.begin(), good.end() - 3);
    std::vector<uint8_t> wrongHeader = good;
    wrongHeader[3] = 'X';
    std::vector<uint8_t> notWave = good;
    notWave[8] = 'A';
    std::vector<uint8_t> hugeHeader = good;
    hugeHeader[16] = hugeHeader[17] = hugeHeader[18] = hugeHeader[19] = 0xFF;  // fmt chunk size
    std::vector<uint8_t> hugeData = good;
    hugeData[40] = hugeData[41] = hugeData[42] = hugeData[43] = 0xFF;  // data chunk size
    std::vector<uint8_t> oddBits = good;
    oddBits[34] = 12;
    const std::vector<uint8_t> zeroLength;
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
        FMOD_RESULT expected;
    } cases[] = {
        {"truncated", &truncated, FMOD_ERR_FILE_BAD},
        {"zero length", &zeroLength, FMOD_ERR_FILE_BAD},
        {"wrong header", &wrongHeader, FMOD_ERR_FORMAT},
        {"not WAVE", &notWave, FMOD_ERR_FORMAT},
        {"huge header", &hugeHeader, FMOD_ERR_FILE_BAD},
        {"huge data", &hugeData, FMOD_ERR_FILE_BAD},
        {"12-bit", &oddBits, FMOD_ERR_FORMAT},
    };
    for (const Case& c : cases)
    {
        FMOD_CREATESOUNDEXINFO ex = {};
        ex.length = uint32_t(c.bytes->size());
        FMOD::Sound* sound = reinterpret_cast<FMOD::Sound*>(1);
        EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(c.bytes->data()), FMOD_OPENMEMORY, &ex, &sound),
            c.expected)
            << c.name;
        EXPECT_EQ(sound, nullptr) << c.name;
    }
    // Only WAV is read: another suggested type is a format error, "detect" opens it.
    FMOD_CREATESOUNDEXINFO ex = {};
    ex.length = uint32_t(good.size());
    ex.suggestedsoundtype = 8;
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(good.data()), FMOD_OPENMEMORY, &ex, &sound),
        FMOD_ERR_FORMAT);
    ex.suggestedsoundtype = 0;
    EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(good.data()), FMOD_OPENMEMORY, &ex, &sound), FMOD_OK);
    EXPECT_STREQ(FMOD_ErrorString(200), "Unknown error.");
}

TEST_F(SoundKitTest, EndsAreReportedFromUpdateAndStopAndChannelsRunOut)
{
    Init(FMOD_OUTPUTTYPE_NOSOUND, nullptr, 2);
    FMOD::Sound* sound = FromMemory(wav_test::Wav(wav_test::Pcm16(std::vector<int16_t>(100, 1000)), 1, 48000, 16));
    FMOD::Channel* a = nullptr;
    FMOD::Channel* b = nullptr;
    FMOD::Channel* c = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &a), FMOD_OK);
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &b), FMOD_OK);
    EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &c), FMOD_ERR_CHANNEL_ALLOC);
    EXPECT_EQ(c, nullptr);
    a->setCallback(&CountEnds);
    b->setCallback(&CountEnds);
    s_Ends = 0;
    system->setUpdateFrames(64);
    system->update();
    EXPECT_EQ(s_Ends, 0);
    system->update();  // 128 frames mixed: the 100-frame one-shot has ended
    EXPECT_EQ(s_Ends, 1);
    bool playing = true;
    EXPECT_EQ(a->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    EXPECT_FALSE(playing);
    b->isPlaying(&playing);
    EXPECT_TRUE(playing);  // paused, not ended
    EXPECT_EQ(b->stop(), FMOD_OK);
    EXPECT_EQ(s_Ends, 2);
    EXPECT_EQ(b->setVolume(1.0f), FMOD_ERR_INVALID_HANDLE);
    int32_t count = -1;
    system->getChannelsPlaying(&count);
    EXPECT_EQ(count, 0);
}

TEST_F(SoundKitTest, GroupsScaleChannelsRunTheirDSPsAndMoveBetweenParents)
{
    Init();
    FMOD::Sound* sound = FromMemory(wav_test::Wav(wav_test::Pcm16(std::vector<int16_t>(4096, 16384)), 1, 48000, 16),
        FMOD_LOOP_NORMAL);
    FMOD::ChannelGroup* outer = nullptr;
    FMOD::ChannelGroup* inner = nullptr;
    system->createChannelGroup("outer", &outer);
    system->createChannelGroup("inner", &inner);
    ASSERT_EQ(outer->addGroup(inner), FMOD_OK);
    FMOD::ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    int32_t n = 0;
    master->getNumGroups(&n);
    EXPECT_EQ(n, 1);  // inner left the master when it moved under outer
    EXPECT_EQ(inner->addGroup(outer), FMOD_ERR_INVALID_PARAM);
    FMOD::Channel* channel = nullptr;
    system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
    channel->setPan(1.0f);  // all right
    channel->setChannelGroup(inner);
    outer->setVolume(0.5f);
    FMOD_DSP_DESCRIPTION desc = {};
    desc.read = &HalveAndSwap;
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(system->createDSP(&desc, &dsp), FMOD_OK);
    ASSERT_EQ(inner->addDSP(dsp, nullptr), FMOD_OK);

    std::vector<float> out(2 * 256);
    system->MixOutput(out.data(), 256);
    EXPECT_NEAR(out[100], 0.5f * 0.5f * 0.5f, 1e-4);  // sample 0.5, DSP halves and swaps to the left, outer halves
    EXPECT_NEAR(out[101], 0.0f, 1e-6);
    dsp->setBypass(true);
    system->MixOutput(out.data(), 256);
    EXPECT_NEAR(out[101], 0.25f, 1e-4);
    outer->setMute(true);
    system->MixOutput(out.data(), 256);
    EXPECT_EQ(out[101], 0.0f);
    uint32_t hi = 1, lo = 0;
    system->getDSPClock(&hi, &lo);
    EXPECT_EQ(hi, 0u);
    EXPECT_EQ(lo, 768u);

    // A huge rate on a looping voice wraps in one step instead of spinning; non-finite values are refused.
    EXPECT_EQ(channel->setFrequency(1e30f), FMOD_OK);
    EXPECT_EQ(system->MixOutput(out.data(), 256), FMOD_OK);
    EXPECT_EQ(channel->setFrequency(std::nanf("")), FMOD_ERR_INVALID_FLOAT);
}

TEST_F(SoundKitTest, BackgroundOpensUserSoundsAndLocksThatWrap)
{
    Init();
    const std::vector<uint8_t> good = wav_test::Wav(wav_test::Pcm16({100, 200, 300, 400}), 1, 8000, 16);
    FMOD::Sound* sound = FromMemory(good, FMOD_NONBLOCKING);
    std::vector<uint8_t> bad(good.begin(), good.begin() + 30);
    FMOD::Sound* broken = FromMemory(bad, FMOD_NONBLOCKING);
    ASSERT_NE(broken, nullptr);
    FMOD_OPENSTATE state = FMOD_OPENSTATE_ERROR;
    sound->getOpenState(&state, nullptr, nullptr);
    EXPECT_EQ(state, FMOD_OPENSTATE_LOADING);
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_ERR_NOTREADY);
    system->update();
    sound->getOpenState(&state, nullptr, nullptr);
    EXPECT_EQ(state, FMOD_OPENSTATE_READY);
    broken->getOpenState(&state, nullptr, nullptr);
    EXPECT_EQ(state, FMOD_OPENSTATE_ERROR);

    // A range past the end comes back as two regions; unlock makes the new values audible.
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    ASSERT_EQ(sound->lock(4, 6, &p1, &p2, &l1, &l2), FMOD_OK);
    EXPECT_EQ(l1, 4u);
    EXPECT_EQ(l2, 2u);
    int16_t first;
    memcpy(&first, p2, 2);
    EXPECT_EQ(first, 100);
    const int16_t loud = 16384;
    memcpy(p2, &loud, 2);
    sound->unlock(p1, p2, l1, l2);
    EXPECT_EQ(sound->lock(8, 2, &p1, &p2, &l1, &l2), FMOD_ERR_INVALID_PARAM);
    system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
    std::vector<float> out(2);
    system->MixOutput(out.data(), 1);
    EXPECT_NEAR(out[0], 0.5f * std::cos(M_PI / 4), 1e-5);

    // A user container with subsounds.
    FMOD_CREATESOUNDEXINFO ex = {};
    ex.length = 64;
    ex.numchannels = 2;
    ex.defaultfrequency = 44100;
    ex.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    ex.numsubsounds = 2;
    FMOD::Sound* container = nullptr;
    ASSERT_EQ(system->createSound(nullptr, FMOD_OPENUSER, &ex, &container), FMOD_OK);
    int32_t subs = 0;
    container->getNumSubSounds(&subs);
    EXPECT_EQ(subs, 2);
    FMOD::Sound* sub = nullptr;
    ASSERT_EQ(container->getSubSound(1, &sub), FMOD_OK);
    uint32_t frames = 0;
    sub->getLength(&frames, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(frames, 8u);
    EXPECT_EQ(container->getSubSound(2, &sub), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(container->release(), FMOD_OK);
}

// Mutated clips are either refused with a file or format error or decode to consistent sizes.
TEST(SoundKitMutationTests, MutatedWavClipsAreRefusedOrDecodeConsistently)
{
    std::mt19937 random(9601);
    const std::vector<std::vector<uint8_t>> seeds = {
        wav_test::Wav(wav_test::Pcm16({0, 1000, -1000, 32767}), 1, 22050, 16),
        wav_test::Wav({0x80, 0x00, 0xFF, 0x7F}, 2, 8000, 8),
        wav_test::Wav(std::vector<uint8_t>(12, 0x40), 2, 48000, 24),
        wav_test::Wav(std::vector<uint8_t>(16, 0x3F), 1, 44100, 32, 3),
    };
    for (int iteration = 0; iteration < 2000; ++iteration)
    {
        std::vector<uint8_t> bytes = seeds[size_t(iteration) % seeds.size()];
        fuzz_support::Mutate(bytes, random);
        WavClip clip;
        const FMOD_RESULT result = DecodeWav(bytes.data(), bytes.size(), clip);
        ASSERT_TRUE(result == FMOD_OK || result == FMOD_ERR_FILE_BAD || result == FMOD_ERR_FORMAT) << iteration;
        if (result == FMOD_OK)
        {
            ASSERT_EQ(clip.samples.size(), size_t(clip.frames) * size_t(clip.channels) * size_t(clip.bits / 8))
                << iteration;
        }
    }
}
