// The hook skinned-mesh rendering calls for the bone matrices of a mesh posed by an animator
// whose pose lives in its avatar data: the animation module installs it while it is initialised.
#pragma once

#include <cstdint>

#include "Runtime/Transform/TransformHierarchy.h"

class Animator;
class Matrix4x4f;
struct SharedMeshData;

// Filled by the caller, in the temporary job allocator when the job owns it.
struct SkinMatricesJobData
{
    Animator* animator = nullptr;
    // For each output matrix, the skeleton node index of its bone.
    const int32_t* boneIndices = nullptr;
    // The node whose global pose is the frame of the output.
    int32_t rootIndex = 0;
    int32_t boneCount = 0;
    // Supplies one bind pose per bone; may be null.
    SharedMeshData* meshData = nullptr;
    // The skeleton's global matrices unchanged: no root frame, no bind pose.
    bool poseOnly = false;
    // The animator's transform, used when the pose must be built from the avatar's default pose.
    TransformAccess rootAccess{nullptr, 0};
    // The job drops its reference of meshData and frees the record (kMemTempJobAlloc) when done.
    bool ownsRecord = false;
    // boneCount matrices, 16-byte aligned.
    Matrix4x4f* output = nullptr;
};

typedef void (*CalculateSkinMatricesFunction)(SkinMatricesJobData* job);

// Null while the animation module is not initialised.
CalculateSkinMatricesFunction GetAnimatorSkinMatricesHook();
void SetAnimatorSkinMatricesHook(CalculateSkinMatricesFunction function);
