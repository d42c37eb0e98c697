// The UI drawing side, continued: raycast filters, layout sizes and passes, rectangle utilities, the will-render
// event, the utilities' display and 2D-query bindings, and the ray query cache without 2D physics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Managed/LudexEngine.UI/Tests/UiGraphicsTestSupport.h"
#include "Managed/LudexEngine.UI/UiLayout.h"
#include "Managed/LudexEngine.UI/UiMasking.h"
#include "Managed/LudexEngine.UI/UiText.h"
#include "Managed/LudexEngine.UI/UiUtilities.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Transform/RectTransform.h"

using namespace UiEventTests;
using LudexEngine::Color;
using LudexEngine::UI::Graphic;
using LudexEngine::UI::LayoutElement;
using LudexEngine::UI::LayoutRebuilder;
using LudexEngine::UI::LayoutUtility;
using LudexEngine::UI::UniqueList;
using LudexEngine::UI::VertexHelper;
using LudexEngine::UIModule::RectTransformUtility;

TEST_F(UiGraphicsTest, RaycastFiltersFollowGroupsUpToACanvasThatOverridesSorting)
{
    GameObject* canvas = CanvasObject("Canvas");
    GameObject* outer = RectObject("Outer", canvas);
    GameObject* inner = RectObject("Inner", outer);
    GameObject* image = RectObject("Image", inner);
    CountingGraphic* graphic = GraphicOn(image);
    auto* outerGroup = static_cast<UI::CanvasGroup*>(AddComponent(*outer, TypeOf<UI::CanvasGroup>()));
    const LudexEngine::Vector2 point{0.0f, 0.0f};

    EXPECT_TRUE(graphic->Raycast(point, nullptr));
    outerGroup->SetBlocksRaycasts(false);
    EXPECT_FALSE(graphic->Raycast(point, nullptr));
    // A group that ignores its parents answers for the groups above it.
    auto* innerGroup = static_cast<UI::CanvasGroup*>(AddComponent(*inner, TypeOf<UI::CanvasGroup>()));
    innerGroup->SetIgnoreParentGroups(true);
    EXPECT_TRUE(graphic->Raycast(point, nullptr));
    innerGroup->SetBlocksRaycasts(false);
    EXPECT_FALSE(graphic->Raycast(point, nullptr));
    // A canvas that overrides sorting ends the walk after its own object.
    innerGroup->SetBlocksRaycasts(true);
    innerGroup->SetIgnoreParentGroups(false);
    EXPECT_FALSE(graphic->Raycast(point, nullptr));
    auto* nested = static_cast<UI::Canvas*>(AddComponent(*inner, TypeOf<UI::Canvas>()));
    nested->SetOverrideSorting(true);
    EXPECT_TRUE(graphic->Raycast(point, nullptr));
    graphic->set_enabled(false);
    EXPECT_FALSE(graphic->Raycast(point, nullptr));
}

