// Test support: a UDP proxy on 127.0.0.1 between one client and one target that drops, duplicates,
// delays and reorders datagrams, every decision drawn from a seeded generator, so a seed replays the
// same losses for the same traffic. The client sends to GetPort(); the target sees the proxy's other
// socket as its peer and its replies go back to the client through the same treatment. It runs on its
// own thread (Start/Stop) or on the caller's (Pump); every wait is bounded.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <thread>
#include <vector>

struct LossyUdpProxySettings
{
    uint32_t seed = 1;
    // Chances in [0, 1] per datagram.
    double dropRate = 0;
    double duplicateRate = 0;
    double reorderRate = 0;
    // Every delivered copy waits a delay drawn from this range; a reordered one waits maxDelayMs + 1 more,
    // so the datagrams after it overtake it.
    uint32_t minDelayMs = 0;
    uint32_t maxDelayMs = 0;
    // Datagrams this answers true for are never dropped (they are still delayed, duplicated and reordered).
    std::function<bool(const uint8_t* bytes, size_t length)> neverDrop;
};

struct LossyUdpProxyCounters
{
    uint32_t received = 0;
    uint32_t dropped = 0;
    uint32_t duplicated = 0;
    uint32_t reordered = 0;
    uint32_t delivered = 0;
};

class LossyUdpProxy
{
public:
    // The target is 127.0.0.1:targetPort. Both sockets are bound on 127.0.0.1 at ephemeral ports.
    LossyUdpProxy(uint16_t targetPort, const LossyUdpProxySettings& settings);
    ~LossyUdpProxy();
    LossyUdpProxy(const LossyUdpProxy&) = delete;
    LossyUdpProxy& operator=(const LossyUdpProxy&) = delete;

    bool IsOpen() const { return m_ClientSide >= 0 && m_TargetSide >= 0; }
    // Where the client sends.
    uint16_t GetPort() const { return m_ClientPort; }
    // The port the target sees datagrams come from.
    uint16_t GetTargetSidePort() const { return m_TargetSidePort; }
    // Points the proxy at 127.0.0.1:port from now on (a target made with port 0 gets one later; until then
    // what the client sends is not passed on).
    void SetTargetPort(uint16_t port);

    void Start();
    void Stop();
    // Waits at most timeoutMs for traffic, takes what arrived and sends what is due. Not with Start.
    void Pump(int timeoutMs);
    // True once nothing waits to be sent or is being sent.
    bool IsIdle() const;
    LossyUdpProxyCounters GetCounters() const;
    // While set, every datagram from the target to the client is dropped (and counted as dropped).
    void SetRepliesBlocked(bool blocked);
    // The datagrams sent on to the target so far, in the order sent; the record is emptied.
    std::vector<std::vector<uint8_t>> TakeDeliveredToTarget();

private:
    struct Pending
    {
        uint64_t due;
        uint64_t order;
        bool toTarget;
        std::vector<uint8_t> bytes;
    };

    void Receive(int descriptor, bool toTarget, uint64_t now);
    void SendDue(uint64_t now);
    void Loop();
    static uint64_t NowMs();

    int m_ClientSide;
    int m_TargetSide;
    uint16_t m_ClientPort;
    uint16_t m_TargetSidePort;
    sockaddr_in m_Target;
    sockaddr_in m_Client;
    bool m_HasClient;
    bool m_RepliesBlocked = false;
    LossyUdpProxySettings m_Settings;
    std::mt19937 m_Random;
    mutable std::mutex m_Mutex;
    std::vector<Pending> m_Pending;
    uint64_t m_Order;
    // Taken off the queue and not sent yet.
    size_t m_Sending;
    LossyUdpProxyCounters m_Counters;
    std::vector<std::vector<uint8_t>> m_DeliveredToTarget;
    std::atomic<bool> m_Stop;
    std::thread m_Thread;
};
