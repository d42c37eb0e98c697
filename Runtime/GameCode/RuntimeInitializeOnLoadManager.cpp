/*
 * Runs the stored script methods by turning global engine events into walks over index lists.
 * Class hooks passed to the type registry add the event callbacks; each callback names a load
 * moment, looks up the loaded manager, picks the engine list and then the script list, and hands
 * them to the resolver. The resolver follows indices through the serialized tables to four strings
 * and passes those to the installed caller. File-level state holds that caller and a flag keeping
 * registration to one set of callbacks. Until the manager is loaded and a caller is installed, an
 * event runs no method.
 */
#include "Runtime/GameCode/RuntimeInitializeOnLoadManager.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

// The two hook arguments are what connects this class to the engine events: the registry gets
// RegisterCallbacks and UnregisterCallbacks from here.
LUDEX_IMPLEMENT_CLASS_FULL(RuntimeInitializeOnLoadManager, GlobalGameManager, 300, "",
    &ProduceObjectOfType<RuntimeInitializeOnLoadManager>, false, false,
    &RuntimeInitializeOnLoadManager::RegisterCallbacks, nullptr, &RuntimeInitializeOnLoadManager::UnregisterCallbacks)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(RuntimeInitializeOnLoadManager)

namespace
{
    // One caller for the whole process, not one per manager. While it is null the lists are still
    // walked and checked, but nothing is called.
    RuntimeInitializeOnLoadManager::MethodCaller s_OnLoadMethodCaller = nullptr;
    // The type registry may run the class hooks more than once per process.
    bool s_OnLoadCallbacksRegistered = false;

    // The stored index when it lies inside a table of that size, else -1.
    template<class Table>
    int32_t OnLoadTableIndex(int32_t index, const Table& table)
    {
        // With a table of 3 entries, 2 stays 2, while 3 and -5 both become -1. An empty table
        // turns any index into -1.
        return index >= 0 && size_t(index) < table.size() ? index : -1;
    }

    // The one-line functions here give each moment its own address, which is what Register takes
    // and what Unregister later needs to find the same callback again.
    void RunSubsystemRegistrationMethods()
    {
        RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(kSubsystemRegistration);
    }

    void RunAfterAssembliesLoadedMethods()
    {
        RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(kAfterAssembliesLoaded);
    }

    void RunBeforeSplashScreenMethods()
    {
        RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(kBeforeSplashScreen);
    }

    // Only the player's first scene runs the before-scene-load methods; they may query the scene,
    // so its transforms get their hierarchies first.
    void RunBeforeSceneLoadMethods(int32_t /*scene*/, AwakeFromLoadQueue& queue, int32_t loadMode)
    {
        const int32_t kFirstSceneLoadMode = 2;
        // Later scene loads come with another mode and leave here, before any manager lookup or
        // hierarchy work.
        if (loadMode != kFirstSceneLoadMode)
            return;
        RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManager();
        if (manager == nullptr)
            return;
        // The hierarchy work is tied to the script list: with no script methods for this moment
        // the queue is not walked. Only parentless transforms still lacking a hierarchy are
        // handled, one call for the tree under each.
        if (!manager->m_BeforeMethodExecutionOrders.empty())
            for (const AwakeItem& item : queue.GetGroup(AwakeFromLoadQueue::kTransformGroup))
                if (Transform* transform = dynamic_ludex_cast<Transform>(item.object))
                    if (!transform->HasHierarchy() && transform->GetParent() == nullptr)
                        transform->CreateHierarchyForTree();
        // Passes the manager already looked up, so the checked manager is also the one that runs.
        RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(manager, kBeforeSceneLoad);
    }
}

