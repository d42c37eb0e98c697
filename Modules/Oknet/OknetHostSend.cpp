// The send side of a host: a connection's queued messages packed into user packets (individually
// acknowledged frames, then unreliable frames, then the reliable block), resends and the bandwidth limit.
#include <cstring>
#include <sys/socket.h>

#include "Modules/Oknet/OknetHost.h"
#include "Modules/Oknet/OknetNetLibraryManager.h"
#include "Modules/Oknet/OknetUtility.h"
#include "Runtime/Network/Sockets.h"

namespace
{
    // Gives the size of a length field: 127 takes one byte, 128 takes two. The packers reserve
    // room by this number before OknetWire::WriteLength writes the field, so the two must agree or
    // packets would come out longer or shorter than planned.
    uint32_t OknetSendLengthField(uint32_t length)
    {
        return length < 128 ? 1 : 2;
    }

    // Bytes that stand between a frame's length field and its message. The tests run in the same
    // order as in WriteFrame, with the fragmented flag before the sequenced one, because a channel
    // can carry both.
    uint32_t OknetSendChannelHeader(const OknetChannel& channel, bool combined)
    {
        // The two bytes are the frame's own sequence number, written by PackIndividual.
        if (channel.individuallyAcknowledged)
            return 2;
        // Alone, a frame carries the fragment number, index and count. Combined, it carries the
        // number alone, since pieces of a message split into several fragments are never combined.
        if ((channel.flags & kOknetQosFragmented) != 0)
            return combined ? 1 : 3;
        if ((channel.flags & (kOknetQosSequenced | kOknetQosStateUpdate)) != 0)
            return 1;
        return 0;
    }

    // What a message counts against the bandwidth beyond its bytes.
    constexpr uint32_t kMessageOverhead = 38;

    // A packet with less room than this left takes no more messages.
    constexpr uint32_t kMinPacketRoom = 5;

    // A message's piece in a combined frame: its length field and its bytes.
    uint32_t CombinedPiece(uint32_t length)
    {
        // A 100-byte message takes 101 bytes here, a 200-byte one 202.
        return OknetSendLengthField(length) + length;
    }

    // What a piece adds to a combined frame whose content (channel header and pieces) is content bytes.
    uint32_t CombinedGrowth(uint32_t content, uint32_t piece)
    {
        // The frame's own length field may widen as well: content of 120 bytes joined by a piece
        // of 11 becomes 131, so the field goes from one byte to two and the frame grows by 12.
        return piece + OknetSendLengthField(content + piece) - OknetSendLengthField(content);
    }

    // A packet's length: its header and direct frames, the unreliable section, and the reliable block
    // around its section when there is one.
    uint32_t PackedLengthOf(uint32_t headerAndDirect, uint32_t unreliableSize, uint32_t reliableSize)
    {
        uint32_t length = headerAndDirect + unreliableSize;
        // The block is a lead byte, a length field, a two-byte sequence number and the section. A
        // section of 125 bytes makes a block of 129, but one of 126 makes 131, because the field
        // counts the sequence number too and passes 127. The packers therefore recompute the whole
        // length rather than add a frame's size to it.
        if (reliableSize != 0)
            length += 1 + OknetSendLengthField(reliableSize + 2) + 2 + reliableSize;
        return length;
    }
}

inline void OknetHost::ReleasePacked(OknetMessage* message, OknetRecordAllocator::FreeBatch& records)
{
    // Messages that have no packet and came from the sent-event records go back in one batch, the
    // others one by one. Either way the caller must have finished with the message's bytes and
    // fields.
    if (message->packet == nullptr && message->allocationKind == kOknetFromSentEvents)
        records.Add(message);
    else
        ReleaseMessage(message);
}

bool OknetHost::StartPacket(OknetConnection& connection)
{
    OknetPacking& packing = connection.packing;
    // An open packet is kept with what it holds, such as resends that Resend put there before this
    // call, so calling this again is harmless.
    if (packing.packet != nullptr)
        return true;
    packing.packet = m_Library.GetSentPacketBus().Take();
    if (packing.packet == nullptr && m_OutboxCount != 0)
    {
        // The waiting packets go first and give their buffers back.
        FlushOutbox();
        packing.packet = m_Library.GetSentPacketBus().Take();
    }
    if (packing.packet == nullptr)
    {
        OKNET_CONSOLE("Error: Cannot allocate new packet for sending\n");
        return false;
    }
    // The counts are enough to empty the packet: old entries in the frame and piece arrays are not
    // read past them.
    packing.directLength = 0;
    packing.stageLength = 0;
    packing.frameCount = 0;
    packing.pieceCount = 0;
    packing.unreliableSize = 0;
    packing.reliableSize = 0;
    packing.messages = 0;
    packing.taken = 0;
    // Zero means the channel has no frame in this packet; other values are the frame's index plus
    // one.
    memset(packing.channelFrame, 0, connection.channelCount);
    return true;
}

