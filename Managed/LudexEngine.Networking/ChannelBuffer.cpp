// Packets of a channel: batching, the delayed flush, the pending queue of reliable channels,
// fragmentation and reassembly.
#include "Managed/LudexEngine.Networking/ChannelBuffer.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkConnection.h"
#include "Managed/LudexEngine.Networking/NetworkTransport.h"

namespace LudexEngine::Networking
{
    // Also run again on an existing packet by SetMaxPacketSize, so it sets every field. A negative
    // size becomes an empty array, into which no byte fits.
    void ChannelPacket::_ctor(int32_t size, bool reliable)
    {
        m_Position = 0;
        m_Array = ByteArray::New(std::max(size, 0));
        IsReliable = reliable;
    }

    void ChannelPacket::Append(const uint8_t* bytes, int32_t count)
    {
        // Callers test HasSpace first; a packet never writes past its array.
        if (count <= 0 || !HasSpace(count))
            return;
        std::memcpy(m_Array->Data() + m_Position, bytes, size_t(count));
        m_Position += count;
    }

    // Sends the filled part of the array and reports through two signals. True means sent and
    // emptied; false with bytes left means a reliable packet was refused for lack of resources and
    // can be tried again; false and empty means the packet was given up. Callers use IsEmpty to
    // tell the two failures apart.
    bool ChannelPacket::SendToTransport(NetworkConnection* connection, int32_t channelId)
    {
        bool result = true;
        uint8_t error = 0;
        if (!connection->TransportSend(m_Array, uint16_t(m_Position), channelId, error))
        {
            // Lack of resources on a reliable channel is a passing state, so it is not logged
            // here.
            if (!(IsReliable && error == NetworkError::NoResources))
            {
                if (LogFilter::get_ErrorOn())
                    NetLogError("Failed to send internal buffer channel:%d bytesToSend:%d", channelId, m_Position);
                result = false;
            }
        }
        // The error code is tested apart from the send's result, so a non-zero code fails the
        // packet even when TransportSend answered true.
        if (error != 0)
        {
            // Returning before m_Position is reset is what keeps the bytes for another try.
            if (IsReliable && error == NetworkError::NoResources)
                return false;
            if (LogFilter::get_ErrorOn())
                NetLogError("Send Error: %s channel:%d bytesToSend:%d", TransportErrorName(error).c_str(), channelId,
                    m_Position);
            result = false;
        }
        m_Position = 0;
        return result;
    }

    void ChannelBuffer::_ctor(NetworkConnection* connection, int32_t transportPacketSize, uint8_t channelId,
        bool reliable, bool sequenced)
    {
        m_Connection = connection;
        // A transport packet of 100 bytes or less leaves no room: every frame is refused as too large.
        MaxPacketSize = std::max(transportPacketSize - kPacketReserve, 0);
        // Needs MaxPacketSize set first: a transport packet of 1500 bytes gives a packet of 1400.
        m_CurrentPacket._ctor(MaxPacketSize, reliable);
        m_LastFlushTime = 0;
        m_ChannelId = channelId;
        IsReliable = reliable;
        // Fragment messages carry no index, so joining them relies on every piece arriving, and in
        // order. This is the default; SetOption can change it.
        AllowFragmentation = reliable && sequenced;
        IsBroken = false;
        PendingPacketLimit = kDefaultPendingPacketLimit;
        MaxDelay = 0.01f;
        m_BufferedCountTimer = NetworkEnvironment::Realtime();
        MessagesOut = BufferedMessagesOut = BytesOut = MessagesIn = BytesIn = 0;
        BufferedPerSecond = LastBufferedPerSecond = 0;
        m_Disposed = false;
        FragmentBuffer = ostrel::New<NetBuffer>();
        ReadingFragment = false;
        m_FragmentOverflow = false;
        // An unreliable channel has no queue and leaves m_PendingPackets null, so any use of the
        // queue needs an IsReliable or null test first. The free pool is static and shared by all
        // channels.
        if (reliable)
        {
            m_PendingPackets = ostrel::New<ChannelPacketList>();
            if (FreePacketPool.Get() == nullptr)
                FreePacketPool = ostrel::New<ChannelPacketList>();
        }
    }

