/*
 * Keeps a grid of interpolated light probes per volume in 3D textures and describes each one to
 * the render loops in a small record. Once per update the manager walks its list: each volume
 * recomputes its box and grid size, resamples if it has to, and then yields the record stored at
 * the same position. Sampling splits the grid into jobs that write straight into texture memory,
 * alternating between two textures per pair. Two things decide whether a resample happens: the
 * dirty flag and whether a real-time pair exists when one is wanted. Renderers find their record
 * through the index a volume received at the last update, so a list change takes effect only at
 * the next one.
 */
#include "Runtime/Camera/LightProbeProxyVolume.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraSerialize.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/LayeredTextures.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_CLASS(LightProbeProxyVolume, Behaviour, 1102, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(LightProbeProxyVolume)

namespace
{
    // Four 32-bit float channels.
    const GraphicsFormat kProxyVolumeFormat = 52;
    // The fixed item count of one job. The default 4 x 4 x 4 grid fills exactly one job, and the
    // largest grid, 32 x 32 x 32 = 32768 points, takes 512.
    const int kPointsPerJob = 64;
    const char* const kCombinedTextureName = "LPPV_CombinedSHCoefficients";
    const char* const kRealtimeTextureName = "LPPV_RealtimeSHCoefficients";

    // Returns the pointer by reference so that Initialize and Cleanup can assign through it.
    LightProbeProxyVolumeManager*& ManagerSlot()
    {
        static LightProbeProxyVolumeManager* manager = nullptr;
        return manager;
    }

    uint32_t RendererLightProbeUsage(const BaseRenderer& renderer)
    {
        return (renderer.GetRendererFlags() & BaseRenderer::kLightProbeMask) >> BaseRenderer::kLightProbeShift;
    }

    // The renderers of the hierarchy that light themselves through a proxy volume, depth first,
    // children in order.
    template<class Visit>
    bool VisitVolumeRenderers(const GameObject& go, Visit& visit)
    {
        // An inactive object loses only its own renderers; its children are still walked below.
        if (go.IsActive())
        {
            for (int i = 0; i < go.GetComponentCount(); ++i)
            {
                Renderer* renderer = dynamic_ludex_cast<Renderer>(go.GetComponentAtIndex(i));
                // A visitor that returns true ends the whole walk, not just this object: the true
                // is passed up through every level of the recursion.
                if (renderer != nullptr && RendererLightProbeUsage(*renderer) == 2 && visit(*renderer))
                    return true;
            }
        }
        const Transform* transform = go.QueryComponent<Transform>();
        if (transform == nullptr)
            return false;
        for (int c = 0; c < transform->GetChildrenCount(); ++c)
            if (const GameObject* child = transform->GetChild(c).GetGameObjectPtr())
                if (VisitVolumeRenderers(*child, visit))
                    return true;
        return false;
    }

    // True only for +infinity on all three axes, the unset size that Reset stores. A size with
    // even one finite axis counts as set.
    bool AllInfinite(const Vector3f& v)
    {
        const float inf = std::numeric_limits<float>::infinity();
        return v.x == inf && v.y == inf && v.z == inf;
    }

    // One grid point: its world position and the linear indices of its four texels, three for the
    // colour channels and one for occlusion.
    struct ProxyVolumeSampleItem
    {
        Vector3f position;
        uint32_t texels[4];
    };

    // Up to kPointsPerJob consecutive grid points. All jobs share the same two pixel pointers,
    // which needs no locking because each point owns its four texels.
    struct ProxyVolumeSampleJob
    {
        LightProbeContext environment;
        int32_t startTetrahedron;
        int32_t count;
        float* combined;
        // Null when the volume has no real-time texture.
        float* realtime;
        ProxyVolumeSampleItem items[kPointsPerJob];
    };

    // Writes one texel per colour channel from that channel's nine coefficients. In the usual
    // order of nine-term SH, 3, 1 and 2 are the linear x, y and z terms. The fourth channel holds
    // the constant term less coefficient 6, whose basis function 3z²-1 has a constant part; the
    // rest of the second-order band is not stored.
    void WriteSHTexels(const SphericalHarmonicsL2& sh, const uint32_t texels[4], float* pixels)
    {
        for (int c = 0; c < 3; ++c)
        {
            float* texel = pixels + size_t(texels[c]) * 4;
            const float* k = sh.sh + 9 * c;
            texel[0] = k[3];
            texel[1] = k[1];
            texel[2] = k[2];
            texel[3] = k[0] - k[6];
        }
    }

