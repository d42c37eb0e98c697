/*
 * Checks that dynamic_block_array adds storage in blocks and keeps element addresses stable
 * through growth and clearing.
 */
#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/dynamic_block_array.h"

TEST(DynamicBlockArray, GrowsByWholeBlocksAndNeverMovesElements)
{
    dynamic_block_array<core::string> a(kMemUtility);
    // With 32 elements to a block, 33 need two blocks and the later 100 need four (32 + 32 + 32 +
    // 4).
    a.reserve(33);
    EXPECT_EQ(2u, a.block_count());
    EXPECT_EQ(0u, a.size());

    a.emplace_back() = "first";
    const core::string* first = &a[0];
    for (int i = 1; i < 100; ++i)
        a.emplace_back() = core::string(std::to_string(i).c_str());
    EXPECT_EQ(first, &a[0]);
    EXPECT_EQ("first", a[0]);
    EXPECT_EQ("32", a[32]);
    EXPECT_EQ("99", a[99]);
    EXPECT_EQ(100u, a.size());
    EXPECT_EQ(4u, a.block_count());

    // Clearing keeps the blocks; new elements reuse them.
    a.clear();
    EXPECT_EQ(4u, a.block_count());
    EXPECT_EQ(first, &a.emplace_back());
    EXPECT_TRUE(a[0].empty()) << "elements are default-initialised";
}
