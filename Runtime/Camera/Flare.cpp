/*
 * Fades and draws lens flares for the cameras that carry a `FlareLayer`. Lights own slots in the
 * manager's record list, and a registered camera has a vector of fade values indexed by the same
 * slots, so the two must grow together. `RenderCameraLensFlares` calls `RenderFlares` once, or
 * once per eye in stereo. That call first moves the fade values with ray cast jobs, then collects
 * the flares above 0, builds their quads in a second set of jobs and draws them in runs of equal
 * texture.
 */
#include "Runtime/Camera/Flare.h"

#include <algorithm>
#include <cmath>

#include "Modules/Physics/Public/PhysicsModule.h"
#include "Modules/Physics2D/Public/Physics2DModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/IRaycast.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/LineRendering.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_CLASS(Flare, NamedObject, 1110, "")
LUDEX_IMPLEMENT_CLASS(FlareLayer, Behaviour, 124, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(FlareLayer)

namespace
{
    FlareManager* s_FlareManager = nullptr;
    // The reach of a 16-bit index. At four vertices an element, one draw holds up to 16384
    // elements.
    constexpr uint32_t kMaxFlareChunkVertices = 65536;

    // One visibility job: up to ten records, their fade values and viewport points, and the camera.
    struct FlareVisibilityJob
    {
        const FlareRecord* records[kFlaresPerVisibilityJob];
        // Point into the camera's fade vector, which must not be resized while the jobs run. A
        // slot is put in one job, so no two jobs write the same value.
        float* values[kFlaresPerVisibilityJob];
        Vector3f viewport[kFlaresPerVisibilityJob];
        int count;
        float farClip;
        Vector3f cameraPosition;
        float step;
        IRaycast* raycast3D;
        int32_t scene3D;
        IPhysics2D* physics2D;
        GameObject* cameraObject;
    };

    // The edges count as outside, and so does a point that is not a number, since its comparisons
    // fail.
    bool InsideViewport(const Vector3f& p)
    {
        return p.x > 0.0f && p.x < 1.0f && p.y > 0.0f && p.y < 1.0f;
    }

    // Gives the value the fade moves towards: 1 when nothing blocks the ray from the camera to the
    // flare, otherwise 0.
    float FlareTarget(const FlareVisibilityJob& job, int i)
    {
        const FlareRecord& record = *job.records[i];
        const Vector3f& p = job.viewport[i];
        Vector3f direction;
        float distance;
        if (record.directional)
        {
            if (!InsideViewport(p))
                return 0.0f;
            // For a directional flare `position` holds the light's forward axis, so the ray runs
            // against it. There is no end point to measure to, hence the fixed length.
            direction = -record.position;
            distance = 10000.0f;
        }
        else
        {
            // The far plane limits positional flares only. Written as a negation so that a depth
            // that is not a number is rejected too.
            if (!(p.z < job.farClip) || !InsideViewport(p))
                return 0.0f;
            direction = record.position - job.cameraPosition;
            distance = Magnitude(direction);
        }
        const float length = Magnitude(direction);
        // A light at the camera's own position gives no direction to normalise and nothing can
        // stand between them, so it counts as visible.
        if (!(length > 1e-20f))
            return 1.0f;
        direction = direction / length;
        // Turns the layers to ignore into the layers to hit: ignoring 0x4 leaves every bit but bit
        // 2 set.
        const uint32_t mask = ~uint32_t(record.ignoreLayers);
        RaycastHit hit;
        if (job.raycast3D->Raycast(job.scene3D, Ray(job.cameraPosition, direction), mask, kQueryTriggerUseGlobal, hit,
                distance))
            return 0.0f;
        // The 2D query needs the camera's object, so it is left out without one; it runs only when
        // the 3D ray hit nothing.
        if (job.cameraObject != nullptr &&
            job.physics2D->RaycastGameObject(*job.cameraObject, job.cameraPosition, direction, distance,
                int32_t(mask)) != nullptr)
            return 0.0f;
        return 1.0f;
    }

    void FlareVisibilityJobFunc(void* userData, unsigned index)
    {
        const FlareVisibilityJob& job = static_cast<const FlareVisibilityJob*>(userData)[index];
        for (int i = 0; i < job.count; ++i)
        {
            const float target = FlareTarget(job, i);
            float& value = *job.values[i];
            // Fading out takes twice as long as fading in. With a fade speed of 3 and a step of
            // 0.02, a value rises by 0.06 and falls by 0.03. The clamps make it end at exactly 1
            // or 0, and `RenderFlares` skips a flare at 0.
            const float step = job.records[i]->fadeSpeed * job.step;
            if (target > value)
                value = std::min(value + step, 1.0f);
            else if (target < value)
                value = std::max(value - step * 0.5f, 0.0f);
        }
    }

    // One collected flare: what the geometry job reads and where its output goes.
    struct FlareGeometryJob
    {
        FlareGeometryRecord record;
        // These point to this flare's own part of the shared chunk, so the geometry jobs can write
        // side by side.
        LightGlowVertex* vertices;
        uint16_t* indices;
        uint16_t firstVertex;
        bool linear;
    };

    void FlareGeometryJobFunc(void* userData, unsigned index)
    {
        const FlareGeometryJob& job = static_cast<const FlareGeometryJob*>(userData)[index];
        BuildFlareGeometry(job.record, job.linear, job.vertices, job.indices, job.firstVertex);
    }

    struct CollectedFlare
    {
        const FlareRecord* record;
        Flare* asset;
        Texture* texture;
        float visibility;
    };

    // Scales an element's colour by brightness, in gamma space. One case is exempt: an element
    // that takes the light's colour and has `fade` off stays at full strength, however dim the
    // flare. An element with its own colour is scaled whatever `fade` says. The conversion to
    // linear comes last and works on the 8-bit colour.
    ColorRGBA32 FlareElementColor(const FlareGeometryRecord& flare, const FlareElement& element, float bGamma,
        bool linear)
    {
        ColorRGBAf c = element.color;
        if (element.useLightColor)
        {
            c = c * flare.color;
            if (element.fade)
                c = ColorRGBAf(c.r * bGamma, c.g * bGamma, c.b * bGamma, c.a * bGamma);
        }
        else
            c = ColorRGBAf(c.r * bGamma, c.g * bGamma, c.b * bGamma, c.a * bGamma);
        const ColorRGBA32 quantised = c.ToColorRGBA32();
        return linear ? GlowColorToLinear(quantised) : quantised;
    }
}

Flare::Flare(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

Texture* Flare::GetTexture() const
{
    return m_FlareTexture != 0
        ? dynamic_ludex_cast<Texture>(Object::IDToPointerThreadSafe(m_FlareTexture, false))
        : nullptr;
}

FlareLayer::FlareLayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

template<class TransferFunction>
void FlareLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(FlareLayer)

void FlareLayer::AddToManager()
{
    // A layer without a camera beside it, or one enabled while no manager exists, registers
    // nothing.
    Camera* camera = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Camera>() : nullptr;
    if (camera != nullptr && s_FlareManager != nullptr)
        s_FlareManager->AddCamera(*camera);
}

void FlareLayer::RemoveFromManager()
{
    Camera* camera = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Camera>() : nullptr;
    if (camera != nullptr && s_FlareManager != nullptr)
        s_FlareManager->RemoveCamera(*camera);
}

// Returns the part of the flare texture that holds one image. The rectangle is worked out with v
// running down from the top and flipped at the end. The half texel `h` pulls edges inwards so that
// filtering does not pick up the neighbouring image.
FlareImageRect GetFlareImageRect(int32_t layout, uint32_t image, const Vector2f& h)
{
    float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
    if (layout == kFlareLayoutLargeRestSmall)
    {
        if (image == 0)
            u0 = h.x, u1 = 1 - h.x, v0 = h.y, v1 = 0.5f - h.y;
        else
        {
            // Image 0 fills the top half; the others lie below it in two columns, each a quarter
            // of the height. Image 4 gives k = 3, column 1, row 1: u from 0.5 to 1 and v from 0.75
            // to 1, before inset and flip.
            const uint32_t k = image - 1, col = k % 2, row = k / 2;
            u0 = col * 0.5f + h.x, u1 = (col + 1) * 0.5f - h.x;
            v0 = 0.5f + row * 0.25f + h.y, v1 = 0.5f + (row + 1) * 0.25f - h.y;
        }
    }
    else if (layout == kFlareLayoutMixedSizes)
    {
        if (image == 0)
            u0 = 0, u1 = 1 - h.x, v0 = 0, v1 = 0.5f - h.y;
        else if (image == 1)
            u0 = 0, u1 = 0.5f - h.x, v0 = 0.5f, v1 = 0.75f - h.y;
        else if (image == 2)
            u0 = 0, u1 = 0.5f - h.x, v0 = 0.75f, v1 = 1 - h.y;
        else
        {
            // From image 3 on, the cells are a quarter wide and an eighth high, in the right half
            // of the lower part. Image 6 gives k = 3, column 1, row 1: u from 0.75 to 1 and v from
            // 0.625 to 0.75.
            const uint32_t k = image - 3, col = k % 2, row = k / 2;
            u0 = 0.5f + col * 0.25f + h.x, u1 = 0.5f + (col + 1) * 0.25f - h.x;
            v0 = 0.5f + row * 0.125f + h.y, v1 = 0.5f + (row + 1) * 0.125f - h.y;
        }
    }
    else
    {
        // `g` is the number of cells per side. The clamp sends layout values outside the grid
        // range to the nearest grid. With g = 3, image 5 lands in column 2, row 1.
        const uint32_t g = uint32_t(std::clamp(layout, int32_t(kFlareLayout1x1), int32_t(kFlareLayout4x4)) - 1);
        // Images past the grid wrap onto it.
        const uint32_t n = image % (g * g), col = n % g, row = n / g;
        u0 = float(col) / g + h.x, u1 = float(col + 1) / g - h.x;
        v0 = float(row) / g + h.y, v1 = float(row + 1) / g - h.y;
    }
    return FlareImageRect{u0, u1, 1.0f - v0, 1.0f - v1};
}

// Writes four vertices and six indices per element. The elements lie on the line from the flare
// through the centre of the view. Positions are computed in view space and stay there, except in
// stereo, where they are turned into world space. The caller must set the view matrix to match.
void BuildFlareGeometry(const FlareGeometryRecord& flare, bool linear, LightGlowVertex* vertices, uint16_t* indices,
    uint16_t firstVertex)
{
    // A directional flare has no position, so it is placed `nearDistance` away towards the light.
    // It is transformed as a vector, which leaves out the camera's translation.
    const Vector3f view = flare.directional
        ? flare.worldToCamera.MultiplyVector3(-flare.position * flare.nearDistance)
        : flare.worldToCamera.MultiplyPoint3(flare.position);
    const Vector2f d(view.x, view.y);
    const float dLength = std::sqrt(d.x * d.x + d.y * d.y);
    // A flare at the centre has no direction from it; the x axis stands in and avoids a division
    // by zero.
    const Vector2f dirN = dLength > 1e-5f ? Vector2f(d.x / dLength, d.y / dLength) : Vector2f(1.0f, 0.0f);
    float b = flare.brightness;
    // Squared exponential fog; the square drops the sign of `view.z`. A density of 0.01 at depth
    // 100 gives exp(-1), about 0.37, and a density of 0 leaves the brightness as it is.
    if (flare.useFog)
        b *= std::exp(-(flare.fogDensity * view.z) * (flare.fogDensity * view.z));
    const float bGamma = LinearToGammaSpace(b);
    const Vector3f eye = flare.cameraToWorld.GetPosition();
    for (uint32_t k = 0; k < flare.elementCount; ++k)
    {
        const FlareElement& element = flare.elements[k];
        const FlareImageRect rect = GetFlareImageRect(flare.layout, element.imageIndex, flare.halfTexel);
        // Scaling with depth keeps the size on screen constant, with `size` as a percentage of the
        // depth. At z = -10 a size of 50 gives s = -5, and with `zoom` and a brightness of 0.5 it
        // gives -2.5. `s` keeps the sign of `view.z`, which the corner order below depends on.
        const float s = view.z * element.size * (element.zoom ? b * 0.01f : 0.01f);
        // `H` reaches from the middle to a corner. The plain case (s, s) has length 1.414 s, so
        // the factor 1.4 keeps a rotated quad about the same size, with a corner pointing along
        // the line from the centre.
        const Vector2f H = element.rotate ? Vector2f(dirN.x * 1.4f * s, dirN.y * 1.4f * s) : Vector2f(s, s);
        // Position 0 is at the flare, 1 at the centre of the view, and larger values lie on the
        // opposite side: an offset of (4, 2) with position 1.5 gives (-2, -1).
        const Vector3f P(d.x * (1.0f - element.position), d.y * (1.0f - element.position), view.z);
        const ColorRGBA32 color = FlareElementColor(flare, element, bGamma, linear);
        // The corners are `H` turned by quarter turns. With a negative `s` and no rotation the
        // first one, -H, is the upper right, which is why the texture corners below start at
        // `uMax` and `vTop`.
        const Vector2f offsets[4] = {Vector2f(-H.x, -H.y), Vector2f(H.y, -H.x), Vector2f(H.x, H.y),
            Vector2f(-H.y, H.x)};
        const Vector2f uvs[4] = {Vector2f(rect.uMax, rect.vTop), Vector2f(rect.uMin, rect.vTop),
            Vector2f(rect.uMin, rect.vBottom), Vector2f(rect.uMax, rect.vBottom)};
        Vector3f origin = P;
        Vector3f axisX(1, 0, 0);
        Vector3f axisY(0, 1, 0);
        if (flare.stereo)
        {
            // Stereo draws keep the eye's view matrix, so the quad is moved to world space and
            // turned to face the eye.
            origin = flare.cameraToWorld.MultiplyPoint3(P);
            const Vector3f up = element.rotate ? GetGlowUpReference(origin, eye) : flare.cameraToWorld.GetAxisY();
            GetCameraFacingAxes(origin, eye, up, axisX, axisY);
        }
        LightGlowVertex* v = vertices + 4 * k;
        for (int c = 0; c < 4; ++c)
            v[c] = LightGlowVertex{origin + axisX * offsets[c].x + axisY * offsets[c].y, color, uvs[c]};
        const uint16_t base = uint16_t(firstVertex + 4 * k);
        const uint16_t pattern[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i)
            indices[6 * k + i] = uint16_t(base + pattern[i]);
    }
}

FlareManager::FlareManager() : m_Flares(kMemRenderer)
{
    m_Systems.Register("s_HierarchySystemFlareTransformReplacement%d", &FlareManager::OnTransformReplaced);
}

FlareManager::~FlareManager()
{
    // Done before the object goes, so that no transform callback stays registered for it.
    m_Systems.Unregister();
    if (m_Material != nullptr)
        Object::DestroyObject(m_Material);
}

// Records cache a raw `Transform` pointer, which `UpdateVisibility` reads through. When a light's
// transform is replaced, the record found by the light's handle must follow, or the pointer would
// dangle.
void FlareManager::OnTransformReplaced(const TransformAccess* accesses, uint32_t count)
{
    LightTransformReplacementSystems::ForEachReplacedLight(accesses, count, [](Light& light, Transform& transform) {
        const int32_t handle = light.GetFlareHandle();
        if (s_FlareManager != nullptr && handle >= 0 && handle < int32_t(s_FlareManager->m_Flares.size()))
            s_FlareManager->m_Flares[size_t(handle)].transform = &transform;
    });
}

// Returns the handle of a free slot, reusing the first unused one before growing the list. In both
// cases the slot starts at 0 for each registered camera, so a new flare fades in and does not
// inherit the value of the flare that had the slot before. `UpdateFlare` supplies the rest of the
// record.
int32_t FlareManager::AddFlare(int32_t transformSystem)
{
    for (size_t i = 0; i < m_Flares.size(); ++i)
        if (!m_Flares[i].used)
        {
            m_Flares[i].used = true;
            m_Flares[i].transformSystem = transformSystem;
            for (auto& camera : m_Visibility)
                camera.second[i] = 0.0f;
            return int32_t(i);
        }
    FlareRecord record;
    record.used = true;
    record.transformSystem = transformSystem;
    m_Flares.push_back(record);
    for (auto& camera : m_Visibility)
        camera.second.push_back(0.0f);
    return int32_t(m_Flares.size() - 1);
}

void FlareManager::UpdateFlare(int32_t index, Flare* flare, Transform* transform, bool directional,
    const ColorRGBAf& color, int32_t layerMask, int32_t ignoreLayers, float brightness, float fadeSpeed)
{
    if (index < 0 || index >= int32_t(m_Flares.size()))
        return;
    FlareRecord& record = m_Flares[size_t(index)];
    // Needs the old transform as well as the new one, so it must run before the record is
    // overwritten.
    m_Systems.MoveInterest(record.transformSystem, record.transform, transform);
    record.used = true;
    // Kept as an ID and looked up again at drawing time, so a destroyed asset is skipped there.
    record.flare = flare != nullptr ? flare->GetInstanceID() : 0;
    record.transform = transform;
    record.directional = directional;
    record.color = color;
    record.layerMask = layerMask;
    record.ignoreLayers = ignoreLayers;
    record.brightness = brightness;
    record.fadeSpeed = fadeSpeed;
}

void FlareManager::DeleteFlare(int32_t index)
{
    if (index < 0 || index >= int32_t(m_Flares.size()))
        return;
    FlareRecord& record = m_Flares[size_t(index)];
    m_Systems.MoveInterest(record.transformSystem, record.transform, nullptr);
    record.transform = nullptr;
    // The slot is kept, not erased: handles are indices, and erasing one would shift those of the
    // flares after it.
    record.used = false;
}

void FlareManager::AddCamera(Camera& camera)
{
    // Registering a camera again also resets its values, so its flares fade in from 0.
    m_Visibility[camera.GetInstanceID()].assign(m_Flares.size(), 0.0f);
}

void FlareManager::RemoveCamera(Camera& camera)
{
    m_Visibility.erase(camera.GetInstanceID());
}

const std::vector<float>* FlareManager::GetVisibility(const Camera& camera) const
{
    const auto found = m_Visibility.find(camera.GetInstanceID());
    return found != m_Visibility.end() ? &found->second : nullptr;
}

// Moves the camera's fade values one step towards visible or hidden. What the jobs need from the
// camera and the transforms is gathered first on the calling thread. A camera that was never added
// has no values and is left alone.
void FlareManager::UpdateVisibility(Camera& camera)
{
    const auto found = m_Visibility.find(camera.GetInstanceID());
    if (found == m_Visibility.end())
        return;
    std::vector<float>& values = found->second;
    const Vector3f cameraPosition = camera.GetPosition();
    const ITimeSource& time = GetTimeSource();
    // Outside play there is no running time, so the step is a whole second: a fade speed of 3 then
    // reaches 1 or 0 in a single call.
    const float step = IsWorldPlaying() && time.IsRegistered() ? time.GetDeltaTime() : 1.0f;
    IPhysics& physics = GetPhysicsModule();
    GameObject* cameraObject = camera.GetGameObjectPtr();
    const int32_t scene3D = cameraObject != nullptr ? physics.GetPhysicsSceneHandleOfGameObject(*cameraObject) : 0;

    dynamic_array<FlareVisibilityJob> jobs(kMemTempJobAlloc);
    for (size_t i = 0; i < m_Flares.size() && i < values.size(); ++i)
    {
        FlareRecord& record = m_Flares[i];
        if (!record.used)
            continue;
        // Refreshes the cached position, or the forward axis for a directional light. Without a
        // transform the last value stays in use.
        if (record.transform != nullptr)
            record.position = record.directional
                ? record.transform->GetLocalToWorldMatrixNoScale().GetAxisZ()
                : record.transform->GetPosition();
        // A directional flare sits against the light's direction, where its quads are drawn and its
        // ray is cast.
        const Vector3f world = record.directional ? cameraPosition - record.position : record.position;
        // Starts a new job when the last is full: with ten flares a job, 23 flares make jobs of
        // 10, 10 and 3.
        if (jobs.empty() || jobs.back().count == kFlaresPerVisibilityJob)
        {
            FlareVisibilityJob job{};
            job.farClip = camera.GetFarClipPlane();
            job.cameraPosition = cameraPosition;
            job.step = step;
            job.raycast3D = &GetRaycastInterface();
            job.scene3D = scene3D;
            job.physics2D = &GetPhysics2DModule();
            job.cameraObject = cameraObject;
            jobs.push_back(job);
        }
        FlareVisibilityJob& job = jobs.back();
        // Record and value are passed by address, so no flare or camera may be added until the
        // jobs are done.
        job.records[job.count] = &record;
        job.values[job.count] = &values[i];
        job.viewport[job.count] = camera.WorldToViewportPoint(world);
        ++job.count;
    }
    if (jobs.empty())
        return;
    IPhysics2D& physics2D = GetPhysics2DModule();
    // Brings both physics worlds up to date while this is still allowed, so the rays meet the
    // colliders where they are now.
    physics.AutoSyncTransforms();
    physics2D.AutoSyncTransforms();
    // A query syncs transforms itself while auto-sync is on, which must not happen while jobs query.
    const bool autoSync = physics.GetAutoSyncTransforms();
    const bool autoSync2D = physics2D.GetAutoSyncTransforms();
    physics.SetAutoSyncTransforms(false);
    physics2D.SetAutoSyncTransforms(false);
    // The job array is local and the sync settings are restored right after, so this relies on
    // `RunGlowJobs` returning only once the jobs have finished.
    RunGlowJobs(&FlareVisibilityJobFunc, jobs.data(), int(jobs.size()));
    physics.SetAutoSyncTransforms(autoSync);
    physics2D.SetAutoSyncTransforms(autoSync2D);
}

void FlareManager::RenderFlares(const Matrix4x4f& worldToCamera)
{
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).GetOrCreateMaterial(m_Material, 1);
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (m_Material == nullptr || m_Material->GetShader() == nullptr || camera == nullptr)
        return;
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4Full(worldToCamera, cameraToWorld);
    const RenderSettings* renderSettings = GetRenderSettingsPtr();
    // Without fog the density is 0, which makes the fog factor in `BuildFlareGeometry` 1.
    const float fogDensity = renderSettings != nullptr && renderSettings->m_Fog ? renderSettings->m_FogDensity : 0.0f;
    // Twice the near distance keeps directional flares from being cut by the near plane.
    const float nearDistance = 2.0f * camera->GetNearClipPlane();
    // Must come before the values are read, so that this draw uses the fade of this call.
    UpdateVisibility(*camera);
    const std::vector<float>* values = GetVisibility(*camera);
    if (values == nullptr)
        return;

    dynamic_array<CollectedFlare> collected(kMemTempAlloc);
    for (size_t i = 0; i < m_Flares.size() && i < values->size(); ++i)
    {
        const FlareRecord& record = m_Flares[i];
        if (!record.used || !((*values)[i] > 0.0f))
            continue;
        Flare* asset = dynamic_ludex_cast<Flare>(Object::IDToPointerThreadSafe(record.flare, false));
        Texture* texture = asset != nullptr ? asset->GetTexture() : nullptr;
        if (texture != nullptr && !asset->m_Elements.empty())
            collected.push_back(CollectedFlare{&record, asset, texture, (*values)[i]});
    }
    if (collected.empty())
        return;

    GfxDevice& device = GetGfxDevice();
    const bool stereo = camera->IsStereoEnabled();
    const bool linear = GetActiveColorSpace() == kColorSpaceLinear;
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // In mono the vertices are already in view space, so a second view transform would misplace
    // them. In stereo they are in world space and still need the eye's matrix.
    if (!stereo)
        device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    ShaderPassContext& passContext = GetGlobalPassContext();
    const int32_t textureName = FastPropertyName("_FlareTexture").index;
    VertexDeclaration* declaration = device.GetVertexDeclaration(GetLineVertexLayout(false));
    DynamicVBO& vbo = device.GetDynamicVBO();

    // One draw per run of flares with the same texture (a run too large for 16-bit indices is split).
    for (size_t first = 0; first < collected.size();)
    {
        Texture* texture = collected[first].texture;
        size_t last = first;
        uint32_t elements = 0;
        // Only neighbours are joined, which keeps the drawing order: textures A, A, B, A make
        // three draws.
        while (last < collected.size() && collected[last].texture == texture &&
            (elements + collected[last].asset->m_Elements.size()) * 4 <= kMaxFlareChunkVertices)
            elements += uint32_t(collected[last++].asset->m_Elements.size());
        if (last == first)
        {
            ++first;  // a single flare of more elements than one draw holds
            continue;
        }
        void* vertices = nullptr;
        void* indices = nullptr;
        // If no chunk can be had, this run is not drawn and the loop goes on with the next.
        if (DynamicVBO::GetTriangleChunk(vbo, sizeof(LightGlowVertex), elements * 4, elements * 6, kPrimitiveTriangles,
                &vertices, &indices))
        {
            dynamic_array<FlareGeometryJob> jobs(kMemTempJobAlloc);
            uint32_t offset = 0;
            for (size_t i = first; i < last; ++i)
            {
                const CollectedFlare& c = collected[i];
                // At least 1, so that the half texel below never divides by zero.
                const float width = float(std::max(c.texture->GetDataWidth(), 1));
                const float height = float(std::max(c.texture->GetDataHeight(), 1));
                const FlareGeometryRecord record{worldToCamera, cameraToWorld, c.record->brightness * c.visibility,
                    c.record->color, c.asset->m_TextureLayout, fogDensity, nearDistance, c.record->directional,
                    c.asset->m_UseFog, c.record->position, stereo, Vector2f(0.5f / width, 0.5f / height),
                    c.asset->m_Elements.data(), uint32_t(c.asset->m_Elements.size())};
                // `offset` counts the elements placed so far. After a flare of 5 elements, the
                // next starts at vertex 20 and index 30.
                jobs.push_back(FlareGeometryJob{record, static_cast<LightGlowVertex*>(vertices) + offset * 4,
                    static_cast<uint16_t*>(indices) + offset * 6, uint16_t(offset * 4), linear});
                offset += record.elementCount;
            }
            RunGlowJobs(&FlareGeometryJobFunc, jobs.data(), int(jobs.size()));
            // The jobs have filled the chunk by now; it is released before the draw, which is
            // skipped if the material pass cannot be set.
            vbo.ReleaseChunk(elements * 4, elements * 6);
            passContext.properties.SetTexture(textureName, texture);
            if (m_Material->SetPassWithShader(0, passContext, 0) >= 0)
                vbo.DrawChunk(declaration);
        }
        first = last;
    }
    // Undoes the matrix changes made above, so later drawing finds the state it had before.
    if (!stereo)
        device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void RenderCameraLensFlares(Camera& camera, uint32_t renderFlags)
{
    FlareManager* flares = GetFlareManagerPtr();
    const GameObject* go = camera.GetGameObjectPtr();
    const FlareLayer* layer = go != nullptr ? go->QueryComponent<FlareLayer>() : nullptr;
    if (flares == nullptr || layer == nullptr || !layer->GetEnabled())
        return;
    // Any of these stereo modes makes the flares draw once per eye, with that eye's own view
    // matrix.
    constexpr uint32_t kStereoFlags = kCameraRenderStereoDoubleWide | kCameraRenderStereoInstanced |
        kCameraRenderStereoMultiview;
    if ((renderFlags & kStereoFlags) == 0)
    {
        flares->RenderFlares(camera.GetWorldToCameraMatrix());
        return;
    }
    GfxDevice& device = GetGfxDevice();
    for (int eye = 0; eye < 2; ++eye)
    {
        // The argument is a bit mask: 1 for the first eye, 2 for the second, and 3 after the loop
        // to make both active again.
        device.SetStereoActiveEye(1 << eye);
        flares->RenderFlares(camera.GetStereoViewMatrix(eye));
    }
    device.SetStereoActiveEye(3);
}

void InitializeFlareManager()
{
    if (s_FlareManager == nullptr)
        s_FlareManager = LUDEX_NEW(FlareManager, kMemRenderer)();
}

void CleanupFlareManager()
{
    LUDEX_DELETE(s_FlareManager, kMemRenderer);
    s_FlareManager = nullptr;
}

FlareManager* GetFlareManagerPtr()
{
    return s_FlareManager;
}