    // The index selects a job in the array passed as user data, so the same function serves both
    // the scheduled and the inline path in Sample.
    void RunProxyVolumeSampleJob(void* userData, unsigned index)
    {
        ProxyVolumeSampleJob& job = static_cast<ProxyVolumeSampleJob*>(userData)[index];
        int32_t tetrahedron = job.startTetrahedron;
        for (int32_t i = 0; i < job.count; ++i)
        {
            const ProxyVolumeSampleItem& item = job.items[i];
            LightProbeCoords coords;
            // Neighbouring points tend to lie in the same or an adjacent tetrahedron, so each
            // search starts where the last successful one ended. A failed search leaves the
            // starting point as it was.
            if (FindLightProbeCoords(job.environment, item.position, tetrahedron, coords))
                tetrahedron = coords.tetrahedronIndex;
            SphericalHarmonicsL2 sh;
            InterpolateProbeSH(job.environment, coords, 4, sh);
            WriteSHTexels(sh, item.texels, job.combined);
            const Vector4f occlusion = GetProbesOcclusion(job.environment, coords);
            float* texel = job.combined + size_t(item.texels[3]) * 4;
            texel[0] = occlusion.x;
            texel[1] = occlusion.y;
            texel[2] = occlusion.z;
            texel[3] = occlusion.w;
            // The SH buffer is reused here, which is fine because the combined texels are already
            // written.
            if (job.realtime != nullptr)
            {
                InterpolateProbeSH(job.environment, coords, 3, sh);
                WriteSHTexels(sh, item.texels, job.realtime);
                // Occlusion is the same for both textures, so the finished combined texel is
                // copied instead of being computed again.
                std::memcpy(job.realtime + size_t(item.texels[3]) * 4, texel, 4 * sizeof(float));
            }
        }
    }

    // Volumes hold instance IDs and not pointers, so the object is looked up at each use. An ID
    // that names something other than a 3D texture gives null.
    Texture3D* TextureOfID(int32_t instanceID)
    {
        Object* object = PPtr<Object>::FromInstanceID(instanceID);
        return dynamic_ludex_cast<Texture3D>(object);
    }

    // Returns the new texture's instance ID, or 0 on failure, which is also the value of an empty
    // slot in m_Textures.
    int32_t CreateVolumeTexture(const char* name, int width, int height, int depth)
    {
        Texture3D* texture = static_cast<Texture3D*>(
            Object::Produce(TypeOf<Texture3D>(), TypeOf<Texture3D>(), 0, kMemBaseObject, kCreateObjectDefault));
        if (texture == nullptr)
            return 0;
        texture->Reset();
        texture->SetHideFlags(61);
        // Sample writes through the pixel pointer, so a texture without CPU-side pixel data is as
        // useless as one that failed to initialise, and both are destroyed.
        if (!texture->InitTexture(width, height, depth, kProxyVolumeFormat, 0, 1) || texture->GetPixelData() == nullptr)
        {
            Object::DestroyObject(texture);
            return 0;
        }
        texture->SetName(name);
        texture->SetFilterMode(kTexFilterBilinear);
        texture->SetWrapMode(kTexWrapClamp);
        return texture->GetInstanceID();
    }

    // False for a null texture, so EnsureTextures treats a missing texture like one of the wrong
    // size.
    bool HasSize(const Texture3D* texture, int width, int height, int depth)
    {
        return texture != nullptr && texture->GetDataWidth() == width && texture->GetDataHeight() == height &&
            texture->GetLayerCount() == depth;
    }
}

// Sets the run-time state that Reset leaves alone. Reset on a live component must not zero the
// texture IDs, or the textures they name could no longer be destroyed through the volume.
LightProbeProxyVolume::LightProbeProxyVolume(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_Index(-1), m_Dirty(true), m_Textures{0, 0, 0, 0}, m_CurrentTexture(0)
{
    Reset();
}

void LightProbeProxyVolume::Reset()
{
    m_BoundingBoxMode = kBoundingBoxAutomaticLocal;
    m_ResolutionMode = 0;
    m_RefreshMode = kRefreshAutomatic;
    m_QualityMode = 0;
    m_CustomResolution[0] = m_CustomResolution[1] = m_CustomResolution[2] = 4;
    m_ProbeDensity = 1.0f;
    // Marks the custom box as unset; the first UpdateBounds in custom mode replaces it with the
    // box of the renderers.
    m_BoundingBoxSize = Vector3f::infinityVec;
    m_BoundingBoxOrigin = Vector3f(0.0f, 0.0f, 0.0f);
    m_ProbePositionMode = 0;
    m_Bounds = AABB();
    m_PreviousBounds = AABB();
    // A placeholder until UpdateResolution runs; 1 keeps the divisions by the resolution valid.
    m_Resolution[0] = m_Resolution[1] = m_Resolution[2] = 1;
    m_Dirty = true;
}

// Only the settings are serialized. Bounds, resolution, textures and the index are rebuilt by the
// next update.
template<class TransferFunction>
void LightProbeProxyVolume::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_BoundingBoxMode, "m_BoundingBoxMode");
    transfer.Transfer(m_ResolutionMode, "m_ResolutionMode");
    transfer.Transfer(m_RefreshMode, "m_RefreshMode");
    transfer.Transfer(m_QualityMode, "m_QualityMode");
    transfer.Transfer(m_CustomResolution[0], "m_ResolutionX");
    transfer.Transfer(m_CustomResolution[1], "m_ResolutionY");
    transfer.Transfer(m_CustomResolution[2], "m_ResolutionZ");
    transfer.Transfer(m_ProbeDensity, "m_ProbeDensity");
    CameraVector3fField size{m_BoundingBoxSize};
    transfer.Transfer(size, "m_BoundingBoxSize");
    CameraVector3fField origin{m_BoundingBoxOrigin};
    transfer.Transfer(origin, "m_BoundingBoxOrigin");
    transfer.Transfer(m_ProbePositionMode, "m_ProbePositionMode");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(LightProbeProxyVolume)

