/*
 * Wraps engine internal calls in plain functions that still give an answer when a call cannot be
 * found. Most functions ask a static OptionalCall for its pointer, which is looked up by name on
 * first use and then kept, and either call it or return a fixed fallback. CameraOn works
 * differently: it finds the managed Camera class once and asks the component for an instance of
 * it. Lookup results, failures included, are shared by all callers and are not looked up again.
 */
#include "Managed/LudexEngine.UI/EngineQueries.h"

#include "Platform/Ostrel/OstrelDeclare.h"

namespace LudexEngine::EventSystems::EngineQueries
{
    namespace
    {
        // One optional internal call, looked up once.
        template<typename Fn>
        struct OptionalCall
        {
            const char* name;
            Fn function = nullptr;
            // Kept apart from function because null is also a finished result; without it a
            // missing call would be searched for on each Get.
            bool looked = false;

            Fn Get()
            {
                if (!looked)
                {
                    // Set before the lookup, so a lookup that throws still counts as done and
                    // later calls return null at once.
                    looked = true;
                    try
                    {
                        // Nothing compares Fn with the engine's real signature, so the type
                        // written at each declaration below has to match it by hand.
                        function = reinterpret_cast<Fn>(const_cast<void*>(ostrel_aot_resolve_icall(name)));
                    }
                    catch (const ostrel::ManagedException&)
                    {
                        // A managed exception becomes null, leaving callers one test for a missing
                        // call. Other exception types pass through.
                        function = nullptr;
                    }
                }
                return function;
            }
        };

        // The engine fills this through a raw pointer, so field order and size must match what the
        // pixel rect call writes.
        struct QueryRect
        {
            float x, y, width, height;
        };
        // Also written by the engine through a pointer: origin first, then direction.
        struct QueryRay
        {
            Vector3 origin, direction;
        };

        OptionalCall<LudexEngine::Object* (*)()> s_CameraMain{"LudexEngine.Camera::get_main()"};
        OptionalCall<float (*)(LudexEngine::Object*)> s_CameraDepth{"LudexEngine.Camera::get_depth()"};
        OptionalCall<int32_t (*)(LudexEngine::Object*)> s_CameraCullingMask{"LudexEngine.Camera::get_cullingMask()"};
        OptionalCall<int32_t (*)(LudexEngine::Object*)> s_CameraTargetDisplay{
            "LudexEngine.Camera::get_targetDisplay()"};
        OptionalCall<float (*)(LudexEngine::Object*)> s_CameraNear{"LudexEngine.Camera::get_nearClipPlane()"};
        OptionalCall<float (*)(LudexEngine::Object*)> s_CameraFar{"LudexEngine.Camera::get_farClipPlane()"};
        OptionalCall<void (*)(LudexEngine::Object*, QueryRect*)> s_CameraPixelRect{
            "LudexEngine.Camera::get_pixelRect_Injected(LudexEngine.Rect&)"};
        OptionalCall<void (*)(LudexEngine::Object*, Vector2*, int32_t, QueryRay*)> s_CameraScreenPointToRay{
            "LudexEngine.Camera::ScreenPointToRay_Injected(LudexEngine.Vector2&,"
            "LudexEngine.Camera/MonoOrStereoscopicEye,LudexEngine.Ray&)"};
        OptionalCall<void (*)(void*, int32_t*, int32_t*)> s_DisplayRenderingExt{
            "LudexEngine.Display::GetRenderingExtImpl(System.IntPtr,System.Int32&,System.Int32&)"};
        OptionalCall<void (*)(void*, int32_t*, int32_t*)> s_DisplaySystemExt{
            "LudexEngine.Display::GetSystemExtImpl(System.IntPtr,System.Int32&,System.Int32&)"};
        OptionalCall<int32_t (*)(int32_t, int32_t, int32_t*, int32_t*)> s_DisplayRelativeMouseAt{
            "LudexEngine.Display::RelativeMouseAtImpl(System.Int32,System.Int32,System.Int32&,System.Int32&)"};
        OptionalCall<int32_t (*)(int32_t)> s_SortingLayerValue{
            "LudexEngine.SortingLayer::GetLayerValueFromID(System.Int32)"};
        OptionalCall<int32_t (*)()> s_CursorLockState{"LudexEngine.Cursor::get_lockState()"};
        OptionalCall<int32_t (*)()> s_OperatingSystemFamily{"LudexEngine.SystemInfo::GetOperatingSystemFamily()"};

        // Passed as the MonoOrStereoscopicEye argument, so it must stay equal to the engine's
        // value for the mono eye.
        const int32_t kMonoEye = 2;

