// A host's in-process client: messages to the server are handled inside the send, messages to the
// client wait for its next update in send order; readiness, players and destruction on a host.
#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/ConnectionArray.h"
#include "Managed/LudexEngine.Networking/LocalClient.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkServerTestSupport.h"

using namespace LudexEngine::Networking;

namespace NetworkTests
{
    namespace
    {
        const int16_t kRequest = 100;
        const int16_t kReply = 101;
        const int16_t kEcho = 102;
        const int16_t kRaise = 103;
    }

    // Handlers of both sides, recording "side type" in the order they ran, with the first body byte
    // of requests, replies and destroy messages.
    struct HostCalls : System::Object
    {
        static inline std::vector<std::string> s_Calls;

        static std::string Entry(const char* side, NetworkMessage* message)
        {
            std::string text = std::string(side) + " " + std::to_string(message->MessageType);
            const int16_t type = message->MessageType;
            if (type == kRequest || type == kReply || type == int16_t(NetworkMessageType::ObjectDestroy))
                text += " " + std::to_string(message->Reader->ReadByte());
            return text;
        }
        // Answers each request with a reply carrying the request's byte.
        static void OnServer(NetworkMessage* message)
        {
            s_Calls.push_back(Entry("server", message));
            if (message->MessageType != kRequest)
                return;
            IntegerMessage* reply = ostrel::New<IntegerMessage>();
            reply->Value = 7;
            message->Connection->Send(kReply, reply);
        }
        // An echo sends one more request from inside the client's delivery.
        static void OnClient(NetworkMessage* message)
        {
            s_Calls.push_back(Entry("client", message));
            if (message->MessageType == kEcho)
                message->Connection->Send(kRequest, ostrel::New<EmptyMessage>());
            if (message->MessageType == kRaise)
                ostrel::ThrowNew("System", "InvalidOperationException", "handler refused");
        }
    };

    class NetworkHostTest : public NetworkServerTest
    {
    protected:
        void SetUp() override
        {
            NetworkServerTest::SetUp();
            HostCalls::s_Calls.clear();
        }
        static NetworkMessageHandler* ServerHandler()
        {
            return ostrel::NewDelegate<NetworkMessageHandler, &HostCalls::OnServer>();
        }
        static NetworkMessageHandler* ClientHandler()
        {
            return ostrel::NewDelegate<NetworkMessageHandler, &HostCalls::OnClient>();
        }
        // A local client whose handlers record, attached to the server.
        static LocalClient* Attach(bool connectMessage)
        {
            for (int16_t type : {kRequest, kReply, int16_t(NetworkMessageType::Connect)})
                NetworkServer::AddHandler(type, ServerHandler());
            LocalClient* client = ostrel::New<LocalClient>();
            for (int16_t type :
                {kReply, kEcho, kRaise, int16_t(NetworkMessageType::Connect), int16_t(NetworkMessageType::Disconnect)})
                client->RegisterHandler(type, ClientHandler());
            client->ConnectToLocalServer(connectMessage);
            return client;
        }
        static LocalConnectionToClient* ServerSide()
        {
            return ostrel::As<LocalConnectionToClient>(NetworkServer::get_LocalConnectionList()->get_Item(0));
        }
        static std::vector<std::string> TakeCalls()
        {
            std::vector<std::string> calls;
            calls.swap(HostCalls::s_Calls);
            return calls;
        }
    };

