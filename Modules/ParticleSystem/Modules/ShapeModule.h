// The shape module: where new particles start and the direction they leave in, from a primitive
// shape or from mesh-like geometry, tinted and clipped by an optional texture.
#pragma once

#include "Modules/ParticleSystem/Modules/ParticleSystemModule.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Random/rand.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Mesh;
class MeshRenderer;
class Transform;
class SkinnedMeshRenderer;
class Sprite;
class SpriteRenderer;
class ParticleSystemParticles;
struct SkinningSnapshot;

enum ShapeType
{
    kShapeSphere = 0,
    kShapeSphereShell = 1,
    kShapeHemisphere = 2,
    kShapeHemisphereShell = 3,
    kShapeCone = 4,
    kShapeBox = 5,
    kShapeMesh = 6,
    kShapeConeShell = 7,
    kShapeConeVolume = 8,
    kShapeConeVolumeShell = 9,
    kShapeCircle = 10,
    kShapeCircleEdge = 11,
    kShapeEdge = 12,
    kShapeMeshRenderer = 13,
    kShapeSkinnedMeshRenderer = 14,
    kShapeBoxShell = 15,
    kShapeBoxEdge = 16,
    kShapeDonut = 17,
    kShapeRectangle = 18,
    kShapeSprite = 19,
    kShapeSpriteRenderer = 20,
};

// Mesh, MeshRenderer, SkinnedMeshRenderer, Sprite and SpriteRenderer.
constexpr uint32_t kShapeSurfaceSourceMask = 0x186040u;
inline bool IsSurfaceShape(int32_t type)
{
    return type >= 0 && type <= 20 && ((kShapeSurfaceSourceMask >> type) & 1u) != 0;
}

enum MeshPlacementMode
{
    kMeshPlacementVertex = 0,
    kMeshPlacementEdge = 1,
    kMeshPlacementTriangle = 2,
};

enum MultiModeParameterMode
{
    kMultiModeRandom = 0,
    kMultiModeLoop = 1,
    kMultiModePingPong = 2,
    kMultiModeEvenSpread = 3,
};

// Four xorshift128 steps at once, one per lane of the word-major state.
inline void StepRand4(Rand4& r, uint32_t out[4])
{
    for (int lane = 0; lane < 4; ++lane)
    {
        const uint32_t x = r.words[0][lane];
        const uint32_t t = x ^ (x << 11);
        const uint32_t w = r.words[3][lane];
        r.words[0][lane] = r.words[1][lane];
        r.words[1][lane] = r.words[2][lane];
        r.words[2][lane] = w;
        r.words[3][lane] = w ^ (w >> 19) ^ t ^ (t >> 8);
        out[lane] = r.words[3][lane];
    }
}

// One unit random in [0, 1] per lane.
inline void UnitRand4(Rand4& r, float out[4])
{
    uint32_t w[4];
    StepRand4(r, w);
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = Rand::GetFloatFromInt(w[lane]);
}

// A value with a mode of choosing it per particle: random, looping, ping-pong or evenly spread.
struct MultiModeParameter
{
    LUDEX_DECLARE_SERIALIZE(MultiModeParameter)

    MultiModeParameter(MemLabelId label, bool withValue) : speed(label), hasValue(withValue) { Reset(0.0f); }

    void Reset(float v)
    {
        value = v;
        mode = kMultiModeRandom;
        spread = 0.0f;
        speed.Reset(kMMCScalar, 1.0f);
    }

    // range x u, or with step > 0 the multiple step x floor(ceil(range / step) x u); u drawn per lane.
    static void RandomValue(Rand4& random, float range, float step, float out[4]);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace particle_serialize;
        if (hasValue)
            transfer.Transfer(value, "value");
        transfer.Transfer(mode, "mode");
        mode = ClampInt(mode, 0, 3);
        transfer.Transfer(spread, "spread");
        spread = ClampFloat(spread, 0.0f, 1.0f);
        TransferMinMaxCurve(transfer, speed, "speed");
    }

    float value;
    int32_t mode;
    float spread;
    MinMaxCurve speed;
    bool hasValue;
};

