// Packed blobs from outside, mutated: relocation refuses what points outside the block and never
// reads past it.
#include <gtest/gtest.h>

#include <random>

#include "Modules/Animation/Fuzz/BlobFuzzDriver.h"
#include "Testing/FuzzSupport.h"

// Checks that each seed blob relocates as its own type, then feeds 4000 mutated copies to the fuzz
// driver. The mutation loop asserts nothing itself: it passes when every call returns, so a bad
// access shows as a crash or a sanitizer report.
TEST(BlobRelocationMutation, SeedsRelocateAndMutationsStayInside)
{
    const auto seeds = blob_fuzz::Seeds();
    ASSERT_EQ(4u, seeds.size());
    // Every seed is accepted as it stands.
    kinetra::memory::HeapAllocator heap(kMemAnimation);
    // The typed null pointer only carries the type to the lambda. The seed's first byte lies
    // before the blob and is skipped here, while the driver gets it as well.
    const auto accepted = [&](const std::vector<uint8_t>& seed, auto* type) {
        typedef std::remove_pointer_t<decltype(type)> T;
        T* root = kinetra::RelocateBlob<T>(seed.data() + 1, seed.size() - 1, heap);
        heap.Deallocate(root);
        return root != nullptr;
    };
    EXPECT_TRUE(accepted(seeds[0], static_cast<kinetra::ValueArray*>(nullptr)));
    EXPECT_TRUE(accepted(seeds[1], static_cast<kinetra::ValueArrayConstant*>(nullptr)));
    EXPECT_TRUE(accepted(seeds[2], static_cast<kinetra::ValueArrayMask*>(nullptr)));
    EXPECT_TRUE(accepted(seeds[3], static_cast<blob_fuzz::Node*>(nullptr)));
    // A fixed seed makes each run repeat the same mutations.
    std::mt19937 random(98);
    for (int round = 0; round < 4000; ++round)
    {
        std::vector<uint8_t> bytes = seeds[size_t(round) % seeds.size()];
        fuzz_support::Mutate(bytes, random);
        blob_fuzz::Run(bytes.data(), bytes.size());
    }
    SUCCEED();
}
