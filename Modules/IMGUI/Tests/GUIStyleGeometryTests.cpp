// Styles against hand-computed rectangles: the state a draw picks, where text and image land by
// image position, alignment and offsets, the rectangles of selections and composition underlines,
// measured sizes, heights and width ranges, cursor positions and the index under a point, all with
// a font of fixed metrics (advance 10, ascent 8, descent 2, line spacing 12, size 10); control IDs and Tab focus.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/IMGUIStyleDrawing.h"
#include "Modules/IMGUI/IMGUIStyleMeasuring.h"
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
    // Compares field by field, so a failure names the coordinate that is off; the comparison
    // allows for float rounding, which values such as 30.4 need.
    void ExpectGeometryRect(const Rectf& expected, const Rectf& actual, const std::string& what)
    {
        EXPECT_FLOAT_EQ(expected.x, actual.x) << what;
        EXPECT_FLOAT_EQ(expected.y, actual.y) << what;
        EXPECT_FLOAT_EQ(expected.width, actual.width) << what;
        EXPECT_FLOAT_EQ(expected.height, actual.height) << what;
    }

    // The texture belongs to the caller, which has to destroy it; the fixture's Texture() does so
    // by listing it for TearDown.
    Texture2D* GeometryTexture(int width, int height)
    {
        auto* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1);
        return texture;
    }

    // The image is given by instance ID, and 0 stands for no image.
    GUIContent GeometryContent(const char* text, int32_t image = 0)
    {
        GUIContent content;
        content.SetText(text);
        content.image = image;
        return content;
    }

    // Gives each test a fresh style and GUI state together with a font of known metrics, so the
    // expected numbers can be worked out by hand.
    class GUIStyleGeometryTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Font = TextRenderingTests::MakeStaticFont();
            // The style refers to the font by instance ID, so a test that replaces m_Style has to
            // set this again before measuring.
            m_Style.font = m_Font->GetInstanceID();
        }
        void TearDown() override
        {
            for (Object* object : m_Objects)
                Object::DestroyObject(object);
            TextRenderingTests::DestroyFont(m_Font);
        }
        Texture2D* Texture(int width, int height)
        {
            Texture2D* texture = GeometryTexture(width, height);
            m_Objects.push_back(texture);
            return texture;
        }

        TextRendering::Font* m_Font = nullptr;
        GUIStyle m_Style;
        GUIState m_State{0};
        std::vector<Object*> m_Objects;
    };
}

TEST(GUIStylePlacementTest, TextAndImageLandByImagePositionAlignmentAndOffset)
{
    struct Case
    {
        const char* name;
        // In the rows below, image position 0 puts the image left of the text, 1 above it, 2 shows
        // the image alone and 3 the text alone. Alignment counts row by row from the upper left: 1
        // is upper centre, 4 the middle, 8 lower right.
        int32_t imagePosition, alignment;
        Vector2f offset, image, text;
        Rectf imageRect, textRect;
    };
    // The right edge is at 110 and the bottom at 70, which the right and lower alignments are
    // measured from.
    const Rectf content(10, 20, 100, 50);
    // Centred text lands at 10 + (100 - 30) / 2 = 45 and 20 + (50 - 12) / 2 = 39. Lower right with
    // the offset gives 110 - 30 + 3 = 83 and 70 - 12 - 2 = 56. An image too large for the content
    // keeps its aspect: 200 x 50 is halved to 100 x 25, so its top is at 70 - 25 = 45.
    const Case cases[] = {
        {"text only, middle centre", 3, 4, {}, {}, {30, 12}, {}, {45, 39, 30, 12}},
        {"text only, lower right, offset", 3, 8, {3, -2}, {}, {30, 12}, {}, {83, 56, 30, 12}},
        {"text only, alignment out of range", 3, 9, {}, {}, {30, 12}, {}, {10, 20, 30, 12}},
        // The text starts one point right of the image.
        {"image left of text", 0, 0, {}, {20, 20}, {30, 12}, {10, 20, 20, 20}, {31, 24, 30, 12}},
        {"image left, shrunk to the height", 0, 0, {}, {100, 100}, {30, 12}, {10, 20, 50, 50}, {61, 39, 30, 12}},
        {"image above text, upper centre", 1, 1, {}, {40, 20}, {30, 12}, {40, 20, 40, 20}, {45, 40, 30, 12}},
        {"image only, halved, lower right", 2, 8, {}, {200, 50}, {30, 12}, {10, 45, 100, 25}, {}},
        {"image left without image", 0, 0, {}, {}, {30, 12}, {}, {10, 20, 30, 12}},
    };
    for (const Case& c : cases)
    {
        GUIStyle style;
        style.imagePosition = c.imagePosition;
        style.alignment = c.alignment;
        style.contentOffset = c.offset;
        const GUIContentPlacement placed = PlaceGUIContent(style, content, c.image, c.text);
        ExpectGeometryRect(c.imageRect, placed.imageRect, std::string(c.name) + ": image");
        ExpectGeometryRect(c.textRect, placed.textRect, std::string(c.name) + ": text");
    }
}

