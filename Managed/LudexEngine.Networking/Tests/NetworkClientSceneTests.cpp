// The client scene: players, readiness and reconnection requests on a client's connection, and the
// handlers that make, start, own and destroy the server's objects on a remote client.
#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkServerTestSupport.h"

using namespace LudexEngine::Networking;
using CoreModuleTests::Engine;

namespace NetworkTests
{
    namespace
    {
        // Sent() collects frames by this id, so it has to match the id of the connection the
        // fixture creates.
        const int32_t kClientConnectionId = 7;
    }

    // Records what reached the spawn and unspawn handlers.
    struct SpawnCalls : System::Object
    {
        // Static because the handlers are static functions with no instance to write to. The list
        // outlives a test, so SetUp empties it.
        static inline std::vector<std::string> s_Calls;
        // What Spawn hands back to the client scene. Null stands for a handler that makes nothing.
        static inline LudexEngine::GameObject* s_Made = nullptr;

        static LudexEngine::GameObject* Spawn(LudexEngine::Vector3, NetworkAssetId assetId)
        {
            // Only byte 0 of the asset id is recorded, so ids that differ elsewhere would look
            // alike here. An id whose byte 0 is 6 gives "spawn 6".
            s_Calls.push_back("spawn " + std::to_string(assetId.GetByte(0)));
            return s_Made;
        }
        static void Unspawn(LudexEngine::GameObject*) { s_Calls.push_back("unspawn"); }
    };

    // Calls the client scene's handlers directly with messages built here, and judges them by the
    // scene's state, the log lines and the frames the connection sends back.
    class ClientSceneTest : public NetworkServerTest
    {
    protected:
        void SetUp() override
        {
            NetworkServerTest::SetUp();
            SpawnCalls::s_Calls.clear();
            SpawnCalls::s_Made = nullptr;
            // The handler table stays empty because Deliver calls the handlers itself and nothing
            // is dispatched through the connection.
            m_Connection = NewConnection(Topology({5, 0}), ostrel::New<MessageHandlerTable>());
            // Sent() relies on a single flush, so no batching delay may hold a message back.
            m_Connection->SetMaxDelay(0);
        }
        void TearDown() override
        {
            m_Connection = nullptr;
            // The clone result belongs to the shared fake engine. Left in place, it would hand
            // this test's instance to a later test.
            Engine().cloneResult = nullptr;
            NetworkServerTest::TearDown();
        }
        // What the client sent the server since the last call.
        std::vector<SentFrame> Sent()
        {
            // Messages may still sit in the channel buffers, so they are flushed before the frames
            // are taken.
            m_Connection->FlushChannels();
            return TakeFrames(kClientConnectionId);
        }
        // The server's message of type `type` reaches the client's handler.
        void Deliver(void (*handler)(NetworkMessage*), int16_t type, MessageBase* body, int32_t channelId = 0)
        {
            // The body is written to bytes and read back by the handler, so each delivery also
            // exercises the message's own serialisation.
            NetworkWriter* writer = NewWriter();
            body->Serialize(writer);
            DeliverBytes(handler, type, Written(writer), channelId);
        }
        // Takes a body already in bytes, which lets a test send one that is cut short. Type and
        // channel travel in the record, not in the bytes.
        void DeliverBytes(void (*handler)(NetworkMessage*), int16_t type, const Bytes& body, int32_t channelId = 0)
        {
            NetworkMessage* record = ostrel::New<NetworkMessage>();
            record->MessageType = type;
            record->Connection = m_Connection.Get();
            record->Reader = ReaderOver(body);
            record->ChannelId = channelId;
            handler(record);
        }
        // State 0 opens a spawn series and state 1 ends it. Objects spawned in between are not
        // started until the end.
        void Finished(uint32_t state)
        {
            ObjectSpawnFinishedMessage* message = ostrel::New<ObjectSpawnFinishedMessage>();
            message->State = state;
            Deliver(&ClientScene::HandleSpawnFinished, NetworkMessageType::SpawnFinished, message);
        }
        void SpawnPrefab(uint32_t objectId, uint8_t assetByte, const Bytes& payload = {})
        {
            ObjectSpawnMessage* message = ostrel::New<ObjectSpawnMessage>();
            message->ObjectId = NetworkObjectId{objectId};
            // Only byte 0 is set, so tests tell assets apart by that byte alone. An asset byte of
            // 0 is the invalid id that the handler refuses.
            message->AssetId.SetByte(0, assetByte);
            message->Payload = ArrayOf(payload);
            Deliver(&ClientScene::HandleObjectSpawn, NetworkMessageType::ObjectSpawn, message);
        }
        void SpawnScene(uint32_t objectId, uint32_t sceneId)
        {
            ObjectSpawnSceneMessage* message = ostrel::New<ObjectSpawnSceneMessage>();
            message->ObjectId = NetworkObjectId{objectId};
            message->SceneId = NetworkSceneObjectId{sceneId};
            message->Payload = ArrayOf({});
            Deliver(&ClientScene::HandleSceneObjectSpawn, NetworkMessageType::ObjectSpawnScene, message);
        }
        // The same handler serves destroying and hiding. Only the type in the record differs, and
        // a test passes ObjectHide for the second case.
        void Destroy(uint32_t objectId, int16_t type = NetworkMessageType::ObjectDestroy)
        {
            ObjectDestroyMessage* message = ostrel::New<ObjectDestroyMessage>();
            message->ObjectId = NetworkObjectId{objectId};
            Deliver(&ClientScene::HandleObjectDestroy, type, message);
        }
        void Own(uint32_t objectId, int16_t playerControllerId)
        {
            OwnerMessage* message = ostrel::New<OwnerMessage>();
            message->ObjectId = NetworkObjectId{objectId};
            message->PlayerControllerId = playerControllerId;
            Deliver(&ClientScene::HandleOwner, NetworkMessageType::Owner, message);
        }
        // A prefab registered under the asset byte, whose instance the fake engine answers.
        static ServerObject RegisterPrefab(uint8_t assetByte)
        {
            ServerObject prefab = MakeObject({0}, 0, assetByte);
            NetworkScene::AddPrefab(prefab.gameObject);
            ServerObject instance = MakeObject({0});
            // The engine holds one clone result, so only the latest registration's instance is
            // handed out, whichever prefab is cloned. A test that needs a second object registers
            // again just before its spawn.
            Engine().cloneResult = instance.gameObject;
            return instance;
        }
        // Replaces what the engine's object search finds. The client scene gathers its waiting
        // scene objects from that search when a series opens, so call this before Finished(0).
        static void FindOnly(const std::vector<ServerObject>& objects)
        {
            auto* found = ostrel::Array<ostrel::Ref<LudexEngine::Object>>::New(int64_t(objects.size()));
            // The array holds the identities, not their game objects.
            for (size_t i = 0; i < objects.size(); ++i)
                (*found)[int64_t(i)] = objects[i].identity;
            Engine().foundObjects = found;
        }
        static NetworkIdentity* Present(uint32_t objectId)
        {
            NetworkIdentity* identity = nullptr;
            ClientScene::get_clientObjects()->TryGetIdentity(NetworkObjectId{objectId}, identity);
            return identity;
        }

