// The audio manager, continued: stream types, clips loaded on demand and their IDs, script sounds, play on
// awake, routing, plug-in requests without plug-ins, mixer groups, stopping, reverse pitch and the kit's
// start-up settings.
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

using AudioManagerTests::AudioManagerTest;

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
