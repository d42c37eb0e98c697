#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include "Modules/Audio/Tests/SoundTestSupport.h"
#include "Platform/SoundKit/Tests/WavTestData.h"
#include "Testing/LogCapture.h"
#include "Tools/SoundWriter/SoundWriter.h"

using namespace SoundTests;

namespace
{
    std::vector<uint8_t> RampWav(uint32_t frames, uint32_t rate = 48000)
    {
        std::vector<int16_t> values(frames);
        for (uint32_t i = 0; i < frames; ++i)
            values[i] = int16_t(i * 8);
        return wav_test::Wav(wav_test::Pcm16(values), 1, rate, 16);
    }

    bool Contains(const LogCapture& log, const std::string& text)
    {
        for (const std::string& m : log.Messages())
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    }

    class SoundManagerTest : public SoundLayerTest
    {
    };
}

// The ways a clip's bytes become a sound without the read manager: loaded at once, streamed, opened
// by the kit in the background, and the failures (reads need the manager, which is absent here).
TEST_F(SoundManagerTest, ClipsBecomeHandlesByEveryLoadPath)
{
    const std::vector<uint8_t> wav = RampWav(1000);
    const std::string path = WriteFile("ramp.wav", wav);
    struct Case
    {
        SampleClip::LoadType type;
        bool background;
        SoundHandle::LoadState first;
        FMOD_MODE expectedMode;
    } cases[] = {
        {SampleClip::kDecompressOnLoad, false, SoundHandle::kLoaded, FMOD_CREATESAMPLE},
        {SampleClip::kStreaming, false, SoundHandle::kLoaded, FMOD_CREATESTREAM},
    };
    for (const Case& c : cases)
    {
        AudioClip* clip = MakeClip(path, wav.size(), c.type, c.background);
        ASSERT_TRUE(clip->LoadFromResource()) << c.type;
        const SoundHandle& handle = clip->GetSoundHandle();
        SoundHandle::Instance* instance = handle.GetInstance();
        EXPECT_EQ(handle.GetLoadState(), c.first) << c.type;
        EXPECT_TRUE((instance->m_Mode & c.expectedMode) != 0) << c.type;
        EXPECT_EQ(handle->GetLengthPCM(), 1000u) << c.type;
        // Only a sample loaded at once points at its decoded samples; a compressed one keeps its bytes.
        EXPECT_EQ(instance->m_PCMData != nullptr, c.type == SampleClip::kDecompressOnLoad) << c.type;
        EXPECT_EQ(instance->m_LoadedDataSize, c.type == SampleClip::kCompressedInMemory ? wav.size() : 0u) << c.type;
        if (c.type == SampleClip::kCompressedInMemory)
        {
            EXPECT_TRUE(instance->m_Mode & FMOD_OPENMEMORY_POINT);
        }
    }

    // A sample opened in the background is loading until the kit has opened it.
    AudioClip* background = MakeClip(path, wav.size(), SampleClip::kDecompressOnLoad, true);
    SoundHandle::Instance* manual = nullptr;
    ASSERT_EQ(LoadFMODSound(manual, path.c_str(), FMOD_NONBLOCKING | FMOD_CREATESAMPLE, background,
                  uint32_t(wav.size()), 0, nullptr),
        FMOD_OK);
    SoundHandle pending = m_Sounds->IntegrateFMODSound(manual, background->m_Resource, 0, -1,
        SoundHandle::kLoadingContainer);
    EXPECT_EQ(pending.GetLoadState(), SoundHandle::kLoadingContainer);
    EXPECT_EQ(pending->GetLengthPCM(), 0u);
    Frame();  // the kit opens it
    Frame();  // the manager sees it open
    EXPECT_EQ(pending.GetLoadState(), SoundHandle::kLoaded);
    EXPECT_EQ(pending->GetLengthPCM(), 1000u);

    LogCapture log;
    // The asynchronous read path without a read manager fails; the next update disposes the sound.
    AudioClip* async = MakeClip(path, wav.size(), SampleClip::kCompressedInMemory, true);
    ASSERT_TRUE(async->LoadFromResource());
    EXPECT_EQ(async->GetSoundHandle().GetLoadState(), SoundHandle::kFailed);
    EXPECT_TRUE(log.Contains("Failed loading FSB data for AudioClip."));
    EXPECT_TRUE(async->CreateChannel(false).IsNull());

    AudioClip* missing = MakeClip("/nonexistent/clip.wav", 100, SampleClip::kCompressedInMemory);
    EXPECT_FALSE(missing->LoadFromResource());
    EXPECT_TRUE(log.Contains("Failed reading FSB data for for AudioClip."));
    AudioClip* missingStream = MakeClip("/nonexistent/clip.wav", 100, SampleClip::kStreaming);
    EXPECT_FALSE(missingStream->LoadFromResource());
    EXPECT_TRUE(Contains(log, "Error: Cannot create FMOD::Sound instance for resource /nonexistent/clip.wav, ("));

    std::vector<uint8_t> bad = wav;
    bad[8] = 'X';
    const std::string badPath = WriteFile("bad.wav", bad);
    AudioClip* badClip = MakeClip(badPath, bad.size(), SampleClip::kDecompressOnLoad);
    EXPECT_FALSE(badClip->LoadFromResource());
    EXPECT_TRUE(log.Contains(std::string("Error: Cannot create FMOD::Sound instance for resource ") + badPath + ", (" +
        FMOD_ErrorString(FMOD_ERR_FORMAT) + ")"));

    // A background open of damaged bytes ends in the failed state with its message.
    SoundHandle::Instance* broken = nullptr;
    ASSERT_EQ(LoadFMODSound(broken, badPath.c_str(), FMOD_NONBLOCKING | FMOD_CREATESAMPLE, nullptr,
                  uint32_t(bad.size()), 0, nullptr),
        FMOD_OK);
    SoundHandle brokenHandle = m_Sounds->IntegrateFMODSound(broken, StreamedResource(), 0, -1,
        SoundHandle::kLoadingContainer);
    Frame();
    Frame();
    EXPECT_TRUE(log.Contains("Loading FSB failed."));
    EXPECT_TRUE(brokenHandle.CreateChannel(false).IsNull());
}