        ostrel::Ref<NetworkConnection> m_Connection;
    };

    TEST_F(ClientSceneTest, PlayerRequestsCheckTheIdAndTheFirstNeedsAConnection)
    {
        // Without a connection and not ready: refused, though the slots grew.
        EXPECT_FALSE(ClientScene::RequestAddPlayer(5));
        // Slots are indexed by player id, so id 5 needs the six slots 0 to 5.
        EXPECT_EQ(6, ClientScene::get_localPlayerSlots()->get_Count());
        EXPECT_TRUE(Sent().empty());

        struct Row
        {
            int16_t id;
            bool sent;
            size_t warnings;
            size_t errors;
        };
        // The rows sit on both sides of each limit: below 0 is refused with an error, 0 to 16 is
        // quiet, 17 to 32 is sent with a warning, and 33 is refused with an error. Row 0 is the
        // first accepted request, so it is the one that makes the client ready on this connection.
        for (const Row& row : {Row{-1, false, 0, 1}, Row{0, true, 0, 0}, Row{16, true, 0, 0}, Row{17, true, 1, 0},
                 Row{32, true, 1, 0}, Row{33, false, 0, 1}})
        {
            // Cleared for each row, so that the counts belong to that row alone.
            Lines().clear();
            EXPECT_EQ(row.sent, ClientScene::RequestAddPlayer(m_Connection, row.id)) << row.id;
            EXPECT_EQ(row.warnings, LinesContaining("warning:")) << row.id;
            EXPECT_EQ(row.errors, LinesContaining("error:")) << row.id;
        }
        // Ready on the connection without a ready message: only the four requests went out.
        EXPECT_TRUE(ClientScene::get_isClientReady());
        EXPECT_EQ(m_Connection.Get(), ClientScene::get_readyServerConnection());
        const std::vector<SentFrame> frames = Sent();
        // 37 is the add-player message, sent for ids 0, 16, 17 and 32. A ready message would show
        // up as a 35 in this list.
        EXPECT_EQ((std::vector<int16_t>{37, 37, 37, 37}), Types(frames));
        // The third accepted request is the one for id 17, as the refused -1 sent no frame.
        EXPECT_EQ(17, Read<AddPlayerMessage>(frames[2])->PlayerControllerId);
        // Already ready, so a second call is refused.
        EXPECT_FALSE(ClientScene::BecomeReady(m_Connection));

        // An extra message travels as its own serialised bytes.
        IntegerMessage* extra = ostrel::New<IntegerMessage>();
        extra->Value = 300;
        // No connection is passed this time: the one kept from the first accepted request is used.
        ASSERT_TRUE(ClientScene::RequestAddPlayer(nullptr, 3, extra));
        AddPlayerMessage* request = Read<AddPlayerMessage>(Sent().at(0));
        // 300 is too large for a one-byte packed value and takes two bytes.
        EXPECT_EQ(2, request->MessageSize);
        EXPECT_EQ(Packed({300}), Bytes(request->MessageData->Data(), request->MessageData->Data() + 2));
    }

