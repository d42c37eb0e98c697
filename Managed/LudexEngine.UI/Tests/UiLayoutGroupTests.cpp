// Layout controllers over the real engine: horizontal, vertical and grid groups placing their
// children, the content size and aspect ratio fitters, and the canvas scaler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Managed/LudexEngine.UI/UiLayoutGroups.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Transform/RectTransform.h"
#include "Testing/InstalledGlobals.h"

using namespace UiEventTests;
using LudexEngine::UI::AspectRatioFitter;
using LudexEngine::UI::CanvasScaler;
using LudexEngine::UI::ContentSizeFitter;
using LudexEngine::UI::GridLayoutGroup;
using LudexEngine::UI::HorizontalLayoutGroup;
using LudexEngine::UI::LayoutElement;
using LudexEngine::UI::LayoutRebuilder;
using LudexEngine::UI::TextAnchor;
using LudexEngine::UI::VerticalLayoutGroup;

namespace
{
    // A rectangle with its origin at the parent's top-left corner and y growing downward, so
    // expected values read as reading order. Anchored positions grow upward, hence the sign change
    // in BoxOf.
    struct LayoutBox
    {
        float x, y, w, h;
    };

    // Stands in for the real screen so that scaler factors depend on fixed numbers. Tests may
    // change the public fields, and the next call of a getter sees the new value.
    class LayoutTestScreen : public ScreenManager
    {
    public:
        int32_t width = 1600, height = 900;
        // The scaler takes 0 as an unknown density and falls back to its own value, as the zero
        // rows of the physical size test show.
        float dpi = 0.0f;
        int32_t GetWidth() override { return width; }
        int32_t GetHeight() override { return height; }
        float GetDPI() override { return dpi; }
    };

    class UiLayoutGroupTest : public UiEventTest
    {
    protected:
        void SetUp() override
        {
            UiEventTest::SetUp();
            // A skip raised in the base SetUp only returns from that function, so it has to be
            // asked for here before the screen is swapped.
            if (IsSkipped())
                return;
            // Must be read before the swap, since TearDown hands this pointer back.
            m_PreviousScreen = InstalledScreenManager();
            SetScreenManager(&m_Screen);
        }
        void TearDown() override
        {
            // The base tears down while m_Screen is still installed, so anything that asks for the
            // screen size during that step gets the test's answer. The old manager has to be back
            // before the fixture ends, because m_Screen is a member and dies with it.
            UiEventTest::TearDown();
            SetScreenManager(m_PreviousScreen);
        }

        // T only gives the type of the result, while the class is looked up by its name in the
        // assembly. The two must therefore name the same class.
        template<typename T>
        T* AddLayout(GameObject* go, const char* name)
        {
            return Add<T>(go, "LudexEngine.UI.dll", "LudexEngine.UI", name);
        }
        // A child reporting the sizes through a layout element (negative: no opinion).
        LayoutElement* Sized(GameObject* parent, const char* name, float min, float preferred, float flexible,
            float minHeight = -1, float preferredHeight = -1, float flexibleHeight = -1)
        {
            // The rect starts at 10 x 10, so a size such as 80 found later can only have come from
            // the layout and not from the starting rect.
            GameObject* go = NewRect(name, parent, 10, 10);
            auto* element = AddLayout<LayoutElement>(go, "LayoutElement");
            element->SetMinWidth(min);
            element->SetPreferredWidth(preferred);
            element->SetFlexibleWidth(flexible);
            element->SetMinHeight(minHeight);
            element->SetPreferredHeight(preferredHeight);
            element->SetFlexibleHeight(flexibleHeight);
            return element;
        }
        static LudexEngine::RectTransform* RectOf(LudexEngine::Component* c)
        {
            return ostrel::As<LudexEngine::RectTransform>(c->get_transform());
        }
        // Left edge and distance of the top edge below the parent's top, in a top-left anchored child.
        static LayoutBox BoxOf(LudexEngine::RectTransform* rect)
        {
            // Holds only for a rect whose two anchors both sit at the parent's top-left corner,
            // because only then is sizeDelta the size and anchoredPosition the pivot's offset from
            // that corner. Scale is not taken into account. Example: size 80 x 100, pivot (0.5,
            // 0.5) and position (40, -50) give x = 40 - 40 = 0 and y = 50 - 50 = 0.
            const LudexEngine::Vector2 size = rect->get_sizeDelta();
            const LudexEngine::Vector2 pos = rect->get_anchoredPosition();
            const LudexEngine::Vector2 pivot = rect->get_pivot();
            return LayoutBox{pos.x - size.x * pivot.x, -pos.y - size.y * (1.0f - pivot.y), size.x, size.y};
        }
        // The resolved size, which is also right for stretched anchors, where sizeDelta is only
        // the difference to the anchored span.
        static LudexEngine::Rect RectSize(LudexEngine::RectTransform* rect) { return rect->get_rect(); }