TEST(GUIStylePlacementTest, SelectionsAndUnderlinesCoverTheirLines)
{
    const Rectf content(10, 20, 100, 60);
    dynamic_array<Rectf> rects(kMemTempAlloc);
    GUISelectionRects({15, 20}, {45, 20}, 12, content, rects);
    ASSERT_EQ(1u, rects.size());
    // From 15 to 45 is 30 points; the rectangle is one point wider, 31.
    ExpectGeometryRect({15, 20, 31, 12}, rects[0], "one line");

    // The list is passed in again as it is; finding 3 rectangles and not 4 shows that a call
    // replaces the earlier contents.
    GUISelectionRects({40, 20}, {30, 44}, 12, content, rects);
    ASSERT_EQ(3u, rects.size());
    // The first line runs from the start to the right edge, 110 - 40 = 70, without the extra point
    // that the last line gets: 30 - 10 + 1 = 21.
    ExpectGeometryRect({40, 20, 70, 12}, rects[0], "first line");
    ExpectGeometryRect({10, 32, 100, 12}, rects[1], "middle line");
    ExpectGeometryRect({10, 44, 21, 12}, rects[2], "last line");

    GUISelectionRects({40, 20}, {10, 32}, 12, content, rects);
    EXPECT_EQ(2u, rects.size()) << "ending at the left edge leaves the last line out";

    // Thickness max(12 x 0.03, 1) = 1, 12 x 0.95 - 1 = 10.4 below each line's top.
    GUICompositionUnderlineRects({40, 20}, {30, 32}, 12, content, rects);
    ASSERT_EQ(2u, rects.size());
    // Here the first line does get the extra point: 110 - 40 + 1 = 71, where a selection from the
    // same start is 70 wide.
    ExpectGeometryRect({40, 30.4f, 71, 1}, rects[0], "underline of the first line");
    ExpectGeometryRect({10, 42.4f, 21, 1}, rects[1], "underline of the second line");
}

TEST_F(GUIStyleGeometryTest, AStateCountsOnlyWithABackground)
{
    const int32_t texture = Texture(4, 4)->GetInstanceID();
    struct Case
    {
        const char* name;
        // The states that get a background; the rest stay without one and should be passed over in
        // favour of a fallback.
        std::vector<int> textured;
        bool hover, active, on, focus, enabled;
        int expected;
    };
    // With on set, a hover background does not count and the choice falls back to the normal
    // state, not to the plain hover one. A focused style without a focused background takes the
    // hover state even though the mouse is not over it.
    const Case cases[] = {
        {"hover without background", {}, true, false, false, false, true, GUIStyle::kNormal},
        {"hover", {GUIStyle::kHover}, true, false, false, false, true, GUIStyle::kHover},
        {"active while hovered", {GUIStyle::kHover, GUIStyle::kActive}, true, true, false, false, true,
            GUIStyle::kActive},
        {"active needs hover", {GUIStyle::kActive}, false, true, false, false, true, GUIStyle::kNormal},
        {"focus falls back to hover", {GUIStyle::kHover}, false, false, false, true, true, GUIStyle::kHover},
        {"focused", {GUIStyle::kHover, GUIStyle::kFocused}, true, false, false, true, true, GUIStyle::kFocused},
        {"on without on states", {GUIStyle::kHover}, true, false, true, false, true, GUIStyle::kNormal},
        {"on normal", {GUIStyle::kOnNormal}, false, false, true, false, true, GUIStyle::kOnNormal},
        {"on hover", {GUIStyle::kOnNormal, GUIStyle::kOnHover}, true, false, true, false, true, GUIStyle::kOnHover},
        {"disabled ignores hover", {GUIStyle::kHover}, true, false, false, false, false, GUIStyle::kNormal},
        {"disabled and on", {GUIStyle::kOnNormal, GUIStyle::kOnHover}, true, false, true, false, false,
            GUIStyle::kOnNormal},
    };
    for (const Case& c : cases)
    {
        GUIStyle style;
        for (int state : c.textured)
            style.states[state].background = texture;
        m_State.m_Enabled = c.enabled ? 1 : 0;
        const GUIStyleState& chosen = GetStyleState(style, m_State, c.hover, c.active, c.on, c.focus);
        // Compares addresses, because states without a background hold equal values and could not
        // be told apart by content.
        EXPECT_EQ(&style.states[c.expected], &chosen) << c.name;
    }
    m_State.m_Enabled = 1;
}

