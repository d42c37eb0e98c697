#include <cfloat>
#include <cmath>
#include <limits>

#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/Quaternion.h"
#include "Managed/LudexEngine.CoreModule/Screen.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/EngineQueries.h"
#include "Managed/LudexEngine.UI/UiGraphics.h"

namespace LudexEngine::UI
{
    using EventSystems::PointerEventData;
    using EventSystems::RaycastResult;

    namespace
    {
        bool IsLive(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }

        float DotOf(Vector3 a, Vector3 b)
        {
            return a.x * b.x + a.y * b.y + a.z * b.z;
        }
    }

    // ---- graphic ----------------------------------------------------------------------------

    RectTransform* Graphic::get_rectTransform()
    {
        if (!IsLive(m_RectTransform))
            m_RectTransform = ostrel::As<RectTransform>(get_transform());
        return m_RectTransform;
    }

    CanvasRenderer* Graphic::get_canvasRenderer()
    {
        if (!IsLive(m_CanvasRenderer))
            m_CanvasRenderer = GetComponent<CanvasRenderer>();
        return m_CanvasRenderer;
    }

    int32_t Graphic::get_depth()
    {
        CanvasRenderer* renderer = get_canvasRenderer();
        return IsLive(renderer) ? renderer->get_absoluteDepth() : -1;
    }

    void Graphic::CacheCanvas()
    {
        bool anyCanvas = false;
        for (Transform* t = get_transform(); t != nullptr; t = t->GetParent())
        {
            GameObject* go = t->get_gameObject();
            if (!go->get_activeInHierarchy())
                continue;
            Canvas* found = go->GetComponent<Canvas>();
            if (!IsLive(found))
                continue;
            anyCanvas = true;
            if (found->get_isActiveAndEnabled())
            {
                m_Canvas = found;
                return;
            }
        }
        if (!anyCanvas)
            m_Canvas = nullptr;
    }

    Canvas* Graphic::get_canvas()
    {
        if (!IsLive(m_Canvas))
            CacheCanvas();
        return m_Canvas;
    }

    bool Graphic::Raycast(Vector2, Camera*)
    {
        return get_isActiveAndEnabled();
    }

    void Graphic::OnEnable()
    {
        CacheCanvas();
        GraphicRegistry::RegisterGraphicForCanvas(get_canvas(), this);
    }

    void Graphic::OnDisable()
    {
        GraphicRegistry::UnregisterGraphicForCanvas(get_canvas(), this);
    }

    void Graphic::OnTransformParentChanged()
    {
        // Registered under the canvas it had; moved to the one it has now.
        GraphicRegistry::UnregisterGraphicForCanvas(m_Canvas, this);
        m_Canvas = nullptr;
        if (!IsActive())
            return;
        CacheCanvas();
        GraphicRegistry::RegisterGraphicForCanvas(get_canvas(), this);
    }

    void Graphic::OnCanvasHierarchyChanged()
    {
        Canvas* previous = m_Canvas;
        m_Canvas = nullptr;
        if (!IsActive())
            return;
        CacheCanvas();
        if (previous != m_Canvas.Get())
        {
            GraphicRegistry::UnregisterGraphicForCanvas(previous, this);
            if (IsActive())
                GraphicRegistry::RegisterGraphicForCanvas(get_canvas(), this);
        }
    }

    // ---- registry ---------------------------------------------------------------------------

    void GraphicRegistry::_ctor()
    {
        m_Graphics = ostrel::New<List<GraphicRegistryEntry*>>();
    }

    GraphicRegistry* GraphicRegistry::GetInstance()
    {
        if (s_Instance.Get() == nullptr)
            s_Instance = ostrel::New<GraphicRegistry>();
        return s_Instance;
    }

    void GraphicRegistry::RegisterGraphicForCanvas(Canvas* c, Graphic* graphic)
    {
        if (!IsLive(c))
            return;
        List<GraphicRegistryEntry*>* entries = GetInstance()->m_Graphics;
        for (int32_t i = 0; i < entries->get_Count(); ++i)
        {
            GraphicRegistryEntry* entry = entries->get_Item(i);
            if (entry->canvas.Get() != c)
                continue;
            List<Graphic*>* graphics = entry->graphics;
            for (int32_t g = 0; g < graphics->get_Count(); ++g)
                if (graphics->get_Item(g) == graphic)
                    return;
            graphics->Add(graphic);
            return;
        }
        auto* entry = ostrel::New<GraphicRegistryEntry>();
        entry->canvas = c;
        entry->graphics = ostrel::New<List<Graphic*>>();
        entry->graphics->Add(graphic);
        entries->Add(entry);
    }