// Only the part not yet paid is taken: a packet kept for the next call was paid for by the call before,
// and taking its header again at every call of a throttled connection would use up what the bucket
// refills between calls and stall the queue.
bool OknetHost::PayForPacket(OknetConnection& connection, uint32_t now)
{
    // With a 20-byte header and 300 bytes of resends, the first successful call takes 320 and
    // later ones nothing. If a 100-byte resend then joins, the next call takes just those 100.
    const uint32_t length = PackedLength(connection);
    if (length <= connection.packing.taken)
        return true;
    const uint32_t wait = connection.bandwidth.Take(length - connection.packing.taken, now);
    // A wait longer than the disconnect timeout drops the connection instead of being scheduled.
    if (wait > connection.config->m_ProtocolRequired.m_DisconnectTimeout)
    {
        RequestDrop(connection);
        return false;
    }
    // The packet stays open with its content, and taken is left as it was, so the send scheduled
    // here asks for the same amount again.
    if (wait != 0)
    {
        m_Worker->timer->AddSend(connection.sendEntry, wait, now);
        return false;
    }
    connection.packing.taken = length;
    return true;
}

// Predicts exactly what WriteFrame will write for this frame. The size limit and the reliable
// block's length field both rest on it, so a change to the frame layout must be made in both
// methods.
uint32_t OknetHost::FrameSize(const OknetConnection& connection, const OknetPackedFrame& frame) const
{
    const OknetChannel& channel = connection.channels[frame.channelId];
    const bool combined = frame.pieceCount > 1;
    uint32_t content = OknetSendChannelHeader(channel, combined);
    // Channel id, length field, channel header, message: 10 bytes on a sequenced channel make 1 +
    // 1 + 1 + 10 = 13.
    if (!combined)
        return 1 + OknetSendLengthField(content + frame.size) + content + frame.size;
    // The lead byte and the channel id come before the length field, and combinedSize already
    // holds each piece's own length field. Two 10-byte messages on a sequenced channel give
    // content of 1 + 22 = 23 and a frame of 26.
    content += frame.combinedSize;
    return 2 + OknetSendLengthField(content) + content;
}

uint32_t OknetHost::PackedLength(const OknetConnection& connection) const
{
    const OknetPacking& packing = connection.packing;
    return PackedLengthOf(connection.headerSize + packing.directLength, packing.unreliableSize, packing.reliableSize);
}

// Writes the frame straight into the packet and keeps a copy in a sent record, without using the
// stage. When it returns false, nothing in the packing has changed, so the caller can send the
// packet and try again.
bool OknetHost::PackIndividual(OknetConnection& connection, OknetChannel& channel, OknetMessage* message, uint32_t now)
{
    OknetPacking& packing = connection.packing;
    const uint32_t length = message->length;
    // The length field counts the sequence number: a message of 100 bytes makes a frame of 104,
    // one of 126 makes 131.
    const uint32_t frame = 1 + OknetSendLengthField(length + 2) + 2 + length;
    // Two free numbers are asked for though one is used here: the packet's reliable block takes
    // its number from the same counter later, in FinishPacket.
    if (PackedLength(connection) + frame > connection.config->m_ProtocolRequired.m_PacketSize ||
        connection.sent.FreeNumbers() < 2)
        return false;
    void* memory = m_SentRecords->Allocate();
    if (memory == nullptr)
        return false;
    OknetSentRecord* record = new (memory) OknetSentRecord();
    const uint16_t sequence = uint16_t(connection.sent.counter + 1);
    // The record holds the frame exactly as it is sent, number included, so Resend can copy it
    // into a later packet without rebuilding it.
    uint8_t* out = record->Bytes();
    out[0] = channel.id;
    uint32_t at = 1 + uint32_t(OknetWire::WriteLength(out + 1, 2, uint16_t(length + 2)));
    Oknet::WriteU16BE(out + at, sequence);
    memcpy(out + at + 2, message->cursor, length);
    record->connection = &connection;
    record->sequence = sequence;
    record->length = uint16_t(frame);
    record->allCost = (channel.flags & kOknetQosAllCost) != 0;
    record->entry.id = connection.connectionId;
    connection.sent.Store(record);
    connection.reliableSequence = sequence;
    // Direct frames sit right after the header. The other sections are still in the stage and are
    // written behind them by FinishPacket, so this part can grow until then.
    memcpy(packing.packet->Data() + connection.headerSize + packing.directLength, out, frame);
    packing.directLength += frame;
    ++packing.messages;
    // All-cost channels resend after a fixed configured time, others after one the connection
    // works out.
    const uint32_t timeout = record->allCost
        ? connection.config->m_ProtocolRequired.m_AllCostTimeout
        : connection.ResendTimeout(m_Library.GetConfig().m_MinTimerTimeout);
    m_Worker->timer->AddResend(record->entry, timeout, now);
    return true;
}