TEST_F(GUIStyleGeometryTest, MeasuringGivesTheHandComputedSizes)
{
    EXPECT_FLOAT_EQ(12.0f, GetGUIStyleLineHeight(m_Style));
    m_Style.fontSize = 20;
    // Line spacing scales with the font size: 12 x 20 / 10 = 24. Size 1000 is cut to 500, which
    // gives 12 x 500 / 10 = 600.
    EXPECT_FLOAT_EQ(24.0f, GetGUIStyleLineHeight(m_Style));
    m_Style.fontSize = 1000;
    EXPECT_FLOAT_EQ(600.0f, GetGUIStyleLineHeight(m_Style)) << "sizes stop at 500";
    // Back to 0, which stands for the font's own size, 10; the sizes below are worked out with
    // that.
    m_Style.fontSize = 0;

    // Left, right, top, bottom: 5 points across and 9 down are added to the measured content.
    m_Style.padding = RectOffset{2, 3, 4, 5};
    const Vector2f empty = CalcGUIStyleSize(m_Style, m_State, GUIContent());
    EXPECT_FLOAT_EQ(5.0f, empty.x);
    // 12 + 9 = 21, more than the 19 of a line with text below: empty content counts the line
    // spacing, while text counts ascent plus descent, 10 + 9.
    EXPECT_FLOAT_EQ(21.0f, empty.y) << "one line height plus padding";

    // Three advances of 10 across, ascent 8 to descent 2 down.
    const Vector2f abc = CalcGUIStyleSize(m_Style, m_State, GeometryContent("abc"));
    EXPECT_FLOAT_EQ(35.0f, abc.x);
    EXPECT_FLOAT_EQ(19.0f, abc.y);
    EXPECT_FLOAT_EQ(19.0f, CalcGUIStyleHeight(m_Style, m_State, GeometryContent("abc"), 100.0f));

    float minWidth = 0.0f, maxWidth = 0.0f;
    m_Style.wordWrap = true;
    ASSERT_TRUE(CalcGUIStyleMinMaxWidth(m_Style, m_State, GeometryContent("abcdefghijkl"), minWidth, maxWidth));
    // 32 + 5 = 37 at the least, and the unwrapped 12 x 10 + 5 = 125 at the most.
    EXPECT_FLOAT_EQ(37.0f, minWidth) << "a wrapped text may shrink to 32";
    EXPECT_FLOAT_EQ(125.0f, maxWidth);
    ASSERT_TRUE(CalcGUIStyleMinMaxWidth(m_Style, m_State, GeometryContent("ab"), minWidth, maxWidth));
    // The 20 points of "ab" are already below 32, so the minimum is not raised to it and equals
    // the maximum, 20 + 5.
    EXPECT_FLOAT_EQ(25.0f, minWidth);
    EXPECT_FLOAT_EQ(25.0f, maxWidth);
    m_Style.wordWrap = false;

    // An image wider than the limit, left of the text, shrinks to what the text leaves and keeps
    // its aspect: 200 x 100 to 70 x 35 beside 30 points of text.
    m_Style.padding = RectOffset();
    const GUIContent pictured = GeometryContent("abc", Texture(200, 100)->GetInstanceID());
    // The height limit of 0 sets no limit, as the 35 points of the result show.
    const Vector2f limited = CalcGUIStyleSizeWithConstraints(m_Style, m_State, pictured, Vector2f(100.0f, 0.0f));
    EXPECT_FLOAT_EQ(100.0f, limited.x);
    EXPECT_FLOAT_EQ(35.0f, limited.y);
    const Vector2f free = CalcGUIStyleSize(m_Style, m_State, pictured);
    // Without a limit the image keeps its size: 200 + 30 across, and the taller of image and text,
    // 100, down.
    EXPECT_FLOAT_EQ(230.0f, free.x);
    EXPECT_FLOAT_EQ(100.0f, free.y);

    // Fixed sizes replace what was measured, so the same content of 230 x 100 now reports 40 x 30.
    m_Style.fixedWidth = 40.0f;
    m_Style.fixedHeight = 30.0f;
    const Vector2f fixed = CalcGUIStyleSize(m_Style, m_State, pictured);
    EXPECT_FLOAT_EQ(40.0f, fixed.x);
    EXPECT_FLOAT_EQ(30.0f, fixed.y);
}

