// The managed logic of the audio scripting API over fake natives: the argument checks of clip
// creation and sample access, the null-clip check of one-shots and the short overloads.
#include "Managed/LudexEngine.AudioModule/AudioModule.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"

using namespace CoreModuleTests;
using LudexEngine::AudioModule::AudioClip;
using LudexEngine::AudioModule::AudioSource;

namespace
{
    // What the fake audio natives answer and saw.
    struct FakeAudio
    {
        // Two channels make a frame of two floats, so the two-float array in the sample access
        // test counts as one frame.
        int32_t channels = 2;
        // With 100 frames the last offset that sample access accepts is 99.
        int32_t samples = 100;
        // Natives append here in the order they run, so one string comparison checks which were
        // reached, with what arguments and in what order.
        std::vector<std::string> calls;
    };
    // The fakes are registered as plain functions and take no fixture, so they reach the running
    // test's state through this pointer. It is set in SetUp and null again after TearDown, so the
    // fakes that use it may only run between the two.
    FakeAudio* s_Audio = nullptr;

    int32_t FakeClipChannels(AudioClip*)
    {
        return s_Audio->channels;
    }
    int32_t FakeClipSamples(AudioClip*)
    {
        return s_Audio->samples;
    }
    System::String* FakeClipName(AudioClip*)
    {
        return ostrel::NewString("clip");
    }
    bool FakeClipSetData(AudioClip*, ostrel::Array<float>*, int32_t frames, int32_t offset)
    {
        // The frame count comes before the offset, in the native's argument order: "SetData(1,99)"
        // is one frame written at frame 99.
        s_Audio->calls.push_back("SetData(" + std::to_string(frames) + "," + std::to_string(offset) + ")");
        return true;
    }
    bool FakeClipGetData(AudioClip*, ostrel::Array<float>*, int32_t frames, int32_t offset)
    {
        s_Audio->calls.push_back("GetData(" + std::to_string(frames) + "," + std::to_string(offset) + ")");
        return true;
    }
    AudioClip* FakeClipConstruct()
    {
        s_Audio->calls.push_back("Construct_Internal");
        return NewBound<AudioClip>();
    }
    void FakeCreateUserSound(AudioClip* clip, System::String*, int32_t length, int32_t channels, int32_t frequency,
        bool)
    {
        // The name and the stream flag are left out of the entry, so the tests don't check that
        // they arrive.
        s_Audio->calls.push_back("CreateUserSound(" + std::to_string(length) + "," + std::to_string(channels) + "," +
            std::to_string(frequency) + ")");
        // As the engine does: the sound asks the clip for its first samples and seeks.
        ostrel::Array<float>* block = ostrel::Array<float>::New(3);
        // The callbacks run inside creation, so their entries land between "CreateUserSound" and
        // "read". A clip without a reader leaves the new array's zeros in place.
        clip->InvokePCMReaderCallback_Internal(block);
        clip->InvokePCMSetPositionCallback_Internal(7);
        // Logged after both callbacks, this shows what the reader left in the first and last of
        // the three samples. std::to_string prints six decimals, so 0.5 reads "0.500000".
        s_Audio->calls.push_back("read " + std::to_string((*block)[0]) + "," + std::to_string((*block)[2]));
    }
    void FillHalves(ostrel::Array<float>* data)
    {
        for (int64_t i = 0; i < data->Length(); ++i)
            (*data)[i] = 0.5f;
        s_Audio->calls.push_back("reader(" + std::to_string(data->Length()) + ")");
    }
    void NoteSeek(int32_t position)
    {
        s_Audio->calls.push_back("seek(" + std::to_string(position) + ")");
    }
    void FakePlayOneShot(AudioSource*, AudioClip*, float volume)
    {
        s_Audio->calls.push_back("PlayOneShotHelper(" + std::to_string(volume) + ")");
    }
    void FakeStop(AudioSource*, bool oneShots)
    {
        s_Audio->calls.push_back(std::string("Stop(") + (oneShots ? "true" : "false") + ")");
    }

    template<typename F>
    void RegisterAudioFake(const char* name, F* function)
    {
        // The cast drops the function's type, so the compiler can't check a fake against the
        // native it stands in for. Its parameters and return type have to match what the managed
        // side calls under that name.
        ostrel_api_add_internal_call(name, reinterpret_cast<const void*>(function));
    }

