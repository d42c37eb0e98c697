// The component that makes a game object networked: its ids, the side it runs on, who has
// authority over it, its player slot, the server's list of the connections observing it, the
// combined state of its behaviours and the dispatch of the calls it receives; and the package's
// per-frame driver.
#pragma once

#include "Managed/Corlib/CorlibCollections.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.Networking/NetworkIds.h"

namespace LudexEngine::Networking
{
    struct NetworkConnection;
    struct NetworkBehaviour;
    struct NetworkIdentity;
    struct NetworkMessage;
    struct NetworkReader;
    struct NetworkWriter;
    typedef System::Collections::Generic::List<NetworkConnection*> ConnectionList;
    typedef System::Collections::ObjectModel::ReadOnlyCollection<NetworkConnection*> ConnectionSlotView;
    typedef System::Collections::Generic::List<int32_t> ConnectionIdList;
    typedef ostrel::Array<ostrel::Ref<NetworkBehaviour>> BehaviourArray;

    // The position of the first equal item, or -1.
    template<typename T>
    int32_t IndexOfItem(System::Collections::Generic::List<T>* list, T item)
    {
        for (int32_t i = 0; i < list->get_Count(); ++i)
            if (list->get_Item(i) == item)
                return i;
        return -1;
    }
    // Removes the first equal item; whether there was one.
    template<typename T>
    bool RemoveItem(System::Collections::Generic::List<T>* list, T item)
    {
        const int32_t index = IndexOfItem(list, item);
        if (index >= 0)
            list->RemoveAt(index);
        return index >= 0;
    }

    // Told when the server gives or takes a client's authority over an object.
    struct AuthorityChangedCallback : System::MulticastDelegate
    {
        void Invoke(NetworkConnection* connection, NetworkIdentity* identity, bool authority)
        {
            ostrel::InvokeDelegate<void>(this, connection, identity, authority);
        }
        OSTREL_DELEGATE_ASYNC
    };

    struct NetworkIdentity : MonoBehaviour
    {
        NetworkSceneObjectId m_SceneId;
        NetworkAssetId m_AssetId;
        bool m_ServerOnly;
        bool m_LocalPlayerAuthority;
        bool m_IsClient;
        bool m_IsServer;
        bool m_HasAuthority;
        NetworkObjectId m_ObjectId;
        bool m_IsLocalPlayer;
        ostrel::Ref<NetworkConnection> m_ConnectionToServer;
        ostrel::Ref<NetworkConnection> m_ConnectionToClient;
        int16_t m_PlayerControllerId;
        bool m_Reset;
        ostrel::Ref<BehaviourArray> m_Behaviours;
        ostrel::Ref<ConnectionList> m_Observers;
        ostrel::Ref<ConnectionIdList> m_ObserverIds;
        ostrel::Ref<NetworkConnection> m_ClientAuthorityOwner;

        static inline uint32_t s_NextObjectId = 1;
        static inline ostrel::Ref<NetworkWriter> s_UpdateWriter;
        static inline ostrel::Ref<AuthorityChangedCallback> s_AuthorityChanged;

        // A new identity has id 0 and player slot -1.
        void _ctor() { m_ObjectId = NetworkObjectId::get_Zero(), m_PlayerControllerId = -1; }

        NetworkObjectId get_ObjectId() const { return m_ObjectId; }
        NetworkSceneObjectId get_SceneId() const { return m_SceneId; }
        NetworkAssetId get_AssetId() const { return m_AssetId; }
        bool get_ServerOnly() const { return m_ServerOnly; }
        void set_ServerOnly(bool value) { m_ServerOnly = value; }
        bool get_LocalPlayerAuthority() const { return m_LocalPlayerAuthority; }
        void set_LocalPlayerAuthority(bool value) { m_LocalPlayerAuthority = value; }
        bool get_IsClient() const { return m_IsClient; }
        // Only while a server is active.
        bool get_IsServer() const;
        bool get_HasAuthority() const { return m_HasAuthority; }
        bool get_IsLocalPlayer() const { return m_IsLocalPlayer; }
        NetworkConnection* get_ConnectionToServer() { return m_ConnectionToServer; }
        NetworkConnection* get_ConnectionToClient() { return m_ConnectionToClient; }
        int16_t get_PlayerControllerId() const { return m_PlayerControllerId; }
        bool IsFlaggedForReset() const { return m_Reset; }
        NetworkConnection* get_ClientAuthorityOwner() { return m_ClientAuthorityOwner; }
        // A new read-only view of the observers, which sees their later changes; none before the
        // object started on the server.
        ConnectionSlotView* get_Observers();
        // The list itself, for the server's sends; none before the object started on the server.
        ConnectionList* ObserverList() { return m_Observers; }
        static AuthorityChangedCallback* get_AuthorityChanged() { return s_AuthorityChanged; }
        static void set_AuthorityChanged(AuthorityChangedCallback* value) { s_AuthorityChanged = value; }

