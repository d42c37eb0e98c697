// The shared music and effects player with its clip table and the half-second repeat rule, and
// the on and off sprites of a toggle button.
#include <string>

#include "Game/Scripts/GameAudio.h"
#include "Game/Scripts/Persistence.h"
#include "Game/Scripts/SmallBehaviours.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"

namespace Game
{
    using LudexEngine::AudioModule::AudioClip;
    using LudexEngine::AudioModule::AudioSource;

    namespace
    {
        // This is the length of one timer lap, not a delay counted from a play. repeatTimer runs
        // freely and no play resets it, so an effect started when the timer reads 0.4 may sound
        // again about 0.1 seconds later.
        constexpr float kRepeatWindow = 0.5f;

        // Compares the text and not the pointers, so two separate string objects with the same
        // characters match. Case matters.
        bool SameText(System::String* a, System::String* b)
        {
            return Text::Utf8(a) == Text::Utf8(b);
        }

        // A member's name, or its number when the id is outside the enumeration.
        template<size_t N>
        System::String* IdName(const char* const (&names)[N], int32_t id)
        {
            // The sign is tested before the cast, because a negative id cast to size_t would
            // become a huge number. With three names, id 2 gives the third name, while 3 gives "3"
            // and -1 gives "-1".
            if (id >= 0 && size_t(id) < N)
                return Text::Str(names[id]);
            return Text::Str(std::to_string(id));
        }

        AudioSource* SourceAt(LudexEngine::Transform* root, const char* path)
        {
            Ref<LudexEngine::Transform> child = Ref<LudexEngine::Transform>(root)->Find(Text::Str(path));
            return child->GetComponent<AudioSource>();
        }
    }

    void GameAudio::Start()
    {
        // The volume calls at the end use musicSource and effectsSource, so both sources must be
        // found first.
        Instance = this;
        LoadClips();
        musicSource = SourceAt(get_transform(), GameLiterals::Audio::kMusicSourcePath);
        effectsSource = SourceAt(get_transform(), GameLiterals::Audio::kEffectsSourcePath);
        ApplyMusicVolume();
        ApplyEffectsVolume();
    }

    void GameAudio::OnDestroy()
    {
        // Clears the shared reference only while it still points here, so destroying an older
        // player leaves a newer one registered.
        if (Instance.Get() == this)
            Instance = nullptr;
    }

    void GameAudio::LoadClips()
    {
        // The flag drops only after the whole list is in the table, so later calls return at once
        // and do not add the clips again.
        if (!clipsPending)
            return;
        clipList = SpriteCatalog::get_Instance()->LoadAllAsList();
        for (int32_t i = 0; i < clipList->get_Count(); ++i)
        {
            Ref<LudexEngine::Object> clip = clipList->get_Item(i);
            Ref<System::String> name = clip->get_name();
            // The duplicate test runs before either Add, so a rejected name leaves both lists at
            // equal length.
            for (int32_t k = 0; k < clipNames->get_Count(); ++k)
                if (SameText(clipNames->get_Item(k), name))
                    Text::Raise<System::ArgumentException>(
                        "An item with the same key has already been added. Key: " + Text::Utf8(name));
            // These two calls belong together: ClipNamed uses the index found in clipNames to read
            // clipsByName.
            clipNames->Add(name);
            clipsByName->Add(clip);
        }
        clipsPending = false;
    }

    AudioClip* GameAudio::ClipNamed(System::String* name)
    {
        for (int32_t k = 0; k < clipNames->get_Count(); ++k)
            if (SameText(clipNames->get_Item(k), name))
                return LudexEngine::CastChecked<AudioClip>(clipsByName->get_Item(k));
        Text::Raise<KeyNotFoundException>("The given key was not present in the dictionary.");
    }

    // Reads the saved setting again on each call. Switching off sets the volume to 0 and does not
    // stop the track, so it goes on playing silently.
    void GameAudio::ApplyMusicVolume()
    {
        musicOn = PlayerData::get_Instance()->GetMusicOn();
        musicSource->set_volume(musicOn ? 1.0f : 0.0f);
    }

    void GameAudio::ApplyEffectsVolume()
    {
        effectsOn = PlayerData::get_Instance()->GetEffectsOn();
        effectsSource->set_volume(effectsOn ? 1.0f : 0.0f);
    }

    float GameAudio::RefreshEffects()
    {
        ApplyEffectsVolume();
        return effectsOn ? 1.0f : 0.0f;
    }

    void GameAudio::PlayMusic(int32_t music, bool loop)
    {
        Ref<AudioClip> clip = ClipNamed(IdName(GameLiterals::Audio::kMusic, music));
        // Asking for the track that is already playing keeps its position. The loop argument is
        // then not applied.
        if (musicSource->get_clip() == clip.Get() && musicSource->get_isPlaying())
            return;
        // Lifts the mute that StopMusic leaves behind, without which the new track would be
        // silent.
        musicSource->set_mute(false);
        musicSource->set_clip(clip);
        musicSource->Play();
        musicSource->set_loop(loop);
    }

    void GameAudio::StopMusic()
    {
        musicSource->set_mute(true);
        musicSource->Stop();
        musicSource->set_loop(false);
    }

    void GameAudio::PauseMusic()
    {
        musicSource->Pause();
    }

    void GameAudio::PlayEffect(int32_t effect)
    {
        PlayEffectNamed(IdName(GameLiterals::Audio::kEffects, effect));
    }

    void GameAudio::PlayEffectNamed(System::String* name)
    {
        Ref<AudioClip> clip = ClipNamed(name);
        // Only an effect that really played is remembered, so a call refused at zero volume does
        // not hold back a later one.
        if (PlayOnce(clip))
            lastEffect = clip;
    }

    void GameAudio::PlayEffectClip(AudioClip* clip)
    {
        PlayOnce(clip);
    }

    // Both play paths meet here. The name is checked against lastEffect, which PlayEffectNamed
    // sets and PlayEffectClip does not. A null clip skips that comparison.
    bool GameAudio::PlayOnce(AudioClip* clip)
    {
        const float volume = effectsSource->get_volume();
        if (volume == 0.0f)
            return false;
        if (lastEffect && clip != nullptr && SameText(lastEffect->get_name(), Ref<AudioClip>(clip)->get_name()))
            return false;
        effectsSource->PlayOneShot(clip, volume);
        return true;
    }

    void GameAudio::MuteAll()
    {
        musicSource->set_mute(true);
        effectsSource->set_mute(true);
    }

    // Mute and volume are separate, so a channel switched off in the settings stays at volume 0
    // after this.
    void GameAudio::UnmuteAll()
    {
        musicSource->set_mute(false);
        effectsSource->set_mute(false);
    }

    void GameAudio::Update()
    {
        repeatTimer += LudexEngine::Time::get_deltaTime();
        if (repeatTimer >= kRepeatWindow)
        {
            lastEffect = nullptr;
            repeatTimer = 0;
        }
    }

    void ToggleSprite::SetState(bool on)
    {
        // Index 0 holds the on sprite and index 1 the off sprite, so the array needs at least two
        // entries in that order.
        image->SetSprite((*sprites)[on ? 0 : 1]);
    }
}