void LightProbeProxyVolume::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    // Loading can change settings that neither UpdateBounds nor UpdateResolution compares, such as
    // the probe position mode, so the flag is set whatever the refresh mode.
    m_Dirty = true;
}

// The manager holds raw pointers, so the volume must leave the list before it goes away.
// RemoveVolume accepts a volume that is not listed, so an earlier detach does no harm.
void LightProbeProxyVolume::WillDestroy()
{
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager())
        manager->RemoveVolume(*this);
    DestroyTextures(0, 4);
    Super::WillDestroy();
}

void LightProbeProxyVolume::AttachToManagers()
{
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager())
        manager->AddVolume(*this);
}

// The textures stay alive, so a volume that is attached again can go on using them if nothing has
// marked it dirty.
void LightProbeProxyVolume::DetachFromManagers()
{
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager())
        manager->RemoveVolume(*this);
}

// Stores the values as given; UpdateResolution brings them into range.
void LightProbeProxyVolume::SetCustomResolution(int32_t x, int32_t y, int32_t z)
{
    m_CustomResolution[0] = x;
    m_CustomResolution[1] = y;
    m_CustomResolution[2] = z;
}

Texture3D* LightProbeProxyVolume::GetTexture(int slot) const
{
    if (slot < 0 || slot > 3 || m_Textures[slot] == 0)
        return nullptr;
    return TextureOfID(m_Textures[slot]);
}

// Decides whether a detected change of box or grid may trigger a resample. Outside play mode it
// always may; while playing, only with automatic refresh. Scripted refresh then waits for
// SetDirty, and every-frame refresh needs no flag because UpdateVolume resamples anyway.
bool LightProbeProxyVolume::MayMarkDirty() const
{
    return !IsWorldPlaying() || m_RefreshMode == kRefreshAutomatic;
}

AABB CalculateProxyVolumeRendererBounds(const GameObject& root, bool localSpace)
{
    const Transform* transform = root.QueryComponent<Transform>();
    Matrix4x4f worldToLocal;
    worldToLocal.SetIdentity();
    if (transform != nullptr && localSpace)
        worldToLocal = transform->GetWorldToLocalMatrix();
    MinMaxAABB box;
    auto add = [&](Renderer& renderer) {
        const AABB& world = renderer.GetWorldAABB();
        const Vector3f& e = world.GetExtent();
        // Skips renderers whose box has practically no size, which would otherwise pull the result
        // towards their position. The negated comparison also rejects NaN extents.
        if (!(e.x * e.x + e.y * e.y + e.z * e.z > 1.1920929e-7f))
            return false;
        AABB bounds = world;
        // The world box is transformed, not the renderer's own shape, so under rotation the local
        // result can be larger than a tight fit.
        if (localSpace)
            TransformAABB(world, worldToLocal, bounds);
        box.Encapsulate(MinMaxAABB(bounds));
        // False keeps the walk going, since every renderer has to contribute.
        return false;
    };
    VisitVolumeRenderers(root, add);
    if (box.IsValid())
        return box.ToAABB();
    // With nothing to enclose, the result is a unit box around the object. In local space the
    // object's own position is the zero vector, so only the world-space case reads the transform.
    Vector3f center(0.0f, 0.0f, 0.0f);
    if (!localSpace && transform != nullptr)
        center = transform->GetPosition();
    return AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
}

