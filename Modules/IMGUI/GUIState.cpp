/*
 * Keeps one GUI state per display in a fixed table, plus one shared object that hands out control
 * IDs and holds the hot control. A callback runs between BeginOnGUI and EndOnGUI: the first
 * attaches an ID list and resets it, GetControlID then walks that list as controls ask for IDs,
 * and the second detaches it. On a key press the same walk notes which controls lie around the
 * focused one, and NextKeyboardControl later reads those notes to move focus. GetGUIState gives
 * the state of the display being dispatched.
 */
#include "Modules/IMGUI/GUIState.h"

#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "artifacts/iOS/codegenerator/IMGUIScriptingProxies.h"

namespace
{
    SharedGUIState* s_Shared = nullptr;
    GUIState* s_States[kGUIDisplayCount] = {};

    // The old string is freed before the copy is made, so text must not point at the string the
    // slot already holds. A null text just clears the slot.
    void ReplaceGUIStateText(core::string*& slot, const core::string* text)
    {
        LUDEX_DELETE(slot, kMemEditorGui);
        slot = text != nullptr ? LUDEX_NEW(core::string, kMemEditorGui)(*text) : nullptr;
    }

    // Focus types as scripts pass them (0 the old default): keyboard focus goes to odd values and to
    // values past passive.
    constexpr int32_t kFocusDefault = 0;
    constexpr int32_t kFocusKeyboard = 1;
    constexpr int32_t kFocusPassive = 2;
}

SharedGUIState& GetSharedGUIState()
{
    if (s_Shared == nullptr)
        s_Shared = LUDEX_NEW(SharedGUIState, kMemEditorGui)();
    return *s_Shared;
}

// A GUIState keeps the pointer it took at construction and is not told of this call. A later
// GetSharedGUIState builds a new object, whose control IDs start at 1 again.
void FreeSharedGUIState()
{
    LUDEX_DELETE(s_Shared, kMemEditorGui);
    s_Shared = nullptr;
}

GUIState::GUIState(int32_t displayIndex)
    : m_Shared(&GetSharedGUIState())
    , m_CurrentEvent(LUDEX_NEW(InputEvent, kMemEditorGui)(displayIndex))
    , m_DisplayIndex(displayIndex)
{
    // With Ignore as its type, the state's own event triggers nothing until SetNativeEvent
    // supplies a real one.
    m_CurrentEvent->type = kGUIEventIgnore;
}

GUIState::~GUIState()
{
    if (m_OwnsEvent)
        LUDEX_DELETE(m_CurrentEvent, kMemEditorGui);
    ReplaceGUIStateText(m_MouseTooltip, nullptr);
    ReplaceGUIStateText(m_KeyboardTooltip, nullptr);
    ReplaceGUIStateText(m_NextControlName, nullptr);
}

GUIState* GUIState::CreateForDisplay(int32_t displayIndex)
{
    if (displayIndex < 0 || displayIndex >= kGUIDisplayCount)
        return nullptr;
    // A state already made for this display is destroyed first, so pointers to it must not be kept
    // across this call.
    DestroyForDisplay(displayIndex);
    s_States[displayIndex] = LUDEX_NEW(GUIState, kMemEditorGui)(displayIndex);
    return s_States[displayIndex];
}

void GUIState::DestroyForDisplay(int32_t displayIndex)
{
    if (displayIndex < 0 || displayIndex >= kGUIDisplayCount || s_States[displayIndex] == nullptr)
        return;
    LUDEX_DELETE(s_States[displayIndex], kMemEditorGui);
    s_States[displayIndex] = nullptr;
}

GUIState* GUIState::GetForDisplay(int32_t displayIndex)
{
    return displayIndex >= 0 && displayIndex < kGUIDisplayCount ? s_States[displayIndex] : nullptr;
}

void GUIState::SetNativeEvent(InputEvent* event)
{
    // The check for the same event matters: without it the owned event would be freed and then
    // stored again as the current one. The caller keeps ownership of the event and must keep it
    // alive while the state points at it.
    if (event == nullptr || event == m_CurrentEvent)
        return;
    if (m_OwnsEvent)
        LUDEX_DELETE(m_CurrentEvent, kMemEditorGui);
    m_OwnsEvent = false;
    m_CurrentEvent = event;
}

