// The GUI clip stack against hand-computed rectangles: nested pushes cut by their parent (the scroll
// offset growing by the cut), the visible rectangle, the mouse in GUI coordinates and whether it is
// inside, the way back to the screen; the GUI matrix, the clip-texture matrix and the errors of an
// empty pop, a matrix without inverse and an unbalanced stack; the snapping a repaint hands to textured quads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Modules/IMGUI/GUIClip.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Testing/LogCapture.h"

namespace
{
    struct ClipPush
    {
        Rectf rect;
        Vector2f scroll;
    };

    struct ClipCase
    {
        const char* name;
        std::vector<ClipPush> pushes;
        Vector2f mouse;
        Rectf physical;   // of the innermost entry
        // Push takes the scroll offset by reference and changes it when the parent cuts the left
        // or top edge, so this can differ from the value in the last ClipPush.
        Vector2f scroll;  // the innermost entry's, as written back
        // In the innermost entry's own GUI coordinates. Its corner is the negated scroll offset: a
        // scroll of (5, -10) gives a visible corner of (-5, 10).
        Rectf visible;
        Vector2f guiMouse;
        int32_t inside;
    };

    // The name and the part being compared go into each failure message, because one loop runs
    // many cases and the line number alone would not tell which one failed.
    void ExpectClipRect(const Rectf& expected, const Rectf& actual, const char* name, const char* what)
    {
        EXPECT_FLOAT_EQ(expected.x, actual.x) << name << " " << what;
        EXPECT_FLOAT_EQ(expected.y, actual.y) << name << " " << what;
        EXPECT_FLOAT_EQ(expected.width, actual.width) << name << " " << what;
        EXPECT_FLOAT_EQ(expected.height, actual.height) << name << " " << what;
    }

    // The mouse position is given in screen coordinates; the clip calls then overwrite it in the
    // event with GUI coordinates.
    InputEvent ClipEvent(int64_t type, Vector2f mouse, Vector2f delta = Vector2f())
    {
        InputEvent event(0);
        event.type = type;
        event.mousePosition = mouse;
        event.delta = delta;
        return event;
    }

    // Covers x 100 to 300 and y 50 to 150 on the screen; the cuts in the cases below follow from
    // these edges.
    const Rectf kPanel(100.0f, 50.0f, 200.0f, 100.0f);
}

TEST(GUIClipTest, NestedPushesGiveTheHandComputedAreasAndMousePositions)
{
    // The second case traced: the child spans x 80 to 160 and y 60 to 260 on the screen, and the
    // panel cuts it to x 100 to 160 and y 60 to 150. The mouse at 150 is then 150 - 100 + 20 = 70
    // in GUI coordinates. At 170 it becomes 90, past the visible right edge of 20 + 60 = 80, hence
    // not inside.
    const ClipCase cases[] = {
        {"one entry", {{kPanel, {0, 0}}}, {150, 70}, kPanel, {0, 0}, {0, 0, 200, 100}, {50, 20}, 1},
        // Starts 20 left of its parent: cut there, the scroll offset grows by -20; cut at the
        // parent's bottom too.
        {"cut on the left and bottom", {{kPanel, {0, 0}}, {{-20, 10, 80, 200}, {0, 0}}}, {150, 70}, {100, 60, 60, 90},
            {-20, 0}, {20, 0, 60, 90}, {70, 10}, 1},
        {"mouse right of the cut entry", {{kPanel, {0, 0}}, {{-20, 10, 80, 200}, {0, 0}}}, {170, 70}, {100, 60, 60, 90},
            {-20, 0}, {20, 0, 60, 90}, {90, 10}, 0},
        {"scrolled entry", {{kPanel, {0, 0}}, {{10, 10, 50, 50}, {5, -10}}}, {150, 70}, {110, 60, 50, 50}, {5, -10},
            {-5, 10, 50, 50}, {35, 20}, 1},
        {"scrolled parent", {{kPanel, {-30, 0}}, {{40, 0, 50, 50}, {0, 0}}}, {120, 60}, {110, 50, 50, 50}, {0, 0},
            {0, 0, 50, 50}, {10, 10}, 1},
        {"entry of no area", {{kPanel, {0, 0}}, {{250, 0, 50, 50}, {0, 0}}}, {150, 70}, {350, 50, 0, 50}, {0, 0},
            {0, 0, 0, 0}, {-200, 20}, 0},
    };
    for (const ClipCase& c : cases)
    {
        GUIClipState state;
        InputEvent event = ClipEvent(InputEvent::kMouseDown, c.mouse);
        GUIClip::Reset(state, event);
        Vector2f scroll;
        for (const ClipPush& push : c.pushes)
        {
            // The variable is reused for each push, so after the loop it holds what the innermost
            // push wrote back.
            scroll = push.scroll;
            GUIClip::Push(state, event, push.rect, scroll, Vector2f());
        }
        ExpectClipRect(c.physical, state.stack.back().physicalRect, c.name, "physical");
        EXPECT_FLOAT_EQ(c.scroll.x, scroll.x) << c.name;
        EXPECT_FLOAT_EQ(c.scroll.y, scroll.y) << c.name;
        ExpectClipRect(c.visible, state.visibleRect, c.name, "visible");
        EXPECT_FLOAT_EQ(c.guiMouse.x, event.mousePosition.x) << c.name;
        EXPECT_FLOAT_EQ(c.guiMouse.y, event.mousePosition.y) << c.name;
        EXPECT_EQ(c.inside, state.mouseInside) << c.name;
        // Unclip has to undo both the offset and the scroll of the innermost entry, so it must run
        // before the pops below take that entry away.
        const Vector2f back = GUIClip::Unclip(state, event.mousePosition);
        EXPECT_FLOAT_EQ(c.mouse.x, back.x) << c.name;
        EXPECT_FLOAT_EQ(c.mouse.y, back.y) << c.name;

        // Popping everything gives the screen back.
        for (size_t i = 0; i < c.pushes.size(); ++i)
            GUIClip::Pop(state, event);
        EXPECT_FLOAT_EQ(c.mouse.x, event.mousePosition.x) << c.name;
        ExpectClipRect(GUIClip::kBaseRect, state.visibleRect, c.name, "visible when empty");
    }
}

