// Channel buffers and the handler table over the scriptable transport layer.
#include <cstring>
#include <functional>
#include <utility>

#include "Managed/LudexEngine.Networking/Tests/NetworkTransportFake.h"
#include "Platform/Ostrel/OstrelApi.h"

using namespace LudexEngine::Networking;

namespace NetworkTests
{
    namespace
    {
        class NetworkChannelTest : public NetworkTransportTest
        {
        protected:
            // Channel 0 reliable sequenced, channel 1 unreliable, on a connection of packets of 1500 bytes.
            void SetUp() override
            {
                NetworkTransportTest::SetUp();
                m_Table = ostrel::New<MessageHandlerTable>();
                m_Connection = NewConnection(Topology({5, 0}), m_Table);
            }

            ChannelBuffer* Reliable() { return m_Connection->ChannelAt(0); }
            ChannelBuffer* Unreliable() { return m_Connection->ChannelAt(1); }
            // The bytes count up from the seed and wrap at 256. A 3000-byte frame thus differs
            // between the start of one 1368-byte piece and the next, and a comparison notices
            // pieces joined in the wrong order.
            static ByteArray* Filled(int32_t count, uint8_t seed = 1)
            {
                ByteArray* bytes = ByteArray::New(count);
                for (int32_t i = 0; i < count; ++i)
                    bytes->Data()[i] = uint8_t(seed + i);
                return bytes;
            }
            // rfind from position 0 can match just at the start of the text, which makes it a
            // prefix test. The count covers every line logged so far in the test, not those since
            // the last call.
            static size_t CountLines(const std::string& prefix)
            {
                size_t count = 0;
                for (const std::string& line : Lines())
                    count += line.rfind(prefix, 0) == 0 ? 1 : 0;
                return count;
            }

            ostrel::Ref<MessageHandlerTable> m_Table;
            ostrel::Ref<NetworkConnection> m_Connection;
        };
    }

    TEST_F(NetworkChannelTest, PacketsWaitForTheMaximumDelayAndMaxDelayZeroSendsAtOnce)
    {
        // Packets of 1500 bytes leave 1400 for the channel, so 100 are kept back.
        EXPECT_EQ(1400, Reliable()->MaxPacketSize);
        EXPECT_TRUE(Reliable()->SendBytes(Filled(10), 10));
        EXPECT_TRUE(Reliable()->SendBytes(Filled(20), 20));
        Advance(0.005f);
        m_Connection->FlushChannels();
        EXPECT_TRUE(FakeTransport().sent.empty());
        // The total is now 5 + 6 = 11 ms, past the delay that 5 ms had not reached. Both frames
        // share one packet of 10 + 20 = 30 bytes.
        Advance(0.006f);
        m_Connection->FlushChannels();
        ASSERT_EQ(1u, FakeTransport().sent.size());
        EXPECT_EQ(30u, FakeTransport().sent[0].bytes.size());
        EXPECT_EQ(1, FakeTransport().sent[0].hostId);
        EXPECT_EQ(7, FakeTransport().sent[0].connectionId);

        // With no delay the send itself passes the packet on, and no flush is needed.
        m_Connection->SetMaxDelay(0);
        EXPECT_TRUE(Unreliable()->SendBytes(Filled(5), 5));
        ASSERT_EQ(2u, FakeTransport().sent.size());
        EXPECT_EQ(1, FakeTransport().sent[1].channelId);
    }

    TEST_F(NetworkChannelTest, FullPacketsGoOutWhenTheNextFrameDoesNotFit)
    {
        EXPECT_TRUE(Unreliable()->SendBytes(Filled(1000), 1000));
        // 1000 + 1000 bytes exceed 1400, so the first packet goes out and the second frame waits
        // in the emptied one.
        EXPECT_TRUE(Unreliable()->SendBytes(Filled(1000), 1000));
        ASSERT_EQ(1u, FakeTransport().sent.size());
        EXPECT_EQ(1000u, FakeTransport().sent[0].bytes.size());
        // An unreliable packet the transport refuses loses the frame.
        FakeTransport().sendErrors = {4};
        // This frame does not fit beside the waiting one, so the waiting packet has to go first.
        // That send meets the refusal, and an unreliable channel has no queue to keep it in.
        EXPECT_FALSE(Unreliable()->SendBytes(Filled(1000), 1000));
    }

