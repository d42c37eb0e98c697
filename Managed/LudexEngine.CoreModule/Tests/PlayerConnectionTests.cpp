// The player connection's managed side over a recording native API: native registration per
// message id, dispatch of engine-delivered messages, peers replayed to new listeners, the empty-GUID
// checks and waiting for a message; and the GUID text form.
#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/PlayerConnection.h"
#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"

using namespace CoreModuleTests;
using namespace LudexEngine;
using namespace LudexEngine::Networking::PlayerConnection;
using MessageCallback = LudexEngine::Events::Generic::LudexEventCallback<ReceivedMessage*>;
using PeerCallback = LudexEngine::Events::Generic::LudexEventCallback<int32_t>;
using PlayerConnectionObject = LudexEngine::Networking::PlayerConnection::PlayerConnection;

namespace PlayerConnectionTests
{
    // Points at the running fixture's m_Calls and is null outside a test. The native side, the
    // listeners and the log handler append to the same list, so the expectations also check the
    // order between them.
    std::vector<std::string>* s_Calls = nullptr;

    // The engine side as a test sees it; Poll delivers one pending message when there is one.
    struct RecordingNative : System::Object
    {
        // What both TrySendMessage and IsConnected return.
        bool answer;
        // The id of the message that the next Poll delivers, or null for none.
        ostrel::Ref<System::String> pendingId;

        void Note(const std::string& call) { s_Calls->push_back(call); }
        void Initialize() { Note("Initialize"); }
        void DisconnectAll() { Note("DisconnectAll"); }
        void SendMessage(System::Guid id, ostrel::Array<uint8_t>* data, int32_t player)
        {
            // A null array is noted as -1, which keeps it apart from an empty one, noted as 0.
            Note("SendMessage " + Text(id.ToString()) + " " + std::to_string(data ? data->Length() : -1) + " " +
                std::to_string(player));
        }
        bool TrySendMessage(System::Guid id, ostrel::Array<uint8_t>* data, int32_t player)
        {
            // The call is noted under the name SendMessage, so Send and TrySend leave the same
            // kind of entry.
            SendMessage(id, data, player);
            return answer;
        }
        void Poll()
        {
            Note("Poll");
            if (System::String* id = pendingId)
            {
                // Cleared before the callback runs, so one assignment gives one delivery even if a
                // subscriber polls again.
                pendingId = nullptr;
                // The bytes are on this stack frame and are valid only until the callback returns.
                uint8_t bytes[2] = {7, 9};
                PlayerConnectionObject::MessageCallbackInternal(System::IntPtr{bytes}, 2, 5, id);
            }
        }
        void RegisterInternal(System::Guid id) { Note("Register " + Text(id.ToString())); }
        void UnregisterInternal(System::Guid id) { Note("Unregister " + Text(id.ToString())); }
        bool IsConnected() { return answer; }

        static std::string Text(System::String* text)
        {
            // Each UTF-16 unit is narrowed to one char, which is enough for the ASCII text used
            // here. A null string gives an empty one.
            std::string out;
            for (int32_t i = 0; text != nullptr && i < text->length; ++i)
                out += char(text->chars[i]);
            return out;
        }
    };

    // What the callbacks received.
    struct Listener : System::Object
    {
        void Received(ReceivedMessage* message)
        {
            // A message without a payload arrives with null data, so the length is read only after
            // that check.
            s_Calls->push_back("received " + std::to_string(message->playerId) + " " +
                (message->data.Get() == nullptr
                        ? std::string("null")
                        : std::to_string(message->data->Length()) + " bytes"));
        }
        void Other(ReceivedMessage*) { s_Calls->push_back("other"); }
        void Peer(int32_t id) { s_Calls->push_back("peer " + std::to_string(id)); }
    };

