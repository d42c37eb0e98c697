/*
 * Turns a pointer position into a list of the UI graphics on one canvas that lie under it, with
 * the highest depth first. RaycastImpl drives the work: it takes the canvas and its event camera,
 * drops positions on another display or outside the view, optionally measures how far away the
 * nearest physics blocker is, and then has RaycastGraphics filter and sort the candidates.
 * Survivors that face the viewer and sit in front of the blocker are appended to the caller's
 * list. The two sort priorities rank overlay canvases by their order and give other canvases the
 * lowest value. Scratch lists are kept between calls, so they must be empty before each use.
 */
#include <cfloat>
#include <cmath>
#include <limits>

#include "Managed/LudexEngine.CoreModule/Display.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/Quaternion.h"
#include "Managed/LudexEngine.CoreModule/Screen.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/EngineQueries.h"
#include "Managed/LudexEngine.UI/UiFormerKey.h"
#include "Managed/LudexEngine.UI/UiGraphics.h"
#include "Managed/LudexEngine.UI/UiUtilities.h"

namespace LudexEngine::UI
{
    using EventSystems::PointerEventData;
    using EventSystems::RaycastResult;

    namespace
    {
        // Callers dereference the object straight after a true result, so this has to reject null.
        // It uses the engine's Object conversion rather than a bare pointer test.
        bool IsLiveForRaycast(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }

        float DotOf(Vector3 a, Vector3 b)
        {
            return a.x * b.x + a.y * b.y + a.z * b.z;
        }
    }

    // ---- graphic raycaster ------------------------------------------------------------------

    void GraphicRaycaster::_ctor()
    {
        m_IgnoreReversedGraphics = true;
        m_BlockingObjects = BlockingObjects::None;
        // As a bit mask, -1 has every bit set, so no layer is excluded.
        m_BlockingMask = -1;
        m_RaycastResults = ostrel::New<List<Graphic*>>();
    }

    // The component is looked up once and cached, then looked up again only when the cached one no
    // longer passes the live test. The result can still be null when the object has no Canvas, so
    // callers test it.
    Canvas* GraphicRaycaster::get_canvas()
    {
        if (!IsLiveForRaycast(m_Canvas))
            m_Canvas = GetComponent<Canvas>();
        return m_Canvas;
    }

    LudexEngine::Object* GraphicRaycaster::get_eventCameraImpl()
    {
        Canvas* canvas = get_canvas();
        if (!IsLiveForRaycast(canvas))
            return nullptr;
        const UIModule::RenderMode mode = canvas->get_renderMode();
        if (mode == UIModule::RenderMode::ScreenSpaceOverlay)
            return nullptr;
        Camera* world = canvas->get_worldCamera();
        // A camera-space canvas without a camera gets no event camera, while a canvas in the
        // remaining mode falls back to the main camera below.
        if (mode == UIModule::RenderMode::ScreenSpaceCamera && !IsLiveForRaycast(world))
            return nullptr;
        return IsLiveForRaycast(world)
            ? static_cast<LudexEngine::Object*>(world)
            : EventSystems::EngineQueries::MainCamera();
    }

    int32_t GraphicRaycaster::get_sortOrderPriorityImpl()
    {
        Canvas* canvas = get_canvas();
        if (IsLiveForRaycast(canvas) && canvas->get_renderMode() == UIModule::RenderMode::ScreenSpaceOverlay)
            return canvas->get_sortingOrder();
        // The lowest int ranks this raycaster beneath any overlay canvas with a larger sorting
        // order.
        return INT32_MIN;
    }

    int32_t GraphicRaycaster::get_renderOrderPriorityImpl()
    {
        Canvas* canvas = get_canvas();
        if (!IsLiveForRaycast(canvas) || canvas->get_renderMode() != UIModule::RenderMode::ScreenSpaceOverlay)
            return INT32_MIN;
        // The order is read from the root canvas, so nested canvases under one root report the
        // same value.
        Canvas* root = canvas->get_rootCanvas();
        return IsLiveForRaycast(root) ? root->get_renderOrder() : INT32_MIN;
    }