        LayoutTestScreen m_Screen;
        ScreenManager* m_PreviousScreen = nullptr;
    };
}

TEST_F(UiLayoutGroupTest, HorizontalGroupSharesItsWidthBetweenMinimumPreferredAndFlexibleSizes)
{
    struct Row
    {
        // Used both as the name of the group's object and as the text of a failing check.
        const char* what;
        float width;
        TextAnchor alignment;
        bool forceExpand;
        float flexibleTotal;
        float widths[3];
        float xs[3];
    };
    // Three children of 50 minimum and 80 preferred with two gaps of 10 need 170 at least and 260
    // at best. At 300 the surplus is 40: centring shifts the line by 20, and force expand adds 40
    // / 3 to each child, giving 93.33 and a step of 103.33. At 200 there are 30 of the 90 between
    // minimum and preferred, so each child gets 50 + 30 * 30 / 90 = 60. At 100 each child stays at
    // 50 and the line ends at 170.
    const Row rows[] = {
        {"preferred fits", 300, TextAnchor::UpperLeft, false, 0, {80, 80, 80}, {0, 90, 180}},
        {"surplus moves the line by the alignment", 300, TextAnchor::MiddleCenter, false, 0, {80, 80, 80},
            {20, 110, 200}},
        {"force expand shares the surplus", 300, TextAnchor::UpperLeft, true, 3, {93.333336f, 93.333336f, 93.333336f},
            {0, 103.333336f, 206.66667f}},
        {"between minimum and preferred", 200, TextAnchor::UpperLeft, false, 0, {60, 60, 60}, {0, 70, 140}},
        {"below the minimum the children overflow", 100, TextAnchor::UpperLeft, false, 0, {50, 50, 50}, {0, 60, 120}},
    };
    for (const Row& row : rows)
    {
        GameObject* group = NewRect(row.what, nullptr, row.width, 100);
        auto* layout = AddLayout<HorizontalLayoutGroup>(group, "HorizontalLayoutGroup");
        layout->set_spacing(10);
        layout->set_childAlignment(row.alignment);
        // Force expand counts each child as flexible with a share of 1 although the children
        // report 0, which is why the flexible total of that row is 3.
        layout->set_childForceExpandWidth(row.forceExpand);
        LayoutElement* children[3];
        for (int i = 0; i < 3; ++i)
            children[i] = Sized(group, "Child", 50, 80, 0);
        // Lays out at once, without waiting for the canvas update, so the totals and rects can be
        // read right after it.
        LayoutRebuilder::ForceRebuildImmediate(ManagedRect(group));
        EXPECT_EQ(170.0f, layout->GetMinWidthImpl()) << row.what;
        EXPECT_EQ(260.0f, layout->GetPreferredWidthImpl()) << row.what;
        EXPECT_EQ(row.flexibleTotal, layout->GetFlexibleWidthImpl()) << row.what;
        for (int i = 0; i < 3; ++i)
        {
            const LayoutBox box = BoxOf(RectOf(children[i]));
            EXPECT_NEAR(row.widths[i], box.w, 1e-3f) << row.what << " child " << i;
            EXPECT_NEAR(row.xs[i], box.x, 1e-3f) << row.what << " child " << i;
            // One mask for each axis. The group must record everything it sets on a child, and it
            // does so for both axes even when the child's size did not have to give way.
            EXPECT_EQ(0x1F02 | 0x2F04, layout->get_tracker()->DrivenOf(RectOf(children[i]))) << row.what;
        }
    }
}

