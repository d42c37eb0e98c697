/*
 * Converts between screen coordinates and those of the innermost clip entry, and prepares the
 * device to draw in them. Reset, Push, Pop and SetMatrix change the stack or the matrix and then
 * run Apply, which derives the scale, the visible rectangle and the event's mouse from stored
 * absolute positions. During a repaint Apply also builds the projection, switches pixel snapping
 * on and uploads the clip rectangle. Reset has to run while the event still holds screen
 * coordinates; EndOnGUI puts them back and turns snapping off.
 */
#include "Modules/IMGUI/GUIClip.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/GUITexture.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    constexpr int kGUIClipTextureMatrixParam = 14;

    // Drawn with when the stack is empty.
    GUIClipEntry GUIClipDefaultEntry()
    {
        // The scroll offset cancels the rectangle's origin (-10000 + 10000 = 0), so with the
        // identity matrix GUI point (0, 0) falls on the screen's top left corner.
        GUIClipEntry entry;
        entry.physicalRect = GUIClip::kBaseRect;
        entry.pushedRect = GUIClip::kBaseRect;
        entry.scrollOffset = Vector2f(10000.0f, 10000.0f);
        return entry;
    }

    float GUIClipAxisLength(const Matrix4x4f& m, int column)
    {
        const float x = m.Get(0, column), y = m.Get(1, column), z = m.Get(2, column);
        return std::sqrt(x * x + y * y + z * z);
    }

    // The point through the matrix with its w, for the visible-rectangle test of w.
    Vector4f GUIClipTransform4(const Matrix4x4f& m, const Vector2f& p)
    {
        return Vector4f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3),
            m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3), m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 3),
            m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3));
    }

    Rectf GUIClipVisibleRect(const GUIClipState& state)
    {
        const Rectf& base = GUIClip::kBaseRect;
        if (state.stack.empty())
        {
            // The bounding box of the base rectangle's corners in GUI coordinates.
            float xMin = std::numeric_limits<float>::max(), yMin = xMin;
            float xMax = -xMin, yMax = -xMin;
            // All four corners are needed because under a rotation any of them can be the extreme
            // one.
            for (const Vector2f corner : {Vector2f(base.x, base.y), Vector2f(base.GetXMax(), base.y),
                     Vector2f(base.x, base.GetYMax()), Vector2f(base.GetXMax(), base.GetYMax())})
            {
                const Vector2f p = GUIClip::TransformPoint(state.inverseUserMatrix, corner);
                xMin = std::min(xMin, p.x);
                yMin = std::min(yMin, p.y);
                xMax = std::max(xMax, p.x);
                yMax = std::max(yMax, p.y);
            }
            return Rectf(xMin, yMin, xMax - xMin, yMax - yMin);
        }
        const GUIClipEntry& entry = state.stack.back();
        if (entry.physicalRect.width <= 0.00001f || entry.physicalRect.height <= 0.00001f)
            return Rectf();
        const Vector4f topLeft = GUIClipTransform4(state.inverseUserMatrix, Vector2f(base.x, base.y));
        const Vector4f bottomRight = GUIClipTransform4(state.inverseUserMatrix,
            Vector2f(base.GetXMax(), base.GetYMax()));
        // A w at or near zero would make the divisions below blow up or flip sign, so such a view
        // counts as showing nothing.
        if (topLeft.w <= 0.00001f || bottomRight.w <= 0.00001f)
            return Rectf();
        // The shift leads from matrix space into the entry's own coordinates. With the identity
        // matrix, an entry at (100, 50) sized 200 by 100 and a scroll of (0, -20), it is (100,
        // 30); top is max(20, -10030) = 20 and bottom is min(120, 29970) = 120.
        const Vector2f shift(entry.scrollOffset.x + entry.physicalRect.x, entry.scrollOffset.y + entry.physicalRect.y);
        const float left = std::max(-entry.scrollOffset.x, topLeft.x / topLeft.w - shift.x);
        const float top = std::max(-entry.scrollOffset.y, topLeft.y / topLeft.w - shift.y);
        const float right = std::min(-entry.scrollOffset.x + entry.physicalRect.width,
            bottomRight.x / bottomRight.w - shift.x);
        const float bottom = std::min(-entry.scrollOffset.y + entry.physicalRect.height,
            bottomRight.y / bottomRight.w - shift.y);
        return Rectf(left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top));
    }

    bool GUIClipMouseInside(const GUIClipState& state)
    {
        // Only the matrix is undone here, not the scroll, because physicalRect is kept without the
        // scroll offset.
        const Vector2f p = GUIClip::TransformPoint(state.inverseUserMatrix, state.absoluteMousePosition);
        if (!state.stack.empty())
            return state.stack.back().physicalRect.Contains(p.x, p.y);
        // If the visible rectangle and the base rectangle do not overlap, the uncut one is tested.
        // This reads visibleRect, so Apply has to refresh it first.
        const Rectf cut = GUIClip::Intersect(state.visibleRect, GUIClip::kBaseRect);
        const Rectf& area = cut.width > 0.0f && cut.height > 0.0f ? cut : state.visibleRect;
        return area.Contains(p.x, p.y);
    }

    // An active render texture decides the size, then the event's display, then the screen. With
    // no screen registered it is (0, 0), which GUIClipSetUpDrawing guards its divisions against.
    Vector2f GUIClipTargetSize(const InputEvent& event)
    {
        if (RenderTexture* target = RenderTexture::GetActiveFromDevice(0))
            return Vector2f(float(target->GetWidth()), float(target->GetHeight()));
        if (ScreenManager& screen = GetScreenManager(); screen.IsRegistered())
        {
            int32_t width = 0, height = 0;
            if (screen.GetDisplaySize(event.displayIndex, width, height))
                return Vector2f(float(width), float(height));
            return Vector2f(float(screen.GetWidth()), float(screen.GetHeight()));
        }
        return Vector2f();
    }

    // Viewport, projection and clip matrix for drawing in the innermost entry.
    void GUIClipSetUpDrawing(GUIClipState& state, const InputEvent& event)
    {
        const GUIClipEntry entry = state.stack.empty() ? GUIClipDefaultEntry() : state.stack.back();
        const Vector2f size(std::max(entry.physicalRect.width, 0.0f), std::max(entry.physicalRect.height, 0.0f));
        const Vector2f origin(entry.physicalRect.x - entry.accumulatedRenderOffset.x,
            entry.physicalRect.y - entry.accumulatedRenderOffset.y);
        const Vector2f target = GUIClipTargetSize(event);
        state.pixelSnapSize = target;
        // The viewport covers the whole target, so the projection alone places the entry. Example
        // for x with the identity matrix, no offsets and pixelsPerPoint 1: a target 800 wide and
        // an entry at 100 with width 200 give k = 0.25. GUI x = 0 becomes 25 in a range of 0 to
        // 200, one eighth of the way, which is pixel 100.
        const Vector2f k(target.x > 0.0f ? size.x / target.x : 0.0f, target.y > 0.0f ? size.y / target.y : 0.0f);
        const Vector2f moved = GUIClip::TransformPoint(state.userMatrix, origin);
        Matrix4x4f world;
        world.SetScale(Vector3f(k.x, k.y, 1.0f));
        world.Get(0, 3) = k.x * moved.x;
        world.Get(1, 3) = k.y * moved.y;
        // This point fixes the left and top of the projection range. With the identity matrix and
        // pixelsPerPoint 1, GUI point p thereby lands on pixel p + origin + scroll offset.
        const Vector2f q = GUIClip::TransformPoint(state.userMatrix,
            Vector2f(-entry.scrollOffset.x, -entry.scrollOffset.y));
        Matrix4x4f final;
        MultiplyMatrices4x4(world, state.userMatrix, final);
        const float ppp = state.pixelsPerPoint > 0.0f ? state.pixelsPerPoint : 1.0f;
        const float left = k.x * q.x, top = k.y * q.y;
        Matrix4x4f ortho;
        // Bottom is given the larger y, so GUI y grows downwards.
        ortho.SetOrtho(left, left + size.x / ppp, top + size.y / ppp, top, -1.0f, 100.0f);
        MultiplyMatrices4x4(ortho, final, state.projection);
        if (!InvertMatrix4x4Full(state.projection, state.inverseProjection))
            state.inverseProjection = Matrix4x4f::identity;
        // Textured quads drawn from here on snap through the same projection.
        SetGUIPixelSnapMatrices(state.projection, state.inverseProjection);
        SetGUIPixelSnapScreenSize(target.x, target.y);
        if (!IsNullGfxDevice())
        {
            GfxDevice& device = GetGfxDevice();
            device.SetViewport(RectInt(0, 0, int(target.x), int(target.y)));
            device.SetProjectionMatrix(state.projection);
            device.SetViewMatrix(Matrix4x4f::identity);
        }
        // This comes last because the rectangle is snapped with the matrices and screen size set
        // just above.
        GUIClip::SetGUIClipRect(state, state.visibleRect);
    }
}