    // Appends to results without clearing it. The static list is shared by all raycasters and is
    // emptied only at the end, so a return added before that point would leak graphics into the
    // next call.
    void GraphicRaycaster::RaycastGraphics(Canvas*, Camera* eventCamera, Vector2 pointerPosition,
        UniqueList<Graphic*>* foundGraphics, List<Graphic*>* results)
    {
        if (s_SortedGraphics.Get() == nullptr)
            s_SortedGraphics = ostrel::New<List<Graphic*>>();
        List<Graphic*>* sorted = s_SortedGraphics;
        const bool haveCamera = IsLiveForRaycast(eventCamera);
        for (int32_t i = 0; i < foundGraphics->get_Count(); ++i)
        {
            Graphic* graphic = foundGraphics->get_Item(i);
            // Depth -1 marks a graphic that cannot be hit, whatever its raycast flag says.
            if (graphic->GetDepth() == -1 || !graphic->GetRaycastTarget())
                continue;
            CanvasRenderer* renderer = graphic->GetCanvasRenderer();
            if (!IsLiveForRaycast(renderer) || renderer->get_cull())
                continue;
            RectTransform* rect = graphic->GetRectTransform();
            if (!UIModule::RectTransformUtility::RectangleContainsScreenPoint(rect, pointerPosition, eventCamera))
                continue;
            // The test uses the rect's position, not the point under the pointer, so a graphic
            // positioned past the far plane is dropped even if part of it is nearer.
            if (haveCamera && eventCamera->WorldToScreenPoint(rect->get_position()).z > eventCamera->get_farClipPlane())
                continue;
            if (!graphic->Raycast(pointerPosition, eventCamera))
                continue;
            sorted->Add(graphic);
        }
        // Highest depth first; an insertion sort keeps the list allocation-free.
        for (int32_t i = 1; i < sorted->get_Count(); ++i)
        {
            Graphic* moving = sorted->get_Item(i);
            const int32_t depth = moving->GetDepth();
            int32_t j = i - 1;
            // The strict comparison keeps graphics of equal depth in their found order: depths 2,
            // 5a, 5b become 5a, 2, 5b and then 5a, 5b, 2.
            for (; j >= 0 && sorted->get_Item(j)->GetDepth() < depth; --j)
                sorted->set_Item(j + 1, sorted->get_Item(j));
            sorted->set_Item(j + 1, moving);
        }
        for (int32_t i = 0; i < sorted->get_Count(); ++i)
            results->Add(sorted->get_Item(i));
        sorted->Clear();
    }

    // Only appends to results, which may already hold hits from elsewhere. Each early return
    // leaves that list untouched.
    void GraphicRaycaster::RaycastImpl(PointerEventData* eventData, List<RaycastResult>* results)
    {
        Canvas* canvas = get_canvas();
        if (!IsLiveForRaycast(canvas))
            return;
        UniqueList<Graphic*>* graphics = GraphicRegistry::GetGraphicsForCanvas(canvas);
        if (graphics->get_Count() == 0)
            return;

        Camera* camera = ostrel::As<Camera>(get_eventCamera());
        const bool haveCamera = IsLiveForRaycast(camera);
        const bool overlay = canvas->get_renderMode() == UIModule::RenderMode::ScreenSpaceOverlay;
        const int32_t displayIndex = overlay || !haveCamera ? canvas->get_targetDisplay() : camera->get_targetDisplay();

        Vector3 eventPosition = EventSystems::EngineQueries::RelativeMouseAt(eventData->position);
        // The z component carries a display index, so (30, 40, 1) is rejected when the canvas is
        // on display 0. A vector of almost zero length skips that check and uses the raw event
        // position instead.
        if (DotOf(eventPosition, eventPosition) >= 9.99999944e-11f)
        {
            if (int32_t(eventPosition.z) != displayIndex)
                return;
        }
        else
            eventPosition = Vector3{eventData->position.x, eventData->position.y, 0.0f};

        Vector2 viewport{};
        if (!haveCamera)
        {
            // The screen, or the system size of the connected display the canvas targets past the first.
            float width = float(Screen::get_width()), height = float(Screen::get_height());
            Display::get_main();  // makes the display list
            ostrel::Array<ostrel::Ref<Display>>* displays = Display::displays;
            // With one display and a target index of 1, the test 1 < 1 fails and the screen size
            // stays in use.
            if (displayIndex > 0 && displays != nullptr && displayIndex < displays->Length())
            {
                Display* display = (*displays)[displayIndex];
                width = float(display->get_systemWidth());
                height = float(display->get_systemHeight());
            }
            if (width <= 0.0f || height <= 0.0f)
                return;
            viewport = Vector2{eventPosition.x / width, eventPosition.y / height};
        }
        else
        {
            const Vector3 v = camera->ScreenToViewportPoint(eventPosition);
            viewport = Vector2{v.x, v.y};
        }
        // Written as a negated range test so that NaN is rejected too. At width 1920, x = 960
        // gives 0.5 and passes, while x = 2000 gives about 1.04 and returns.
        if (!(viewport.x >= 0.0f && viewport.x <= 1.0f && viewport.y >= 0.0f && viewport.y <= 1.0f))
            return;

        // Stays at the largest float when nothing blocks, so ordinary distances pass the
        // comparison below.
        float hitDistance = FLT_MAX;
        Ray ray{};
        if (haveCamera)
            ray = camera->ScreenPointToRay(eventPosition);

        if (!overlay && m_BlockingObjects != BlockingObjects::None)
        {
            float maxDistance = 100.0f;
            // Dividing by the ray's z stretches the clip range for slanted rays: planes at 0.3 and
            // 1000 with z = 0.5 give 1999.4. A z near zero becomes infinity instead of a division
            // by zero.
            if (haveCamera)
                maxDistance = Mathf::Approximately(ray.direction.z, 0.0f)
                    ? std::numeric_limits<float>::infinity()
                    : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / ray.direction.z);
            ReflectionMethodsCache* cache = ReflectionMethodsCache::GetInstance();
            if ((m_BlockingObjects == BlockingObjects::ThreeD || m_BlockingObjects == BlockingObjects::All) &&
                cache->raycast3D.Get() != nullptr)
            {
                ostrel::Array<PhysicsModule::RaycastHit>* hits = cache->raycast3DAll->Invoke(ray, maxDistance,
                    m_BlockingMask);
                if (hits != nullptr && hits->Length() > 0)
                    hitDistance = (*hits)[0].m_Distance;
            }
            if ((m_BlockingObjects == BlockingObjects::TwoD || m_BlockingObjects == BlockingObjects::All) &&
                cache->raycast2D.Get() != nullptr)
            {
                ostrel::Array<Physics2DModule::RaycastHit2D>* hits = cache->getRayIntersectionAll->Invoke(ray,
                    maxDistance, m_BlockingMask);
                if (hits != nullptr && hits->Length() > 0)
                    hitDistance = (*hits)[0].distance;
            }
        }

