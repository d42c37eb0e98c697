// The transport-wide settings and the two callbacks they carry.
#include "Managed/LudexEngine.Networking/NetworkTransportCalls.h"

#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"

namespace LudexEngine::Networking
{
    // Fills a managed settings object with fixed defaults and guards the thread awake timeout
    // against zero. GlobalConfigInternal reads the fields once, when it is constructed, and hands
    // them to native setters, so a change made here afterwards does not reach a record that
    // already exists. The two callbacks are not among the values it hands over.
    void GlobalConfig::_ctor()
    {
        m_ThreadAwakeTimeout = 1;
        m_ReactorModel = 0;
        m_ReactorMaximumReceivedMessages = 1024;
        m_ReactorMaximumSentMessages = 1024;
        m_MaxPacketSize = 2000;
        m_MaxHosts = 16;
        // One worker is also what GlobalConfigInternal always sets natively; a larger value here
        // only earns a warning there.
        m_ThreadPoolSize = 1;
        // Both timeout pairs start with the minimum below the maximum, 1 against 12000.
        m_MinTimerTimeout = 1;
        m_MaxTimerTimeout = 12000;
        m_MinNetSimulatorTimeout = 1;
        m_MaxNetSimulatorTimeout = 12000;
    }

    // Zero throws before the assignment, so a rejected call leaves the previous timeout in place;
    // 1 is the smallest value accepted.
    void GlobalConfig::set_ThreadAwakeTimeout(uint32_t value)
    {
        if (value == 0)
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException", "Minimal thread awake timeout should be > 0");
        m_ThreadAwakeTimeout = value;
    }
}

using namespace LudexEngine::Networking;

// A sealed multicast delegate type, so one callback field can hold several handlers, which Invoke
// runs in turn.
OSTREL_CLASS(NetworkEventAvailableCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(ConnectionReadyForSendCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

// Each SerializeField attribute follows the field it belongs to. The eleven settings carry one and
// the two callbacks at the top do not, so a new setting needs its own attribute line directly
// after it.
OSTREL_CLASS(GlobalConfig, System::Object, Serializable)
{
    OSTREL_FIELD(m_ConnectionReadyForSendCallback, Private)
    OSTREL_FIELD(m_NetworkEventAvailableCallback, Private)
    OSTREL_FIELD(m_ThreadAwakeTimeout, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ReactorModel, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ReactorMaximumReceivedMessages, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ReactorMaximumSentMessages, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MaxPacketSize, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MaxHosts, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ThreadPoolSize, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MinTimerTimeout, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MaxTimerTimeout, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MinNetSimulatorTimeout, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MaxNetSimulatorTimeout, Private)
    OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR(void())
    OSTREL_METHODS(get_ThreadAwakeTimeout, set_ThreadAwakeTimeout, get_ReactorModel, get_ReactorMaximumReceivedMessages,
        get_ReactorMaximumSentMessages, get_MaxPacketSize, get_MaxHosts, get_ThreadPoolSize, get_MinTimerTimeout,
        get_MaxTimerTimeout, get_MinNetSimulatorTimeout, get_MaxNetSimulatorTimeout, get_ConnectionReadyForSend,
        set_ConnectionReadyForSend, get_NetworkEventAvailable, set_NetworkEventAvailable)
}
