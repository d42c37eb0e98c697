// The server with two clients on the scriptable transport: spawns to ready observers, state
// updates per channel, commands by hash, remote calls and events, client authority, players,
// destruction, readiness and the server's own life.
#include "Managed/LudexEngine.Networking/Tests/NetworkServerTestSupport.h"

using namespace LudexEngine::Networking;
using CoreModuleTests::Engine;

namespace NetworkTests
{
    namespace
    {
        // The number itself has no meaning to the test. It only has to be the same in the
        // registration and in the message bodies.
        const int32_t kCommandHash = 0x1234;
    }

    // Spawns four objects while neither client is ready, then lets client 1 become ready and
    // checks the whole sequence it is sent. Client 2 stays connected but not ready, as the
    // control.
    TEST_F(NetworkServerTest, ReadyClientsGetEveryActiveObjectBetweenTheMarkers)
    {
        Connect({1, 2});
        ServerObject prefab = MakeObject({0}, 0, 7);
        // The scene id 5 makes this object travel as a scene spawn instead of a prefab spawn.
        // Having no behaviours, it also covers the empty payload.
        ServerObject scene = MakeObject({}, 5);
        ServerObject hidden = MakeObject({0});
        ServerObject serverOnly = MakeObject({0});
        serverOnly.identity->set_ServerOnly(true);
        for (const ServerObject& object : {prefab, scene, hidden, serverOnly})
            NetworkServer::SpawnOnNetwork(object.gameObject);
        EXPECT_EQ(4, NetworkServer::get_ServerObjects()->get_Count());
        // Switched off only after spawning, so the server still holds it among its four objects.
        // It must then be left out when a client becomes ready.
        Engine().NativeOf(hidden.gameObject).active = false;
        EXPECT_TRUE(TakeFrames(1).empty());

        Receive(1, NetworkMessageType::Ready, {});
        const std::vector<SentFrame> frames = TakeFrames(1);
        // 12 is the marker sent before and after the spawns, 3 the prefab spawn and 10 the scene
        // spawn. The markers differ in their State, 0 for the opening one and 1 for the closing
        // one.
        ASSERT_EQ((std::vector<int16_t>{12, 3, 10, 12}), Types(frames));
        EXPECT_EQ(0u, Read<ObjectSpawnFinishedMessage>(frames[0])->State);
        ObjectSpawnMessage* spawn = Read<ObjectSpawnMessage>(frames[1]);
        // The prefab was spawned first and SetUp restarts the ids at 1, hence id 1.
        EXPECT_EQ(1u, spawn->ObjectId.m_Value);
        EXPECT_EQ(7, spawn->AssetId.GetByte(0));
        // The payload is the initial state of the single behaviour, whose value is 10.
        EXPECT_EQ(Packed({10}), Bytes(spawn->Payload->Data(), spawn->Payload->Data() + spawn->Payload->Length()));
        ObjectSpawnSceneMessage* sceneSpawn = Read<ObjectSpawnSceneMessage>(frames[2]);
        EXPECT_EQ(5u, sceneSpawn->SceneId.m_Value);
        EXPECT_EQ(0, sceneSpawn->Payload->Length());
        EXPECT_EQ(1u, Read<ObjectSpawnFinishedMessage>(frames[3])->State);
        // The server-only object is observed, but never spawned on a client.
        EXPECT_EQ(1, serverOnly.identity->get_Observers()->get_Count());

        // A later spawn reaches the ready client only; a second ready message changes nothing.
        ServerObject late = MakeObject({0});
        NetworkServer::SpawnOnNetwork(late.gameObject);
        EXPECT_EQ((std::vector<int16_t>{3}), Types(TakeFrames(1)));
        EXPECT_TRUE(TakeFrames(2).empty());
        Receive(1, NetworkMessageType::Ready, {});
        EXPECT_TRUE(TakeFrames(1).empty());
    }

    // Covers two refusals: an object without an identity on a running server, and a proper object
    // after the server has stopped.
    TEST_F(NetworkServerTest, SpawningNeedsAnActiveServerAndAnIdentity)
    {
        LudexEngine::GameObject* bare = CoreModuleTests::NewBound<LudexEngine::GameObject>();
        NetworkServer::SpawnOnNetwork(bare);
        EXPECT_EQ(0, NetworkServer::get_ServerObjects()->get_Count());
        ServerObject object = MakeObject();
        NetworkServer::StopServer();
        NetworkServer::SpawnOnNetwork(object.gameObject);
        EXPECT_EQ(0, NetworkServer::get_ServerObjects()->get_Count());
        // An id of 0 shows that the identity was never started, so the refused spawn used up no
        // id.
        EXPECT_EQ(0u, object.identity->get_ObjectId().m_Value);
        // The count covers both refusals together, so a change to the logging of either one shows
        // here.
        EXPECT_EQ(3u, LinesContaining("error:"));
    }

