/*
 * Keeps spawned objects in a list ordered by insertion, with a hash index from object id to list
 * position, and keeps prefabs and handlers in static lists searched by asset id. Lookups by object
 * id run through IndexOf and then LiveIdentityAt, so an entry whose identity is gone reads as
 * absent although it stays in the list. The list and its index have to change together, which is
 * the work of StoreEntry, RemoveEntryAt and ClearObjects. The asset lists belong to the process
 * and not to one scene: registering or clearing through any scene is seen by all of them.
 */
#include "Managed/LudexEngine.Networking/NetworkScene.h"

#include <string>

#include "Managed/LudexEngine.Networking/LogFilter.h"

namespace LudexEngine::Networking
{
    namespace
    {
        // Liveness is the engine's own conversion to bool, not a pointer test; a reference can be
        // non-null and still not be live.
        bool Live(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }

        // For log text: get_name is called on a live object only, so null and dead objects can be
        // passed in.
        std::string NameOf(LudexEngine::Object* object)
        {
            return Live(object) ? NetTextOf(object->get_name()) : std::string("null");
        }

        std::string TextOf(NetworkAssetId assetId)
        {
            return NetTextOf(assetId.ToString());
        }

        std::string HandlerName(System::Delegate* handler)
        {
            return NetworkScene::DescribeHandler(handler);
        }

        // A linear scan that works for any list whose entries have an AssetId. Store keeps each id
        // to one entry, so the first match is the only one.
        template<typename Table>
        int32_t IndexOfAsset(Table* table, NetworkAssetId assetId)
        {
            for (int32_t i = 0; i < table->get_Count(); ++i)
                if (NetworkAssetId::op_Equality(table->get_Item(i).AssetId, assetId))
                    return i;
            return -1;
        }

        // Registering an asset id again replaces what was there: the last registration wins.
        template<typename Table, typename Entry>
        void Store(Table* table, Entry entry)
        {
            const int32_t index = IndexOfAsset(table, entry.AssetId);
            if (index < 0)
                table->Add(entry);
            else
                table->set_Item(index, entry);
        }

        // Removing an id that was never registered does nothing.
        template<typename Table>
        void RemoveAsset(Table* table, NetworkAssetId assetId)
        {
            const int32_t index = IndexOfAsset(table, assetId);
            if (index >= 0)
                table->RemoveAt(index);
        }
    }

    // Callers go through this getter and not the field, which is null until the first call.
    // ClearSpawnRegistry empties the list but keeps the object.
    PrefabTable* NetworkScene::get_prefabsByAssetId()
    {
        if (s_PrefabsByAssetId.Get() == nullptr)
            s_PrefabsByAssetId = ostrel::New<PrefabTable>();
        return s_PrefabsByAssetId;
    }

    SpawnHandlerTable* NetworkScene::get_spawnHandlersByAssetId()
    {
        if (s_SpawnHandlersByAssetId.Get() == nullptr)
            s_SpawnHandlersByAssetId = ostrel::New<SpawnHandlerTable>();
        return s_SpawnHandlersByAssetId;
    }

    UnspawnHandlerTable* NetworkScene::get_unspawnHandlersByAssetId()
    {
        if (s_UnspawnHandlersByAssetId.Get() == nullptr)
            s_UnspawnHandlersByAssetId = ostrel::New<UnspawnHandlerTable>();
        return s_UnspawnHandlersByAssetId;
    }

    namespace
    {
        // Has to be a power of two, as SlotOf uses slots - 1 as a bit mask; the index grows by
        // doubling, which keeps it one.
        const int32_t kMinIndexSlots = 16;

        // The multiplier is odd, so ids that differ in their low bits get different slots: any 16
        // consecutive ids fill all 16 slots of the smallest index. With 16 slots the ids 1 and 17
        // both give slot 1.
        uint32_t SlotOf(uint32_t id, int32_t slots)
        {
            return (id * 2654435761u) & uint32_t(slots - 1);
        }
    }

    // Probes from the id's home slot onwards, wrapping at the end, until it meets the id or a free
    // slot. The loop has no other exit, so there must always be a free slot; StoreEntry ensures
    // that by keeping the index at most half full. No index at all means an empty table.
    int32_t NetworkScene::IndexOf(NetworkObjectId id)
    {
        if (m_IdIndex.Get() == nullptr)
            return -1;
        const int32_t slots = int32_t(m_IdIndex->Length());
        for (uint32_t slot = SlotOf(id.m_Value, slots);; slot = (slot + 1) & uint32_t(slots - 1))
        {
            const int32_t held = (*m_IdIndex)[slot];
            if (held == 0)
                return -1;
            if (m_ObjectsById->get_Item(held - 1).Id.m_Value == id.m_Value)
                return held - 1;
        }
    }

