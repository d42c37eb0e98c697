/*
 * Carries a behaviour's changes and calls between peers. Setters collect changes in the dirty
 * bits, GetDueChannel tells when they may go out, and ClearDirty empties them and restarts the
 * interval. Outgoing calls arrive in a writer that already holds a message; each send checks the
 * caller's role, ends the message and passes it to a connection or to the ready observers.
 * Incoming calls are found by hash in one registry shared by all behaviours, so an invoker must be
 * registered before its hash can be dispatched. The reader is then handed to the registered
 * function.
 */
#include "Managed/LudexEngine.Networking/NetworkBehaviour.h"

#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/NetworkConnection.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"
#include "Managed/LudexEngine.Networking/NetworkTransport.h"

namespace LudexEngine::Networking
{
    namespace
    {
        // Indexed by the InvokeKind constants 0 to 3, so the order here must follow theirs.
        const char* const kKindNames[] = {"Command", "ClientRpc", "SyncEvent", "SyncList"};
        const char* const kSeparator = ":";

        // How an invoker's declaring type must relate to the behaviour's own.
        enum TypeTest : int32_t
        {
            // Used for commands and remote calls: the invoker may be declared by the behaviour's
            // class or by an ancestor, so derived scripts inherit their base's handlers.
            kEqualsOrDerives,
            // Used for sync events: the hash and kind alone decide.
            kNone,
            // Used for sync lists: an invoker declared by a base class is not run on a derived
            // behaviour.
            kExactly,
        };

        // The range test keeps a kind outside 0 to 3 from reading past the table; 4 or -1 gives
        // "Unknown".
        const char* KindName(int32_t kind)
        {
            return kind >= 0 && kind < 4 ? kKindNames[kind] : "Unknown";
        }

        // Walks up the parent chain starting at the class itself, so a class counts as deriving
        // from itself. The walk ends with false once there is no parent left.
        bool DerivesFrom(ostrel::Class* klass, System::Type* type)
        {
            ostrel::Class* base = type->GetClass();
            for (ostrel::Class* at = klass; at != nullptr; at = at->parent)
                if (at == base)
                    return true;
            return false;
        }

        std::string MethodNameOf(const Invoker& invoker)
        {
            return NetTextOf(invoker.MethodName);
        }
    }