TEST_F(UiLayoutGroupTest, AcrossTheLineChildrenStretchOrKeepTheirPreferredSizeWithinTheInnerSpace)
{
    GameObject* group = NewRect("Group", nullptr, 300, 100);
    auto* layout = AddLayout<HorizontalLayoutGroup>(group, "HorizontalLayoutGroup");
    // Padding takes 20 off the height, leaving an inner space of 80 that begins at 10.
    layout->set_padding(ostrel::New<LudexEngine::UI::RectOffset>(5, 5, 10, 10));
    layout->set_childAlignment(TextAnchor::MiddleLeft);
    // With force expand on, children without a flexible height would be stretched as well, and the
    // preferred sizes below could not be told apart.
    layout->set_childForceExpandHeight(false);
    LayoutElement* small = Sized(group, "Small", 10, 10, 0, 20, 30, -1);
    LayoutElement* tall = Sized(group, "Tall", 10, 10, 0, 20, 200, -1);
    LayoutElement* stiff = Sized(group, "Stiff", 10, 10, 0, 120, 150, -1);
    LayoutElement* stretchy = Sized(group, "Stretchy", 10, 10, 0, 5, 10, 1);
    LayoutRebuilder::ForceRebuildImmediate(ManagedRect(group));

    // Across the line the group reports the largest child and not the sum: 120 + 20 here, 200 + 20
    // for the preferred height, and 1 as the largest flexible value.
    EXPECT_EQ(140.0f, layout->GetMinHeightImpl());  // the largest minimum plus the padding
    EXPECT_EQ(220.0f, layout->GetPreferredHeightImpl());
    EXPECT_EQ(1.0f, layout->GetFlexibleHeightImpl());
    // Inner height 80: (height, top) for each child, centred in the inner space when smaller.
    const float expected[4][2] = {{30, 35}, {80, 10}, {120, -10}, {80, 10}};
    LayoutElement* children[4] = {small, tall, stiff, stretchy};
    for (int i = 0; i < 4; ++i)
    {
        const LayoutBox box = BoxOf(RectOf(children[i]));
        EXPECT_NEAR(expected[i][0], box.h, 1e-4f) << i;
        EXPECT_NEAR(expected[i][1], box.y, 1e-4f) << i;
    }
    // Padding on the line: the first child starts after the left padding.
    EXPECT_NEAR(5.0f, BoxOf(RectOf(small)).x, 1e-4f);
}

TEST_F(UiLayoutGroupTest, VerticalGroupStacksDownwardAndHonoursSizeControlScaleAndIgnoredChildren)
{
    GameObject* group = NewRect("Column", nullptr, 100, 400);
    auto* layout = AddLayout<VerticalLayoutGroup>(group, "VerticalLayoutGroup");
    layout->set_spacing(4);
    // Without size control the group reads each child's own rect as its size, so force expand can
    // only widen the slots and not the children.
    layout->set_childControlHeight(false);
    layout->set_childForceExpandHeight(true);
    layout->set_childControlWidth(false);
    layout->set_childForceExpandWidth(false);
    layout->set_childScaleHeight(true);
    layout->set_childAlignment(TextAnchor::UpperCenter);

    GameObject* first = NewRect("First", group, 40, 50);
    GameObject* ignored = NewRect("Ignored", group, 33, 33);
    auto* ignorer = AddLayout<LayoutElement>(ignored, "LayoutElement");
    ignorer->SetIgnoreLayout(true);
    ignorer->set_enabled(false);  // a disabled element still takes its object out
    GameObject* hidden = NewRect("Hidden", group, 10, 10);
    // An inactive child is left out like the ignored one, without needing a layout element.
    hidden->SetActive(false);
    GameObject* half = NewRect("Half", group, 60, 100);
    half->QueryComponent<Transform>()->SetLocalScale(Vector3f(1.0f, 0.5f, 1.0f));
    // A position that no layout step would produce, so that the later check shows whether the
    // group touched this child.
    ManagedRect(ignored)->set_anchoredPosition(LudexEngine::Vector2{7, 8});
    LayoutRebuilder::ForceRebuildImmediate(ManagedRect(group));

    // Two of the four children remain. This is an ASSERT because the sums below make no sense with
    // another count.
    ASSERT_EQ(2, layout->get_rectChildren()->get_Count());
    // Sizes kept; the scaled child counts half its height and half its forced flexible share (1.5 in all),
    // so the surplus 400 - 104 gives each slot 296 / 1.5; each child sits at the top of its slot.
    EXPECT_EQ(104.0f, layout->GetPreferredHeightImpl());
    // 1 for the first child and 0.5 for the one scaled to half. The share per unit of flexibility
    // is 296 / 1.5 = 197.33.
    EXPECT_EQ(1.5f, layout->GetFlexibleHeightImpl());
    const LayoutBox a = BoxOf(ManagedRect(first));
    const LayoutBox b = BoxOf(ManagedRect(half));  // its vertical arithmetic is scaled, see below
    EXPECT_EQ(50.0f, a.h);
    EXPECT_EQ(100.0f, b.h);
    EXPECT_NEAR(0.0f, a.y, 1e-4f);
    // The first slot is 50 + 197.33 high and the gap is 4, so the second child begins at 251.33.
    // Its pivot lies half of its scaled height lower, 100 * 0.5 * 0.5 = 25. BoxOf would subtract
    // the unscaled 50, so the top edge is worked out by hand here.
    EXPECT_NEAR(50.0f + 296.0f / 1.5f + 4.0f, -ManagedRect(half)->get_anchoredPosition().y - 100.0f * 0.5f * 0.5f,
        1e-3f);
    // Width not controlled: centred by the alignment in the 100 wide column.
    EXPECT_NEAR(30.0f, a.x, 1e-4f);
    // (100 - 60) / 2, while the first child has (100 - 40) / 2 = 30.
    EXPECT_NEAR(20.0f, b.x, 1e-4f);
    // Compared with the row test, the bits of 0x3000 are absent: the group places these children
    // but leaves their sizes alone.
    EXPECT_EQ(0x0F02 | 0x0F04, layout->get_tracker()->DrivenOf(ManagedRect(first)));
    // The ignored child keeps its rect.
    EXPECT_EQ(7.0f, ManagedRect(ignored)->get_anchoredPosition().x);
    EXPECT_EQ(0, layout->get_tracker()->DrivenOf(ManagedRect(ignored)));
}

