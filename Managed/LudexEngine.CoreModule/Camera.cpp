// Declarations and bodies of LudexEngine.Camera.
#include "Managed/LudexEngine.CoreModule/Camera.h"
#include "Managed/InternalCall.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
// Makes a getter and setter stub from one line: (Near, nearClipPlane) yields s_CameraGetNear bound
// to get_nearClipPlane and s_CameraSetNear bound to set_nearClipPlane. The first argument shapes
// only the C++ name, while the second must spell the engine's property exactly.
#define LUDEX_CAMERA_FLOAT_ICALLS(cell, name) \
    LUDEX_ICALL_STUB(s_CameraGet##cell, LudexEngine_Camera, get_##name) \
    LUDEX_ICALL_STUB(s_CameraSet##cell, LudexEngine_Camera, set_##name)
        LUDEX_CAMERA_FLOAT_ICALLS(Near, nearClipPlane)
        LUDEX_CAMERA_FLOAT_ICALLS(Far, farClipPlane)
        LUDEX_CAMERA_FLOAT_ICALLS(FieldOfView, fieldOfView)
        LUDEX_CAMERA_FLOAT_ICALLS(OrthographicSize, orthographicSize)
        LUDEX_CAMERA_FLOAT_ICALLS(Depth, depth)
        LUDEX_CAMERA_FLOAT_ICALLS(Aspect, aspect)
#undef LUDEX_CAMERA_FLOAT_ICALLS
        LUDEX_ICALL_STUB(s_CameraGetOrthographic, LudexEngine_Camera, get_orthographic)
        LUDEX_ICALL_STUB(s_CameraSetOrthographic, LudexEngine_Camera, set_orthographic)
        LUDEX_ICALL_STUB(s_CameraGetSortMode, LudexEngine_Camera, get_transparencySortMode)
        LUDEX_ICALL_STUB(s_CameraSetSortMode, LudexEngine_Camera, set_transparencySortMode)
        LUDEX_ICALL_STUB(s_CameraGetCullingMask, LudexEngine_Camera, get_cullingMask)
        LUDEX_ICALL_STUB(s_CameraSetCullingMask, LudexEngine_Camera, set_cullingMask)
        LUDEX_ICALL_STUB(s_CameraGetEventMask, LudexEngine_Camera, get_eventMask)
        LUDEX_ICALL_STUB(s_CameraSetEventMask, LudexEngine_Camera, set_eventMask)
        LUDEX_ICALL_STUB(s_CameraGetBackground, LudexEngine_Camera, get_backgroundColor_Injected)
        LUDEX_ICALL_STUB(s_CameraSetBackground, LudexEngine_Camera, set_backgroundColor_Injected)
        LUDEX_ICALL_STUB(s_CameraGetClearFlags, LudexEngine_Camera, get_clearFlags)
        LUDEX_ICALL_STUB(s_CameraSetClearFlags, LudexEngine_Camera, set_clearFlags)
        LUDEX_ICALL_STUB(s_CameraGetRect, LudexEngine_Camera, get_rect_Injected)
        LUDEX_ICALL_STUB(s_CameraSetRect, LudexEngine_Camera, set_rect_Injected)
        LUDEX_ICALL_STUB(s_CameraGetPixelRect, LudexEngine_Camera, get_pixelRect_Injected)
        LUDEX_ICALL_STUB(s_CameraSetPixelRect, LudexEngine_Camera, set_pixelRect_Injected)
        LUDEX_ICALL_STUB(s_CameraGetPixelWidth, LudexEngine_Camera, get_pixelWidth)
        LUDEX_ICALL_STUB(s_CameraGetPixelHeight, LudexEngine_Camera, get_pixelHeight)
        LUDEX_ICALL_STUB(s_CameraGetTargetDisplay, LudexEngine_Camera, get_targetDisplay)
        LUDEX_ICALL_STUB(s_CameraGetTargetTexture, LudexEngine_Camera, get_targetTexture)
        LUDEX_ICALL_STUB(s_CameraAddBuffer, LudexEngine_Camera, AddCommandBuffer)
        LUDEX_ICALL_STUB(s_CameraRemoveBuffer, LudexEngine_Camera, RemoveCommandBuffer)
        LUDEX_ICALL_STUB(s_CameraRemoveBuffers, LudexEngine_Camera, RemoveCommandBuffers)
        LUDEX_ICALL_STUB(s_CameraRemoveAllBuffers, LudexEngine_Camera, RemoveAllCommandBuffers)
        LUDEX_ICALL_STUB(s_CameraGetBufferCount, LudexEngine_Camera, get_commandBufferCount)
#define LUDEX_CAMERA_POINT_ICALL(cell, name) LUDEX_ICALL_STUB(s_Camera##cell, LudexEngine_Camera, name##_Injected)
        LUDEX_CAMERA_POINT_ICALL(WorldToScreen, WorldToScreenPoint)
        LUDEX_CAMERA_POINT_ICALL(WorldToViewport, WorldToViewportPoint)
        LUDEX_CAMERA_POINT_ICALL(ViewportToWorld, ViewportToWorldPoint)
        LUDEX_CAMERA_POINT_ICALL(ScreenToWorld, ScreenToWorldPoint)
#undef LUDEX_CAMERA_POINT_ICALL
        LUDEX_ICALL_STUB(s_CameraScreenToViewport, LudexEngine_Camera, ScreenToViewportPoint_Injected)
        LUDEX_ICALL_STUB(s_CameraScreenPointToRay, LudexEngine_Camera, ScreenPointToRay_Injected)
        LUDEX_ICALL_STUB(s_CameraGetMain, LudexEngine_Camera, get_main)
        LUDEX_ICALL_STUB(s_CameraGetAllCount, LudexEngine_Camera, GetAllCamerasCount)
        LUDEX_ICALL_STUB(s_CameraGetAllImpl, LudexEngine_Camera, GetAllCamerasImpl)

        void FireCameraCallback(Camera::CameraCallback* callback, Camera* camera)
        {
            // An event nobody has subscribed to is a null delegate, so firing it is a quiet no-op
            // rather than a null dereference.
            if (callback != nullptr)
                callback->Invoke(camera);
        }
    }

    // clang-format off
    float Camera::get_nearClipPlane() { return s_CameraGetNear(this); }
    // The scalar setters forward the value as given; no range, sign or NaN check is made on this
    // side of the call.
    void Camera::set_nearClipPlane(float value) { s_CameraSetNear(this, value); }
    float Camera::get_farClipPlane() { return s_CameraGetFar(this); }
    void Camera::set_farClipPlane(float value) { s_CameraSetFar(this, value); }
    float Camera::get_fieldOfView() { return s_CameraGetFieldOfView(this); }
    void Camera::set_fieldOfView(float value) { s_CameraSetFieldOfView(this, value); }
    float Camera::get_orthographicSize() { return s_CameraGetOrthographicSize(this); }
    void Camera::set_orthographicSize(float value) { s_CameraSetOrthographicSize(this, value); }
    // The flag crosses the boundary as an integer. Any nonzero result reads as true, while the
    // setter sends exactly 1 or 0.
    bool Camera::get_orthographic() { return s_CameraGetOrthographic(this) != 0; }
    void Camera::set_orthographic(bool value) { s_CameraSetOrthographic(this, value ? 1 : 0); }
    // The cast is unchecked in both directions, so a number without an enumerator comes through
    // unchanged instead of raising.
    TransparencySortMode Camera::get_transparencySortMode() { return TransparencySortMode(s_CameraGetSortMode(this)); }
    void Camera::set_transparencySortMode(TransparencySortMode value) { s_CameraSetSortMode(this, int32_t(value)); }
    float Camera::get_depth() { return s_CameraGetDepth(this); }
    void Camera::set_depth(float value) { s_CameraSetDepth(this, value); }
    float Camera::get_aspect() { return s_CameraGetAspect(this); }
    void Camera::set_aspect(float value) { s_CameraSetAspect(this, value); }
    // The mask travels as a raw 32-bit pattern held in a signed integer: -1 reaches the engine
    // with every bit set, and a mask using bit 31 reads back as a negative number.
    int32_t Camera::get_cullingMask() { return s_CameraGetCullingMask(this); }
    void Camera::set_cullingMask(int32_t value) { s_CameraSetCullingMask(this, value); }
    int32_t Camera::get_eventMask() { return s_CameraGetEventMask(this); }
    void Camera::set_eventMask(int32_t value) { s_CameraSetEventMask(this, value); }
    // Converted by a plain cast like the sort mode, so the enumerators' numeric values are part of
    // the contract with the engine.
    CameraClearFlags Camera::get_clearFlags() { return CameraClearFlags(s_CameraGetClearFlags(this)); }
    void Camera::set_clearFlags(CameraClearFlags value) { s_CameraSetClearFlags(this, int32_t(value)); }
    // Pixel size, target display and target texture have getters only in this class; the pixel
    // area is changed through set_pixelRect.
    int32_t Camera::get_pixelWidth() { return s_CameraGetPixelWidth(this); }
    int32_t Camera::get_pixelHeight() { return s_CameraGetPixelHeight(this); }
    int32_t Camera::get_targetDisplay() { return s_CameraGetTargetDisplay(this); }
    // The engine's pointer is handed back unchanged, null included, so callers must be ready for a
    // camera without a texture.
    RenderTexture* Camera::get_targetTexture() { return s_CameraGetTargetTexture(this); }
    // The engine receives the native side of the buffer as given by CommandBuffer::NativeOf, not
    // the managed object. RemoveCommandBuffer uses the same conversion, so both calls identify a
    // given buffer in the same way.
    void Camera::AddCommandBuffer(Rendering::CameraEvent evt, Rendering::CommandBuffer* buffer) { s_CameraAddBuffer(this, int32_t(evt), Rendering::CommandBuffer::NativeOf(buffer)); }
    // The event goes along with the buffer, so a removal has to name the event the buffer was
    // added under.
    void Camera::RemoveCommandBuffer(Rendering::CameraEvent evt, Rendering::CommandBuffer* buffer) { s_CameraRemoveBuffer(this, int32_t(evt), Rendering::CommandBuffer::NativeOf(buffer)); }
    // Takes no buffer: the event alone selects what is removed, whereas RemoveAllCommandBuffers
    // passes neither an event nor a buffer.
    void Camera::RemoveCommandBuffers(Rendering::CameraEvent evt) { s_CameraRemoveBuffers(this, int32_t(evt)); }
    void Camera::RemoveAllCommandBuffers() { s_CameraRemoveAllBuffers(this); }
    int32_t Camera::get_commandBufferCount() { return s_CameraGetBufferCount(this); }
    // clang-format on

    Color Camera::get_backgroundColor()
    {
        // Structs are exchanged by address instead of being returned. The local is zeroed first,
        // so it holds a defined value even before the engine writes to it.
        Color result{};
        s_CameraGetBackground(this, &result);
        return result;
    }
    void Camera::set_backgroundColor(Color value)
    {
        // The address is that of this method's own by-value copy. It stays valid only until the
        // call returns, and the caller's colour cannot be altered through it.
        s_CameraSetBackground(this, &value);
    }
    Rect Camera::get_rect()
    {
        Rect result{};
        // The rect and pixelRect accessors use separate engine entry points; neither value is
        // computed from the other here, so no conversion between them needs keeping in step.
        s_CameraGetRect(this, &result);
        return result;
    }
    void Camera::set_rect(Rect value)
    {
        // Passed by address like the background colour, and likewise forwarded without checking
        // its size or position.
        s_CameraSetRect(this, &value);
    }
    Rect Camera::get_pixelRect()
    {
        Rect result{};
        // Read from the engine on every call, so a result kept by the caller does not follow later
        // changes to the camera.
        s_CameraGetPixelRect(this, &result);
        return result;
    }
    void Camera::set_pixelRect(Rect value)
    {
        s_CameraSetPixelRect(this, &value);
    }

    Vector3 Camera::WorldToScreenPoint(Vector3 position, MonoOrStereoscopicEye eye)
    {
        Vector3 result{};
        // The four conversions that take an eye share one argument order: camera, input address,
        // eye as an integer, output address. Swapping the two addresses would still compile, since
        // both are Vector3 pointers, but would read the zeroed result and write over the input
        // copy.
        s_CameraWorldToScreen(this, &position, int32_t(eye), &result);
        return result;
    }
    Vector3 Camera::WorldToViewportPoint(Vector3 position, MonoOrStereoscopicEye eye)
    {
        Vector3 result{};
        // Input and output are separate locals, so the engine can write the result without
        // disturbing a position it is still reading.
        s_CameraWorldToViewport(this, &position, int32_t(eye), &result);
        return result;
    }
    Vector3 Camera::ViewportToWorldPoint(Vector3 position, MonoOrStereoscopicEye eye)
    {
        Vector3 result{};
        // This is the opposite direction to WorldToViewportPoint; a round trip should pass the
        // same eye both ways.
        s_CameraViewportToWorld(this, &position, int32_t(eye), &result);
        return result;
    }
    Vector3 Camera::ScreenToWorldPoint(Vector3 position, MonoOrStereoscopicEye eye)
    {
        Vector3 result{};
        // All three components of position are passed on, z included, unlike ScreenPointToRay,
        // which drops z.
        s_CameraScreenToWorld(this, &position, int32_t(eye), &result);
        return result;
    }
    Vector3 Camera::ScreenToViewportPoint(Vector3 position)
    {
        Vector3 result{};
        // This stub has no eye parameter, so the output address comes third here, not fourth as in
        // the conversions above.
        s_CameraScreenToViewport(this, &position, &result);
        return result;
    }
    Ray Camera::ScreenPointToRay(Vector2 position, MonoOrStereoscopicEye eye)
    {
        Ray result{};
        // The input address points at a Vector2, so the engine is given two floats to read;
        // passing a Vector3 here would not match the pointer type this overload works with.
        s_CameraScreenPointToRay(this, &position, int32_t(eye), &result);
        return result;
    }
    Ray Camera::ScreenPointToRay(Vector3 position, MonoOrStereoscopicEye eye)
    {
        // The explicit Vector2 picks the overload above; passing position itself would make this
        // method call itself forever. The depth plays no part: (100, 200, 5) and (100, 200, 0)
        // give the same ray.
        return ScreenPointToRay(Vector2(position), eye);
    }

    Camera* Camera::get_main()
    {
        // Asked of the engine each time, with no copy kept here, so code that needs the camera
        // repeatedly can hold the result locally.
        return s_CameraGetMain();
    }
    int32_t Camera::get_allCamerasCount()
    {
        // Also used by GetAllCameras as the smallest array length it accepts.
        return s_CameraGetAllCount();
    }
    int32_t Camera::GetAllCameras(Array<Ref<Camera>>* cameras)
    {
        // Must come first, because the length check below already dereferences the array.
        if (cameras == nullptr)
            ThrowNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
        // With three cameras, an array of two raises before the engine is given it, while arrays
        // of three or five pass. The count is taken at this moment, just before the fill, so a
        // count the caller obtained earlier is not relied upon.
        if (cameras->Length() < get_allCamerasCount())
            ThrowNew("System", "ArgumentException", "The array is shorter than the number of cameras.");
        // The engine's own return value is passed on, not the array length, which may be larger
        // than the number of cameras.
        return s_CameraGetAllImpl(cameras);
    }
    void Camera::FireOnPreCull(Camera* camera)
    {
        // The delegate is fetched once per firing. A handler that replaces onPreCull while it runs
        // therefore affects the next firing, not the current one.
        FireCameraCallback(onPreCull.Get(), camera);
    }
    void Camera::FireOnPreRender(Camera* camera)
    {
        // Shares the null handling of FireCameraCallback, so the three events behave alike when
        // they have no subscriber.
        FireCameraCallback(onPreRender.Get(), camera);
    }
    void Camera::FireOnPostRender(Camera* camera)
    {
        FireCameraCallback(onPostRender.Get(), camera);
    }
}