    TEST_F(ClientSceneTest, ReadinessFollowsItsConnection)
    {
        EXPECT_FALSE(ClientScene::BecomeReady(nullptr));
        NetworkConnection* other = NewConnection(Topology({5, 0}), ostrel::New<MessageHandlerTable>());
        ASSERT_TRUE(ClientScene::BecomeReady(m_Connection));
        EXPECT_EQ((std::vector<int16_t>{35}), Types(Sent()));
        EXPECT_TRUE(m_Connection->IsReady);
        // Losing a connection other than the ready one must leave readiness alone.
        ClientScene::OnConnectionLost(other);
        EXPECT_TRUE(ClientScene::get_isClientReady());
        // Clears the flag but keeps the connection. The loss reported next is then ignored,
        // because the client is no longer ready, and the stored connection survives it.
        ClientScene::ClearReady();
        ClientScene::OnConnectionLost(m_Connection);
        EXPECT_EQ(m_Connection.Get(), ClientScene::get_readyServerConnection());
        // Set directly, so that the loss below meets a ready client on its own connection without
        // sending another ready message.
        ClientScene::s_IsClientReady = true;
        ClientScene::OnConnectionLost(m_Connection);
        EXPECT_FALSE(ClientScene::get_isClientReady());
        EXPECT_EQ(nullptr, ClientScene::get_readyServerConnection());
    }

    TEST_F(ClientSceneTest, AReconnectAsksForEveryPlayerTheOldHostKnew)
    {
        // Builds one old peer, giving its players the controller ids 0, 1 and so on in the order
        // of the object ids.
        auto peer = [](int32_t connectionId, std::vector<uint32_t> objectIds) {
            PeerInfoMessage* info = ostrel::New<PeerInfoMessage>();
            info->ConnectionId = connectionId;
            info->Players = ostrel::Array<PeerInfoPlayer>::New(int64_t(objectIds.size()));
            for (size_t i = 0; i < objectIds.size(); ++i)
                (*info->Players)[int64_t(i)] = PeerInfoPlayer{NetworkObjectId{objectIds[i]}, int16_t(i)};
            return info;
        };
        // Two entries share connection id 4, so the search has to go through the whole list and
        // not stop at the first match. Object 3 belongs to peer 9 and must not be asked for.
        PeerInfoArray* peers = PeerInfoArray::New(3);
        (*peers)[0] = peer(4, {1, 2}), (*peers)[1] = peer(9, {3}), (*peers)[2] = peer(4, {5});
        ClientScene::SetReconnectTarget(4, peers);
        // With a reconnect pending, the add-player request is answered by reconnect messages (47)
        // in place of an add-player message (37), one for each matching player.
        ASSERT_TRUE(ClientScene::RequestAddPlayer(m_Connection, 0));
        const std::vector<SentFrame> frames = Sent();
        ASSERT_EQ((std::vector<int16_t>{47, 47, 47}), Types(frames));
        std::vector<uint32_t> objects;
        for (const SentFrame& frame : frames)
        {
            ReconnectMessage* request = Read<ReconnectMessage>(frame);
            EXPECT_EQ(4, request->OldConnectionId);
            objects.push_back(request->ObjectId.m_Value);
        }
        EXPECT_EQ((std::vector<uint32_t>{1, 2, 5}), objects);
        // Sending the requests uses the target up, so a later add-player request is an ordinary
        // one.
        EXPECT_FALSE(ClientScene::IsReconnectPending());

        // Without a peer list the target is dropped with an error.
        ClientScene::SetReconnectTarget(4, nullptr);
        Lines().clear();
        EXPECT_FALSE(ClientScene::SendReconnectRequests(nullptr));
        EXPECT_EQ(1u, LinesContaining("error:"));
        // -1 means that no reconnect target is set.
        EXPECT_EQ(-1, ClientScene::get_reconnectOldConnectionId());
    }

