// Sample providers: engine objects through which scripts push sample frames into the audio system.
// Every live provider is in a process-wide registry by its id; references are counted atomically and
// the registry holds one until the provider is removed.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Runtime/ScriptingBackend/ScriptingApi.h"

class AudioSampleProvider
{
public:
    typedef uint32_t ProviderId;
    static constexpr ProviderId kInvalidId = 0;

    // A new provider in the registry; the caller gets no reference of its own.
    static ProviderId Create();
    // A counted reference to the provider with this id, or null when none has it.
    static AudioSampleProvider* Acquire(ProviderId id);
    // Takes the provider out of the registry and drops the registry's reference; false when no
    // provider has this id.
    static bool Remove(ProviderId id);
    static size_t RegisteredCount();

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the provider with the last reference.
    void Release();

    ProviderId GetId() const { return m_Id; }
    // The managed counterpart, held weakly: a provider never keeps its script object alive.
    void SetScriptingObject(ScriptingObjectPtr object);
    ScriptingObjectPtr GetScriptingObject() const { return m_ScriptingObject.Resolve(); }

    // Number of providers not yet destroyed, registered or not.
    static int32_t LiveCount();

    // Made by Create, destroyed by the last Release.
    explicit AudioSampleProvider(ProviderId id);
    ~AudioSampleProvider();
    AudioSampleProvider(const AudioSampleProvider&) = delete;
    AudioSampleProvider& operator=(const AudioSampleProvider&) = delete;

private:
    ProviderId m_Id;
    std::atomic<int32_t> m_RefCount;
    std::mutex m_ScriptingObjectLock;  // serialises writers of the handle
    ScriptingGCHandle m_ScriptingObject;
};

// RAII reference from Acquire.
class AudioSampleProviderRef
{
public:
    explicit AudioSampleProviderRef(AudioSampleProvider::ProviderId id) : m_Provider(AudioSampleProvider::Acquire(id))
    {
    }
    ~AudioSampleProviderRef()
    {
        if (m_Provider)
            m_Provider->Release();
    }
    AudioSampleProviderRef(const AudioSampleProviderRef&) = delete;
    AudioSampleProviderRef& operator=(const AudioSampleProviderRef&) = delete;

    AudioSampleProvider* Get() const { return m_Provider; }
    explicit operator bool() const { return m_Provider != nullptr; }

private:
    AudioSampleProvider* m_Provider;
};