// Stages a message for its channel's frame, or for a new one; the frames themselves are written
// later by WriteFrame. On false the packing's counts, sizes and piece links are as before, which
// lets SendPacket send the packet and offer the same message to the next one.
bool OknetHost::PackMessage(OknetConnection& connection, OknetMessage* message, uint32_t now)
{
    OknetChannel& channel = connection.channels[message->channelId];
    if (channel.individuallyAcknowledged)
        return PackIndividual(connection, channel, message, now);
    OknetPacking& packing = connection.packing;
    const bool reliable = (channel.flags & kOknetQosReliable) != 0;
    // A fragment needs a frame of its own, because its index and count have no place in a combined
    // frame.
    const bool lone = message->fragmentCount > 1;
    const uint32_t packetSize = connection.config->m_ProtocolRequired.m_PacketSize;
    // The block has no number until FinishPacket, so the room in the sent window is checked here,
    // before anything is staged for it.
    if (reliable && connection.sent.FreeNumbers() < 2)
        return false;
    // A replaced state update leaves its bytes in the stage and its piece in the array, so these
    // limits can be reached while the packet itself still has room.
    if (packing.pieceCount >= 256 || packing.stageLength + message->length > packetSize)
        return false;
    // The slot names the channel's newest frame. A message joins it when neither is a fragment of
    // a longer message and the channel is in no group.
    const uint8_t frameSlot = packing.channelFrame[channel.id];
    const bool combine = !lone && channel.group == nullptr && frameSlot != 0 &&
        packing.frames[frameSlot - 1].fragmentCount <= 1;
    // On a state-update channel the newer message takes the place of the staged one instead of
    // following it.
    const bool replace = combine && (channel.flags & kOknetQosStateUpdate) != 0;
    // From the third message on, the frame is already combined and the shorter path will do. The
    // second message goes on below, since it changes the frame's layout from single to combined.
    if (combine && !replace && packing.frames[frameSlot - 1].pieceCount > 1)
        return AppendToCombined(connection, channel, packing.frames[frameSlot - 1], *message, reliable);
    if (!combine && packing.frameCount >= 64)
        return false;
    // The piece is filled in but not counted until the message is known to fit; 0xFFFF marks the
    // end of a frame's chain.
    OknetPackedPiece& piece = packing.pieces[packing.pieceCount];
    piece.offset = uint16_t(packing.stageLength);
    piece.length = message->length;
    piece.next = 0xFFFF;
    OknetPackedFrame candidate;
    OknetPackedFrame* frame = &candidate;
    uint32_t oldSize = 0;
    if (combine)
    {
        frame = &packing.frames[frameSlot - 1];
        oldSize = FrameSize(connection, *frame);
        // Changes are made to a copy, so the staged frame stays valid if the message turns out not
        // to fit.
        candidate = *frame;
        if (replace)
        {
            // The frame now points at the new piece alone and keeps its piece count of one, so
            // WriteFrame no longer reaches the old bytes.
            candidate.firstPiece = candidate.lastPiece = uint16_t(packing.pieceCount);
            candidate.size = message->length;
            candidate.combinedSize = OknetSendLengthField(message->length) + message->length;
        }
        else
        {
            // This link is made in the live array, not in the copy, so it has to be undone below
            // when the packet is too long.
            packing.pieces[candidate.lastPiece].next = uint16_t(packing.pieceCount);
            candidate.lastPiece = uint16_t(packing.pieceCount);
            ++candidate.pieceCount;
            candidate.size += message->length;
            candidate.combinedSize += OknetSendLengthField(message->length) + message->length;
        }
    }
    else
    {
        candidate.channelId = channel.id;
        candidate.reliable = reliable;
        candidate.pieceCount = 1;
        candidate.fragmentIndex = message->fragmentIndex;
        candidate.fragmentCount = message->fragmentCount;
        // Runs through 0, as the receiver's base number does: skipping 0 would leave a number the
        // receiver waits for forever, stalling a reliable fragmented channel after 255 messages.
        if ((channel.flags & kOknetQosFragmented) != 0 && message->fragmentIndex == 0)
            ++channel.sendFragmentNumber;
        // Fragments after the first go out under the number the first one took, so a message's
        // fragments must be packed in order, with no other message of the channel between them.
        candidate.fragmentNumber = channel.sendFragmentNumber;
        candidate.firstPiece = candidate.lastPiece = uint16_t(packing.pieceCount);
        candidate.size = message->length;
        candidate.combinedSize = OknetSendLengthField(message->length) + message->length;
    }
    const uint32_t newSize = FrameSize(connection, candidate);
    uint32_t& section = reliable ? packing.reliableSize : packing.unreliableSize;
    // The difference may be negative: a 40-byte state update replaced by one of 25 bytes takes its
    // frame from 43 to 28. Unsigned arithmetic wraps and still leaves the section 15 bytes
    // smaller.
    section += newSize - oldSize;
    if (PackedLength(connection) > packetSize)
    {
        // The frame in place still has its old last piece, so that piece can be made the end of
        // the chain again.
        section -= newSize - oldSize;
        if (combine && !replace)
            packing.pieces[frame->lastPiece].next = 0xFFFF;
        // The number is given back, so that the retry in the next packet takes the same one and no
        // gap appears.
        if (!combine && (channel.flags & kOknetQosFragmented) != 0 && message->fragmentIndex == 0)
            --channel.sendFragmentNumber;
        return false;
    }
    // The bytes are copied now, which is why the caller may release the message as soon as this
    // returns true.
    memcpy(packing.stage + packing.stageLength, message->cursor, message->length);
    packing.stageLength += message->length;
    ++packing.pieceCount;
    *frame = candidate;
    if (!combine)
    {
        // The slot moves to the new frame even if the channel already had one in this packet, so
        // later messages join the newest frame and keep their order.
        packing.frames[packing.frameCount] = candidate;
        packing.channelFrame[channel.id] = uint8_t(++packing.frameCount);
    }
    ++packing.messages;
    return true;
}

