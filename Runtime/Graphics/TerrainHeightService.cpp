/*
 * Holds one process-wide service pointer, replaced by the setter without deleting the previous
 * service.
 */
#include "Runtime/Graphics/TerrainHeightService.h"

namespace
{
    ITerrainHeightService* s_TerrainHeightService = nullptr;
}

ITerrainHeightService* GetTerrainHeightService()
{
    return s_TerrainHeightService;
}

void SetTerrainHeightService(ITerrainHeightService* service)
{
    s_TerrainHeightService = service;
}
