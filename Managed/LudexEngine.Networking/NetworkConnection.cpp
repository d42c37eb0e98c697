// Connections: set-up from a topology, sends through the channel buffers, the receive path that
// splits packets into frames, dispatch to handlers, fragments, player slots and statistics.
#include "Managed/LudexEngine.Networking/NetworkConnection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"

namespace LudexEngine::Networking
{
    namespace
    {
        // Two hexadecimal digits per byte, from offset 4 (past the frame header).
        std::string RenderBody(const uint8_t* bytes, int64_t available, int32_t limit)
        {
            std::string text;
            // A negative available count is taken as 0 and gives empty text. With 10 bytes
            // available and a limit of 4, the first four bytes are shown as eight digits.
            const int64_t shown = std::min<int64_t>(std::max<int64_t>(available, 0), limit);
            for (int64_t i = 0; i < shown; ++i)
            {
                // Two digits and the terminating zero need three of the four chars, since a byte
                // never prints wider than two digits.
                char digits[4];
                std::snprintf(digits, sizeof(digits), "%02X", bytes[i]);
                text += digits;
            }
            return text;
        }

        // InitializeImpl passes this result and that of IsSequencedQos to each ChannelBuffer as
        // separate flags. They are independent: 5 passes both tests, 3 only this one, 2 only the
        // other, and 1 neither.
        bool IsReliableQos(int32_t qos)
        {
            return qos == 3 || qos == 4 || qos == 5 || qos == 7;
        }

        bool IsSequencedQos(int32_t qos)
        {
            return qos == 2 || qos == 5;
        }

        // The header is two 16-bit fields, the size and then the message type. The size counts the
        // body alone, so a frame with a 6-byte body takes 10 bytes in the packet.
        const int32_t kFrameHeaderSize = 4;
    }

    // Copies the counts into a record of its own. MergeInto relies on this: later additions to the
    // total must not change the connection's record they started from.
    void MessageTypeStats::_ctor(MessageTypeStats* other)
    {
        if (other == nullptr)
            ostrel_aot_throw_null_reference();
        m_MessageType = other->m_MessageType;
        m_Count = other->m_Count;
        m_Bytes = other->m_Bytes;
    }

    // Adds up records by message type. If the total holds count 2 and bytes 40 for a type and the
    // next record has 3 and 60, the total becomes 5 and 100. With either list null the total stays
    // as it is.
    void MessageTypeStats::MergeInto(MessageTypeStatsList* total, MessageTypeStatsList* stats)
    {
        if (total == nullptr || stats == nullptr)
            return;
        auto entries = stats->GetEnumerator();
        while (entries.MoveNext())
        {
            MessageTypeStats* record = entries.get_Current().get_Value();
            if (record == nullptr)
                continue;
            MessageTypeStats* sum = nullptr;
            // The key is the type inside the record, not the key it was stored under. An entry
            // that exists but holds null is treated like a missing one and replaced by a copy.
            if (!total->TryGetValue(record->m_MessageType, sum) || sum == nullptr)
                total->set_Item(record->m_MessageType, ostrel::New<MessageTypeStats>(record));
            else
                sum->m_Count += record->m_Count, sum->m_Bytes += record->m_Bytes;
        }
    }

    System::String* MessageTypeStats::ToStringImpl()
    {
        const std::string text = NetTextOf(NetworkMessageType::Label(m_MessageType)) +
            ": count=" + std::to_string(m_Count) + " bytes=" + std::to_string(m_Bytes);
        return ostrel::NewString(text.c_str());
    }