TEST_F(UiLayoutGroupTest, GridCountsRowsAndColumnsAndPlacesCellsFromItsStartCorner)
{
    // With cells of 100 and gaps of 10, three columns take 3 * 100 + 2 * 10 = 320, so the grid is
    // exactly wide enough for them.
    GameObject* grid = NewRect("Grid", nullptr, 320, 500);
    auto* layout = AddLayout<GridLayoutGroup>(grid, "GridLayoutGroup");
    layout->set_spacing(LudexEngine::Vector2{10, 10});
    std::vector<GameObject*> cells;
    for (int i = 0; i < 7; ++i)
        cells.push_back(NewRect("Cell", grid, 5, 5));
    LudexEngine::RectTransform* rect = ManagedRect(grid);

    LayoutRebuilder::ForceRebuildImmediate(rect);
    // A flexible grid can shrink to a single column, so its minimum is the width of one cell.
    EXPECT_EQ(100.0f, layout->GetMinWidthImpl());
    EXPECT_EQ(320.0f, layout->GetPreferredWidthImpl());  // ceil(sqrt 7) = 3 columns
    EXPECT_EQ(-1.0f, layout->GetFlexibleWidthImpl());
    EXPECT_EQ(320.0f, layout->GetPreferredHeightImpl());  // exactly 3 columns fit: 3 rows
    // Cell 4 is in the second row and second column, one step of 110 along each axis. Its own size
    // of 5 is replaced by the cell size.
    EXPECT_EQ(100.0f, BoxOf(ManagedRect(cells[4])).w);
    EXPECT_NEAR(110.0f, BoxOf(ManagedRect(cells[4])).x, 1e-4f);
    EXPECT_NEAR(110.0f, BoxOf(ManagedRect(cells[4])).y, 1e-4f);
    // A hundredth less than three columns need. Only whole columns count, so the grid drops to
    // two, and seven cells then need four rows: 4 * 100 + 3 * 10 = 430.
    rect->set_sizeDelta(LudexEngine::Vector2{319.99f, 500});
    LayoutRebuilder::ForceRebuildImmediate(rect);
    EXPECT_EQ(430.0f, layout->GetPreferredHeightImpl());  // 2 columns, 4 rows

    layout->set_constraint(GridLayoutGroup::Constraint::FixedColumnCount);
    // The count is held at 1 or more, since a grid of no columns could not hold a cell.
    layout->set_constraintCount(0);
    EXPECT_EQ(1, layout->get_constraintCount());
    layout->set_constraintCount(2);
    LayoutRebuilder::ForceRebuildImmediate(rect);
    // 2 * 100 + 10. The fixed count now decides the preferred width, not the square root of the
    // number of cells.
    EXPECT_EQ(210.0f, layout->GetPreferredWidthImpl());
    EXPECT_EQ(430.0f, layout->GetPreferredHeightImpl());
    // Cell 5 with two columns is in row 5 / 2 = 2 and column 5 % 2 = 1, hence x = 110 and y = 220.
    EXPECT_NEAR(110.0f, BoxOf(ManagedRect(cells[5])).x, 1e-4f);
    EXPECT_NEAR(220.0f, BoxOf(ManagedRect(cells[5])).y, 1e-4f);

    // Lower-right start, rows first, 3 x 3 used cells in a 320 x 320 rect.
    layout->set_constraint(GridLayoutGroup::Constraint::Flexible);
    layout->set_startCorner(GridLayoutGroup::Corner::LowerRight);
    rect->set_sizeDelta(LudexEngine::Vector2{320, 320});
    LayoutRebuilder::ForceRebuildImmediate(rect);
    // Each entry is the cell's index, then x and y. Filling starts at the lower right and runs
    // leftward, then upward: cell 0 is at (220, 220), cell 2 ends the bottom row at x = 0, and
    // cell 6 is alone in the top row at the right.
    const float expected[3][3] = {{0, 220, 220}, {2, 0, 220}, {6, 220, 0}};
    for (const auto& e : expected)
    {
        const LayoutBox box = BoxOf(ManagedRect(cells[size_t(e[0])]));
        EXPECT_NEAR(e[1], box.x, 1e-4f) << e[0];
        EXPECT_NEAR(e[2], box.y, 1e-4f) << e[0];
    }

    // No positive cell pitch: unlimited columns, one row.
    layout->set_startCorner(GridLayoutGroup::Corner::UpperLeft);
    // Width plus gap is 0, so dividing by it cannot give a column count. The vertical step is
    // still 20 + 10 = 30, so a cell that wrapped into a second row would show up at y = 30.
    layout->set_cellSize(LudexEngine::Vector2{0, 20});
    layout->set_spacing(LudexEngine::Vector2{0, 10});
    LayoutRebuilder::ForceRebuildImmediate(rect);
    for (GameObject* cell : cells)
        EXPECT_NEAR(0.0f, BoxOf(ManagedRect(cell)).y, 1e-4f);
}

