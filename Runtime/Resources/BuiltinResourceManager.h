// The registry of the engine's built-in resources: (file name, class) pairs mapped to objects of
// the built-in resources file, loaded on demand. Also the player's cached data folder path.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/ClassDescriptor.h"
#include "Runtime/Core/Containers/String.h"

class Object;

struct BuiltinResourceEntry
{
    const char* name;
    const ClassDescriptor* type;
    int64_t localIdentifier;
    int32_t instanceID;
};

class BuiltinResourceManager
{
public:
    static const char* const kResourceFilePath;

    // Appends an entry for the object at the local identifier of the resource file (no re-sort).
    int32_t AddResource(int64_t localIdentifier, const char* name, const ClassDescriptor* type);
    // Orders the entries for lookup (after AddResource).
    void SortResources();
    // Fills the registry with the player's resources and serves every name from then on.
    void RegisterPlayerResources();
    // The object, loaded if need be; null with an error when it is missing or of another class.
    // Before the registry is filled only "Soft.psd" and "Default-Material.mat" are served.
    Object* GetResource(const ClassDescriptor* type, const char* name);
    template<class T>
    T* GetResource(const char* name)
    {
        return static_cast<T*>(GetResource(TypeOf<T>(), name));
    }
    // Exact (name, class) lookup; loads nothing. 0 when there is no entry.
    int32_t FindResourceInstanceID(const ClassDescriptor* type, const char* name) const;
    // Destroys the entry's object if it is in memory, without telling the persistent manager.
    void DestroyResource(const ClassDescriptor* type, const char* name);
    // Destroys every loaded resource object and empties the registry.
    void DestroyLoadedResources();

    const std::vector<BuiltinResourceEntry>& GetEntries() const { return m_Resources; }
    const core::string& GetResourceFilePath() const { return m_ResourceFilePath; }
    bool GetAllowAll() const { return m_AllowAll; }

    // A player resource of the table that RegisterPlayerResources adds, in registration order.
    struct PlayerResource
    {
        int64_t localIdentifier;
        const char* name;
        int32_t persistentTypeID;
    };
    static const PlayerResource* GetPlayerResources(size_t& count);

private:
    const BuiltinResourceEntry* Find(const ClassDescriptor* type, const char* name) const;

    std::vector<BuiltinResourceEntry> m_Resources;
    core::string m_ResourceFilePath;
    bool m_AllowAll = false;
};

// Null before the start-up registration and after shutdown.
BuiltinResourceManager* GetBuiltinResourceManager();
void CreateBuiltinResourceManager();
void DestroyBuiltinResourceManager();

namespace PlayerPaths
{
    // "Data" inside the application folder, computed on first call and cached.
    core::string GetDataFolder();
    // Frees the cache; the next call computes the path again.
    void Cleanup();
}