    // Answers true only when the option was applied; an unknown option is refused without a log.
    bool ChannelBuffer::SetOption(int32_t option, int32_t value)
    {
        switch (option)
        {
            case ChannelOption::PendingPacketLimit:
                // There is no queue to limit on an unreliable channel.
                if (!IsReliable)
                    return false;
                if (value < 0 || value >= kPendingPacketLimitBound)
                {
                    if (LogFilter::get_ErrorOn())
                        NetLogError("Invalid MaxPendingBuffers for channel %d. Must be greater than zero and less "
                                    "than %d",
                            m_ChannelId, kPendingPacketLimitBound);
                    return false;
                }
                PendingPacketLimit = value;
                return true;
            case ChannelOption::AllowFragmentation: AllowFragmentation = value != 0; return true;
            case ChannelOption::MaxPacketSize: return SetMaxPacketSize(value);
            default: return false;
        }
    }

    // The size can only go down, and each accepted value is the new ceiling: after 1400 is lowered
    // to 500, a request for 800 is refused. It also has to happen while nothing is buffered or
    // queued.
    bool ChannelBuffer::SetMaxPacketSize(int32_t value)
    {
        if (!m_CurrentPacket.IsEmpty() || PendingCount() > 0)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Cannot set MaxPacketSize after sending data.");
            return false;
        }
        if (value <= 0)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Cannot set MaxPacketSize less than one.");
            return false;
        }
        if (value > MaxPacketSize)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Cannot set MaxPacketSize to greater than the existing maximum (%d).", MaxPacketSize);
            return false;
        }
        // A packet's capacity is the length of its array, so a new array is needed. The old one is
        // known to be empty here, so no bytes are lost.
        m_CurrentPacket._ctor(value, IsReliable);
        MaxPacketSize = value;
        return true;
    }

    // The delay is measured from the last flush, not from the first buffered byte, so a frame
    // written after a quiet spell goes out on the next call. Testing the current packet alone is
    // enough: SendBytes appends a frame right after queueing a packet, so the current packet is
    // not empty while others are queued.
    void ChannelBuffer::Flush()
    {
        const float now = NetworkEnvironment::Realtime();
        if (now - m_LastFlushTime > MaxDelay && !m_CurrentPacket.IsEmpty())
        {
            SendPending();
            m_LastFlushTime = now;
        }
        // Once more than a second has passed, the running count moves to LastBufferedPerSecond and
        // starts again from zero.
        if (now - m_BufferedCountTimer > 1.0f)
        {
            LastBufferedPerSecond = BufferedPerSecond;
            BufferedPerSecond = 0;
            m_BufferedCountTimer = now;
        }
    }

    bool ChannelBuffer::SendWriter(NetworkWriter* writer)
    {
        // The whole position: a writer past 65535 bytes is refused, not cut to its low 16 bits.
        const uint32_t position = writer->m_Buffer->get_Position();
        return SendBytes(writer->AsArray(), int32_t(std::min<uint32_t>(position, uint32_t(INT32_MAX))));
    }

    // The writer is static and shared by all channels, so a Serialize that itself called
    // SendMessage would overwrite the message being built. EndMessage has to come before
    // SendWriter, which sends up to the writer's position. MessagesOut counts the attempt, even if
    // the send is refused.
    bool ChannelBuffer::SendMessage(int16_t messageType, MessageBase* message)
    {
        if (SharedSendWriter.Get() == nullptr)
            SharedSendWriter = ostrel::New<NetworkWriter>();
        SharedSendWriter->BeginMessage(messageType);
        message->Serialize(SharedSendWriter.Get());
        SharedSendWriter->EndMessage();
        ++MessagesOut;
        return SendWriter(SharedSendWriter);
    }

    // Puts one whole frame into the current packet, making room by sending or queueing that packet
    // when it is full. A frame is never split over two packets here; one larger than MaxPacketSize
    // either goes to SendFragments or is refused. The bytes are copied, so the caller may reuse
    // its array afterwards.
    bool ChannelBuffer::SendBytes(ByteArray* bytes, int32_t count)
    {
        if (count >= kMaxFrameSize)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("ChannelBuffer:SendBytes cannot send packet larger than %d bytes", kMaxFrameSize);
            return false;
        }
        // Also catches a null array and a count past the array's end, either of which would make
        // the copy read memory outside it.
        if (count <= 0 || bytes == nullptr || count > bytes->Length())
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("ChannelBuffer:SendBytes cannot send zero bytes");
            return false;
        }
        // A frame of exactly MaxPacketSize still fits an empty packet and is not fragmented.
        if (count > MaxPacketSize)
        {
            if (AllowFragmentation)
                return SendFragments(bytes, count);
            if (LogFilter::get_ErrorOn())
                NetLogError("Failed to send big message of %d bytes. The maximum is %d bytes on channel:%d", count,
                    MaxPacketSize, m_ChannelId);
            return false;
        }
        if (m_CurrentPacket.HasSpace(count))
        {
            m_CurrentPacket.Append(bytes->Data(), count);
            // With no delay configured each frame leaves at once instead of waiting for Flush.
            if (MaxDelay == 0.0f)
                return SendPending();
            return true;
        }
        if (IsReliable)
        {
            // The full packet may go straight to the transport only while nothing is queued;
            // otherwise it would overtake older packets.
            if (m_PendingPackets->get_Count() == 0)
            {
                // A packet the transport refused for good was emptied: queueing it would stall the queue.
                if (!m_CurrentPacket.SendToTransport(m_Connection, m_ChannelId) && !m_CurrentPacket.IsEmpty())
                    QueueCurrentPacket();
                // The frame fits now: the current packet was either emptied or replaced by one
                // with room for at least MaxPacketSize bytes, and larger frames were handled
                // above.
                m_CurrentPacket.Append(bytes->Data(), count);
                return true;
            }
            // The new frame is dropped here. IsBroken keeps the log to one line per overflow,
            // until SendPending has drained the queue far enough to clear it.
            if (m_PendingPackets->get_Count() >= PendingPacketLimit)
            {
                if (!IsBroken && LogFilter::get_ErrorOn())
                    NetLogError("ChannelBuffer buffer limit of %d packets reached.", m_PendingPackets->get_Count());
                IsBroken = true;
                return false;
            }
            QueueCurrentPacket();
            m_CurrentPacket.Append(bytes->Data(), count);
            return true;
        }
        // An unreliable packet is emptied whether or not the send worked, so after a failure its
        // buffered frames are gone and this frame is refused too.
        if (!m_CurrentPacket.SendToTransport(m_Connection, m_ChannelId))
        {
            if (LogFilter::get_ErrorOn())
                NetLogLine("ChannelBuffer SendBytes no space on unreliable channel %d", m_ChannelId);
            return false;
        }
        m_CurrentPacket.Append(bytes->Data(), count);
        return true;
    }

    // Cuts an oversize frame into fragment messages followed by an end marker. With packets of
    // 1400 bytes the piece limit is 1368, so 3000 bytes become pieces of 1368, 1368 and 264. The
    // space left for the overhead keeps each message within MaxPacketSize, so SendBytes does not
    // fragment it again.
    bool ChannelBuffer::SendFragments(ByteArray* bytes, int32_t count)
    {
        const int32_t pieceLimit = MaxPacketSize - kFragmentOverhead;
        if (pieceLimit <= 0)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Failed to send big message of %d bytes: packets of %d bytes on channel:%d cannot carry "
                            "fragments",
                    count, MaxPacketSize, m_ChannelId);
            return false;
        }
        // A separate writer is needed because the bytes being cut can come from SharedSendWriter,
        // when SendMessage sends a big message.
        if (FragmentWriter.Get() == nullptr)
            FragmentWriter = ostrel::New<NetworkWriter>();
        for (int32_t offset = 0; offset < count;)
        {
            // At least 1, because offset is below count and pieceLimit is above zero, so the loop
            // ends.
            const int32_t k = std::min(count - offset, pieceLimit);
            ByteArray* piece = ByteArray::New(k);
            std::memcpy(piece->Data(), bytes->Data() + offset, size_t(k));
            offset += k;
            FragmentWriter->BeginMessage(NetworkMessageType::Fragment);
            // The state byte: 0 announces a piece, and 1 marks the end and carries no data.
            // ReassembleFragment reads it first.
            FragmentWriter->WriteByte(0);
            FragmentWriter->WriteBytesFull(piece);
            FragmentWriter->EndMessage();
            SendWriter(FragmentWriter);
        }
        FragmentWriter->BeginMessage(NetworkMessageType::Fragment);
        FragmentWriter->WriteByte(1);
        FragmentWriter->EndMessage();
        SendWriter(FragmentWriter);
        return true;
    }

    // Drains the queue before anything else. While packets are queued the current packet is left
    // alone, because its bytes are newer, and the answer is true even if the transport stopped
    // taking packets partway.
    bool ChannelBuffer::SendPending()
    {
        if (IsReliable && m_PendingPackets->get_Count() > 0)
        {
            while (m_PendingPackets->get_Count() > 0)
            {
                // A packet is a struct, so this is a copy that shares the array. The send changes
                // only the copy's position, and the list entry can be removed beforehand.
                ChannelPacket packet = m_PendingPackets->get_Item(0);
                m_PendingPackets->RemoveAt(0);
                if (!packet.SendToTransport(m_Connection, m_ChannelId))
                {
                    // Only a packet refused for now keeps its bytes; one refused for good is gone.
                    if (!packet.IsEmpty())
                    {
                        m_PendingPackets->Add(packet);
                        break;
                    }
                    ReturnPacket(packet);
                    continue;
                }
                ReturnPacket(packet);
                // Recovery waits until fewer than half the limit are queued: with the default of
                // 16 the flag clears at 7. The gap keeps a channel hovering at its limit from
                // switching back and forth.
                if (IsBroken && m_PendingPackets->get_Count() < PendingPacketLimit / 2)
                {
                    if (LogFilter::get_WarningOn())
                        NetLogWarning("ChannelBuffer recovered from overflow but data was lost.");
                    IsBroken = false;
                }
            }
            return true;
        }
        return m_CurrentPacket.SendToTransport(m_Connection, m_ChannelId);
    }

    // The list receives a copy that shares the array, so the current packet must get another array
    // at once; otherwise the next frame would be written into the queued packet.
    void ChannelBuffer::QueueCurrentPacket()
    {
        m_PendingPackets->Add(m_CurrentPacket);
        m_CurrentPacket = TakePacket();
    }

    ChannelPacket ChannelBuffer::TakePacket()
    {
        // Pooled packets can come from channels with smaller packets: those are left for a new one.
        while (FreePacketPool.Get() != nullptr && FreePacketPool->get_Count() > 0)
        {
            const int32_t last = FreePacketPool->get_Count() - 1;
            ChannelPacket packet = FreePacketPool->get_Item(last);
            FreePacketPool->RemoveAt(last);
            // A packet that is too small has already left the pool and is dropped, so the loop
            // either finds one that fits or empties the pool.
            if (packet.m_Array->Length() >= MaxPacketSize)
            {
                // Needed because Dispose hands back packets that were never sent, with their
                // position still set.
                packet.Reset();
                return packet;
            }
        }
        ChannelPacket packet;
        packet._ctor(MaxPacketSize, IsReliable);
        return packet;
    }

    // Beyond 512 pooled packets the returned one is simply not kept, which bounds the memory that
    // a burst leaves behind. The caller must be done with the packet, since its array may be
    // handed to another channel.
    void ChannelBuffer::ReturnPacket(ChannelPacket packet)
    {
        if (FreePacketPool.Get() == nullptr)
            FreePacketPool = ostrel::New<ChannelPacketList>();
        if (FreePacketPool->get_Count() >= kMaxFreePackets)
            return;
        FreePacketPool->Add(packet);
    }

    // Takes one fragment message and answers true on the end marker, unless the message was
    // dropped for its size. The caller then has to read FragmentBuffer before the next fragment
    // arrives, because the first piece of a new message rewinds it.
    bool ChannelBuffer::ReassembleFragment(NetworkReader* reader)
    {
        if (reader->ReadByte() != 0)
        {
            ReadingFragment = false;
            // The overflow flag is cleared with the end marker, so the next message starts clean.
            if (m_FragmentOverflow)
            {
                m_FragmentOverflow = false;
                return false;
            }
            return true;
        }
        if (!ReadingFragment)
        {
            FragmentBuffer->Rewind();
            ReadingFragment = true;
            m_FragmentOverflow = false;
        }
        // Read before the overflow test, so the reader moves past the piece even when it is
        // dropped.
        ByteArray* piece = reader->ReadBytesAndSize();
        if (m_FragmentOverflow)
            return false;
        // The sum is taken in 64 bits so that it cannot wrap. With 65000 bytes joined, a piece of
        // 534 is accepted and one of 535 is not. The bound also keeps the piece length within the
        // 16-bit count passed to WriteBytes.
        if (int64_t(FragmentBuffer->get_Position()) + piece->Length() >= kMaxFrameSize)
        {
            // Nothing sends a fragmented frame of 65535 bytes or more: the peer is broken or hostile.
            if (LogFilter::get_ErrorOn())
                NetLogError("Fragmented message on channel %d grows past %d bytes; it is dropped", m_ChannelId,
                    kMaxFrameSize - 1);
            m_FragmentOverflow = true;
            return false;
        }
        if (piece->Length() > 0)
            FragmentBuffer->WriteBytes(piece, uint16_t(piece->Length()));
        return false;
    }

    // A second call does nothing more. The list is cleared after its packets go back to the pool,
    // so no array stays both queued here and free for other channels.
    void ChannelBuffer::Dispose(bool disposing)
    {
        if (!m_Disposed && disposing && m_PendingPackets.Get() != nullptr)
        {
            const int32_t count = m_PendingPackets->get_Count();
            for (int32_t i = 0; i < count; ++i)
                ReturnPacket(m_PendingPackets->get_Item(i));
            m_PendingPackets->Clear();
        }
        m_Disposed = true;
    }
}

