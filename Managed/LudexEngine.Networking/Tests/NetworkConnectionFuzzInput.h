// One fuzz input for a connection's receive path: packets from a peer on one of three channels
// (reliable sequenced, unreliable, reliable fragmented), split into frames, fragments joined, every
// body read into the message class of its id, and the ready, command and remove-player messages
// handled by the server's own handlers, the object messages by the client scene's, list changes
// applied to synchronised lists, script tables checked by a client, owners' transform and child
// transform states read in every layout and animator messages given to the server's animator handlers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Managed/LudexEngine.Networking/NetworkAnimator.h"
#include "Managed/LudexEngine.Networking/NetworkClient.h"
#include "Managed/LudexEngine.Networking/NetworkConnection.h"
#include "Managed/LudexEngine.Networking/NetworkCrc.h"
#include "Managed/LudexEngine.Networking/NetworkMigrationManager.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"
#include "Managed/LudexEngine.Networking/NetworkTransform.h"
#include "Managed/LudexEngine.Networking/NetworkTransformChild.h"
#include "Managed/LudexEngine.Networking/SyncList.h"
#include "Managed/LudexEngine.Networking/Tests/ClientSceneReset.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkMessageFuzzInput.h"

namespace NetworkTests
{
    // The server's answers go nowhere.
    struct ConnectionFuzzTarget : LudexEngine::Networking::NetworkConnection
    {
        static inline ostrel::Ref<LudexEngine::Networking::NetworkClient> s_ScriptTableClient;
        // Made afresh for each input.
        static inline ostrel::Ref<LudexEngine::Networking::NetworkMigrationManager> s_Migration;

        bool TransportSendImpl(LudexEngine::Networking::ByteArray*, int32_t, int32_t, uint8_t& error)
        {
            error = 0;
            return true;
        }
    };

    // The server's handler of the message, its errors kept inside the input.
    template<void (*Handle)(LudexEngine::Networking::NetworkMessage*)>
    void RunServerFuzzHandler(LudexEngine::Networking::NetworkMessage* message)
    {
        try
        {
            Handle(message);
        }
        catch (const ostrel::ManagedException&)
        {
        }
    }

    inline void ReadConnectionFuzzMessage(LudexEngine::Networking::NetworkMessage* message)
    {
        try
        {
            LudexEngine::Networking::MessageBase* body = NewMessageForType(message->MessageType);
            if (body != nullptr)
                message->ReadMessage(body);
        }
        catch (const ostrel::ManagedException&)
        {
        }
    }

    inline void JoinConnectionFuzzFragment(LudexEngine::Networking::NetworkMessage* message)
    {
        try
        {
            LudexEngine::Networking::NetworkConnection::OnFragment(message);
        }
        catch (const ostrel::ManagedException&)
        {
        }
    }

    template<typename L, typename T>
    void ApplyFuzzListChange(LudexEngine::Networking::NetworkReader* reader, T a, T b)
    {
        L* list = ostrel::New<L>();
        list->AddInternal(a);
        list->AddInternal(b);
        list->HandleChange(reader);
    }

    // A list change also goes, after the client scene, to a fresh list of two elements of the kind
    // its hash picks.
    inline void HandleFuzzListChange(LudexEngine::Networking::NetworkMessage* message)
    {
        using namespace LudexEngine::Networking;
        NetworkReader* reader = message->Reader;
        const uint32_t start = reader->get_Position();
        RunServerFuzzHandler<&ClientScene::HandleSyncList>(message);
        try
        {
            reader->Rewind();
            while (reader->get_Position() < start)
                reader->ReadByte();
            reader->ReadPackedUInt32();
            switch (reader->ReadPackedUInt32() % 5)
            {
                case 0: ApplyFuzzListChange<SyncListInt>(reader, -1, 2); break;
                case 1: ApplyFuzzListChange<SyncListUInt>(reader, 1u, 2u); break;
                case 2: ApplyFuzzListChange<SyncListFloat>(reader, 0.5f, NAN); break;
                case 3: ApplyFuzzListChange<SyncListBool>(reader, true, false); break;
                default:
                    ApplyFuzzListChange<SyncListString>(reader, ostrel::NewString("a"), (System::String*)nullptr);
                    break;
            }
        }
        catch (const ostrel::ManagedException&)
        {
        }
    }

