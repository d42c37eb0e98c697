/*
 * Owns the single transport instance and links it to the engine and to managed delegates. Create
 * constructs the manager, publishes it and registers the pause notice; Cleanup undoes this and may
 * be called when nothing runs. The delegates live in static handles outside the manager, so they
 * can be set before a start, and the bridge functions look them up at each call. A delegate has to
 * be set before InitializeClassWithConfig for its bridge to be put into the configuration.
 */
#include "Modules/Oknet/OknetManager.h"

#include <cstring>
#include <new>

#include "Modules/Oknet/OknetUtility.h"
#include "Runtime/Allocator/ManagedTempMemScope.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // Outlive a Cleanup.
    OknetManager* s_OknetManager = nullptr;
    ScriptingGCHandle s_OknetEventAvailableHolder;
    ScriptingGCHandle s_OknetReadyForSendHolder;
    ScriptingDomainPtr s_OknetDomain = nullptr;
    bool s_OknetModuleInitialized = false;

    void OknetSuspendNotice(bool paused)
    {
        if (paused && OknetManager::IsStarted())
            OKNET_LOG(OKNET_SOURCE_MANAGER, "Network layer will still work after application suspends");
    }

    void OknetSetHolder(ScriptingGCHandle& holder, ScriptingObjectPtr managedDelegate)
    {
        // The domain is remembered here because a native thread that later invokes the delegate
        // needs it to attach itself.
        if (s_OknetDomain == nullptr)
            s_OknetDomain = GetScriptingDomain();
        holder.Release();
        if (managedDelegate != nullptr)
            holder.Acquire(managedDelegate, GCHANDLE_STRONG);
    }

    // Calls "Invoke" of the holder's delegate with the arguments, on any thread.
    void OknetInvokeHolder(ScriptingGCHandle& holder, const int32_t* arguments, int count)
    {
        // Transport threads are not known to the scripting runtime at first and must attach before
        // they touch managed objects. Nothing here detaches them, so later calls on the same
        // thread skip this step.
        const bool attach = !Thread::IsMainThread() && !ScriptingApi::IsCurrentThreadAttached();
        if (attach && s_OknetDomain != nullptr)
            ScriptingApi::ThreadAttach(s_OknetDomain);
        ManagedTempMemScope scope;
        ScriptingObjectPtr target = holder.Resolve();
        // The holder is empty when no delegate was set or Cleanup has released it; the event is
        // then dropped.
        if (target == nullptr)
            return;
        ScriptingInvocation invocation(target, "Invoke");
        for (int i = 0; i < count; ++i)
            invocation.AddInt(arguments[i]);
        // A delegate's exception comes back through the pointer and is logged below, so the
        // calling transport thread carries on.
        invocation.logException = false;
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        if (exception != nullptr)
            Scripting::LogException(exception, 0);
    }

    void OknetManagerStartUp(void*)
    {
        // Only the random source is prepared here; the transport itself waits for an
        // InitializeClass call.
        Oknet::InitializeRandom();
    }
    void OknetManagerShutdown(void*)
    {
        // The manager is destroyed while the random source still exists. If the transport was
        // stopped earlier, this call does nothing.
        OknetManager::Cleanup();
        Oknet::CleanupRandom();
    }
    RegisterRuntimeInitializeAndCleanup s_OknetShutdownRegistration(&OknetManagerStartUp, &OknetManagerShutdown);

    void OknetModuleStatic() {}
    void OknetModuleInitialize()
    {
        // Tracks the module's registration callbacks only; whether the transport runs is answered
        // by IsStarted.
        s_OknetModuleInitialized = true;
    }
    void OknetModuleCleanup()
    {
        s_OknetModuleInitialized = false;
    }
    // The module defines no engine classes.
    const void* const kOknetClassList[] = {nullptr};

    void RegisterModule_Oknet(ModuleRegistry& registry)
    {
        registry.classLists.push_back(kOknetClassList);
        registry.staticCallbacks.Register(&OknetModuleStatic);
        registry.initializeCallbacks.Register(&OknetModuleInitialize);
        registry.cleanupCallbacks.Register(&OknetModuleCleanup);
    }
    StaticModuleRegistration s_OknetModuleRegistration("Oknet", &RegisterModule_Oknet);
}

bool IsOknetModuleInitialized()
{
    return s_OknetModuleInitialized;
}

OknetManager::OknetManager(const OknetGlobalConfig& config) : Oknet::NetLibraryManager(config), m_PacketStats() {}

OknetManager::~OknetManager() = default;

