/*
 * Moves framed messages between two byte queues and one non-blocking loopback stream. SendMessage
 * appends a frame to m_Outgoing and tries to send at once; what the socket does not take waits for
 * a later flush. Poll reports a pending departure and then a pending arrival, sends, reads into
 * m_Incoming and hands complete frames to the message callback. A failed stream or a bad frame
 * ends in Close, which only notes the departure, so callbacks run from Poll alone.
 */
#include "Runtime/Network/PlayerConnection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
    const uint8_t kMagic[4] = {'L', 'P', 'C', '1'};
    const size_t kHeaderSize = 12;

    // Writes the low byte first whatever the host's byte order: 300 becomes the bytes 44, 1, 0, 0.
    // GetWord reads it back byte by byte, so a header may start at any offset of the buffer.
    void PutWord(std::vector<uint8_t>& out, uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(uint8_t(value >> shift));
    }
    uint32_t GetWord(const uint8_t* bytes)
    {
        return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    }
}

PlayerConnection::~PlayerConnection()
{
    if (m_Socket >= 0)
        ::close(m_Socket);
}

bool PlayerConnection::Initialize()
{
    if (IsConnected())
        return true;
    // Zero stands for an absent option and fails quietly; a value outside 1 to 65535 is reported.
    const int32_t port = BootConfigParameter<int32_t>(kPortBootOption, 0).Get();
    if (port == 0)
        return false;
    if (port < 0 || port > 65535)
    {
        LUDEX_LOG_ERROR("Player connection: %d is not a port", int(port));
        return false;
    }
    return Connect(uint16_t(port));
}

bool PlayerConnection::Connect(uint16_t port)
{
    if (m_Socket >= 0)
        Close();
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
    {
        LUDEX_LOG_ERROR("Player connection: no socket (%s)", std::strerror(errno));
        return false;
    }
    // Bound to the loopback address first: the stream never leaves this machine.
    sockaddr_in address = {};
    // The port is still 0 for the bind, so the system picks the local one. The same structure then
    // gets the peer's port for the connect.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        LUDEX_LOG_ERROR("Player connection: cannot bind to 127.0.0.1 (%s)", std::strerror(errno));
        ::close(descriptor);
        return false;
    }
    address.sin_port = htons(port);
    // The socket still blocks here, so the result of the connect is known on return. It becomes
    // non-blocking afterwards, which Flush and Receive rely on to stop at EAGAIN.
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        LUDEX_LOG_ERROR("Player connection: cannot connect to 127.0.0.1:%d (%s)", int(port), std::strerror(errno));
        ::close(descriptor);
        return false;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    m_Socket = descriptor;
    m_Outgoing.clear();
    m_Incoming.clear();
    // Only noted here: the connected callback runs in the next Poll, not inside Connect.
    m_ArrivalPending = true;
    UpdateHasWork();
    return true;
}

void PlayerConnection::Close()
{
    if (m_Socket < 0)
        return;
    ::close(m_Socket);
    m_Socket = -1;
    m_Outgoing.clear();
    m_Incoming.clear();
    // A peer whose arrival was never reported leaves unreported.
    m_DeparturePending = !m_ArrivalPending;
    m_ArrivalPending = false;
    UpdateHasWork();
}

void PlayerConnection::DisconnectAll()
{
    Close();
}

bool PlayerConnection::SendMessage(const std::string& messageId, const void* data, size_t size, int32_t playerId)
{
    if (m_Socket < 0 || (playerId != 0 && playerId != kPeerPlayerId))
        return false;
    // These are the bounds DeliverFrames applies to incoming frames; a receiver with the same
    // rules would treat anything beyond them as malformed and disconnect.
    if (messageId.empty() || messageId.size() > kMaxMessageIdLength || size > kMaxMessageSize)
    {
        LUDEX_LOG_ERROR("Player connection: message of %zu bytes with a %zu-character id not sent", size,
            messageId.size());
        return false;
    }
    m_Outgoing.insert(m_Outgoing.end(), kMagic, kMagic + 4);
    PutWord(m_Outgoing, uint32_t(messageId.size()));
    PutWord(m_Outgoing, uint32_t(size));
    m_Outgoing.insert(m_Outgoing.end(), messageId.begin(), messageId.end());
    if (size > 0)
        m_Outgoing.insert(m_Outgoing.end(), static_cast<const uint8_t*>(data),
            static_cast<const uint8_t*>(data) + size);
    Flush();
    return true;
}