    // An owner's transform state goes to the server's handler (which knows no object), then its body
    // is read again in the layout the object id picks: every kind, axis set, compression and spin.
    inline void HandleFuzzTransformState(LudexEngine::Networking::NetworkMessage* message)
    {
        using namespace LudexEngine::Networking;
        NetworkReader* reader = message->Reader;
        const uint32_t start = reader->get_Position();
        RunServerFuzzHandler<&NetworkTransform::HandleClientState>(message);
        try
        {
            reader->Rewind();
            while (reader->get_Position() < start)
                reader->ReadByte();
            const uint32_t id = reader->ReadPackedUInt32();
            const TransformStateLayout layout{int32_t(id % 6), int32_t((id / 6) % 9), int32_t((id / 54) % 4),
                (id / 216) % 2 == 1};
            NetworkTransform::ReadStateValues(reader, layout);
        }
        catch (const ostrel::ManagedException&)
        {
        }
    }

    // An owner's child state goes to the server's handler, then its body is read again in the layout
    // the slot picks: every axis set and compression.
    inline void HandleFuzzChildState(LudexEngine::Networking::NetworkMessage* message)
    {
        using namespace LudexEngine::Networking;
        NetworkReader* reader = message->Reader;
        const uint32_t start = reader->get_Position();
        RunServerFuzzHandler<&NetworkTransformChild::HandleChildClientState>(message);
        try
        {
            reader->Rewind();
            while (reader->get_Position() < start)
                reader->ReadByte();
            reader->ReadPackedUInt32();
            const uint32_t slot = reader->ReadPackedUInt32();
            reader->ReadVector3();
            NetworkTransform::ReadSpin3D(reader, int32_t(slot % 9), int32_t((slot / 9) % 4));
        }
        catch (const ostrel::ManagedException&)
        {
        }
    }

    // A client over two channels, out of the client list, checks each script table against a
    // table of two scripts.
    inline void HandleFuzzScriptTable(LudexEngine::Networking::NetworkMessage* message)
    {
        using namespace LudexEngine::Networking;
        if (ConnectionFuzzTarget::s_ScriptTableClient.Get() == nullptr)
        {
            NetworkClient* client = ostrel::New<NetworkClient>();
            NetworkClient::RemoveClient(client);
            ConnectionConfig* config = ostrel::New<ConnectionConfig>();
            config->AddChannel(5);
            config->AddChannel(0);
            client->Configure(config, 1);
            ConnectionFuzzTarget::s_ScriptTableClient = client;
        }
        if (NetworkCrc::get_Scripts()->get_Count() == 0)
        {
            NetworkCrc::RegisterBehaviour(ostrel::NewString("a"), 0);
            NetworkCrc::RegisterBehaviour(ostrel::NewString("b"), 1);
        }
        try
        {
            ConnectionFuzzTarget::s_ScriptTableClient->OnCrc(message);
        }
        catch (const ostrel::ManagedException&)
        {
        }
    }