        // Finds the type object once. A null result is kept as well, so the first call has to come
        // after the assembly is loaded.
        System::Type* CameraType()
        {
            static System::Type* s_Type = nullptr;
            static bool s_Looked = false;
            if (!s_Looked)
            {
                s_Looked = true;
                OstrelAssembly* assembly = ostrel_api_find_assembly("LudexEngine.CoreModule.dll");
                OstrelClass* klass = assembly != nullptr
                    ? ostrel_api_find_class(ostrel_api_assembly_image(assembly), "LudexEngine", "Camera")
                    : nullptr;
                if (klass != nullptr)
                    s_Type = static_cast<System::Type*>(
                        static_cast<System::Object*>(ostrel_api_type_object(ostrel_api_class_type(klass))));
            }
            return s_Type;
        }
    }

    // Returns null without touching the component when the Camera class is absent; otherwise the
    // component must not be null.
    LudexEngine::Object* CameraOn(Component* component)
    {
        System::Type* type = CameraType();
        return type != nullptr ? component->GetComponent(type) : nullptr;
    }

    LudexEngine::Object* MainCamera()
    {
        auto fn = s_CameraMain.Get();
        return fn != nullptr ? fn() : nullptr;
    }

    float CameraDepth(LudexEngine::Object* camera)
    {
        auto fn = s_CameraDepth.Get();
        return fn != nullptr ? fn(camera) : 0.0f;
    }

    // The fallback -1 has all 32 bits set, so without the call no layer is masked out.
    int32_t CameraCullingMask(LudexEngine::Object* camera)
    {
        auto fn = s_CameraCullingMask.Get();
        return fn != nullptr ? fn(camera) : -1;
    }

    int32_t CameraTargetDisplay(LudexEngine::Object* camera)
    {
        auto fn = s_CameraTargetDisplay.Get();
        return fn != nullptr ? fn(camera) : 0;
    }

    // Together with the far fallback this gives a usable depth range: 1000 - 0.3 = 999.7, not
    // zero.
    float CameraNearClip(LudexEngine::Object* camera)
    {
        auto fn = s_CameraNear.Get();
        return fn != nullptr ? fn(camera) : 0.3f;
    }

    float CameraFarClip(LudexEngine::Object* camera)
    {
        auto fn = s_CameraFar.Get();
        return fn != nullptr ? fn(camera) : 1000.0f;
    }

    bool CameraPixelRectContains(LudexEngine::Object* camera, float x, float y)
    {
        auto fn = s_CameraPixelRect.Get();
        if (fn == nullptr)
            return false;
        QueryRect rect{};
        fn(camera, &rect);
        // The low edges are inside and the high edges outside. With x = 0 and width = 100, 0 and
        // 99.5 match but 100 does not, so two rects side by side never both claim the shared edge.
        return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
    }

    // Only x and y of the screen point are used. On false, origin and direction keep the values
    // the caller gave them.
    bool CameraScreenPointToRay(LudexEngine::Object* camera, Vector3 screenPoint, Vector3& origin, Vector3& direction)
    {
        auto fn = s_CameraScreenPointToRay.Get();
        if (fn == nullptr)
            return false;
        QueryRay ray{};
        Vector2 point{screenPoint.x, screenPoint.y};
        fn(camera, &point, kMonoEye, &ray);
        origin = ray.origin;
        direction = ray.direction;
        return true;
    }

    Vector3 RelativeMouseAt(Vector2 position)
    {
        auto fn = s_DisplayRelativeMouseAt.Get();
        if (fn == nullptr)
            return Vector3{0.0f, 0.0f, 0.0f};
        int32_t x = 0, y = 0;
        // The casts cut toward zero, so (10.7, 20.9) is asked as (10, 20). The display index comes
        // back as the return value and travels in z.
        const int32_t display = fn(int32_t(position.x), int32_t(position.y), &x, &y);
        return Vector3{float(x), float(y), float(display)};
    }

    bool MainDisplaySizes(int32_t& renderingWidth, int32_t& renderingHeight, int32_t& systemWidth,
        int32_t& systemHeight)
    {
        auto rendering = s_DisplayRenderingExt.Get();
        auto system = s_DisplaySystemExt.Get();
        // Both calls are needed before either runs, so on false none of the four outputs has been
        // written.
        if (rendering == nullptr || system == nullptr)
            return false;
        // A null native display is the main one.
        rendering(nullptr, &renderingWidth, &renderingHeight);
        system(nullptr, &systemWidth, &systemHeight);
        return true;
    }

    // With the id as fallback, different layers still get different values.
    int32_t SortingLayerValue(int32_t layerId)
    {
        auto fn = s_SortingLayerValue.Get();
        return fn != nullptr ? fn(layerId) : layerId;
    }

    int32_t OperatingSystemFamily()
    {
        auto fn = s_OperatingSystemFamily.Get();
        return fn != nullptr ? fn() : 0;
    }

    // A missing call counts as not locked.
    bool CursorLocked()
    {
        auto fn = s_CursorLockState.Get();
        return fn != nullptr && fn() == 1;
    }
}
