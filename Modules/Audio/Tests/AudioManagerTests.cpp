// The audio manager: stored settings, the system start with its fallbacks and routing groups,
// output-device changes and the configuration notice, scheduled starts and pause, and the audio
// source's playback through them.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioMixerRuntime.h"
#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Tests/AudioManagerTestSupport.h"
#include "Modules/Audio/Tests/MixerTestSupport.h"
#include "Modules/Audio/Tests/SoundTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Platform/SoundKit/Tests/WavTestData.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ScopedTestManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Player/Player.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/PreloadManager/GarbageCollectSharedAssets.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/LogCapture.h"

namespace
{
    // Settings as data of version 1 held them: no requested buffer size.
    class AudioManagerVersion1 : public Object
    {
        LUDEX_DECLARE_OBJECT(AudioManagerVersion1, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        AudioManagerVersion1(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        int32_t bufferSize = 1024;
        int32_t speakerMode = 9;
    };

    template<class TransferFunction>
    void AudioManagerVersion1::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(speakerMode, "Default Speaker Mode");
        transfer.Transfer(bufferSize, "m_DSPBufferSize");
    }

    LUDEX_IMPLEMENT_CLASS(AudioManagerVersion1, Object, 930711, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(AudioManagerVersion1)
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(AudioManagerVersion1)

    FMOD_GUID KitGUID(uint32_t first)
    {
        FMOD_GUID guid = {first, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
        return guid;
    }

}

using AudioManagerTests::AudioManagerTest;
using AudioManagerTests::g_Notices;

TEST_F(AudioManagerTest, TheManagerMadeAtStartUpOutlivesAnUnusedAssetCollectionWithoutItsSlot)
{
    // A data file without audio settings leaves the manager's slot empty when the global managers load.
    Object* const slot = GetManagerFromContext(kAudioManager);
    SetManagerInContext(kAudioManager, nullptr);
    const int32_t id = m_Audio->GetInstanceID();
    LogCapture log;
    GarbageCollectSharedAssets(false, false);
    EXPECT_EQ(m_Audio, Object::FindInstanceIDInMemory(id, true));
    EXPECT_EQ(m_Audio, GetAudioManagerPtr());
    SetManagerInContext(kAudioManager, slot);
}

TEST_F(AudioManagerTest, StoredSettingsLoadedWhileTheStartUpManagerRunsTakeItsPlaceAndItsOutput)
{
    const std::string wav = "/tmp/audio-manager-out-" + std::to_string(getpid()) + ".wav";
    AudioOutputSettings output;
    output.wavPath = wav.c_str();
    output.framesPerUpdate = 800;
    ASSERT_TRUE(m_Audio->StartAudio(output));
    const int32_t startUpID = m_Audio->GetInstanceID();
    g_Notices.clear();

    // The settings as the global managers file holds them; made objects do not replace the running one.
    AudioManager* authored = Physics2DTests::Produce<AudioManager>();
    authored->m_Volume = 0.5f;
    authored->m_RolloffScale = 2.0f;
    authored->m_SampleRate = 24000;
    authored->m_RealVoiceCount = 16;
    TypeTree tree;
    ASSERT_TRUE(GenerateTypeTree(authored, 0, tree));
    const dynamic_array<uint8_t> bytes = TransferTests::WriteStreamed(*authored);
    Object::DestroyObject(authored);
    AudioManager* loaded = Physics2DTests::Produce<AudioManager>();
    TransferTests::ReadObjectThroughTree(*loaded, tree, bytes);
    EXPECT_EQ(m_Audio, GetAudioManagerPtr());

    loaded->AwakeFromLoad(3);
    EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(startUpID, true));
    m_Audio = loaded;
    EXPECT_EQ(loaded, GetAudioManagerPtr());
    EXPECT_EQ(loaded, CreateAudioManagerIfMissing());
    EXPECT_EQ(loaded, GetManagerFromContext(kAudioManager));
    // Started once on the stored values: no restart notice.
    EXPECT_TRUE(g_Notices.empty());
    EXPECT_EQ(24000, loaded->GetOutputSampleRate());
    EXPECT_EQ(16, loaded->m_ActiveRealVoiceCount);
    float volume = 0.0f, doppler = 0.0f, distance = 0.0f, rolloff = 0.0f;
    loaded->GetChannelGroup_FX_UseVolume()->getVolume(&volume);
    EXPECT_EQ(0.5f, volume);
    loaded->GetChannelGroup_NoFX_UseVolume()->getVolume(&volume);
    EXPECT_EQ(0.5f, volume);
    loaded->GetFMODSystem()->get3DSettings(&doppler, &distance, &rolloff);
    EXPECT_EQ(2.0f, rolloff);

    // One frame's worth at the stored rate per update, into the same file.
    const uint64_t before = loaded->GetDSPClock();
    for (int i = 0; i < 3; ++i)
        loaded->Update();
    EXPECT_EQ(before + 3 * 400, loaded->GetDSPClock());
    Object::DestroyObject(loaded);
    SF_INFO info = {};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    sf_close(file);
    EXPECT_EQ(24000, info.samplerate);
    EXPECT_EQ(sf_count_t(before + 3 * 400), info.frames);
    unlink(wav.c_str());

    m_Audio = CreateAudioManagerIfMissing();
    ASSERT_NE(m_Audio, nullptr);
    Restart();
}

// A stored manager that runs when another stored one wakes belongs to its file, and a load in
// progress may still hold it: it stops and stays, while the one made at start-up goes.
TEST_F(AudioManagerTest, AStoredManagerReplacedByAnotherStoredOneStopsButStays)
{
    const int32_t startUpID = m_Audio->GetInstanceID();
    AudioManager* first = Physics2DTests::Produce<AudioManager>();
    Object::SetIsPersistent(first, true);
    first->AwakeFromLoad(3);
    EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(startUpID, true));
    ASSERT_EQ(first, GetAudioManagerPtr());
    ASSERT_NE(nullptr, first->GetFMODSystem());