// An MPEG audio clip (as the sound writer encodes one) loads at once and streamed, and reads back its
// tone.
TEST_F(SoundManagerTest, AnMpegAudioClipLoadsAndReadsBackItsSamples)
{
    constexpr uint32_t kFrames = 48000;
    std::vector<float> tone(kFrames);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.5 * std::sin(2.0 * M_PI * 440.0 * double(i) / 48000.0));
    const std::vector<uint8_t> mpeg = WriteMpegLayer3(tone, 1, 48000);
    ASSERT_FALSE(mpeg.empty());
    const std::string path = WriteFile("tone.mp3", mpeg);
    AudioClip* clip = MakeClip(path, mpeg.size(), SampleClip::kDecompressOnLoad);
    ASSERT_TRUE(clip->LoadFromResource());
    EXPECT_EQ(clip->GetSoundHandle()->GetLengthPCM(), kFrames);
    std::vector<float> decoded(kFrames);
    ASSERT_TRUE(clip->GetData(decoded.data(), kFrames, 0));
    double error = 0.0;
    for (size_t i = 0; i < tone.size(); ++i)
        error += (decoded[i] - tone[i]) * (decoded[i] - tone[i]);
    EXPECT_LT(error, 0.125 * tone.size() * 1e-2);  // the tone's power is 0.125

    AudioClip* streamed = MakeClip(path, mpeg.size(), SampleClip::kStreaming);
    ASSERT_TRUE(streamed->LoadFromResource());
    EXPECT_EQ(streamed->GetSoundHandle().GetLoadState(), SoundHandle::kLoaded);
    EXPECT_FALSE(streamed->CreateChannel(false).IsNull());
}