TEST_F(UiLayoutGroupTest, AGroupQueuesItselfThroughTheRegistryAndDefersMarksMadeDuringALayoutRun)
{
    // The registry is shared by all tests, so the queue has to be emptied before its entries can
    // be counted.
    LudexEngine::UIModule::Canvas::SendWillRenderCanvases();  // what earlier tests left queued
    GameObject* group = NewRect("Row", nullptr, 300, 50);
    auto* layout = AddLayout<HorizontalLayoutGroup>(group, "HorizontalLayoutGroup");
    LayoutElement* child = Sized(group, "Child", 10, 20, 0);
    auto* registry = LudexEngine::UI::CanvasUpdateRegistry::GetInstance();
    // Adding the group and then setting up its child gives several reasons for a rebuild, yet the
    // queue holds the row once.
    ASSERT_EQ(1, registry->m_LayoutQueue->get_Count());
    // Sending the event runs the queued layouts, as the canvas does before it renders.
    LudexEngine::UIModule::Canvas::SendWillRenderCanvases();
    EXPECT_EQ(300.0f, BoxOf(RectOf(child)).w);  // force expand on: the only child takes it all
    EXPECT_EQ(0, registry->m_LayoutQueue->get_Count());

    // Disabling leaves the child at its last rect.
    layout->set_enabled(false);
    LudexEngine::UIModule::Canvas::SendWillRenderCanvases();
    EXPECT_EQ(300.0f, BoxOf(RectOf(child)).w);

    // A mark made while the layout runs is not queued into that run.
    layout->set_enabled(true);
    // Enabling the group may queue it again. This run clears that, so the counts below come only
    // from the SetDirty calls.
    LudexEngine::UIModule::Canvas::SendWillRenderCanvases();
    // Set by hand to act as a layout run in progress. The mark made meanwhile must not enter the
    // queue, not even once the flag is off again, while the next mark outside a run is queued as
    // usual.
    registry->m_RebuildingLayout = true;
    layout->SetDirty();
    registry->m_RebuildingLayout = false;
    EXPECT_EQ(0, registry->m_LayoutQueue->get_Count());
    layout->SetDirty();
    EXPECT_EQ(1, registry->m_LayoutQueue->get_Count());
}