TEST(GUIClipTest, TheMatrixScalesTheGUIAndOneWithoutInverseIsRefused)
{
    GUIClipState state;
    InputEvent event = ClipEvent(InputEvent::kMouseDrag, {150, 70}, {4, -2});
    GUIClip::Reset(state, event);
    EXPECT_FLOAT_EQ(4.0f, event.delta.x);
    Matrix4x4f doubled;
    doubled.SetScale(Vector3f(2.0f, 2.0f, 1.0f));
    GUIClip::SetMatrix(state, event, doubled);
    EXPECT_FLOAT_EQ(2.0f, state.scale);
    // The visible area is expressed in GUI units, so a scale of 2 halves it just as it halves the
    // mouse: 150 becomes 75 and 70 becomes 35.
    ExpectClipRect(Rectf(-5000, -5000, 20000, 20000), state.visibleRect, "doubled", "visible");
    EXPECT_FLOAT_EQ(75.0f, event.mousePosition.x);
    EXPECT_FLOAT_EQ(35.0f, event.mousePosition.y);
    EXPECT_FLOAT_EQ(2.0f, event.delta.x) << "the delta of the clipped positions";
    EXPECT_FLOAT_EQ(-1.0f, event.delta.y);

    LogCapture log;
    Matrix4x4f flat;
    // X and Y alone could still be inverted, but the zero on Z makes the determinant 1 * 1 * 0 =
    // 0, which is enough for the whole matrix to be refused.
    flat.SetScale(Vector3f(1.0f, 1.0f, 0.0f));
    GUIClip::SetMatrix(state, event, flat);
    EXPECT_TRUE(log.Contains(
        "Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. "
        "Did you scale by 0 on Z-axis?"));
    EXPECT_FLOAT_EQ(2.0f, state.userMatrix.Get(0, 0)) << "the previous matrix is kept";
    EXPECT_FLOAT_EQ(75.0f, event.mousePosition.x);

    // A scroll wheel keeps its amount through clipping.
    InputEvent wheel = ClipEvent(InputEvent::kScrollWheel, {150, 70}, {0, 3});
    GUIClip::Reset(state, wheel);
    GUIClip::SetMatrix(state, wheel, doubled);
    // Treated like a pointer movement, the 3 would have been halved to 1.5 by the matrix.
    EXPECT_FLOAT_EQ(3.0f, wheel.delta.y);
}

TEST(GUIClipTest, AnEmptyPopAndAnUnbalancedCallbackAreReportedAndRepaired)
{
    // Declared before the first clip call and not cleared until the second half, so the count of
    // errors below covers both mistakes.
    LogCapture log;
    GUIClipState state;
    InputEvent event = ClipEvent(InputEvent::kMouseDown, {150, 70});
    GUIClip::Reset(state, event);
    GUIClip::Pop(state, event);
    EXPECT_TRUE(log.Contains("Invalid GUIClip stack popping"));
    EXPECT_TRUE(state.stack.empty());

    const char* unbalanced =
        "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced.";
    Vector2f scroll;
    GUIClip::Push(state, event, kPanel, scroll, Vector2f());
    EXPECT_FLOAT_EQ(50.0f, event.mousePosition.x);
    // The panel is still on the stack here. The call has to empty it and also move the mouse from
    // the panel's 50 back to 150.
    GUIClip::EndOnGUI(state, event);
    EXPECT_EQ(2u, log.CountOfType(LogType_Error)) << "the empty pop, then the unbalanced stack";
    EXPECT_TRUE(log.Contains(unbalanced));
    EXPECT_TRUE(state.stack.empty());
    EXPECT_FLOAT_EQ(150.0f, event.mousePosition.x) << "the event's mouse is back in screen coordinates";

    // A used event ends quietly.
    log.Clear();
    GUIClip::Reset(state, event);
    GUIClip::Push(state, event, kPanel, scroll, Vector2f());
    // The stack is left one entry too deep, exactly as before; the event type is the one
    // difference, so the silence must come from it.
    event.type = InputEvent::kUsed;
    GUIClip::EndOnGUI(state, event);
    EXPECT_EQ(0u, log.Count());
}

