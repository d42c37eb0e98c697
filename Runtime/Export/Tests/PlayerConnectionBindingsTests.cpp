// The player connection as scripts use it, with a peer on the loopback address: the singleton
// connects to the port the boot option names, the peer's messages reach the handlers registered
// for their id (and no other), a script's message reaches the peer, and the peer's departure and a
// malformed stream are reported to the scripts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "Managed/LudexEngine.CoreModule/PlayerConnection.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/Network/PlayerConnection.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Testing/LogCapture.h"

using namespace BindingsTests;
using ScriptConnection = LudexEngine::Networking::PlayerConnection::PlayerConnection;
using LudexEngine::Networking::PlayerConnection::ReceivedMessage;

namespace PlayerConnectionBindingsTests
{
    // What the scripts' handlers heard, one line each.
    struct Handlers : System::Object
    {
        // Static, so the lines outlive the handler object that wrote them; SetUp empties the list
        // before each test. The tests compare the whole vector, so an extra, missing or reordered
        // event fails them.
        static inline std::vector<std::string> heard;
        void Message(ReceivedMessage* message)
        {
            std::string line = "message " + std::to_string(message->playerId) + ":";
            for (int32_t i = 0; message->data.Get() != nullptr && i < message->data->Length(); ++i)
                line += " " + std::to_string((*message->data)[i]);
            // A null array is marked apart from an empty one: null gives "message 1: null", while
            // a zero-length array would give just "message 1:".
            heard.push_back(message->data.Get() == nullptr ? line + " null" : line);
        }
        void Joined(int32_t player) { heard.push_back("joined " + std::to_string(player)); }
        void Left(int32_t player) { heard.push_back("left " + std::to_string(player)); }
    };
}

OSTREL_NAMESPACE(PlayerConnectionBindingsTests, "LudexBindingsTests.dll")
OSTREL_CLASS(PlayerConnectionBindingsTests::Handlers, System::Object)
{
    OSTREL_METHODS(Message, Joined, Left)
}

namespace
{
    using namespace PlayerConnectionBindingsTests;
    using MessageCallback = LudexEngine::Events::Generic::LudexEventCallback<ReceivedMessage*>;
    using PeerCallback = LudexEngine::Events::Generic::LudexEventCallback<int32_t>;

    // The id in 36-character lower-case hyphenated form. The same text is parsed into a Guid for
    // the scripts and written raw into frames, and the sent bytes are compared exactly, so its
    // spelling matters.
    const char* const kIdText = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const char* const kOtherIdText = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";

    // The development tool's end: listens on 127.0.0.1 and speaks the connection's framing.
    class LoopbackPeer
    {
    public:
        // Binds with port 0, so the system picks a free port, and getsockname then reads back
        // which one it was. Once listen has succeeded the kernel queues incoming connections, so
        // the player can connect from this same thread before Accept is called.
        LoopbackPeer()
        {
            m_Listener = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            EXPECT_EQ(0, ::bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
            EXPECT_EQ(0, ::listen(m_Listener, 2));
            socklen_t length = sizeof(address);
            ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length);
            port = ntohs(address.sin_port);
        }
        ~LoopbackPeer()
        {
            Close();
            ::close(m_Listener);
        }
        // Blocks until a connection is queued, so the player must have connected first. It
        // overwrites m_Stream, so an earlier stream has to be closed beforehand or its descriptor
        // is lost.
        void Accept()
        {
            m_Stream = ::accept(m_Listener, nullptr, nullptr);
            ASSERT_GE(m_Stream, 0);
            // Five seconds at most for each receive, so a message that never comes makes Read
            // return an empty string and the test does not hang.
            timeval timeout = {5, 0};
            ::setsockopt(m_Stream, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        }
        // May be called repeatedly: -1 marks that there is no stream, so the destructor does not
        // close a descriptor that a test has already closed.
        void Close()
        {
            if (m_Stream >= 0)
                ::close(m_Stream);
            m_Stream = -1;
        }
        // Sends the bytes exactly as given, without framing them, which lets a test send a broken
        // header.
        void SendRaw(const std::string& bytes)
        {
            ASSERT_EQ(ssize_t(bytes.size()), ::send(m_Stream, bytes.data(), bytes.size(), 0));
        }
        // Builds "LPC1", the id length, the data length, the id and the data. For kIdText with the
        // two bytes 7 and 9 the lengths are 24 00 00 00 and 02 00 00 00 in hex, and the frame is 4
        // + 8 + 36 + 2 = 50 bytes.
        static std::string Frame(const std::string& id, const std::string& data)
        {
            std::string frame = "LPC1";
            // The lowest byte goes first, since the shift starts at 0 and the cast to char keeps
            // only the low eight bits.
            for (uint32_t word : {uint32_t(id.size()), uint32_t(data.size())})
                for (int shift = 0; shift < 32; shift += 8)
                    frame += char(word >> shift);
            return frame + id + data;
        }
        // The next size bytes the player sent ("" on a timeout).
        std::string Read(size_t size)
        {
            std::string bytes(size, '\0');
            size_t got = 0;
            while (got < size)
            {
                // One receive may return only part of a frame, so the loop continues from where
                // the last one ended. A closed stream or an error also gives "", and the bytes
                // read so far are dropped.
                const ssize_t result = ::recv(m_Stream, &bytes[got], size - got, 0);
                if (result <= 0)
                    return "";
                got += size_t(result);
            }
            return bytes;
        }

        uint16_t port = 0;

    private:
        int m_Listener = -1;
        int m_Stream = -1;
    };