// A message joining its channel's combined frame: besides the piece, only the frame's length field can grow.
bool OknetHost::AppendToCombined(OknetConnection& connection, const OknetChannel& channel, OknetPackedFrame& frame,
    const OknetMessage& message, bool reliable)
{
    // PackMessage has already checked the number of pieces, the stage's room and the sent window;
    // what is left to check is the packet's length.
    OknetPacking& packing = connection.packing;
    const uint32_t piece = CombinedPiece(message.length);
    // For content of 120 bytes and a 10-byte message, the piece is 11 and the growth 12, since the
    // frame's length field widens too.
    const uint32_t growth = CombinedGrowth(OknetSendChannelHeader(channel, true) + frame.combinedSize, piece);
    uint32_t& section = reliable ? packing.reliableSize : packing.unreliableSize;
    section += growth;
    if (PackedLength(connection) > connection.config->m_ProtocolRequired.m_PacketSize)
    {
        // Nothing has been linked yet, so restoring the section is the whole undo.
        section -= growth;
        return false;
    }
    const uint16_t index = uint16_t(packing.pieceCount);
    packing.pieces[index] = OknetPackedPiece{uint16_t(packing.stageLength), message.length, 0xFFFF};
    packing.pieces[frame.lastPiece].next = index;
    frame.lastPiece = index;
    ++frame.pieceCount;
    frame.size += message.length;
    frame.combinedSize += piece;
    memcpy(packing.stage + packing.stageLength, message.cursor, message.length);
    packing.stageLength += message.length;
    ++packing.pieceCount;
    ++packing.messages;
    return true;
}

// What PackMessage and AppendToCombined do for a message that joins its channel's combined frame, for
// each queued message of that channel in turn: the checks that cannot change while the packet is built
// (the channel's kind, the sent window's free numbers) are made once, and the packing's counts are kept in
// locals until the run ends. Called right after a Take of the same time succeeded. Gives back the first
// message it did not pack (the general steps take it, and do what they would have done with it), null
// once the queue is empty.
OknetMessage* OknetHost::AppendRun(OknetConnection& connection, const OknetChannel& channel, uint32_t& messages,
    uint32_t& bytes, OknetRecordAllocator::FreeBatch& records)
{
    OknetPacking& packing = connection.packing;
    const uint8_t frameSlot = packing.channelFrame[channel.id];
    // These channels need the general steps for each message: a number of its own, a group, a
    // check against the peer's window, or replacement of the staged state. Null sends the caller
    // back to the queue.
    if (frameSlot == 0 || channel.individuallyAcknowledged || channel.group != nullptr || channel.flight != nullptr ||
        (channel.flags & kOknetQosStateUpdate) != 0)
        return nullptr;
    OknetPackedFrame& frame = packing.frames[frameSlot - 1];
    const bool reliable = (channel.flags & kOknetQosReliable) != 0;
    // The frame must already be combined, which PackMessage brings about with the second message.
    // The run uses no sequence numbers, as all its messages share the one block, so one look at
    // the sent window is enough.
    if (frame.pieceCount < 2 || frame.fragmentCount > 1 || (reliable && connection.sent.FreeNumbers() < 2))
        return nullptr;
    const uint32_t packetSize = connection.config->m_ProtocolRequired.m_PacketSize;
    const uint32_t headerLength = OknetSendChannelHeader(channel, true);
    const uint8_t channelId = channel.id;
    OknetSendQueue& queue = *connection.slot->sendQueue;
    OknetBandwidthLimiter& bandwidth = connection.bandwidth;
    uint8_t* const stage = packing.stage;
    OknetPackedPiece* const pieces = packing.pieces;
    // The packet's header and direct frames, and this channel's section.
    const uint32_t otherLength = connection.headerSize + packing.directLength;
    uint32_t section = reliable ? packing.reliableSize : packing.unreliableSize;
    uint32_t stageLength = packing.stageLength;
    uint32_t pieceCount = packing.pieceCount;
    uint32_t combinedSize = frame.combinedSize;
    uint32_t frameSize = frame.size;
    uint32_t lastPiece = frame.lastPiece;
    uint32_t packed = 0;
    uint32_t packedBytes = 0;
    OknetMessage* left = nullptr;
    // Messages in the queue's ring are packed from there: their promised records are never filled.
    uint32_t unfilled = 0;
    OknetSendQueue::Front front;
    // Peek leaves the message in the queue, so one that cannot join is still there to be popped
    // whole.
    while (queue.Peek(front))
    {
        const uint32_t length = front.length;
        OknetMessage* const message = front.record;
        // A message with no record has neither a kind nor a fragment count to look at, so the
        // channel and the room decide for it.
        if (front.channelId != channelId ||
            (message != nullptr && (message->eventKind == kOknetEventStateToken || message->fragmentCount > 1)) ||
            pieceCount >= 256 || stageLength + length > packetSize)
        {
            // The caller puts this message in packingMessage, ahead of the rest of the queue, so
            // the order is kept.
            queue.Pop(left);
            break;
        }
        const uint32_t piece = CombinedPiece(length);
        const uint32_t grown = section + CombinedGrowth(headerLength + combinedSize, piece);
        const uint32_t packedLength = reliable
            ? PackedLengthOf(otherLength, packing.unreliableSize, grown)
            : PackedLengthOf(otherLength, grown, packing.reliableSize);
        // The length is tested first, so a message that does not fit is not charged here; the
        // general steps charge it when they take it over.
        if (packedLength > packetSize || !bandwidth.TakeAgain(length + kMessageOverhead))
        {
            queue.Pop(left);
            break;
        }
        section = grown;
        pieces[pieceCount] = OknetPackedPiece{uint16_t(stageLength), uint16_t(length), 0xFFFF};
        pieces[lastPiece].next = uint16_t(pieceCount);
        lastPiece = pieceCount;
        ++pieceCount;
        frameSize += length;
        combinedSize += piece;
        // The copy comes before Drop and ReleasePacked, because front.bytes belongs to the message
        // being given up.
        Oknet::CopyBytes(stage + stageLength, front.bytes, length);
        stageLength += length;
        ++packed;
        packedBytes += length;
        queue.Drop(front);
        if (message != nullptr)
            ReleasePacked(message, records);
        else
            ++unfilled;
    }
    // One promised record is returned for each message that was packed without one.
    m_SentEventRecords->ReturnPromised(unfilled);
    (reliable ? packing.reliableSize : packing.unreliableSize) = section;
    // The locals go back before anyone else reads the packing: SendBuilt and PackMessage work from
    // these fields.
    packing.stageLength = stageLength;
    packing.pieceCount = pieceCount;
    packing.messages += packed;
    // Charged as in the general steps: three messages of 10 bytes add 30 + 114 = 144. SendBuilt
    // returns what the packet did not need.
    packing.taken += packedBytes + kMessageOverhead * packed;
    frame.combinedSize = combinedSize;
    frame.size = frameSize;
    frame.lastPiece = uint16_t(lastPiece);
    frame.pieceCount = uint16_t(frame.pieceCount + packed);
    messages += packed;
    bytes += packedBytes;
    return left;
}