GUIClipState::GUIClipState() : stack(kMemEditorGui) {}

namespace GUIClip
{
    Vector2f TransformPoint(const Matrix4x4f& m, const Vector2f& point)
    {
        const Vector4f p = GUIClipTransform4(m, point);
        if (std::fabs(p.w) <= 1e-7f)
            return Vector2f(0.0f, 0.0f);
        return Vector2f(p.x / p.w, p.y / p.w);
    }

    Rectf Intersect(const Rectf& a, const Rectf& b)
    {
        const float x = std::max(a.x, b.x), y = std::max(a.y, b.y);
        return Rectf(x, y, std::max(0.0f, std::min(a.GetXMax(), b.GetXMax()) - x),
            std::max(0.0f, std::min(a.GetYMax(), b.GetYMax()) - y));
    }

    void Reset(GUIClipState& state, InputEvent& event)
    {
        // Every later Apply starts from these two stored points rather than from the event, so
        // repeated pushes and pops do not pile up conversions.
        state.absoluteMousePosition = event.mousePosition;
        state.previousAbsoluteMousePosition = event.mousePosition - event.delta;
        state.userMatrix = Matrix4x4f::identity;
        state.inverseUserMatrix = Matrix4x4f::identity;
        state.stack.clear();
        Apply(state, event);
    }

