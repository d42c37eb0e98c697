// LAN discovery over the scriptable transport: the text encoding and its limit, the two roles'
// transport calls and refusals, the listener's table of senders, and manager advertisements.
#include <random>
#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/Events.h"
#include "Managed/LudexEngine.Networking/NetworkDiscovery.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkDiscoveryFuzzInput.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkServerTestSupport.h"
#include "Testing/FuzzSupport.h"

using namespace LudexEngine;
using namespace LudexEngine::Networking;
using CoreModuleTests::Engine;

namespace NetworkTests
{
    // Records the texts its hook is handed.
    struct RecordingDiscovery : NetworkDiscovery
    {
        // Static, hence shared by every instance and carried from test to test until the fixture's
        // SetUp clears it.
        static inline std::vector<std::u16string> s_Texts;
        // When set, the hook stops the discovery while PollBroadcasts is still running and calling
        // it.
        static inline bool s_StopInHook = false;
        void OnBroadcastReceivedImpl(System::String*, System::String* text)
        {
            // Copies by length, not up to a terminator, so zero units in the text are kept and can
            // be compared.
            s_Texts.emplace_back(text->chars, text->chars + text->get_Length());
            if (s_StopInHook)
                StopDiscovery();
        }
    };

    // Attaches a fresh recording discovery to a game object for each test, over the base fixture's
    // scripted transport. No role is started, so a test chooses one through Setup, StartListening
    // or StartBroadcasting.
    class NetworkDiscoveryTest : public NetworkTransportTest
    {
    protected:
        // Counts the requests to survive scene loads, which tells the broadcaster's start from the
        // listener's.
        static inline int32_t s_Persisted = 0;
        static void FakeDontDestroyOnLoad(Object*) { ++s_Persisted; }

        void SetUp() override
        {
            NetworkTransportTest::SetUp();
            ostrel_api_add_internal_call("LudexEngine.Object::DontDestroyOnLoad(LudexEngine.Object)",
                reinterpret_cast<const void*>(&FakeDontDestroyOnLoad));
            s_Persisted = 0;
            RecordingDiscovery::s_Texts.clear();
            RecordingDiscovery::s_StopInHook = false;
            m_Discovery = static_cast<RecordingDiscovery*>(
                ostrel_api_new_object(ostrel::DeclaredClassOf<RecordingDiscovery>()));
            // Attached before the constructor runs, and configured after it, so that the port set
            // here is the one that stays.
            Engine().Attach(CoreModuleTests::NewBound<GameObject>(), m_Discovery);
            m_Discovery->_ctor();
            // A fixed port lets the tests compare recorded calls as text, such as
            // "AddHost(47900)".
            m_Discovery->set_DiscoveryPort(47900);
        }
        void TearDown() override
        {
            // NewManager points this static at an object of the finished test; the next one must
            // not find it.
            NetworkManager::s_Instance = nullptr;
            NetworkTransportTest::TearDown();
        }
        // Also makes the new manager the current instance, which is where an advertising discovery
        // takes the address and port from.
        static NetworkManager* NewManager(const char* address, int32_t port)
        {
            auto* manager = static_cast<NetworkManager*>(
                ostrel_api_new_object(ostrel::DeclaredClassOf<NetworkManager>()));
            Engine().Attach(CoreModuleTests::NewBound<GameObject>(), manager);
            manager->_ctor();
            manager->set_KeepRunningInBackground(false);
            manager->set_ServerAddress(ostrel::NewString(address));
            manager->set_ServerPort(port);
            NetworkManager::s_Instance = manager;
            return manager;
        }
        // Low byte first, with neither length nor terminator: the unit 0x20AC becomes AC 20.
        // Written out by hand so that expected bytes do not come from the encoder under test.
        static Bytes Utf16(const std::u16string& text)
        {
            Bytes bytes;
            for (char16_t unit : text)
            {
                bytes.push_back(uint8_t(unit & 0xFF));
                bytes.push_back(uint8_t(unit >> 8));
            }
            return bytes;
        }
        static Bytes BytesOf(ByteArray* array) { return Bytes(array->Data(), array->Data() + array->Length()); }
        // Returns void because the ASSERT macros need it. A failed one leaves only this helper,
        // and the calling test goes on.
        void Listen()
        {
            ASSERT_TRUE(m_Discovery->Setup());
            ASSERT_TRUE(m_Discovery->StartListening());
        }

        RecordingDiscovery* m_Discovery = nullptr;
    };

