// Skeletons (nodes with parent links, identifiers and optional muscle axes), per-node transform poses
// and matrix poses, masks, and the conversions between local and global poses.
#pragma once

#include <cstdint>

#include "Modules/Animation/kinetra/Blob.h"

namespace kinetra
{
    namespace skeleton
    {
        struct SkeletonNode
        {
            int32_t parentIndex = -1;
            int32_t axesIndex = -1;
        };

        // A muscle-driven node: local rotation q and muscle-space rotation q' relate by
        // q' = conj(pre)·q·post.
        struct BoneAxes
        {
            float4 m_PreRotation = Float4(0, 0, 0, 1);
            float4 m_PostRotation = Float4(0, 0, 0, 1);
            // Only the sign bits of x, y, z: a negative axis is mirrored.
            float4 m_AxisSign = Float4(1, 1, 1, 1);
            float4 m_LimitMin = Float4(1, 1, 1, 1);
            float4 m_LimitMax = Float4(-1, -1, -1, -1);
            float m_BoneLength = 1.0f;
            int32_t m_AxesKind = 3;
        };

        // Parents precede their children; node 0 is the root.
        struct Skeleton
        {
            uint32_t m_NodeCount = 0;
            OffsetPtr<SkeletonNode> m_NodeArray;
            OffsetPtr<uint32_t> m_NodeIDArray;
            uint32_t m_AxesCount = 0;
            OffsetPtr<BoneAxes> m_BoneAxesArray;
        };

        struct SkeletonPose
        {
            BlobArray<xform> m_NodeX;
        };

        // Four columns; the fourth holds the translation.
        struct alignas(16) float4x4
        {
            float4 c[4];
        };

        struct SkeletonMatrixPose
        {
            BlobArray<float4x4> m_NodeMatrix;
        };

        struct SkeletonMaskElement
        {
            uint32_t m_PathHash = 0;
            float m_Weight = 0.0f;
        };

        struct alignas(8) SkeletonMask
        {
            BlobArray<SkeletonMaskElement> m_Data;
        };

        Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, RuntimeBaseAllocator& allocator);
        void DestroySkeleton(Skeleton* skeleton, RuntimeBaseAllocator& allocator);
        // Identity transforms with scale (1, 1, 1, 1).
        SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, RuntimeBaseAllocator& allocator);
        void DestroySkeletonPose(SkeletonPose* pose, RuntimeBaseAllocator& allocator);
        SkeletonMatrixPose* CreateSkeletonMatrixPose(const Skeleton& skeleton, RuntimeBaseAllocator& allocator);
        void DestroySkeletonMatrixPose(SkeletonMatrixPose* pose, RuntimeBaseAllocator& allocator);
        SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* elements,
            RuntimeBaseAllocator& allocator);
        void DestroySkeletonMask(SkeletonMask* mask, RuntimeBaseAllocator& allocator);

        // Indices, maps and identifiers are not checked: they must belong to the skeletons given.
        void CopySkeletonPose(const SkeletonPose& source, SkeletonPose& destination);
        // destination[map[i]] = source[i] for i < count and map[i] != -1.
        void CopySkeletonPoseByIndex(const SkeletonPose& source, SkeletonPose& destination, uint32_t count,
            const int32_t* map);
        // Each source node to the first destination node of the same identifier.
        void CopySkeletonPoseByID(const Skeleton& sourceSkeleton, const SkeletonPose& source,
            const Skeleton& destinationSkeleton, SkeletonPose& destination);
        void SkeletonPoseToMatrices(const SkeletonPose& pose, SkeletonMatrixPose& matrices);

        void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
        void SkeletonMatrixPoseComputeGlobal(const Skeleton& skeleton, const SkeletonMatrixPose& local,
            SkeletonMatrixPose& global);
        // The node's global transform, its ancestors' computed first up to the stop node, whose
        // parent's global transform is taken as the global pose holds it.
        void SkeletonPoseComputeGlobalNode(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
            int32_t node, int32_t stopNode);
        void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
        // Local transforms from the node up to the stop node (inclusive) or the root.
        void SkeletonPoseComputeLocalNode(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
            int32_t node, int32_t stopNode);

        int32_t FindSkeletonNode(const Skeleton& skeleton, uint32_t id);
        // map[i] = the node of b with a's identifier i, or -1.
        void BuildSkeletonNodeMap(int32_t* map, const Skeleton& a, const Skeleton& b);
        // inverse[j] = the last node i of a with map[i] = j, or -1.
        void InvertSkeletonNodeMap(int32_t* inverse, const int32_t* map, const Skeleton& a, const Skeleton& b);

        // Rotation chains: only the rotations are read and written.
        void ChainGlobalRotations(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
            int32_t node, int32_t stopNode);
        void ChainLocalRotations(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
            int32_t node, int32_t stopNode);
        // The node's rotation through its ancestors, mirrored by their negative scales; not normalized.
        float4 NodeGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, int32_t node);
        // Turns q so that its bone direction is that of reference while it keeps its roll about the bone.
        void AlignBoneAxis(const Skeleton& skeleton, const float4& reference, float4& q, int32_t node);
    }
}
