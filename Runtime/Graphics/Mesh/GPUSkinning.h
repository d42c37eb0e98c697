// Skinned vertices in a device vertex buffer, made on the GPU by the built-in skinning compute shader
// where that can run, else on the CPU and uploaded.
#pragma once

#include <cstdint>

class GfxBuffer;
class GfxDevice;
struct SkinningJobRecord;
struct SkinningOutput;

// The player settings' "gpuSkinning"; off until they load.
void SetGPUSkinningRequested(bool requested);
bool IsGPUSkinningRequested();
// Bones, and blend shapes, are applied on the GPU: asked for, the device has compute shaders and the
// built-in skinning shader, or the blend shape shader.
bool SupportsGPUSkinning();
bool SupportsGPUBlendShapes();
// The GPU path: the job has bones, blend shapes or both, and each of them is applied on the GPU.
bool ShouldSkinOnGPU(const SkinningJobRecord& record);

// One skinned mesh's vertex buffer: position (3 floats), then normal (3) and tangent (4) when asked
// for; a channel the mesh does not have as 32-bit floats stays zero. The source vertices go up in a
// buffer of its own, in the kernels' layout, rather than being read from the mesh's streams.
class SkinnedVertexBuffer
{
public:
    SkinnedVertexBuffer(bool normals, bool tangents) : m_Normals(normals), m_Tangents(tangents) {}
    ~SkinnedVertexBuffer();
    SkinnedVertexBuffer(const SkinnedVertexBuffer&) = delete;
    SkinnedVertexBuffer& operator=(const SkinnedVertexBuffer&) = delete;

    // Skins the record's vertices into the buffer (made or resized here): when onGPU, each applied
    // blend shape frame through ApplyBlendShapesOnGPU and then the bones through SkinOnGPU (a job
    // without bones ends after its blend shapes); else with the CPU skinning. Blend shapes into a
    // layout of tangents without normals take the CPU path. False without vertices or positions,
    // and on the GPU without bones or blend shapes.
    bool Skin(GfxDevice& device, SkinningJobRecord& record, bool onGPU);
    GfxBuffer* GetVertexBuffer() const { return m_Output; }
    uint32_t GetStride() const { return uint32_t(FloatsPerVertex() * sizeof(float)); }
    void Release(GfxDevice& device);

private:
    int FloatsPerVertex() const { return 3 + (m_Normals ? 3 : 0) + (m_Tangents ? 4 : 0); }
    bool SkinOnGPU(GfxDevice& device, SkinningJobRecord& record);
    bool SkinOnCPU(GfxDevice& device, SkinningJobRecord& record);
    void ApplyBlendShapes(GfxDevice& device, const SkinningJobRecord& record, const SkinningOutput& filled,
        GfxBuffer* vertices, uint32_t flags);

    bool m_Normals;
    bool m_Tangents;
    GfxBuffer* m_Source = nullptr;
    GfxBuffer* m_Skin = nullptr;
    GfxBuffer* m_Matrices = nullptr;
    GfxBuffer* m_Output = nullptr;
    GfxBuffer* m_BlendShapes = nullptr;
};