    // Enters every list position into a new index, which has to start out all zero. The slot count
    // must be a power of two greater than the number of entries, or the probing would never end.
    // With 16 slots and the ids 1 and 17 in that order, 1 takes slot 1 and 17 moves on to slot 2.
    void NetworkScene::RebuildIndex(int32_t slots)
    {
        m_IdIndex = ostrel::Array<int32_t>::New(slots);
        for (int32_t i = 0; i < m_ObjectsById->get_Count(); ++i)
        {
            uint32_t slot = SlotOf(m_ObjectsById->get_Item(i).Id.m_Value, slots);
            while ((*m_IdIndex)[slot] != 0)
                slot = (slot + 1) & uint32_t(slots - 1);
            (*m_IdIndex)[slot] = i + 1;
        }
    }

    // An index below 0 adds the entry; the id index stays at most half full.
    void NetworkScene::StoreEntry(int32_t index, SpawnedObjectEntry entry)
    {
        // An overwrite keeps both id and position, so the index needs no change. The caller passes
        // the result of IndexOf for the same id, which is what keeps ids unique.
        if (index >= 0)
        {
            m_ObjectsById->set_Item(index, entry);
            return;
        }
        m_ObjectsById->Add(entry);
        const int32_t slots = m_IdIndex.Get() == nullptr ? 0 : int32_t(m_IdIndex->Length());
        // The count already includes the new entry. Eight entries fit in 16 slots; the ninth makes
        // 18 > 16 and the index doubles to 32. The rebuild enters the new entry too, hence the
        // return.
        if (m_ObjectsById->get_Count() * 2 > slots)
        {
            RebuildIndex(slots == 0 ? kMinIndexSlots : slots * 2);
            return;
        }
        // The new entry is last in the list, so the count after Add is exactly its position + 1,
        // the value a slot holds.
        uint32_t slot = SlotOf(entry.Id.m_Value, slots);
        while ((*m_IdIndex)[slot] != 0)
            slot = (slot + 1) & uint32_t(slots - 1);
        (*m_IdIndex)[slot] = m_ObjectsById->get_Count();
    }

    // Later entries move down one place, so the index is built again.
    void NetworkScene::RemoveEntryAt(int32_t index)
    {
        // The list must shrink first, since the rebuild reads positions from it. Merely freeing
        // the slot would not do either: a gap in a run of taken slots would end the search for ids
        // stored beyond it. Each removal therefore costs a pass over the whole table.
        m_ObjectsById->RemoveAt(index);
        RebuildIndex(int32_t(m_IdIndex->Length()));
    }

    // Forgets the entries without touching their game objects. List and index go together, as
    // stale slots would point past the end of the list; the next StoreEntry starts again with the
    // smallest index.
    void NetworkScene::ClearObjects()
    {
        m_ObjectsById->Clear();
        m_IdIndex = nullptr;
    }

    // Takes -1 as well, so the result of IndexOf can be passed straight in.
    NetworkIdentity* NetworkScene::LiveIdentityAt(int32_t index)
    {
        if (index < 0)
            return nullptr;
        NetworkIdentity* identity = m_ObjectsById->get_Item(index).Identity.Get();
        return Live(identity) ? identity : nullptr;
    }

    std::string NetworkScene::DescribeHandler(System::Delegate* handler)
    {
        return NetTextOf(LogFilter::CallableMethodName(handler));
    }

    // May be called more than once for an id. While the entry has a live identity it is kept and
    // only the role flags are merged into it, so a client call and a server call for the same
    // object add up.
    void NetworkScene::SetObject(NetworkObjectId id, GameObject* gameObject, bool asClient, bool asServer)
    {
        if (LogFilter::get_DeveloperOn())
            NetLogLine("SetLocalObject %u %s", id.m_Value, NameOf(gameObject).c_str());
        const int32_t index = IndexOf(id);
        // Without a live game object the id is still recorded, with no identity, and an identity
        // held before is dropped. Lookups then fail for this id, but RemoveObject still finds the
        // entry.
        if (!Live(gameObject))
        {
            StoreEntry(index, SpawnedObjectEntry{id, nullptr});
            return;
        }
        NetworkIdentity* identity = LiveIdentityAt(index);
        // A new id, or one whose identity has died; in the second case the index is 0 or more and
        // the entry is refilled in its place.
        if (identity == nullptr)
        {
            identity = gameObject->GetComponent<NetworkIdentity>();
            StoreEntry(index, SpawnedObjectEntry{id, identity});
        }
        // A game object without an identity is a caller error; nothing is merged then.
        if (Live(identity))
            identity->MergeRoleFlags(asClient, asServer);
    }

