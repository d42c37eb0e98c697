// Small helpers that put the graphics device into a known transform state: pixel and full-screen
// projections, integer viewports, world/screen conversions for a camera, frustum planes, the
// camera clip-plane built-ins, and scope records that save the device matrices and put them back.
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class GfxDevice;

// A plane {normal, distance}: a point p is inside when normal.p + distance >= 0.
typedef Vector4f FrustumPlane;

// Rounds the left and bottom edges half up and takes the size from the rounded right and top edges.
RectInt RectfToRectInt(const Rectf& rect);

void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setView);
void LoadFullScreenOrthoMatrix(GfxDevice& device, float nearPlane = -1.0f, float farPlane = 100.0f);
void LoadFullScreenOrthoMatrixStereo(GfxDevice& device, float nearPlane = -1.0f, float farPlane = 100.0f);
void LoadPixelMatrixForDisplay(int displayIndex);
void SetupObjectMatrix(const Matrix4x4f& matrix, uint32_t transformType);
void SetViewportFromRectf(const Rectf& rect);

// x and y in pixels of the viewport, z the distance in front of the camera. False and (0, 0, 0) when
// the point lies on the camera plane.
bool ProjectWorldToScreen(const Vector3f& world, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
    const RectInt& viewport, Vector3f& out);
// The point at distance screen.z along the view ray through (screen.x, screen.y). False and
// (0, 0, 0) on a degenerate matrix.
bool UnprojectScreenToWorld(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
    const RectInt& viewport, Vector3f& out);

// Left, right, bottom, top, near, far; each normalised by its normal's length.
void ExtractFrustumPlanes(const Matrix4x4f& matrix, FrustumPlane planes[6]);
// As above with the far plane normalised without overflow; a zero far normal becomes (0, 1, 0, 0).
void ExtractFrustumPlanesSafeFar(const Matrix4x4f& matrix, FrustumPlane planes[6]);
// Writes the six planes of the device's view-projection into the camera clip-plane built-ins.
void UpdateCameraClipPlanes(GfxDevice& device);

// The world-to-camera rotation of a cube face (+X, -X, +Y, -Y, +Z, -Z): its rows are the face
// camera's right, up and back axes in world space.
const Matrix4x4f& GetCubeFaceRotation(int face);

// Saves the device's world, view and projection; restores them (and the clip planes) at scope end.
class DeviceMatricesState
{
public:
    explicit DeviceMatricesState(GfxDevice& device) { Save(device); }
    ~DeviceMatricesState() { Restore(); }
    DeviceMatricesState(const DeviceMatricesState&) = delete;
    DeviceMatricesState& operator=(const DeviceMatricesState&) = delete;

    void Save(GfxDevice& device);
    void Restore();

private:
    GfxDevice* m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// The same without the world matrix.
class DeviceViewProjMatricesState
{
public:
    explicit DeviceViewProjMatricesState(GfxDevice& device) { Save(device); }
    ~DeviceViewProjMatricesState() { Restore(); }
    DeviceViewProjMatricesState(const DeviceViewProjMatricesState&) = delete;
    DeviceViewProjMatricesState& operator=(const DeviceViewProjMatricesState&) = delete;

    void Save(GfxDevice& device);
    void Restore();

private:
    GfxDevice* m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// Pushes the device's stereo state for the scope when single-pass stereo is on.
class StereoStateScope
{
public:
    explicit StereoStateScope(GfxDevice& device);
    ~StereoStateScope();
    StereoStateScope(const StereoStateScope&) = delete;
    StereoStateScope& operator=(const StereoStateScope&) = delete;

private:
    GfxDevice* m_Device;
    bool m_Pushed;
};

// Sets the device's per-view built-ins ("_WorldSpaceCameraPos", "ludex_WorldToCamera" and
// "ludex_CameraToWorld") from a view matrix (world to view, z towards the viewer) and a camera
// position; the values found when the scope began come back at its end.
class ViewBuiltinsScope
{
public:
    explicit ViewBuiltinsScope(GfxDevice& device);
    ~ViewBuiltinsScope();
    ViewBuiltinsScope(const ViewBuiltinsScope&) = delete;
    ViewBuiltinsScope& operator=(const ViewBuiltinsScope&) = delete;

    void Set(const Matrix4x4f& view, const Vector3f& position);

private:
    GfxDevice* m_Device;
    Vector4f m_Position;
    Matrix4x4f m_WorldToCamera;
    Matrix4x4f m_CameraToWorld;
};
