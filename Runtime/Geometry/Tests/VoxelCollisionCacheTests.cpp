/*
 * These tests check the cache in two layers. The static functions come first: DirectionIndex for
 * picking the main axis and its sign, then ComputeKey for which positions share a key. The last
 * test runs Insert and Find on a cache and relies on both, since two calls meet in one record
 * exactly when their keys agree.
 */
#include <gtest/gtest.h>

#include "Runtime/Geometry/VoxelCollisionCache.h"

namespace
{
    struct Result
    {
        Vector3f first, second;
        int valueA = 0, valueB = 0;
    };

    // Gathers the four output values of Find in one Result. On a miss Find writes none of them, so
    // out then still holds what an earlier lookup left.
    bool Lookup(const VoxelCollisionCache& cache, const Vector3f& position, const Vector3f& direction, float size,
        Result& out)
    {
        return cache.Find(position, direction, out.first, out.second, out.valueA, out.valueB, size);
    }
}  // namespace

TEST(VoxelCollisionCache, DirectionIndex)
{
    struct Case
    {
        Vector3f direction;
        int index;
    } cases[] = {
        {Vector3f(1, 0.5f, 0), 0},
        {Vector3f(2, -1, 1), 0},
        {Vector3f(-1, 0, 0), 1},
        {Vector3f(0, 0, 0), 1},  // ties go to x; not positive
        {Vector3f(1, 1, 1), 0},  // ties go to x
        {Vector3f(0, 2, 2), 2},  // then y
        {Vector3f(0.1f, -3, 1), 3},
        {Vector3f(0, 1, 4), 4},
        {Vector3f(0, 1, -4), 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.index, VoxelCollisionCache::DirectionIndex(c.direction))
            << c.direction.x << "," << c.direction.y << "," << c.direction.z;
}

TEST(VoxelCollisionCache, KeysByCellAndDirection)
{
    // A size other than 1 shows that cells scale with it: 0.9 * s is 0.45 and 1.1 * s is 0.55,
    // which would share cell 0 if the size were ignored.
    const float s = 0.5f;
    const Vector3f right(1, 0, 0);
    // Along y the divisor is 4 * s, so 3.9 * s gives 0.975 and cell 0, while 4.1 * s gives 1.025
    // and cell 1. Below zero, -0.5 floors to -1, where truncation would merge it with cell 0.
    struct Case
    {
        Vector3f a, b;
        bool sameKey;
    } cases[] = {
        {Vector3f(0.1f * s, 0.1f * s, 0.2f * s), Vector3f(0.9f * s, 3.9f * s, 0.8f * s), true},  // cells are 4 high
        {Vector3f(0.9f * s, 0, 0), Vector3f(1.1f * s, 0, 0), false},
        {Vector3f(0, 0, 0.9f * s), Vector3f(0, 0, 1.1f * s), false},
        {Vector3f(0, 3.9f * s, 0), Vector3f(0, 4.1f * s, 0), false},
        {Vector3f(-0.5f * s, 0, 0), Vector3f(0.5f * s, 0, 0), false},  // towards minus infinity
        {Vector3f(-0.5f * s, 0, 0), Vector3f(-0.9f * s, 0, 0), true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.sameKey,
            VoxelCollisionCache::ComputeKey(c.a, right, s) == VoxelCollisionCache::ComputeKey(c.b, right, s))
            << c.a.x << "," << c.a.y << "," << c.a.z << " vs " << c.b.x << "," << c.b.y << "," << c.b.z;
    }
}

TEST(VoxelCollisionCache, InsertFindAndOverwrite)
{
    VoxelCollisionCache cache;
    const float s = 1.0f;
    Result out;
    EXPECT_FALSE(Lookup(cache, Vector3f(0, 0, 0), Vector3f(1, 0, 0), s, out));

    EXPECT_TRUE(
        cache.Insert(Vector3f(0.2f, 0.2f, 0.2f), Vector3f(1, 0.5f, 0), Vector3f(1, 2, 3), Vector3f(4, 5, 6), 7, 8, s));
    // Same cell, same main direction: the same record.
    ASSERT_TRUE(Lookup(cache, Vector3f(0.8f, 3.5f, 0.1f), Vector3f(2, -1, 1), s, out));
    EXPECT_EQ(Vector3f(1, 2, 3), out.first);
    EXPECT_EQ(Vector3f(4, 5, 6), out.second);
    EXPECT_EQ(7, out.valueA);
    EXPECT_EQ(8, out.valueB);
    // Opposite direction or another cell: nothing.
    EXPECT_FALSE(Lookup(cache, Vector3f(0.2f, 0.2f, 0.2f), Vector3f(-1, 0, 0), s, out));
    EXPECT_FALSE(Lookup(cache, Vector3f(1.2f, 0.2f, 0.2f), Vector3f(1, 0, 0), s, out));

    // A second insert for the same key overwrites the record.
    EXPECT_TRUE(
        cache.Insert(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(1, 0, 0), Vector3f(9, 9, 9), Vector3f(8, 8, 8), -1, -2, s));
    // Both inserts fall in cell (0, 0, 0) with direction index 0, so the size stays 1.
    EXPECT_EQ(1u, cache.size());
    ASSERT_TRUE(Lookup(cache, Vector3f(0.2f, 0.2f, 0.2f), Vector3f(1, 0, 0), s, out));
    EXPECT_EQ(Vector3f(9, 9, 9), out.first);
    EXPECT_EQ(-2, out.valueB);

    // Only the sign of x differs, which turns index 0 into 1 and adds a second record for the same
    // cell.
    cache.Insert(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(-1, 0, 0), Vector3f(), Vector3f(), 0, 0, s);
    EXPECT_EQ(2u, cache.size());
}