// Rounds size x density to an integer, then picks the nearer of the two surrounding powers of two,
// the larger on a tie. Size 10 at density 0.5 gives 5.5, so n = 5 lies between 4 and 8 and becomes
// 4. Size 6 at density 1 gives n = 6, equally far from both, and becomes 8.
uint32_t CalculateProxyVolumeAxisResolution(float size, float density)
{
    const float d = std::clamp(density, 0.01f, 1.0f);
    const float scaled = size * d + 0.5f;
    // Negative, NaN and huge sizes end at the bounds rather than in an undefined conversion.
    uint32_t n = 0;
    if (scaled >= 1.0f)
        n = scaled >= 4294967295.0f ? 0x80000000u : uint32_t(scaled);
    uint32_t p = 1;
    // Stops at the top bit: one more shift would turn p into 0, and the loop would never end.
    while (p < n && p < 0x80000000u)
        p <<= 1;
    // For n = 0, p stays 1 and p / 2 is 0, so the result is 0; the next line raises it to 1.
    const uint32_t nearest = (n - p / 2 < p - n) ? p / 2 : p;
    return nearest < 2 ? 1u : nearest;
}

void LightProbeProxyVolume::UpdateBounds()
{
    GameObject* go = GetGameObjectPtr();
    // Used as it stands when the component has no game object.
    AABB box(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    if (go != nullptr)
    {
        if (m_BoundingBoxMode == kBoundingBoxCustom)
        {
            // Runs once per unset box: the size and origin found here are stored in the serialized
            // settings, so later calls keep this box even if the renderers move.
            if (AllInfinite(m_BoundingBoxSize))
            {
                const AABB automatic = CalculateProxyVolumeRendererBounds(*go, true);
                m_BoundingBoxSize = automatic.GetExtent() * 2.0f;
                m_BoundingBoxOrigin = automatic.GetCenter();
            }
            // Centred at zero because GetVolumeToWorldMatrix adds the origin; including it here as
            // well would apply the offset twice.
            box = AABB(Vector3f(0.0f, 0.0f, 0.0f), m_BoundingBoxSize * 0.5f);
        }
        else
            box = CalculateProxyVolumeRendererBounds(*go, m_BoundingBoxMode != kBoundingBoxAutomaticWorld);
    }
    m_PreviousBounds = m_Bounds;
    m_Bounds = box;
    if (!(m_Bounds.GetCenter() == m_PreviousBounds.GetCenter() &&
            m_Bounds.GetExtent() == m_PreviousBounds.GetExtent()) &&
        MayMarkDirty())
        m_Dirty = true;
}

// Relies on m_Bounds, so UpdateBounds has to run first.
void LightProbeProxyVolume::UpdateResolution()
{
    Vector3f size = m_Bounds.GetExtent() * 2.0f;
    GameObject* go = GetGameObjectPtr();
    // A local box is measured in world units, so density means points per world unit. An extent of
    // 0.5 under a scale of 8 gives size 8, hence 8 points at density 1. The absolute value keeps a
    // mirrored axis from yielding a negative size and a single point.
    if (IsLocalSpace() && go != nullptr)
        if (const Transform* transform = go->QueryComponent<Transform>())
            size = Scale(size, Abs(transform->GetLossyScale()));
    uint32_t next[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        if (m_ResolutionMode != 0)
        {
            // The unsigned view handles odd requests with the limits below: 0 and 1 give 1, while
            // -1 becomes 4294967295 and is then cut to 32.
            const uint32_t custom = uint32_t(m_CustomResolution[axis]);
            next[axis] = custom < 2 ? 1u : custom;
        }
        else
            next[axis] = CalculateProxyVolumeAxisResolution(size[axis], m_ProbeDensity);
        // Clamped before the change test, so that a request above the maximum does not count as a
        // change on every frame.
        next[axis] = std::min<uint32_t>(next[axis], kMaxResolution);
    }
    bool changed = false;
    for (int axis = 0; axis < 3; ++axis)
    {
        changed |= int32_t(next[axis]) != m_Resolution[axis];
        m_Resolution[axis] = int32_t(next[axis]);
    }
    if (changed && MayMarkDirty())
        m_Dirty = true;
}

// World-space boxes are already in world coordinates and get the identity, as does a volume with
// no game object.
Matrix4x4f LightProbeProxyVolume::GetVolumeToWorldMatrix() const
{
    Matrix4x4f m;
    m.SetIdentity();
    GameObject* go = GetGameObjectPtr();
    if (!IsLocalSpace() || go == nullptr)
        return m;
    if (const Transform* transform = go->QueryComponent<Transform>())
        m = transform->GetLocalToWorldMatrix();
    if (m_BoundingBoxMode == kBoundingBoxCustom)
    {
        Matrix4x4f origin;
        origin.SetTranslate(m_BoundingBoxOrigin);
        // Multiplied on the right, so the offset is applied in local space first and then rotated
        // and scaled with the object.
        m *= origin;
    }
    return m;
}

// Clears each ID even when its texture no longer exists, so no slot keeps a stale one.
void LightProbeProxyVolume::DestroyTextures(int first, int count)
{
    for (int slot = first; slot < first + count; ++slot)
    {
        if (Texture3D* texture = GetTexture(slot))
            Object::DestroyObject(texture);
        m_Textures[slot] = 0;
    }
}

// Makes both pairs match the current grid. Returns false when a needed texture could not be
// created, and the caller then leaves the volume unsampled.
bool LightProbeProxyVolume::EnsureTextures(bool realtimeGI)
{
    // Four blocks lie side by side along x: red, green, blue and occlusion. A 32-point axis needs
    // 128 texels.
    const int width = 4 * m_Resolution[0];
    const int height = m_Resolution[1];
    const int depth = m_Resolution[2];
    for (int pair = 0; pair < 2; ++pair)
    {
        const int first = 2 * pair;
        if (pair == 1 && !realtimeGI)
        {
            // Frees the pair once real-time lighting is off; its absence is also what UpdateVolume
            // checks to see that the volume matches that state.
            DestroyTextures(first, 2);
            continue;
        }
        if (HasSize(GetTexture(first), width, height, depth) && HasSize(GetTexture(first + 1), width, height, depth))
            continue;
        // Both halves are replaced even if only one was wrong, so the two textures that Sample
        // alternates between have the same size.
        DestroyTextures(first, 2);
        const char* name = pair == 0 ? kCombinedTextureName : kRealtimeTextureName;
        m_Textures[first] = CreateVolumeTexture(name, width, height, depth);
        m_Textures[first + 1] = CreateVolumeTexture(name, width, height, depth);
    }
    // Sampling writes into both current textures: a pair that could not be made is not sampled.
    const bool combined = m_Textures[0] != 0 && m_Textures[1] != 0;
    const bool realtime = !realtimeGI || (m_Textures[2] != 0 && m_Textures[3] != 0);
    // A half-made pair is released so that no lone texture is left to be taken for a usable one.
    if (!combined)
        DestroyTextures(0, 2);
    if (!realtime)
        DestroyTextures(2, 2);
    return combined && realtime;
}

void LightProbeProxyVolume::Sample(const LightProbeContext& environment)
{
    // Flips first, so the new values go into the texture that the previous record did not name.
    // Real-time slots sit two above the combined ones and flip with them.
    m_CurrentTexture ^= 1;
    Texture3D* combined = GetTexture(m_CurrentTexture);
    Texture3D* realtime = GetTexture(2 + m_CurrentTexture);
    if (combined == nullptr)
        return;
    const int X = m_Resolution[0], Y = m_Resolution[1], Z = m_Resolution[2];
    // Starts without a hint. The first proxy-volume renderer in the hierarchy supplies its own
    // tetrahedron, and returning true ends the walk there.
    int32_t start = -1;
    auto first = [&](Renderer& renderer) {
        start = renderer.GetLightProbeTetIndex();
        return true;
    };
    if (GameObject* go = GetGameObjectPtr())
        VisitVolumeRenderers(*go, first);

    // The grid: outer probes on the box faces unless probes sit at the cell centres.
    const Vector3f center = m_Bounds.GetCenter();
    Vector3f extents = m_Bounds.GetExtent();
    // Points are placed at cell centres, so the box is enlarged until the outer centres land on
    // the original faces. With 4 points on an extent of 1.5, the factor 4/3 gives size 4 and
    // points at -1.5, -0.5, 0.5 and 1.5. An axis with one point is left out: its point sits in the
    // middle, and the factor would divide by zero.
    if (m_ProbePositionMode == 0)
        for (int axis = 0; axis < 3; ++axis)
            if (m_Resolution[axis] > 1)
                extents[axis] *= float(m_Resolution[axis]) / float(m_Resolution[axis] - 1);
    const Vector3f size = extents * 2.0f;
    const Matrix4x4f toWorld = GetVolumeToWorldMatrix();

    const int total = X * Y * Z;
    // Rounds up, so 65 points make two jobs and the second holds a single item.
    const int jobCount = (total + kPointsPerJob - 1) / kPointsPerJob;
    dynamic_array<ProxyVolumeSampleJob> jobs(kMemTempJobAlloc);
    jobs.resize_initialized(size_t(jobCount));
    float* combinedPixels = reinterpret_cast<float*>(combined->GetPixelData());
    float* realtimePixels = realtime != nullptr ? reinterpret_cast<float*>(realtime->GetPixelData()) : nullptr;
    for (int point = 0; point < total; ++point)
    {
        ProxyVolumeSampleJob& job = jobs[size_t(point / kPointsPerJob)];
        // The first point of each block of 64 fills in the job's shared fields, before any item is
        // counted.
        if (point % kPointsPerJob == 0)
        {
            job.environment = environment;
            job.startTetrahedron = start;
            job.count = 0;
            job.combined = combinedPixels;
            job.realtime = realtimePixels;
        }
        // x runs fastest, then y, then z. On a 4 x 4 x 4 grid, point 21 is (1, 1, 1).
        const int x = point % X, y = (point / X) % Y, z = point / (X * Y);
        ProxyVolumeSampleItem& item = job.items[job.count++];
        const Vector3f local = center - size * 0.5f +
            Vector3f((x + 0.5f) / X * size.x, (y + 0.5f) / Y * size.y, (z + 0.5f) / Z * size.z);
        item.position = toWorld.MultiplyPoint3(local);
        // Block b starts b * X texels along the row, and rows are 4 * X texels long. For point (1,
        // 1, 1) of a 4 x 4 x 4 grid, the blue texel is 1 + 2 * 4 + 16 + 64 = 89.
        for (int b = 0; b < 4; ++b)
            item.texels[b] = uint32_t(x + b * X + 4 * X * y + 4 * X * Y * z);
    }
    if (JobQueueExists() && jobCount > 1)
    {
        JobFence fence;
        ScheduleJobForEach(fence, RunProxyVolumeSampleJob, jobs.data(), jobCount);
        // The workers use the local job array and the textures' memory, so they must finish before
        // the array is released and before Apply is called.
        SyncFence(fence);
    }
    else
    {
        for (int j = 0; j < jobCount; ++j)
            RunProxyVolumeSampleJob(jobs.data(), unsigned(j));
    }
    combined->Apply(false);
    if (realtime != nullptr)
        realtime->Apply(false);
}

// The box and grid are kept current even with sampling off. A dirty flag set meanwhile survives
// and takes effect when sampling is next on.
void LightProbeProxyVolume::UpdateVolume(int16_t index, bool sample, const LightProbeContext& environment,
    bool realtimeGI)
{
    m_Index = index;
    UpdateBounds();
    UpdateResolution();
    if (!sample)
        return;
    // Real-time lighting turned on or off forces a resample in every refresh mode, because the set
    // of textures has to change.
    const bool hasRealtime = GetTexture(2 + m_CurrentTexture) != nullptr;
    if (hasRealtime == realtimeGI && m_RefreshMode != kRefreshEveryFrame && !m_Dirty)
        return;
    if (!EnsureTextures(realtimeGI))
        return;
    Sample(environment);
    // Cleared only here, so a dirty volume whose textures could not be created tries again at the
    // next update.
    m_Dirty = false;
}

LightProbeProxyVolumeRecord LightProbeProxyVolume::GetRenderRecord() const
{
    LightProbeProxyVolumeRecord record;
    std::memset(&record, 0, sizeof(record));
    const Texture3D* combined = GetTexture(m_CurrentTexture);
    // A volume without a texture still yields a zeroed record, because the manager needs one for
    // each volume to keep indices aligned.
    if (combined == nullptr)
        return record;
    record.textureID = int32_t(combined->GetTextureID());
    const Texture3D* realtime = GetTexture(2 + m_CurrentTexture);
    // Without a real-time pair the slot gets the default 3D texture, so there is still a texture
    // to bind.
    record.secondTextureID = int32_t(
        realtime != nullptr ? realtime->GetTextureID() : GetDefaultTextureIDForDimension(kTexDim3D));
    // The width of one texel across all four blocks: 4 points give 1 / 16 = 0.0625.
    record.texelSize = 1.0f / float(4 * m_Resolution[0]);
    const Vector3f center = m_Bounds.GetCenter();
    Vector3f extents = m_Bounds.GetExtent();
    // Must match the enlargement in Sample; otherwise lookups would be shifted against the points
    // that were sampled.
    if (m_ProbePositionMode == 0)
        for (int axis = 0; axis < 3; ++axis)
            if (m_Resolution[axis] > 1)
                extents[axis] *= float(m_Resolution[axis]) / float(m_Resolution[axis] - 1);
    for (int axis = 0; axis < 3; ++axis)
    {
        record.center[axis] = center[axis];
        record.extents[axis] = extents[axis];
    }
    Matrix4x4f worldToVolume;
    // A transform with a zero scale on some axis has no inverse, so the identity stands in.
    if (!InvertMatrix4x4Full(GetVolumeToWorldMatrix(), worldToVolume))
        worldToVolume.SetIdentity();
    std::memcpy(record.worldToObject, worldToVolume.GetPtr(), sizeof(record.worldToObject));
    record.localSpace = IsLocalSpace() ? 1 : 0;
    record.quality = m_QualityMode == 1 ? 1 : 0;
    return record;
}

LightProbeProxyVolumeManager::LightProbeProxyVolumeManager() : volumes(kMemRenderer), records(kMemRenderer) {}

namespace
{
    void MarkProxyVolumesDirty()
    {
        if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManager())
            manager->MarkVolumesDirty();
    }
}

