// The per-display state of the immediate-mode GUI and the state shared by every display: tints,
// the enabled and changed flags, the depth of the running callback, the event the GUI works on.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "Modules/IMGUI/GUIClip.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/dynamic_array.h"

// GUI event types beyond the ones the input system queues.
enum GUIEventType : int64_t
{
    kGUIEventRepaint = 7,
    kGUIEventLayout = 8,
    kGUIEventIgnore = 11,
    kGUIEventUsed = 12,
};

constexpr int kGUIDisplayCount = 8;

struct GUIWindowState;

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

// A behaviour's control-ID list, reset at the start of each of its GUI passes: one entry per
// distinct GetControlID call, and what a Tab press needs to move keyboard focus.
class ObjectGUIState
{
public:
    struct Entry
    {
        int32_t hint;
        int32_t controlID;
        bool focusable;
        Rectf rect;
    };

    ObjectGUIState() : entries(kMemEditorGui) {}

    // Where a Tab press's walk over the controls is.
    enum TabState : int32_t
    {
        kTabSeekingKeyboardControl = 1,
        kTabFoundKeyboardControl = 2,
        kTabFoundNextFocusable = 3,
    };

    int32_t tabState = kTabSeekingKeyboardControl;
    int32_t firstFocusable = -1;
    int32_t lastFocusable = -1;
    int32_t previousFocusable = -1;
    int32_t nextFocusable = -1;
    bool hasKeyboardControl = false;
    dynamic_array<Entry> entries;
    int32_t cursor = 0;
};

// Control ID and window ID (-1 outside a window) of each named control.
using GUINamedControls = std::map<core::string, std::pair<int32_t, int32_t>>;

// The keyboard control after a Tab press, from the ID lists in order; 0 when none is focusable.
int32_t NextKeyboardControl(const dynamic_array<ObjectGUIState*>& lists, bool forward);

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

    // Control IDs are stable from pass to pass while the same calls come in the same order.
    int32_t GetControlID(int32_t hint, int32_t focusType, const Rectf& rect, bool withRect);
    // The type controls see: Ignore while disabled (but Repaint, Layout and Used) or when the
    // mouse is outside the visible area (for mouse presses and drags).
    int64_t GetFilteredEventType(const InputEvent& event) const;
    int32_t GetKeyboardControl() const { return m_KeyboardControl; }
    void SetKeyboardControl(int32_t id) { m_KeyboardControl = id == -1 ? 0 : id; }
    // Runs the managed capture hooks, then stores.
    void SetHotControl(int32_t id);
    void SetMouseTooltip(const core::string& text);
    void SetKeyboardTooltip(const core::string& text);
    GUIClipState& GetClipState() { return m_CanvasGUIState.m_GUIClipState; }

    struct CanvasGUIState
    {
        GUIClipState m_GUIClipState;
    };

    int32_t m_KeyboardControl = 0;
    GUINamedControls m_NamedControls;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf m_BackgroundColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf m_ContentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    int32_t m_Enabled = 1;
    int32_t m_Changed = 0;
    int32_t m_Depth = 0;
    int32_t m_KeyboardFocusAllowed = 1;
    // Owned; null when unset. Tooltips are kept as UTF-8.
    core::string* m_NextControlName = nullptr;
    core::string* m_MouseTooltip = nullptr;
    core::string* m_KeyboardTooltip = nullptr;
    ObjectGUIState* m_IDList = nullptr;
    // The display's windows while an event is dispatched; kept by the manager between events.
    GUIWindowState* m_Windows = nullptr;
    CanvasGUIState m_CanvasGUIState;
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
