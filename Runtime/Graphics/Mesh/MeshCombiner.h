// One mesh built from (mesh, submesh, matrix, lightmap scale-offsets) instances: vertices transformed
// and concatenated, submeshes merged into one or kept one per instance, 32-bit indices when a source
// needs them, skin weights and bind poses carried over.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Mesh;

struct CombineInstance
{
    Mesh* mesh = nullptr;
    // Channels it has replace the mesh's; same vertex count.
    Mesh* additionalStreams = nullptr;
    int32_t subMeshIndex = 0;
    Matrix4x4f transform = Matrix4x4f::identity;
    // (scale x, scale y, offset x, offset y) of texture coordinate set 1, and of set 2.
    Vector4f lightmapScaleOffset = Vector4f(1, 1, 0, 0);
    Vector4f realtimeLightmapScaleOffset = Vector4f(1, 1, 0, 0);
    // Not read: offsets come from the running vertex count.
    int32_t vertexOffset = 0;
};

// The mesh has CPU vertices, the submesh exists, additional streams match its vertex count.
bool IsValidCombineInstance(const CombineInstance& instance);
// Refusals are logged; invalid instances are skipped; a target among the sources stops the call
// before anything changes.
void CombineMeshes(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes, bool useMatrices);
