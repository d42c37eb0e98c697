// The GUI clip stack of one GUI state: the GUI matrix, nested clip rectangles with their scroll
// offsets, the visible rectangle and whether the mouse is inside it. Every change converts the
// event's mouse position and delta into GUI coordinates; on Repaint it also sets the device's
// viewport, projection and clip-texture matrix.
#pragma once

#include <cstdint>

#include "Runtime/Input/InputEvent.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

struct GUIClipEntry
{
    Rectf physicalRect;  // screen coordinates, cut by the enclosing entry
    Rectf pushedRect;
    Vector2f scrollOffset;
    Vector2f accumulatedScrollOffset;
    Vector2f accumulatedRenderOffset;
};

struct GUIClipState
{
    GUIClipState();

    dynamic_array<GUIClipEntry> stack;
    Matrix4x4f userMatrix = Matrix4x4f::identity;
    Matrix4x4f inverseUserMatrix = Matrix4x4f::identity;
    Vector2f absoluteMousePosition;
    Vector2f previousAbsoluteMousePosition;
    Rectf visibleRect;
    float scale = 1.0f;
    int32_t mouseInside = 0;

    // The rectangle drawing is cut at (in GUI coordinates) and its clip-texture matrix.
    Rectf guiClipRect;
    Matrix4x4f clipTextureMatrix = Matrix4x4f::identity;
    // Screen size drawing snaps to, (0, 0) when snapping is off; the drawing projection (GUI
    // coordinates to clip space) and its inverse.
    Vector2f pixelSnapSize;
    Matrix4x4f projection = Matrix4x4f::identity;
    Matrix4x4f inverseProjection = Matrix4x4f::identity;
    float pixelsPerPoint = 1.0f;
};

namespace GUIClip
{
    // What the stack covers when it is empty.
    const Rectf kBaseRect(-10000.0f, -10000.0f, 40000.0f, 40000.0f);

    void Reset(GUIClipState& state, InputEvent& event);
    // The scroll offset comes back corrected when the rectangle was cut on the left or top.
    void Push(GUIClipState& state, InputEvent& event, const Rectf& screenRect, Vector2f& scrollOffset,
        const Vector2f& renderOffset);
    void Pop(GUIClipState& state, InputEvent& event);
    // Refuses (logged) a matrix with no inverse.
    void SetMatrix(GUIClipState& state, InputEvent& event, const Matrix4x4f& matrix);
    // Re-applies the state to the event (and, on Repaint, to the device).
    void Apply(GUIClipState& state, InputEvent& event);
    // The balance check after a GUI callback; puts the event's mouse back in screen coordinates.
    void EndOnGUI(GUIClipState& state, InputEvent& event);

    // Between GUI and screen coordinates.
    Vector2f Unclip(const GUIClipState& state, const Vector2f& point);
    Vector2f Clip(const GUIClipState& state, const Vector2f& point);

    // Makes the rectangle the one drawing is cut at, and gives the device its clip-texture matrix.
    void SetGUIClipRect(GUIClipState& state, const Rectf& rect);
    // The clip-texture matrix of a rectangle: maps it onto texels 1 to 15 of the 16-texel clip texture.
    Matrix4x4f ClipTextureMatrix(const Rectf& rect);
    // The point (x, y, 0, 1) through the matrix, divided by w; (0, 0) when w is about 0.
    Vector2f TransformPoint(const Matrix4x4f& matrix, const Vector2f& point);
    // The GUI texture layer's snapping to whole pixels (while a repaint has it on).
    Rectf SnapRect(const GUIClipState& state, const Rectf& rect);
    Vector2f SnapPoint(const GUIClipState& state, const Vector2f& point);
    // Largest of the lefts and tops, smallest of the rights and bottoms, never negative.
    Rectf Intersect(const Rectf& a, const Rectf& b);
}
