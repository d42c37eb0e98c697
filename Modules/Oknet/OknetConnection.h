// Connections: the user-side slot and the host-side record that share one state word, the channels of
// a connection with their windows and rings, the bandwidth limiter and the transport's random generator.
#pragma once

#include <atomic>
#include <cstdint>

#include "Modules/Oknet/OknetAckWindow.h"
#include "Modules/Oknet/OknetConfiguration.h"
#include "Modules/Oknet/OknetMessageQueue.h"
#include "Modules/Oknet/OknetPacket.h"
#include "Modules/Oknet/OknetSendQueue.h"
#include "Modules/Oknet/OknetWireFormat.h"
#include "Modules/Oknet/OknetWorker.h"

class OknetHost;
struct OknetConnection;

// The shared state word of a connection.
enum OknetConnectionState : uint32_t
{
    kOknetConnectionAllocated = 0,
    kOknetConnectionFree = 1,
    kOknetConnectionDisconnecting = 2,
    kOknetConnectionDisconnected = 3,
    kOknetConnectionConnecting = 4,
    kOknetConnectionConnectPending = 8,
    kOknetConnectionConnected = 12,
    kOknetConnectionAccepting = 20,
    kOknetConnectionDropping = 32,
    kOknetConnectionDropAcknowledged = 64,
};

// Data is accepted in 8, 12 and 20; timeouts and pings run in 4, 8, 12 and 20.
constexpr uint32_t kOknetStateAcceptsData = 0x18;
constexpr uint32_t kOknetStateRunsTimers = 0x1C;
constexpr uint32_t kOknetStateRefusesWork = 0x63;

// A host's registration with a relay server, and a connection's way to its peer.
enum OknetRelayState : uint32_t
{
    kOknetRelayIdle = 1,
    kOknetRelayUnregister = 2,
    kOknetRelayEnded = 3,
    kOknetRelayConnecting = 4,
    kOknetRelayRegistered = 8,
    kOknetRelayRelayed = 12,
};

constexpr uint8_t kOknetProtocolOpen = 2;
constexpr uint8_t kOknetProtocolClosed = 3;

// Bytes kept free in front of an outgoing payload for the framing the packer writes.
constexpr uint32_t kOknetSendHeadroom = 12;
constexpr uint32_t kOknetMaxFragments = 128;
constexpr uint32_t kOknetOrderRing = 128;

namespace Oknet
{
    // The transport's random generator (four 32-bit words seeded from the engine's seed service); made at
    // engine start-up, or on the first draw when start-up did not run.
    void InitializeRandom();
    void CleanupRandom();
    uint32_t DrawRandom();
    // Never 0: bit 0 is forced to 1.
    uint16_t DrawSessionId();
    // The window of a connection's per-channel rings for its acknowledgement type.
    inline uint32_t ChannelWindow(uint8_t acksType)
    {
        return acksType >= 1 && acksType <= 4 ? 32u * acksType + 2u : 128u;
    }
}

// A token bucket in bytes per second.
struct OknetBandwidthLimiter
{
    uint32_t maximum = 0;
    uint32_t allowed = 0;
    uint32_t bucketSize = 0;
    uint32_t tokens = 0;
    uint32_t lastRefill = 0;

    // fill: the bucket starts full (host open and slot claim), else tokens are capped at the rate.
    void Reset(uint32_t initialBandwidth, float peakFactor, bool fill, uint32_t now);
    // 0 when the bytes were taken, else the wait in ms (nothing taken). Inline: it runs for every message packed.
    uint32_t Take(uint32_t bytes, uint32_t now)
    {
        // A rate of 0 (a configuration of no bandwidth) counts as unlimited.
        if (allowed == 0)
            return 0;
        const uint64_t refill = uint64_t(uint32_t(now - lastRefill)) * allowed / 1000u;
        const uint64_t filled = uint64_t(tokens) + refill;
        tokens = uint32_t(filled > bucketSize ? bucketSize : filled);
        lastRefill = now;
        if (tokens < bytes)
            return uint32_t(uint64_t(bytes - tokens) * 1000u / allowed);
        tokens -= bytes;
        return 0;
    }
    // Take at the time of the Take before it, which refilled and capped the tokens already.
    bool TakeAgain(uint32_t bytes)
    {
        if (allowed == 0)
            return true;
        if (tokens < bytes)
            return false;
        tokens -= bytes;
        return true;
    }
    void Give(uint32_t bytes);
    // Takes what there is, down to 0.
    void TakeFloor(uint32_t bytes);
};

// One order group shared by the channels listed in it.
struct OknetOrderGroup
{
    // Sender half (the user thread).
    uint8_t sendOrder = 0;
    uint16_t sendCounter = 0;
    // Receiver half (the worker).
    uint8_t currentOrder = 0;
    uint16_t lastCounter = 0;
    uint8_t base = 0;
    uint8_t expected = 1;
    OknetMessage* ring[kOknetOrderRing] = {};
};

