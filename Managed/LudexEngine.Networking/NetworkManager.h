// The network manager component: here, the package-wide transport layer it holds.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.Networking/TransportLayer.h"

namespace LudexEngine::Networking
{
    struct NetworkManager : MonoBehaviour
    {
        static inline ostrel::Ref<ITransportLayer> s_TransportLayer;

        // A new DefaultTransportLayer until a game installs its own.
        static ITransportLayer* get_TransportLayer();
        // Refused (invalid operation) while the current layer has started; none is an argument error.
        static void set_TransportLayer(ITransportLayer* value);
    };
}
