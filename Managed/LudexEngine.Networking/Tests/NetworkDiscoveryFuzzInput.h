// One fuzz input for LAN discovery's listener: broadcasts from peers (sender, the size the peer
// claims, the bytes) drained into the table of senders, each kept payload then decoded and read as
// a manager advertisement, as the panel's click does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Managed/LudexEngine.Networking/NetworkDiscovery.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/TransportLayer.h"

namespace NetworkTests
{
    // One parsed record of the input. The claimed size is held apart from the bytes because the
    // two are free to disagree, and that disagreement is what the listener is put through.
    struct DiscoveryFuzzBroadcast
    {
        std::string sender;
        // May be negative or larger than both the bytes and the listener's buffer; it is passed on
        // as it stands.
        int32_t claimedSize;
        std::vector<uint8_t> bytes;
    };

    // A transport layer that hands out the input's broadcasts and accepts everything else.
    struct DiscoveryFuzzLayer : System::Object
    {
        // Static, so the runner can fill the queue before a layer object exists. It outlives a
        // run, which is why each run clears it first.
        static inline std::deque<DiscoveryFuzzBroadcast> s_Pending;
        // The broadcast last taken off the queue. The event call only announces it; the listener
        // then fetches address and message in two further calls, and both read this copy.
        static inline DiscoveryFuzzBroadcast s_Current;

        void Init() {}
        void InitWithConfig(LudexEngine::Networking::GlobalConfig*) {}
        bool IsStarted() { return true; }
        void Shutdown() {}
        // Id 0 counts as an open host, whereas -1 stands for none, so listening can start on this
        // layer.
        int32_t AddHost(LudexEngine::Networking::HostTopology*, int32_t, System::String*) { return 0; }
        int32_t AddWebSocketHost(LudexEngine::Networking::HostTopology*, int32_t, System::String*) { return -1; }
        int32_t ConnectWithSimulator(int32_t, System::String*, int32_t, int32_t, uint8_t& error,
            LudexEngine::Networking::ConnectionSimulatorConfig*)
        {
            error = 0;
            return -1;
        }
        int32_t Connect(int32_t, System::String*, int32_t, int32_t, uint8_t& error)
        {
            error = 0;
            return -1;
        }
        void ConnectAsNetworkHost(int32_t, System::String*, int32_t, uint64_t, uint64_t, uint16_t, uint8_t& error)
        {
            error = 0;
        }
        int32_t ConnectToNetworkPeer(int32_t, System::String*, int32_t, int32_t, int32_t, uint64_t, uint64_t, uint16_t,
            uint8_t& error)
        {
            error = 0;
            return -1;
        }
        int32_t ConnectEndPoint(int32_t, System::Net::EndPoint*, int32_t, uint8_t& error)
        {
            error = 0;
            return 0;
        }
        bool UsesPlatformProtocols(System::Net::EndPoint*) { return false; }
        int32_t AddHostWithSimulator(LudexEngine::Networking::HostTopology*, int32_t, int32_t, int32_t) { return -1; }
        bool RemoveHost(int32_t) { return true; }
        bool Send(int32_t, int32_t, int32_t, LudexEngine::Networking::ByteArray*, int32_t, uint8_t& error)
        {
            error = 0;
            return true;
        }
        int32_t Receive(int32_t& hostId, int32_t& connectionId, int32_t& channelId,
            LudexEngine::Networking::ByteArray* buffer, int32_t bufferSize, int32_t& receivedSize, uint8_t& error)
        {
            // The same id AddHost handed out.
            hostId = 0;
            return ReceiveFromHost(0, connectionId, channelId, buffer, bufferSize, receivedSize, error);
        }
        int32_t ReceiveFromHost(int32_t, int32_t& connectionId, int32_t& channelId, LudexEngine::Networking::ByteArray*,
            int32_t, int32_t& receivedSize, uint8_t& error)
        {
            connectionId = 0;
            channelId = 0;
            receivedSize = 0;
            error = 0;
            // An empty queue answers Nothing, which is what lets a poll that drains events come to
            // an end.
            if (s_Pending.empty())
                return LudexEngine::Networking::NetworkEventType::Nothing;
            // Copied before the pop, since the pop destroys the front element and the address and
            // message are asked for afterwards.
            s_Current = s_Pending.front();
            s_Pending.pop_front();
            return LudexEngine::Networking::NetworkEventType::BroadcastEvent;
        }
        int32_t ReceiveRelayEventFromHost(int32_t, uint8_t& error)
        {
            error = 0;
            return LudexEngine::Networking::NetworkEventType::Nothing;
        }
        int32_t GetCurrentRtt(int32_t, int32_t, uint8_t& error)
        {
            error = 0;
            return 0;
        }
        void GetConnectionInfo(int32_t, int32_t, ostrel::Ref<System::String>& address, int32_t& port, uint64_t& network,
            uint16_t& dstNode, uint8_t& error)
        {
            address = ostrel::NewString("127.0.0.1");
            port = 0;
            network = 0;
            dstNode = 0;
            error = 0;
        }
        bool Disconnect(int32_t, int32_t, uint8_t& error)
        {
            error = 0;
            return true;
        }
        void SetBroadcastCredentials(int32_t, int32_t, int32_t, int32_t, uint8_t& error) { error = 0; }
        bool StartBroadcastDiscovery(int32_t, int32_t, int32_t, int32_t, int32_t, LudexEngine::Networking::ByteArray*,
            int32_t, int32_t, uint8_t& error)
        {
            error = 0;
            return true;
        }
        void GetBroadcastConnectionInfo(int32_t, ostrel::Ref<System::String>& address, int32_t& port, uint8_t& error)
        {
            address = ostrel::NewStringLen(s_Current.sender.data(), s_Current.sender.size());
            port = 0;
            error = 0;
        }
        // Copies what fits, as the transport does, and reports the peer's claim.
        void GetBroadcastConnectionMessage(int32_t, LudexEngine::Networking::ByteArray* buffer, int32_t bufferSize,
            int32_t& receivedSize, uint8_t& error)
        {
            // A negative size becomes 0 before the cast, as size_t(-1) would be a huge number. The
            // array's real length limits the copy too, whatever size the caller names.
            const size_t room = bufferSize < 0 ? 0 : std::min<size_t>(size_t(bufferSize), size_t(buffer->Length()));
            const size_t fits = std::min(room, s_Current.bytes.size());
            // An empty vector may give a null data pointer, which memcpy must not be handed even
            // for zero bytes.
            if (fits != 0)
                std::memcpy(buffer->Data(), s_Current.bytes.data(), fits);
            // Not cut to what was copied: 1500 bytes claimed as 4000 and read into a 1024-byte
            // buffer copy 1024 but still report 4000. Limiting the size is left to the listener.
            receivedSize = s_Current.claimedSize;
            error = 0;
        }
        void StopBroadcastDiscovery() {}
        void SetPacketStat(int32_t, int32_t, int32_t, int32_t) {}
    };

