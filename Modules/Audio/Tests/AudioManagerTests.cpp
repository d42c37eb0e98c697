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

    std::vector<bool> g_Notices;
    void RecordNotice(bool deviceWasChanged)
    {
        g_Notices.push_back(deviceWasChanged);
    }

    class AudioManagerTest : public Physics2DTests::Physics2DTest
    {
    protected:
        void SetUp() override
        {
            Physics2DTest::SetUp();
            // The kit reads sound files through the engine's file system.
            m_CreatedFileSystem = GetVirtualFileSystem() == nullptr;
            if (m_CreatedFileSystem)
                CreateVirtualFileSystem();
            m_Audio = CreateAudioManagerIfMissing();
            ASSERT_NE(m_Audio, nullptr);
            g_Notices.clear();
            GlobalCallbacks::Get().audioConfigurationChanged.Register(&RecordNotice);
            Restart();
            SoundTests::PutListenerAtOrigin(*m_Audio);
        }

        void TearDown() override
        {
            GlobalCallbacks::Get().audioConfigurationChanged.Unregister(&RecordNotice);
            if (m_Clip)
                DestroyObjectHighLevel(m_Clip);
            Physics2DTest::TearDown();
            SoundKit_SetDrivers(nullptr, 0);
            m_Audio->Reset();
            m_Audio->SetPause(false);
            AudioOutputSettings settings;
            settings.framesPerUpdate = uint32_t(settings.sampleRate / 60);
            m_Audio->StartAudio(settings);
            if (!m_Path.empty())
                unlink(m_Path.c_str());
            if (m_CreatedFileSystem)
                DestroyVirtualFileSystem();
        }

        // Default settings on the silent output, mixing only when a test asks.
        void Restart()
        {
            m_Audio->Reset();
            ASSERT_TRUE(m_Audio->StartAudio(AudioOutputSettings()));
            g_Notices.clear();
        }

        void Frame(uint32_t frames)
        {
            if (frames)
                m_Audio->GetFMODSystem()->MixOutput(nullptr, frames);
            m_Audio->Update();
        }

        // A one-second 16-bit mono clip at 48 kHz.
        AudioClip& Clip(uint32_t frames = 48000)
        {
            const std::vector<uint8_t> wav = wav_test::Wav(wav_test::Pcm16(wav_test::Sine16(440, 48000, frames, 0.5)),
                1, 48000, 16);
            m_Path = "/tmp/audio-manager-" + std::to_string(getpid()) + ".wav";
            FILE* file = fopen(m_Path.c_str(), "wb");
            EXPECT_NE(file, nullptr);
            fwrite(wav.data(), 1, wav.size(), file);
            fclose(file);
            m_Clip = Physics2DTests::Produce<AudioClip>();
            m_Clip->m_Resource.m_Source = m_Path.c_str();
            m_Clip->m_Resource.m_Size = wav.size();
            return *m_Clip;
        }

        AudioSource& Source(AudioClip& clip)
        {
            GameObject& go = NewObject("speaker");
            AudioSource& source = Add<AudioSource>(go);
            Wake(go);
            source.SetClip(&clip);
            return source;
        }

        static uint64_t StartDelay(const AudioSource& source)
        {
            uint32_t hi = 0, lo = 0;
            SoundChannelInstance* main = source.GetMainChannel().Get();
            if (main == nullptr || main->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo) != FMOD_OK)
                return ~0ull;
            return (uint64_t(hi) << 32) | lo;
        }

        AudioManager* m_Audio = nullptr;
        AudioClip* m_Clip = nullptr;
        bool m_CreatedFileSystem = false;
        std::string m_Path;
    };
}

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

// A source with neither a clip nor a script filter plays nothing and says nothing.
TEST_F(AudioManagerTest, ASourceWithoutClipOrFilterPlaysNothing)
{
    GameObject& go = NewObject("silent");
    AudioSource& source = Add<AudioSource>(go);
    Wake(go);
    LogCapture log;
    source.Play(0.0);
    Frame(0);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_TRUE(source.GetMainChannel().IsNull());
    EXPECT_EQ(nullptr, source.GetCustomFilter());
    EXPECT_EQ(0u, log.Count());
}

// The fixed step is passed over only after one found no active source and every listener updated
// every frame; linking a listener or starting a source gives it work again.
TEST_F(AudioManagerTest, TheFixedStepWordFollowsListenersAndActiveSources)
{
    const bool* work = AudioManager::GetFixedStepWorkWord();
    GameObject& head = NewObject("head");
    AudioListener& ear = Add<AudioListener>(head);
    Wake(head);
    EXPECT_TRUE(*work) << "a new listener has not decided its pass";
    m_Audio->FixedUpdate();
    EXPECT_FALSE(*work);

    AudioSource& source = Source(Clip(4800));
    source.Play(0.0);
    Frame(0);
    EXPECT_TRUE(*work) << "an active source";
    m_Audio->FixedUpdate();
    EXPECT_TRUE(*work);
    source.Stop(true);
    Frame(0);
    m_Audio->FixedUpdate();
    EXPECT_FALSE(*work) << "the stopped source left the active list";

    ear.SetEnabled(false);
    ear.SetEnabled(true);
    EXPECT_TRUE(*work) << "a listener linked again";
    ear.SetEnabled(false);
}

// A source under a physics body is updated by the fixed step, also while it is paused; the frame
// update leaves it to the fixed step.
TEST_F(AudioManagerTest, ASourceUnderAPhysicsBodyIsUpdatedByTheFixedStepAlsoWhilePaused)
{
    const ClassDescriptor* rigidbody = TypeManager::Get().ClassNameToType("Rigidbody", false);
    ASSERT_NE(rigidbody, nullptr);
    GameObject& body = NewObject("body");
    ASSERT_NE(AddComponent(body, rigidbody), nullptr);
    GameObject& speaker = NewObject("speaker", &body);
    AudioSource& source = Add<AudioSource>(speaker);
    Wake(body);
    source.SetClip(&Clip(4800));
    source.Play(0.0);
    Frame(0);
    m_Audio->FixedUpdate();
    SoundChannelInstance* main = source.GetMainChannel().Get();
    ASSERT_NE(main, nullptr);
    float playing = 0.0f;
    main->GetFMODChannel()->getVolume(&playing);
    ASSERT_GT(playing, 0.0f);

    source.Pause();
    source.SetVolume(0.25f);
    Frame(0);
    float volume = 0.0f;
    main->GetFMODChannel()->getVolume(&volume);
    EXPECT_FLOAT_EQ(playing, volume) << "the frame update does not update a body's source";
    m_Audio->FixedUpdate();
    main->GetFMODChannel()->getVolume(&volume);
    EXPECT_FLOAT_EQ(playing * 0.25f, volume);
    EXPECT_TRUE(source.m_Node.IsLinked());
}