    TEST_F(NetworkChannelTest, RejectedSizes)
    {
        EXPECT_FALSE(Reliable()->SendBytes(Filled(65535), 65535));
        EXPECT_FALSE(Reliable()->SendBytes(Filled(1), 0));
        // One byte over the 1400 limit. The unreliable channel does not split a frame, where the
        // reliable one would.
        EXPECT_FALSE(Unreliable()->SendBytes(Filled(1401), 1401));
        // A count past the array is refused rather than read past it.
        EXPECT_FALSE(Reliable()->SendBytes(Filled(4), 40));
        // A writer past 65535 bytes is refused whole, not sent as its position's low 16 bits.
        NetworkWriter* writer = NewWriter();
        // The writer ends at 65546 bytes. The low 16 bits of that are 10, which would pass for a
        // valid short frame.
        for (int32_t i = 0; i < 65536 + 10; ++i)
            writer->WriteByte(uint8_t(i));
        EXPECT_FALSE(Reliable()->SendWriter(writer));
        // One error for each of the five refusals above, and nothing handed to the transport.
        EXPECT_EQ(5u, CountLines("error:"));
        EXPECT_TRUE(FakeTransport().sent.empty());
    }

    TEST_F(NetworkChannelTest, ReliableChannelQueuesRefusedPacketsUpToItsLimitThenRecovers)
    {
        // More refusals than the test can use up, so the queue's own limit ends the loop. The
        // bound of 100 in the loop stops it if that limit were not kept.
        FakeTransport().sendErrors.assign(100, 4);
        int32_t accepted = 0;
        while (Reliable()->SendBytes(Filled(1000), 1000) && accepted < 100)
            ++accepted;
        // Two 1000-byte frames do not fit one packet, so from the second frame on each one pushes
        // the packet before it into the queue. Frames 2 to 17 queue 16 packets, and frame 18 would
        // need a seventeenth place.
        EXPECT_EQ(17, accepted);  // the current packet and 16 queued ones
        EXPECT_EQ(16, Reliable()->PendingCount());
        EXPECT_TRUE(Reliable()->IsBroken);
        // A broken channel refuses further frames without logging again, so the count of errors
        // stays at one.
        EXPECT_FALSE(Reliable()->SendBytes(Filled(1000), 1000));
        EXPECT_EQ(1u, CountLines("error:"));

        FakeTransport().sendErrors.clear();
        // Draining the queue is what clears the broken state. 16 packets leave and not 17, because
        // the last accepted frame is still in the current packet.
        EXPECT_TRUE(Reliable()->SendPending());
        EXPECT_EQ(0, Reliable()->PendingCount());
        EXPECT_FALSE(Reliable()->IsBroken);
        EXPECT_EQ(1u, CountLines("warning:"));
        EXPECT_EQ(16u, FakeTransport().sent.size());
        // Drained packets went back to the pool.
        EXPECT_EQ(16, ChannelBuffer::FreePacketPool->get_Count());
    }

