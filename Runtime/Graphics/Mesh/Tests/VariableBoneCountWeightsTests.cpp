// Variable-count skin weights: conversion to fixed records, bone lists, resizing, and damaged offsets.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Graphics/Mesh/VariableBoneCountWeights.h"

namespace
{
    // Packs an influence as stored: weight in the high 16 bits, bone in the low 16, so a bone
    // above 65535 would spill into the weight.
    uint32_t Influence(uint32_t bone, uint32_t weight)
    {
        return (weight << 16) | bone;
    }

    // The words are the whole array: one offset per vertex, an end offset, then the influences.
    VariableBoneCountWeights MakeWeights(const std::vector<uint32_t>& words)
    {
        VariableBoneCountWeights weights(kMemTempAlloc);
        for (uint32_t w : words)
            weights.GetData().push_back(w);
        return weights;
    }

    std::vector<uint32_t> WeightWords(const VariableBoneCountWeights& weights)
    {
        return std::vector<uint32_t>(weights.GetData().begin(), weights.GetData().end());
    }
}

TEST(VariableBoneCountWeights, ConvertsToFixedRecordsRenormalised)
{
    // Vertex 0: bones 3 and 5; vertex 1: five influences; vertex 2: none.
    const VariableBoneCountWeights w = MakeWeights({4, 6, 11, 11, Influence(3, 40000), Influence(5, 20000),
        Influence(1, 100), Influence(2, 100), Influence(4, 100), Influence(6, 100), Influence(7, 60000)});
    BoneWeights2 two[3];
    w.ToBoneWeights2(two, 3);
    // 40000 / (40000 + 20000) is 0.6667, because weights are divided by the sum of those kept.
    EXPECT_NEAR(0.6667f, two[0].weight[0], 1e-4f);
    EXPECT_NEAR(0.3333f, two[0].weight[1], 1e-4f);
    EXPECT_EQ(3, two[0].boneIndex[0]);
    EXPECT_EQ(5, two[0].boneIndex[1]);
    EXPECT_EQ(0.0f, two[2].weight[0]);

    BoneWeights4 four[3];
    w.ToBoneWeights4(four, 3);
    EXPECT_EQ(0.0f, four[0].weight[2]);
    EXPECT_EQ(0, four[0].boneIndex[3]);
    EXPECT_NEAR(0.25f, four[1].weight[3], 1e-6f);  // the fifth influence is dropped
    EXPECT_EQ(6, four[1].boneIndex[3]);

    // Bone 7 counts although the four-influence record dropped it, and it is why eight lists are
    // built below.
    EXPECT_EQ(7, w.GetMaxBoneIndex(3));
    int32_t firstBones[3];
    w.GetFirstBones(firstBones, 3);
    EXPECT_EQ(3, firstBones[0]);
    EXPECT_EQ(1, firstBones[1]);
    // A vertex without influences reports bone 0, just like one that is bound to it.
    EXPECT_EQ(0, firstBones[2]);

    dynamic_array<dynamic_array<int32_t>> lists(kMemTempAlloc);
    w.BuildBoneVertexLists(lists, 3);
    ASSERT_EQ(8u, lists.size());
    ASSERT_EQ(1u, lists[3].size());
    EXPECT_EQ(0, lists[3][0]);
    EXPECT_EQ(0u, lists[0].size());

    EXPECT_EQ(0, MakeWeights({2, 3, Influence(0, 65535)}).GetMaxBoneIndex(1));
}

TEST(VariableBoneCountWeights, ResizeGrowsWithFullWeightOnBoneZeroAndShrinksBack)
{
    const uint32_t w0 = Influence(2, 65535), w1 = Influence(9, 65535);
    VariableBoneCountWeights w = MakeWeights({3, 4, 5, w0, w1});
    // Each old offset rises by one for the inserted offset word, and the new vertex takes the
    // range 6 to 7 with a single influence.
    w.Resize(2, 3);
    EXPECT_EQ((std::vector<uint32_t>{4, 5, 6, 7, w0, w1, 0xFFFF0000u}), WeightWords(w));
    w.Resize(3, 2);
    EXPECT_EQ((std::vector<uint32_t>{3, 4, 5, w0, w1}), WeightWords(w));
}

TEST(VariableBoneCountWeights, DamagedOffsetsReadNothingOutsideTheArray)
{
    // Offsets pointing into the offset words, backwards, and past the end.
    const VariableBoneCountWeights w = MakeWeights({1, 0, 0xFFFFFFF0u, Influence(4, 100)});
    BoneWeights4 four[3];
    w.ToBoneWeights4(four, 3);
    int32_t bones[3];
    w.GetFirstBones(bones, 3);
    EXPECT_LE(w.GetMaxBoneIndex(3), 4);
    // More vertices than offset words: nothing is read.
    BoneWeights2 many[8];
    // Eight vertices would need nine offset words and the array has four.
    w.ToBoneWeights2(many, 8);
    EXPECT_EQ(0.0f, many[7].weight[0]);
}
