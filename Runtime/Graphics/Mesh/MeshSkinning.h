// Skin data of a mesh and CPU skinning: bone weights in 1-, 2-, 4- or variable-influence form
// (cached in the mesh's geometry block), the per-job skinning record with its pose matrices and
// blend shape weights, and the skinning itself, cut into vertex ranges run as jobs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/Mesh/BlendShapeSampling.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Mesh;
struct SharedMeshData;

enum : int32_t
{
    kVariableBoneInfluences = 255,
};

// The vertex data has the blend-weight channel or the mesh has variable-count weights.
bool HasSkinData(const SharedMeshData& data);
// The weights for 1, 2 or 4 influences (int32 bone, BoneWeights2, BoneWeights4) or the variable
// words (255); filled on first use. Null without weights and, with a message, for another count.
const void* GetBoneWeights(SharedMeshData& data, int32_t influences, size_t& byteSize);

// Influences a renderer skins with: its quality setting (0 automatic, 1, 2, 4), limited by the current
// quality level's skin weights when asked, then by the mesh's own influence count; 0 without a mesh.
int32_t GetQualityInfluences(int32_t rendererQuality, Mesh* mesh, bool applyQualitySettings);
// The blend shape weights worth applying: min(weights, channels), trimmed of trailing weights at most
// 1e-4 in size unless some full weight of the mesh is negative.
int32_t GetActiveBlendShapeCount(Mesh* mesh, const float* weights, uint32_t weightCount);

// Where skinned vertices go: positions always, normals and tangents when not null (and the mesh has
// them as 32-bit floats). Each holds the mesh's vertex count.
struct SkinningOutput
{
    Vector3f* positions = nullptr;
    Vector3f* normals = nullptr;
    Vector4f* tangents = nullptr;
};

// One allocation, 64-byte aligned: this header, then the pose matrices, then the blend shape weights.
struct alignas(64) SkinningJobRecord
{
    std::atomic<int32_t> refCount;
    int32_t boneCount;
    int32_t blendShapeCount;
    uint32_t vertexCount;
    // 1, 2, 4 or 255; 0 when only blend shapes apply.
    int32_t influences;
    const void* boneWeights;
    Matrix4x4f* poseMatrices;
    float* blendShapeWeights;
    // The mesh's shapes; the mesh stays alive and unchanged until the fence completed.
    const BlendShapeData* blendShapes;
    JobFence fence;
    SharedMeshData* sharedMeshData;
    SkinningOutput output;
};

// Room for boneCount matrices (one when 0) and blendShapeCount weights; reference count 1.
SkinningJobRecord* CreateSkinningJobRecord(int32_t boneCount, int32_t blendShapeCount);
// Drops one reference; the last waits for the fence, releases the geometry block and frees the record.
void ReleaseSkinningJobRecord(SkinningJobRecord* record);

// out[i] = root x bones[i] x bindPoses[i].
void CalculateSkinMatrices(const Matrix4x4f& root, const Matrix4x4f* bones, const Matrix4x4f* bindPoses,
    Matrix4x4f* out, int32_t count);

// A record for skinning mesh with one world matrix per bind pose (root: world to the output space) and
// the blend shape weights; null without vertices, with too few bones, or with a bone index past them
// (logged). The caller owns the record's reference.
SkinningJobRecord* PrepareSkinningJob(Mesh& mesh, const Matrix4x4f& root, const Matrix4x4f* boneMatrices,
    int32_t boneMatrixCount, const float* blendShapeWeights, uint32_t weightCount, int32_t rendererQuality);

// The mesh's own vertices [first, first + count) into out; answers the arrays it filled (the normals
// and tangents null where the mesh has none as 32-bit floats, all null without positions).
SkinningOutput CopySourceVertices(const SkinningJobRecord& record, const SkinningOutput& out, uint32_t first,
    uint32_t count);
// The frames the record's blend shape weights apply, with their weights (no limits), in the order
// both skinning paths add them.
void ComputeSkinningFrameWeights(const SkinningJobRecord& record, dynamic_array<BlendShapeFrameWeight>& out);
// Blend shapes, then skinning, of vertices [first, first + count) into out.
void SkinVertices(const SkinningJobRecord& record, const SkinningOutput& out, uint32_t first, uint32_t count);
// The blended bone matrix of each of four vertices: the sum of the weighted pose matrices of its
// influences (255: each entry's weight is its high half x 1.5259022e-5, not renormalised). The
// identity for a vertex past the record's, one without entries, or a record without bones.
void BlendBoneMatrices(const SkinningJobRecord& record, const uint32_t vertices[4], Matrix4x4f out[4]);
// The whole mesh into out: ranges of vertices as jobs on the job queue behind the record's fence (the
// record and out stay alive until it completed), or at once without a queue; the same vertices either way.
void ScheduleSkinning(SkinningJobRecord& record, const SkinningOutput& out);
void WaitForSkinning(SkinningJobRecord& record);