    // Four objects are offered and only one qualifies: it has a scene id and no hide flags. Two
    // have scene ids but carry the hide flags 8 and 61, and the last has no scene id.
    TEST_F(NetworkServerTest, SceneObjectsSpawnUnlessHiddenOrMadeFromAPrefab)
    {
        ServerObject placed = MakeObject({0}, 3);
        ServerObject unsaved = MakeObject({0}, 4);
        ServerObject driver = MakeObject({0}, 5);
        ServerObject prefab = MakeObject({0});
        Engine().NativeOf(unsaved.gameObject).hideFlags = 8;
        Engine().NativeOf(driver.gameObject).hideFlags = 61;
        auto* found = ostrel::Array<ostrel::Ref<LudexEngine::Object>>::New(4);
        (*found)[0] = placed.identity, (*found)[1] = unsaved.identity, (*found)[2] = driver.identity;
        (*found)[3] = prefab.identity;
        // The fake engine returns this array when the server searches for identities, so it
        // decides which objects SpawnSceneObjects gets to see.
        Engine().foundObjects = found;
        // An object without this flag gets server authority on a plain start anyway. Setting it
        // makes the authority check below say something about scene spawning itself.
        placed.identity->set_LocalPlayerAuthority(true);
        EXPECT_TRUE(NetworkServer::SpawnSceneObjects());
        EXPECT_EQ(1, NetworkServer::get_ServerObjects()->get_Count());
        EXPECT_EQ(placed.gameObject, NetworkServer::FindServerObject(placed.identity->get_ObjectId()));
        // Scene objects stay under the server's authority.
        EXPECT_TRUE(placed.identity->get_HasAuthority());
        NetworkServer::StopServer();
        // On a stopped server the call still answers true, so the result alone does not show that
        // anything was spawned. The object count does.
        EXPECT_TRUE(NetworkServer::SpawnSceneObjects());
        EXPECT_EQ(0, NetworkServer::get_ServerObjects()->get_Count());
    }

    // Three behaviours on channels 0, 1 and 0, valued 10, 11 and 12, show how one object's changes
    // are grouped into messages.
    TEST_F(NetworkServerTest, DirtyBehavioursSendOneUpdatePerChannel)
    {
        Connect({1});
        Receive(1, NetworkMessageType::Ready, {});
        ServerObject object = MakeObject({0, 1, 0});
        NetworkServer::SpawnOnNetwork(object.gameObject);
        // Throws away the spawn message, so the checks below see updates only. The tick after it
        // shows that an object without dirty bits sends nothing.
        TakeFrames(1);
        NetworkServer::Tick();
        EXPECT_TRUE(TakeFrames(1).empty());

        for (int32_t i = 0; i < 3; ++i)
            BehaviourOf(object, i)->MarkDirty(1);
        Advance(1);
        NetworkServer::Tick();
        const std::vector<SentFrame> frames = TakeFrames(1);
        ASSERT_EQ(2u, frames.size());
        EXPECT_EQ(int16_t(NetworkMessageType::UpdateVars), frames[0].type);
        EXPECT_EQ(0, frames[0].channelId);
        // The body is the object id 1 followed by the values of the behaviours on channel 0 in
        // their order, 10 and 12. The behaviour valued 11 goes alone in the channel 1 message.
        EXPECT_EQ(Packed({1, 10, 12}), frames[0].body);
        EXPECT_EQ(1, frames[1].channelId);
        EXPECT_EQ(Packed({1, 11}), frames[1].body);
        // Sending clears the bits; otherwise the same update would go out again at a later tick.
        EXPECT_EQ(0u, BehaviourOf(object, 0)->get_DirtyBits());

        // A behaviour that writes nothing keeps its bits, and a message nobody wrote in is dropped.
        BehaviourOf(object, 1)->m_RefuseUpdates = true;
        BehaviourOf(object, 1)->MarkDirty(2);
        Advance(1);
        NetworkServer::Tick();
        EXPECT_TRUE(TakeFrames(1).empty());
        // The result is 2 and not 3 because bit 1 was cleared by the first update. Only the bit
        // marked since then is still waiting to be sent.
        EXPECT_EQ(2u, BehaviourOf(object, 1)->get_DirtyBits());
    }

