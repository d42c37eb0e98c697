/*
 * Turns blend parameters into weighted clip leaves and one blended duration. EvaluateBlendTree
 * makes a single forward pass over the node array: the root starts at weight 1, and each parent
 * multiplies its weight by its child weights and passes the products down. Child weights come from
 * parameter values, either directly or through the 1D and 2D routines picked by
 * ComputeBlendChildWeights. The scratch arrays live in a BlendTreeWorkspace that must exist before
 * evaluation and is overwritten by it, so two evaluations must not share one at the same time. The
 * create and destroy functions pair up and need the same allocator.
 */
#include "Modules/Animation/kinetra/BlendTree.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace kinetra
{
    namespace controller
    {
        namespace
        {
            // Scales an angle in radians to a fraction of a half turn in the freeform directional
            // blend.
            constexpr float kBlendPi = 1.0f / 0.31830987f;

            // Allocates and constructs in two steps, so a failed allocation gives null and no
            // constructor runs. T() value-initialises the record, which lets a half-built record
            // be passed to its destroy function.
            template<class T>
            T* NewRecord(RuntimeBaseAllocator& allocator)
            {
                void* memory = allocator.Allocate(sizeof(T), 8);
                return memory != nullptr ? new (memory) T() : nullptr;
            }

            // Resolves an id to a float in two hops, and fails if either hop has no target. On
            // failure value is not written, so callers set their own default first.
            bool FindParameter(const BlendTreeInput& input, uint32_t id, float& value)
            {
                if (input.parameters == nullptr || input.values == nullptr || id == kNoID)
                    return false;
                const int32_t index = FindValueIndex(input.parameters, id);
                if (index < 0)
                    return false;
                // The found index selects a description record; its m_Index is the position in the
                // float array, which is why it needs a bounds check of its own.
                const uint32_t slot = input.parameters->m_ValueArray[size_t(index)].m_Index;
                if (slot >= input.values->m_FloatValues.count)
                    return false;
                value = input.values->m_FloatValues[slot];
                return true;
            }

            // The comparison is exact, so a child at (0.001, 0) still counts as having a
            // direction. The directional blends test this before dividing by a child's length.
            bool AtOrigin(const float2& p)
            {
                return p.x == 0.0f && p.y == 0.0f;
            }

            // Gives each child a tent-shaped weight that peaks at its own threshold and falls to 0
            // at the neighbouring ones. Thresholds must be in ascending order. With thresholds 0,
            // 1, 3 and x = 2, child 0 gets 0, child 1 gets (2 - 3) / (1 - 3) = 0.5 and child 2
            // gets (2 - 1) / (3 - 1) = 0.5.
            void Blend1D(const Blend1dDataConstant& data, uint32_t n, float* w, float x)
            {
                const BlobArray<float>& t = data.m_ChildThresholdArray;
                n = std::min(n, t.count);
                if (n == 0)
                    return;
                // Beyond either end the outermost child keeps full weight instead of being
                // extrapolated. std::clamp requires t[0] <= t[n - 1].
                x = std::clamp(x, t[0], t[n - 1]);
                for (uint32_t i = 0; i < n; ++i)
                {
                    // The child lies at or below x, so its weight depends on the next threshold
                    // up; the other branch looks at the next one down.
                    if (x >= t[i])
                    {
                        if (i + 1 == n)
                            w[i] = 1.0f;
                        else if (t[i + 1] < x)
                            w[i] = 0.0f;
                        else
                            w[i] = t[i] == t[i + 1] ? 1.0f : (x - t[i + 1]) / (t[i] - t[i + 1]);
                    }
                    else
                    {
                        if (i == 0)
                            w[i] = 1.0f;
                        else if (x < t[i - 1])
                            w[i] = 0.0f;
                        else
                            w[i] = t[i] == t[i - 1] ? 1.0f : (x - t[i - 1]) / (t[i] - t[i - 1]);
                    }
                }
            }

            // Picks the nearest child direction on either side of the input, writes the input as a
            // mix of those two positions, and gives what is left of 1 to the child at the origin.
            // Without such a child the rest is spread over all children.
            void Blend2DSimpleDirectional(const Blend2dDataConstant& data, uint32_t n, float* w, float x, float y)
            {
                const BlobArray<float2>& p = data.m_ChildPositionArray;
                n = std::min(n, p.count);
                std::fill(w, w + n, 0.0f);
                if (n == 0)
                    return;
                if (n == 1)
                {
                    w[0] = 1.0f;
                    return;
                }
                // An input at the origin has no direction to compare, so it is settled here: a
                // child at the origin takes everything, otherwise all children share equally.
                if (x == 0.0f && y == 0.0f)
                {
                    for (uint32_t k = 0; k < n; ++k)
                        if (AtOrigin(p[k]))
                        {
                            w[k] = 1.0f;
                            return;
                        }
                    std::fill(w, w + n, 1.0f / float(n));
                    return;
                }
                int32_t centre = -1;
                int32_t sideA = -1, sideB = -1;
                float bestA = -100000.0f, bestB = -100000.0f;
                for (uint32_t k = 0; k < n; ++k)
                {
                    if (AtOrigin(p[k]))
                    {
                        // Only one centre child is supported. A second one ends the call with the
                        // weights still at the zeros from the fill.
                        if (centre != -1)
                            return;
                        centre = int32_t(k);
                        continue;
                    }
                    // The length cannot be 0 here because children at the origin were skipped
                    // above. Using unit directions makes the score depend on the angle to the
                    // input and not on how far out the child sits.
                    const float length = std::sqrt(p[k].x * p[k].x + p[k].y * p[k].y);
                    const float ux = p[k].x / length, uy = p[k].y / length;
                    const float score = ux * x + uy * y;
                    // The sign of the cross product tells on which side of the input the child
                    // lies. A child exactly in line with the input gives 0 and goes to side B.
                    if (ux * y - uy * x > 0.0f)
                    {
                        if (score > bestA)
                        {
                            bestA = score;
                            sideA = int32_t(k);
                        }
                    }
                    else if (score > bestB)
                    {
                        bestB = score;
                        sideB = int32_t(k);
                    }
                }
                // Stays 1 when a side has no child, so the full weight then goes to the centre or
                // is shared out.
                float h = 1.0f;
                if (sideA != -1 && sideB != -1)
                {
                    // Solves input = wa * a + wb * b by Cramer's rule. With a = (1, 0), b = (0, 1)
                    // and input (0.5, 0.25), det is 1, wa is 0.5, wb is 0.25 and h is the
                    // remaining 0.25.
                    const float2 a = p[size_t(sideA)], b = p[size_t(sideB)];
                    const float det = a.x * b.y - a.y * b.x;
                    float wa = (b.y * x - b.x * y) / det;
                    float wb = (a.x * y - a.y * x) / det;
                    h = 1.0f - wa - wb;
                    if (h < 0.0f)
                    {
                        // The input lies beyond the line joining a and b, so the pair is scaled
                        // back to total 1. For the same a and b, input (1, 1) gives wa = wb = 1
                        // and h = -1, which becomes 0.5 each and no centre.
                        h = 0.0f;
                        const float sum = wa + wb;
                        wa /= sum;
                        wb /= sum;
                    }
                    else if (h > 1.0f)
                    {
                        // wa + wb is negative, which means the input points away from both
                        // children. Neither should contribute, so the centre weight takes all.
                        h = 1.0f;
                        wa = wb = 0.0f;
                    }
                    w[sideA] = wa;
                    w[sideB] = wb;
                }
                if (centre != -1)
                    w[centre] = h;
                else
                    for (uint32_t k = 0; k < n; ++k)
                        w[k] += h / float(n);
            }

            // Weighs children by polar distance, comparing direction and magnitude separately. A
            // child's weight is the smallest of its pair values against its neighbours, capped by
            // how far its direction is from the input, and the results are then normalised. pairs
            // must hold at least 2 * n floats.
            void Blend2DFreeformDirectional(const Blend2dDataConstant& data, uint32_t n, float* w, float* pairs,
                float x, float y)
            {
                const BlobArray<float2>& p = data.m_ChildPositionArray;
                // Widened to 64 bits before multiplying, so a large n cannot wrap and slip past
                // the table size checks.
                const uint64_t square = uint64_t(n) * n;
                if (p.count < n || data.m_ChildMagnitudeArray.count < n || data.m_ChildPairVectorArray.count < square ||
                    data.m_ChildPairAvgMagInvArray.count < square || data.m_ChildNeighborListArray.count < n)
                    return;
                const float g = std::sqrt(x * x + y * y);
                const bool origin = x == 0.0f && y == 0.0f;
                // The scratch buffer is split in two: signed angles in the first n floats,
                // magnitude differences in the next n.
                float* angle = pairs;
                float* radius = pairs + n;
                for (uint32_t k = 0; k < n; ++k)
                {
                    radius[k] = g - data.m_ChildMagnitudeArray[k];
                    // No angle is defined if either the input or the child is at the origin; 0 is
                    // stored and the pair function below treats these cases separately.
                    if (origin || AtOrigin(p[k]))
                        angle[k] = 0.0f;
                    else
                    {
                        const float length = std::sqrt(p[k].x * p[k].x + p[k].y * p[k].y);
                        // Rounding can push the cosine slightly outside -1 to 1, where acos
                        // returns NaN, hence the clamp.
                        angle[k] = std::acos(std::clamp((p[k].x * x + p[k].y * y) / (g * length), -1.0f, 1.0f));
                        // acos only gives 0 to pi, so the cross product supplies the side of the
                        // child on which the input lies.
                        if (p[k].x * y - p[k].y * x < 0.0f)
                            angle[k] = -angle[k];
                    }
                }
                // Measures how far the input has moved from child i towards child j by projecting
                // its offset on the pair vector, with y as the magnitude part and x as the angle
                // part. On child i both offsets are 0 and the result is 1. The tables are indexed
                // i + j * n, so swapping i and j reads a different entry.
                const auto pair = [&](uint32_t i, uint32_t j) {
                    const float2 v = data.m_ChildPairVectorArray[i + size_t(j) * n];
                    const float s = data.m_ChildPairAvgMagInvArray[i + size_t(j) * n];
                    float vx = v.x;
                    float e = angle[i];
                    // A child at the origin has no angle, so the input's angle to the other child
                    // replaces the table's angle part. With the input at the origin, e is set to
                    // vx instead, which counts the angle part as fully travelled.
                    if (AtOrigin(p[i]))
                        vx = angle[j];
                    else if (AtOrigin(p[j]))
                        vx = angle[i];
                    else if (vx == 0.0f || origin)
                        e = vx;
                    return 1.0f - (v.y * radius[i] * s + vx * e) / (v.y * v.y + vx * vx);
                };
                float sum = 0.0f;
                for (uint32_t i = 0; i < n; ++i)
                {
                    // Starting value by direction alone: 1 when the input points straight at the
                    // child, 0.5 at a quarter turn, 0 when it points the opposite way.
                    float weight = 1.0f - std::fabs(angle[i]) / kBlendPi;
                    const MotionNeighborList& neighbours = data.m_ChildNeighborListArray[i];
                    for (uint32_t k = 0; k < neighbours.m_NeighborArray.count; ++k)
                    {
                        const uint32_t j = neighbours.m_NeighborArray[k];
                        if (j >= n)
                            continue;
                        const float value = pair(i, j);
                        // One neighbour at or below 0 rules the child out, so the remaining
                        // neighbours need not be tested.
                        if (value <= 0.0f)
                        {
                            weight = 0.0f;
                            break;
                        }
                        weight = std::min(weight, value);
                    }
                    w[i] = weight;
                    sum += weight;
                }
                for (uint32_t i = 0; i < n; ++i)
                    w[i] = sum > 0.0f ? w[i] / sum : 1.0f / float(n);
            }

            // Weighs children by plain offsets in the parameter plane, without regard to direction
            // from the origin. Like the directional version it keeps the smallest value over the
            // listed neighbours and then normalises. pairs must hold at least 2 * n floats.
            void Blend2DFreeformCartesian(const Blend2dDataConstant& data, uint32_t n, float* w, float* pairs, float x,
                float y)
            {
                const BlobArray<float2>& p = data.m_ChildPositionArray;
                const uint64_t square = uint64_t(n) * n;
                if (p.count < n || data.m_ChildPairVectorArray.count < square ||
                    data.m_ChildPairAvgMagInvArray.count < square || data.m_ChildNeighborListArray.count < n)
                    return;
                for (uint32_t k = 0; k < n; ++k)
                {
                    // Offsets are stored interleaved as x, y per child, unlike the split layout of
                    // the directional blend.
                    pairs[2 * k] = x - p[k].x;
                    pairs[2 * k + 1] = y - p[k].y;
                }
                float sum = 0.0f;
                for (uint32_t j = 0; j < n; ++j)
                {
                    float weight = 1.0f;
                    const MotionNeighborList& neighbours = data.m_ChildNeighborListArray[j];
                    for (uint32_t k = 0; k < neighbours.m_NeighborArray.count; ++k)
                    {
                        const uint32_t u = neighbours.m_NeighborArray[k];
                        // A child listed as its own neighbour, or an index past the children in
                        // use, has no usable pair entry and is passed over.
                        if (u == j || u >= n)
                            continue;
                        const float2 v = data.m_ChildPairVectorArray[j + size_t(u) * n];
                        // The value is 1 on child j and falls as the input moves along the pair
                        // vector. With v = (2, 0), a stored factor of 0.25 and an offset of (0.5,
                        // 0), it is 1 - 1 * 0.25 = 0.75.
                        const float h = 1.0f -
                            (pairs[2 * j] * v.x + pairs[2 * j + 1] * v.y) *
                                data.m_ChildPairAvgMagInvArray[j + size_t(u) * n];
                        if (h < 0.0f)
                        {
                            weight = 0.0f;
                            break;
                        }
                        weight = std::min(weight, h);
                    }
                    w[j] = weight;
                    sum += weight;
                }
                for (uint32_t j = 0; j < n; ++j)
                    w[j] /= sum;
            }

            // A missing set, an index out of range or an unbound entry yields 0, so such a leaf
            // adds no time to the blended duration. The result can be negative if stop precedes
            // start; the caller takes the absolute value.
            float ClipLength(const clip::AnimationSetBindings* set, uint32_t clipIndex)
            {
                if (set == nullptr || clipIndex >= set->clipCount || set->entries[clipIndex].clip == nullptr)
                    return 0.0f;
                const clip::ClipMuscleConstant& c = *set->entries[clipIndex].clip;
                return c.m_StopTime - c.m_StartTime;
            }
        }

        BlendTreeInput* CreateBlendTreeInput(RuntimeBaseAllocator& allocator)
        {
            return NewRecord<BlendTreeInput>(allocator);
        }

        // Releases only the record. Whatever parameters and values point to is left alone and
        // stays with its owner.
        void DestroyBlendTreeInput(BlendTreeInput* input, RuntimeBaseAllocator& allocator)
        {
            allocator.Deallocate(input);
        }

        // May return a record without leaves, either because leafCapacity is 0 or because the
        // second allocation failed, so a non-null result does not prove there is room for leaves.
        BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, RuntimeBaseAllocator& allocator)
        {
            BlendTreeOutput* output = NewRecord<BlendTreeOutput>(allocator);
            if (output == nullptr || leafCapacity == 0)
                return output;
            output->leaves = static_cast<BlendTreeLeaf*>(allocator.Allocate(sizeof(BlendTreeLeaf) * leafCapacity, 4));
            if (output->leaves == nullptr)
                return output;
            // The allocator returns raw memory, so each leaf has to be constructed in place before
            // use.
            for (uint32_t i = 0; i < leafCapacity; ++i)
                new (&output->leaves[i]) BlendTreeLeaf();
            // Written last: evaluation trusts capacity as the number of usable leaves, so it must
            // not be raised while leaves is null.
            output->capacity = leafCapacity;
            return output;
        }

        void DestroyBlendTreeOutput(BlendTreeOutput* output, RuntimeBaseAllocator& allocator)
        {
            if (output == nullptr)
                return;
            allocator.Deallocate(output->leaves);
            allocator.Deallocate(output);
        }

        // nodeCapacity limits both the nodes visited and the children handled per node. If an
        // array cannot be allocated, the record is returned with nodeCapacity not raised, and the
        // arrays that did succeed remain attached for DestroyBlendTreeWorkspace to release.
        BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCapacity, RuntimeBaseAllocator& allocator)
        {
            BlendTreeWorkspace* workspace = NewRecord<BlendTreeWorkspace>(allocator);
            if (workspace == nullptr || nodeCapacity == 0)
                return workspace;
            workspace->nodeWeights = static_cast<float*>(allocator.Allocate(sizeof(float) * nodeCapacity, 4));
            workspace->childWeights = static_cast<float*>(allocator.Allocate(sizeof(float) * nodeCapacity, 4));
            workspace->childScratch = static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * nodeCapacity, 4));
            // Two floats per node, because the freeform blends store a pair of values for each
            // child.
            workspace->pairScratch = static_cast<float*>(allocator.Allocate(sizeof(float) * 2 * nodeCapacity, 4));
            if (workspace->nodeWeights == nullptr || workspace->childWeights == nullptr ||
                workspace->childScratch == nullptr || workspace->pairScratch == nullptr)
                return workspace;
            std::fill(workspace->nodeWeights, workspace->nodeWeights + nodeCapacity, 0.0f);
            std::fill(workspace->childWeights, workspace->childWeights + nodeCapacity, 0.0f);
            std::fill(workspace->childScratch, workspace->childScratch + nodeCapacity, 0);
            workspace->nodeCapacity = nodeCapacity;
            return workspace;
        }

        void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, RuntimeBaseAllocator& allocator)
        {
            if (workspace == nullptr)
                return;
            allocator.Deallocate(workspace->nodeWeights);
            allocator.Deallocate(workspace->childWeights);
            allocator.Deallocate(workspace->childScratch);
            allocator.Deallocate(workspace->pairScratch);
            allocator.Deallocate(workspace);
        }

        // Dispatches on the node's blend type and writes one weight per child. childWeights needs
        // room for the smaller of the child count and nodeCapacity. Direct blending is not handled
        // here, as EvaluateBlendTree reads those weights straight from the parameters.
        void ComputeBlendChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace,
            float* childWeights, float x, float y)
        {
            const uint32_t n = std::min(node.m_ChildIndices.count, workspace.nodeCapacity);
            switch (node.m_BlendType)
            {
                case kBlendSimple1D:
                    if (!node.m_Blend1dData.IsNull())
                        Blend1D(*node.m_Blend1dData, n, childWeights, x);
                    break;
                case kBlendSimpleDirectional2D:
                    if (!node.m_Blend2dData.IsNull())
                        Blend2DSimpleDirectional(*node.m_Blend2dData, n, childWeights, x, y);
                    break;
                case kBlendFreeformDirectional2D:
                    if (!node.m_Blend2dData.IsNull())
                        Blend2DFreeformDirectional(*node.m_Blend2dData, n, childWeights, workspace.pairScratch, x, y);
                    break;
                case kBlendFreeformCartesian2D:
                    if (!node.m_Blend2dData.IsNull())
                        Blend2DFreeformCartesian(*node.m_Blend2dData, n, childWeights, workspace.pairScratch, x, y);
                    break;
                default: break;
            }
        }

        // Relies on children being stored after their parents: a node's weight must be final when
        // the loop reaches it. Leaves with weight above 0 are packed from the front of
        // output.leaves in node order.
        void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
            BlendTreeWorkspace& workspace, const clip::AnimationSetBindings* animationSet)
        {
            // Only clipIndex is reset, so kNoID is what marks a record as unused; its other fields
            // may hold values from an earlier evaluation.
            for (uint32_t r = 0; r < output.capacity; ++r)
                output.leaves[r].clipIndex = kNoID;
            const uint32_t nodeCount = std::min(tree.m_NodeArray.count, workspace.nodeCapacity);
            if (nodeCount == 0)
            {
                output.duration = 1.0f;
                return;
            }
            float* nodeWeight = workspace.nodeWeights;
            float* w = workspace.childWeights;
            std::fill(nodeWeight, nodeWeight + nodeCount, 0.0f);
            // The root has no parent to hand it a weight, and without this 1 every product below
            // it would be 0.
            nodeWeight[0] = 1.0f;
            float duration = 0.0f, sum = 0.0f;
            uint32_t record = 0, leafNumber = 0;
            for (uint32_t i = 0; i < nodeCount; ++i)
            {
                const BlendTreeNodeConstant* node = tree.m_NodeArray[i].Get();
                if (node == nullptr)
                    continue;
                if (node->IsLeaf())
                {
                    // Once the output is full, further leaves are dropped and also left out of
                    // duration and sum, so both describe just the recorded leaves.
                    if (nodeWeight[i] > 0.0f && record < output.capacity)
                    {
                        BlendTreeLeaf& leaf = output.leaves[record++];
                        leaf.weight = nodeWeight[i];
                        leaf.clipIndex = node->m_ClipID;
                        // m_Duration acts as a length multiplier, so playback speed is its
                        // inverse: 2 gives 0.5. A value of 0 would divide by zero and falls back
                        // to normal speed.
                        leaf.timeScale = node->m_Duration != 0.0f ? 1.0f / node->m_Duration : 1.0f;
                        leaf.mirror = node->m_Mirror ? 1 : 0;
                        leaf.cycleOffset = node->m_CycleOffset;
                        leaf.leafNumber = leafNumber;
                        // A clip of 1.5 seconds with m_Duration 2 and weight 0.5 adds 3 * 0.5 =
                        // 1.5. The absolute value keeps reversed clips, with a negative
                        // m_Duration, from shortening the blend.
                        duration += std::fabs(ClipLength(animationSet, node->m_ClipID) * node->m_Duration) *
                            nodeWeight[i];
                        sum += nodeWeight[i];
                    }
                    // Counted for silent leaves as well, so a leaf keeps the same number whatever
                    // the weights are, unlike its position in output.leaves.
                    ++leafNumber;
                    continue;
                }
                const uint32_t children = std::min(node->m_ChildIndices.count, workspace.nodeCapacity);
                if (children == 0)
                    continue;
                // Direct blending gives each child its own parameter, where the other types place
                // all children by one or two shared parameters.
                if (node->m_BlendType == kBlendDirect)
                {
                    float total = 0.0f;
                    const BlendDirectDataConstant* direct = node->m_BlendDirectData.Get();
                    for (uint32_t k = 0; k < children; ++k)
                    {
                        float f = 0.0f;
                        if (direct != nullptr && k < direct->m_ChildBlendEventIDArray.count &&
                            !FindParameter(input, direct->m_ChildBlendEventIDArray[k], f))
                            f = 0.0f;
                        w[k] = f > 0.0f ? f : 0.0f;
                        total += f;
                    }
                    // Normalisation only scales down. Values 1.5 and 0.5 total 2 and become 0.75
                    // and 0.25, while 0.3 and 0.2 stay as they are.
                    if (total > 1.0f && direct != nullptr && direct->m_NormalizedBlendValues)
                        for (uint32_t k = 0; k < children; ++k)
                            w[k] /= total;
                }
                else
                {
                    float x = 0.0f, y = 0.0f;
                    const bool twoD = node->m_BlendType >= kBlendSimpleDirectional2D &&
                        node->m_BlendType <= kBlendFreeformCartesian2D;
                    // A 1D node needs only its first parameter, so a missing second one matters
                    // just for the 2D types.
                    const bool found = FindParameter(input, node->m_BlendEventID, x) &&
                        (!twoD || FindParameter(input, node->m_BlendEventYID, y));
                    if (found)
                        ComputeBlendChildWeights(*node, workspace, w, x, y);
                }
                for (uint32_t k = 0; k < children; ++k)
                {
                    const uint32_t child = node->m_ChildIndices[k];
                    // The bound also drops children beyond the workspace capacity, which would
                    // otherwise write past nodeWeights. A leaf's weight ends up as the product
                    // along its path, for example 0.5 * 0.5 = 0.25 two levels down.
                    if (child < nodeCount)
                        nodeWeight[child] = w[k] * nodeWeight[i];
                }
            }
            // Dividing by a sum below 1 undoes the missing weight: a single 2 second leaf at
            // weight 0.5 accumulates 1, and 1 / 0.5 gives 2 again. With no active leaf the
            // duration is 1, so users of it never see 0 from an empty blend.
            output.duration = sum == 0.0f ? 1.0f : sum < 1.0f ? duration / sum : duration;
        }

        // Counts a leaf once for each path that leads to it from the root. If nodes 1 and 2 both
        // have leaf 3 as a child, paths[3] becomes 2 and the leaf counts twice.
        uint32_t CountBlendTreeLeaves(const BlendTreeConstant& tree)
        {
            if (tree.m_NodeArray.count == 0)
                return 0;
            // Children come after their parents, so counting paths node by node needs no recursion.
            uint32_t leaves = 0;
            const uint32_t n = tree.m_NodeArray.count;
            std::vector<uint32_t> paths(n, 0);
            paths[0] = 1;
            for (uint32_t i = 0; i < n; ++i)
            {
                const BlendTreeNodeConstant* node = tree.m_NodeArray[i].Get();
                if (node == nullptr || paths[i] == 0)
                    continue;
                if (node->IsLeaf())
                    leaves += paths[i];
                for (uint32_t k = 0; k < node->m_ChildIndices.count; ++k)
                {
                    const uint32_t child = node->m_ChildIndices[k];
                    // Only forward links are followed. A link to the node itself or an earlier one
                    // would add to an entry the loop has already passed, so such links, and cycles
                    // with them, are ignored.
                    if (child > i && child < n)
                        paths[child] += paths[i];
                }
            }
            return leaves;
        }

        // Frees the node with everything it owns, each array and record as a separate block. The
        // arrays go first, because their pointers are stored inside the records released at the
        // end.
        void DestroyBlendTreeNodeConstant(BlendTreeNodeConstant* node, RuntimeBaseAllocator& allocator)
        {
            if (node == nullptr)
                return;
            allocator.Deallocate(node->m_ChildIndices.begin());
            if (Blend1dDataConstant* data = node->m_Blend1dData.Get())
                allocator.Deallocate(data->m_ChildThresholdArray.begin());
            if (BlendDirectDataConstant* data = node->m_BlendDirectData.Get())
                allocator.Deallocate(data->m_ChildBlendEventIDArray.begin());
            if (Blend2dDataConstant* data = node->m_Blend2dData.Get())
            {
                allocator.Deallocate(data->m_ChildPositionArray.begin());
                allocator.Deallocate(data->m_ChildMagnitudeArray.begin());
                allocator.Deallocate(data->m_ChildPairVectorArray.begin());
                allocator.Deallocate(data->m_ChildPairAvgMagInvArray.begin());
                // Every neighbour list owns its own array, so these must be released before the
                // outer array that holds their pointers.
                for (uint32_t i = 0; i < data->m_ChildNeighborListArray.count; ++i)
                    allocator.Deallocate(data->m_ChildNeighborListArray[i].m_NeighborArray.begin());
                allocator.Deallocate(data->m_ChildNeighborListArray.begin());
            }
            allocator.Deallocate(node->m_Blend1dData.Get());
            allocator.Deallocate(node->m_Blend2dData.Get());
            allocator.Deallocate(node->m_BlendDirectData.Get());
            allocator.Deallocate(node);
        }

        // Takes ownership of the whole tree. Empty slots are fine since the node function accepts
        // null, but a node held by two slots would be released twice. The node array goes after
        // the loop that reads it.
        void DestroyBlendTreeConstant(BlendTreeConstant* tree, RuntimeBaseAllocator& allocator)
        {
            if (tree == nullptr)
                return;
            for (uint32_t i = 0; i < tree->m_NodeArray.count; ++i)
                DestroyBlendTreeNodeConstant(tree->m_NodeArray[i].Get(), allocator);
            allocator.Deallocate(tree->m_NodeArray.begin());
            allocator.Deallocate(tree);
        }
    }
}