    TEST_F(NetworkDiscoveryTest, TextsTravelAsBareUtf16AndMustStayBelowTheBuffer)
    {
        EXPECT_EQ((Bytes{'H', 0, 0xAC, 0x20}), BytesOf(NetworkDiscovery::TextToBytes(Str("H\u20AC"))));
        // An odd last byte is dropped.
        const std::string decoded = Utf8(NetworkDiscovery::BytesToText(ArrayOf({'O', 0, 'K', 0, 'x'})));
        EXPECT_EQ("OK", decoded);

        // The longest text accepted: 1023 characters, encoded to 2046 bytes. One more character
        // and Setup refuses.
        m_Discovery->set_BroadcastText(Str(std::string(1023, 'a').c_str()));
        EXPECT_EQ(2046, m_Discovery->get_OutgoingBytes()->Length());
        EXPECT_TRUE(m_Discovery->Setup());
        m_Discovery->set_BroadcastText(Str(std::string(1024, 'a').c_str()));
        // Cleared so that the single line counted below is the refusal's own.
        Lines().clear();
        EXPECT_FALSE(m_Discovery->Setup());
        ASSERT_EQ(1u, Lines().size());
        EXPECT_NE(std::string::npos, Lines()[0].find("1024"));
    }

    TEST_F(NetworkDiscoveryTest, EachRoleOpensOneHostAndStopsBackToFresh)
    {
        m_Discovery->set_BroadcastText(Str("abc"));
        // Set before Setup, which then opens the host and starts the broadcast without a further
        // call.
        m_Discovery->set_IsBroadcaster(true);
        ASSERT_TRUE(m_Discovery->Setup());
        EXPECT_TRUE(m_Discovery->get_DiscoveryRunning());
        EXPECT_EQ(1, s_Persisted) << "a broadcaster survives scene loads";
        EXPECT_EQ(0, m_Discovery->get_DiscoveryHostId());
        // The refusal comes before the transport is touched: the call list below has nothing
        // between the start of the broadcast and its stop.
        EXPECT_FALSE(m_Discovery->StartListening()) << "one role at a time";
        m_Discovery->StopDiscovery();
        EXPECT_EQ(-1, m_Discovery->get_DiscoveryHostId());
        EXPECT_FALSE(m_Discovery->get_IsBroadcaster());
        // The stop drops the receive buffer along with host and role, so a new start has to go
        // through Setup, which the next check confirms.
        EXPECT_EQ(nullptr, m_Discovery->get_IncomingBuffer());
        EXPECT_FALSE(m_Discovery->StartListening()) << "stopped discovery needs Setup again";
        // Setup starts no broadcast this time, because the stop has cleared the broadcaster role.
        Listen();
        EXPECT_EQ(1, s_Persisted) << "a listener does not";
        // Compared whole, so an extra call fails as well. The broadcaster opens its host on port
        // 0, leaving the choice to the system, and the listener on the discovery port. "abc" is
        // sent as 6 bytes, two per character, and 7341,1,1 is the same in both roles, as the
        // listener must match it.
        EXPECT_EQ(
            (std::vector<std::string>{"AddHost(0)", "StartBroadcastDiscovery(0,47900,7341,1,1,6,1000)",
                "StopBroadcastDiscovery", "RemoveHost(0)", "AddHost(47900)", "SetBroadcastCredentials(1,7341,1,1)"}),
            FakeTransport().calls);

        // Stopping twice: the second has no host.
        m_Discovery->StopDiscovery();
        // Leaves out whatever the first stop logged; the one line counted is from the stop without
        // a host.
        Lines().clear();
        m_Discovery->StopDiscovery();
        EXPECT_EQ(1u, Lines().size());

        // Refused hosts and broadcasts leave nothing open.
        FakeTransport().refuseHosts = true;
        // Still succeeds with hosts refused, because Setup opens none unless the broadcaster role
        // is set.
        ASSERT_TRUE(m_Discovery->Setup());
        EXPECT_FALSE(m_Discovery->StartListening());
        EXPECT_EQ(-1, m_Discovery->get_DiscoveryHostId());
        FakeTransport().refuseHosts = false;
        FakeTransport().refuseBroadcast = true;
        Lines().clear();
        FakeTransport().calls.clear();
        // Needs no new Setup: the refused StartListening left the earlier one in force. The host
        // now opens, and only the broadcast on it is refused.
        EXPECT_FALSE(m_Discovery->StartBroadcasting());
        // Ids 0 and 1 went to the earlier hosts and the refused one took none, so this is host 2.
        // Being the last call, it shows the host closed again after the refusal.
        EXPECT_EQ("RemoveHost(2)", FakeTransport().calls.back()) << "the layer's host, through the layer";
        EXPECT_EQ(-1, m_Discovery->get_DiscoveryHostId());
        EXPECT_FALSE(m_Discovery->get_DiscoveryRunning());
        ASSERT_FALSE(Lines().empty());
        EXPECT_NE(std::string::npos, Lines().back().find("error 6"));
    }