    TEST_F(NetworkChannelTest, PacketRefusedForGoodIsNotQueuedEmpty)
    {
        // A hard transport error empties the packet. Queued empty, it would be sent with 0 bytes, which the
        // transport refuses every time, so it would go back to the tail for ever; and while the queue is not
        // empty a flush sends only the queue, so a frame in the current packet would never leave.
        EXPECT_TRUE(Reliable()->SendBytes(Filled(1000), 1000));
        // An entry answers one send. The second frame pushes out the first packet, which is
        // refused and lost, yet the call returns true because the second frame found room.
        FakeTransport().sendErrors = {2};
        EXPECT_TRUE(Reliable()->SendBytes(Filled(1000), 1000));
        EXPECT_EQ(0, Reliable()->PendingCount());
        Advance(0.02f);
        m_Connection->FlushChannels();
        // The one packet sent holds the second frame, so the loss of the first did not hold it
        // back.
        ASSERT_EQ(1u, FakeTransport().sent.size());
        EXPECT_EQ(1000u, FakeTransport().sent[0].bytes.size());
        FakeTransport().sent.clear();
        // A packet refused for good from the queue is dropped too.
        EXPECT_TRUE(Reliable()->SendBytes(Filled(1000), 1000));
        // This time the refusal is the kind that queues: the first packet waits in the queue and
        // the second frame takes the current packet.
        FakeTransport().sendErrors = {4};
        EXPECT_TRUE(Reliable()->SendBytes(Filled(1000), 1000));
        EXPECT_EQ(1, Reliable()->PendingCount());
        FakeTransport().sendErrors = {2};
        EXPECT_TRUE(Reliable()->SendPending());
        EXPECT_EQ(0, Reliable()->PendingCount());
        // The queue is empty by now, and after this call the frame in the current packet has been
        // sent. The packet dropped from the queue does not appear among those sent.
        EXPECT_TRUE(Reliable()->SendPending());
        ASSERT_EQ(1u, FakeTransport().sent.size());
        EXPECT_EQ(1000u, FakeTransport().sent[0].bytes.size());
    }

    TEST_F(NetworkChannelTest, SetOption)
    {
        struct Case
        {
            int32_t option;
            int32_t value;
            bool result;
        };
        // The cases run in order on one connection, and accepted values stay in force: the queue
        // limit ends at 0, fragmentation off and the packet size at 1000. The limit may be 0 to
        // 511, the size may not exceed 1400, and option 9 is unknown.
        const Case cases[] = {{ChannelOption::PendingPacketLimit, 512, false},
            {ChannelOption::PendingPacketLimit, 511, true}, {ChannelOption::PendingPacketLimit, 0, true},
            {ChannelOption::PendingPacketLimit, -1, false}, {ChannelOption::AllowFragmentation, 0, true},
            {ChannelOption::MaxPacketSize, 0, false}, {ChannelOption::MaxPacketSize, 1401, false},
            {ChannelOption::MaxPacketSize, 1000, true}, {9, 1, false}};
        for (const Case& c : cases)
            EXPECT_EQ(c.result, m_Connection->SetChannelOption(0, c.option, c.value)) << c.option << " " << c.value;
        EXPECT_EQ(1000, Reliable()->MaxPacketSize);
        EXPECT_FALSE(Reliable()->AllowFragmentation);
        // The queue limit is refused on the unreliable channel. The next call names channel 2, but
        // the connection has just channels 0 and 1.
        EXPECT_FALSE(m_Connection->SetChannelOption(1, ChannelOption::PendingPacketLimit, 4));
        EXPECT_FALSE(m_Connection->SetChannelOption(2, ChannelOption::AllowFragmentation, 1));

        // After a packet went out, an empty channel takes a smaller size; one holding bytes refuses.
        m_Connection->SetMaxDelay(0);
        EXPECT_TRUE(Reliable()->SendBytes(Filled(10), 10));
        EXPECT_TRUE(m_Connection->SetChannelOption(0, ChannelOption::MaxPacketSize, 900));
        // A delay of one second keeps the next frame in the packet. Its 10 bytes would fit in 800,
        // but any held bytes are enough for the change to be refused.
        m_Connection->SetMaxDelay(1);
        EXPECT_TRUE(Reliable()->SendBytes(Filled(10), 10));
        EXPECT_FALSE(m_Connection->SetChannelOption(0, ChannelOption::MaxPacketSize, 800));
    }

