// A baked navigation data asset: the build settings, the baked tile blocks, the height data and the
// automatically generated off-mesh links, and where the data is placed. The class is not registered
// with the engine here (no such asset is ever loaded by the game); the navigation manager works
// with any object of this type a registration produces.
#pragma once

#include <vector>

#include "Modules/AI/HeightMeshQuery.h"
#include "Modules/AI/NavMeshBuildSettings.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Utilities/Hash128.h"

struct NavMeshTileData
{
    std::vector<uint8_t> bytes;  // a baked tile block; may be empty
    Hash128 hash;
};

struct AutoOffMeshLinkData
{
    Vector3f start;
    Vector3f end;
    uint32_t unused = 0;
    uint16_t linkType = 0;
    uint8_t area = 0;
    uint8_t direction = 0;  // bit 0: both ways
};

class NavMeshData : public NamedObject
{
    LUDEX_DECLARE_OBJECT(NavMeshData, NamedObject)
public:
    NavMeshData(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    // Takes out the removed tiles and appends the new ones; kept tiles keep their blocks (moved to
    // lower indices when tiles before them go). changed receives the indices of the new tiles.
    void UpdateTiles(const std::vector<int32_t>& removed, std::vector<NavMeshTileData>& added,
        std::vector<int32_t>& changed);

    NavMeshBuildSettings buildSettings;
    std::vector<NavMeshTileData> tiles;
    std::vector<HeightmapReference> heightmaps;
    std::vector<HeightMesh> heightMeshes;
    std::vector<AutoOffMeshLinkData> offMeshLinks;
    Vector3f sourceBoundsMin = Vector3f::zero;
    Vector3f sourceBoundsMax = Vector3f::zero;
    Quaternionf rotation = Quaternionf::identity;
    Vector3f position = Vector3f::zero;
    int32_t agentTypeID = 0;
};
