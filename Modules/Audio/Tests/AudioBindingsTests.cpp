// The audio internal calls as compiled scripts reach them: resolved by name after the registration
// list ran, called with managed wrappers and values.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <unistd.h>

#include "Managed/Corlib/Corlib.h"
#include "Managed/LudexEngine.AudioModule/AudioModule.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Audio/AudioScriptBuffers.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Platform/Ostrel/Ostrel.h"
#include "Platform/SoundKit/Tests/WavTestData.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameObjects/ComponentRequirement.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/LogCapture.h"

using namespace Physics2DTests;

namespace AudioBindingsScripts
{
    // Halves every sample it is given.
    struct HalvingFilter : LudexEngine::MonoBehaviour
    {
        // The channel count goes unused, as every interleaved sample is scaled alike and in place.
        void OnAudioFilterRead(ostrel::Array<float>* data, int32_t)
        {
            for (int64_t i = 0; i < data->Length(); ++i)
                (*data)[i] *= 0.5f;
        }
    };
}

// The assembly name has to match the one in SetUp's list and the one the filter tests pass to
// FindClassInAssembly.
OSTREL_NAMESPACE(AudioBindingsScripts, "AudioBindingsTests.dll")

OSTREL_CLASS(AudioBindingsScripts::HalvingFilter, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(OnAudioFilterRead)
}

namespace
{
    // The first test resolves each name and also pins the number of entries, so adding or removing
    // a call here means changing the count there.
    const char* const kAudioCalls[] = {
        "LudexEngine.AudioClip::GetData",
        "LudexEngine.AudioClip::SetData",
        "LudexEngine.AudioClip::Construct_Internal",
        "LudexEngine.AudioClip::GetName",
        "LudexEngine.AudioClip::CreateUserSound",
        "LudexEngine.AudioClip::get_length",
        "LudexEngine.AudioClip::get_samples",
        "LudexEngine.AudioClip::get_channels",
        "LudexEngine.AudioSource::GetPitch",
        "LudexEngine.AudioSource::SetPitch",
        "LudexEngine.AudioSource::PlayHelper",
        "LudexEngine.AudioSource::PlayOneShotHelper",
        "LudexEngine.AudioSource::Stop",
        "LudexEngine.AudioSource::get_volume",
        "LudexEngine.AudioSource::set_volume",
        "LudexEngine.AudioSource::get_clip",
        "LudexEngine.AudioSource::set_clip",
        "LudexEngine.AudioSource::Pause",
        "LudexEngine.AudioSource::get_isPlaying",
        "LudexEngine.AudioSource::get_loop",
        "LudexEngine.AudioSource::set_loop",
        "LudexEngine.AudioSource::set_spatialBlend",
        "LudexEngine.AudioSource::set_priority",
        "LudexEngine.AudioSource::set_mute",
        "LudexEngine.AudioSource::set_minDistance",
        "LudexEngine.Experimental.Audio.AudioSampleProvider::InternalRemove",
        "LudexEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr",
    };

    // A resolved call is an untyped pointer, so the compiler cannot check these against the
    // registered functions. They are named by shape and shared: SetBool serves set_loop and also
    // Stop, which takes a bool.
    typedef bool (*ClipData)(ScriptingObjectPtr, ScriptingArrayPtr, int32_t, int32_t);
    typedef ScriptingObjectPtr (*ClipConstruct)();
    typedef void (*ClipCreateUserSound)(ScriptingObjectPtr, ScriptingStringPtr, int32_t, int32_t, int32_t, bool);
    typedef int32_t (*ClipInt)(ScriptingObjectPtr);
    typedef float (*ObjectFloat)(ScriptingObjectPtr);
    typedef void (*SetFloat)(ScriptingObjectPtr, float);
    typedef void (*SetBool)(ScriptingObjectPtr, bool);
    typedef bool (*GetBool)(ScriptingObjectPtr);
    typedef void (*PlayHelper)(ScriptingObjectPtr, uint64_t);
    typedef void (*PlayOneShot)(ScriptingObjectPtr, ScriptingObjectPtr, float);
    typedef void (*SetObject)(ScriptingObjectPtr, ScriptingObjectPtr);
    typedef ScriptingObjectPtr (*GetObject)(ScriptingObjectPtr);
    typedef void (*Plain)(ScriptingObjectPtr);

