// The game's audio and the sound toggles' sprite.
#pragma once

#include "Game/Scripts/GameTypes.h"
#include "Managed/LudexEngine.AudioModule/AudioModule.h"
#include "Managed/LudexEngine.UI/UiImage.h"

namespace Game
{
    struct GameAudio : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::AudioModule::AudioSource> musicSource;
        Ref<LudexEngine::AudioModule::AudioSource> effectsSource;
        // The clip table: names and their clips at the same index, names compared by code unit.
        ListOf<System::String> clipNames;
        ListOf<LudexEngine::Object> clipsByName;
        ListOf<LudexEngine::Object> clipList;
        bool clipsPending;
        Ref<LudexEngine::AudioModule::AudioClip> lastEffect;
        float repeatTimer;
        bool effectsOn;
        bool musicOn;
        static inline Ref<GameAudio> Instance;

        void _ctor()
        {
            clipsPending = true;
            effectsOn = true;
            musicOn = true;
            clipNames = ostrel::New<System::Collections::Generic::List<System::String*>>();
            clipsByName = ostrel::New<System::Collections::Generic::List<LudexEngine::Object*>>();
        }
        void Start();
        void OnDestroy();
        void LoadClips();
        // The clip of the table under the name; a name without one raises KeyNotFoundException.
        LudexEngine::AudioModule::AudioClip* ClipNamed(System::String* name);
        void ApplyMusicVolume();
        void ApplyEffectsVolume();
        void MusicSwitched() { ApplyMusicVolume(); }
        void EffectsSwitched() { ApplyEffectsVolume(); }
        float RefreshEffects();
        void PlayMusic(int32_t music, bool loop);
        void StopMusic();
        void PauseMusic();
        void PlayEffect(int32_t effect);
        void PlayEffectNamed(System::String* name);
        void PlayEffectClip(LudexEngine::AudioModule::AudioClip* clip);
        // The one-shot rule; true when the clip played.
        bool PlayOnce(LudexEngine::AudioModule::AudioClip* clip);
        void MuteAll();
        void MuteEverything() { MuteAll(); }
        void UnmuteAll();
        void Update();
    };

    struct ToggleSprite : LudexEngine::MonoBehaviour
    {
        ArrayOf<LudexEngine::Sprite> sprites;
        Ref<LudexEngine::UI::Image> image;
        void SetState(bool on);
    };
}
