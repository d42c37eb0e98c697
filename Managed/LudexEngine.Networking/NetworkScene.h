// The spawned networked objects of one side by object id, and the process-wide registry of what a
// client makes for an asset id: a prefab, or the game's spawn and unspawn handlers.
#pragma once

#include <string>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"
#include "Managed/LudexEngine.Networking/NetworkIdentity.h"

namespace LudexEngine::Networking
{
    // Makes (or takes from a pool) the object for an asset id at a position; none when it cannot.
    struct SpawnHandler : System::MulticastDelegate
    {
        GameObject* Invoke(Vector3 position, NetworkAssetId assetId)
        {
            return ostrel::InvokeDelegate<GameObject*>(this, position, assetId);
        }
        OSTREL_DELEGATE_ASYNC
    };

    // Disposes of an object a spawn handler made.
    struct UnspawnHandler : System::MulticastDelegate
    {
        void Invoke(GameObject* spawned) { ostrel::InvokeDelegate<void>(this, spawned); }
        OSTREL_DELEGATE_ASYNC
    };

    // An entry may hold no identity; it then counts as absent for every lookup.
    struct SpawnedObjectEntry
    {
        NetworkObjectId Id;
        ostrel::Ref<NetworkIdentity> Identity;
    };

    struct PrefabEntry
    {
        NetworkAssetId AssetId;
        ostrel::Ref<GameObject> Prefab;
    };

    struct SpawnHandlerEntry
    {
        NetworkAssetId AssetId;
        ostrel::Ref<SpawnHandler> Handler;
    };

    struct UnspawnHandlerEntry
    {
        NetworkAssetId AssetId;
        ostrel::Ref<UnspawnHandler> Handler;
    };

    typedef System::Collections::Generic::List<SpawnedObjectEntry> SpawnedObjectTable;
    typedef System::Collections::Generic::List<PrefabEntry> PrefabTable;
    typedef System::Collections::Generic::List<SpawnHandlerEntry> SpawnHandlerTable;
    typedef System::Collections::Generic::List<UnspawnHandlerEntry> UnspawnHandlerTable;

    // Tables keep the order of insertion; an overwrite keeps the entry's place.
    struct NetworkScene : System::Object
    {
        ostrel::Ref<SpawnedObjectTable> m_ObjectsById;
        // Open addressing over the object ids: each slot holds an entry's position + 1, 0 when free.
        ostrel::Ref<ostrel::Array<int32_t>> m_IdIndex;

        static inline ostrel::Ref<PrefabTable> s_PrefabsByAssetId;
        static inline ostrel::Ref<SpawnHandlerTable> s_SpawnHandlersByAssetId;
        static inline ostrel::Ref<UnspawnHandlerTable> s_UnspawnHandlersByAssetId;

        void _ctor() { m_ObjectsById = ostrel::New<SpawnedObjectTable>(); }

        // For reading: the table changes only through the operations below.
        SpawnedObjectTable* get_objectsById() { return m_ObjectsById; }
        void SetObject(NetworkObjectId id, GameObject* gameObject, bool asClient, bool asServer);
        GameObject* FindGameObject(NetworkObjectId id);
        bool TryGetIdentity(NetworkObjectId id, NetworkIdentity*& identity);
        bool RemoveObject(NetworkObjectId id);
        bool RemoveAndDestroyObject(NetworkObjectId id);
        void ClearObjects();
        // Prefab instances are destroyed, handler-made objects go to their unspawn handler, scene
        // objects are deactivated and marked for reset; then the table is emptied.
        void DestroyAllObjects();
        void LogObjects();
        void Shutdown();

        // Created empty on first use.
        static PrefabTable* get_prefabsByAssetId();
        static SpawnHandlerTable* get_spawnHandlersByAssetId();
        static UnspawnHandlerTable* get_unspawnHandlersByAssetId();
        static void AddPrefab(GameObject* prefab);
        static void AddPrefabWithAssetId(GameObject* prefab, NetworkAssetId assetId);
        static void AddPrefabWithHandlers(GameObject* prefab, SpawnHandler* spawnHandler,
            UnspawnHandler* unspawnHandler);
        static void RemovePrefabHandlers(GameObject* prefab);
        static void AddSpawnHandlers(NetworkAssetId assetId, SpawnHandler* spawnHandler,
            UnspawnHandler* unspawnHandler);
        static void RemoveSpawnHandlers(NetworkAssetId assetId);
        static bool TryGetPrefab(NetworkAssetId assetId, GameObject*& prefab);
        static bool TryGetSpawnHandler(NetworkAssetId assetId, SpawnHandler*& handler);
        static bool TryUnspawn(NetworkAssetId assetId, GameObject* spawned);
        static void ClearSpawnRegistry();
        // A stable description of a handler: the delegate's class and its target's class.
        static std::string DescribeHandler(System::Delegate* handler);

    private:
        int32_t IndexOf(NetworkObjectId id);
        void StoreEntry(int32_t index, SpawnedObjectEntry entry);
        void RemoveEntryAt(int32_t index);
        void RebuildIndex(int32_t capacity);
        // The entry's identity when it is live, else none.
        NetworkIdentity* LiveIdentityAt(int32_t index);
        static NetworkIdentity* IdentityOfPrefab(GameObject* prefab);
        static void StorePrefab(GameObject* prefab, NetworkAssetId assetId);
        static void StoreHandlers(NetworkAssetId assetId, SpawnHandler* spawnHandler, UnspawnHandler* unspawnHandler);
    };
}