// The entries survive and only the cursor goes back to 0, which is what lets GetControlID find
// last pass's IDs again.
void GUIState::BeginOnGUI(ObjectGUIState& idList)
{
    m_IDList = &idList;
    m_Color = m_BackgroundColor = m_ContentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Enabled = 1;
    m_Changed = 0;
    m_Depth = 1;
    idList.tabState = ObjectGUIState::kTabSeekingKeyboardControl;
    idList.firstFocusable = idList.lastFocusable = idList.previousFocusable = idList.nextFocusable = -1;
    idList.hasKeyboardControl = false;
    idList.cursor = 0;
    ++m_OnGUIDepth;
}

void GUIState::EndOnGUI()
{
    ReplaceGUIStateText(m_MouseTooltip, nullptr);
    ReplaceGUIStateText(m_KeyboardTooltip, nullptr);
    ReplaceGUIStateText(m_NextControlName, nullptr);
    // A nested callback therefore wipes the outer one's list too, and its caller has to put that
    // list back, as RunWindow does.
    m_IDList = nullptr;
    --m_OnGUIDepth;
}

void GUIState::SetMouseTooltip(const core::string& text)
{
    ReplaceGUIStateText(m_MouseTooltip, &text);
}

void GUIState::SetKeyboardTooltip(const core::string& text)
{
    ReplaceGUIStateText(m_KeyboardTooltip, &text);
}

void GUIState::SetHotControl(int32_t id)
{
    using Scripting::LudexEngine::GUIUtilityProxy;
    if (GUIUtilityProxy::Get().klass != nullptr)
    {
        // What the capture handlers raise is dropped: neither logged nor passed on.
        ScriptingExceptionPtr ignored = nullptr;
        if (id != 0)
            GUIUtilityProxy::TakeCapture(&ignored);
        else
            GUIUtilityProxy::RemoveCapture(&ignored);
    }
    // Stored after the hooks, so a capture handler that reads the hot control still sees the
    // previous ID.
    m_Shared->m_HotControl = id;
}

int32_t GUIState::GetControlID(int32_t hint, int32_t focusType, const Rectf& rect, bool withRect)
{
    // With no list attached there is nothing to match against, so each call takes a fresh ID.
    if (m_IDList == nullptr)
        return m_Shared->m_NextControlID++;
    const int64_t type = m_CurrentEvent->type;
    if (type == InputEvent::kUsed)
        return -1;
    ObjectGUIState& list = *m_IDList;
    const bool focusable = uint32_t(focusType) > uint32_t(kFocusPassive) || (focusType & kFocusKeyboard) != 0;

    int32_t id = 0;
    // The search starts at the cursor, so equal hints get different IDs. With hints 5, 7, 5
    // stored, a call for 7 finds index 1 and sets the cursor to 2; a following call for 5 then
    // finds index 2, not index 0.
    size_t found = list.entries.size();
    for (size_t i = size_t(list.cursor); i < list.entries.size(); ++i)
        if (list.entries[i].hint == hint)
        {
            found = i;
            list.cursor = int32_t(i + 1);
            id = list.entries[i].controlID;
            break;
        }
    // Shared IDs start at 1, so 0 can stand for "no match".
    if (id == 0)
    {
        id = m_Shared->m_NextControlID++;
        list.entries.push_back(ObjectGUIState::Entry{hint, id, focusable, Rectf(-1.0f, -1.0f, -1.0f, -1.0f)});
        found = list.entries.size() - 1;
        // A new hint moves the cursor to the end, so the controls after it in this pass get new
        // entries as well.
        list.cursor = int32_t(list.entries.size());
    }

    // Records the neighbours of the focused control. With focusable IDs 4, 5, 6 and focus on 5,
    // first and previous become 4, next becomes 6 and last becomes 6. If 6 has focus, next stays
    // -1 and the search moves on to another list.
    if (type == InputEvent::kKeyDown && m_Enabled == 1)
    {
        if (focusable)
        {
            if (list.tabState == ObjectGUIState::kTabFoundKeyboardControl)
            {
                list.nextFocusable = id;
                list.tabState = ObjectGUIState::kTabFoundNextFocusable;
            }
            else if (list.tabState == ObjectGUIState::kTabSeekingKeyboardControl)
            {
                if (list.firstFocusable == -1)
                    list.firstFocusable = id;
                if (id == m_KeyboardControl)
                {
                    list.tabState = ObjectGUIState::kTabFoundKeyboardControl;
                    list.hasKeyboardControl = true;
                }
                else
                    list.previousFocusable = id;
            }
            list.lastFocusable = id;
        }
        else if (id == m_KeyboardControl)
        {
            list.tabState = ObjectGUIState::kTabFoundKeyboardControl;
            list.hasKeyboardControl = true;
        }
    }
    // Until this runs, an entry holds the -1 rectangle it was created with.
    if (withRect && type != InputEvent::kLayout && focusType != kFocusDefault && focusType != kFocusPassive)
        list.entries[found].rect = rect;
    if (m_NextControlName != nullptr)
    {
        // The map is keyed by name, so a control's earlier name has to be found by ID; otherwise a
        // renamed control would answer to both names.
        for (auto it = m_NamedControls.begin(); it != m_NamedControls.end(); ++it)
            if (it->second.first == id)
            {
                m_NamedControls.erase(it);
                break;
            }
        const GUIWindow* window = m_Windows != nullptr ? m_Windows->currentWindow : nullptr;
        m_NamedControls[*m_NextControlName] = std::make_pair(id, window != nullptr ? window->id : -1);
        ReplaceGUIStateText(m_NextControlName, nullptr);
    }
    return id;
}