// The sequence of calls below is the layout of the stored data, so fields and Align calls cannot
// be moved without changing what is read and written.
template<class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields below are strings, integers and flags with no object references, so a pass that
    // only remaps references has nothing to visit here.
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Align();
    transfer.Transfer(m_NamespaceNames, "m_NamespaceNames");
    transfer.Align();
    transfer.Align();
    transfer.Transfer(m_ClassInfos, "m_ClassInfos");
    transfer.Align();
    transfer.Align();
    transfer.Transfer(m_ClassMethodInfos, "m_ClassMethodInfos");
    transfer.Align();
    transfer.Align();
    // Paired by position with kNames below: lists[2] is transferred under kNames[2]. The loop
    // takes its length from this array, so a new list needs an entry at the same place in both.
    MethodOrder* const lists[] = {&m_BeforeLudexMethodExecutionOrders, &m_AfterLudexMethodExecutionOrders,
        &m_BeforeMethodExecutionOrders, &m_AfterMethodExecutionOrders,
        &m_AfterAssembliesLoadedLudexMethodExecutionOrders, &m_AfterAssembliesLoadedMethodExecutionOrders,
        &m_BeforeSplashScreenLudexMethodExecutionOrders, &m_BeforeSplashScreenMethodExecutionOrders,
        &m_SubsystemRegistrationLudexMethodExecutionOrders, &m_SubsystemRegistrationMethodExecutionOrders};
    static const char* const kNames[] = {"m_BeforeLudexMethodExecutionOrders", "m_AfterLudexMethodExecutionOrders",
        "m_BeforeMethodExecutionOrders", "m_AfterMethodExecutionOrders",
        "m_AfterAssembliesLoadedLudexMethodExecutionOrders", "m_AfterAssembliesLoadedMethodExecutionOrders",
        "m_BeforeSplashScreenLudexMethodExecutionOrders", "m_BeforeSplashScreenMethodExecutionOrders",
        "m_SubsystemRegistrationLudexMethodExecutionOrders", "m_SubsystemRegistrationMethodExecutionOrders"};
    for (size_t i = 0; i < sizeof(lists) / sizeof(lists[0]); ++i)
    {
        transfer.Transfer(*lists[i], kNames[i]);
        transfer.Align();
    }
    transfer.Align();
    transfer.Align();
}

// The template body is visible only in this source file, so the transfer variants have to be
// instantiated here.
LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(RuntimeInitializeOnLoadManager)

const RuntimeInitializeOnLoadManager::MethodOrder* RuntimeInitializeOnLoadManager::GetOrder(int32_t loadType,
    bool engineList) const
{
    // Casting const away is harmless to the object because the other overload only takes the
    // address of a member; the result becomes const again on return.
    return const_cast<RuntimeInitializeOnLoadManager*>(this)->GetOrder(loadType, engineList);
}

// The pointer leads into the manager itself, not to a copy, so later changes to the list show
// through it and it must not outlive the manager.
RuntimeInitializeOnLoadManager::MethodOrder* RuntimeInitializeOnLoadManager::GetOrder(int32_t loadType, bool engineList)
{
    switch (loadType)
    {
        case kAfterSceneLoad: return engineList ? &m_AfterLudexMethodExecutionOrders : &m_AfterMethodExecutionOrders;
        case kBeforeSceneLoad: return engineList ? &m_BeforeLudexMethodExecutionOrders : &m_BeforeMethodExecutionOrders;
        case kAfterAssembliesLoaded:
            return engineList
                ? &m_AfterAssembliesLoadedLudexMethodExecutionOrders
                : &m_AfterAssembliesLoadedMethodExecutionOrders;
        case kBeforeSplashScreen:
            return engineList
                ? &m_BeforeSplashScreenLudexMethodExecutionOrders
                : &m_BeforeSplashScreenMethodExecutionOrders;
        case kSubsystemRegistration:
            return engineList
                ? &m_SubsystemRegistrationLudexMethodExecutionOrders
                : &m_SubsystemRegistrationMethodExecutionOrders;
        // Negative values and kRuntimeInitializeLoadTypeCount (5) end here.
        // ExecuteInitializeOnLoad relies on this null to refuse them.
        default: return nullptr;
    }
}