namespace
{
    // A steady mono 16-bit clip at 48 kHz (every sample 0.5), so a mixed sample shows its gain.
    class AudioMixedSamplesTest : public AudioManagerTest
    {
    protected:
        AudioClip& SteadyClip(uint32_t frames) { return ClipOf(std::vector<int16_t>(frames, 16384)); }
        AudioClip& ClipOf(const std::vector<int16_t>& samples)
        {
            const std::vector<uint8_t> wav = wav_test::Wav(wav_test::Pcm16(samples), 1, 48000, 16);
            m_Path = "/tmp/audio-mixed-" + std::to_string(getpid()) + ".wav";
            FILE* file = fopen(m_Path.c_str(), "wb");
            EXPECT_NE(file, nullptr);
            fwrite(wav.data(), 1, wav.size(), file);
            fclose(file);
            m_Clip = Physics2DTests::Produce<AudioClip>();
            m_Clip->m_Resource.m_Source = m_Path.c_str();
            m_Clip->m_Resource.m_Size = wav.size();
            return *m_Clip;
        }

        // The left channel of frames mixed after an update.
        std::vector<float> MixLeft(uint32_t frames)
        {
            m_Audio->Update();
            std::vector<float> stereo(size_t(frames) * 2);
            m_Audio->GetFMODSystem()->MixOutput(stereo.data(), frames);
            std::vector<float> left(frames);
            for (uint32_t i = 0; i < frames; ++i)
                left[i] = stereo[size_t(i) * 2];
            return left;
        }

        static size_t FirstSound(const std::vector<float>& samples)
        {
            for (size_t i = 0; i < samples.size(); ++i)
                if (samples[i] != 0.0f)
                    return i;
            return samples.size();
        }
    };
}

TEST_F(AudioMixedSamplesTest, ScheduledAndDelayedStartsAreHeardFromTheirSample)
{
    AudioClip& clip = SteadyClip(96000);
    AudioSource& source = Source(clip);
    source.SetSpatialBlend(0.0f);
    MixLeft(1000);
    // 1,000 ticks paused: the audio clock stands still, so a time on it is 1,000 ticks later. The
    // time is half a second past the next whole second (the kit's clock runs on across tests).
    const uint64_t pausedBefore = m_Audio->GetPausedDSPTicks();
    m_Audio->SetPause(true);
    MixLeft(1000);
    m_Audio->SetPause(false);
    ASSERT_EQ(pausedBefore + 1000u, m_Audio->GetPausedDSPTicks());
    const uint64_t now = m_Audio->GetDSPClock();
    // Whole seconds of the clock so far, then a second and a half ahead.
    const double at = double(uint64_t((now - m_Audio->GetPausedDSPTicks()) / 48000u)) + 1.5;
    const uint64_t start = uint64_t(at * 48000.0) + m_Audio->GetPausedDSPTicks();
    ASSERT_LT(now, start);
    source.Play(at);
    std::vector<float> mixed = MixLeft(uint32_t(start - now) + 1000u);
    EXPECT_EQ(start - now, FirstSound(mixed));
    EXPECT_GT(mixed[size_t(start - now)], 0.3f);

    // Delayed: 0.25 s after the update that starts it.
    source.Stop(true);
    source.Play(-0.25);
    mixed = MixLeft(20000);
    EXPECT_EQ(12000u, FirstSound(mixed));

    // At once: from the first sample of the next mixed block.
    source.Stop(true);
    source.Play(0.0);
    mixed = MixLeft(64);
    EXPECT_EQ(0u, FirstSound(mixed));
}

TEST_F(AudioMixedSamplesTest, TheStartRoutesTheKitReverbThroughTheMasterEffectWhichCountsTheClock)
{
    // head <- "MasterDSP" <- the master's mix, which holds the reverb; the output unit lost it.
    FMOD::DSP* head = nullptr;
    FMOD::DSP* below = nullptr;
    FMOD::DSP* mix = nullptr;
    FMOD::DSP* output = nullptr;
    ASSERT_EQ(m_Audio->GetChannelGroup_FMODMaster()->getDSPHead(&head), FMOD_OK);
    ASSERT_EQ(head->getInput(0, &below, nullptr), FMOD_OK);
    EXPECT_EQ(below, m_Audio->GetMasterDSP());
    char name[32] = {};
    below->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "MasterDSP");
    ASSERT_EQ(below->getInput(0, &mix, nullptr), FMOD_OK);
    auto names = [](FMOD::DSP* dsp) {
        std::vector<std::string> found;
        int32_t n = 0;
        dsp->getNumInputs(&n);
        for (int32_t i = 0; i < n; ++i)
        {
            FMOD::DSP* input = nullptr;
            char text[32] = {};
            dsp->getInput(i, &input, nullptr);
            input->getInfo(text, nullptr, nullptr, nullptr, nullptr);
            found.push_back(text);
        }
        return found;
    };
    EXPECT_EQ(names(mix), std::vector<std::string>{"SFX Reverb"});
    ASSERT_EQ(head->getOutput(0, &output, nullptr), FMOD_OK);
    EXPECT_EQ(names(output).size(), 1u);

    // The master effect advances the shared clock by every frame mixed.
    const uint64_t before = GetSharedHostState().dspClock.load();
    MixLeft(1000);
    EXPECT_EQ(before + 1000u, GetSharedHostState().dspClock.load());

    // Each update reads the kit's rate again; the flags' bits beyond updated and paused stay.
    SharedHostState& host = GetSharedHostState();
    host.sampleRate.store(44100);
    host.flags.store(1u << 4);
    m_Audio->Update();
    EXPECT_EQ(uint32_t(m_Audio->GetOutputSampleRate()), host.sampleRate.load());
    EXPECT_EQ((1u << 4) | SharedHostState::kUpdated, host.flags.load());
    // The paused bit is the player's pause; pausing the listener alone leaves it clear.
    m_Audio->SetPause(true);
    m_Audio->Update();
    EXPECT_EQ((1u << 4) | SharedHostState::kUpdated, host.flags.load());
    m_Audio->SetPause(false);
    SetPlayerPauseState(kPlayerPaused);
    m_Audio->Update();
    SetPlayerPauseState(kPlayerRunning);
    EXPECT_EQ((1u << 4) | SharedHostState::kUpdated | SharedHostState::kPaused, host.flags.load());
    m_Audio->Update();
    EXPECT_EQ((1u << 4) | SharedHostState::kUpdated, host.flags.load());
    host.flags.store(SharedHostState::kUpdated);
}

