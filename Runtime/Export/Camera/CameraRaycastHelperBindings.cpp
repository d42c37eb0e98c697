// The native halves of LudexEngine.CameraRaycastHelper: the game object under a camera ray, found
// with the layers the camera sends events to. A null or destroyed camera, a short distance or a
// zero direction answers null.
#include <cmath>

#include "Modules/Physics/Public/PhysicsModule.h"
#include "Modules/Physics2D/Public/Physics2DModule.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IRaycast.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Geometry/Ray.h"

namespace
{
    // The ray's direction made unit length; false when the query casts nothing.
    bool PrepareCameraRay(Camera* camera, const Ray* ray, float distance, Vector3f& direction)
    {
        if (camera == nullptr || ray == nullptr || camera->GetGameObjectPtr() == nullptr)
            return false;
        if (!(distance >= 1.1920929e-7f))
            return false;
        const float length = Magnitude(ray->GetDirection());
        if (!(length > 0.00001f))
            return false;
        direction = ray->GetDirection() / length;
        return true;
    }

    // The camera's culling and event layers, without layer 2.
    int32_t CameraRaycastMask(const Camera& camera)
    {
        return int32_t(camera.GetCullingMask() & camera.GetEventMask() & ~(1u << 2));
    }

    // The wrapper of the game object that cast (camera, origin, unit direction, distance, mask) finds.
    template<class Cast>
    ScriptingObjectPtr CastCameraRay(ScriptingObjectPtr camera, const Ray* ray, float distance, Cast cast)
    {
        Camera* native = ManagedSelf<Camera>(camera).GetPtr();
        Vector3f direction;
        if (!PrepareCameraRay(native, ray, distance, direction))
            return nullptr;
        GameObject* hit = cast(*native, ray->GetOrigin(), direction, distance, CameraRaycastMask(*native));
        return hit != nullptr ? Scripting::GetManagedWrapper(hit) : nullptr;
    }

    // Against the 3D physics world of the camera's scene; the raycast service finds nothing
    // without the physics module.
    ScriptingObjectPtr CameraRaycastHelper_RaycastTry_Injected(ScriptingObjectPtr camera, const Ray* ray,
        float distance, int32_t)
    {
        return CastCameraRay(camera, ray, distance,
            [](Camera& native, const Vector3f& origin, const Vector3f& direction, float length, int32_t mask) {
                const int32_t scene = GetPhysicsModule().GetPhysicsSceneHandleOfGameObject(*native.GetGameObjectPtr());
                IRaycast& raycast = GetRaycastInterface();
                RaycastHit hit;
                if (!raycast.Raycast(scene, Ray(origin, direction), uint32_t(mask), kQueryTriggerUseGlobal, hit,
                        length))
                    return static_cast<GameObject*>(nullptr);
                return raycast.GetHitGameObject(hit);
            });
    }

    ScriptingObjectPtr CameraRaycastHelper_RaycastTry2D_Injected(ScriptingObjectPtr camera, const Ray* ray,
        float distance, int32_t)
    {
        return CastCameraRay(camera, ray, distance,
            [](Camera& native, const Vector3f& origin, const Vector3f& direction, float length, int32_t mask) {
                return GetPhysics2DModule().RaycastGameObject(*native.GetGameObjectPtr(), origin, direction, length,
                    mask);
            });
    }
}

#define LUDEX_CAMERA_RAYCAST_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_CameraRaycastHelper, member, &CameraRaycastHelper_##member)

LUDEX_CAMERA_RAYCAST_BINDING(RaycastTry_Injected)
LUDEX_CAMERA_RAYCAST_BINDING(RaycastTry2D_Injected)