// Follows a chain of indices. Entry 1 picks m_ClassMethodInfos[1]; if its m_ClassIndex is 0,
// m_ClassInfos[0] gives the class name and the two indices for the assembly and namespace names.
// Each step is range-checked, since the indices are stored data.
void RuntimeInitializeOnLoadManager::ExecuteMethods(const MethodOrder& order) const
{
    for (int32_t entry : order)
    {
        const int32_t methodIndex = OnLoadTableIndex(entry, m_ClassMethodInfos);
        // A failed step is carried on as -1, so the next table is not indexed with a bad value.
        const int32_t classIndex = methodIndex < 0
            ? -1
            : OnLoadTableIndex(m_ClassMethodInfos[size_t(methodIndex)].m_ClassIndex, m_ClassInfos);
        const ClassInfo* info = classIndex < 0 ? nullptr : &m_ClassInfos[size_t(classIndex)];
        const int32_t assemblyIndex = info ? OnLoadTableIndex(info->m_AssemblyNameIndex, m_AssemblyNames) : -1;
        const int32_t namespaceIndex = info ? OnLoadTableIndex(info->m_NamespaceIndex, m_NamespaceNames) : -1;
        // One test covers the whole chain: a bad method or class index leaves info null, which
        // makes both of these -1. Past this point info and methodIndex are valid.
        if (assemblyIndex < 0 || namespaceIndex < 0)
        {
            LUDEX_LOG_WARNING(
                "Skipping an initialize-on-load method: entry %d of the list leads outside the stored tables",
                int(entry));
            // A bad entry costs only itself; the rest of the list still runs.
            continue;
        }
        if (s_OnLoadMethodCaller)
            s_OnLoadMethodCaller(m_AssemblyNames[size_t(assemblyIndex)].c_str(),
                m_NamespaceNames[size_t(namespaceIndex)].c_str(), info->m_ClassName.c_str(),
                m_ClassMethodInfos[size_t(methodIndex)].m_MethodName.c_str());
    }
}

void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager* manager, int32_t loadType)
{
    // Testing the engine list is enough for both, because GetOrder returns null by load type alone
    // and not by which list is asked for.
    if (manager == nullptr || manager->GetOrder(loadType, true) == nullptr)
        return;
    // Copies: a called method may load data that replaces the lists.
    const MethodOrder engineOrder = *manager->GetOrder(loadType, true);
    manager->ExecuteMethods(engineOrder);
    // Fetched only after the engine methods have returned, so if one of them caused the lists to
    // be replaced, the new script list runs.
    const MethodOrder scriptOrder = *manager->GetOrder(loadType, false);
    manager->ExecuteMethods(scriptOrder);
}

void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(int32_t loadType)
{
    ExecuteInitializeOnLoad(GetRuntimeInitializeOnLoadManager(), loadType);
}

void RuntimeInitializeOnLoadManager::RegisterCallbacks()
{
    // Without this test a second registry run would add the callbacks again, and each moment could
    // run its methods twice.
    if (s_OnLoadCallbacksRegistered)
        return;
    s_OnLoadCallbacksRegistered = true;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Two moments share this event, with subsystem registration added ahead of the assemblies
    // moment.
    callbacks.didLoadGameManagerAssets.Register(&RunSubsystemRegistrationMethods);
    callbacks.didLoadGameManagerAssets.Register(&RunAfterAssembliesLoadedMethods);
    callbacks.beforeFirstSceneLoad.Register(&RunBeforeSplashScreenMethods);
    callbacks.beforeSceneAwake.Register(&RunBeforeSceneLoadMethods);
}

void RuntimeInitializeOnLoadManager::UnregisterCallbacks()
{
    // Makes a call without a matching registration do nothing; clearing the flag below lets
    // RegisterCallbacks add the callbacks again later.
    if (!s_OnLoadCallbacksRegistered)
        return;
    s_OnLoadCallbacksRegistered = false;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeSceneAwake.Unregister(&RunBeforeSceneLoadMethods);
    callbacks.beforeFirstSceneLoad.Unregister(&RunBeforeSplashScreenMethods);
    callbacks.didLoadGameManagerAssets.Unregister(&RunAfterAssembliesLoadedMethods);
    callbacks.didLoadGameManagerAssets.Unregister(&RunSubsystemRegistrationMethods);
}

// Hands back the caller it replaces, so that a temporary replacement can be undone by passing the
// result in again. Null is a valid argument and turns calling off.
RuntimeInitializeOnLoadManager::MethodCaller RuntimeInitializeOnLoadManager::SetMethodCaller(MethodCaller caller)
{
    MethodCaller previous = s_OnLoadMethodCaller;
    s_OnLoadMethodCaller = caller;
    return previous;
}

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager()
{
    // The cast gives null when the context slot is empty or holds another type, and the callers
    // above test for that.
    return dynamic_ludex_cast<RuntimeInitializeOnLoadManager>(GetManagerFromContext(kRuntimeInitializeOnLoadManager));
}
