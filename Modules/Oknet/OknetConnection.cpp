/*
 * Keeps the state by which a connection paces, numbers and acknowledges its traffic. A
 * mutex-guarded generator supplies random numbers and session ids, the limiter counts byte tokens,
 * and two windows track the 16-bit numbers sent and received. OknetFragmentFlight asks the sent
 * window, through Settle, whether its oldest fragment numbers are finished. Distances between
 * numbers are taken in unsigned arithmetic of their own width, so they hold across wraparound.
 */
#include "Modules/Oknet/OknetConnection.h"

#include <cstring>

#include "Modules/Oknet/OknetHost.h"
#include "Modules/Oknet/OknetNetLibraryManager.h"
#include "Modules/Oknet/OknetUtility.h"
#include "Runtime/Math/Random/rand.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
    struct OknetRandomState
    {
        bool seeded = false;
        uint32_t x = 0, y = 0, z = 0, w = 0;
    };

    Mutex& OknetRandomMutex()
    {
        static Mutex mutex;
        return mutex;
    }

    OknetRandomState s_OknetRandom;

    // The caller must hold the mutex. Four zero words would make the generator return 0 forever,
    // so one is then forced to a nonzero value.
    void OknetRandomSeedLocked()
    {
        uint32_t words[4] = {};
        GenerateRandomSeed128(words);
        if ((words[0] | words[1] | words[2] | words[3]) == 0)
            words[3] = 0x9E3779B9u;
        s_OknetRandom.x = words[0];
        s_OknetRandom.y = words[1];
        s_OknetRandom.z = words[2];
        s_OknetRandom.w = words[3];
        s_OknetRandom.seeded = true;
    }
}

void Oknet::InitializeRandom()
{
    Mutex::AutoLock lock(OknetRandomMutex());
    OknetRandomSeedLocked();
}

// Resetting the state also clears seeded, so a later draw seeds afresh.
void Oknet::CleanupRandom()
{
    Mutex::AutoLock lock(OknetRandomMutex());
    s_OknetRandom = OknetRandomState();
}

uint32_t Oknet::DrawRandom()
{
    Mutex::AutoLock lock(OknetRandomMutex());
    if (!s_OknetRandom.seeded)
        OknetRandomSeedLocked();
    OknetRandomState& r = s_OknetRandom;
    const uint32_t t = r.x ^ (r.x << 11);
    r.x = r.y;
    r.y = r.z;
    r.z = r.w;
    r.w = r.w ^ (r.w >> 19) ^ t ^ (t >> 8);
    return r.w;
}

// Setting the lowest bit keeps the id from being 0.
uint16_t Oknet::DrawSessionId()
{
    return uint16_t(DrawRandom() | 1u);
}

// With 150000 and a factor of 2 the bucket holds 300000. A filling reset starts with all of it;
// otherwise the remaining tokens are kept up to one rate, so 200000 become 150000. A factor below
// 1 counts as 1.
void OknetBandwidthLimiter::Reset(uint32_t initialBandwidth, float peakFactor, bool fill, uint32_t now)
{
    const float factor = peakFactor > 1.0f ? peakFactor : 1.0f;
    uint32_t rate = initialBandwidth;
    if (float(initialBandwidth) / factor >= 268435456.0f)
    {
        if (fill)
            OKNET_LOG_WARNING(OKNET_SOURCE_HOST,
                "initial bandwidth is to high {%d} and will be set to 0xFFFFFFF bytes per sec", int(initialBandwidth));
        rate = 0xFFFFFFFu;
    }
    maximum = allowed = rate;
    bucketSize = uint32_t(factor * float(rate));
    tokens = fill ? bucketSize : (tokens < rate ? tokens : rate);
    lastRefill = now;
}

void OknetBandwidthLimiter::Give(uint32_t bytes)
{
    // Summed in 64 bits so that it cannot wrap before the cap applies.
    const uint64_t filled = uint64_t(tokens) + bytes;
    tokens = uint32_t(filled > bucketSize ? bucketSize : filled);
}

void OknetBandwidthLimiter::TakeFloor(uint32_t bytes)
{
    tokens = tokens > bytes ? tokens - bytes : 0;
}

// Store raises counter from 0, so numbers start at 1 and the first window covers 1 to slotCount.
// The record pointers are dropped, not freed.
void OknetSentMessageWindow::Reset(uint16_t slotCount)
{
    size = slotCount;
    bound = slotCount;
    counter = 0;
    start = 0;
    next = 0;
    memset(bitmap, 0, sizeof(bitmap));
    memset(slots, 0, sizeof(slots));
}

// IsAcknowledged matches the record only if its sequence equals the counter value reached here.
bool OknetSentMessageWindow::Store(OknetSentRecord* record)
{
    if (size == 0 || IsFull())
        return false;
    slots[next] = record;
    next = uint16_t((next + 1) % size);
    ++counter;
    return true;
}

// Returns size when the number is not held. With size 32 and both counter and next at 5, number 3
// is 2 back and lies in slot (5 + 32 - 1 - 2) % 32 = 2.
uint32_t OknetSentMessageWindow::SlotOf(uint16_t sequence) const
{
    // Number counter was stored last, in the slot before next.
    const uint32_t back = uint16_t(counter - sequence);
    if (size == 0 || back >= size)
        return size;
    return (uint32_t(next) + size - 1 - back) % size;
}

