/*
 * Files each footprint under the grid cells it covers, as long as the pool has room, and answers
 * box queries from those cells. The items sit in a pool of fixed size, and m_Buckets holds the
 * index of the first item of each hash chain, with -1 as the end. The order is Clear, SetCellSize,
 * AddItem for the footprints, then QueryItems. m_Bounds tracks the range of cells in use, so that
 * queries skip empty ground.
 */
#include "Modules/AI/Crowd/ProximityGrid.h"

#include <algorithm>
#include <cmath>

#include "Modules/AI/NavMesh/NavMeshGeometry.h"

bool ProximityGrid::Init(int poolSize)
{
    poolSize = std::max(poolSize, 1);
    m_Pool.assign(size_t(poolSize), Item{});
    uint32_t buckets = 1;
    while (buckets < uint32_t(poolSize))
        buckets <<= 1;
    // Half the pool size rounded up to a power of two, at least 4, so that a mask can stand in for
    // a modulo: a pool of 100 gives 128, then 64 buckets and the mask 63.
    buckets = std::max(4u, buckets / 2);
    m_Buckets.assign(buckets, -1);
    m_BucketMask = buckets - 1;
    Clear();
    m_InvCellSize[0] = m_InvCellSize[1] = 1.0f;
    return true;
}

void ProximityGrid::Clear()
{
    std::fill(m_Buckets.begin(), m_Buckets.end(), -1);
    m_ItemCount = 0;
    m_Bounds[0] = m_Bounds[1] = 65535;
    m_Bounds[2] = m_Bounds[3] = -65535;
}

void ProximityGrid::SetCellSize(float cellX, float cellZ)
{
    // The sizes must not be zero, and a change while items are held would make queries look in
    // other cells than AddItem used.
    m_InvCellSize[0] = 1.0f / cellX;
    m_InvCellSize[1] = 1.0f / cellZ;
}

void ProximityGrid::AddItem(CrowdHandle handle, float minX, float minZ, float maxX, float maxZ)
{
    const int x0 = NavMeshFloorToInt(minX * m_InvCellSize[0]), x1 = NavMeshFloorToInt(maxX * m_InvCellSize[0]);
    const int z0 = NavMeshFloorToInt(minZ * m_InvCellSize[1]), z1 = NavMeshFloorToInt(maxZ * m_InvCellSize[1]);
    m_Bounds[0] = std::min(m_Bounds[0], x0);
    m_Bounds[1] = std::min(m_Bounds[1], z0);
    m_Bounds[2] = std::max(m_Bounds[2], x1);
    m_Bounds[3] = std::max(m_Bounds[3], z1);
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
        {
            // Each covered cell takes one pool item, so a footprint of 2 by 3 cells uses six; once
            // the pool is full the remaining cells are left out.
            if (m_ItemCount >= int(m_Pool.size()))
                return;
            const int h = HashCell(x, z);
            Item& item = m_Pool[size_t(m_ItemCount)];
            item = Item{handle, m_Buckets[size_t(h)], int16_t(x), int16_t(z)};
            m_Buckets[size_t(h)] = m_ItemCount++;
        }
}

int ProximityGrid::CollectCell(int x, int z, CrowdHandle* handles, int count, int maxCount, bool unique) const
{
    for (int i = m_Buckets[size_t(HashCell(x, z))]; i != -1 && count < maxCount; i = m_Pool[size_t(i)].next)
    {
        const Item& item = m_Pool[size_t(i)];
        // Different cells can share a bucket, so the item's own cell is checked.
        if (item.x != int16_t(x) || item.z != int16_t(z))
            continue;
        if (unique && std::find(handles, handles + count, item.handle) != handles + count)
            continue;
        handles[count++] = item.handle;
    }
    return count;
}

int ProximityGrid::QueryItems(float minX, float minZ, float maxX, float maxZ, CrowdHandle* handles, int maxCount) const
{
    if (m_ItemCount == 0 || maxCount <= 0)
        return 0;
    const int x0 = std::max(m_Bounds[0], NavMeshFloorToInt(minX * m_InvCellSize[0]));
    const int x1 = std::min(m_Bounds[2], NavMeshFloorToInt(maxX * m_InvCellSize[0]));
    const int z0 = std::max(m_Bounds[1], NavMeshFloorToInt(minZ * m_InvCellSize[1]));
    const int z1 = std::min(m_Bounds[3], NavMeshFloorToInt(maxZ * m_InvCellSize[1]));
    if (x0 > x1 || z0 > z1)
        return 0;
    // One cell needs no check for duplicates, as an AddItem call enters its handle there once.
    if (x0 == x1 && z0 == z1)
        return CollectCell(x0, z0, handles, 0, maxCount, false);
    // A huge range (far-flung items, an agent of enormous speed): the items in pool order instead
    // of a spiral over mostly empty cells.
    const int64_t cells = (int64_t(x1) - x0 + 1) * (int64_t(z1) - z0 + 1);
    if (cells > 65536)
    {
        int found = 0;
        for (int i = 0; i < m_ItemCount && found < maxCount; ++i)
        {
            const Item& item = m_Pool[size_t(i)];
            if (item.x < x0 || item.x > x1 || item.z < z0 || item.z > z1 ||
                std::find(handles, handles + found, item.handle) != handles + found)
                continue;
            handles[found++] = item.handle;
        }
        return found;
    }
    // A square spiral out from the centre cell: the nearest cells first.
    const int width = (x1 - x0 + 1) | 1, height = (z1 - z0 + 1) | 1;
    // Both spans are made odd, so the square around the centre cell reaches both ends: for cells 0
    // to 3 the centre is 1 and the side 5, which covers -1 to 3.
    const int side = std::max(width, height);
    int x = (x0 + x1) / 2, z = (z0 + z1) / 2;
    int dx = 1, dz = 0, run = 1, walked = 0, turns = 0;
    int count = 0;
    for (int step = 0; step < side * side && count < maxCount; ++step)
    {
        if (x >= x0 && x <= x1 && z >= z0 && z <= z1)
            count = CollectCell(x, z, handles, count, maxCount, true);
        x += dx;
        z += dz;
        if (++walked == run)
        {
            // A quarter turn; the run grows after every second one, giving runs of 1, 1, 2, 2, 3,
            // 3 cells.
            walked = 0;
            const int t = dx;
            dx = -dz;
            dz = t;
            if (++turns % 2 == 0)
                ++run;
        }
    }
    return count;
}
