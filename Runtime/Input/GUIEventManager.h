// The first-in, first-out queue of input events waiting for the immediate-mode GUI, and the
// default-cursor record the player settings fill in.
#pragma once

#include <cstdint>
#include <deque>

#include "Runtime/Input/InputEvent.h"
#include "Runtime/Math/Vector2.h"

class Object;

class GUIEventManager
{
public:
    GUIEventManager() = default;
    GUIEventManager(const GUIEventManager&) = delete;
    GUIEventManager& operator=(const GUIEventManager&) = delete;
    ~GUIEventManager();

    // Appends a copy unless the type is filtered out (above 21, or 9, 10, 11, 15, 16, 20, 21).
    void QueueEvent(const InputEvent& event);
    // False when empty; else moves the oldest event into `out`.
    bool PopEvent(InputEvent& out);
    void Clear();
    int GetEventCount() const { return int(m_Events.size()); }
    // Oldest first; the index must be below the count.
    const InputEvent& GetEventAt(int index) const { return m_Events[size_t(index)]; }
    // Later events move up by one.
    void RemoveEventAt(int index);
    // The most recently queued event of that display, or null.
    const InputEvent* FindLastEventForDisplay(int32_t displayIndex) const;

    // True while any event manager holds an event: the word the player loop tests before the
    // steps that hand out or clear the queued events.
    static const bool* GetAnyEventsQueuedWord();

private:
    // Keeps the count of non-empty managers behind the word after the queue changed.
    void NoteQueueChanged();

    std::deque<InputEvent> m_Events;
    bool m_CountedAsQueued = false;
};

GUIEventManager& GetGUIEventManager();

struct CursorRecord
{
    int32_t kind = 0;
    int32_t textureInstanceID = 0;
    Vector2f hotspot{0, 0};
};

struct CursorState
{
    CursorRecord m_DefaultCursor;
    CursorRecord m_CurrentCursor;
    bool m_Changed = false;
};

CursorState& GetCursorState();
// With a texture: default and current cursor become {0, its instance ID, hotspot}; null changes nothing.
void SetDefaultCursor(const Object* texture, const Vector2f& hotspot);
