// Blend tree evaluation against hand-computed weights: 1D, 2D simple directional, 2D freeform
// cartesian and direct nodes, leaf records and the effective duration.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/Animation/kinetra/BlendTree.h"

using namespace kinetra;
using namespace kinetra::controller;

namespace
{
    // A tree built in a chained allocator, evaluated with parameters 1 (x), 2 (y), 3 and 4.
    struct BlendTreeFixture
    {
        // Nodes and their arrays are placed here and are not freed one by one. The parameters and
        // the objects made for each evaluation come from heap and are destroyed explicitly.
        memory::ChainedAllocator chain{4096, kMemAnimation};
        memory::HeapAllocator heap{kMemAnimation};
        BlendTreeConstant tree;
        // A node's position in this list is the number used in m_ChildIndices, so the first node
        // added is number 0 and serves as the root.
        std::vector<BlendTreeNodeConstant*> nodes;
        ValueArrayConstant* parameters = nullptr;
        ValueArray* values = nullptr;
        BlendTreeInput input;

        BlendTreeFixture()
        {
            parameters = CreateValueArrayConstant(kFloatType, 4, heap);
            for (uint32_t i = 0; i < 4; ++i)
                parameters->m_ValueArray[i].m_ID = i + 1;
            values = CreateValueArray(parameters, heap);
            input.parameters = parameters;
            input.values = values;
        }
        ~BlendTreeFixture()
        {
            DestroyValueArray(values, heap);
            DestroyValueArrayConstant(parameters, heap);
        }
        // Inner nodes keep kNoID; a leaf passes its clip index. The order of the calls fixes the
        // node numbers, so children have to be added in the order their parent lists them.
        BlendTreeNodeConstant* Add(uint32_t clip = kNoID)
        {
            BlendTreeNodeConstant* node = new (chain.Allocate(sizeof(BlendTreeNodeConstant), 8))
                BlendTreeNodeConstant();
            node->m_ClipID = clip;
            nodes.push_back(node);
            return node;
        }
        template<class T>
        void Fill(BlobArray<T>& array, const std::vector<T>& items)
        {
            CreateBlobArray(array, uint32_t(items.size()), chain);
            std::copy(items.begin(), items.end(), array.begin());
        }
        // Has to run after the last Add, because the tree gets the node count and pointers as they
        // are at this moment. Node contents can still be changed later, since the tree points at
        // the same nodes.
        void Link()
        {
            tree.m_NodeArray.count = uint32_t(nodes.size());
            auto* pointers = static_cast<OffsetPtr<BlendTreeNodeConstant>*>(
                chain.Allocate(sizeof(OffsetPtr<BlendTreeNodeConstant>) * nodes.size(), 8));
            for (size_t i = 0; i < nodes.size(); ++i)
                (new (&pointers[i]) OffsetPtr<BlendTreeNodeConstant>())->Set(nodes[i]);
            tree.m_NodeArray.data.Set(pointers);
        }
        // Leaf weights by leaf number after evaluating with the given parameters.
        std::vector<float> Evaluate(std::vector<float> parameterValues, float* duration = nullptr,
            const clip::AnimationSetBindings* set = nullptr)
        {
            // Parameters that are not passed keep the value of an earlier call, so a test has to
            // list all those it depends on.
            for (size_t i = 0; i < parameterValues.size(); ++i)
                values->m_FloatValues[i] = parameterValues[i];
            BlendTreeOutput* output = CreateBlendTreeOutput(CountBlendTreeLeaves(tree), heap);
            BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(uint32_t(nodes.size()), heap);
            EvaluateBlendTree(tree, input, *output, *workspace, set);
            // Starts at zero, so a leaf that got no record reports weight 0 and the leaves after
            // it keep their places.
            std::vector<float> weights(CountBlendTreeLeaves(tree), 0.0f);
            // Goes through the whole capacity and skips empty records by their clip index. The
            // leaf number in the record, not its position, says where the weight belongs.
            for (uint32_t r = 0; r < output->capacity; ++r)
                if (output->leaves[r].clipIndex != kNoID)
                    weights[output->leaves[r].leafNumber] = output->leaves[r].weight;
            // Has to be read here, before the output is destroyed.
            if (duration)
                *duration = output->duration;
            DestroyBlendTreeWorkspace(workspace, heap);
            DestroyBlendTreeOutput(output, heap);
            return weights;
        }
    };