    // Binds the audio natives to fakes once per suite and gives each test its own FakeAudio, so
    // settings and recorded calls don't carry over from one test to the next.
    class AudioApiTest : public CoreModuleTest
    {
    protected:
        static void SetUpTestSuite()
        {
            // This static function hides the base class's one, so the base setup runs only because
            // it is called here.
            CoreModuleTest::SetUpTestSuite();
            RegisterAudioFake("LudexEngine.AudioClip::get_channels", &FakeClipChannels);
            RegisterAudioFake("LudexEngine.AudioClip::get_samples", &FakeClipSamples);
            RegisterAudioFake("LudexEngine.AudioClip::GetName", &FakeClipName);
            RegisterAudioFake("LudexEngine.AudioClip::SetData", &FakeClipSetData);
            RegisterAudioFake("LudexEngine.AudioClip::GetData", &FakeClipGetData);
            RegisterAudioFake("LudexEngine.AudioClip::Construct_Internal", &FakeClipConstruct);
            RegisterAudioFake("LudexEngine.AudioClip::CreateUserSound", &FakeCreateUserSound);
            RegisterAudioFake("LudexEngine.AudioSource::PlayOneShotHelper", &FakePlayOneShot);
            RegisterAudioFake("LudexEngine.AudioSource::Stop", &FakeStop);
        }
        void SetUp() override
        {
            CoreModuleTest::SetUp();
            s_Audio = &m_Audio;
            // The checks' log lines go nowhere: the logging natives are not faked here.
            LudexEngine::Debug::get_logger()->set_logEnabled(false);
        }
        void TearDown() override
        {
            // The logger outlives the test, so logging is switched back on for whatever runs next
            // in the process.
            LudexEngine::Debug::get_logger()->set_logEnabled(true);
            s_Audio = nullptr;
            CoreModuleTest::TearDown();
        }
        std::string Calls() const
        {
            std::string text;
            // The space goes in only once there is text, so the result has no leading or trailing
            // blank and is empty when nothing was called.
            for (const std::string& call : m_Audio.calls)
                text += (text.empty() ? "" : " ") + call;
            return text;
        }

        FakeAudio m_Audio;
    };
}

TEST_F(AudioApiTest, SampleAccessChecksItsArguments)
{
    AudioClip* clip = NewBound<AudioClip>();
    ostrel::Array<float>* one = ostrel::Array<float>::New(2);
    // 99 is the last frame of the clip; the next two cases step just outside the range at 100 and
    // -1.
    EXPECT_EQ("(none)", Raised([&] { clip->SetData(one, 99); }));
    EXPECT_EQ("ArgumentException: AudioClip.SetData failed; invalid offsetSamples", Raised([&] {
        clip->SetData(one, 100);
    }));
    EXPECT_EQ("ArgumentException: AudioClip.SetData failed; invalid offsetSamples", Raised([&] {
        clip->SetData(one, -1);
    }));
    // The offset is valid here, so the error can only come from the missing data.
    EXPECT_EQ("ArgumentException: AudioClip.SetData failed; invalid data", Raised([&] { clip->SetData(nullptr, 0); }));
    // A null array reads no frames and raises nothing here.
    EXPECT_EQ("(none)", Raised([&] { clip->GetData(nullptr, 0); }));
    // A clip without channels answers false and reaches no native.
    m_Audio.channels = 0;
    EXPECT_FALSE(clip->GetData(one, 0));
    EXPECT_FALSE(clip->SetData(one, 0));
    // The refused calls and the ones without channels left no entry. The null array did reach the
    // native, with a count of 0 frames.
    EXPECT_EQ("SetData(1,99) GetData(0,0)", Calls());
}

TEST_F(AudioApiTest, CreateRefusesBadArgumentsBeforeMakingAClip)
{
    // Each case has a single bad argument, so the message shows which check raised it.
    EXPECT_EQ("ArgumentException: Number of channels in created clip must be greater than 0", Raised([&] {
        AudioClip::Create(Str("tone"), 10, 0, 48000, false);
    }));
    EXPECT_EQ("ArgumentException: Length of created clip must be larger than 0", Raised([&] {
        AudioClip::Create(Str("tone"), 0, 1, 48000, false);
    }));
    EXPECT_EQ("ArgumentException: Frequency in created clip must be greater than 0", Raised([&] {
        AudioClip::Create(Str("tone"), 10, 1, -1, false);
    }));
    EXPECT_EQ("NullReferenceException: Object reference not set to an instance of an object", Raised([&] {
        AudioClip::Create(nullptr, 10, 1, 48000, false);
    }));
    // An empty list means that not even Construct_Internal ran, so a refused call leaves no
    // half-made clip behind.
    EXPECT_TRUE(m_Audio.calls.empty()) << Calls();
    EXPECT_NE(nullptr, AudioClip::Create(Str("tone"), 10, 1, 999, true));
    EXPECT_EQ("Construct_Internal CreateUserSound(10,1,999) read 0.000000,0.000000", Calls());
}

TEST_F(AudioApiTest, OneShotsOfMissingClipsPlayNothing)
{
    AudioSource* source = NewBound<AudioSource>();
    AudioClip* clip = NewBound<AudioClip>();
    AudioClip* destroyed = NewBound<AudioClip>();
    // The managed object still exists and its pointer isn't null, so a plain null check wouldn't
    // catch this clip.
    FakeEngine::DestroyNative(destroyed);
    source->PlayOneShot(nullptr);
    source->PlayOneShot(destroyed, 0.5f);
    source->PlayOneShot(clip);
    source->Stop();
    source->Stop(false);
    // The single one-shot entry is the live clip's, with the short overload passing a volume of 1.
    // Stop without an argument passes true.
    EXPECT_EQ("PlayOneShotHelper(1.000000) Stop(true) Stop(false)", Calls());
}

