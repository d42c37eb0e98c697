/*
 * Builds skeletons, poses and masks from a caller-supplied allocator, and converts node transforms
 * between parent-relative and skeleton-wide form. Data runs down the parent links from a local
 * pose into a global one, or the other way, for a whole pose, one chain of nodes or just the
 * rotations of a chain. Whole-pose passes are forward loops that rely on a parent having a lower
 * index than its children; chain versions follow parentIndex until -1 or a stop node. Poses also
 * move between skeletons through identifier lookups or index maps. Results live in the objects
 * passed in, as no state is kept here.
 */
#include "Modules/Animation/kinetra/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Modules/Animation/kinetra/XformMath.h"

namespace kinetra
{
    namespace skeleton
    {
        using namespace math;

        namespace
        {
            // Returns null both for a count of zero and when the allocator yields null, so the
            // pose and mask creators derive their stored count from the pointer. Elements are
            // value-initialized in place. The Destroy functions hand memory back without running
            // destructors, so T must not own resources.
            template<class T>
            T* AllocateArray(uint32_t count, size_t alignment, RuntimeBaseAllocator& allocator)
            {
                if (count == 0)
                    return nullptr;
                T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignment));
                if (elements != nullptr)
                    for (uint32_t i = 0; i < count; ++i)
                        new (&elements[i]) T();
                return elements;
            }

            // Constructs the record in the allocated memory, so its default member values hold
            // before a creator fills it in. A null allocation passes through as null.
            template<class T>
            T* AllocateRecord(RuntimeBaseAllocator& allocator)
            {
                void* memory = allocator.Allocate(sizeof(T), alignof(T));
                return memory != nullptr ? new (memory) T() : nullptr;
            }

            int32_t ParentOf(const Skeleton& skeleton, int32_t node)
            {
                return skeleton.m_NodeArray[size_t(node)].parentIndex;
            }

            // The parent's transform taken out of the child's: G = P·L.
            xform LocalFromGlobal(const xform& parent, const xform& global)
            {
                // Undoes the parent step by step: its translation first, then its rotation, then
                // its scale. The conjugate is the inverse only of a unit quaternion, so parent.q
                // must be normalized. With an unrotated parent at x = 1 and scale 2, a global x of
                // 5 gives a local x of (5 - 1) * 0.5 = 2.
                const float3 inverseScale = SafeReciprocal(parent.s);
                return xform{Mul(Rotate(Conjugate(parent.q), global.t - parent.t), inverseScale),
                    QuatProduct(Conjugate(parent.q), global.q), Mul(global.s, inverseScale)};
            }

            // Gives -1 when exactly one of the two values is negative. It compares sign bits
            // rather than multiplying, so the size of the scales does not matter and -0.0 counts
            // as negative.
            float MirrorSign(float a, float b)
            {
                return std::signbit(a) != std::signbit(b) ? -1.0f : 1.0f;
            }

            float4 Scale(const float4& v, float k)
            {
                return Float4(v.x * k, v.y * k, v.z * k, v.w * k);
            }

