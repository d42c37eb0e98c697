/*
 * Drives the audio mixer's SetFloat and GetFloat internal calls against a real native mixer, with
 * a chosen audio module installed around each test. MakeMixer builds the mixer, its constant data
 * and the managed wrapper, and the calls then go through that wrapper by exposed name. The audio
 * module is global state: the fixture swaps it in SetUp and puts it back in TearDown, and one test
 * swaps it again for a short while. Refused calls are checked by their return value, by what they
 * log, and by the output float keeping its earlier value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioMixer.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Tests/MixerTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Testing/LogCapture.h"

using namespace BindingsTests;

namespace
{
    typedef bool (*MixerSetFloat)(ScriptingObjectPtr, ScriptingStringPtr, float);
    typedef bool (*MixerGetFloat)(ScriptingObjectPtr, ScriptingStringPtr, float*);

    struct MixerDisabledAudio : IAudio
    {
        void VideoTexturesOnSceneLoad() override {}
        bool IsAudioDisabled() override { return true; }
    };

    // Answers as the audio module does: disabled without an audio manager or with it switched off.
    struct MixerRunningAudio : IAudio
    {
        bool IsAudioDisabled() override
        {
            AudioManager* manager = GetAudioManagerPtr();
            return manager == nullptr || manager->m_DisableAudio;
        }
    };

    class AudioMixerBindingsTest : public BindingsTest
    {
    protected:
        void SetUp() override
        {
            BindingsTest::SetUp();
            // Remembered before the swap, since the module is global and later tests need the
            // earlier one back. The installed module is a fixture member, so it must be
            // uninstalled before the fixture dies.
            m_PreviousAudio = &GetAudioModule();
            SetAudioModule(&m_Audio);
        }
        void TearDown() override
        {
            SetAudioModule(m_PreviousAudio);
            BindingsTest::TearDown();
        }

        // Returns the native mixer and hands its managed wrapper back through the parameter. The
        // caller destroys the mixer.
        AudioMixer* MakeMixer(ScriptingObjectPtr& wrapper)
        {
            // Audio counts as disabled until the audio manager exists.
            EXPECT_NE(nullptr, CreateAudioManagerIfMissing());
            MixerTests::MixerLayout layout;
            layout.groups = {{"Master", -1, 0}};
            layout.snapshots = {{"Start", {-6.0f, -std::numeric_limits<float>::infinity()}}};
            // Each exposed name maps to an index into the snapshot's values: Volume is index 0 and
            // starts at -6, Muted is index 1 and starts at minus infinity.
            layout.exposed = {{"Volume", 0}, {"Muted", 1}};
            layout.pitchIndex = 0;
            AudioMixer* mixer = MixerTests::NewObject<AudioMixer>("Mixer");
            // The constant is built with the mixer's own allocator, the same one the mixer works
            // with.
            mixer->SetConstant(
                audio::mixer::BuildAudioMixerConstant(MixerTests::Describe(layout), mixer->GetAllocator(), nullptr));
            wrapper = Scripting::ConnectScriptingWrapperToObject(ScriptingApi::NewObject(CoreClass("Object")), mixer);
            return mixer;
        }
        static ScriptingStringPtr Name(const char* text) { return ScriptingApi::NewString(text); }

        MixerRunningAudio m_Audio;
        IAudio* m_PreviousAudio = nullptr;
        MixerSetFloat setFloat = ICall<MixerSetFloat>(
            "LudexEngine.Audio.AudioMixer::SetFloat(System.String,System.Single)");
        MixerGetFloat getFloat = ICall<MixerGetFloat>(
            "LudexEngine.Audio.AudioMixer::GetFloat(System.String,System.Single&)");
    };
}

TEST_F(AudioMixerBindingsTest, SetAndGetExposedParametersByName)
{
    ASSERT_NE(nullptr, setFloat);
    ASSERT_NE(nullptr, getFloat);
    ScriptingObjectPtr managed = nullptr;
    AudioMixer* mixer = MakeMixer(managed);

    float value = 0.0f;
    EXPECT_TRUE(getFloat(managed, Name("Volume"), &value));
    EXPECT_EQ(-6.0f, value);
    EXPECT_TRUE(setFloat(managed, Name("Volume"), -12.5f));
    EXPECT_TRUE(getFloat(managed, Name("Volume"), &value));
    EXPECT_EQ(-12.5f, value);

    {
        LogCapture log;
        // A marker value: if a refused read wrote to its output, the 3 would be gone.
        value = 3.0f;
        EXPECT_FALSE(setFloat(managed, Name("Pitch"), 1.0f));
        EXPECT_FALSE(getFloat(managed, Name("Pitch"), &value));
        // One warning from the write and one from the read. The layout sets a pitch index, but
        // exposes nothing under the name Pitch.
        EXPECT_EQ(2u, log.CountOfType(LogType_Warning));
        EXPECT_TRUE(log.Contains("Exposed name does not exist: Pitch"));
        EXPECT_EQ(3.0f, value);

        // Minus infinity is stored but not handed out.
        EXPECT_FALSE(getFloat(managed, Name("Muted"), &value));
        EXPECT_EQ(3.0f, value);
        EXPECT_TRUE(setFloat(managed, Name("Muted"), 0.0f));
        EXPECT_TRUE(getFloat(managed, Name("Muted"), &value));
        EXPECT_EQ(0.0f, value);
        // Still the two warnings from before, so the refused read of Muted logged nothing.
        EXPECT_EQ(2u, log.Count());
    }

    // A mixer that cannot be made ready says so; audio switched off refuses without a message.
    {
        LogCapture notReady;
        // Takes the constant away, so the mixer has no data to become ready from. It stays that
        // way for the rest of the test.
        mixer->SetConstant(nullptr);
        EXPECT_FALSE(setFloat(managed, Name("Volume"), 1.0f));
        EXPECT_FALSE(getFloat(managed, Name("Volume"), &value));
        EXPECT_EQ(2u, notReady.CountOfType(LogType_Error));
        EXPECT_TRUE(notReady.Contains("Mixer is not initialized"));
    }
    // The mixer still has no constant here. Silence therefore also shows that the check for
    // disabled audio comes before the readiness check, which would have logged an error.
    LogCapture quiet;
    MixerDisabledAudio disabled;
    IAudio* previous = &GetAudioModule();
    SetAudioModule(&disabled);
    EXPECT_FALSE(setFloat(managed, Name("Volume"), 1.0f));
    EXPECT_FALSE(getFloat(managed, Name("Volume"), &value));
    SetAudioModule(previous);
    EXPECT_EQ(0u, quiet.Count());
    // The 0 was read from Muted earlier; neither the unready nor the disabled read changed it.
    EXPECT_EQ(0.0f, value);

    Object::DestroyObject(mixer);
}

TEST_F(AudioMixerBindingsTest, ANullOrDestroyedMixerRaisesNullReference)
{
    ScriptingObjectPtr destroyed = nullptr;
    AudioMixer* mixer = MakeMixer(destroyed);
    ScriptingGCHandle keep;
    // The strong handle keeps the wrapper from being collected once its native mixer is gone, so
    // the loop below can still pass it as a receiver.
    keep.AcquireStrong(destroyed);
    Object::DestroyObject(mixer);
    ASSERT_EQ(nullptr, ScriptingObjectGetNativePtr(destroyed));

    float value = 7.0f;
    for (ScriptingObjectPtr self : {ScriptingObjectPtr(nullptr), destroyed})
    {
        // Nothing follows the colon because the exception carries an empty message.
        EXPECT_EQ("NullReferenceException: ", Describe(Raised([&] { setFloat(self, Name("Volume"), 1.0f); })));
        EXPECT_EQ("NullReferenceException: ", Describe(Raised([&] { getFloat(self, Name("Volume"), &value); })));
    }
    EXPECT_EQ(7.0f, value);
    keep.Release();
}