TEST_F(AudioMixedSamplesTest, AReverbZoneSendMakesATailTheDryMixLacks)
{
    AudioClip& clip = SteadyClip(4800);
    AudioSource& source = Source(clip);
    source.SetSpatialBlend(0.0f);
    FMOD::System* kit = m_Audio->GetFMODSystem();
    const FMOD_REVERB_PROPERTIES zone = {0, 1.5f};
    const FMOD_REVERB_PROPERTIES off = {-10000, 1.5f};
    struct Case
    {
        bool bypass;
        float mix;  // the reverb zone mix curve's value
        bool tail;
    };
    const Case cases[] = {{false, 1.0f, true}, {false, 0.0f, false}, {true, 1.0f, false}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(kit->setReverbProperties(&off), FMOD_OK);
        ASSERT_EQ(kit->setReverbProperties(&zone), FMOD_OK);
        source.SetBypassReverbZones(c.bypass);
        AnimationCurve::Keyframe key(0.0f, c.mix);
        source.GetCustomCurve(AudioSource::kReverbZoneMixCurve).SetKeys(&key, 1);
        source.Play(0.0);
        const std::vector<float> heard = MixLeft(24000);
        // The clip lasts 4,800 frames: whatever is heard later is the reverb's tail.
        double dry = 0.0, tail = 0.0;
        for (size_t i = 0; i < heard.size(); ++i)
            (i < 4800 ? dry : tail) += double(heard[i]) * heard[i];
        EXPECT_GT(dry, 100.0);
        if (c.tail)
            EXPECT_GT(tail, 1.0) << c.mix;
        else
            EXPECT_EQ(tail, 0.0) << c.bypass << " " << c.mix;
        source.Stop(true);
    }
    kit->setReverbProperties(&off);
}

namespace
{
    // A spatializer plug-in for the tests: everything to the side of the listener the source is on,
    // at the distance attenuation its callback answers (a quarter at any distance).
    struct SpatializerSeen
    {
        float spatialBlend = -1.0f;
        float minDistance = -1.0f;
        float inputSample = 0.0f;
    } s_Spatializer;

    int32_t QuarterAtAnyDistance(AudioEffectState*, float, float, float* out)
    {
        *out = 0.25f;
        return 0;
    }

    int32_t SpatializerCreate(AudioEffectState* state)
    {
        state->spatializerData->distanceAttenuationCallback = &QuarterAtAnyDistance;
        return 0;
    }

    int32_t SpatializerProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t channels,
        int32_t)
    {
        const AudioSpatializerData& data = *state->spatializerData;
        s_Spatializer.spatialBlend = data.spatialBlend;
        s_Spatializer.minDistance = data.minDistance;
        s_Spatializer.inputSample = length ? in[0] : 0.0f;
        const bool left = data.sourceMatrix[12] < data.listenerMatrix[12];
        for (uint32_t i = 0; i < length; ++i)
        {
            const float sum = in[i * channels] + in[i * channels + 1];
            out[i * channels] = left ? sum : 0.0f;
            out[i * channels + 1] = left ? 0.0f : sum;
        }
        return 0;
    }

    // The test plug-ins, as their native plug-in answers them.
    AudioEffectDefinition s_SpatializerDefinition;
    AudioEffectDefinition s_DecoderDefinition;
    AudioEffectDefinition* s_TestPlugIns[] = {&s_SpatializerDefinition, &s_DecoderDefinition};
    int32_t TestPlugInSource(AudioEffectDefinition*** definitions)
    {
        *definitions = s_TestPlugIns;
        return 2;
    }

    // The registry lets go of their wrappers at once.
    void UnregisterTestPlugIns()
    {
        UnregisterAudioPluginEffectSource(&TestPlugInSource);
        int32_t count = 0;
        AudioEffectInternal::UpdateRegisteredEffects(count);
    }

    AudioEffectDefinition PlugInDefinition(const char* name, uint64_t flags)
    {
        AudioEffectDefinition definition = {};
        definition.definitionSize = sizeof(AudioEffectDefinition);
        definition.parameterDefinitionSize = sizeof(AudioEffectParameterDefinition);
        definition.flags = flags;
        snprintf(definition.name, sizeof(definition.name), "%s", name);
        return definition;
    }
}