struct OknetFragmentEntry
{
    OknetList fragments;
    uint8_t received;
    uint8_t count;
    uint8_t done;
};

struct OknetSentMessageWindow;

// Sender side of a reliable fragmented channel: the first and last reliable block that carry fragments of
// each message number still in flight. The peer keeps a window of message numbers from the oldest one it
// lacks, so a new number is given only while it stays inside that window.
struct OknetFragmentFlight
{
    uint8_t oldest = 0;
    uint16_t count = 0;
    uint16_t firstBlock[256] = {};
    uint16_t lastBlock[256] = {};

    void Reset();
    // The block of the given reliable number carries a fragment of the message number.
    void Carry(uint8_t number, uint16_t block);
    // Forgets the oldest numbers whose every block the peer acknowledged.
    void Settle(const OknetSentMessageWindow& sent);
    // True when number is less than window ahead of the oldest number in flight and of oldestStaged, the
    // oldest number in the packet under construction (-1 for none).
    bool Admits(uint8_t number, uint32_t window, int32_t oldestStaged) const;
};

// One channel of a connection, host side and user side.
struct OknetChannel
{
    uint8_t id = 0;
    uint8_t flags = 0;
    uint8_t allowance = 0;
    bool individuallyAcknowledged = false;
    // State updates: the newest received message not yet taken, and the newest queued one not yet packed.
    std::atomic<OknetMessage*> latestUnread{nullptr};
    std::atomic<OknetMessage*> latestUnsent{nullptr};
    uint16_t window = 0;
    // Sequenced reorder buffer.
    OknetMessage** ring = nullptr;
    uint8_t ringBase = 0;
    uint8_t expected = 1;
    // Fragment window.
    OknetFragmentEntry* fragments = nullptr;
    uint8_t fragmentBase = 0;
    uint8_t fragmentBaseNumber = 1;
    // Sender: sequence byte and fragmented-message number; receiver: last sequence byte.
    uint8_t sendSequence = 0;
    uint8_t sendFragmentNumber = 0;
    uint8_t lastReceived = 0;
    // The longest message a send takes on a channel that does not fragment (the packet size less the
    // framing, plus the order bytes of a group).
    uint32_t sendLimit = 0;
    OknetOrderGroup* group = nullptr;
    // Reliable fragmented channels outside order groups.
    OknetFragmentFlight* flight = nullptr;
};

// Sent window: the reliable blocks and individually acknowledged messages waiting for acknowledgement.
struct OknetSentRecord
{
    OknetTimerEntry entry;
    OknetConnection* connection;
    uint16_t sequence;
    uint16_t length;
    bool allCost;

    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

struct OknetSentMessageWindow
{
    uint16_t size = 0;
    uint16_t bound = 0;
    uint16_t counter = 0;
    uint16_t start = 0;
    // The slot the next stored number takes: numbers run through 65535 to 0, which a size of 96 does not
    // divide, so slots are counted on their own.
    uint16_t next = 0;
    uint8_t bitmap[16] = {};
    OknetSentRecord* slots[128] = {};

    void Reset(uint16_t slotCount);
    bool IsFull() const { return int16_t(uint16_t(counter - bound)) >= 0; }
    uint32_t FreeNumbers() const { return uint16_t(bound - counter); }
    bool Store(OknetSentRecord* record);
    // True once the peer acknowledged the number (one already sent).
    bool IsAcknowledged(uint16_t sequence) const;
    // The slot of a number among the last size stored ones, else size.
    uint32_t SlotOf(uint16_t sequence) const;
};

struct OknetReceivedSequenceWindow
{
    uint8_t bytes = 0;
    uint8_t start = 0;
    uint16_t base = 0;
    uint8_t bitmap[16] = {};

