// Reliable-sequenced throughput of the transport between two hosts on 127.0.0.1 with no loss, against
// plain UDP sending the same messages packed as the transport packs them: 40 to a datagram, each behind a
// one-byte length, every datagram received and split and every message copied out. Batches of 1,000
// messages of 32 bytes of the two sides alternate in one benchmark, each timed in the process's CPU (the
// transport works on its I/O thread), so both meet the same load on the machine.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"
#include "bench/BenchPairedSlices.h"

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
    // At 40 messages to a datagram, a batch of 1,000 makes 25 full datagrams on the plain side.
    constexpr int kOknetBenchBatch = 1000;
    // Plain UDP stores this size in a one-byte prefix, so it can't grow past 255. With the prefix
    // a message takes 33 bytes, and a full datagram 40 * 33 = 1320.
    constexpr int kOknetBenchPayload = 32;
    // What the transport puts in one datagram of 1440 bytes on this channel.
    constexpr int kOknetBenchPerDatagram = 40;

    // Seconds of CPU used so far by all threads of the process together. Time spent asleep in
    // OknetBenchWait or blocked in recv adds nothing, so only differences between two readings are
    // meaningful as a cost.
    double OknetBenchProcessCpu()
    {
        timespec now = {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

    std::mutex s_OknetBenchMutex;
    std::condition_variable s_OknetBenchEvent;
    // Guarded by s_OknetBenchMutex. The flag remembers an event that arrives after PopData found
    // nothing but before the wait begins; with the condition variable alone that wake-up would be
    // lost.
    bool s_OknetBenchPending = false;

    // Installed as m_NetworkEventAvailable. The argument is ignored, because both hosts share one
    // flag and the woken thread finds out what happened through PopData.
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
        // The predicate is tested before sleeping, so a flag already set returns at once, and a
        // spurious wake-up goes back to sleep. The result is not needed: callers poll again after
        // a timeout too.
        s_OknetBenchEvent.wait_for(lock, std::chrono::milliseconds(5), [] { return s_OknetBenchPending; });
        // Several events can collapse into this one flag. Callers therefore go on popping and come
        // here only after PopData has returned Nothing.
        s_OknetBenchPending = false;
    }

    // Opens a UDP socket on the loopback address and reports its port in host byte order. On
    // failure it returns -1 with port 0; on success the caller owns the descriptor and must close
    // it.
    int OknetBenchSocket(uint16_t& port)
    {
        const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // sin_port is still zero here, so bind lets the kernel pick a free port, and getsockname
        // has to come after it to learn which one. A failed socket() call ends in this branch too,
        // since bind refuses descriptor -1.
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

    // Plain UDP: datagrams of 40 length-prefixed messages, each received, split and copied out.
    class PlainUdpSide
    {
    public:
        bool Open()
        {
            uint16_t senderPort = 0, receiverPort = 0;
            m_Sender = OknetBenchSocket(senderPort);
            m_Receiver = OknetBenchSocket(receiverPort);
            m_To.sin_family = AF_INET;
            m_To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            m_To.sin_port = htons(receiverPort);
            // Both sockets are tried even if the first fails; the destructor closes whichever one
            // did open.
            return m_Sender >= 0 && m_Receiver >= 0;
        }
        ~PlainUdpSide()
        {
            if (m_Sender >= 0)
                close(m_Sender);
            if (m_Receiver >= 0)
                close(m_Receiver);
        }
        // One batch; the messages received.
        int Batch()
        {
            int received = 0;
            // The outer loop has no step of its own: the packing loop advances i, so each turn
            // continues with the message after the last one packed.
            for (int i = 0; i < kOknetBenchBatch;)
            {
                size_t at = 0;
                for (int k = 0; k < kOknetBenchPerDatagram && i < kOknetBenchBatch; ++k, ++i)
                {
                    // The low byte of the message number makes neighbouring messages differ; it
                    // wraps to 0 at message 256.
                    m_Payload[0] = uint8_t(i);
                    m_Datagram[at++] = uint8_t(sizeof(m_Payload));
                    std::memcpy(m_Datagram + at, m_Payload, sizeof(m_Payload));
                    at += sizeof(m_Payload);
                }
                sendto(m_Sender, m_Datagram, at, 0, reinterpret_cast<const sockaddr*>(&m_To), sizeof(m_To));
                // The datagram is read back before the next one is packed, so datagrams don't pile
                // up in the receiver's socket buffer. An error gives -1, and the split loop below
                // then runs zero times.
                const ssize_t length = recv(m_Receiver, m_Buffer, sizeof(m_Buffer), 0);
                for (ssize_t p = 0; p < length;)
                {
                    const uint8_t size = m_Buffer[p++];
                    // A prefix that claims more bytes than are left ends the split. In a full
                    // datagram the last prefix is at 1287, so p is 1288 and 1288 + 32 = 1320 just
                    // fits.
                    if (p + size > length)
                        break;
                    std::memcpy(m_Message, m_Buffer + p, size);
                    p += size;
                    received += size == kOknetBenchPayload;
                }
            }
            // Nothing reads the copied messages, so without this the compiler could drop the
            // copies that are part of the measured work.
            benchmark::DoNotOptimize(m_Message);
            return received;
        }

    private:
        int m_Sender = -1;
        int m_Receiver = -1;
        sockaddr_in m_To = {};
        uint8_t m_Payload[kOknetBenchPayload] = {};
        uint8_t m_Datagram[kOknetBenchPerDatagram * (kOknetBenchPayload + 1)] = {};
        // Larger than the 1320 bytes of a full datagram, so recv does not cut one short.
        uint8_t m_Buffer[2048] = {};
        uint8_t m_Message[2048] = {};
    };

    // The transport: a client and a server host, one reliable-sequenced channel.
    class OknetSide
    {
    public:
        bool Open()
        {
            OknetGlobalConfig global;
            global.m_ThreadAwakeTimeout = 1;
            global.m_ReactorMaximumReceivedMessages = 8192;
            global.m_ReactorMaximumSentMessages = 8192;
            // Set before the manager is initialized with this configuration, as OknetBenchWait
            // depends on the callback to wake before its timeout.
            global.m_NetworkEventAvailable = &OknetBenchEventAvailable;
            m_Manager = OknetManager::InitializeClassWithConfig(&global);
            m_Config = OknetConfiguration::CreateConnectionConfig();
            OknetConfiguration::AddChannel(*m_Config, uint8_t(OknetQosType::ReliableSequenced));
            m_Config->m_ProtocolRequired.m_AcksType = 4;
            m_Config->m_ProtocolOptional.m_SendDelay = 0;
            m_Config->m_ProtocolOptional.m_AckDelay = 2;
            m_Config->m_ProtocolOptional.m_InitialBandwidth = 200000000;
            m_Config->m_ProtocolOptional.m_MaxSentMessageQueueSize = 4096;
            m_Topology = OknetConfiguration::CreateHostTopology(*m_Config, 2);
            m_Topology->m_ReceivedMessagePoolSize = 8192;
            m_Topology->m_SentMessagePoolSize = 8192;
            m_Server = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
            m_Client = m_Manager->AddHost(m_Topology, "127.0.0.1", 0, 0, 0);
            // The client needs a port to connect to and none is fixed in this code, so it is read
            // back from the server host after AddHost.
            const uint16_t port = m_Manager->GetHostTable().slots[m_Server].host->GetHost().GetLocalPort();
            TransportError error = TransportError::Ok;
            m_Connection = m_Manager->Connect(m_Client, "127.0.0.1", port, 0, error);
            int32_t connected = 0;
            // The connection counts as open after two ConnectEvents, one from each end. If each
            // try finds nothing and waits its full 5 ms, 2000 tries give up after about 10
            // seconds.
            for (int i = 0; i < 2000 && connected < 2; ++i)
            {
                int32_t host = 0, id = 0, channel = 0, size = 0;
                error = TransportError::Ok;
                const TransportEventType type = m_Manager->PopData(host, id, channel, m_Buffer, sizeof(m_Buffer), size,
                    error);
                if (type == TransportEventType::ConnectEvent)
                    ++connected;
                else if (type == TransportEventType::Nothing)
                    OknetBenchWait();
            }
            // Both counters are noted once connecting is over, so Packets() and Acks() leave out
            // what was sent to set up the connection.
            m_SentBefore = Sender().m_SentPackets.load();
            m_AckedBefore = Receiver().m_SentPackets.load();
            return connected == 2;
        }
        ~OknetSide()
        {
            // The manager is still null when the benchmark returned early because the plain
            // sockets failed and Open was never called.
            if (m_Manager == nullptr)
                return;
            // The manager goes first, while the topology its hosts were added with still exists;
            // the config the topology was created from goes last.
            OknetManager::Cleanup();
            OknetConfiguration::DestroyHostTopology(m_Topology);
            OknetConfiguration::DestroyConnectionConfig(m_Config);
        }
        // One batch; the messages received.
        int Batch()
        {
            int sent = 0;
            int got = 0;
            TransportError error = TransportError::Ok;
            // The limit on turns keeps a stalled connection from hanging the run: Batch then
            // returns fewer than 1,000, which the benchmark reports as an error.
            for (int spins = 0; got < kOknetBenchBatch && spins < 100000; ++spins)
            {
                while (sent < kOknetBenchBatch)
                {
                    m_Payload[0] = uint8_t(sent);
                    error = TransportError::Ok;
                    // A refused message is not counted in sent, so the next outer turn offers the
                    // same one again after popping an event.
                    if (!m_Manager->Send(m_Client, m_Connection, 0, m_Payload, sizeof(m_Payload), error))
                        break;
                    ++sent;
                }
                int32_t host = 0, id = 0, channel = 0, size = 0;
                error = TransportError::Ok;
                const TransportEventType type = m_Manager->PopData(host, id, channel, m_Buffer, sizeof(m_Buffer), size,
                    error);
                // Only data arriving at the server counts. Other events are consumed without
                // sleeping, since more may be queued behind them.
                if (type == TransportEventType::DataEvent && host == m_Server)
                    ++got;
                else if (type == TransportEventType::Nothing)
                    OknetBenchWait();
            }
            return got;
        }
        // User packets sent since the connection opened: the messages' and the acknowledgements'.
        double Packets() const { return double(Sender().m_SentPackets.load() - m_SentBefore); }
        // The server host is never asked to send messages here, so the packets it sends are taken
        // as acknowledgements.
        double Acks() const { return double(Receiver().m_SentPackets.load() - m_AckedBefore); }

    private:
        // Valid only after Open has added the hosts, as the slot is looked up through the manager
        // on every call.
        OknetVirtualUserHost& Sender() const { return *m_Manager->GetHostTable().slots[m_Client].host; }
        OknetVirtualUserHost& Receiver() const { return *m_Manager->GetHostTable().slots[m_Server].host; }

        OknetManager* m_Manager = nullptr;
        OknetConnectionConfig* m_Config = nullptr;
        OknetHostTopology* m_Topology = nullptr;
        int32_t m_Server = 0;
        int32_t m_Client = 0;
        int32_t m_Connection = 0;
        uint32_t m_SentBefore = 0;
        uint32_t m_AckedBefore = 0;
        uint8_t m_Payload[kOknetBenchPayload] = {};
        uint8_t m_Buffer[2048] = {};
    };

    // Batches a pair of slices: one of the transport and one of plain UDP, in alternating order.
    constexpr int kOknetBenchPairs = 10;

    void BM_OknetReliableSequencedVsPlainUdp(benchmark::State& state)
    {
        PlainUdpSide plain;
        OknetSide oknet;
        if (!plain.Open())
        {
            state.SkipWithError("no loopback socket");
            return;
        }
        if (!oknet.Open())
        {
            state.SkipWithError("the hosts did not connect");
            return;
        }
        BenchPairedTimes times;
        int64_t batches = 0;
        bool complete = true;
        for (auto _ : state)
            RunPairedSlices(times, kOknetBenchPairs, [&](bool transport, int) {
                const double start = OknetBenchProcessCpu();
                const int received = transport ? oknet.Batch() : plain.Batch();
                const double took = OknetBenchProcessCpu() - start;
                // One short batch leaves this false for the rest of the run, and the run then ends
                // in an error instead of a timing.
                complete = complete && received == kOknetBenchBatch;
                // Adds 1 for a transport slice and 0 for a plain one, so the packet counters below
                // are divided by transport batches alone.
                batches += transport;
                return took;
            });
        if (!complete)
        {
            state.SkipWithError("a batch lost messages");
            return;
        }
        // The slices return seconds; the factor 1e6 turns them into the microseconds the counter
        // names promise.
        SetPairedCounters(state, times, "oknet_us", "udp_us", double(batches), 1e6,
            "transport / plain UDP, process cpu");
        // User packets a transport batch: the messages' and the acknowledgements' going back.
        state.counters["packets"] = batches > 0 ? oknet.Packets() / double(batches) : 0.0;
        state.counters["acks"] = batches > 0 ? oknet.Acks() / double(batches) : 0.0;
    }
}

BENCHMARK(BM_OknetReliableSequencedVsPlainUdp)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunMainThreadBenchmarks(argc, argv, {}, kBenchPairedRepetitions);
}
