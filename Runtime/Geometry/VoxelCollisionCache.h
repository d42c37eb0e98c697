#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Math/Vector3.h"

// One remembered collision result per (voxel cell, main direction of movement). Cells are four times
// taller along y than along x and z.
class VoxelCollisionCache
{
public:
    struct Record
    {
        Vector3f first;
        Vector3f second;
        int32_t valueA;
        int32_t valueB;
    };

    VoxelCollisionCache();

    bool Insert(const Vector3f& position, const Vector3f& direction, const Vector3f& first, const Vector3f& second,
        int valueA, int valueB, float voxelSize);
    bool Find(const Vector3f& position, const Vector3f& direction, Vector3f& first, Vector3f& second, int& valueA,
        int& valueB, float voxelSize) const;

    size_t size() const { return m_Table.size(); }

    static int DirectionIndex(const Vector3f& direction);
    static uint64_t ComputeKey(const Vector3f& position, const Vector3f& direction, float voxelSize);

private:
    // The keys are hashes already: the table hashes them by their upper 32 bits.
    struct KeyHash
    {
        uint32_t operator()(uint64_t key) const { return static_cast<uint32_t>(key >> 32); }
    };

    core::hash_map<uint64_t, Record, KeyHash> m_Table;
};