    // Gives each test a running managed runtime, an audio system it mixes by hand, a short clip on
    // disk and an awake source without a clip.
    class AudioBindingsTest : public Physics2DTest
    {
    protected:
        // Runs once, ahead of all fixtures, because SetUp already makes managed objects.
        static void SetUpTestSuite() { EnsureManagedRuntimeStarted(); }

        void SetUp() override
        {
            Physics2DTest::SetUp();
            // The kit reads sound files through the engine's file system.
            m_CreatedFileSystem = GetVirtualFileSystem() == nullptr;
            // Only a file system made here is taken down in TearDown; one that was already there
            // stays.
            if (m_CreatedFileSystem)
                CreateVirtualFileSystem();
            m_Mono = Produce<MonoManager>();
            dynamic_array<core::string> names(kMemTempAlloc);
            dynamic_array<int32_t> types(kMemTempAlloc);
            for (const char* name : {"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.AudioModule.dll",
                     "AudioBindingsTests.dll"})
            {
                names.push_back(core::string(name));
                // Names and types run in parallel. The two names containing "Module" get 2, while
                // LudexEngine.dll and the test's own assembly get 0.
                types.push_back(strstr(name, "Module") != nullptr ? 2 : 0);
            }
            m_Mono->SetAssemblyList(names, types);
            m_Mono->AwakeFromLoad(0);
            m_Audio = CreateAudioManagerIfMissing();
            ASSERT_NE(m_Audio, nullptr);
            ASSERT_TRUE(m_Audio->StartAudio(AudioOutputSettings()));

            // 4800 mono frames at 48000 Hz make a tenth of a second. The frame counts mixed by the
            // playback test rest on this length.
            const std::vector<uint8_t> wav = wav_test::Wav(wav_test::Pcm16(wav_test::Sine16(440, 48000, 4800, 0.5)), 1,
                48000, 16);
            // The process id keeps test processes that run at the same time from sharing a file.
            m_Path = "/tmp/audio-bindings-" + std::to_string(getpid()) + ".wav";
            FILE* file = fopen(m_Path.c_str(), "wb");
            ASSERT_NE(file, nullptr);
            fwrite(wav.data(), 1, wav.size(), file);
            fclose(file);
            m_Clip = Produce<AudioClip>();
            m_Clip->SetName("beep");
            // The clip refers to the file by path and whole size, so its bytes are read only when
            // a sound is opened.
            m_Clip->m_Resource.m_Source = m_Path.c_str();
            m_Clip->m_Resource.m_Size = wav.size();
            GameObject& go = NewObject("speaker");
            m_Source = &Add<AudioSource>(go);
            Wake(go);
        }

        void TearDown() override
        {
            // Null when a test has already destroyed the clip itself.
            if (m_Clip)
                DestroyObjectHighLevel(m_Clip);
            Physics2DTest::TearDown();
            Object::DestroyObject(m_Mono);
            // The manager is not destroyed with the fixture, so it is started again with a fixed
            // number of frames per update for whatever uses it next; at 48000 Hz that would be
            // 800.
            AudioOutputSettings settings;
            settings.framesPerUpdate = uint32_t(settings.sampleRate / 60);
            m_Audio->StartAudio(settings);
            unlink(m_Path.c_str());
            if (m_CreatedFileSystem)
                DestroyVirtualFileSystem();
        }

        // A name that is not registered resolves to null, and calling the result would crash, so
        // names used through this belong in the list that the first test checks.
        template<typename Fn>
        static Fn ICall(const char* name)
        {
            return reinterpret_cast<Fn>(const_cast<void*>(ostrel_aot_resolve_icall(name)));
        }