TEST_F(AudioMixedSamplesTest, ASourceThroughTheSpatializerPlugInPansAsThePlugInSays)
{
    s_SpatializerDefinition = PlugInDefinition("Test Spatializer", kAudioEffectSpatializer);
    s_SpatializerDefinition.create = &SpatializerCreate;
    s_SpatializerDefinition.process = &SpatializerProcess;
    RegisterAudioPluginEffectSource(&TestPlugInSource);
    m_Audio->m_SpatializerPlugin = "Test Spatializer";

    AudioClip& clip = SteadyClip(48000);
    GameObject& ear = NewObject("ear");
    Add<AudioListener>(ear);
    Wake(ear);
    AudioSource& source = Source(clip);
    source.SetLoop(true);
    source.SetDopplerLevel(0.0f);
    source.SetSpatialBlend(1.0f);
    source.SetMinDistance(2.0f);
    source.SetSpatialize(true);
    ASSERT_NE(source.GetSpatializerDSP(), nullptr);
    ASSERT_NE(source.GetSpatializerData(), nullptr);
    source.Play(0.0);
    Transform& where = *source.GetGameObject().QueryComponent<Transform>();
    auto heard = [&](float x) {
        where.SetPosition(Vector3f(x, 0.0f, 4.0f));
        m_Audio->Update();
        std::vector<float> stereo(512);
        m_Audio->GetFMODSystem()->MixOutput(stereo.data(), 256);
        return std::make_pair(stereo[256], stereo[257]);
    };
    // The kit leaves the voice centred (constant power, 0.5 each way of the sample); the plug-in
    // sums both sides into one, and its quarter attenuation reaches the volume.
    const float expected = 0.5f * 0.25f * std::sqrt(2.0f);
    const std::pair<float, float> left = heard(-3.0f);
    EXPECT_NEAR(left.first, expected, 1e-4f);
    EXPECT_EQ(left.second, 0.0f);
    const std::pair<float, float> right = heard(3.0f);
    EXPECT_EQ(right.first, 0.0f);
    EXPECT_NEAR(right.second, expected, 1e-4f);
    EXPECT_EQ(s_Spatializer.spatialBlend, 1.0f);
    EXPECT_EQ(s_Spatializer.minDistance, 2.0f);
    // Spatialized voices send nothing to the kit's reverb: the plug-in has the mix to itself.
    FMOD_REVERB_CHANNELPROPERTIES props = {};
    source.GetMainChannel().Get()->getReverbProperties(&props);
    EXPECT_EQ(props.Room, -10000);

    // After the effects, with them on, the attenuation goes in through the plug-in's input mix and
    // the dry group's audibility instead of the volume.
    source.SetSpatializePostEffects(true);
    source.ApplyFilters(true);
    heard(-3.0f);
    EXPECT_NEAR(s_Spatializer.inputSample, 0.5f * 0.25f * std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(heard(-3.0f).first, expected, 1e-4f);

    // The plug-in rests while the source plays nothing and runs again when it plays; with the
    // effects of idle voices kept running it never rests.
    auto running = [&] {
        bool active = false;
        EXPECT_EQ(source.GetSpatializerDSP()->getActive(&active), FMOD_OK);
        return active;
    };
    source.Stop(true);
    EXPECT_FALSE(running());
    source.Play(0.0);
    EXPECT_TRUE(running());
    EXPECT_NEAR(heard(-3.0f).first, expected, 1e-4f);
    m_Audio->m_VirtualizeEffects = false;
    source.Stop(true);
    EXPECT_TRUE(running());
    m_Audio->m_VirtualizeEffects = true;

    source.SetSpatialize(false);
    EXPECT_EQ(source.GetSpatializerDSP(), nullptr);
    UnregisterTestPlugIns();
    m_Audio->m_SpatializerPlugin = "";
}

TEST_F(AudioMixedSamplesTest, ASpatializerNamedAfterTheSettingIsMadeWhenTheSettingIsAppliedAgain)
{
    s_SpatializerDefinition = PlugInDefinition("Test Spatializer", kAudioEffectSpatializer);
    s_SpatializerDefinition.create = &SpatializerCreate;
    s_SpatializerDefinition.process = &SpatializerProcess;
    RegisterAudioPluginEffectSource(&TestPlugInSource);
    AudioSource& source = Source(SteadyClip(4800));
    // No plug-in named yet: the setting is kept without a spatializer.
    source.SetSpatialize(true);
    ASSERT_EQ(source.GetSpatializerDSP(), nullptr);
    m_Audio->m_SpatializerPlugin = "Test Spatializer";
    // The same setting again makes it, and so does a source woken with the setting on.
    source.SetSpatialize(true);
    EXPECT_NE(source.GetSpatializerDSP(), nullptr);
    source.SetSpatialize(false);
    m_Audio->m_SpatializerPlugin = "";
    source.SetSpatialize(true);
    m_Audio->m_SpatializerPlugin = "Test Spatializer";
    source.AwakeFromLoad(0);
    EXPECT_NE(source.GetSpatializerDSP(), nullptr);
    source.SetSpatialize(false);
    EXPECT_EQ(source.GetSpatializerDSP(), nullptr);
    UnregisterTestPlugIns();
    m_Audio->m_SpatializerPlugin = "";
}

namespace
{
    // An ambisonic decoder plug-in for the tests: passes its input on at its one parameter's gain
    // (2 by default) and halves the voice at any distance.
    float s_DecoderGain = 2.0f;
    AudioAmbisonicDecoderData s_DecoderSaw;

    int32_t HalfAtAnyDistance(AudioEffectState*, float, float, float* out)
    {
        *out = 0.5f;
        return 0;
    }

    int32_t DecoderCreate(AudioEffectState* state)
    {
        static_cast<AudioAmbisonicDecoderData*>(state->effectData)->distanceAttenuationCallback = &HalfAtAnyDistance;
        return 0;
    }

    int32_t DecoderProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t channels, int32_t)
    {
        const AudioAmbisonicDecoderData& data = *static_cast<AudioAmbisonicDecoderData*>(state->effectData);
        s_DecoderSaw.outputChannels = data.outputChannels;
        s_DecoderSaw.volume = data.volume;
        for (uint32_t i = 0; i < length * uint32_t(channels); ++i)
            out[i] = in[i] * s_DecoderGain;
        return 0;
    }

    int32_t DecoderSetGain(AudioEffectState*, int32_t, float value)
    {
        s_DecoderGain = value;
        return 0;
    }

    int32_t DecoderGetGain(AudioEffectState*, int32_t, float* value, char*)
    {
        *value = s_DecoderGain;
        return 0;
    }

    AudioEffectParameterDefinition s_DecoderParameter;
}

TEST_F(AudioMixedSamplesTest, AnAmbisonicClipPlaysThroughTheDecoderPlugInAtItsAttenuation)
{
    s_DecoderParameter = AudioEffectParameterDefinition{};
    snprintf(s_DecoderParameter.name, sizeof(s_DecoderParameter.name), "Gain");
    s_DecoderParameter.maximum = 4.0f;
    s_DecoderParameter.defaultValue = 2.0f;
    s_DecoderDefinition = PlugInDefinition("Test Decoder", kAudioEffectAmbisonicDecoder);
    s_DecoderDefinition.parameterCount = 1;
    s_DecoderDefinition.parameters = &s_DecoderParameter;
    s_DecoderDefinition.create = &DecoderCreate;
    s_DecoderDefinition.process = &DecoderProcess;
    s_DecoderDefinition.setFloatParameter = &DecoderSetGain;
    s_DecoderDefinition.getFloatParameter = &DecoderGetGain;
    s_DecoderGain = 2.0f;
    RegisterAudioPluginEffectSource(&TestPlugInSource);
    m_Audio->m_AmbisonicDecoderPlugin = "Test Decoder";

    AudioClip& clip = SteadyClip(48000);
    clip.m_Ambisonic = true;
    GameObject& ear = NewObject("ear");
    Add<AudioListener>(ear);
    Wake(ear);
    AudioSource& source = Source(clip);
    source.SetLoop(true);
    source.SetDopplerLevel(0.0f);
    source.SetSpatialBlend(1.0f);
    source.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(-3.0f, 0.0f, 4.0f));
    source.Play(0.0);
    // The decoder's gain was not set by a script: it is read back from the decoder.
    ASSERT_NE(source.GetAmbisonicData(), nullptr);
    ASSERT_EQ(source.GetAmbisonicData()->parameters.size(), 1u);
    EXPECT_EQ(source.GetAmbisonicData()->parameters[0], 2.0f);
    m_Audio->Update();
    std::vector<float> stereo(512);
    m_Audio->GetFMODSystem()->MixOutput(stereo.data(), 256);
    // Centred by the kit (the decoder places the voice), halved by the decoder's attenuation and
    // doubled by its gain.
    const float expected = 0.5f * 0.5f * std::sqrt(0.5f) * 2.0f;
    EXPECT_NEAR(stereo[256], expected, 1e-4f);
    EXPECT_NEAR(stereo[257], expected, 1e-4f);
    EXPECT_EQ(s_DecoderSaw.outputChannels, 2);
    EXPECT_EQ(s_DecoderSaw.volume, 1.0f);
    source.Stop(true);
    UnregisterTestPlugIns();
    m_Audio->m_AmbisonicDecoderPlugin = "";
}