    TEST_F(NetworkChannelTest, LargeFramesFragmentAndReassemble)
    {
        m_Connection->SetMaxDelay(0);
        ByteArray* frame = Filled(3000, 7);
        ASSERT_TRUE(Reliable()->SendBytes(frame, 3000));
        ASSERT_EQ(4u, FakeTransport().sent.size());
        // A piece carries 1368 bytes, 32 fewer than the 1400 a packet may hold, and 1368 + 1368 +
        // 264 = 3000.
        const size_t pieces[] = {1368, 1368, 264};
        for (size_t i = 0; i < 3; ++i)
        {
            const Bytes& packet = FakeTransport().sent[i].bytes;
            // The 7 extra bytes are two for the body's size, two for the message id 17, one marker
            // that is 0 while data follows, and two for the length of the piece, low byte first.
            ASSERT_EQ(pieces[i] + 7, packet.size());
            EXPECT_EQ(17, packet[2]);
            EXPECT_EQ(0, packet[4]);
            EXPECT_EQ(pieces[i], size_t(packet[5] | (packet[6] << 8)));
        }
        // The end message has a body of one byte, the marker 1. It travels as a fourth packet
        // because the delay is 0.
        EXPECT_EQ((Bytes{1, 0, 17, 0, 1}), FakeTransport().sent[3].bytes);

        NetworkConnection* receiver = NewConnection(Topology({5, 0}), ostrel::New<MessageHandlerTable>());
        for (size_t i = 0; i < 3; ++i)
        {
            const Bytes& packet = FakeTransport().sent[i].bytes;
            // Reassembly takes the body without the four header bytes. It returns false for data
            // and true when the end marker completes the frame.
            NetworkReader* body = ReaderOver(Bytes(packet.begin() + 4, packet.end()));
            EXPECT_FALSE(receiver->ChannelAt(0)->ReassembleFragment(body));
        }
        EXPECT_TRUE(receiver->ChannelAt(0)->ReassembleFragment(ReaderOver({1})));
        NetBuffer* joined = receiver->ChannelAt(0)->FragmentBuffer;
        // The buffer's position is the length of the joined frame. It is asserted first, so that
        // the comparison below does not read past what was joined.
        ASSERT_EQ(3000u, joined->get_Position());
        EXPECT_EQ(0, std::memcmp(joined->m_Buffer->Data(), frame->Data(), 3000));

        // An end marker alone ends a message with whatever the buffer held.
        EXPECT_TRUE(receiver->ChannelAt(0)->ReassembleFragment(ReaderOver({1})));
    }

    TEST_F(NetworkChannelTest, ReassemblyPastTheLargestFrameIsDropped)
    {
        ChannelBuffer* channel = Reliable();
        // Marker 0, then the length 0x7FFF, which is 32767. Two such pieces make 65534 bytes and
        // are kept, while a third would make 98301 and is dropped with an error.
        Bytes piece = {0, 0xFF, 0x7F};
        piece.resize(3 + 0x7FFF, 0xAB);
        EXPECT_FALSE(channel->ReassembleFragment(ReaderOver(piece)));
        EXPECT_FALSE(channel->ReassembleFragment(ReaderOver(piece)));
        EXPECT_EQ(0u, CountLines("error:"));
        EXPECT_FALSE(channel->ReassembleFragment(ReaderOver(piece)));
        EXPECT_EQ(1u, CountLines("error:"));
        // The rest of the dropped message is swallowed in silence. Its end marker returns false,
        // so no caller takes it for a complete frame, and it closes the message.
        EXPECT_FALSE(channel->ReassembleFragment(ReaderOver(piece)));
        EXPECT_FALSE(channel->ReassembleFragment(ReaderOver({1})));
        EXPECT_EQ(1u, CountLines("error:"));
        // The next message starts afresh.
        EXPECT_FALSE(channel->ReassembleFragment(ReaderOver({0, 2, 0, 9, 9})));
        EXPECT_TRUE(channel->ReassembleFragment(ReaderOver({1})));
        // Just the two new bytes are counted, so nothing of the dropped message remains.
        EXPECT_EQ(2u, channel->FragmentBuffer->get_Position());
    }