void PlayerConnection::Flush()
{
    // Counts the bytes taken over several partial sends, so the queue is shortened once, after the
    // loop. An unsent rest may begin in the middle of a frame.
    size_t sent = 0;
    while (m_Socket >= 0 && sent < m_Outgoing.size())
    {
        const ssize_t result = ::send(m_Socket, m_Outgoing.data() + sent, m_Outgoing.size() - sent, MSG_NOSIGNAL);
        if (result > 0)
            sent += size_t(result);
        else if (result < 0 && errno == EINTR)
            continue;
        else if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        else
        {
            // Close empties the queue, so the erase below must not run with the old count.
            Close();
            return;
        }
    }
    m_Outgoing.erase(m_Outgoing.begin(), m_Outgoing.begin() + ptrdiff_t(sent));
}

bool PlayerConnection::Receive()
{
    // Reads until the socket has nothing more. Bytes read before a false result stay in m_Incoming
    // for DeliverFrames.
    uint8_t buffer[16384];
    for (;;)
    {
        const ssize_t result = ::recv(m_Socket, buffer, sizeof(buffer), 0);
        if (result > 0)
            m_Incoming.insert(m_Incoming.end(), buffer, buffer + result);
        else if (result < 0 && errno == EINTR)
            continue;
        else if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        else
            return false;  // the peer closed or the stream failed
    }
}

bool PlayerConnection::DeliverFrames()
{
    size_t read = 0;
    bool good = true;
    while (m_Incoming.size() - read >= kHeaderSize)
    {
        const uint8_t* header = m_Incoming.data() + read;
        const uint32_t idLength = GetWord(header + 4);
        const uint32_t size = GetWord(header + 8);
        if (std::memcmp(header, kMagic, 4) != 0 || idLength == 0 || idLength > kMaxMessageIdLength ||
            size > kMaxMessageSize)
        {
            LUDEX_LOG_ERROR("Player connection: the peer sent a malformed message; disconnecting");
            good = false;
            break;
        }
        // An incomplete frame stays in the buffer for a later Poll. An id of 2 and data of 5 bytes
        // make a frame of 19; with 15 bytes there, 3 is less than 7 and the loop stops. The loop
        // condition keeps the subtraction from wrapping.
        if (m_Incoming.size() - read - kHeaderSize < size_t(idLength) + size)
            break;
        const std::string messageId(reinterpret_cast<const char*>(header + kHeaderSize), idLength);
        const uint8_t* data = header + kHeaderSize + idLength;
        read += kHeaderSize + idLength + size;
        // The data pointer leads into m_Incoming and holds only during the callback. A nested Poll
        // does not read or deliver, so it leaves the buffer in place. Frames with an unregistered
        // id are skipped, as read has already moved past them.
        if (m_Registered.count(messageId) != 0 && m_Callbacks.message != nullptr)
            m_Callbacks.message(messageId.c_str(), size > 0 ? data : nullptr, size, kPeerPlayerId);
        // A callback may have closed the connection, which dropped the buffer.
        if (m_Socket < 0)
            return true;
    }
    m_Incoming.erase(m_Incoming.begin(), m_Incoming.begin() + ptrdiff_t(read));
    return good;
}

void PlayerConnection::ReportDeparture()
{
    if (!m_DeparturePending)
        return;
    m_DeparturePending = false;
    UpdateHasWork();
    if (m_Callbacks.disconnected != nullptr)
        m_Callbacks.disconnected(kPeerPlayerId);
}

void PlayerConnection::Poll()
{
    // A handler that waits for a message polls again: it only sends.
    if (m_Polling)
    {
        Flush();
        return;
    }
    m_Polling = true;
    // A departure noted before a reconnect belongs to the old connection, so it is reported ahead
    // of the new arrival.
    ReportDeparture();
    if (m_ArrivalPending)
    {
        // Cleared before the callback: if the callback disconnects, Close then sees a reported
        // arrival and notes the departure.
        m_ArrivalPending = false;
        UpdateHasWork();
        if (m_Callbacks.connected != nullptr)
            m_Callbacks.connected(kPeerPlayerId);
    }
    if (m_Socket >= 0)
    {
        Flush();
        const bool open = m_Socket >= 0 && Receive();
        // Messages that arrived before the peer closed are still delivered.
        if ((!DeliverFrames() || !open) && m_Socket >= 0)
            Close();
    }
    // Reports a connection lost or closed during this Poll right away, after its last messages.
    ReportDeparture();
    m_Polling = false;
    UpdateHasWork();
}

PlayerConnection& GetPlayerConnection()
{
    static PlayerConnection connection;
    return connection;
}
