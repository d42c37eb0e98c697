/*
 * Hands input and repaint events to the scripts' GUI callbacks, one display at a time.
 * SendQueuedEvents feeds in queued input and removes what a script used; RepaintDisplay sends a
 * repaint built from the last event stored for the display. Both go through DispatchEvent, which
 * lends the display's keyboard focus, named controls and windows to its GUIState, runs the
 * callbacks and takes them back. InitializeGUIManager must come first: without it these two entry
 * points do nothing.
 */
#include "Modules/IMGUI/GUIManager.h"

#include "Modules/IMGUI/GUIWindows.h"
#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "artifacts/iOS/codegenerator/IMGUIScriptingProxies.h"
#include "artifacts/iOS/codegenerator/InputLegacyScriptingProxies.h"

namespace
{
    GUIManager* s_GUIManager = nullptr;
    // The displays of the dispatches in progress, innermost last.
    dynamic_array<int32_t>* s_DisplayStack = nullptr;

    // The stack is created on first use and freed by CleanupGUIManager, which must therefore not
    // run inside a dispatch. A copy would pop the stack a second time, hence no copying.
    struct DisplayScope
    {
        explicit DisplayScope(int32_t display)
        {
            if (s_DisplayStack == nullptr)
                s_DisplayStack = LUDEX_NEW(dynamic_array<int32_t>, kMemEditorGui)(kMemEditorGui);
            s_DisplayStack->push_back(display);
        }
        ~DisplayScope() { s_DisplayStack->pop_back(); }
        DisplayScope(const DisplayScope&) = delete;
        DisplayScope& operator=(const DisplayScope&) = delete;
    };

    // Callbacks can destroy behaviours, so the sorted lists hold instance IDs and the object is
    // looked up just before each call; null means it is gone.
    MonoBehaviour* LiveBehaviour(int32_t instanceID)
    {
        return dynamic_ludex_cast<MonoBehaviour>(Object::FindInstanceIDInMemory(instanceID, false));
    }

    // No GUI callback runs from the moment the managed domain starts unloading until the assemblies
    // are loaded again.
    void SuspendGUIForDomainUnload()
    {
        GetSharedGUIState().m_Suspended = 1;
    }
    void ResumeGUIAfterAssembliesLoad()
    {
        GetSharedGUIState().m_Suspended = 0;
    }

    // SendMouseEvents.SetMouseMoved of the legacy input module, through its invoke wrapper.
    void TellMouseEventsTheGUIUsedTheMouse()
    {
        if (GetScriptingManager().IsAssemblyLoaded("LudexEngine.InputLegacyModule.dll"))
            Scripting::LudexEngine::SendMouseEventsProxy::SetMouseMoved();
    }

    float RealTime()
    {
        return float(GetTimeSource().GetRealtime());
    }
}

// Outside a dispatch the answer is 0. A dispatch for display 2 started within one for display 0
// gives 2 until it ends, then 0 again.
int32_t GetCurrentGUIDisplay()
{
    return s_DisplayStack != nullptr && !s_DisplayStack->empty() ? s_DisplayStack->back() : 0;
}

GUIManager::GUIManager()
{
    // The list is circular with this node as its end marker; a marker that points to itself is
    // what the emptiness tests look for.
    m_GUIBehaviours.prev = &m_GUIBehaviours;
    m_GUIBehaviours.next = &m_GUIBehaviours;
    for (int display = 0; display < kGUIDisplayCount; ++display)
        m_StoredEvents[display].displayIndex = display;
}

GUIManager::~GUIManager()
{
    while (m_GUIBehaviours.next != &m_GUIBehaviours)
        static_cast<BehaviourListNode*>(m_GUIBehaviours.next)->RemoveFromList();
    for (KeyboardState& keyboard : m_KeyboardStates)
        LUDEX_DELETE(keyboard.windows, kMemEditorGui);
}

GUIWindowState& GUIManager::GetOrCreateWindows(int displayIndex)
{
    // The index is used unchecked and must lie in 0 to kGUIDisplayCount - 1. The windows then live
    // until the manager is destroyed.
    KeyboardState& keyboard = m_KeyboardStates[displayIndex];
    if (keyboard.windows == nullptr)
        keyboard.windows = LUDEX_NEW(GUIWindowState, kMemEditorGui)();
    return *keyboard.windows;
}