    void ExpectWeights(const std::vector<float>& expected, const std::vector<float>& actual, const char* what)
    {
        // Stops this helper on a size mismatch, before the loop can index past the shorter vector.
        ASSERT_EQ(expected.size(), actual.size()) << what;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(expected[i], actual[i], 1e-5f) << what << " leaf " << i;
    }
}

TEST(BlendTree, OneDimensionalThresholdsAndDuration)
{
    BlendTreeFixture f;
    BlendTreeNodeConstant* root = f.Add();
    root->m_BlendEventID = 1;
    root->m_Blend1dData.Set(new (f.chain.Allocate(sizeof(Blend1dDataConstant), 8)) Blend1dDataConstant());
    // Children 2 and 3 share the threshold 1 on purpose: the case at x = 5 shows what equal
    // thresholds do.
    f.Fill(root->m_Blend1dData->m_ChildThresholdArray, {0.0f, 1.0f, 1.0f});
    f.Fill(root->m_ChildIndices, {1u, 2u, 3u});
    f.Add(0)->m_Duration = 1.0f;
    f.Add(1)->m_Duration = 1.0f;
    f.Add(2)->m_Duration = 1.0f;
    f.Link();
    EXPECT_EQ(3u, CountBlendTreeLeaves(f.tree));
    // Between two thresholds the weight is split by distance, so 0.25 gives 0.75 and 0.25. Outside
    // the range x is held at the nearest end: -3 acts like 0 and 5 like 1.
    struct Case
    {
        float x;
        std::vector<float> weights;
    } cases[] = {
        {0.25f, {0.75f, 0.25f, 0}}, {-3.0f, {1, 0, 0}}, {5.0f, {0, 1, 1}},  // both children at threshold 1 get 1
    };
    for (const Case& c : cases)
        ExpectWeights(c.weights, f.Evaluate({c.x}), "1D");

    // Durations: clip lengths 2 and 4 weighted 0.75 and 0.25.
    clip::ClipMuscleConstant two, four;
    two.m_StopTime = 2.0f;
    four.m_StopTime = 4.0f;
    memory::HeapAllocator heap(kMemAnimation);
    // Two entries are enough here: the third leaf refers to clip 2, but at x = 0.25 it has no
    // weight. The set points at the two clips on the stack, so they have to outlive it.
    clip::AnimationSetBindings* set = clip::CreateAnimationSetBindings(2, heap);
    set->entries[0].clip = &two;
    set->entries[1].clip = &four;
    float duration = 0.0f;
    f.Evaluate({0.25f}, &duration, set);
    // 1.5 + 1.0 = 2.5, from the clips' stop times and not from the m_Duration of 1 set on the
    // leaves.
    EXPECT_NEAR(0.75f * 2.0f + 0.25f * 4.0f, duration, 1e-5f);
    clip::DestroyAnimationSetBindings(set, heap);
}

TEST(BlendTree, DirectWeightsNormalizeOnlyAboveOneAndZeroLeavesKeepTheirNumbers)
{
    BlendTreeFixture f;
    BlendTreeNodeConstant* root = f.Add();
    root->m_BlendType = kBlendDirect;
    root->m_BlendDirectData.Set(new (f.chain.Allocate(sizeof(BlendDirectDataConstant), 8)) BlendDirectDataConstant());
    // The first two children read parameters 3 and 4. The third names no parameter and is expected
    // to get weight 0.
    f.Fill(root->m_BlendDirectData->m_ChildBlendEventIDArray, {3u, 4u, kNoID});
    f.Fill(root->m_ChildIndices, {1u, 2u, 3u});
    f.Add(0);
    f.Add(1);
    f.Add(2);
    f.Link();
    ExpectWeights({2, 2, 0}, f.Evaluate({0, 0, 2, 2}), "direct, not normalized");
    root->m_BlendDirectData->m_NormalizedBlendValues = true;
    // The sum is 2 + 2 = 4, so each weight is divided by 4.
    ExpectWeights({0.5f, 0.5f, 0}, f.Evaluate({0, 0, 2, 2}), "normalized");
    float duration = 0.0f;
    // The negative weight counts as 0. The remaining sum of 0.5 is below 1 and is not scaled up,
    // although normalizing is still switched on.
    ExpectWeights({0, 0.5f, 0}, f.Evaluate({0, 0, -1, 0.5f}, &duration), "negative weight, sum below 1");
    // Durations: no clips known, so D = 0; weights sum to 0.5 gives 0 / 0.5.
    EXPECT_EQ(0.0f, duration);
    ExpectWeights({0, 0, 0}, f.Evaluate({0, 0, 0, 0}, &duration), "nothing weighted");
    // With no weight at all the division would be 0 / 0, so a duration of 1 is expected instead.
    EXPECT_EQ(1.0f, duration);
}

