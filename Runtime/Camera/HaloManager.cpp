/*
 * Keeps one record per light halo and draws the visible ones in a single strip per call. Records
 * are added, updated and deleted by ID; RenderHalos refreshes each record's positions, copies the
 * visible ones aside, has jobs write 21 vertices per copy straight into the device's dynamic
 * vertex buffer, and then draws. One shared manager, made and destroyed by the Initialize and
 * Cleanup functions, is also what the static callback for replaced transforms works on.
 */
#include "Runtime/Camera/HaloManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/LineRendering.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    HaloManager* s_HaloManager = nullptr;

    // One geometry job's halos and where they go.
    struct HaloChunkJob
    {
        const HaloRecord* halos;
        int count;
        Vector3f cameraPosition;
        bool stereo;
        bool linear;
        LightGlowVertex* out;
    };

    void HaloChunkJobFunc(void* userData, unsigned index)
    {
        const HaloChunkJob& job = static_cast<const HaloChunkJob*>(userData)[index];
        for (int i = 0; i < job.count; ++i)
            BuildHaloVertices(job.halos[i], job.stereo, job.cameraPosition, job.linear,
                job.out + size_t(i) * kHaloVertexCount);
    }

    // Fades a halo out as the camera comes near: full colour from a depth of twice its size,
    // almost none at a depth of one size. For size 1 at z = -1.5, f is floor(382.5 - 255 + 0.5) +
    // 1 = 129, so a channel of 200 becomes 200 * 129 / 256 = 100. RenderHalos drops halos nearer
    // than one size, which keeps f from falling below 1.
    ColorRGBA32 FadedHaloColor(const HaloRecord& halo)
    {
        const float a = halo.size;
        const float z = halo.viewPosition.z;
        ColorRGBA32 color = halo.color;
        if (z <= -2.0f * a)
            return color;
        const int f = int(std::floor(z * -255.0f / a - 255.0f + 0.5f)) + 1;
        for (int i = 0; i < 4; ++i)
            color[i] = uint8_t(int(color[i]) * f / 256);
        return color;
    }
}

void BuildHaloVertices(const HaloRecord& halo, bool stereo, const Vector3f& cameraPosition, bool linear,
    LightGlowVertex* out)
{
    ColorRGBA32 color = FadedHaloColor(halo);
    if (linear)
        color = GlowColorToLinear(color);
    const float a = halo.size;
    // Ring corners as (x, y) multiples of the size, with their texture coordinates: W, SW, S, SE,
    // E, NE, N, NW.
    static const float kRing[8][4] = {{-1, 0, 0, 0.5f}, {-1, -1, 0, 0}, {0, -1, 0.5f, 0}, {1, -1, 1, 0},
        {1, 0, 1, 0.5f}, {1, 1, 1, 1}, {0, 1, 0.5f, 1}, {-1, 1, 0, 1}};
    Vector3f origin = halo.viewPosition;
    Vector3f axisX(1, 0, 0);
    Vector3f axisY(0, 1, 0);
    // View space looks down -z, so adding to z moves the centre towards the viewer by a third of
    // the size and makes the fan a shallow cone.
    Vector3f centre = Vector3f(origin.x, origin.y, origin.z + 0.333f * a);
    if (stereo)
    {
        origin = halo.worldPosition;
        GetCameraFacingAxes(origin, cameraPosition, GetGlowUpReference(origin, cameraPosition), axisX, axisY);
        const Vector3f toCamera = cameraPosition - origin;
        const float length = Magnitude(toCamera);
        centre = length > 1e-20f ? origin + toCamera * (0.333f * a / length) : origin;
    }
    const LightGlowVertex centreVertex{centre, color, Vector2f(0.5f, 0.5f)};
    int n = 0;
    out[n++] = centreVertex;
    // Nine steps for eight corners: k = 8 repeats the first and closes the ring. With the centre
    // before each corner, every second triangle is a real wedge, and the extra centres at both
    // ends leave the triangles that join two halos without area. That gives 1 + 9 * 2 + 2 = 21
    // vertices.
    for (int k = 0; k <= 8; ++k)
    {
        const float* r = kRing[k % 8];
        out[n++] = centreVertex;
        out[n++] = LightGlowVertex{origin + axisX * (r[0] * a) + axisY * (r[1] * a), color, Vector2f(r[2], r[3])};
    }
    out[n++] = centreVertex;
    out[n++] = centreVertex;
}

HaloManager::HaloManager() : m_Halos(kMemRenderer)
{
    m_Systems.Register("s_HierarchySystemHaloTransformReplacement%d", &HaloManager::OnTransformReplaced);
}

HaloManager::~HaloManager()
{
    m_Systems.Unregister();
    if (m_Material != nullptr)
        Object::DestroyObject(m_Material);
}