// A second call does nothing, so the probe callback is registered only once.
void LightProbeProxyVolumeManager::Initialize()
{
    if (ManagerSlot() != nullptr)
        return;
    ManagerSlot() = LUDEX_NEW(LightProbeProxyVolumeManager, kMemRenderer)();
    GlobalCallbacks::Get().lightProbesChanged.Register(&MarkProxyVolumesDirty);
}

// The callback goes first and the slot is cleared before the deletion, so the getter already
// returns null while the manager is being destroyed. Volumes destroyed later skip their removal.
void LightProbeProxyVolumeManager::Cleanup()
{
    LightProbeProxyVolumeManager* manager = ManagerSlot();
    if (manager == nullptr)
        return;
    GlobalCallbacks::Get().lightProbesChanged.Unregister(&MarkProxyVolumesDirty);
    ManagerSlot() = nullptr;
    LUDEX_DELETE(manager, kMemRenderer);
}

LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManager()
{
    return ManagerSlot();
}

// Adding a listed volume again has no effect; a second entry would have it updated twice per pass.
void LightProbeProxyVolumeManager::AddVolume(LightProbeProxyVolume& volume)
{
    if (std::find(volumes.begin(), volumes.end(), &volume) == volumes.end())
        volumes.push_back(&volume);
}