// A tracker module (a MOD the sound writer writes) loads at once and as a streamed tracker clip, and
// reads back its rendered song.
TEST_F(SoundManagerTest, ATrackerModuleClipLoadsAndReadsBackItsSamples)
{
    const std::vector<uint8_t> mod = WriteModTone(428, 16);
    const std::string path = WriteFile("tone.mod", mod);
    AudioClip* clip = MakeClip(path, mod.size(), SampleClip::kDecompressOnLoad);
    ASSERT_TRUE(clip->LoadFromResource());
    const uint32_t frames = clip->GetSoundHandle()->GetLengthPCM();
    EXPECT_GT(frames, 44100u * 9 / 10);  // about a second of song
    std::vector<float> decoded(size_t(frames) * 2);
    ASSERT_TRUE(clip->GetData(decoded.data(), frames, 0));
    float peak = 0.0f;
    for (float v : decoded)
        peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.05f);

    AudioClip* streamed = MakeClip(path, mod.size(), SampleClip::kStreaming);
    streamed->m_IsTrackerFormat = true;
    ASSERT_TRUE(streamed->LoadFromResource());
    EXPECT_EQ(streamed->GetSoundHandle().GetLoadState(), SoundHandle::kLoaded);
    EXPECT_EQ(streamed->GetSoundHandle()->GetLengthPCM(), frames);
    EXPECT_FALSE(streamed->CreateChannel(false).IsNull());
}

TEST_F(SoundManagerTest, SoundsAreSharedDisposedWhenUnreferencedAndSubsoundsChosen)
{
    const std::vector<uint8_t> wav = RampWav(200);
    const std::string path = WriteFile("shared.wav", wav);
    AudioClip* a = MakeClip(path, wav.size(), SampleClip::kDecompressOnLoad);
    AudioClip* b = MakeClip(path, wav.size(), SampleClip::kDecompressOnLoad);
    ASSERT_TRUE(a->LoadFromResource());
    ASSERT_TRUE(b->LoadFromResource());
    EXPECT_EQ(a->GetSoundHandle().GetInstance(), b->GetSoundHandle().GetInstance());
    // The sharing search never hands out a unique sound.
    const std::string otherPath = WriteFile("unique.wav", wav);
    StreamedResource other;
    other.m_Source = otherPath.c_str();
    other.m_Size = wav.size();
    SoundHandle unique = m_Sounds->GetHandle(other, 0, FMOD_CREATESAMPLE, SoundHandle::Instance::kUnique, nullptr,
        true);
    SoundHandle again = m_Sounds->GetHandle(other, 0, FMOD_CREATESAMPLE, 0, nullptr, false);
    ASSERT_FALSE(again.IsNull());
    EXPECT_NE(again.GetInstance(), unique.GetInstance());

    // A second play of a playing unique sound gets its own sound, and the caller's handle follows it.
    SoundHandle caller = unique;
    SoundChannel first = caller.CreateChannel(false);
    ASSERT_FALSE(first.IsNull());
    SoundHandle::Instance* original = caller.GetInstance();
    SoundChannel second = caller.CreateChannel(false);
    ASSERT_FALSE(second.IsNull());
    EXPECT_NE(caller.GetInstance(), original);
    EXPECT_EQ(original->m_SiblingPrev, caller.GetInstance());

    // The last handle of a loaded sound goes: disposed now, destroyed by the next update.
    SoundHandle observed = a->GetSoundHandle();
    a->ReleaseSoundHandleIfRefersTo(observed.GetInstance());
    b->ReleaseSoundHandleIfRefersTo(observed.GetInstance());
    EXPECT_FALSE(observed.IsNull());
    observed.Release();
    EXPECT_FALSE(m_Sounds->m_Disposed.Empty());
    Frame();
    EXPECT_TRUE(m_Sounds->m_Disposed.Empty());

    // A container whose subsound exists plays that subsound; one without becomes the sound itself.
    FMOD_CREATESOUNDEXINFO ex = {};
    ex.length = 40;
    ex.numchannels = 1;
    ex.defaultfrequency = 8000;
    ex.format = FMOD_SOUND_FORMAT_PCM16;
    ex.numsubsounds = 2;
    SoundHandle::Instance* container = nullptr;
    ASSERT_EQ(LoadFMODSound(container, "bank", FMOD_OPENUSER | FMOD_CREATESAMPLE, nullptr, 0, 0, &ex), FMOD_OK);
    FMOD::Sound* fsb = container->GetFSB();
    SoundHandle sub = m_Sounds->IntegrateFMODSound(container, StreamedResource(), 0, 1, SoundHandle::kLoadingContainer);
    EXPECT_EQ(sub.GetLoadState(), SoundHandle::kLoaded);
    FMOD::Sound* expected = nullptr;
    fsb->getSubSound(1, &expected);
    EXPECT_EQ(container->m_Sound, expected);
    EXPECT_EQ(container->GetFSB(), fsb);
    SoundHandle whole = m_Sounds->GetHandle(a->m_Resource, 5, FMOD_CREATESAMPLE, 0, nullptr, true);
    EXPECT_EQ(whole.GetInstance()->GetFSB(), nullptr);
    EXPECT_EQ(whole->GetLengthPCM(), 200u);
}