    // Each body holds the hash, the target's object id and one argument. The argument differs from
    // command to command, so the recorded calls show exactly which ones ran.
    TEST_F(NetworkServerTest, CommandsRunOnlyForTheOwnersConnection)
    {
        NetworkBehaviour::RegisterCommandInvoker(ostrel::TypeObjectOf<StateBehaviour>(), kCommandHash,
            ostrel::NewDelegate<InvokerFunction, &StateBehaviour::RunCommand>());
        Connect({1, 2});
        ServerObject player = MakeObject({0});
        ASSERT_TRUE(NetworkServer::AddPlayer(ConnectionOf(1), player.gameObject, 0));
        const uint32_t playerId = player.identity->get_ObjectId().m_Value;
        // Connection 1 owns the player, so this one runs. The next comes from a connection that
        // does not own it, and the third names id 99, which no object has.
        Receive(1, NetworkMessageType::Command, Packed({kCommandHash, playerId, 5}));
        Receive(2, NetworkMessageType::Command, Packed({kCommandHash, playerId, 6}));
        Receive(2, NetworkMessageType::Command, Packed({kCommandHash, 99, 6}));

        // An object under client authority takes commands from its owner only.
        Receive(2, NetworkMessageType::Ready, {});
        ServerObject owned = MakeObject({0});
        owned.identity->set_LocalPlayerAuthority(true);
        ASSERT_TRUE(NetworkServer::SpawnOwnedBy(owned.gameObject, ConnectionOf(2)));
        const uint32_t ownedId = owned.identity->get_ObjectId().m_Value;
        Receive(2, NetworkMessageType::Command, Packed({kCommandHash, ownedId, 7}));
        // Being connected and having a player of its own gives connection 1 no right to an object
        // owned by connection 2.
        Receive(1, NetworkMessageType::Command, Packed({kCommandHash, ownedId, 8}));
        // An unknown hash and a cut-off body are refused without stopping the server.
        Receive(1, NetworkMessageType::Command, Packed({77, playerId}));
        Receive(1, NetworkMessageType::Command, Packed({kCommandHash}));
        // A valid command straight after the broken ones proves that the server and this
        // connection still work.
        Receive(1, NetworkMessageType::Command, Packed({kCommandHash, playerId, 9}));
        // The player is started and gives the server authority, hence "gained". The second object
        // has local-player authority, so its start is recorded without it. Of the commands, only
        // arguments 5, 7 and 9 get through.
        EXPECT_EQ((std::vector<std::string>{"server start", "gained", "command 10 5", "server start", "command 10 7",
                      "command 10 9"}),
            StateBehaviour::s_Calls);
        // Five commands are refused but only three warnings are expected, so some refusals are
        // reported in another way.
        EXPECT_EQ(3u, LinesContaining("warning:"));
        // The invoker table is static. Clearing it keeps this test's registration from being found
        // by later tests.
        NetworkBehaviour::s_Invokers = nullptr;
    }

    // Sends a remote call and an event first from an object that was not spawned, then from the
    // same object once client 1 observes it.
    TEST_F(NetworkServerTest, RpcsAndEventsReachTheReadyObservers)
    {
        Connect({1, 2});
        Receive(1, NetworkMessageType::Ready, {});
        ServerObject object = MakeObject({0});
        // Taken from the game object's component list, where the identity comes first, because the
        // identity has not been started at this point.
        StateBehaviour* behaviour = static_cast<StateBehaviour*>(Engine().NativeOf(object.gameObject).components[1]);
        NetworkWriter* writer = NewWriter();
        writer->BeginMessage(NetworkMessageType::Rpc);
        writer->WritePackedUInt32(3);
        behaviour->SendRpc(writer, 0);
        behaviour->SendSyncEvent(writer, 0);
        // Both sends are dropped with a warning each, since the object is not on the network yet.
        EXPECT_EQ(2u, LinesContaining("warning:"));

        NetworkServer::SpawnOnNetwork(object.gameObject);
        TakeFrames(1);
        // BeginMessage starts the writer afresh. The body checks below depend on that: they expect
        // 3 alone and 4 alone, with nothing left of the earlier message.
        writer->BeginMessage(NetworkMessageType::Rpc);
        writer->WritePackedUInt32(3);
        behaviour->SendRpc(writer, 1);
        writer->BeginMessage(NetworkMessageType::SyncEvent);
        writer->WritePackedUInt32(4);
        behaviour->SendSyncEvent(writer, 0);
        const std::vector<SentFrame> frames = TakeFrames(1);
        // 2 is the remote call and 7 the event, in the order they were sent although they use
        // different channels.
        ASSERT_EQ((std::vector<int16_t>{2, 7}), Types(frames));
        EXPECT_EQ(1, frames[0].channelId);
        EXPECT_EQ(Packed({3}), frames[0].body);
        EXPECT_EQ(Packed({4}), frames[1].body);
        // Client 2 never became ready, so it does not observe the object and receives neither
        // message.
        EXPECT_TRUE(TakeFrames(2).empty());
    }