int64_t GUIState::GetFilteredEventType(const InputEvent& event) const
{
    const int64_t type = event.type;
    if (m_Enabled == 0)
    {
        if (type == InputEvent::kRepaint || type == InputEvent::kLayout)
            return type;
        return type == InputEvent::kUsed ? int64_t(InputEvent::kUsed) : int64_t(InputEvent::kIgnore);
    }
    if (m_CanvasGUIState.m_GUIClipState.mouseInside == 0 &&
        (type == InputEvent::kMouseDown || type == InputEvent::kMouseUp || type == 9 || type == 10 || type == 16))
        return InputEvent::kIgnore;
    return type;
}

int32_t NextKeyboardControl(const dynamic_array<ObjectGUIState*>& lists, bool forward)
{
    const int count = int(lists.size());
    int current = -1;
    for (int i = 0; i < count; ++i)
        if (lists[i]->hasKeyboardControl)
        {
            current = i;
            break;
        }
    if (count == 0)
        return 0;
    if (forward)
    {
        if (current >= 0 && lists[current]->nextFocusable != -1)
            return lists[current]->nextFocusable;
        // Starts at the list after the focused one and wraps round, reaching the focused list
        // last. With 3 lists and focus in list 2, the order is 0, 1, 2.
        const int start = current >= 0 ? (current + 1) % count : 0;
        for (int step = 0; step < count; ++step)
            if (const int32_t id = lists[(start + step) % count]->firstFocusable; id != -1)
                return id;
        return 0;
    }
    if (current >= 0 && lists[current]->previousFocusable != -1)
        return lists[current]->previousFocusable;
    const int start = current >= 0 ? (current - 1 + count) % count : count - 1;
    // Adding count keeps the index from going negative: with start 0, step 1 and 3 lists it gives
    // 2.
    for (int step = 0; step < count; ++step)
        if (const int32_t id = lists[(start - step + count) % count]->lastFocusable; id != -1)
            return id;
    return 0;
}

GUIState& GetGUIState()
{
    GUIState* state = GUIState::GetForDisplay(GetCurrentGUIDisplay());
    if (state == nullptr)
    {
        // Before the module starts (or after it stopped) calls still get a state to read.
        static GUIState s_Fallback(0);
        return s_Fallback;
    }
    return *state;
}