    // Follows broadcasts from the event queue to the hook and the table, which treat them
    // differently: the hook runs for each broadcast and sees the whole buffer, while the table
    // keeps one trimmed payload per sender.
    TEST_F(NetworkDiscoveryTest, ListenersKeepEachSendersLastBroadcast)
    {
        Listen();
        PushEvent(NetworkEventType::BroadcastEvent, 5, Utf16(u"0123456789"));
        // An event of another kind in between must be passed over without ending the poll.
        PushEvent(NetworkEventType::DataEvent, 5, {1, 2});
        PushEvent(NetworkEventType::BroadcastEvent, 5, Utf16(u"wxyz"));
        m_Discovery->PollBroadcasts();
        // Both broadcasts reach the hook, although they come from one sender and share one table
        // entry.
        ASSERT_EQ(2u, RecordingDiscovery::s_Texts.size());
        // The buffer still holds the first broadcast's tail behind the second.
        std::u16string expected = u"wxyz456789";
        // The hook's text spans the full 1024-byte buffer, 512 units. "wxyz" replaces the first
        // four of the ten digits, "456789" stays behind it and the rest is zero.
        expected.resize(512, u'\0');
        EXPECT_EQ(expected, RecordingDiscovery::s_Texts[1]);
        BroadcastResultTable* table = m_Discovery->get_ReceivedBroadcasts();
        ASSERT_EQ(1, table->get_Count());
        const BroadcastResult result = table->get_Item(Str("127.0.0.5"));
        EXPECT_EQ("127.0.0.5", Utf8(result.SenderAddress));
        // Unlike the hook's text, the stored payload ends at the received size, here 8 bytes.
        EXPECT_EQ(Utf16(u"wxyz"), BytesOf(result.Payload));

        // A peer's claimed size never reaches past the buffer, nor below nothing.
        const struct
        {
            int32_t claimed;
            int64_t kept;
        } claims[] = {{5000, 1024}, {-7, 0}, {3, 3}};
        // One sender for all three, so each round replaces the entry. 2000 bytes are sent each
        // time: a claim of 5000 keeps 1024, -7 keeps an empty payload and 3 keeps three bytes.
        for (const auto& claim : claims)
        {
            FakeTransport().broadcastSize = claim.claimed;
            PushEvent(NetworkEventType::BroadcastEvent, 9, Bytes(2000, 0x41));
            m_Discovery->PollBroadcasts();
            EXPECT_EQ(claim.kept, table->get_Item(Str("127.0.0.9")).Payload->Length()) << claim.claimed;
        }

        // A hook that stops the discovery ends the poll: no later broadcast is read into the dropped buffer.
        RecordingDiscovery::s_StopInHook = true;
        RecordingDiscovery::s_Texts.clear();
        PushEvent(NetworkEventType::BroadcastEvent, 5, Utf16(u"first"));
        PushEvent(NetworkEventType::BroadcastEvent, 6, Utf16(u"second"));
        m_Discovery->PollBroadcasts();
        // One text out of two queued broadcasts: the poll noticed the stop after the first hook
        // call.
        EXPECT_EQ(1u, RecordingDiscovery::s_Texts.size());
        EXPECT_FALSE(m_Discovery->get_DiscoveryRunning());
        RecordingDiscovery::s_StopInHook = false;
        // The second broadcast is still queued and would spoil the count of one at the end.
        FakeTransport().events.clear();

        // A broadcaster leaves its events alone.
        ASSERT_TRUE(m_Discovery->Setup());
        ASSERT_TRUE(m_Discovery->StartBroadcasting());
        PushEvent(NetworkEventType::BroadcastEvent, 5, Utf16(u"ab"));
        m_Discovery->PollBroadcasts();
        // Still in the queue, so the poll returned without asking the transport for an event.
        EXPECT_EQ(1u, FakeTransport().events.size());
    }