    void GraphicRegistry::UnregisterGraphicForCanvas(Canvas* c, Graphic* graphic)
    {
        if (!IsLive(c))
            return;
        List<GraphicRegistryEntry*>* entries = GetInstance()->m_Graphics;
        for (int32_t i = 0; i < entries->get_Count(); ++i)
        {
            GraphicRegistryEntry* entry = entries->get_Item(i);
            if (entry->canvas.Get() != c)
                continue;
            List<Graphic*>* graphics = entry->graphics;
            for (int32_t g = 0; g < graphics->get_Count(); ++g)
                if (graphics->get_Item(g) == graphic)
                {
                    graphics->RemoveAt(g);
                    break;
                }
            if (graphics->get_Count() == 0)
                entries->RemoveAt(i);
            return;
        }
    }

    List<Graphic*>* GraphicRegistry::GetGraphicsForCanvas(Canvas* canvas)
    {
        List<GraphicRegistryEntry*>* entries = GetInstance()->m_Graphics;
        for (int32_t i = 0; i < entries->get_Count(); ++i)
            if (entries->get_Item(i)->canvas.Get() == canvas)
                return entries->get_Item(i)->graphics;
        if (s_EmptyList.Get() == nullptr)
            s_EmptyList = ostrel::New<List<Graphic*>>();
        return s_EmptyList;
    }

    // ---- graphic raycaster ------------------------------------------------------------------

    void GraphicRaycaster::_ctor()
    {
        m_IgnoreReversedGraphics = true;
        m_BlockingObjects = BlockingObjects::None;
        m_BlockingMask = -1;
        m_RaycastResults = ostrel::New<List<Graphic*>>();
    }

    Canvas* GraphicRaycaster::get_canvas()
    {
        if (!IsLive(m_Canvas))
            m_Canvas = GetComponent<Canvas>();
        return m_Canvas;
    }

    LudexEngine::Object* GraphicRaycaster::get_eventCameraImpl()
    {
        Canvas* canvas = get_canvas();
        if (!IsLive(canvas))
            return nullptr;
        const UIModule::RenderMode mode = canvas->get_renderMode();
        if (mode == UIModule::RenderMode::ScreenSpaceOverlay)
            return nullptr;
        Camera* world = canvas->get_worldCamera();
        if (mode == UIModule::RenderMode::ScreenSpaceCamera && !IsLive(world))
            return nullptr;
        return IsLive(world) ? static_cast<LudexEngine::Object*>(world) : EventSystems::EngineQueries::MainCamera();
    }

    int32_t GraphicRaycaster::get_sortOrderPriorityImpl()
    {
        Canvas* canvas = get_canvas();
        if (IsLive(canvas) && canvas->get_renderMode() == UIModule::RenderMode::ScreenSpaceOverlay)
            return canvas->get_sortingOrder();
        return INT32_MIN;
    }

    int32_t GraphicRaycaster::get_renderOrderPriorityImpl()
    {
        Canvas* canvas = get_canvas();
        if (!IsLive(canvas) || canvas->get_renderMode() != UIModule::RenderMode::ScreenSpaceOverlay)
            return INT32_MIN;
        Canvas* root = canvas->get_rootCanvas();
        return IsLive(root) ? root->get_renderOrder() : INT32_MIN;
    }

    void GraphicRaycaster::RaycastGraphics(Canvas*, Camera* eventCamera, Vector2 pointerPosition,
        List<Graphic*>* foundGraphics, List<Graphic*>* results)
    {
        if (s_SortedGraphics.Get() == nullptr)
            s_SortedGraphics = ostrel::New<List<Graphic*>>();
        List<Graphic*>* sorted = s_SortedGraphics;
        const bool haveCamera = IsLive(eventCamera);
        for (int32_t i = 0; i < foundGraphics->get_Count(); ++i)
        {
            Graphic* graphic = foundGraphics->get_Item(i);
            if (graphic->get_depth() == -1 || !graphic->get_raycastTarget())
                continue;
            CanvasRenderer* renderer = graphic->get_canvasRenderer();
            if (!IsLive(renderer) || renderer->get_cull())
                continue;
            RectTransform* rect = graphic->get_rectTransform();
            if (!UIModule::RectTransformUtility::RectangleContainsScreenPoint(rect, pointerPosition, eventCamera))
                continue;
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
            const int32_t depth = moving->get_depth();
            int32_t j = i - 1;
            for (; j >= 0 && sorted->get_Item(j)->get_depth() < depth; --j)
                sorted->set_Item(j + 1, sorted->get_Item(j));
            sorted->set_Item(j + 1, moving);
        }
        for (int32_t i = 0; i < sorted->get_Count(); ++i)
            results->Add(sorted->get_Item(i));
        sorted->Clear();
    }