// A Vector3f field as "x", "y", "z".
struct ShapeStoredVector3
{
    LUDEX_DECLARE_SERIALIZE(Vector3f)
    Vector3f& v;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
        transfer.Transfer(v.z, "z");
    }
};

template<class TransferFunction>
void TransferShapeVector3(TransferFunction& transfer, Vector3f& value, const char* name)
{
    ShapeStoredVector3 stored{value};
    transfer.Transfer(stored, name);
}

// An object reference to a class this build may not have: stored as any handle, typed by name.
template<class T>
struct ShapeSourceRef
{
    int32_t instanceID = 0;
    bool IsNull() const { return instanceID == 0; }
};
template<class T>
const char* ShapeSourceTypeName();
template<>
inline const char* ShapeSourceTypeName<Mesh>()
{
    return "PPtr<Mesh>";
}
template<>
inline const char* ShapeSourceTypeName<MeshRenderer>()
{
    return "PPtr<MeshRenderer>";
}
template<>
inline const char* ShapeSourceTypeName<SkinnedMeshRenderer>()
{
    return "PPtr<SkinnedMeshRenderer>";
}
template<>
inline const char* ShapeSourceTypeName<Sprite>()
{
    return "PPtr<Sprite>";
}
template<>
inline const char* ShapeSourceTypeName<SpriteRenderer>()
{
    return "PPtr<SpriteRenderer>";
}

template<class T>
struct SerializeTraits<ShapeSourceRef<T>, void>
{
    static const char* GetTypeString() { return ShapeSourceTypeName<T>(); }
    static constexpr size_t kMinimumStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(ShapeSourceRef<T>& data, TransferFunction& transfer)
    {
        transfer.TransferPPtr(data.instanceID, TypeOf<T>());
    }
};

// Drops a counted reference on mesh-like geometry (null is fine).
void ReleaseShapeGeometry(SharedMeshData* geometry);

// Emission timing of one batch: particle k left clamp(step x (offset + k), 0, 1) of the update ago.
struct ShapeEmitTiming
{
    float step = 0.0f;
    float offset = 0.0f;
};

// The per-call texel lookup over the module's copy of the texture.
struct ShapeTextureSampler
{
    const ColorRGBA32* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t clipChannel = 3;
    int32_t clipThreshold = 0;
    bool colorAffects = true;
    bool alphaAffects = true;
    bool bilinear = false;

    bool Active() const { return pixels != nullptr && width > 0 && height > 0; }
    void Sample(const float u[4], const float v[4], ColorRGBA32 out[4]) const;
    // Multiplies the colours of the group at index by the texels; with a clip threshold of at least
    // 1, particles below the count whose alpha became 0 are killed.
    void TintParticles(ParticleSystemParticles& ps, size_t index, const float u[4], const float v[4]) const;
};

// One primitive of the emitting geometry: its area (triangle) or length (segment), its corners
// (a segment repeats its second) and the ordinal of its submesh among those used.
struct ShapePrimitive
{
    float size;
    uint32_t a, b, c;
    uint32_t subMesh;
};

struct ShapeCoarseEntry
{
    float cumulativeSize;
    uint32_t firstPrimitive;
};

class ShapeModule : public ParticleSystemModule
{
public:
    LUDEX_DECLARE_SERIALIZE(ShapeModule)

    explicit ShapeModule(MemLabelId label);
    ~ShapeModule() override;
    ShapeModule(const ShapeModule&) = delete;
    ShapeModule& operator=(const ShapeModule&) = delete;

    void ResetDefaults() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Seeds the four generators from the system's seed and zeroes the phases and the counter.
    void ResetSeed(uint32_t seed);
    // Advances the loop and ping-pong phases by dt at normalised time t (playback / duration).
    void AdvancePhases(float t, float dt);
    // Texture copy and, for mesh-like shapes, a reference on the geometry; before emitting. Looks
    // objects up: main thread only. skinningRoot maps world space to the system's local space.
    void PrepareForUpdate(int32_t systemInstanceID, const Matrix4x4f& skinningRoot);
    // The object lookups of PrepareForUpdate: the texture copy, the sprite and mesh sources and a
    // SkinnedMeshRenderer source's skinning snapshot, posed relative to skinningRoot. Main thread.
    void ResolveObjects(const Matrix4x4f& skinningRoot);
    // The transform of the renderer a MeshRenderer, SkinnedMeshRenderer or SpriteRenderer shape emits
    // from, or null. Main thread.
    Transform* GetFollowedRendererTransform() const;
    // The rest of PrepareForUpdate, safe in an update job: tables and the geometry reference.
    void TakeUpdateReferences(int32_t systemInstanceID);
    // Drops what PrepareForUpdate took: the geometry reference and the skinning snapshot.
    void ReleaseUpdateData();