TEST(GUIClipTest, TheClipTextureMatrixMapsTheRectangleInsideTheTexturesFrame)
{
    // With a 16-texel frame the rectangle maps onto 14 texels: 14 / 16 / 100 = 0.00875 across and
    // 14 / 16 / 50 = 0.0175 down. The offsets bring the near corner to texel 1: 1 / 16 - 10 *
    // 0.00875 = -0.025 and 1 / 16 - 20 * 0.0175 = -0.2875.
    const Matrix4x4f m = GUIClip::ClipTextureMatrix(Rectf(10, 20, 100, 50));
    EXPECT_FLOAT_EQ(0.00875f, m.Get(0, 0));
    EXPECT_FLOAT_EQ(0.0175f, m.Get(1, 1));
    EXPECT_FLOAT_EQ(-0.025f, m.Get(0, 3));
    EXPECT_FLOAT_EQ(-0.2875f, m.Get(1, 3));
    // A zero scale with an offset of 1 sends any depth to 1.
    EXPECT_FLOAT_EQ(0.0f, m.Get(2, 2));
    EXPECT_FLOAT_EQ(1.0f, m.Get(2, 3));
    // The rectangle's corners land on texels 1 and 15 of 16.
    const Vector2f farCorner = GUIClip::TransformPoint(m, Vector2f(110, 70));
    EXPECT_FLOAT_EQ(0.9375f, farCorner.x);
    EXPECT_FLOAT_EQ(0.9375f, farCorner.y);
    // A width of zero is divided by without a guard, so the scale becomes infinite instead of
    // raising an error.
    EXPECT_EQ(std::numeric_limits<float>::infinity(), GUIClip::ClipTextureMatrix(Rectf(0, 0, 0, 10)).Get(0, 0));
}

namespace
{
    struct FixedScreen : ScreenManager
    {
        int32_t GetWidth() override { return 100; }
        int32_t GetHeight() override { return 50; }
    };
}

TEST(GUIClipTest, ARepaintHandsItsProjectionToTexturedQuadSnappingAndTheEndClearsIt)
{
    FixedScreen screen;
    // The installed pointer refers to a local object, so it must be taken out again before the
    // test returns. The checks in between are EXPECTs, which do not leave the function when they
    // fail.
    SetScreenManager(&screen);
    GUIClipState state;
    InputEvent event = ClipEvent(InputEvent::kRepaint, Vector2f(0, 0));
    GUIClip::Reset(state, event);
    Vector2f scroll;
    // The clip starts on whole pixels, so snapping on the screen and inside the clip agree: 13.3
    // goes to 13, which is 3 in the clip, and 12.7 goes to 13, which is 8.
    GUIClip::Push(state, event, Rectf(10.0f, 5.0f, 60.0f, 30.0f), scroll, Vector2f());
    const Vector2f point(3.3f, 7.7f);
    const Vector2f snapped = SnapPointToGUIPixels(point);
    const Vector2f expected = GUIClip::SnapPoint(state, point);
    EXPECT_NEAR(expected.x, snapped.x, 1e-3f);
    EXPECT_NEAR(expected.y, snapped.y, 1e-3f);
    EXPECT_NEAR(3.0f, snapped.x, 1e-3f);
    EXPECT_NEAR(8.0f, snapped.y, 1e-3f);
    // The clip rectangle snaps as textured quads do, also where the rounding is close: an edge
    // 0.51 pixels past a pixel stays on it.
    GUIClip::SetGUIClipRect(state, Rectf(3.51f, 2.0f, 10.0f, 10.0f));
    const Rectf quad = SnapRectToGUIPixels(Rectf(3.51f, 2.0f, 10.0f, 10.0f));
    EXPECT_NEAR(3.0f, state.guiClipRect.x, 1e-3f);
    EXPECT_NEAR(quad.x, state.guiClipRect.x, 1e-4f);
    EXPECT_NEAR(quad.width, state.guiClipRect.width, 1e-4f);
    // Popped first so that the end finds a balanced stack and logs no error.
    GUIClip::Pop(state, event);
    GUIClip::EndOnGUI(state, event);
    const Vector2f after = SnapPointToGUIPixels(point);
    EXPECT_FLOAT_EQ(point.x, after.x);
    EXPECT_FLOAT_EQ(point.y, after.y);
    SetScreenManager(nullptr);
    // The snapping matrices are shared by the whole process, so identity is put back for the tests
    // that run afterwards.
    SetGUIPixelSnapMatrices(Matrix4x4f::identity, Matrix4x4f::identity);
}