        // RaycastGraphics only appends, so hits from the previous call must go first.
        m_RaycastResults->Clear();
        RaycastGraphics(canvas, camera, Vector2{eventPosition.x, eventPosition.y}, graphics, m_RaycastResults);

        for (int32_t i = 0; i < m_RaycastResults->get_Count(); ++i)
        {
            Graphic* graphic = m_RaycastResults->get_Item(i);
            GameObject* go = graphic->get_gameObject();
            Transform* transform = go->get_transform();
            const Vector3 forward = transform->get_forward();
            if (m_IgnoreReversedGraphics)
            {
                const Vector3 viewer = haveCamera ? camera->get_transform()->get_forward() : Vector3{0.0f, 0.0f, 1.0f};
                // A graphic turned 180 degrees about y gives -1 here and is skipped. One seen
                // exactly edge-on gives 0 and is skipped as well.
                if (!(DotOf(viewer, forward) > 0.0f))
                    continue;
            }
            float distance = 0.0f;
            if (haveCamera && !overlay)
            {
                // Distance along the ray to the graphic's plane. For a plane at z = 10 facing +z
                // and a ray from the origin along (0.6, 0, 0.8), this is 10 / 0.8 = 12.5. A
                // negative value means the plane is behind the ray's origin.
                distance = DotOf(forward, transform->get_position() - ray.origin) / DotOf(forward, ray.direction);
                if (distance < 0.0f)
                    continue;
            }
            // A tie goes to the blocker. Overlay canvases keep distance 0 and skip the physics
            // step, so they are not blocked.
            if (distance >= hitDistance)
                continue;
            RaycastResult result{};
            result.gameObject = go;
            result.module = this;
            result.distance = distance;
            result.screenPosition = Vector2{eventPosition.x, eventPosition.y};
            result.displayIndex = displayIndex;
            // Taken before the Add, so it equals the slot this result will occupy in the caller's
            // list.
            result.index = float(results->get_Count());
            result.depth = graphic->GetDepth();
            result.sortingLayer = canvas->get_sortingLayerID();
            result.sortingOrder = canvas->get_sortingOrder();
            // Without a camera the ray is all zeros, so this is the world origin rather than a
            // real hit point.
            result.worldPosition = ray.origin + ray.direction * distance;
            result.worldNormal = -forward;
            results->Add(result);
        }
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::UI, "LudexEngine.UI.dll", "LudexEngine.UI")

OSTREL_ENUM(LudexEngine::UI::BlockingObjects)
{
    OSTREL_ENUM_VALUES(None, TwoD, ThreeD, All)
}

OSTREL_CLASS(LudexEngine::UI::GraphicRaycaster, LudexEngine::EventSystems::RaycasterBase)
{
    // The settings are serialized, while the cached canvas and the result list are marked
    // NotSerialized and get rebuilt at run time.
    OSTREL_FIELD(m_IgnoreReversedGraphics, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("ignoreReversedGraphics")
    OSTREL_FIELD(m_BlockingObjects, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("blockingObjects")
    OSTREL_FIELD(m_BlockingMask, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Canvas, Private | NotSerialized)
    OSTREL_FIELD(m_RaycastResults, Private | NotSerialized)
    OSTREL_FIELD(s_SortedGraphics, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_ignoreReversedGraphics, set_ignoreReversedGraphics, get_blockingObjects, set_blockingObjects,
        get_blockingMask, set_blockingMask, get_canvas, RaycastGraphics)
    OSTREL_OVERRIDES(get_eventCamera, get_sortOrderPriority, get_renderOrderPriority, Raycast)
}