    struct CapturingLogHandler : System::Object
    {
        void LogFormat(LogType, LudexEngine::Object*, System::String*, ObjectArray* args)
        {
            // The format string is ignored and only the first argument is noted, so a logged call
            // needs at least one argument.
            s_Calls->push_back("log " + RecordingNative::Text((*args)[0]->ToString()));
        }
        void LogException(System::Exception*, LudexEngine::Object*) {}
    };
}

namespace
{
    using namespace PlayerConnectionTests;

    // Lower case without braces is the form that Guid's ToString writes, so the recorded calls can
    // be compared with this text directly.
    const char* kIdText = "0f8fad5b-d9cb-469f-a165-70867728950e";

    class PlayerConnectionTest : public CoreModuleTest
    {
    protected:
        void SetUp() override
        {
            CoreModuleTest::SetUp();
            // Set before the native API is installed, since every recorded call writes through
            // this pointer.
            s_Calls = &m_Calls;
            m_Native = ostrel::New<RecordingNative>();
            // The C++ struct does not derive from the interface. The cast relies on the
            // OSTREL_IMPLEMENTS entry in the class registration at the end.
            PlayerConnectionObject::nativeApi = reinterpret_cast<IPlayerConnectionNative*>(m_Native);
            // The singleton as the engine would have made it.
            m_Connection = NewBound<PlayerConnectionObject>();
            // The event table and the player list are filled in by hand, before any test registers
            // a callback or reports a peer.
            m_Connection->events = ostrel::New<ConnectionEvents>();
            m_Connection->connectedPlayers = ostrel::New<System::Collections::Generic::List<int32_t>>();
            // The static callbacks take no connection argument, so the tests that call them need
            // this instance in place.
            PlayerConnectionObject::s_Instance = m_Connection;
            m_Listener = ostrel::New<Listener>();
            m_Id = System::Guid::Parse(Str(kIdText));
        }
        void TearDown() override
        {
            // These statics outlive the fixture. Without the reset they would keep this test's
            // objects, and s_Calls would point at a destroyed vector.
            PlayerConnectionObject::nativeApi = nullptr;
            PlayerConnectionObject::s_Instance = nullptr;
            s_Calls = nullptr;
            CoreModuleTest::TearDown();
        }
        MessageCallback* Received() { return ostrel::NewDelegate<MessageCallback, &Listener::Received>(m_Listener); }
        MessageCallback* Other() { return ostrel::NewDelegate<MessageCallback, &Listener::Other>(m_Listener); }
        // Returns the calls so far and empties the list, so each expectation covers only what
        // happened since the previous Take.
        std::vector<std::string> Take()
        {
            std::vector<std::string> calls;
            calls.swap(m_Calls);
            return calls;
        }

        std::vector<std::string> m_Calls;
        RecordingNative* m_Native = nullptr;
        PlayerConnectionObject* m_Connection = nullptr;
        Listener* m_Listener = nullptr;
        System::Guid m_Id{};
    };
    using Calls = std::vector<std::string>;
}

TEST_F(PlayerConnectionTest, TheNativeRegistrationFollowsTheFirstAndLastSubscriber)
{
    // The delegates are kept in variables because Unregister is given the same ones later.
    auto* first = Received();
    auto* second = Other();
    m_Connection->Register(m_Id, first);
    m_Connection->Register(m_Id, second);
    // Two subscribers for one id make a single native registration.
    EXPECT_EQ((Calls{std::string("Register ") + kIdText}), Take());
    m_Connection->Unregister(m_Id, first);
    // One subscriber is left, so the native side is not told yet.
    EXPECT_EQ(Calls{}, Take());
    PlayerConnectionObject::MessageCallbackInternal(System::IntPtr{nullptr}, 0, 3, Str(kIdText));
    EXPECT_EQ(Calls{"other"}, Take()) << "the removed callback hears nothing";
    m_Connection->Unregister(m_Id, second);
    EXPECT_EQ((Calls{std::string("Unregister ") + kIdText}), Take());

    // This id was never registered, and the braces show that Parse accepts that form as well.
    const System::Guid unknown = System::Guid::Parse(Str("{00000000-0000-0000-0000-000000000001}"));
    m_Connection->Unregister(unknown, first);
    EXPECT_EQ(Calls{"Unregister 00000000-0000-0000-0000-000000000001"}, Take()) << "withdrawn even so";
    // Only the first 17 characters, the exception's name, are compared, so the message text is
    // free to change.
    EXPECT_EQ("ArgumentException", Raised([&] { m_Connection->Register(System::Guid{}, first); }).substr(0, 17));
}

