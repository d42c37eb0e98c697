// The scroll view over the real engine: normalized positions, drags at clamped and elastic ends,
// the spring back and inertia on the unscaled clock, the wheel, and scrollbars that hide and free
// the viewport.
#include <gtest/gtest.h>

#include <cmath>

#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Managed/LudexEngine.UI/UiScrollRect.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Transform/RectTransform.h"

using namespace UiEventTests;
using LudexEngine::Vector2;
using LudexEngine::UI::Scrollbar;
using LudexEngine::UI::ScrollRect;
using Movement = LudexEngine::UI::ScrollRect::MovementType;

namespace
{
    class UiScrollRectTest : public UiEventTest
    {
    protected:
        // A 400 x 400 view at the origin over a 400 x 1000 content, centred.
        ScrollRect* MakeView(Movement movement)
        {
            m_View = NewRect("View", nullptr, 400, 400);
            m_Content = NewRect("Content", m_View, 400, 1000);
            auto* scroll = Add<ScrollRect>(m_View, "LudexEngine.UI.dll", "LudexEngine.UI", "ScrollRect");
            scroll->set_content(ManagedRect(m_Content));
            scroll->set_movementType(movement);
            return scroll;
        }
        float ContentY() { return ManagedRect(m_Content)->get_anchoredPosition().y; }
        static LudexEngine::EventSystems::PointerEventData* Pointer(float x, float y)
        {
            auto* data = ostrel::New<LudexEngine::EventSystems::PointerEventData>(nullptr);
            data->position = Vector2{x, y};
            data->button = LudexEngine::EventSystems::PointerButton::Left;
            return data;
        }
        void Frames(ScrollRect* scroll, int count, float dt = 1.0f / 60.0f)
        {
            SetDeltaTimes(dt, dt);
            for (int i = 0; i < count; ++i)
                scroll->LateUpdate();
        }

        GameObject* m_View = nullptr;
        GameObject* m_Content = nullptr;
    };
}

TEST_F(UiScrollRectTest, NormalizedPositionsMapTheHiddenLengthAndASmallContentGrowsToTheView)
{
    ScrollRect* scroll = MakeView(Movement::Elastic);
    EXPECT_NEAR(0.5f, scroll->get_verticalNormalizedPosition(), 1e-5f);
    // The content is exactly as wide as the view: nothing to scroll, the view's min equals the content's.
    EXPECT_EQ(0.0f, scroll->get_horizontalNormalizedPosition());

    scroll->set_verticalNormalizedPosition(1.0f);  // top
    EXPECT_NEAR(-300.0f, ContentY(), 1e-3f);
    scroll->set_verticalNormalizedPosition(0.0f);  // bottom
    EXPECT_NEAR(300.0f, ContentY(), 1e-3f);

    // The same position again neither moves the content nor stops it.
    scroll->set_velocity(Vector2{0.0f, 50.0f});
    scroll->set_verticalNormalizedPosition(0.0f);
    EXPECT_EQ(50.0f, scroll->get_velocity().y);
    scroll->set_verticalNormalizedPosition(0.5f);
    EXPECT_EQ(0.0f, scroll->get_velocity().y);

    // A content narrower than the view, moved left of it, reads 1 on that axis.
    ManagedRect(m_Content)->set_sizeDelta(Vector2{300.0f, 1000.0f});
    ManagedRect(m_Content)->set_anchoredPosition(Vector2{-100.0f, 0.0f});
    EXPECT_EQ(1.0f, scroll->get_horizontalNormalizedPosition());
    EXPECT_FALSE(scroll->get_hScrollingNeeded());
}

TEST_F(UiScrollRectTest, ADestroyedContentLeavesTheViewInactiveAndItsFramesIdle)
{
    ScrollRect* scroll = MakeView(Movement::Elastic);
    scroll->set_velocity(Vector2{0.0f, 500.0f});
    DestroyObjectHighLevel(m_Content);
    m_Content = nullptr;
    EXPECT_FALSE(scroll->IsActive());
    EXPECT_NO_THROW(Frames(scroll, 2));
    EXPECT_NO_THROW(scroll->OnScroll(Pointer(0.0f, 0.0f)));
}

