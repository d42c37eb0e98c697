// LAN discovery over the real transport: a broadcaster and a listener in one process on a free test
// port, both on 127.0.0.1, the broadcasts sent to that address.
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "Managed/LudexEngine.Networking/NetworkDiscovery.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkLoopbackLayer.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkTestSupport.h"
#include "Modules/Oknet/OknetNetLibraryManager.h"

// Not the engine's namespace: in a jumbo unit it would meet the runtime's log types of later files.
using namespace LudexEngine::Networking;
using CoreModuleTests::Engine;

namespace NetworkTests
{
    namespace
    {
        // Address source for the transport's broadcasts: writes one address in network byte order
        // and returns how many it wrote. Naming loopback keeps the broadcasts inside this machine.
        int DiscoveryLoopbackBroadcast(uint32_t* addresses, int capacity)
        {
            // Without room for one entry the write below would run past the caller's array.
            if (capacity < 1)
                return 0;
            addresses[0] = htonl(INADDR_LOOPBACK);
            return 1;
        }
        // A broadcaster asks to be kept across scene loads; this takes the call and does nothing.
        void DiscoveryFakeDontDestroyOnLoad(LudexEngine::Object*) {}

        // A UDP port nobody holds right now, or 0.
        int32_t FreeUdpPort()
        {
            const int probe = socket(AF_INET, SOCK_DGRAM, 0);
            if (probe < 0)
                return 0;
            // Zeroed, so the port is 0 and bind lets the system choose a free one.
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof(address);
            // getsockname runs only after a successful bind and overwrites the address with the
            // chosen port, which is read from there below.
            const bool found = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
            // Closed on both outcomes, and before the port is returned, because the listener has
            // to bind that same port itself.
            close(probe);
            return found ? ntohs(address.sin_port) : 0;
        }

        // Allocates, attaches to a game object and only then runs the constructor, so the
        // constructor already finds its object. The settings follow last, where the constructor
        // can no longer overwrite them.
        NetworkDiscovery* NewDiscovery(int32_t port)
        {
            auto* discovery = static_cast<NetworkDiscovery*>(
                ostrel_api_new_object(ostrel::DeclaredClassOf<NetworkDiscovery>()));
            Engine().Attach(CoreModuleTests::NewBound<LudexEngine::GameObject>(), discovery);
            discovery->_ctor();
            discovery->set_DiscoveryPort(port);
            // Short, so that even a 200 ms wait spans about ten broadcasts.
            discovery->set_BroadcastIntervalMs(20);
            return discovery;
        }
    }

    // Runs discovery on the loopback transport layer. Teardown stops the transport before it takes
    // away the layer and the address source, and leaves the base fixture for last.
    class NetworkDiscoveryLoopbackConcurrent : public NetworkTest
    {
    protected:
        // Polls until a broadcast was kept or the time is up, in bounded frames.
        static void PollFor(NetworkDiscovery* listener, std::chrono::milliseconds limit)
        {
            const auto deadline = std::chrono::steady_clock::now() + limit;
            // Returns at once if the table already holds an entry. 5000 frames of 2 ms sleep make
            // at least 10 seconds, so the cap does not cut short the longest limit used here.
            for (int32_t frame = 0; frame < 5000 && listener->get_ReceivedBroadcasts()->get_Count() == 0; ++frame)
            {
                listener->PollBroadcasts();
                // Checked after the poll, so at least one poll happens however small the limit.
                // Running out of time is no failure here; the caller checks the table.
                if (std::chrono::steady_clock::now() > deadline)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }

        void SetUp() override
        {
            NetworkTest::SetUp();
            ostrel_api_add_internal_call("LudexEngine.Object::DontDestroyOnLoad(LudexEngine.Object)",
                reinterpret_cast<const void*>(&DiscoveryFakeDontDestroyOnLoad));
            // Set before a discovery exists, so no broadcast goes out to a real network address.
            OknetSetBroadcastAddressSource(&DiscoveryLoopbackBroadcast);
            NetworkManager::s_TransportLayer = NetworkLoopback::NewLoopbackTransportLayer();
        }
        void TearDown() override
        {
            NetworkTransport::Shutdown();
            NetworkManager::s_TransportLayer = nullptr;
            OknetSetBroadcastAddressSource(nullptr);
            NetworkTest::TearDown();
        }
    };

    TEST_F(NetworkDiscoveryLoopbackConcurrent, AListenerFindsTheBroadcasterAndItsUtf16Text)
    {
        const int32_t port = FreeUdpPort();
        ASSERT_NE(0, port);
        NetworkDiscovery* listener = NewDiscovery(port);
        ASSERT_TRUE(listener->Setup());
        ASSERT_TRUE(listener->StartListening());
        // The transport runs one broadcast at a time: first one under another key, which is not heard.
        NetworkDiscovery* stranger = NewDiscovery(port);
        // Differs from the key the listener keeps by default, while port and address are the same,
        // so only the key can keep this one out.
        stranger->set_DiscoveryKey(99);
        stranger->set_BroadcastText(Str("stranger"));
        // With the role set beforehand, Setup starts the broadcast itself, which is why no
        // StartBroadcasting follows.
        stranger->set_IsBroadcaster(true);
        ASSERT_TRUE(stranger->Setup());
        ASSERT_TRUE(stranger->get_DiscoveryRunning());
        PollFor(listener, std::chrono::milliseconds(200));
        EXPECT_EQ(0, listener->get_ReceivedBroadcasts()->get_Count());
        stranger->StopDiscovery();

        NetworkDiscovery* broadcaster = NewDiscovery(port);
        // Eight UTF-16 units, one of them above 0xFF, so both bytes of a unit have to survive the
        // trip.
        const std::u16string text = u"Caf\u00E9 \u2211 7";
        broadcaster->set_BroadcastText(ostrel::NewStringUTF16(text.data(), int32_t(text.size())));
        // The role is left unset so that Setup does not start the broadcast and the loop below can
        // retry it.
        ASSERT_TRUE(broadcaster->Setup());
        // The transport's thread lets the stopped broadcast go a moment later.
        const auto startDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Ends on the first success, after 500 tries or at the deadline; the running flag checked
        // afterwards tells success from giving up.
        for (int32_t attempt = 0; attempt < 500 && !broadcaster->StartBroadcasting(); ++attempt)
        {
            if (std::chrono::steady_clock::now() > startDeadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(broadcaster->get_DiscoveryRunning());
        PollFor(listener, std::chrono::seconds(10));
        BroadcastResultTable* table = listener->get_ReceivedBroadcasts();
        ASSERT_EQ(1, table->get_Count());
        const BroadcastResult result = table->get_Item(Str("127.0.0.1"));
        ByteArray* expected = NetworkDiscovery::TextToBytes(broadcaster->get_BroadcastText());
        // 8 units make 16 bytes: the payload is cut to the size received, not left at the buffer's
        // length.
        ASSERT_EQ(int64_t(text.size() * 2), result.Payload->Length());
        EXPECT_EQ(Bytes(expected->Data(), expected->Data() + expected->Length()),
            Bytes(result.Payload->Data(), result.Payload->Data() + result.Payload->Length()));
        // Reading a fixed number of units is sound only because the length was asserted above.
        EXPECT_EQ(text, std::u16string(NetworkDiscovery::BytesToText(result.Payload)->chars, text.size()));

        broadcaster->StopDiscovery();
        listener->StopDiscovery();
        EXPECT_EQ(-1, listener->get_DiscoveryHostId());
    }
}
