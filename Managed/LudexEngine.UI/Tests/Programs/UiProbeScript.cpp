// The scripts of the UI test player: a tap target that logs the press, click and drag events it handles, a button
// graphic on an overlay canvas whose click is logged and counted in the preferences, and a camera
// stand-in (cameras are not built yet) that maps screen pixels to the world one hundredth of a
// unit each, looking down +z, through the camera calls the physics raycasters make.
#include <cstdio>
#include <cstring>
#include <string>

#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/PlayerPrefs.h"
#include "Managed/LudexEngine.UI/EventSystems.h"
#include "Managed/LudexEngine.UI/UiGraphics.h"
#include "Managed/LudexEngine.UI/UiText.h"

namespace UiProbes
{
    using namespace LudexEngine::EventSystems;

    struct TapTarget : LudexEngine::MonoBehaviour
    {
        void Report(const char* what, PointerEventData* data)
        {
            char text[128];
            std::snprintf(text, sizeof(text), "tap target %s at (%.0f, %.0f) count %d", what, double(data->position.x),
                double(data->position.y), data->clickCount);
            LudexEngine::Debug::Log(ostrel::NewString(text));
        }
        void OnPointerDown(PointerEventData* data) { Report("down", data); }
        void OnPointerUp(PointerEventData* data) { Report("up", data); }
        void OnPointerClick(PointerEventData* data) { Report("clicked", data); }
        void OnBeginDrag(PointerEventData* data) { Report("began a drag", data); }
        void OnDrag(PointerEventData* data) { Report("dragged", data); }
        void OnEndDrag(PointerEventData* data) { Report("ended a drag", data); }
    };

    // A graphic that draws its rectangle in one colour (the graphic's own quad) and counts its
    // clicks under the preference key "ui probe clicks <name>".
    struct ProbeButton : LudexEngine::UI::Graphic
    {
        void _ctor()
        {
            LudexEngine::UI::Graphic::_ctor();
            m_Color = LudexEngine::Color{200.0f / 255.0f, 120.0f / 255.0f, 40.0f / 255.0f, 1.0f};
        }
        void OnPointerClick(PointerEventData* data);
    };

    // A button that turns itself off when clicked.
    struct ProbeOnceButton : ProbeButton
    {
        void _ctor() { ProbeButton::_ctor(); }
        void OnPointerClick(PointerEventData* data);
    };

    // A button drawn as decoration: not a raycast target, so taps pass through it.
    struct ProbeDecal : ProbeButton
    {
        void _ctor()
        {
            ProbeButton::_ctor();
            m_RaycastTarget = false;
        }
    };

    // A graphic drawn as one teal triangle (bottom corners, top middle of its rectangle), given to the
    // vertex helper as a triangle stream of UI vertex records.
    struct ProbeStreamTriangle : LudexEngine::UI::Graphic
    {
        void _ctor() { LudexEngine::UI::Graphic::_ctor(); }
        void OnPopulateMeshImpl(LudexEngine::UI::VertexHelper* vh);
    };

    struct CameraStandIn : LudexEngine::MonoBehaviour
    {
        static inline ostrel::Ref<CameraStandIn> s_Main;

        void Awake();
    };

    namespace
    {
        struct StandInRect
        {
            float x, y, width, height;
        };
        struct StandInRay
        {
            LudexEngine::Vector3 origin, direction;
        };

        LudexEngine::Object* StandInMain()
        {
            return CameraStandIn::s_Main.Get();
        }
        float StandInDepth(LudexEngine::Object*)
        {
            return 0.0f;
        }
        int32_t StandInCullingMask(LudexEngine::Object*)
        {
            return -1;
        }
        float StandInNear(LudexEngine::Object*)
        {
            return 0.0f;
        }
        float StandInFar(LudexEngine::Object*)
        {
            return 20.0f;
        }
        void StandInPixelRect(LudexEngine::Object*, StandInRect* rect)
        {
            *rect = StandInRect{0.0f, 0.0f, 4096.0f, 4096.0f};
        }
        void StandInScreenPointToRay(LudexEngine::Object*, LudexEngine::Vector2* point, int32_t, StandInRay* ray)
        {
            ray->origin = LudexEngine::Vector3{point->x / 100.0f, point->y / 100.0f, -10.0f};
            ray->direction = LudexEngine::Vector3{0.0f, 0.0f, 1.0f};
        }

        template<typename F>
        void StandInRegister(const char* name, F* function)
        {
            ostrel_api_add_internal_call(name, reinterpret_cast<const void*>(function));
        }
    }