    TEST_F(NetworkHostTest, ClientSendsAreHandledAtOnceAndRepliesWaitForTheNextUpdate)
    {
        LocalClient* client = Attach(true);
        // The server's connect handler ran inside the attach; the client's waits for its update.
        EXPECT_EQ((std::vector<std::string>{"server 32"}), TakeCalls());
        EXPECT_EQ(0, client->get_Connection()->ConnectionId);
        EXPECT_EQ(-1, client->get_Connection()->HostId);
        EXPECT_TRUE(client->get_IsConnected());
        EXPECT_TRUE(NetworkClient::get_Active());

        IntegerMessage* request = ostrel::New<IntegerMessage>();
        request->Value = 5;
        EXPECT_TRUE(client->Send(kRequest, request));
        EXPECT_TRUE(client->SendUnreliable(kRequest, request));
        EXPECT_EQ((std::vector<std::string>{"server 100 5", "server 100 5"}), TakeCalls());
        client->Update();
        EXPECT_EQ((std::vector<std::string>{"client 32", "client 101 7", "client 101 7"}), TakeCalls());
        client->Update();
        EXPECT_TRUE(TakeCalls().empty());

        // A request sent from a client handler is answered on the following update, not this one.
        ServerSide()->Send(kEcho, ostrel::New<EmptyMessage>());
        client->Update();
        EXPECT_EQ((std::vector<std::string>{"client 102", "server 100 0"}), TakeCalls());
        client->Update();
        EXPECT_EQ((std::vector<std::string>{"client 101 7"}), TakeCalls());

        // A message no side handles: the server refuses it with an error, the client skips it silently.
        Lines().clear();
        EXPECT_FALSE(client->Send(kEcho, ostrel::New<EmptyMessage>()));
        EXPECT_EQ(1u, LinesContaining("error:"));
        ServerSide()->Send(kRequest, ostrel::New<EmptyMessage>());
        client->Update();
        EXPECT_TRUE(TakeCalls().empty());
        EXPECT_EQ(1u, Lines().size());
    }

    TEST_F(NetworkHostTest, AttachingWithoutTheConnectMessageAndTheRefusals)
    {
        LocalClient* client = Attach(false);
        TakeCalls();
        client->Update();
        EXPECT_TRUE(TakeCalls().empty());
        EXPECT_EQ(-1, NetworkServer::AttachLocalClient(client));
        EXPECT_EQ(1, NetworkServer::get_LocalConnectionList()->get_Count());

        // Bytes: none are refused with an error; an unhandled type is refused silently.
        NetworkConnection* toServer = client->get_Connection();
        Lines().clear();
        EXPECT_FALSE(toServer->SendBytes(ArrayOf(Frame(kRequest, {})), 0, 0));
        EXPECT_EQ(1u, LinesContaining("error:"));
        Lines().clear();
        EXPECT_FALSE(NetworkServer::DeliverLocalBytes(toServer, ArrayOf(Frame(kEcho, {})), 4, 0));
        EXPECT_FALSE(NetworkServer::DeliverLocalBytes(toServer, ArrayOf({1, 0}), 2, 0));
        EXPECT_TRUE(Lines().empty());
        EXPECT_TRUE(toServer->SendBytes(ArrayOf(Frame(kRequest, {9})), 1, 0));
        EXPECT_EQ((std::vector<std::string>{"server 100 9"}), TakeCalls());

        int32_t messages = -1, buffered = -1, bytes = -1, perSecond = -1;
        ServerSide()->GetStatsOut(messages, buffered, bytes, perSecond);
        EXPECT_EQ(0, messages + buffered + bytes + perSecond);
    }

    TEST_F(NetworkHostTest, QueuedBytesSurviveTheSendersReuseOfItsArray)
    {
        LocalClient* client = Attach(false);
        TakeCalls();
        NetworkWriter* writer = NewWriter();
        writer->BeginMessage(kReply);
        writer->WriteByte(1);
        writer->EndMessage();
        ServerSide()->SendWriter(writer, 0);
        // The sender reuses its writer for the next object's message before the client updates.
        writer->Rewind();
        writer->BeginMessage(kReply);
        writer->WriteByte(2);
        writer->EndMessage();
        ServerSide()->SendBytes(writer->AsArray(), 2, 0);
        writer->Rewind();
        writer->BeginMessage(kEcho);
        writer->EndMessage();
        client->Update();
        // The count is not used: the frame header decides what the handler reads.
        EXPECT_EQ((std::vector<std::string>{"client 101 1", "client 101 2"}), TakeCalls());
    }