        // Runs the action and gives "Class: message" for a managed exception, or "(none)" when
        // nothing was raised. C++ exceptions of other kinds pass through.
        template<typename Action>
        static std::string Raised(Action&& action)
        {
            try
            {
                action();
            }
            catch (const ostrel::ManagedException& exception)
            {
                ScriptingObjectPtr object = FromOstrel(exception.Get());
                // Reads the message field directly, so an exception raised without a text leaves
                // nothing after the colon.
                const core::string message = ScriptingApi::StringToUTF8(static_cast<ScriptingStringPtr>(
                    FromOstrel(static_cast<System::Exception*>(exception.Get())->_message.Get())));
                return std::string(ScriptingApi::ClassName(ScriptingApi::ObjectClass(object))) + ": " +
                    std::string(message.c_str(), message.size());
            }
            return "(none)";
        }

        static ScriptingObjectPtr Wrap(Object* object) { return Scripting::GetManagedWrapper(object); }
        // The length counts floats, not frames, so stereo data needs twice its frame count.
        static ScriptingArrayPtr Floats(intptr_t length)
        {
            return ScriptingApi::NewArray(GetCommonScriptingClasses().single, int32_t(sizeof(float)), length);
        }
        // Points at the first element inside the managed array itself, so writes through it are
        // what the calls see.
        static float* Elements(ScriptingArrayPtr array)
        {
            return static_cast<float*>(ScriptingArrayElementPtr(array, int32_t(sizeof(float)), 0));
        }
        // Mixes first and updates afterwards, so the update sees the clock after those frames.
        // Frame(0) is a bare update; the null buffer means the mixed output is not kept.
        void Frame(uint32_t frames)
        {
            m_Audio->GetFMODSystem()->MixOutput(nullptr, frames);
            m_Audio->Update();
        }

        MonoManager* m_Mono = nullptr;
        // Taken from an existing manager or newly made, and left alive by TearDown.
        AudioManager* m_Audio = nullptr;
        // A test that destroys the clip has to set this to null, or TearDown destroys it a second
        // time.
        AudioClip* m_Clip = nullptr;
        bool m_CreatedFileSystem = false;
        AudioSource* m_Source = nullptr;
        std::string m_Path;
    };
}

TEST_F(AudioBindingsTest, EveryCallOfTheModuleResolvesByName)
{
    // Catches an entry dropped from the list, which the loop alone would not notice.
    EXPECT_EQ(27u, sizeof(kAudioCalls) / sizeof(kAudioCalls[0]));
    for (const char* name : kAudioCalls)
        EXPECT_NE(nullptr, ostrel_aot_resolve_icall(name)) << name;
}

TEST_F(AudioBindingsTest, ScriptsPlayPauseStopAndOneShotThroughTheSource)
{
    ScriptingObjectPtr source = Wrap(m_Source);
    ScriptingObjectPtr clip = Wrap(m_Clip);
    ICall<SetObject>("LudexEngine.AudioSource::set_clip")(source, clip);
    // Compares wrappers by address: the getter has to hand out the same managed object, not a
    // second one for the same clip.
    EXPECT_EQ(ICall<GetObject>("LudexEngine.AudioSource::get_clip")(source), clip);
    ICall<SetFloat>("LudexEngine.AudioSource::set_volume")(source, 0.5f);
    ICall<SetBool>("LudexEngine.AudioSource::set_loop")(source, true);
    EXPECT_TRUE(ICall<GetBool>("LudexEngine.AudioSource::get_loop")(source));
    GetBool isPlaying = ICall<GetBool>("LudexEngine.AudioSource::get_isPlaying");
    EXPECT_FALSE(isPlaying(source));

    ICall<PlayHelper>("LudexEngine.AudioSource::PlayHelper")(source, 0);
    // Playing is reported as soon as the call returns, before anything is mixed or updated.
    EXPECT_TRUE(isPlaying(source));
    FMOD::Channel* kit = m_Source->GetMainChannel()->GetFMODChannel();
    ASSERT_NE(kit, nullptr);
    float volume = 0.0f;
    kit->getVolume(&volume);
    // The volume was set before there was a channel, so it must have been applied when the channel
    // was made.
    EXPECT_FLOAT_EQ(volume, 0.5f);
    Frame(0);     // started by the next audio update
    Frame(9600);  // past the clip's length: it loops
    EXPECT_TRUE(isPlaying(source));
    ICall<Plain>("LudexEngine.AudioSource::Pause")(source);
    // A paused source counts as not playing, yet it keeps its channel: the same kit channel
    // reports the pause below, and PlayHelper makes the source play again.
    EXPECT_FALSE(isPlaying(source));
    bool paused = false;
    kit->getPaused(&paused);
    EXPECT_TRUE(paused);
    ICall<PlayHelper>("LudexEngine.AudioSource::PlayHelper")(source, 0);
    EXPECT_TRUE(isPlaying(source));
    ICall<SetBool>("LudexEngine.AudioSource::Stop")(source, true);
    EXPECT_FALSE(isPlaying(source));
    // Stopping lets go of the channel, unlike pausing, so the handle is null afterwards.
    EXPECT_TRUE(m_Source->GetMainChannel().IsNull());

    // A one-shot plays to its end beside the main channel.
    ICall<PlayOneShot>("LudexEngine.AudioSource::PlayOneShotHelper")(source, clip, 0.25f);
    int32_t playing = 0;
    m_Audio->GetFMODSystem()->getChannelsPlaying(&playing);
    // The main channel is gone by now, so the one channel counted is the one-shot's.
    EXPECT_EQ(playing, 1);
    // 4800 frames cover the whole clip, and the 16 after them take the mix past its end, so the
    // channel no longer counts as playing.
    Frame(4800);
    Frame(16);
    m_Audio->GetFMODSystem()->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 0);

    ICall<SetObject>("LudexEngine.AudioSource::set_clip")(source, nullptr);
    EXPECT_EQ(ICall<GetObject>("LudexEngine.AudioSource::get_clip")(source), nullptr);
    // Playing without a clip is accepted and starts nothing.
    ICall<PlayHelper>("LudexEngine.AudioSource::PlayHelper")(source, 0);
    EXPECT_FALSE(isPlaying(source));
}