    void NetworkConnection::_ctor()
    {
        m_PlayerControllers = ostrel::New<PlayerControllerList>();
        // Two records are kept so that a handler running on a received frame can call
        // InvokeHandler without overwriting the record it was given. A fragment does exactly this:
        // its handler leads to HandleFragment, which invokes the joined message through
        // m_InvokeRecord.
        m_ReceiveRecord = ostrel::New<NetworkMessage>();
        m_VisibleObjects = ostrel::New<IdentityList>();
        m_Writer = ostrel::New<NetworkWriter>();
        m_InvokeRecord = ostrel::New<NetworkMessage>();
        m_LastError = 0;
        // While this stays -1 the connection has no transport host, and Disconnect stops before it
        // reaches the transport.
        HostId = -1;
        ConnectionId = -1;
        IsReady = false;
        LastMessageTime = 0;
        LogNetworkMessages = false;
        m_MessageStats = ostrel::New<MessageTypeStatsList>();
        m_Disposed = false;
    }

    // Turns an id out of range into null, without logging, where CheckChannel logs. HandleFragment
    // and SetChannelOption take null as nothing to do.
    ChannelBuffer* NetworkConnection::ChannelAt(int32_t channelId)
    {
        if (channelId < 0 || channelId >= ChannelCount())
            return nullptr;
        return (*m_Channels)[channelId];
    }