TEST_F(GUIStyleGeometryTest, CursorsSitBetweenCharactersWhereTheTextIsPlaced)
{
    const Rectf rect(10, 20, 200, 40);
    const GUIContent abc = GeometryContent("abc");
    struct Case
    {
        const char* name;
        int32_t alignment, index;
        Vector2f offset, clip, expected;
    };
    // Each character advances by 10, so index 2 sits at 10 + 20 = 30. Both offsets add up: index 1
    // gives 10 + 10 + 5 - 2 = 23 across and 20 + 0 + 1 = 21 down.
    const Case cases[] = {
        {"first", 0, 0, {}, {}, {10, 20}},
        {"third", 0, 2, {}, {}, {30, 20}},
        {"end", 0, 3, {}, {}, {40, 20}},
        {"with offsets", 0, 1, {5, 0}, {-2, 1}, {23, 21}},
        // Centred: (200 - 30) / 2 across, (40 - 10) / 2 down.
        {"centred", 4, 0, {}, {}, {95, 35}},
    };
    for (const Case& c : cases)
    {
        m_Style.alignment = c.alignment;
        m_Style.contentOffset = c.offset;
        m_Style.clipOffset = c.clip;
        const Vector2f p = GetGUIStyleCursorPixelPosition(m_Style, m_State, rect, abc, c.index);
        EXPECT_FLOAT_EQ(c.expected.x, p.x) << c.name;
        EXPECT_FLOAT_EQ(c.expected.y, p.y) << c.name;
        // Two points to the right is less than half an advance, so the nearest cursor is still the
        // one asked for.
        EXPECT_EQ(c.index, GetGUIStyleCursorStringIndex(m_Style, m_State, rect, abc, p + Vector2f(2.0f, 3.0f)))
            << c.name << ": the index under a point near the cursor";
    }
    // Drops the alignment and offsets left by the last case. The font goes with them and has to be
    // set again.
    m_Style = GUIStyle();
    m_Style.font = m_Font->GetInstanceID();
    // The text ends at x = 40, so a point at 150 gives the index after the last character.
    EXPECT_EQ(3, GetGUIStyleCursorStringIndex(m_Style, m_State, rect, abc, Vector2f(150, 25)));
    EXPECT_EQ("ab", GetGUIStyleSelectedRenderedText(m_Style, m_State, rect, abc, 0, 2));
    // The two indices may come in either order: 3 and 1 select the same text as 1 and 3.
    EXPECT_EQ("bc", GetGUIStyleSelectedRenderedText(m_Style, m_State, rect, abc, 3, 1));
    EXPECT_EQ("", GetGUIStyleSelectedRenderedText(m_Style, m_State, rect, GUIContent(), 0, 2));
    // The text as laid out: markup tags are left out, shown unless rich text is off.
    const GUIContent bold = GeometryContent("a<b>b</b>c");
    EXPECT_EQ("abc", GetGUIStyleSelectedRenderedText(m_Style, m_State, rect, bold, 0, 10));
    // Indices count the text with its tags. 2 and 6 fall inside the opening and the closing tag,
    // and the b at index 4 is the one character laid out between them.
    EXPECT_EQ("b", GetGUIStyleSelectedRenderedText(m_Style, m_State, rect, bold, 2, 6));
    m_Style.richText = false;
    EXPECT_EQ("a<b>b", GetGUIStyleSelectedRenderedText(m_Style, m_State, rect, bold, 0, 5));
}

