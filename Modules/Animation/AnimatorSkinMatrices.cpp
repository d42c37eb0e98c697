/*
 * Turns a skeleton pose into one 4x4 matrix per bone of a skinned mesh.
 * CalculateAnimatorSkinMatrices picks the pose through GetSkinningPose, has WriteSkinMatrices
 * combine it with the root and bind poses, then frees what the job owns. The pose is either
 * borrowed from the animator or built temporarily from avatar defaults. Without a pose, the bones
 * get identity matrices and an error is logged.
 */
#include "Modules/Animation/AnimatorSkinMatrices.h"

#include <cstdint>
#include <cstring>

#include "Modules/Animation/Animator.h"
#include "Modules/Animation/kinetra/AvatarConstant.h"
#include "Modules/Animation/kinetra/XformMath.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    // The global transform of a hierarchy entry, composed from the root down.
    kinetra::xform SkinRootGlobalXform(const TransformAccess& access)
    {
        kinetra::xform global = kinetra::IdentityXform();
        if (access.hierarchy == nullptr || access.index < 0)
            return global;
        const TransformHierarchy& h = *access.hierarchy;
        // Filled from the entry up to its topmost parent, whose parent index is -1.
        dynamic_array<int32_t> chain(kMemTempJobAlloc);
        for (int32_t i = access.index; i != -1; i = h.parentIndex[i])
            chain.push_back(i);
        // Walks the chain backwards so parents are composed before children: a chain of 5, 2, 0 is
        // applied as 0, 2, 5. The decrement sits in the index expression, so depth 3 reads element
        // 2.
        for (size_t depth = chain.size(); depth > 0;)
        {
            const TransformTRS local = h.GetLocalTRS(chain[--depth]);
            const kinetra::xform x{kinetra::Float3(local.position.x, local.position.y, local.position.z),
                kinetra::Float4(local.rotation.x, local.rotation.y, local.rotation.z, local.rotation.w),
                kinetra::Float3(local.scale.x, local.scale.y, local.scale.z)};
            global = kinetra::math::Compose(global, x);
        }
        return global;
    }

    // The output may be misaligned (reported, still written): stored bytewise.
    void StoreSkinMatrix(Matrix4x4f* output, int32_t i, const Matrix4x4f& m)
    {
        std::memcpy(reinterpret_cast<uint8_t*>(output) + size_t(i) * sizeof(Matrix4x4f), m.GetPtr(),
            sizeof(Matrix4x4f));
    }

    Matrix4x4f SkinXformMatrix(const kinetra::xform& x)
    {
        Matrix4x4f m;
        m.SetTRS(Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), Vector3f(x.s.x, x.s.y, x.s.z));
        return m;
    }

    // The skinning pose: the last pose pass's, or the avatar's default pose placed at the root
    // transform (built in `temporary`). Null without a skeleton.
    const kinetra::skeleton::SkeletonPose* GetSkinningPose(const SkinMatricesJobData& job,
        kinetra::memory::HeapAllocator& allocator, kinetra::skeleton::SkeletonPose*& temporary)
    {
        if (job.animator == nullptr)
            return nullptr;
        const kinetra::animation::AvatarConstant* avatar = job.animator->GetAvatarConstant();
        const kinetra::skeleton::Skeleton* skeleton = avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
        if (skeleton == nullptr || skeleton->m_NodeCount == 0)
            return nullptr;
        // This pose still belongs to the animator; `temporary` stays null, so the caller has
        // nothing to destroy.
        if (const kinetra::skeleton::SkeletonPose* written = job.animator->GetWrittenSkeletonPose())
            return written;
        const kinetra::skeleton::SkeletonPose* defaults = avatar->m_AvatarDefaultPose.Get();
        if (defaults == nullptr)
            defaults = avatar->m_AvatarSkeletonPose.Get();
        // A pose with fewer nodes than the skeleton is refused, since it could not fill every node
        // of the copy made below.
        if (defaults == nullptr || defaults->m_NodeX.count < skeleton->m_NodeCount)
            return nullptr;
        kinetra::skeleton::SkeletonPose* local = kinetra::skeleton::CreateSkeletonPose(*skeleton, allocator);
        temporary = kinetra::skeleton::CreateSkeletonPose(*skeleton, allocator);
        // If only one allocation succeeded, `local` is released here, while `temporary` is left to
        // the caller, which destroys it on every path.
        if (local == nullptr || temporary == nullptr)
        {
            kinetra::skeleton::DestroySkeletonPose(local, allocator);
            return nullptr;
        }
        kinetra::skeleton::CopySkeletonPose(*defaults, *local);
        // Replaces the default value of node 0 and must come before the global pass, which reads
        // `local`; otherwise the pose would not be placed at the root transform.
        local->m_NodeX[0] = SkinRootGlobalXform(job.rootAccess);
        kinetra::skeleton::SkeletonPoseComputeGlobal(*skeleton, *local, *temporary);
        kinetra::skeleton::DestroySkeletonPose(local, allocator);
        return temporary;
    }

    // Each matrix is inverse root * bone global * bind pose, or just the bone global for poseOnly.
    // The caller must have checked that the output is not null.
    void WriteSkinMatrices(const SkinMatricesJobData& job, const kinetra::skeleton::SkeletonPose& pose)
    {
        const uint32_t nodeCount = pose.m_NodeX.count;
        const bool rootValid = job.rootIndex >= 0 && uint32_t(job.rootIndex) < nodeCount;
        // An out-of-range root index gives identity, so the bones are then not made relative to
        // any root.
        const kinetra::xform root = rootValid ? pose.m_NodeX[size_t(job.rootIndex)] : kinetra::IdentityXform();
        // The rigid inverse of the root's rotation and translation.
        const kinetra::float4 inverseRotation = kinetra::math::Conjugate(root.q);
        // The inverse translation is the negated position turned by the inverse rotation. A root
        // at (1, 0, 0) turned 90 degrees about z gives (0, -1, 0) here and (0, 1, 0) after
        // negation. The root's scale is not undone.
        const kinetra::float3 rotated = kinetra::math::Rotate(inverseRotation, root.t);
        const kinetra::float3 inverseTranslation = kinetra::Float3(-rotated.x, -rotated.y, -rotated.z);
        const Matrix4x4f inverse = SkinXformMatrix(
            kinetra::xform{inverseTranslation, inverseRotation, kinetra::Float3(1, 1, 1)});
        const SharedMeshData* mesh = job.meshData;
        for (int32_t i = 0; i < job.boneCount; ++i)
        {
            // Without an index table, or with an index outside the pose, the bone uses identity as
            // its global matrix and still goes through the steps below.
            const int32_t node = job.boneIndices != nullptr ? job.boneIndices[i] : -1;
            const Matrix4x4f global = node >= 0 && uint32_t(node) < nodeCount
                ? SkinXformMatrix(pose.m_NodeX[size_t(node)])
                : Matrix4x4f::identity;
            Matrix4x4f out;
            if (job.poseOnly)
                out = global;
            else
            {
                Matrix4x4f posed;
                MultiplyMatrices4x4(inverse, global, posed);
                // Bones beyond the mesh's bind poses keep the root-relative matrix alone.
                if (mesh != nullptr && size_t(i) < mesh->bindPoses.size())
                    MultiplyMatrices4x4(posed, mesh->bindPoses[size_t(i)], out);
                else
                    out = posed;
            }
            // Fixes the last row at 0, 0, 0, 1, so each stored matrix is exactly affine whatever
            // the products left there.
            out.Get(3, 0) = out.Get(3, 1) = out.Get(3, 2) = 0.0f;
            out.Get(3, 3) = 1.0f;
            StoreSkinMatrix(job.output, i, out);
        }
    }
}

