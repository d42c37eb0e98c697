// Particle geometry: the per-job camera and transform data, the scratch arrays, the sort, the quad
// generators of the billboard modes and the scheduling of one geometry job per renderer.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/RenderNodePrepareContext.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class ParticleSystemParticles;
struct ParticleSystemModuleSet;
class ParticleSystemRenderer;
class BaseRenderer;
class GfxBuffer;
class GfxDevice;
class VertexDeclaration;
struct SharedMeshData;

enum ParticleSystemRenderMode : uint16_t
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretched = 1,
    kParticleRenderHorizontal = 2,
    kParticleRenderVertical = 3,
    kParticleRenderMesh = 4,
    kParticleRenderNone = 5,
};

enum ParticleSystemRenderAlignment : int32_t
{
    kParticleAlignView = 0,
    kParticleAlignWorld = 1,
    kParticleAlignLocal = 2,
    kParticleAlignFacing = 3,
    kParticleAlignVelocity = 4,
};

enum ParticleSystemSortMode : uint16_t
{
    kParticleSortNone = 0,
    kParticleSortDistance = 1,
    kParticleSortOldestInFront = 2,
    kParticleSortYoungestInFront = 3,
};

enum ParticleGeometryFlagBits : uint32_t
{
    kParticleFlagTilesXMask = 0x3FF,
    kParticleFlagTilesYShift = 10,
    kParticleFlagTilesYMask = 0x1FF,
    kParticleFlagUVMaskShift = 19,
    kParticleFlagUVAnimation = 1u << 25,
    kParticleFlagFlip = 1u << 26,
    kParticleFlagLinearColors = 1u << 27,
    kParticleFlagShadowBias = 1u << 28,
    kParticleFlagLocalMatrix = 1u << 29,
    kParticleFlagOrthographic = 1u << 30,
    kParticleFlagAlignToDirection = 1u << 31,
};

constexpr int kParticleStreamListSize = 47;
constexpr uint8_t kParticleStreamEnd = 46;
constexpr uint32_t kParticleMaxQuadsPerDraw = 16384;

// The renderer's settings block, copied into every geometry job.
struct ParticleRendererSettings
{
    uint16_t renderMode = kParticleRenderBillboard;
    uint16_t sortMode = kParticleSortNone;
    float minParticleSize = 0.0f;
    float maxParticleSize = 0.5f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    float sortingFudge = 0.0f;
    float normalDirection = 1.0f;
    float shadowBias = 0.0f;
    int32_t renderAlignment = kParticleAlignView;
    Vector3f pivot = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f flip = Vector3f(0.0f, 0.0f, 0.0f);
    bool useCustomVertexStreams = false;
    bool enableGPUInstancing = true;
    bool applyActiveColorSpace = true;
    bool allowRoll = true;
    bool usesNoiseSum = false;
    bool usesNoiseImpulse = false;
    uint32_t layoutHash = 0;
    int32_t trailFlagWord = 0;
    uint8_t vertexStreams[kParticleStreamListSize] = {0, 1, 3, 4, kParticleStreamEnd};
    uint8_t activeStreams[kParticleStreamListSize] = {};
    uint16_t vertexStride = 0;
    uint16_t customByteCount = 0;
    uint16_t uvChannelCount = 0;
    Vector3f meshBoundsMin = Vector3f(INFINITY, INFINITY, INFINITY);
    Vector3f meshBoundsMax = Vector3f(-INFINITY, -INFINITY, -INFINITY);
};

struct ParticleGeometryParams
{
    Matrix4x4f viewMatrix = Matrix4x4f::identity;
    Vector3f cameraAxisX = Vector3f(1.0f, 0.0f, 0.0f);
    Vector3f cameraAxisY = Vector3f(0.0f, 1.0f, 0.0f);
    Vector3f cameraAxisZ = Vector3f(0.0f, 0.0f, 1.0f);
    Vector3f cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Matrix4x4f simulationMatrix = Matrix4x4f::identity;
    Quaternionf cameraRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Quaternionf systemRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    float depthRow[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    Vector3f cameraVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f fixedAxisA = Vector3f(-1.0f, 0.0f, 0.0f);
    Vector3f fixedAxisB = Vector3f(0.0f, 0.0f, 1.0f);
    Vector3f systemScale = Vector3f(1.0f, 1.0f, 1.0f);
    float sizeLimitSlope[2] = {0.0f, 0.0f};
    float sizeLimitBase[2] = {0.0f, -1.0f};
    float orthographicSortOffset = 0.0f;
    float frameCount = 1.0f;
    float normalBend = 0.0f;
    uint32_t flags = 1u | (1u << kParticleFlagTilesYShift);
};

struct ParticleSortRecord
{
    uint32_t index;
    float key;
};

// Per job: colours, texture-sheet frames (optional) and sort records (optional), each N4 long.
struct ParticleGeometryScratch
{
    ColorRGBA32* colors = nullptr;
    float* frames = nullptr;
    ParticleSortRecord* sortRecords = nullptr;
    uint32_t count = 0;
    void* block = nullptr;

