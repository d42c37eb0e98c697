#include "Modules/Analytics/CoreStats/RemoteSettingsSubscription.h"

#include <mutex>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "artifacts/iOS/codegenerator/LudexAnalyticsScriptingProxies.h"

namespace
{
    // The class belongs to the analytics script module; without it nothing is raised.
    // The managed events go through the analytics module's invoke wrappers while its assembly is loaded.
    bool ScriptEventsLoaded()
    {
        return GetScriptingManager().IsAssemblyLoaded("LudexEngine.LudexAnalyticsModule.dll");
    }
}

RemoteSettingsSubscription* RemoteSettingsSubscription::Create(const char* name, UpdatedFunction onUpdated,
    bool noScriptEvents, MainThreadScheduler schedule)
{
    RemoteSettingsSubscription* subscription = LUDEX_NEW(RemoteSettingsSubscription, kMemCloudService)();
    subscription->m_Name = name;
    subscription->m_OnUpdated = onUpdated;
    subscription->m_NoScriptEvents = noScriptEvents;
    subscription->m_Schedule = schedule;
    subscription->m_Liveness = std::make_shared<Liveness>();
    return subscription;
}

void RemoteSettingsSubscription::Destroy(RemoteSettingsSubscription* subscription)
{
    if (subscription == nullptr)
        return;
    subscription->Detach();
    subscription->m_Liveness->alive = false;
    LUDEX_DELETE(subscription, kMemCloudService);
}

void RemoteSettingsSubscription::Attach(RemoteConfigStore* store)
{
    if (store == nullptr || m_Store != nullptr)
        return;
    store->AddReference();
    m_Store = store;
    if (!m_NoScriptEvents)
    {
        std::lock_guard<std::mutex> lists(store->GetListsLock());
        store->GetBeforeFetch().Register(&OnBeforeFetch, this);
        store->GetUpdateCompleted().Register(&OnUpdateCompleted, this);
    }
    std::lock_guard<std::mutex> lock(store->GetLock());
    store->GetSectionList(m_Name.c_str()).Register(&OnSection, this);
    Refresh();
}

void RemoteSettingsSubscription::Detach()
{
    if (m_Store == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(m_Store->GetLock());
        m_Store->GetSectionList(m_Name.c_str()).Unregister(&OnSection, this);
        m_Node = nullptr;
    }
    if (!m_NoScriptEvents)
    {
        std::lock_guard<std::mutex> lists(m_Store->GetListsLock());
        m_Store->GetBeforeFetch().Unregister(&OnBeforeFetch, this);
        m_Store->GetUpdateCompleted().Unregister(&OnUpdateCompleted, this);
    }
    m_Store->Release();
    m_Store = nullptr;
}

void RemoteSettingsSubscription::Refresh()
{
    m_Node = m_Store != nullptr ? m_Store->FindSectionObject(m_Name.c_str()) : nullptr;
    m_UpdatedFromServer = m_Store != nullptr && m_Store->IsFromServer();
    if (m_Node != nullptr)
        Schedule(kUpdatedJob, m_UpdatedFromServer.load(), false, 0);
}

void RemoteSettingsSubscription::Schedule(JobKind kind, bool fromServer, bool changed, int32_t httpStatus)
{
    if (m_Schedule == nullptr)
        return;
    Job* job = LUDEX_NEW(Job, kMemCloudService)();
    job->liveness = m_Liveness;
    job->subscription = this;
    job->kind = kind;
    job->fromServer = fromServer;
    job->changed = changed;
    job->httpStatus = httpStatus;
    m_Schedule(&RunJob, job);
}

void RemoteSettingsSubscription::RunJob(void* data)
{
    Job* job = static_cast<Job*>(data);
    if (job->liveness->alive)
    {
        // A subscription detached meanwhile has no section to read.
        RemoteSettingsSubscription& subscription = *job->subscription;
        if (job->kind == kUpdatedJob)
        {
            if (subscription.m_OnUpdated != nullptr && subscription.m_Store != nullptr)
                subscription.m_OnUpdated(subscription);
        }
        else
        {
            RaiseUpdateCompleted(job->fromServer, job->changed, job->httpStatus);
        }
    }
    LUDEX_DELETE(job, kMemCloudService);
}

void RemoteSettingsSubscription::OnSection(void* self, const char*, JSONRead&, bool, bool)
{
    static_cast<RemoteSettingsSubscription*>(self)->Refresh();
}

void RemoteSettingsSubscription::OnBeforeFetch(void*)
{
    RaiseBeforeFetch();
}

void RemoteSettingsSubscription::OnUpdateCompleted(void* self, bool fromServer, bool changed, int32_t httpStatus)
{
    RemoteSettingsSubscription& subscription = *static_cast<RemoteSettingsSubscription*>(self);
    subscription.m_CompletedFromServer = fromServer ? 1 : 0;
    subscription.m_Changed = changed;
    subscription.m_HttpStatus = httpStatus;
    subscription.Schedule(kCompletedJob, fromServer, changed, httpStatus);
}

void RemoteSettingsSubscription::RaiseUpdated(bool fromServer)
{
    if (ScriptEventsLoaded())
        Scripting::LudexEngine::RemoteSettingsProxy::RemoteSettingsUpdated(fromServer);
}

void RemoteSettingsSubscription::RaiseBeforeFetch()
{
    if (ScriptEventsLoaded())
        Scripting::LudexEngine::RemoteSettingsProxy::RemoteSettingsBeforeFetchFromServer();
}

void RemoteSettingsSubscription::RaiseUpdateCompleted(bool fromServer, bool changed, int32_t httpStatus)
{
    if (ScriptEventsLoaded())
        Scripting::LudexEngine::RemoteSettingsProxy::RemoteSettingsUpdateCompleted(fromServer, changed, httpStatus);
}