TEST_F(AudioMixedSamplesTest, ThreeDimensionalSourcesAreHeardWithTheirRolloffGain)
{
    AudioClip& clip = SteadyClip(48000);
    GameObject& ear = NewObject("ear");
    Add<AudioListener>(ear);
    Wake(ear);
    AudioSource& source = Source(clip);
    source.SetLoop(true);
    source.SetDopplerLevel(0.0f);
    source.SetMinDistance(1.0f);
    source.SetMaxDistance(10.0f);
    AnimationCurve::Keyframe keys[2] = {{0.0f, 1.0f}, {1.0f, 0.0f}};
    keys[0].inSlope = keys[0].outSlope = keys[1].inSlope = keys[1].outSlope = -1.0f;
    source.GetCustomCurve(AudioSource::kRolloffCurve).SetKeys(keys, 2);

    // The same source as 2D gives the full-volume sample.
    source.SetSpatialBlend(0.0f);
    source.Play(0.0);
    const float full = MixLeft(256)[128];
    ASSERT_GT(full, 0.3f);
    source.SetSpatialBlend(1.0f);

    struct Case
    {
        AudioSource::RolloffMode mode;
        float distance, gain;
    };
    const Case cases[] = {
        {AudioSource::kRolloffLogarithmic, 1.0f, 1.0f},
        {AudioSource::kRolloffLogarithmic, 2.0f, 0.5f},
        {AudioSource::kRolloffLogarithmic, 10.0f, 0.1f},
        {AudioSource::kRolloffLinear, 1.0f, 1.0f},
        {AudioSource::kRolloffLinear, 2.0f, 8.0f / 9.0f},
        {AudioSource::kRolloffLinear, 10.0f, 0.0f},
        {AudioSource::kRolloffCustom, 1.0f, 0.9f},
        {AudioSource::kRolloffCustom, 2.0f, 0.8f},
        {AudioSource::kRolloffCustom, 10.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        source.SetRolloffMode(c.mode);
        // Straight ahead of the ear, so the 3D pan stays centred.
        source.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, 0.0f, c.distance));
        const std::vector<float> mixed = MixLeft(256);
        EXPECT_NEAR(c.gain, mixed[128] / full, 1e-5f) << c.mode << " at " << c.distance;
    }
}

TEST_F(AudioManagerTest, StreamTypesComeFromTheLastPathSegmentsExtension)
{
    struct Case
    {
        const char* url;
        int32_t type;
        bool supported;
    };
    const Case cases[] = {
        {"http://host/a/song.OGG", AudioClip::kAudioTypeOGG, true},
        {"http://host/a/song.wav", AudioClip::kAudioTypeWAV, true},
        {"song.MP3", AudioClip::kAudioTypeMPEG, false},
        {"x.mp2", AudioClip::kAudioTypeMPEG, false},
        {"tune.xm", AudioClip::kAudioTypeXM, true},
        {"tune.It", AudioClip::kAudioTypeIT, true},
        {"tune.s3m", AudioClip::kAudioTypeS3M, true},
        {"tune.mod", AudioClip::kAudioTypeMOD, true},
        {"song.flac", AudioClip::kAudioTypeUnknown, false},
        {"http://host/dir.wav/song", AudioClip::kAudioTypeUnknown, false},
        {"song.mp3?x=1", AudioClip::kAudioTypeUnknown, false},
        {"", AudioClip::kAudioTypeUnknown, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.type, AudioClip::GetAudioTypeFromExtension(AudioClip::GetExtensionOfURL(c.url).c_str())) << c.url;
        EXPECT_EQ(c.supported, GetAudioModule().IsSupportedAudioFile(c.url)) << c.url;
    }
    // The clip's own test takes the extension alone.
    const std::pair<const char*, bool> extensions[] = {{"wav", true}, {"MP3", false}, {"mp2", false}, {"xm", true},
        {"OGG", true}, {"flac", false}, {"", false}};
    for (const auto& [extension, supported] : extensions)
        EXPECT_EQ(supported, AudioClip::IsSupportedStreamExtension(extension)) << extension;
    for (int32_t type = 0; type <= 22; ++type)
        EXPECT_EQ(type == 10 || type == 12 || type == 17 || type == 21, AudioClip::IsTrackerType(type)) << type;
}

TEST_F(AudioManagerTest, ClipsLoadOnDemandAnswerFromTheirFieldsAndStartOnAClockTick)
{
    AudioClip& clip = Clip(4800);
    clip.m_Frequency = 44100;
    clip.m_Length = 2.0f;
    clip.m_Channels = 2;
    EXPECT_EQ(88200u, clip.GetSampleCount());
    EXPECT_EQ(2, clip.GetChannelCount());
    EXPECT_EQ(SoundHandle::kNoSound, clip.GetLoadState());

    // A clip that does not preload is listed as modified once loaded, so the restore pass unloads
    // it; a preloading one once unloaded, so the pass loads it again.
    clip.m_PreloadAudioData = false;
    EXPECT_TRUE(clip.LoadAudioData());
    EXPECT_EQ(SoundHandle::kLoaded, clip.GetLoadState());
    EXPECT_TRUE(clip.m_ModifiedNode.IsLinked());
    clip.m_ModifiedNode.Unlink();
    clip.m_PreloadAudioData = true;
    EXPECT_TRUE(clip.UnloadAudioData());
    EXPECT_TRUE(clip.m_ModifiedNode.IsLinked());
    EXPECT_EQ(SoundHandle::kNoSound, clip.GetLoadState());

    // A channel made for a clock tick starts there.
    SoundChannel channel = clip.CreateChannel(true, 0x100000020ull);
    ASSERT_NE(nullptr, channel.Get());
    uint32_t hi = 0, lo = 0;
    ASSERT_EQ(FMOD_OK, channel.Get()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo));
    EXPECT_EQ(1u, hi);
    EXPECT_EQ(0x20u, lo);
    channel.Get()->Stop();

    // Fields stay the answer while audio is switched off.
    m_Audio->m_DisableAudio = true;
    EXPECT_EQ(88200u, clip.GetSampleCount());
    EXPECT_EQ(SoundHandle::kNoSound, clip.GetLoadState());
    EXPECT_TRUE(GetAudioModule().IsAudioDisabled());
    m_Audio->m_DisableAudio = false;
}