    class PlayerConnectionBindingsTest : public BindingsTest
    {
    protected:
        void SetUp() override
        {
            BindingsTest::SetUp();
            ObjectModelTests::EnsureObjectModelStarted();
            Handlers::heard.clear();
            m_Handlers = ostrel::New<Handlers>();
            // The peer is a member of the fixture, so it is already listening here. The option has
            // to be set before ConnectScripts first asks for the singleton, which is expected to
            // be connected as soon as it is returned.
            GetBootConfig().Set(PlayerConnection::kPortBootOption, std::to_string(m_Peer.port).c_str());
        }
        // The native connection, the boot option and the singleton are all global, so each is
        // reset here. Clearing s_Instance makes the next test build a new singleton, which
        // connects to that test's own port.
        void TearDown() override
        {
            GetPlayerConnection().DisconnectAll();
            GetPlayerConnection().Poll();
            GetBootConfig().Set(PlayerConnection::kPortBootOption, nullptr);
            ScriptConnection::s_Instance = nullptr;
            BindingsTest::TearDown();
        }
        MessageCallback* Message() { return ostrel::NewDelegate<MessageCallback, &Handlers::Message>(m_Handlers); }
        static System::Guid Id(const char* text) { return System::Guid::Parse(ostrel::NewString(text)); }
        static ostrel::Array<uint8_t>* Bytes(std::initializer_list<uint8_t> values)
        {
            auto* bytes = ostrel::Array<uint8_t>::New(intptr_t(values.size()));
            int32_t i = 0;
            for (uint8_t value : values)
                (*bytes)[i++] = value;
            return bytes;
        }
        // The script's singleton, connected and listening for kIdText and for peers.
        ScriptConnection* ConnectScripts()
        {
            // The handlers are registered after the connection is made but before the first poll,
            // and they still hear "joined 1". The malformed-stream test depends on that too: it
            // clears the list after this call and expects the join afterwards.
            ScriptConnection* connection = ScriptConnection::get_instance();
            EXPECT_TRUE(connection->initialized);
            EXPECT_TRUE(connection->get_isConnected());
            m_Peer.Accept();
            connection->Register(Id(kIdText), Message());
            connection->RegisterConnection(ostrel::NewDelegate<PeerCallback, &Handlers::Joined>(m_Handlers));
            connection->RegisterDisconnection(ostrel::NewDelegate<PeerCallback, &Handlers::Left>(m_Handlers));
            return connection;
        }