void GUIManager::AddGUIBehaviour(BehaviourListNode& node)
{
    if (&node == &m_GUIBehaviours)
        return;
    // Unlinking first keeps a node from being in the list twice; adding it again moves it to the
    // end of the registration order.
    node.RemoveFromList();
    node.prev = m_GUIBehaviours.prev;
    node.next = &m_GUIBehaviours;
    m_GUIBehaviours.prev->next = &node;
    m_GUIBehaviours.prev = &node;
}

void GUIManager::RepaintDisplay(int displayIndex)
{
    if (s_GUIManager == nullptr || displayIndex < 0 || displayIndex >= kGUIDisplayCount)
        return;
    GetInputState().SetTextFieldInput(false);
    InputEvent event(s_GUIManager->m_StoredEvents[displayIndex]);
    event.type = kGUIEventRepaint;
    event.displayIndex = displayIndex;
    s_GUIManager->DispatchEvent(event, false);
}

void GUIManager::SendQueuedEvents()
{
    if (s_GUIManager == nullptr)
        return;
    GUIEventManager& queue = GetGUIEventManager();
    // A display with no queued event keeps the one it had, so its next repaint still has an event
    // to start from.
    for (int display = 0; display < kGUIDisplayCount; ++display)
        if (const InputEvent* last = queue.FindLastEventForDisplay(display))
            s_GUIManager->m_StoredEvents[display] = *last;
    dynamic_array<int> used(kMemTempAlloc);
    const int count = queue.GetEventCount();
    // The count is fixed up front, so events that a callback appends wait for a later call; the
    // second test covers a queue that became shorter meanwhile.
    for (int i = 0; i < count && i < queue.GetEventCount(); ++i)
    {
        InputEvent event(queue.GetEventAt(i));
        if (event.type == InputEvent::kMouseMove)
            continue;
        if (event.displayIndex < 0 || event.displayIndex >= kGUIDisplayCount)
            continue;
        if (event.type == InputEvent::kMouseDown || event.type == InputEvent::kMouseUp ||
            event.type == InputEvent::kKeyDown)
            s_GUIManager->m_LastInputTime[event.displayIndex] = RealTime();
        s_GUIManager->DispatchEvent(event, true);
        if (event.type == kGUIEventUsed)
            used.push_back(i);
    }
    // Indices are removed from the back so the ones still to come stay right: with 1 and 3 used,
    // removing 1 first would turn 3 into 2.
    for (size_t i = used.size(); i-- > 0;)
        if (used[i] < queue.GetEventCount())
            queue.RemoveEventAt(used[i]);
}

