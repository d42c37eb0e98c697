// Trail geometry: camera-facing triangle strips along the points each particle left behind, or
// ribbons through the particles themselves. All trails of one renderer form one strip, joined by
// repeated vertices.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class ParticleSystemParticles;
struct ParticleSystemModuleSet;
struct ParticleGeometryParams;
class TrailModule;

constexpr uint32_t kParticleTrailStride = 24;          // position, colour, texture coordinate
constexpr uint32_t kParticleTrailLightingStride = 52;  // position, normal, tangent, colour, texture coordinate

// One renderer's trail job.
struct alignas(16) ParticleTrailJobData
{
    MemLabelId memLabel = kMemParticles;
    ParticleSystemParticles* particles = nullptr;
    ParticleSystemModuleSet* moduleData = nullptr;
    // Trail points to camera space: the view matrix, times the simulation matrix unless the
    // points are stored in world space.
    Matrix4x4f toCamera = Matrix4x4f::identity;
    // Camera space back to world space.
    Vector3f cameraAxisX = Vector3f(1.0f, 0.0f, 0.0f);
    Vector3f cameraAxisY = Vector3f(0.0f, 1.0f, 0.0f);
    Vector3f cameraAxisZ = Vector3f(0.0f, 0.0f, 1.0f);
    Vector3f cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Matrix4x4f systemMatrix = Matrix4x4f::identity;
    Vector3f systemScale = Vector3f(1.0f, 1.0f, 1.0f);
    // Where ribbons attached to the transform end, in the space of the points.
    Vector3f systemOrigin = Vector3f(0.0f, 0.0f, 0.0f);
    float shadowBias = 0.0f;
    bool meshMode = false;
    // Stored points are in world space while particle positions are not.
    bool pointsToWorld = false;
    bool lighting = false;
};

// The camera and system values of a trail job from its geometry job's values; `systemMatrix` is
// the system transform's local-to-world matrix.
void InitParticleTrailJobData(ParticleTrailJobData& record, const TrailModule& trail,
    const ParticleGeometryParams& params, const Matrix4x4f& systemMatrix, bool worldSimulation, bool shadowPass,
    bool meshMode);
// The vertices the trails of these particles take; 0 without trails or without the module.
uint32_t CountParticleTrailVertices(const TrailModule& trail, const ParticleSystemParticles& particles);
// Writes exactly vertexCount vertices (stride 52 with lighting data, else 24); what the trails
// leave of the range is cleared.
void GenerateParticleTrails(const ParticleTrailJobData& job, uint8_t* vertexOut, uint32_t vertexCount);