TEST(BlendTree, TwoDimensionalSimpleDirectionalAndFreeformCartesian)
{
    BlendTreeFixture f;
    BlendTreeNodeConstant* root = f.Add();
    root->m_BlendType = kBlendSimpleDirectional2D;
    root->m_BlendEventID = 1;
    root->m_BlendEventYID = 2;
    auto* data = new (f.chain.Allocate(sizeof(Blend2dDataConstant), 8)) Blend2dDataConstant();
    root->m_Blend2dData.Set(data);
    // Child 0 at the origin acts as the centre child. The list is used again below to compute the
    // pair vectors.
    const std::vector<float2> positions = {{0, 0}, {1, 0}, {0, 1}};
    f.Fill(data->m_ChildPositionArray, positions);
    f.Fill(root->m_ChildIndices, {1u, 2u, 3u});
    f.Add(0);
    f.Add(1);
    f.Add(2);
    f.Link();
    ExpectWeights({0, 0.5f, 0.5f}, f.Evaluate({0.5f, 0.5f}), "between the two axes");
    // The two axis children take 0.25 each, and the 0.5 missing to 1 goes to the centre.
    ExpectWeights({0.5f, 0.25f, 0.25f}, f.Evaluate({0.25f, 0.25f}), "the rest to the centre");
    ExpectWeights({1, 0, 0}, f.Evaluate({0.25f, 0}), "one side only: all to the centre");
    ExpectWeights({1, 0, 0}, f.Evaluate({0, 0}), "at the centre child");
    // With child 0 off the origin there is no centre to take the weight at (0, 0), so it is shared
    // equally.
    data->m_ChildPositionArray[0] = float2{-1, 0};
    ExpectWeights({1.0f / 3, 1.0f / 3, 1.0f / 3}, f.Evaluate({0, 0}), "no centre child at the origin");

    // Freeform cartesian with pair vectors p[j] - p[i] and inverse squared lengths: at a child's
    // position that child takes everything.
    root->m_BlendType = kBlendFreeformCartesian2D;
    // Undoes the move above; the pair vectors are computed from positions, and the two have to
    // agree.
    data->m_ChildPositionArray[0] = float2{0, 0};
    std::vector<float2> pairVectors(9);
    std::vector<float> inverse(9, 0.0f);
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 3; ++j)
        {
            const float2 v{positions[j].x - positions[i].x, positions[j].y - positions[i].y};
            // The entry for the pair (i, j) is at i + j * 3. For i = 1 and j = 2 the vector is
            // (-1, 1), its squared length 2, and 0.5 is stored at index 7.
            pairVectors[i + j * 3] = v;
            const float lengthSquared = v.x * v.x + v.y * v.y;
            // A child paired with itself has length 0 and gets 0, which avoids dividing by zero.
            inverse[i + j * 3] = lengthSquared > 0 ? 1.0f / lengthSquared : 0.0f;
        }
    f.Fill(data->m_ChildPairVectorArray, pairVectors);
    f.Fill(data->m_ChildPairAvgMagInvArray, inverse);
    CreateBlobArray(data->m_ChildNeighborListArray, 3, f.chain);
    // Each child lists all three, itself included, so no pair is left out of the evaluation.
    for (uint32_t i = 0; i < 3; ++i)
        f.Fill(data->m_ChildNeighborListArray[i].m_NeighborArray, {0u, 1u, 2u});
    ExpectWeights({0, 1, 0}, f.Evaluate({1, 0}), "at child 1");
    const std::vector<float> between = f.Evaluate({0.25f, 0.25f});
    // Freeform weights have to be normalized: off the children's positions only their sum and
    // their order are checked.
    EXPECT_NEAR(1.0f, between[0] + between[1] + between[2], 1e-5f);
    EXPECT_NEAR(between[1], between[2], 1e-5f) << "symmetric point";
    EXPECT_GT(between[0], between[1]) << "closer to the centre child";
}
