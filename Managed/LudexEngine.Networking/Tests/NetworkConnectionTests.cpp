// Connections, the simple server and the client over the scriptable transport layer.
#include <functional>
#include <random>

#include "Managed/LudexEngine.Networking/Tests/NetworkConnectionFuzzInput.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkTransportFake.h"
#include "Platform/Ostrel/OstrelApi.h"
#include "Testing/FuzzSupport.h"

using namespace LudexEngine::Networking;

namespace NetworkTests
{
    namespace
    {
        // Shared base for the connection, simple server and client tests below. It supplies a
        // connection with two channels, of types 5 and 0, whose handler table starts without
        // handlers, so a test registers just the message ids it wants dispatched.
        class NetworkConnectionTest : public NetworkTransportTest
        {
        protected:
            void SetUp() override
            {
                NetworkTransportTest::SetUp();
                // The table has to exist before the connection, which is built around it. Handlers
                // that a test registers later through m_Table still reach the connection, because
                // both refer to the same table.
                m_Table = ostrel::New<MessageHandlerTable>();
                m_Connection = NewConnection(Topology({5, 0}), m_Table);
            }

            // Feeds bytes to the connection on channel 0 as one packet. A negative count means the
            // whole array, so a test that needs to pass a negative count to the connection must
            // call TransportReceive directly.
            void Receive(const Bytes& bytes, int32_t count = -1)
            {
                m_Connection->TransportReceive(ArrayOf(bytes), count < 0 ? int32_t(bytes.size()) : count, 0);
            }
            // Reduces the recorded messages to their type ids in arrival order, so one comparison
            // checks which handlers ran, how often and in what sequence.
            static std::vector<int16_t> RecordedTypes()
            {
                std::vector<int16_t> types;
                for (const RecordedMessage& message : Recorded())
                    types.push_back(message.type);
                return types;
            }
            // Counts log lines that start with "error:". Warnings have another prefix and are not
            // counted, and the total covers the lines logged since the log was last cleared.
            static size_t ErrorLines()
            {
                size_t count = 0;
                // rfind with position 0 can match at the very start of the line and nowhere else,
                // which makes it a prefix test. The same word later in a line does not count.
                for (const std::string& line : Lines())
                    count += line.rfind("error:", 0) == 0 ? 1 : 0;
                return count;
            }

            // The fixture keeps its managed objects in Ref members, while the test bodies use
            // plain pointers for objects that live no longer than the test function.
            ostrel::Ref<MessageHandlerTable> m_Table;
            ostrel::Ref<NetworkConnection> m_Connection;
        };

        // Joins frames end to end with nothing between them, which is how several messages share
        // one packet. The receiver finds the boundaries from the size at the start of a frame.
        Bytes Concat(std::initializer_list<Bytes> parts)
        {
            Bytes all;
            for (const Bytes& part : parts)
                all.insert(all.end(), part.begin(), part.end());
            return all;
        }
    }

    TEST_F(NetworkConnectionTest, FrameWithoutHandlerDropsTheRestOfThePacket)
    {
        m_Table->Register(40, RecordingHandlers::Recorder());
        m_Table->Register(42, RecordingHandlers::Recorder());
        // Type 41 has no handler. The connection cannot go on from there, so the frame of type 42
        // is lost although its handler is registered: one message is recorded and one error line
        // is logged for the packet.
        Receive(Concat({Frame(40, {1, 2}), Frame(41, {3}), Frame(42, {4})}));
        EXPECT_EQ((std::vector<int16_t>{40}), RecordedTypes());
        EXPECT_EQ((Bytes{1, 2}), Recorded()[0].body);
        EXPECT_EQ(1u, ErrorLines());
    }

    TEST_F(NetworkConnectionTest, HandlersThatReadTooLittleOrTooMuchLeaveTheNextFrameIntact)
    {
        m_Table->Register(40, ostrel::NewDelegate<NetworkMessageHandler, &RecordingHandlers::ReadTooFar>());
        m_Table->Register(42, RecordingHandlers::Recorder());
        // The position of the next frame comes from the size in the frame header and not from
        // where the handler stopped reading. The handler for type 40 meets a three-byte body and
        // then an empty one, and both following frames of type 42 still arrive with their own
        // bodies.
        Receive(Concat({Frame(40, {9, 9, 9}), Frame(42, {5, 6}), Frame(40, {}), Frame(42, {7})}));
        EXPECT_EQ((std::vector<int16_t>{40, 42, 40, 42}), RecordedTypes());
        // Entries 1 and 3 are the frames of type 42, since the handler for type 40 records its
        // calls as well.
        EXPECT_EQ((Bytes{5, 6}), Recorded()[1].body);
        EXPECT_EQ((Bytes{7}), Recorded()[3].body);
    }

    // A frame that runs past the received bytes raises the reader's out-of-range error (also when the array
    // holds more: the receive buffer is reused); the frames before it were dispatched.
    TEST_F(NetworkConnectionTest, MalformedPacketsAreRefused)
    {
        m_Table->Register(42, RecordingHandlers::Recorder());
        const Bytes good = Frame(42, {1});
        // Marks a case that passes the full array length. It cannot be a small negative number,
        // because -5 is itself a count under test and must reach the connection unchanged.
        const int32_t kWhole = INT32_MIN;
        struct Case
        {
            const char* name;
            Bytes bytes;
            int32_t count;
            size_t dispatched;
            bool raises;
        };
        // The good frame takes five bytes: two for the size, two for the type and one of body. In
        // the case inside the array, the second frame needs six bytes and the array holds eleven,
        // but a count of 10 leaves five, so it raises. A count of 100 over a five-byte array
        // dispatches the one frame and raises nothing.
        const Case cases[] = {
            {"empty count", good, 0, 0, false},
            {"negative count", good, -5, 0, false},
            {"truncated header", Concat({good, Bytes{3, 0}}), kWhole, 1, true},
            {"body past the received bytes", Concat({good, Bytes{200, 0, 42, 0, 1}}), kWhole, 1, true},
            {"body past the count, inside the array", Concat({good, Frame(42, {2, 3})}), 10, 1, true},
            {"count past the array", good, 100, 1, false},
            {"stale bytes after the count", Concat({good, Frame(42, {2})}), 5, 1, false},
        };
        for (const Case& c : cases)
        {
            // The record and the log are shared by the whole test, so they are emptied before a
            // case. Otherwise the dispatched count would include frames from earlier cases.
            Recorded().clear();
            Lines().clear();
            std::string raised;
            try
            {
                m_Connection->TransportReceive(ArrayOf(c.bytes), c.count == kWhole ? int32_t(c.bytes.size()) : c.count,
                    0);
            }
            catch (const ostrel::ManagedException& e)
            {
                // Stores the class name alone, so the comparison below does not depend on the
                // message text. The string stays empty when nothing is thrown, which is what the
                // cases that do not raise expect.
                raised = ostrel_api_class_name(ostrel_api_object_class(e.Get()));
            }
            EXPECT_EQ(c.dispatched, Recorded().size()) << c.name;
            EXPECT_EQ(c.raises ? "IndexOutOfRangeException" : "", raised) << c.name;
            // Refusing a packet is reported through the exception alone: even the raising cases
            // leave the log empty.
            EXPECT_TRUE(Lines().empty()) << c.name;
        }
    }