TEST_F(AudioApiTest, CreateHandsTheReaderAndSeekCallbacksToTheClipsSound)
{
    using Reader = AudioClip::PCMReaderCallback;
    using Seek = AudioClip::PCMSetPositionCallback;
    AudioClip::Create(Str("plain"), 10, 1, 48000, false);
    EXPECT_EQ("Construct_Internal CreateUserSound(10,1,48000) read 0.000000,0.000000", Calls());
    // Creations add to the same list, so it is emptied to let the next comparison see one clip's
    // calls.
    m_Audio.calls.clear();
    AudioClip::Create(Str("reader"), 10, 1, 48000, true, ostrel::NewDelegate<Reader, &FillHalves>());
    // The reader got the sound's own block of three samples, since its 0.5 shows up in the "read"
    // entry. Without a seek callback the position call passes silently.
    EXPECT_EQ("Construct_Internal CreateUserSound(10,1,48000) reader(3) read 0.500000,0.500000", Calls());
    m_Audio.calls.clear();
    AudioClip::Create(Str("both"), 10, 1, 48000, true, ostrel::NewDelegate<Reader, &FillHalves>(),
        ostrel::NewDelegate<Seek, &NoteSeek>());
    EXPECT_EQ("Construct_Internal CreateUserSound(10,1,48000) reader(3) seek(7) read 0.500000,0.500000", Calls());
}

namespace
{
    float s_MixerValue = 0.0f;

    bool FakeMixerSetFloat(LudexEngine::AudioModule::Audio::AudioMixer*, System::String* name, float value)
    {
        // The value is stored before the name is checked, so even a refused write changes it; only
        // the answer depends on the name.
        s_MixerValue = value;
        return System::String::op_Equality(name, ostrel::NewString("Volume"));
    }
    bool FakeMixerGetFloat(LudexEngine::AudioModule::Audio::AudioMixer*, System::String* name, float* value)
    {
        // An unknown name returns before the out value is written, which the mixer test relies on.
        if (!System::String::op_Equality(name, ostrel::NewString("Volume")))
            return false;
        *value = s_MixerValue;
        return true;
    }

    class AudioMixerApiTest : public AudioApiTest
    {
    protected:
        static void SetUpTestSuite()
        {
            // Goes through the parent's setup so that the core and audio fakes are registered as
            // well as the two mixer ones.
            AudioApiTest::SetUpTestSuite();
            RegisterAudioFake("LudexEngine.Audio.AudioMixer::SetFloat", &FakeMixerSetFloat);
            RegisterAudioFake("LudexEngine.Audio.AudioMixer::GetFloat", &FakeMixerGetFloat);
        }
    };
}

TEST_F(AudioMixerApiTest, MixerParametersPassTheNativeAnswerAndOutValue)
{
    auto* mixer = NewBound<LudexEngine::AudioModule::Audio::AudioMixer>();
    float value = 3.0f;
    EXPECT_TRUE(mixer->SetFloat(Str("Volume"), -12.5f));
    EXPECT_TRUE(mixer->GetFloat(Str("Volume"), &value));
    EXPECT_EQ(-12.5f, value);
    EXPECT_FALSE(mixer->SetFloat(Str("Pitch"), 1.0f));
    // Puts back a value the mixer never held, so a write by the failing call would show.
    value = 3.0f;
    EXPECT_FALSE(mixer->GetFloat(Str("Pitch"), &value));
    EXPECT_EQ(3.0f, value);
}

TEST_F(AudioMixerApiTest, PlayableRecordsAreEqualBySameHandleAndVersion)
{
    using LudexEngine::AudioModule::Audio::AudioClipPlayable;
    using LudexEngine::AudioModule::Audio::AudioMixerPlayable;
    int target = 0;
    const LudexEngine::Playables::PlayableHandle handle{System::IntPtr{&target}, 3};
    // Same address as the handle above but 2 instead of 3, so only the version can make the two
    // unequal.
    const LudexEngine::Playables::PlayableHandle older{System::IntPtr{&target}, 2};
    const AudioClipPlayable clip{handle};
    EXPECT_TRUE(clip.Equals(AudioClipPlayable{handle}));
    EXPECT_FALSE(clip.Equals(AudioClipPlayable{older}));
    EXPECT_TRUE(LudexEngine::Playables::PlayableHandle::op_Equality(handle, clip.GetHandle()));
    const AudioMixerPlayable mixer{older};
    EXPECT_TRUE(mixer.Equals(AudioMixerPlayable{older}));
    EXPECT_FALSE(mixer.Equals(AudioMixerPlayable{LudexEngine::Playables::PlayableHandle::get_Null()}));
}
