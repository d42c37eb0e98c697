/*
 * Puts matrices, viewports and built-in shader parameters into the graphics device and converts
 * points between world and screen space. Float rectangles pass through RectfToRectInt on their way
 * to a viewport, so viewports share one rounding rule. Clip planes are derived from the device's
 * current view and projection, so both must be in place before UpdateCameraClipPlanes runs. The
 * scope types read device state when constructed and write it back when destroyed, so nested
 * scopes must unwind in reverse order and the device must outlive them. Built-in parameters are
 * found by name and then addressed by index; a negative index means the write is skipped.
 */
#include "Runtime/Camera/CameraUtil.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Billboard/BillboardParams.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/ScreenManager.h"

namespace
{
    // Both conversions divide by clip-space w, and treat a magnitude up to this value as zero.
    const float kProjectEpsilon = 1e-7f;

    // Out-of-range and NaN values (from script rectangles) are clamped before converting.
    int32_t ClampToInt(float v)
    {
        // The negated comparison also lets NaN in, since every ordering test on NaN is false.
        // 2147483520 is 2^31 - 128, the largest float below 2^31, so the cast below stays within
        // int32_t; a cast outside that range is undefined.
        if (!(v > -2147483520.0f))
            return std::isnan(v) ? 0 : INT32_MIN;
        return v < 2147483520.0f ? int32_t(v) : INT32_MAX;
    }

    // Right and top edges convert as unsigned: a negative edge becomes 0.
    int32_t EdgeToInt(float edge)
    {
        // Adding a half and truncating rounds half up for positive edges: 10.5 becomes 11 and 10.4
        // becomes 10. NaN fails the test below and ends as 0 in ClampToInt.
        const float v = edge + 0.5f;
        return v <= 0.0f ? 0 : ClampToInt(v);
    }

    // Divides the distance by the normal's length as well, so that normal.p + distance measures
    // real distance from the plane.
    FrustumPlane NormalizedPlane(const Vector4f& p)
    {
        const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        // A degenerate matrix gives a plane without a normal: dividing by its zero length would put
        // infinities and NaNs into the culling tests, so it is kept as it is.
        if (length <= 0.0f)
            return p;
        const float inv = 1.0f / length;
        return Vector4f(p.x * inv, p.y * inv, p.z * inv, p.w * inv);
    }

    // Divides by the largest component before squaring, because large components overflow a float
    // when squared. For (3e20, 4e20, 0) the squares would be infinite; scaled to (0.75, 1, 0) the
    // length is 1.25, the normal (0.6, 0.8, 0) and the full length 5e20, which then divides the
    // distance.
    FrustumPlane SafeNormalizedPlane(const Vector4f& p)
    {
        float c[3] = {p.x, p.y, p.z};
        float largest = 0.0f;
        for (float& v : c)
        {
            if (std::fabs(v) <= 1e-16f)
                v = 0.0f;
            largest = std::max(largest, std::fabs(v));
        }
        // Without a usable normal the distance is dropped too, and the fixed plane also avoids a
        // division by zero below.
        if (largest == 0.0f)
            return Vector4f(0.0f, 1.0f, 0.0f, 0.0f);
        for (float& v : c)
            v /= largest;
        // The zeroed components stay zero in the normal.
        const float scaled = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        const float length = scaled * largest;
        return Vector4f(c[0] / scaled, c[1] / scaled, c[2] / scaled, p.w / length);
    }

    // A point is inside the clip volume when -w <= x, y, z <= w. Each bound becomes a plane by
    // adding a row to the w row or subtracting it: r3 + r0 dotted with the point gives w + x,
    // which is >= 0 to the right of the left plane. For the identity matrix that plane is (1, 0,
    // 0, 1), or x >= -1. The near plane uses r3 + r2, so the matrix must map depth to -w..w.
    void ExtractPlanes(const Matrix4x4f& m, FrustumPlane planes[6], bool safeFar)
    {
        const Vector4f r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
        planes[0] = NormalizedPlane(r3 + r0);
        planes[1] = NormalizedPlane(r3 - r0);
        planes[2] = NormalizedPlane(r3 + r1);
        planes[3] = NormalizedPlane(r3 - r1);
        planes[4] = NormalizedPlane(r3 + r2);
        planes[5] = safeFar ? SafeNormalizedPlane(r3 - r2) : NormalizedPlane(r3 - r2);
    }

    int ClipPlaneBuiltin()
    {
        // Only a successful lookup is kept. A failed one puts -1 back, so the next call searches
        // again.
        static int index = -1;
        if (index < 0 && !FindBuiltinVector("ludex_CameraWorldClipPlanes0", &index))
            index = -1;
        return index;
    }
}