    TEST_F(NetworkConnectionTest, MutatedPacketsNeverCrash)
    {
        // Lets debug lines through, so the code that builds them runs on the mutated input too.
        LogFilter::set_currentLogLevel(LogFilter::kDebug);
        // A packet of frames for every id, then a fragmented message in three packets, on each channel.
        Bytes frames;
        // The first body byte repeats the id and the other two are fixed, so a frame takes seven
        // bytes whatever its id.
        for (int16_t id = 0; id <= NetworkMessageType::Highest; ++id)
        {
            const Bytes frame = Frame(id, {uint8_t(id), 1, 2});
            frames.insert(frames.end(), frame.begin(), frame.end());
        }
        // A fragment body starts with 0 for a piece, followed by a two-byte length and that many
        // bytes, or with 1 for the end marker. The two pieces join to 1, 0, 35, 0, which has the
        // layout of a frame header with size 1 and type 35.
        const Bytes pieces[] = {Frame(17, {0, 2, 0, 1, 0}), Frame(17, {0, 2, 0, 35, 0}), Frame(17, {1})};
        for (uint8_t channel = 0; channel < 3; ++channel)
        {
            // The fuzz input is one channel byte followed by packets, with a two-byte length, low
            // byte first, ahead of a packet. The large packet needs both length bytes, for which
            // the size is split here.
            Bytes seed = {channel, uint8_t(frames.size() & 0xFF), uint8_t(frames.size() >> 8)};
            seed.insert(seed.end(), frames.begin(), frames.end());
            for (const Bytes& piece : pieces)
            {
                // The pieces are 9, 9 and 5 bytes long, so the high byte of the length can be a
                // constant 0.
                seed.push_back(uint8_t(piece.size()));
                seed.push_back(0);
                seed.insert(seed.end(), piece.begin(), piece.end());
            }
            // The unmutated seed must run as four packets, the one with all the ids and the three
            // fragment packets. This shows that the seed is well formed before mutations start
            // from it.
            EXPECT_EQ(4, RunNetworkConnectionFuzzInput(seed.data(), seed.size()));
            // A fixed seed per channel makes a failing round repeatable, and adding the channel
            // gives the three channels different mutations. With 300 rounds each, 900 mutated
            // inputs are run.
            std::mt19937 random(207 + channel);
            for (int round = 0; round < 300; ++round)
            {
                // A round starts from the intact seed again, so damage does not pile up until the
                // input is refused at its first bytes. The result of the run is ignored because a
                // mutation may change how many packets the input holds.
                Bytes mutated = seed;
                fuzz_support::Mutate(mutated, random);
                RunNetworkConnectionFuzzInput(mutated.data(), mutated.size());
            }
        }
    }

    // A peer list, an authority change and a reconnect request from a peer, mutated: the migration
    // manager reads them, chooses a new host and parks after each list, and nothing escapes.
    TEST_F(NetworkConnectionTest, MutatedMigrationMessagesNeverCrash)
    {
        LogFilter::set_currentLogLevel(LogFilter::kDeveloper);
        const Bytes peers = {0x02, 0x02, 0x00, 0x00, 0x01, 0x00, 0x68, 0x07, 0x01, 0x00, 0x01, 0x01, 0x00, 0x01, 0x01,
            0x00, 0x61, 0x07, 0x00, 0x00, 0x02, 0x02, 0x00, 0x04, 0x05};
        Bytes frames = Frame(NetworkMessageType::NetworkInfo, peers);
        for (const Bytes& frame : {Frame(NetworkMessageType::PeerClientAuthority, {0x01, 0x03, 0x01}),
                 Frame(NetworkMessageType::PeerClientAuthority, {0x01, 0x02, 0x00}),
                 Frame(NetworkMessageType::ReconnectPlayer, {0x01, 0x00, 0x02, 0x01, 0x00, 0x07})})
            frames.insert(frames.end(), frame.begin(), frame.end());
        // Channel 0, then the packet length. The four frames take 29, 7, 7 and 10 bytes, 53
        // together, so the length fits in the low byte and the high byte is 0. A longer peer list
        // that pushes the total past 255 would need both bytes, as in the test above.
        Bytes seed = {0, uint8_t(frames.size()), 0};
        seed.insert(seed.end(), frames.begin(), frames.end());
        EXPECT_EQ(1, RunNetworkConnectionFuzzInput(seed.data(), seed.size()));
        // The warning proves that the intact seed gets as far as parking an object. Without this
        // check the rounds below could pass while the messages were being dropped early. It is
        // counted before the mutated runs, which may log the same line again.
        size_t parkWarnings = 0;
        for (const std::string& line : Lines())
            parkWarnings += line.find("no object 2 of connection 1 to park") != std::string::npos ? 1 : 0;
        EXPECT_EQ(1u, parkWarnings);
        // The generator starts from a constant, so the 2000 rounds are the same in every run and a
        // failure can be reproduced.
        std::mt19937 random(211);
        for (int round = 0; round < 2000; ++round)
        {
            Bytes mutated = seed;
            fuzz_support::Mutate(mutated, random);
            RunNetworkConnectionFuzzInput(mutated.data(), mutated.size());
        }
    }