OSTREL_ENUM(LudexEngine::CameraClearFlags)
{
    OSTREL_ENUM_VALUES(Skybox, SolidColor, Depth, Nothing)
}

OSTREL_ENUM(LudexEngine::TransparencySortMode)
{
    OSTREL_ENUM_VALUES(Default, Perspective, Orthographic, CustomAxis)
}

OSTREL_ENUM(LudexEngine::Camera::MonoOrStereoscopicEye)
{
    OSTREL_ENUM_VALUES(Left, Right, Mono)
}

OSTREL_CLASS(LudexEngine::Camera::CameraCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::Camera, LudexEngine::Behaviour, Sealed)
{
    // These are the static event delegates, the only data the class declares; the camera's
    // settings have no fields to list.
    OSTREL_FIELDS(onPreCull, onPreRender, onPostRender)
    OSTREL_CTOR()
    OSTREL_METHODS(get_nearClipPlane, set_nearClipPlane, get_farClipPlane, set_farClipPlane, get_fieldOfView,
        set_fieldOfView, get_orthographicSize, set_orthographicSize, get_orthographic, set_orthographic,
        get_transparencySortMode, set_transparencySortMode, get_depth, set_depth, get_aspect, set_aspect,
        get_cullingMask, set_cullingMask, get_eventMask, set_eventMask, get_backgroundColor, set_backgroundColor,
        get_clearFlags, set_clearFlags, get_rect, set_rect, get_pixelRect, set_pixelRect, get_pixelWidth,
        get_pixelHeight, get_targetDisplay, get_targetTexture)
    OSTREL_METHODS(AddCommandBuffer, RemoveCommandBuffer, RemoveCommandBuffers, RemoveAllCommandBuffers,
        get_commandBufferCount)
    OSTREL_OVERLOAD(WorldToScreenPoint,
        LudexEngine::Vector3(LudexEngine::Vector3, LudexEngine::Camera::MonoOrStereoscopicEye))
    OSTREL_OVERLOAD(WorldToScreenPoint, LudexEngine::Vector3(LudexEngine::Vector3))
    OSTREL_OVERLOAD(WorldToViewportPoint,
        LudexEngine::Vector3(LudexEngine::Vector3, LudexEngine::Camera::MonoOrStereoscopicEye))
    OSTREL_OVERLOAD(WorldToViewportPoint, LudexEngine::Vector3(LudexEngine::Vector3))
    OSTREL_OVERLOAD(ViewportToWorldPoint,
        LudexEngine::Vector3(LudexEngine::Vector3, LudexEngine::Camera::MonoOrStereoscopicEye))
    OSTREL_OVERLOAD(ViewportToWorldPoint, LudexEngine::Vector3(LudexEngine::Vector3))
    OSTREL_OVERLOAD(ScreenToWorldPoint,
        LudexEngine::Vector3(LudexEngine::Vector3, LudexEngine::Camera::MonoOrStereoscopicEye))
    OSTREL_OVERLOAD(ScreenToWorldPoint, LudexEngine::Vector3(LudexEngine::Vector3))
    OSTREL_METHOD(ScreenToViewportPoint)
    OSTREL_OVERLOAD(ScreenPointToRay,
        LudexEngine::Ray(LudexEngine::Vector2, LudexEngine::Camera::MonoOrStereoscopicEye))
    OSTREL_OVERLOAD(ScreenPointToRay,
        LudexEngine::Ray(LudexEngine::Vector3, LudexEngine::Camera::MonoOrStereoscopicEye))
    OSTREL_OVERLOAD(ScreenPointToRay, LudexEngine::Ray(LudexEngine::Vector3))
    OSTREL_METHODS(get_main, get_allCamerasCount, GetAllCameras, FireOnPreCull, FireOnPreRender, FireOnPostRender)
}