            float4 Add(const float4& a, const float4& b)
            {
                return Float4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
            }
        }

        // Nodes and axes are separate arrays tied together by axesIndex, which starts at -1 like
        // parentIndex. The caller fills in parents, identifiers and axes afterwards. Until then
        // the identifiers are 0, so looking up identifier 0 finds node 0.
        Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, RuntimeBaseAllocator& allocator)
        {
            Skeleton* skeleton = AllocateRecord<Skeleton>(allocator);
            if (skeleton == nullptr)
                return nullptr;
            skeleton->m_NodeCount = nodeCount;
            skeleton->m_NodeArray.Set(AllocateArray<SkeletonNode>(nodeCount, 4, allocator));
            uint32_t* ids = AllocateArray<uint32_t>(nodeCount, 4, allocator);
            if (ids != nullptr)
                std::fill(ids, ids + nodeCount, 0u);
            skeleton->m_NodeIDArray.Set(ids);
            skeleton->m_AxesCount = axesCount;
            skeleton->m_BoneAxesArray.Set(AllocateArray<BoneAxes>(axesCount, 16, allocator));
            return skeleton;
        }

        void DestroySkeleton(Skeleton* skeleton, RuntimeBaseAllocator& allocator)
        {
            if (skeleton == nullptr)
                return;
            // The arrays must go before the record, because their pointers are read from it.
            allocator.Deallocate(skeleton->m_NodeArray.Get());
            allocator.Deallocate(skeleton->m_NodeIDArray.Get());
            allocator.Deallocate(skeleton->m_BoneAxesArray.Get());
            allocator.Deallocate(skeleton);
        }

        SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, RuntimeBaseAllocator& allocator)
        {
            SkeletonPose* pose = AllocateRecord<SkeletonPose>(allocator);
            if (pose == nullptr)
                return nullptr;
            xform* nodes = AllocateArray<xform>(skeleton.m_NodeCount, 16, allocator);
            for (uint32_t i = 0; nodes != nullptr && i < skeleton.m_NodeCount; ++i)
                nodes[i] = xform{Float3(0, 0, 0), Float4(0, 0, 0, 1), Float3(1, 1, 1)};
            // The scale's unused slot is 1 too.
            for (uint32_t i = 0; nodes != nullptr && i < skeleton.m_NodeCount; ++i)
                nodes[i].s.w = 1.0f;
            // If the array could not be allocated the pose still comes back, but with a count of
            // 0, so loops bounded by m_NodeX.count do nothing.
            pose->m_NodeX.count = nodes != nullptr ? skeleton.m_NodeCount : 0;
            pose->m_NodeX.data.Set(nodes);
            return pose;
        }

        void DestroySkeletonPose(SkeletonPose* pose, RuntimeBaseAllocator& allocator)
        {
            if (pose == nullptr)
                return;
            allocator.Deallocate(pose->m_NodeX.begin());
            allocator.Deallocate(pose);
        }

        SkeletonMatrixPose* CreateSkeletonMatrixPose(const Skeleton& skeleton, RuntimeBaseAllocator& allocator)
        {
            SkeletonMatrixPose* pose = AllocateRecord<SkeletonMatrixPose>(allocator);
            if (pose == nullptr)
                return nullptr;
            float4x4* matrices = AllocateArray<float4x4>(skeleton.m_NodeCount, 16, allocator);
            // The starting fourth column is zero, w included. This still acts as an identity in
            // SkeletonMatrixPoseComputeGlobal, which adds the parent's translation itself and does
            // not read w from a child's column.
            for (uint32_t i = 0; matrices != nullptr && i < skeleton.m_NodeCount; ++i)
                matrices[i] = float4x4{
                    {Float4(1, 0, 0, 0), Float4(0, 1, 0, 0), Float4(0, 0, 1, 0), Float4(0, 0, 0, 0)}};
            pose->m_NodeMatrix.count = matrices != nullptr ? skeleton.m_NodeCount : 0;
            pose->m_NodeMatrix.data.Set(matrices);
            return pose;
        }

        void DestroySkeletonMatrixPose(SkeletonMatrixPose* pose, RuntimeBaseAllocator& allocator)
        {
            if (pose == nullptr)
                return;
            allocator.Deallocate(pose->m_NodeMatrix.begin());
            allocator.Deallocate(pose);
        }

        SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* elements,
            RuntimeBaseAllocator& allocator)
        {
            SkeletonMask* mask = AllocateRecord<SkeletonMask>(allocator);
            if (mask == nullptr)
                return nullptr;
            // The elements are copied, so the caller keeps ownership of its array and may release
            // it after the call. It must hold at least count entries.
            SkeletonMaskElement* copy = AllocateArray<SkeletonMaskElement>(count, 4, allocator);
            if (copy != nullptr)
                std::copy(elements, elements + count, copy);
            mask->m_Data.count = copy != nullptr ? count : 0;
            mask->m_Data.data.Set(copy);
            return mask;
        }

        void DestroySkeletonMask(SkeletonMask* mask, RuntimeBaseAllocator& allocator)
        {
            if (mask == nullptr)
                return;
            allocator.Deallocate(mask->m_Data.begin());
            allocator.Deallocate(mask);
        }

        void CopySkeletonPose(const SkeletonPose& source, SkeletonPose& destination)
        {
            // Poses of different sizes share only their common prefix; further destination nodes
            // keep what they held.
            const uint32_t count = std::min(source.m_NodeX.count, destination.m_NodeX.count);
            std::copy(source.m_NodeX.begin(), source.m_NodeX.begin() + count, destination.m_NodeX.begin());
        }

        // The map is indexed by source node and holds destination nodes, the layout that
        // BuildSkeletonNodeMap writes when given the source skeleton first. If two entries name
        // the same destination, the later source node wins.
        void CopySkeletonPoseByIndex(const SkeletonPose& source, SkeletonPose& destination, uint32_t count,
            const int32_t* map)
        {
            for (uint32_t i = 0; i < count; ++i)
                if (map[i] != -1)
                    destination.m_NodeX[size_t(map[i])] = source.m_NodeX[i];
        }

        // Searches the destination once per source node, so the cost grows with the product of
        // both node counts. For a pair copied often, a map built once and CopySkeletonPoseByIndex
        // give the same result. Destination nodes without a match are left as they were.
        void CopySkeletonPoseByID(const Skeleton& sourceSkeleton, const SkeletonPose& source,
            const Skeleton& destinationSkeleton, SkeletonPose& destination)
        {
            for (uint32_t i = 0; i < sourceSkeleton.m_NodeCount; ++i)
            {
                const int32_t j = FindSkeletonNode(destinationSkeleton, sourceSkeleton.m_NodeIDArray[i]);
                if (j != -1)
                    destination.m_NodeX[size_t(j)] = source.m_NodeX[i];
            }
        }

        // Converts node by node without looking at parents, so a local pose gives local matrices
        // and a global pose gives global ones. The rotation formula assumes a unit quaternion.
        void SkeletonPoseToMatrices(const SkeletonPose& pose, SkeletonMatrixPose& matrices)
        {
            const uint32_t count = std::min(pose.m_NodeX.count, matrices.m_NodeMatrix.count);
            for (uint32_t i = 0; i < count; ++i)
            {
                const xform& x = pose.m_NodeX[i];
                const float4& q = x.q;
                float4x4& m = matrices.m_NodeMatrix[i];
                // Each of the first three columns is a rotated axis times the scale along that
                // axis. For 90 degrees about z, q is about (0, 0, 0.707, 0.707), and the x axis
                // becomes (1 - 2 * 0.5, 2 * 0.5, 0) = (0, 1, 0) before scaling.
                m.c[0] = Scale(Float4(1 - 2 * (q.y * q.y + q.z * q.z), 2 * (q.x * q.y + q.w * q.z),
                                   2 * (q.x * q.z - q.w * q.y), 0),
                    x.s.x);
                m.c[1] = Scale(Float4(2 * (q.x * q.y - q.w * q.z), 1 - 2 * (q.x * q.x + q.z * q.z),
                                   2 * (q.y * q.z + q.w * q.x), 0),
                    x.s.y);
                m.c[2] = Scale(Float4(2 * (q.x * q.z + q.w * q.y), 2 * (q.y * q.z - q.w * q.x),
                                   1 - 2 * (q.x * q.x + q.y * q.y), 0),
                    x.s.z);
                m.c[3] = Float4(x.t.x, x.t.y, x.t.z, x.t.w);
            }
        }

        // Going up in index means a parent's global transform is ready before its children use it.
        // It also lets local and global be the same pose, since a node's local value is read just
        // before it is replaced.
        void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
        {
            if (skeleton.m_NodeCount == 0)
                return;
            global.m_NodeX[0] = local.m_NodeX[0];
            for (uint32_t i = 1; i < skeleton.m_NodeCount; ++i)
            {
                // A node without a parent earlier in the list (-1, or damaged data) is its own root.
                const int32_t parent = ParentOf(skeleton, int32_t(i));
                global.m_NodeX[i] = parent >= 0 && uint32_t(parent) < i
                    ? Compose(global.m_NodeX[size_t(parent)], local.m_NodeX[i])
                    : local.m_NodeX[i];
            }
        }

        void SkeletonMatrixPoseComputeGlobal(const Skeleton& skeleton, const SkeletonMatrixPose& local,
            SkeletonMatrixPose& global)
        {
            if (skeleton.m_NodeCount == 0)
                return;
            global.m_NodeMatrix[0] = local.m_NodeMatrix[0];
            for (uint32_t i = 1; i < skeleton.m_NodeCount; ++i)
            {
                const float4x4& p = global.m_NodeMatrix[size_t(ParentOf(skeleton, int32_t(i)))];
                const float4x4& l = local.m_NodeMatrix[i];
                float4x4 result;
                for (int k = 0; k < 4; ++k)
                {
                    const float4& col = l.c[k];
                    // Multiplies by the parent's three axis columns only, which treats every child
                    // column as a direction. The result is built in a separate matrix so that it
                    // also holds when both poses are the same object.
                    result.c[k] = Add(Add(Scale(p.c[0], col.x), Scale(p.c[1], col.y)), Scale(p.c[2], col.z));
                }
                // Only the translation column is a position, so only it takes the parent's
                // translation.
                result.c[3] = Add(result.c[3], p.c[3]);
                global.m_NodeMatrix[i] = result;
            }
        }

        // Recurses to the top of the chain and composes on the way back, so call depth equals
        // chain length. With nodes 0-1-2-3, node 3 and stop node 2, node 2 is composed with
        // whatever global holds for node 1, then node 3 with node 2. A stop node that is not on
        // the chain lets the walk run to the root.
        void SkeletonPoseComputeGlobalNode(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
            int32_t node, int32_t stopNode)
        {
            const int32_t parent = ParentOf(skeleton, node);
            if (parent == -1)
            {
                global.m_NodeX[size_t(node)] = local.m_NodeX[size_t(node)];
                return;
            }
            if (node != stopNode)
                SkeletonPoseComputeGlobalNode(skeleton, local, global, parent, stopNode);
            global.m_NodeX[size_t(node)] = Compose(global.m_NodeX[size_t(parent)], local.m_NodeX[size_t(node)]);
        }

        // A node and its parent are both read as global transforms, so the two poses must be
        // different objects: in place, a parent would already be local when its children read it.
        void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
        {
            if (skeleton.m_NodeCount == 0)
                return;
            for (uint32_t i = 1; i < skeleton.m_NodeCount; ++i)
                local.m_NodeX[i] = LocalFromGlobal(global.m_NodeX[size_t(ParentOf(skeleton, int32_t(i)))],
                    global.m_NodeX[i]);
            local.m_NodeX[0] = global.m_NodeX[0];
        }

        // Walks upward, so a parent is still global when its child reads it. Unlike the whole-pose
        // version, this order also works with one pose passed as both arguments.
        void SkeletonPoseComputeLocalNode(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
            int32_t node, int32_t stopNode)
        {
            for (;;)
            {
                const int32_t parent = ParentOf(skeleton, node);
                if (parent == -1)
                {
                    local.m_NodeX[size_t(node)] = global.m_NodeX[size_t(node)];
                    return;
                }
                local.m_NodeX[size_t(node)] = LocalFromGlobal(global.m_NodeX[size_t(parent)],
                    global.m_NodeX[size_t(node)]);
                if (node == stopNode)
                    return;
                node = parent;
            }
        }

        // A linear search in which the first match wins, so of several nodes with the same
        // identifier only the lowest index can be found.
        int32_t FindSkeletonNode(const Skeleton& skeleton, uint32_t id)
        {
            for (uint32_t i = 0; i < skeleton.m_NodeCount; ++i)
                if (skeleton.m_NodeIDArray[i] == id)
                    return int32_t(i);
            return -1;
        }

        // map must have room for one entry per node of a.
        void BuildSkeletonNodeMap(int32_t* map, const Skeleton& a, const Skeleton& b)
        {
            for (uint32_t i = 0; i < a.m_NodeCount; ++i)
                map[i] = FindSkeletonNode(b, a.m_NodeIDArray[i]);
        }

        void InvertSkeletonNodeMap(int32_t* inverse, const int32_t* map, const Skeleton& a, const Skeleton& b)
        {
            // Filled first because nodes of b that no entry points to are not visited by the loop,
            // and inverse must have room for all nodes of b.
            std::fill(inverse, inverse + b.m_NodeCount, -1);
            for (uint32_t i = 0; i < a.m_NodeCount; ++i)
                if (map[i] != -1)
                    inverse[map[i]] = int32_t(i);
        }

        void ChainGlobalRotations(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
            int32_t node, int32_t stopNode)
        {
            const int32_t parent = ParentOf(skeleton, node);
            if (parent == -1)
            {
                global.m_NodeX[size_t(node)].q = local.m_NodeX[size_t(node)].q;
                return;
            }
            if (node != stopNode)
                ChainGlobalRotations(skeleton, local, global, parent, stopNode);
            // Normalizing at each link keeps rounding error from growing along a long chain, and
            // the child's product then starts from a unit rotation.
            global.m_NodeX[size_t(node)].q = Normalize(
                QuatProduct(global.m_NodeX[size_t(parent)].q, local.m_NodeX[size_t(node)].q));
        }

        void ChainLocalRotations(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
            int32_t node, int32_t stopNode)
        {
            for (;;)
            {
                const int32_t parent = ParentOf(skeleton, node);
                if (parent == -1)
                {
                    local.m_NodeX[size_t(node)].q = global.m_NodeX[size_t(node)].q;
                    return;
                }
                // The conjugate takes the parent's rotation off the left side and needs a unit
                // quaternion. Both rotations read here are global, and climbing from child to
                // parent keeps that true when the two poses are the same.
                local.m_NodeX[size_t(node)].q = Normalize(
                    QuatProduct(Conjugate(global.m_NodeX[size_t(parent)].q), global.m_NodeX[size_t(node)].q));
                if (node == stopNode)
                    return;
                node = parent;
            }
        }

        // Starts with the node's own rotation and applies one ancestor after another on the left,
        // so no global pose is needed. The node's own scale plays no part.
        float4 NodeGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
        {
            float4 q = local.m_NodeX[size_t(node)].q;
            for (int32_t p = ParentOf(skeleton, node); p != -1; p = ParentOf(skeleton, p))
            {
                const float3& s = local.m_NodeX[size_t(p)].s;
                // Mirroring space flips the rotation components whose two other axes differ in
                // sign. An ancestor scale of (-1, 1, 1) keeps x and negates y and z, while (-1,
                // -1, -1) changes nothing.
                const float4 mirrored = Float4(q.x * MirrorSign(s.y, s.z), q.y * MirrorSign(s.x, s.z),
                    q.z * MirrorSign(s.x, s.y), q.w);
                q = QuatProduct(local.m_NodeX[size_t(p)].q, mirrored);
            }
            return q;
        }

        void AlignBoneAxis(const Skeleton& skeleton, const float4& reference, float4& q, int32_t node)
        {
            // Nodes without muscle axes have no bone direction defined here, so q stays as it is.
            const int32_t axesIndex = skeleton.m_NodeArray[size_t(node)].axesIndex;
            if (axesIndex == -1)
                return;
            const float4& post = skeleton.m_BoneAxesArray[size_t(axesIndex)].m_PostRotation;
            // The bone points along the x axis of the frame after the post rotation. u is the
            // wanted direction and v the present one.
            const float3 u = Rotate(Normalize(QuatProduct(reference, post)), Float3(1, 0, 0));
            const float3 v = Rotate(Normalize(QuatProduct(q, post)), Float3(1, 0, 0));
            const float3 axis = Cross(v, u);
            // The cross product and the dot product plus the lengths form, once normalized, the
            // shortest rotation from v to u without needing an angle. For v = (1, 0, 0) and u =
            // (0, 1, 0) it is (0, 0, 1, 1) before normalizing, which is 90 degrees about z.
            const float4 r = Normalize(Float4(axis.x, axis.y, axis.z, Dot(v, u) + std::sqrt(Dot(u, u) * Dot(v, v))));
            // The correction goes on the left because u and v are expressed in the outer frame,
            // not in the node's own.
            q = Normalize(QuatProduct(r, q));
        }
    }
}