    TEST_F(NetworkConnectionTest, FragmentsReachTheirHandlerThroughTheFragmentMessage)
    {
        // Reassembly is itself a message handler. A receiving connection without OnFragment in its
        // table would treat the pieces as messages of an unknown type and dispatch nothing.
        m_Table->RegisterIfAbsent(NetworkMessageType::Fragment,
            ostrel::NewDelegate<NetworkMessageHandler, &NetworkConnection::OnFragment>());
        m_Table->Register(45, RecordingHandlers::Recorder());
        // The sender has its own empty table because it only produces packets. Both ends use the
        // same channel layout, and channel 0, of type 5, is one that may split a message.
        NetworkConnection* sender = NewConnection(Topology({5, 0}), ostrel::New<MessageHandlerTable>());
        // With no delay the packets reach the fake transport during SendBytes. Otherwise they
        // would wait in the channel for a later flush and the loop below would find nothing to
        // deliver.
        sender->SetMaxDelay(0);
        // The frame is 2504 bytes long with its header. Multiplying by 7 gives neighbouring bytes
        // different values and repeats only every 256 bytes, so a lost, doubled or swapped piece
        // shows up when the bodies are compared.
        Bytes body(2500);
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = uint8_t(i * 7);
        const Bytes frame = Frame(45, body);
        ASSERT_TRUE(sender->SendBytes(ArrayOf(frame), int32_t(frame.size()), 0));
        for (const FakeSent& packet : FakeTransport().sent)
            m_Connection->TransportReceive(ArrayOf(packet.bytes), int32_t(packet.bytes.size()), 0);
        // One record for the whole transfer: the pieces are not passed to the recorder, and the
        // joined frame is dispatched once under its own type, 45.
        ASSERT_EQ(1u, Recorded().size());
        EXPECT_EQ(body, Recorded()[0].body);

        // An end marker with nothing joined is refused, not read as a frame.
        Recorded().clear();
        m_Connection->TransportReceive(ArrayOf(Frame(17, {1})), 5, 0);
        // This piece carries two bytes, 1 and 2. The end marker after it closes a joined message
        // shorter than the four-byte frame header, and that reaches no handler either.
        m_Connection->TransportReceive(ArrayOf(Frame(17, {0, 2, 0, 1, 2})), 9, 0);
        m_Connection->TransportReceive(ArrayOf(Frame(17, {1})), 5, 0);
        EXPECT_TRUE(Recorded().empty());
    }

    TEST_F(NetworkConnectionTest, ChannelsAndSends)
    {
        // Four channels of different types, with a packet size of 1200 and 100 held back from it.
        // Type 5 gets 1200 - 100 = 1100 bytes, while type 4 starts from 12800 and gets 12700. Of
        // the two, type 5 may fragment and type 4 may not.
        NetworkConnection* connection = NewConnection(Topology({4, 5, 0, 2}, 1200, 100), m_Table);
        EXPECT_EQ(12800 - 100, connection->ChannelAt(0)->MaxPacketSize);
        EXPECT_TRUE(connection->ChannelAt(0)->IsReliable);
        EXPECT_FALSE(connection->ChannelAt(0)->AllowFragmentation);
        EXPECT_EQ(1100, connection->ChannelAt(1)->MaxPacketSize);
        EXPECT_TRUE(connection->ChannelAt(1)->AllowFragmentation);
        EXPECT_FALSE(connection->ChannelAt(2)->IsReliable);
        EXPECT_FALSE(connection->ChannelAt(3)->AllowFragmentation);

        // This connection has channel 0 alone. Send works on it, while SendUnreliable finds no
        // channel to use, returns false and logs one error.
        NetworkConnection* single = NewConnection(Topology({5}), m_Table);
        single->SetMaxDelay(0);
        IntegerMessage* message = ostrel::New<IntegerMessage>(300);
        EXPECT_TRUE(single->Send(50, message));
        ASSERT_EQ(1u, FakeTransport().sent.size());
        EXPECT_EQ(0, FakeTransport().sent[0].channelId);
        // Size 2 and type 50, both low byte first, then the value in packed form: 300 is stored as
        // 0xF1 followed by 300 - 240 = 60, which is 0x3C.
        EXPECT_EQ((Bytes{2, 0, 50, 0, 0xF1, 0x3C}), FakeTransport().sent[0].bytes);
        EXPECT_FALSE(single->SendUnreliable(50, message));
        EXPECT_EQ(1u, ErrorLines());
        // A connection that was never initialised has no channels. Sending on it returns false
        // with a warning, so it does not raise the error count checked above.
        EXPECT_FALSE(ostrel::New<NetworkConnection>()->SendBytes(ArrayOf({1}), 1, 0));
        EXPECT_EQ("warning:Channels not initialized sending on id '0", Lines().back());
        EXPECT_EQ("hostId: 1 connectionId: 7 isReady: False channel count: 1", Utf8(single->ToString()));
    }

    TEST_F(NetworkConnectionTest, PlatformProtocolsOnAnotherPlatformRaise)
    {
        HostTopology* topology = Topology({5});
        // The flag has to be set before the connection is made, because the configuration is
        // checked while the connection is being set up.
        topology->get_DefaultConfig()->m_UsePlatformSpecificProtocols = true;
        // Raised gives a text that begins with the exception's class name. The first 27 characters
        // are exactly that name, so the message behind it is not compared.
        EXPECT_EQ("ArgumentOutOfRangeException", Raised([&] { NewConnection(topology, m_Table); }).substr(0, 27));
    }