TEST_F(UiGraphicsTest, LayoutSizesResolveByPriorityThenByTheLargestValue)
{
    struct Row
    {
        const char* what;
        float elementPreferred;
        int32_t elementPriority;
        float elementMin;
        bool elementEnabled;
        float expectedPreferred;
        float expectedMin;
        float elementFlexible;
        float expectedFlexible;
    };
    // The source reports preferred 120 and minimum 30 at priority 0, and no flexible size, as a text
    // graphic would.
    const Row rows[] = {
        {"a set value at priority 1 wins", 200, 1, -1, true, 200, 30, 2, 2},
        {"no opinion leaves the source's value", -1, 1, -1, true, 120, 30, -1, 0},
        {"equal priority takes the larger value", 100, 0, -1, true, 120, 30, 0.5f, 0.5f},
        {"equal priority, larger here", 150, 0, -1, true, 150, 30, -1, 0},
        {"preferred is never below the minimum", 100, 1, 300, true, 300, 300, -1, 0},
        {"a disabled element has no say", 200, 1, -1, false, 120, 30, 3, 0},
    };
    for (const Row& row : rows)
    {
        GameObject* go = RectObject(row.what, nullptr);
        auto* source = AddTest<FixedSizeSource>(go, "FixedSizeSource");
        source->minWidth = 30.0f;
        source->preferredWidth = 120.0f;
        source->priority = 0;
        auto* element = Add<LayoutElement>(go, "LudexEngine.UI.dll", "LudexEngine.UI", "LayoutElement");
        element->SetPreferredWidth(row.elementPreferred);
        element->SetLayoutPriority(row.elementPriority);
        element->SetMinWidth(row.elementMin);
        element->SetFlexibleWidth(row.elementFlexible);
        element->set_enabled(row.elementEnabled);
        LudexEngine::RectTransform* rect = ManagedRect(go);
        EXPECT_EQ(row.expectedPreferred, LayoutUtility::GetPreferredWidth(rect)) << row.what;
        EXPECT_EQ(row.expectedPreferred, LayoutUtility::GetPreferredSize(rect, 0)) << row.what;
        EXPECT_EQ(row.expectedMin, LayoutUtility::GetMinWidth(rect)) << row.what;
        EXPECT_EQ(row.expectedFlexible, LayoutUtility::GetFlexibleWidth(rect)) << row.what;
        EXPECT_EQ(row.expectedFlexible, LayoutUtility::GetFlexibleSize(rect, 0)) << row.what;
        EXPECT_EQ(0.0f, LayoutUtility::GetPreferredHeight(rect)) << row.what;
    }
    EXPECT_EQ(0.0f, LayoutUtility::GetLayoutProperty(nullptr, LayoutUtility::SelectorOf(0), 7.0f));
}

TEST_F(UiGraphicsTest, AMarkQueuesTheOutermostActiveGroupOnceAndItsPassesRunInOrder)
{
    GameObject* outer = RectObject("Outer", nullptr);
    GameObject* middle = RectObject("Middle", outer);
    GameObject* inner = RectObject("Inner", middle);
    GameObject* a = RectObject("A", inner);
    GameObject* b = RectObject("B", inner);
    GameObject* lone = RectObject("Lone", nullptr);
    GameObject* loneChild = RectObject("LoneChild", lone);
    AddTest<PassGroup>(outer, "PassGroup");
    auto* middleGroup = AddTest<PassGroup>(middle, "PassGroup");
    AddTest<PassGroup>(inner, "PassGroup");
    AddTest<PassFitter>(inner, "PassFitter");
    AddTest<PassGroup>(a, "PassGroup");

    CanvasUpdateRegistry* registry = CanvasUpdateRegistry::GetInstance();
    LayoutRebuilder::MarkForRebuild(ManagedRect(loneChild));  // no group above, no controller
    EXPECT_EQ(0, registry->m_LayoutQueue->get_Count());
    LayoutRebuilder::MarkForRebuild(ManagedRect(a));
    LayoutRebuilder::MarkForRebuild(ManagedRect(b));
    ASSERT_EQ(1, registry->m_LayoutQueue->get_Count());
    EXPECT_EQ(ManagedRect(outer), registry->m_LayoutQueue->get_Item(0)->GetTransform());

    WillRender();
    // Sizes bottom-up, placement top-down; a fitter before the group on its object.
    const std::vector<std::string> expected = {"calc-x A", "calc-x Inner", "calc-x Middle", "calc-x Outer",
        "apply-x Outer", "apply-x Middle", "fit-x Inner", "apply-x Inner", "apply-x A", "calc-y A", "calc-y Inner",
        "calc-y Middle", "calc-y Outer", "apply-y Outer", "apply-y Middle", "apply-y Inner", "apply-y A"};
    EXPECT_EQ(expected, StageLog());
    EXPECT_EQ(0, registry->m_LayoutQueue->get_Count());

    // A disabled group breaks the chain: the inner group becomes the root.
    middleGroup->set_enabled(false);
    LayoutRebuilder::MarkForRebuild(ManagedRect(a));
    ASSERT_EQ(1, registry->m_LayoutQueue->get_Count());
    EXPECT_EQ(ManagedRect(inner), registry->m_LayoutQueue->get_Item(0)->GetTransform());
    // Forcing a rebuild lays out only the rect's own subtree.
    StageLog().clear();
    LayoutRebuilder::ForceRebuildImmediate(ManagedRect(a));
    EXPECT_EQ((std::vector<std::string>{"calc-x A", "apply-x A", "calc-y A", "apply-y A"}), StageLog());
    WillRender();
    EXPECT_EQ(0, registry->m_LayoutQueue->get_Count());
}

