/*
 * Gives a networked object its id, its authority and its observers, and passes state and remote
 * calls between the network and the object's behaviours. StartOnServer takes an id, creates the
 * observer lists and runs the server hooks; StartOnClient runs the client hooks, and in a host
 * both run on the same object. Observers are tracked in the connection list, a matching id list
 * and each connection's visible set, which have to change together. SendDirtyState writes
 * behaviours channel by channel and ApplyState reads them in the same component order, so both
 * ends need the same components. Incoming calls go through Dispatch, and NetworkUpdateDriver runs
 * the per-frame work.
 */
#include "Managed/LudexEngine.Networking/NetworkIdentity.h"

#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkBehaviour.h"
#include "Managed/LudexEngine.Networking/NetworkClient.h"
#include "Managed/LudexEngine.Networking/NetworkConnection.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"

namespace LudexEngine::Networking
{
    namespace
    {
        // Hidden in the hierarchy, not saved, not editable, not unloaded.
        constexpr int32_t kDriverHideFlags = 0x3D;

        std::string IdentityName(NetworkIdentity* identity)
        {
            ostrel::Ref<GameObject> owner = identity->get_gameObject();
            // Log lines are built for objects that may have lost their game object, so that case
            // yields a printable word and the name is not read.
            if (!LudexEngine::Object::op_Implicit(owner.Get()))
                return "null";
            return NetTextOf(owner->get_name());
        }

        // Walks up the parent chain from klass and counts the class itself as a match. With C
        // derived from B and B from A, asking C about A compares C, B, then A and returns true;
        // asking A about C runs off the end and returns false.
        bool TypeDerivesFrom(ostrel::Class* klass, System::Type* type)
        {
            ostrel::Class* base = type->GetClass();
            for (ostrel::Class* at = klass; at != nullptr; at = at->parent)
                if (at == base)
                    return true;
            return false;
        }

        // Always written: a script's callback raised.
        void LogCallbackException(const char* hookName, const ostrel::ManagedException& thrown)
        {
            auto* exception = ostrel::As<System::Exception>(thrown.Get());
            // A thrown object that is not a System::Exception has no message to log, so it is
            // raised again. The bare throw needs an exception in flight: call this from inside a
            // catch block only, since elsewhere it would end the program.
            if (exception == nullptr)
                throw;
            NetLogError("Exception in %s:%s\n%s", hookName, NetTextOf(exception->get_Message()).c_str(),
                NetTextOf(exception->get_StackTrace()).c_str());
        }
    }

    // The flag alone is not enough: it can still be set after the server has stopped, and this
    // getter then answers false. StartOnServer tests the raw flag instead.
    bool NetworkIdentity::get_IsServer() const
    {
        return m_IsServer && NetworkServer::get_IsActive();
    }