    TEST_F(NetworkChannelTest, SmallTransportPacketsCannotFragment)
    {
        NetworkConnection* connection = NewConnection(Topology({5}, 120), m_Table);
        // 120 less the 100 kept back leaves 20, which is below the 32 a fragment needs for itself.
        // The 50-byte frame is therefore refused instead of split.
        EXPECT_EQ(20, connection->ChannelAt(0)->MaxPacketSize);
        EXPECT_FALSE(connection->ChannelAt(0)->SendBytes(Filled(50), 50));
        EXPECT_TRUE(FakeTransport().sent.empty());
        NetworkConnection* tiny = NewConnection(Topology({5}, 60), m_Table);
        // 60 - 100 would be negative, so the size is held at 0 and even four bytes are refused.
        EXPECT_EQ(0, tiny->ChannelAt(0)->MaxPacketSize);
        EXPECT_FALSE(tiny->ChannelAt(0)->SendBytes(Filled(4), 4));
    }

    TEST_F(NetworkChannelTest, DisposeReturnsQueuedPacketsToThePool)
    {
        // The first frame fills the current packet, and each of the other three queues the packet
        // before it, using up the three refusals.
        FakeTransport().sendErrors.assign(3, 4);
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_TRUE(Reliable()->SendBytes(Filled(1000), 1000));
        EXPECT_EQ(3, Reliable()->PendingCount());
        m_Connection->Dispose();
        // Three packets return to the pool, as many as were queued; the current packet is not
        // counted among them.
        EXPECT_EQ(3, ChannelBuffer::FreePacketPool->get_Count());
        EXPECT_FALSE(m_Connection->CheckChannel(0));
    }

    TEST_F(NetworkChannelTest, TransportConfigurationChecks)
    {
        ConnectionConfig* config = ostrel::New<ConnectionConfig>();
        // A refused thread pool size in Init is checked by the concurrent transport tests: the
        // configuration's native wrapper is finalizable, which starts the finalizer thread.
        GlobalConfig* global = ostrel::New<GlobalConfig>();
        // The actions are stored and run later inside Raised, which turns the exception into text
        // that begins with its type name. The cast on the null ChannelQos picks the copying
        // constructor.
        const std::pair<const char*, std::function<void()>> refused[] = {
            {"ArgumentOutOfRangeException", [&] { config->set_MinUpdateTimeout(0); }},
            {"ArgumentOutOfRangeException", [&] { config->set_UsePlatformSpecificProtocols(true); }},
            {"NullReferenceException", [&] { ostrel::New<HostTopology>(nullptr, 1); }},
            {"ArgumentOutOfRangeException", [&] { ostrel::New<HostTopology>(config, 0); }},
            {"ArgumentOutOfRangeException", [&] { ostrel::New<HostTopology>(config, 65535); }},
            {"ArgumentException", [&] { ostrel::New<HostTopology>(config, 65534)->GetSpecialConnectionConfig(0); }},
            {"ArgumentOutOfRangeException", [&] { global->set_ThreadAwakeTimeout(0); }},
            {"NullReferenceException", [&] { ostrel::New<ChannelQos>(static_cast<ChannelQos*>(nullptr)); }},
        };
        for (const auto& [exception, action] : refused)
            EXPECT_EQ(exception, Raised(action).substr(0, std::strlen(exception)));
        // The refused setters left the earlier values in place.
        EXPECT_EQ(10u, config->get_MinUpdateTimeout());
        EXPECT_FALSE(config->get_UsePlatformSpecificProtocols());
        EXPECT_EQ(1u, global->get_ThreadAwakeTimeout());
        EXPECT_FALSE(NetworkTransport::IsStarted());
        EXPECT_EQ(7, ostrel::New<ChannelQos>(ostrel::New<ChannelQos>(7))->get_QOS());
        // An index is one byte, so 256 channels use every value from 0 to 255, and the 257th is
        // refused without changing the count. The modulo runs through the types 0 to 10.
        for (int32_t i = 0; i < 256; ++i)
            EXPECT_EQ(uint8_t(i), config->AddChannel(i % 11));
        EXPECT_EQ("ArgumentOutOfRangeException", Raised([&] { config->AddChannel(0); }).substr(0, 27));
        EXPECT_EQ(256, config->get_ChannelCount());
    }

