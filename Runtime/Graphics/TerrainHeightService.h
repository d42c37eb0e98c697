// The terrain height service that a terrain module installs; null until one does.
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector3.h"

class Object;

// A reference from navigation data to a terrain heightmap.
struct HeightmapReference
{
    Vector3f position;
    int32_t terrainData = 0;  // instance ID of the terrain data
};

class ITerrainHeightService
{
public:
    virtual ~ITerrainHeightService() = default;
    // Whether probe lies over the terrain; its height there in height. terrainData may be null.
    virtual bool GetHeight(Object* terrainData, const HeightmapReference& heightmap, const Vector3f& probe,
        float& height) const = 0;
};

ITerrainHeightService* GetTerrainHeightService();
void SetTerrainHeightService(ITerrainHeightService* service);