    TEST_F(NetworkConnectionTest, PlayerSlotsAndOwnedObjects)
    {
        PlayerController* player = ostrel::New<PlayerController>();
        // A controller sits in the slot that equals its id, so storing id 3 in an empty list makes
        // it four long. Slots 0 to 2 exist but hold no usable player, which is why the lookup of
        // id 1 fails.
        player->PlayerControllerId = 3;
        m_Connection->SetPlayerController(player);
        EXPECT_EQ(4, m_Connection->get_PlayerControllers()->get_Count());
        PlayerController* found = nullptr;
        EXPECT_FALSE(m_Connection->GetPlayerController(1, found));
        EXPECT_TRUE(m_Connection->GetPlayerController(3, found));
        EXPECT_EQ(player, found);
        // Id 4 lies just past the four slots. Removing it logs an error and leaves the player in
        // slot 3 alone.
        m_Connection->RemovePlayerController(4);
        EXPECT_EQ(1u, ErrorLines());
        m_Connection->RemovePlayerController(3);
        EXPECT_FALSE(m_Connection->GetPlayerController(3, found));

        NetworkIdentity* identity = CoreModuleTests::NewBound<NetworkIdentity>();
        identity->SetObjectId(NetworkObjectId{12});
        // The collection of owned objects is made by the first add. Removing before that must cope
        // with there being none and must not create one, so readers of get_OwnedObjects have to
        // expect null.
        m_Connection->RemoveOwnedObject(identity);
        EXPECT_EQ(nullptr, m_Connection->get_OwnedObjects());
        m_Connection->AddOwnedObject(identity);
        // Adding the same object again is harmless: the collection still holds it once.
        m_Connection->AddOwnedObject(identity);
        EXPECT_EQ(1, m_Connection->get_OwnedObjects()->get_Count());
    }

    // A missing argument raises a NullReferenceException in the caller, as a managed call would; the
    // connection stays usable.
    TEST_F(NetworkConnectionTest, MissingArgumentsRaiseNullReferenceExceptions)
    {
        NetworkIdentity* identity = CoreModuleTests::NewBound<NetworkIdentity>();
        identity->SetObjectId(NetworkObjectId{12});
        m_Connection->AddOwnedObject(identity);
        NetworkConnection* fresh = ostrel::New<NetworkConnection>();
        // The casts on the null arguments choose between overloads: the InvokeHandler that takes a
        // NetworkMessage and the MessageTypeStats constructor that copies another record. The
        // calls run in the listed order, and fresh stays uninitialised because its one Initialize
        // call fails.
        const std::pair<const char*, std::function<void()>> calls[] = {
            {"Initialize", [&] { fresh->Initialize(ostrel::NewString("peer"), 1, 2, nullptr); }},
            {"SendByChannel", [&] { m_Connection->SendByChannel(50, nullptr, 0); }},
            {"SendWriter", [&] { m_Connection->SendWriter(nullptr, 0); }},
            {"SetPlayerController", [&] { m_Connection->SetPlayerController(nullptr); }},
            {"AddToVisibleSet", [&] { m_Connection->AddToVisibleSet(nullptr); }},
            {"RemoveFromVisibleSet", [&] { m_Connection->RemoveFromVisibleSet(nullptr, false); }},
            {"AddOwnedObject", [&] { m_Connection->AddOwnedObject(nullptr); }},
            {"RemoveOwnedObject", [&] { m_Connection->RemoveOwnedObject(nullptr); }},
            {"HandleFragment", [&] { m_Connection->HandleFragment(nullptr, 0); }},
            {"OnFragment", [&] { NetworkConnection::OnFragment(nullptr); }},
            {"InvokeHandler", [&] { m_Connection->InvokeHandler(static_cast<NetworkMessage*>(nullptr)); }},
            {"SetHandlers", [&] { fresh->SetHandlers(nullptr); }},
            {"MessageTypeStats", [&] { ostrel::New<MessageTypeStats>(static_cast<MessageTypeStats*>(nullptr)); }},
        };
        for (const auto& [name, call] : calls)
            EXPECT_EQ("NullReferenceException", Raised(call).substr(0, 22)) << name;
        // Initialize stores the address before it touches the missing topology, so the address is
        // kept while no channels exist. The failed add and remove calls left the visible set empty
        // and the one owned object in place.
        EXPECT_EQ("peer", Utf8(fresh->Address));
        EXPECT_EQ(0, fresh->ChannelCount());
        EXPECT_EQ(0, m_Connection->get_VisibleObjects()->get_Count());
        EXPECT_EQ(1, m_Connection->get_OwnedObjects()->get_Count());
        m_Connection->SetMaxDelay(0);
        EXPECT_TRUE(m_Connection->Send(50, ostrel::New<IntegerMessage>(300)));
        EXPECT_EQ(1u, FakeTransport().sent.size());
    }

    // The visible set lists an object once however often it is shown, so one removal takes it out.
    TEST_F(NetworkConnectionTest, TheVisibleSetHoldsAnObjectOnce)
    {
        NetworkIdentity* identity = CoreModuleTests::NewBound<NetworkIdentity>();
        NetworkIdentity* other = CoreModuleTests::NewBound<NetworkIdentity>();
        m_Connection->AddToVisibleSet(identity);
        m_Connection->AddToVisibleSet(other);
        m_Connection->AddToVisibleSet(identity);
        // Three calls for two objects give a count of 2. If the repeated call had added an entry,
        // the count would be 3 here and the object would still be listed after the removal below.
        EXPECT_EQ(2, m_Connection->get_VisibleObjects()->get_Count());
        m_Connection->RemoveFromVisibleSet(identity, true);
        ASSERT_EQ(1, m_Connection->get_VisibleObjects()->get_Count());
        EXPECT_EQ(other, m_Connection->get_VisibleObjects()->get_Item(0));
    }

    // A connection is disposable: through the interface too, its channels go and sends fail.
    TEST_F(NetworkConnectionTest, DisposingThroughTheInterfaceDropsTheChannels)
    {
        System::IDisposable* disposable = ostrel::As<System::IDisposable>(m_Connection.Get());
        ASSERT_NE(nullptr, disposable);
        // The call goes through the interface, as a managed using block would make it, and must
        // end up in the connection's own cleanup. Afterwards Send returns false instead of
        // raising.
        disposable->Dispose();
        EXPECT_EQ(0, m_Connection->ChannelCount());
        EXPECT_FALSE(m_Connection->Send(42, ostrel::New<IntegerMessage>(1)));
    }

