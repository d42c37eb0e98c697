// Packets from a peer through a connection's receive path: frames, fragments and message bodies.
// The mutation test is NetworkConnectionTest.MutatedPacketsNeverCrash.
#include <cstddef>
#include <cstdint>

#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkConnectionFuzzInput.h"
#include "Testing/FuzzSupport.h"

namespace
{
    float FuzzClock()
    {
        return 0;
    }

    bool StartNetworkConnectionFuzz()
    {
        if (!ostrel_api_init("NetworkConnectionReceiveFuzz"))
            return false;
        // No engine log or clock behind the scripts here: gated lines stay silent, time stands still.
        LudexEngine::Networking::LogFilter::currentLogLevel = 6;
        LudexEngine::Networking::NetworkEnvironment::s_RealtimeSource = &FuzzClock;
        LudexEngine::Networking::NetworkEnvironment::s_GameTimeSource = &FuzzClock;
        return true;
    }

    bool NetworkConnectionFuzzStarted()
    {
        static bool started = StartNetworkConnectionFuzz();
        return started;
    }

    fuzz_support::Seeds NetworkConnectionFuzzSeeds()
    {
        // A ready frame and an error frame in one packet; a message of two fragments and the end marker;
        // a command (hash 5, object 1, one argument) and a remove-player message; a spawn series
        // (finished 0 and 1), an owner message and an update for object 2; a script table of one entry;
        // an owner's transform state (object 43: position and three Euler angles).
        return {{0x00, 0x0A, 0x00, 0x00, 0x00, 0x23, 0x00, 0x02, 0x00, 0x22, 0x00, 0x0B, 0x00},
            {0x00, 0x0D, 0x00, 0x03, 0x00, 0x05, 0x00, 0x05, 0x01, 0x07, 0x02, 0x00, 0x26, 0x00, 0x00, 0x00},
            {0x00, 0x09, 0x00, 0x05, 0x00, 0x11, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x09, 0x00, 0x05, 0x00, 0x11, 0x00,
                0x00, 0x02, 0x00, 0x23, 0x00, 0x05, 0x00, 0x01, 0x00, 0x11, 0x00, 0x01},
            {0x00, 0x17, 0x00, 0x01, 0x00, 0x0C, 0x00, 0x00, 0x01, 0x00, 0x0C, 0x00, 0x01, 0x03, 0x00, 0x04, 0x00, 0x02,
                0x00, 0x00, 0x02, 0x00, 0x08, 0x00, 0x02, 0x09},
            {0x00, 0x0A, 0x00, 0x06, 0x00, 0x0E, 0x00, 0x01, 0x00, 0x01, 0x00, 0x61, 0x02},
            {0x00, 0x1D, 0x00, 0x19, 0x00, 0x06, 0x00, 0x2B, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00,
                0x80, 0x3F, 0x00, 0x00, 0xB4, 0x42, 0x00, 0x00, 0xB4, 0x42, 0x00, 0x00, 0xB4, 0x42}};
    }
}

OSTREL_NAMESPACE(NetworkTests, "NetworkTests.dll")

LUDEX_FUZZ_SEEDS(NetworkConnectionFuzzSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (NetworkConnectionFuzzStarted())
        NetworkTests::RunNetworkConnectionFuzzInput(data, size);
    return 0;
}
