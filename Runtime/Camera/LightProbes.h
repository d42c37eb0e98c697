// The light probe mesh and the search that locates a point in it: inner tetrahedra and, past the
// hull, open outer cells that extend each hull face along the probes' hull rays. The walk starts
// from the cell that held the renderer last time, so a moving object needs few steps.
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector3.h"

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