// A destroyed viewport counts as none: the view's own rectangle takes its place.
TEST_F(UiScrollRectTest, ADestroyedViewportGivesWayToTheViewsOwnRectangle)
{
    ScrollRect* scroll = MakeView(Movement::Elastic);
    GameObject* port = NewRect("Port", m_View, 200, 200);
    scroll->set_viewport(ManagedRect(port));
    EXPECT_NEAR(0.5f, scroll->get_verticalNormalizedPosition(), 1e-5f);
    DestroyObjectHighLevel(port);
    m_Log.Clear();
    EXPECT_NO_THROW(Frames(scroll, 2));
    EXPECT_EQ(ManagedRect(m_View), scroll->get_viewRect());
    scroll->set_verticalNormalizedPosition(1.0f);
    EXPECT_NEAR(-300.0f, ContentY(), 1e-3f);
    EXPECT_EQ(std::vector<std::string>{}, m_Log.Messages());
}

TEST_F(UiScrollRectTest, DragsStopAtClampedEndsAndStretchElasticOnesThenSpringBack)
{
    struct Row
    {
        Movement movement;
        float afterDrag;
    };
    // Pulled 100 units past the top of a 400-unit view.
    const float stretch = (1.0f - 1.0f / (100.0f * 0.55f / 400.0f + 1.0f)) * 400.0f;
    const Row rows[] = {{Movement::Clamped, -300.0f}, {Movement::Elastic, -300.0f - stretch},
        {Movement::Unrestricted, -400.0f}};
    for (const Row& row : rows)
    {
        ScrollRect* scroll = MakeView(row.movement);
        scroll->set_verticalNormalizedPosition(1.0f);
        scroll->OnInitializePotentialDrag(Pointer(0, 0));
        scroll->OnBeginDrag(Pointer(0, 0));
        scroll->OnDrag(Pointer(0, -100));
        EXPECT_NEAR(row.afterDrag, ContentY(), 1e-3f) << int(row.movement);
        // Another button is not a drag.
        auto* right = Pointer(0, -300);
        right->button = LudexEngine::EventSystems::PointerButton::Right;
        scroll->OnDrag(right);
        EXPECT_NEAR(row.afterDrag, ContentY(), 1e-3f) << int(row.movement);
        scroll->OnEndDrag(Pointer(0, -100));
        if (row.movement != Movement::Elastic)
            continue;
        Frames(scroll, 1);
        EXPECT_GT(ContentY(), row.afterDrag);  // on its way back
        EXPECT_LT(ContentY(), -300.0f);
        Frames(scroll, 60);
        EXPECT_NEAR(-300.0f, ContentY(), 0.5f);
    }
    EXPECT_NEAR(48.4f, stretch, 0.05f);
}

TEST_F(UiScrollRectTest, InertiaDeceleratesPerSecondOnTheUnscaledClockAndTheWheelTurnsToTheViewsAxis)
{
    ScrollRect* scroll = MakeView(Movement::Unrestricted);
    scroll->set_velocity(Vector2{0.0f, 1000.0f});
    const float start = ContentY();
    Frames(scroll, 600);
    EXPECT_EQ(0.0f, scroll->get_velocity().y);
    // About 1000 / ln(1 / 0.135) in the limit of small steps; 60 steps a second come a little short.
    EXPECT_NEAR(1000.0f / std::log(1.0f / 0.135f), ContentY() - start, 12.0f);
    // A frame of no time moves nothing.
    scroll->set_velocity(Vector2{0.0f, 500.0f});
    const float before = ContentY();
    Frames(scroll, 1, 0.0f);
    EXPECT_EQ(before, ContentY());

    scroll->StopMovement();
    scroll->set_horizontal(false);
    scroll->set_scrollSensitivity(10.0f);
    auto* wheel = Pointer(0, 0);
    wheel->scrollDelta = Vector2{3.0f, 0.0f};  // a sideways wheel on a vertical view
    const float y = ContentY();
    scroll->OnScroll(wheel);
    EXPECT_NEAR(y + 30.0f, ContentY(), 1e-3f);
    EXPECT_EQ(0.0f, ManagedRect(m_Content)->get_anchoredPosition().x);
}