// Without this a record would keep pointing at the transform that was replaced. A handle of 0
// means the light has no halo.
void HaloManager::OnTransformReplaced(const TransformAccess* accesses, uint32_t count)
{
    LightTransformReplacementSystems::ForEachReplacedLight(accesses, count, [](Light& light, Transform& transform) {
        if (s_HaloManager == nullptr || light.GetHaloHandle() == 0)
            return;
        if (HaloRecord* halo = s_HaloManager->FindHalo(light.GetHaloHandle()))
            halo->transform = &transform;
    });
}

HaloRecord* HaloManager::FindHalo(int32_t id)
{
    for (HaloRecord& halo : m_Halos)
        if (halo.id == id)
            return &halo;
    return nullptr;
}

int32_t HaloManager::AddHalo(int32_t transformSystem)
{
    HaloRecord halo;
    // Records stay in ascending order of ID, because new ones go to the end and erase keeps the
    // order, so one past the last is free. The ID of a deleted last record is given out again:
    // with 1, 2, 3, deleting 3 makes the next one 3.
    halo.id = m_Halos.empty() ? 1 : m_Halos.back().id + 1;
    halo.transformSystem = transformSystem;
    m_Halos.push_back(halo);
    return halo.id;
}

void HaloManager::UpdateHalo(int32_t id, Transform* transform, ColorRGBA32 color, int32_t layerMask, float size)
{
    HaloRecord* halo = FindHalo(id);
    if (halo == nullptr)
        return;
    // Must come before the assignment, since it needs the transform the record still holds.
    m_Systems.MoveInterest(halo->transformSystem, halo->transform, transform);
    halo->transform = transform;
    halo->color = color;
    halo->size = size;
    halo->layerMask = layerMask;
}

void HaloManager::DeleteHalo(int32_t id)
{
    for (size_t i = 0; i < m_Halos.size(); ++i)
        if (m_Halos[i].id == id)
        {
            m_Systems.MoveInterest(m_Halos[i].transformSystem, m_Halos[i].transform, nullptr);
            m_Halos.erase(m_Halos.begin() + i);
            return;
        }
}

void HaloManager::RenderHalos(ShaderPassContext& passContext, const Matrix4x4f& worldToCamera)
{
    if (!HasHalos())
        return;
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).GetOrCreateMaterial(m_Material, 1);
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (m_Material == nullptr || camera == nullptr)
        return;
    const uint32_t mask = camera->GetCullingMask();
    const bool stereo = camera->IsStereoEnabled();

    dynamic_array<HaloRecord> visible(kMemTempAlloc);
    for (HaloRecord& halo : m_Halos)
    {
        if (halo.transform != nullptr)
            halo.worldPosition = halo.transform->GetPosition();
        halo.viewPosition = worldToCamera.MultiplyPoint3(halo.worldPosition);
        if (halo.viewPosition.z <= -halo.size && (mask & uint32_t(halo.layerMask)) != 0)
            visible.push_back(halo);
    }
    if (visible.empty())
        return;

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    const uint32_t vertexCount = uint32_t(visible.size()) * kHaloVertexCount;
    void* vertices = nullptr;
    if (!vbo.GetChunk(sizeof(LightGlowVertex), vertexCount, 0, 0, kPrimitiveTriangleStrip, &vertices, nullptr))
        return;
    // Rounds up: 130 halos give (130 + 63) / 64 = 3 jobs, holding 64, 64 and 2. Each job's output
    // starts at its first halo times 21, so no two jobs write the same vertices.
    const int chunkCount = int((visible.size() + kHaloChunkSize - 1) / kHaloChunkSize);
    dynamic_array<HaloChunkJob> jobs(kMemTempJobAlloc);
    jobs.reserve(size_t(chunkCount));
    const bool linear = GetActiveColorSpace() == kColorSpaceLinear;
    for (int c = 0; c < chunkCount; ++c)
    {
        const size_t first = size_t(c) * kHaloChunkSize;
        jobs.push_back(HaloChunkJob{visible.data() + first,
            int(std::min<size_t>(kHaloChunkSize, visible.size() - first)), camera->GetPosition(), stereo, linear,
            static_cast<LightGlowVertex*>(vertices) + first * kHaloVertexCount});
    }
    // The jobs write into the chunk and read the temporary copies, so they have to be finished
    // before the chunk is released.
    RunGlowJobs(&HaloChunkJobFunc, jobs.data(), chunkCount);
    vbo.ReleaseChunk(vertexCount, 0);

    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // Mono vertices are already in view space and need no view matrix; stereo ones are in world
    // space and keep the device's.
    if (!stereo)
        device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    if (m_Material->SetPassWithShader(0, passContext, 0) >= 0)
        vbo.DrawChunk(device.GetVertexDeclaration(GetLineVertexLayout(false)));
    if (!stereo)
        device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void InitializeHaloManager()
{
    if (s_HaloManager == nullptr)
        s_HaloManager = LUDEX_NEW(HaloManager, kMemRenderer)();
}

void CleanupHaloManager()
{
    LUDEX_DELETE(s_HaloManager, kMemRenderer);
    s_HaloManager = nullptr;
}

HaloManager* GetHaloManagerPtr()
{
    return s_HaloManager;
}