    TEST_F(NetworkHostTest, AHandlerThatRaisesEndsOnlyItsOwnMessage)
    {
        LocalClient* client = Attach(false);
        TakeCalls();
        ServerSide()->Send(kRaise, ostrel::New<EmptyMessage>());
        ServerSide()->Send(kReply, ostrel::New<EmptyMessage>());
        client->Update();
        EXPECT_EQ((std::vector<std::string>{"client 103", "client 101 0"}), TakeCalls());
        client->Update();
        EXPECT_TRUE(TakeCalls().empty());
    }

    TEST_F(NetworkHostTest, DisconnectingDetachesAndQueuesAFinalMessage)
    {
        LocalClient* client = Attach(false);
        TakeCalls();
        client->Disconnect();
        EXPECT_FALSE(client->get_IsConnectedLocally());
        EXPECT_EQ(ClientConnectState::Disconnected, client->get_ConnectState());
        EXPECT_EQ(0, NetworkServer::get_LocalConnectionList()->get_Count());
        EXPECT_EQ(nullptr, NetworkServer::get_ConnectionSlots()->get_Item(0));
        client->Update();
        EXPECT_EQ((std::vector<std::string>{"client 33"}), TakeCalls());
        // A second disconnect queues nothing more; a new client can attach.
        client->Disconnect();
        client->Update();
        EXPECT_TRUE(TakeCalls().empty());
        client->Shutdown();
        LocalClient* next = ostrel::New<LocalClient>();
        next->ConnectToLocalServer(false);
        EXPECT_EQ(0, next->get_Connection()->ConnectionId);
    }

    TEST_F(NetworkHostTest, TheHostsPlayerAndObjectsLiveOnItsOwnClient)
    {
        ServerObject before = MakeObject({0});
        NetworkServer::SpawnOnNetwork(before.gameObject);
        LocalClient* client = Attach(false);
        TakeCalls();
        NetworkServer::StartLocalClientObjects();
        EXPECT_TRUE(before.identity->get_IsClient());
        EXPECT_EQ(before.gameObject, ClientScene::FindClientObject(before.identity->get_ObjectId()));
        EXPECT_TRUE(NetworkServer::get_LocalClientRunning());

        // Adding the player readies the local connection: no markers, the object observed and started.
        ServerObject player = MakeObject({0});
        LocalConnectionToClient* local = ServerSide();
        ASSERT_TRUE(NetworkServer::AddPlayer(local, player.gameObject, 0));
        EXPECT_TRUE(local->IsReady);
        EXPECT_EQ(1, before.identity->get_Observers()->get_Count());
        EXPECT_TRUE(player.identity->get_IsLocalPlayer());
        EXPECT_TRUE(player.identity->get_HasAuthority());
        EXPECT_EQ(local, player.identity->get_ClientAuthorityOwner());
        EXPECT_EQ(client->get_Connection(), player.identity->get_ConnectionToServer());
        EXPECT_EQ(player.gameObject, ClientScene::FindClientObject(player.identity->get_ObjectId()));
        // Objects spawned while the host's client runs start on it at once: the player and a later one.
        EXPECT_TRUE(player.identity->get_IsClient());
        ServerObject later = MakeObject({0});
        NetworkServer::SpawnOnNetwork(later.gameObject);
        EXPECT_TRUE(later.identity->get_IsClient());
        EXPECT_EQ(later.gameObject, ClientScene::FindClientObject(later.identity->get_ObjectId()));
        PlayerController* slot = ClientScene::get_localPlayerSlots()->get_Item(0);
        EXPECT_EQ(player.gameObject, slot->GameObject.Get());
        EXPECT_TRUE(client->get_Connection()->IsReady);

        // What the local client was sent: the first object's spawn, the player's from its observers'
        // rebuild and again to the ready observers, the later object's, and no owner message.
        // The host's client has the in-process handler set: none for spawn series or owners.
        EXPECT_TRUE(client->get_Connection()->HasHandler(NetworkMessageType::ObjectHide));
        EXPECT_FALSE(client->get_Connection()->HasHandler(NetworkMessageType::SpawnFinished));
        EXPECT_FALSE(client->get_Connection()->HasHandler(NetworkMessageType::Owner));
        for (int16_t type : {int16_t(NetworkMessageType::ObjectSpawn), int16_t(NetworkMessageType::SpawnFinished),
                 int16_t(NetworkMessageType::Owner), int16_t(NetworkMessageType::ObjectDestroy)})
        {
            client->UnregisterHandler(type);
            client->RegisterHandlerIfAbsent(type, ClientHandler());
        }
        client->Update();
        EXPECT_EQ((std::vector<std::string>{"client 3", "client 3", "client 3", "client 3"}), TakeCalls());

        // Destroying forgets the object on the host's client without waiting for a message.
        NetworkServer::DestroyOnNetwork(before.gameObject);
        EXPECT_EQ(nullptr, ClientScene::FindClientObject(NetworkObjectId{1}));
        client->Update();
        EXPECT_EQ((std::vector<std::string>{"client 1 1"}), TakeCalls());
    }