    // Follows one object through a full cycle of authority, from server to client 1 and back, with
    // the refused requests in between.
    TEST_F(NetworkServerTest, AuthorityIsGivenAndTakenBack)
    {
        std::vector<std::string> changes;
        Connect({1, 2});
        Receive(1, NetworkMessageType::Ready, {});
        ServerObject object = MakeObject({0});
        NetworkServer::SpawnOnNetwork(object.gameObject);
        NetworkConnection* first = ConnectionOf(1);
        // Without local-player authority it cannot be given.
        EXPECT_FALSE(object.identity->GrantClientAuthority(first));
        object.identity->set_LocalPlayerAuthority(true);
        TakeFrames(1);
        // Spawning has already recorded a start and a gain. Clearing the list leaves only the
        // callbacks of the hand-over to compare.
        StateBehaviour::s_Calls.clear();

        ASSERT_TRUE(object.identity->GrantClientAuthority(first));
        EXPECT_EQ(first, object.identity->get_ClientAuthorityOwner());
        EXPECT_FALSE(object.identity->get_HasAuthority());
        ASSERT_EQ(1, first->get_OwnedObjects()->get_Count());
        // With an owner in place, a second client cannot be granted authority, and a client that
        // is not the owner cannot have it revoked. Neither attempt sends a frame, as the single
        // frame below shows.
        EXPECT_FALSE(object.identity->GrantClientAuthority(ConnectionOf(2)));
        EXPECT_FALSE(object.identity->RevokeClientAuthority(ConnectionOf(2)));
        std::vector<SentFrame> frames = TakeFrames(1);
        ASSERT_EQ((std::vector<int16_t>{15}), Types(frames));
        EXPECT_TRUE(Read<ClientAuthorityMessage>(frames[0])->Authority);

        ASSERT_TRUE(object.identity->RevokeClientAuthority(first));
        EXPECT_EQ(nullptr, object.identity->get_ClientAuthorityOwner());
        EXPECT_TRUE(object.identity->get_HasAuthority());
        EXPECT_EQ(0, first->get_OwnedObjects()->get_Count());
        frames = TakeFrames(1);
        ASSERT_EQ((std::vector<int16_t>{15}), Types(frames));
        EXPECT_FALSE(Read<ClientAuthorityMessage>(frames[0])->Authority);
        // These are the server's own callbacks: it loses authority when the client is granted it,
        // and gains it back on the revoke.
        EXPECT_EQ((std::vector<std::string>{"lost", "gained"}), StateBehaviour::s_Calls);
        EXPECT_FALSE(object.identity->RevokeClientAuthority(first));
        // Has to come before the player is added: AddPlayer makes connection 2 ready and would
        // send it frames.
        EXPECT_TRUE(TakeFrames(2).empty());

        // A player object's authority cannot be taken.
        ServerObject player = MakeObject({0});
        ASSERT_TRUE(NetworkServer::AddPlayer(ConnectionOf(2), player.gameObject, 0));
        EXPECT_FALSE(player.identity->RevokeClientAuthority(ConnectionOf(2)));
        // Five calls in this test are refused: two grants, two revokes on the first object and one
        // on the player.
        EXPECT_EQ(5u, LinesContaining("error:"));
    }

    // Walks through the limits on player slots, then replaces and removes the player in slot 16,
    // all on a single connection.
    TEST_F(NetworkServerTest, PlayerSlotsAreCheckedAndOwnedByTheirConnection)
    {
        Connect({1});
        NetworkConnection* connection = ConnectionOf(1);
        struct Row
        {
            int16_t id;
            bool added;
            size_t warnings;
            size_t errors;
        };
        // 16 is accepted quietly, 17 is accepted with a warning, and 33 and -1 are refused with
        // one error line each.
        for (const Row& row : {Row{16, true, 0, 0}, Row{17, true, 1, 0}, Row{33, false, 0, 1}, Row{-1, false, 0, 1}})
        {
            // Emptied for each row, so the counts belong to this add alone.
            Lines().clear();
            ServerObject player = MakeObject({0});
            EXPECT_EQ(row.added, NetworkServer::AddPlayer(connection, player.gameObject, row.id)) << row.id;
            EXPECT_EQ(row.warnings, LinesContaining("warning:")) << row.id;
            // The two counts are added, so a line matching both texts would count twice. Each
            // refusal must therefore match exactly one of them.
            EXPECT_EQ(row.errors, LinesContaining("error:") + LinesContaining("too high")) << row.id;
        }
        EXPECT_TRUE(connection->IsReady);
        std::vector<SentFrame> frames = TakeFrames(1);
        // The first add made the connection ready (both markers), then spawn and owner per player.
        EXPECT_EQ((std::vector<int16_t>{12, 12, 3, 4, 3, 4}), Types(frames));
        OwnerMessage* owner = Read<OwnerMessage>(frames[5]);
        // Frame 5 is the owner message of the second accepted player, which took slot 17. The
        // refused slots 33 and -1 sent no frames.
        EXPECT_EQ(17, owner->PlayerControllerId);

        // A slot whose player lives refuses a second one; replacing keeps the old one spawned.
        ServerObject other = MakeObject({0});
        EXPECT_FALSE(NetworkServer::AddPlayer(connection, other.gameObject, 16));
        PlayerController* old = nullptr;
        ASSERT_TRUE(connection->GetPlayerController(16, old));
        // Kept before the replacement, because afterwards slot 16 leads to the new player and no
        // longer to this one.
        NetworkIdentity* oldIdentity = old->Identity;
        EXPECT_TRUE(NetworkServer::ReplacePlayer(connection, other.gameObject, 16));
        EXPECT_FALSE(oldIdentity->get_IsLocalPlayer());
        // The three are the old player of slot 16, the player of slot 17 and the replacement.
        // Objects from refused adds were never registered.
        EXPECT_EQ(3, NetworkServer::get_ServerObjects()->get_Count());
        EXPECT_EQ((std::vector<int16_t>{3, 4}), Types(TakeFrames(1)));

        // The client removes that player: it is destroyed on the network.
        Receive(1, NetworkMessageType::RemovePlayer, {16, 0});
        // The replacement is gone, while the old player of slot 16 and the player of slot 17 stay.
        EXPECT_EQ(2, NetworkServer::get_ServerObjects()->get_Count());
        EXPECT_EQ((std::vector<int16_t>{1}), Types(TakeFrames(1)));
        // The slot is empty now, so the same message is only logged and destroys nothing more.
        Receive(1, NetworkMessageType::RemovePlayer, {16, 0});
        EXPECT_EQ(1u, LinesContaining("could not find the player"));
    }

