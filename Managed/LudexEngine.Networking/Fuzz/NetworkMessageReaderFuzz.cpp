// Packets of message frames through the message reader: each body into the message class of its id,
// then through every value read. The mutation test is NetworkMessageTest.MutatedPacketsNeverCrash.
#include <cstddef>
#include <cstdint>

#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkMessageFuzzInput.h"
#include "Testing/FuzzSupport.h"

namespace
{
    bool StartNetworkMessageFuzz()
    {
        if (!ostrel_api_init("NetworkMessageReaderFuzz"))
            return false;
        // No engine log behind the scripts' Debug here: every gated line stays silent.
        LudexEngine::Networking::LogFilter::currentLogLevel = 6;
        return true;
    }

    bool NetworkMessageFuzzStarted()
    {
        static bool started = StartNetworkMessageFuzz();
        return started;
    }

    fuzz_support::Seeds NetworkMessageFuzzSeeds()
    {
        // A ready frame, an owner frame (object 9, player -1) and a peer-info list with one player.
        return {{0x00, 0x00, 0x23, 0x00}, {0x06, 0x00, 0x04, 0x00, 0x09, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF},
            {0x0E, 0x00, 0x0B, 0x00, 0x03, 0x01, 0x00, 0x01, 0x03, 0x00, 0x41, 0x42, 0x43, 0x50, 0x01, 0x00, 0x01,
                0x05}};
    }
}

LUDEX_FUZZ_SEEDS(NetworkMessageFuzzSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (NetworkMessageFuzzStarted())
        NetworkTests::RunNetworkMessageFuzzInput(data, size);
    return 0;
}
