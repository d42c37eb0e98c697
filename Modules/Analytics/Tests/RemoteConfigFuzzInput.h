// Shared by fuzz_RemoteConfigFuzz and its mutation test: the input is a configuration document
// and a persistent values text at once. It goes through the store with a "connect" owner and a
// "prefs" subscription, an "analytics" owner and every value reader over "prefs", and is loaded as values, which must read back the same once saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Modules/Analytics/CoreStats/ConnectConfig.h"
#include "Modules/Analytics/CoreStats/PersistentValues.h"
#include "Modules/Analytics/CoreStats/RemoteConfigRead.h"
#include "Modules/Analytics/CoreStats/RemoteConfigStore.h"
#include "Modules/Analytics/CoreStats/RemoteSettingsSubscription.h"
#include "Runtime/Serialize/JSON/JSONRead.h"

namespace RemoteConfigFuzz
{
    // A section callback: config is the pointer given to Register. When the section is absent, the
    // config keeps what it last read.
    inline void ReadConnect(void* config, const char* name, JSONRead& reader, bool, bool present)
    {
        if (present)
            static_cast<ConnectConfig*>(config)->Read(name, reader);
    }

    inline void ReadAnalytics(void* config, const char* name, JSONRead& reader, bool, bool present)
    {
        if (present)
            static_cast<LudexEngine::Analytics::AnalyticsEventsConfig*>(config)->Read(name, reader);
    }

    // Every reader family over the member "a" of the "prefs" section.
    inline void ReadValues(RemoteConfigStore& store)
    {
        // Held to the end of the function, because prefs and the reader built on it point into the
        // store's tree, which an update may replace.
        std::lock_guard<std::mutex> lock(store.GetLock());
        const RemoteConfigMap* prefs = store.FindSectionObject("prefs");
        if (prefs == nullptr)
            return;
        // Takes the persistent form of references; the transfer tests also run the plain instance
        // ID form.
        RemoteConfigRead read(RemoteConfigRead::kPersistentReferences, nullptr, prefs);
        int32_t i = 0;
        float f = 0.0f;
        core::string text;
        Vector3f v;
        Matrix4x4f m;
        JSONBitField mask = {0};
        AnimationCurve curve = RemoteConfigRead::DefaultCurve();
        Gradient gradient;
        GUIStyle style = RemoteConfigRead::DefaultStyle();
        RemoteConfigObjectReference reference;
        std::vector<Vector3f> vectors;
        std::vector<core::string> texts;
        // The same member is read as one type after another. Whatever shape the input gives "a",
        // readers for other shapes have to cope with it as well.
        read.Transfer(i, "a");
        read.Transfer(f, "a");
        read.Transfer(text, "a");
        read.Transfer(v, "a");
        read.Transfer(m, "a");
        read.Transfer(mask, "a");
        read.Transfer(curve, "a");
        read.Transfer(gradient, "a");
        read.Transfer(style, "a");
        read.Transfer(reference, "a");
        read.TransferArray<Vector3f>(vectors, "a");
        read.TransferArray<core::string>(texts, "a");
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
        // The queue is emptied by the swap before any job runs. A job that queues another appends
        // to the fresh queue, which leaves this loop's iterators valid; the new job waits for the
        // next RunJobs.
        std::vector<std::pair<void (*)(void*), void*>> jobs;
        jobs.swap(Jobs());
        for (const auto& job : jobs)
            job.first(job.second);
    }

    // The node is null when "prefs" is missing or no object. The lookup's result is dropped, as
    // only walking the tree matters here.
    inline void ReadPrefs(RemoteSettingsSubscription& subscription)
    {
        std::lock_guard<std::mutex> lock(subscription.GetStore()->GetLock());
        if (const RemoteConfigMap* node = subscription.GetNode())
            RemoteConfigStore::FindValue(*node, "a");
    }

    // False when the values did not read back as saved.
    inline bool RunRemoteConfigFuzzInput(const uint8_t* data, size_t size)
    {
        // Built with an explicit length, since the input has no terminator and may contain zero
        // bytes.
        const core::string text(reinterpret_cast<const char*>(data), size);
        RemoteConfigStore* store = RemoteConfigStore::Create();
        // The sections keep the addresses of config and analytics, so both have to outlive the
        // store's updates. The store is released further down, while they are still in scope.
        ConnectConfig config;
        store->GetSectionList("connect").Register(&ReadConnect, &config);
        LudexEngine::Analytics::AnalyticsEventsConfig analytics;
        store->GetSectionList("analytics").Register(&ReadAnalytics, &analytics);
        RemoteSettingsSubscription* prefs = RemoteSettingsSubscription::Create("prefs", &ReadPrefs, true, &QueueJob);
        // The first update comes before Attach, so the subscription has to find a section that is
        // already there. The second one reaches it while attached.
        store->UpdateDocument(text, true, true, 200);
        prefs->Attach(store);
        RunJobs();
        ReadValues(*store);
        // Without this the second update would see an unchanged text and skip the sections.
        store->ClearHash();
        store->UpdateDocument(text, false, true, 304);
        RunJobs();
        // Destroyed while the store it is attached to still exists.
        RemoteSettingsSubscription::Destroy(prefs);
        store->Release();

        LudexEngine::Analytics::PersistentValues values;
        // The answer is ignored: an empty input is refused and leaves the defaults, which must
        // survive saving and loading too.
        LudexEngine::Analytics::LoadPersistentValuesFromText(values, text);
        core::string saved;
        LudexEngine::Analytics::SavePersistentValuesToText(values, saved);
        LudexEngine::Analytics::PersistentValues again;
        LudexEngine::Analytics::LoadPersistentValuesFromText(again, saved);
        core::string savedAgain;
        LudexEngine::Analytics::SavePersistentValuesToText(again, savedAgain);
        // Two saved texts are compared, not the input with a saved one, because the input may
        // differ in spacing, unknown members or repeated events without being wrong.
        return saved == savedAgain;
    }
}
