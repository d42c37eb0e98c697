// Blend tree evaluation: parameter values to weighted leaves and one effective duration, by the
// one-dimensional, three two-dimensional and direct weighting rules.
#pragma once

#include <cstdint>

#include "Modules/Animation/kinetra/ClipValues.h"
#include "Modules/Animation/kinetra/ControllerConstant.h"

namespace kinetra
{
    namespace controller
    {
        struct BlendTreeInput
        {
            const ValueArrayConstant* parameters = nullptr;
            const ValueArray* values = nullptr;
        };

        struct BlendTreeLeaf
        {
            float weight = 0.0f;
            // kNoID: the record is unused.
            uint32_t clipIndex = 0;
            float timeScale = 1.0f;
            uint8_t mirror = 0;
            uint8_t padding[3] = {};
            float cycleOffset = 0.0f;
            // The leaf's position among all leaves of the tree, weight 0 ones included.
            uint32_t leafNumber = 0;
        };

        struct BlendTreeOutput
        {
            BlendTreeLeaf* leaves = nullptr;
            uint32_t capacity = 0;
            float duration = 0.0f;
        };

        // Scratch sized by the largest node count of the trees in use.
        struct BlendTreeWorkspace
        {
            float* nodeWeights = nullptr;
            float* childWeights = nullptr;
            int32_t* childScratch = nullptr;
            float* pairScratch = nullptr;
            uint32_t nodeCapacity = 0;
        };

        BlendTreeInput* CreateBlendTreeInput(RuntimeBaseAllocator& allocator);
        void DestroyBlendTreeInput(BlendTreeInput* input, RuntimeBaseAllocator& allocator);
        BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, RuntimeBaseAllocator& allocator);
        void DestroyBlendTreeOutput(BlendTreeOutput* output, RuntimeBaseAllocator& allocator);
        BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCapacity, RuntimeBaseAllocator& allocator);
        void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, RuntimeBaseAllocator& allocator);

        // Children past the workspace's capacity, child indices past the tree and leaves past the
        // output's capacity are left out rather than written out of bounds.
        void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
            BlendTreeWorkspace& workspace, const clip::AnimationSetBindings* animationSet);
        void ComputeBlendChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace,
            float* childWeights, float x, float y);
        uint32_t CountBlendTreeLeaves(const BlendTreeConstant& tree);
        void DestroyBlendTreeNodeConstant(BlendTreeNodeConstant* node, RuntimeBaseAllocator& allocator);
        void DestroyBlendTreeConstant(BlendTreeConstant* tree, RuntimeBaseAllocator& allocator);
    }
}