    // The cached identity is tested on each call and looked up again when the test fails. A failed
    // lookup is not remembered, so every later call searches, and may log, once more.
    NetworkIdentity* NetworkBehaviour::get_Identity()
    {
        if (LudexEngine::Object::op_Implicit(m_Identity.Get()))
            return m_Identity;
        m_Identity = GetComponent<NetworkIdentity>();
        if (!LudexEngine::Object::op_Implicit(m_Identity.Get()))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("There is no NetworkIdentity on this object. Please add one.");
            return nullptr;
        }
        return m_Identity;
    }

    // The default for a behaviour without synchronised state. An update still carries a packed
    // zero in place of a dirty mask, while an initial state writes nothing; the false result goes
    // with having written no state.
    bool NetworkBehaviour::SerializeStateImpl(NetworkWriter* writer, bool initialState)
    {
        if (!initialState)
            writer->WritePackedUInt32(0);
        return false;
    }

    // Must consume exactly what SerializeStateImpl wrote, here the one packed number of an update.
    // Leaving it unread would shift whatever is read next from the same reader.
    void NetworkBehaviour::DeserializeStateImpl(NetworkReader* reader, bool initialState)
    {
        if (!initialState)
            reader->ReadPackedUInt32();
    }

    // Besides dropping the bits, this restarts the interval that GetDueChannel measures, so
    // changes made right afterwards wait a full interval.
    void NetworkBehaviour::ClearDirty()
    {
        m_LastSendTime = NetworkEnvironment::GameTime();
        m_DirtyBits = 0;
    }

    int32_t NetworkBehaviour::GetDueChannel()
    {
        const float elapsed = NetworkEnvironment::GameTime() - m_LastSendTime;
        // The interval must be exceeded, not just reached. With the default 0.1 and a last send at
        // 2.0, a dirty behaviour gets -1 at 2.05 and its channel at 2.15; a clean one gets -1 at
        // any time.
        if (!(elapsed > GetSendInterval()) || m_DirtyBits == 0)
            return -1;
        return GetSendChannel();
    }

    // Objects are compared by network id, not by reference. A null object and one without an
    // identity both count as id 0.
    void NetworkBehaviour::SetSyncGameObject(GameObject* newObject, ostrel::Ref<GameObject>& objectField, uint32_t mask,
        NetworkObjectId& idField)
    {
        // While the guard is set the call does nothing at all: neither the fields nor the dirty
        // bits change.
        if (m_SyncGuard)
            return;
        uint32_t newId = 0;
        if (LudexEngine::Object::op_Implicit(newObject))
        {
            NetworkIdentity* identity = newObject->GetComponent<NetworkIdentity>();
            if (LudexEngine::Object::op_Implicit(identity))
            {
                newId = identity->get_ObjectId().m_Value;
                if (newId == 0 && LogFilter::get_WarningOn())
                    NetLogWarning("SetSyncVarGameObject GameObject %s has a zero netId. Maybe it is not spawned yet?",
                        NetTextOf(newObject->get_name()).c_str());
            }
        }
        // The old id is read from the object now held, not from idField.
        uint32_t oldId = 0;
        if (LudexEngine::Object::op_Implicit(objectField.Get()))
        {
            NetworkIdentity* identity = objectField->GetComponent<NetworkIdentity>();
            if (LudexEngine::Object::op_Implicit(identity))
                oldId = identity->get_ObjectId().m_Value;
        }
        // Equal ids end the call before anything is stored or marked. Going from id 7 to null
        // compares 0 with 7, so the bit is set, the reference cleared and idField becomes 0.
        if (newId == oldId)
            return;
        if (LogFilter::get_DeveloperOn())
            NetLogLine("SetSyncVar GameObject %s bit [%u] netfieldId:%u->%u", klass->name, mask, oldId, newId);
        m_DirtyBits |= mask;
        objectField = newObject;
        idField = NetworkObjectId{newId};
    }

    // Two conditions must hold: this side is the local player or has authority over the object,
    // and a ready connection to the server exists. The first failure logs a warning, the second an
    // error.
    void NetworkBehaviour::SendCommand(NetworkWriter* writer, int32_t channelId)
    {
        if (!get_IsLocalPlayer() && !get_HasAuthority())
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("Trying to send command for object without authority.");
            return;
        }
        NetworkConnection* connection = ClientScene::get_readyServerConnection();
        if (connection == nullptr)
        {
            if (LogFilter::get_ErrorOn())
            {
                // Looked up only for the error text; the command itself would go through the ready
                // connection.
                NetworkConnection* toServer = get_ConnectionToServer();
                NetLogError("Send command attempted with no client running [client=%s].",
                    toServer != nullptr ? NetTextOf(toServer->ToString()).c_str() : "null");
            }
            return;
        }
        // The message has to be ended before the writer is handed over. Doing it after the checks
        // means a refused send leaves the writer as the caller passed it.
        writer->EndMessage();
        connection->SendWriter(writer, channelId);
    }

    // Goes to the ready observers of this behaviour's game object, and only where the identity
    // reports the server role.
    void NetworkBehaviour::SendRpc(NetworkWriter* writer, int32_t channelId)
    {
        if (!get_IsServer())
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("ClientRpc call on un-spawned object");
            return;
        }
        writer->EndMessage();
        ostrel::Ref<GameObject> owner = get_gameObject();
        NetworkServer::SendWriterToReadyObservers(owner, writer, channelId);
    }

    void NetworkBehaviour::SendSyncEvent(NetworkWriter* writer, int32_t channelId)
    {
        if (!NetworkServer::get_IsActive())
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("SendEvent no server?");
            return;
        }
        writer->EndMessage();
        ostrel::Ref<GameObject> owner = get_gameObject();
        NetworkServer::SendWriterToReadyObservers(owner, writer, channelId);
    }

    // Unlike SendRpc, this addresses the one connection given and does not consult the observers.
    void NetworkBehaviour::SendTargetRpc(NetworkConnection* connection, NetworkWriter* writer, int32_t channelId)
    {
        if (!get_IsServer())
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("TargetRpc call on un-spawned object");
            return;
        }
        writer->EndMessage();
        ostrel::Ref<NetworkConnection>(connection)->SendWriter(writer, channelId);
    }

    // The shared dispatch behind the four Invoke methods. An unknown hash, another kind, a missing
    // function or a failed class test returns false without a log line and without touching the
    // reader.
    bool NetworkBehaviour::InvokeOfKind(int32_t kind, int32_t hash, NetworkReader* reader, int32_t typeTest)
    {
        const int32_t index = IndexOfInvoker(hash);
        if (index < 0)
            return false;
        // A copy of the entry, so a handler that registers further invokers and makes the table
        // grow does not disturb the one being run.
        const Invoker invoker = Invokers()->get_Item(index);
        if (invoker.Kind != kind || invoker.Function.Get() == nullptr)
            return false;
        // The test uses the runtime class of this object. For an invoker declared by Base, a
        // behaviour of class Derived passes here but would fail the exact test below.
        if (typeTest == kEqualsOrDerives && !DerivesFrom(klass, invoker.DeclaringType))
            return false;
        if (typeTest == kExactly && klass != invoker.DeclaringType->GetClass())
            return false;
        invoker.Function->Invoke(this, reader);
        return true;
    }

    bool NetworkBehaviour::InvokeCommand(int32_t hash, NetworkReader* reader)
    {
        return InvokeOfKind(InvokeKind::Command, hash, reader, kEqualsOrDerives);
    }

    bool NetworkBehaviour::InvokeRpc(int32_t hash, NetworkReader* reader)
    {
        return InvokeOfKind(InvokeKind::Rpc, hash, reader, kEqualsOrDerives);
    }

    bool NetworkBehaviour::InvokeSyncEvent(int32_t hash, NetworkReader* reader)
    {
        return InvokeOfKind(InvokeKind::SyncEvent, hash, reader, kNone);
    }

    bool NetworkBehaviour::InvokeSyncList(int32_t hash, NetworkReader* reader)
    {
        return InvokeOfKind(InvokeKind::SyncList, hash, reader, kExactly);
    }

    // Created on first use, so registration needs no set-up step before it.
    InvokerTable* NetworkBehaviour::Invokers()
    {
        if (s_Invokers.Get() == nullptr)
            s_Invokers = ostrel::New<InvokerTable>();
        return s_Invokers;
    }

    // A linear scan, so the cost of each lookup grows with the number of registered invokers.
    // Registration refuses a known hash, which leaves at most one match to find; -1 means none.
    int32_t NetworkBehaviour::IndexOfInvoker(int32_t hash)
    {
        InvokerTable* table = Invokers();
        for (int32_t i = 0; i < table->get_Count(); ++i)
            if (table->get_Item(i).Hash == hash)
                return i;
        return -1;
    }

    void NetworkBehaviour::RegisterInvoker(int32_t kind, System::Type* declaringType, int32_t hash,
        InvokerFunction* function)
    {
        // The hash alone is the key. If 500 is registered as a command, a later remote call with
        // 500 is dropped without a log line, and FindInvoker for that kind then reports a
        // mismatch.
        if (IndexOfInvoker(hash) >= 0)
            return;
        // The name is worked out once here and stored with the entry, where the describing methods
        // read it back.
        System::String* methodName = LogFilter::CallableMethodName(function);
        Invokers()->Add(Invoker{hash, kind, declaringType, function, methodName});
        if (LogFilter::get_DeveloperOn())
            NetLogLine("RegisterDelegate hash:%d %s", hash, NetTextOf(methodName).c_str());
    }

    void NetworkBehaviour::RegisterCommandInvoker(System::Type* declaringType, int32_t hash, InvokerFunction* function)
    {
        RegisterInvoker(InvokeKind::Command, declaringType, hash, function);
    }

    void NetworkBehaviour::RegisterRpcInvoker(System::Type* declaringType, int32_t hash, InvokerFunction* function)
    {
        RegisterInvoker(InvokeKind::Rpc, declaringType, hash, function);
    }

    void NetworkBehaviour::RegisterSyncEventInvoker(System::Type* declaringType, int32_t hash,
        InvokerFunction* function)
    {
        RegisterInvoker(InvokeKind::SyncEvent, declaringType, hash, function);
    }

    void NetworkBehaviour::RegisterSyncListInvoker(System::Type* declaringType, int32_t hash, InvokerFunction* function)
    {
        RegisterInvoker(InvokeKind::SyncList, declaringType, hash, function);
    }

    // Looks up an invoker without running it. There is no class test here; the declaring type is
    // handed back so that the caller can compare it.
    bool NetworkBehaviour::FindInvoker(int32_t hash, int32_t kind, System::Type*& declaringType,
        InvokerFunction*& function)
    {
        // Cleared first, so each failing path leaves both outputs null.
        declaringType = nullptr;
        function = nullptr;
        const int32_t index = IndexOfInvoker(hash);
        if (index < 0)
        {
            if (LogFilter::get_DeveloperOn())
                NetLogLine("GetInvokerForHash hash:%d not found", hash);
            return false;
        }
        const Invoker invoker = Invokers()->get_Item(index);
        if (invoker.Function.Get() == nullptr)
        {
            if (LogFilter::get_DeveloperOn())
                NetLogLine("GetInvokerForHash hash:%d invoker null", hash);
            return false;
        }
        // A hash known under another kind is logged as an error, while an unknown hash or a null
        // function gives only a developer line.
        if (invoker.Kind != kind)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("GetInvokerForHash hash:%d mismatched invokeType", hash);
            return false;
        }
        declaringType = invoker.DeclaringType;
        function = invoker.Function;
        return true;
    }

    // Joins kind, declaring type and method, for example "Command:Player:InvokeCmdFire". An
    // unknown hash gives null here, whereas the two name methods below fall back to the hash as
    // text.
    System::String* NetworkBehaviour::DescribeInvoker(int32_t hash)
    {
        const int32_t index = IndexOfInvoker(hash);
        if (index < 0)
            return nullptr;
        const Invoker invoker = Invokers()->get_Item(index);
        const std::string text = std::string(KindName(invoker.Kind)) + kSeparator +
            NetTextOf(invoker.DeclaringType->get_Name()) + kSeparator + MethodNameOf(invoker);
        return ostrel::NewString(text.c_str());
    }

    System::String* NetworkBehaviour::InvokerHandlerName(int32_t hash)
    {
        const int32_t index = IndexOfInvoker(hash);
        if (index < 0)
            return ostrel::NewString(std::to_string(hash).c_str());
        const Invoker invoker = Invokers()->get_Item(index);
        const std::string text = std::string(KindName(invoker.Kind)) + kSeparator + MethodNameOf(invoker);
        return ostrel::NewString(text.c_str());
    }

    // Turns a handler's name into the short one: "InvokeCmdFire" with the prefix "InvokeCmd" loses
    // its first nine characters and gives "Fire". A name that does not contain the prefix is
    // returned whole.
    System::String* NetworkBehaviour::InvokerShortName(int32_t hash, const char* prefix)
    {
        const int32_t index = IndexOfInvoker(hash);
        if (index < 0)
            return ostrel::NewString(std::to_string(hash).c_str());
        std::string name = MethodNameOf(Invokers()->get_Item(index));
        const std::string cut(prefix);
        if (name.find(cut) != std::string::npos)
            name = name.substr(std::min(cut.size(), name.size()));
        return ostrel::NewString(name.c_str());
    }

    // Prints the entries in the order they were registered, whatever the log filter's level, since
    // no filter is asked here.
    void NetworkBehaviour::DumpInvokers()
    {
        InvokerTable* table = Invokers();
        NetLogLine("DumpInvokers size:%d", table->get_Count());
        for (int32_t i = 0; i < table->get_Count(); ++i)
        {
            const Invoker invoker = table->get_Item(i);
            NetLogLine("  Invoker:%s:%s %s %d", NetTextOf(invoker.DeclaringType->get_Name()).c_str(),
                MethodNameOf(invoker).c_str(), KindName(invoker.Kind), invoker.Hash);
        }
    }
}