    void Reset(uint8_t byteCount);
    // True when the number is new (and now marked).
    bool Mark(uint16_t sequence);
    // The bitmap oldest byte first.
    void Write(uint8_t* out) const;
};

// The user-side slot.
struct OknetConnectionSlot
{
    uint16_t connectionId = 0;
    std::atomic<uint32_t> state{kOknetConnectionFree};
    std::atomic<uint16_t> sessionId{0};
    std::atomic<uint8_t> error{0};
    const OknetCompiledConnectionConfig* config = nullptr;
    OknetSendQueue* sendQueue = nullptr;
    // Set while a send notice is on its way to the worker: the worker packs everything queued when it takes
    // the notice, so the sends queued meanwhile post none of their own.
    std::atomic<uint8_t> sendNoticed{0};
    OknetConnection* connection = nullptr;
};

// One packed frame of the packet under construction: the pieces of one channel.
struct OknetPackedFrame
{
    uint8_t channelId;
    bool reliable;
    // Up to the 256 pieces a packet holds.
    uint16_t pieceCount;
    // Fragmented: the message number, index and count of a lone fragment.
    uint8_t fragmentNumber;
    uint8_t fragmentIndex;
    uint8_t fragmentCount;
    uint16_t firstPiece;
    uint16_t lastPiece;
    uint32_t size;
    // The pieces with their length fields, as a combined message carries them.
    uint32_t combinedSize;
};

struct OknetPackedPiece
{
    uint16_t offset;
    uint16_t length;
    uint16_t next;
};

// The packet being built for a connection.
struct OknetPacking
{
    OknetPacket* packet = nullptr;
    // Individually acknowledged frames go straight into the packet after the header.
    uint32_t directLength = 0;
    // Staged payloads of the other frames.
    uint8_t* stage = nullptr;
    uint32_t stageLength = 0;
    OknetPackedFrame frames[64];
    uint32_t frameCount = 0;
    OknetPackedPiece pieces[256];
    uint32_t pieceCount = 0;
    uint32_t unreliableSize = 0;
    uint32_t reliableSize = 0;
    uint32_t messages = 0;
    // Bytes of this packet already taken from the bandwidth limiter (its length so far and the allowances).
    uint32_t taken = 0;
    // Per channel: the frame index + 1 in this packet, 0 for none.
    uint8_t* channelFrame = nullptr;
};

// The host-side record, owned by its worker.
struct OknetConnection : OknetWorkerConnection
{
    OknetHost* host = nullptr;
    OknetConnectionSlot* slot = nullptr;
    const OknetCompiledConnectionConfig* config = nullptr;
    // Sends refused for want of room; counted by the user thread, reset by the worker.
    std::atomic<uint32_t> pendingSend{0};
    uint16_t remoteId = 0;
    uint16_t remoteSession = 0;
    uint8_t address[kOknetAddressCapacity] = {};
    uint32_t addressLength = 0;
    uint32_t lastReceiveTime = 0;
    uint32_t rtt = 0;
    uint32_t minRtt = 0xFFFFFFFFu;
    uint32_t peerPingTime = 0;
    uint32_t peerPingArrival = 0;
    int32_t clockOffset = 0;
    uint8_t peerOverflowRate = 0;
    uint8_t peerNetworkRate = 0;
    uint32_t receivedPackets = 0;
    uint32_t lostPackets = 0;
    uint32_t receivedSnapshot = 0;
    uint32_t lostSnapshot = 0;
    uint16_t packetCounter = 0;
    uint16_t reliableSequence = 0;
    uint32_t lastSendTime = 0;
    uint8_t ackOwed = 0;
    OknetPacketHistory history;
    uint8_t attemptsLeft = 0;
    uint32_t headerSize = 6;
    // 4 on a relayed connection: the relay prefix goes in front of the user header.
    uint32_t headerStart = 0;
    uint32_t overhead = 28;
    uint8_t protocol = kOknetProtocolClosed;
    OknetMessage* packingMessage = nullptr;
    OknetPacking packing;
    OknetSentMessageWindow sent;
    OknetReceivedSequenceWindow receivedWindow;
    OknetBandwidthLimiter bandwidth;
    OknetChannel* channels = nullptr;
    OknetWireChannel* wireChannels = nullptr;
    uint8_t channelCount = 0;
    OknetOrderGroup* groups = nullptr;
    uint32_t groupCount = 0;
    // Sent statistics.
    std::atomic<uint32_t> sentPackets{0};
    std::atomic<uint32_t> sentMessages{0};
    std::atomic<uint32_t> sentBytes{0};
    std::atomic<uint32_t> sentPacketBytes{0};
    std::atomic<uint32_t> sentOverheadBytes{0};
    // RTT for the user thread.
    std::atomic<uint32_t> sharedRtt{0};
    // Relay fields: written by the user thread before the connect event is posted, then the worker's.
    uint64_t networkId = ~uint64_t(0);
    uint64_t sourceId = ~uint64_t(0);
    uint16_t nodeId = 0;
    uint8_t relayState = kOknetRelayIdle;
    uint8_t relayAttemptsLeft = 0;
    // The peer's slot at the relay and this side's.
    uint16_t relayDestinationId = 0;
    uint16_t relaySourceId = 0;
    bool alternateUsed = false;
    int32_t alternateLength = -1;
    uint8_t alternateAddress[kOknetAddressCapacity] = {};

    uint32_t State() const { return slot->state.load(std::memory_order_acquire); }
    uint16_t SessionId() const { return slot->sessionId.load(std::memory_order_relaxed); }
    uint32_t ResendTimeout(uint32_t minTimerTimeout) const;
};
