// The index of objects that scripts load by path: a multimap from lower-case resource path to the
// objects stored under it, and for each such object the objects it needs loaded first.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

// Plain unsigned byte order; on a common prefix the shorter key first.
struct ResourcePathLess
{
    bool operator()(const core::string& a, const core::string& b) const
    {
        const size_t n = a.size() < b.size() ? a.size() : b.size();
        const int c = std::memcmp(a.c_str(), b.c_str(), n);
        return c != 0 ? c < 0 : a.size() < b.size();
    }
};

struct ResourceManager_Dependency
{
    PPtr<Object> m_Object;
    std::vector<PPtr<Object>> m_Dependencies;

    LUDEX_DECLARE_SERIALIZE(ResourceManager_Dependency)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Align();
    }
};

class ResourceManager : public GlobalGameManager
{
    LUDEX_DECLARE_OBJECT(ResourceManager, GlobalGameManager)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::multimap<core::string, PPtr<Object>, ResourcePathLess> Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> range;

    // How the dependency walk finds an object's class without loading it, and loads it.
    struct DependencyAccess
    {
        const ClassDescriptor* (*typeOf)(int32_t instanceID);
        Object* (*load)(int32_t instanceID);
    };

    ResourceManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    // The entries stored under the path lowered to ASCII lower case; nothing else is changed.
    range GetPathRange(const core::string& path) const;
    range GetAllEntries() const { return range(m_Container.begin(), m_Container.end()); }
    // Loads the recorded dependencies of the object: every script in the tree first, then the rest.
    // The object itself is not loaded.
    void PreloadDependencies(int32_t instanceID) const;
    void PreloadDependencies(int32_t instanceID, const DependencyAccess& access) const;
    void CollectDependencies(int32_t instanceID, std::set<int32_t>& visited, bool scriptsOnly,
        const DependencyAccess& access) const;
    // The persistent manager's view: the class of an object in memory or in its file, and loading.
    static const DependencyAccess& PersistentDependencyAccess();

    // Keeps the dependency table ordered by object ID, as the walk expects.
    void SortDependentAssets();

    Container m_Container;
    std::vector<ResourceManager_Dependency> m_DependentAssets;
};

// Null before the global managers are loaded.
ResourceManager* GetResourceManager();

template<class K, class V, class C, class A>
struct SerializeTraits<std::multimap<K, V, C, A>>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr size_t kMinimumStoredSize = 4;

    // Reading inserts in stored order, so entries under one key keep the order of the file.
    template<class TransferFunction>
    static void Transfer(std::multimap<K, V, C, A>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data);
    }
};