// event.displayIndex must be in range, which both callers check. Only the type is written back to
// event, and SendQueuedEvents reads it to see whether the event was used.
void GUIManager::DispatchEvent(InputEvent& event, bool inputPhase)
{
    const int32_t display = event.displayIndex;
    GUIState* state = GUIState::GetForDisplay(display);
    // Without the module's assembly no script can take part.
    if (state == nullptr || Scripting::LudexEngine::EventProxy::Get().klass == nullptr)
        return;
    state->m_PixelsPerPoint = 1.0f;
    state->GetClipState().pixelsPerPoint = 1.0f;
    Scripting::LudexEngine::EventProxy::Internal_MakeMasterEventCurrent(display);
    InputEvent& current = *state->m_CurrentEvent;
    current = event;
    DisplayScope scope(display);

    KeyboardState& keyboard = m_KeyboardStates[display];
    // What is lent to the state here is taken back at the end of the method, so a return added in
    // between would lose the display's focus and named controls.
    state->m_KeyboardControl = keyboard.keyboardControl;
    state->m_KeyboardFocusAllowed = keyboard.keyboardFocusAllowed;
    state->m_NamedControls.swap(keyboard.namedControls);
    keyboard.namedControls.clear();
    state->m_Windows = keyboard.windows;

    if (m_GUIBehaviours.next == &m_GUIBehaviours)
        m_MouseUsed = false;
    else
    {
        ScreenManager& screen = GetScreenManager();
        if (screen.GetCursorLockMode() == 1)
            current.mousePosition = Vector2f(-10000.0f, -10000.0f);
        const int64_t incomingType = current.type;
        // Worked out before any callback can change the event. The direction comes from the lowest
        // modifier bit, not from which of the two characters arrived.
        int32_t tabDirection = 0;
        if (incomingType == InputEvent::kKeyDown && (current.character == 9 || current.character == 25))
            tabDirection = (current.modifiers & 1) != 0 ? -1 : 1;
        // Display 2 gives the value 4, so a target mask of 5 selects displays 0 and 2.
        const uint32_t displayBit = 1u << uint32_t(display);

        // Behaviours without automatic layout get the event at once, in registration order.
        dynamic_array<LayoutEntry> layout(kMemTempAlloc);
        {
            BehaviourListIterator it(m_GUIBehaviours);
            while (BehaviourListNode* node = it.GetNext())
            {
                MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(node->behaviour);
                if (behaviour == nullptr || (uint32_t(behaviour->GetGUITargetDisplays()) & displayBit) == 0)
                    continue;
                if (!behaviour->GetUseGUILayout())
                {
                    if (current.type != kGUIEventUsed)
                        behaviour->DoGUI(0, 0, display);
                }
                else
                    layout.push_back(LayoutEntry{behaviour->GetInstanceID(), 0});
            }
        }

        // Layout pass: each behaviour measures, and leaves the depth it is sorted by.
        dynamic_array<LayoutEntry> sorted(kMemTempAlloc);
        const bool modal = state->m_Windows != nullptr && state->m_Windows->modalWindow != nullptr;
        if (!layout.empty())
        {
            current.type = kGUIEventLayout;
            GUIWindows::BeginWindows(*state, true, !modal);
            for (const LayoutEntry& entry : layout)
            {
                MonoBehaviour* behaviour = LiveBehaviour(entry.instanceID);
                if (behaviour == nullptr)
                    continue;
                behaviour->DoGUI(1, 0, display);
                // The depth has to be read straight after the call, because all behaviours share
                // this GUIState and the next one can overwrite it. Behaviours that are gone drop
                // out here.
                sorted.push_back(LayoutEntry{entry.instanceID, state->m_Depth});
            }
            // The windows run with an empty clip stack, and EndOnGUI returns the mouse to screen
            // coordinates for whoever comes next.
            GUIClip::Reset(state->GetClipState(), current);
            GUIWindows::EndWindows(*state, !modal);
            GUIClip::EndOnGUI(state->GetClipState(), current);
            // A stable sort keeps registration order among equal depths: A at 1, B at 0 and C at 1
            // become B, A, C.
            std::stable_sort(sorted.begin(), sorted.end(), [](const LayoutEntry& a, const LayoutEntry& b) {
                return a.depth < b.depth;
            });
            current.type = incomingType;
        }

        DispatchToSorted(*state, current, inputPhase, incomingType, sorted);
        // Tab moves the focus only when no script used the key itself.
        if (tabDirection != 0 && current.type != kGUIEventUsed && !sorted.empty())
            MoveKeyboardFocus(*state, tabDirection, sorted);
        m_MouseUsed = state->m_MouseUsed != 0;
        if (m_MouseUsed)
            TellMouseEventsTheGUIUsedTheMouse();
        event.type = current.type;
    }

    keyboard.keyboardControl = state->m_KeyboardControl;
    keyboard.keyboardFocusAllowed = state->m_KeyboardFocusAllowed;
    keyboard.namedControls.swap(state->m_NamedControls);
    state->m_NamedControls.clear();
    GUIWindows::ReleaseWindowReferences(state->m_Windows);
    state->m_Windows = nullptr;
}

