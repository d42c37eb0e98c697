/*
 * Runs a script's OnAudioFilterRead inside the FMOD mixer and manages the lifetime of the DSPs
 * that do it. Filter and DSP share a heap record, stored as the DSP's user data, whose mutex
 * guards the pointer back to the filter. ReadCallback holds that mutex for a whole block, and
 * ReleaseDSP takes it to cut the link before releasing the DSP, whose release callback then frees
 * the record. Filters also sit on one global list, so the DSPs can be dropped together and made
 * again later through CreateDSP.
 */
#include "Modules/Audio/AudioCustomFilter.h"

#include <cstring>
#include <optional>

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioScriptBuffers.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    const char* const kCustomFilterFile = "./Modules/Audio/Public/AudioCustomFilter";

    SoundListNode<AudioCustomFilter>& AllFilters()
    {
        // The head is a node without an owner. Walks start at its next and stop on reaching it
        // again, so an empty list needs no special case.
        static SoundListNode<AudioCustomFilter> list(nullptr);
        return list;
    }

}

AudioCustomFilter::AudioCustomFilter(MonoBehaviour* behaviour) : m_Behaviour(behaviour), m_Node(this)
{
    // Inserting before the head appends at the tail, which gives CollectAll its oldest-first
    // order.
    AllFilters().InsertBefore(m_Node);
    CreateDSP();
}

AudioCustomFilter::~AudioCustomFilter()
{
    ReleaseDSP();
    m_Node.Unlink();
}

void AudioCustomFilter::CreateDSP()
{
    // Does nothing without a manager or with audio disabled, so a filter can live with no DSP and
    // gain one on a later call.
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled())
        return;
    if (m_DSP == nullptr)
        CreateKitDSP(*manager);
    // Refreshed even when the DSP already exists, so the read callback attaches to the domain
    // current at the latest call.
    m_ScriptingDomain = ::GetScriptingDomain();
}

void AudioCustomFilter::CreateKitDSP(AudioManager& manager)
{
    FMOD_DSP_DESCRIPTION description = {};
    description.read = &AudioCustomFilter::ReadCallback;
    description.release = &AudioCustomFilter::ReleaseCallback;
    CustomFilterDSPUserData* data = LUDEX_NEW(CustomFilterDSPUserData, kMemAudio)();
    // On the heap because the mixer may still reach it through the DSP after the filter has let
    // go.
    data->filter = this;
    description.userdata = data;
    if (CheckFMODResult(manager.GetFMODSystem()->createDSP(&description, &m_DSP), kCustomFilterFile, __LINE__,
            "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)") != FMOD_OK)
    {
        // No DSP took the record over, so it is freed here.
        LUDEX_DELETE(data, kMemAudio);
        m_DSP = nullptr;
        return;
    }
    // A new filter starts bypassed; the script's enabling turns it on.
    m_DSP->setBypass(true);
}

FMOD::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    CreateDSP();
    // Still null when audio is off or the kit refused the DSP.
    return m_DSP;
}

void AudioCustomFilter::ReleaseDSP()
{
    m_ScriptingDomain = nullptr;
    if (m_DSP == nullptr)
        return;
    // The source goes first, while the DSP it plays through still exists.
    if (m_PlayingSource)
        m_PlayingSource->Stop(true);
    void* userData = nullptr;
    if (m_DSP->getUserData(&userData) == FMOD_OK && userData)
    {
        CustomFilterDSPUserData* data = static_cast<CustomFilterDSPUserData*>(userData);
        // Waits for a read in progress, which keeps this mutex through the script call. A later
        // read finds a null filter and returns.
        Mutex::AutoLock lock(data->mutex);
        data->filter = nullptr;
    }
    // The lock's scope has ended by now, and must have: the release callback deletes the record
    // together with its mutex.
    CheckFMODResult(m_DSP->release(), kCustomFilterFile, __LINE__, "m_DSP->release()");
    m_DSP = nullptr;
}

void AudioCustomFilter::CollectAll(dynamic_array<AudioCustomFilter*>& out)
{
    SoundListNode<AudioCustomFilter>& list = AllFilters();
    for (SoundListNode<AudioCustomFilter>* n = list.next; n != &list; n = n->next)
        out.push_back(n->owner);
}

void AudioCustomFilter::ReleaseAllDSPs()
{
    SoundListNode<AudioCustomFilter>& list = AllFilters();
    // ReleaseDSP leaves the node linked, so the walk can go on and each filter can create a DSP
    // again afterwards.
    for (SoundListNode<AudioCustomFilter>* n = list.next; n != &list; n = n->next)
        n->owner->ReleaseDSP();
}