    // Moves screenRect by the enclosing entry's origin and cuts it there. Example: inside an
    // unscrolled entry at (100, 100) sized 200 by 200, the rectangle (-30, 10, 100, 50) starts at
    // (70, 110). The left cut moves it to 100 and lowers scrollOffset.x by 30. The result is (100,
    // 110, 70, 50), whose left edge reads as x = 30, so content keeps its place.
    void Push(GUIClipState& state, InputEvent& event, const Rectf& screenRect, Vector2f& scrollOffset,
        const Vector2f& renderOffset)
    {
        Vector2f position(screenRect.x, screenRect.y);
        Vector2f farCorner(screenRect.GetXMax(), screenRect.GetYMax());
        Vector2f parentScroll, parentRender;
        if (!state.stack.empty())
        {
            const GUIClipEntry& outer = state.stack.back();
            const Vector2f origin(outer.physicalRect.x + outer.scrollOffset.x,
                outer.physicalRect.y + outer.scrollOffset.y);
            position += origin;
            farCorner += origin;
            if (position.x < outer.physicalRect.x)
            {
                scrollOffset.x += position.x - outer.physicalRect.x;
                position.x = outer.physicalRect.x;
            }
            if (position.y < outer.physicalRect.y)
            {
                scrollOffset.y += position.y - outer.physicalRect.y;
                position.y = outer.physicalRect.y;
            }
            // The far corner is held at or beyond the near one, so a rectangle wholly outside its
            // parent gets zero size, not a negative one.
            farCorner.x = std::max(std::min(farCorner.x, outer.physicalRect.GetXMax()), position.x);
            farCorner.y = std::max(std::min(farCorner.y, outer.physicalRect.GetYMax()), position.y);
            // Copied out because outer refers into the stack, whose storage the push_back below
            // may move.
            parentScroll = outer.accumulatedScrollOffset;
            parentRender = outer.accumulatedRenderOffset;
        }
        GUIClipEntry entry;
        entry.physicalRect = Rectf(position.x, position.y, farCorner.x - position.x, farCorner.y - position.y);
        entry.pushedRect = screenRect;
        entry.scrollOffset = scrollOffset;
        entry.accumulatedScrollOffset = scrollOffset + parentScroll;
        entry.accumulatedRenderOffset = renderOffset + parentRender;
        state.stack.push_back(entry);
        Apply(state, event);
    }

    void Pop(GUIClipState& state, InputEvent& event)
    {
        if (state.stack.empty())
        {
            constexpr int kEmptyStackLogLine = 196;
            LUDEX_LOG_AT(kLogModeError, "Modules/IMGUI/GUIClip", kEmptyStackLogLine, "Invalid GUIClip stack popping");
            return;
        }
        state.stack.pop_back();
        Apply(state, event);
    }

    void SetMatrix(GUIClipState& state, InputEvent& event, const Matrix4x4f& matrix)
    {
        // Inverting into a local first keeps userMatrix and inverseUserMatrix a matching pair when
        // the new matrix is refused.
        Matrix4x4f inverse;
        if (!InvertMatrix4x4Full(matrix, inverse))
        {
            constexpr int kSingularMatrixLogLine = 324;
            LUDEX_LOG_AT(kLogModeError, "Modules/IMGUI/GUIClip", kSingularMatrixLogLine,
                "Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale "
                "by 0 on Z-axis?");
            return;
        }
        state.userMatrix = matrix;
        state.inverseUserMatrix = inverse;
        Apply(state, event);
    }