// A reliable fragmented message that takes a new message number waits while that number would leave the
// peer's window: the peer would acknowledge the block and drop the message.
bool OknetHost::FragmentNumberFree(OknetConnection& connection, const OknetChannel& channel,
    const OknetMessage& message)
{
    OknetFragmentFlight* flight = channel.flight;
    // A later fragment uses the number its first fragment already took, so there is nothing to
    // wait for.
    if (flight == nullptr || message.fragmentIndex != 0)
        return true;
    const OknetPacking& packing = connection.packing;
    // Without an open packet the table still describes the last one, so it is not read.
    const uint8_t slot = packing.packet != nullptr ? packing.channelFrame[channel.id] : 0;
    // A one-fragment message joins the channel's one-fragment frame in this packet under its number.
    if (message.fragmentCount <= 1 && slot != 0 && packing.frames[slot - 1].fragmentCount <= 1)
        return true;
    // The first number this channel has staged in the open packet, or -1. It is passed on
    // separately because the flight learns of it through Carry, when FinishPacket stores the
    // block.
    int32_t staged = -1;
    for (uint32_t f = 0; packing.packet != nullptr && f < packing.frameCount && staged < 0; ++f)
        if (packing.frames[f].channelId == channel.id)
            staged = packing.frames[f].fragmentNumber;
    flight->Settle(connection.sent);
    // The cast wraps as the counter does: after 255 comes 0.
    return flight->Admits(uint8_t(channel.sendFragmentNumber + 1), channel.window, staged);
}

// Writes one frame from the stage and returns its length. It advances the channel's sequence, so
// it must run once for each frame.
uint32_t OknetHost::WriteFrame(OknetConnection& connection, const OknetPackedFrame& frame, uint8_t* out)
{
    OknetChannel& channel = connection.channels[frame.channelId];
    OknetPacking& packing = connection.packing;
    const bool combined = frame.pieceCount > 1;
    uint8_t header[3];
    const uint32_t headerLength = OknetSendChannelHeader(channel, combined);
    if ((channel.flags & kOknetQosFragmented) != 0)
    {
        header[0] = frame.fragmentNumber;
        header[1] = frame.fragmentIndex;
        // A count of zero is written as one, so a whole message reads as fragment 0 of 1.
        header[2] = frame.fragmentCount ? frame.fragmentCount : 1;
    }
    else if (headerLength == 1)
    {
        // The number is taken at writing, not at packing, so a replaced state update or a message
        // put back uses none. The messages of a combined frame share a single number.
        header[0] = ++channel.sendSequence;
    }
    // A combined frame's pieces with their length fields, or the one piece.
    const uint32_t content = headerLength + (combined ? frame.combinedSize : packing.pieces[frame.firstPiece].length);
    uint32_t at = 0;
    if (combined)
        out[at++] = kOknetCombinedLead;
    out[at++] = frame.channelId;
    // The length field counts everything after it.
    at += uint32_t(OknetWire::WriteLength(out + at, 2, uint16_t(content)));
    memcpy(out + at, header, headerLength);
    at += headerLength;
    const uint8_t* stage = packing.stage;
    const OknetPackedPiece* pieces = packing.pieces;
    if (!combined)
    {
        const OknetPackedPiece& piece = pieces[frame.firstPiece];
        memcpy(out + at, stage + piece.offset, piece.length);
        return at + piece.length;
    }
    // Pieces of several channels can lie mixed in the stage, so the chain is followed rather than
    // the array. It keeps the order in which the messages were packed.
    for (uint32_t p = frame.firstPiece; p != 0xFFFF; p = pieces[p].next)
    {
        const OknetPackedPiece piece = pieces[p];
        at += uint32_t(OknetWire::WriteLength(out + at, 2, piece.length));
        Oknet::CopyBytes(out + at, stage + piece.offset, piece.length);
        at += piece.length;
    }
    return at;
}

