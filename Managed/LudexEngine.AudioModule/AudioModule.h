// "LudexEngine.AudioModule.dll": audio clips and audio sources as scripts see them; every member
// forwards to the module's internal calls.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Playables.h"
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
                OSTREL_DELEGATE_ASYNC
            };
            struct PCMSetPositionCallback : System::MulticastDelegate
            {
                void Invoke(int32_t position) { ostrel::InvokeDelegate<void>(this, position); }
                OSTREL_DELEGATE_ASYNC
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
                OSTREL_DELEGATE_ASYNC
            };

            static inline ostrel::Ref<AudioConfigurationChangeHandler> OnAudioConfigurationChanged;

            static void add_OnAudioConfigurationChanged(AudioConfigurationChangeHandler* value)
            {
                ostrel::AddHandler(OnAudioConfigurationChanged, value);
            }
            static void remove_OnAudioConfigurationChanged(AudioConfigurationChangeHandler* value)
            {
                ostrel::RemoveHandler(OnAudioConfigurationChanged, value);
            }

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

        namespace Audio
        {
            // A mixer asset's exposed parameters, set and read by name. Both answer false while
            // audio is disabled, when the mixer is not ready or for an unknown name; GetFloat
            // writes the value only when it answers true.
            struct AudioMixer : Object
            {
                bool SetFloat(System::String* name, float value);
                bool GetFloat(System::String* name, float* value);
            };

            // Value records naming a native audio playable by its handle.
            struct AudioClipPlayable
            {
                Playables::PlayableHandle m_Handle;

                Playables::PlayableHandle GetHandle() const { return m_Handle; }
                bool Equals(AudioClipPlayable other) const
                {
                    return Playables::PlayableHandle::op_Equality(m_Handle, other.m_Handle);
                }
            };
            struct AudioMixerPlayable
            {
                Playables::PlayableHandle m_Handle;

                Playables::PlayableHandle GetHandle() const { return m_Handle; }
                bool Equals(AudioMixerPlayable other) const
                {
                    return Playables::PlayableHandle::op_Equality(m_Handle, other.m_Handle);
                }
            };
            struct AudioPlayableOutput
            {
                Playables::PlayableOutputHandle m_Handle;

                Playables::PlayableOutputHandle GetHandle() const { return m_Handle; }
            };
        }

        namespace Experimental::Audio
        {
            // A source of sample frames that scripts fill; the engine object is found by its id.
            struct AudioSampleProvider : System::Object
            {
                struct SampleFramesHandler : System::MulticastDelegate
                {
                    void Invoke(AudioSampleProvider* provider, uint32_t sampleFrameCount)
                    {
                        ostrel::InvokeDelegate<void>(this, provider, sampleFrameCount);
                    }
                    OSTREL_DELEGATE_ASYNC
                };

                // A native function that takes sample frames from a provider: (provider id, interleaved
                // frames, frame count) -> frames taken.
                struct ConsumeSampleFramesNativeFunction : System::MulticastDelegate
                {
                    uint32_t Invoke(uint32_t providerId, System::IntPtr interleavedSampleFrames,
                        uint32_t sampleFrameCount)
                    {
                        return ostrel::InvokeDelegate<uint32_t>(this, providerId, interleavedSampleFrames,
                            sampleFrameCount);
                    }
                    OSTREL_DELEGATE_ASYNC
                };

                uint32_t m_Id = 0;
                ostrel::Ref<LudexEngine::Object> m_Owner;
                ostrel::Ref<SampleFramesHandler> sampleFramesAvailable;
                ostrel::Ref<SampleFramesHandler> sampleFramesOverflow;

                void add_sampleFramesAvailable(SampleFramesHandler* value)
                {
                    ostrel::AddHandler(sampleFramesAvailable, value);
                }
                void remove_sampleFramesAvailable(SampleFramesHandler* value)
                {
                    ostrel::RemoveHandler(sampleFramesAvailable, value);
                }
                void add_sampleFramesOverflow(SampleFramesHandler* value)
                {
                    ostrel::AddHandler(sampleFramesOverflow, value);
                }
                void remove_sampleFramesOverflow(SampleFramesHandler* value)
                {
                    ostrel::RemoveHandler(sampleFramesOverflow, value);
                }

                uint32_t get_id() { return m_Id; }
                void set_id(uint32_t value) { m_Id = value; }
                LudexEngine::Object* get_owner() { return m_Owner; }
                void set_owner(LudexEngine::Object* value) { m_Owner = value; }
                // The managed side of the provider with this id.
                static AudioSampleProvider* Lookup(uint32_t id);
                // The engine provider forgets this object and, unless an engine object owns it,
                // leaves the registry; later calls only keep the finalizer from running.
                void Dispose();
                // A collected provider always removes its engine provider.
                void Finalize();

                // Called by the engine.
                void InvokeSampleFramesAvailable(int32_t sampleFrameCount);
                void InvokeSampleFramesOverflow(int32_t droppedSampleFrameCount);
            };
        }
    }
}