void LightProbeProxyVolumeManager::RemoveVolume(LightProbeProxyVolume& volume)
{
    auto it = std::find(volumes.begin(), volumes.end(), &volume);
    if (it != volumes.end())
        volumes.erase(it);
    // Its record index is given up: until the next update it names another volume's record.
    volume.ClearIndex();
}

// Runs when the scene's light probes change. It applies the same rule as MayMarkDirty, with the
// play state read once for the whole list.
void LightProbeProxyVolumeManager::MarkVolumesDirty()
{
    const bool playing = IsWorldPlaying();
    for (LightProbeProxyVolume* volume : volumes)
        if (!playing || volume->GetRefreshMode() == LightProbeProxyVolume::kRefreshAutomatic)
            volume->SetDirty();
}

// Index and record are assigned in the same pass, so record i belongs to the volume that was given
// index i. With the manager disabled, the volumes are still updated but not sampled.
void LightProbeProxyVolumeManager::UpdateVolumes(const LightProbeContext& environment, bool realtimeGI)
{
    records.clear();
    for (size_t i = 0; i < volumes.size(); ++i)
    {
        volumes[i]->UpdateVolume(int16_t(i), enabled, environment, realtimeGI);
        records.push_back(volumes[i]->GetRenderRecord());
    }
}