    // Broadcasts, each: a sender byte (giving "127.0.0.<byte>", or with the high bit an address with
    // colons), a 16-bit little-endian claimed size read as signed, a 16-bit length and its bytes (the
    // last takes what is left). Returns the number of senders kept.
    inline int RunNetworkDiscoveryFuzzInput(const uint8_t* data, size_t size)
    {
        using namespace LudexEngine::Networking;
        // A run whose Setup or StartListening failed leaves its broadcasts queued, and they would
        // count towards this one.
        DiscoveryFuzzLayer::s_Pending.clear();
        size_t at = 0;
        // Five header bytes must be left; a shorter tail is dropped. As the length below is
        // limited to the rest of the input, the position never passes the end and the subtraction
        // there cannot wrap.
        while (at + 5 <= size)
        {
            DiscoveryFuzzBroadcast broadcast;
            const uint8_t sender = data[at];
            broadcast.sender = (sender & 0x80) != 0
                ? "fe80::" + std::to_string(sender & 0x7F)
                : "127.0.0." + std::to_string(sender);
            // The bytes FE FF make 0xFFFE, which the cast turns into -2; without it the claim
            // would be 65534 and never negative.
            broadcast.claimedSize = int16_t(data[at + 1] | (data[at + 2] << 8));
            const size_t length = std::min<size_t>(uint16_t(data[at + 3] | (data[at + 4] << 8)), size - at - 5);
            broadcast.bytes.assign(data + at + 5, data + at + 5 + length);
            // Moves on by at least five bytes, so a record of length 0 cannot stall the loop.
            at += 5 + length;
            DiscoveryFuzzLayer::s_Pending.push_back(broadcast);
        }
        // Kept so that the layer a test fixture has installed is back in place after the run.
        ITransportLayer* previous = NetworkManager::s_TransportLayer;
        // The struct has no C++ base in common with the interface beyond what the class
        // declaration at the end of the file states, so a static_cast would not do.
        NetworkManager::s_TransportLayer = reinterpret_cast<ITransportLayer*>(ostrel::New<DiscoveryFuzzLayer>());
        NetworkDiscovery* discovery = ostrel::New<NetworkDiscovery>();
        int kept = 0;
        if (discovery->Setup() && discovery->StartListening())
        {
            // One call is enough, because a poll keeps reading until the layer has no event left.
            discovery->PollBroadcasts();
            // The table is keyed by sender address, so the count is of distinct senders, not of
            // broadcasts.
            BroadcastResultTable::Enumerator entries = discovery->get_ReceivedBroadcasts()->GetEnumerator();
            while (entries.MoveNext())
            {
                const BroadcastResult result = entries.get_Current().get_Value();
                // The parse result is dropped: the point is that decoding and parsing survive odd
                // lengths and contents. No server is joined here.
                NetworkDiscovery::ParseAdvertisement(NetworkDiscovery::BytesToText(result.Payload));
                ++kept;
            }
        }
        NetworkManager::s_TransportLayer = previous;
        return kept;
    }
}

OSTREL_CLASS(NetworkTests::DiscoveryFuzzLayer, System::Object)
{
    // Ties the struct to the transport interface; the cast in the runner relies on it.
    OSTREL_IMPLEMENTS(LudexEngine::Networking::ITransportLayer)
    OSTREL_METHODS(Init, InitWithConfig, IsStarted, Shutdown, AddHost, AddWebSocketHost, ConnectWithSimulator, Connect,
        ConnectAsNetworkHost, ConnectToNetworkPeer, ConnectEndPoint, UsesPlatformProtocols, AddHostWithSimulator,
        RemoveHost, Send, Receive, ReceiveFromHost, ReceiveRelayEventFromHost, GetCurrentRtt, GetConnectionInfo,
        Disconnect, SetBroadcastCredentials, StartBroadcastDiscovery, GetBroadcastConnectionInfo,
        GetBroadcastConnectionMessage, StopBroadcastDiscovery, SetPacketStat)
}