    // Binds the connection to a host and builds one buffer per configured channel. Until this has
    // run there are no channels, and CheckChannel refuses each send.
    void NetworkConnection::InitializeImpl(System::String* address, int32_t hostId, int32_t connectionId,
        HostTopology* topology)
    {
        m_Writer = ostrel::New<NetworkWriter>();
        Address = address;
        HostId = hostId;
        ConnectionId = connectionId;
        ostrel::Ref<ConnectionConfig> config = ostrel::Ref<HostTopology>(topology)->get_DefaultConfig();
        const int32_t channelCount = config->get_ChannelCount();
        const int32_t packetSize = config->get_PacketSize();
        // Tested before any channel is built, so a throw leaves m_Channels as it was, though the
        // address and both ids above are already stored.
        if (config->get_UsePlatformSpecificProtocols() && NetworkEnvironment::Platform() != 25)
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException",
                "Platform specific protocols are not supported on this platform");
        m_Channels = ChannelBufferArray::New(channelCount);
        for (int32_t i = 0; i < channelCount; ++i)
        {
            const int32_t qos = config->GetChannel(i);
            // The conditional binds looser than the two comparisons, so either value picks the
            // larger size. With a fragment size of 500 such a channel gets 64000 bytes; the other
            // channels get one packet.
            const int32_t size = qos == 1 || qos == 4 ? int32_t(config->get_FragmentSize()) * 128 : packetSize;
            (*m_Channels)[i] = ostrel::New<ChannelBuffer>(this, size, uint8_t(i), IsReliableQos(qos),
                IsSequencedQos(qos));
        }
    }

    // Reached with disposing true for an explicit dispose and false at reclaim. The channels are
    // disposed on the first pass only, and each is told which of the two cases it is.
    void NetworkConnection::DisposeImpl(bool disposing)
    {
        if (!m_Disposed && m_Channels.Get() != nullptr)
        {
            for (int64_t i = 0; i < m_Channels->Length(); ++i)
                (*m_Channels)[i]->Dispose(disposing);
        }
        m_Channels = nullptr;
        // Only an explicit dispose frees the owned objects: at reclaim no live identity names this connection as
        // its owner (it would keep the connection reachable), so clearing then could only take another
        // connection's authority, and from the finaliser thread.
        if (disposing && m_OwnedObjects.Get() != nullptr)
        {
            for (int32_t i = 0; i < m_OwnedObjects->get_Count(); ++i)
            {
                // The list holds ids, not objects, so each is looked up on the server. An id that
                // no longer leads to an object, or to one without a NetworkIdentity, is passed
                // over.
                GameObject* owned = NetworkServer::FindServerObject(m_OwnedObjects->get_Item(i));
                if (!LudexEngine::Object::op_Implicit(owned))
                    continue;
                NetworkIdentity* identity = owned->GetComponent<NetworkIdentity>();
                if (LudexEngine::Object::op_Implicit(identity))
                    identity->ClearAuthorityOwner();
            }
        }
        // Dropped on both paths; only the release of authority above depends on disposing.
        m_OwnedObjects = nullptr;
        m_Disposed = true;
    }

    System::String* NetworkConnection::ToStringImpl()
    {
        // The longest text, with three eleven-character numbers and "False", is 87 characters, so
        // it fits without being cut.
        char text[128];
        std::snprintf(text, sizeof(text), "hostId: %d connectionId: %d isReady: %s channel count: %d", HostId,
            ConnectionId, IsReady ? "True" : "False", ChannelCount());
        return ostrel::NewString(text);
    }

    bool NetworkConnection::HasHandler(int16_t messageType)
    {
        return m_HandlerTable.Get() != nullptr && m_HandlerTable->Contains(messageType);
    }

    // The constructor makes no handler table and this method does not test for one, unlike
    // HasHandler, so a table must be set before handlers are registered.
    void NetworkConnection::RegisterHandler(int16_t messageType, NetworkMessageHandler* handler)
    {
        m_HandlerTable->Register(messageType, handler);
    }

    void NetworkConnection::UnregisterHandler(int16_t messageType)
    {
        m_HandlerTable->Unregister(messageType);
    }

    // Clears the local state and tells ClientScene first, then closes the transport connection,
    // and last takes this connection off the objects it observed. HostId and ConnectionId are not
    // reset here.
    void NetworkConnection::Disconnect()
    {
        Address = ostrel::NewString("");
        IsReady = false;
        ClientScene::OnConnectionLost(this);
        // Without a host the return also skips RemoveObservers, so the visible set is kept.
        if (HostId == -1)
            return;
        // The transport needs a place for its error code. Whatever it reports, the observers are
        // still removed.
        uint8_t error = 0;
        NetworkManager::get_TransportLayer()->Disconnect(HostId, ConnectionId, error);
        RemoveObservers();
    }

    void NetworkConnection::AddToVisibleSet(NetworkIdentity* identity)
    {
        if (identity == nullptr)
            ostrel_aot_throw_null_reference();
        // A set: an object already shown is not listed twice, so one removal takes it out.
        if (IndexOfItem<NetworkIdentity*>(m_VisibleObjects, identity) < 0)
            m_VisibleObjects->Add(identity);
        // Runs on every call, also when the object was already in the list; only the listing is
        // guarded against duplicates.
        NetworkServer::RevealTo(identity, this);
    }

    // When the object is being destroyed, only the list entry goes: ConcealFrom is not called, and
    // a null identity is accepted.
    void NetworkConnection::RemoveFromVisibleSet(NetworkIdentity* identity, bool destroyed)
    {
        RemoveItem<NetworkIdentity*>(m_VisibleObjects, identity);
        if (destroyed)
            return;
        if (identity == nullptr)
            ostrel_aot_throw_null_reference();
        NetworkServer::ConcealFrom(identity, this);
    }

    void NetworkConnection::RemoveObservers()
    {
        ostrel::Ref<IdentityList> visible = m_VisibleObjects;
        for (int32_t i = 0; i < visible->get_Count(); ++i)
        {
            NetworkIdentity* identity = visible->get_Item(i);
            if (LudexEngine::Object::op_Implicit(identity))
                identity->DropObserver(this);
        }
        // Emptied in one step after the loop, because removing entries inside it would shift the
        // indices and skip every second object. Identities that failed the test above leave the
        // list here too.
        m_VisibleObjects->Clear();
    }

    // Fills the one m_InvokeRecord and runs the handler on it. The next call refills the same
    // object, so a handler must not keep the record, and must read what it needs before it causes
    // another call. Nothing is caught here: an exception goes on to the caller.
    bool NetworkConnection::InvokeHandler(int16_t messageType, NetworkReader* reader, int32_t channelId)
    {
        if (!HasHandler(messageType))
            return false;
        m_InvokeRecord->MessageType = messageType;
        m_InvokeRecord->Connection = this;
        m_InvokeRecord->Reader = reader;
        m_InvokeRecord->ChannelId = channelId;
        NetworkMessageHandler* handler = m_HandlerTable->Find(messageType);
        // HasHandler only says that the type has an entry. An entry without a handler is logged,
        // while a type with no entry returned false above in silence.
        if (handler == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkConnection InvokeHandler no handler for %d", messageType);
            return false;
        }
        handler->Invoke(m_InvokeRecord.Get());
        return true;
    }

    // Hands the caller's own record to the handler and leaves m_InvokeRecord untouched, so its
    // reader, connection and channel must be filled in beforehand. A missing handler gives false
    // without a log line.
    bool NetworkConnection::InvokeHandler(NetworkMessage* message)
    {
        const int16_t messageType = ostrel::Ref<NetworkMessage>(message)->MessageType;
        NetworkMessageHandler* handler = m_HandlerTable.Get() != nullptr ? m_HandlerTable->Find(messageType) : nullptr;
        if (handler == nullptr)
            return false;
        handler->Invoke(message);
        return true;
    }

    void NetworkConnection::HandleFragment(NetworkReader* reader, int32_t channelId)
    {
        ChannelBuffer* channel = ChannelAt(channelId);
        if (channel == nullptr)
            return;
        if (reader == nullptr)
            ostrel_aot_throw_null_reference();
        // False while parts are still missing. The message is dispatched from the call that
        // completes it.
        if (!channel->ReassembleFragment(reader))
            return;
        NetBuffer* joined = channel->FragmentBuffer;
        // The write position marks the end of the joined bytes; the array behind it may be longer.
        const int32_t length = int32_t(joined->get_Position());
        if (length < kFrameHeaderSize)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Fragmented message of %d bytes on channel %d has no frame header; it is dropped", length,
                    channelId);
            return;
        }
        // The reader sees the joined bytes only, never what an earlier, longer message left behind.
        ByteArray* frame = ByteArray::New(length);
        std::memcpy(frame->Data(), joined->m_Buffer->Data(), size_t(length));
        // Handed out once: a lone end marker later must not deliver this message again.
        joined->Rewind();
        NetworkReader* frameReader = ostrel::New<NetworkReader>(frame);
        // The size field is read only to step over it, as the array length already bounds the
        // message. With 1000 joined bytes the handler's reader starts at offset 4 and has 996
        // bytes left.
        frameReader->ReadInt16();
        const int16_t messageType = frameReader->ReadInt16();
        InvokeHandler(messageType, frameReader, channelId);
    }

    // Works on the connection named in the record, which need not be the object this is called on.
    // The record is held for the length of the call.
    void NetworkConnection::OnFragment(NetworkMessage* message)
    {
        ostrel::Ref<NetworkMessage> record = message;
        record->Connection->HandleFragment(record->Reader, record->ChannelId);
    }

    void NetworkConnection::FlushChannels()
    {
        for (int32_t i = 0; i < ChannelCount(); ++i)
            (*m_Channels)[i]->Flush();
    }

    // Reaches only the channels that exist now. Buffers built by a later Initialize do not take
    // over this value.
    void NetworkConnection::SetMaxDelay(float seconds)
    {
        for (int32_t i = 0; i < ChannelCount(); ++i)
            (*m_Channels)[i]->MaxDelay = seconds;
    }

    // False means either an unknown channel or an option the channel refused; the two are not told
    // apart.
    bool NetworkConnection::SetChannelOption(int32_t channelId, int32_t option, int32_t value)
    {
        ChannelBuffer* channel = ChannelAt(channelId);
        return channel != nullptr && channel->SetOption(option, value);
    }

    // Guards the direct indexing in SendBytesImpl and SendWriterImpl, so that a bad channel makes
    // the send return false. With three channels, ids 0 to 2 pass and 3 is an error.
    bool NetworkConnection::CheckChannel(int32_t channelId)
    {
        if (m_Channels.Get() == nullptr)
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("Channels not initialized sending on id '%d", channelId);
            return false;
        }
        if (channelId < 0 || channelId >= ChannelCount())
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Invalid channel when sending buffered data, '%d'. Current channel count is %d", channelId,
                    ChannelCount());
            return false;
        }
        return true;
    }

    bool NetworkConnection::SendImpl(int16_t messageType, MessageBase* message)
    {
        return SendByChannel(messageType, message, 0);
    }

    // Channel 1 is fixed here, but its quality of service comes from the topology. With a single
    // configured channel, CheckChannel refuses the send.
    bool NetworkConnection::SendUnreliableImpl(int16_t messageType, MessageBase* message)
    {
        return SendByChannel(messageType, message, 1);
    }

    // Send and SendUnreliable both end here. All messages of the connection share m_Writer, so a
    // message's Serialize must not send on the same connection: it would write into the frame that
    // is still open.
    bool NetworkConnection::SendByChannelImpl(int16_t messageType, MessageBase* message, int32_t channelId)
    {
        m_Writer->BeginMessage(messageType);
        ostrel::Ref<MessageBase>(message)->Serialize(m_Writer.Get());
        m_Writer->EndMessage();
        // Goes through the virtual SendWriter rather than straight to the channel, so an override
        // there also sees messages sent by type.
        return SendWriter(m_Writer.Get(), channelId);
    }

    bool NetworkConnection::SendBytesImpl(ByteArray* bytes, int32_t count, int32_t channelId)
    {
        // Logged before the channel is checked, so a refused send leaves a line as well.
        if (LogNetworkMessages)
            LogSend(bytes, count);
        if (!CheckChannel(channelId))
            return false;
        return (*m_Channels)[channelId]->SendBytes(bytes, count);
    }

    bool NetworkConnection::SendWriterImpl(NetworkWriter* writer, int32_t channelId)
    {
        if (writer == nullptr)
            ostrel_aot_throw_null_reference();
        if (LogNetworkMessages)
        {
            // The array copy is needed only for the log, so it is not made when logging is off.
            ByteArray* copy = writer->ToArray();
            LogSend(copy, int32_t(copy->Length()));
        }
        if (!CheckChannel(channelId))
            return false;
        return (*m_Channels)[channelId]->SendWriter(writer);
    }

    void NetworkConnection::LogSend(ByteArray* bytes, int32_t count)
    {
        // Bounded by the count as well as the array: bytes past the count are not sent, and a reused
        // buffer holds an earlier frame there, which the line would show as this frame's body.
        const int64_t length = bytes == nullptr ? 0 : std::min<int64_t>(bytes->Length(), std::max(count, 0));
        // Too short to hold the size and type fields, which are therefore not read; the line gives
        // the plain length instead.
        if (length < kFrameHeaderSize)
        {
            NetLogLine("ConnectionSend con:%d bytes:%d", ConnectionId, int32_t(length));
            return;
        }
        const uint8_t* data = bytes->Data();
        // Low byte first: the bytes 10 01 in hexadecimal give 272. This is the body size from the
        // header, so the logged number is 4 less than the length of a single whole frame.
        const uint16_t size = uint16_t(data[0] | (data[1] << 8));
        // Read as unsigned, so a negative type such as -1 is logged as 65535, while the receive
        // log prints it signed.
        const uint16_t type = uint16_t(data[2] | (data[3] << 8));
        NetLogLine("ConnectionSend con:%d bytes:%d msgId:%d %s", ConnectionId, size, type,
            RenderBody(data + kFrameHeaderSize, length - kFrameHeaderSize, kMaxLoggedBytes).c_str());
    }

    void NetworkConnection::GetStatsOutImpl(int32_t& messages, int32_t& bufferedMessages, int32_t& bytes,
        int32_t& lastBufferedPerSecond)
    {
        // The outputs are summed over the channels, so they must start from 0, whatever the
        // caller's variables held.
        messages = bufferedMessages = bytes = lastBufferedPerSecond = 0;
        for (int32_t i = 0; i < ChannelCount(); ++i)
        {
            ChannelBuffer* channel = (*m_Channels)[i];
            messages += channel->MessagesOut;
            bufferedMessages += channel->BufferedMessagesOut;
            bytes += channel->BytesOut;
            lastBufferedPerSecond += channel->LastBufferedPerSecond;
        }
    }

    void NetworkConnection::GetStatsInImpl(int32_t& messages, int32_t& bytes)
    {
        messages = bytes = 0;
        for (int32_t i = 0; i < ChannelCount(); ++i)
        {
            messages += (*m_Channels)[i]->MessagesIn;
            bytes += (*m_Channels)[i]->BytesIn;
        }
    }

    // The virtual entry for received packets. An override can look at a packet or change it before
    // HandleBytes splits it.
    void NetworkConnection::TransportReceiveImpl(ByteArray* bytes, int32_t count, int32_t channelId)
    {
        HandleBytes(bytes, count, channelId);
    }

    // The old spelling forwards to the new one, so calls by the old name still reach an override
    // of TransportReceive. The reverse does not hold.
    void NetworkConnection::TransportRecieveImpl(ByteArray* bytes, int32_t count, int32_t channelId)
    {
        TransportReceive(bytes, count, channelId);
    }

    // Returns the transport's result and error code to the caller as they are; m_LastError is not
    // changed.
    bool NetworkConnection::TransportSendImpl(ByteArray* bytes, int32_t count, int32_t channelId, uint8_t& error)
    {
        return NetworkManager::get_TransportLayer()->Send(HostId, ConnectionId, channelId, bytes, count, error);
    }

    void NetworkConnection::HandleBytes(ByteArray* bytes, int32_t count, int32_t channelId)
    {
        if (bytes == nullptr || count <= 0)
            return;
        // Never past the array, whatever count the caller passed.
        count = int32_t(std::min<int64_t>(count, bytes->Length()));
        HandleReader(ostrel::New<NetworkReader>(bytes), count, channelId);
    }

    // The count is the end of the packet measured from the reader's start, not the bytes left. Two
    // frames with bodies of 6 and 2 make a count of 16: they start at 0 and 10, and the loop ends
    // at 16. An empty body still moves the reader by 4, so each pass advances.
    void NetworkConnection::HandleReader(NetworkReader* reader, int32_t count, int32_t channelId)
    {
        while (reader->get_Position() < uint32_t(count))
        {
            const uint32_t start = reader->get_Position();
            // The array is the reused receive buffer: past the received bytes lie an earlier packet's. A header
            // or body that runs past them raises the reader's out-of-range error, which ends the caller's
            // update; the rest of the packet is dropped.
            if (uint32_t(count) - start < uint32_t(kFrameHeaderSize))
                reader->m_Buffer->RaiseOutOfRange("ReadByte out of range:");
            const uint16_t size = reader->ReadUInt16();
            const int16_t messageType = reader->ReadInt16();
            // Summed in 64 bits so that it cannot wrap. A frame at 10 with size 20 in a packet of
            // 30 would end at 34 and is refused.
            if (uint64_t(start) + kFrameHeaderSize + size > uint64_t(count))
            {
                char what[64];
                std::snprintf(what, sizeof(what), "ReadBytes out of range: (%u)", unsigned(size));
                reader->m_Buffer->RaiseOutOfRange(what);
            }
            // The body gets an array of its own and the reader is already past it. A handler that
            // reads too little or too much therefore cannot shift where the next frame begins.
            ByteArray* body = reader->ReadBytes(size);
            if (LogNetworkMessages)
                NetLogLine("ConnectionRecv con:%d bytes:%d msgId:%d %s", ConnectionId, size, messageType,
                    RenderBody(body->Data(), size, kMaxLoggedReceivedBytes).c_str());
            // A type without a handler ends the whole packet: the frames behind it are not
            // dispatched either.
            if (!DispatchFrame(messageType, body, channelId))
            {
                if (LogFilter::get_ErrorOn())
                    NetLogError("Unknown message ID %d connId:%d", messageType, ConnectionId);
                return;
            }
        }
    }

    // False only when no handler is found. A handler that threw a logged exception still counts as
    // having taken the frame, so HandleReader goes on.
    bool NetworkConnection::DispatchFrame(int16_t messageType, ByteArray* body, int32_t channelId)
    {
        NetworkMessageHandler* handler = m_HandlerTable.Get() != nullptr ? m_HandlerTable->Find(messageType) : nullptr;
        if (handler == nullptr)
            return false;
        m_ReceiveRecord->MessageType = messageType;
        m_ReceiveRecord->Connection = this;
        // A fresh reader that starts at the body, as HandleReader has taken off the header. The
        // record around it is reused for the next frame and must not be kept.
        m_ReceiveRecord->Reader = ostrel::New<NetworkReader>(body);
        m_ReceiveRecord->ChannelId = channelId;
        try
        {
            handler->Invoke(m_ReceiveRecord.Get());
        }
        catch (const ostrel::ManagedException& thrown)
        {
            // A body the handler cannot read ends that handler, not the packet: the next frame follows.
            auto* exception = ostrel::As<System::Exception>(thrown.Get());
            // Only a System::Exception is logged and ended here; any other managed object thrown
            // goes on to the caller.
            if (exception == nullptr)
                throw;
            Debug::LogException(exception);
        }
        // Set after the handler returns, and also when it failed, but not for an unknown type.
        LastMessageTime = NetworkEnvironment::GameTime();
        return true;
    }

    void NetworkConnection::SetPlayerController(PlayerController* player)
    {
        const int16_t id = ostrel::Ref<PlayerController>(player)->PlayerControllerId;
        // The id is also the index, so it must not be negative. For id 2 in an empty list three
        // blank controllers are added, and slot 2 is then replaced by the player.
        while (id >= m_PlayerControllers->get_Count())
            m_PlayerControllers->Add(ostrel::New<PlayerController>());
        m_PlayerControllers->set_Item(id, player);
    }

    void NetworkConnection::RemovePlayerController(int16_t playerControllerId)
    {
        // The slot must hold this very id. One filled with a blank that carries another id is
        // reported as not found.
        if (playerControllerId >= 0 && playerControllerId < m_PlayerControllers->get_Count() &&
            m_PlayerControllers->get_Item(playerControllerId)->PlayerControllerId == playerControllerId)
        {
            // Replaced by a blank instead of taken out, which would shift the higher ids away from
            // their slots.
            m_PlayerControllers->set_Item(playerControllerId, ostrel::New<PlayerController>());
            return;
        }
        if (LogFilter::get_ErrorOn())
            NetLogError("RemovePlayer player at playerControllerId %d not found", playerControllerId);
    }

    // Searches by id among the valid controllers instead of indexing, so blank slots and ids out
    // of range simply give false, with player set to null.
    bool NetworkConnection::GetPlayerController(int16_t playerControllerId, PlayerController*& player)
    {
        player = nullptr;
        for (int32_t i = 0; i < m_PlayerControllers->get_Count(); ++i)
        {
            PlayerController* candidate = m_PlayerControllers->get_Item(i);
            if (candidate != nullptr && candidate->get_IsValid() && candidate->PlayerControllerId == playerControllerId)
            {
                player = candidate;
                return true;
            }
        }
        return false;
    }

    void NetworkConnection::AddOwnedObject(NetworkIdentity* identity)
    {
        // Made on first use, so a connection that owns nothing carries no list.
        if (m_OwnedObjects.Get() == nullptr)
            m_OwnedObjects = ostrel::New<ObjectIdList>();
        const NetworkObjectId id = ostrel::Ref<NetworkIdentity>(identity)->get_ObjectId();
        for (int32_t i = 0; i < m_OwnedObjects->get_Count(); ++i)
        {
            // Compared by id value, so an object added twice is listed once and a single removal
            // is enough.
            if (m_OwnedObjects->get_Item(i).m_Value == id.m_Value)
                return;
        }
        m_OwnedObjects->Add(id);
    }

    void NetworkConnection::RemoveOwnedObject(NetworkIdentity* identity)
    {
        // Also the case after DisposeImpl, which drops the list.
        if (m_OwnedObjects.Get() == nullptr)
            return;
        const NetworkObjectId id = ostrel::Ref<NetworkIdentity>(identity)->get_ObjectId();
        for (int32_t i = 0; i < m_OwnedObjects->get_Count(); ++i)
        {
            if (m_OwnedObjects->get_Item(i).m_Value == id.m_Value)
            {
                // Entries behind this one move down by one index; returning at once keeps the loop
                // from going on with shifted positions.
                m_OwnedObjects->RemoveAt(i);
                return;
            }
        }
    }
}