// Parameters set while the sound loads reach the kit channel when it starts; live setters clamp
// for the kit but keep what was asked.
TEST_F(SoundManagerTest, ChannelParametersAreBufferedUntilTheKitChannelExists)
{
    const std::vector<uint8_t> wav = RampWav(4000);
    const std::string path = WriteFile("buffered.wav", wav);
    AudioClip* clip = MakeClip(path, wav.size(), SampleClip::kDecompressOnLoad);
    SoundHandle::Instance* loading = nullptr;
    ASSERT_EQ(LoadFMODSound(loading, path.c_str(), FMOD_NONBLOCKING | FMOD_CREATESAMPLE | FMOD_3D, clip,
                  uint32_t(wav.size()), 0, nullptr),
        FMOD_OK);
    SoundHandle handle = m_Sounds->IntegrateFMODSound(loading, clip->m_Resource, 0, -1, SoundHandle::kLoadingContainer);
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_FALSE(channel.IsNull());
    EXPECT_EQ(KitChannel(channel), nullptr);
    FMOD::ChannelGroup* group = nullptr;
    m_Kit->createChannelGroup("sfx", &group);
    const FMOD_VECTOR pos = {3, 0, 4};
    const FMOD_REVERB_CHANNELPROPERTIES reverb = {-100, -200, 0, nullptr};
    SoundChannelInstance* instance = channel.Get();
    EXPECT_EQ(instance->setMute(true), FMOD_OK);
    EXPECT_EQ(instance->SetLoop(true), FMOD_OK);
    EXPECT_EQ(instance->SetPositionPCM(100), FMOD_OK);
    EXPECT_EQ(instance->setChannelGroup(group), FMOD_OK);
    EXPECT_EQ(instance->setPriority(7), FMOD_OK);
    EXPECT_EQ(instance->setReverbProperties(&reverb), FMOD_OK);
    EXPECT_EQ(instance->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 96000), FMOD_OK);
    EXPECT_EQ(instance->set3DAttributes(&pos, nullptr), FMOD_OK);
    EXPECT_EQ(instance->set3DMinMaxDistance(2.0f, 50.0f), FMOD_OK);
    EXPECT_EQ(instance->set3DSpread(90.0f), FMOD_OK);
    instance->m_Volume = 0.5f;
    instance->m_Pitch = 2.0f;
    instance->m_Pan = -3.0f;
    instance->m_SpatialLevel = 0.25f;
    instance->m_Paused = false;
    bool flag = true;
    EXPECT_EQ(instance->isPlaying(&flag), FMOD_OK);
    EXPECT_FALSE(flag);
    EXPECT_EQ(instance->isVirtual(&flag), FMOD_OK);
    EXPECT_TRUE(flag);

    Frame();
    Frame();
    FMOD::Channel* kit = KitChannel(channel);
    ASSERT_NE(kit, nullptr);
    bool mute = false, paused = true;
    kit->getMute(&mute);
    kit->getPaused(&paused);
    EXPECT_TRUE(mute);
    EXPECT_FALSE(paused);
    FMOD_MODE mode = 0;
    kit->getMode(&mode);
    EXPECT_TRUE(mode & FMOD_LOOP_NORMAL);
    uint32_t position = 0, hi = 1, lo = 0;
    kit->getPosition(&position, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(position, 100u);
    kit->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    EXPECT_EQ(lo, 96000u);
    FMOD::ChannelGroup* actualGroup = nullptr;
    kit->getChannelGroup(&actualGroup);
    EXPECT_EQ(actualGroup, group);
    int32_t priority = 0;
    kit->getPriority(&priority);
    EXPECT_EQ(priority, 7);
    FMOD_REVERB_CHANNELPROPERTIES readReverb = {};
    kit->getReverbProperties(&readReverb);
    EXPECT_EQ(readReverb.Room, -200);
    float volume = 0.0f, frequency = 0.0f;
    kit->getVolume(&volume);
    kit->getFrequency(&frequency);
    EXPECT_FLOAT_EQ(volume, 0.5f);
    EXPECT_FLOAT_EQ(frequency, 96000.0f);

    LogCapture log;
    // Live: the kit gets clamped values, the buffer keeps the asked ones.
    EXPECT_EQ(instance->set3DSpread(500.0f), FMOD_OK);
    EXPECT_EQ(instance->set3DMinMaxDistance(-1.0f, -5.0f), FMOD_OK);
    EXPECT_EQ(instance->m_Buffer.spread, 500.0f);
    EXPECT_EQ(instance->m_Buffer.minDist, -1.0f);
    EXPECT_EQ(log.Count(), 0u);
    // Re-applied from the buffer, the unclamped spread reaches the kit, which refuses it.
    instance->m_Buffer.Mark(ParameterBuffer::kSpread);
    instance->ApplyBufferedParameters();
    EXPECT_TRUE(Contains(log, "Modules/Audio/Public/sound/SoundChannel("));
    EXPECT_TRUE(Contains(log, ") : Error executing channel->set3DSpread(spread) ("));

    // The end callback ignores a record of another type.
    SoundUserData foreign = {SoundUserDataTag(kSoundHandleUserDataText), instance, kSoundHandleUserDataText};
    kit->setUserData(&foreign);
    EXPECT_EQ(SoundChannelInstance::FMODChannelCallback(kit, FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr), FMOD_OK);
    EXPECT_FALSE(channel.IsNull());
    kit->setUserData(&instance->m_UserData);
    instance->Stop();
    EXPECT_TRUE(channel.IsNull());
}