TEST_F(AudioBindingsTest, PitchAndDelayGuardsWarnAndNullObjectsRaise)
{
    ScriptingObjectPtr source = Wrap(m_Source);
    SetFloat setPitch = ICall<SetFloat>("LudexEngine.AudioSource::SetPitch");
    ObjectFloat getPitch = ICall<ObjectFloat>("LudexEngine.AudioSource::GetPitch");
    // A value other than the usual 1, so that a refused call which reset the pitch would show up.
    setPitch(source, 1.5f);
    struct Case
    {
        float value;
        const char* warning;
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), "Attempt to set pitch to NaN value from script ignored!"},
        {std::numeric_limits<float>::infinity(), "Attempt to set pitch to infinite value from script ignored!"},
        {-std::numeric_limits<float>::infinity(), "Attempt to set pitch to infinite value from script ignored!"},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case, so the single entry expected below comes from this call.
        LogCapture log;
        setPitch(source, c.value);
        EXPECT_EQ(getPitch(source), 1.5f);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].message, c.warning);
        EXPECT_EQ(log.Entries()[0].type, LogType_Warning);
        // The warning carries the source as its context object.
        EXPECT_EQ(log.Entries()[0].instanceID, m_Source->GetInstanceID());
    }

    // A delay counts samples at 44100 Hz from the next audio update: 44100 starts one second (48000
    // output frames) after it.
    ICall<SetObject>("LudexEngine.AudioSource::set_clip")(source, Wrap(m_Clip));
    {
        LogCapture log;
        ICall<PlayHelper>("LudexEngine.AudioSource::PlayHelper")(source, 44100);
        EXPECT_TRUE(
            log.Contains("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!"));
    }
    // Mixes nothing and only updates, so the clock read below is still the one the delay was
    // counted from.
    Frame(0);
    uint32_t hi = 1, lo = 0;
    m_Source->GetMainChannel()->GetFMODChannel()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
    uint32_t clockHi = 0, clockLo = 0;
    m_Audio->GetFMODSystem()->getDSPClock(&clockHi, &clockLo);
    // Only the low halves are compared. Unsigned subtraction gives the right distance even if the
    // low half wrapped between the two.
    EXPECT_EQ(lo - clockLo, 48000u);

    EXPECT_EQ("NullReferenceException: ", Raised([&] { getPitch(nullptr); }));
    // The source is valid here; the missing clip alone raises the exception.
    EXPECT_EQ("NullReferenceException: ", Raised([&] {
        ICall<PlayOneShot>("LudexEngine.AudioSource::PlayOneShotHelper")(source, nullptr, 1.0f);
    }));
    // The wrapper is fetched while the clip is alive. It outlasts the native object, and a call
    // through it then raises as a null object does.
    ScriptingObjectPtr clip = Wrap(m_Clip);
    DestroyObjectHighLevel(m_Clip);
    // Keeps TearDown from destroying the clip again.
    m_Clip = nullptr;
    EXPECT_EQ("NullReferenceException: ", Raised([&] { ICall<ClipInt>("LudexEngine.AudioClip::get_samples")(clip); }));
}

