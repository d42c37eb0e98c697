// A hashed grid of agent and obstacle footprints, rebuilt every crowd step, that finds the items
// near a box nearest cells first.
#pragma once

#include "Modules/AI/Crowd/CrowdTypes.h"

class ProximityGrid
{
public:
    struct Item
    {
        CrowdHandle handle;
        int32_t next;
        int16_t x;
        int16_t z;
    };

    bool Init(int poolSize);
    void Clear();
    void SetCellSize(float cellX, float cellZ);
    void AddItem(CrowdHandle handle, float minX, float minZ, float maxX, float maxZ);
    int QueryItems(float minX, float minZ, float maxX, float maxZ, CrowdHandle* handles, int maxCount) const;
    int GetItemCount() const { return m_ItemCount; }

private:
    int HashCell(int x, int z) const { return int((uint32_t(x) * 73856093u ^ uint32_t(z) * 19349663u) & m_BucketMask); }
    int CollectCell(int x, int z, CrowdHandle* handles, int count, int maxCount, bool unique) const;

    int m_ItemCount = 0;
    NavMeshVector<Item> m_Pool;
    NavMeshVector<int32_t> m_Buckets;
    uint32_t m_BucketMask = 0;
    int32_t m_Bounds[4] = {65535, 65535, -65535, -65535};
    float m_InvCellSize[2] = {1.0f, 1.0f};
};