TEST_F(PlayerConnectionTest, MessagesFromTheEngineReachTheirSubscribers)
{
    m_Connection->Register(m_Id, Received());
    // Drops the Register entry so that only deliveries are compared below.
    Take();
    uint8_t bytes[3] = {1, 2, 3};
    // 0x100000007 is 2 to the power 32 plus 7, so its low 32 bits are 7.
    PlayerConnectionObject::MessageCallbackInternal(System::IntPtr{bytes}, 3, 0x100000007ull, Str(kIdText));
    PlayerConnectionObject::MessageCallbackInternal(System::IntPtr{nullptr}, 0, 2, Str(kIdText));
    EXPECT_EQ((Calls{"received 7 3 bytes", "received 2 null"}), Take()) << "the low 32 bits of the player id";

    auto* logger = Debug::get_logger();
    ILogHandler* previous = logger->get_logHandler();
    // The logger is shared, so the capturing handler is installed only for this one message and
    // the previous one is put back before the checks.
    logger->set_logHandler(reinterpret_cast<ILogHandler*>(ostrel::New<CapturingLogHandler>()));
    // Nobody subscribed to this id. The delivery is logged and raises nothing.
    PlayerConnectionObject::MessageCallbackInternal(System::IntPtr{nullptr}, 0, 2,
        Str("00000000-0000-0000-0000-0000000000aa"));
    logger->set_logHandler(previous);
    EXPECT_EQ(Calls{"log No actions found for messageId: 00000000-0000-0000-0000-0000000000aa"}, Take());
    // The largest 64-bit size does not fit an array length. It must raise and not be cut down to
    // 32 bits; the buffer itself has only three bytes.
    EXPECT_EQ("OverflowException", Raised([&] {
        PlayerConnectionObject::MessageCallbackInternal(System::IntPtr{bytes}, ~0ull, 2, Str(kIdText));
    }).substr(0, 17));
}

TEST_F(PlayerConnectionTest, PeersAreReplayedToNewListenersAndForgottenOnDisconnect)
{
    PlayerConnectionObject::ConnectedCallbackInternal(4);
    PlayerConnectionObject::ConnectedCallbackInternal(9);
    auto* peer = ostrel::NewDelegate<PeerCallback, &Listener::Peer>(m_Listener);
    // Both peers connected before this listener existed, and they are replayed in the order they
    // connected.
    m_Connection->RegisterConnection(peer);
    EXPECT_EQ((Calls{"peer 4", "peer 9"}), Take());
    PlayerConnectionObject::ConnectedCallbackInternal(11);
    EXPECT_EQ(Calls{"peer 11"}, Take());
    // Registering for disconnections replays nothing: the next Take holds only the entry for peer
    // 9.
    m_Connection->RegisterDisconnection(peer);
    PlayerConnectionObject::DisconnectedCallback(9);
    EXPECT_EQ(Calls{"peer 9"}, Take());
    // Removing 9 from 4, 9, 11 leaves 4 and 11, with 11 moved to index 1. The assertion stops the
    // test before get_Item could go out of range.
    ASSERT_EQ(2, m_Connection->connectedPlayers->get_Count());
    EXPECT_EQ(11, m_Connection->connectedPlayers->get_Item(1));
    EXPECT_EQ("NullReferenceException", Raised([&] { m_Connection->RegisterConnection(nullptr); }).substr(0, 22));
}