    // Compares the two ways to take an object off the network: unspawning leaves the game object
    // usable, while destroying also destroys it in the engine.
    TEST_F(NetworkServerTest, DestroyTellsEveryObserverAndFreesTheObject)
    {
        Connect({1, 2});
        Receive(1, NetworkMessageType::Ready, {});
        Receive(2, NetworkMessageType::Ready, {});
        ServerObject object = MakeObject({0});
        object.identity->set_LocalPlayerAuthority(true);
        ASSERT_TRUE(NetworkServer::SpawnOwnedBy(object.gameObject, ConnectionOf(2)));
        TakeFrames(1);
        TakeFrames(2);

        NetworkServer::UnspawnFromNetwork(object.gameObject);
        EXPECT_EQ((std::vector<int16_t>{1}), Types(TakeFrames(1)));
        EXPECT_EQ((std::vector<int16_t>{1}), Types(TakeFrames(2)));
        EXPECT_EQ(0, NetworkServer::get_ServerObjects()->get_Count());
        // The links have to be cleared on both sides, on the owner's list as well as on an
        // observer's. Otherwise the connections would keep pointing at an object that is no longer
        // on the network.
        EXPECT_EQ(0, ConnectionOf(2)->get_OwnedObjects()->get_Count());
        EXPECT_EQ(0, ConnectionOf(1)->get_VisibleObjects()->get_Count());
        EXPECT_TRUE(object.identity->IsFlaggedForReset());

        // Spawned again, it starts from a clean state under a new id; destroying it destroys the object.
        NetworkServer::SpawnOnNetwork(object.gameObject);
        // The object had id 1 before. A new spawn takes the next id from the counter, so the old
        // one is not used again.
        EXPECT_EQ(2u, object.identity->get_ObjectId().m_Value);
        EXPECT_EQ(nullptr, object.identity->get_ClientAuthorityOwner());
        NetworkServer::DestroyOnNetwork(object.gameObject);
        EXPECT_NE(std::string::npos, Engine().Joined().find("Destroy("));
        // Without an object there is no identity to send for.
        EXPECT_FALSE(NetworkServer::SendToAllObservers(nullptr, NetworkMessageType::ObjectDestroy,
            ostrel::New<ObjectDestroyMessage>()));
    }

    // A connection can stop observing in two ways: by becoming not ready, which sends no message
    // per object, or by being removed from one object, which does.
    TEST_F(NetworkServerTest, NotReadyConnectionsStopObservingWithoutHideMessages)
    {
        Connect({1});
        Receive(1, NetworkMessageType::Ready, {});
        ServerObject object = MakeObject({0});
        NetworkServer::SpawnOnNetwork(object.gameObject);
        TakeFrames(1);
        NetworkServer::MarkAllNotReady();
        // The one frame tells the client it is no longer ready. No frame of type 13, the hide
        // message, comes with it, although the object has lost its observer.
        EXPECT_EQ((std::vector<int16_t>{36}), Types(TakeFrames(1)));
        EXPECT_EQ(0, object.identity->get_Observers()->get_Count());
        // The connection is already not ready, so marking it again sends nothing.
        NetworkServer::MarkNotReady(ConnectionOf(1));
        EXPECT_TRUE(TakeFrames(1).empty());

        // A removed observer gets a hide message.
        Receive(1, NetworkMessageType::Ready, {});
        // Becoming ready again makes the connection an observer once more and sends the spawn
        // sequence. It is discarded here so that only the hide message remains.
        TakeFrames(1);
        object.identity->RemoveObserver(ConnectionOf(1));
        const std::vector<SentFrame> frames = TakeFrames(1);
        ASSERT_EQ((std::vector<int16_t>{13}), Types(frames));
        // A hide message has the same body as a destroy message, the object id, so it is read with
        // the same class.
        EXPECT_EQ(1u, Read<ObjectDestroyMessage>(frames[0])->ObjectId.m_Value);
    }