TEST_F(GUIStyleGeometryTest, ControlIDsAreStableAndTabMovesFocusAcrossLists)
{
    ObjectGUIState first, second;
    InputEvent& event = *m_State.m_CurrentEvent;
    // A used event gives no IDs, as checked further down, so the passes need an event that is
    // still live.
    event.type = InputEvent::kKeyDown;
    // Runs one pass over a list and collects its IDs: two controls that take keyboard focus and a
    // third, of focus type 2, that does not. The fourth argument tells whether the rectangle
    // counts.
    auto pass = [&](ObjectGUIState& list, std::vector<int32_t>& ids) {
        m_State.BeginOnGUI(list);
        ids.clear();
        ids.push_back(m_State.GetControlID(7, 1, Rectf(1, 2, 3, 4), true));
        ids.push_back(m_State.GetControlID(7, 1, Rectf(), false));
        ids.push_back(m_State.GetControlID(9, 2, Rectf(), false));
        m_State.EndOnGUI();
    };
    std::vector<int32_t> a, again, b;
    pass(first, a);
    EXPECT_NE(a[0], a[1]) << "the same hint twice is two controls";
    pass(first, again);
    EXPECT_EQ(a, again) << "the next pass gets the same IDs";
    ExpectGeometryRect({1, 2, 3, 4}, first.entries[0].rect, "the rectangle of a keyboard control");
    pass(second, b);

    // Keyboard focus on the first list's second control: Tab goes to the next list's first.
    m_State.SetKeyboardControl(a[1]);
    // The passes run again after each change of focus, because NextKeyboardControl is given just
    // the lists and has to find there what the passes recorded about the focused control.
    pass(first, a);
    pass(second, b);
    dynamic_array<ObjectGUIState*> lists(kMemTempAlloc);
    // The order of the lists is the order Tab follows through them.
    lists.push_back(&first);
    lists.push_back(&second);
    // The control after a[1] in the first list is the one that takes no keyboard focus, so it is
    // skipped and the search goes on in the second list.
    EXPECT_EQ(b[0], NextKeyboardControl(lists, true));
    EXPECT_EQ(a[0], NextKeyboardControl(lists, false));
    m_State.SetKeyboardControl(a[0]);
    pass(first, a);
    pass(second, b);
    EXPECT_EQ(a[1], NextKeyboardControl(lists, true));
    // The last list ends with a control that takes no focus, so wrapping lands on b[1] and not on
    // b[2].
    EXPECT_EQ(b[1], NextKeyboardControl(lists, false)) << "backwards from the first wraps to the last list";

    ObjectGUIState passive;
    m_State.BeginOnGUI(passive);
    m_State.GetControlID(3, 2, Rectf(), false);
    m_State.EndOnGUI();
    lists.clear();
    lists.push_back(&passive);
    EXPECT_EQ(0, NextKeyboardControl(lists, true)) << "no focusable control anywhere";

    event.type = InputEvent::kUsed;
    m_State.BeginOnGUI(first);
    // With a used event a control gets -1 in place of an ID, even with a hint that had one in
    // earlier passes.
    EXPECT_EQ(-1, m_State.GetControlID(7, 1, Rectf(), false));
    m_State.EndOnGUI();
    const int32_t outside = m_State.GetControlID(7, 1, Rectf(), false);
    EXPECT_EQ(outside + 1, m_State.GetControlID(7, 1, Rectf(), false)) << "outside a pass IDs just count up";
    m_State.SetKeyboardControl(-1);
    // Setting -1 reads back as 0, no focus, so the ID handed out for a used event cannot end up
    // holding the keyboard.
    EXPECT_EQ(0, m_State.GetKeyboardControl());
}

TEST_F(GUIStyleGeometryTest, DisabledOrOutsideTheVisibleAreaPressesReadAsIgnore)
{
    InputEvent event(0);
    struct Case
    {
        int64_t type;
        int32_t enabled, inside;
        int64_t expected;
    };
    // Disabled, presses and keys become ignore, while layout, repaint and used come through
    // unchanged, so a disabled control is still laid out and drawn. Outside the visible area the
    // mouse events are ignored but a key press is not, since it does not depend on where the mouse
    // is.
    const Case cases[] = {
        {InputEvent::kMouseDown, 0, 1, InputEvent::kIgnore},
        {InputEvent::kRepaint, 0, 1, InputEvent::kRepaint},
        {InputEvent::kLayout, 0, 1, InputEvent::kLayout},
        {InputEvent::kUsed, 0, 1, InputEvent::kUsed},
        {InputEvent::kKeyDown, 0, 1, InputEvent::kIgnore},
        {InputEvent::kMouseDown, 1, 0, InputEvent::kIgnore},
        {InputEvent::kMouseUp, 1, 0, InputEvent::kIgnore},
        {InputEvent::kKeyDown, 1, 0, InputEvent::kKeyDown},
        {InputEvent::kMouseDown, 1, 1, InputEvent::kMouseDown},
    };
    for (const Case& c : cases)
    {
        event.type = c.type;
        m_State.m_Enabled = c.enabled;
        // Whether the mouse is inside is set by hand in the clip state, so the event's own
        // position plays no part in the cases.
        m_State.GetClipState().mouseInside = c.inside;
        EXPECT_EQ(c.expected, m_State.GetFilteredEventType(event)) << c.type << " " << c.enabled << c.inside;
    }
    m_State.m_Enabled = 1;
}
