// The mesh the draw tests pick sub-meshes from.
#pragma once

#include "Runtime/Graphics/Mesh/Mesh.h"

// Three sub-meshes of triangles: a square at vertex 0, a triangle at 4, a square at 8.
inline void FillThreePartMesh(Mesh& mesh)
{
    const Vector3f positions[12] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {4, 0, 0}, {5, 0, 0}, {5, 1, 0},
        {4, 1, 0}, {8, 0, 0}, {9, 0, 0}, {9, 1, 0}, {8, 1, 0}};
    mesh.SetVertices(positions, 12);
    mesh.SetSubMeshCount(3, false);
    const uint32_t square[6] = {0, 1, 2, 0, 2, 3};
    const uint32_t triangle[3] = {0, 1, 2};
    mesh.SetIndices(square, 6, 0, Mesh::kTopologyTriangles, 0, 0);
    mesh.SetIndices(triangle, 3, 1, Mesh::kTopologyTriangles, 4, 0);
    mesh.SetIndices(square, 6, 2, Mesh::kTopologyTriangles, 8, 0);
}