    void ProbeButton::OnPointerClick(PointerEventData* data)
    {
        const std::string name = LudexEngine::EventSystems::UiText::NameOf(get_gameObject());
        const std::string key = "ui probe clicks " + name;
        System::String* managedKey = ostrel::NewString(key.c_str());
        const int32_t clicks = LudexEngine::PlayerPrefs::GetInt(managedKey) + 1;
        LudexEngine::PlayerPrefs::SetInt(managedKey, clicks);
        LudexEngine::PlayerPrefs::Save();
        const RaycastResult& hit = data->pointerPressRaycast;
        RaycasterBase* raycaster = hit.module;
        char text[256];
        std::snprintf(text, sizeof(text),
            "ui button %s clicked at (%.0f, %.0f), click %d; hit depth %d, index %.0f, distance %.0f, sorting order "
            "%d, priority %d",
            name.c_str(), double(data->position.x), double(data->position.y), clicks, hit.depth, double(hit.index),
            double(hit.distance), hit.sortingOrder, raycaster != nullptr ? raycaster->get_sortOrderPriority() : -1);
        LudexEngine::Debug::Log(ostrel::NewString(text));
    }

    void ProbeOnceButton::OnPointerClick(PointerEventData* data)
    {
        ProbeButton::OnPointerClick(data);
        set_enabled(false);
    }

    void ProbeStreamTriangle::OnPopulateMeshImpl(LudexEngine::UI::VertexHelper* vh)
    {
        using LudexEngine::UI::UIVertex;
        const LudexEngine::Rect r = GetPixelAdjustedRect();
        const float xs[3] = {r.x, r.x + r.width, r.x + r.width * 0.5f};
        const float ys[3] = {r.y, r.y, r.y + r.height};
        LudexEngine::UI::PooledList<UIVertex> stream;
        for (int i = 0; i < 3; ++i)
        {
            UIVertex v{};
            v.position = LudexEngine::Vector3{xs[i], ys[i], 0.0f};
            v.normal = LudexEngine::Vector3{0.0f, 0.0f, -1.0f};
            v.tangent = LudexEngine::Vector4{1.0f, 0.0f, 0.0f, -1.0f};
            v.color = LudexEngine::Color32{30, 170, 160, 255};
            stream.list->Add(v);
        }
        vh->Clear();
        vh->AddUIVertexTriangleStream(stream.list);
    }

    void CameraStandIn::Awake()
    {
        s_Main = this;
        StandInRegister("LudexEngine.Camera::get_main()", &StandInMain);
        StandInRegister("LudexEngine.Camera::get_depth()", &StandInDepth);
        StandInRegister("LudexEngine.Camera::get_cullingMask()", &StandInCullingMask);
        StandInRegister("LudexEngine.Camera::get_nearClipPlane()", &StandInNear);
        StandInRegister("LudexEngine.Camera::get_farClipPlane()", &StandInFar);
        StandInRegister("LudexEngine.Camera::get_pixelRect_Injected", &StandInPixelRect);
        StandInRegister("LudexEngine.Camera::ScreenPointToRay_Injected", &StandInScreenPointToRay);
    }
}

OSTREL_NAMESPACE(UiProbes, "UiProbes.dll")

// clang-format off
OSTREL_CLASS(UiProbes::TapTarget, LudexEngine::MonoBehaviour)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerDownHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerUpHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerClickHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::BeginDragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::DragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EndDragHandler)
    OSTREL_METHODS(OnPointerDown, OnPointerUp, OnPointerClick, OnBeginDrag, OnDrag, OnEndDrag)
}

OSTREL_CLASS(UiProbes::ProbeButton, LudexEngine::UI::Graphic)
{
    OSTREL_CTOR()
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerClickHandler)
    OSTREL_METHOD(OnPointerClick)
}

OSTREL_CLASS(UiProbes::ProbeOnceButton, UiProbes::ProbeButton)
{
    OSTREL_CTOR()
    OSTREL_METHOD(OnPointerClick)
}

OSTREL_CLASS(UiProbes::ProbeDecal, UiProbes::ProbeButton)
{
    OSTREL_CTOR()
}

OSTREL_CLASS(UiProbes::ProbeStreamTriangle, LudexEngine::UI::Graphic)
{
    OSTREL_CTOR()
    OSTREL_OVERRIDE(OnPopulateMesh)
}

OSTREL_CLASS(UiProbes::CameraStandIn, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(s_Main, Private)
    OSTREL_METHOD(Awake)
}
