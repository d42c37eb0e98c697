/*
 * Keeps the queue of input events in arrival order and maintains one process-wide flag that tells
 * whether any manager has events waiting. Each change to a queue, including its destruction, ends
 * in NoteQueueChanged, which adjusts a shared count and derives the flag from it. The cursor
 * functions are separate and fill a single shared record.
 */
#include "Runtime/Input/GUIEventManager.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    RuntimeStatic<GUIEventManager> s_GUIEventManager(kMemManager, 16, "Managers", "GUIEventManager");
    // Main thread only, as the queues are.
    int s_ManagersWithEvents = 0;
    bool s_AnyEventsQueued = false;

    // A default-constructed InputEvent has type 11 and is refused here, so an event needs a real
    // type before it is queued.
    bool IsQueued(int64_t type)
    {
        if (type < 0 || type > 21)
            return false;
        switch (type)
        {
            case 9:
            case 10:
            case 11:
            case 15:
            case 16:
            case 20:
            case 21: return false;
            default: return true;
        }
    }
}

GUIEventManager::~GUIEventManager()
{
    m_Events.clear();
    NoteQueueChanged();
}

void GUIEventManager::NoteQueueChanged()
{
    const bool queued = !m_Events.empty();
    // A manager counts at most once: three pushes add 1 on the first, and popping the third event
    // takes it away.
    if (queued == m_CountedAsQueued)
        return;
    m_CountedAsQueued = queued;
    s_ManagersWithEvents += queued ? 1 : -1;
    s_AnyEventsQueued = s_ManagersWithEvents > 0;
}

const bool* GUIEventManager::GetAnyEventsQueuedWord()
{
    return &s_AnyEventsQueued;
}

void GUIEventManager::QueueEvent(const InputEvent& event)
{
    if (IsQueued(event.type))
    {
        m_Events.push_back(event);
        NoteQueueChanged();
    }
}

bool GUIEventManager::PopEvent(InputEvent& out)
{
    if (m_Events.empty())
        return false;
    out = m_Events.front();
    m_Events.pop_front();
    NoteQueueChanged();
    return true;
}

void GUIEventManager::Clear()
{
    m_Events.clear();
    NoteQueueChanged();
}

void GUIEventManager::RemoveEventAt(int index)
{
    if (index >= 0 && size_t(index) < m_Events.size())
    {
        m_Events.erase(m_Events.begin() + index);
        NoteQueueChanged();
    }
}

const InputEvent* GUIEventManager::FindLastEventForDisplay(int32_t displayIndex) const
{
    // The returned pointer aims into the deque, so it must not be kept once events are removed.
    for (auto it = m_Events.rbegin(); it != m_Events.rend(); ++it)
        if (it->displayIndex == displayIndex)
            return &*it;
    return nullptr;
}

GUIEventManager& GetGUIEventManager()
{
    return *s_GUIEventManager.Get();
}

CursorState& GetCursorState()
{
    static CursorState* s_State = new CursorState();
    return *s_State;
}

void SetDefaultCursor(const Object* texture, const Vector2f& hotspot)
{
    CursorState& state = GetCursorState();
    if (!texture)
        return;
    state.m_DefaultCursor = CursorRecord{0, texture->GetInstanceID(), hotspot};
    state.m_CurrentCursor = state.m_DefaultCursor;
    state.m_Changed = true;
}