    GameObject* NetworkScene::FindGameObject(NetworkObjectId id)
    {
        NetworkIdentity* identity = LiveIdentityAt(IndexOf(id));
        return identity != nullptr ? identity->get_gameObject().Get() : nullptr;
    }

    // On failure the identity is set to null, so the caller's variable never keeps an old value.
    bool NetworkScene::TryGetIdentity(NetworkObjectId id, NetworkIdentity*& identity)
    {
        identity = LiveIdentityAt(IndexOf(id));
        return identity != nullptr;
    }

    // True means that an entry was there, even one without a live identity. The game object itself
    // is left alone.
    bool NetworkScene::RemoveObject(NetworkObjectId id)
    {
        const int32_t index = IndexOf(id);
        if (index < 0)
            return false;
        RemoveEntryAt(index);
        return true;
    }

    bool NetworkScene::RemoveAndDestroyObject(NetworkObjectId id)
    {
        const int32_t index = IndexOf(id);
        if (index < 0)
            return false;
        // The identity has to be fetched before the entry goes, because the removal shifts later
        // entries into this position. An entry without a live identity is still removed. No
        // unspawn handler is asked here, unlike in DestroyAllObjects.
        NetworkIdentity* identity = LiveIdentityAt(index);
        if (identity != nullptr)
            LudexEngine::Object::Destroy(identity->get_gameObject().Get());
        RemoveEntryAt(index);
        return true;
    }

    void NetworkScene::DestroyAllObjects()
    {
        // Entries stay in the list during the loop, so positions hold; the table is emptied once
        // at the end.
        for (int32_t i = 0; i < m_ObjectsById->get_Count(); ++i)
        {
            NetworkIdentity* identity = LiveIdentityAt(i);
            if (identity == nullptr)
                continue;
            GameObject* gameObject = identity->get_gameObject().Get();
            // The handler is tried first, so an object whose asset id has one goes to it even when
            // it has a scene id. Once the handler has run, the object must not be touched again
            // here.
            if (!Live(gameObject) || TryUnspawn(identity->get_AssetId(), gameObject))
                continue;
            // An empty scene id marks an object that did not come with the scene and can be
            // destroyed. Scene objects are kept, as there is no prefab here to make them from
            // again.
            if (identity->get_SceneId().get_IsEmpty())
            {
                LudexEngine::Object::Destroy(gameObject);
                continue;
            }
            identity->FlagForReset();
            gameObject->SetActive(false);
        }
        ClearObjects();
    }

    // Writes one line per entry whatever the log level, including entries without a live identity.
    void NetworkScene::LogObjects()
    {
        for (int32_t i = 0; i < m_ObjectsById->get_Count(); ++i)
        {
            const uint32_t id = m_ObjectsById->get_Item(i).Id.m_Value;
            NetworkIdentity* identity = LiveIdentityAt(i);
            if (identity == nullptr)
            {
                NetLogLine("ID:%u No NetworkIdentity", id);
                continue;
            }
            NetLogLine("ID:%u OBJ:%s AS:%s", id, NameOf(identity->get_gameObject().Get()).c_str(),
                TextOf(identity->get_AssetId()).c_str());
        }
    }

    // Also empties the process-wide registry, so prefabs and handlers have to be registered again
    // afterwards. Spawned objects are only forgotten; DestroyAllObjects has to run earlier if they
    // are to go as well.
    void NetworkScene::Shutdown()
    {
        ClearObjects();
        ClearSpawnRegistry();
    }