// When ownsRecord is set, this call deletes the job, so the caller must not touch it afterwards.
// Otherwise the record and its mesh reference stay with the caller.
void CalculateAnimatorSkinMatrices(SkinMatricesJobData* job)
{
    if (job == nullptr)
        return;
    kinetra::memory::HeapAllocator allocator(kMemTempJobAlloc);
    kinetra::skeleton::SkeletonPose* temporary = nullptr;
    const kinetra::skeleton::SkeletonPose* pose = GetSkinningPose(*job, allocator, temporary);
    const bool writable = job->output != nullptr && job->boneCount > 0;
    if (pose == nullptr)
    {
        LUDEX_LOG_ERROR("no animated pose. thread failure.");
        // Identity gives the output defined contents even when there is no pose.
        for (int32_t i = 0; writable && i < job->boneCount; ++i)
            StoreSkinMatrix(job->output, i, Matrix4x4f::identity);
    }
    else
    {
        // The low four address bits must be zero: an address ending in hex 8 is reported, one
        // ending in hex 0 is not.
        if ((reinterpret_cast<uintptr_t>(job->output) & 15u) != 0)
            LUDEX_LOG_ERROR("Skin matrices must be 16-byte aligned");
        if (writable)
            WriteSkinMatrices(*job, *pose);
    }
    // Must follow the writing, because `pose` may point to this same object.
    kinetra::skeleton::DestroySkeletonPose(temporary, allocator);
    if (job->ownsRecord)
    {
        // The mesh reference is reached through the job, so it is released before the job is
        // deleted.
        if (job->meshData != nullptr)
            job->meshData->Release();
        LUDEX_DELETE(job, kMemTempJobAlloc);
    }
}
