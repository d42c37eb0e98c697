// The per-display state of the immediate-mode GUI and the state shared by every display: tints,
// the enabled and changed flags, the depth of the running callback, the event the GUI works on.
#pragma once

#include <cstdint>

#include "Runtime/Input/InputEvent.h"
#include "Runtime/Math/Color.h"

// GUI event types beyond the ones the input system queues.
enum GUIEventType : int64_t
{
    kGUIEventRepaint = 7,
    kGUIEventLayout = 8,
    kGUIEventIgnore = 11,
    kGUIEventUsed = 12,
};

constexpr int kGUIDisplayCount = 8;

struct SharedGUIState
{
    int32_t m_NextControlID = 1;
    int32_t m_HotControl = 0;
    uint8_t m_AllowHover = 1;
    // Set while the managed domain is being reloaded: no GUI callback runs.
    uint8_t m_Suspended = 0;
};

// Made on first request; freed by FreeSharedGUIState.
SharedGUIState& GetSharedGUIState();
void FreeSharedGUIState();

// A behaviour's control-ID list, reset at the start of each of its GUI passes.
class ObjectGUIState
{
public:
    int32_t tabState = 1;
    int32_t firstFocusable = -1;
    int32_t lastFocusable = -1;
    int32_t previousFocusable = -1;
    int32_t nextFocusable = -1;
    bool hasKeyboardControl = false;
    int32_t cursor = 0;
};

class GUIState
{
public:
    explicit GUIState(int32_t displayIndex);
    ~GUIState();
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

    // Makes the state of the display (0-7) and keeps it in the table of states.
    static GUIState* CreateForDisplay(int32_t displayIndex);
    static void DestroyForDisplay(int32_t displayIndex);
    // Null outside 0-7 or before CreateForDisplay.
    static GUIState* GetForDisplay(int32_t displayIndex);

    // Points the state at an event it does not own (freeing the one it owned).
    void SetNativeEvent(InputEvent* event);
    void BeginOnGUI(ObjectGUIState& idList);
    void EndOnGUI();

    int32_t m_KeyboardControl = 0;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf m_BackgroundColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf m_ContentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    int32_t m_Enabled = 1;
    int32_t m_Changed = 0;
    int32_t m_Depth = 0;
    int32_t m_KeyboardFocusAllowed = 1;
    ObjectGUIState* m_IDList = nullptr;
    int32_t m_MouseUsed = 0;
    SharedGUIState* m_Shared;
    InputEvent* m_CurrentEvent;
    bool m_OwnsEvent = true;
    int32_t m_OnGUIDepth = 0;
    float m_PixelsPerPoint = 1.0f;
    int32_t m_DisplayIndex;
};

// The state of the display being dispatched (display 0 outside a dispatch).
GUIState& GetGUIState();