        LoopbackPeer m_Peer;
        Handlers* m_Handlers = nullptr;
    };
}

TEST_F(PlayerConnectionBindingsTest, MessagesGoEachWayBetweenAScriptAndTheLoopbackPeer)
{
    ScriptConnection* connection = ConnectScripts();

    // The peer's messages: one nobody listens for (dropped by the player), an empty one, one with data.
    m_Peer.SendRaw(LoopbackPeer::Frame(kOtherIdText, "xyz") + LoopbackPeer::Frame(kIdText, "") +
        LoopbackPeer::Frame(kIdText, std::string("\x07\x09", 2)));
    LogCapture log;
    // Waits for the first message with this id. The remaining frames may need further polls, and
    // the loop below stops after 100 of them so that a lost message ends in a failed comparison.
    EXPECT_TRUE(connection->BlockUntilReceived(Id(kIdText), 5000));
    for (int i = 0; i < 100 && Handlers::heard.size() < 3; ++i)
        GetPlayerConnection().Poll();
    // The join comes before the messages, the frame with the other id leaves no line, and the
    // frame without data arrives as a null array.
    EXPECT_EQ((std::vector<std::string>{"joined 1", "message 1: null", "message 1: 7 9"}), Handlers::heard);
    EXPECT_EQ(0u, log.Count()) << "the unregistered id never reached the scripts";

    // A script's message, to every peer and to the peer by its id; no other player exists.
    connection->Send(Id(kIdText), Bytes({1, 2, 3}));
    // 12 header bytes, 36 of id text and 3 of data.
    EXPECT_EQ(LoopbackPeer::Frame(kIdText, "\x01\x02\x03"), m_Peer.Read(12 + 36 + 3));
    // Null data goes out as a frame with data length 0. The last argument is the player: 1 is the
    // connected peer, and 2 below belongs to nobody, so that send returns false.
    EXPECT_TRUE(LudexEngine::PlayerConnectionInternal().TrySendMessage(Id(kOtherIdText), nullptr, 1));
    EXPECT_EQ(LoopbackPeer::Frame(kOtherIdText, ""), m_Peer.Read(12 + 36));
    EXPECT_FALSE(LudexEngine::PlayerConnectionInternal().TrySendMessage(Id(kIdText), Bytes({4}), 2));

    // The peer leaves: the scripts hear it once, and sending fails.
    Handlers::heard.clear();
    m_Peer.Close();
    // The close is noticed by some later poll, so this tries up to 100 times with a millisecond
    // between tries. The extra poll after the loop would bring out a second "left 1" if there were
    // one.
    for (int i = 0; i < 100 && Handlers::heard.empty(); ++i)
    {
        ::usleep(1000);
        GetPlayerConnection().Poll();
    }
    GetPlayerConnection().Poll();
    EXPECT_EQ((std::vector<std::string>{"left 1"}), Handlers::heard);
    EXPECT_FALSE(connection->get_isConnected());
    EXPECT_EQ(0, connection->connectedPlayers->get_Count());
    EXPECT_FALSE(connection->TrySend(Id(kIdText), Bytes({1})));
}

TEST_F(PlayerConnectionBindingsTest, AMalformedStreamOrAMissingPeerIsAnErrorNotACrash)
{
    ScriptConnection* connection = ConnectScripts();
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // Each case breaks one part of a frame. The first swaps only the four magic bytes, the second
    // has id length 0, and the third announces 0xffffffff data bytes after a valid id length of
    // 0x24, which is 36. Its explicit size of 12 keeps the zero bytes that would otherwise end the
    // string.
    const Case cases[] = {
        {"bad magic", "XXXX" + LoopbackPeer::Frame(kIdText, "").substr(4)},
        {"empty id", LoopbackPeer::Frame("", "ab")},
        {"oversized data", std::string("LPC1\x24\0\0\0\xff\xff\xff\xff", 12) + kIdText},
    };
    for (const Case& c : cases)
    {
        // The first case uses the connection from ConnectScripts; each later one finds it dropped
        // by the case before and connects again. The old stream is closed before Accept replaces
        // it.
        if (!connection->get_isConnected())
        {
            ASSERT_TRUE(GetPlayerConnection().Connect(m_Peer.port)) << c.name;
            m_Peer.Close();
            m_Peer.Accept();
        }
        Handlers::heard.clear();
        // A new capture for each case, so the error logged for an earlier case cannot satisfy this
        // one.
        LogCapture log;
        m_Peer.SendRaw(c.bytes);
        for (int i = 0; i < 100 && connection->get_isConnected(); ++i)
        {
            ::usleep(1000);
            GetPlayerConnection().Poll();
        }
        GetPlayerConnection().Poll();
        EXPECT_TRUE(log.Contains("Player connection: the peer sent a malformed message; disconnecting")) << c.name;
        EXPECT_FALSE(connection->get_isConnected()) << c.name;
        EXPECT_EQ((std::vector<std::string>{"joined 1", "left 1"}), Handlers::heard) << c.name;
    }

    // No peer listens at the port: the connect fails with an error.
    uint16_t unused = 0;
    {
        // Listens only long enough to be given a port number; at the end of the scope the listener
        // closes and connecting to that port is refused.
        LoopbackPeer gone;
        unused = gone.port;
    }
    LogCapture log;
    EXPECT_FALSE(GetPlayerConnection().Connect(unused));
    EXPECT_TRUE(log.Contains(
        "Player connection: cannot connect to 127.0.0.1:" + std::to_string(unused) + " (Connection refused)"));
}