// A clip made by script: created, filled, read back; an array too small for the frames asked is refused.
TEST_F(AudioBindingsTest, ScriptCreatedClipsAreFilledAndReadBack)
{
    ScriptingObjectPtr clip = ICall<ClipConstruct>("LudexEngine.AudioClip::Construct_Internal")();
    ASSERT_NE(clip, nullptr);
    // Eight frames of two channels at 8000 Hz. The sample count reported is per channel, 8 and not
    // 16, and the length is 8 / 8000 = 0.001 seconds.
    ICall<ClipCreateUserSound>(
        "LudexEngine.AudioClip::CreateUserSound")(clip, ScriptingApi::NewString("tone"), 8, 2, 8000, false);
    EXPECT_EQ(ICall<ClipInt>("LudexEngine.AudioClip::get_samples")(clip), 8);
    EXPECT_EQ(ICall<ClipInt>("LudexEngine.AudioClip::get_channels")(clip), 2);
    EXPECT_FLOAT_EQ(ICall<ObjectFloat>("LudexEngine.AudioClip::get_length")(clip), 0.001f);
    // Eight frames of two channels need 16 floats.
    ScriptingArrayPtr values = Floats(16);
    for (int i = 0; i < 16; ++i)
        Elements(values)[i] = float(i) / 16.0f;
    EXPECT_TRUE(ICall<ClipData>("LudexEngine.AudioClip::SetData")(clip, values, 8, 0));
    ScriptingArrayPtr read = Floats(16);
    EXPECT_TRUE(ICall<ClipData>("LudexEngine.AudioClip::GetData")(clip, read, 8, 0));
    // Index 5 is the second channel of the third frame, so this also checks that the channels stay
    // interleaved.
    EXPECT_FLOAT_EQ(Elements(read)[5], 5.0f / 16.0f);

    // Opened after the calls that succeed, so the three entries counted below belong to the three
    // refusals.
    LogCapture log;
    // Four floats hold two stereo frames, short of the eight asked for.
    ScriptingArrayPtr small = Floats(4);
    EXPECT_FALSE(ICall<ClipData>("LudexEngine.AudioClip::GetData")(clip, small, 8, 0));
    EXPECT_FALSE(ICall<ClipData>("LudexEngine.AudioClip::SetData")(clip, small, 8, 0));
    // The array is large enough here; the negative count is what gets refused.
    EXPECT_FALSE(ICall<ClipData>("LudexEngine.AudioClip::GetData")(clip, read, -1, 0));
    EXPECT_EQ(log.Count(), 3u);
    // The fixture does not know this clip, so the test destroys it through its wrapper.
    DestroyObjectHighLevel(static_cast<Object*>(ScriptingObjectGetNativePtr(clip)));
}

namespace
{
    // Kept outside the fixture because the delegate is bound to a plain function, which has no
    // test object to write to.
    std::vector<bool> s_ManagedNotices;
    void NoteManagedNotice(bool deviceWasChanged)
    {
        s_ManagedNotices.push_back(deviceWasChanged);
    }
}