    TEST_F(NetworkConnectionTest, LabelsAndDump)
    {
        // An id inside the table without a name is shown as its number in brackets, as for 19 and
        // 20. Ids outside the table, here -1 and 48, give an empty string and do not raise.
        EXPECT_EQ("[20]", Utf8(NetworkMessageType::Label(20)));
        EXPECT_EQ("None", Utf8(NetworkMessageType::Label(0)));
        EXPECT_EQ("PeerClientAuthority", Utf8(NetworkMessageType::Label(18)));
        EXPECT_EQ("[19]", Utf8(NetworkMessageType::Label(19)));
        EXPECT_EQ("", Utf8(NetworkMessageType::Label(48)));
        EXPECT_EQ("", Utf8(NetworkMessageType::Label(-1)));
        EXPECT_EQ("Connect", Utf8(NetworkMessageType::Label(32)));
        // Dump stops at the given count, so the third byte is left out, and it writes a comma
        // after a byte, the last one included.
        EXPECT_EQ("[1,255,]", Utf8(NetworkMessage::Dump(ArrayOf({1, 255, 3}), 2)));
        MessageTypeStats* stats = ostrel::New<MessageTypeStats>();
        stats->m_MessageType = 35;
        stats->m_Count = 2;
        EXPECT_EQ("Ready: count=2 bytes=0", Utf8(stats->ToString()));
    }

    // A connection's statistics are keyed by message type id (empty: the package counts in the channels), and
    // the totals over several connections add the counters of each id.
    TEST_F(NetworkConnectionTest, MessageStatisticsAreKeyedByMessageTypeAndMergeById)
    {
        MessageTypeStatsList* own = m_Connection->get_MessageStats();
        ASSERT_NE(nullptr, own);
        EXPECT_EQ(0, own->get_Count());
        auto record = [](int16_t type, int32_t count, int32_t bytes) {
            MessageTypeStats* stats = ostrel::New<MessageTypeStats>();
            stats->m_MessageType = type, stats->m_Count = count, stats->m_Bytes = bytes;
            return stats;
        };
        // The key has to match the m_MessageType inside the record: the list is looked up by key,
        // while the text is labelled from the field.
        own->set_Item(35, record(35, 2, 10));
        own->set_Item(40, record(40, 1, 4));
        MessageTypeStatsList* other = ostrel::New<MessageTypeStatsList>();
        other->set_Item(35, record(35, 3, 30));
        MessageTypeStatsList* total = ostrel::New<MessageTypeStatsList>();
        // The first merge goes into an empty total and the second adds to it. Type 35 ends with 2
        // + 3 = 5 messages and 10 + 30 = 40 bytes; type 40 occurs in one list and is taken over as
        // it is.
        MessageTypeStats::MergeInto(total, own);
        MessageTypeStats::MergeInto(total, other);
        ASSERT_EQ(2, total->get_Count());
        EXPECT_EQ("Ready: count=5 bytes=40", Utf8(total->get_Item(35)->ToString()));
        EXPECT_EQ(1, total->get_Item(40)->m_Count);
        // Had the first merge put the connection's record itself into the total, the second merge
        // would have raised this count to 5.
        EXPECT_EQ(2, own->get_Item(35)->m_Count);  // the connection's own record is not the total's
    }

    TEST_F(NetworkConnectionTest, DisconnectClosesTheLinkAndKeepsTheHost)
    {
        m_Connection->IsReady = true;
        m_Connection->Disconnect();
        EXPECT_EQ("", Utf8(m_Connection->Address));
        EXPECT_FALSE(m_Connection->IsReady);
        // get_IsConnected stays true after Disconnect, so it cannot tell a caller that the link
        // was closed. The emptied address and the cleared IsReady show that.
        EXPECT_TRUE(m_Connection->get_IsConnected());
        EXPECT_EQ((std::vector<std::string>{"Disconnect(1,7)"}), FakeTransport().calls);
    }

    // ---- simple server ------------------------------------------------------------------------

    struct CountingConnection : NetworkConnection
    {
    };

    namespace
    {
        // Adds a simple server with one recorder for connect, disconnect and type 42. Because they
        // share the recorder, the recorded order is the order in which the server dispatched them.
        class NetworkSimpleServerTest : public NetworkConnectionTest
        {
        protected:
            void SetUp() override
            {
                NetworkConnectionTest::SetUp();
                m_Server = ostrel::New<NetworkSimpleServer>();
                m_Server->AddHandler(NetworkMessageType::Connect, RecordingHandlers::Recorder());
                m_Server->AddHandler(NetworkMessageType::Disconnect, RecordingHandlers::Recorder());
                m_Server->AddHandler(42, RecordingHandlers::Recorder());
            }
            ostrel::Ref<NetworkSimpleServer> m_Server;
        };
    }

    TEST_F(NetworkSimpleServerTest, PollWithoutAHostDoesNothing)
    {
        PushEvent(NetworkEventType::ConnectEvent, 1);
        m_Server->Poll();
        // The event is still queued, so Poll did not read from the transport at all. The same
        // holds after the host is closed, and an event that arrives between hosts is not
        // swallowed.
        EXPECT_EQ(1u, FakeTransport().events.size());
        EXPECT_TRUE(m_Server->OpenHost(ostrel::NewString("127.0.0.1"), 0));
        m_Server->CloseHost();
        m_Server->Poll();
        EXPECT_EQ(1u, FakeTransport().events.size());
        EXPECT_EQ((std::vector<std::string>{"AddHost(0)", "RemoveHost(0)"}), FakeTransport().calls);
    }