    void NetworkIdentity::AssignAssetId(NetworkAssetId assetId)
    {
        // The first valid asset id wins. Assigning an equal one again passes, a different one is
        // refused with a warning and the old id stays.
        if (m_AssetId.get_IsValid() && !NetworkAssetId::op_Equality(m_AssetId, assetId))
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("SetDynamicAssetId object already has an assetId <%s>",
                    NetTextOf(m_AssetId.ToString()).c_str());
            return;
        }
        m_AssetId = assetId;
    }

    void NetworkIdentity::SetObjectId(NetworkObjectId id)
    {
        m_ObjectId = id;
        // Id zero stands for an object that is not spawned, so it cannot keep the server role.
        // StartOnServer also reads zero as the sign that it must take a new id.
        if (id.m_Value == 0)
            m_IsServer = false;
    }

    // Flags are only ever switched on here: passing false leaves a role as it was. Clearing them
    // is left to ResetState and the other methods that end a role.
    void NetworkIdentity::MergeRoleFlags(bool asClient, bool asServer)
    {
        m_IsClient = m_IsClient || asClient;
        m_IsServer = m_IsServer || asServer;
    }

    void NetworkIdentity::SendAuthorityMessage(NetworkConnection* connection, bool authority)
    {
        ostrel::Ref<ClientAuthorityMessage> message = ostrel::New<ClientAuthorityMessage>();
        message->ObjectId = m_ObjectId;
        message->Authority = authority;
        ostrel::Ref<NetworkConnection>(connection)->Send(int16_t(NetworkMessageType::LocalClientAuthority), message);
    }

    // Keeps the counter above an id that came from elsewhere, so it is not handed out again. With
    // the counter at 5, reserving 9 moves it to 10, while reserving 3 changes nothing.
    void NetworkIdentity::ReserveObjectId(NetworkObjectId id)
    {
        if (id.m_Value >= s_NextObjectId)
            s_NextObjectId = id.m_Value + 1;
    }

    void NetworkIdentity::AttachConnectionToServer(NetworkConnection* connection)
    {
        m_ConnectionToServer = connection;
    }

    // A connection stored here also marks the object as a player object: RevokeClientAuthority
    // refuses as long as it is set.
    void NetworkIdentity::AttachConnectionToClient(NetworkConnection* connection, int16_t playerControllerId)
    {
        m_PlayerControllerId = playerControllerId;
        m_ConnectionToClient = connection;
    }

    // Null until StartOnServer has created the list. Each call makes a new view over the live
    // list, not a copy, so later additions and removals show through it.
    ConnectionSlotView* NetworkIdentity::get_Observers()
    {
        if (m_Observers.Get() == nullptr)
            return nullptr;
        return ostrel::New<ConnectionSlotView>(m_Observers.Get());
    }

    // The component array is fetched once and kept until ResetState drops it, so a behaviour added
    // in between takes no part in hooks or state. Its order is the order in which state is written
    // and read. A null result becomes an empty array, which lets the loops elsewhere go without a
    // null test.
    void NetworkIdentity::CollectBehaviours()
    {
        if (m_Behaviours.Get() != nullptr)
            return;
        ostrel::Ref<GameObject> owner = get_gameObject();
        m_Behaviours = owner->GetComponents<NetworkBehaviour>();
        if (m_Behaviours.Get() == nullptr)
            m_Behaviours = BehaviourArray::New(0);
    }

    BehaviourArray* NetworkIdentity::BehavioursForChannel(int32_t channelId, bool initialState)
    {
        if (initialState)
        {
            // Initial state covers every behaviour whatever its channel. This returns the cached
            // array itself, so callers must not change its elements.
            CollectBehaviours();
            return m_Behaviours;
        }
        CollectBehaviours();
        // Counts first because the array has a fixed length, then fills it in component order.
        // With send channels 0, 2, 0 and channelId 0, count is 2 and the result holds the first
        // and third behaviours.
        int32_t count = 0;
        for (int64_t i = 0; i < m_Behaviours->Length(); ++i)
            count += (*m_Behaviours)[i]->GetSendChannel() == channelId ? 1 : 0;
        BehaviourArray* result = BehaviourArray::New(count);
        int64_t at = 0;
        for (int64_t i = 0; i < m_Behaviours->Length(); ++i)
            if ((*m_Behaviours)[i]->GetSendChannel() == channelId)
                (*result)[at++] = (*m_Behaviours)[i];
        return result;
    }

    // Runs one hook on each behaviour in component order. The try sits inside the loop, so a
    // script that throws is logged and the behaviours after it still get their call.
    template<typename Hook>
    void NetworkIdentity::RunGuarded(const char* hookName, Hook&& hook)
    {
        CollectBehaviours();
        // The local reference keeps the array alive for the whole loop, even if a hook leads to
        // ResetState, which sets m_Behaviours to null.
        ostrel::Ref<BehaviourArray> behaviours = m_Behaviours;
        for (int64_t i = 0; i < behaviours->Length(); ++i)
        {
            try
            {
                hook((*behaviours)[i].Get());
            }
            catch (const ostrel::ManagedException& thrown)
            {
                LogCallbackException(hookName, thrown);
            }
        }
    }

    void NetworkIdentity::RunAuthorityGained()
    {
        RunGuarded("OnStartAuthority", [](NetworkBehaviour* behaviour) { behaviour->OnAuthorityGained(); });
    }

    void NetworkIdentity::RunAuthorityLost()
    {
        RunGuarded("OnStopAuthority", [](NetworkBehaviour* behaviour) { behaviour->OnAuthorityLost(); });
    }

    void NetworkIdentity::SetLocalVisibility(bool visible)
    {
        RunGuarded("OnSetLocalVisibility", [visible](NetworkBehaviour* behaviour) {
            behaviour->OnLocalVisibility(visible);
        });
    }

    // One refusal is enough to keep the connection out, and the behaviours after it are not asked.
    // A behaviour that throws is logged and counts as no refusal, so an object without behaviours,
    // or with none that refuse, is open to the connection.
    bool NetworkIdentity::AllowsObserver(NetworkConnection* connection)
    {
        CollectBehaviours();
        ostrel::Ref<BehaviourArray> behaviours = m_Behaviours;
        for (int64_t i = 0; i < behaviours->Length(); ++i)
        {
            try
            {
                if (!(*behaviours)[i]->CheckObserver(connection))
                    return false;
            }
            catch (const ostrel::ManagedException& thrown)
            {
                LogCallbackException("OnCheckObserver", thrown);
            }
        }
        return true;
    }

    void NetworkIdentity::NotifyNetworkDestroy()
    {
        // Uses the cached array as it stands and does not collect it here, so an object whose
        // behaviours were never gathered notifies none.
        if (m_Behaviours.Get() != nullptr)
        {
            ostrel::Ref<BehaviourArray> behaviours = m_Behaviours;
            for (int64_t i = 0; i < behaviours->Length(); ++i)
                (*behaviours)[i]->OnObjectDestroyed();
        }
        // Cleared so that a later OnDestroy does not ask the server to destroy the object a second
        // time.
        m_IsServer = false;
    }

    // The hooks run on a change only; setting the same value twice calls them once. The flag is
    // stored first, so a hook already sees the new value.
    void NetworkIdentity::SetAuthority(bool authority)
    {
        if (m_HasAuthority == authority)
            return;
        m_HasAuthority = authority;
        if (authority)
            RunAuthorityGained();
        else
            RunAuthorityLost();
    }

    void NetworkIdentity::ApplyClientAuthority(bool authority)
    {
        // An object that is not set up for player authority keeps its current state, whatever the
        // caller asks for.
        if (!m_LocalPlayerAuthority)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("HandleClientAuthority %s does not have localPlayerAuthority", IdentityName(this).c_str());
            return;
        }
        SetAuthority(authority);
    }

    // Records the owner on both sides: here and in the connection's owned objects. The connection
    // must not be null, as it is used right after being stored. Unlike GrantClientAuthority, this
    // sends no message and runs no hooks.
    void NetworkIdentity::SetAuthorityOwner(NetworkConnection* connection)
    {
        if (m_ClientAuthorityOwner.Get() != nullptr && LogFilter::get_ErrorOn())
            NetLogError("SetClientOwner m_ClientAuthorityOwner already set!");
        m_ClientAuthorityOwner = connection;
        m_ClientAuthorityOwner->AddOwnedObject(this);
    }

    bool NetworkIdentity::GrantClientAuthority(NetworkConnection* connection)
    {
        // The first failing rule picks the text, so the order matters: with an owner already set,
        // a null connection is reported as the owner conflict. Each text doubles as the format
        // string, and the name is only used by those that contain %s. Granting again to the
        // present owner passes, and the message and callback go out once more.
        const char* refusal = nullptr;
        if (!get_IsServer())
            refusal = "AssignClientAuthority can only be called on the server for spawned objects";
        else if (!m_LocalPlayerAuthority)
            refusal = "AssignClientAuthority can only be used for NetworkIdentity components with "
                      "LocalPlayerAuthority set";
        else if (m_ClientAuthorityOwner.Get() != nullptr && m_ClientAuthorityOwner.Get() != connection)
            refusal = "AssignClientAuthority for %s already has an owner. Use RemoveClientAuthority() first";
        else if (connection == nullptr)
            refusal = "AssignClientAuthority for %s owner cannot be null. Use RemoveClientAuthority() instead";
        if (refusal != nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError(refusal, IdentityName(this).c_str());
            return false;
        }
        m_ClientAuthorityOwner = connection;
        m_ClientAuthorityOwner->AddOwnedObject(this);
        // Authority is held by one side at a time, so the server gives up its own before the
        // client is told. The flag is often false already, because StartOnServer leaves it off for
        // objects with LocalPlayerAuthority; it is true after an earlier revoke, for example.
        if (m_HasAuthority)
        {
            m_HasAuthority = false;
            RunAuthorityLost();
        }
        SendAuthorityMessage(connection, true);
        if (s_AuthorityChanged.Get() != nullptr)
            s_AuthorityChanged->Invoke(connection, this, true);
        return true;
    }

    bool NetworkIdentity::RevokeClientAuthority(NetworkConnection* connection)
    {
        // The last two tests together guarantee that connection is not null from here on: an owner
        // exists and it is this very connection. A player object is refused before its owner is
        // even looked at.
        const char* refusal = nullptr;
        if (!get_IsServer())
            refusal = "RemoveClientAuthority can only be called on the server for spawned objects";
        else if (m_ConnectionToClient.Get() != nullptr)
            refusal = "RemoveClientAuthority cannot remove authority for a player object";
        else if (m_ClientAuthorityOwner.Get() == nullptr)
            refusal = "RemoveClientAuthority for %s has no clientAuthority owner.";
        else if (m_ClientAuthorityOwner.Get() != connection)
            refusal = "RemoveClientAuthority for %s has different owner.";
        if (refusal != nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError(refusal, IdentityName(this).c_str());
            return false;
        }
        // The owner must be told before the field is cleared, since the call goes through that
        // field.
        m_ClientAuthorityOwner->RemoveOwnedObject(this);
        m_ClientAuthorityOwner = nullptr;
        // With no client in charge, authority falls back to the server, the reverse of the step in
        // GrantClientAuthority.
        if (!m_HasAuthority)
        {
            m_HasAuthority = true;
            RunAuthorityGained();
        }
        SendAuthorityMessage(connection, false);
        if (s_AuthorityChanged.Get() != nullptr)
            s_AuthorityChanged->Invoke(connection, this, false);
        return true;
    }

    void NetworkIdentity::BecomeLocalPlayer(int16_t playerControllerId)
    {
        m_IsLocalPlayer = true;
        m_PlayerControllerId = playerControllerId;
        // Read before the flag is overwritten, since it decides whether authority is new. An
        // object that had it already gets OnLocalPlayerStart but no second OnAuthorityGained. Each
        // behaviour receives both calls before the next behaviour gets its first.
        const bool hadAuthority = m_HasAuthority;
        if (m_LocalPlayerAuthority)
            m_HasAuthority = true;
        CollectBehaviours();
        ostrel::Ref<BehaviourArray> behaviours = m_Behaviours;
        for (int64_t i = 0; i < behaviours->Length(); ++i)
        {
            (*behaviours)[i]->OnLocalPlayerStart();
            if (m_LocalPlayerAuthority && !hadAuthority)
                (*behaviours)[i]->OnAuthorityGained();
        }
    }

    void NetworkIdentity::StopBeingLocalPlayer()
    {
        m_IsLocalPlayer = false;
        // In a host, server and client share this object and its single authority flag, so the
        // flag is left alone there. Elsewhere it is cleared directly, without running the
        // authority-lost hooks.
        if (!(NetworkServer::get_IsActive() && NetworkServer::get_LocalClientRunning()))
            m_HasAuthority = false;
    }

    // Brings the object up on the server once; a repeated call returns at the raw flag.
    // allowNonZeroId is for objects that already carry an id and should keep it; without it a
    // non-zero id is an error and the object is not recorded.
    void NetworkIdentity::StartOnServer(bool allowNonZeroId)
    {
        if (m_IsServer)
            return;
        m_IsServer = true;
        // An object meant for player authority starts without it on the server, any other starts
        // with it.
        m_HasAuthority = !m_LocalPlayerAuthority;
        // Both lists are made together, and the other methods test only m_Observers before using
        // either. They have to exist before the hooks run, because AddObserver refuses a null
        // list.
        m_Observers = ostrel::New<ConnectionList>();
        m_ObserverIds = ostrel::New<ConnectionIdList>();
        CollectBehaviours();
        if (m_ObjectId.m_Value == 0)
            m_ObjectId = NextObjectId();
        else if (!allowNonZeroId)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Object has non-zero netId %u for %s", m_ObjectId.m_Value, IdentityName(this).c_str());
            return;
        }
        if (LogFilter::get_DeveloperOn())
            NetLogLine("OnStartServer %s GUID:%u", IdentityName(this).c_str(), m_ObjectId.m_Value);
        ostrel::Ref<GameObject> owner = get_gameObject();
        // Recorded before the hooks, so a script's OnServerStart runs with the object already
        // listed under its id.
        NetworkServer::RecordServerObject(m_ObjectId, owner);
        RunGuarded("OnStartServer", [](NetworkBehaviour* behaviour) { behaviour->OnServerStart(); });
        // A host's running in-process client sees the object at once.
        if (NetworkClient::get_Active() && NetworkServer::get_LocalClientRunning())
        {
            ClientScene::SetClientObject(m_ObjectId, owner);
            StartOnClient();
        }
        // Calls the hooks directly: the flag was set above, so SetAuthority(true) would see no
        // change and return without running them. This comes last, after the server start and, in
        // a host, the client start.
        if (m_HasAuthority)
            RunAuthorityGained();
    }

    void NetworkIdentity::StartOnClient()
    {
        m_IsClient = true;
        CollectBehaviours();
        if (LogFilter::get_DeveloperOn())
            NetLogLine("OnStartClient %s GUID:%u localPlayerAuthority:%s", IdentityName(this).c_str(),
                m_ObjectId.m_Value, m_LocalPlayerAuthority ? "True" : "False");
        // Both calls share one guard, so if OnBeforeClientStart throws, OnClientStart is skipped
        // for that behaviour only. The next behaviour still gets both.
        RunGuarded("OnStartClient", [](NetworkBehaviour* behaviour) {
            behaviour->OnBeforeClientStart();
            behaviour->OnClientStart();
        });
    }

    bool NetworkIdentity::HasObserverId(int32_t connectionId)
    {
        for (int32_t i = 0; i < m_ObserverIds->get_Count(); ++i)
            if (m_ObserverIds->get_Item(i) == connectionId)
                return true;
        return false;
    }

    void NetworkIdentity::RemoveObserverId(int32_t connectionId)
    {
        for (int32_t i = 0; i < m_ObserverIds->get_Count(); ++i)
            if (m_ObserverIds->get_Item(i) == connectionId)
            {
                // Returns right after the removal, because RemoveAt shifts the later entries down
                // and the running index would no longer fit.
                m_ObserverIds->RemoveAt(i);
                return;
            }
    }

    void NetworkIdentity::AddObserver(NetworkConnection* connection)
    {
        if (m_Observers.Get() == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("AddObserver for %s observer list is null", IdentityName(this).c_str());
            return;
        }
        // Duplicates are recognised by connection id, not by object: once id 3 is listed, another
        // connection object with id 3 is turned away too. This test is also what lets
        // AddEveryReadyConnection offer connections without checking them first.
        if (HasObserverId(connection->ConnectionId))
        {
            if (LogFilter::get_DebugOn())
                NetLogLine("Duplicate observer %s added for %s", NetTextOf(connection->Address).c_str(),
                    IdentityName(this).c_str());
            return;
        }
        if (LogFilter::get_DeveloperOn())
            NetLogLine("Added observer %s added for %s", NetTextOf(connection->Address).c_str(),
                IdentityName(this).c_str());
        // These three steps belong together. Leaving one out would make the id test, the list that
        // others iterate and the connection's own visible set disagree.
        m_Observers->Add(connection);
        m_ObserverIds->Add(connection->ConnectionId);
        connection->AddToVisibleSet(this);
    }

    void NetworkIdentity::RemoveObserver(NetworkConnection* connection)
    {
        if (m_Observers.Get() == nullptr)
            return;
        RemoveItem<NetworkConnection*>(m_Observers, connection);
        RemoveObserverId(connection->ConnectionId);
        connection->RemoveFromVisibleSet(this, false);
    }

    // Removes the connection from this object's two lists but, unlike RemoveObserver, leaves the
    // connection's visible set untouched, so the caller has to deal with that side. Returns
    // whether it was an observer.
    bool NetworkIdentity::DropObserver(NetworkConnection* connection)
    {
        if (m_Observers.Get() == nullptr)
            return false;
        RemoveItem<NetworkConnection*>(m_Observers, connection);
        // Has to be read before the id is removed; afterwards the answer would be false every
        // time.
        const bool was = HasObserverId(connection->ConnectionId);
        RemoveObserverId(connection->ConnectionId);
        return was;
    }

    void NetworkIdentity::ClearObservers()
    {
        if (m_Observers.Get() == nullptr)
            return;
        ostrel::Ref<ConnectionList> observers = m_Observers;
        // The connections are told while the list is still full, and only then are the lists
        // emptied. They are emptied and not set to null, so AddObserver keeps working afterwards.
        for (int32_t i = 0; i < observers->get_Count(); ++i)
            observers->get_Item(i)->RemoveFromVisibleSet(this, true);
        m_Observers->Clear();
        m_ObserverIds->Clear();
    }

    // Asks the behaviours for a new observer set and applies the difference. With old observers A
    // and B and a new set of B and C, all ready, C gains the object, A loses it, B is left alone
    // and the lists end as B, C. On an initializing call every ready member of the set counts as
    // new.
    void NetworkIdentity::RebuildObservers(bool initialize)
    {
        if (m_Observers.Get() == nullptr)
            return;
        CollectBehaviours();
        ostrel::Ref<ConnectionList> newSet = ostrel::New<ConnectionList>();
        // This is the same list as m_Observers, not a copy, so it must not be cleared until both
        // comparisons below are done.
        ostrel::Ref<ConnectionList> oldSet = m_Observers;
        bool handled = false;
        for (int64_t i = 0; i < m_Behaviours->Length(); ++i)
            handled = (*m_Behaviours)[i]->RebuildObserverSet(newSet, initialize) || handled;
        // When no behaviour manages visibility, everyone ready sees the object. That default is
        // applied on the initializing call only; later rebuilds leave the observers as they are.
        if (!handled)
        {
            if (initialize)
                AddEveryReadyConnection();
            return;
        }
        bool changed = false;
        for (int32_t i = 0; i < newSet->get_Count(); ++i)
        {
            NetworkConnection* connection = newSet->get_Item(i);
            if (connection == nullptr)
                continue;
            if (!connection->IsReady)
            {
                if (LogFilter::get_WarningOn())
                    NetLogWarning("Observer is not ready for %s %s", IdentityName(this).c_str(),
                        NetTextOf(connection->ToString()).c_str());
                continue;
            }
            if (initialize || IndexOfItem<NetworkConnection*>(oldSet, connection) < 0)
            {
                connection->AddToVisibleSet(this);
                if (LogFilter::get_DebugOn())
                    NetLogLine("New Observer for %s %s", IdentityName(this).c_str(),
                        NetTextOf(connection->ToString()).c_str());
                changed = true;
            }
        }
        for (int32_t i = 0; i < oldSet->get_Count(); ++i)
        {
            NetworkConnection* connection = oldSet->get_Item(i);
            if (IndexOfItem<NetworkConnection*>(newSet, connection) >= 0)
                continue;
            connection->RemoveFromVisibleSet(this, false);
            if (LogFilter::get_DebugOn())
                NetLogLine("Removed Observer for %s %s", IdentityName(this).c_str(),
                    NetTextOf(connection->ToString()).c_str());
            changed = true;
        }
        // A local connection shares this very object with the server, so leaving it out of the set
        // does not remove anything from its view. The behaviours are told to hide the object
        // instead.
        if (initialize)
        {
            ConnectionList* locals = NetworkServer::get_LocalConnectionList();
            for (int32_t i = 0; i < locals->get_Count(); ++i)
                if (IndexOfItem<NetworkConnection*>(newSet, locals->get_Item(i)) < 0)
                    SetLocalVisibility(false);
        }
        // Without a change the lists already hold the right connections, and refilling them would
        // be wasted work.
        if (!changed)
            return;
        // Refilled in place, so views taken earlier see the new observers.
        m_Observers->Clear();
        m_ObserverIds->Clear();
        for (int32_t i = 0; i < newSet->get_Count(); ++i)
        {
            NetworkConnection* connection = newSet->get_Item(i);
            if (connection == nullptr || !connection->IsReady)
                continue;
            m_Observers->Add(connection);
            m_ObserverIds->Add(connection->ConnectionId);
        }
    }

    void NetworkIdentity::AddEveryReadyConnection()
    {
        ostrel::Ref<ConnectionSlotView> slots = NetworkServer::get_ConnectionSlots();
        for (int32_t i = 0; i < slots->get_Count(); ++i)
        {
            NetworkConnection* connection = slots->get_Item(i);
            // Slots can be empty, hence the null test. Connections that are not ready are passed
            // over here and stay out until something adds them later.
            if (connection != nullptr && connection->IsReady)
                AddObserver(connection);
        }
        ostrel::Ref<ConnectionList> locals = NetworkServer::get_LocalConnectionList();
        for (int32_t i = 0; i < locals->get_Count(); ++i)
            if (locals->get_Item(i)->IsReady)
                AddObserver(locals->get_Item(i));
    }

    // Writes every behaviour in component order, whatever its channel, and adds no count or index
    // between them. The reader therefore has to hold the same components in the same order, or it
    // would read one script's bytes as another's.
    void NetworkIdentity::SerializeAllState(NetworkWriter* writer)
    {
        CollectBehaviours();
        ostrel::Ref<BehaviourArray> behaviours = m_Behaviours;
        for (int64_t i = 0; i < behaviours->Length(); ++i)
            (*behaviours)[i]->SerializeState(writer, true);
    }

    void NetworkIdentity::ApplyState(NetworkReader* reader, bool initialState, NetworkMessage* message)
    {
        // Picks the behaviours that the sender wrote: all of them for initial state, otherwise
        // those on the channel the message arrived on. Each reads on from where the previous one
        // stopped, so one that reads too much or too little shifts all that follow.
        ostrel::Ref<BehaviourArray> behaviours = BehavioursForChannel(message->ChannelId, initialState);
        for (int64_t i = 0; i < behaviours->Length(); ++i)
            (*behaviours)[i]->DeserializeState(reader, initialState);
    }

    // Sends one update message per channel that has something due. A first pass collects the due
    // channels in a bit mask, so an object with nothing to send leaves before the writer is
    // touched.
    void NetworkIdentity::SendDirtyState()
    {
        CollectBehaviours();
        uint32_t mask = 0;
        for (int64_t i = 0; i < m_Behaviours->Length(); ++i)
        {
            const int32_t channel = (*m_Behaviours)[i]->GetDueChannel();
            // Minus one means nothing is due. The channel is folded into 32 bits, so channels 1
            // and 33 share bit 1; the comparison with GetSendChannel below keeps their behaviours
            // apart.
            if (channel != -1)
                mask |= 1u << (uint32_t(channel) % 32u);
        }
        if (mask == 0)
            return;
        // One writer is created on first use and shared by all identities, which makes this method
        // unfit for concurrent or nested use.
        if (s_UpdateWriter.Get() == nullptr)
            s_UpdateWriter = ostrel::New<NetworkWriter>();
        NetworkWriter* writer = s_UpdateWriter;
        const int32_t channelCount = NetworkServer::get_ChannelCount();
        for (int32_t channel = 0; channel < channelCount; ++channel)
        {
            if ((mask & (1u << (uint32_t(channel) % 32u))) == 0)
                continue;
            writer->BeginMessage(NetworkMessageType::UpdateVars);
            writer->WriteObjectId(m_ObjectId);
            // The channel's behaviours in component order, as BehavioursForChannel gives them, without
            // making the array.
            ostrel::Ref<BehaviourArray> behaviours = m_Behaviours;
            bool wrote = false;
            for (int64_t i = 0; i < behaviours->Length(); ++i)
            {
                NetworkBehaviour* behaviour = (*behaviours)[i];
                if (behaviour->GetSendChannel() != channel)
                    continue;
                const uint32_t start = writer->m_Buffer->m_Pos;
                // Every behaviour on the channel is asked, not only the due ones. Only those that
                // wrote are marked clean, so the rest keep their pending changes for a later call.
                if (behaviour->SerializeState(writer, false))
                {
                    behaviour->ClearDirty();
                    wrote = true;
                }
                // Bytes added by this one behaviour: a start of 40 and a position of 100 give 60.
                // Going over the packet size only earns a warning, and the message is still sent.
                const uint32_t written = writer->m_Buffer->m_Pos - start;
                if (written > NetworkServer::s_HostPacketSize && LogFilter::get_WarningOn())
                    NetLogWarning("Large state update of %u bytes for netId:%u from script:%s", written,
                        m_ObjectId.m_Value, behaviour->klass->name);
            }
            // No behaviour had anything to say, so the message begun above is never ended or sent.
            if (!wrote)
                continue;
            writer->EndMessage();
            ostrel::Ref<GameObject> owner = get_gameObject();
            NetworkServer::SendWriterToReadyObservers(owner, writer, channel);
        }
    }

    bool NetworkIdentity::FindInvokeComponent(int32_t hash, System::Type* declaringType, NetworkBehaviour*& behaviour)
    {
        behaviour = nullptr;
        CollectBehaviours();
        for (int64_t i = 0; i < m_Behaviours->Length(); ++i)
        {
            NetworkBehaviour* candidate = (*m_Behaviours)[i];
            // The first component of the declaring type, or of a type derived from it, takes the
            // call. If an object carries two such scripts, the earlier one in component order
            // receives it.
            if (candidate != nullptr && TypeDerivesFrom(candidate->klass, declaringType))
            {
                behaviour = candidate;
                break;
            }
        }
        if (LudexEngine::Object::op_Implicit(behaviour))
            return true;
        behaviour = nullptr;
        if (LogFilter::get_ErrorOn())
            NetLogError("Found no behaviour for incoming [%s] on %s, the server and client should have the same "
                        "NetworkBehaviour instances [netId=%u].",
                NetTextOf(NetworkBehaviour::InvokerHandlerName(hash)).c_str(), IdentityName(this).c_str(),
                m_ObjectId.m_Value);
        return false;
    }

    // Shared path for the four kinds of incoming call; label serves the log only. The hash is
    // looked up together with the kind, which gives the declaring type and the function, then a
    // component of that type is found and the function is invoked on it. Each failure is logged
    // and the call is dropped with the reader unread.
    void NetworkIdentity::Dispatch(int32_t kind, const char* label, int32_t hash, NetworkReader* reader)
    {
        const std::string name = NetTextOf(NetworkBehaviour::InvokerHandlerName(hash));
        if (!LudexEngine::Object::op_Implicit(get_gameObject().Get()))
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("%s [%s] received for deleted object [netId=%u]", label, name.c_str(),
                    m_ObjectId.m_Value);
            return;
        }
        System::Type* declaringType = nullptr;
        InvokerFunction* function = nullptr;
        if (!NetworkBehaviour::FindInvoker(hash, kind, declaringType, function))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Found no receiver for incoming %s [%s] on %s, the server and client should have the "
                            "same NetworkBehaviour instances [netId=%u].",
                    label, name.c_str(), IdentityName(this).c_str(), m_ObjectId.m_Value);
            return;
        }
        NetworkBehaviour* behaviour = nullptr;
        if (!FindInvokeComponent(hash, declaringType, behaviour))
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("%s [%s] handler not found [netId=%u]", label, name.c_str(), m_ObjectId.m_Value);
            return;
        }
        function->Invoke(behaviour, reader);
    }

    void NetworkIdentity::DispatchCommand(int32_t hash, NetworkReader* reader)
    {
        Dispatch(InvokeKind::Command, "Command", hash, reader);
    }

    void NetworkIdentity::DispatchRpc(int32_t hash, NetworkReader* reader)
    {
        Dispatch(InvokeKind::Rpc, "ClientRpc", hash, reader);
    }

    void NetworkIdentity::DispatchSyncEvent(int32_t hash, NetworkReader* reader)
    {
        Dispatch(InvokeKind::SyncEvent, "SyncEvent", hash, reader);
    }

    void NetworkIdentity::DispatchSyncList(int32_t hash, NetworkReader* reader)
    {
        Dispatch(InvokeKind::SyncList, "SyncList", hash, reader);
    }

    void NetworkIdentity::ResetState()
    {
        // Does nothing unless the object was flagged beforehand, and the flag is used up, so one
        // request causes one reset.
        if (!m_Reset)
            return;
        m_Reset = false;
        m_IsClient = false;
        m_IsServer = false;
        m_HasAuthority = false;
        m_IsLocalPlayer = false;
        // With the id at zero and the server flag off, a later StartOnServer runs in full and
        // takes a new id. The scene id, asset id and the two serialized options are kept, as they
        // describe the object and not its current session.
        m_ObjectId = NetworkObjectId::get_Zero();
        m_ConnectionToServer = nullptr;
        m_ConnectionToClient = nullptr;
        m_PlayerControllerId = -1;
        m_Behaviours = nullptr;
        ClearObservers();
        m_ClientAuthorityOwner = nullptr;
    }

    void NetworkIdentity::OnDestroy()
    {
        // Covers an object destroyed directly while it is still spawned: the server is asked to
        // destroy it on the network too. After NotifyNetworkDestroy the flag is off and nothing
        // more happens.
        if (m_IsServer && NetworkServer::get_IsActive())
        {
            ostrel::Ref<GameObject> owner = get_gameObject();
            NetworkServer::DestroyOnNetwork(owner);
        }
    }

    GameObject* NetworkIdentity::CreateUpdateDriver()
    {
        GameObject* driver = ostrel::New<GameObject>(ostrel::NewString("NetworkUpdateDriver"));
        driver->AddComponent<NetworkUpdateDriver>();
        // The extra flags are combined with those the object already has, so none of its own are
        // lost.
        driver->set_hideFlags(HideFlags(int32_t(driver->get_hideFlags()) | kDriverHideFlags));
        return driver;
    }

    // One frame of network work, in a fixed order: the server first, then the clients, then a
    // pending scene load.
    void NetworkIdentity::RunNetworkUpdate()
    {
        NetworkServer::Tick();
        NetworkClient::UpdateClients();
        NetworkManager::PollSceneLoad();
    }

    void NetworkUpdateDriver::Update()
    {
        // The work is static, so each driver object would repeat it: with two drivers the server
        // would tick twice a frame. One driver is enough for all identities.
        NetworkIdentity::RunNetworkUpdate();
    }
}

