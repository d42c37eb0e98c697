// The native halves of LudexEngine.Camera's internal calls, and the engine's calls of the managed
// camera's render events. Each instance call checks its receiver first: a null or destroyed camera
// raises a NullReferenceException.
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Export/Graphics/CommandBufferArgument.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    Camera& CameraSelf(ScriptingObjectPtr self)
    {
        return ManagedSelf<Camera>(self).GetReference();
    }

    float Camera_get_nearClipPlane(ScriptingObjectPtr self)
    {
        return CameraSelf(self).GetNearClipPlane();
    }
    void Camera_set_nearClipPlane(ScriptingObjectPtr self, float value)
    {
        CameraSelf(self).SetNearClipPlane(value);
    }
    float Camera_get_farClipPlane(ScriptingObjectPtr self)
    {
        return CameraSelf(self).GetFarClipPlane();
    }
    void Camera_set_farClipPlane(ScriptingObjectPtr self, float value)
    {
        CameraSelf(self).SetFarClipPlane(value);
    }
    float Camera_get_fieldOfView(ScriptingObjectPtr self)
    {
        return CameraSelf(self).GetFieldOfView();
    }
    void Camera_set_fieldOfView(ScriptingObjectPtr self, float value)
    {
        CameraSelf(self).SetFieldOfView(value);
    }
    float Camera_get_orthographicSize(ScriptingObjectPtr self)
    {
        return CameraSelf(self).GetOrthographicSize();
    }
    void Camera_set_orthographicSize(ScriptingObjectPtr self, float value)
    {
        CameraSelf(self).SetOrthographicSize(value);
    }
    uint8_t Camera_get_orthographic(ScriptingObjectPtr self)
    {
        return CameraSelf(self).GetOrthographic() ? 1 : 0;
    }
    void Camera_set_orthographic(ScriptingObjectPtr self, uint8_t value)
    {
        CameraSelf(self).SetOrthographic(value != 0);
    }
    int32_t Camera_get_transparencySortMode(ScriptingObjectPtr self)
    {
        return CameraSelf(self).GetTransparencySortMode();
    }
    void Camera_set_transparencySortMode(ScriptingObjectPtr self, int32_t value)
    {
        CameraSelf(self).SetTransparencySortMode(value);
    }
    float Camera_get_depth(ScriptingObjectPtr self)
    {
        return CameraSelf(self).GetDepth();
    }
    void Camera_set_depth(ScriptingObjectPtr self, float value)
    {
        CameraSelf(self).SetDepth(value);
    }
    float Camera_get_aspect(ScriptingObjectPtr self)
    {
        return CameraSelf(self).GetAspect();
    }
    void Camera_set_aspect(ScriptingObjectPtr self, float value)
    {
        CameraSelf(self).SetAspect(value);
    }
    int32_t Camera_get_cullingMask(ScriptingObjectPtr self)
    {
        return int32_t(CameraSelf(self).GetCullingMask());
    }
    void Camera_set_cullingMask(ScriptingObjectPtr self, int32_t value)
    {
        CameraSelf(self).SetCullingMask(uint32_t(value));
    }
    int32_t Camera_get_eventMask(ScriptingObjectPtr self)
    {
        return int32_t(CameraSelf(self).GetEventMask());
    }
    void Camera_set_eventMask(ScriptingObjectPtr self, int32_t value)
    {
        CameraSelf(self).SetEventMask(uint32_t(value));
    }
    void Camera_get_backgroundColor_Injected(ScriptingObjectPtr self, ColorRGBAf* result)
    {
        *result = CameraSelf(self).GetBackgroundColor();
    }
    void Camera_set_backgroundColor_Injected(ScriptingObjectPtr self, const ColorRGBAf* value)
    {
        CameraSelf(self).SetBackgroundColor(*value);
    }
    int32_t Camera_get_clearFlags(ScriptingObjectPtr self)
    {
        return int32_t(CameraSelf(self).GetClearFlags());
    }
    void Camera_set_clearFlags(ScriptingObjectPtr self, int32_t value)
    {
        CameraSelf(self).SetClearFlags(uint32_t(value));
    }
    void Camera_get_rect_Injected(ScriptingObjectPtr self, Rectf* result)
    {
        *result = CameraSelf(self).GetNormalizedViewportRect();
    }
    void Camera_set_rect_Injected(ScriptingObjectPtr self, const Rectf* value)
    {
        CameraSelf(self).SetNormalizedViewportRect(*value);
    }
    void Camera_get_pixelRect_Injected(ScriptingObjectPtr self, Rectf* result)
    {
        *result = CameraSelf(self).GetScreenViewportRect();
    }
    void Camera_set_pixelRect_Injected(ScriptingObjectPtr self, const Rectf* value)
    {
        CameraSelf(self).SetScreenViewportRect(*value);
    }
    int32_t Camera_get_pixelWidth(ScriptingObjectPtr self)
    {
        return CameraSelf(self).GetScreenViewportRectInt().width;
    }
    int32_t Camera_get_pixelHeight(ScriptingObjectPtr self)
    {
        return CameraSelf(self).GetScreenViewportRectInt().height;
    }
    ScriptingObjectPtr Camera_get_targetTexture(ScriptingObjectPtr self)
    {
        return Scripting::GetManagedWrapper(CameraSelf(self).GetTargetTexture());
    }
    int32_t Camera_get_targetDisplay(ScriptingObjectPtr self)
    {
        return CameraSelf(self).GetTargetDisplay();
    }

    void Camera_WorldToScreenPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, int32_t eye,
        Vector3f* result)
    {
        *result = CameraSelf(self).WorldToScreenPoint(*position, eye);
    }
    void Camera_WorldToViewportPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, int32_t eye,
        Vector3f* result)
    {
        *result = CameraSelf(self).WorldToViewportPoint(*position, eye);
    }
    void Camera_ViewportToWorldPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, int32_t eye,
        Vector3f* result)
    {
        *result = CameraSelf(self).ViewportToWorldPoint(*position, eye);
    }
    void Camera_ScreenToWorldPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, int32_t eye,
        Vector3f* result)
    {
        *result = CameraSelf(self).ScreenToWorldPoint(*position, eye);
    }
    void Camera_ScreenToViewportPoint_Injected(ScriptingObjectPtr self, const Vector3f* position, Vector3f* result)
    {
        *result = CameraSelf(self).ScreenToViewportPoint(*position);
    }
    void Camera_ScreenPointToRay_Injected(ScriptingObjectPtr self, const Vector2f* position, int32_t eye, Ray* result)
    {
        *result = CameraSelf(self).ScreenPointToRay(*position, eye);
    }

    ScriptingObjectPtr Camera_get_main()
    {
        return Scripting::GetManagedWrapper(FindMainCamera());
    }
    int32_t Camera_GetAllCamerasCount()
    {
        return GetRenderManager().GetAllCamerasCount();
    }
    int32_t Camera_GetAllCamerasImpl(ScriptingArrayPtr cam)
    {
        if (cam == nullptr)
            Scripting::RaiseArgumentNullException("cam");
        const intptr_t length = ScriptingApi::ArrayLength(cam);
        dynamic_array<Camera*> cameras(kMemTempAlloc);
        cameras.resize_initialized(size_t(GetRenderManager().GetAllCamerasCount()), nullptr);
        const int32_t count = GetRenderManager().GetAllCameras(cameras.data(), int32_t(cameras.size()));
        int32_t written = 0;
        for (int32_t i = 0; i < count && intptr_t(i) < length; ++i, ++written)
            Scripting::SetArrayElement(cam, i, Scripting::GetManagedWrapper(cameras[size_t(i)]));
        // Past the cameras an element keeps its camera; one whose camera is gone becomes null.
        for (intptr_t i = written; i < length; ++i)
        {
            ScriptingObjectPtr element = *static_cast<ScriptingObjectPtr*>(Scripting::GetArrayElementAddress(cam, i));
            if (element != nullptr && ScriptingObjectGetNativePtr(element) == nullptr)
                Scripting::SetArrayElement(cam, i, nullptr);
        }
        return written;
    }

    void CheckCameraEvent(int32_t evt)
    {
        if (evt < 0 || evt >= kCameraEventCount)
            Scripting::RaiseArgumentException("Invalid CameraEvent value %d", evt);
    }
    void Camera_AddCommandBuffer(ScriptingObjectPtr self, int32_t evt, void* buffer)
    {
        Camera& camera = CameraSelf(self);
        CheckCameraEvent(evt);
        camera.AddCommandBuffer(evt, CommandBufferArgument(buffer));
    }
    void Camera_RemoveCommandBuffer(ScriptingObjectPtr self, int32_t evt, void* buffer)
    {
        Camera& camera = CameraSelf(self);
        CheckCameraEvent(evt);
        camera.RemoveCommandBuffer(evt, CommandBufferArgument(buffer));
    }
    void Camera_RemoveCommandBuffers(ScriptingObjectPtr self, int32_t evt)
    {
        Camera& camera = CameraSelf(self);
        CheckCameraEvent(evt);
        camera.RemoveCommandBuffers(evt);
    }
    void Camera_RemoveAllCommandBuffers(ScriptingObjectPtr self)
    {
        CameraSelf(self).RemoveAllCommandBuffers();
    }
    int32_t Camera_get_commandBufferCount(ScriptingObjectPtr self)
    {
        return CameraSelf(self).GetCommandBufferCount();
    }

    // An exception of a handler is logged; rendering goes on.
    void FireManagedCameraEvent(const char* method, Camera& camera)
    {
        ScriptingClassPtr klass = Scripting::FindManagedClassForNativeType(TypeOf<Camera>());
        if (klass == nullptr)
            return;
        ScriptingObjectPtr wrapper = Scripting::GetManagedWrapper(&camera);
        if (wrapper == nullptr)
            return;
        ScriptingInvocation invocation(klass, method);
        if (invocation.method == nullptr)
            return;
        invocation.AddObject(wrapper);
        invocation.logContextInstanceID = camera.GetInstanceID();
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    const bool s_CameraEventsInstalled = (Camera::SetScriptEventHook(&FireManagedCameraEvent), true);
}