    TEST_F(NetworkSimpleServerTest, InitialisesOnceAndKeepsAGivenTopology)
    {
        HostTopology* topology = Topology({3});
        m_Server->SetTopology(topology);
        m_Server->EnsureInitialized();
        m_Server->EnsureInitialized();
        // The second EnsureInitialized does not start the transport again. The topology set
        // beforehand survives, whereas the server made below without one gets two channels, type 5
        // and then type 0.
        EXPECT_EQ(1, FakeTransport().initCount);
        EXPECT_EQ(topology, m_Server->get_Topology());
        EXPECT_EQ(65535, m_Server->get_ReceiveBuffer()->Length());
        NetworkSimpleServer* other = ostrel::New<NetworkSimpleServer>();
        other->EnsureInitialized();
        ConnectionConfig* config = other->get_Topology()->get_DefaultConfig();
        ASSERT_EQ(2, config->get_ChannelCount());
        EXPECT_EQ(5, config->GetChannel(0));
        EXPECT_EQ(0, config->GetChannel(1));
    }

    TEST_F(NetworkSimpleServerTest, ConnectionsLiveInTheSlotOfTheirId)
    {
        ASSERT_TRUE(m_Server->OpenHost(ostrel::NewString("127.0.0.1"), 0));
        // The class must be chosen before Poll handles the connect event, because that is when the
        // server creates the connection object.
        m_Server->SetConnectionClass<CountingConnection>();
        PushEvent(NetworkEventType::ConnectEvent, 5);
        PushEvent(NetworkEventType::DataEvent, 5, Frame(42, {8}));
        // Connection 2 never connected, so its slot is empty. The server logs an error for this
        // data and dispatches nothing.
        PushEvent(NetworkEventType::DataEvent, 2, Frame(42, {9}));
        m_Server->Poll();
        // Callers get a read-only view made once, which sees later slots.
        System::Object* view = m_Server->get_ConnectionSlotsView();
        EXPECT_STREQ("ReadOnlyCollection`1", ostrel_api_class_name(view->klass));
        EXPECT_EQ(view, m_Server->get_ConnectionSlotsView());
        // Id 5 is used as an index, so the list grows to six slots and the lower ones stay empty.
        // ConnectionAt gives null for an empty slot such as 3 and also for 6, which is past the
        // end.
        ASSERT_EQ(6, m_Server->get_ConnectionSlotsView()->get_Count());
        EXPECT_EQ(nullptr, m_Server->ConnectionAt(3));
        EXPECT_EQ(nullptr, m_Server->ConnectionAt(6));
        NetworkConnection* first = m_Server->ConnectionAt(5);
        ASSERT_NE(nullptr, first);
        EXPECT_EQ("127.0.0.1", Utf8(first->Address));
        EXPECT_NE(nullptr, ostrel::As<CountingConnection>(first));
        EXPECT_EQ((std::vector<int16_t>{32, 42}), RecordedTypes());
        EXPECT_EQ(1u, ErrorLines());  // the data for connection 2

        NetworkConnection* placed = ostrel::New<NetworkConnection>();
        placed->ConnectionId = 5;
        // PlaceConnection does not overwrite an occupied slot. A connect event for the same id
        // does: the next Poll puts a new connection in slot 5.
        EXPECT_FALSE(m_Server->PlaceConnection(placed));
        PushEvent(NetworkEventType::ConnectEvent, 5);
        m_Server->Poll();
        EXPECT_NE(first, m_Server->ConnectionAt(5));
        EXPECT_FALSE(m_Server->ClearSlot(-1));
        EXPECT_FALSE(m_Server->ClearSlot(6));
        // Ids outside the six slots are refused with false. Once slot 5 has been cleared, the
        // placement that failed above succeeds.
        EXPECT_TRUE(m_Server->ClearSlot(5));
        EXPECT_TRUE(m_Server->PlaceConnection(placed));
        EXPECT_EQ(placed, m_Server->ConnectionAt(5));
    }

    TEST_F(NetworkSimpleServerTest, DisconnectEventsAndErrors)
    {
        ASSERT_TRUE(m_Server->OpenHost(ostrel::NewString("127.0.0.1"), 0));
        PushEvent(NetworkEventType::ConnectEvent, 1);
        PushEvent(NetworkEventType::ConnectEvent, 2);
        // The last argument of PushEvent is the transport's error code. A connect event that
        // carries one logs an error and makes no connection, so slot 3 stays empty.
        PushEvent(NetworkEventType::ConnectEvent, 3, {}, 9);
        PushEvent(NetworkEventType::DataEvent, 1, Frame(42, {1}), 5);
        // Code 6 is handled as an ordinary end: the link is closed and the Disconnect message
        // dispatched. Code 2 on connection 2 clears the slot too, but logs two error lines and
        // dispatches no Disconnect message.
        PushEvent(NetworkEventType::DisconnectEvent, 1, {}, 6);
        PushEvent(NetworkEventType::DisconnectEvent, 2, {}, 2);
        // Nothing is known about connection 4, so its disconnect is ignored without an error line.
        // None of the failed events stops the Poll: the unknown type 77 at the end is still
        // reached.
        PushEvent(NetworkEventType::DisconnectEvent, 4);
        PushEvent(77, 0);
        m_Server->Poll();
        EXPECT_EQ((std::vector<int16_t>{32, 32, 33}), RecordedTypes());
        EXPECT_EQ(nullptr, m_Server->ConnectionAt(1));
        EXPECT_EQ(nullptr, m_Server->ConnectionAt(2));
        EXPECT_EQ(nullptr, m_Server->ConnectionAt(3));
        // Connect, data and disconnect failures, the disconnect error line and the unknown event.
        EXPECT_EQ(5u, ErrorLines());
        EXPECT_EQ((std::vector<std::string>{"AddHost(0)", "Disconnect(0,1)"}), FakeTransport().calls);
    }