OSTREL_CLASS(LudexEngine::Networking::InvokerFunction, System::MulticastDelegate, Sealed)
{}
OSTREL_CLASS(LudexEngine::Networking::EventTargetsFunction, System::MulticastDelegate, Sealed)
{}

// RegisterInvoker fills this struct by position, so reordering its members in the header means
// changing that initializer as well.
OSTREL_STRUCT(LudexEngine::Networking::Invoker)
{
    OSTREL_FIELDS(Hash, Kind, DeclaringType, Function, MethodName)
}

// The virtuals are listed in the same order as the hooks in the header, which is their slot order.
// Each attribute line applies to the method entry just above it: SendCommand is marked client
// only, SendRpc and SendTargetRpc server only.
OSTREL_CLASS(LudexEngine::Networking::NetworkBehaviour, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(m_DirtyBits, Private)
    OSTREL_FIELD(m_LastSendTime, Private)
    OSTREL_FIELD(m_SyncGuard, Private)
    OSTREL_FIELD(m_Identity, Private)
    OSTREL_FIELD(s_Invokers, Private)
    OSTREL_CTOR()
    OSTREL_VIRTUALS(SerializeState, DeserializeState, OnBeforeClientStart, OnObjectDestroyed, OnServerStart,
        OnClientStart, OnLocalPlayerStart, OnAuthorityGained, OnAuthorityLost, RebuildObserverSet, OnLocalVisibility,
        CheckObserver, GetSendChannel, GetSendInterval)
    OSTREL_METHODS(get_Identity, get_LocalPlayerAuthority, get_IsServer, get_IsClient, get_IsLocalPlayer,
        get_HasAuthority, get_ObjectId, get_ConnectionToServer, get_ConnectionToClient, get_PlayerControllerId,
        get_DirtyBits, get_SyncGuard, set_SyncGuard, MarkDirty, ClearDirty, GetDueChannel)
    OSTREL_METHOD(SendCommand)
    OSTREL_ATTRIBUTE(LudexEngine::Networking::ClientOnlyAttribute)
    OSTREL_METHOD(SendRpc)
    OSTREL_ATTRIBUTE(LudexEngine::Networking::ServerOnlyAttribute)
    OSTREL_METHOD(SendTargetRpc)
    OSTREL_ATTRIBUTE(LudexEngine::Networking::ServerOnlyAttribute)
    OSTREL_METHODS(SendSyncEvent, InvokeCommand, InvokeRpc, InvokeSyncEvent, InvokeSyncList, HasInvoker, DumpInvokers)
}