TEST_F(PlayerConnectionTest, SendingAndWaiting)
{
    m_Native->answer = true;
    m_Connection->Send(m_Id, ostrel::Array<uint8_t>::New(4));
    EXPECT_TRUE(m_Connection->TrySend(m_Id, nullptr));
    EXPECT_TRUE(m_Connection->get_isConnected());
    // Each entry ends with the data length and the player: 4 bytes and then null data, both for
    // player 0.
    EXPECT_EQ((Calls{std::string("SendMessage ") + kIdText + " 4 0", std::string("SendMessage ") + kIdText + " -1 0"}),
        Take());
    EXPECT_EQ("ArgumentException", Raised([&] { m_Connection->Send(System::Guid{}, nullptr); }).substr(0, 17));
    EXPECT_EQ("ArgumentException", Raised([&] { m_Connection->TrySend(System::Guid{}, nullptr); }).substr(0, 17));
    // The inner class makes its own check for the empty GUID, so it is called here without going
    // through Send.
    EXPECT_EQ("ArgumentException", Raised([&] {
        ostrel::New<PlayerConnectionInternal>()->SendMessage(System::Guid{}, nullptr, 0);
    }).substr(0, 17));

    // Even without a poll, the wait registers its own callback and withdraws it again.
    EXPECT_FALSE(m_Connection->BlockUntilReceived(m_Id, 0));
    EXPECT_EQ((Calls{std::string("Register ") + kIdText, std::string("Unregister ") + kIdText}), Take())
        << "a timeout of 0 polls not at all";
    m_Native->pendingId = Str(kIdText);
    // The message is already pending, so the first Poll delivers it and the minute's timeout is
    // not used up.
    EXPECT_TRUE(m_Connection->BlockUntilReceived(m_Id, 60000));
    EXPECT_EQ((Calls{std::string("Register ") + kIdText, "Poll", std::string("Unregister ") + kIdText}), Take());

    m_Connection->OnEnable();
    m_Connection->OnEnable();
    EXPECT_EQ(Calls{"Initialize"}, Take()) << "initialised once";
}

TEST_F(PlayerConnectionTest, GuidsReadAndWriteTheirGroupedText)
{
    // Braces and capitals are accepted on reading, and neither is written back.
    EXPECT_EQ(kIdText,
        RecordingNative::Text(System::Guid::Parse(Str("{0F8FAD5B-D9CB-469F-A165-70867728950E}")).ToString()));
    EXPECT_EQ("00000000-0000-0000-0000-000000000000", RecordingNative::Text(System::Guid{}.ToString()));
    // In turn: empty text, a last group one digit short, a missing first dash with an extra digit
    // that keeps the length at 36, and a final letter that is not hexadecimal.
    for (const char* bad : {"", "0f8fad5b-d9cb-469f-a165-70867728950", "0f8fad5bd9cb-469f-a165-70867728950e0",
             "0f8fad5b-d9cb-469f-a165-70867728950g"})
        EXPECT_EQ("FormatException", Raised([&] { System::Guid::Parse(Str(bad)); }).substr(0, 15)) << bad;
}

// clang-format off
OSTREL_NAMESPACE(PlayerConnectionTests, "CoreModuleTests.dll")

OSTREL_CLASS(PlayerConnectionTests::RecordingNative, System::Object)
{
    OSTREL_IMPLEMENTS(LudexEngine::IPlayerConnectionNative)
    OSTREL_FIELDS(answer, pendingId)
    OSTREL_METHODS(Initialize, DisconnectAll, SendMessage, TrySendMessage, Poll, RegisterInternal, UnregisterInternal,
        IsConnected)
}
OSTREL_CLASS(PlayerConnectionTests::Listener, System::Object)
{
    OSTREL_METHODS(Received, Other, Peer)
}
OSTREL_CLASS(PlayerConnectionTests::CapturingLogHandler, System::Object)
{
    // This entry is what lets the test pass the handler to set_logHandler through a cast.
    OSTREL_IMPLEMENTS(LudexEngine::ILogHandler)
    OSTREL_METHODS(LogFormat, LogException)
}