TEST_F(AudioBindingsTest, DeviceChangesReachTheManagedConfigurationEvent)
{
    using LudexEngine::AudioModule::AudioSettings;
    // The list outlives a test, so entries from an earlier run in the same process are dropped
    // first.
    s_ManagedNotices.clear();
    // The pointer is kept because removing the handler later takes the same delegate.
    auto* handler = ostrel::NewDelegate<AudioSettings::AudioConfigurationChangeHandler, &NoteManagedNotice>();
    AudioSettings::add_OnAudioConfigurationChanged(handler);
    // The two devices differ in name and id only, so losing the second changes nothing but the set
    // of devices.
    const SoundKitDriver devices[] = {
        {"Speakers", FMOD_GUID{1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}, 48000, FMOD_SPEAKERMODE(2), 0, FMOD_SPEAKERMODE(0),
            false},
        {"Headset", FMOD_GUID{2, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}, 48000, FMOD_SPEAKERMODE(2), 0, FMOD_SPEAKERMODE(0),
            false},
    };
    SoundKit_SetDrivers(devices, 2);
    // A restart of the system is a configuration change without a device change.
    m_Audio->ReloadFMOD();
    // The restart gives exactly one notice, with false, although the device list was replaced just
    // before it.
    EXPECT_EQ((std::vector<bool>{false}), s_ManagedNotices);
    // A device that goes away is seen at the next update and reported as a device change.
    SoundKit_SetDrivers(devices, 1);
    // It is the update at the end of this call that compares the devices; the 800 frames only move
    // the clock.
    Frame(800);
    EXPECT_EQ((std::vector<bool>{false, true}), s_ManagedNotices);
    // A removed handler hears no more changes.
    AudioSettings::remove_OnAudioConfigurationChanged(handler);
    // With its only handler removed, the event's delegate is null again and not an empty list.
    EXPECT_EQ(nullptr, AudioSettings::OnAudioConfigurationChanged.Get());
    SoundKit_SetDrivers(nullptr, 0);
    m_Audio->ReloadFMOD();
    // The restart above is a configuration change as well, so an unchanged count shows that the
    // handler was not called.
    EXPECT_EQ(2u, s_ManagedNotices.size());
}

// A restart gives the script filters their DSPs back as they were, on or bypassed, and puts the
// listener's filters back into the group its effects run in.
TEST_F(AudioBindingsTest, ARestartGivesScriptFiltersBackAsTheyWere)
{
    MonoScript* script = CreateMonoScriptForClass(
        Scripting::FindClassInAssembly("AudioBindingsTests.dll", "AudioBindingsScripts", "HalvingFilter"));
    ASSERT_NE(nullptr, script);
    GameObject& ear = NewObject("ear");
    Add<AudioListener>(ear);
    MonoBehaviour& filter = Add<MonoBehaviour>(ear);
    filter.SetScript(script);
    Wake(ear);
    // Asks the behaviour on each call and keeps no pointer, since a restart may replace the DSP.
    auto dsp = [&] { return reinterpret_cast<FMOD::DSP*>(filter.GetAudioCustomFilterIfCreated()); };
    // The group's head is its last unit, and the head's first input is the effect that feeds it.
    auto firstEffectOfListener = [&] {
        FMOD::DSP* head = nullptr;
        FMOD::DSP* first = nullptr;
        EXPECT_EQ(FMOD_OK, m_Audio->GetChannelGroup_FX_IgnoreVolume()->getDSPHead(&head));
        EXPECT_EQ(FMOD_OK, head->getInput(0, &first, nullptr));
        return first;
    };
    auto bypassed = [&] {
        bool bypass = false;
        EXPECT_EQ(FMOD_OK, dsp()->getBypass(&bypass));
        return bypass;
    };
    // Checks the state before any restart, so that a failure in the loop points at the restart.
    ASSERT_NE(nullptr, dsp());
    EXPECT_EQ(dsp(), firstEffectOfListener());
    EXPECT_FALSE(bypassed());
    // The enabled state is set before each restart and has to come back afterwards, as a bypass
    // when it is off. The second pass starts from a system that was already restarted once.
    for (const bool enabled : {true, false})
    {
        SCOPED_TRACE(enabled);
        filter.SetEnabled(enabled);
        m_Audio->ReloadFMOD();
        ASSERT_NE(nullptr, dsp());
        EXPECT_EQ(dsp(), firstEffectOfListener());
        EXPECT_EQ(!enabled, bypassed());
    }
    // The object goes before the script its behaviour runs.
    DestroyObjectHighLevel(&ear);
    DestroyObjectHighLevel(script);
}