    // Positions and directions of particles [first, count): emitterMatrix's upper 3x3 rotates the
    // shape, shapeScale scales it; batchCount is the size of this emission.
    void Start(ParticleSystemParticles& ps, const Matrix4x4f& emitterMatrix, const Vector3f& shapeScale,
        const ShapeEmitTiming& timing, size_t first, bool computeAxis, uint32_t batchCount);
    // The local box new particles start in, transformed and widened by two travel distances.
    void ExpandBounds(Vector3f& boundsMin, Vector3f& boundsMax, const Vector3f& shapeScale, float distances[2]) const;

    // Mesh data to emit from (counted; the module takes its own reference) and its bounds, kept until
    // "m_Mesh" names a mesh. Null forgets it. The Mesh type resolves "m_Mesh", the sprite types
    // "m_Sprite" or "m_SpriteRenderer".
    void SetSourceGeometry(SharedMeshData* geometry, const AABB& bounds);
    // Keeps the material index within the source's submeshes (0 when it has none).
    void CheckConsistency();
    // Rebuilds the primitive table, coarse lookup and submesh colours from the source geometry.
    void BuildPrimitiveTable();
    // Sets the colour of used submesh k (white by default), as a renderer's material gives it.
    void SetSubMeshColor(size_t k, ColorRGBA32 color);
    void InitTextureSampler(ShapeTextureSampler& sampler) const;

    // Stored settings.
    int32_t type;
    MultiModeParameter radius;
    float angle;
    float length;
    float radiusThickness;
    float donutRadius;
    Vector3f boxThickness;
    MultiModeParameter arc;
    Vector3f position;
    Vector3f rotation;
    Vector3f scale;
    int32_t placementMode;
    int32_t meshMaterialIndex;
    float meshNormalOffset;
    bool useMeshMaterialIndex;
    bool useMeshColors;
    MultiModeParameter meshSpawn;
    ShapeSourceRef<Mesh> mesh;
    ShapeSourceRef<MeshRenderer> meshRenderer;
    ShapeSourceRef<SkinnedMeshRenderer> skinnedMeshRenderer;
    ShapeSourceRef<Sprite> sprite;
    ShapeSourceRef<SpriteRenderer> spriteRenderer;
    PPtr<Texture2D> texture;
    int32_t textureClipChannel;
    float textureClipThreshold;
    bool textureColorAffectsParticles;
    bool textureAlphaAffectsParticles;
    bool textureBilinearFiltering;
    int32_t textureUVChannel;
    float randomDirectionAmount;
    float sphericalDirectionAmount;
    float randomPositionAmount;
    bool alignToDirection;

    // Runtime state.
    float totalSize;
    int32_t primitiveKind;
    SharedMeshData* sourceGeometry;
    AABB cachedBounds;
    int32_t cachedSpriteID;   // the sprite whose render mesh is the source, or 0
    int32_t cachedMeshID;     // the mesh whose geometry is the source, or 0
    int32_t cachedTextureID;  // the texture the pixel copy was taken from, or 0
    int32_t textureWidth;
    int32_t textureHeight;
    int32_t tableMaterialIndex;
    bool tableOneSubMesh;
    bool tableMeshColors;
    SharedMeshData* geometryReference;
    // A SkinnedMeshRenderer source's bones and blend shapes, from the lookup to the release.
    SkinningSnapshot* skinningSnapshot;
    dynamic_array<ShapePrimitive> primitives;
    dynamic_array<ShapeCoarseEntry> coarseLookup;
    dynamic_array<ColorRGBA32> subMeshColors;
    // A MeshRenderer source's material colours by submesh, read on the main thread.
    dynamic_array<ColorRGBA32> materialColors;
    dynamic_array<ColorRGBA32> texturePixels;
    Rand4 random;
    float radiusPhase, previousRadiusPhase;
    float arcPhase, previousArcPhase;
    float meshSpawnPhase, previousMeshSpawnPhase;
    uint32_t emittedParticleCount;

private:
    // What one call of Start shares with its samplers.
    struct Frame
    {
        ParticleSystemParticles* ps;
        float emitter[9];  // upper 3x3 of the emitter matrix, column-major
        float shape[12];   // 3x4 shape matrix, column-major with the translation last
        ShapeEmitTiming timing;
        size_t first;
        size_t count;
        bool computeAxis;
        uint32_t batchCount;
        ShapeTextureSampler sampler;