// Lays out everything behind the header, which SendBuilt fills in afterwards, and returns the
// packet's full length.
uint32_t OknetHost::FinishPacket(OknetConnection& connection)
{
    OknetPacking& packing = connection.packing;
    uint8_t* data = packing.packet->Data();
    uint32_t at = connection.headerSize + packing.directLength;
    for (uint32_t f = 0; f < packing.frameCount; ++f)
        if (!packing.frames[f].reliable)
            at += WriteFrame(connection, packing.frames[f], data + at);
    if (packing.reliableSize != 0)
    {
        const uint16_t sequence = uint16_t(connection.sent.counter + 1);
        const uint32_t blockStart = at;
        data[at++] = kOknetReliableBlockLead;
        // The length is written before the frames it covers, from the size the packers added up.
        // It counts the two bytes of the sequence number as well.
        at += uint32_t(OknetWire::WriteLength(data + at, 2, uint16_t(packing.reliableSize + 2)));
        Oknet::WriteU16BE(data + at, sequence);
        at += 2;
        for (uint32_t f = 0; f < packing.frameCount; ++f)
            if (packing.frames[f].reliable)
                at += WriteFrame(connection, packing.frames[f], data + at);
        void* memory = m_SentRecords->Allocate();
        if (memory != nullptr)
        {
            OknetSentRecord* record = new (memory) OknetSentRecord();
            record->connection = &connection;
            record->sequence = sequence;
            record->length = uint16_t(at - blockStart);
            record->allCost = false;
            record->entry.id = connection.connectionId;
            // The copy takes in the lead byte and the length field, so Resend can place the whole
            // block among a later packet's direct frames under the same number.
            memcpy(record->Bytes(), data + blockStart, record->length);
            const bool stored = connection.sent.Store(record);
            connection.reliableSequence = sequence;
            // Fragment numbers are tied to the block that carries them once that block is stored,
            // so the flight can follow them through the sent window.
            for (uint32_t f = 0; stored && f < packing.frameCount; ++f)
            {
                OknetFragmentFlight* flight = connection.channels[packing.frames[f].channelId].flight;
                if (packing.frames[f].reliable && flight != nullptr)
                    flight->Carry(packing.frames[f].fragmentNumber, sequence);
            }
            m_Worker->timer->AddResend(record->entry, connection.ResendTimeout(m_Library.GetConfig().m_MinTimerTimeout),
                Oknet::GetTime());
        }
    }
    return at;
}

void OknetHost::SendBuilt(OknetConnection& connection, uint32_t now)
{
    OknetPacking& packing = connection.packing;
    OknetPacket* packet = packing.packet;
    const uint32_t length = FinishPacket(connection);
    // Each message was charged 38 bytes beyond its own, usually more than its framing needs. With
    // a 20-byte header, three 10-byte messages on a plain channel cost 164 but make a packet of
    // 56, so 108 go back.
    if (packing.taken > length)
        connection.bandwidth.Give(packing.taken - length);
    uint8_t* data = packet->Data();
    // Each user packet carries the receive window in its header and so settles one owed
    // acknowledgement. If more are owed, the ack timer is set again below.
    if (connection.ackOwed != 0)
        --connection.ackOwed;
    OknetUserHeader header;
    header.connectionId = connection.remoteId;
    header.packetId = ++connection.packetCounter;
    header.sessionId = connection.SessionId();
    const uint8_t acksType = connection.config->m_ProtocolRequired.m_AcksType;
    header.ackBase = connection.receivedWindow.base;
    connection.receivedWindow.Write(header.ackBitmap);
    OknetWire::WriteUserHeader(data + connection.headerStart, connection.headerSize - connection.headerStart, header,
        acksType);
    // A nonzero headerStart leaves room in front of the user header for the relay prefix.
    if (connection.headerStart != 0)
        OknetWire::WriteRelayPrefix(data, connection.headerStart, connection.relayDestinationId,
            connection.relaySourceId);
    connection.bandwidth.TakeFloor(48);
    if (length > kOknetMinDatagramLength)
    {
        // A full outbox is sent first, which empties it and keeps the next index within the array.
        if (m_OutboxCount == kOutboxCapacity)
            FlushOutbox();
        m_Outbox[m_OutboxCount++] = OknetOutgoing{packet, connection.address, connection.addressLength, length};
        // The outbox now holds the buffer and FlushOutbox releases it; clearing the pointer keeps
        // it from being released here too, while it waits to be sent.
        packet = nullptr;
        connection.sentPackets.fetch_add(1, std::memory_order_relaxed);
        connection.sentPacketBytes.fetch_add(length, std::memory_order_relaxed);
        connection.sentOverheadBytes.fetch_add(length + connection.overhead, std::memory_order_relaxed);
        m_User->m_SentPackets.fetch_add(1, std::memory_order_relaxed);
        m_User->m_SentPacketBytes.fetch_add(length, std::memory_order_relaxed);
        m_User->m_SentOverheadBytes.fetch_add(length + connection.overhead, std::memory_order_relaxed);
    }
    connection.lastSendTime = now;
    m_Library.GetSentPacketBus().Release(packet);
    // With no open packet, the next StartPacket takes a new buffer and clears the counts.
    packing.packet = nullptr;
    if (connection.ackOwed != 0)
        m_Worker->timer->AddAck(connection.ackEntry, connection.config->m_ProtocolOptional.m_AckDelay / 2, now);
    ReadyForSendCheck(connection);
}