TEST_F(AudioManagerTest, ScriptSoundsBelowOneThousandHertzAreRaisedToIt)
{
    struct Case
    {
        int32_t frequency, stored;
        bool logged;
    };
    const Case cases[] = {{999, 1000, true}, {1000, 1000, false}, {0, 1000, true}, {22050, 22050, false}};
    for (const Case& c : cases)
    {
        AudioClip* clip = Physics2DTests::Produce<AudioClip>();
        LogCapture log;
        EXPECT_TRUE(clip->CreateUserSound("tone", 100, 1, c.frequency, false)) << c.frequency;
        EXPECT_EQ(c.logged,
            log.Contains("Cannot create an AudioClip with a sample frequency less than 1000 Hz (input: " +
                std::to_string(c.frequency) + "); frequency capped to 1000 Hz"))
            << c.frequency;
        EXPECT_EQ(c.stored, clip->m_Frequency);
        EXPECT_EQ(100u, clip->GetSampleCount());
        // The legacy record keeps the script's sound: 100 float frames, not streamed.
        const AudioClipLegacyData* legacy = clip->GetLegacyData();
        ASSERT_NE(nullptr, legacy);
        EXPECT_TRUE(legacy->m_IsUserSound);
        EXPECT_EQ(100u, legacy->m_UserLengthSamples);
        EXPECT_FALSE(legacy->m_UserStream);
        EXPECT_EQ(5, legacy->m_SoundFormat);
        DestroyObjectHighLevel(clip);
    }
    // The kit refusing the sound (past its largest sample) is reported as a failed call: the clip
    // lets its earlier sound go and keeps the new settings without one. A negative frequency is
    // refused before the kit is asked.
    AudioClip* clip = Physics2DTests::Produce<AudioClip>();
    ASSERT_TRUE(clip->CreateUserSound("tone", 100, 1, 48000, false));
    ASSERT_FALSE(clip->GetSoundHandle().IsNull());
    {
        LogCapture log;
        EXPECT_TRUE(clip->CreateUserSound("huge", (256u << 20) / 4 + 1, 2, 44100, true));
        EXPECT_TRUE(
            log.ConsoleText().find(
                ") : Error executing GetSoundManager()->CreateSoundInternal(GetName(), "
                "mode, &exinfo, m_Sound, 0, this) (") != std::string::npos)
            << log.ConsoleText();
        EXPECT_TRUE(clip->GetSoundHandle().IsNull());
        EXPECT_STREQ("huge", clip->GetName());
        EXPECT_EQ(44100, clip->m_Frequency);
        EXPECT_EQ(2, clip->m_Channels);
        EXPECT_TRUE(clip->GetLegacyData()->m_UserStream);
    }
    // Channel counts the kit cannot mix take the same road.
    for (const int32_t channels : {0, 9})
    {
        LogCapture log;
        EXPECT_TRUE(clip->CreateUserSound("wide", 100, channels, 44100, false)) << channels;
        EXPECT_TRUE(
            log.ConsoleText().find(") : Error executing GetSoundManager()->CreateSoundInternal(") != std::string::npos)
            << channels << ": " << log.ConsoleText();
        EXPECT_TRUE(clip->GetSoundHandle().IsNull());
        EXPECT_STREQ("wide", clip->GetName());
        EXPECT_EQ(channels, clip->m_Channels);
        clip->SetName("tone");
    }
    {
        LogCapture log;
        EXPECT_FALSE(clip->CreateUserSound("tone", 100, -2, 48000, false));
        EXPECT_TRUE(log.Contains("Could not create the AudioClip's sound: invalid length, channels or frequency."));
    }
    {
        LogCapture log;
        EXPECT_FALSE(clip->CreateUserSound("tone", 100, 1, -48000, false));
        EXPECT_TRUE(log.Contains("Could not create the AudioClip's sound: invalid length, channels or frequency."));
    }
    DestroyObjectHighLevel(clip);
}

TEST_F(AudioManagerTest, PlayOnAwakeWithoutAListenerStartsAtTheFirstFrameUpdate)
{
    ASSERT_TRUE(IsWorldPlaying());
    AudioClip& clip = Clip(4800);
    clip.m_PreloadAudioData = false;
    GameObject& go = NewObject("awake speaker");
    AudioSource& source = Add<AudioSource>(go);
    source.SetClip(&clip);
    Wake(go);
    // Loaded at once, playing from the first frame update.
    EXPECT_EQ(SoundHandle::kLoaded, clip.GetLoadState());
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_TRUE(source.m_PlayPending);
    EXPECT_TRUE(source.m_Node.IsLinked());
    EXPECT_EQ(nullptr, source.GetMainChannel().Get());
    Frame(0);
    EXPECT_FALSE(source.m_PlayPending);
    ASSERT_NE(nullptr, source.GetMainChannel().Get());
    Frame(0);
    bool playing = false;
    source.GetMainChannel().Get()->isPlaying(&playing);
    EXPECT_TRUE(playing);
    source.Stop(true);
    EXPECT_FALSE(source.IsPlaying());

    // Without a clip there is nothing to wait for: it plays nothing, and is not playing.
    GameObject& quiet = NewObject("quiet speaker");
    AudioSource& empty = Add<AudioSource>(quiet);
    Wake(quiet);
    EXPECT_FALSE(empty.m_PlayPending);
    EXPECT_FALSE(empty.IsPlaying());
}

