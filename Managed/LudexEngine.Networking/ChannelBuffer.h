// A connection's send buffer of one channel: frames packed into packets, a partly filled packet held
// for a short delay, refused packets of reliable channels queued, oversize frames split into
// fragment messages, and received fragments joined again.
#pragma once

#include "Managed/LudexEngine.Networking/NetworkMessages.h"

namespace LudexEngine::Networking
{
    struct NetworkConnection;

    struct ChannelPacket
    {
        int32_t m_Position;
        ostrel::Ref<ByteArray> m_Array;
        bool IsReliable;

        void _ctor(int32_t size, bool reliable);
        bool HasSpace(int32_t count) const { return m_Array->Length() >= int64_t(m_Position) + count; }
        void Append(const uint8_t* bytes, int32_t count);
        bool IsEmpty() const { return m_Position == 0; }
        void Reset() { m_Position = 0; }
        bool SendToTransport(NetworkConnection* connection, int32_t channelId);
    };

    typedef System::Collections::Generic::List<ChannelPacket> ChannelPacketList;

    struct ChannelOption : System::Object
    {
        static constexpr int32_t PendingPacketLimit = 1;
        static constexpr int32_t AllowFragmentation = 2;
        static constexpr int32_t MaxPacketSize = 3;
    };

    struct ChannelBuffer : System::Object
    {
        static const int32_t kPacketReserve = 100;
        static const int32_t kDefaultPendingPacketLimit = 16;
        static const int32_t kPendingPacketLimitBound = 512;
        static const int32_t kMaxFreePackets = 512;
        static const int32_t kMaxFrameSize = 65535;
        // Bytes of a packet a fragment piece leaves for its frame header, state byte and length.
        static const int32_t kFragmentOverhead = 32;

        ostrel::Ref<NetworkConnection> m_Connection;
        ChannelPacket m_CurrentPacket;
        float m_LastFlushTime;
        uint8_t m_ChannelId;
        int32_t MaxPacketSize;
        bool IsReliable;
        bool AllowFragmentation;
        bool IsBroken;
        int32_t PendingPacketLimit;
        ostrel::Ref<ChannelPacketList> m_PendingPackets;
        float MaxDelay;
        float m_BufferedCountTimer;
        int32_t MessagesOut;
        int32_t BufferedMessagesOut;
        int32_t BytesOut;
        int32_t MessagesIn;
        int32_t BytesIn;
        int32_t BufferedPerSecond;
        int32_t LastBufferedPerSecond;
        bool m_Disposed;
        ostrel::Ref<NetBuffer> FragmentBuffer;
        bool ReadingFragment;
        // A reassembly grew past the largest frame: its pieces are dropped until its end marker.
        bool m_FragmentOverflow;

        static inline ostrel::Ref<NetworkWriter> SharedSendWriter;
        static inline ostrel::Ref<NetworkWriter> FragmentWriter;
        static inline ostrel::Ref<ChannelPacketList> FreePacketPool;

        void _ctor(NetworkConnection* connection, int32_t transportPacketSize, uint8_t channelId, bool reliable,
            bool sequenced);

        int32_t PendingCount() { return m_PendingPackets.Get() == nullptr ? 0 : m_PendingPackets->get_Count(); }
        bool CurrentPacketEmpty() { return m_CurrentPacket.IsEmpty(); }

        bool SendBytes(ByteArray* bytes, int32_t count);
        bool SendWriter(NetworkWriter* writer);
        bool SendMessage(int16_t messageType, MessageBase* message);
        void Flush();
        bool SendPending();
        bool SetOption(int32_t option, int32_t value);
        // True when a whole message is in FragmentBuffer.
        bool ReassembleFragment(NetworkReader* reader);
        // Queued packets go back to the pool only when disposing (not from a finaliser).
        void Dispose(bool disposing = true);

    private:
        bool SendFragments(ByteArray* bytes, int32_t count);
        void QueueCurrentPacket();
        ChannelPacket TakePacket();
        static void ReturnPacket(ChannelPacket packet);
        bool SetMaxPacketSize(int32_t value);
    };
}
