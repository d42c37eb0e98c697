// The audio test player's scripts. ClipAtFrame: on start it adds an audio source and makes a clip
// of 4,800 frames (a ramp from 0.25 up, never silent); on its 10th update it plays the clip; on its
// 20th it plays a one-shot of a streamed clip of 2,400 frames whose reader fills every sample with 0.0625.
// LeftOnly: on its 30th update it plays its object's audio source (whose clip comes from the
// bundle), and its audio filter silences the right channel. ToneSource: on its 50th update it plays
// its object's audio source, which has no clip, so its filter's output (0.125 on every sample) plays.
// AtSixty: on awake it asks for 60 frames a second.
#include "Managed/LudexEngine.AudioModule/AudioModule.h"
#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"

namespace AudioProbeScripts
{
    using ostrel::Ref;

    struct ClipAtFrame : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::AudioModule::AudioSource> source;
        Ref<LudexEngine::AudioModule::AudioClip> clip;
        Ref<LudexEngine::AudioModule::AudioClip> readClip;
        int32_t updates;

        void Start();
        void Update();
    };

    void FillSixteenth(ostrel::Array<float>* data)
    {
        for (int64_t i = 0; i < data->Length(); ++i)
            (*data)[i] = 0.0625f;
    }

    void ClipAtFrame::Start()
    {
        using namespace LudexEngine::AudioModule;
        source = get_gameObject()->AddComponent<AudioSource>();
        clip = AudioClip::Create(ostrel::NewString("ramp"), 4800, 1, 48000, false);
        ostrel::Array<float>* data = ostrel::Array<float>::New(4800);
        for (int32_t i = 0; i < 4800; ++i)
            (*data)[i] = 0.25f + 0.5f * float(i) / 4800.0f;
        clip->SetData(data, 0);
        readClip = AudioClip::Create(ostrel::NewString("read"), 2400, 1, 48000, true,
            ostrel::NewDelegate<AudioClip::PCMReaderCallback, &FillSixteenth>());
    }

    void ClipAtFrame::Update()
    {
        if (++updates == 20)
        {
            source->PlayOneShot(readClip);
            LudexEngine::Debug::Log(ostrel::NewString("read clip played at update 20"));
        }
        if (updates != 10)
            return;
        source->set_clip(clip);
        source->Play();
        LudexEngine::Debug::Log(ostrel::NewString("clip played at update 10"));
    }

    struct LeftOnly : LudexEngine::MonoBehaviour
    {
        int32_t updates;
        int32_t filtered;

        void Update()
        {
            if (++updates != 30)
                return;
            get_gameObject()->GetComponent<LudexEngine::AudioModule::AudioSource>()->Play();
            LudexEngine::Debug::Log(ostrel::NewString("bundle clip played at update 30"));
        }

        void OnAudioFilterRead(ostrel::Array<float>* data, int32_t channels)
        {
            for (int64_t i = 1; i < data->Length(); i += channels)
                (*data)[i] = 0.0f;
            if (filtered++ == 0)
                LudexEngine::Debug::Log(ostrel::NewString("filter ran"));
        }
    };

    struct ToneSource : LudexEngine::MonoBehaviour
    {
        int32_t updates;

        void Update()
        {
            if (++updates != 50)
                return;
            get_gameObject()->GetComponent<LudexEngine::AudioModule::AudioSource>()->Play();
            LudexEngine::Debug::Log(ostrel::NewString("tone played at update 50"));
        }

        void OnAudioFilterRead(ostrel::Array<float>* data, int32_t)
        {
            for (int64_t i = 0; i < data->Length(); ++i)
                (*data)[i] += 0.125f;
        }
    };

    struct AtSixty : LudexEngine::MonoBehaviour
    {
        void Awake() { LudexEngine::Application::set_targetFrameRate(60); }
    };
}

OSTREL_NAMESPACE(AudioProbeScripts, "AudioProbeScripts.dll")

OSTREL_CLASS(AudioProbeScripts::ClipAtFrame, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(source, clip, readClip, updates)
    OSTREL_METHODS(Start, Update)
}

OSTREL_CLASS(AudioProbeScripts::LeftOnly, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(updates, filtered)
    OSTREL_METHODS(Update, OnAudioFilterRead)
}

OSTREL_CLASS(AudioProbeScripts::ToneSource, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(updates)
    OSTREL_METHODS(Update, OnAudioFilterRead)
}

OSTREL_CLASS(AudioProbeScripts::AtSixty, LudexEngine::MonoBehaviour)
{
    OSTREL_METHODS(Awake)
}