    void Allocate(uint32_t particleCount, bool withFrames, bool withSortRecords);
    void Free();
};

// One mesh a mesh-particle job draws: its geometry (one reference held) and index data.
struct ParticleGeometryMeshEntry
{
    int32_t indexFormat = 0;  // 0 16-bit, 1 32-bit
    uint32_t indexCount = 0;
    const uint8_t* indices = nullptr;
    uint32_t particleCount = 0;
    SharedMeshData* data = nullptr;
};

struct ParticleGeometryMeshList
{
    int32_t meshCount = 0;
    ParticleGeometryMeshEntry meshes[4];
    uint32_t totalVertices = 0;
    uint32_t totalIndices = 0;
    int32_t indexFormat = 0;  // of the output
    // GPU instancing: the shader's UV shift vector (enabled, tilesX, 1/tilesX, 1/tilesY), the
    // instance record size, whether the first mesh has colours, and the flag itself.
    float uvShift[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    uint32_t instanceStride = 0;
    bool meshHasColors = false;
    bool instanced = false;

    // Drops the references on the meshes' geometry and empties the list.
    void Release();
};

// One scheduled job: its settings, camera data and a counted reference on the particles.
struct alignas(16) ParticleGeometryJobData
{
    MemLabelId memLabel = kMemParticles;
    // Particles reserved for by the scheduler; the job writes no more.
    uint32_t particleCount = 0;
    ParticleGeometryParams params;
    ParticleRendererSettings settings;
    ParticleGeometryMeshList meshes;
    ParticleSystemParticles* particles = nullptr;
    ParticleSystemModuleSet* moduleData = nullptr;
};

// What carries one mesh particle to world space: the vertex matrix (columns 0 to 2 the sized,
// mirrored mesh axes, column 3 the origin) and the unscaled direction matrix.
struct MeshParticleTransform
{
    Vector3f vertex[4];
    Vector3f direction[3];
};

// One mesh an instanced node draws: its device buffers, submesh 0 and its share of the instances.
struct ParticleInstancedMesh
{
    GfxBuffer* vertexBuffers[4] = {nullptr, nullptr, nullptr, nullptr};
    uint32_t strides[4] = {0, 0, 0, 0};
    int32_t streamCount = 0;
    GfxBuffer* indexBuffer = nullptr;
    VertexDeclaration* declaration = nullptr;
    int32_t topology = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    uint32_t particleCount = 0;
};

// Where a renderer's geometry of this pass lands, and the job that writes it.
struct ParticleRenderOutput
{
    int32_t vertexOffset = 0;
    int32_t indexOffset = 0;
    uint32_t particleCount = 0;
    uint32_t vertexStride = 0;
    uint32_t trailVertexCount = 0;
    uint32_t trailVertexOffset = 0;
    bool trailHasLightingData = false;
    // Mesh particles: the mesh count and what the job writes, with its index format (1 32-bit).
    int32_t meshCount = 0;
    uint32_t meshVertexCount = 0;
    uint32_t meshIndexCount = 0;
    int32_t meshIndexFormat = 0;
    int32_t geometryJobHandle = -1;
    int32_t trailJobHandle = -1;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    GfxBuffer* trailVertexBuffer = nullptr;
    VertexChannelsInfo* vertexLayout = nullptr;
    // Instanced mesh particles: the records in the instance buffer and the meshes drawn from them.
    bool instanced = false;
    bool meshHasColors = false;
    float uvShift[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    GfxBuffer* instanceBuffer = nullptr;
    ParticleInstancedMesh instancedMeshes[4];
    int32_t spriteTexture = 0;
    int32_t reserved = 0;
};

// ---- Geometry of one job ----
// Fast sine and cosine of the quad generators.
void ParticleFastSinCos(float angle, float& sine, float& cosine);
// The camera roll angle that cancels the camera's rotation about its forward axis.
float CameraRollAngle(const Quaternionf& rotation);
// The pseudo-inverse of the 3x3 matrix with columns a, b, c, as columns: the inverse the geometry
// falls back to when the determinant is too small for the cross-product inverse.
void ParticlePseudoInverse3x3(const Vector3f& a, const Vector3f& b, const Vector3f& c, Vector3f out[3]);
// Camera-space helpers, the texture-sheet frame count, and the per-job values of the settings.
void PrepareJobParams(ParticleGeometryParams& params, const ParticleRendererSettings& settings,
    const ParticleSystemParticles& particles, const ParticleSystemModuleSet* modules, ParticleGeometryScratch& scratch);
// Fills and sorts the scratch sort records (padded to a multiple of four).
void SortParticles(const ParticleGeometryParams& params, const ParticleSystemParticles& particles, uint32_t count,
    uint16_t sortMode, ParticleSortRecord* records);
// Writes 4 x (count rounded up to 4) vertices in the renderer's layout.
void GenerateParticleQuads(uint8_t* vertexOut, const ParticleGeometryParams& params,
    const ParticleRendererSettings& settings, const ParticleSystemModuleSet* modules,
    const ParticleSystemParticles& particles, uint32_t count, const ParticleGeometryScratch& scratch);
// Writes into one vertex, never past its end: a custom stream list whose streams do not add up to what
// a generator writes (no position, repeated ids) stays within its stride.
struct VertexCursor
{
    uint8_t* at;
    uint8_t* end;
    void Put(const void* data, size_t bytes)
    {
        const size_t room = size_t(end - at);
        std::memcpy(at, data, bytes < room ? bytes : room);
        at += bytes < room ? bytes : room;
    }
};
// Fills the data-only streams of every particle into records of `stride` bytes from `base`;
// offsets[id] receives the byte offset of stream id in a record, -1 when absent. The mesh index
// stream holds each particle's mesh when a mesh list is given, else 0.
void WriteParticleVertexStreams(const uint8_t* list, uint8_t* base, uint32_t stride, bool rotation3D,
    const ParticleGeometryParams& params, const ParticleSystemParticles& particles, uint32_t count,
    const ParticleGeometryScratch& scratch, int32_t* offsets, bool instanced = false,
    const ParticleGeometryMeshList* meshes = nullptr);
// The xorshift128 first output for seed s, as a float in [0, 1).
float ParticleStreamRandom(uint32_t seed);
// The mesh a particle draws: its explicit mesh index clamped to the meshes, else a choice fixed by
// its seed.
int32_t SelectMeshIndex(int32_t meshCount, const ParticleSystemParticles& particles, uint32_t index);
// Kinds of alignment basis of the mesh particle transform.
enum MeshParticleBasis
{
    kMeshBasisGiven = 0,
    kMeshBasisFacing = 1,
    kMeshBasisVelocity = 2,
};
// The transform of particle `index`; `basis` holds the given basis columns (kMeshBasisGiven).
void CalculateMeshParticleTransform(MeshParticleTransform& out, int basisKind, const Vector3f basis[3],
    const Vector3f& pivotOffset, const Vector3f& flip, uint32_t index, const ParticleGeometryParams& params,
    const Vector3f& axisScale, const ParticleSystemParticles& particles, bool alignToDirection,
    const float* const sizes[3], float rollOffset);
// Writes the mesh particles of a job: vertices in the renderer's layout and 16-bit indices.
void GenerateMeshParticles(const ParticleGeometryMeshList& meshes, const ParticleGeometryParams& params,
    const ParticleSystemParticles& particles, uint32_t count, const ParticleGeometryScratch& scratch,
    const ParticleRendererSettings& settings, const ParticleSystemModuleSet* modules, uint8_t* vertexOut,
    uint8_t* indexOut);
// The instance record size of an active stream list (a 3x4 matrix for the position, 4 bytes for the
// colour, none for normals, tangents and UVs, 4 per component for the rest); `customBytes` gets the
// bytes of the other streams.
uint32_t ParticleInstanceRecordSize(const uint8_t* list, uint32_t& customBytes);
// Writes quadCount quads of 16-bit indices.
void WriteParticleQuadIndices(uint16_t* out, uint32_t quadCount);
// Runs one job: scratch, preparation, the generator for the render mode (mesh jobs also write indices).
void GenerateParticleGeometry(ParticleGeometryJobData& job, uint8_t* vertexOut, uint8_t* indexOut = nullptr);
// Drops the job's reference on the particles; the last holder frees them and the modules.
void ReleaseParticleGeometryJob(ParticleGeometryJobData& job);

// ---- Scheduling ----
// One geometry job per renderer with particles, plus the shared quad index job; records each
// renderer's output. Renderers point at the ParticleSystemRenderer's BaseRenderer part.
void ScheduleParticleGeometryJobs(BaseRenderer** renderers, int32_t count, const RenderNodePrepareContext& context);
// Waits for the jobs that were handed out for particle geometry (before the particles change).
void SyncParticleGeometryJobs();

// The vertex (kind 1) and index (kind 2) buffers the geometry jobs of a pass write into, handed out
// once per frame parity and grown between frames when a pass asked for more than they hold.
namespace ParticleGeometryBufferPool
{
    enum Kind
    {
        kVertex = 1,
        kIndex = 2,
    };
    // A pooled buffer of at least `bytes` free in this frame, or null (the desired size or count grows).
    GfxBuffer* Acquire(GfxDevice& device, int kind, size_t bytes);
    // A whole buffer for this frame from the device's frame buffers (taken back after the frame);
    // `mapped` gets its write address when it comes mapped, else null.
    GfxBuffer* AcquireFrameBuffer(GfxDevice& device, int kind, size_t bytes, void** mapped = nullptr);
    // A buffer of 32-bit indices for this frame only (the pool's index buffers hold 16-bit ones);
    // deleted at the next frame boundary.
    GfxBuffer* AcquireWideIndexBuffer(GfxDevice& device, size_t bytes);
    // The frame boundary: deletes replaced buffers, grows the pools, flips the parity.
    void OnDeviceFrame(GfxDevice& device);
    void Shutdown(GfxDevice& device);
    // The graphics clean-up the module registers while started: the pooled buffers go before their
    // device does.
    void ReleaseBeforeDeviceDestroy();
    // The desired size and entry count of a kind (for tests).
    size_t GetDesiredSize(int kind);
    size_t GetDesiredCount(int kind);
}