    // The behaviour starts to refuse after client 1 became an observer and before client 2 is
    // ready. Client 1 is therefore kept while client 2 is turned away.
    TEST_F(NetworkServerTest, ObserversAreWhatTheBehavioursAllow)
    {
        Connect({1, 2});
        Receive(1, NetworkMessageType::Ready, {});
        ServerObject object = MakeObject({0});
        NetworkServer::SpawnOnNetwork(object.gameObject);
        BehaviourOf(object, 0)->m_RefuseObservers = true;
        Receive(2, NetworkMessageType::Ready, {});
        // Only the two markers arrive, with no spawn between them, because the single object
        // refuses this observer.
        EXPECT_EQ((std::vector<int16_t>{12, 12}), Types(TakeFrames(2)));
        EXPECT_EQ(1, object.identity->get_Observers()->get_Count());
        // Without a behaviour that rebuilds the set, a rebuild that is not the first changes nothing.
        object.identity->RebuildObservers(false);
        EXPECT_EQ(1, object.identity->get_Observers()->get_Count());
    }

    // The test counts ticks exactly. Connect and Receive tick as well, so adding either of them
    // here would shift the numbers.
    TEST_F(NetworkServerTest, TheTickSkipsAndLaterPurgesObjectsDestroyedBehindItsBack)
    {
        ServerObject object = MakeObject({0});
        ServerObject kept = MakeObject({0});
        NetworkServer::SpawnOnNetwork(object.gameObject);
        NetworkServer::SpawnOnNetwork(kept.gameObject);
        NetworkServer::Tick();
        // Destroys the identity directly in the fake engine without telling the server, whose
        // table still holds the entry.
        CoreModuleTests::FakeEngine::DestroyNative(object.identity);
        for (int32_t i = 0; i < 99; ++i)
            NetworkServer::Tick();
        // The tick above and these 99 make 100, and the dead entry is still counted after them.
        // The next tick removes it and leaves the living object alone.
        EXPECT_EQ(2, NetworkServer::get_ServerObjects()->get_Count());
        NetworkServer::Tick();
        EXPECT_EQ(1, NetworkServer::get_ServerObjects()->get_Count());
        EXPECT_EQ(kept.gameObject, NetworkServer::FindServerObject(kept.identity->get_ObjectId()));
    }

    // Gives a client a player and a second object it owns, then disconnects it through a transport
    // event.
    TEST_F(NetworkServerTest, DisconnectWarnsOfLivePlayersAndDropsAuthority)
    {
        Connect({1});
        ServerObject player = MakeObject({0});
        ASSERT_TRUE(NetworkServer::AddPlayer(ConnectionOf(1), player.gameObject, 0));
        ServerObject owned = MakeObject({0});
        owned.identity->set_LocalPlayerAuthority(true);
        // The owner is named by its player object instead of its connection. The player must have
        // been added first for the connection to be found.
        ASSERT_TRUE(NetworkServer::SpawnOwnedBy(owned.gameObject, player.gameObject));
        // Drops the lines logged during the set-up, so the single warning counted below comes from
        // the disconnect.
        Lines().clear();
        PushEvent(NetworkEventType::DisconnectEvent, 1);
        NetworkServer::Tick();
        EXPECT_EQ(1u, LinesContaining("warning:"));
        // The object outlives its owner, so the link to the closed connection must be removed
        // along with the connection's place among the observers.
        EXPECT_EQ(nullptr, owned.identity->get_ClientAuthorityOwner());
        EXPECT_EQ(0, owned.identity->get_Observers()->get_Count());
        // The server destroys nothing itself.
        EXPECT_EQ(2, NetworkServer::get_ServerObjects()->get_Count());
    }