    TEST_F(ClientSceneTest, RemovingAPlayerAndShuttingDown)
    {
        ClientScene::BecomeReady(m_Connection);
        ServerObject player = MakeObject();
        ClientScene::AttachLocalPlayer(player.identity, 1);
        // Attaching id 1 also creates slot 0, which holds no valid player. That is why the lookup
        // of 0 fails below, as does that of 2, which lies past the end.
        EXPECT_EQ(2, ClientScene::get_localPlayerSlots()->get_Count());
        PlayerController* found = nullptr;
        EXPECT_TRUE(ClientScene::TryGetLocalPlayer(1, found));
        EXPECT_EQ(player.gameObject, found->GameObject.Get());
        EXPECT_FALSE(ClientScene::TryGetLocalPlayer(0, found));
        EXPECT_FALSE(ClientScene::TryGetLocalPlayer(2, found));
        // Throws away the ready message, so that the next call returns only the removal.
        Sent();

        ASSERT_TRUE(ClientScene::RemoveLocalPlayer(1));
        const std::vector<SentFrame> frames = Sent();
        ASSERT_EQ((std::vector<int16_t>{38}), Types(frames));
        EXPECT_EQ(1, Read<RemovePlayerMessage>(frames[0])->PlayerControllerId);
        // The player has to leave the connection's list as well as the local slots.
        EXPECT_FALSE(m_Connection->GetPlayerController(1, found));
        // The slot stays in the list but becomes invalid, so the other ids keep their positions.
        EXPECT_FALSE(ClientScene::get_localPlayerSlots()->get_Item(1)->get_IsValid());
        EXPECT_FALSE(ClientScene::RemoveLocalPlayer(1));

        ServerObject prefab = MakeObject({}, 0, 9);
        ClientScene::AddPrefab(prefab.gameObject);
        EXPECT_EQ(1, ClientScene::get_prefabsByAssetId()->get_Count());
        // Compared as a difference, since the transport may have been started before this point.
        // Shutdown starts it exactly once more.
        const int32_t transportStarts = FakeTransport().initCount;
        ClientScene::Shutdown();
        EXPECT_EQ(0, ClientScene::get_prefabsByAssetId()->get_Count());
        EXPECT_FALSE(ClientScene::get_isClientReady());
        EXPECT_EQ(nullptr, ClientScene::get_readyServerConnection());
        EXPECT_EQ(transportStarts + 1, FakeTransport().initCount);
    }