    void Apply(GUIClipState& state, InputEvent& event)
    {
        state.scale = (GUIClipAxisLength(state.userMatrix, 0) + GUIClipAxisLength(state.userMatrix, 1)) * 0.5f;
        state.visibleRect = GUIClipVisibleRect(state);
        event.mousePosition = Clip(state, state.absoluteMousePosition);
        state.mouseInside = GUIClipMouseInside(state) ? 1 : 0;
        // The difference of two converted points drops the entry's offset and keeps the matrix: 10
        // pixels of movement under a scale of 2 become 5. A scroll wheel event carries the wheel's
        // amount in delta, not a mouse movement, so it is left alone.
        if (event.type != InputEvent::kScrollWheel)
            event.delta = event.mousePosition - Clip(state, state.previousAbsoluteMousePosition);
        if (event.type == InputEvent::kRepaint)
            GUIClipSetUpDrawing(state, event);
    }

    void EndOnGUI(GUIClipState& state, InputEvent& event)
    {
        // The balance is not checked for ignored or used events; entries left over then stay on
        // the stack until Reset clears it.
        if (event.type != InputEvent::kIgnore && event.type != InputEvent::kUsed && !state.stack.empty())
        {
            constexpr int kUnbalancedLogLine = 580;
            LUDEX_LOG_AT(kLogModeError, "Modules/IMGUI/GUIClip", kUnbalancedLogLine,
                "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced.");
            state.stack.clear_dealloc();
        }
        state.scale = 1.0f;
        event.mousePosition = state.absoluteMousePosition;
        event.delta = state.absoluteMousePosition - state.previousAbsoluteMousePosition;
        state.pixelSnapSize = Vector2f(0.0f, 0.0f);
        SetGUIPixelSnapScreenSize(0.0f, 0.0f);
    }

    Vector2f Unclip(const GUIClipState& state, const Vector2f& point)
    {
        Vector2f p = TransformPoint(state.userMatrix, point);
        if (!state.stack.empty())
        {
            const GUIClipEntry& entry = state.stack.back();
            p += Vector2f(entry.physicalRect.x, entry.physicalRect.y) + entry.scrollOffset;
        }
        return p;
    }

    Vector2f Clip(const GUIClipState& state, const Vector2f& point)
    {
        // Only the innermost entry counts, since Push has already put the outer origins into its
        // physicalRect. With the identity matrix, an entry at (100, 110) and a scroll of (-30, 0),
        // screen point (100, 110) becomes (30, 0).
        Vector2f p = TransformPoint(state.inverseUserMatrix, point);
        if (!state.stack.empty())
        {
            const GUIClipEntry& entry = state.stack.back();
            p -= entry.scrollOffset + Vector2f(entry.physicalRect.x, entry.physicalRect.y);
        }
        return p;
    }

    Matrix4x4f ClipTextureMatrix(const Rectf& rect)
    {
        const float infinity = std::numeric_limits<float>::infinity();
        Matrix4x4f m = Matrix4x4f::identity;
        // 0.0625 and 0.875 are 1/16 and 14/16. For x = 100 and width 200 the scale is 0.004375 and
        // the offset 0.0625 - 0.4375 = -0.375, so 100 maps to 0.0625 and 300 to 0.9375.
        m.Get(0, 0) = rect.width <= 0.0f ? infinity : 0.875f / rect.width;
        m.Get(1, 1) = rect.height <= 0.0f ? infinity : 0.875f / rect.height;
        m.Get(0, 3) = 0.0625f - rect.x * m.Get(0, 0);
        m.Get(1, 3) = 0.0625f - rect.y * m.Get(1, 1);
        m.Get(2, 2) = 0.0f;
        m.Get(2, 3) = 1.0f;
        return m;
    }

    void SetGUIClipRect(GUIClipState& state, const Rectf& rect)
    {
        // The matrix is built from the snapped rectangle, so the two agree. Both are updated even
        // with a null device, where only the upload is skipped.
        state.guiClipRect = SnapRect(state, rect);
        state.clipTextureMatrix = ClipTextureMatrix(state.guiClipRect);
        if (!IsNullGfxDevice())
        {
            BuiltinShaderParamValues& params = GetGfxDevice().GetBuiltinParamValues();
            params.SetMatrixParam(kGUIClipTextureMatrixParam, state.clipTextureMatrix);
            params.SetDirty(true);
        }
    }

    // Snapping is the GUI texture layer's, set up by the repaint (projection and screen size) and
    // switched off by EndOnGUI, so that clip rectangles and textured quads land on the same pixels.
    Vector2f SnapPoint(const GUIClipState&, const Vector2f& point)
    {
        return SnapPointToGUIPixels(point);
    }

    Rectf SnapRect(const GUIClipState&, const Rectf& rect)
    {
        return SnapRectToGUIPixels(rect);
    }
}
