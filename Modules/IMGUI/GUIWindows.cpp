/*
 * Routes events to a display's GUI windows, which are kept sorted with the front window at index
 * 0, and to an optional modal window held apart from that list. BeginWindows picks at most one
 * window for an input event and runs it, while EndWindows runs the listed windows for layout and
 * repaint. RepaintModalWindow paints the modal window separately. Each run goes through RunWindow,
 * which sets matrix, colours, clip and ID list around the managed callback. Layout also decides
 * which windows live on: FindEventWindow clears their used marks, and EndWindows destroys those
 * still unmarked.
 */
#include "Modules/IMGUI/GUIWindows.h"

#include <algorithm>

#include "Modules/IMGUI/IMGUIStyleDrawing.h"
#include "Modules/IMGUI/Public/GUIStyle.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "artifacts/iOS/codegenerator/IMGUIScriptingProxies.h"

namespace
{
    constexpr int64_t kEventDragUpdated = 9, kEventDragPerform = 10, kEventType15 = 15;

    // The user matrix, colours and enabled flag, put back when window work ends.
    struct SavedGUIState
    {
        explicit SavedGUIState(GUIState& state)
            : state(state)
            , matrix(state.GetClipState().userMatrix)
            , color(state.m_Color)
            , backgroundColor(state.m_BackgroundColor)
            , contentColor(state.m_ContentColor)
            , enabled(state.m_Enabled)
        {
        }
        ~SavedGUIState()
        {
            // Goes through SetMatrix rather than a plain assignment, because the current event has
            // to follow the matrix as well.
            GUIClip::SetMatrix(state.GetClipState(), *state.m_CurrentEvent, matrix);
            state.m_Color = color;
            state.m_BackgroundColor = backgroundColor;
            state.m_ContentColor = contentColor;
            state.m_Enabled = enabled;
        }
        SavedGUIState(const SavedGUIState&) = delete;
        SavedGUIState& operator=(const SavedGUIState&) = delete;

        GUIState& state;
        Matrix4x4f matrix;
        ColorRGBAf color, backgroundColor, contentColor;
        int32_t enabled;
    };

    // The modal window is tried first, so it wins if a listed window has the same ID.
    GUIWindow* FindWindow(GUIWindowState& list, int32_t id)
    {
        if (list.modalWindow != nullptr && list.modalWindow->id == id)
            return list.modalWindow;
        for (GUIWindow* window : list.windows)
            if (window->id == id)
                return window;
        return nullptr;
    }

    // The native record of a managed style; null without one.
    GUIStyle* StyleRecord(ScriptingObjectPtr style)
    {
        // The managed object stores the native pointer in a field at this byte offset; a negative
        // offset means there is no field to read.
        const int32_t offset = Scripting::LudexEngine::GUIStyleProxy::Ptr().offset;
        if (style == nullptr || offset < 0)
            return nullptr;
        return *reinterpret_cast<GUIStyle**>(reinterpret_cast<char*>(style) + offset);
    }

    void ApplyWindowColors(GUIState& state, const GUIWindow& window)
    {
        state.m_Color = window.color;
        state.m_BackgroundColor = window.backgroundColor;
        state.m_ContentColor = window.contentColor;
        state.m_Enabled = window.enabled;
    }

    void CallWindowFunction(GUIState& state, GUIWindow& window)
    {
        ScriptingObjectPtr function = window.delegate.Resolve();
        if (function == nullptr)
            return;
        ScriptingExceptionPtr exception = nullptr;
        Scripting::LudexEngine::GUIProxy::CallWindowDelegate(function, window.id, window.instanceID,
            window.skin.Resolve(), window.forceRect ? 1 : 0, window.rect.width, window.rect.height,
            window.style.Resolve(), &exception);
        state.m_KeyboardFocusAllowed = state.m_Windows->focusedWindow == window.id ? 1 : 0;
        if (exception == nullptr)
            return;
        // An exception that EndGUIFromException accepts counts as handled, and one it turns down
        // is logged. Whatever that call itself raises is dropped.
        ScriptingExceptionPtr ending = nullptr;
        if (!Scripting::LudexEngine::GUIUtilityProxy::EndGUIFromException(exception, &ending))
            Scripting::LogException(exception, 0);
    }

