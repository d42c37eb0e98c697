// The transport layer the tests and the probe players run the real transport through: the default
// layer, except that a host asked for without an address (a client's, a discovery's) is bound to
// 127.0.0.1 rather than to every address.
#pragma once

#include "Managed/LudexEngine.Networking/TransportLayer.h"

namespace NetworkLoopback
{
    struct LoopbackTransportLayer : LudexEngine::Networking::DefaultTransportLayer
    {
        void _ctor() {}
        int32_t AddHost(LudexEngine::Networking::HostTopology* topology, int32_t port, System::String* ip);
        int32_t AddHostWithSimulator(LudexEngine::Networking::HostTopology* topology, int32_t minTimeout,
            int32_t maxTimeout, int32_t port);
    };

    LudexEngine::Networking::ITransportLayer* NewLoopbackTransportLayer();
}
