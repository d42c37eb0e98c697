// Shared by fuzz_RemoteConfigFuzz and its mutation test: the input is a configuration document
// and a persistent values text at once. It goes through the store with a "connect" owner and a
// "prefs" subscription, and is loaded as values, which must read back the same once saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Modules/Analytics/CoreStats/ConnectConfig.h"
#include "Modules/Analytics/CoreStats/PersistentValues.h"
#include "Modules/Analytics/CoreStats/RemoteSettingsSubscription.h"
#include "Modules/Analytics/Public/RemoteConfigStore.h"
#include "Modules/JSONSerialize/Public/JSONRead.h"

namespace RemoteConfigFuzz
{
    inline void ReadConnect(void* config, const char* name, JSONRead& reader, bool, bool present)
    {
        if (present)
            static_cast<ConnectConfig*>(config)->Read(name, reader);
    }

    // The main thread's jobs, run after each update.
    inline std::vector<std::pair<void (*)(void*), void*>>& Jobs()
    {
        static std::vector<std::pair<void (*)(void*), void*>> jobs;
        return jobs;
    }
    inline void QueueJob(void (*job)(void*), void* data)
    {
        Jobs().emplace_back(job, data);
    }
    inline void RunJobs()
    {
        std::vector<std::pair<void (*)(void*), void*>> jobs;
        jobs.swap(Jobs());
        for (const auto& job : jobs)
            job.first(job.second);
    }

    inline void ReadPrefs(RemoteSettingsSubscription& subscription)
    {
        std::lock_guard<std::mutex> lock(subscription.GetStore()->GetLock());
        if (const RemoteConfigMap* node = subscription.GetNode())
            RemoteConfigStore::FindValue(*node, "a");
    }

    // False when the values did not read back as saved.
    inline bool RunRemoteConfigFuzzInput(const uint8_t* data, size_t size)
    {
        const core::string text(reinterpret_cast<const char*>(data), size);
        RemoteConfigStore* store = RemoteConfigStore::Create();
        ConnectConfig config;
        store->GetSectionList("connect").Register(&ReadConnect, &config);
        RemoteSettingsSubscription* prefs = RemoteSettingsSubscription::Create("prefs", &ReadPrefs, true, &QueueJob);
        store->UpdateDocument(text, true, true, 200);
        prefs->Attach(store);
        RunJobs();
        store->ClearHash();
        store->UpdateDocument(text, false, true, 304);
        RunJobs();
        RemoteSettingsSubscription::Destroy(prefs);
        store->Release();

        LudexEngine::Analytics::PersistentValues values;
        LudexEngine::Analytics::LoadPersistentValuesFromText(values, text);
        core::string saved;
        LudexEngine::Analytics::SavePersistentValuesToText(values, saved);
        LudexEngine::Analytics::PersistentValues again;
        LudexEngine::Analytics::LoadPersistentValuesFromText(again, saved);
        core::string savedAgain;
        LudexEngine::Analytics::SavePersistentValuesToText(again, savedAgain);
        return saved == savedAgain;
    }
}
