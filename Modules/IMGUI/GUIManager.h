// Turns queued input events into GUI events and repaints each display: every event goes to the GUI
// callback of each GUI behaviour that targets the event's display, the layout pass first.
#pragma once

#include <cstdint>

#include "Modules/IMGUI/GUIState.h"
#include "Runtime/GameObjects/BehaviourManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Utilities/dynamic_array.h"

class GUIManager
{
public:
    GUIManager();
    ~GUIManager();
    GUIManager(const GUIManager&) = delete;
    GUIManager& operator=(const GUIManager&) = delete;

    // The player's hooks: repaint of one display, and the frame's queued input events.
    static void RepaintDisplay(int displayIndex);
    static void SendQueuedEvents();

    // Delivers the event; its type on return is kGUIEventUsed when a callback used it.
    void DispatchEvent(InputEvent& event, bool inputPhase);
    // Appends the node (unlinking it from any list first).
    void AddGUIBehaviour(BehaviourListNode& node);

    // The display's window list, made on first request (0-7).
    GUIWindowState& GetOrCreateWindows(int displayIndex);

    bool GetMouseUsed() const { return m_MouseUsed; }
    float GetLastInputTime(int displayIndex) const { return m_LastInputTime[displayIndex]; }

private:
    struct KeyboardState
    {
        int32_t keyboardControl = 0;
        int32_t keyboardFocusAllowed = 1;
        GUINamedControls namedControls;
        // Owned; null until a window list is asked for.
        GUIWindowState* windows = nullptr;
    };

    // The layout pass, then delivery in depth order; the sorted entries are left in sorted.
    struct LayoutEntry
    {
        int32_t instanceID;
        int32_t depth;
    };
    void DispatchToSorted(GUIState& state, InputEvent& current, bool inputPhase, int64_t incomingType,
        const dynamic_array<LayoutEntry>& sorted);
    void MoveKeyboardFocus(GUIState& state, int32_t direction, const dynamic_array<LayoutEntry>& sorted);

    BehaviourListLink m_GUIBehaviours;
    bool m_MouseUsed = false;
    float m_LastInputTime[kGUIDisplayCount] = {};
    InputEvent m_StoredEvents[kGUIDisplayCount];
    KeyboardState m_KeyboardStates[kGUIDisplayCount];
};

// Null outside the module's life.
GUIManager* GetGUIManagerPtr();
void InitializeGUIManager();
void CleanupGUIManager();

// The display of the innermost dispatch, 0 when none runs.
int32_t GetCurrentGUIDisplay();
