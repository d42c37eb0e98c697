// What a sprite draws: its textures, its render mesh (shared, copy-on-write, so render jobs can keep
// it while the sprite is rebuilt), its rectangle in the texture, the mapping from positions to texture
// pixels and the settings word. Two flags say that UVs must be recomputed and that GPU buffers must be
// refilled.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxBuffer;
class Texture2D;
class VertexDeclaration;
struct SharedMeshData;

struct SecondarySpriteTexture
{
    PPtr<Texture2D> texture;
    core::string name;

    static const char* GetTypeString() { return "SecondarySpriteTexture"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(texture, "texture");
        transfer.Transfer(name, "name");
        transfer.Align();
    }
};

class SpriteRenderData
{
public:
    // Bits of the settings word.
    enum : uint32_t
    {
        kSettingsPacked = 1u << 0,
        kSettingsPackingMode = 1u << 1,
        kSettingsRotationShift = 2,
        kSettingsRotationMask = 0xFu << 2,
        kSettingsTightMesh = 1u << 6,
        kSettingsSkipUVUpdate = 1u << 7,
        kSettingsKeepWithoutTexture = 1u << 8,
    };

    explicit SpriteRenderData(MemLabelId label);
    ~SpriteRenderData();
    SpriteRenderData(const SpriteRenderData&) = delete;
    SpriteRenderData& operator=(const SpriteRenderData&) = delete;

    // Four vertices (top-left, top-right, bottom-left, bottom-right) of the rectangle around the pivot.
    void GenerateQuad(const Rectf& rect, const Vector2f& pivotOffset, float pixelsPerUnit);
    // The traced (or given) outline tessellated; the quad when that gives no triangles.
    void GenerateTightMesh(const Rectf& rect, const Vector2f& offset, uint32_t extrude, Rectf& outTextureRect,
        bool isPolygon, const dynamic_array<dynamic_array<Vector2f>>* customOutline, float pixelsPerUnit, float detail);
    // Fills texcoord0 from the positions; nothing without a texture.
    void GenerateUVs(bool force, const Vector2f& pivot, const Rectf& spriteRect);
    // Rebuilds the GPU copy of the mesh when it is stale.
    void UpdateGPUBuffers();
    // Drops the GPU copy and marks UVs and buffers stale.
    void InvalidateBuffers();
    // Drops the GPU copy and the mesh.
    void Release();

    // Null after Release.
    SharedMeshData* GetSharedMesh() const { return m_Mesh; }
    // A new reference on the mesh block for the caller to drop; null after Release.
    SharedMeshData* AcquireSharedMeshData() const;
    // Copies the block when another holder shares it (or makes one after Release).
    void UnshareData();
    SharedMeshData* AcquireUniqueMeshData();
    // A private mesh to write.
    SharedMeshData& GetWritableMesh();
    void AssignSecondaryTextures(const SecondarySpriteTexture* first, size_t count);
    Texture2D* ResolveTexture() const;
    // The live texture a reference names, or null (callable from jobs).
    static Texture2D* ResolveTextureReference(const PPtr<Texture2D>& reference);
    uint32_t GetPackingRotation() const { return (settingsRaw & kSettingsRotationMask) >> kSettingsRotationShift; }

    // GPU buffers: the index buffer and one vertex buffer per stream.
    GfxBuffer* GetIndexBuffer() const { return m_IndexBuffer; }
    GfxBuffer* GetVertexBuffer(int stream) const { return m_VertexBuffers[stream]; }
    VertexDeclaration* GetVertexDeclaration() const { return m_VertexDeclaration; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "SpriteRenderData"; }

    MemLabelId label;
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    dynamic_array<SecondarySpriteTexture> secondaryTextures;
    Rectf textureRect;
    Vector2f textureRectOffset;
    Vector2f atlasRectOffset;
    Vector4f uvTransform;
    float downscaleMultiplier;
    uint32_t settingsRaw;
    bool uvDirty;
    bool buffersDirty;
    // The last read's mesh was inconsistent and dropped.
    bool meshRefused = false;

    // Every index names a vertex, every submesh lies inside the index buffer, positions are floats.
    bool IsMeshConsistent() const;

private:
    void CreateGPUBuffers();
    void ReleaseGPUBuffers();

    SharedMeshData* m_Mesh;
    VertexDeclaration* m_VertexDeclaration;
    GfxBuffer* m_IndexBuffer;
    GfxBuffer* m_VertexBuffers[4];
};