// Rounding edges instead of the size keeps neighbours joined: a rectangle ending at 10.4 and one
// starting at 10.4 both meet at pixel 10.
RectInt RectfToRectInt(const Rectf& rect)
{
    RectInt r;
    r.x = ClampToInt(std::floor(rect.x + 0.5f));
    r.y = ClampToInt(std::floor(rect.y + 0.5f));
    // The subtraction is done in 64 bits because a clamped edge minus a large negative origin can
    // overflow int32_t.
    r.width = int32_t(int64_t(EdgeToInt(rect.x + rect.width)) - r.x);
    r.height = int32_t(int64_t(EdgeToInt(rect.y + rect.height)) - r.y);
    return r;
}

// One unit equals one pixel of the rectangle. With setView false the current view matrix still
// applies on top, and the world matrix is left alone in both cases.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool setView)
{
    Matrix4x4f ortho;
    ortho.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(ortho);
    if (setView)
        device.SetViewMatrix(Matrix4x4f::identity);
}

// Maps the unit square to the whole viewport. The world matrix is not touched, so a caller that
// needs it neutral must set it, as CubeFilterScope does.
void LoadFullScreenOrthoMatrix(GfxDevice& device, float nearPlane, float farPlane)
{
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, nearPlane, farPlane);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f::identity);
}

// Both eyes receive the same pair, the projection in slot 0 and identity in slot 1, so they see
// the same image. Unlike the mono version, this one also resets the world matrix.
void LoadFullScreenOrthoMatrixStereo(GfxDevice& device, float nearPlane, float farPlane)
{
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, nearPlane, farPlane);
    device.SetWorldMatrix(Matrix4x4f::identity);
    for (int eye = 0; eye < 2; ++eye)
    {
        device.SetStereoMatrix(StereoscopicEye(eye), 0, ortho);
        device.SetStereoMatrix(StereoscopicEye(eye), 1, Matrix4x4f::identity);
    }
}

void LoadPixelMatrixForDisplay(int displayIndex)
{
    int32_t width = 0, height = 0;
    ScreenManager& screen = GetScreenManager();
    // A display the screen manager does not know falls back to the main screen: its empty rectangle
    // would give a zero viewport and an orthographic matrix divided by a zero width.
    if (displayIndex == 0 || !screen.GetDisplaySize(displayIndex, width, height))
    {
        // Overwrites both values, whatever the failed size query left in them.
        width = screen.GetWidth();
        height = screen.GetHeight();
    }
    const Rectf rect(0.0f, 0.0f, float(width), float(height));
    GfxDevice& device = GetGfxDevice();
    device.SetViewport(RectfToRectInt(rect));
    LoadPixelMatrix(rect, device, true);
}

void SetupObjectMatrix(const Matrix4x4f& matrix, uint32_t transformType)
{
    GetGfxDevice().SetWorldMatrixAndType(matrix, transformType);
}

void SetViewportFromRectf(const Rectf& rect)
{
    GetGfxDevice().SetViewport(RectfToRectInt(rect));
}

// The matrices must describe the same camera: worldToClip gives x and y, while cameraToWorld gives
// only the distance.
bool ProjectWorldToScreen(const Vector3f& world, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
    const RectInt& viewport, Vector3f& out)
{
    const Vector4f p(world, 1.0f);
    const float w = Dot(worldToClip.GetRow(3), p);
    if (std::fabs(w) <= kProjectEpsilon)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    const float ndcX = Dot(worldToClip.GetRow(0), p) / w;
    const float ndcY = Dot(worldToClip.GetRow(1), p) / w;
    // Maps -1..1 to the viewport: ndcX 0.5 in a viewport 800 wide starting at 100 gives 1.5 * 800
    // * 0.5 + 100 = 700.
    out.x = (ndcX + 1.0f) * float(viewport.width) * 0.5f + float(viewport.x);
    out.y = (ndcY + 1.0f) * float(viewport.height) * 0.5f + float(viewport.y);
    // The camera looks along its negative z axis, hence the sign. A point behind the camera still
    // returns true, with a negative z that callers must check.
    out.z = -Dot(world - cameraToWorld.GetPosition(), cameraToWorld.GetAxisZ());
    return true;
}

