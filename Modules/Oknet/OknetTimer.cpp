/*
 * Keeps timed entries in a ring of slots, one per resolution step, and gives a slot back once its
 * time has come. The add calls go through Insert, which turns a delay into steps from the current
 * slot and marks the slot it picks. PopDue moves the wheel towards now and returns one marked slot
 * a call, earliest first. While a slot is marked, m_CurrentIndex and m_CurrentTime must move
 * together, or later entries land at the wrong time.
 */
#include "Modules/Oknet/OknetTimer.h"

#include <algorithm>

#include "Modules/Oknet/OknetUtility.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    constexpr uint32_t kOknetTimerNoExpiry = 0x3FFFFFFF;
}

OknetTimer::OknetTimer(uint32_t resolution, uint32_t maxTimeout, uint32_t now)
    : m_AnyMarked(0)
    , m_SlotCount(maxTimeout / (resolution ? resolution : 1) + 1)
    , m_Resolution(resolution ? resolution : 1)
    , m_CurrentIndex(0)
{
    m_CurrentTime = now - now % m_Resolution;
    m_NextExpiry = m_CurrentTime + kOknetTimerNoExpiry;
    m_Slots = static_cast<OknetTimerSlot*>(LUDEX_MALLOC_ALIGNED(kMemOknet, sizeof(OknetTimerSlot) * m_SlotCount, 16));
    // The slots are raw memory: until Init points a list head at itself, IsEmpty and PushBack
    // would follow stray pointers.
    for (uint32_t i = 0; i < m_SlotCount; ++i)
    {
        m_Slots[i].marked = 0;
        for (OknetList& list : m_Slots[i].lists)
            list.Init();
    }
}

OknetTimer::~OknetTimer()
{
    // Entries belong to their connections, which take them off before the wheel goes.
    LUDEX_FREE(kMemOknet, m_Slots);
}

OknetTimerSlot* OknetTimer::PopDue(uint32_t now)
{
    now -= now % m_Resolution;
    if (!m_AnyMarked)
    {
        m_CurrentTime = now;
        return nullptr;
    }
    if (Oknet::IsLater(m_CurrentTime, now))
        return nullptr;
    if (Oknet::IsLater(m_NextExpiry, now))
    {
        m_CurrentIndex = (m_CurrentIndex + (now - m_CurrentTime) / m_Resolution) % m_SlotCount;
        m_CurrentTime = now;
        return nullptr;
    }
    // Stops at the expiring slot, not at now: with slots due at 1020 and 1040, steps of 10 and now
    // at 1047, two calls return them in turn and a third returns null.
    m_CurrentIndex = (m_CurrentIndex + (m_NextExpiry - m_CurrentTime) / m_Resolution) % m_SlotCount;
    m_CurrentTime = m_NextExpiry;
    OknetTimerSlot* slot = &m_Slots[m_CurrentIndex];
    const bool due = slot->marked != 0;
    slot->marked = 0;
    RecomputeNextExpiry();
    return due ? slot : nullptr;
}

void OknetTimer::RecomputeNextExpiry()
{
    // Starts at 1 because Insert does not use the current slot.
    for (uint32_t d = 1; d < m_SlotCount; ++d)
    {
        if (m_Slots[(m_CurrentIndex + d) % m_SlotCount].marked)
        {
            m_NextExpiry = m_CurrentTime + d * m_Resolution;
            return;
        }
    }
    m_AnyMarked = 0;
    m_NextExpiry = m_CurrentTime + kOknetTimerNoExpiry;
}

void OknetTimer::Insert(OknetTimerListKind kind, OknetTimerEntry& entry, uint32_t delay, uint32_t now)
{
    const uint32_t T = m_Resolution;
    if (!m_AnyMarked)
        m_CurrentTime = now - now % T;
    const uint32_t base = m_CurrentTime;
    const uint32_t target = delay + now;
    const uint32_t due = T * (target / T) - base;
    // At least one step, so nothing lands in the slot just popped; at most the last slot, so a
    // long delay is cut to the horizon instead of lapping the wheel. With steps of 10, base 1000,
    // now 1003 and delay 25, target 1028 gives two steps, due at 1020.
    const uint32_t steps = std::min(std::max<uint32_t>(1, due / T), m_SlotCount - 1);
    OknetTimerSlot& slot = m_Slots[(m_CurrentIndex + steps) % m_SlotCount];
    slot.lists[kind].PushBack(&entry.link);
    slot.marked = 1;
    // The earliest due time is the slot's own, at least one step away.
    const uint32_t expiry = base + steps * T;
    if (!m_AnyMarked || Oknet::IsLater(m_NextExpiry, expiry))
        m_NextExpiry = expiry;
    m_AnyMarked = 1;
}

bool OknetTimer::AddResend(OknetTimerEntry& entry, uint32_t delay, uint32_t now)
{
    if (entry.link.IsLinked())
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_HOST, "Event has already in the list");
        return false;
    }
    Insert(kOknetTimerResend, entry, delay, now);
    return true;
}

bool OknetTimer::AddPing(OknetTimerEntry& entry, uint32_t delay, uint32_t now)
{
    if (entry.link.IsLinked())
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_HOST, "AddPing: Connection {%d} has already in the list", int(entry.id));
        return false;
    }
    Insert(kOknetTimerPing, entry, delay, now);
    return true;
}

bool OknetTimer::AddConnection(OknetTimerEntry& entry, uint32_t delay, uint32_t now)
{
    if (entry.link.IsLinked())
    {
        OKNET_LOG_ERROR(OKNET_SOURCE_HOST, "AddConnection: Connection {%d} has already in the list", int(entry.id));
        return false;
    }
    Insert(kOknetTimerConnect, entry, delay, now);
    return true;
}

void OknetTimer::AddAck(OknetTimerEntry& entry, uint32_t delay, uint32_t now)
{
    if (!entry.link.IsLinked())
        Insert(kOknetTimerAck, entry, delay, now);
}

void OknetTimer::AddSend(OknetTimerEntry& entry, uint32_t delay, uint32_t now)
{
    if (entry.link.IsLinked())
        return;
    // Kept unrounded, unlike the slot's time; an entry already waiting keeps its first one.
    entry.scheduledTime = now + delay;
    Insert(kOknetTimerSend, entry, delay, now);
}
