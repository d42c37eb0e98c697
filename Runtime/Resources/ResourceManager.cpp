/*
 * Finds objects by resource path and loads the recorded dependencies of an object ahead of it.
 * Transfer reads both tables and sorts the dependency table by instance ID, which the binary
 * search in CollectDependencies relies on. Preloading walks that table depth first, twice: once
 * for scripts and once for everything. The walk reaches objects solely through a DependencyAccess
 * pair of functions, so it can run against something other than the persistent manager.
 */
#include "Runtime/Resources/ResourceManager.h"

#include <algorithm>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Word.h"

LUDEX_IMPLEMENT_CLASS(ResourceManager, GlobalGameManager, 147, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(ResourceManager)

namespace
{
    const ClassDescriptor* ResourceDependencyTypeOf(int32_t instanceID)
    {
        if (InstanceIDToObjectMap* map = Object::GetInstanceIDToObjectMap())
            if (auto* entry = map->find_value(instanceID); entry && entry->second)
                return entry->second->GetType();
        PersistentManager* pm = GetPersistentManagerPtr();
        return pm ? pm->TypeOfInstanceID(instanceID) : nullptr;
    }

    Object* ResourceDependencyLoad(int32_t instanceID)
    {
        PPtr<Object> handle;
        handle.SetInstanceID(instanceID);
        // The conversion of the handle to an object pointer on return is what resolves the ID.
        return handle;
    }

    // Script assets, by persistent type ID: the player core sits below the scripting layer.
    bool IsResourceScriptType(const ClassDescriptor* type)
    {
        const int32_t kMonoScriptPersistentTypeID = 115;
        // Follows the base chain, so classes derived from the script class count as well; a null
        // type gives false.
        for (; type; type = type->base)
            if (type->persistentTypeID == kMonoScriptPersistentTypeID)
                return true;
        return false;
    }

    bool ResourceDependencyLess(const ResourceManager_Dependency& a, const ResourceManager_Dependency& b)
    {
        return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
    }
}

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    transfer.Align();
    // The stored order need not be the ID order, and the binary search could miss entries in an
    // unsorted table. Writing leaves the order as it is.
    if (transfer.IsReading())
        SortDependentAssets();
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(ResourceManager)

// Stable, so entries for the same object keep their stored order and a lookup finds the first one.
void ResourceManager::SortDependentAssets()
{
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(), &ResourceDependencyLess);
}

ResourceManager::range ResourceManager::GetPathRange(const core::string& path) const
{
    // Only the query is lowered, not the stored keys: an entry stored as "Textures/Capital" is
    // found under no spelling of the path.
    core::string key = path;
    ToLowerInPlace(key);
    return m_Container.equal_range(key);
}

const ResourceManager::DependencyAccess& ResourceManager::PersistentDependencyAccess()
{
    static const DependencyAccess access = {&ResourceDependencyTypeOf, &ResourceDependencyLoad};
    return access;
}

void ResourceManager::PreloadDependencies(int32_t instanceID) const
{
    PreloadDependencies(instanceID, PersistentDependencyAccess());
}

void ResourceManager::PreloadDependencies(int32_t instanceID, const DependencyAccess& access) const
{
    std::set<int32_t> visited;
    CollectDependencies(instanceID, visited, true, access);
    // Without this the second pass would return at once, because the start object is already
    // marked.
    visited.clear();
    CollectDependencies(instanceID, visited, false, access);
}

void ResourceManager::CollectDependencies(int32_t instanceID, std::set<int32_t>& visited, bool scriptsOnly,
    const DependencyAccess& access) const
{
    if (visited.count(instanceID))
        return;
    ResourceManager_Dependency key;
    key.m_Object.SetInstanceID(instanceID);
    // If several entries share an ID, this finds the first one, and the others are not walked.
    auto it = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), key, &ResourceDependencyLess);
    if (it == m_DependentAssets.end() || it->m_Object.GetInstanceID() != instanceID)
        return;
    // Marked before its dependencies are followed, so a cycle ends when it comes back here. The
    // set limits the walking, not the loading: a dependency shared by two objects is requested
    // once for each.
    visited.insert(instanceID);
    // Index, not iterator: a loaded object may not touch this table, but stay safe if it grows.
    const size_t entry = size_t(it - m_DependentAssets.begin());
    const size_t count = m_DependentAssets[entry].m_Dependencies.size();
    for (size_t i = 0; i < count && entry < m_DependentAssets.size(); ++i)
    {
        const int32_t dependency = m_DependentAssets[entry].m_Dependencies[i].GetInstanceID();
        if (dependency == 0)
            continue;
        if (!scriptsOnly)
            access.load(dependency);
        else if (const ClassDescriptor* type = access.typeOf(dependency); type && IsResourceScriptType(type))
            access.load(dependency);
        // The scripts pass also descends into dependencies that are not scripts, since a script
        // may lie below them.
        CollectDependencies(dependency, visited, scriptsOnly, access);
    }
}

ResourceManager* GetResourceManager()
{
    return dynamic_ludex_cast<ResourceManager>(GetManagerFromContext(kResourceManager));
}