// A source's routing puts its script filter back in its wet chain once the filter has stopped
// playing in place of a clip.
TEST_F(AudioBindingsTest, RoutingASourceChainsTheFilterItStoppedPlaying)
{
    MonoScript* script = CreateMonoScriptForClass(
        Scripting::FindClassInAssembly("AudioBindingsTests.dll", "AudioBindingsScripts", "HalvingFilter"));
    ASSERT_NE(nullptr, script);
    GameObject& speaker = NewObject("speaker");
    AudioSource& source = Add<AudioSource>(speaker);
    MonoBehaviour& filter = Add<MonoBehaviour>(speaker);
    filter.SetScript(script);
    Wake(speaker);
    // The result of getInput is not checked, because the group may have no effect yet; first then
    // stays null and differs from the filter's DSP.
    auto firstEffectOfWetGroup = [&] {
        FMOD::DSP* head = nullptr;
        FMOD::DSP* first = nullptr;
        EXPECT_EQ(FMOD_OK, source.GetWetGroup()->getDSPHead(&head));
        head->getInput(0, &first, nullptr);
        return first;
    };
    // The source has no clip, so Play takes up the script filter on the same object, which
    // GetCustomFilter then returns.
    source.Play(0.0);
    ASSERT_NE(nullptr, source.GetCustomFilter());
    FMOD::DSP* dsp = reinterpret_cast<FMOD::DSP*>(filter.GetAudioCustomFilterIfCreated());
    ASSERT_NE(nullptr, dsp);
    // While the filter is played as the sound itself it must not sit in the wet chain too, or the
    // samples would pass through it twice.
    EXPECT_NE(dsp, firstEffectOfWetGroup());
    source.Stop(false);
    // Called for the routing it triggers. The chain is checked after this step and not directly
    // after Stop.
    source.SetBypassEffects(false);
    EXPECT_EQ(dsp, firstEffectOfWetGroup());
    DestroyObjectHighLevel(&speaker);
    DestroyObjectHighLevel(script);
}

// A restart opens the sounds of the stored clips again as their load did; a clip that does not open
// its sound on load, or one made at run time, stays unloaded until it plays.
TEST_F(AudioBindingsTest, ARestartLoadsTheStoredPreloadedClipsAgain)
{
    // Each of the two lacks one condition: the first is stored but does not preload, the second is
    // never marked as stored. The fixture's clip meets both.
    AudioClip* later = Produce<AudioClip>();
    AudioClip* made = Produce<AudioClip>();
    // They share the fixture clip's resource, so a clip that stays unloaded does so by rule and
    // not for want of a file.
    for (AudioClip* clip : {later, made})
        clip->m_Resource = m_Clip->m_Resource;
    later->m_PreloadAudioData = false;
    // The persistent flag is what marks a clip as stored here.
    for (AudioClip* clip : {m_Clip, later})
        Object::SetIsPersistent(clip, true);
    for (AudioClip* clip : {m_Clip, later, made})
        clip->AwakeFromLoad(0);
    m_Audio->ReloadFMOD();
    EXPECT_NE(SoundHandle::kNoSound, m_Clip->GetLoadState());
    EXPECT_EQ(SoundHandle::kNoSound, later->GetLoadState());
    EXPECT_EQ(SoundHandle::kNoSound, made->GetLoadState());
    // The flag comes off before the clips are destroyed, here and in TearDown.
    for (AudioClip* clip : {m_Clip, later})
        Object::SetIsPersistent(clip, false);
    DestroyObjectHighLevel(later);
    DestroyObjectHighLevel(made);
}