    // Needs state.m_Windows to be set. It leaves the window's matrix and colours in place, so
    // callers hold a SavedGUIState around it.
    void RunWindow(GUIState& state, GUIWindow& window)
    {
        GUIWindowState& list = *state.m_Windows;
        InputEvent& event = *state.m_CurrentEvent;
        GUIClipState& clip = state.GetClipState();
        ApplyWindowColors(state, window);
        GUIClip::SetMatrix(clip, event, window.matrix);
        list.currentWindow = &window;
        // Tested after SetMatrix, so that mouse position and rectangle are in the same space.
        const bool mouseInside = window.rect.Contains(event.mousePosition.x, event.mousePosition.y);
        const bool repaint = event.type == kGUIEventRepaint;
        if (repaint && mouseInside)
            state.m_MouseUsed = 1;
        const int32_t keptFocusAllowed = state.m_KeyboardFocusAllowed;
        const bool focused = list.focusedWindow == window.id;
        // A window can narrow the permission but not widen it: if focus was not allowed outside,
        // even the focused window does not get it.
        state.m_KeyboardFocusAllowed = focused && keptFocusAllowed != 0 ? 1 : 0;
        // The background is drawn before the clip is pushed, while window.rect still applies in
        // the surrounding coordinates.
        if (repaint)
            if (GUIStyle* record = StyleRecord(window.style.Resolve()))
                DrawGUIStyle(*record, state, window.rect, window.title, mouseInside, false, focused, false);
        Vector2f scroll(0.0f, 0.0f);
        GUIClip::Push(clip, event, window.rect, scroll, Vector2f(0.0f, 0.0f));
        ObjectGUIState* previousList = state.m_IDList;
        // Beginning the callback resets colours and enabled: the declared ones only draw the background.
        state.BeginOnGUI(window.idList);
        CallWindowFunction(state, window);
        state.EndOnGUI();
        // EndOnGUI leaves the list null, so a callback that was already running would otherwise
        // lose its control IDs.
        state.m_IDList = previousList;
        GUIClip::Pop(clip, event);
        list.currentWindow = nullptr;
        state.m_KeyboardFocusAllowed = keptFocusAllowed;
    }

    bool IsModal(const GUIWindowState& list, bool ignoreModal)
    {
        return list.modalWindow != nullptr && !ignoreModal;
    }
}

// Lets go of the managed objects only; the rectangle, depth and ID list stay, so the window can be
// used again once its references are set.
void GUIWindow::ReleaseReferences()
{
    delegate.Release();
    skin.Release();
    style.Release();
}

GUIWindowState::~GUIWindowState()
{
    for (GUIWindow* window : windows)
        GUIWindows::DestroyWindow(window);
    GUIWindows::DestroyWindow(modalWindow);
}

namespace GUIWindows
{
    void DestroyWindow(GUIWindow* window)
    {
        if (window == nullptr)
            return;
        window->ReleaseReferences();
        LUDEX_DELETE(window, kMemEditorGui);
    }

    // Lower depth means nearer the front. Renumbering closes gaps and makes room for a raised
    // window: if the last of depths 0, 1, 2 is set to -1, it sorts first and the three become 0,
    // 1, 2 again. The stable sort keeps the order of windows with equal depth.
    void SortWindows(GUIWindowState& list)
    {
        std::stable_sort(list.windows.begin(), list.windows.end(), [](const GUIWindow* a, const GUIWindow* b) {
            return a->depth < b->depth;
        });
        for (size_t i = 0; i < list.windows.size(); ++i)
            list.windows[i]->depth = int32_t(i);
        list.needsSort = false;
    }

    GUIWindow* FindWindowUnderMouse(GUIWindowState& list, GUIState& state)
    {
        // SetMatrix adjusts the mouse position of the event it is given, so the search works on a
        // copy and the real event keeps its position. The clip state is left with the last matrix
        // tried, which callers must restore.
        InputEvent copy(*state.m_CurrentEvent);
        if (list.modalWindow != nullptr && list.modalWindow->rect.Contains(copy.mousePosition.x, copy.mousePosition.y))
            return list.modalWindow;
        for (GUIWindow* window : list.windows)
        {
            GUIClip::SetMatrix(state.GetClipState(), copy, window->matrix);
            if (window->rect.Contains(copy.mousePosition.x, copy.mousePosition.y))
                return window;
        }
        return nullptr;
    }

