// The simulator settings of a connect with simulation (kept only).
#include "Managed/LudexEngine.Networking/NetworkTransportCalls.h"

namespace LudexEngine::Networking
{
    // Stores four delays and a packet loss figure exactly as given, with no range check;
    // ConnectionSimulatorConfigInternal reads these fields when it creates its native record.
    void ConnectionSimulatorConfig::_ctor(int32_t outMinDelay, int32_t outAvgDelay, int32_t inMinDelay,
        int32_t inAvgDelay, float packetLossPercentage)
    {
        m_OutMinDelay = outMinDelay;
        m_OutAvgDelay = outAvgDelay;
        m_InMinDelay = inMinDelay;
        m_InAvgDelay = inAvgDelay;
        m_PacketLossPercentage = packetLossPercentage;
    }
}

using namespace LudexEngine::Networking;

// The constructor signature registered here has to match the five parameters of _ctor in type and
// order.
OSTREL_CLASS(ConnectionSimulatorConfig, System::Object)
{
    OSTREL_FIELDS(m_OutMinDelay, m_OutAvgDelay, m_InMinDelay, m_InAvgDelay, m_PacketLossPercentage)
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, int32_t, float))
}
