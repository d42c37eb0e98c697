/*
 * Insert and Find both reduce a position and a direction to one 64-bit key through ComputeKey and
 * use it in the hash table. The voxel size is part of the key's arithmetic but is not stored, so a
 * lookup must pass the size used at insertion.
 */
#include "Runtime/Geometry/VoxelCollisionCache.h"

#include <cmath>
#include <cstring>

#include "Runtime/Utilities/CityHash.h"

VoxelCollisionCache::VoxelCollisionCache() : m_Table(kMemHashMap) {}

int VoxelCollisionCache::DirectionIndex(const Vector3f& direction)
{
    const float ax = std::fabs(direction.x);
    const float ay = std::fabs(direction.y);
    const float az = std::fabs(direction.z);
    // A zero vector passes this test and, not being positive, yields 1.
    if (ax >= ay && ax >= az)
        return direction.x > 0.0f ? 0 : 1;
    if (ay >= az)
        return direction.y > 0.0f ? 2 : 3;
    return direction.z > 0.0f ? 4 : 5;
}

uint64_t VoxelCollisionCache::ComputeKey(const Vector3f& position, const Vector3f& direction, float voxelSize)
{
    const int32_t cell[3] = {
        static_cast<int32_t>(std::floor(position.x / voxelSize)),
        static_cast<int32_t>(std::floor(position.y / (4.0f * voxelSize))),
        static_cast<int32_t>(std::floor(position.z / voxelSize)),
    };
    char bytes[sizeof(cell)];
    memcpy(bytes, cell, sizeof(cell));
    // The index is below 6 and changes only the low three bits. KeyHash uses the upper 32, so the
    // directions of one cell share a table hash and are told apart by comparing keys.
    return CityHash64(bytes, sizeof(bytes)) ^ static_cast<uint64_t>(DirectionIndex(direction));
}

bool VoxelCollisionCache::Insert(const Vector3f& position, const Vector3f& direction, const Vector3f& first,
    const Vector3f& second, int valueA, int valueB, float voxelSize)
{
    const uint64_t key = ComputeKey(position, direction, voxelSize);
    const Record record = {first, second, valueA, valueB};
    auto result = m_Table.insert(key, record);
    // The insert keeps an existing entry, so the newer record has to be assigned over it.
    if (!result.second)
        result.first->second = record;
    return true;
}

bool VoxelCollisionCache::Find(const Vector3f& position, const Vector3f& direction, Vector3f& first, Vector3f& second,
    int& valueA, int& valueB, float voxelSize) const
{
    auto it = m_Table.find(ComputeKey(position, direction, voxelSize));
    if (it == m_Table.end())
        return false;
    first = it->second.first;
    second = it->second.second;
    valueA = it->second.valueA;
    valueB = it->second.valueB;
    return true;
}