TEST_F(UiGraphicsTest, RectTransformUtilitiesFlipConvertAndSnapToPixels)
{
    GameObject* canvasObject = CanvasObject("Canvas");
    UI::Canvas& canvas = *canvasObject->QueryComponent<UI::Canvas>();
    canvas.SetRenderMode(UI::kRenderModeWorldSpace);
    GameObject* go = RectObject("Rect", nullptr);
    LudexEngine::RectTransform* rect = ManagedRect(go);
    rect->set_pivot(LudexEngine::Vector2{0.2f, 0.5f});
    rect->set_anchorMin(LudexEngine::Vector2{0.1f, 0.5f});
    rect->set_anchorMax(LudexEngine::Vector2{0.3f, 0.5f});
    rect->set_anchoredPosition(LudexEngine::Vector2{50.0f, 0.0f});
    GameObject* child = RectObject("Child", go);
    LudexEngine::RectTransform* childRect = ManagedRect(child);
    childRect->set_pivot(LudexEngine::Vector2{0.25f, 0.5f});
    childRect->set_anchoredPosition(LudexEngine::Vector2{10.0f, 0.0f});

    RectTransformUtility::FlipLayoutOnAxis(rect, 0, true, true);
    EXPECT_NEAR(0.8f, rect->get_pivot().x, 1e-6f);
    EXPECT_NEAR(50.0f, rect->get_anchoredPosition().x, 1e-4f);
    // Children flip fully whatever the keep-positioning argument.
    EXPECT_NEAR(0.75f, childRect->get_pivot().x, 1e-6f);
    EXPECT_NEAR(-10.0f, childRect->get_anchoredPosition().x, 1e-4f);
    RectTransformUtility::FlipLayoutOnAxis(rect, 0, false, false);
    EXPECT_NEAR(0.2f, rect->get_pivot().x, 1e-6f);
    EXPECT_NEAR(-50.0f, rect->get_anchoredPosition().x, 1e-4f);
    EXPECT_NEAR(0.7f, rect->get_anchorMin().x, 1e-6f);
    EXPECT_NEAR(0.9f, rect->get_anchorMax().x, 1e-6f);

    // Without a camera the screen point is the local point of an unrotated rect at the origin.
    LudexEngine::Vector2 local{};
    GameObject* plain = RectObject("Plain", nullptr);
    EXPECT_TRUE(
        RectTransformUtility::ScreenPointToLocalPointInRectangle(ManagedRect(plain), {12.0f, -7.0f}, nullptr, &local));
    EXPECT_NEAR(12.0f, local.x, 1e-4f);
    EXPECT_NEAR(-7.0f, local.y, 1e-4f);
    // Without a camera containment is read in x and y only, whatever the rect's depth.
    plain->QueryComponent<UI::RectTransform>()->SetLocalPosition(Vector3f(0.0f, 0.0f, -500.0f));
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(ManagedRect(plain), {12.0f, -7.0f}, nullptr));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(ManagedRect(plain), {80.0f, -7.0f}, nullptr));

    // Snapping: none on a world-space canvas; with scale 2 the point lands on half units.
    auto* managedCanvas = reinterpret_cast<LudexEngine::UIModule::Canvas*>(Scripting::GetManagedWrapper(&canvas));
    auto* canvasRect = ManagedRect(canvasObject);
    const LudexEngine::Vector2 point{10.3f, 5.2f};
    LudexEngine::Vector2 same = RectTransformUtility::PixelAdjustPoint(point, canvasRect, managedCanvas);
    EXPECT_EQ(10.3f, same.x);
    canvas.SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    canvas.SetPixelPerfect(true);
    canvas.SetScaleFactor(2.0f);
    UI::RectTransform& nativeCanvasRect = *canvasObject->QueryComponent<UI::RectTransform>();
    nativeCanvasRect.SetPivot(Vector2f(0.0f, 0.0f));
    ASSERT_EQ(0.0f, nativeCanvasRect.GetRect().x);
    const LudexEngine::Vector2 snapped = RectTransformUtility::PixelAdjustPoint(point, canvasRect, managedCanvas);
    EXPECT_NEAR(10.5f, snapped.x, 1e-4f);
    EXPECT_NEAR(5.0f, snapped.y, 1e-4f);
    canvas.SetScaleFactor(1.0f);
    // An element at the reference's place whose rect is (0.2, 0.2, 10.1, 10.1) snaps to (0, 0, 10, 10).
    GameObject* inside = RectObject("Inside", canvasObject, Vector2f(10.1f, 10.1f));
    UI::RectTransform& insideRect = *inside->QueryComponent<UI::RectTransform>();
    insideRect.SetAnchorMin(Vector2f(0.0f, 0.0f));
    insideRect.SetAnchorMax(Vector2f(0.0f, 0.0f));
    insideRect.SetPivot(Vector2f(-0.2f / 10.1f, -0.2f / 10.1f));
    insideRect.SetAnchoredPosition(Vector2f(0.0f, 0.0f));
    ASSERT_NEAR(0.2f, insideRect.GetRect().x, 1e-5f);
    const LudexEngine::Rect adjusted = RectTransformUtility::PixelAdjustRect(ManagedRect(inside), managedCanvas);
    EXPECT_NEAR(0.0f, adjusted.x, 1e-4f);
    EXPECT_NEAR(0.0f, adjusted.y, 1e-4f);
    EXPECT_NEAR(10.0f, adjusted.width, 1e-4f);
    EXPECT_NEAR(10.0f, adjusted.height, 1e-4f);
}

