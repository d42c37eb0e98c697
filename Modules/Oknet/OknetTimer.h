// A worker's timer wheel: one slot per resolution step up to the horizon, each with five intrusive
// lists (resends, pings, connect attempts, acknowledgements, sends). All times are 32-bit
// milliseconds compared with wrap-around.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"

// A link in one intrusive list; unlinked while next is null.
struct OknetListNode
{
    OknetListNode* prev = nullptr;
    OknetListNode* next = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink()
    {
        if (next == nullptr)
            return;
        prev->next = next;
        next->prev = prev;
        prev = next = nullptr;
    }
};

// A circular list around a head node.
struct OknetList
{
    OknetListNode head;

    void Init() { head.prev = head.next = &head; }
    bool IsEmpty() const { return head.next == &head; }
    void PushBack(OknetListNode* node)
    {
        node->Unlink();
        node->prev = head.prev;
        node->next = &head;
        head.prev->next = node;
        head.prev = node;
    }
    // Unlinks and returns the first node, or null.
    OknetListNode* PopFront()
    {
        if (IsEmpty())
            return nullptr;
        OknetListNode* node = head.next;
        node->Unlink();
        return node;
    }
};

// The element a wheel list holds: its link and, for the log lines, the connection id it stands for.
struct OknetTimerEntry
{
    OknetListNode link;
    int32_t id = 0;
    // The send list's scheduled send time.
    uint32_t scheduledTime = 0;
};

enum OknetTimerListKind
{
    kOknetTimerResend = 0,
    kOknetTimerPing = 1,
    kOknetTimerConnect = 2,
    kOknetTimerAck = 3,
    kOknetTimerSend = 4,
    kOknetTimerListCount = 5,
};

struct OknetTimerSlot
{
    uint8_t marked;
    OknetList lists[kOknetTimerListCount];
};

class OknetTimer
{
public:
    // Slots: maxTimeout / resolution + 1. The wheel's time starts at now.
    OknetTimer(uint32_t resolution, uint32_t maxTimeout, uint32_t now);
    ~OknetTimer();
    OknetTimer(const OknetTimer&) = delete;
    OknetTimer& operator=(const OknetTimer&) = delete;

    // The lists of one due slot (marks cleared), or null. Called until it answers null.
    OknetTimerSlot* PopDue(uint32_t now);

    // Puts the entry on the list of its kind in the slot due after delay ms from now.
    void Insert(OknetTimerListKind kind, OknetTimerEntry& entry, uint32_t delay, uint32_t now);
    // The insertions of each list: the first three refuse an entry already on a list (logged); the
    // ack and send lists ignore an entry already on them.
    bool AddResend(OknetTimerEntry& entry, uint32_t delay, uint32_t now);
    bool AddPing(OknetTimerEntry& entry, uint32_t delay, uint32_t now);
    bool AddConnection(OknetTimerEntry& entry, uint32_t delay, uint32_t now);
    void AddAck(OknetTimerEntry& entry, uint32_t delay, uint32_t now);
    void AddSend(OknetTimerEntry& entry, uint32_t delay, uint32_t now);

    uint32_t GetSlotCount() const { return m_SlotCount; }
    uint32_t GetResolution() const { return m_Resolution; }
    uint32_t GetCurrentIndex() const { return m_CurrentIndex; }
    uint32_t GetCurrentTime() const { return m_CurrentTime; }
    uint32_t GetNextExpiry() const { return m_NextExpiry; }
    bool HasMarkedSlots() const { return m_AnyMarked != 0; }
    // The index of a slot returned by PopDue.
    uint32_t IndexOf(const OknetTimerSlot* slot) const { return uint32_t(slot - m_Slots); }

private:
    void RecomputeNextExpiry();

    OknetTimerSlot* m_Slots;
    uint8_t m_AnyMarked;
    uint32_t m_SlotCount;
    uint32_t m_Resolution;
    uint32_t m_CurrentIndex;
    uint32_t m_CurrentTime;
    uint32_t m_NextExpiry;
};