// The renderer kind must be listed, and the device must also offer 3D textures and be able to
// sample the volume format.
bool IsLightProbeProxyVolumeSupported(const GraphicsCaps& caps, int rendererKind)
{
    static const int kKinds[] = {2, 13, 14, 16, 17, 18, 21, 22, 23};
    const bool kind = std::find(std::begin(kKinds), std::end(kKinds), rendererKind) != std::end(kKinds);
    return kind && caps.has3DTextures && caps.IsFormatSupported(kProxyVolumeFormat, kUsageSample);
}

void UpdateProxyVolumeEnabled(LightProbeProxyVolumeManager& manager)
{
    LightmapSettings* lightmaps = GetLightmapSettingsIfExists();
    const bool probes = lightmaps != nullptr && lightmaps->HasLightProbes();
    // The null-device test comes first so that the device is not queried when there is none to
    // render with.
    const bool supported = !IsNullGfxDevice() &&
        IsLightProbeProxyVolumeSupported(GetGraphicsCaps(), int(GetGfxDevice().GetRenderer()));
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const bool tier = settings != nullptr && settings->GetActiveTierSettings().enableLPPV;
    manager.enabled = probes && supported && tier;
    // Emptying the records makes older indices fail the range check in NodeUsesProxyVolume until
    // UpdateVolumes fills the list again.
    manager.records.clear();
}

// The enabled flag has to be settled first because UpdateVolumes passes it on as the sampling
// switch. One probe snapshot serves all volumes.
void UpdateLightProbeProxyVolumes(LightProbeProxyVolumeManager& manager)
{
    UpdateProxyVolumeEnabled(manager);
    LightProbeContext environment;
    SnapshotSceneLightProbes(environment);
    const LightmapSettings* lightmaps = GetLightmapSettingsIfExists();
    manager.UpdateVolumes(environment, lightmaps != nullptr && lightmaps->IsLightingDataEnabled());
}

namespace
{
    // The index of the volume's record from the last update, not its place in the list now: a volume
    // added or removed since then must not shift the other renderers onto another volume's record.
    int32_t RegisteredVolumeIndex(const LightProbeProxyVolumeManager& manager, const LightProbeProxyVolume* volume)
    {
        if (volume == nullptr)
            return -1;
        auto it = std::find(manager.volumes.begin(), manager.volumes.end(), volume);
        return it == manager.volumes.end() ? -1 : int32_t(volume->GetIndex());
    }
}