TEST_F(UiGraphicsTest, TheWillRenderEventRunsEachAddedHandlerAndTheMaterialFormKeepsTheCount)
{
    using LudexEngine::UIModule::Canvas;
    auto* handler = ostrel::NewDelegate<Canvas::WillRenderCanvases, &CountWillRender>();
    const size_t before = StageLog().size();
    Canvas::add_willRenderCanvases(handler);
    Canvas::add_willRenderCanvases(handler);
    Canvas::SendWillRenderCanvases();
    EXPECT_EQ(before + 2, StageLog().size());
    Canvas::remove_willRenderCanvases(handler);
    Canvas::ForceUpdateCanvases();
    EXPECT_EQ(before + 3, StageLog().size());
    // The canvases' batch update calls the event only while it has a handler, one added after
    // updates without any included.
    UI::CanvasManager& canvases = *UI::CanvasManager::Get();
    canvases.UpdateBatches();
    EXPECT_EQ(before + 4, StageLog().size());
    Canvas::remove_willRenderCanvases(handler);
    canvases.UpdateBatches();
    canvases.UpdateBatches();
    EXPECT_EQ(before + 4, StageLog().size());
    Canvas::add_willRenderCanvases(handler);
    canvases.UpdateBatches();
    EXPECT_EQ(before + 5, StageLog().size());
    Canvas::remove_willRenderCanvases(handler);

    GameObject* go = RectObject("Renderer", nullptr);
    AddComponent(*go, TypeOf<UI::CanvasRenderer>());
    auto* renderer = reinterpret_cast<LudexEngine::UIModule::CanvasRenderer*>(
        Scripting::GetManagedWrapper(go->QueryComponent<UI::CanvasRenderer>()));
    renderer->SetMaterial(static_cast<LudexEngine::Material*>(nullptr), static_cast<LudexEngine::Texture*>(nullptr));
    EXPECT_EQ(1, renderer->get_materialCount());
    renderer->set_materialCount(3);
    renderer->SetMaterial(static_cast<LudexEngine::Material*>(nullptr), static_cast<LudexEngine::Texture*>(nullptr));
    EXPECT_EQ(3, renderer->get_materialCount());
    renderer->SetColor(Color{0.25f, 0.5f, 0.75f, 1.0f});
    EXPECT_EQ(0.5f, renderer->GetColor().g);
}