TEST_F(UiScrollRectTest, AnAutoHidingScrollbarHidesForFittingContentAndOtherwiseNarrowsTheViewport)
{
    GameObject* root = NewRect("Scroll", nullptr, 400, 400);
    GameObject* viewport = NewRect("Viewport", root, 400, 400);
    GameObject* content = NewRect("Content", viewport, 400, 300);
    GameObject* barObject = NewRect("Bar", root, 20, 400);
    auto* scroll = Add<ScrollRect>(root, "LudexEngine.UI.dll", "LudexEngine.UI", "ScrollRect");
    auto* bar = Add<Scrollbar>(barObject, "LudexEngine.UI.dll", "LudexEngine.UI", "Scrollbar");
    scroll->set_content(ManagedRect(content));
    scroll->set_viewport(ManagedRect(viewport));
    scroll->set_horizontal(false);
    scroll->set_verticalScrollbar(bar);
    scroll->set_verticalScrollbarSpacing(-3.0f);
    scroll->set_verticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);

    LudexEngine::UIModule::Canvas::SendWillRenderCanvases();
    Frames(scroll, 1);
    EXPECT_FALSE(barObject->IsActive());
    EXPECT_EQ(400.0f, ManagedRect(viewport)->get_rect().width);

    ManagedRect(content)->set_sizeDelta(Vector2{400.0f, 900.0f});
    scroll->SetDirty();  // as a fitter on the content would
    LudexEngine::UIModule::Canvas::SendWillRenderCanvases();
    Frames(scroll, 1);
    EXPECT_TRUE(barObject->IsActive());
    EXPECT_EQ(400.0f - 17.0f, ManagedRect(viewport)->get_rect().width);
    // The handle shows the visible share of the content; the bar moves the content.
    EXPECT_NEAR(400.0f / 900.0f, bar->get_size(), 1e-4f);
    bar->set_value(1.0f);
    EXPECT_NEAR(1.0f, scroll->get_verticalNormalizedPosition(), 1e-4f);

    // A bar outside the scroll view's object turns the expansion off.
    barObject->QueryComponent<Transform>()->SetParent(nullptr, false);
    scroll->set_verticalScrollbar(bar);
    LudexEngine::UIModule::Canvas::SendWillRenderCanvases();
    EXPECT_FALSE(scroll->m_VSliderExpand);
}

// Scrollbars destroyed after the layout cached them are passed over by the next layout pass.
TEST_F(UiScrollRectTest, DestroyedScrollbarsAreSkippedByTheNextLayout)
{
    GameObject* root = NewRect("Scroll", nullptr, 400, 400);
    GameObject* viewport = NewRect("Viewport", root, 400, 400);
    GameObject* content = NewRect("Content", viewport, 900, 900);
    GameObject* vObject = NewRect("VBar", root, 20, 400);
    GameObject* hObject = NewRect("HBar", root, 400, 20);
    auto* scroll = Add<ScrollRect>(root, "LudexEngine.UI.dll", "LudexEngine.UI", "ScrollRect");
    auto* vbar = Add<Scrollbar>(vObject, "LudexEngine.UI.dll", "LudexEngine.UI", "Scrollbar");
    auto* hbar = Add<Scrollbar>(hObject, "LudexEngine.UI.dll", "LudexEngine.UI", "Scrollbar");
    scroll->set_content(ManagedRect(content));
    scroll->set_viewport(ManagedRect(viewport));
    scroll->set_verticalScrollbar(vbar);
    scroll->set_horizontalScrollbar(hbar);
    scroll->set_verticalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
    scroll->set_horizontalScrollbarVisibility(ScrollRect::ScrollbarVisibility::AutoHideAndExpandViewport);
    LudexEngine::UIModule::Canvas::SendWillRenderCanvases();
    Frames(scroll, 1);
    DestroyObjectHighLevel(hObject);
    DestroyObjectHighLevel(vObject);
    m_Log.Clear();
    ManagedRect(content)->set_sizeDelta(Vector2{950.0f, 950.0f});
    scroll->SetDirty();
    LudexEngine::UIModule::Canvas::SendWillRenderCanvases();
    Frames(scroll, 1);
    EXPECT_EQ(std::vector<std::string>{}, m_Log.Messages());
}