using namespace LudexEngine::Networking;

OSTREL_STRUCT(ChannelPacket)
{
    OSTREL_FIELD(m_Position, Private)
    OSTREL_FIELD(m_Array, Private)
    OSTREL_FIELD(IsReliable, Private)
}

OSTREL_CLASS(ChannelOption, System::Object, Sealed)
{}

// The fields are listed in the order the struct declares them. The private helpers, such as
// SendFragments and TakePacket, are not listed.
OSTREL_CLASS(ChannelBuffer, System::Object)
{
    OSTREL_FIELD(m_Connection, Private)
    OSTREL_FIELD(m_CurrentPacket, Private)
    OSTREL_FIELD(m_LastFlushTime, Private)
    OSTREL_FIELD(m_ChannelId, Private)
    OSTREL_FIELD(MaxPacketSize, Private)
    OSTREL_FIELD(IsReliable, Private)
    OSTREL_FIELD(AllowFragmentation, Private)
    OSTREL_FIELD(IsBroken, Private)
    OSTREL_FIELD(PendingPacketLimit, Private)
    OSTREL_FIELD(m_PendingPackets, Private)
    OSTREL_FIELD(MaxDelay)
    OSTREL_FIELD(m_BufferedCountTimer, Private)
    OSTREL_FIELDS(MessagesOut, BufferedMessagesOut, BytesOut, MessagesIn, BytesIn, BufferedPerSecond,
        LastBufferedPerSecond)
    OSTREL_FIELD(m_Disposed, Private)
    OSTREL_FIELD(FragmentBuffer)
    OSTREL_FIELD(ReadingFragment)
    OSTREL_FIELD(m_FragmentOverflow, Private)
    OSTREL_FIELD(SharedSendWriter, Private)
    OSTREL_FIELD(FragmentWriter, Private)
    OSTREL_FIELD(FreePacketPool, Private)
    OSTREL_CTOR(void(NetworkConnection*, int32_t, uint8_t, bool, bool))
    OSTREL_METHODS(SendBytes, SendWriter, SendMessage, Flush, SendPending, SetOption, ReassembleFragment, Dispose)
}