        // How long ago, as a fraction of the update, particle `index` was emitted.
        float EmitFraction(size_t index) const
        {
            const float f = timing.step * (timing.offset + static_cast<float>(index - first));
            return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        }
    };

    template<class TransferFunction>
    void TransferOlderVersions(TransferFunction& transfer);
    void ClampFields();
    void LocalShapeBounds(Vector3f& lo, Vector3f& hi) const;
    bool DirectionBounds(Vector3f& dlo, Vector3f& dhi, float distances[2]) const;
    void ClearTables();
    void SetSource(SharedMeshData* geometry, const AABB& bounds);
    void ResolveSprite();
    void ResolveMesh();
    void WarnAboutStaticBatching(int32_t rendererID) const;
    void ResolveSkinning(const Matrix4x4f& root);
    void ResolveTexture();
    void ResolveMaterialColors();
    // The submesh colour table from the material colours, when mesh colours are used.
    void ApplySubMeshColors();

    template<int Mode>
    void ArcAngles(const Frame& f, size_t index, float theta[4]) const;
    template<int Mode>
    void EdgePositions(const Frame& f, size_t index, float e[4]) const;
    // One loop per arc shape and arc mode.
    template<int Type, int Mode>
    void SampleArcShape(const Frame& f);
    template<int Type>
    void SampleArcShapeByMode(const Frame& f);
    template<int Mode>
    void SampleEdge(const Frame& f);
    void SampleBoxes(const Frame& f);
    void SampleRectangle(const Frame& f);
    void SampleMesh(const Frame& f);
    // Four particles at a time, over the streams of one SampleMesh call.
    template<class Streams, class Lanes>
    void SampleMeshVertices(const Frame& f, size_t index, const Streams& streams, uint32_t vertexCount, Lanes& lanes);
    template<class Streams, class Lanes>
    void SampleMeshSurface(const Frame& f, size_t index, const Streams& streams, Lanes& lanes);
    template<class Lanes>
    void FinishMeshParticles(const Frame& f, size_t index, Lanes& lanes, bool textured);
    void MeshEdgePositions(const Frame& f, size_t index, float t[4]) const;
    // The primitive at fraction t of the total size, and the fraction within it.
    void LocateMeshPrimitive(float t, uint32_t& primitive, float& fraction) const;
    void FinishParticles(const Frame& f, size_t index, float P[3][4], float D[3][4], float randomDirection, bool axis);
};