    // Scripts read every transport-wide setting.
    TEST_F(NetworkChannelTest, GlobalConfigSettingsAreReadable)
    {
        GlobalConfig* global = ostrel::New<GlobalConfig>();
        // This list, the values and the defaults are matched by index, so an added setting needs
        // the same place in all three.
        const char* const getters[] = {"get_ThreadAwakeTimeout", "get_ReactorModel",
            "get_ReactorMaximumReceivedMessages", "get_ReactorMaximumSentMessages", "get_MaxPacketSize", "get_MaxHosts",
            "get_ThreadPoolSize", "get_MinTimerTimeout", "get_MaxTimerTimeout", "get_MinNetSimulatorTimeout",
            "get_MaxNetSimulatorTimeout"};
        for (const char* name : getters)
        {
            bool found = false;
            void* it = nullptr;
            // Scripts find a getter by name, so it must be among the class's methods and not
            // merely callable from here. The iterator starts null and the walk ends at the first
            // null method.
            while (ostrel::Method* method = ostrel_api_class_next_method(global->klass, &it))
                found = found || std::strcmp(method->name, name) == 0;
            EXPECT_TRUE(found) << name;
        }
        const uint32_t values[] = {global->get_ThreadAwakeTimeout(), uint32_t(global->get_ReactorModel()),
            global->get_ReactorMaximumReceivedMessages(), global->get_ReactorMaximumSentMessages(),
            global->get_MaxPacketSize(), global->get_MaxHosts(), global->get_ThreadPoolSize(),
            global->get_MinTimerTimeout(), global->get_MaxTimerTimeout(), global->get_MinNetSimulatorTimeout(),
            global->get_MaxNetSimulatorTimeout()};
        const uint32_t defaults[] = {1, 0, 1024, 1024, 2000, 16, 1, 1, 12000, 1, 12000};
        for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); ++i)
            EXPECT_EQ(defaults[i], values[i]) << getters[i];
    }

    TEST_F(NetworkChannelTest, HandlerTable)
    {
        MessageHandlerTable* table = m_Table;
        // Two different handlers, told apart by address; this test does not run either.
        NetworkMessageHandler* first = RecordingHandlers::Recorder();
        NetworkMessageHandler* second = RecordingHandlers::TooFarReader();
        table->Register(31, first);
        // Register turns id 31 away and accepts 32, yet RegisterIfAbsent below accepts 17.
        EXPECT_EQ(nullptr, table->Find(31));
        table->Register(32, first);
        EXPECT_EQ(first, table->Find(32));
        table->RegisterIfAbsent(32, second);
        EXPECT_EQ(first, table->Find(32));
        table->RegisterIfAbsent(17, second);
        EXPECT_EQ(second, table->Find(17));
        table->Register(50, first);
        // Register replaces an earlier handler, whereas RegisterIfAbsent left the one on 32 alone.
        table->Register(50, second);
        EXPECT_EQ(second, table->Find(50));
        table->Register(51, nullptr);
        EXPECT_FALSE(table->Contains(51));
        // Removing an id that has no handler is allowed and changes nothing.
        table->Unregister(60);
        table->Unregister(50);
        EXPECT_EQ(nullptr, table->Find(50));
        // Scripts and connections see the ids' handlers as one dictionary.
        MessageHandlerDictionary* entries = table->Entries();
        // Ids 17 and 32 remain: 31 and the null handler on 51 were not stored, and 50 was removed.
        EXPECT_EQ(2, entries->get_Count());
        EXPECT_EQ(second, entries->get_Item(17));
        EXPECT_EQ(first, entries->get_Item(32));
        EXPECT_FALSE(entries->ContainsKey(50));
        // A connection sees the table's later registrations.
        EXPECT_FALSE(m_Connection->HasHandler(40));
        table->Register(40, first);
        EXPECT_TRUE(m_Connection->HasHandler(40));
        table->Clear();
        EXPECT_FALSE(m_Connection->HasHandler(40));
    }
}
