// "LudexEngine.AudioModule.dll": audio clips and audio sources as scripts see them; every member
// forwards to the module's internal calls.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine
{
    namespace AudioModule
    {
        struct AudioClip : Object
        {
            struct PCMReaderCallback : System::MulticastDelegate
            {
                void Invoke(ostrel::Array<float>* data) { ostrel::InvokeDelegate<void>(this, data); }
            };
            struct PCMSetPositionCallback : System::MulticastDelegate
            {
                void Invoke(int32_t position) { ostrel::InvokeDelegate<void>(this, position); }
            };

            ostrel::Ref<PCMReaderCallback> m_PCMReaderCallback;
            ostrel::Ref<PCMSetPositionCallback> m_PCMSetPositionCallback;

            // Interleaved samples from offsetSamples, as many frames as the array holds. A clip
            // without channels logs and answers false; SetData raises ArgumentException for an
            // offset outside the clip and for no data.
            bool GetData(ostrel::Array<float>* data, int32_t offsetSamples);
            bool SetData(ostrel::Array<float>* data, int32_t offsetSamples);
            float get_length();
            int32_t get_samples();
            int32_t get_channels();
            // A clip of lengthSamples frames filled by SetData. A null name raises
            // NullReferenceException; a length, channel count or frequency of 0 or less ArgumentException.
            static AudioClip* Create(System::String* name, int32_t lengthSamples, int32_t channels, int32_t frequency,
                bool stream);
            // The same, with a reader that fills the clip's samples (all at once for a clip, as it
            // plays for a stream) and a callback told where a stream starts reading again.
            static AudioClip* Create(System::String* name, int32_t lengthSamples, int32_t channels, int32_t frequency,
                bool stream, PCMReaderCallback* pcmreadercallback);
            static AudioClip* Create(System::String* name, int32_t lengthSamples, int32_t channels, int32_t frequency,
                bool stream, PCMReaderCallback* pcmreadercallback, PCMSetPositionCallback* pcmsetpositioncallback);

            // Called by the engine.
            void InvokePCMReaderCallback_Internal(ostrel::Array<float>* data);
            void InvokePCMSetPositionCallback_Internal(int32_t position);
        };

        struct AudioBehaviour : Behaviour
        {
        };

        struct AudioSettings : System::Object
        {
            struct AudioConfigurationChangeHandler : System::MulticastDelegate
            {
                void Invoke(bool deviceWasChanged) { ostrel::InvokeDelegate<void>(this, deviceWasChanged); }
            };

            static inline ostrel::Ref<AudioConfigurationChangeHandler> OnAudioConfigurationChanged;

            // Called by the engine after the output was restarted or switched.
            static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged);
        };

        struct AudioSource : AudioBehaviour
        {
            float get_volume();
            void set_volume(float value);
            float get_pitch();
            void set_pitch(float value);
            AudioClip* get_clip();
            void set_clip(AudioClip* value);
            bool get_loop();
            void set_loop(bool value);
            bool get_isPlaying();
            void set_spatialBlend(float value);
            void set_priority(int32_t value);
            void set_mute(bool value);
            void set_minDistance(float value);
            void Play();
            // delay counts samples at 44100 Hz.
            void Play(uint64_t delay);
            void PlayOneShot(AudioClip* clip);
            // A null or destroyed clip logs a warning and plays nothing.
            void PlayOneShot(AudioClip* clip, float volumeScale);
            void Stop();
            void Stop(bool stopOneShots);
            void Pause();
            // Plays the clip fully 3D from a new game object at the position, destroyed once the
            // clip has played (its length times the time scale, at least 0.01).
            static void PlayClipAtPoint(AudioClip* clip, Vector3 position, float volume);
        };

        namespace Experimental::Audio
        {
            // A source of sample frames that scripts fill; the engine object is found by its id.
            struct AudioSampleProvider : System::Object
            {
                uint32_t m_Id = 0;

                uint32_t get_id() { return m_Id; }
                // The managed side of the provider with this id.
                static AudioSampleProvider* Lookup(uint32_t id);
                // Takes the engine provider out of the registry; later calls do nothing.
                void Dispose();
            };
        }
    }
}