TEST_F(UiLayoutGroupTest, ContentSizeFitterSizesItsRectToTheReportedSizesWhateverItsAnchors)
{
    GameObject* parent = NewRect("Parent", nullptr, 400, 300);
    GameObject* go = NewRect("Fitted", parent, 10, 10);
    LudexEngine::RectTransform* rect = ManagedRect(go);
    // The anchors span half of the 400 wide parent, so the width is 200 + sizeDelta. The size and
    // sizeDelta differ here, and a fitter that wrote the wanted width straight into sizeDelta
    // would end up 200 too wide.
    rect->set_anchorMin(LudexEngine::Vector2{0.25f, 0.0f});
    rect->set_anchorMax(LudexEngine::Vector2{0.75f, 0.0f});
    auto* element = AddLayout<LayoutElement>(go, "LayoutElement");
    element->SetPreferredWidth(137);
    element->SetMinHeight(40);
    element->SetPreferredHeight(90);
    auto* fitter = AddLayout<ContentSizeFitter>(go, "ContentSizeFitter");
    LudexEngine::UIModule::Canvas::SendWillRenderCanvases();
    // 200 from the anchors plus the sizeDelta of 10 it was created with.
    EXPECT_EQ(210.0f, RectSize(rect).width);  // both unconstrained: left alone
    EXPECT_EQ(0, fitter->get_tracker()->DrivenOf(rect));

    fitter->set_horizontalFit(ContentSizeFitter::FitMode::PreferredSize);
    fitter->set_verticalFit(ContentSizeFitter::FitMode::MinSize);
    LudexEngine::UIModule::Canvas::SendWillRenderCanvases();
    EXPECT_NEAR(137.0f, RectSize(rect).width, 1e-4f);
    // To be 137 wide inside a span of 200 the sizeDelta has to be negative, -63.
    EXPECT_NEAR(137.0f - 200.0f, rect->get_sizeDelta().x, 1e-4f);
    EXPECT_NEAR(40.0f, RectSize(rect).height, 1e-4f);
    // Both sizes are driven now, and the position stays free for others to set.
    EXPECT_EQ(0x3000, fitter->get_tracker()->DrivenOf(rect));

    // Disabling keeps the size.
    fitter->set_enabled(false);
    LudexEngine::UIModule::Canvas::SendWillRenderCanvases();
    EXPECT_NEAR(137.0f, RectSize(rect).width, 1e-4f);
}

TEST_F(UiLayoutGroupTest, AspectRatioFitterDerivesOneSideOrFitsAndCoversItsParent)
{
    GameObject* parent = NewRect("Parent", nullptr, 400, 300);
    GameObject* go = NewRect("Kept", parent, 100, 10);
    LudexEngine::RectTransform* rect = ManagedRect(go);
    auto* fitter = AddLayout<AspectRatioFitter>(go, "AspectRatioFitter");

    // The ratio is width by height, so a width of 100 at 0.5 gives a height of 200. The fitter
    // acts as soon as it is set, with no canvas update in between.
    fitter->set_aspectRatio(0.5f);
    fitter->set_aspectMode(AspectRatioFitter::AspectMode::WidthControlsHeight);
    EXPECT_NEAR(200.0f, RectSize(rect).height, 1e-4f);
    // Resizing the rect makes the fitter work again: 120 / 0.5 = 240. The height passed in is
    // merely the current one and is replaced.
    rect->set_sizeDelta(LudexEngine::Vector2{120, RectSize(rect).height});
    EXPECT_NEAR(240.0f, RectSize(rect).height, 1e-4f);

    fitter->set_aspectRatio(2.0f);
    // The parent is 400 x 300. At ratio 2 the full width needs a height of 200, which fits,
    // whereas the full height would need a width of 600. FitInParent takes the first and
    // CoverParent the second.
    fitter->set_aspectMode(AspectRatioFitter::AspectMode::FitInParent);
    EXPECT_NEAR(400.0f, RectSize(rect).width, 1e-4f);
    EXPECT_NEAR(200.0f, RectSize(rect).height, 1e-4f);
    EXPECT_EQ(0.0f, rect->get_anchoredPosition().x);
    fitter->set_aspectMode(AspectRatioFitter::AspectMode::CoverParent);
    EXPECT_NEAR(600.0f, RectSize(rect).width, 1e-4f);
    EXPECT_NEAR(300.0f, RectSize(rect).height, 1e-4f);
    EXPECT_EQ(0x3F06, fitter->get_tracker()->DrivenOf(rect));

    // A ratio of 0 leaves the rect as it is instead of giving it an endless size.
    fitter->set_aspectRatio(0.0f);
    // Deriving the height would divide 600 by 0. The height stays at the 300 that CoverParent
    // left.
    fitter->set_aspectMode(AspectRatioFitter::AspectMode::WidthControlsHeight);
    EXPECT_NEAR(300.0f, RectSize(rect).height, 1e-4f);
    fitter->set_enabled(false);
    EXPECT_NEAR(600.0f, RectSize(rect).width, 1e-4f);
}

