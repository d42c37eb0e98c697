// The player's connection to a development peer on this machine: one stream socket to 127.0.0.1
// at a port, carrying framed messages each way. A frame is a 12-byte header (the magic "LPC1",
// the message id's length, the data's length; little-endian 32-bit words), the id's text and the
// data. Messages whose id nobody registered are dropped. Used from the main thread only: nothing
// blocks but the connect, and peers' arrivals, departures and messages are reported from Poll.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

class PlayerConnection
{
public:
    // How the connection reports to its owner (the scripts' side).
    struct Callbacks
    {
        void (*message)(const char* messageId, const void* data, size_t size, int32_t playerId) = nullptr;
        void (*connected)(int32_t playerId) = nullptr;
        void (*disconnected)(int32_t playerId) = nullptr;
    };

    // The boot option naming the loopback port the player connects to (none: no connection).
    static constexpr const char* kPortBootOption = "player-connection-port";
    // The identifier the peer is known by; a message to player 0 goes to every peer.
    static constexpr int32_t kPeerPlayerId = 1;
    static constexpr uint32_t kMaxMessageIdLength = 64;
    static constexpr uint32_t kMaxMessageSize = 16u << 20;

    PlayerConnection() = default;
    ~PlayerConnection();
    PlayerConnection(const PlayerConnection&) = delete;
    PlayerConnection& operator=(const PlayerConnection&) = delete;

    void SetCallbacks(const Callbacks& callbacks) { m_Callbacks = callbacks; }

    // Connects to the port of the boot option unless connected; false when there is none or it
    // fails (logged).
    bool Initialize();
    // Connects to 127.0.0.1 at port, replacing any connection; false (logged) when it fails.
    bool Connect(uint16_t port);
    bool IsConnected() const { return m_Socket >= 0; }
    // Closes the connection; the peer's departure is reported by the next Poll.
    void DisconnectAll();

    void RegisterMessage(const std::string& messageId) { m_Registered.insert(messageId); }
    void UnregisterMessage(const std::string& messageId) { m_Registered.erase(messageId); }
    // Queues one message for the peer; false when not connected, the player is not the peer (or 0),
    // or the id or the size is out of bounds.
    bool SendMessage(const std::string& messageId, const void* data, size_t size, int32_t playerId);

    // Sends what is queued, reads what arrived and reports arrivals, messages and departures.
    void Poll();
    // True while there is a connection or a report to make (the poll step's "has work" word).
    const bool* GetHasWorkWord() const { return &m_HasWork; }

private:
    void Close();
    void Flush();
    bool Receive();
    // False when the stream holds a bad frame.
    bool DeliverFrames();
    void ReportDeparture();
    void UpdateHasWork() { m_HasWork = m_Socket >= 0 || m_ArrivalPending || m_DeparturePending; }

    Callbacks m_Callbacks;
    int m_Socket = -1;
    bool m_ArrivalPending = false;
    bool m_DeparturePending = false;
    bool m_Polling = false;
    bool m_HasWork = false;
    std::set<std::string> m_Registered;
    std::vector<uint8_t> m_Outgoing;
    std::vector<uint8_t> m_Incoming;
};

PlayerConnection& GetPlayerConnection();