OknetManager* OknetManager::Create(const OknetGlobalConfig& config)
{
    // The object is built with placement new in 64-byte aligned memory, so Cleanup has to call the
    // destructor itself and free under the same label.
    void* memory = LUDEX_MALLOC_ALIGNED(kMemOknet, sizeof(OknetManager), 64);
    OknetManager* manager = new (memory) OknetManager(config);
    std::memset(manager->m_PacketStats, 0, sizeof(manager->m_PacketStats));
    // Published only after construction, so until then Get raises and IsStarted is false.
    s_OknetManager = manager;
    SetOknetModule(manager);
    GlobalCallbacks::Get().playerPause.Register(&OknetSuspendNotice);
    return manager;
}

OknetManager* OknetManager::InitializeClass()
{
    if (s_OknetManager != nullptr)
        return s_OknetManager;
    return Create(OknetGlobalConfig());
}

OknetManager* OknetManager::InitializeClassWithConfig(OknetGlobalConfig* config)
{
    // While a manager exists the new configuration is ignored and the record is left untouched.
    if (s_OknetManager != nullptr)
        return s_OknetManager;
    if (config == nullptr)
        return InitializeClass();
    // Writes into the caller's record. With an empty holder the record's own callback stays. Once
    // the bridge is in place, replacing the delegate needs no restart, since the bridge resolves
    // the holder at each call.
    if (s_OknetEventAvailableHolder.HasTarget())
        config->m_NetworkEventAvailable = &NetworkEventAvailableBridge;
    if (s_OknetReadyForSendHolder.HasTarget())
        config->m_ConnectionReadyForSend = &ConnectionReadyForSendBridge;
    return Create(*config);
}

OknetManager& OknetManager::Get()
{
    // The dereference below relies on this raise not returning.
    if (s_OknetManager == nullptr)
        Scripting::RaiseNullReferenceException(
            "Before using the library you should call Init() and do not forget to call Shutdown() afterwards");
    return *s_OknetManager;
}

OknetManager* OknetManager::GetIfStarted()
{
    return s_OknetManager;
}

bool OknetManager::IsStarted()
{
    // An existing manager is not enough: the base library must also report itself initialised.
    return s_OknetManager != nullptr && s_OknetManager->IsInitialized();
}

void OknetManager::Cleanup()
{
    OknetManager* manager = s_OknetManager;
    if (manager == nullptr)
        return;
    s_OknetEventAvailableHolder.Release();
    s_OknetReadyForSendHolder.Release();
    GlobalCallbacks::Get().playerPause.Unregister(&OknetSuspendNotice);
    // The engine's module pointer is withdrawn before the destructor runs, so nothing reaches a
    // half-destroyed manager through it. s_OknetManager is cleared last, which lets a later start
    // create a new one.
    SetOknetModule(nullptr);
    manager->~OknetManager();
    LUDEX_FREE(kMemOknet, manager);
    s_OknetManager = nullptr;
    s_OknetDomain = nullptr;
}

void OknetManager::SetNetworkEventAvailableCallback(ScriptingObjectPtr managedDelegate)
{
    OknetSetHolder(s_OknetEventAvailableHolder, managedDelegate);
}

void OknetManager::SetConnectionReadyForSendCallback(ScriptingObjectPtr managedDelegate)
{
    OknetSetHolder(s_OknetReadyForSendHolder, managedDelegate);
}

void OknetManager::NetworkEventAvailableBridge(int32_t hostId)
{
    const int32_t arguments[] = {hostId};
    OknetInvokeHolder(s_OknetEventAvailableHolder, arguments, 1);
}

void OknetManager::ConnectionReadyForSendBridge(int32_t hostId, int32_t connectionId)
{
    const int32_t arguments[] = {hostId, connectionId};
    OknetInvokeHolder(s_OknetReadyForSendHolder, arguments, 2);
}

void OknetManager::SetPacketStat(int32_t direction, int32_t statId, int32_t messageCount, int32_t)
{
    // The bounds matter because the rows are adjacent: id 255 in direction 0 would fall on id 0 of
    // direction 1.
    if ((direction != 0 && direction != 1) || statId < 0 || statId >= kPacketStatCount)
        return;
    // Replaces the old count and does not add to it: 5 followed by 3 leaves 3.
    m_PacketStats[direction][statId] = messageCount;
}

int32_t OknetManager::GetPacketStat(int32_t direction, int32_t statId) const
{
    // An invalid direction or id reads as 0, the same as a statistic that was never set.
    if ((direction != 0 && direction != 1) || statId < 0 || statId >= kPacketStatCount)
        return 0;
    return m_PacketStats[direction][statId];
}