TEST_F(UiLayoutGroupTest, CanvasScalerFactorsFollowTheScreenSizeMatchModes)
{
    struct Row
    {
        CanvasScaler::ScreenMatchMode mode;
        float match;
        float factor;
    };
    // On the 1600 x 900 screen the factors correspond to a reference of 800 x 600: 1600 / 800 = 2
    // by width and 900 / 600 = 1.5 by height. A match of 0.5 averages their logarithms, so it
    // gives sqrt(2 * 1.5) = 1.7320508 and not 1.75. A match of 3 is treated as 1. Expand takes the
    // smaller factor and Shrink the larger, and an unknown mode gives 1.
    const Row rows[] = {
        {CanvasScaler::ScreenMatchMode::MatchWidthOrHeight, 0.0f, 2.0f},
        {CanvasScaler::ScreenMatchMode::MatchWidthOrHeight, 1.0f, 1.5f},
        {CanvasScaler::ScreenMatchMode::MatchWidthOrHeight, 0.5f, 1.7320508f},
        {CanvasScaler::ScreenMatchMode::MatchWidthOrHeight, 3.0f, 1.5f},
        {CanvasScaler::ScreenMatchMode::Expand, 0.0f, 1.5f},
        {CanvasScaler::ScreenMatchMode::Shrink, 0.0f, 2.0f},
        {CanvasScaler::ScreenMatchMode(7), 0.0f, 1.0f},
    };
    GameObject* go = NewRect("Canvas", nullptr, 10, 10);
    AddComponent(*go, TypeOf<UI::Canvas>());
    UI::Canvas& canvas = *go->QueryComponent<UI::Canvas>();
    canvas.SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    auto* scaler = AddLayout<CanvasScaler>(go, "CanvasScaler");
    EXPECT_EQ(1.0f, canvas.GetScaleFactor());
    scaler->set_uiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
    for (const Row& row : rows)
    {
        scaler->set_screenMatchMode(row.mode);
        scaler->set_matchWidthOrHeight(row.match);
        // Called directly because no player loop runs here to do it each frame.
        scaler->Update();
        EXPECT_NEAR(row.factor, canvas.GetScaleFactor(), 1e-5f) << int(row.mode) << " " << row.match;
    }

    // Setter guards.
    scaler->set_scaleFactor(0.0f);
    EXPECT_EQ(0.01f, scaler->get_scaleFactor());
    scaler->set_defaultSpriteDPI(0.0f);
    EXPECT_EQ(1.0f, scaler->get_defaultSpriteDPI());
    // Components too close to 0 are moved out to 0.00001 and keep their sign, with 0 counting as
    // positive. The screen size is divided by them, so they must not reach 0.
    scaler->set_referenceResolution(LudexEngine::Vector2{0.0f, -0.000001f});
    EXPECT_EQ(0.00001f, scaler->get_referenceResolution().x);
    EXPECT_EQ(-0.00001f, scaler->get_referenceResolution().y);

    // Disabling gives the canvas factor 1 and 100 pixels per unit back.
    scaler->set_enabled(false);
    EXPECT_EQ(1.0f, canvas.GetScaleFactor());
    EXPECT_EQ(100.0f, canvas.GetReferencePixelsPerUnit());
}

TEST_F(UiLayoutGroupTest, CanvasScalerInPhysicalAndWorldModesAndOnlyOnRootCanvases)
{
    struct Row
    {
        CanvasScaler::Unit unit;
        float dpi;
        float factor;
        float pixelsPerUnit;
    };
    // The factor is dots per inch divided by units per inch: 326 / 72 = 4.5278 for points. A
    // density of 0 is replaced by 96, giving 96 / 72 and, for centimetres, 96 / 2.54. Pixels per
    // unit is 100 * units per inch / 96 and ignores the screen, so both rows of points have 75. An
    // unknown unit counts as one per inch.
    const Row rows[] = {
        {CanvasScaler::Unit::Points, 326.0f, 4.5277777f, 75.0f},
        {CanvasScaler::Unit::Points, 0.0f, 1.3333333f, 75.0f},
        {CanvasScaler::Unit::Centimeters, 0.0f, 37.795275f, 2.6458333f},
        {CanvasScaler::Unit(9), 0.0f, 96.0f, 1.0416666f},
    };
    GameObject* go = NewRect("Canvas", nullptr, 10, 10);
    AddComponent(*go, TypeOf<UI::Canvas>());
    UI::Canvas& canvas = *go->QueryComponent<UI::Canvas>();
    canvas.SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    auto* scaler = AddLayout<CanvasScaler>(go, "CanvasScaler");
    scaler->set_uiScaleMode(CanvasScaler::ScaleMode::ConstantPhysicalSize);
    for (const Row& row : rows)
    {
        m_Screen.dpi = row.dpi;
        scaler->set_physicalUnit(row.unit);
        scaler->Update();
        EXPECT_NEAR(row.factor, canvas.GetScaleFactor(), 1e-4f) << int(row.unit) << " " << row.dpi;
        EXPECT_NEAR(row.pixelsPerUnit, canvas.GetReferencePixelsPerUnit(), 1e-4f) << int(row.unit);
    }

    scaler->set_dynamicPixelsPerUnit(4.0f);
    // In world space the render mode wins over the physical size mode: the factor is the dynamic
    // pixels per unit, and the reference pixels per unit go back to the plain 100.
    canvas.SetRenderMode(UI::kRenderModeWorldSpace);
    scaler->Update();
    EXPECT_EQ(4.0f, canvas.GetScaleFactor());
    EXPECT_EQ(100.0f, canvas.GetReferencePixelsPerUnit());

    // A nested canvas is left alone.
    GameObject* nested = NewRect("Nested", go, 10, 10);
    AddComponent(*nested, TypeOf<UI::Canvas>());
    auto* inner = AddLayout<CanvasScaler>(nested, "CanvasScaler");
    // A factor that would be noticed if it were applied. The scaler of a nested canvas stops
    // before recording it, so m_PrevScaleFactor stays at 1 and the outer canvas keeps its 4.
    inner->set_scaleFactor(3.0f);
    inner->Update();
    EXPECT_EQ(1.0f, inner->m_PrevScaleFactor);
    EXPECT_EQ(4.0f, canvas.GetScaleFactor());
}