    TEST_F(ClientSceneTest, ASpawnSeriesStartsItsObjectsAtItsEnd)
    {
        ClientScene::BecomeReady(m_Connection);
        ServerObject instance = RegisterPrefab(4);
        // Opens the series: the object spawned next is present and has its state, but is not
        // started until Finished(1).
        Finished(0);
        // The payload is the behaviour's initial state, read back below as 31.
        SpawnPrefab(2, 4, Packed({31}));
        ASSERT_EQ(instance.identity, Present(2));
        EXPECT_EQ(2u, instance.identity->get_ObjectId().m_Value);
        EXPECT_EQ(31u, BehaviourOf(instance, 0)->m_Value);
        EXPECT_FALSE(instance.identity->get_IsClient());
        // The owner message for an object present applies at once, even before its start.
        Own(2, 0);
        EXPECT_TRUE(instance.identity->get_IsLocalPlayer());
        // The owner of an object not spawned yet waits for it.
        Own(3, 1);
        EXPECT_EQ(1, ClientScene::get_pendingOwnerships()->get_Count());
        Finished(1);
        EXPECT_TRUE(instance.identity->get_IsClient());

        // After the series an object starts at once and claims the waiting ownership.
        ServerObject late = RegisterPrefab(4);
        SpawnPrefab(3, 4);
        EXPECT_TRUE(late.identity->get_IsClient());
        EXPECT_TRUE(late.identity->get_IsLocalPlayer());
        EXPECT_EQ(0, ClientScene::get_pendingOwnerships()->get_Count());
        EXPECT_EQ(late.gameObject, ClientScene::get_localPlayerSlots()->get_Item(1)->GameObject.Get());

        // Spawning a present id again only reapplies the state: no new instance, no new start.
        Engine().cloneResult = nullptr;
        // Only engine calls made after this point are searched, since the earlier spawns did
        // instantiate.
        const size_t calls = Engine().calls.size();
        SpawnPrefab(3, 4, Packed({44}));
        EXPECT_EQ(44u, BehaviourOf(late, 0)->m_Value);
        for (size_t i = calls; i < Engine().calls.size(); ++i)
            EXPECT_EQ(std::string::npos, Engine().calls[i].find("Instantiate")) << Engine().calls[i];
    }

    TEST_F(ClientSceneTest, PrefabsWinOverSpawnHandlersAndUnspawnHandlersTakeTheirObjects)
    {
        // Marks the spawn series as ended, so the spawns below do not wait for one.
        Finished(1);
        ServerObject made = MakeObject({0});
        SpawnCalls::s_Made = made.gameObject;
        NetworkAssetId handled{};
        handled.SetByte(0, 6);
        ClientScene::AddSpawnHandlers(handled, ostrel::NewDelegate<SpawnHandler, &SpawnCalls::Spawn>(),
            ostrel::NewDelegate<UnspawnHandler, &SpawnCalls::Unspawn>());
        SpawnPrefab(5, 6);
        EXPECT_EQ((std::vector<std::string>{"spawn 6"}), SpawnCalls::s_Calls);
        EXPECT_EQ(made.identity, Present(5));
        // The handler's object had no asset id of its own. The destroy message carries only an
        // object id, so the id stored here is what leads back to the unspawn handler.
        EXPECT_EQ(6, made.identity->get_AssetId().GetByte(0));
        Destroy(5);
        EXPECT_EQ((std::vector<std::string>{"spawn 6", "unspawn"}), SpawnCalls::s_Calls);
        EXPECT_EQ(nullptr, Present(5));

        // Byte 6 now has both a prefab and handlers. The call list stays at two entries, which
        // shows that the prefab was used.
        ServerObject instance = RegisterPrefab(6);
        SpawnPrefab(8, 6);
        EXPECT_EQ(instance.identity, Present(8));
        EXPECT_EQ(2u, SpawnCalls::s_Calls.size());

        // An invalid asset id, or one nobody makes, is an error and makes nothing.
        Lines().clear();
        SpawnPrefab(9, 0);
        SpawnPrefab(10, 99);
        EXPECT_EQ(2u, LinesContaining("error:"));
        EXPECT_EQ(nullptr, Present(9));
        EXPECT_EQ(nullptr, Present(10));
        // A handler that makes nothing warns.
        SpawnCalls::s_Made = nullptr;
        NetworkAssetId empty{};
        empty.SetByte(0, 7);
        ClientScene::AddSpawnHandlers(empty, ostrel::NewDelegate<SpawnHandler, &SpawnCalls::Spawn>(),
            ostrel::NewDelegate<UnspawnHandler, &SpawnCalls::Unspawn>());
        Lines().clear();
        SpawnPrefab(11, 7);
        EXPECT_EQ(1u, LinesContaining("warning:"));
        EXPECT_EQ(nullptr, Present(11));
    }

