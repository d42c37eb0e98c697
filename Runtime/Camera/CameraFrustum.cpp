// The camera's frustum at a distance: its corners, its size and a physical lens's shift.
#include <cmath>

#include "Runtime/Camera/Camera.h"

namespace
{
    float TanOfHalf(float degrees)
    {
        return std::tan(degrees * 0.5f * 3.14159265f / 180.0f);
    }

    bool IsDiagonal3x3(const Matrix4x4f& m)
    {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                if (row != column && m.Get(row, column) != 0.0f)
                    return false;
        return true;
    }
}

void Camera::CalculateFrustumCorners(const Rectf& viewport, float z, int eye, Vector3f corners[4])
{
    // Eye 0 or 1 names that eye's projection whether or not the camera renders in stereo now, as
    // in ViewportToCameraPoint: a script may have set the eye matrices itself.
    const Matrix4x4f& projection = eye == 0 || eye == 1 ? GetStereoProjectionMatrix(eye) : GetProjectionMatrix();
    Matrix4x4f inverse;
    InvertMatrix4x4Full(projection, inverse);
    const Vector2f points[4] = {Vector2f(viewport.x, viewport.y), Vector2f(viewport.x, viewport.y + viewport.height),
        Vector2f(viewport.x + viewport.width, viewport.y + viewport.height),
        Vector2f(viewport.x + viewport.width, viewport.y)};
    for (int i = 0; i < 4; ++i)
    {
        const Vector4f p = inverse.MultiplyVector4(
            Vector4f(2.0f * points[i].x - 1.0f, 2.0f * points[i].y - 1.0f, 0.95f, 1.0f));
        Vector3f corner = std::fabs(p.w) > 0.0000001f
            ? Vector3f(p.x / p.w, p.y / p.w, p.z / p.w)
            : Vector3f(p.x, p.y, p.z);
        corner.z = -corner.z;
        corners[i] = corner.z != 0.0f ? corner * (z / corner.z) : corner;
    }
}

Vector2f Camera::CalculateFrustumSizeAtDistance(float distance)
{
    if (m_projectionMatrixMode == kProjectionMatrixExplicit)
    {
        const Matrix4x4f& m = GetProjectionMatrix();
        if (IsDiagonal3x3(m))
            return Vector2f(2.0f * distance / m.Get(0, 0), 2.0f * distance / m.Get(1, 1));
        // A skewed projection: measured between the world points of the viewport's edges. The height
        // is measured the same way, between the bottom and top edges.
        const float width = Magnitude(ViewportToWorldPoint(Vector3f(1.0f, 0.5f, distance)) -
            ViewportToWorldPoint(Vector3f(0.0f, 0.5f, distance)));
        const float height = Magnitude(ViewportToWorldPoint(Vector3f(0.5f, 1.0f, distance)) -
            ViewportToWorldPoint(Vector3f(0.5f, 0.0f, distance)));
        return Vector2f(width, height);
    }
    if (m_Orthographic)
    {
        const float height = 2.0f * m_OrthographicSize;
        return Vector2f(height * m_Aspect, height);
    }
    if (m_projectionMatrixMode == kProjectionMatrixPhysical)
    {
        const float height = 2.0f * distance * TanOfHalf(m_PhysicalFieldOfView);
        const float aspect = m_GateFitMode != kGateFitNone ? m_Aspect : m_SensorSize.x / m_SensorSize.y;
        return Vector2f(height * aspect, height);
    }
    const float height = 2.0f * distance * TanOfHalf(m_FieldOfView);
    return Vector2f(height * m_Aspect, height);
}

float Camera::GetFrustumWidthAtFarPlane()
{
    if (m_projectionMatrixMode != kProjectionMatrixExplicit)
        return CalculateFrustumSizeAtDistance(m_FarClipPlane).x;
    return Magnitude(ViewportToWorldPoint(Vector3f(1.0f, 0.5f, m_FarClipPlane)) -
        ViewportToWorldPoint(Vector3f(0.0f, 0.5f, m_FarClipPlane)));
}

Vector3f Camera::GetLensShiftOffset() const
{
    if (m_projectionMatrixMode != kProjectionMatrixPhysical)
        return Vector3f(0.0f, 0.0f, 1.0f);
    const float t = TanOfHalf(m_PhysicalFieldOfView);
    return Vector3f(m_PhysicalLensShift.x * 2.0f * t * m_Aspect, m_PhysicalLensShift.y * 2.0f * t, 1.0f);
}