    // The common gate of the prefab methods: null means the error has been logged where the level
    // allows, and the caller just returns.
    NetworkIdentity* NetworkScene::IdentityOfPrefab(GameObject* prefab)
    {
        NetworkIdentity* identity = prefab->GetComponent<NetworkIdentity>();
        if (!Live(identity))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Could not register '%s' since it contains no NetworkIdentity component",
                    NameOf(prefab).c_str());
            return nullptr;
        }
        return identity;
    }

    void NetworkScene::StorePrefab(GameObject* prefab, NetworkAssetId assetId)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("Registering prefab '%s' as asset:%s", NameOf(prefab).c_str(), TextOf(assetId).c_str());
        Store(get_prefabsByAssetId(), PrefabEntry{assetId, prefab});
    }

    void NetworkScene::AddPrefab(GameObject* prefab)
    {
        NetworkIdentity* identity = IdentityOfPrefab(prefab);
        if (identity == nullptr)
            return;
        // The prefab is registered before its children are searched, so the warning below does not
        // prevent the registration.
        StorePrefab(prefab, identity->get_AssetId());
        auto* all = prefab->GetComponentsInChildren<NetworkIdentity>(false);
        if (all != nullptr && all->Length() > 1 && LogFilter::get_WarningOn())
            NetLogWarning("The prefab '%s' has multiple NetworkIdentity components. There can only be one "
                          "NetworkIdentity on a prefab, and it must be on the root object.",
                NameOf(prefab).c_str());
    }

    void NetworkScene::AddPrefabWithAssetId(GameObject* prefab, NetworkAssetId assetId)
    {
        NetworkIdentity* identity = IdentityOfPrefab(prefab);
        if (identity == nullptr)
            return;
        // The id is assigned first and then read back from the identity, so the table key is what
        // the identity really holds.
        identity->AssignAssetId(assetId);
        StorePrefab(prefab, identity->get_AssetId());
    }

    // Registers the two handlers under the prefab's asset id; the prefab itself is not put in the
    // prefab table. Both handlers are needed, and if either is null nothing is stored.
    void NetworkScene::AddPrefabWithHandlers(GameObject* prefab, SpawnHandler* spawnHandler,
        UnspawnHandler* unspawnHandler)
    {
        NetworkIdentity* identity = IdentityOfPrefab(prefab);
        if (identity == nullptr)
            return;
        const NetworkAssetId assetId = identity->get_AssetId();
        if (spawnHandler == nullptr || unspawnHandler == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("RegisterPrefab custom spawn function null for %s", TextOf(assetId).c_str());
            return;
        }
        // Handlers are found by asset id, so a prefab without a valid one gives no usable key.
        if (!assetId.get_IsValid())
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("RegisterPrefab game object %s has no prefab. Use RegisterSpawnHandler() instead?",
                    NameOf(prefab).c_str());
            return;
        }
        if (LogFilter::get_DebugOn())
            NetLogLine("Registering custom prefab '%s' as asset:%s %s/%s", NameOf(prefab).c_str(),
                TextOf(assetId).c_str(), HandlerName(spawnHandler).c_str(), HandlerName(unspawnHandler).c_str());
        StoreHandlers(assetId, spawnHandler, unspawnHandler);
    }

    // Drops the handlers only; an entry in the prefab table for the same asset id remains.
    void NetworkScene::RemovePrefabHandlers(GameObject* prefab)
    {
        NetworkIdentity* identity = IdentityOfPrefab(prefab);
        if (identity == nullptr)
            return;
        RemoveSpawnHandlers(identity->get_AssetId());
    }

    // Both tables are written together here and cleared together in RemoveSpawnHandlers, so an
    // asset id has either both handlers or neither.
    void NetworkScene::StoreHandlers(NetworkAssetId assetId, SpawnHandler* spawnHandler, UnspawnHandler* unspawnHandler)
    {
        Store(get_spawnHandlersByAssetId(), SpawnHandlerEntry{assetId, spawnHandler});
        Store(get_unspawnHandlersByAssetId(), UnspawnHandlerEntry{assetId, unspawnHandler});
    }

    void NetworkScene::AddSpawnHandlers(NetworkAssetId assetId, SpawnHandler* spawnHandler,
        UnspawnHandler* unspawnHandler)
    {
        if (spawnHandler == nullptr || unspawnHandler == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("RegisterSpawnHandler custom spawn function null for %s", TextOf(assetId).c_str());
            return;
        }
        if (LogFilter::get_DebugOn())
            NetLogLine("RegisterSpawnHandler asset '%s' %s/%s", TextOf(assetId).c_str(),
                HandlerName(spawnHandler).c_str(), HandlerName(unspawnHandler).c_str());
        StoreHandlers(assetId, spawnHandler, unspawnHandler);
    }

    void NetworkScene::RemoveSpawnHandlers(NetworkAssetId assetId)
    {
        RemoveAsset(get_spawnHandlersByAssetId(), assetId);
        RemoveAsset(get_unspawnHandlersByAssetId(), assetId);
    }

    // The prefab is set to null up front, so each early return leaves it so. A prefab that is no
    // longer live counts as not registered, though its entry stays.
    bool NetworkScene::TryGetPrefab(NetworkAssetId assetId, GameObject*& prefab)
    {
        prefab = nullptr;
        if (!assetId.get_IsValid())
            return false;
        const int32_t index = IndexOfAsset(get_prefabsByAssetId(), assetId);
        if (index < 0)
            return false;
        GameObject* found = get_prefabsByAssetId()->get_Item(index).Prefab.Get();
        if (!Live(found))
            return false;
        prefab = found;
        return true;
    }

    bool NetworkScene::TryGetSpawnHandler(NetworkAssetId assetId, SpawnHandler*& handler)
    {
        const int32_t index = IndexOfAsset(get_spawnHandlersByAssetId(), assetId);
        handler = index < 0 ? nullptr : get_spawnHandlersByAssetId()->get_Item(index).Handler.Get();
        // The answer depends on the entry alone. That is enough because both methods that register
        // handlers refuse null ones.
        return index >= 0;
    }

    // True means the handler was invoked and has taken charge of the object, so the caller must
    // not destroy it. False leaves the object to the caller.
    bool NetworkScene::TryUnspawn(NetworkAssetId assetId, GameObject* spawned)
    {
        const int32_t index = IndexOfAsset(get_unspawnHandlersByAssetId(), assetId);
        if (index < 0)
            return false;
        UnspawnHandler* handler = get_unspawnHandlersByAssetId()->get_Item(index).Handler.Get();
        if (handler == nullptr)
            return false;
        handler->Invoke(spawned);
        return true;
    }

    // Goes through the getters, so it also works before anything was registered. Spawned objects
    // are not affected, but DestroyAllObjects finds no unspawn handlers after this, so it belongs
    // before this call.
    void NetworkScene::ClearSpawnRegistry()
    {
        get_prefabsByAssetId()->Clear();
        get_spawnHandlersByAssetId()->Clear();
        get_unspawnHandlersByAssetId()->Clear();
    }
}

