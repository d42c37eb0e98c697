// The light probe mesh and the search that locates a point in it: inner tetrahedra and, past the
// hull, open outer cells that extend each hull face along the probes' hull rays. The walk starts
// from the cell that held the renderer last time, so a moving object needs few steps.
#pragma once

#include <cstdint>

#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct LightProbeCoords;

struct ProbeTetrahedron
{
    // Probe indices; an outer cell has three and a negative fourth (-1 cubic, others quadratic).
    int32_t vertices[4];
    // The cell across the face opposite each vertex.
    int32_t neighbours[4];
    // Inner: the 3x3 map from (p - v3) to the first three weights. Outer: the 3x4 coefficients
    // of the extrusion polynomial.
    float matrix[12];
};

struct LightProbeMesh
{
    const ProbeTetrahedron* tetrahedra = nullptr;
    int32_t tetrahedronCount = 0;
    const Vector3f* positions = nullptr;
    uint64_t positionCount = 0;
    const Vector3f* hullRays = nullptr;
};

class LightProbes
{
public:
    // Walks from `tetrahedronIndex` (0 when out of range) towards the cell holding `position`;
    // the index of the last cell examined is written back and its four weights are the result.
    static void FindTetrahedron(const LightProbeMesh& mesh, const Vector3f& position, int32_t& tetrahedronIndex,
        float weights[4]);
    // The weights of a point for one cell (inner barycentric weights, or the outer-cell projection).
    static void GetBarycentricCoordinates(const LightProbeMesh& mesh, const Vector3f& position, int32_t cell,
        float weights[4]);
};

// How much of up to four lights' shadowing one probe sees, and the shadow-mask channel (0-3, or
// negative for none) each light writes.
struct LightProbeOcclusion
{
    int32_t lightIndex[4];
    float occlusion[4];
    int32_t channel[4];
};

// The probe data of the lighting environment that per-draw lighting reads. Each per-probe array
// holds one entry per mesh probe (positionCount) or is null.
struct LightProbeContext
{
    LightProbeMesh mesh;
    const SphericalHarmonicsL2* bakedSH = nullptr;
    // The real-time table covers the first realtimeCount probes.
    const SphericalHarmonicsL2* realtimeSH = nullptr;
    uint64_t realtimeCount = 0;
    float realtimeWeight = 0.0f;
    const LightProbeOcclusion* occlusion = nullptr;
    // The scene's ambient light as the seven shader vectors.
    Vector4f ambientSH[7] = {};
};

// The scene's lighting environment as drawing reads it: the probe data of the lightmap settings'
// light-probe asset with the render settings' final ambient probe. False when the scene has no probe
// data (`out` then holds the ambient alone).
bool SnapshotSceneLightProbes(LightProbeContext& out);

// Locates the position in the probe mesh from `startTetrahedron`; false (tetrahedron -1) without
// tetrahedra.
bool FindLightProbeCoords(const LightProbeContext& context, const Vector3f& position, int32_t startTetrahedron,
    LightProbeCoords& coords);
// Coordinates that name one probe instead of a cell.
void SetExplicitProbeCoords(int32_t probeIndex, LightProbeCoords& coords);
// Lighting modes 2 and 4 read the baked probes, 3 and 4 add the real-time ones. Probes or cells
// out of range add nothing.
void InterpolateProbeSH(const LightProbeContext& context, const LightProbeCoords& coords, int32_t lightingMode,
    SphericalHarmonicsL2& sh);
// The occlusion of one light; 1 without occlusion data, for a negative light index and for probes
// that do not list the light.
float GetProbeOcclusionForLight(const LightProbeContext& context, const LightProbeCoords& coords, int32_t lightIndex);
// The occlusion per shadow-mask channel; channels no light writes are 1.
Vector4f GetProbesOcclusion(const LightProbeContext& context, const LightProbeCoords& coords);