void OknetHost::FlushOutbox()
{
    // Without a socket nothing is sent, but the buffers still go back and the outbox is emptied.
    UdpSocket* socket = m_Socket.load(std::memory_order_acquire);
    mmsghdr headers[kOutboxCapacity];
    iovec vectors[kOutboxCapacity];
    for (uint32_t i = 0; i < m_OutboxCount; ++i)
    {
        const OknetOutgoing& out = m_Outbox[i];
        vectors[i] = iovec{out.packet->Data(), out.length};
        // Clearing the whole header leaves no stray control data or flags for the system call to
        // read.
        headers[i] = mmsghdr{};
        headers[i].msg_hdr.msg_name = const_cast<uint8_t*>(out.address);
        headers[i].msg_hdr.msg_namelen = socklen_t(out.addressLength);
        headers[i].msg_hdr.msg_iov = &vectors[i];
        headers[i].msg_hdr.msg_iovlen = 1;
    }
    // Every packet is tried once, as one send each would be: one refused is passed over.
    for (uint32_t at = 0; socket != nullptr && at < m_OutboxCount;)
    {
        const int sent = sendmmsg(socket->GetDescriptor(), headers + at, m_OutboxCount - at, MSG_NOSIGNAL);
        // The call may send fewer than asked. With five packets, a result of 2 and then an error,
        // the next try starts at the fourth: the third is skipped, so the loop cannot get stuck on
        // it.
        at += sent > 0 ? uint32_t(sent) : 1;
    }
    // The buffers are released after the last send, since the vectors point into them.
    for (uint32_t i = 0; i < m_OutboxCount; ++i)
        m_Library.GetSentPacketBus().Release(m_Outbox[i].packet);
    m_OutboxCount = 0;
}

// Fills packets from the queue until it is empty or something makes the connection wait. A message
// taken but not packed is kept in packingMessage and goes first next time.
void OknetHost::SendPacket(OknetConnection& connection, uint32_t now, bool forced)
{
    // Whatever this call builds leaves before it returns.
    struct Flush
    {
        OknetHost& host;
        ~Flush()
        {
            // Runs on every way out of the method, early returns included.
            if (host.m_OutboxCount != 0)
                host.FlushOutbox();
        }
    } flush{*this};
    if ((connection.State() & kOknetStateAcceptsData) == 0 || connection.State() == kOknetConnectionConnecting ||
        connection.protocol != kOknetProtocolOpen)
        return;
    // When the bandwidth does not allow the packet yet, PayForPacket has already scheduled the
    // next send.
    if (!StartPacket(connection) || !PayForPacket(connection, now))
        return;
    const OknetCompiledConnectionConfig& config = *connection.config;
    const uint32_t disconnectTimeout = config.m_ProtocolRequired.m_DisconnectTimeout;
    OknetConnectionSlot& slot = *connection.slot;
    if (PackedLength(connection) + kMinPacketRoom > config.m_ProtocolRequired.m_PacketSize)
    {
        // A packet the resends have filled leaves as it is; the call ends there.
        SendBuilt(connection, now);
        // Nothing else would send what is still queued (its notice may be spent on this call).
        if (connection.packingMessage != nullptr || slot.sendQueue->HasValue())
            m_Worker->timer->AddSend(connection.sendEntry, m_Library.GetConfig().m_MinTimerTimeout, now);
        return;
    }
    // The statistics of the messages packed, added once at the end.
    struct Packed
    {
        OknetConnection& connection;
        OknetVirtualUserHost& user;
        uint32_t messages = 0;
        uint32_t bytes = 0;
        ~Packed()
        {
            if (messages == 0 && bytes == 0)
                return;
            connection.sentMessages.fetch_add(messages, std::memory_order_relaxed);
            user.m_SentMessages.fetch_add(messages, std::memory_order_relaxed);
            connection.sentBytes.fetch_add(bytes, std::memory_order_relaxed);
            user.m_SentBytes.fetch_add(bytes, std::memory_order_relaxed);
        }
    } packed{connection, *m_User};
    // The packed messages' records go back together when the call ends.
    OknetRecordAllocator::FreeBatch packedRecords(*m_SentEventRecords, true);
    bool sendFull = false;
    for (;;)
    {
        // A message left over from before comes ahead of the queue, so it is not overtaken.
        OknetMessage* message = connection.packingMessage;
        connection.packingMessage = nullptr;
        if (message == nullptr)
        {
            if (!slot.sendQueue->Pop(message))
                break;
        }
        OknetChannel& channel = connection.channels[message->channelId];
        // A token stands in the queue for the channel's newest state, which is kept in
        // latestUnsent.
        if (message->eventKind == kOknetEventStateToken)
        {
            // The exchange takes the state and empties the place in one atomic step, so no two
            // tokens can send the same one. A token that finds nothing is dropped, its state
            // having been taken already.
            OknetMessage* latest = channel.latestUnsent.exchange(nullptr, std::memory_order_acq_rel);
            ReleaseMessage(message);
            if (latest == nullptr)
                continue;
            message = latest;
        }
        if (((channel.flags & kOknetQosReliable) != 0 && connection.sent.FreeNumbers() < 2) ||
            (channel.flight != nullptr && !FragmentNumberFree(connection, channel, *message)))
        {
            connection.packingMessage = message;
            // Acknowledgements are what can make room, so the retry comes after the ack delay and
            // half a round trip. Leaving by break still sends what is packed so far.
            m_Worker->timer->AddSend(connection.sendEntry, config.m_ProtocolOptional.m_AckDelay + connection.rtt / 2,
                now);
            break;
        }
        const uint32_t wait = connection.bandwidth.Take(message->length + kMessageOverhead, now);
        if (wait > disconnectTimeout)
        {
            ReleaseMessage(message);
            RequestDrop(connection);
            return;
        }
        // The message waits for the bandwidth, while those already packed leave below.
        if (wait != 0)
        {
            connection.packingMessage = message;
            m_Worker->timer->AddSend(connection.sendEntry, wait, now);
            break;
        }
        // Counted before packing, even if the message then does not fit: its charge becomes part
        // of the surplus SendBuilt returns, and the message is charged anew for the next packet.
        connection.packing.taken += message->length + kMessageOverhead;
        if (!PackMessage(connection, message, now))
        {
            // Resends are counted in messages as well, so zero means that the packet holds nothing
            // but its header.
            if (connection.packing.messages == 0)
            {
                // Nothing else is in the packet: the message can never fit.
                ReleaseMessage(message);
                continue;
            }
            // Set before the packet is sent, so the message is not lost if no new packet can be
            // started or paid for. Otherwise the next pass offers it to the empty packet.
            connection.packingMessage = message;
            SendBuilt(connection, now);
            if (!StartPacket(connection) || !PayForPacket(connection, now))
                return;
            sendFull = true;
            continue;
        }
        // A fragmented message counts once, with its last fragment: index 2 of 3. The bytes are
        // counted for each fragment.
        if (message->fragmentCount <= 1 || message->fragmentIndex + 1 == message->fragmentCount)
            ++packed.messages;
        packed.bytes += message->length;
        // PackMessage has copied the bytes, and nothing below reads the message again.
        ReleasePacked(message, packedRecords);
        // The messages queued behind it on the same channel join its combined frame without the general
        // steps; the first one that cannot is handled by them next.
        connection.packingMessage = AppendRun(connection, channel, packed.messages, packed.bytes, packedRecords);
    }
    (void)sendFull;
    // A forced call sends a packet with no messages, whose header still carries the
    // acknowledgements. Otherwise an empty packet stays open for the next call, with its header
    // already paid for.
    if (connection.packing.messages != 0 || forced)
        SendBuilt(connection, now);
}

