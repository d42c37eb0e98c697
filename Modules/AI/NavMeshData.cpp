/*
 * Rebuilds the tile list by blanking removed tiles, packing the rest in their old order and
 * appending the added ones. With A, B, C, removing 1 and adding D gives A, C, D and changed = {2}.
 */
#include "Modules/AI/NavMeshData.h"

#include <utility>

void NavMeshData::UpdateTiles(const std::vector<int32_t>& removed, std::vector<NavMeshTileData>& added,
    std::vector<int32_t>& changed)
{
    changed.clear();
    std::vector<NavMeshTileData> previous(tiles.size());
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        previous[i].bytes.swap(tiles[i].bytes);
        previous[i].hash = tiles[i].hash;
    }
    // Indices refer to the old numbering, so tiles are blanked before packing.
    for (const int32_t index : removed)
        if (index >= 0 && size_t(index) < previous.size())
            previous[size_t(index)] = NavMeshTileData();
    tiles.clear();
    for (NavMeshTileData& tile : previous)
        if (!tile.bytes.empty())
            tiles.push_back(std::move(tile));
    for (NavMeshTileData& tile : added)
    {
        changed.push_back(int32_t(tiles.size()));
        tiles.push_back(std::move(tile));
    }
}