TEST_F(AudioManagerTest, RoutingBypassesEffectsAndCarriesExternalChannels)
{
    AudioClip& clip = Clip(4800);
    AudioSource& source = Source(clip);
    source.Play(0.0);
    Frame(0);
    FMOD::ChannelGroup* parent = nullptr;
    source.GetDryGroup()->getParentGroup(&parent);
    EXPECT_EQ(source.GetWetGroup(), parent);
    // Bypassed effects: the dry group feeds the output past the wet group.
    source.SetBypassEffects(true);
    source.GetDryGroup()->getParentGroup(&parent);
    EXPECT_EQ(m_Audio->GetChannelGroup_FX_UseVolume(), parent);
    source.SetBypassEffects(false);
    source.GetDryGroup()->getParentGroup(&parent);
    EXPECT_EQ(source.GetWetGroup(), parent);
    source.Stop(true);

    // A channel played from outside mixes in the dry group, keeps the source playing and gets
    // its settings; it is muted when the source goes and stopped when it is destroyed.
    SoundChannel external = clip.CreateChannel(false);
    ASSERT_NE(nullptr, external.Get());
    source.SetVolume(0.25f);
    source.AttachExternalChannel(external);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_TRUE(source.m_Node.IsLinked());
    FMOD::ChannelGroup* group = nullptr;
    external.Get()->GetFMODChannel()->getChannelGroup(&group);
    EXPECT_EQ(source.GetDryGroup(), group);
    float volume = 0.0f;
    external.Get()->GetFMODChannel()->getVolume(&volume);
    EXPECT_FLOAT_EQ(0.25f, volume);
    source.SetEnabled(false);
    bool muted = false;
    external.Get()->GetFMODChannel()->getMute(&muted);
    EXPECT_TRUE(muted);
    EXPECT_EQ(1u, source.GetExternalChannelCount());
    source.SetEnabled(true);
    external.Get()->GetFMODChannel()->getMute(&muted);
    EXPECT_FALSE(muted);
    DestroyObjectHighLevel(&source.GetGameObject());
    EXPECT_EQ(nullptr, external.Get());
}

TEST_F(AudioManagerTest, SpatializerAndAmbisonicRequestsWithoutPlugInsWarn)
{
    AudioClip& clip = Clip(4800);
    AudioSource& source = Source(clip);
    m_Audio->m_SpatializerPlugin = "Room";
    LogCapture log;
    source.SetSpatialize(true);
    EXPECT_TRUE(log.Contains(
        "Audio source failed to initialize audio spatializer. An audio spatializer is specified in "
        "the audio project settings, but the associated plugin was not found or initialized "
        "properly. Please make sure that the selected spatializer is compatible with the target."));
    clip.m_Ambisonic = true;
    source.Play(0.0);
    EXPECT_TRUE(log.Contains(
        "Playing an ambisonic audio clip on a spatialized audio source is not expected. "
        "Spatialization, distance attenuation, and SetSpatializerFloat script calls may not work "
        "as expected."));
    EXPECT_TRUE(log.Contains(
        "Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be "
        "created successfully. Make sure an ambisonic decoder is selected in the audio settings."));
    source.PlayOneShot(clip, 1.0f);
    EXPECT_TRUE(log.Contains(
        "Playing an ambisonic audio clip on a spatialized audio source is not expected. "
        "Spatialization, distance attenuation, and SetSpatializerFloat script calls will not work "
        "as expected."));
    // It plays all the same, unspatialized, and without reverb, as an ambisonic clip does.
    EXPECT_TRUE(source.IsPlaying());
    FMOD_REVERB_CHANNELPROPERTIES reverb = {};
    ASSERT_EQ(FMOD_OK, source.GetMainChannel().Get()->GetFMODChannel()->getReverbProperties(&reverb));
    EXPECT_EQ(-10000, reverb.Room);
    m_Audio->m_SpatializerPlugin = "";
}

namespace
{
    std::vector<uint32_t> g_DestroyedSounds;
    void RecordDestroyedSound(uint32_t id)
    {
        g_DestroyedSounds.push_back(id);
    }
}

// Clip IDs are never 0, also past the counter's wrap; a clip that goes tells its ID and leaves the
// modified list on the main thread.
TEST_F(AudioManagerTest, ClipsHaveNonZeroIDsToldWhenTheyGo)
{
    SetSoundIDCounter(0xFFFFFFFEu);
    AudioClip* last = Physics2DTests::Produce<AudioClip>();
    AudioClip* wrapped = Physics2DTests::Produce<AudioClip>();
    EXPECT_EQ(0xFFFFFFFFu, last->GetClipID());
    EXPECT_EQ(1u, wrapped->GetClipID());

    g_DestroyedSounds.clear();
    SoundDestroyedCallbacks().Register(&RecordDestroyedSound);
    GetSoundManager()->RegisterModifiedClip(wrapped);
    ASSERT_TRUE(wrapped->m_ModifiedNode.IsLinked());
    wrapped->WillDestroy();
    EXPECT_FALSE(wrapped->m_ModifiedNode.IsLinked());
    DestroyObjectHighLevel(last);
    SoundDestroyedCallbacks().Unregister(&RecordDestroyedSound);
    EXPECT_EQ((std::vector<uint32_t>{1u, 0xFFFFFFFFu}), g_DestroyedSounds);
    Object::DestroyObject(wrapped);
}

TEST_F(AudioManagerTest, ASourceOfAMixerGroupPlaysIntoItAndFollowsTheMixersRebuildAndUpdates)
{
    MixerTests::MixerLayout layout;
    layout.groups = {{"Master", -1, 0}, {"Music", 0, 1}};
    layout.snapshots = {{"Start", {0.0f, -6.0f, 1.0f}}, {"Quiet", {0.0f, -30.0f, 1.0f}}};
    layout.pitchIndex = 2;
    MixerTests::MixerAsset asset = MixerTests::WriteMixer(layout);
    AudioSource& source = Source(Clip());
    source.SetOutputAudioMixerGroup(asset.groups[1]->GetInstanceID());
    source.Play(0.0);
    Frame(0);
    auto parentOf = [](FMOD::ChannelGroup* group) {
        FMOD::ChannelGroup* parent = nullptr;
        group->getParentGroup(&parent);
        return parent;
    };
    FMOD::ChannelGroup* music = asset.mixer->GetGroupChannelGroup(asset.groups[1]->m_GroupID);
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(parentOf(source.GetWetGroup()), music);
    EXPECT_EQ(parentOf(asset.mixer->GetGroupChannelGroup(asset.groups[0]->m_GroupID)),
        m_Audio->GetChannelGroup_FX_UseVolume());

    // The frame update moves the mixer on: a jump lands at the next update.
    asset.mixer->SetSnapshot(asset.snapshots[1]);
    EXPECT_EQ(audio::mixer::GetParameterValue(*asset.mixer->GetRuntime(), 1), -6.0f);
    Frame(0);
    EXPECT_EQ(audio::mixer::GetParameterValue(*asset.mixer->GetRuntime(), 1), -30.0f);

    // A rebuilt mixer takes its sources along; an unloaded one sends them to the device groups.
    asset.mixer->ReleaseRuntime();
    ASSERT_TRUE(asset.mixer->EnsureInitialized());
    music = asset.mixer->GetGroupChannelGroup(asset.groups[1]->m_GroupID);
    EXPECT_EQ(parentOf(source.GetWetGroup()), music);
    asset.mixer->Unload();
    source.RouteToOutput();
    EXPECT_EQ(parentOf(source.GetWetGroup()), m_Audio->GetChannelGroup_FX_UseVolume());
    source.Stop(true);
    asset.Destroy();
}

