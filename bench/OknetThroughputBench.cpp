// Reliable-sequenced throughput of the transport between two hosts on 127.0.0.1 with no loss, against
// plain UDP sending the same messages packed as the transport packs them: 40 to a datagram, each behind a
// one-byte length, every datagram received and split and every message copied out. Both sides time the
// process's CPU (the transport works on its I/O thread), per batch of 1,000 messages of 32 bytes.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "Modules/Oknet/OknetManager.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    constexpr int kOknetBenchBatch = 1000;
    constexpr int kOknetBenchPayload = 32;
    // What the transport puts in one datagram of 1440 bytes on this channel.
    constexpr int kOknetBenchPerDatagram = 40;

    double OknetBenchProcessCpu()
    {
        timespec now = {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

    std::mutex s_OknetBenchMutex;
    std::condition_variable s_OknetBenchEvent;
    bool s_OknetBenchPending = false;

    void OknetBenchEventAvailable(int32_t)
    {
        std::lock_guard<std::mutex> lock(s_OknetBenchMutex);
        s_OknetBenchPending = true;
        s_OknetBenchEvent.notify_one();
    }

    // Sleeps until the transport queues an event (at most 5 ms).
    void OknetBenchWait()
    {
        std::unique_lock<std::mutex> lock(s_OknetBenchMutex);
        s_OknetBenchEvent.wait_for(lock, std::chrono::milliseconds(5), [] { return s_OknetBenchPending; });
        s_OknetBenchPending = false;
    }

    int OknetBenchSocket(uint16_t& port)
    {
        const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        {
            close(descriptor);
            port = 0;
            return -1;
        }
        port = ntohs(address.sin_port);
        return descriptor;
    }

    void BM_PlainUdpBatched(benchmark::State& state)
    {
        uint16_t senderPort = 0, receiverPort = 0;
        const int sender = OknetBenchSocket(senderPort);
        const int receiver = OknetBenchSocket(receiverPort);
        if (sender < 0 || receiver < 0)
        {
            state.SkipWithError("no loopback socket");
            return;
        }
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(receiverPort);
        uint8_t payload[kOknetBenchPayload] = {};
        uint8_t datagram[kOknetBenchPerDatagram * (kOknetBenchPayload + 1)];
        uint8_t buffer[2048];
        uint8_t message[2048];
        int64_t received = 0;
        for (auto _ : state)
        {
            const double start = OknetBenchProcessCpu();
            for (int i = 0; i < kOknetBenchBatch;)
            {
                size_t at = 0;
                for (int k = 0; k < kOknetBenchPerDatagram && i < kOknetBenchBatch; ++k, ++i)
                {
                    payload[0] = uint8_t(i);
                    datagram[at++] = uint8_t(sizeof(payload));
                    std::memcpy(datagram + at, payload, sizeof(payload));
                    at += sizeof(payload);
                }
                sendto(sender, datagram, at, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
                const ssize_t length = recv(receiver, buffer, sizeof(buffer), 0);
                for (ssize_t p = 0; p < length;)
                {
                    const uint8_t size = buffer[p++];
                    if (p + size > length)
                        break;
                    std::memcpy(message, buffer + p, size);
                    p += size;
                    received += size == kOknetBenchPayload;
                }
            }
            benchmark::DoNotOptimize(message);
            state.SetIterationTime(OknetBenchProcessCpu() - start);
        }
        state.counters["messages"] = double(received) / double(state.iterations());
        close(sender);
        close(receiver);
    }

    void BM_OknetReliableSequenced(benchmark::State& state)
    {
        OknetGlobalConfig global;
        global.m_ThreadAwakeTimeout = 1;
        global.m_ReactorMaximumReceivedMessages = 8192;
        global.m_ReactorMaximumSentMessages = 8192;
        global.m_NetworkEventAvailable = &OknetBenchEventAvailable;
        OknetManager* manager = OknetManager::InitializeClassWithConfig(&global);
        OknetConnectionConfig* config = OknetConfiguration::CreateConnectionConfig();
        OknetConfiguration::AddChannel(*config, uint8_t(OknetQosType::ReliableSequenced));
        config->m_ProtocolRequired.m_AcksType = 4;
        config->m_ProtocolOptional.m_SendDelay = 0;
        config->m_ProtocolOptional.m_AckDelay = 2;
        config->m_ProtocolOptional.m_InitialBandwidth = 200000000;
        config->m_ProtocolOptional.m_MaxSentMessageQueueSize = 4096;
        OknetHostTopology* topology = OknetConfiguration::CreateHostTopology(*config, 2);
        topology->m_ReceivedMessagePoolSize = 8192;
        topology->m_SentMessagePoolSize = 8192;
        const int32_t server = manager->AddHost(topology, "127.0.0.1", 0, 0, 0);
        const int32_t client = manager->AddHost(topology, "127.0.0.1", 0, 0, 0);
        const uint16_t port = manager->GetHostTable().slots[server].host->GetHost().GetLocalPort();
        TransportError error = TransportError::Ok;
        const int32_t connection = manager->Connect(client, "127.0.0.1", port, 0, error);
        uint8_t buffer[2048];
        int32_t connected = 0;
        for (int i = 0; i < 2000 && connected < 2; ++i)
        {
            int32_t host = 0, id = 0, channel = 0, size = 0;
            error = TransportError::Ok;
            const TransportEventType type = manager->PopData(host, id, channel, buffer, sizeof(buffer), size, error);
            if (type == TransportEventType::ConnectEvent)
                ++connected;
            else if (type == TransportEventType::Nothing)
                OknetBenchWait();
        }
        if (connected < 2)
        {
            state.SkipWithError("the hosts did not connect");
            OknetManager::Cleanup();
            return;
        }
        uint8_t payload[kOknetBenchPayload] = {};
        int64_t received = 0;
        OknetVirtualUserHost& sender = *manager->GetHostTable().slots[client].host;
        OknetVirtualUserHost& receiver = *manager->GetHostTable().slots[server].host;
        const uint32_t sentBefore = sender.m_SentPackets.load();
        const uint32_t ackedBefore = receiver.m_SentPackets.load();
        for (auto _ : state)
        {
            const double start = OknetBenchProcessCpu();
            int sent = 0;
            int got = 0;
            for (int spins = 0; got < kOknetBenchBatch && spins < 100000; ++spins)
            {
                while (sent < kOknetBenchBatch)
                {
                    payload[0] = uint8_t(sent);
                    error = TransportError::Ok;
                    if (!manager->Send(client, connection, 0, payload, sizeof(payload), error))
                        break;
                    ++sent;
                }
                int32_t host = 0, id = 0, channel = 0, size = 0;
                error = TransportError::Ok;
                const TransportEventType type = manager->PopData(host, id, channel, buffer, sizeof(buffer), size,
                    error);
                if (type == TransportEventType::DataEvent && host == server)
                    ++got;
                else if (type == TransportEventType::Nothing)
                    OknetBenchWait();
            }
            received += got;
            state.SetIterationTime(OknetBenchProcessCpu() - start);
        }
        state.counters["messages"] = double(received) / double(state.iterations());
        // User packets a batch: the messages' and the acknowledgements' going back.
        state.counters["packets"] = double(sender.m_SentPackets.load() - sentBefore) / double(state.iterations());
        state.counters["acks"] = double(receiver.m_SentPackets.load() - ackedBefore) / double(state.iterations());
        OknetManager::Cleanup();
        OknetConfiguration::DestroyHostTopology(topology);
        OknetConfiguration::DestroyConnectionConfig(config);
    }
}

BENCHMARK(BM_PlainUdpBatched)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OknetReliableSequenced)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return RunMainThreadBenchmarks(argc, argv, {{"BM_OknetReliableSequenced", "BM_PlainUdpBatched"}});
}
