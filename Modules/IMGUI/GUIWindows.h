// GUI windows of a display: movable, overlapping panels ordered front to back, each drawn with a
// style and a title and filled by a managed window function. Which window gets an event, focus by
// clicking, a modal window above the others, and running a window's function.
#pragma once

#include <cstdint>

#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

struct GUIWindow
{
    int32_t id = 0;
    int32_t instanceID = 0;
    ObjectGUIState idList;
    Rectf rect;
    // 0 is the front-most.
    int32_t depth = 0;
    GUIContent title;
    // Declared in the current layout pass.
    bool used = false;
    // The rectangle was changed by MoveWindow.
    bool moved = false;
    bool forceRect = false;
    // Released after every event; the window's declaration sets them again.
    ScriptingGCHandle delegate, skin, style;
    // The GUI state's values when the window was declared.
    ColorRGBAf color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf backgroundColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf contentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    int32_t enabled = 1;
    Matrix4x4f matrix = Matrix4x4f::identity;

    void ReleaseReferences();
};

struct GUIWindowState
{
    GUIWindowState() : windows(kMemEditorGui) {}
    ~GUIWindowState();
    GUIWindowState(const GUIWindowState&) = delete;
    GUIWindowState& operator=(const GUIWindowState&) = delete;

    // Ordered by depth, front-most first.
    dynamic_array<GUIWindow*> windows;
    int32_t focusedWindow = -1;
    bool needsSort = false;
    GUIWindow* currentWindow = nullptr;
    // Above all others and takes all input; not in the array.
    GUIWindow* modalWindow = nullptr;
};

namespace GUIWindows
{
    // Lets the target window handle the event before the behaviours' GUI.
    void BeginWindows(GUIState& state, bool resetClip, bool ignoreModal);
    // Draws the windows on Repaint, lays them out (and drops the undeclared ones) on Layout.
    void EndWindows(GUIState& state, bool ignoreModal);
    void RepaintModalWindow(GUIState& state);
    GUIWindow* FindFocusedWindow(GUIState& state);
    // (0, 0, 0, 0) when the current GUI state has no such window.
    Rectf GetWindowRect(int32_t id);
    // Stores the rectangle and marks the window moved when any component differs.
    void MoveWindow(int32_t id, const Rectf& rect);
    void ReleaseWindowReferences(GUIWindowState* list);
    // Depth ascending, then each depth set to its index.
    void SortWindows(GUIWindowState& list);
    GUIWindow* FindWindowUnderMouse(GUIWindowState& list, GUIState& state);
    GUIWindow* FindEventWindow(GUIState& state, bool ignoreModal);
    void DestroyWindow(GUIWindow* window);
}