bool UnprojectScreenToWorld(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
    const RectInt& viewport, Vector3f& out)
{
    // Cleared first so that each early return below leaves zeros.
    out = Vector3f(0.0f, 0.0f, 0.0f);
    if (viewport.width == 0 || viewport.height == 0)
        return false;
    const float ndcX = 2.0f * (screen.x - float(viewport.x)) / float(viewport.width) - 1.0f;
    const float ndcY = 2.0f * (screen.y - float(viewport.y)) / float(viewport.height) - 1.0f;
    // Depth 0.95 only picks some point on the view ray; the code below slides it to the requested
    // distance.
    const Vector4f clip(ndcX, ndcY, 0.95f, 1.0f);
    const float w = Dot(clipToWorld.GetRow(3), clip);
    if (std::fabs(w) <= kProjectEpsilon)
        return false;
    const Vector3f q(Dot(clipToWorld.GetRow(0), clip) / w, Dot(clipToWorld.GetRow(1), clip) / w,
        Dot(clipToWorld.GetRow(2), clip) / w);
    const Vector3f forward = -cameraToWorld.GetAxisZ();
    const Vector3f position = cameraToWorld.GetPosition();
    const float d = Dot(q - position, forward);
    // A point level with the camera has no usable distance to scale by.
    if (std::fabs(d) < 1e-6f)
        return false;
    // A last row of (0, 0, 0, 1) means an affine, orthographic matrix: rays are parallel, so the
    // point moves along forward. Otherwise rays leave the camera position and the offset is
    // scaled. With d = 4 and screen.z = 10, the first case moves the point 6 units forward and the
    // second multiplies its offset by 2.5.
    const Vector4f lastRow = clipToWorld.GetRow(3);
    if (lastRow.x == 0.0f && lastRow.y == 0.0f && lastRow.z == 0.0f && lastRow.w == 1.0f)
        out = q - forward * (d - screen.z);
    else
        out = position + (q - position) * (screen.z / d);
    return true;
}

void ExtractFrustumPlanes(const Matrix4x4f& matrix, FrustumPlane planes[6])
{
    ExtractPlanes(matrix, planes, false);
}

void ExtractFrustumPlanesSafeFar(const Matrix4x4f& matrix, FrustumPlane planes[6])
{
    ExtractPlanes(matrix, planes, true);
}

void UpdateCameraClipPlanes(GfxDevice& device)
{
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(device.GetDeviceProjectionMatrix(), device.GetViewMatrix(), viewProjection);
    FrustumPlane planes[6];
    ExtractFrustumPlanes(viewProjection, planes);
    const int first = ClipPlaneBuiltin();
    if (first < 0)
        return;
    // The six planes go to consecutive vector indices starting at the first one's, so those
    // built-ins must stay adjacent and in plane order.
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    for (int i = 0; i < 6; ++i)
        values.SetVectorParam(first + i, planes[i]);
}

void UpdateBillboardBuiltins(GfxDevice& device, ShaderKeywordSet& keywords)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool faceCameraPosition = quality != nullptr && quality->GetCurrent().billboardsFaceCameraPosition;
    // The camera position is the translation of the inverted view matrix, so the view must be set
    // before this call.
    const Matrix4x4f view = device.GetViewMatrix();
    Matrix4x4f viewToWorld;
    InvertMatrix4x4Full(view, viewToWorld);
    BillboardParams::Set(keywords, device.GetBuiltinParamValues(), faceCameraPosition, view, viewToWorld.GetPosition());
}

// A second Save replaces the first snapshot, and the destructor then restores the newer one.
void DeviceMatricesState::Save(GfxDevice& device)
{
    m_Device = &device;
    m_View = device.GetViewMatrix();
    m_World = device.GetWorldMatrix();
    m_Projection = device.GetProjectionMatrix();
}

void DeviceMatricesState::Restore()
{
    m_Device->SetProjectionMatrix(m_Projection);
    m_Device->SetViewMatrix(m_View);
    m_Device->SetWorldMatrix(m_World);
    // The planes depend on the view and projection, so they are recomputed after both are back.
    UpdateCameraClipPlanes(*m_Device);
}

void DeviceViewProjMatricesState::Save(GfxDevice& device)
{
    m_Device = &device;
    m_View = device.GetViewMatrix();
    m_Projection = device.GetProjectionMatrix();
}

// A world matrix set inside the scope stays on the device.
void DeviceViewProjMatricesState::Restore()
{
    m_Device->SetProjectionMatrix(m_Projection);
    m_Device->SetViewMatrix(m_View);
    UpdateCameraClipPlanes(*m_Device);
}

