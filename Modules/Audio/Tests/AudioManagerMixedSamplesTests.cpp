// The audio manager, continued: sources without clips, the fixed step, mixed samples of scheduled starts, the kit's reverb,
// the spatializer and ambisonic plug-ins, and 3D rolloff.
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