TEST_F(SoundManagerTest, PlaybacksEndStopPauseAndRunOutOfChannels)
{
    const std::vector<uint8_t> wav = RampWav(480);
    const std::string path = WriteFile("short.wav", wav);
    AudioClip* clip = MakeClip(path, wav.size(), SampleClip::kDecompressOnLoad);
    SoundChannel playing = clip->CreateChannel(false);
    ASSERT_NE(KitChannel(playing), nullptr);
    // Clip sounds open looping; a player turns it off per channel.
    playing->SetLoop(false);
    // A one-shot ends in the kit's update and its holder sees null.
    Frame(256);
    EXPECT_FALSE(playing.IsNull());
    Frame(256);
    EXPECT_TRUE(playing.IsNull());

    // A channel whose sound never finished loading is deleted by Stop at once.
    SoundHandle::Instance* loading = nullptr;
    ASSERT_EQ(LoadFMODSound(loading, path.c_str(), FMOD_NONBLOCKING | FMOD_CREATESAMPLE, nullptr, uint32_t(wav.size()),
                  0, nullptr),
        FMOD_OK);
    SoundHandle handle = m_Sounds->IntegrateFMODSound(loading, StreamedResource(), 0, -1,
        SoundHandle::kLoadingContainer);
    SoundChannel waiting = handle.CreateChannel(false);
    ASSERT_FALSE(waiting.IsNull());
    waiting->Stop();
    EXPECT_TRUE(waiting.IsNull());

    // A 2D channel ignores the 3D pan level.
    SoundChannel flat = clip->CreateChannel(true);
    flat->m_SpatialLevel = 0.0f;
    flat->Update3DPanLevel();
    flat->Stop();
    EXPECT_TRUE(flat.IsNull());

    LogCapture log;
    std::vector<SoundChannel> all;
    for (int i = 0; i < m_MaxChannels; ++i)
        all.push_back(clip->CreateChannel(true));
    EXPECT_TRUE(clip->CreateChannel(true).IsNull());
    EXPECT_TRUE(log.Contains("Ran out of virtual channels. Sound will not be played."));
    ASSERT_EQ(log.Entries().back().instanceID, clip->GetInstanceID());

    // A disposed sound refuses to play.
    SoundHandle::Instance* instance = clip->GetSoundHandle().GetInstance();
    instance->Dispose();
    for (const SoundChannel& c : all)
        EXPECT_TRUE(c.IsNull());
    SoundHandle none;
    EXPECT_TRUE(instance->CreateChannel(none, false).IsNull());
    EXPECT_TRUE(log.Contains("Error: Trying to play disposed sound!\n"));
    Frame();
}

