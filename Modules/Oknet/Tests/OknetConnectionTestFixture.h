// Two hosts of one manager on 127.0.0.1, for the connection tests: the manager under either reactor
// model, a connection configuration with one channel of every QoS type, and helpers that connect the
// hosts and wait for events.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "Modules/Oknet/OknetManager.h"
#include "Testing/LogCapture.h"

struct OknetTestEvent
{
    TransportEventType type = TransportEventType::Nothing;
    int32_t host = -1;
    int32_t connection = 0;
    int32_t channel = 0;
    TransportError error = TransportError::Ok;
    std::vector<uint8_t> bytes;
};

class OknetConnectionConcurrentTest : public testing::TestWithParam<uint8_t>
{
protected:
    void SetUp() override
    {
        OknetGlobalConfig global;
        global.m_ReactorModel = GetParam();
        global.m_ThreadAwakeTimeout = 2;
        global.m_ReactorMaximumReceivedMessages = 4096;
        global.m_ReactorMaximumSentMessages = 4096;
        m_Manager = OknetManager::InitializeClassWithConfig(&global);
        m_Config = OknetConfiguration::CreateConnectionConfig();
        for (uint8_t qos = 0; qos < kOknetQosTypeCount; ++qos)
            OknetConfiguration::AddChannel(*m_Config, qos);
        m_Config->m_ProtocolRequired.m_AcksType = 4;
        m_Config->m_ProtocolRequired.m_PingTimeout = 40;
        m_Config->m_ProtocolRequired.m_ReducedPingTimeout = 20;
        m_Config->m_ProtocolRequired.m_ConnectTimeout = 50;
        m_Config->m_ProtocolRequired.m_DisconnectTimeout = 1500;
        m_Config->m_ProtocolRequired.m_AllCostTimeout = 20;
        m_Config->m_ProtocolOptional.m_AckDelay = 4;
        m_Config->m_ProtocolOptional.m_SendDelay = 1;
        m_Config->m_ProtocolOptional.m_InitialBandwidth = 100000000;
        m_Config->m_ProtocolOptional.m_MaxConnectionAttempt = 4;
        m_Topology = OknetConfiguration::CreateHostTopology(*m_Config, 4);
        m_Topology->m_ReceivedMessagePoolSize = 8192;
        m_Topology->m_SentMessagePoolSize = 4096;
    }
    void TearDown() override
    {
        OknetManager::Cleanup();
        OknetSetBroadcastAddressSource(nullptr);
        OknetConfiguration::DestroyHostTopology(m_Topology);
        OknetConfiguration::DestroyConnectionConfig(m_Config);
    }

    uint16_t PortOf(int32_t host) { return m_Manager->GetHostTable().slots[host].host->GetHost().GetLocalPort(); }

    OknetTestEvent Pop()
    {
        OknetTestEvent event;
        uint8_t buffer[70000];
        int32_t size = 0;
        event.type = m_Manager->PopData(event.host, event.connection, event.channel, buffer, sizeof(buffer), size,
            event.error);
        if (event.type == TransportEventType::DataEvent)
            event.bytes.assign(buffer, buffer + size);
        return event;
    }

    // Pops until an event of the type arrives on the host (for the connection, unless it is -1), at most
    // for the time given. A connect request repeated while the reply was late takes a server slot of its
    // own, which times out by itself: waits for a server connection name it.
    bool WaitFor(TransportEventType type, int32_t host, OknetTestEvent& found, int32_t connection = -1,
        int milliseconds = 3000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < deadline)
        {
            OknetTestEvent event = Pop();
            if (event.type == type && event.host == host && (connection < 0 || event.connection == connection))
            {
                found = event;
                return true;
            }
            if (event.type == TransportEventType::Nothing)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Connects client to server through the proxy; both sides see ConnectEvent.
    bool Connect(int32_t client, int32_t server, uint16_t port, int32_t& clientConnection, int32_t& serverConnection)
    {
        TransportError error = TransportError::Ok;
        clientConnection = m_Manager->Connect(client, "127.0.0.1", port, 0, error);
        if (clientConnection == 0 || error != TransportError::Ok)
            return false;
        OknetTestEvent event;
        bool clientDone = false;
        bool serverDone = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while ((!clientDone || !serverDone) && std::chrono::steady_clock::now() < deadline)
        {
            event = Pop();
            if (event.type == TransportEventType::ConnectEvent)
            {
                if (event.host == client && event.connection == clientConnection)
                    clientDone = true;
                if (event.host == server)
                {
                    serverConnection = event.connection;
                    serverDone = true;
                }
            }
            else if (event.type == TransportEventType::Nothing)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return clientDone && serverDone;
    }

    LogCapture m_Quiet;
    OknetManager* m_Manager = nullptr;
    OknetConnectionConfig* m_Config = nullptr;
    OknetHostTopology* m_Topology = nullptr;
};
