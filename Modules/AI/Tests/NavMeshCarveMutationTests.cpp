// Tile blocks from outside handed to carving: the seeds carve and load back; mutated seeds are
// refused or carved into blocks the mesh accepts.
#include <gtest/gtest.h>

#include <random>

#include "Modules/AI/Fuzz/NavMeshCarveFuzzDriver.h"
#include "Testing/LogCapture.h"

TEST(NavMeshCarveMutation, SeedsCarveAndMutationsGiveSoundTilesOrNone)
{
    const fuzz_support::Seeds seeds = nav_carve_fuzz::Seeds();
    ASSERT_EQ(4u, seeds.size());
    LogCapture log;
    EXPECT_GT(nav_carve_fuzz::Run(seeds[0].data(), seeds[0].size()), 4);
    EXPECT_EQ(0u, log.Count());
    std::mt19937 random(187);
    for (int round = 0; round < 3000; ++round)
    {
        std::vector<uint8_t> bytes = seeds[size_t(round) % seeds.size()];
        fuzz_support::Mutate(bytes, random);
        nav_carve_fuzz::Run(bytes.data(), bytes.size());  // aborts on a carved block the mesh refuses
    }
    SUCCEED();
}
