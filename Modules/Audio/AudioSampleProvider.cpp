#include "Modules/Audio/AudioSampleProvider.h"

#include <map>
#include <mutex>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    struct SampleProviderRegistry
    {
        std::mutex lock;
        std::map<AudioSampleProvider::ProviderId, AudioSampleProvider*> providers;
        AudioSampleProvider::ProviderId nextId = 1;
    };

    RuntimeStatic<SampleProviderRegistry> s_SampleProviderRegistry(kMemAudio, 16);
    std::atomic<int32_t> s_LiveSampleProviders{0};
}

AudioSampleProvider::AudioSampleProvider(ProviderId id) : m_Id(id), m_RefCount(1)
{
    s_LiveSampleProviders.fetch_add(1, std::memory_order_relaxed);
}

AudioSampleProvider::~AudioSampleProvider()
{
    m_ScriptingObject.Release();
    s_LiveSampleProviders.fetch_sub(1, std::memory_order_relaxed);
}

AudioSampleProvider::ProviderId AudioSampleProvider::Create()
{
    SampleProviderRegistry& registry = *s_SampleProviderRegistry;
    std::lock_guard<std::mutex> guard(registry.lock);
    ProviderId id = registry.nextId;
    // Ids wrap past 2^32 - 1; skip the invalid id and any still in use.
    while (id == kInvalidId || registry.providers.count(id) != 0)
        ++id;
    registry.nextId = id + 1;
    registry.providers.emplace(id, LUDEX_NEW(AudioSampleProvider, kMemAudio)(id));
    return id;
}

AudioSampleProvider* AudioSampleProvider::Acquire(ProviderId id)
{
    SampleProviderRegistry& registry = *s_SampleProviderRegistry;
    std::lock_guard<std::mutex> guard(registry.lock);
    auto found = registry.providers.find(id);
    if (found == registry.providers.end())
        return nullptr;
    found->second->Retain();
    return found->second;
}

bool AudioSampleProvider::Remove(ProviderId id)
{
    AudioSampleProvider* provider = nullptr;
    {
        SampleProviderRegistry& registry = *s_SampleProviderRegistry;
        std::lock_guard<std::mutex> guard(registry.lock);
        auto found = registry.providers.find(id);
        if (found == registry.providers.end())
            return false;
        provider = found->second;
        registry.providers.erase(found);
    }
    provider->Release();
    return true;
}

size_t AudioSampleProvider::RegisteredCount()
{
    SampleProviderRegistry& registry = *s_SampleProviderRegistry;
    std::lock_guard<std::mutex> guard(registry.lock);
    return registry.providers.size();
}

void AudioSampleProvider::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        LUDEX_DELETE(this, kMemAudio);
}

void AudioSampleProvider::SetScriptingObject(ScriptingObjectPtr object)
{
    std::lock_guard<std::mutex> guard(m_ScriptingObjectLock);
    m_ScriptingObject.Release();
    if (object)
        m_ScriptingObject.AcquireWeak(object);
}

int32_t AudioSampleProvider::LiveCount()
{
    return s_LiveSampleProviders.load(std::memory_order_relaxed);
}