#define LUDEX_CAMERA_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Camera, member, &Camera_##member)

LUDEX_CAMERA_BINDING(get_nearClipPlane)
LUDEX_CAMERA_BINDING(set_nearClipPlane)
LUDEX_CAMERA_BINDING(get_farClipPlane)
LUDEX_CAMERA_BINDING(set_farClipPlane)
LUDEX_CAMERA_BINDING(get_fieldOfView)
LUDEX_CAMERA_BINDING(set_fieldOfView)
LUDEX_CAMERA_BINDING(get_orthographicSize)
LUDEX_CAMERA_BINDING(set_orthographicSize)
LUDEX_CAMERA_BINDING(get_orthographic)
LUDEX_CAMERA_BINDING(set_orthographic)
LUDEX_CAMERA_BINDING(get_transparencySortMode)
LUDEX_CAMERA_BINDING(set_transparencySortMode)
LUDEX_CAMERA_BINDING(get_depth)
LUDEX_CAMERA_BINDING(set_depth)
LUDEX_CAMERA_BINDING(get_aspect)
LUDEX_CAMERA_BINDING(set_aspect)
LUDEX_CAMERA_BINDING(get_cullingMask)
LUDEX_CAMERA_BINDING(set_cullingMask)
LUDEX_CAMERA_BINDING(get_eventMask)
LUDEX_CAMERA_BINDING(set_eventMask)
LUDEX_CAMERA_BINDING(get_backgroundColor_Injected)
LUDEX_CAMERA_BINDING(set_backgroundColor_Injected)
LUDEX_CAMERA_BINDING(get_clearFlags)
LUDEX_CAMERA_BINDING(set_clearFlags)
LUDEX_CAMERA_BINDING(get_rect_Injected)
LUDEX_CAMERA_BINDING(set_rect_Injected)
LUDEX_CAMERA_BINDING(get_pixelRect_Injected)
LUDEX_CAMERA_BINDING(set_pixelRect_Injected)
LUDEX_CAMERA_BINDING(get_pixelWidth)
LUDEX_CAMERA_BINDING(get_pixelHeight)
LUDEX_CAMERA_BINDING(get_targetTexture)
LUDEX_CAMERA_BINDING(get_targetDisplay)
LUDEX_CAMERA_BINDING(WorldToScreenPoint_Injected)
LUDEX_CAMERA_BINDING(WorldToViewportPoint_Injected)
LUDEX_CAMERA_BINDING(ViewportToWorldPoint_Injected)
LUDEX_CAMERA_BINDING(ScreenToWorldPoint_Injected)
LUDEX_CAMERA_BINDING(ScreenToViewportPoint_Injected)
LUDEX_CAMERA_BINDING(ScreenPointToRay_Injected)
LUDEX_CAMERA_BINDING(get_main)
LUDEX_CAMERA_BINDING(GetAllCamerasCount)
LUDEX_CAMERA_BINDING(GetAllCamerasImpl)
LUDEX_CAMERA_BINDING(AddCommandBuffer)
LUDEX_CAMERA_BINDING(RemoveCommandBuffer)
LUDEX_CAMERA_BINDING(RemoveCommandBuffers)
LUDEX_CAMERA_BINDING(RemoveAllCommandBuffers)
LUDEX_CAMERA_BINDING(get_commandBufferCount)
