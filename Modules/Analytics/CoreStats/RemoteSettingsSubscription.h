// One named top-level section of the remote configuration as scripts see it: refreshed on every
// accepted document, told on the main thread, and optionally forwarding the store's fetch and
// completion events to the scripts' remote settings class.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Modules/Analytics/CoreStats/RemoteConfigStore.h"

class RemoteSettingsSubscription
{
public:
    typedef void (*UpdatedFunction)(RemoteSettingsSubscription& subscription);
    // Runs the job with its data on the main thread.
    typedef void (*MainThreadScheduler)(void (*job)(void*), void* data);

    static RemoteSettingsSubscription* Create(const char* name, UpdatedFunction onUpdated, bool noScriptEvents,
        MainThreadScheduler schedule);
    // Detaches, then frees; jobs still queued for it do nothing.
    static void Destroy(RemoteSettingsSubscription* subscription);

    void Attach(RemoteConfigStore* store);
    void Detach();
    // With the store's lock held: finds the section again and schedules onUpdated when it exists.
    void Refresh();

    // The section's members, valid while the store's lock is held; null without the section.
    const RemoteConfigMap* GetNode() const { return m_Node; }
    const core::string& GetName() const { return m_Name; }
    RemoteConfigStore* GetStore() const { return m_Store; }
    bool WasUpdatedFromServer() const { return m_UpdatedFromServer.load(); }
    bool GetChanged() const { return m_Changed.load(); }
    int32_t GetHttpStatus() const { return m_HttpStatus.load(); }
    int32_t GetCompletedFromServer() const { return m_CompletedFromServer.load(); }

    // The scripts' remote settings events (static methods of the class "RemoteSettings").
    static void RaiseUpdated(bool fromServer);
    static void RaiseBeforeFetch();
    static void RaiseUpdateCompleted(bool fromServer, bool changed, int32_t httpStatus);

    // Through Create and Destroy only.
    RemoteSettingsSubscription() = default;
    ~RemoteSettingsSubscription() = default;
    RemoteSettingsSubscription(const RemoteSettingsSubscription&) = delete;
    RemoteSettingsSubscription& operator=(const RemoteSettingsSubscription&) = delete;

private:
    struct Liveness
    {
        bool alive = true;
    };
    enum JobKind
    {
        kUpdatedJob,
        kCompletedJob,
    };
    struct Job
    {
        std::shared_ptr<Liveness> liveness;
        RemoteSettingsSubscription* subscription;
        JobKind kind;
        bool fromServer;
        bool changed;
        int32_t httpStatus;
    };

    void Schedule(JobKind kind, bool fromServer, bool changed, int32_t httpStatus);
    static void RunJob(void* data);
    static void OnSection(void* self, const char* name, JSONRead& reader, bool fromServer, bool present);
    static void OnBeforeFetch(void* self);
    static void OnUpdateCompleted(void* self, bool fromServer, bool changed, int32_t httpStatus);

    const RemoteConfigMap* m_Node = nullptr;
    core::string m_Name;
    UpdatedFunction m_OnUpdated = nullptr;
    bool m_NoScriptEvents = false;
    RemoteConfigStore* m_Store = nullptr;
    // Written on the cloud job worker, read on the main thread.
    std::atomic<bool> m_UpdatedFromServer{false};
    std::atomic<bool> m_Changed{false};
    std::atomic<int32_t> m_HttpStatus{0};
    std::atomic<int32_t> m_CompletedFromServer{0};
    MainThreadScheduler m_Schedule = nullptr;
    std::shared_ptr<Liveness> m_Liveness;
};