    TEST_F(NetworkSimpleServerTest, DropAllKeepsDisposedConnections)
    {
        ASSERT_TRUE(m_Server->OpenHost(ostrel::NewString("127.0.0.1"), 0));
        PushEvent(NetworkEventType::ConnectEvent, 0);
        PushEvent(NetworkEventType::ConnectEvent, 1);
        m_Server->Poll();
        m_Server->DropAllConnections();
        // DropAllConnections leaves the objects in their slots and takes their channels away, so a
        // non-null slot does not mean a usable connection. FlushConnections has to step over such
        // entries, and DropConnection is what finally empties the slot.
        ASSERT_NE(nullptr, m_Server->ConnectionAt(0));
        EXPECT_FALSE(m_Server->ConnectionAt(1)->CheckChannel(0));
        m_Server->FlushConnections();
        m_Server->DropConnection(1);
        EXPECT_EQ(nullptr, m_Server->ConnectionAt(1));
    }

    // ---- client -------------------------------------------------------------------------------

    namespace
    {
        // Adds a client that also records error messages, so a test can compare the order of
        // connects, errors, data and disconnects in one list.
        class NetworkClientTest : public NetworkConnectionTest
        {
        protected:
            void SetUp() override
            {
                NetworkConnectionTest::SetUp();
                m_Client = ostrel::New<NetworkClient>();
                m_Client->RegisterHandler(NetworkMessageType::Connect, RecordingHandlers::Recorder());
                m_Client->RegisterHandler(NetworkMessageType::Disconnect, RecordingHandlers::Recorder());
                m_Client->RegisterHandler(NetworkMessageType::Error, RecordingHandlers::Recorder());
                m_Client->RegisterHandler(42, RecordingHandlers::Recorder());
            }
            // Takes the client through its states. Connect resolves the name, the first Update
            // starts the transport connection, and the connect event is queued only then for the
            // second Update to complete. It also works on a client that has been disconnected.
            void ConnectToLoopback()
            {
                m_Client->Connect(ostrel::NewString("localhost"), 7777);
                m_Client->Update();
                PushEvent(NetworkEventType::ConnectEvent, 1);
                m_Client->Update();
            }
            ostrel::Ref<NetworkClient> m_Client;
        };
    }

    TEST_F(NetworkClientTest, LoopbackNamesAndAddressLiteralsNeedNoLookup)
    {
        // Update on a client that never called Connect must not touch the transport.
        m_Client->Update();
        EXPECT_TRUE(FakeTransport().calls.empty());
        struct Case
        {
            const char* address;
            const char* serverIp;
        };
        const Case cases[] = {{"localhost", "127.0.0.1"}, {"127.0.0.1", "127.0.0.1"}, {"fe80::1", "fe80::1"}};
        for (const Case& c : cases)
        {
            NetworkClient* client = ostrel::New<NetworkClient>();
            client->Connect(ostrel::NewString(c.address), 7777);
            EXPECT_EQ(ClientConnectState::Resolved, client->get_ConnectState()) << c.address;
            EXPECT_EQ(c.serverIp, Utf8(client->get_ServerIp()));
            // Drops what Connect itself logged, so the comparison below sees just the call made by
            // Update. Its text is built from the client's own host id, since these clients do not
            // share one.
            FakeTransport().calls.clear();
            client->Update();
            EXPECT_EQ(ClientConnectState::Connecting, client->get_ConnectState());
            EXPECT_EQ(std::vector<std::string>{"Connect(" + std::to_string(client->get_ClientHostId()) + "," +
                          c.serverIp + ":7777)"},
                FakeTransport().calls);
            ASSERT_NE(nullptr, client->get_Connection());
            EXPECT_EQ(2, client->get_Connection()->ChannelCount());
        }
        EXPECT_TRUE(NetworkClient::get_Active());
        // The clients share a single transport start, although each of them opened its own
        // connection.
        EXPECT_EQ(1, FakeTransport().initCount);
    }

    TEST_F(NetworkClientTest, ConnectSendReceiveAndFlush)
    {
        ConnectToLoopback();
        EXPECT_TRUE(m_Client->get_IsConnected());
        EXPECT_EQ((std::vector<int16_t>{32}), RecordedTypes());
        PushEvent(NetworkEventType::DataEvent, 1, Frame(42, {4, 2}));
        m_Client->Update();
        ASSERT_EQ(2u, Recorded().size());
        EXPECT_EQ((Bytes{4, 2}), Recorded()[1].body);

        EXPECT_TRUE(m_Client->Send(43, ostrel::New<IntegerMessage>(1)));
        m_Client->Update();
        // The message waits in the channel: an Update before the send delay has passed does not
        // flush it. After the clock moves on by 0.011 the next Update sends it as a five-byte
        // packet.
        EXPECT_TRUE(FakeTransport().sent.empty());
        Advance(0.011f);
        m_Client->Update();
        ASSERT_EQ(1u, FakeTransport().sent.size());
        EXPECT_EQ((Bytes{1, 0, 43, 0, 1}), FakeTransport().sent[0].bytes);
        EXPECT_EQ(25, m_Client->GetRtt());
    }

    TEST_F(NetworkClientTest, SendsBeforeConnectedFail)
    {
        // Send fails both with no connection at all and while the client is still connecting. Each
        // attempt returns false and logs one error, which makes the two counted at the end.
        EXPECT_FALSE(m_Client->Send(43, ostrel::New<IntegerMessage>(1)));
        m_Client->Connect(ostrel::NewString("127.0.0.1"), 7777);
        m_Client->Update();
        EXPECT_EQ(ClientConnectState::Connecting, m_Client->get_ConnectState());
        EXPECT_FALSE(m_Client->SendUnreliable(43, ostrel::New<IntegerMessage>(1)));
        EXPECT_EQ("error:NetworkClient SendUnreliable when not connected to a server", Lines().back());
        EXPECT_EQ(2u, ErrorLines());
    }