// Samples read and written as floats, with truncation, wrapping ranges and the refusals.
TEST_F(SoundManagerTest, SoundDataIsReadAndWrittenAsFloats)
{
    const std::vector<uint8_t> wav = RampWav(8);
    const std::string path = WriteFile("data.wav", wav);
    AudioClip* clip = MakeClip(path, wav.size(), SampleClip::kDecompressOnLoad);
    ASSERT_TRUE(clip->LoadFromResource());
    std::vector<float> read(8);
    ASSERT_TRUE(clip->GetData(read.data(), 8, 0));
    EXPECT_FLOAT_EQ(read[3], 24.0f / 32768.0f);
    EXPECT_EQ(clip->GetSoundHandle()->GetLengthPCM(), 8u);
    EXPECT_EQ(clip->GetSoundHandle()->GetNumChannels(), 1);

    LogCapture log;
    const std::vector<float> written = {0.5f, -0.25f, 0.125f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 9.0f, 9.0f};
    // Ten frames into an eight-frame sound from frame 6: two are discarded and the rest wraps.
    ASSERT_TRUE(clip->SetData(written.data(), 10, 6));
    EXPECT_TRUE(log.Contains("Data too long to fit the audioclip: clip. 2 sample(s) discarded"));
    ASSERT_TRUE(clip->GetData(read.data(), 8, 0));
    EXPECT_FLOAT_EQ(read[6], 0.5f);
    EXPECT_FLOAT_EQ(read[7], -0.25f);
    EXPECT_FLOAT_EQ(read[0], 0.125f);
    EXPECT_FLOAT_EQ(read[1], 0.0f);  // 2.0 is not clamped: 65536 keeps its low 16 bits
    EXPECT_TRUE(m_Sounds->m_ModifiedClips.next == &clip->m_ModifiedNode);

    // A wrapping read into an array that holds it.
    std::vector<float> wrapped(4);
    ASSERT_TRUE(clip->GetData(wrapped.data(), 4, 6));
    EXPECT_FLOAT_EQ(wrapped[0], 0.5f);
    EXPECT_FLOAT_EQ(wrapped[2], 0.125f);

    AudioClip* stream = MakeClip(path, wav.size(), SampleClip::kStreaming);
    EXPECT_FALSE(stream->GetData(read.data(), 1, 0));
    EXPECT_FALSE(stream->SetData(read.data(), 1, 0));
    EXPECT_TRUE(Contains(log, "Cannot get data from streamed samples."));
    EXPECT_TRUE(Contains(log, "Cannot set data on streamed samples."));
    SoundHandle unique = m_Sounds->GetHandle(clip->m_Resource, 0, FMOD_CREATESAMPLE, SoundHandle::Instance::kUnique,
        nullptr, true);
    EXPECT_FALSE(unique->SetData(read.data(), 1, 0));
    EXPECT_TRUE(log.Contains("Cannot set data on shared sample"));
    // An offset past the end is refused by the kit, not written out of range.
    EXPECT_FALSE(clip->SetData(read.data(), 1, 100));
    EXPECT_TRUE(Contains(log,
        "Error executing result = instance->m_Sound->lock(offsetBytes, lengthBytes, &ptr1, &ptr2, &len1, &len2)"));

    // A 24-bit sound is written, not only locked.
    std::vector<uint8_t> pcm24(12, 0);
    const std::string path24 = WriteFile("pcm24.wav", wav_test::Wav(pcm24, 1, 8000, 24));
    AudioClip* clip24 = MakeClip(path24, 56, SampleClip::kDecompressOnLoad);
    const float values[] = {0.5f, -1.0f, 1.5f, 0.25f};
    ASSERT_TRUE(clip24->SetData(values, 4, 0));
    ASSERT_TRUE(clip24->GetData(read.data(), 4, 0));
    EXPECT_FLOAT_EQ(read[0], 0.5f);
    EXPECT_FLOAT_EQ(read[1], -1.0f);
    EXPECT_FLOAT_EQ(read[2], 8388607.0f / 8388608.0f);

    // Leaving play mode reloads a preloading clip from its file.
    SoundManager::OnExitPlayModeStatic();
    ASSERT_TRUE(clip->GetData(read.data(), 8, 0));
    EXPECT_FLOAT_EQ(read[6], 48.0f / 32768.0f);
    EXPECT_TRUE(m_Sounds->m_ModifiedClips.Empty());
}