    // The remote client scene's handler of the id, or none.
    inline LudexEngine::Networking::NetworkMessageHandler* ClientSceneFuzzHandler(int16_t id)
    {
        using namespace LudexEngine::Networking;
        using T = NetworkMessageType;
        using C = ClientScene;
        switch (id)
        {
            case T::ObjectDestroy:
            case T::ObjectHide:
                return ostrel::NewDelegate<NetworkMessageHandler, &RunServerFuzzHandler<&C::HandleObjectDestroy>>();
            case T::Rpc: return ostrel::NewDelegate<NetworkMessageHandler, &RunServerFuzzHandler<&C::HandleRpc>>();
            case T::ObjectSpawn:
                return ostrel::NewDelegate<NetworkMessageHandler, &RunServerFuzzHandler<&C::HandleObjectSpawn>>();
            case T::Owner: return ostrel::NewDelegate<NetworkMessageHandler, &RunServerFuzzHandler<&C::HandleOwner>>();
            case T::SyncEvent:
                return ostrel::NewDelegate<NetworkMessageHandler, &RunServerFuzzHandler<&C::HandleSyncEvent>>();
            case T::UpdateVars:
                return ostrel::NewDelegate<NetworkMessageHandler, &RunServerFuzzHandler<&C::HandleUpdateVars>>();
            case T::SyncList: return ostrel::NewDelegate<NetworkMessageHandler, &HandleFuzzListChange>();
            case T::ObjectSpawnScene:
                return ostrel::NewDelegate<NetworkMessageHandler, &RunServerFuzzHandler<&C::HandleSceneObjectSpawn>>();
            case T::SpawnFinished:
                return ostrel::NewDelegate<NetworkMessageHandler, &RunServerFuzzHandler<&C::HandleSpawnFinished>>();
            case T::LocalClientAuthority:
                return ostrel::NewDelegate<NetworkMessageHandler, &RunServerFuzzHandler<&C::HandleClientAuthority>>();
            case T::Crc: return ostrel::NewDelegate<NetworkMessageHandler, &HandleFuzzScriptTable>();
            default: return nullptr;
        }
    }

    // The server's animator handlers (the objects they name are not there).
    inline LudexEngine::Networking::NetworkMessageHandler* AnimatorFuzzHandler(int16_t id)
    {
        using namespace LudexEngine::Networking;
        using A = NetworkAnimator;
        switch (id)
        {
            case NetworkMessageType::Animation:
                return ostrel::NewDelegate<NetworkMessageHandler, &RunServerFuzzHandler<&A::ServerStateHandler>>();
            case NetworkMessageType::AnimationParameters:
                return ostrel::NewDelegate<NetworkMessageHandler, &RunServerFuzzHandler<&A::ServerParametersHandler>>();
            case NetworkMessageType::AnimationTrigger:
                return ostrel::NewDelegate<NetworkMessageHandler, &RunServerFuzzHandler<&A::ServerTriggerHandler>>();
            default: return nullptr;
        }
    }

    // A peer's migration messages through the migration manager; a peer list is then walked as a lost
    // host's would be: the choice of the new host and the parking of every listed object.
    template<void (LudexEngine::Networking::NetworkMigrationManager::*Handle)(LudexEngine::Networking::NetworkMessage*)>
    void RunMigrationFuzzHandler(LudexEngine::Networking::NetworkMessage* message)
    {
        using namespace LudexEngine::Networking;
        try
        {
            NetworkMigrationManager* migration = ConnectionFuzzTarget::s_Migration;
            (migration->*Handle)(message);
            if (message->MessageType != NetworkMessageType::NetworkInfo)
                return;
            ostrel::Ref<PeerInfoMessage> chosen;
            bool thisPeer = false;
            migration->ChooseNewHost(chosen, thisPeer);
            migration->ParkPlayerObjects();
        }
        catch (const ostrel::ManagedException&)
        {
        }
    }

    inline LudexEngine::Networking::NetworkMessageHandler* MigrationFuzzHandler(int16_t id)
    {
        using namespace LudexEngine::Networking;
        using M = NetworkMigrationManager;
        switch (id)
        {
            case NetworkMessageType::NetworkInfo:
                return ostrel::NewDelegate<NetworkMessageHandler, &RunMigrationFuzzHandler<&M::HandlePeerList>>();
            case NetworkMessageType::PeerClientAuthority:
                return ostrel::NewDelegate<NetworkMessageHandler, &RunMigrationFuzzHandler<&M::HandlePeerAuthority>>();
            case NetworkMessageType::ReconnectPlayer:
                return ostrel::NewDelegate<NetworkMessageHandler,
                    &RunMigrationFuzzHandler<&M::HandleReconnectPlayer>>();
            default: return nullptr;
        }
    }