// The player's quit stops every source: playing ones with their one-shots, and those still queued.
TEST_F(AudioManagerTest, StoppingTheSourcesEndsPlayingAndQueuedOnes)
{
    AudioClip& clip = Clip(4800);
    AudioSource& playing = Source(clip);
    AudioSource& queued = Source(clip);
    playing.Play(0.0);
    playing.PlayOneShot(clip, 0.5f);
    Frame(100);
    queued.Play(0.0);
    ASSERT_TRUE(playing.IsPlaying());
    ASSERT_TRUE(queued.IsPlaying());

    GetAudioModule().StopSources();
    EXPECT_FALSE(playing.IsPlaying());
    EXPECT_FALSE(queued.IsPlaying());
    EXPECT_FALSE(playing.m_Node.IsLinked());
    EXPECT_FALSE(queued.m_Node.IsLinked());
    Frame(100);
    EXPECT_FALSE(queued.IsPlaying());
}

// A source whose queued main channel is stopped before its start stays active while a one-shot
// it played meanwhile is heard, and is updated with it.
TEST_F(AudioManagerTest, AOneShotKeepsItsSourceActiveWhenTheQueuedMainChannelIsStopped)
{
    AudioClip& clip = Clip(4800);
    AudioSource& source = Source(clip);
    source.Play(0.0);
    source.PlayOneShot(clip, 1.0f);
    source.Stop(false);
    Frame(0);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_TRUE(source.m_Node.IsLinked()) << "the source left the manager while its one-shot plays";
    EXPECT_FALSE(source.m_InStartQueue);
    source.Stop(true);
    EXPECT_FALSE(source.m_Node.IsLinked());
}

// At pitch -1 a clip plays from its last sample to its first: the written sound is the clip reversed.
TEST_F(AudioMixedSamplesTest, AClipAtPitchMinusOneWritesItsSamplesInReverseOrder)
{
    const std::string wav = "/tmp/audio-reversed-" + std::to_string(getpid()) + ".wav";
    AudioOutputSettings output;
    output.wavPath = wav.c_str();
    output.framesPerUpdate = 512;
    ASSERT_TRUE(m_Audio->StartAudio(output));
    const int kFrames = 300;
    std::vector<int16_t> ramp(kFrames);
    for (int i = 0; i < kFrames; ++i)
        ramp[size_t(i)] = int16_t(50 * (i + 1));
    AudioSource& source = Source(ClipOf(ramp));
    source.SetSpatialBlend(0.0f);
    source.SetPitch(-1.0f);
    source.Play(0.0);
    for (int i = 0; i < 3; ++i)
        m_Audio->Update();
    source.Stop(true);
    Restart();  // closes the file

    SF_INFO info = {};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> frames(size_t(info.frames) * size_t(info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    unlink(wav.c_str());
    ASSERT_EQ(2, info.channels);
    std::vector<float> left(size_t(info.frames));
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = frames[i * 2];
    const size_t first = FirstSound(left);
    ASSERT_LE(first + kFrames, left.size());
    const float unit = left[first] / float(kFrames);
    ASSERT_GT(unit, 0.0f);
    for (int k = 0; k < kFrames; ++k)
        EXPECT_NEAR(float(kFrames - k), left[first + size_t(k)] / unit, 0.02f) << k;
    if (first + kFrames < left.size())
    {
        EXPECT_EQ(0.0f, left[first + kFrames]) << "the first sample was the last";
    }
}

// Each start of the system sets the kit's debug level, tells the platform hooks of the selected
// output (and of the close before it), gives the kit its thread stack sizes and the audio session
// the player settings ask for.
TEST_F(AudioManagerTest, EachStartGivesTheKitItsDebugLevelHooksThreadSettingsAndSession)
{
    struct Hook : AudioManager::PlatformHook
    {
        std::vector<std::string> calls;
        void OutputSelected(AudioManager& manager) override
        {
            calls.push_back(&manager == GetAudioManagerPtr() ? "selected" : "selected by another");
        }
        void SystemClosing() override { calls.push_back("closing"); }
    };
    Hook hook;
    m_Audio->AddPlatformHook(&hook);
    m_Audio->AddPlatformHook(&hook);  // once only
    FMOD::Debug_SetLevel(0);
    ScopedTestManager<PlayerSettings> settings(kPlayerSettings);
    settings->Reset();
    struct Case
    {
        bool recording, muteOthers, forceSpeakers;
        uint32_t category;
        uint8_t speaker, mix;
    };
    const Case cases[] = {
        {false, false, false, 1, 0, 1},
        {false, true, false, 2, 0, 0},
        {true, true, true, 4, 1, 0},
        {true, false, false, 4, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.category);
        settings->prepareIOSForRecording = c.recording;
        settings->muteOtherAudioSources = c.muteOthers;
        settings->forceIOSSpeakersWhenRecording = c.forceSpeakers;
        hook.calls.clear();
        m_Audio->ReloadFMOD();
        EXPECT_EQ((std::vector<std::string>{"closing", "selected"}), hook.calls);
        const SoundKitStartUp startUp = SoundKit_GetStartUp();
        EXPECT_EQ(0x09000000u, startUp.debugLevel);
        ASSERT_TRUE(startUp.advancedSettingsGiven);
        EXPECT_EQ(128, startUp.advancedSettings.cbsize);
        EXPECT_EQ(131072u, startUp.advancedSettings.stackSizeStream);
        EXPECT_EQ(0u, startUp.advancedSettings.stackSizeNonBlocking);
        EXPECT_EQ(1048576u, startUp.advancedSettings.stackSizeMixer);
        ASSERT_TRUE(startUp.driverDataGiven);
        EXPECT_EQ(c.category, startUp.driverData.sessionCategory);
        EXPECT_EQ(c.speaker, startUp.driverData.forceSpeakerOutput);
        EXPECT_EQ(c.mix, startUp.driverData.mixWithOtherAudio);
    }
    m_Audio->RemovePlatformHook(&hook);
    hook.calls.clear();
    m_Audio->ReloadFMOD();
    EXPECT_TRUE(hook.calls.empty());
}