TEST_F(UiLayoutGroupTest, ScriptsAddScriptComponentsWithTheirScriptAndRules)
{
    GameObject* row = NewObject("Row");
    // The object must start with a plain Transform, or the later check could not show that adding
    // the group brought the RectTransform.
    ASSERT_EQ(nullptr, row->QueryComponent<UI::RectTransform>());
    System::Object* added = Managed(row)->AddComponent(ostrel::TypeObjectOf<HorizontalLayoutGroup>());
    auto* group = ostrel::As<HorizontalLayoutGroup>(added);
    ASSERT_NE(nullptr, group);
    // The required RectTransform came first, in place of the Transform.
    EXPECT_NE(nullptr, row->QueryComponent<UI::RectTransform>());
    // The RectTransform took over the Transform's place, so with the group there are two
    // components and the script is at index 1.
    ASSERT_EQ(2, row->GetComponentCount());
    auto* behaviour = static_cast<MonoBehaviour*>(row->GetComponentAtIndex(1));
    ASSERT_TRUE(behaviour->IsScriptBehaviour());
    // The managed object handed to the caller has to be the very instance the native behaviour
    // holds, not a second one.
    EXPECT_EQ(reinterpret_cast<ScriptingObjectPtr>(group), behaviour->GetInstance());
    // Awake has already run by the time AddComponent returns, so callers may use the component
    // straight away.
    EXPECT_TRUE(behaviour->IsAwakeCalled());
    ASSERT_NE(nullptr, behaviour->GetScript());
    EXPECT_EQ("HorizontalLayoutGroup", std::string(behaviour->GetScript()->GetScriptClassName().c_str()));

    // Another object's group runs the same script.
    GameObject* column = NewObject("Column");
    ASSERT_NE(nullptr, Managed(column)->AddComponent(ostrel::TypeObjectOf<HorizontalLayoutGroup>()));
    EXPECT_EQ(behaviour->GetScript(), static_cast<MonoBehaviour*>(column->GetComponentAtIndex(1))->GetScript());

    // Refusals add nothing, log the rule's text and give null.
    struct Refusal
    {
        // The first entry is refused although the two classes differ, because the rule of one per
        // object belongs to their common base, which the message names. The second is refused for
        // being abstract.
        System::Type* type;
        const char* message;
    } refusals[] = {
        {ostrel::TypeObjectOf<VerticalLayoutGroup>(),
            "Can't add 'VerticalLayoutGroup' to Row because a 'HorizontalLayoutGroup' is already added to the game "
            "object!\nA GameObject can only contain one 'LayoutGroup' component."},
        {ostrel::TypeObjectOf<LudexEngine::UI::LayoutGroup>(),
            "Can't add script behaviour LayoutGroup. The script class can't be abstract!"},
    };
    for (const Refusal& refusal : refusals)
    {
        // Cleared for each case, so a message logged by an earlier one cannot satisfy the check
        // below.
        m_Log.Clear();
        EXPECT_EQ(nullptr, Managed(row)->AddComponent(refusal.type)) << refusal.message;
        // Still the RectTransform and the first group: a refused add must not leave a half-made
        // component behind.
        EXPECT_EQ(2, row->GetComponentCount());
        EXPECT_TRUE(m_Log.Contains(refusal.message)) << refusal.message;
    }
}