    GUIWindow* FindFocusedWindow(GUIState& state)
    {
        GUIWindowState* list = state.m_Windows;
        if (list == nullptr || list->focusedWindow == -1)
            return nullptr;
        return FindWindow(*list, list->focusedWindow);
    }

    GUIWindow* FindEventWindow(GUIState& state, bool ignoreModal)
    {
        GUIWindowState& list = *state.m_Windows;
        const bool modal = IsModal(list, ignoreModal);
        switch (state.m_CurrentEvent->type)
        {
            case InputEvent::kMouseDown:
            {
                // Focus is cleared before the search, so a press outside the windows takes
                // keyboard focus away from them.
                list.focusedWindow = -1;
                GUIWindow* target = modal ? list.modalWindow : FindWindowUnderMouse(list, state);
                if (target == nullptr)
                    return nullptr;
                // One below the lowest number SortWindows hands out, so a listed window moves to
                // the front.
                target->depth = -1;
                list.focusedWindow = target->id;
                SortWindows(list);
                return target;
            }
            case InputEvent::kMouseUp:
            case InputEvent::kMouseMove:
            case InputEvent::kMouseDrag:
                if (modal)
                    return list.modalWindow;
                // While a control is hot, the events go to the focused window even when the mouse
                // has left it, so a drag that began there can finish there.
                return state.m_Shared->m_HotControl == 0 ? FindWindowUnderMouse(list, state) : FindFocusedWindow(state);
            case InputEvent::kScrollWheel:
            case kEventDragUpdated:
            case kEventDragPerform:
            case kEventType15: return modal ? list.modalWindow : FindWindowUnderMouse(list, state);
            case kGUIEventRepaint:
                // GUI outside the windows may show hover only if no window covers the mouse. The
                // result is null because windows are painted in EndWindows, not here.
                state.m_Shared->m_AllowHover = !modal && FindWindowUnderMouse(list, state) == nullptr ? 1 : 0;
                return nullptr;
            case kGUIEventLayout:
                // A window has to be marked used again before EndWindows handles this layout
                // event, or it is destroyed there.
                for (GUIWindow* window : list.windows)
                    window->used = false;
                if (list.modalWindow != nullptr && !ignoreModal)
                    list.modalWindow->used = false;
                return nullptr;
            default: return modal ? list.modalWindow : FindFocusedWindow(state);
        }
    }

    void BeginWindows(GUIState& state, bool resetClip, bool ignoreModal)
    {
        GUIWindowState* list = state.m_Windows;
        if (list == nullptr)
            return;
        InputEvent& event = *state.m_CurrentEvent;
        {
            SavedGUIState saved(state);
            if (resetClip)
                GUIClip::Reset(state.GetClipState(), event);
            if (list->needsSort)
                SortWindows(*list);
            // Kept because the callback may change the type to Used, and the checks below need to
            // know what came in.
            const int64_t incoming = event.type;
            GUIWindow* target = FindEventWindow(state, ignoreModal);
            if (target != nullptr && target->delegate.Resolve() != nullptr)
            {
                RunWindow(state, *target);
                const bool unused = event.type != kGUIEventUsed;
                const bool press = incoming == InputEvent::kMouseDown || incoming == InputEvent::kScrollWheel;
                const bool move = incoming == InputEvent::kMouseUp || incoming == InputEvent::kMouseMove ||
                    incoming == InputEvent::kMouseDrag;
                // Keeps presses and scrolls that the modal window left unused from reaching the
                // GUI behind it. Releases, moves and drags are blocked only while no control is
                // hot: with hot control 12 a MouseUp passes on, so that control can still let go.
                if (IsModal(*list, ignoreModal) && unused && (press || (move && state.m_Shared->m_HotControl == 0)))
                    event.type = kGUIEventIgnore;
            }
        }
        // Pairs with the Reset above and runs after the inner scope, once the saved matrix and
        // colours are back.
        if (resetClip)
            GUIClip::EndOnGUI(state.GetClipState(), event);
    }