// Registers the type's fields and methods with the runtime. The four fields marked SerializeField
// are the ones saved with the object; the others are state of the running session, which is why
// ResetState leaves those four alone. A new session field normally needs a line here and one in
// ResetState.
OSTREL_CLASS(LudexEngine::Networking::NetworkIdentity, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(m_SceneId, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_AssetId, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ServerOnly, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_LocalPlayerAuthority, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_IsClient, Private)
    OSTREL_FIELD(m_IsServer, Private)
    OSTREL_FIELD(m_HasAuthority, Private)
    OSTREL_FIELD(m_ObjectId, Private)
    OSTREL_FIELD(m_IsLocalPlayer, Private)
    OSTREL_FIELD(m_ConnectionToServer, Private)
    OSTREL_FIELD(m_ConnectionToClient, Private)
    OSTREL_FIELD(m_PlayerControllerId, Private)
    OSTREL_FIELD(m_Reset, Private)
    OSTREL_FIELD(m_Behaviours, Private)
    OSTREL_FIELD(m_Observers, Private)
    OSTREL_FIELD(m_ObserverIds, Private)
    OSTREL_FIELD(m_ClientAuthorityOwner, Private)
    OSTREL_FIELD(s_NextObjectId, Private)
    OSTREL_FIELD(s_UpdateWriter, Private)
    OSTREL_FIELD(s_AuthorityChanged, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_ObjectId, get_SceneId, get_AssetId, get_ServerOnly, set_ServerOnly, get_LocalPlayerAuthority,
        set_LocalPlayerAuthority, get_IsClient, get_IsServer, get_HasAuthority, get_IsLocalPlayer,
        get_ConnectionToServer, get_ConnectionToClient, get_PlayerControllerId, AssignAssetId, SetObjectId, SetSceneId,
        MergeRoleFlags, FlagForReset)
    OSTREL_METHODS(get_ClientAuthorityOwner, get_Observers, get_AuthorityChanged, set_AuthorityChanged, NextObjectId,
        ReserveObjectId, AttachConnectionToServer, AttachConnectionToClient, CollectBehaviours, BehavioursForChannel,
        SetAuthority, ApplyClientAuthority, SetAuthorityOwner, ClearAuthorityOwner, GrantClientAuthority,
        RevokeClientAuthority, BecomeLocalPlayer, StopBeingLocalPlayer, SetLocalVisibility, AllowsObserver,
        NotifyNetworkDestroy)
    OSTREL_METHODS(StartOnServer, StartOnClient, AddObserver, RemoveObserver, DropObserver, ClearObservers,
        RebuildObservers, SerializeAllState, ApplyState, SendDirtyState, DispatchCommand, DispatchRpc,
        DispatchSyncEvent, DispatchSyncList, ResetState, OnDestroy, CreateUpdateDriver, RunNetworkUpdate)
}

// Invoked with the connection, the identity and a flag that is true after a grant and false after
// a revoke, in both cases after the authority message was sent.
OSTREL_CLASS(LudexEngine::Networking::AuthorityChangedCallback, System::MulticastDelegate, Sealed)
{}

OSTREL_CLASS(LudexEngine::Networking::NetworkUpdateDriver, LudexEngine::MonoBehaviour)
{
    OSTREL_CTOR()
    OSTREL_METHODS(Update)
}