    AudioManager* second = Physics2DTests::Produce<AudioManager>();
    Object::SetIsPersistent(second, true);
    second->AwakeFromLoad(3);
    EXPECT_EQ(second, GetAudioManagerPtr());
    EXPECT_EQ(second, GetManagerFromContext(kAudioManager));
    EXPECT_EQ(first, Object::FindInstanceIDInMemory(first->GetInstanceID(), true));
    EXPECT_EQ(nullptr, first->GetFMODSystem());
    EXPECT_NE(nullptr, second->GetFMODSystem());

    for (AudioManager* stored : {first, second})
    {
        Object::SetIsPersistent(stored, false);
        Object::DestroyObject(stored);
    }
    m_Audio = CreateAudioManagerIfMissing();
    ASSERT_NE(m_Audio, nullptr);
    Restart();
}

TEST_F(AudioManagerTest, SettingsAreKeptInTheirRanges)
{
    struct Case
    {
        int32_t speaker, rate, virtualVoices, realVoices, buffer;
        int32_t wantSpeaker, wantRate, wantVirtual, wantReal, wantBuffer;
    };
    const Case cases[] = {
        {0, -5, 0, 0, -1, 1, 0, 1, 1, 0},
        {9, 192000, 5000, 300, 9000, 7, 96000, 4095, 255, 8192},
        {2, 44100, 512, 32, 1024, 2, 44100, 512, 32, 1024},
    };
    for (const Case& c : cases)
    {
        m_Audio->m_DefaultSpeakerMode = c.speaker;
        m_Audio->m_SampleRate = c.rate;
        m_Audio->m_VirtualVoiceCount = c.virtualVoices;
        m_Audio->m_RealVoiceCount = c.realVoices;
        m_Audio->m_RequestedDSPBufferSize = c.buffer;
        m_Audio->m_Volume = 3.0f;
        m_Audio->m_RolloffScale = -1.0f;
        m_Audio->CheckConsistency();
        EXPECT_EQ(c.wantSpeaker, m_Audio->m_DefaultSpeakerMode);
        EXPECT_EQ(c.wantRate, m_Audio->m_SampleRate);
        EXPECT_EQ(c.wantVirtual, m_Audio->m_VirtualVoiceCount);
        EXPECT_EQ(c.wantReal, m_Audio->m_RealVoiceCount);
        EXPECT_EQ(c.wantBuffer, m_Audio->m_RequestedDSPBufferSize);
        EXPECT_EQ(1.0f, m_Audio->m_Volume);
        EXPECT_EQ(0.0f, m_Audio->m_RolloffScale);
    }
}

TEST_F(AudioManagerTest, StoredSettingsRoundTripAndOldDataKeepsItsBufferLength)
{
    m_Audio->m_SpatializerPlugin = "abc";
    m_Audio->m_Volume = 0.25f;
    m_Audio->m_RequestedDSPBufferSize = 512;
    const dynamic_array<uint8_t> bytes = TransferTests::WriteStreamed(*m_Audio);
    // 3 floats, 5 ints, "abc" padded to 8 bytes, an empty string, 2 bools padded to 4, 1 int.
    ASSERT_EQ(size_t(12 + 20 + 8 + 4 + 4 + 4), bytes.size());
    EXPECT_EQ(0, memcmp(bytes.data() + 32, "\x03\0\0\0abc\0", 8));

    TypeTree tree;
    ASSERT_TRUE(GenerateTypeTree(m_Audio, 0, tree));
    EXPECT_EQ(2, tree.data->nodes[0].version);
    m_Audio->Reset();
    TransferTests::ReadObjectThroughTree(*m_Audio, tree, bytes);
    EXPECT_STREQ("abc", m_Audio->m_SpatializerPlugin.c_str());
    EXPECT_EQ(0.25f, m_Audio->m_Volume);
    EXPECT_EQ(512, m_Audio->m_RequestedDSPBufferSize);

    AudioManagerVersion1* old = Physics2DTests::Produce<AudioManagerVersion1>();
    TypeTree oldTree;
    ASSERT_TRUE(GenerateTypeTree(old, 0, oldTree));
    const dynamic_array<uint8_t> oldBytes = TransferTests::WriteStreamed(*old);
    Object::DestroyObject(old);
    m_Audio->Reset();
    TransferTests::ReadObjectThroughTree(*m_Audio, oldTree, oldBytes);
    EXPECT_EQ(1024, m_Audio->m_DSPBufferSize);
    EXPECT_EQ(1024, m_Audio->m_RequestedDSPBufferSize);
}

TEST_F(AudioManagerTest, StartBuildsTheRoutingGroupsAndAppliesVolume)
{
    m_Audio->m_Volume = 0.5f;
    m_Audio->AwakeFromLoad(0);
    FMOD::ChannelGroup* master = m_Audio->GetChannelGroup_FMODMaster();
    ASSERT_NE(master, nullptr);
    struct Link
    {
        FMOD::ChannelGroup* group;
        FMOD::ChannelGroup* parent;
        float volume;
    };
    const Link links[] = {
        {m_Audio->GetChannelGroup_FX_IgnoreVolume(), master, 1.0f},
        {m_Audio->GetChannelGroup_FX_UseVolume(), m_Audio->GetChannelGroup_FX_IgnoreVolume(), 0.5f},
        {m_Audio->GetChannelGroup_NoFX_IgnoreVolume(), master, 1.0f},
        {m_Audio->GetChannelGroup_NoFX_UseVolume(), m_Audio->GetChannelGroup_NoFX_IgnoreVolume(), 0.5f},
    };
    for (const Link& link : links)
    {
        ASSERT_NE(link.group, nullptr);
        FMOD::ChannelGroup* parent = nullptr;
        link.group->getParentGroup(&parent);
        EXPECT_EQ(link.parent, parent);
        float volume = 0.0f;
        link.group->getVolume(&volume);
        EXPECT_EQ(link.volume, volume);
    }
    // The running values match the settings: a second awake does not restart.
    EXPECT_EQ(m_Audio->m_DSPBufferSize, m_Audio->GetDSPBufferSize());
    m_Audio->AwakeFromLoad(0);
    EXPECT_TRUE(g_Notices.empty());
    ASSERT_NE(m_Audio->GetOutputRecorder(), nullptr);
    const uint32_t renderer = m_Audio->GetOutputRecorderPlugin();
    m_Audio->m_RealVoiceCount = 16;
    m_Audio->AwakeFromLoad(0);
    EXPECT_EQ((std::vector<bool>{false}), g_Notices);
    // The internal output recorder runs its plug-in again after the restart, registered once.
    EXPECT_NE(m_Audio->GetOutputRecorder(), nullptr);
    EXPECT_EQ(m_Audio->GetOutputRecorderPlugin(), renderer);
    char name[32] = {};
    EXPECT_EQ(m_Audio->GetFMODSystem()->getPluginInfo(renderer, name, sizeof(name), nullptr), FMOD_OK);
    EXPECT_STREQ(name, "LudexAudioRenderer");
    m_Audio->CloseFMOD();
    EXPECT_EQ(m_Audio->GetOutputRecorder(), nullptr);
}

TEST_F(AudioManagerTest, StartFallsBackOnSpeakerModeRateAndDevice)
{
    // A 44.1 kHz quad device that refuses anything above: the custom rate and the kit's own rate
    // fall back to the device's rate; speaker mode 7 is asked for as is and falls back to stereo.
    SoundKitDriver device = {"Quad", KitGUID(7), 44100, 4, 44100, 4, false};
    SoundKit_SetDrivers(&device, 1);
    m_Audio->m_DefaultSpeakerMode = 7;
    LogCapture log;
    ASSERT_TRUE(m_Audio->StartAudio(AudioOutputSettings()));
    EXPECT_TRUE(log.Contains(
        "FMOD could not set speaker mode to the one specified in the project settings (7). "
        "Falling back to stereo."));
    EXPECT_TRUE(log.Contains(
        "FMOD failed to set the software format to the custom sample rate 48000, trying "
        "software fallback rate 48000"));
    EXPECT_TRUE(log.Contains(
        "Forced to initialize FMOD to to the device driver's system output rate 44100, this may "
        "impact performance and/or give inconsistent experiences compared to selected sample "
        "rate 48000"));
    EXPECT_EQ(44100, m_Audio->GetOutputSampleRate());
    FMOD_SPEAKERMODE mode = 0;
    m_Audio->GetFMODSystem()->getSpeakerMode(&mode);
    EXPECT_EQ(2, mode);

    // Mode 5 above the device's 4 is lowered to 4 without a warning.
    m_Audio->m_DefaultSpeakerMode = 5;
    LogCapture quiet;
    ASSERT_TRUE(m_Audio->StartAudio(AudioOutputSettings()));
    m_Audio->GetFMODSystem()->getSpeakerMode(&mode);
    EXPECT_EQ(4, mode);
    EXPECT_FALSE(quiet.Contains("Falling back to stereo."));

    // A device that cannot be opened: the start ends on the no-sound output, groups and all.
    device.failsInit = true;
    SoundKit_SetDrivers(&device, 1);
    LogCapture failing;
    ASSERT_TRUE(m_Audio->StartAudio(AudioOutputSettings()));
    EXPECT_TRUE(
        failing.Contains("FMOD failed to initialize the output device.: \"Error initializing output device.\" (60)"));
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
    m_Audio->GetFMODSystem()->getOutput(&output);
    EXPECT_EQ(FMOD_OUTPUTTYPE_NOSOUND, output);
    EXPECT_NE(nullptr, m_Audio->GetChannelGroup_FX_UseVolume());
    EXPECT_NE(nullptr, GetSoundManager());

    // Leaving application pause on the emulated output restarts once, even when it ends there again.
    ASSERT_TRUE(m_Audio->IsEmulatedOutput());
    g_Notices.clear();
    m_Audio->SetApplicationPaused(true);
    m_Audio->SetApplicationPaused(false);
    EXPECT_EQ((std::vector<bool>{false}), g_Notices);
    EXPECT_FALSE(m_Audio->IsEmulatedOutput());
    m_Audio->SetApplicationPaused(true);
    m_Audio->SetApplicationPaused(false);
    EXPECT_EQ(1u, g_Notices.size());
}

TEST_F(AudioManagerTest, DisabledAudioStartsNothing)
{
    m_Audio->m_DisableAudio = true;
    m_Audio->CloseFMOD();
    EXPECT_FALSE(m_Audio->InitFMOD(0));
    m_Audio->AwakeFromLoad(0);
    EXPECT_EQ(nullptr, m_Audio->GetChannelGroup_FMODMaster());
    EXPECT_EQ(nullptr, GetSoundManager());
    EXPECT_TRUE(GetAudioModule().IsAudioDisabled());
}

// The module's face: its three steps are installed (the video step without work, as no video
// texture exists), and the do-nothing module answers as a missing manager.
TEST_F(AudioManagerTest, TheModuleInstallsItsStepsAndAnswersSafelyWithoutIt)
{
    PlayerLoopCallbacks& loop = GetPlayerLoopCallbacks();
    EXPECT_NE(nullptr, loop.slots[PlayerLoopCallbacks::kPostLateUpdateUpdateAudio]);
    EXPECT_NE(nullptr, loop.slots[PlayerLoopCallbacks::kFixedUpdateAudioFixedUpdate]);
    ASSERT_NE(nullptr, loop.slots[PlayerLoopCallbacks::kPostLateUpdateUpdateVideoTextures]);
    const bool* videoWork = loop.hasWork[PlayerLoopCallbacks::kPostLateUpdateUpdateVideoTextures];
    ASSERT_NE(nullptr, videoWork);
    EXPECT_FALSE(*videoWork);
    EXPECT_FALSE(GetAudioModule().IsAudioDisabled());
    EXPECT_TRUE(GetAudioModule().IsManagerAvailable());

    IAudio& installed = GetAudioModule();
    SetAudioModule(nullptr);
    IAudio& none = GetAudioModule();
    EXPECT_TRUE(none.IsAudioDisabled());
    EXPECT_FALSE(none.IsManagerAvailable());
    EXPECT_EQ(0, none.GetNumOutputDrivers());
    EXPECT_EQ(0u, none.GetDSPClock());
    EXPECT_FALSE(none.SampleProviderExists(1));
    AudioSampleProvider* provider = reinterpret_cast<AudioSampleProvider*>(1);
    EXPECT_FALSE(none.AcquireSampleProvider(1, &provider));
    EXPECT_EQ(nullptr, provider);
    SetAudioModule(&installed);

    // Sample providers by id through the module.
    const AudioSampleProvider::ProviderId id = AudioSampleProvider::Create(2, 48000);
    EXPECT_TRUE(installed.SampleProviderExists(id));
    ASSERT_TRUE(installed.AcquireSampleProvider(id, &provider));
    EXPECT_EQ(id, provider->GetId());
    provider->Release();
    EXPECT_TRUE(AudioSampleProvider::Remove(id));
    EXPECT_FALSE(installed.SampleProviderExists(id));
}

TEST_F(AudioManagerTest, OutputDeviceChoiceAndDeviceListChanges)
{
    const SoundKitDriver devices[] = {
        {"Speakers", KitGUID(1), 48000, 2, 0, 0, false},
        {"Headset", KitGUID(2), 48000, 2, 0, 0, false},
        {"Broken", KitGUID(3), 48000, 2, 0, 0, true},
    };
    SoundKit_SetDrivers(devices, 3);
    Restart();
    EXPECT_EQ(3, GetAudioModule().GetNumOutputDrivers());

    const LudexGUID headset(2, 0, 0, 0), broken(3, 0, 0, 0), speakers(1, 0, 0, 0), missing(9, 0, 0, 0);
    EXPECT_TRUE(m_Audio->SetActiveOutputDriver(&headset));
    int32_t driver = -1;
    m_Audio->GetFMODSystem()->getDriver(&driver);
    EXPECT_EQ(1, driver);
    // The current device again, and the default device: no notice.
    m_Audio->DispatchConfigurationChanged();
    EXPECT_EQ((std::vector<bool>{true}), g_Notices);
    EXPECT_TRUE(m_Audio->SetActiveOutputDriver(&headset));
    EXPECT_FALSE(m_Audio->SetActiveOutputDriver(&missing));
    // A device that fails to open leaves the current one in place.
    EXPECT_FALSE(m_Audio->SetActiveOutputDriver(&broken));
    m_Audio->GetFMODSystem()->getDriver(&driver);
    EXPECT_EQ(1, driver);
    EXPECT_TRUE(m_Audio->SetActiveOutputDriver(nullptr));
    m_Audio->DispatchConfigurationChanged();
    EXPECT_EQ((std::vector<bool>{true}), g_Notices);

    // The device list changes: the default device is selected again and the notice says so.
    SoundKit_SetDrivers(devices, 2);
    Frame(0);
    EXPECT_EQ((std::vector<bool>{true, true}), g_Notices);

    // The chosen device can no longer be opened: a warning and a full restart at the next update.
    EXPECT_TRUE(m_Audio->SetActiveOutputDriver(&speakers));
    m_Audio->DispatchConfigurationChanged();
    g_Notices.clear();
    SoundKitDriver gone[] = {{"Speakers", KitGUID(1), 48000, 2, 0, 0, true}};
    SoundKit_SetDrivers(gone, 1);
    LogCapture log;
    Frame(0);
    EXPECT_TRUE(log.Contains(
        "Default audio device was changed, but the audio system failed to initialize it. "
        "Attempting to reset sound system."));
    EXPECT_EQ((std::vector<bool>{false}), g_Notices);
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
    m_Audio->GetFMODSystem()->getOutput(&output);
    EXPECT_EQ(FMOD_OUTPUTTYPE_NOSOUND, output);
}

TEST_F(AudioManagerTest, TheModuleStoresTheActiveInputDeviceAndNullClearsIt)
{
    const LudexGUID microphone(4, 0, 0, 0);
    GetAudioModule().SetActiveInputDevice(&microphone);
    EXPECT_EQ(microphone, m_Audio->GetActiveInputDevice());
    GetAudioModule().SetActiveInputDevice(nullptr);
    EXPECT_EQ(LudexGUID(), m_Audio->GetActiveInputDevice());
}

namespace
{
    int g_Reloads = 0;
    void ReloadFromNotice(bool)
    {
        if (g_Reloads++ < 3)
            GetAudioManagerPtr()->ReloadFMOD();
    }
}

TEST_F(AudioManagerTest, ANoticeHandlerThatRestartsGetsOneNestedNotice)
{
    g_Reloads = 0;
    GlobalCallbacks::Get().audioConfigurationChanged.Register(&ReloadFromNotice);
    LogCapture log;
    m_Audio->ReloadFMOD();
    GlobalCallbacks::Get().audioConfigurationChanged.Unregister(&ReloadFromNotice);
    EXPECT_EQ(2u, g_Notices.size());
    EXPECT_EQ(1u, log.CountOfType(LogType_Error));
    EXPECT_TRUE(log.Contains(
        "It appears that OnAudioConfigurationChanged is being called recursively and therefore "
        "the calls have been aborted after two recursions. Use the deviceWasChanged argument to "
        "only call AudioSettings.SetConfiguration in response to device changes."));
}

TEST_F(AudioManagerTest, ScheduledStartsCountOnTheAudioClock)
{
    AudioClip& clip = Clip();
    AudioSource& source = Source(clip);
    Frame(1000);
    const uint64_t clockAtUpdate = m_Audio->GetDSPClock();

    // Relative: d seconds after the update that takes the source from the queue.
    source.Play(-0.5);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_NE(nullptr, source.GetMainChannel().Get());
    Frame(0);
    EXPECT_EQ(clockAtUpdate + 24000, StartDelay(source));
    EXPECT_TRUE(source.m_HasScheduledStart);

    // Absolute: on the clock less the ticks spent paused (the manager's total, earlier tests' pauses
    // included).
    const uint64_t pausedBefore = m_Audio->GetPausedDSPTicks();
    m_Audio->SetPause(true);
    Frame(1000);
    m_Audio->SetPause(true);
    Frame(1000);
    m_Audio->SetPause(false);
    EXPECT_EQ(pausedBefore + 2000u, m_Audio->GetPausedDSPTicks());
    source.Play(0.5);
    Frame(0);
    EXPECT_EQ(24000u + pausedBefore + 2000u, StartDelay(source));

    // Immediate: no delay; the clip is heard from the next mixed block.
    source.Play(0.0);
    EXPECT_FALSE(source.m_HasScheduledStart);
    Frame(0);
    EXPECT_FALSE(source.m_HasScheduledStart);
    bool playing = false;
    source.GetMainChannel().Get()->isPlaying(&playing);
    EXPECT_TRUE(playing);
}

TEST_F(AudioManagerTest, SourcePlaybackOnThePlayersClock)
{
    AudioClip& clip = Clip(4800);
    AudioSource& source = Source(clip);
    source.Play(0.0);
    Frame(0);
    SoundChannelInstance* main = source.GetMainChannel().Get();
    ASSERT_NE(main, nullptr);
    // Channels play into the source's dry group, under its wet group, under "FX_UseVol".
    FMOD::ChannelGroup* group = nullptr;
    main->GetFMODChannel()->getChannelGroup(&group);
    EXPECT_EQ(source.GetDryGroup(), group);
    source.GetWetGroup()->getParentGroup(&group);
    EXPECT_EQ(m_Audio->GetChannelGroup_FX_UseVolume(), group);
    source.SetBypassListenerEffects(true);
    source.GetWetGroup()->getParentGroup(&group);
    EXPECT_EQ(m_Audio->GetChannelGroup_NoFX_UseVolume(), group);

    // Pause keeps the position; Play resumes the same channel.
    Frame(1200);
    source.Pause();
    EXPECT_FALSE(source.IsPlaying());
    Frame(1200);
    uint32_t position = 0;
    main->GetFMODChannel()->getPosition(&position, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(1200u, position);
    source.Play(0.0);
    EXPECT_EQ(main, source.GetMainChannel().Get());
    EXPECT_TRUE(source.IsPlaying());

    // One-shots outlive Stop(false) and a restart; Stop(true) ends them.
    source.PlayOneShot(clip, 0.5f);
    source.Stop(false);
    EXPECT_TRUE(source.IsPlaying());
    source.Stop(true);
    EXPECT_FALSE(source.IsPlaying());

    // The clip runs out on the player's clock: isPlaying turns false and the source goes idle.
    source.Play(0.0);
    Frame(0);
    EXPECT_TRUE(source.IsPlaying());
    Frame(4800);
    Frame(0);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_FALSE(source.m_Node.IsLinked());

    // A restart releases the groups of idle sources too; the next play builds them anew.
    ASSERT_TRUE(m_Audio->StartAudio(AudioOutputSettings()));
    EXPECT_EQ(nullptr, source.GetDryGroup());
    source.Play(0.0);
    Frame(0);
    source.GetWetGroup()->getParentGroup(&group);
    EXPECT_EQ(m_Audio->GetChannelGroup_NoFX_UseVolume(), group);
    EXPECT_TRUE(source.IsPlaying());

    // A disabled source refuses to play.
    source.SetEnabled(false);
    LogCapture log;
    source.Play(0.0);
    EXPECT_TRUE(log.Contains("Can not play a disabled audio source"));
    EXPECT_FALSE(source.IsPlaying());
}

// Play while the manager is paused resumes the playing channel where it is (paused until the
// pause ends); it does not start the clip again.
TEST_F(AudioManagerTest, PlayUnderTheManagersPauseKeepsTheChannelAndItsPosition)
{
    AudioClip& clip = Clip(4800);
    AudioSource& source = Source(clip);
    source.Play(0.0);
    Frame(0);
    Frame(1200);
    SoundChannelInstance* main = source.GetMainChannel().Get();
    ASSERT_NE(main, nullptr);
    m_Audio->SetPause(true);
    Frame(1200);
    source.Play(0.0);
    EXPECT_EQ(main, source.GetMainChannel().Get());
    Frame(1200);
    uint32_t position = 0;
    main->GetFMODChannel()->getPosition(&position, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(1200u, position);
    m_Audio->SetPause(false);
    Frame(0);
    Frame(1200);
    main->GetFMODChannel()->getPosition(&position, FMOD_TIMEUNIT_PCM);
    EXPECT_EQ(2400u, position);
    EXPECT_TRUE(source.IsPlaying());
}

// A kit call that fails on one of a source's channels is logged as the source's call, with the
// kit's text for the result.
TEST_F(AudioManagerTest, AKitCallFailingOnASourcesChannelIsReportedAsTheSourcesCall)
{
    AudioClip& clip = Clip();
    AudioSource& source = Source(clip);
    // A playback whose kit channel went without telling it: every call on it answers the kit's
    // invalid handle (36).
    SoundChannel external = clip.CreateChannel(true);
    FMOD::Channel* kit = SoundTests::KitChannel(external);
    ASSERT_NE(kit, nullptr);
    kit->setCallback(nullptr);
    kit->stop();
    LogCapture log;
    source.AttachExternalChannel(external);
    for (const char* call :
        {"channel.set3DSpread(cache.spread)", "channel.set3DMinMaxDistance(cache.minDistance, cache.maxDistance)",
            "channel.getReverbProperties(&props)", "channel.setReverbProperties(&props)",
            "channel.setPriority(cache.priority)", "channel->isVirtual(&isVirtual)"})
    {
        bool found = false;
        for (const std::string& message : log.Messages())
            found |= message.rfind("./Modules/Audio/Public/AudioSource(", 0) == 0 &&
                message.find(std::string(") : Error executing ") + call + " (An invalid object handle was used.)") !=
                    std::string::npos;
        EXPECT_TRUE(found) << call;
    }
    external->Stop();
}

// A destroyed clip takes its sounds with it: what plays them stops.
TEST_F(AudioManagerTest, DestroyingAClipStopsItsPlaybacks)
{
    AudioClip& clip = Clip();
    AudioSource& source = Source(clip);
    source.Play(0.0);
    source.PlayOneShot(clip, 1.0f);
    Frame(0);
    Frame(1200);
    ASSERT_TRUE(source.IsPlaying());
    DestroyObjectHighLevel(m_Clip);
    m_Clip = nullptr;
    Frame(0);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_TRUE(source.GetMainChannel().IsNull());
}

// Unloading a clip updates the kit until its sounds are gone; those updates mix nothing, so the
// output stays on the player's clock.
TEST_F(AudioManagerTest, UnloadingAClipBetweenUpdatesMixesNothing)
{
    AudioOutputSettings settings;
    settings.framesPerUpdate = 800;
    ASSERT_TRUE(m_Audio->StartAudio(settings));
    AudioClip& clip = Clip();
    ASSERT_TRUE(clip.LoadFromResource());
    m_Audio->Update();
    const uint64_t clock = m_Audio->GetDSPClock();
    clip.UnloadAudioData();
    ASSERT_TRUE(clip.LoadFromResource());
    DestroyObjectHighLevel(m_Clip);
    m_Clip = nullptr;
    EXPECT_EQ(clock, m_Audio->GetDSPClock());
    m_Audio->Update();
    EXPECT_EQ(clock + 800, m_Audio->GetDSPClock());
}

// The managed domain going takes the clips made by script with it (their read callbacks point into
// it); clips read from data stay.
TEST_F(AudioManagerTest, ScriptClipsGoWithTheManagedDomain)
{
    AudioClip& stored = Clip();
    ASSERT_TRUE(stored.LoadFromResource());
    AudioClip* made = Physics2DTests::Produce<AudioClip>();
    ASSERT_TRUE(made->CreateUserSound("tone", 4800, 1, 48000, false));
    const int32_t madeID = made->GetInstanceID(), storedID = stored.GetInstanceID();
    GlobalCallbacks::Get().beforeDomainUnload.Invoke();
    EXPECT_EQ(nullptr, Object::FindInstanceIDInMemory(madeID, true));
    EXPECT_EQ(&stored, Object::FindInstanceIDInMemory(storedID, true));
}

TEST_F(AudioManagerTest, DistanceRolloffAndTheListener)
{
    AudioClip& clip = Clip();
    AudioSource& source = Source(clip);
    source.SetMaxDistance(10.0f);
    source.SetMinDistance(2.0f);
    struct Case
    {
        AudioSource::RolloffMode mode;
        float distance, gain;
    };
    const Case cases[] = {
        {AudioSource::kRolloffLogarithmic, 1.0f, 1.0f},
        {AudioSource::kRolloffLogarithmic, 4.0f, 0.5f},
        {AudioSource::kRolloffLogarithmic, 40.0f, 0.05f},
        {AudioSource::kRolloffLinear, 2.0f, 1.0f},
        {AudioSource::kRolloffLinear, 6.0f, 0.5f},
        {AudioSource::kRolloffLinear, 12.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        source.SetRolloffMode(c.mode);
        EXPECT_FLOAT_EQ(c.gain, source.ComputeDistanceAttenuation(c.distance)) << c.mode << " at " << c.distance;
    }

    // A fully 3D source 4 units from the first listener plays at half volume; 8 units, at a
    // quarter; a 2D source at full volume. The kit hears the newest listener, and effects read its
    // matrix from the manager's listener data.
    source.SetRolloffMode(AudioSource::kRolloffLogarithmic);
    source.SetSpatialBlend(1.0f);
    GameObject& near = NewObject("near ear", nullptr, Vector3f(0.0f, 4.0f, 0.0f));
    AudioListener& nearEar = Add<AudioListener>(near);
    Wake(near);
    GameObject& far = NewObject("far ear", nullptr, Vector3f(8.0f, 0.0f, 0.0f));
    AudioListener& farEar = Add<AudioListener>(far);
    Wake(far);
    source.Play(0.0);
    auto volume = [&] {
        Frame(0);
        float v = 0.0f;
        source.GetMainChannel().Get()->GetFMODChannel()->getVolume(&v);
        return v;
    };
    EXPECT_FLOAT_EQ(0.5f, volume());
    EXPECT_EQ(8.0f, m_Audio->GetListenerData().listenerMatrix[12]);
    nearEar.SetEnabled(false);
    EXPECT_FLOAT_EQ(0.25f, volume());
    EXPECT_FLOAT_EQ(8.0f, m_Audio->GetListenerPosition().x);
    // A new blend reaches the distance volume one update after the channel takes it.
    source.SetSpatialBlend(0.0f);
    EXPECT_FLOAT_EQ(0.25f, volume());
    EXPECT_FLOAT_EQ(1.0f, volume());
    farEar.SetEnabled(false);
}

// A channel's distance volume blends by the spatial level it already has, set after it: a new
// channel is fully 3D, so its first update attenuates fully and the next one by the blend. The
// volume is set twice an update, with the distance volume and with the source's volume.
TEST_F(AudioManagerTest, AChannelsDistanceVolumeBlendsByTheLevelItAlreadyHas)
{
    AudioClip& clip = Clip();
    AudioSource& source = Source(clip);
    source.SetMinDistance(2.0f);
    source.SetRolloffMode(AudioSource::kRolloffLogarithmic);
    source.SetSpatialBlend(0.4f);
    source.SetVolume(0.45f);
    source.SetLoop(true);
    GameObject& head = NewObject("ear", nullptr, Vector3f(0.0f, 4.0f, 0.0f));
    Add<AudioListener>(head);
    Wake(head);
    Frame(0);
    // Attenuation 0.5 at twice the min distance; blended by 0.4 it is 0.8.
    auto lastTwo = [](FMOD::Channel* channel, float first, float second, const char* what) {
        float set[2] = {};
        ASSERT_GE(SoundKit_GetVolumesSet(channel, set, 2), 2) << what;
        EXPECT_FLOAT_EQ(first, set[0]) << what;
        EXPECT_FLOAT_EQ(second, set[1]) << what;
    };
    source.Play(0.0);
    FMOD::Channel* main = source.GetMainChannel().Get()->GetFMODChannel();
    lastTwo(main, 0.5f, 0.225f, "the main channel at play");
    Frame(0);
    lastTwo(main, 0.36f, 0.36f, "the main channel's next update");

    // A one-shot's scale rides on both sets.
    source.PlayOneShot(clip, 0.5f);
    int32_t count = 0;
    source.GetDryGroup()->getNumChannels(&count);
    ASSERT_EQ(2, count);
    FMOD::Channel* shot = nullptr;
    source.GetDryGroup()->getChannel(1, &shot);
    ASSERT_NE(main, shot);
    lastTwo(shot, 0.25f, 0.1125f, "the one-shot at play");
    Frame(0);
    lastTwo(shot, 0.18f, 0.18f, "the one-shot's next update");
    source.Stop(true);
}

TEST_F(AudioManagerTest, ListenerFollowsEveryMoveOfItselfOrItsParentAndComesToRest)
{
    GameObject& rig = NewObject("rig", nullptr, Vector3f(1.0f, 0.0f, 0.0f));
    GameObject& head = NewObject("head", &rig, Vector3f(0.0f, 2.0f, 0.0f));
    AudioListener& ear = Add<AudioListener>(head);
    Wake(rig);
    Wake(head);
    Transform& rigTransform = *rig.QueryComponent<Transform>();
    Transform& headTransform = *head.QueryComponent<Transform>();
    // Standing still: the kit keeps the position, nothing moves.
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame(0);
        EXPECT_FLOAT_EQ(1.0f, m_Audio->GetListenerPosition().x);
        EXPECT_FLOAT_EQ(2.0f, m_Audio->GetListenerPosition().y);
        EXPECT_EQ(0.0f, ear.GetLastVelocity().x);
    }
    struct Move
    {
        const char* what;
        std::function<void()> apply;
        float x, y;
    };
    const Move moves[] = {
        {"the listener", [&] { headTransform.SetLocalPosition(Vector3f(0.0f, 3.0f, 0.0f)); }, 1.0f, 3.0f},
        {"its parent", [&] { rigTransform.SetPosition(Vector3f(5.0f, 0.0f, 0.0f)); }, 5.0f, 3.0f},
        {"its parent's scale", [&] { rigTransform.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f)); }, 5.0f, 6.0f},
    };
    for (const Move& move : moves)
    {
        const float before = m_Audio->GetListenerPosition().x;
        move.apply();
        Frame(0);
        EXPECT_FLOAT_EQ(move.x, m_Audio->GetListenerPosition().x) << move.what;
        EXPECT_FLOAT_EQ(move.y, m_Audio->GetListenerPosition().y) << move.what;
        EXPECT_FLOAT_EQ(move.x, ear.GetPosition().x) << move.what;
        // The frame after the move brings the velocity back to rest.
        Frame(0);
        EXPECT_EQ(0.0f, ear.GetLastVelocity().x) << move.what << " from " << before;
        EXPECT_EQ(0.0f, ear.GetLastVelocity().y) << move.what;
        EXPECT_FLOAT_EQ(move.y, m_Audio->GetListenerPosition().y) << move.what;
    }
    // A rotation turns the world matrix the listener keeps.
    headTransform.SetLocalRotation(Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    Frame(0);
    EXPECT_NEAR(0.0f, ear.GetWorldMatrix().Get(0, 0), 1e-5f);
    ear.SetEnabled(false);
}

TEST_F(AudioManagerTest, ClipModesFollowLoadTypeCompressionAndChannels)
{
    struct Case
    {
        int32_t loadType, compression, channels;
        float length;
        bool background;
        FMOD_MODE mode;
        bool ownInstance;
    };
    const Case cases[] = {
        {0, 0, 1, 1.0f, false, 0x152, false},
        {1, 0, 2, 1.0f, false, 0x252, false},
        {2, 0, 2, 1.0f, false, 0xD2, true},
        {2, 1, 2, 0.4f, false, 0x252, false},  // short clips are never streamed
        {1, 1, 6, 1.0f, false, 0xD2, true},    // multichannel compressed clips are
        {1, 0, 6, 1.0f, false, 0x252, false},
        {0, 5, 2, 1.0f, false, 0x132, false},
        {0, 9, 2, 1.0f, false, 0x152, false},
        {0, 0, 2, 1.0f, true, 0x10152, false},
        {7, 0, 2, 1.0f, false, 0x52, false},
    };
    for (const Case& c : cases)
    {
        AudioClip& clip = *Physics2DTests::Produce<AudioClip>();
        clip.m_LoadType = c.loadType;
        clip.m_CompressionFormat = c.compression;
        clip.m_Channels = c.channels;
        clip.m_Length = c.length;
        clip.m_LoadInBackground = c.background;
        EXPECT_EQ(c.mode, clip.CalculateFMODMode()) << c.loadType << "/" << c.compression << "/" << c.channels;
        EXPECT_EQ(c.ownInstance, clip.NeedsOwnInstance()) << c.loadType << "/" << c.compression;
        Object::DestroyObject(&clip);
    }

    // The same WAV opens decoded and streamed and plays (compressed clips read through the read
    // manager: SoundLoadingConcurrentTests).
    AudioClip& clip = Clip(4800);
    clip.m_Length = 1.0f;
    for (int32_t loadType : {0, 2})
    {
        clip.UnloadAudioData();
        clip.m_LoadType = loadType;
        ASSERT_TRUE(clip.LoadFromResource()) << loadType;
        EXPECT_EQ(4800u, clip.GetSoundHandle()->GetLengthPCM()) << loadType;
        SoundChannel channel = clip.CreateChannel(false);
        ASSERT_NE(nullptr, channel.Get()) << loadType;
        channel.Get()->Stop();
    }
}

// The kit's memory callbacks label blocks by the kit's memory type; its file callbacks read through
// the engine's file system and answer the kit's result codes.
TEST_F(AudioManagerTest, KitMemoryAndFileCallbacksUseTheEngine)
{
    EXPECT_EQ(kMemFMODStreamFile.identifier, AudioManager::KitMemoryLabel(FMOD_MEMORY_STREAM_FILE).identifier);
    EXPECT_EQ(kMemFMODStreamDecode.identifier, AudioManager::KitMemoryLabel(FMOD_MEMORY_STREAM_DECODE).identifier);
    EXPECT_EQ(kMemFMODSample.identifier, AudioManager::KitMemoryLabel(FMOD_MEMORY_SAMPLEDATA).identifier);
    EXPECT_EQ(kMemFMODOther.identifier, AudioManager::KitMemoryLabel(3).identifier);
    void* block = AudioManager::KitAlloc(100, FMOD_MEMORY_SAMPLEDATA);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
    block = AudioManager::KitRealloc(block, 5000, FMOD_MEMORY_SAMPLEDATA);
    ASSERT_NE(nullptr, block);
    AudioManager::KitFree(block, FMOD_MEMORY_SAMPLEDATA);

    Clip(100);  // writes the WAV file
    uint32_t size = 0;
    void* handle = nullptr;
    void* userData = nullptr;
    ASSERT_EQ(FMOD_OK, AudioManager::KitFileOpen(m_Path.c_str(), 0, &size, &handle, &userData));
    EXPECT_EQ(44u + 200u, size);
    char bytes[300];
    uint32_t read = 0;
    EXPECT_EQ(FMOD_OK, AudioManager::KitFileSeek(handle, 8, userData));
    EXPECT_EQ(FMOD_OK, AudioManager::KitFileRead(handle, bytes, 4, &read, userData));
    EXPECT_EQ(0, memcmp(bytes, "WAVE", 4));
    // A short read reports what it read and the end of the file.
    EXPECT_EQ(FMOD_ERR_FILE_EOF, AudioManager::KitFileRead(handle, bytes, 300, &read, userData));
    EXPECT_EQ(size - 12, read);
    EXPECT_EQ(FMOD_ERR_FILE_EOF, AudioManager::KitFileRead(handle, bytes, 4, &read, userData));
    EXPECT_EQ(0u, read);
    EXPECT_EQ(FMOD_OK, AudioManager::KitFileClose(handle, userData));
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND,
        AudioManager::KitFileOpen((m_Path + ".missing").c_str(), 0, &size, &handle, &userData));
    EXPECT_EQ(FMOD_ERR_INVALID_ADDRESS, AudioManager::KitFileRead(nullptr, bytes, 4, &read, nullptr));
    EXPECT_EQ(FMOD_ERR_INVALID_ADDRESS, AudioManager::KitFileSeek(nullptr, 0, nullptr));
    EXPECT_EQ(FMOD_ERR_FILE_BAD, AudioManager::KitFileClose(nullptr, nullptr));
}