bool OknetSentMessageWindow::IsAcknowledged(uint16_t sequence) const
{
    if (size == 0)
        return true;
    // The window holds the numbers bound - size + 1 to bound; those below it were all acknowledged.
    const uint16_t first = uint16_t(bound - size + 1);
    if (int16_t(uint16_t(sequence - first)) < 0)
        return true;
    const uint32_t slot = SlotOf(sequence);
    return slot >= size || slots[slot] == nullptr || slots[slot]->sequence != sequence;
}

void OknetFragmentFlight::Reset()
{
    oldest = 0;
    count = 0;
}

// Keeps a gapless run of count numbers from oldest, each with the first and last block that
// carried it. A repeat inside the run moves only lastBlock. A number past the end pulls in the
// skipped ones: with 10 and 11 held, 14 also adds 12 and 13.
void OknetFragmentFlight::Carry(uint8_t number, uint16_t block)
{
    if (count == 0)
    {
        oldest = number;
        count = 1;
        firstBlock[number] = lastBlock[number] = block;
        return;
    }
    const uint8_t behind = uint8_t(oldest - number);
    if (behind != 0 && behind < 128)
    {
        // A number older than the oldest one kept: the ones between take this block too.
        for (uint8_t n = number; n != oldest; ++n)
            firstBlock[n] = lastBlock[n] = block;
        oldest = number;
        count = uint16_t(count + behind);
        return;
    }
    const uint8_t offset = uint8_t(number - oldest);
    if (offset < count)
    {
        lastBlock[number] = block;
        return;
    }
    for (uint32_t k = count; k <= offset; ++k)
    {
        const uint8_t n = uint8_t(oldest + k);
        firstBlock[n] = lastBlock[n] = block;
    }
    count = uint16_t(offset + 1);
}

// Numbers leave in order, so one unacknowledged block holds back all later ones. The end is tested
// by equality because block may wrap past 65535.
void OknetFragmentFlight::Settle(const OknetSentMessageWindow& sent)
{
    while (count > 0)
    {
        const uint8_t n = oldest;
        for (uint16_t block = firstBlock[n];; ++block)
        {
            if (!sent.IsAcknowledged(block))
                return;
            if (block == lastBlock[n])
                break;
        }
        ++oldest;
        --count;
    }
}

// The larger distance from the oldest number in flight or staged must stay below window; a
// negative oldestStaged means none. With oldest 250, number 4 is 10 away: a window of 32 admits
// it, one of 10 does not.
bool OknetFragmentFlight::Admits(uint8_t number, uint32_t window, int32_t oldestStaged) const
{
    uint32_t reach = count > 0 ? uint8_t(number - oldest) : 0;
    if (oldestStaged >= 0)
    {
        const uint32_t staged = uint8_t(number - uint8_t(oldestStaged));
        reach = staged > reach ? staged : reach;
    }
    return reach < window;
}

void OknetReceivedSequenceWindow::Reset(uint8_t byteCount)
{
    bytes = byteCount;
    start = 0;
    base = uint16_t(8u * byteCount);
    memset(bitmap, 0, sizeof(bitmap));
}

// True for a number seen for the first time, false for a duplicate or one out of reach. With 4
// bytes and base 32, number 35 is 3 ahead, so k is 1: the oldest byte must be full, is cleared and
// becomes the newest, and base moves to 40.
bool OknetReceivedSequenceWindow::Mark(uint16_t q)
{
    if (bytes == 0)
        return true;
    const uint32_t n = bytes;
    const uint16_t behind = uint16_t(base - q);
    if (behind < 32768)
    {
        if (behind >= 8 * n)
            return false;
        const uint32_t index = (n + start - behind / 8u - 1u) % n;
        const uint8_t bit = uint8_t(1u << (uint16_t(-q) % 8u));
        if (bitmap[index] & bit)
            return false;
        bitmap[index] |= bit;
        return true;
    }
    const uint32_t ahead = uint16_t(q - base);
    if (ahead > 8 * n)
        return false;
    const uint32_t k = (ahead + 7) / 8;
    // Checked before anything is cleared, so a number still missing is not pushed out and a
    // refusal changes nothing.
    for (uint32_t i = 0; i < k; ++i)
        if (bitmap[(start + i) % n] != 0xFF)
            return false;
    for (uint32_t i = 0; i < k; ++i)
        bitmap[(start + i) % n] = 0;
    start = uint8_t((start + k) % n);
    base = uint16_t(base + 8 * k);
    const uint32_t newest = (start + n - 1) % n;
    bitmap[newest] |= uint8_t(1u << (uint16_t(base - q) % 8u));
    return true;
}

// Unrolls the ring from its oldest byte, so the output does not depend on start. out needs room
// for bytes entries.
void OknetReceivedSequenceWindow::Write(uint8_t* out) const
{
    for (uint32_t k = 0; k < bytes; ++k)
        out[k] = bitmap[(start + k) % bytes];
}

// An rtt of 100, an ack delay of 33 and a timer of 1 give 114 + 49.5 + 2 = 165.5, returned as 165.
// Comparing before the cast keeps an oversized estimate from being converted.
uint32_t OknetConnection::ResendTimeout(uint32_t minTimerTimeout) const
{
    const double timeout = rtt * 1.14 + config->m_ProtocolOptional.m_AckDelay * 1.5 + 2.0 * minTimerTimeout;
    const uint32_t upper = config->m_ProtocolRequired.m_ResendTimeout;
    return timeout < double(upper) ? uint32_t(timeout) : upper;
}