    // Checks first a connection with nothing to destroy, then one with a player, an owned object
    // and a view of an object it does not own.
    TEST_F(NetworkServerTest, AConnectionsObjectsGoWithIt)
    {
        Connect({1, 2});
        NetworkConnection* connection = ConnectionOf(1);
        NetworkServer::DestroyConnectionObjects(connection);
        // The connection has no player at this point, which is reported as a warning instead of
        // passing silently.
        EXPECT_EQ(1u, LinesContaining("warning:"));
        ServerObject player = MakeObject({0});
        ASSERT_TRUE(NetworkServer::AddPlayer(connection, player.gameObject, 1));
        ServerObject owned = MakeObject({0});
        owned.identity->set_LocalPlayerAuthority(true);
        ASSERT_TRUE(NetworkServer::SpawnOwnedBy(owned.gameObject, player.gameObject));
        ServerObject other = MakeObject({0});
        NetworkServer::SpawnOnNetwork(other.gameObject);
        TakeFrames(1);

        // Sends to a player's owner find its connection; an unknown player or connection id finds none.
        ostrel::Ref<ObjectSpawnFinishedMessage> message = ostrel::New<ObjectSpawnFinishedMessage>();
        EXPECT_TRUE(NetworkServer::SendToPlayerOwner(player.gameObject, 70, message));
        EXPECT_FALSE(NetworkServer::SendToPlayerOwner(other.gameObject, 70, message));
        // Connection 2 never became ready and still gets this message, so sending by connection id
        // does not depend on readiness.
        NetworkServer::SendToConnectionId(2, 71, message);
        NetworkServer::SendToConnectionId(9, 71, message);
        NetworkServer::SendToConnectionId(-1, 71, message);
        EXPECT_EQ((std::vector<int16_t>{70}), Types(TakeFrames(1)));
        EXPECT_EQ((std::vector<int16_t>{71}), Types(TakeFrames(2)));
        // One error line for each of the three failed sends: the object that is no player, id 9
        // and id -1.
        EXPECT_EQ(3u, LinesContaining("error:"));

        NetworkServer::DestroyConnectionObjects(connection);
        // The player and the owned object are destroyed. The third object stays, because seeing an
        // object does not make the connection its owner.
        EXPECT_EQ(1, NetworkServer::get_ServerObjects()->get_Count());
        EXPECT_EQ(other.gameObject, NetworkServer::FindServerObject(other.identity->get_ObjectId()));
        EXPECT_EQ(0, connection->get_PlayerControllers()->get_Count());
        // One destroy message for each of the two objects; the connection is still open and
        // observing, so it is told about both.
        EXPECT_EQ((std::vector<int16_t>{1, 1}), Types(TakeFrames(1)));
    }

    // Tests both sides of the size limit with one writer: 32767 bytes are sent, and one more byte
    // makes the send raise.
    TEST_F(NetworkServerTest, WritersOf32768BytesAreRefused)
    {
        Connect({1});
        Receive(1, NetworkMessageType::Ready, {});
        TakeFrames(1);
        NetworkWriter* writer = NewWriter();
        writer->BeginMessage(60);
        // Starts at 4 because the message header already fills four bytes. The loop adds 32763
        // more, which makes 32767 in total.
        for (int32_t i = 4; i < 32767; ++i)
            writer->WriteByte(1);
        writer->EndMessage();
        // With no context object the message is not tied to one object's observers, so the test
        // needs only a ready connection and no spawned object.
        NetworkServer::SendWriterToReadyObservers(nullptr, writer, 0);
        NetworkServer::Tick();
        // Larger than a packet, it travels in fragments.
        const std::vector<SentFrame> frames = TakeFrames(1);
        ASSERT_LT(20u, frames.size());
        for (const SentFrame& frame : frames)
            EXPECT_EQ(int16_t(NetworkMessageType::Fragment), frame.type);
        // Brings the writer to 32768 bytes, the first refused size.
        writer->WriteByte(1);
        EXPECT_EQ("LudexException: NetworkWriter used buffer is too big!", Raised([&] {
            NetworkServer::SendWriterToReadyObservers(nullptr, writer, 0);
        }));
    }

    // Covers two ways a null can turn up in a send: an object that has no observers because it
    // never started, and an empty entry in an observer list.
    TEST_F(NetworkServerTest, NullReferencesWhileSendingBytesToObserversBecomeAWarning)
    {
        Connect({1});
        Receive(1, NetworkMessageType::Ready, {});
        ServerObject object = MakeObject({0});
        NetworkServer::SpawnOnNetwork(object.gameObject);
        TakeFrames(1);
        ByteArray* bytes = ByteArray::New(4);
        // An empty message of type 60.
        (*bytes)[2] = 60;

        // A never-spawned object and a null observer entry are both reported, not raised.
        ServerObject unspawned = MakeObject({0});
        // Added behind the real observer on purpose: the send reaches client 1 before it meets the
        // null.
        object.identity->ObserverList()->Add(nullptr);
        for (LudexEngine::GameObject* context : {unspawned.gameObject, object.gameObject})
            EXPECT_EQ("(none)", Raised([&] { NetworkServer::SendBytesToReadyObservers(context, bytes, 4, 0); }));
        EXPECT_EQ(2u, LinesContaining("has not been spawned"));
        // The ready observer before the null entry was still sent to.
        NetworkServer::Tick();
        EXPECT_EQ((std::vector<int16_t>{60}), Types(TakeFrames(1)));
    }

