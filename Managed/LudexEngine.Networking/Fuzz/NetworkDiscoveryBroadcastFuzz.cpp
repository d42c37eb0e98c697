// Broadcasts from peers through a discovery listener: the sizes peers claim, the kept payloads and
// their reading as manager advertisements. The mutation test is
// NetworkDiscoveryTest.MutatedBroadcastsNeverCrash.
#include <cstddef>
#include <cstdint>

#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkDiscoveryFuzzInput.h"
#include "Testing/FuzzSupport.h"

namespace
{
    void FuzzMulticastLock(bool) {}

    bool StartNetworkDiscoveryFuzz()
    {
        if (!ostrel_api_init("NetworkDiscoveryBroadcastFuzz"))
            return false;
        // No transport module here: the platform's multicast lock is a stub anyway.
        ostrel_api_add_internal_call("LudexEngine.Networking.NetworkTransport::SetMulticastLock(System.Boolean)",
            reinterpret_cast<const void*>(&FuzzMulticastLock));
        // No engine log behind the scripts' Debug here: every gated line stays silent.
        LudexEngine::Networking::LogFilter::currentLogLevel = 6;
        return true;
    }

    bool NetworkDiscoveryFuzzStarted()
    {
        static bool started = StartNetworkDiscoveryFuzz();
        return started;
    }

    fuzz_support::Seeds NetworkDiscoveryFuzzSeeds()
    {
        // A manager advertisement "NetworkManager:1:7" from 127.0.0.4; the same sender again with a
        // claim past the buffer; an IPv6 sender with an odd byte count.
        return {{0x04, 0x24, 0x00, 0x24, 0x00, 'N', 0, 'e', 0, 't', 0, 'w', 0, 'o', 0, 'r', 0, 'k', 0, 'M', 0, 'a', 0,
                    'n', 0, 'a', 0, 'g', 0, 'e', 0, 'r', 0, ':', 0, '1', 0, ':', 0, '7', 0},
            {0x04, 0x00, 0x10, 0x02, 0x00, 'a', 0, 0x04, 0x02, 0x00, 0x02, 0x00, 'b', 0},
            {0x81, 0x03, 0x00, 0x03, 0x00, 'x', 0, 'y'}};
    }
}

OSTREL_NAMESPACE(NetworkTests, "NetworkTests.dll")

LUDEX_FUZZ_SEEDS(NetworkDiscoveryFuzzSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (NetworkDiscoveryFuzzStarted())
        NetworkTests::RunNetworkDiscoveryFuzzInput(data, size);
    return 0;
}