        // A valid asset id that differs is kept, with a warning.
        void AssignAssetId(NetworkAssetId assetId);
        // Id 0 also clears the server flag.
        void SetObjectId(NetworkObjectId id);
        void SetSceneId(NetworkSceneObjectId id) { m_SceneId = id; }
        // The flags are only ever raised here.
        void MergeRoleFlags(bool asClient, bool asServer);
        void FlagForReset() { m_Reset = true; }
        static NetworkObjectId NextObjectId() { return NetworkObjectId{s_NextObjectId++}; }
        // Later ids are handed out above it.
        static void ReserveObjectId(NetworkObjectId id);
        void AttachConnectionToServer(NetworkConnection* connection);
        void AttachConnectionToClient(NetworkConnection* connection, int16_t playerControllerId);
        // Takes the game object's behaviours once; later calls keep that array.
        void CollectBehaviours();
        BehaviourArray* get_Behaviours() { return m_Behaviours; }
        // Every behaviour for an initial state; else those sending on the channel, in a new array.
        BehaviourArray* BehavioursForChannel(int32_t channelId, bool initialState);

        void SetAuthority(bool authority);
        // A client was told of its authority; refused without local-player authority.
        void ApplyClientAuthority(bool authority);
        void SetAuthorityOwner(NetworkConnection* connection);
        void ClearAuthorityOwner() { m_ClientAuthorityOwner = nullptr; }
        bool GrantClientAuthority(NetworkConnection* connection);
        bool RevokeClientAuthority(NetworkConnection* connection);
        void BecomeLocalPlayer(int16_t playerControllerId);
        void StopBeingLocalPlayer();

        // Each runs the hook on every behaviour; an exception is logged and the next one runs.
        void RunAuthorityGained();
        void RunAuthorityLost();
        void SetLocalVisibility(bool visible);
        // The first behaviour that refuses refuses; one that raises counts as allowing.
        bool AllowsObserver(NetworkConnection* connection);
        void NotifyNetworkDestroy();

        void StartOnServer(bool allowNonZeroId);
        void StartOnClient();

        void AddObserver(NetworkConnection* connection);
        void RemoveObserver(NetworkConnection* connection);
        // Forgets the observer without telling its connection; whether it was one.
        bool DropObserver(NetworkConnection* connection);
        void ClearObservers();
        void RebuildObservers(bool initialize);

        void SerializeAllState(NetworkWriter* writer);
        void ApplyState(NetworkReader* reader, bool initialState, NetworkMessage* message);
        // One update message per channel with due behaviours, to the ready observers.
        void SendDirtyState();

        bool FindInvokeComponent(int32_t hash, System::Type* declaringType, NetworkBehaviour*& behaviour);
        void DispatchCommand(int32_t hash, NetworkReader* reader);
        void DispatchRpc(int32_t hash, NetworkReader* reader);
        void DispatchSyncEvent(int32_t hash, NetworkReader* reader);
        void DispatchSyncList(int32_t hash, NetworkReader* reader);

        // Only after FlagForReset: back to the state of a new identity, settings kept.
        void ResetState();
        // The engine destroys the component: a live server object goes from the network.
        void OnDestroy();

        // The hidden object whose update runs the package's per-frame work.
        static GameObject* CreateUpdateDriver();
        // The server's tick, then every client's update.
        static void RunNetworkUpdate();

    private:
        void AddEveryReadyConnection();
        void SendAuthorityMessage(NetworkConnection* connection, bool authority);
        bool HasObserverId(int32_t connectionId);
        void RemoveObserverId(int32_t connectionId);
        void Dispatch(int32_t kind, const char* label, int32_t hash, NetworkReader* reader);
        // Runs one hook on every behaviour; each exception is logged under the hook's name.
        template<typename Hook>
        void RunGuarded(const char* hookName, Hook&& hook);
    };

    // The behaviour of the driver's object: no state; its update runs the package's frame.
    struct NetworkUpdateDriver : MonoBehaviour
    {
        void _ctor() {}
        void Update();
    };
}
