// The host's relay record stepped by hand (the transport runs without its I/O thread) against the
// fake relay server on 127.0.0.1.
#include <gtest/gtest.h>

#include "Modules/Oknet/OknetManager.h"
#include "Modules/Oknet/OknetUtility.h"
#include "Modules/Oknet/Tests/OknetTestRelay.h"
#include "Testing/LogCapture.h"

namespace
{
    using OknetTesting::OknetTestRelay;

    class OknetRelayStepTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            OknetGlobalConfig global;
            global.m_ReactorModel = 2;
            global.m_ReactorMaximumSentMessages = 1;
            m_Manager = OknetManager::InitializeClassWithConfig(&global);
            OknetConnectionConfig* config = OknetConfiguration::CreateConnectionConfig();
            OknetConfiguration::AddChannel(*config, 5);
            config->m_ProtocolRequired.m_RelayConnectTimeout = 10;
            config->m_ProtocolRequired.m_RelayPingTimeout = 10;
            OknetHostTopology* topology = OknetConfiguration::CreateHostTopology(*config, 2);
            m_Host = m_Manager->AddHost(topology, "127.0.0.1", 0, 0, 0);
            OknetConfiguration::DestroyHostTopology(topology);
            OknetConfiguration::DestroyConnectionConfig(config);
        }
        void TearDown() override { OknetManager::Cleanup(); }

        OknetHost& Host() { return m_Manager->GetHostTable().slots[m_Host].host->GetHost(); }

        // Routes what arrived from the relay; true once the record is in the state.
        bool DrainUntil(uint32_t state)
        {
            for (int i = 0; i < 200 && Host().GetRelayState() != state; ++i)
            {
                m_Relay.Pump();
                Host().Drain(uint32_t(m_Host), m_Manager->GetHostTable().slots[m_Host].generation.load());
            }
            return Host().GetRelayState() == state;
        }

        // Lets the relay take what the host sent for a few milliseconds.
        void PumpRelay()
        {
            for (int i = 0; i < 20; ++i)
                m_Relay.Pump();
        }

        LogCapture m_Log;
        OknetTestRelay m_Relay{5};
        OknetManager* m_Manager = nullptr;
        int32_t m_Host = -1;
    };
}

// While every sending packet is taken, the keep-alive and the leave notice are not sent: the
// keep-alive waits for the next interval and leaving still ends the registration.
TEST_F(OknetRelayStepTest, KeepAliveAndLeaveWaitForAFreeSendingPacket)
{
    ASSERT_NE(0, m_Relay.Port());
    ASSERT_GE(m_Host, 0);
    TransportError error = TransportError::WrongHost;
    m_Manager->ConnectAsNetworkHost(m_Host, "127.0.0.1", m_Relay.Port(), 0x42, 1, 3, error);
    ASSERT_EQ(TransportError::Ok, error);
    uint32_t now = Oknet::GetTime();
    Host().RelayStep(now);
    ASSERT_TRUE(DrainUntil(kOknetRelayRegistered));
    ASSERT_EQ(TransportEventType::ConnectEvent, m_Manager->PopRelayHostData(m_Host, error));

    OknetMessageBus& bus = m_Manager->GetSentPacketBus();
    OknetPacket* held = bus.Take();
    ASSERT_NE(nullptr, held);
    ASSERT_TRUE(bus.IsFull());
    now += 1000;
    Host().RelayStep(now);
    PumpRelay();
    EXPECT_EQ(0u, m_Relay.pings);
    // The interval restarted: a free packet alone sends nothing before it has passed again.
    bus.Release(held);
    Host().RelayStep(now + 5);
    PumpRelay();
    EXPECT_EQ(0u, m_Relay.pings);
    now += 1000;
    Host().RelayStep(now);
    PumpRelay();
    EXPECT_EQ(1u, m_Relay.pings);

    held = bus.Take();
    ASSERT_NE(nullptr, held);
    ASSERT_TRUE(Host().RequestRelayUnregister());
    Host().RelayStep(now + 1);
    EXPECT_EQ(kOknetRelayEnded, Host().GetRelayState());
    PumpRelay();
    EXPECT_EQ(0u, m_Relay.unregisters);
    bus.Release(held);
    EXPECT_EQ(TransportEventType::DisconnectEvent, m_Manager->PopRelayHostData(m_Host, error));
}