void GUIManager::DispatchToSorted(GUIState& state, InputEvent& current, bool inputPhase, int64_t incomingType,
    const dynamic_array<LayoutEntry>& sorted)
{
    const int32_t display = state.m_DisplayIndex;
    const bool modal = state.m_Windows != nullptr && state.m_Windows->modalWindow != nullptr;
    if (inputPhase)
    {
        // Lower depth gets input first, until one uses it; windows get it once, between depth 0 and 1.
        state.m_MouseUsed = m_MouseUsed ? 1 : 0;
        bool windowsDone = false;
        for (size_t i = 0; i < sorted.size() && current.type != kGUIEventUsed; ++i)
        {
            MonoBehaviour* behaviour = LiveBehaviour(sorted[i].instanceID);
            // Depths 0, 0, 1, 2 put the windows at index 2. If all depths are below 1 they go with
            // the last behaviour, and a modal window brings them forward to the first.
            const bool windowsHere = !windowsDone && (modal || sorted[i].depth >= 1 || i + 1 == sorted.size());
            if (windowsHere)
            {
                windowsDone = true;
                GUIWindows::BeginWindows(state, true, !modal);
            }
            // The node at the windows' point runs even when a window used the event; it reports it used.
            if (behaviour != nullptr)
                behaviour->DoGUI(1, 0, display);
            // Runs even if the behaviour is gone, so that BeginWindows gets its EndWindows.
            if (windowsHere)
                GUIWindows::EndWindows(state, !modal);
        }
        const bool usedNow = current.type == kGUIEventUsed;
        // A mouse press that nothing used takes the keyboard focus away.
        if (incomingType == InputEvent::kMouseDown && !usedNow)
            state.m_KeyboardControl = 0;
        // Once set, the flag carries over from event to event through m_MouseUsed, until a repaint
        // or a dispatch with no behaviours registered clears it.
        if (incomingType == InputEvent::kMouseDown || incomingType == InputEvent::kMouseUp)
            state.m_MouseUsed = (usedNow || state.m_MouseUsed != 0) ? 1 : 0;
        return;
    }
    // Higher depth is drawn first, so lower depth ends on top; windows are drawn once, above depth 1.
    m_MouseUsed = false;
    state.m_MouseUsed = 0;
    GUIWindows::BeginWindows(state, true, !modal);
    bool windowsDrawn = false;
    for (size_t i = sorted.size(); i-- > 0;)
    {
        if (MonoBehaviour* behaviour = LiveBehaviour(sorted[i].instanceID))
            behaviour->DoGUI(1, 0, display);
        // The next behaviour to draw is at i - 1. With depths 0, 1, 2 the order is 2, 1, windows,
        // 0.
        if (!windowsDrawn && (i == 0 || sorted[i - 1].depth < 1))
        {
            windowsDrawn = true;
            GUIClip::Reset(state.GetClipState(), current);
            GUIWindows::EndWindows(state, !modal);
            GUIClip::EndOnGUI(state.GetClipState(), current);
        }
    }
    // Drawn last, so it covers every behaviour, including those with a depth below 1.
    if (modal)
    {
        GUIClip::Reset(state.GetClipState(), current);
        GUIWindows::RepaintModalWindow(state);
        GUIClip::EndOnGUI(state.GetClipState(), current);
    }
}

void GUIManager::MoveKeyboardFocus(GUIState& state, int32_t direction, const dynamic_array<LayoutEntry>& sorted)
{
    dynamic_array<ObjectGUIState*> lists(kMemTempAlloc);
    if (GUIWindow* focused = GUIWindows::FindFocusedWindow(state))
    {
        // With a window focused only its own controls are offered, so Tab stays inside it.
        // Otherwise the lists of all live behaviours are handed over in ascending depth.
        lists.push_back(&focused->idList);
        state.m_KeyboardControl = NextKeyboardControl(lists, direction > 0);
        return;
    }
    for (const LayoutEntry& entry : sorted)
        if (MonoBehaviour* behaviour = LiveBehaviour(entry.instanceID))
            if (ObjectGUIState* list = behaviour->GetOrCreateGUIState())
                lists.push_back(list);
    state.m_KeyboardControl = NextKeyboardControl(lists, direction > 0);
}

GUIManager* GetGUIManagerPtr()
{
    return s_GUIManager;
}

void InitializeGUIManager()
{
    // A second call does nothing, so the two callbacks are registered once.
    if (s_GUIManager != nullptr)
        return;
    s_GUIManager = LUDEX_NEW(GUIManager, kMemEditorGui)();
    GlobalCallbacks::Get().beforeDomainUnload.Register(&SuspendGUIForDomainUnload);
    GlobalCallbacks::Get().assembliesLoaded.Register(&ResumeGUIAfterAssembliesLoad);
    for (int display = 0; display < kGUIDisplayCount; ++display)
        GUIState::CreateForDisplay(display);
}

void CleanupGUIManager()
{
    for (int display = 0; display < kGUIDisplayCount; ++display)
        GUIState::DestroyForDisplay(display);
    if (s_GUIManager != nullptr)
    {
        GlobalCallbacks::Get().beforeDomainUnload.Unregister(&SuspendGUIForDomainUnload);
        GlobalCallbacks::Get().assembliesLoaded.Unregister(&ResumeGUIAfterAssembliesLoad);
    }
    LUDEX_DELETE(s_GUIManager, kMemEditorGui);
    // Clearing the pointers lets InitializeGUIManager and DisplayScope start afresh, and makes
    // RepaintDisplay and SendQueuedEvents return at once until then.
    s_GUIManager = nullptr;
    LUDEX_DELETE(s_DisplayStack, kMemEditorGui);
    s_DisplayStack = nullptr;
    FreeSharedGUIState();
}