TEST_F(UiGraphicsTest, UtilitiesDestroyFollowDragsOnTheirDisplayAndBindOnly2DQueries)
{
    // Null and destroyed objects are passed over (the fixture has no end-of-frame destruction).
    GameObject* go = RectObject("Doomed", nullptr);
    LudexEngine::GameObject* managed = Managed(go);
    DestroyObjectHighLevel(go);
    LudexEngine::UI::Misc::Destroy(nullptr);
    LudexEngine::UI::Misc::Destroy(managed);
    LudexEngine::UI::Misc::DestroyImmediate(managed);

    // While playing a game object leaves its parent at once and goes at the end of the frame; a
    // component goes alone, its object staying where it is.
    GameObject* parent = RectObject("Parent", nullptr);
    GameObject* child = RectObject("Child", parent);
    GameObject* holder = RectObject("Holder", parent);
    auto* component = reinterpret_cast<LudexEngine::Object*>(
        Scripting::GetManagedWrapper(AddComponent(*holder, TypeOf<UI::CanvasRenderer>())));
    ASSERT_TRUE(IsWorldPlaying());
    LudexEngine::UI::Misc::Destroy(Managed(child));
    EXPECT_EQ(nullptr, child->QueryComponent<Transform>()->GetParent());
    LudexEngine::UI::Misc::Destroy(component);
    EXPECT_EQ(parent->QueryComponent<Transform>(), holder->QueryComponent<Transform>()->GetParent());

    // Without display mapping every pointer is on display 0.
    auto* data = ostrel::New<LudexEngine::EventSystems::PointerEventData>(static_cast<EventSystem*>(nullptr));
    data->position = LudexEngine::Vector2{40.7f, 12.2f};
    LudexEngine::Vector2 position{-1.0f, -1.0f};
    EXPECT_TRUE(LudexEngine::UI::MultipleDisplayUtilities::GetRelativeMousePositionForDrag(data, &position));
    EXPECT_EQ(40.7f, position.x);
    data->pointerPressRaycast.displayIndex = 1;
    position = LudexEngine::Vector2{-1.0f, -1.0f};
    EXPECT_FALSE(LudexEngine::UI::MultipleDisplayUtilities::GetRelativeMousePositionForDrag(data, &position));
    EXPECT_EQ(-1.0f, position.x);

    auto* cache = LudexEngine::UI::ReflectionMethodsCache::GetInstance();
    EXPECT_EQ(cache, LudexEngine::UI::ReflectionMethodsCache::GetInstance());
    // Without the 3D physics assembly loaded its three handles stay unbound.
    EXPECT_EQ(nullptr, cache->raycast3D.Get());
    EXPECT_EQ(nullptr, cache->raycast3DAll.Get());
    EXPECT_EQ(nullptr, cache->getRaycastNonAlloc.Get());
    EXPECT_NE(nullptr, cache->raycast2D.Get());
    EXPECT_NE(nullptr, cache->getRayIntersectionAll.Get());
    EXPECT_NE(nullptr, cache->getRayIntersectionAllNonAlloc.Get());
}

namespace
{
    class UiWithoutPhysics2DTest : public UiGraphicsTest
    {
    protected:
        bool ListsPhysics2D() const override { return false; }
    };
}

TEST_F(UiWithoutPhysics2DTest, TheRayQueryCacheLeavesThe2DQueriesUnbound)
{
    // The cache is a managed static: one an earlier test made with the 2D assembly loaded would answer.
    LudexEngine::UI::ReflectionMethodsCache::s_ReflectionMethodsCache = nullptr;
    auto* cache = LudexEngine::UI::ReflectionMethodsCache::GetInstance();
    EXPECT_EQ(nullptr, cache->raycast2D.Get());
    EXPECT_EQ(nullptr, cache->getRayIntersectionAll.Get());
    EXPECT_EQ(nullptr, cache->getRayIntersectionAllNonAlloc.Get());
}

TEST_F(UiGraphicsTest, CrossFadesMoveTheRendererColourNotTheGraphicColour)
{
    GameObject* canvas = CanvasObject("Canvas");
    GameObject* image = RectObject("Image", canvas);
    CountingGraphic* graphic = GraphicOn(image);
    UI::CanvasRenderer& renderer = RendererOf(image);
    renderer.SetColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));

    // A zero duration lands on the target at the first step; alpha alone keeps the colour.
    graphic->CrossFadeAlpha(0.25f, 0.0f, true);
    EXPECT_EQ(ColorRGBAf(1.0f, 1.0f, 1.0f, 0.25f), renderer.GetColor());
    graphic->CrossFadeColorRGB(Color{0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, true, false, true);
    EXPECT_EQ(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.25f), renderer.GetColor());
    // Neither channel set: nothing moves.
    graphic->CrossFadeColorRGB(Color{1.0f, 0.0f, 0.0f, 1.0f}, 0.0f, true, false, false);
    EXPECT_EQ(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.25f), renderer.GetColor());
    // On an inactive object the target applies at once, whatever the duration.
    image->Deactivate(0);
    graphic->CrossFadeColor(Color{0.0f, 1.0f, 0.0f, 1.0f}, 5.0f, true, true);
    EXPECT_EQ(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), renderer.GetColor());
    EXPECT_EQ(1.0f, graphic->GetColor().r);
}