    TEST_F(NetworkHostTest, TheConnectionTableKeepsLocalAndRemoteIdsApart)
    {
        ConnectionArray* table = ostrel::New<ConnectionArray>();
        NetworkConnection* first = ostrel::New<NetworkConnection>();
        NetworkConnection* second = ostrel::New<NetworkConnection>();
        EXPECT_EQ(-1, table->AddLocal(first));
        EXPECT_EQ(-2, table->AddLocal(second));
        EXPECT_EQ(-2, second->ConnectionId);
        EXPECT_EQ(second, table->Get(-2));
        EXPECT_EQ(nullptr, table->Get(-3));
        EXPECT_EQ(nullptr, table->GetIfPresent(-1));

        NetworkConnection* remote = ostrel::New<NetworkConnection>();
        Lines().clear();
        EXPECT_EQ(5, table->Add(5, remote));
        EXPECT_EQ(6, table->get_Count());
        EXPECT_EQ(nullptr, table->Get(4));
        EXPECT_EQ(-1, table->Add(5, first));
        EXPECT_EQ(-1, table->Add(-1, first));
        EXPECT_EQ(nullptr, table->Get(6));
        EXPECT_EQ(nullptr, table->GetIfPresent(6));
        table->Remove(6);
        EXPECT_EQ(4u, LinesContaining("warning:"));
        EXPECT_EQ(remote, table->GetIfPresent(5));
        table->Remove(5);
        table->Remove(-1);
        table->Remove(-7);
        EXPECT_EQ(6, table->get_Count());
        EXPECT_EQ(nullptr, table->Get(5));
        EXPECT_EQ(nullptr, table->Get(-1));
        EXPECT_EQ(-2, table->get_LocalIndex());
    }

    TEST_F(NetworkHostTest, TheConnectionTableFindsPlayersOfLocalAndRemoteConnections)
    {
        ConnectionArray* table = ostrel::New<ConnectionArray>();
        NetworkConnection* local = ostrel::New<NetworkConnection>();
        NetworkConnection* remote = ostrel::New<NetworkConnection>();
        table->AddLocal(local);
        table->Add(1, remote);
        ServerObject mine = MakeObject();
        ServerObject theirs = MakeObject();
        ServerObject nobody = MakeObject();
        local->SetPlayerController(ostrel::New<PlayerController>(mine.gameObject, 0));
        remote->SetPlayerController(ostrel::New<PlayerController>(theirs.gameObject, 2));
        NetworkConnection* found = nullptr;
        EXPECT_TRUE(table->ContainsPlayer(mine.gameObject, found));
        EXPECT_EQ(local, found);
        EXPECT_TRUE(table->ContainsPlayer(theirs.gameObject, found));
        EXPECT_EQ(remote, found);
        // Not found: the last connection examined is given out.
        EXPECT_FALSE(table->ContainsPlayer(nobody.gameObject, found));
        EXPECT_EQ(remote, found);
        EXPECT_FALSE(table->ContainsPlayer(nullptr, found));
        EXPECT_EQ(nullptr, found);
    }
}

OSTREL_CLASS(NetworkTests::HostCalls, System::Object)
{
    OSTREL_METHODS(OnServer, OnClient)
}
