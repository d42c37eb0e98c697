#include "Managed/LudexEngine.Networking/Tests/NetworkLoopbackLayer.h"

using namespace LudexEngine::Networking;

namespace NetworkLoopback
{
    int32_t LoopbackTransportLayer::AddHost(HostTopology* topology, int32_t port, System::String* ip)
    {
        return NetworkTransport::AddHost(topology, port, ip != nullptr ? ip : ostrel::NewString("127.0.0.1"));
    }

    // The simulator's delays are not used by the transport: the host is an ordinary one.
    int32_t LoopbackTransportLayer::AddHostWithSimulator(HostTopology* topology, int32_t, int32_t, int32_t port)
    {
        return AddHost(topology, port, nullptr);
    }

    ITransportLayer* NewLoopbackTransportLayer()
    {
        return reinterpret_cast<ITransportLayer*>(ostrel::New<LoopbackTransportLayer>());
    }
}

OSTREL_CLASS(NetworkLoopback::LoopbackTransportLayer, LudexEngine::Networking::DefaultTransportLayer)
{
    OSTREL_CTOR(void())
    OSTREL_METHODS(AddHost, AddHostWithSimulator)
}

// Its own namespace: the probe players link this file without the rest of the tests' support.
OSTREL_NAMESPACE(NetworkLoopback, "NetworkTests.dll")
