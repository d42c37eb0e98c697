// Fine heights of loaded navigation surfaces: height meshes with a bounding-volume tree and terrain
// heightmap references, sampled for the height an agent should stand at.
#pragma once

#include <map>
#include <vector>

#include "Modules/AI/NavMesh/NavMeshTypes.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/TerrainHeightService.h"

struct HeightMeshBVNode
{
    Vector3f min;
    Vector3f max;
    int32_t i;  // >= 0: a leaf of n triangles from triangle i; < 0: an inner node spanning -i nodes
    int32_t n;
};

struct HeightMesh
{
    std::vector<Vector3f> vertices;
    std::vector<int32_t> indices;
    std::vector<HeightMeshBVNode> nodes;
    AABB bounds;
};

class HeightMeshQuery
{
public:
    struct HeightDataEntry
    {
        const std::vector<HeightMesh>* heightMeshes;
        const std::vector<HeightmapReference>* heightmaps;
        float sampleHalfSize;
        float verticalRange;
    };

    HeightMeshQuery() = default;
    virtual ~HeightMeshQuery() = default;

    // The arrays are the data asset's and must outlive the entry.
    void AddHeightData(int32_t surfaceID, const std::vector<HeightMesh>* heightMeshes,
        const std::vector<HeightmapReference>* heightmaps, float cellSize, float agentClimb);
    void RemoveHeightData(int32_t surfaceID);
    // Replaces position.y by the sampled height; false (position unchanged) without one.
    bool SetPositionHeight(Vector3f& position) const;
    bool GetHeightMeshHeight(const Vector3f& position, float& height) const;
    bool GetTerrainHeight(const Vector3f& position, float& height) const;

private:
    typedef std::map<int32_t, HeightDataEntry, std::less<int32_t>,
        stl_allocator<std::pair<const int32_t, HeightDataEntry>, kMemAIId>>
        EntryMap;
    EntryMap m_Entries;
};