TEST_F(UiGraphicsTest, CanvasCallsReadTheRootOrTheSortingCanvas)
{
    using LudexEngine::UIModule::Canvas;
    GameObject* rootObject = CanvasObject("Root");
    GameObject* nestedObject = RectObject("Nested", rootObject);
    AddComponent(*nestedObject, TypeOf<UI::Canvas>());
    auto wrap = [](GameObject* go) {
        return reinterpret_cast<Canvas*>(Scripting::GetManagedWrapper(go->QueryComponent<UI::Canvas>()));
    };
    Canvas* root = wrap(rootObject);
    Canvas* nested = wrap(nestedObject);
    EXPECT_TRUE(root->get_isRootCanvas());
    EXPECT_FALSE(nested->get_isRootCanvas());
    EXPECT_EQ(root, nested->get_rootCanvas());

    // 16-bit sorting orders; a nested canvas reads its root's until it overrides sorting.
    root->set_sortingOrder(40000);
    EXPECT_EQ(-25536, root->get_sortingOrder());
    root->set_sortingOrder(32767);
    EXPECT_EQ(32767, nested->get_sortingOrder());
    // The render order is the canvas's own place in the manager's list: the list's length while it draws
    // inside its parent, its own index once it sorts by itself.
    const UI::CanvasManager& manager = *UI::CanvasManager::Get();
    const UI::Canvas& rootNative = *rootObject->QueryComponent<UI::Canvas>();
    const UI::Canvas& nestedNative = *nestedObject->QueryComponent<UI::Canvas>();
    EXPECT_EQ(manager.GetRenderOrder(rootNative), root->get_renderOrder());
    EXPECT_EQ(int32_t(manager.GetCanvases().size()), nested->get_renderOrder());
    nested->set_overrideSorting(true);
    EXPECT_EQ(manager.GetRenderOrder(nestedNative), nested->get_renderOrder());
    EXPECT_NE(root->get_renderOrder(), nested->get_renderOrder());
    nested->set_sortingOrder(5);
    EXPECT_EQ(5, nested->get_sortingOrder());
    EXPECT_EQ(32767, root->get_sortingOrder());

    // The scale factor is the root's, whichever canvas sets it.
    nested->set_scaleFactor(2.5f);
    EXPECT_EQ(2.5f, root->get_scaleFactor());
    nested->set_scaleFactor(0.0f);
    EXPECT_EQ(0.0001f, root->get_scaleFactor());

    GameObject* groupObject = RectObject("Group", rootObject);
    AddComponent(*groupObject, TypeOf<UI::CanvasGroup>());
    auto* group = reinterpret_cast<LudexEngine::UIModule::CanvasGroup*>(
        Scripting::GetManagedWrapper(groupObject->QueryComponent<UI::CanvasGroup>()));
    group->set_alpha(1.5f);
    EXPECT_EQ(1.0f, group->get_alpha());
    EXPECT_TRUE(group->AcceptsRaycastAt(LudexEngine::Vector2{1e6f, -1e6f}, nullptr));

    // A renderer outside any canvas has no depth; a null material is passed on.
    GameObject* loose = RectObject("Loose", nullptr);
    AddComponent(*loose, TypeOf<UI::CanvasRenderer>());
    auto* renderer = reinterpret_cast<LudexEngine::UIModule::CanvasRenderer*>(
        Scripting::GetManagedWrapper(loose->QueryComponent<UI::CanvasRenderer>()));
    EXPECT_EQ(-1, renderer->get_absoluteDepth());
    renderer->set_materialCount(1);
    renderer->SetMaterial(static_cast<LudexEngine::Material*>(nullptr), 0);
    EXPECT_EQ(nullptr, renderer->GetMaterial(0));
}