    void EndWindows(GUIState& state, bool ignoreModal)
    {
        GUIWindowState* list = state.m_Windows;
        if (list == nullptr)
            return;
        InputEvent& event = *state.m_CurrentEvent;
        {
            SavedGUIState saved(state);
            if (event.type == kGUIEventRepaint)
            {
                GUIWindow* hover = list->modalWindow != nullptr
                    ? list->modalWindow
                    : FindWindowUnderMouse(*list, state);
                // Runs from back to front, so that nearer windows paint over farther ones.
                for (size_t i = list->windows.size(); i-- > 0;)
                {
                    GUIWindow* window = list->windows[i];
                    // Only the window under the mouse may show hover, and none may while a modal
                    // window is up.
                    state.m_Shared->m_AllowHover = window == hover && list->modalWindow == nullptr ? 1 : 0;
                    RunWindow(state, *window);
                }
                state.m_Shared->m_AllowHover = ignoreModal || list->modalWindow == nullptr ? 1 : 0;
            }
            else if (event.type == kGUIEventLayout)
            {
                bool focusKept = false;
                // Counting down makes the erase harmless to the loop: it shifts only entries that
                // were already visited.
                for (size_t i = list->windows.size(); i-- > 0;)
                {
                    GUIWindow* window = list->windows[i];
                    if (window->used)
                    {
                        focusKept = focusKept || window->id == list->focusedWindow;
                        continue;
                    }
                    list->windows.erase(list->windows.begin() + i);
                    DestroyWindow(window);
                    list->needsSort = true;
                }
                // No listed window that survived has the focused ID, so focus is dropped rather
                // than left on a stale ID.
                if (!focusKept)
                    list->focusedWindow = -1;
                if (!ignoreModal && list->modalWindow != nullptr && !list->modalWindow->used)
                {
                    DestroyWindow(list->modalWindow);
                    list->modalWindow = nullptr;
                }
                // Also closes the gaps that removal left in the depths, for example 0, 2 becomes
                // 0, 1.
                if (list->needsSort)
                    SortWindows(*list);
                if (!ignoreModal && list->modalWindow != nullptr)
                    RunWindow(state, *list->modalWindow);
                for (size_t i = 0; i < list->windows.size(); ++i)
                    RunWindow(state, *list->windows[i]);
            }
        }
        // Layout keeps the references because the event that follows calls the same delegates.
        // With an active modal window they are kept too, since RepaintModalWindow still needs them
        // and releases them itself.
        if (event.type != kGUIEventLayout && !IsModal(*list, ignoreModal))
            ReleaseWindowReferences(list);
    }

    // EndWindows does not paint the modal window on repaint, so this call belongs after it for the
    // modal window to lie on top.
    void RepaintModalWindow(GUIState& state)
    {
        GUIWindowState* list = state.m_Windows;
        if (list == nullptr)
            return;
        if (state.m_CurrentEvent->type == kGUIEventRepaint)
        {
            state.m_Shared->m_AllowHover = 1;
            if (list->modalWindow != nullptr)
            {
                SavedGUIState saved(state);
                RunWindow(state, *list->modalWindow);
            }
        }
        if (state.m_CurrentEvent->type != kGUIEventLayout)
            ReleaseWindowReferences(list);
    }

    Rectf GetWindowRect(int32_t id)
    {
        GUIWindowState* list = GetGUIState().m_Windows;
        GUIWindow* window = list != nullptr ? FindWindow(*list, id) : nullptr;
        return window != nullptr ? window->rect : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    }

    // An unknown ID is ignored. The comparison is exact, and an unchanged rectangle leaves the
    // moved flag as it was.
    void MoveWindow(int32_t id, const Rectf& rect)
    {
        GUIWindowState* list = GetGUIState().m_Windows;
        GUIWindow* window = list != nullptr ? FindWindow(*list, id) : nullptr;
        if (window == nullptr)
            return;
        const Rectf& old = window->rect;
        if (old.x == rect.x && old.y == rect.y && old.width == rect.width && old.height == rect.height)
            return;
        window->rect = rect;
        window->moved = true;
    }

    // The windows themselves stay in the list. BeginWindows skips a window whose delegate no
    // longer resolves.
    void ReleaseWindowReferences(GUIWindowState* list)
    {
        if (list == nullptr)
            return;
        for (GUIWindow* window : list->windows)
            window->ReleaseReferences();
        if (list->modalWindow != nullptr)
            list->modalWindow->ReleaseReferences();
    }
}