    void GraphicRaycaster::RaycastImpl(PointerEventData* eventData, List<RaycastResult>* results)
    {
        Canvas* canvas = get_canvas();
        if (!IsLive(canvas))
            return;
        List<Graphic*>* graphics = GraphicRegistry::GetGraphicsForCanvas(canvas);
        if (graphics->get_Count() == 0)
            return;

        Camera* camera = ostrel::As<Camera>(get_eventCamera());
        const bool haveCamera = IsLive(camera);
        const bool overlay = canvas->get_renderMode() == UIModule::RenderMode::ScreenSpaceOverlay;
        const int32_t displayIndex = overlay || !haveCamera ? canvas->get_targetDisplay() : camera->get_targetDisplay();

        Vector3 eventPosition = EventSystems::EngineQueries::RelativeMouseAt(eventData->position);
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
            // Extra displays have the screen's size here.
            const float width = float(Screen::get_width()), height = float(Screen::get_height());
            if (width <= 0.0f || height <= 0.0f)
                return;
            viewport = Vector2{eventPosition.x / width, eventPosition.y / height};
        }
        else
        {
            const Vector3 v = camera->ScreenToViewportPoint(eventPosition);
            viewport = Vector2{v.x, v.y};
        }
        if (!(viewport.x >= 0.0f && viewport.x <= 1.0f && viewport.y >= 0.0f && viewport.y <= 1.0f))
            return;

        float hitDistance = FLT_MAX;
        Ray ray{};
        if (haveCamera)
            ray = camera->ScreenPointToRay(eventPosition);

        if (!overlay && m_BlockingObjects != BlockingObjects::None)
        {
            float maxDistance = 100.0f;
            if (haveCamera)
                maxDistance = Mathf::Approximately(ray.direction.z, 0.0f)
                    ? std::numeric_limits<float>::infinity()
                    : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / ray.direction.z);
            // 3D colliders: scripts have no 3D physics queries, so that kind blocks nothing.
            if (m_BlockingObjects == BlockingObjects::TwoD || m_BlockingObjects == BlockingObjects::All)
            {
                const Physics2DModule::PhysicsScene2D scene{0};
                ostrel::Array<Physics2DModule::RaycastHit2D>* hits =
                    Physics2DModule::Physics2D::GetRayIntersectionAll_Internal(scene, ray.origin, ray.direction,
                        maxDistance, m_BlockingMask);
                if (hits != nullptr && hits->Length() > 0)
                    hitDistance = (*hits)[0].distance;
            }
        }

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
                if (!(DotOf(viewer, forward) > 0.0f))
                    continue;
            }
            float distance = 0.0f;
            if (haveCamera && !overlay)
            {
                distance = DotOf(forward, transform->get_position() - ray.origin) / DotOf(forward, ray.direction);
                if (distance < 0.0f)
                    continue;
            }
            if (distance >= hitDistance)
                continue;
            RaycastResult result{};
            result.gameObject = go;
            result.module = this;
            result.distance = distance;
            result.screenPosition = Vector2{eventPosition.x, eventPosition.y};
            result.displayIndex = displayIndex;
            result.index = float(results->get_Count());
            result.depth = graphic->get_depth();
            result.sortingLayer = canvas->get_sortingLayerID();
            result.sortingOrder = canvas->get_sortingOrder();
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

OSTREL_CLASS(LudexEngine::UI::Graphic, LudexEngine::EventSystems::UiBehaviour, Abstract)
{
    OSTREL_FIELD(m_RaycastTarget, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_RectTransform, Private | NotSerialized)
    OSTREL_FIELD(m_CanvasRenderer, Private | NotSerialized)
    OSTREL_FIELD(m_Canvas, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_METHODS(get_raycastTarget, set_raycastTarget, get_depth, get_rectTransform, get_canvasRenderer, get_canvas,
        Raycast, OnEnable, OnDisable, OnTransformParentChanged, OnCanvasHierarchyChanged)
}

OSTREL_CLASS(LudexEngine::UI::GraphicRegistryEntry, System::Object, Sealed)
{
    OSTREL_FIELDS(canvas, graphics)
}

OSTREL_CLASS(LudexEngine::UI::GraphicRegistry, System::Object)
{
    OSTREL_FIELD(s_Instance, Private)
    OSTREL_FIELD(s_EmptyList, Private)
    OSTREL_FIELD(m_Graphics, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(GetInstance, RegisterGraphicForCanvas, UnregisterGraphicForCanvas, GetGraphicsForCanvas)
}

OSTREL_CLASS(LudexEngine::UI::GraphicRaycaster, LudexEngine::EventSystems::RaycasterBase)
{
    OSTREL_FIELD(m_IgnoreReversedGraphics, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_BlockingObjects, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_BlockingMask, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Canvas, Private | NotSerialized)
    OSTREL_FIELD(m_RaycastResults, Private | NotSerialized)
    OSTREL_FIELD(s_SortedGraphics, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_ignoreReversedGraphics, set_ignoreReversedGraphics, get_blockingObjects, set_blockingObjects,
        get_blockingMask, set_blockingMask, get_canvas, RaycastGraphics)
    OSTREL_OVERRIDES(get_eventCamera, get_sortOrderPriority, get_renderOrderPriority, Raycast)
}