OSTREL_CLASS(LudexEngine::Networking::SpawnHandler, System::MulticastDelegate, Sealed)
{}
OSTREL_CLASS(LudexEngine::Networking::UnspawnHandler, System::MulticastDelegate, Sealed)
{}

OSTREL_STRUCT(LudexEngine::Networking::SpawnedObjectEntry)
{
    OSTREL_FIELDS(Id, Identity)
}
OSTREL_STRUCT(LudexEngine::Networking::PrefabEntry)
{
    OSTREL_FIELDS(AssetId, Prefab)
}
OSTREL_STRUCT(LudexEngine::Networking::SpawnHandlerEntry)
{
    OSTREL_FIELDS(AssetId, Handler)
}
OSTREL_STRUCT(LudexEngine::Networking::UnspawnHandlerEntry)
{
    OSTREL_FIELDS(AssetId, Handler)
}

// Names the fields and methods one by one, so a rename has to be repeated here. The private
// helpers, such as IndexOf and StoreEntry, are not listed.
OSTREL_CLASS(LudexEngine::Networking::NetworkScene, System::Object)
{
    OSTREL_FIELD(m_ObjectsById, Private)
    OSTREL_FIELD(m_IdIndex, Private)
    OSTREL_FIELD(s_PrefabsByAssetId, Private)
    OSTREL_FIELD(s_SpawnHandlersByAssetId, Private)
    OSTREL_FIELD(s_UnspawnHandlersByAssetId, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_objectsById, SetObject, FindGameObject, TryGetIdentity, RemoveObject, RemoveAndDestroyObject,
        ClearObjects, DestroyAllObjects, LogObjects, Shutdown, get_prefabsByAssetId, get_spawnHandlersByAssetId,
        get_unspawnHandlersByAssetId, AddPrefab, AddPrefabWithAssetId, AddPrefabWithHandlers, RemovePrefabHandlers,
        AddSpawnHandlers, RemoveSpawnHandlers, TryGetPrefab, TryGetSpawnHandler, TryUnspawn, ClearSpawnRegistry)
}
