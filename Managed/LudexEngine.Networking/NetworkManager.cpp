#include "Managed/LudexEngine.Networking/NetworkManager.h"

namespace LudexEngine::Networking
{
    ITransportLayer* NetworkManager::get_TransportLayer()
    {
        if (s_TransportLayer.Get() == nullptr)
            s_TransportLayer = reinterpret_cast<ITransportLayer*>(ostrel::New<DefaultTransportLayer>());
        return s_TransportLayer;
    }

    void NetworkManager::set_TransportLayer(ITransportLayer* value)
    {
        ITransportLayer* current = s_TransportLayer.Get();
        if (current != nullptr && current->IsStarted())
            ostrel::ThrowNew("System", "InvalidOperationException",
                "The transport layer cannot be replaced while it is started");
        if (value == nullptr)
            ostrel::ThrowNew("System", "ArgumentNullException", "Value cannot be null. Parameter name: value");
        s_TransportLayer = value;
    }
}

OSTREL_CLASS(LudexEngine::Networking::NetworkManager, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(s_TransportLayer, Private)
    OSTREL_METHODS(get_TransportLayer, set_TransportLayer)
}