    TEST_F(NetworkClientTest, ErrorsReachTheErrorHandler)
    {
        m_Client->Connect(ostrel::NewString("127.0.0.1"), 7777);
        m_Client->Update();
        PushEvent(NetworkEventType::ConnectEvent, 1, {}, 9);
        m_Client->Update();
        // A failed connect event is reported to the error handler but does not end the attempt, so
        // the good event that follows can still connect the client.
        EXPECT_EQ(ClientConnectState::Connecting, m_Client->get_ConnectState());
        PushEvent(NetworkEventType::ConnectEvent, 1);
        PushEvent(NetworkEventType::DataEvent, 1, Frame(42, {1}), 5);
        PushEvent(NetworkEventType::DataEvent, 1, Frame(42, {2}));
        m_Client->Update();
        // Code 6 gives a Disconnect message alone. The later disconnect with code 2 gives an Error
        // message first and then the Disconnect.
        PushEvent(NetworkEventType::DisconnectEvent, 1, {}, 6);
        m_Client->Update();
        // The data error ended its update: the frame after it came with the next one.
        EXPECT_EQ((std::vector<int16_t>{34, 32, 34, 42, 33}), RecordedTypes());
        EXPECT_EQ(ClientConnectState::Disconnected, m_Client->get_ConnectState());
        ConnectToLoopback();
        PushEvent(NetworkEventType::DisconnectEvent, 1, {}, 2);
        m_Client->Update();
        EXPECT_EQ((std::vector<int16_t>{34, 32, 34, 42, 33, 32, 34, 33}), RecordedTypes());
        // Error bodies are read from a 200-byte record.
        ASSERT_EQ(200u, Recorded()[0].body.size());
        // The first byte of the body is the event's error code. Entries 0, 2 and 6 are the errors
        // of the failed connect, the failed data and the failed disconnect.
        EXPECT_EQ(9, Recorded()[0].body[0]);
        EXPECT_EQ(5, Recorded()[2].body[0]);
        EXPECT_EQ(2, Recorded()[6].body[0]);
    }

    TEST_F(NetworkClientTest, AtMostFiveHundredEventsAnUpdate)
    {
        ConnectToLoopback();
        for (int32_t i = 0; i < 600; ++i)
            PushEvent(NetworkEventType::DataEvent, 1, Frame(42, {uint8_t(i)}));
        m_Client->Update();
        // The connect message plus 500 data frames make 501, and 100 events stay queued for the
        // next Update. The cap keeps a flood of packets from holding up a single Update without
        // end.
        EXPECT_EQ(501u, Recorded().size());
        EXPECT_EQ(100u, FakeTransport().events.size());
        m_Client->Update();
        EXPECT_EQ(601u, Recorded().size());
    }

    TEST_F(NetworkClientTest, ShutdownOfTheLastClientDeactivates)
    {
        ConnectToLoopback();
        EXPECT_TRUE(NetworkClient::get_Active());
        m_Client->Disconnect();
        EXPECT_EQ(ClientConnectState::Disconnected, m_Client->get_ConnectState());
        EXPECT_EQ(nullptr, m_Client->get_Connection());
        // Disconnect gives up the connection and the host, with -1 standing for no host. The
        // client stays registered until Shutdown removes it, and removing the last one clears the
        // active flag.
        EXPECT_EQ(-1, m_Client->get_ClientHostId());
        m_Client->Shutdown();
        EXPECT_FALSE(NetworkClient::get_Active());
        EXPECT_EQ(0, NetworkClient::get_AllClients()->get_Count());
        NetworkClient::SetActive(true);
        // The count rises to 2 because the transport was stopped together with the last client and
        // has to be started again.
        EXPECT_EQ(2, FakeTransport().initCount);

        NetworkClient* client = ostrel::New<NetworkClient>();
        client->set_HostPort(100);
        // Ports from 0 to 65535 are accepted. The values just outside both ends raise, and the
        // port set earlier remains in force.
        EXPECT_EQ("ArgumentException", Raised([&] { client->set_HostPort(65536); }).substr(0, 17));
        EXPECT_EQ("ArgumentException", Raised([&] { client->set_HostPort(-1); }).substr(0, 17));
        EXPECT_EQ(100, client->get_HostPort());
        NetworkClient::ShutdownAll();
        EXPECT_FALSE(NetworkClient::get_Active());
        // The client scene went with the clients: the transport layer was started once more.
        EXPECT_EQ(3, FakeTransport().initCount);
    }

    TEST_F(NetworkClientTest, SimulatorSettings)
    {
        m_Client->ConnectWithSimulator(ostrel::NewString("127.0.0.1"), 7777, 30, 0.5f);
        m_Client->Update();
        // Both steps use the simulator variants of the transport calls in place of AddHost and
        // Connect. The 30 appears as the pair 9 and 90, and the 0 after them is the host port.
        EXPECT_EQ((std::vector<std::string>{"AddHostWithSimulator(9,90,0)", "ConnectWithSimulator(127.0.0.1:7777)"}),
            FakeTransport().calls);
    }

    TEST_F(NetworkClientTest, ScriptsReadTheConnectionClass)
    {
        bool listed = false;
        // The iterator starts as null and is advanced by the call, which returns null after the
        // last method. The getter has to appear in the runtime's method list for scripts to find
        // it by name.
        void* iterator = nullptr;
        while (OstrelMethod* method = ostrel_api_class_next_method(ostrel::ClassOf<NetworkClient>(), &iterator))
            listed = listed || std::string(ostrel_api_method_name(method)) == "get_ConnectionClass";
        EXPECT_TRUE(listed);
        NetworkConnection* made = m_Client->get_ConnectionClass()->Invoke();
        ASSERT_NE(nullptr, made);
        // Compares the exact class, which a derived connection would fail. The checks below use
        // As, which accepts the chosen class and classes derived from it.
        EXPECT_EQ(ostrel::ClassOf<NetworkConnection>(), made->klass);
        // CountingConnection adds nothing to its base and serves purely as a type to recognise. It
        // is set before connecting because the client makes its connection object during that
        // step.
        m_Client->SetConnectionClass<CountingConnection>();
        EXPECT_NE(nullptr, ostrel::As<CountingConnection>(m_Client->get_ConnectionClass()->Invoke()));
        ConnectToLoopback();
        EXPECT_NE(nullptr, ostrel::As<CountingConnection>(m_Client->get_Connection()));
    }
}

OSTREL_CLASS(NetworkTests::CountingConnection, LudexEngine::Networking::NetworkConnection)
{}