// A preloading clip opens its sound when it wakes unless its load type is streaming, whatever the
// kit mode its channels and length make of it.
TEST_F(AudioBindingsTest, AClipOpensItsSoundOnLoadUnlessItsLoadTypeStreams)
{
    // Each row gives the clip's fields and whether waking it should open the sound. Both rows with
    // load type 2 expect no sound, whatever their length.
    struct Case
    {
        int32_t loadType, channels;
        float length;
        int32_t compression;
        bool opens;
    };
    const Case cases[] = {
        {2, 2, 0.4f, 1, false},  // kept in memory by the kit mode, still a streaming load type
        {1, 6, 1.0f, 1, true},   // streamed by the kit mode, not a streaming load type
        {0, 2, 1.0f, 0, true},
        {2, 2, 1.0f, 1, false},
    };
    for (const Case& c : cases)
    {
        // Load type and channels make the label, so the row with type 1 and six channels reads 16.
        SCOPED_TRACE(c.loadType * 10 + c.channels);
        AudioClip* clip = Produce<AudioClip>();
        clip->m_Resource = m_Clip->m_Resource;
        // The fields are set before the wake, because that is when the clip decides whether to
        // open its sound.
        clip->m_LoadType = c.loadType;
        clip->m_Channels = c.channels;
        clip->m_Length = c.length;
        clip->m_CompressionFormat = c.compression;
        clip->AwakeFromLoad(0);
        EXPECT_EQ(c.opens, clip->GetLoadState() != SoundHandle::kNoSound);
        DestroyObjectHighLevel(clip);
    }
}

// The arrays scripts see samples through: made once for the output's format, handed out with the
// length asked for, grown only for a larger request, and made anew when the configuration changes.
TEST_F(AudioBindingsTest, ScriptBuffersAreReusedAtTheAskedLength)
{
    AudioScriptBuffers& buffers = m_Audio->GetScriptBuffers();
    uint32_t bufferLength = 0;
    m_Audio->GetFMODSystem()->getDSPBufferSize(&bufferLength, nullptr);
    EXPECT_EQ(AudioScriptBuffers::kReaderLength, buffers.GetReaderLength());
    // The filter array holds one DSP buffer of stereo samples, hence the factor of 2.
    EXPECT_EQ(int32_t(bufferLength) * 2, buffers.GetFilterLength());

    // Stereo blocks of 512 frames reach a filter as exactly 1,024 floats, in the same array each time.
    ScriptingArrayPtr filter = buffers.GetFilterArray(1024);
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ(1024, ScriptingApi::ArrayLength(filter));
    // A smaller request returns the same array with its length set down to 512, so a pointer kept
    // from the earlier call sees the new length too.
    EXPECT_EQ(filter, buffers.GetFilterArray(512));
    EXPECT_EQ(512, ScriptingApi::ArrayLength(filter));
    ScriptingArrayPtr reader = buffers.GetReaderArray(100);
    ASSERT_NE(nullptr, reader);
    EXPECT_NE(reader, filter);
    // The request for 100 did not cost the array its capacity: 4096 still fits without a new one.
    EXPECT_EQ(reader, buffers.GetReaderArray(4096));
    EXPECT_EQ(4096, ScriptingApi::ArrayLength(reader));
    // A longer read than the array holds gets a larger one.
    ScriptingArrayPtr longer = buffers.GetReaderArray(5000);
    ASSERT_NE(nullptr, longer);
    EXPECT_EQ(5000, ScriptingApi::ArrayLength(longer));
    // The larger array replaces the old one, so later requests up to 5000 fit in it.
    EXPECT_EQ(5000, buffers.GetReaderLength());

    // A restart raises the configuration notice, which makes both arrays again.
    ASSERT_TRUE(m_Audio->StartAudio(AudioOutputSettings()));
    // The growth to 5000 does not survive the restart; the reader is back at its starting length.
    EXPECT_EQ(AudioScriptBuffers::kReaderLength, buffers.GetReaderLength());
    // Only the arrays are replaced; the buffers object stays where it was, so a reference to it
    // remains valid over a restart.
    EXPECT_EQ(&buffers, &m_Audio->GetScriptBuffers());
}

// Uses the plain physics fixture, as the requirement lists need no audio system.
class AudioModuleRequirementsTest : public Physics2DTest
{
};

TEST_F(AudioModuleRequirementsTest, ListenersAndSourcesRequireATransform)
{
    // Built again from the module lists, as at the first question after start-up.
    ComponentRequirement::Cleanup();
    for (const ClassDescriptor* type : {TypeOf<AudioListener>(), TypeOf<AudioSource>()})
    {
        const ComponentClassSet& required = ComponentRequirement::GetRequiredComponents(type);
        // Exactly one requirement is expected, so an extra one fails as well as a missing one.
        ASSERT_EQ(1u, required.size()) << type->GetName();
        EXPECT_EQ(TypeOf<Transform>(), required[0]) << type->GetName();
    }
}