    TEST_F(NetworkDiscoveryTest, AdvertisedManagersAreJoinedOnlyWhenWellFormed)
    {
        NetworkManager* manager = NewManager("10.1.2.3", 7777);
        m_Discovery->set_AdvertiseManager(true);
        // Setup builds the text from the current manager, as name, address and port joined by
        // colons, so the manager has to exist by now.
        ASSERT_TRUE(m_Discovery->Setup());
        EXPECT_EQ("NetworkManager:10.1.2.3:7777", Utf8(m_Discovery->get_BroadcastText()));
        EXPECT_EQ(Utf16(u"NetworkManager:10.1.2.3:7777"), BytesOf(m_Discovery->get_OutgoingBytes()));

        // A join needs the right name, an address and a port that fits an int32: "port" is no
        // number and 99999999999 is above 2147483647. The good case stands last because it creates
        // a client, and with a client present further joins are refused.
        const struct
        {
            const char16_t* text;
            bool joins;
        } cases[] = {
            {u"NetworkManager:fe80::1:7777", false},  // colons of an IPv6 address
            {u"NetworkManager:10.0.0.9:port", false},
            {u"NetworkManager:10.0.0.9:99999999999", false},
            {u"Other:10.0.0.9:7777", false},
            {u"NetworkManager:10.0.0.9", false},
            {u"NetworkManager:127.0.0.1:7778", true},
        };
        // A value found in none of the cases, so the 7778 checked below can only come from the
        // join.
        manager->set_ServerPort(1);
        for (const auto& c : cases)
        {
            // The sender's address differs from the advertised one, so the address check below
            // shows that the manager takes it from the text.
            const BroadcastResult result{Str("127.0.0.2"), ArrayOf(Utf16(c.text))};
            EXPECT_EQ(c.joins, m_Discovery->JoinAdvertisedServer(result));
        }
        EXPECT_EQ(7778, manager->get_ServerPort());
        EXPECT_EQ("127.0.0.1", Utf8(manager->get_ServerAddress()));
        ASSERT_NE(nullptr, manager->get_Client());
        // With a client already there, or without the advertisement setting, nothing starts.
        const BroadcastResult again{Str("127.0.0.2"), ArrayOf(Utf16(u"NetworkManager:10.0.0.8:7000"))};
        EXPECT_FALSE(m_Discovery->JoinAdvertisedServer(again));
        // Removes the client, so that the next refusal can only be due to the setting.
        manager->HaltClient();
        m_Discovery->set_AdvertiseManager(false);
        EXPECT_FALSE(m_Discovery->JoinAdvertisedServer(again));
        // Still the earlier port, not 7000: a refused join leaves the manager's settings as they
        // were.
        EXPECT_EQ(7778, manager->get_ServerPort());
    }