// The decision is stored, so the pop matches the push even if the stereo mode changes within the
// scope.
StereoStateScope::StereoStateScope(GfxDevice& device)
    : m_Device(&device), m_Pushed(device.GetRenderStateWords().singlePassStereoMode != 0)
{
    if (m_Pushed)
        device.PushStereoState();
}

StereoStateScope::~StereoStateScope()
{
    if (m_Pushed)
        m_Device->PopStereoState();
}

namespace
{
    struct CubeFaceRotations
    {
        Matrix4x4f faces[6];

        CubeFaceRotations()
        {
            // In the first face the third row, the back axis, is (-1, 0, 0), so that camera looks
            // along +X.
            static const float kRows[6][3][3] = {
                {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}},
                {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
                {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
                {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
                {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
            };
            for (int face = 0; face < 6; ++face)
            {
                // Identity supplies the fourth row and column; the loops fill only the 3x3 part.
                faces[face].SetIdentity();
                for (int row = 0; row < 3; ++row)
                    for (int column = 0; column < 3; ++column)
                        faces[face].Get(row, column) = kRows[face][row][column];
            }
        }
    };

    // Built at start-up, before any thread asks.
    const CubeFaceRotations s_CubeFaceRotations;
}

const Matrix4x4f& GetCubeFaceRotation(int face)
{
    // An index outside 0 to 5 gives face 0. The reference points into a static object, so it stays
    // valid.
    return s_CubeFaceRotations.faces[face < 0 || face > 5 ? 0 : face];
}

namespace
{
    struct ViewBuiltinIndices
    {
        int position = -1;
        int worldToCamera = -1;
        int cameraToWorld = -1;
    };

    const ViewBuiltinIndices& GetViewBuiltinIndices()
    {
        // Looked up once, on first use, with thread-safe initialisation. Unlike ClipPlaneBuiltin,
        // a name missing at that moment is not searched for again.
        static const ViewBuiltinIndices indices = [] {
            ViewBuiltinIndices found;
            FindBuiltinVector("_WorldSpaceCameraPos", &found.position);
            FindBuiltinMatrix("ludex_WorldToCamera", &found.worldToCamera);
            FindBuiltinMatrix("ludex_CameraToWorld", &found.cameraToWorld);
            return found;
        }();
        return indices;
    }
}

ViewBuiltinsScope::ViewBuiltinsScope(GfxDevice& device) : m_Device(&device)
{
    const ViewBuiltinIndices& indices = GetViewBuiltinIndices();
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // The fallback values are mere placeholders: the destructor tests the same indices and does
    // not write them back.
    m_Position = indices.position >= 0 ? values.GetVectorParam(indices.position) : Vector4f(0, 0, 0, 0);
    m_WorldToCamera = indices.worldToCamera >= 0 ? values.GetMatrixParam(indices.worldToCamera) : Matrix4x4f::identity;
    m_CameraToWorld = indices.cameraToWorld >= 0 ? values.GetMatrixParam(indices.cameraToWorld) : Matrix4x4f::identity;
}

ViewBuiltinsScope::~ViewBuiltinsScope()
{
    const ViewBuiltinIndices& indices = GetViewBuiltinIndices();
    BuiltinShaderParamValues& values = m_Device->GetBuiltinParamValues();
    if (indices.position >= 0)
        values.SetVectorParam(indices.position, m_Position);
    if (indices.worldToCamera >= 0)
        values.SetMatrixParam(indices.worldToCamera, m_WorldToCamera);
    if (indices.cameraToWorld >= 0)
        values.SetMatrixParam(indices.cameraToWorld, m_CameraToWorld);
}

// May be called repeatedly within a scope, because the saved values are not touched.
void ViewBuiltinsScope::Set(const Matrix4x4f& view, const Vector3f& position)
{
    const ViewBuiltinIndices& indices = GetViewBuiltinIndices();
    BuiltinShaderParamValues& values = m_Device->GetBuiltinParamValues();
    // The camera's own space looks along +z.
    Matrix4x4f flip;
    // Negates the z row of the view matrix: a point 5 units in front has view z -5 and ends at +5.
    // The inverse is taken after the flip, so the z axis of cameraToWorld points forward.
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f worldToCamera;
    MultiplyMatrices4x4(flip, view, worldToCamera);
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4Full(worldToCamera, cameraToWorld);
    if (indices.position >= 0)
        values.SetVectorParam(indices.position, Vector4f(position, 0.0f));
    if (indices.worldToCamera >= 0)
        values.SetMatrixParam(indices.worldToCamera, worldToCamera);
    if (indices.cameraToWorld >= 0)
        values.SetMatrixParam(indices.cameraToWorld, cameraToWorld);
}