template<class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    using namespace particle_serialize;
    transfer.SetVersion(6);
    TransferModuleBase(transfer);
    transfer.Transfer(type, "type");
    type = ClampInt(type, 0, 20);
    transfer.Transfer(angle, "angle");
    transfer.Transfer(length, "length");
    TransferShapeVector3(transfer, boxThickness, "boxThickness");
    transfer.Transfer(radiusThickness, "radiusThickness");
    transfer.Transfer(donutRadius, "donutRadius");
    TransferShapeVector3(transfer, position, "m_Position");
    TransferShapeVector3(transfer, rotation, "m_Rotation");
    TransferShapeVector3(transfer, scale, "m_Scale");
    transfer.Transfer(placementMode, "placementMode");
    transfer.Transfer(meshMaterialIndex, "m_MeshMaterialIndex");
    transfer.Transfer(meshNormalOffset, "m_MeshNormalOffset");
    transfer.Transfer(meshSpawn, "m_MeshSpawn");
    transfer.Transfer(mesh, "m_Mesh");
    transfer.Transfer(meshRenderer, "m_MeshRenderer");
    transfer.Transfer(skinnedMeshRenderer, "m_SkinnedMeshRenderer");
    transfer.Transfer(sprite, "m_Sprite");
    transfer.Transfer(spriteRenderer, "m_SpriteRenderer");
    TransferParticleBool(transfer, useMeshMaterialIndex, "m_UseMeshMaterialIndex");
    TransferParticleBool(transfer, useMeshColors, "m_UseMeshColors");
    TransferParticleBool(transfer, alignToDirection, "alignToDirection");
    transfer.Align();
    transfer.Transfer(texture, "m_Texture");
    transfer.Transfer(textureClipChannel, "m_TextureClipChannel");
    transfer.Transfer(textureClipThreshold, "m_TextureClipThreshold");
    transfer.Transfer(textureUVChannel, "m_TextureUVChannel");
    TransferParticleBool(transfer, textureColorAffectsParticles, "m_TextureColorAffectsParticles");
    TransferParticleBool(transfer, textureAlphaAffectsParticles, "m_TextureAlphaAffectsParticles");
    TransferParticleBool(transfer, textureBilinearFiltering, "m_TextureBilinearFiltering");
    transfer.Align();
    transfer.Transfer(randomDirectionAmount, "randomDirectionAmount");
    transfer.Transfer(sphericalDirectionAmount, "sphericalDirectionAmount");
    transfer.Transfer(randomPositionAmount, "randomPositionAmount");
    bool converted = false;
    if constexpr (kIsSafeRead<TransferFunction>)
    {
        if (transfer.IsOldVersion(5))
        {
            TransferOlderVersions(transfer);
            converted = true;
        }
    }
    if (!converted)
    {
        transfer.Transfer(radius, "radius");
        transfer.Transfer(arc, "arc");
    }
    ClampFields();
}

// Versions up to 5: box and mesh sizes, the shell types, plain-float radius and arc, the old
// random-direction switch and the arc of spheres.
template<class TransferFunction>
void ShapeModule::TransferOlderVersions(TransferFunction& transfer)
{
    using namespace particle_serialize;
    if (transfer.IsOldVersion(4))
    {
        if (type == kShapeMesh || type == kShapeMeshRenderer || type == kShapeSkinnedMeshRenderer)
        {
            float meshScale = 1.0f;
            transfer.Transfer(meshScale, "m_MeshScale");
            scale = Vector3f(meshScale, meshScale, meshScale);
        }
        else if (type == kShapeBox || type == kShapeBoxShell || type == kShapeBoxEdge)
        {
            Vector3f box(1.0f, 1.0f, 1.0f);
            transfer.Transfer(box.x, "boxX");
            transfer.Transfer(box.y, "boxY");
            transfer.Transfer(box.z, "boxZ");
            scale = box;
        }
        static const int32_t kConverted[12] = {0, 0, 2, 2, 4, 5, 6, 4, 8, 8, 10, 10};
        if (type == 1 || type == 3 || type == 7 || type == 9 || type == 11)
        {
            type = kConverted[type];
            radiusThickness = 0.0f;
        }
    }
    if (transfer.IsOldVersion(3))
    {
        float r = 1.0f, a = 360.0f;
        transfer.Transfer(r, "radius");
        transfer.Transfer(a, "arc");
        radius.Reset(AtLeast(r, 0.0001f));
        arc.Reset(ClampFloat(a, 0.0f, 360.0f));
    }
    else
    {
        transfer.Transfer(radius, "radius");
        transfer.Transfer(arc, "arc");
    }
    if (type == kShapeSphere || type == kShapeHemisphere)
        arc.Reset(360.0f);
    if (transfer.IsOldVersion(2))
    {
        bool randomDirection = false;
        TransferParticleBool(transfer, randomDirection, "randomDirection");
        randomDirectionAmount = randomDirection ? 1.0f : 0.0f;
    }
}
