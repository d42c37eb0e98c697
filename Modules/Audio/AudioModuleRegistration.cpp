/*
 * Puts the audio module behind the engine's IAudio interface and wires it into start-up, the
 * player loop and shutdown. A static registration object hands the module registry its callbacks;
 * the initialize callback installs one AudioModule, fills the player loop slots and makes sure an
 * audio manager exists, and the cleanup callback undoes this. Each frame the loop calls the hooks,
 * which go through GetAudioModule() to the installed module and on to the manager. Calls about the
 * device, pausing and drivers look the manager up anew each time and turn into no-ops, zero or
 * false without one, while clips, custom filters and sample providers are reached directly.
 */
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioCustomFilter.h"
#include "Modules/Audio/AudioListener.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Audio/AudioSampleProviderChannel.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/DSPGraph/DSPGraph.h"
#include "Modules/Audio/DSPGraph/DSPGraphHandles.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/ComponentRequirement.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // The module's face to the rest of the engine: every call goes to the audio manager.
    class AudioModule : public IAudio
    {
    public:
        bool IsDSPGraphLoaded() override { return true; }
        bool FreeDSPKernelMemory(void* block) override { return DSPJobFree(block); }
        void SetPause(bool paused) override
        {
            // Without a manager the request is dropped, not remembered, so a manager created later
            // does not learn of it.
            if (AudioManager* manager = GetAudioManagerPtr())
                manager->SetPause(paused);
        }
        void SetApplicationPaused(bool paused) override
        {
            if (AudioManager* manager = GetAudioManagerPtr())
                manager->SetApplicationPaused(paused);
        }
        void StopSources() override
        {
            if (AudioManager* manager = GetAudioManagerPtr())
                manager->StopSources();
        }
        void FixedUpdate() override
        {
            if (AudioManager* manager = GetAudioManagerPtr())
                manager->FixedUpdate();
        }
        void Update() override
        {
            if (AudioManager* manager = GetAudioManagerPtr())
                manager->Update();
        }
        uint64_t GetDSPClock() override
        {
            AudioManager* manager = GetAudioManagerPtr();
            // Zero is the answer when no manager exists; the sample rate, buffer size and driver
            // count below follow the same rule, so callers must not divide by them unchecked.
            return manager ? manager->GetDSPClock() : 0;
        }
        int GetOutputSampleRate() override
        {
            AudioManager* manager = GetAudioManagerPtr();
            return manager ? manager->GetOutputSampleRate() : 0;
        }
        int GetDSPBufferSize() override
        {
            AudioManager* manager = GetAudioManagerPtr();
            return manager ? manager->GetDSPBufferSize() : 0;
        }
        bool IsSupportedAudioFile(const char* name) override
        {
            // Judged by the extension alone; the file is not opened. The temporary string lives
            // until the end of the full expression, so its c_str() stays valid during the call.
            return AudioClip::IsSupportedStreamExtension(AudioClip::GetExtensionOfURL(name).c_str());
        }
        Object* CreateAudioClipFromStream(IWWWStream* stream, const char* url, bool streamRealtime,
            bool streamCompressed, int32_t audioType) override
        {
            return AudioClip::CreateFromStream(stream, url, streamRealtime, streamCompressed, audioType);
        }
        Object* CreateAudioClipFromMovie(void* movie) override
        {
            AudioManager* manager = GetAudioManagerPtr();
            // The manager test must come first, since the next test calls through the pointer.
            if (manager == nullptr || manager->IsAudioDisabled() || movie == nullptr)
                return nullptr;
            return AudioClip::CreateFromMovie(movie);
        }
        bool QueueMovieAudio(Object* clip, const int16_t* samples, uint32_t count) override
        {
            // An exact type match, so an object of a class derived from AudioClip is refused, as
            // is null.
            AudioClip* audioClip = clip && clip->GetType() == TypeOf<AudioClip>()
                ? static_cast<AudioClip*>(clip)
                : nullptr;
            // Samples are 16 bits wide, so count * 2 is the size in bytes. The limit keeps that
            // product inside 32 bits: 0x7FFFFFFF samples give 0xFFFFFFFE bytes, while 0x80000000
            // would wrap to 0.
            return audioClip && count <= 0x7FFFFFFFu && audioClip->QueueAudioData(samples, count * 2);
        }
        AudioDSP* GetOrCreateCustomFilterDSP(AudioCustomFilter* filter) override
        {
            // AudioDSP is only an opaque handle here: the kit's DSP pointer is cast on the way out
            // and cast back in SetDSPBypass. This call may create the DSP, whereas
            // GetCustomFilterDSP returns what the filter already has.
            return filter ? reinterpret_cast<AudioDSP*>(filter->GetOrCreateDSP()) : nullptr;
        }
        AudioCustomFilter* CreateCustomFilter(Object* behaviour) override
        {
            if (behaviour == nullptr || IsAudioDisabled())
                return nullptr;
            // The cast is unchecked, so the caller must pass an object that really is a
            // MonoBehaviour. The filter belongs to the caller until it goes to
            // DestroyCustomFilter, which frees it under the same memory label.
            return LUDEX_NEW(AudioCustomFilter, kMemAudio)(static_cast<MonoBehaviour*>(behaviour));
        }
        void DestroyCustomFilter(AudioCustomFilter* filter) override { LUDEX_DELETE(filter, kMemAudio); }
        AudioDSP* GetCustomFilterDSP(AudioCustomFilter* filter) override
        {
            return filter ? reinterpret_cast<AudioDSP*>(filter->GetDSP()) : nullptr;
        }
        void SetDSPBypass(AudioDSP* dsp, bool bypass) override
        {
            // The handle must be one that this module gave out, because the cast back to the kit's
            // type cannot be verified.
            if (dsp)
                reinterpret_cast<FMOD::DSP*>(dsp)->setBypass(bypass);
        }
        void ApplyAudioSettings(int32_t awakeMode) override
        {
            // Settings are applied by running the manager's load step again with the given mode.
            if (AudioManager* manager = GetAudioManagerPtr())
                manager->AwakeFromLoad(awakeMode);
        }
        bool SetActiveOutputDriver(const LudexGUID* guid) override
        {
            AudioManager* manager = GetAudioManagerPtr();
            return manager && manager->SetActiveOutputDriver(guid);
        }
        void SetRequestedOutputDriver(const LudexGUID* guid) override
        {
            if (AudioManager* manager = GetAudioManagerPtr())
                manager->SetRequestedOutputDriver(guid);
        }
        void SetActiveInputDevice(const LudexGUID* guid) override
        {
            if (AudioManager* manager = GetAudioManagerPtr())
                manager->SetActiveInputDevice(guid);
        }
        // On success the caller's pointer holds a reference that must be given back through
        // ReleaseSampleProvider. On failure the pointer and the reference it held are left as they
        // were.
        bool AcquireSampleProvider(uint32_t providerId, AudioSampleProvider** provider) override
        {
            AudioSampleProvider* acquired = AudioSampleProvider::Acquire(providerId);
            if (!acquired)
                return false;
            // With no place to store the result the call serves as a test that the id can be
            // acquired, and the new reference is given back at once.
            if (!provider)
                acquired->Release();
            else
            {
                // The pointer must come in as null or as a held reference, since an old value is
                // released here. The new reference was taken first, so acquiring the provider
                // already held cannot drop its last reference in between.
                if (*provider)
                    (*provider)->Release();
                *provider = acquired;
            }
            return true;
        }
        bool SampleProviderExists(uint32_t providerId) override { return AudioSampleProvider::Exists(providerId); }
        void SetSampleProviderConsumerAttached(AudioSampleProvider* provider, bool attached) override
        {
            if (provider)
                provider->SetConsumerAttached(attached);
        }
        uint32_t ConsumeSampleFrames(AudioSampleProvider* provider, float* out, uint32_t length) override
        {
            return provider ? provider->ConsumeSampleFrames(out, length) : 0;
        }
        uint32_t CreateSampleProvider(uint16_t channels, uint32_t sampleRate) override
        {
            return AudioSampleProvider::Create(channels, sampleRate);
        }
        void ReleaseSampleProvider(AudioSampleProvider* provider) override
        {
            if (provider)
                provider->Release();
        }
        void RemoveSampleProvider(uint32_t providerId) override { AudioSampleProvider::Remove(providerId); }
        uint32_t GetSampleProviderId(const AudioSampleProvider* provider) override
        {
            return provider ? provider->GetId() : 0;
        }
        uint16_t GetSampleProviderChannelCount(const AudioSampleProvider* provider) override
        {
            return provider ? provider->GetChannelCount() : 0;
        }
        uint32_t GetSampleProviderSampleRate(const AudioSampleProvider* provider) override
        {
            return provider ? provider->GetSampleRate() : 0;
        }
        uint32_t QueueSampleFrames(AudioSampleProvider* provider, const float* frames, uint32_t count) override
        {
            return provider && frames ? provider->QueueSampleFrames(frames, count) : 0;
        }
        void ResetSampleProviderAvailableFrames(AudioSampleProvider* provider) override
        {
            if (provider)
                provider->ResetAvailableFrames();
        }
        void SetSampleProviderReadingEnabled(AudioSampleProvider* provider, bool enabled) override
        {
            if (provider)
                provider->SetReadingEnabled(enabled);
        }
        AudioSampleProviderChannel* CreateSampleProviderChannel(uint32_t providerId) override
        {
            return AudioSampleProviderChannel::Create(providerId);
        }
        void DestroySampleProviderChannel(AudioSampleProviderChannel* channel) override
        {
            if (channel)
                AudioSampleProviderChannel::Destroy(channel);
        }
        // Unlike the clip test in QueueMovieAudio this accepts derived classes; null gives false.
        bool IsAudioSource(Object* object) override { return dynamic_cast<AudioSource*>(object) != nullptr; }
        bool AttachSampleProviderChannel(Object* audioSource, AudioSampleProviderChannel* channel) override
        {
            AudioSource* source = dynamic_cast<AudioSource*>(audioSource);
            if (!source || !channel)
                return false;
            // The source receives only the inner channel. The wrapper is not destroyed here and
            // still has to go through DestroySampleProviderChannel.
            source->AttachExternalChannel(channel->GetChannel());
            return true;
        }
        bool IsManagerAvailable() override { return GetAudioManagerPtr() != nullptr; }
        int GetNumOutputDrivers() override
        {
            AudioManager* manager = GetAudioManagerPtr();
            return manager ? manager->GetNumOutputDrivers() : 0;
        }
        bool IsAudioDisabled() override
        {
            AudioManager* manager = GetAudioManagerPtr();
            // A missing manager counts as disabled, which also makes CreateCustomFilter return
            // null before the manager exists.
            return manager == nullptr || manager->m_DisableAudio;
        }
    };

    // The owning pointer to the installed module; null means not installed, which
    // CreateAudioManager tests and DestroyAudioManager restores.
    AudioModule* g_InstalledAudioModule = nullptr;

    // Registered for the static phase, which has nothing to set up here.
    void AudioModuleStatic() {}

    void AudioUpdateHook()
    {
        // Not gated on the world playing, unlike the fixed step below, so the manager is updated
        // in frames where the world stands still too.
        GetAudioModule().Update();
    }

    // No video texture is ever registered here, so the video step has no work.
    const bool kVideoTexturesHaveWork = false;

    void UpdateVideoTexturesHook()
    {
        // The null device test comes first so that the real device is asked about its state only
        // when there is one. AudioModule does not override UpdateVideoTextures, so the interface's
        // own version runs.
        if (!IsNullGfxDevice() && GetGfxDevice().IsValidState())
            GetAudioModule().UpdateVideoTextures();
    }

    void AudioFixedUpdateHook()
    {
        if (IsWorldPlayingThisFrame())
            GetAudioModule().FixedUpdate();
    }

    void CreateAudioManager()
    {
        // A repeated initialize keeps the existing module; the slots below are simply written
        // again with the same values.
        if (g_InstalledAudioModule == nullptr)
        {
            g_InstalledAudioModule = LUDEX_NEW(AudioModule, kMemAudio)();
            SetAudioModule(g_InstalledAudioModule);
        }
        GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPostLateUpdateUpdateAudio] = &AudioUpdateHook;
        GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kFixedUpdateAudioFixedUpdate] = &AudioFixedUpdateHook;
        // The loop is given the address of a flag, not its value, so the flag must outlive the
        // registration. DestroyAudioManager sets it back to null.
        SetPlayerLoopHasWork(PlayerLoopCallbacks::kFixedUpdateAudioFixedUpdate, AudioManager::GetFixedStepWorkWord());
        GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPostLateUpdateUpdateVideoTextures] =
            &UpdateVideoTexturesHook;
        SetPlayerLoopHasWork(PlayerLoopCallbacks::kPostLateUpdateUpdateVideoTextures, &kVideoTexturesHaveWork);
        // Comes last, so the module and the hooks are already in place while the manager is
        // created.
        CreateAudioManagerIfMissing();
    }

    void DestroyAudioManager()
    {
        // The slots are emptied before anything is destroyed, so the loop has no hook left that
        // would reach for a deleted module.
        GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPostLateUpdateUpdateAudio] = nullptr;
        GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kFixedUpdateAudioFixedUpdate] = nullptr;
        SetPlayerLoopHasWork(PlayerLoopCallbacks::kFixedUpdateAudioFixedUpdate, nullptr);
        GetPlayerLoopCallbacks().slots[PlayerLoopCallbacks::kPostLateUpdateUpdateVideoTextures] = nullptr;
        SetPlayerLoopHasWork(PlayerLoopCallbacks::kPostLateUpdateUpdateVideoTextures, nullptr);
        // The manager goes while the module is still installed, so code that runs during its
        // destruction can still reach the module.
        if (AudioManager* manager = GetAudioManagerPtr())
            Object::DestroyObject(manager);
        // Uninstalled before it is deleted, so GetAudioModule() is never left referring to freed
        // memory.
        SetAudioModule(nullptr);
        LUDEX_DELETE(g_InstalledAudioModule, kMemAudio);
        // Cleared so that a later initialize builds a new module instead of taking the deleted one
        // for installed.
        g_InstalledAudioModule = nullptr;
        DSPGraphFactory::Shutdown();
    }

    // What the module's components need beside them on a game object.
    const ClassDescriptor* const s_AudioRequirementPairs[][2] = {
        {TypeOf<AudioListener>(), TypeOf<Transform>()},
        {TypeOf<AudioSource>(), TypeOf<Transform>()},
    };
    // The count is taken from the array, two pairs at present, so a new row needs no other change.
    const ComponentRequirementList s_AudioRequirements = {s_AudioRequirementPairs,
        sizeof(s_AudioRequirementPairs) / sizeof(s_AudioRequirementPairs[0])};

    void RegisterAudioModule(ModuleRegistry& registry)
    {
        RegisterComponentRequirementList(s_AudioRequirements);
        registry.staticCallbacks.Register(&AudioModuleStatic);
        registry.initializeCallbacks.Register(&CreateAudioManager);
        registry.cleanupCallbacks.Register(&DestroyAudioManager);
    }
    // Defined last on purpose of order: objects at namespace scope in one source file are
    // initialised from top to bottom, so the requirement table is filled in before this
    // constructor can lead to RegisterAudioModule.
    StaticModuleRegistration s_AudioModuleRegistration("Audio", &RegisterAudioModule);
}