    // A connection over channels 5, 0 and 4 with a handler for every package id.
    inline LudexEngine::Networking::NetworkConnection* NewConnectionFuzzTarget()
    {
        using namespace LudexEngine::Networking;
        MessageHandlerTable* table = ostrel::New<MessageHandlerTable>();
        for (int16_t id = 0; id <= NetworkMessageType::Highest; ++id)
        {
            if (id == NetworkMessageType::Fragment)
                table->RegisterIfAbsent(id, ostrel::NewDelegate<NetworkMessageHandler, &JoinConnectionFuzzFragment>());
            else if (id == NetworkMessageType::Ready)
                table->RegisterIfAbsent(id,
                    ostrel::NewDelegate<NetworkMessageHandler,
                        &RunServerFuzzHandler<&NetworkServer::HandleReadyMessage>>());
            else if (id == NetworkMessageType::Command)
                table->RegisterIfAbsent(id,
                    ostrel::NewDelegate<NetworkMessageHandler,
                        &RunServerFuzzHandler<&NetworkServer::HandleCommandMessage>>());
            else if (NetworkMessageHandler* animator = AnimatorFuzzHandler(id))
                table->RegisterIfAbsent(id, animator);
            else if (NetworkMessageHandler* migration = MigrationFuzzHandler(id))
                table->RegisterIfAbsent(id, migration);
            else if (id == NetworkMessageType::LocalPlayerTransform)
                table->RegisterIfAbsent(id, ostrel::NewDelegate<NetworkMessageHandler, &HandleFuzzTransformState>());
            else if (id == NetworkMessageType::LocalChildTransform)
                table->RegisterIfAbsent(id, ostrel::NewDelegate<NetworkMessageHandler, &HandleFuzzChildState>());
            else if (id == NetworkMessageType::RemovePlayer)
                table->RegisterIfAbsent(id,
                    ostrel::NewDelegate<NetworkMessageHandler,
                        &RunServerFuzzHandler<&NetworkServer::HandleRemovePlayerMessage>>());
            else if (NetworkMessageHandler* client = ClientSceneFuzzHandler(id))
                table->RegisterIfAbsent(id, client);
            else
                table->RegisterIfAbsent(id, ostrel::NewDelegate<NetworkMessageHandler, &ReadConnectionFuzzMessage>());
        }
        ConnectionConfig* config = ostrel::New<ConnectionConfig>();
        config->AddChannel(5);
        config->AddChannel(0);
        config->AddChannel(4);
        NetworkConnection* connection = ostrel::New<ConnectionFuzzTarget>();
        connection->SetHandlers(table);
        connection->Initialize(ostrel::NewString("127.0.0.1"), 0, 1, ostrel::New<HostTopology>(config, 1));
        return connection;
    }

    // Byte 0 picks the channel; then packets, each a 16-bit little-endian length and its bytes (the
    // last one takes what is left). Returns the number of packets handed to the connection.
    inline int RunNetworkConnectionFuzzInput(const uint8_t* data, size_t size)
    {
        using namespace LudexEngine::Networking;
        if (size == 0)
            return 0;
        // Each input starts from a client scene that has spawned nothing.
        ResetClientScene();
        ConnectionFuzzTarget::s_Migration = static_cast<NetworkMigrationManager*>(
            ostrel_api_new_object(ostrel::DeclaredClassOf<NetworkMigrationManager>()));
        ConnectionFuzzTarget::s_Migration->_ctor();
        NetworkConnection* connection = NewConnectionFuzzTarget();
        const int32_t channel = data[0] % 3;
        int packets = 0;
        size_t at = 1;
        while (at < size)
        {
            size_t length = size - at;
            if (length >= 2)
            {
                length = std::min<size_t>(uint16_t(data[at] | (data[at + 1] << 8)), size - at - 2);
                at += 2;
            }
            ByteArray* packet = ByteArray::New(intptr_t(length));
            if (length != 0)
                std::memcpy(packet->Data(), data + at, length);
            at += length;
            try
            {
                connection->TransportReceive(packet, int32_t(length), channel);
            }
            catch (const ostrel::ManagedException&)
            {
                // A frame past the packet's end raises the reader's error, as it would end the owner's update.
            }
            ++packets;
        }
        return packets;
    }
}

OSTREL_CLASS(NetworkTests::ConnectionFuzzTarget, LudexEngine::Networking::NetworkConnection)
{
    OSTREL_FIELD(s_ScriptTableClient, Private)
    OSTREL_FIELD(s_Migration, Private)
    OSTREL_OVERRIDES(TransportSend)
}