// The volume on the renderer's own object wins. If it is missing, unregistered or has no index
// yet, the override object is tried.
int32_t GetLightProbeProxyVolumeIndex(const LightProbeProxyVolumeManager& manager, const Renderer& renderer)
{
    if (!manager.enabled || RendererLightProbeUsage(renderer) != 2)
        return -1;
    if (GameObject* go = renderer.GetGameObjectPtr())
    {
        const int32_t own = RegisteredVolumeIndex(manager, go->QueryComponent<LightProbeProxyVolume>());
        if (own >= 0)
            return own;
    }
    GameObject* other = renderer.GetLightProbeVolumeOverride();
    return other != nullptr ? RegisteredVolumeIndex(manager, other->QueryComponent<LightProbeProxyVolume>()) : -1;
}

int32_t FindLightProbeProxyVolumeIndex(const LightProbeProxyVolumeManager& manager, int32_t volumeInstanceID)
{
    if (!manager.enabled || manager.volumes.empty() || volumeInstanceID == 0)
        return -1;
    // Can still return -1 for a listed volume that has not been updated since it was added.
    for (const LightProbeProxyVolume* volume : manager.volumes)
        if (volume->GetInstanceID() == volumeInstanceID)
            return int32_t(volume->GetIndex());
    return -1;
}

void CopyLightProbeProxyVolumeData(const LightProbeProxyVolumeManager& manager,
    dynamic_array<LightProbeProxyVolumeRecord>& out)
{
    out.assign(manager.records.begin(), manager.records.end());
}

// Decides in order of precedence: a dynamic lightmap gives 0, then usage 4 gives 5, then real-time
// probes, then the baked lightmap, then probes or ambient. With usable probes, real-time probes on
// and lodMask 2, a lightmapped node gets 3 and any other gets 4; at lodMask 1 the lightmapped node
// falls back to 0.
int32_t GetLightProbeSHSource(uint32_t environmentFlags, const RenderNode& node, bool realtimeProbes)
{
    const uint32_t usage = (node.rendererFlags & BaseRenderer::kLightProbeMask) >> BaseRenderer::kLightProbeShift;
    bool usable = false;
    // Proxy-volume nodes pass the same test as plain blended probes, so a node keeps a per-object
    // source as well.
    if (usage == 1 || usage == 2)
        usable = (environmentFlags & kLightingEnvironmentHasProbeExtraData) != 0;
    else if (usage == 3)
        usable = (environmentFlags & kLightingEnvironmentHasProbes) != 0;
    // Lightmap indices from 0xFFFE up mean that the node has no lightmap.
    const bool lightmapped = node.lightmapIndex < 0xFFFE;
    if (node.dynamicLightmapIndex < 0xFFFE)
        return 0;
    if (usage == 4)
        return 5;
    if (usable && realtimeProbes && node.lodMask >= 2)
        return lightmapped ? 3 : 4;
    if (lightmapped)
        return 0;
    return usable ? 4 : 1;
}

// The range check covers -1 as well as an index left over from a longer record list.
bool NodeUsesProxyVolume(const RenderNode& node, size_t volumeCount)
{
    const int32_t index = node.lightProbeProxyVolumeIndex;
    return ((node.rendererFlags & BaseRenderer::kLightProbeMask) >> BaseRenderer::kLightProbeShift) == 2 &&
        index >= 0 && size_t(index) < volumeCount;
}

void LightProbeProxyVolumeBinding::SetDefault()
{
    // Starts from zeros, which leaves the centre and extents of the box at zero.
    record = LightProbeProxyVolumeRecord{};
    const TextureID texture = GetDefaultTextureIDForDimension(3);
    record.textureID = int32_t(texture);
    record.secondTextureID = int32_t(texture);
    record.texelSize = 1.0f;
    const Matrix4x4f identity = Matrix4x4f::identity;
    std::memcpy(record.worldToObject, identity.GetPtr(), sizeof(record.worldToObject));
    record.localSpace = 1;
    record.quality = 1;
    hasVolume = false;
}

// Copies the record, so the binding does not depend on the array afterwards. A node without a
// volume resets the binding, so nothing carries over from the previous draw.
void LightProbeProxyVolumeBinding::SetForNode(const RenderNode& node,
    const dynamic_array<LightProbeProxyVolumeRecord>& records)
{
    if (!NodeUsesProxyVolume(node, records.size()))
    {
        SetDefault();
        return;
    }
    record = records[size_t(node.lightProbeProxyVolumeIndex)];
    hasVolume = true;
}
