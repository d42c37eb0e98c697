// Point and ray conversions between world, viewport and screen space, for the mono view or one eye.
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    bool IsStereoEye(int eye)
    {
        return eye == 0 || eye == 1;
    }
}

void Camera::GetConversionMatrices(int eye, Matrix4x4f& cameraToWorld, Matrix4x4f& worldToClip)
{
    if (IsStereoEye(eye))
    {
        InvertMatrix4x4Full(GetStereoViewMatrix(eye), cameraToWorld);
        worldToClip = GetStereoWorldToClipMatrix(eye);
        return;
    }
    cameraToWorld = GetCameraToWorldMatrix();
    worldToClip = GetWorldToClipMatrix();
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& world, int eye, bool* ok)
{
    Matrix4x4f cameraToWorld, worldToClip;
    GetConversionMatrices(eye, cameraToWorld, worldToClip);
    Vector3f out;
    const bool projected = ProjectWorldToScreen(world, cameraToWorld, worldToClip, GetScreenViewportRectInt(), out);
    if (ok != nullptr)
        *ok = projected;
    return out;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& world, int eye)
{
    const Vector3f s = WorldToScreenPoint(world, eye);
    const Rectf r = GetScreenViewportRect();
    return Vector3f((s.x - r.x) / r.width, (s.y - r.y) / r.height, s.z);
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& viewport, int eye)
{
    const Rectf r = GetScreenViewportRect();
    return ScreenToWorldPoint(Vector3f(r.x + viewport.x * r.width, r.y + viewport.y * r.height, viewport.z), eye);
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& screen) const
{
    const Rectf r = GetScreenViewportRect();
    return Vector3f((screen.x - r.x) / r.width, (screen.y - r.y) / r.height, screen.z);
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& screen, int eye)
{
    const RectInt rect = GetScreenViewportRectInt();
    Matrix4x4f cameraToWorld, worldToClip, clipToWorld;
    GetConversionMatrices(eye, cameraToWorld, worldToClip);
    InvertMatrix4x4Full(worldToClip, clipToWorld);
    Vector3f out;
    if (!UnprojectScreenToWorld(screen, cameraToWorld, clipToWorld, rect, out))
    {
        LogFormattedWithMode(kLogModeError, __FILE__, __LINE__, GetInstanceID(),
            "Screen position out of view frustum (screen pos %f, %f, %f) (Camera rect %d %d %d %d)", screen.x, screen.y,
            screen.z, rect.x, rect.y, rect.width, rect.height);
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    return out;
}

Ray Camera::ScreenPointToRay(const Vector2f& screen, int eye)
{
    const RectInt rect = GetScreenViewportRectInt();
    Matrix4x4f cameraToWorld, worldToClip, clipToWorld;
    GetConversionMatrices(eye, cameraToWorld, worldToClip);
    InvertMatrix4x4Full(worldToClip, clipToWorld);
    Vector3f origin(0.0f, 0.0f, 0.0f), far(0.0f, 0.0f, 0.0f);
    bool ok = UnprojectScreenToWorld(Vector3f(screen.x, screen.y, m_NearClipPlane), cameraToWorld, clipToWorld, rect,
        origin);
    Vector3f direction(0.0f, 0.0f, 1.0f);
    if (ok && m_Orthographic)
        direction = Normalize(-cameraToWorld.GetAxisZ());
    else if (ok)
    {
        ok = UnprojectScreenToWorld(Vector3f(screen.x, screen.y, m_NearClipPlane + 1000.0f), cameraToWorld, clipToWorld,
            rect, far);
        if (ok)
            direction = Normalize(far - origin);
    }
    if (!ok)
    {
        if (rect.x > 0 || rect.y > 0 || rect.width > 0 || rect.height > 0)
            LogFormattedWithMode(kLogModeError, __FILE__, __LINE__, GetInstanceID(),
                "Screen position out of view frustum (screen pos %f, %f) (Camera rect %d %d %d %d)", screen.x, screen.y,
                rect.x, rect.y, rect.width, rect.height);
        return Ray(GetPosition(), Vector3f(0.0f, 0.0f, 1.0f));
    }
    return Ray(origin, direction);
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& viewport, int eye)
{
    Matrix4x4f inverse;
    InvertMatrix4x4Full(IsStereoEye(eye) ? GetStereoProjectionMatrix(eye) : GetProjectionMatrix(), inverse);
    const Vector4f clip(2.0f * viewport.x - 1.0f, 2.0f * viewport.y - 1.0f,
        2.0f * (viewport.z - m_NearClipPlane) / m_FarClipPlane - 1.0f, 1.0f);
    const Vector4f p = inverse.MultiplyVector4(clip);
    if (std::fabs(p.w) > 0.0000001f)
        return Vector3f(p.x / p.w, p.y / p.w, viewport.z);
    return Vector3f(0.0f, 0.0f, viewport.z);
}
