/*
 * Drives the kit through its public calls and checks mixed frames, written WAV bytes, result
 * codes, callbacks and the DSP clock. The callbacks at the top feed or watch the kit and keep
 * their records in statics that outlive a test, so a test that reads one resets it first. Tests
 * build a clip in memory, start it on a channel, pull an exact number of frames with MixOutput or
 * update, and compare them with values worked out from sample, volume, pan and effects. A system
 * closed inside a test is set to null so that TearDown does not release it again.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <random>
#include <sndfile.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/SoundKit/SoundKit.h"
#include "Platform/SoundKit/Tests/SoundKitTestSupport.h"
#include "Platform/SoundKit/Tests/WavTestData.h"
#include "Platform/SoundKit/WavFile.h"
#include "Testing/FuzzSupport.h"

using SoundKitTests::HalveAndSwap;
using SoundKitTests::SoundKitTest;

namespace
{
    int s_Ends = 0;
    FMOD_RESULT CountEnds(FMOD::Channel*, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
    {
        // The callback may be called for other events too; only ends are counted.
        s_Ends += type == FMOD_CHANNEL_CALLBACKTYPE_END ? 1 : 0;
        return FMOD_OK;
    }

    // Adds 0.25 to both channels, so it is heard even over silent input. That lets a test tell
    // whether an effect ran when no voice is playing.
    FMOD_RESULT QuarterTone(FMOD_DSP_STATE*, float* in, float* out, uint32_t length, int32_t, int32_t)
    {
        for (uint32_t i = 0; i < length * 2; ++i)
            out[i] = in[i] + 0.25f;
        return FMOD_OK;
    }

    // A script-like reader: frame n of the sound holds n / 1000; seeks are recorded.
    struct RampReader
    {
        // The frame the next read starts with. Reading moves it on and SeekRamp sets it, so after
        // a mix it also tells how far the kit has read.
        uint32_t next = 0;
        std::vector<uint32_t> reads;  // bytes asked per call
        std::vector<uint32_t> seeks;
    };
    RampReader s_Ramp;
    FMOD_RESULT ReadRamp(FMOD_SOUND*, void* data, uint32_t bytes)
    {
        s_Ramp.reads.push_back(bytes);
        float* values = static_cast<float*>(data);
        // One four-byte float makes one frame, so this reader fits mono float sounds only. A
        // request for 16,384 bytes advances the ramp by 4,096 frames.
        for (uint32_t i = 0; i < bytes / 4; ++i)
            values[i] = float(s_Ramp.next++) / 1000.0f;
        return FMOD_OK;
    }
    FMOD_RESULT SeekRamp(FMOD_SOUND*, int32_t, uint32_t position, FMOD_TIMEUNIT)
    {
        // The position is taken as a frame number without looking at the time unit.
        s_Ramp.seeks.push_back(position);
        s_Ramp.next = position;
        return FMOD_OK;
    }
}

namespace
{
    // Memory callbacks that count live blocks per kit memory type.
    struct CountedMemory
    {
        // Goes up when a block is handed out and down when it is freed, so zero means every block
        // of that type came back. The second array only grows, and counts calls of CountedAlloc
        // alone.
        int live[16] = {};
        int allocs[16] = {};
    };
    CountedMemory s_Memory;
    int TypeSlot(FMOD_MEMORY_TYPE type)
    {
        // Types below 16 are their own index, which lets tests index the arrays with the type
        // constant. Larger values share the last slot, so they stay inside the array but are not
        // told apart.
        return type < 16 ? int(type) : 15;
    }
    void* CountedAlloc(uint32_t size, FMOD_MEMORY_TYPE type)
    {
        s_Memory.live[TypeSlot(type)]++;
        s_Memory.allocs[TypeSlot(type)]++;
        return malloc(size);
    }
    void* CountedRealloc(void* ptr, uint32_t size, FMOD_MEMORY_TYPE type)
    {
        // Reallocating null is a new allocation and adds a live block. Resizing an existing block
        // leaves the count alone, because the old block is replaced by the new one.
        if (ptr == nullptr)
            s_Memory.live[TypeSlot(type)]++;
        return realloc(ptr, size);
    }
    void CountedFree(void* ptr, FMOD_MEMORY_TYPE type)
    {
        s_Memory.live[TypeSlot(type)]--;
        free(ptr);
    }

    // File callbacks over one in-memory file; a read hands out at most `readCap` bytes per call.
    struct FakeFile
    {
        // The file as it claims to be: its full size is reported on open even when the reads are
        // set to stop early.
        std::vector<uint8_t> bytes;
        size_t position = 0;
        uint32_t readCap = 1u << 30;
        bool cutShort = false;  // reads stop 10 bytes before the end
        int opens = 0, closes = 0;
    };
    FakeFile s_File;
    FMOD_RESULT FakeOpen(const char* name, int32_t, uint32_t* size, void** handle, void**)
    {
        // Any other name fails before the open is counted or the handle is set, so a failed open
        // needs no matching close.
        if (std::string(name) != "fake.wav")
            return FMOD_ERR_FILE_NOTFOUND;
        s_File.opens++;
        // One static file serves every open, so without this a second open would start where the
        // first stopped reading.
        s_File.position = 0;
        *size = uint32_t(s_File.bytes.size());
        *handle = &s_File;
        return FMOD_OK;
    }
    FMOD_RESULT FakeClose(void*, void*)
    {
        s_File.closes++;
        return FMOD_OK;
    }
    FMOD_RESULT FakeRead(void*, void* buffer, uint32_t size, uint32_t* read, void*)
    {
        const size_t end = s_File.bytes.size() - (s_File.cutShort ? 10 : 0);
        // Takes the smallest of the request, the cap and what is left. The comparison with the end
        // comes before the subtraction, as a position past the end would otherwise wrap to a huge
        // size.
        size_t n = std::min<size_t>({size, s_File.readCap, end > s_File.position ? end - s_File.position : 0});
        memcpy(buffer, s_File.bytes.data() + s_File.position, n);
        s_File.position += n;
        *read = uint32_t(n);
        // End of file is reported only when the read fell short because the data ran out. A read
        // shortened by the cap is a success: asked for 2,044 bytes with a cap of 300, it returns
        // 300 and the caller has to ask again.
        return n < size && s_File.position >= end ? FMOD_ERR_FILE_EOF : FMOD_OK;
    }
    FMOD_RESULT FakeSeek(void*, uint32_t position, void*)
    {
        s_File.position = position;
        return FMOD_OK;
    }
}

// Memory callbacks serve the memory types they are installed for, only while no system lives,
// and every block they hand out comes back.
TEST_F(SoundKitTest, MemoryCallbacksServeTheirTypesAndGetEveryBlockBack)
{
    s_Memory = CountedMemory();
    // An allocator without its matching realloc and free is refused as a set.
    EXPECT_EQ(FMOD::Memory_Initialize(nullptr, 0, &CountedAlloc, nullptr, nullptr, FMOD_MEMORY_ALL),
        FMOD_ERR_INVALID_PARAM);
    ASSERT_EQ(FMOD::Memory_Initialize(nullptr, 0, &CountedAlloc, &CountedRealloc, &CountedFree, FMOD_MEMORY_SAMPLEDATA),
        FMOD_OK);
    Init();
    // Even going back to the default allocator is refused now, since blocks taken from the counted
    // one may still have to be returned to it.
    EXPECT_EQ(FMOD::Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0), FMOD_ERR_INITIALIZED);
    FMOD::Sound* sound = FromMemory(wav_test::Wav(wav_test::Pcm16({100, 200, 300, 400}), 1, 8000, 16));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(s_Memory.live[FMOD_MEMORY_SAMPLEDATA], 1);
    EXPECT_EQ(s_Memory.allocs[FMOD_MEMORY_STREAM_FILE], 0);  // not a type the callbacks serve
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    // One stereo frame is enough: the first sample is 100, so the left side is 100 / 32768 *
    // 0.7071, about 0.00216.
    std::vector<float> out(2);
    system->MixOutput(out.data(), 1);
    EXPECT_NEAR(out[0], 100.0f / 32768.0f * float(std::cos(M_PI / 4)), 1e-6);
    sound->release();
    EXPECT_EQ(s_Memory.live[FMOD_MEMORY_SAMPLEDATA], 0);
    // Left unreleased on purpose, so that closing the system has a block to free. It is the second
    // of the two allocations counted below.
    FromMemory(wav_test::Wav(wav_test::Pcm16({1, 2}), 1, 8000, 16));
    system->release();
    system = nullptr;
    EXPECT_EQ(s_Memory.live[FMOD_MEMORY_SAMPLEDATA], 0);  // closing frees what is left
    EXPECT_EQ(s_Memory.allocs[FMOD_MEMORY_SAMPLEDATA], 2);
    // With no system alive the change is accepted. It also keeps the counting callbacks out of the
    // tests that run later in the same process.
    EXPECT_EQ(FMOD::Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0), FMOD_OK);
}

// Sounds opened by path are read through the file callbacks, in as many reads as they take; a file
// that ends early is damaged, and the open's own result passes through.
TEST_F(SoundKitTest, SoundsOpenedByPathAreReadThroughTheFileCallbacks)
{
    Init();
    // The set lacks a close callback, and a file that is opened could then not be closed.
    EXPECT_EQ(system->setFileSystem(&FakeOpen, nullptr, &FakeRead, &FakeSeek, -1), FMOD_ERR_INVALID_PARAM);
    ASSERT_EQ(system->setFileSystem(&FakeOpen, &FakeClose, &FakeRead, &FakeSeek, -1), FMOD_OK);
    s_File = FakeFile();
    s_File.bytes = wav_test::Wav(wav_test::Pcm16(std::vector<int16_t>(1000, 8192)), 1, 8000, 16);
    // The samples alone take 2,000 bytes, so the clip can load only if the kit goes on after each
    // short but successful read.
    s_File.readCap = 300;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound("fake.wav", FMOD_DEFAULT, nullptr, &sound), FMOD_OK);
    uint32_t frames = 0;
    sound->getLength(&frames, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(frames, 1000u);
    EXPECT_EQ(s_File.opens, 1);
    EXPECT_EQ(s_File.closes, 1);

    // The open still reports the full size but the last ten bytes never arrive. The file must be
    // closed on this path as well, which the count of two closes shows.
    s_File.cutShort = true;
    EXPECT_EQ(system->createSound("fake.wav", FMOD_DEFAULT, nullptr, &sound), FMOD_ERR_FILE_BAD);
    EXPECT_EQ(s_File.closes, 2);
    EXPECT_EQ(system->createSound("missing.wav", FMOD_DEFAULT, nullptr, &sound), FMOD_ERR_FILE_NOTFOUND);
    // A range past the file's end is refused before any read.
    FMOD_CREATESOUNDEXINFO ex = {};
    // The offset is added to the full length, so the range ends four bytes past the file.
    ex.fileoffset = 4;
    ex.length = uint32_t(s_File.bytes.size());
    EXPECT_EQ(system->createSound("fake.wav", FMOD_DEFAULT, &ex, &sound), FMOD_ERR_FILE_BAD);
    ASSERT_EQ(system->setFileSystem(nullptr, nullptr, nullptr, nullptr, -1), FMOD_OK);
}

// The mixer's output, read back from the WAV it wrote, against the analytic signal: a 440 Hz sine
// recorded at 22,050 Hz, played at 48,000 Hz with volume 0.5 and full left pan.
TEST_F(SoundKitTest, SineResampledAtHalfVolumePannedLeftMatchesTheModelInTheWavFile)
{
    // The process id keeps test runs going on at the same time from writing to one file.
    const std::string path = "/tmp/soundkit-sine-" + std::to_string(getpid()) + ".wav";
    Init(FMOD_OUTPUTTYPE_WAVWRITER, path.c_str());
    const double amplitude = 0.8;
    FMOD::Sound* sound = FromMemory(
        wav_test::Wav(wav_test::Pcm16(wav_test::Sine16(440.0, 22050.0, 22050, amplitude)), 1, 22050, 16));
    ASSERT_NE(sound, nullptr);
    FMOD::Channel* channel = nullptr;
    // Started paused so that volume and pan are in place before the first frame is mixed;
    // otherwise the start of the file could hold frames at the default gains.
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    ASSERT_EQ(channel->setVolume(0.5f), FMOD_OK);
    ASSERT_EQ(channel->setPan(-1.0f), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    // Each update mixes 800 frames, so 30 updates give 24,000, half a second at 48,000 Hz. The
    // clip lasts a full second and does not run out.
    ASSERT_EQ(system->setUpdateFrames(800), FMOD_OK);
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(system->update(), FMOD_OK);
    // The file is read back only after the system that writes it has closed.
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
    // Removed before the samples are compared, so a mismatch leaves no file behind.
    unlink(path.c_str());

    double worst = 0.0;
    for (size_t n = 0; n < size_t(info.frames); ++n)
    {
        // Full left pan passes the whole signal to the left side, not the 0.7071 of a centred
        // voice, so the peak is 0.5 * 0.8 = 0.4.
        const double expected = 0.5 * amplitude * std::sin(2.0 * M_PI * 440.0 * double(n) / 48000.0);
        worst = std::max(worst, std::fabs(mixed[n * 2] - expected));
        ASSERT_NEAR(mixed[n * 2 + 1], 0.0, 1e-6) << n;
    }
    // The tolerance leaves room for 16-bit rounding and for interpolating between source frames.
    EXPECT_LT(worst, 1e-3);
}

// A replay writes the same bytes whenever it runs: nothing of the wall clock goes into the file. The two
// files are written in different seconds.
TEST_F(SoundKitTest, TheSameMixWrittenInAnotherSecondGivesTheSameWavBytes)
{
    // 4,410 frames at 22,050 Hz last 0.2 seconds, or 9,600 output frames, so the clip is still
    // sounding when the 8,000 mixed below are done.
    const std::vector<uint8_t> clip = wav_test::Wav(wav_test::Pcm16(wav_test::Sine16(440.0, 22050.0, 4410, 0.8)), 1,
        22050, 16);
    // The checks inside are EXPECT, because a fatal ASSERT returns without a value and cannot be
    // used in a function that returns one.
    auto write = [&](const std::string& path) {
        Init(FMOD_OUTPUTTYPE_WAVWRITER, path.c_str());
        FMOD::Sound* sound = FromMemory(clip);
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
        EXPECT_EQ(system->setUpdateFrames(800), FMOD_OK);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(system->update(), FMOD_OK);
        system->release();
        system = nullptr;
        FILE* file = fopen(path.c_str(), "rb");
        std::vector<char> bytes;
        if (file)
        {
            char chunk[4096];
            for (size_t n; (n = fread(chunk, 1, sizeof(chunk), file)) > 0;)
                bytes.insert(bytes.end(), chunk, chunk + n);
            fclose(file);
        }
        unlink(path.c_str());
        return bytes;
    };
    const std::string path = "/tmp/soundkit-replay-" + std::to_string(getpid()) + ".wav";
    const time_t started = time(nullptr);
    const std::vector<char> first = write(path);
    // Polls every 20 ms until the clock leaves the second read before the first write. A time
    // stamp in whole seconds would then differ between the two files.
    while (time(nullptr) == started)
        usleep(20000);
    const std::vector<char> second = write(path);
    // Two empty results would compare equal, so the file must first hold more than its audio: 10 *
    // 800 frames of two four-byte samples.
    ASSERT_GT(first.size(), size_t(8000 * 8));
    EXPECT_TRUE(first == second) << "the WAV differs between two writes of the same mix";
}

// Each damaged clip changes one thing in a good one, so the result code can be traced to that
// field. Sizes that do not fit the data give a file error, while unsupported or unknown kinds give
// a format error.
TEST_F(SoundKitTest, DamagedWavDataIsRefusedWithItsResultCode)
{
    Init();
    const std::vector<uint8_t> good = wav_test::Wav(wav_test::Pcm16({1, 2, 3, 4}), 1, 22050, 16);
    // The data chunk announces eight bytes but five are left, which cuts into the third sample.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 3);
    std::vector<uint8_t> wrongHeader = good;
    wrongHeader[3] = 'X';
    std::vector<uint8_t> notWave = good;
    notWave[8] = 'A';
    std::vector<uint8_t> hugeHeader = good;
    // The size becomes 0xFFFFFFFF, far past the end of the clip. Added to a 32-bit offset it would
    // wrap round, so it also tests how the bounds are checked.
    hugeHeader[16] = hugeHeader[17] = hugeHeader[18] = hugeHeader[19] = 0xFF;  // fmt chunk size
    std::vector<uint8_t> hugeData = good;
    hugeData[40] = hugeData[41] = hugeData[42] = hugeData[43] = 0xFF;  // data chunk size
    std::vector<uint8_t> oddBits = good;
    oddBits[34] = 12;
    // An empty vector may give a null data pointer, so this case can pass null together with
    // length zero.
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
        // Starts as a non-null dummy that is never followed, so the null check afterwards shows
        // that a failed create clears the pointer.
        FMOD::Sound* sound = reinterpret_cast<FMOD::Sound*>(1);
        EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(c.bytes->data()), FMOD_OPENMEMORY, &ex, &sound),
            c.expected)
            << c.name;
        EXPECT_EQ(sound, nullptr) << c.name;
    }
    // A suggested type the kit does not read is a format error, "detect" opens it.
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

// One channel ends by running out of samples and the other by being stopped; both must report
// their end exactly once. The system has just two channels, which a playing and a paused sound
// fill.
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
    // After the first update 64 of the 100 frames have played, so no end may be reported yet.
    system->setUpdateFrames(64);
    system->update();
    EXPECT_EQ(s_Ends, 0);
    system->update();  // 128 frames mixed: the 100-frame one-shot has ended
    EXPECT_EQ(s_Ends, 1);
    bool playing = true;
    // The handle dies with the sound, yet the answer is still written: the flag was true before
    // the call and must be false after it.
    EXPECT_EQ(a->isPlaying(&playing), FMOD_ERR_INVALID_HANDLE);
    EXPECT_FALSE(playing);
    b->isPlaying(&playing);
    EXPECT_TRUE(playing);  // paused, not ended
    // A stop reports the end inside the call itself, without waiting for the next update.
    EXPECT_EQ(b->stop(), FMOD_OK);
    EXPECT_EQ(s_Ends, 2);
    EXPECT_EQ(b->setVolume(1.0f), FMOD_ERR_INVALID_HANDLE);
    int32_t count = -1;
    system->getChannelsPlaying(&count);
    EXPECT_EQ(count, 0);
}

// With nothing audible the mix is silence over whatever the output held, and the clock still moves;
// an effect on a group sounds with no voice playing.
TEST_F(SoundKitTest, AMixWithNothingAudibleIsSilenceButEffectsStillSound)
{
    Init();
    FMOD::Sound* sound = FromMemory(wav_test::Wav(wav_test::Pcm16(std::vector<int16_t>(100, 1000)), 1, 48000, 16));
    FMOD::Channel* paused = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &paused), FMOD_OK);
    // Filled with 7 so that the silence must really be written; a mix that returned early without
    // touching the buffer would be noticed.
    std::vector<float> out(2 * 64, 7.0f);
    ASSERT_EQ(system->MixOutput(out.data(), 64), FMOD_OK);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    uint32_t hi = 1, lo = 0;
    system->getDSPClock(&hi, &lo);
    EXPECT_EQ(lo, 64u);

    FMOD_DSP_DESCRIPTION desc = {};
    desc.read = &QuarterTone;
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(system->createDSP(&desc, &dsp), FMOD_OK);
    FMOD::ChannelGroup* group = nullptr;
    system->createChannelGroup("effects", &group);
    ASSERT_EQ(group->addDSP(dsp, nullptr), FMOD_OK);
    // The effect adds 0.25 to a silent group, so each sample is 0.25 although the only voice is
    // still paused.
    system->MixOutput(out.data(), 64);
    EXPECT_NEAR(out[10], 0.25f, 1e-6);
    system->getDSPClock(&hi, &lo);
    EXPECT_EQ(lo, 128u);
}

// A mix that found the tree silent is not trusted after anything that can make it sound: each
// change below follows a silent mix and must be heard in the next one.
TEST_F(SoundKitTest, ASilentMixIsCheckedAgainAfterEachChangeThatCanMakeItSound)
{
    enum Change
    {
        kPlay,
        kUnpause,
        kEffectOnGroup,
        kChannelOutOfDeepGroup,
        kDeepGroupMovedUp,
    };
    // Each change gets a new system, so the state left by one cannot make the next one sound.
    for (const Change change : {kPlay, kUnpause, kEffectOnGroup, kChannelOutOfDeepGroup, kDeepGroupMovedUp})
    {
        SCOPED_TRACE(int(change));
        Init();
        FMOD::Sound* sound = FromMemory(wav_test::Wav(wav_test::Pcm16(std::vector<int16_t>(4096, 16384)), 1, 48000, 16),
            FMOD_LOOP_NORMAL);
        // A chain of groups deeper than the mix reaches: its channels are not heard.
        std::vector<FMOD::ChannelGroup*> chain(9);
        // Each group goes inside the one before it, which puts the last one nine levels down while
        // the first stays near the top.
        for (size_t i = 0; i < chain.size(); ++i)
        {
            system->createChannelGroup("chain", &chain[i]);
            if (i > 0)
            {
                ASSERT_EQ(chain[i - 1]->addGroup(chain[i]), FMOD_OK);
            }
        }
        FMOD::Channel* channel = nullptr;
        if (change == kUnpause)
        {
            ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        }
        // The voice is already running here, and only the depth of its group keeps it silent. The
        // change then moves either the channel or its group.
        if (change == kChannelOutOfDeepGroup || change == kDeepGroupMovedUp)
        {
            ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
            ASSERT_EQ(channel->setChannelGroup(chain.back()), FMOD_OK);
        }
        std::vector<float> out(2 * 64, 7.0f);
        // Checks the premise for every case: the mix just before the change is silent.
        ASSERT_EQ(system->MixOutput(out.data(), 64), FMOD_OK);
        ASSERT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));

        FMOD::DSP* dsp = nullptr;
        switch (change)
        {
            case kPlay: ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK); break;
            case kUnpause: ASSERT_EQ(channel->setPaused(false), FMOD_OK); break;
            case kEffectOnGroup:
            {
                FMOD_DSP_DESCRIPTION desc = {};
                desc.read = &QuarterTone;
                ASSERT_EQ(system->createDSP(&desc, &dsp), FMOD_OK);
                ASSERT_EQ(chain[0]->addDSP(dsp, nullptr), FMOD_OK);
                break;
            }
            case kChannelOutOfDeepGroup: ASSERT_EQ(channel->setChannelGroup(nullptr), FMOD_OK); break;
            // Moves the deepest group from the ninth level to directly below the first, within
            // reach of the mix, together with the channel it holds.
            case kDeepGroupMovedUp: ASSERT_EQ(chain[0]->addGroup(chain.back()), FMOD_OK); break;
        }
        ASSERT_EQ(system->MixOutput(out.data(), 64), FMOD_OK);
        // Any sound at all will do, as the changes lead to different levels.
        EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](float v) { return v != 0.0f; }));
        system->release();
        system = nullptr;
    }
}

// Follows one constant sample through a channel, an inner group with an effect and an outer group,
// changing one stage at a time so that each factor shows in the output.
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
    // The outer group already holds the inner one. Accepting this would close a loop, and a walk
    // down the tree would not end.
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
    // Without the effect the sample stays on the right, so only the outer volume acts: 0.5 * 0.5 =
    // 0.25. Index 101 is the right side of frame 50.
    dsp->setBypass(true);
    system->MixOutput(out.data(), 256);
    EXPECT_NEAR(out[101], 0.25f, 1e-4);
    // Muting the outer group also silences a channel inside its inner group. The clock runs on
    // regardless, and three mixes of 256 frames make 768.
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

// Covers three ways to handle sample data besides a plain open: loading that finishes in update,
// direct access through lock, and empty user sounds with subsounds.
TEST_F(SoundKitTest, BackgroundOpensUserSoundsAndLocksThatWrap)
{
    Init();
    const std::vector<uint8_t> good = wav_test::Wav(wav_test::Pcm16({100, 200, 300, 400}), 1, 8000, 16);
    FMOD::Sound* sound = FromMemory(good, FMOD_NONBLOCKING);
    // Thirty bytes end inside the format chunk. A background open still hands out a sound for such
    // data, and the failure shows only later in its open state.
    std::vector<uint8_t> bad(good.begin(), good.begin() + 30);
    FMOD::Sound* broken = FromMemory(bad, FMOD_NONBLOCKING);
    ASSERT_NE(broken, nullptr);
    // Starts on a different value, so that the loading state must have been written by the call.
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
    // The sound holds eight bytes. Six bytes from offset 4 cover bytes 4 to 7 and then go on at
    // bytes 0 and 1, so the second region points at the first sample, 100.
    ASSERT_EQ(sound->lock(4, 6, &p1, &p2, &l1, &l2), FMOD_OK);
    EXPECT_EQ(l1, 4u);
    EXPECT_EQ(l2, 2u);
    int16_t first;
    memcpy(&first, p2, 2);
    EXPECT_EQ(first, 100);
    const int16_t loud = 16384;
    memcpy(p2, &loud, 2);
    sound->unlock(p1, p2, l1, l2);
    // Offset 8 is already the end of the sound: a range may run past the end, but it has to start
    // before it.
    EXPECT_EQ(sound->lock(8, 2, &p1, &p2, &l1, &l2), FMOD_ERR_INVALID_PARAM);
    system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel);
    std::vector<float> out(2);
    system->MixOutput(out.data(), 1);
    // The first sample is now 16384, or 0.5, so a centred voice gives 0.3536; the old value 100
    // would give about 0.002.
    EXPECT_NEAR(out[0], 0.5f * std::cos(M_PI / 4), 1e-5);

    // A user container with subsounds.
    FMOD_CREATESOUNDEXINFO ex = {};
    // The length is in bytes. Two float channels take eight bytes a frame, so 64 bytes are the
    // eight frames the subsound reports.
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
    // Indexes run from 0 to 1, so 2 is the first one refused.
    EXPECT_EQ(container->getSubSound(2, &sub), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(container->release(), FMOD_OK);
}

// A channel started by playDSP plays what its DSP writes into silence, at the channel's volume, and
// ends when the DSP is released.
TEST_F(SoundKitTest, ADSPPlaysOnItsOwnChannelUntilReleased)
{
    Init();
    FMOD_DSP_DESCRIPTION desc = {};
    desc.read = &QuarterTone;
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(system->createDSP(&desc, &dsp), FMOD_OK);
    FMOD::ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    // Puts the effect in the master group first, to show that playing it on a channel takes it out
    // of there.
    ASSERT_EQ(master->addDSP(dsp, nullptr), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(system->playDSP(FMOD_CHANNEL_FREE, nullptr, false, &channel), FMOD_ERR_INVALID_PARAM);
    ASSERT_EQ(system->playDSP(FMOD_CHANNEL_FREE, dsp, true, &channel), FMOD_OK);
    FMOD::Channel* second = nullptr;
    // An effect sits on one channel at a time, even while that channel is paused.
    EXPECT_EQ(system->playDSP(FMOD_CHANNEL_FREE, dsp, false, &second), FMOD_ERR_INVALID_PARAM);
    std::vector<float> out(2 * 64);
    system->MixOutput(out.data(), 64);
    EXPECT_EQ(out[10], 0.0f);  // paused; and no longer run by the master group's chain
    channel->setPaused(false);
    channel->setVolume(0.5f);
    system->MixOutput(out.data(), 64);
    // The effect writes 0.25 to both sides and the volume halves it. No centre gain is applied, as
    // it would give about 0.088.
    EXPECT_NEAR(out[10], 0.125f, 1e-6);
    EXPECT_NEAR(out[11], 0.125f, 1e-6);
    EXPECT_EQ(channel->setPosition(0, FMOD_TIMEUNIT_PCM), FMOD_ERR_UNSUPPORTED);
    s_Ends = 0;
    channel->setCallback(&CountEnds);
    // Releasing the effect ends its channel within the call, so the callback must be set before
    // it; no update follows.
    ASSERT_EQ(dsp->release(), FMOD_OK);
    EXPECT_EQ(s_Ends, 1);
    bool playing = true;
    channel->isPlaying(&playing);
    EXPECT_FALSE(playing);
    system->MixOutput(out.data(), 64);
    EXPECT_EQ(out[10], 0.0f);
}

// A 3D mono voice pans by its side of the listener's facing, narrowed by its spread and blended
// with its 2D pan by its pan level.
TEST_F(SoundKitTest, ThreeDVoicesPanByDirectionFromTheListener)
{
    Init();
    FMOD::Sound* sound = FromMemory(wav_test::Wav(wav_test::Pcm16(std::vector<int16_t>(4096, 16384)), 1, 48000, 16),
        FMOD_LOOP_NORMAL | FMOD_3D);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    // The sources lie at most five units away, well inside the minimum distance of 100.
    channel->set3DMinMaxDistance(100.0f, 1000.0f);  // no distance attenuation here
    struct Case
    {
        FMOD_VECTOR source, forward;
        float spread, panLevel, pan2D;
        float left, right;  // gains on a 0.5 sample
    };
    const float c = 0.5f * float(std::cos(M_PI / 4));
    // Seen from above, +x is on the right of a listener facing +z, and +z is on the right of one
    // facing -x. The expected gains fit a side scaled by 1 - spread / 180: whole at 0, none at
    // 180, reversed at 360.
    const Case cases[] = {
        {{5, 0, 0}, {0, 0, 1}, 0, 1, 0, 0.0f, 0.5f}, {{-5, 0, 0}, {0, 0, 1}, 0, 1, 0, 0.5f, 0.0f},
        {{0, 0, 5}, {0, 0, 1}, 0, 1, 0, c, c}, {{0, 0, 0}, {0, 0, 1}, 0, 1, 0, c, c},  // at the listener: centred
        {{5, 0, 0}, {-1, 0, 0}, 0, 1, 0, c, c},                                        // the listener faces the source
        {{0, 0, 5}, {-1, 0, 0}, 0, 1, 0, 0.0f, 0.5f},   // turned left, the source is on its right
        {{5, 0, 0}, {0, 0, 1}, 180, 1, 0, c, c},        // spread 180: centred
        {{5, 0, 0}, {0, 0, 1}, 360, 1, 0, 0.5f, 0.0f},  // spread 360: mirrored
        {{5, 0, 0}, {0, 0, 1}, 0, 0, -1, 0.5f, 0.0f},   // pan level 0: the 2D pan alone
    };
    std::vector<float> out(2 * 16);
    for (const Case& k : cases)
    {
        const FMOD_VECTOR origin = {0, 0, 0}, up = {0, 1, 0};
        ASSERT_EQ(system->set3DListenerAttributes(0, &origin, nullptr, &k.forward, &up), FMOD_OK);
        channel->set3DAttributes(&k.source, nullptr);
        channel->set3DSpread(k.spread);
        channel->set3DPanLevel(k.panLevel);
        channel->setPan(k.pan2D);
        // The voice loops over a constant sample, so any frame would do; indexes 8 and 9 are the
        // left and right of frame 4.
        system->MixOutput(out.data(), 16);
        EXPECT_NEAR(out[8], k.left, 1e-5) << k.source.x << "," << k.source.z << " spread " << k.spread;
        EXPECT_NEAR(out[9], k.right, 1e-5) << k.source.x << "," << k.source.z << " spread " << k.spread;
    }
    const FMOD_VECTOR bad = {std::nanf(""), 0, 0};
    EXPECT_EQ(system->set3DListenerAttributes(0, nullptr, nullptr, &bad, nullptr), FMOD_ERR_INVALID_FLOAT);
}

// A user sample is read whole through its read callback at creation, in blocks of at most 16 KiB; a
// user stream is read as it plays and from the start again on its next playback.
TEST_F(SoundKitTest, UserSoundsAreFilledByTheirReadCallback)
{
    Init();
    FMOD_CREATESOUNDEXINFO ex = {};
    ex.numchannels = 1;
    ex.defaultfrequency = 48000;
    ex.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    // 10,000 mono float frames, or 40,000 bytes, which the reads below take as 16,384 + 16,384 +
    // 7,232.
    ex.length = 10000 * 4;
    ex.pcmreadcallback = &ReadRamp;
    ex.pcmsetposcallback = &SeekRamp;
    s_Ramp = RampReader();
    FMOD::Sound* sample = nullptr;
    ASSERT_EQ(system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESAMPLE, &ex, &sample), FMOD_OK);
    EXPECT_EQ(s_Ramp.reads, (std::vector<uint32_t>{16384, 16384, 40000 - 32768}));
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    // Locks only the last frame, at byte 39,996. Its value of 9.999 shows that the blocks were
    // joined without a gap.
    ASSERT_EQ(sample->lock(9999 * 4, 4, &p1, &p2, &l1, &l2), FMOD_OK);
    float last = 0.0f;
    memcpy(&last, p1, 4);
    EXPECT_FLOAT_EQ(last, 9.999f);
    sample->unlock(p1, p2, l1, l2);

    // Clears the record so that the reads and seeks below belong to the stream alone.
    s_Ramp = RampReader();
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(system->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESTREAM, &ex, &stream), FMOD_OK);
    // Unlike the sample, the stream reads nothing when it is created.
    EXPECT_TRUE(s_Ramp.reads.empty());
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, stream, false, &channel), FMOD_OK);
    std::vector<float> out(2 * 100);
    system->MixOutput(out.data(), 100);
    EXPECT_NEAR(out[2 * 50], 0.050f * float(std::cos(M_PI / 4)), 1e-6);
    EXPECT_EQ(s_Ramp.next, 102u);  // the block and two frames of look-ahead
    EXPECT_TRUE(s_Ramp.seeks.empty());
    channel->stop();
    // The first playback needed no seek, as the reader stood at the start. This one must send it
    // back to 0; without that, frame 50 would hold 0.152, counted on from frame 102, instead of
    // 0.050.
    ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, stream, false, &channel), FMOD_OK);
    EXPECT_EQ(s_Ramp.seeks, (std::vector<uint32_t>{0}));
    system->MixOutput(out.data(), 100);
    EXPECT_NEAR(out[2 * 50], 0.050f * float(std::cos(M_PI / 4)), 1e-6);
}

// Mutated clips are either refused with a file or format error or decode to consistent sizes.
TEST(SoundKitMutationTests, MutatedWavClipsAreRefusedOrDecodeConsistently)
{
    // The fixed seed repeats the same mutations on each run, so the iteration number printed on
    // failure is enough to find the clip again.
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
            // A mutated header may change rate, channels or width, but the decoded bytes must
            // still match them. The intact 24-bit stereo seed, for example, has 2 frames * 2
            // channels * 3 bytes = 12.
            ASSERT_EQ(clip.samples.size(), size_t(clip.frames) * size_t(clip.channels) * size_t(clip.bits / 8))
                << iteration;
        }
    }
}