FMOD_RESULT AudioCustomFilter::ReadCallback(FMOD_DSP_STATE* state, float* inBuffer, float* outBuffer, uint32_t length,
    int32_t inChannels, int32_t)
{
    void* userData = nullptr;
    const FMOD_RESULT got = state->instance->getUserData(&userData);
    if (got != FMOD_OK)
        return got;
    if (userData == nullptr)
        return FMOD_OK;
    CustomFilterDSPUserData* data = static_cast<CustomFilterDSPUserData*>(userData);
    // Held until the callback returns, so the filter cannot drop its DSP while its script is
    // running.
    Mutex::AutoLock lock(data->mutex);
    AudioCustomFilter* filter = data->filter;
    if (filter == nullptr || filter->m_Behaviour == nullptr || !filter->m_Behaviour->GetEnabled())
        return FMOD_OK;
    // The kit's mixer thread runs managed code attached to the filter's domain.
    std::optional<ScriptingThreadScope> thread;
    // The optional is declared outside this branch, so the attachment lasts until the callback
    // returns instead of ending with the if.
    if (filter->m_ScriptingDomain != nullptr)
        thread.emplace(filter->m_ScriptingDomain);
    MonoBehaviour& behaviour = *filter->m_Behaviour;
    const ScriptingObjectPtr instance = behaviour.GetInstance();
    const ScriptingMethodPtr method = behaviour.GetManagedReference().GetMethod(kScriptSlotOnAudioFilterRead);
    if (instance == nullptr || method == nullptr)
        return FMOD_OK;
    AudioManager* audio = GetAudioManagerPtr();
    if (audio == nullptr)
        return FMOD_OK;
    // The user data's lock, then the filter array's.
    AudioScriptBuffers& buffers = audio->GetScriptBuffers();
    // The array belongs to the manager's buffers and not to this filter, so the lock spans filling
    // it, the script call and copying the result back.
    Mutex::AutoLock arrayLock(buffers.GetFilterMutex());
    // Samples are interleaved: 1024 frames of 2 channels make 2048 floats, or 8192 bytes to copy.
    const intptr_t count = intptr_t(length) * inChannels;
    ScriptingArrayPtr array = buffers.GetFilterArray(count);
    if (array == nullptr)
        return FMOD_OK;
    float* values = static_cast<float*>(ScriptingArrayElementPtr(array, sizeof(float), 0));
    std::memcpy(values, inBuffer, size_t(count) * sizeof(float));
    ScriptingInvocation invocation(instance, method);
    invocation.AddArray(array);
    invocation.AddInt(inChannels);
    invocation.logContextInstanceID = behaviour.GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    // A script that throws may have left the array half processed, so its content is not copied
    // out.
    if (exception == nullptr)
        std::memcpy(outBuffer, values, size_t(count) * sizeof(float));
    return FMOD_OK;
}

FMOD_RESULT AudioCustomFilter::ReleaseCallback(FMOD_DSP_STATE* state)
{
    void* userData = nullptr;
    const FMOD_RESULT got = state->instance->getUserData(&userData);
    if (got != FMOD_OK)
        return got;
    // The kit releases DSPs on the main thread, outside any read: the record goes at once.
    if (userData)
        LUDEX_DELETE(static_cast<CustomFilterDSPUserData*>(userData), kMemAudio);
    state->instance->setUserData(nullptr);
    return FMOD_OK;
}

bool CollectFilterDSPs(GameObject& go, dynamic_array<FMOD::DSP*>& out, bool create)
{
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        Component* component = go.GetComponentAtIndex(i);
        if (component == nullptr || !component->GetType()->IsDerivedFrom(TypeOf<MonoBehaviour>()))
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(*component);
        // Without create, a script that has no filter yet is passed over and does not gain one.
        AudioDSP* dsp = create ? behaviour.GetAudioCustomFilter() : behaviour.GetAudioCustomFilterIfCreated();
        if (dsp)
            out.push_back(reinterpret_cast<FMOD::DSP*>(dsp));
    }
    // Tests the whole array, so entries the caller already had in it also count.
    return !out.empty();
}

AudioCustomFilter* FilterOfDSP(FMOD::DSP* dsp)
{
    void* userData = nullptr;
    if (dsp == nullptr || dsp->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return nullptr;
    return static_cast<CustomFilterDSPUserData*>(userData)->filter;
}

void ReleaseFilterDSPs(GameObject& go)
{
    dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
    // Passing false avoids building DSPs only to release them again.
    CollectFilterDSPs(go, dsps, false);
    for (FMOD::DSP* dsp : dsps)
        if (AudioCustomFilter* filter = FilterOfDSP(dsp))
            filter->ReleaseDSP();
}

int32_t MasterDSPProcess(AudioEffectState*, float* input, float* output, uint32_t length, int32_t inChannels, int32_t)
{
    // The clock's only writer; effects read it after their state is refreshed.
    GetSharedHostState().dspClock.fetch_add(length, std::memory_order_relaxed);
    // In-place processing needs no copy, and memmove also copes with buffers that partly overlap.
    if (input != output && length > 0 && inChannels > 0)
        memmove(output, input, size_t(length) * size_t(inChannels) * sizeof(float));
    return 0;
}
