// A script's audio filter: a script component whose class has OnAudioFilterRead owns one, and the
// filter owns a kit DSP whose read hands each block of samples to that method through a managed
// float array and copies the result back. The DSP is used by an audio source of the same game
// object (chained in its wet group) or by the listener (in the FX_IgnoreVol group), never both.
#pragma once

#include <cstdint>

#include "Modules/Audio/sound/SoundCommon.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"

class AudioListener;
class AudioManager;
class AudioSource;
class MonoBehaviour;
class GameObject;

class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(MonoBehaviour* behaviour);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    // Creates the DSP (bypassed) when absent and audio runs.
    void CreateDSP();
    FMOD::DSP* GetOrCreateDSP();
    FMOD::DSP* GetDSP() const { return m_DSP; }
    // Stops the source playing the DSP, detaches the DSP from the filter and releases it.
    void ReleaseDSP();
    MonoBehaviour* GetBehaviour() const { return m_Behaviour; }
    // The managed domain the read callback attaches the kit's mixer thread to (null once released).
    ScriptingDomainPtr GetScriptingDomain() const { return m_ScriptingDomain; }

    // Releases the DSP of every filter (the kit system is about to close).
    static void ReleaseAllDSPs();
    // Every live filter, oldest first.
    static void CollectAll(dynamic_array<AudioCustomFilter*>& out);

    bool m_SavedBypassState = false;
    AudioSource* m_PlayingSource = nullptr;
    AudioListener* m_Listener = nullptr;

private:
    static FMOD_RESULT ReadCallback(FMOD_DSP_STATE* state, float* inBuffer, float* outBuffer, uint32_t length,
        int32_t inChannels, int32_t outChannels);
    static FMOD_RESULT ReleaseCallback(FMOD_DSP_STATE* state);
    void CreateKitDSP(AudioManager& manager);

    FMOD::DSP* m_DSP = nullptr;
    ScriptingDomainPtr m_ScriptingDomain = nullptr;
    MonoBehaviour* m_Behaviour;
    SoundListNode<AudioCustomFilter> m_Node;
};

// The DSP's user data: it outlives the filter, which clears the pointer under the mutex when it
// lets go of the DSP; the DSP's release frees the record.
struct CustomFilterDSPUserData
{
    AudioCustomFilter* filter;
    Mutex mutex;
};

// The filter DSPs of the script components of a game object, in component order (created when
// asked); false when there is none.
bool CollectFilterDSPs(GameObject& go, dynamic_array<FMOD::DSP*>& out, bool create);
// Releases the DSPs of the game object's script filters.
void ReleaseFilterDSPs(GameObject& go);
// The filter whose DSP this is, or null.
AudioCustomFilter* FilterOfDSP(FMOD::DSP* dsp);

struct AudioEffectState;
// The master effect's process callback (kit mixer thread): advances the shared DSP clock by each
// block and passes the samples through.
int32_t MasterDSPProcess(AudioEffectState* state, float* input, float* output, uint32_t length, int32_t inChannels,
    int32_t outChannels);