    // Separates the calls that only look at the server object from those that create it, then runs
    // a server that opens no host of its own.
    TEST_F(NetworkServerTest, TheServerObjectIsMadeOnlyByItsAccessorsAndForgottenOnStop)
    {
        NetworkServer::StopServer();
        EXPECT_EQ(nullptr, NetworkServer::PeekCurrent());
        // Neither the tick nor the activity check creates a server object, as the second look at
        // it confirms.
        NetworkServer::Tick();
        EXPECT_FALSE(NetworkServer::get_IsActive());
        EXPECT_EQ(nullptr, NetworkServer::PeekCurrent());
        // Reading the port is an accessor that does create the object, so from here on there is
        // one even though no host is open.
        EXPECT_EQ(0, NetworkServer::get_BoundPort());
        EXPECT_NE(nullptr, NetworkServer::PeekCurrent());

        // An application's ready handler stays; external-only opens no host but is active.
        NetworkServer::AddHandler(NetworkMessageType::Ready, RecordingHandlers::Recorder());
        NetworkServer::set_ExternalOnly(true);
        // Cleared just before opening, so an empty list afterwards proves that the transport was
        // not asked for anything.
        FakeTransport().calls.clear();
        ASSERT_TRUE(NetworkServer::OpenHost(0));
        EXPECT_TRUE(NetworkServer::get_IsActive());
        EXPECT_TRUE(FakeTransport().calls.empty());
        std::vector<int16_t> handlerIds;
        MessageHandlerDictionary* entries = NetworkServer::get_HandlerEntries();
        for (auto it = entries->GetEnumerator(); it.MoveNext();)
            handlerIds.push_back(it.get_Current().get_Key());
        // 35 is the ready message. It comes first because the test registered it before OpenHost
        // added the server's own handlers behind it.
        EXPECT_EQ((std::vector<int16_t>{35, 5, 6, 16, 38, 40, 41, 42, 17}), handlerIds);
        NetworkConnection* adopted = NewConnection(Topology({5, 0}), ostrel::New<MessageHandlerTable>());
        ASSERT_TRUE(NetworkServer::AdoptConnection(adopted));
        EXPECT_FALSE(NetworkServer::AdoptConnection(adopted));
        // Four bytes are a header with an empty body. The connection was made with an empty
        // handler table of its own, so the recorder can be reached only through the server's
        // handlers.
        adopted->TransportReceive(ArrayOf(Frame(NetworkMessageType::Ready, {})), 4, 0);
        EXPECT_EQ(1u, Recorded().size());
        // The recorder stands in place of the server's ready handler, so nothing marks the
        // connection ready.
        EXPECT_FALSE(adopted->IsReady);
        EXPECT_TRUE(NetworkServer::ReleaseConnection(7));
        EXPECT_TRUE(NetworkServer::ReleaseConnection(7));
        // Releasing 7 answers true both times, while 8 was never adopted and is refused.
        EXPECT_FALSE(NetworkServer::ReleaseConnection(8));
        NetworkServer::StopServer();
        // Stopping also resets the external-only setting, so a server opened later is not affected
        // by it.
        EXPECT_FALSE(NetworkServer::get_ExternalOnly());
        EXPECT_TRUE(FakeTransport().calls.empty());
    }

    // Starts identities directly, without a spawn, to check ids and callbacks on their own.
    TEST_F(NetworkServerTest, TheIdentityStartsOnceAndHandsOutIdsInOrder)
    {
        ServerObject object = MakeObject({0});
        object.identity->StartOnServer(false);
        // The second start must change nothing: the id stays 1 and the callbacks are recorded
        // once.
        object.identity->StartOnServer(false);
        EXPECT_EQ(1u, object.identity->get_ObjectId().m_Value);
        // Without local-player authority the server holds authority from the start.
        EXPECT_EQ((std::vector<std::string>{"server start", "gained"}), StateBehaviour::s_Calls);
        NetworkIdentity::ReserveObjectId(NetworkObjectId{10});
        NetworkIdentity::ReserveObjectId(NetworkObjectId{5});
        // Reserving moves the counter past the given id but never back. After 10 the next id is
        // 11, and the later 5 does not lower it.
        EXPECT_EQ(11u, NetworkIdentity::NextObjectId().m_Value);

        // A preset id is refused without the server recording the object or calling a callback.
        ServerObject preset = MakeObject({0});
        preset.identity->SetObjectId(NetworkObjectId{40});
        preset.identity->StartOnServer(false);
        EXPECT_EQ(nullptr, NetworkServer::FindServerObject(NetworkObjectId{40}));
        EXPECT_EQ(2u, StateBehaviour::s_Calls.size());
        // A callback that raises is logged and the next behaviour still starts.
        ServerObject raising = MakeObject({0, 0});
        // The identity has not started, so its behaviours are collected by hand before BehaviourOf
        // can reach one.
        raising.identity->CollectBehaviours();
        BehaviourOf(raising, 0)->m_RaiseOnStart = true;
        raising.identity->StartOnServer(false);
        // Two entries were there already. Both behaviours add a start and a gain, which makes six;
        // the raising one is included because it records its start before it throws.
        EXPECT_EQ(6u, StateBehaviour::s_Calls.size());
        EXPECT_EQ(1u, LinesContaining("start refused"));
        // Without the reset mark a reset changes nothing.
        raising.identity->ResetState();
        EXPECT_NE(0u, raising.identity->get_ObjectId().m_Value);
    }
}