// Damaged clip files are refused through the sound layer with the kit's code in the message.
TEST_F(SoundManagerTest, DamagedWavFilesAreRefusedWithTheKitsText)
{
    const std::vector<uint8_t> good = RampWav(16);
    std::vector<uint8_t> truncated(good.begin(), good.end() - 5);
    std::vector<uint8_t> wrongHeader = good;
    wrongHeader[0] = 'X';
    std::vector<uint8_t> hugeHeader = good;
    hugeHeader[16] = hugeHeader[17] = hugeHeader[18] = hugeHeader[19] = 0xFF;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        FMOD_RESULT code;
    } cases[] = {
        {"truncated.wav", truncated, FMOD_ERR_FILE_BAD},
        {"empty.wav", {}, FMOD_ERR_FILE_BAD},
        {"header.wav", wrongHeader, FMOD_ERR_FORMAT},
        {"huge.wav", hugeHeader, FMOD_ERR_FILE_BAD},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        const std::string path = WriteFile(c.name, c.bytes);
        AudioClip* clip = MakeClip(path, c.bytes.size(), SampleClip::kDecompressOnLoad);
        EXPECT_FALSE(clip->LoadFromResource()) << c.name;
        EXPECT_TRUE(log.Contains(std::string("Error: Cannot create FMOD::Sound instance for resource ") + path + ", (" +
            FMOD_ErrorString(c.code) + ")"))
            << c.name;
    }
}
