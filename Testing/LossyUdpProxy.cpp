#include "Testing/LossyUdpProxy.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    int LossyProxyBind(uint16_t& port)
    {
        const int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (descriptor < 0)
            return -1;
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        {
            close(descriptor);
            return -1;
        }
        port = ntohs(address.sin_port);
        return descriptor;
    }
}

LossyUdpProxy::LossyUdpProxy(uint16_t targetPort, const LossyUdpProxySettings& settings)
    : m_ClientPort(0)
    , m_TargetSidePort(0)
    , m_Target()
    , m_Client()
    , m_HasClient(false)
    , m_Settings(settings)
    , m_Random(settings.seed)
    , m_Order(0)
    , m_Stop(false)
{
    m_ClientSide = LossyProxyBind(m_ClientPort);
    m_TargetSide = LossyProxyBind(m_TargetSidePort);
    m_Target.sin_family = AF_INET;
    m_Target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_Target.sin_port = htons(targetPort);
}

LossyUdpProxy::~LossyUdpProxy()
{
    Stop();
    if (m_ClientSide >= 0)
        close(m_ClientSide);
    if (m_TargetSide >= 0)
        close(m_TargetSide);
}

void LossyUdpProxy::SetTargetPort(uint16_t port)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Target.sin_port = htons(port);
}

uint64_t LossyUdpProxy::NowMs()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void LossyUdpProxy::Start()
{
    if (m_Thread.joinable())
        return;
    m_Stop.store(false);
    m_Thread = std::thread([this] { Loop(); });
}

void LossyUdpProxy::Stop()
{
    if (!m_Thread.joinable())
        return;
    m_Stop.store(true);
    m_Thread.join();
}

void LossyUdpProxy::Loop()
{
    while (!m_Stop.load())
        Pump(2);
}

bool LossyUdpProxy::IsIdle() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Pending.empty() && m_Sending == 0;
}

void LossyUdpProxy::SetRepliesBlocked(bool blocked)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_RepliesBlocked = blocked;
}

LossyUdpProxyCounters LossyUdpProxy::GetCounters() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Counters;
}

std::vector<std::vector<uint8_t>> LossyUdpProxy::TakeDeliveredToTarget()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<std::vector<uint8_t>> delivered;
    delivered.swap(m_DeliveredToTarget);
    return delivered;
}

void LossyUdpProxy::Pump(int timeoutMs)
{
    if (!IsOpen())
        return;
    pollfd ready[2] = {{m_ClientSide, POLLIN, 0}, {m_TargetSide, POLLIN, 0}};
    const int count = poll(ready, 2, timeoutMs);
    const uint64_t now = NowMs();
    if (count > 0)
    {
        if (ready[0].revents & POLLIN)
            Receive(m_ClientSide, true, now);
        if (ready[1].revents & POLLIN)
            Receive(m_TargetSide, false, now);
    }
    SendDue(now);
}

void LossyUdpProxy::Receive(int descriptor, bool toTarget, uint64_t now)
{
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<uint32_t> delay(m_Settings.minDelayMs,
        std::max(m_Settings.minDelayMs, m_Settings.maxDelayMs));
    for (;;)
    {
        std::vector<uint8_t> bytes(65536);
        sockaddr_in from = {};
        socklen_t fromLength = sizeof(from);
        const ssize_t received = recvfrom(descriptor, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from),
            &fromLength);
        if (received < 0)
            return;
        bytes.resize(size_t(received));
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (toTarget)
        {
            m_Client = from;
            m_HasClient = true;
        }
        ++m_Counters.received;
        // Every roll is drawn for every datagram, so a seed's decisions depend only on arrival order.
        const bool drop = chance(m_Random) < m_Settings.dropRate;
        const bool duplicate = chance(m_Random) < m_Settings.duplicateRate;
        const bool reorder = chance(m_Random) < m_Settings.reorderRate;
        const uint32_t first = delay(m_Random);
        const uint32_t second = delay(m_Random);
        const bool spared = drop && m_Settings.neverDrop && m_Settings.neverDrop(bytes.data(), bytes.size());
        if ((drop && !spared) || (m_RepliesBlocked && !toTarget))
        {
            ++m_Counters.dropped;
            continue;
        }
        const uint64_t extra = reorder ? uint64_t(m_Settings.maxDelayMs) + 1 : 0;
        m_Counters.reordered += reorder ? 1 : 0;
        m_Pending.push_back(Pending{now + first + extra, m_Order++, toTarget, bytes});
        if (duplicate)
        {
            ++m_Counters.duplicated;
            m_Pending.push_back(Pending{now + second + extra, m_Order++, toTarget, bytes});
        }
    }
}

void LossyUdpProxy::SendDue(uint64_t now)
{
    std::vector<Pending> due;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto split = std::stable_partition(m_Pending.begin(), m_Pending.end(), [now](const Pending& p) {
            return p.due > now;
        });
        due.assign(std::make_move_iterator(split), std::make_move_iterator(m_Pending.end()));
        m_Pending.erase(split, m_Pending.end());
        m_Sending = due.size();
        std::sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
    }
    for (const Pending& p : due)
    {
        sockaddr_in destination;
        int descriptor;
        bool known;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            known = p.toTarget ? m_Target.sin_port != 0 : m_HasClient;
            destination = p.toTarget ? m_Target : m_Client;
            descriptor = p.toTarget ? m_TargetSide : m_ClientSide;
        }
        const bool sent = known &&
            sendto(descriptor, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&destination),
                sizeof(destination)) >= 0;
        // Counted with the send, so that an idle proxy has counted all it sent.
        std::lock_guard<std::mutex> lock(m_Mutex);
        --m_Sending;
        if (sent)
        {
            ++m_Counters.delivered;
            if (p.toTarget)
                m_DeliveredToTarget.push_back(p.bytes);
        }
    }
}