    // A scene's stored event calls reach the settings by their accessor names.
    TEST_F(NetworkDiscoveryTest, StoredEventCallsReachEverySetting)
    {
        auto* event = ostrel::New<Events::LudexEvent>();
        // Adds one stored call on the discovery and returns its arguments object, so that the
        // caller fills in the field that belongs to the mode.
        auto addCall = [&](const char* method, Events::ListenerMode mode) {
            auto* call = ostrel::New<Events::PersistentCall>();
            call->target = m_Discovery;
            call->methodName = ostrel::NewString(method);
            call->mode = mode;
            event->persistentCallGroup->AddListener(call);
            return call->arguments.Get();
        };
        // Pairs each setter's name with the getter that must show its value. The values all
        // differ, so a name bound to the wrong setting is noticed.
        const struct
        {
            const char* setter;
            int32_t value;
            int32_t (NetworkDiscovery::*getter)();
        } ints[] = {{"set_DiscoveryPort", 48001, &NetworkDiscovery::get_DiscoveryPort},
            {"set_DiscoveryKey", 99, &NetworkDiscovery::get_DiscoveryKey},
            {"set_DiscoveryVersion", 3, &NetworkDiscovery::get_DiscoveryVersion},
            {"set_DiscoverySubVersion", 4, &NetworkDiscovery::get_DiscoverySubVersion},
            {"set_BroadcastIntervalMs", 250, &NetworkDiscovery::get_BroadcastIntervalMs},
            {"set_PanelOffsetX", 5, &NetworkDiscovery::get_PanelOffsetX},
            {"set_PanelOffsetY", 6, &NetworkDiscovery::get_PanelOffsetY},
            {"set_DiscoveryHostId", 7, &NetworkDiscovery::get_DiscoveryHostId}};
        // Needs no value column, as each of these is set to true; the panel setting is tested with
        // false and so stands apart.
        const struct
        {
            const char* setter;
            bool (NetworkDiscovery::*getter)();
        } bools[] = {{"set_AdvertiseManager", &NetworkDiscovery::get_AdvertiseManager},
            {"set_DiscoveryRunning", &NetworkDiscovery::get_DiscoveryRunning},
            {"set_IsBroadcaster", &NetworkDiscovery::get_IsBroadcaster},
            {"set_IsListener", &NetworkDiscovery::get_IsListener}};
        for (const auto& c : ints)
            addCall(c.setter, Events::ListenerMode::Int)->intArgument = c.value;
        for (const auto& c : bools)
            addCall(c.setter, Events::ListenerMode::Bool)->boolArgument = true;
        addCall("set_DiscoveryPanelShown", Events::ListenerMode::Bool)->boolArgument = false;
        addCall("set_BroadcastText", Events::ListenerMode::String)->stringArgument = Str("hi");
        // The event was built by hand, so this plays the part of loading a scene before the calls
        // are invoked.
        event->OnAfterDeserialize();
        // A single Invoke runs all the stored calls; the checks below then read the settings
        // directly.
        event->Invoke();

        for (const auto& c : ints)
            EXPECT_EQ(c.value, (m_Discovery->*c.getter)()) << c.setter;
        for (const auto& c : bools)
            EXPECT_TRUE((m_Discovery->*c.getter)()) << c.setter;
        EXPECT_FALSE(m_Discovery->get_DiscoveryPanelShown());
        EXPECT_EQ("hi", Utf8(m_Discovery->get_BroadcastText()));
        // The getters are only looked up by name, not called: a non-null result means that the
        // name resolves.
        for (const char* getter : {"get_DiscoveryPort", "get_DiscoveryPanelShown", "get_ReceivedBroadcasts"})
            EXPECT_NE(nullptr, event->FindMethod(Str(getter), m_Discovery, Events::ListenerMode::Void, nullptr).value)
                << getter;
    }

    TEST_F(NetworkDiscoveryTest, MutatedBroadcastsNeverCrash)
    {
        // Two senders, one of them twice, with claims inside, past and below the buffer.
        Bytes seed;
        // The first claims 8 of its 58 bytes, the second 4000 with 1500 sent, more than the
        // 1024-byte buffer holds, and the third -2. Sender 0x85 has the high bit set and becomes
        // "fe80::5".
        const struct
        {
            uint8_t sender;
            int16_t claim;
            Bytes bytes;
        } broadcasts[] = {{4, 8, Utf16(u"NetworkManager:127.0.0.1:7777")}, {4, 4000, Bytes(1500, 0x3A)},
            {0x85, -2, {'x', 0, 'y'}}};
        for (const auto& b : broadcasts)
        {
            // The five header bytes the runner reads, low byte first: a claim of -2 is written as
            // FE FF and a length of 1500 as DC 05.
            seed.insert(seed.end(),
                {b.sender, uint8_t(b.claim & 0xFF), uint8_t(uint16_t(b.claim) >> 8), uint8_t(b.bytes.size() & 0xFF),
                    uint8_t(b.bytes.size() >> 8)});
            seed.insert(seed.end(), b.bytes.begin(), b.bytes.end());
        }
        // Run unmutated first, to prove that the seed gets as far as the table: three broadcasts,
        // two distinct senders.
        EXPECT_EQ(2, RunNetworkDiscoveryFuzzInput(seed.data(), seed.size()));
        // A fixed seed repeats the same mutations on every run, so a failing round can be
        // reproduced.
        std::mt19937 random(144);
        for (int round = 0; round < 300; ++round)
        {
            // Each round starts from the intact seed, so that changes do not pile up until no
            // record is readable.
            Bytes mutated = seed;
            fuzz_support::Mutate(mutated, random);
            // The count is ignored, since a mutation may change the number of senders; getting
            // through the round is the test.
            RunNetworkDiscoveryFuzzInput(mutated.data(), mutated.size());
        }
    }
}

// clang-format off
OSTREL_CLASS(NetworkTests::RecordingDiscovery, LudexEngine::Networking::NetworkDiscovery)
{
    // Names the hook without the Impl ending that the C++ method carries; this entry makes
    // PollBroadcasts reach the recording version.
    OSTREL_OVERRIDES(OnBroadcastReceived)
}
// clang-format on