// Puts a stored frame or block into the open packet and sets its timer again; the sending is left
// to SendPacket.
void OknetHost::Resend(OknetSentRecord& record, uint32_t now)
{
    OknetConnection& connection = *record.connection;
    const uint32_t state = connection.State();
    // A connection in one of these states gets no resends, and the record's timer is not set
    // again.
    if (state == kOknetConnectionFree || state == kOknetConnectionDisconnecting || state == kOknetConnectionDropping ||
        state == kOknetConnectionDropAcknowledged || state == kOknetConnectionDisconnected)
        return;
    const OknetCompiledConnectionConfig& config = *connection.config;
    const uint32_t minTimer = m_Library.GetConfig().m_MinTimerTimeout;
    if (connection.packing.packet != nullptr &&
        PackedLength(connection) + record.length > config.m_ProtocolRequired.m_PacketSize)
    {
        if (connection.sendEntry.link.IsLinked())
        {
            // The signed difference holds across a wrap of the clock and shows a send that is
            // overdue: due at 1000 with now at 1010 gives -10, so the resend is set for at once.
            const int32_t left = int32_t(connection.sendEntry.scheduledTime - now);
            m_Worker->timer->AddResend(record.entry, left > 0 ? uint32_t(left) : 0, now);
        }
        else
        {
            m_Worker->timer->AddResend(record.entry, config.m_ProtocolOptional.m_MinUpdateTimeout, now);
            m_Worker->timer->AddSend(connection.sendEntry, config.m_ProtocolOptional.m_MinUpdateTimeout + minTimer,
                now);
        }
        return;
    }
    if (connection.packing.packet == nullptr)
    {
        if (!StartPacket(connection))
        {
            // Nothing else would send the message again: it is tried once packets are back.
            OKNET_CONSOLE("Error: no free messages for send packet\n");
            m_Worker->timer->AddResend(record.entry, config.m_ProtocolOptional.m_MinUpdateTimeout, now);
            return;
        }
    }
    OknetPacking& packing = connection.packing;
    // The bytes go out unchanged, old sequence number included, ahead of the sections FinishPacket
    // writes. PayForPacket charges for them at the next send, as the packet is then longer than
    // what was paid.
    memcpy(packing.packet->Data() + connection.headerSize + packing.directLength, record.Bytes(), record.length);
    packing.directLength += record.length;
    // Without this count SendPacket would take the packet for an empty one and not send it.
    ++packing.messages;
    const uint32_t timeout = record.allCost
        ? config.m_ProtocolRequired.m_AllCostTimeout
        : connection.ResendTimeout(minTimer);
    m_Worker->timer->AddResend(record.entry, timeout, now);
    // A send already scheduled will carry this record too. Otherwise one is set a short time
    // ahead, so that other resends due by then can share the packet.
    if (!connection.sendEntry.link.IsLinked())
        m_Worker->timer->AddSend(connection.sendEntry, minTimer, now);
}