using namespace LudexEngine::Networking;

// Lists the members for the runtime. The two constructors are told apart by their signatures.
OSTREL_CLASS(MessageTypeStats, System::Object)
{
    OSTREL_FIELD(m_MessageType, Private)
    OSTREL_FIELD(m_Count, Private)
    OSTREL_FIELD(m_Bytes, Private)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(MessageTypeStats*))
    OSTREL_OVERRIDES(ToString)
}

// A member added to the class is not listed until it is named here. Both InvokeHandler overloads
// carry their signatures because the name alone would not say which is meant, and
// DisposeFromScript is listed under the name "Dispose".
OSTREL_CLASS(NetworkConnection, System::Object)
{
    OSTREL_IMPLEMENTS(System::IDisposable)
    OSTREL_FIELD(m_Channels, Private)
    OSTREL_FIELD(m_PlayerControllers, Private)
    OSTREL_FIELD(m_ReceiveRecord, Private)
    OSTREL_FIELD(m_VisibleObjects, Private)
    OSTREL_FIELD(m_Writer, Private)
    OSTREL_FIELD(m_HandlerTable, Private)
    OSTREL_FIELD(m_OwnedObjects, Private)
    OSTREL_FIELD(m_InvokeRecord, Private)
    OSTREL_FIELD(m_LastError, Private)
    OSTREL_FIELDS(HostId, ConnectionId, IsReady, Address, LastMessageTime, LogNetworkMessages)
    OSTREL_FIELD(m_MessageStats, Private)
    OSTREL_FIELD(m_Disposed, Private)
    OSTREL_CTOR(void())
    OSTREL_VIRTUALS(Initialize, Dispose, Send, SendUnreliable, SendByChannel, SendBytes, SendWriter, GetStatsOut,
        GetStatsIn, TransportReceive, TransportRecieve)
    OSTREL_ATTRIBUTE_INIT(System::ObsoleteAttribute,
        attribute->_ctor(ostrel::NewString("TransportRecieve has been deprecated. Use TransportReceive instead.")))
    OSTREL_VIRTUAL(TransportSend)
    OSTREL_OVERRIDES(ToString)
    OSTREL_FINALIZER(Finalize)
    OSTREL_METHOD_AS("Dispose", DisposeFromScript)
    OSTREL_OVERLOAD(InvokeHandler, bool(int16_t, NetworkReader*, int32_t))
    OSTREL_OVERLOAD(InvokeHandler, bool(NetworkMessage*))
    OSTREL_METHODS(get_IsConnected, get_PlayerControllers, get_VisibleObjects, get_OwnedObjects, get_MessageStats,
        get_LastError, set_LastError, SetHandlers, HasHandler, RegisterHandler, UnregisterHandler, Disconnect,
        InvokeHandlerNoData, HandleFragment, OnFragment, FlushChannels, SetMaxDelay, SetChannelOption, CheckChannel,
        SetPlayerController, RemovePlayerController, GetPlayerController, AddToVisibleSet, RemoveFromVisibleSet,
        RemoveObservers, AddOwnedObject, RemoveOwnedObject, ResetStats)
}