    TEST_F(ClientSceneTest, SceneObjectsWaitInactiveAndReturnWhenDestroyed)
    {
        // One object for each reason to be taken or left out: first and later share scene id 3 and
        // the later one wins, active is already active, unsaved is ruled out by its hide flags,
        // and prefabMade has no scene id. Only one entry remains.
        ServerObject first = MakeObject({0}, 3);
        ServerObject later = MakeObject({0}, 3);
        ServerObject active = MakeObject({0}, 4);
        ServerObject unsaved = MakeObject({0}, 5);
        ServerObject prefabMade = MakeObject({0});
        for (const ServerObject& object : {first, later, unsaved, prefabMade})
            Engine().NativeOf(object.gameObject).active = false;
        Engine().NativeOf(unsaved.gameObject).hideFlags = 8;
        FindOnly({first, later, active, unsaved, prefabMade});
        Finished(0);
        ASSERT_EQ(1, ClientScene::get_dormantSceneObjects()->get_Count());
        EXPECT_EQ(later.identity, ClientScene::get_dormantSceneObjects()->get_Item(0).Identity.Get());
        Lines().clear();
        // Scene id 4 belongs to the active object, which was not collected, so this fails. Object
        // id 6 is not used up by the failure and serves the next spawn.
        SpawnScene(6, 4);
        EXPECT_EQ(1u, LinesContaining("error:"));

        SpawnScene(6, 3);
        EXPECT_EQ(later.identity, Present(6));
        EXPECT_TRUE(Engine().NativeOf(later.gameObject).active);
        EXPECT_EQ(0, ClientScene::get_dormantSceneObjects()->get_Count());
        Finished(1);
        EXPECT_TRUE(later.identity->get_IsClient());

        // Hidden, it goes back to wait under its scene id; a later spawn reuses the same object.
        Destroy(6, NetworkMessageType::ObjectHide);
        EXPECT_FALSE(Engine().NativeOf(later.gameObject).active);
        EXPECT_EQ(nullptr, Present(6));
        // Taking an object also removes it from the waiting list, so the second call finds
        // nothing.
        EXPECT_EQ(later.identity, ClientScene::TakeSceneObject(NetworkSceneObjectId{3}));
        EXPECT_EQ(nullptr, ClientScene::TakeSceneObject(NetworkSceneObjectId{3}));

        // One destroyed after it was collected is not spawned: the spawn is refused with its error.
        ServerObject unloaded = MakeObject({0}, 7);
        Engine().NativeOf(unloaded.gameObject).active = false;
        FindOnly({unloaded});
        Finished(0);
        // Both the game object and its identity lose their native side after the collection, while
        // the waiting entry still refers to them.
        CoreModuleTests::FakeEngine::DestroyNative(unloaded.gameObject);
        CoreModuleTests::FakeEngine::DestroyNative(unloaded.identity);
        Lines().clear();
        SpawnScene(8, 7);
        EXPECT_EQ(1u, LinesContaining("error:"));
        EXPECT_EQ(nullptr, Present(8));
    }

    TEST_F(ClientSceneTest, MessagesForUnknownObjectsWarnAndReadNoFurther)
    {
        struct Row
        {
            void (*handler)(NetworkMessage*);
            int16_t type;
            Bytes body;
            const char* named;
        };
        // Ids and hashes as packed values: RPCs and events put the hash first, lists after the id.
        for (const Row& row : {Row{&ClientScene::HandleUpdateVars, NetworkMessageType::UpdateVars, {9}, "9"},
                 Row{&ClientScene::HandleRpc, NetworkMessageType::Rpc, {77, 9}, "no object 9 for the remote call"},
                 Row{&ClientScene::HandleSyncEvent, NetworkMessageType::SyncEvent, {77, 9}, "9"},
                 Row{&ClientScene::HandleSyncList, NetworkMessageType::SyncList, {9, 77}, "9"}})
        {
            Lines().clear();
            DeliverBytes(row.handler, row.type, row.body);
            EXPECT_EQ(1u, LinesContaining("warning:")) << row.type;
            EXPECT_EQ(1u, LinesContaining(row.named)) << row.type;
        }
        // A destroy for an unknown id and an authority change for one are quiet at the default level.
        Lines().clear();
        Destroy(9);
        ClientAuthorityMessage* authority = ostrel::New<ClientAuthorityMessage>();
        authority->ObjectId = NetworkObjectId{9};
        Deliver(&ClientScene::HandleClientAuthority, NetworkMessageType::LocalClientAuthority, authority);
        EXPECT_TRUE(Lines().empty());
    }
}

OSTREL_CLASS(NetworkTests::SpawnCalls, System::Object)
{
    OSTREL_METHODS(Spawn, Unspawn)
}
