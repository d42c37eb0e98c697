// The component through which every UI graphic draws: it keeps the mesh, materials, textures,
// colour and clipping it is given, records what changed, and copies the changes into its element
// of the canvas when the canvas manager syncs it.
#pragma once

#include "Modules/UI/UIStructs.h"
#include "Runtime/GameObjects/Component.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"

class Mesh;
class Material;
class Texture;

namespace UI
{
    class Canvas;

    enum CanvasRendererDirty : uint16_t
    {
        kDirtyCanvasRect = 0x001,
        kDirtyTransform = 0x002,
        kDirtyLocalBounds = 0x004,
        kDirtyMaterials = 0x008,
        kDirtyClip = 0x010,
        kDirtyMesh = 0x020,
        kDirtyColor = 0x040,
        kDirtyGroupAlpha = 0x080,
        kDirtyNewElement = 0x100,
        kDirtyCull = 0x200,
        kDirtyForceSync = 0x400,
        kDirtyAllElement = 0x3FF,
    };

    class CanvasRenderer : public Component
    {
        LUDEX_DECLARE_OBJECT(CanvasRenderer, Component)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        CanvasRenderer(MemLabelId label, ObjectCreationMode mode);
        ~CanvasRenderer() override;

        static void InitializeClass();
        static void CleanupClass();

        void WillDestroy() override;
        void AwakeFromLoad(int32_t awakeMode) override;
        void CheckConsistency() override;
        void WillDestroyComponent() override;
        void Deactivate(int32_t deactivateMode) override;

        // Takes a reference on the mesh block (null drops the mesh); the bounds are its vertices'.
        void SetMesh(SharedMeshData* mesh);
        // A readable mesh's block with the mesh's own bounds; an unreadable one is refused with an error
        // and leaves no mesh.
        void SetMesh(const Mesh* mesh);
        SharedMeshData* GetMesh() const { return m_Mesh; }
        void SetMaterialCount(int count);
        void SetPopMaterialCount(int count);
        int GetMaterialCount() const { return int(m_Materials.size()); }
        void SetMaterial(Material* material, int index);
        void SetPopMaterial(Material* material, int index);
        Material* GetMaterial(int index) const;
        void SetTexture(Texture* texture);
        void SetAlphaTexture(Texture* texture);
        void SetColor(const ColorRGBAf& color);
        const ColorRGBAf& GetColor() const { return m_Color; }
        void EnableRectClipping(const Rectf& rect);
        void DisableRectClipping();
        void SetCull(bool cull);
        bool GetCull() const { return m_Cull; }
        void SetCullTransparentMesh(bool value) { m_CullTransparentMesh = value; }
        void SetHasPopInstruction(bool value);
        bool GetHasPopInstruction() const { return m_HasPopInstruction; }
        void Clear();
        bool GetHasMoved();
        int GetAbsoluteDepth() const { return m_PrimarySlot.renderData ? m_PrimarySlot.absoluteDepth : -1; }

        Canvas* GetCanvas() const { return m_Canvas; }
        void SetCanvas(Canvas* canvas);
        void RegisterElement(Canvas& canvas, bool pop);
        void SyncToCanvas();
        void ReleaseElement(CanvasElementSlot& slot);
        uint16_t GetDirty() const { return m_Dirty; }
        const CanvasElementSlot& GetPrimarySlot() const { return m_PrimarySlot; }
        const CanvasElementSlot& GetPopSlot() const { return m_PopSlot; }

        void MarkDirty(uint16_t bits);
        // Runs the pending transform and sibling changes of every renderer.
        static void ProcessChangeSystems();

        // Conversions between a managed list of UI vertex records and the per-channel lists a
        // mesh is built from; the target lists are written in place (Modules/UI/UIVertexStreams).
        static void SplitUIVertexStreams(ScriptingObjectPtr verts, ScriptingObjectPtr positions,
            ScriptingObjectPtr colors, ScriptingObjectPtr uv0S, ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S,
            ScriptingObjectPtr uv3S, ScriptingObjectPtr normals, ScriptingObjectPtr tangents);
        static void SplitIndicesStreams(ScriptingObjectPtr verts, ScriptingObjectPtr indices);
        // One record per index; an index outside a channel list skips its record with an error.
        static void CreateUIVertexStream(ScriptingObjectPtr verts, ScriptingObjectPtr positions,
            ScriptingObjectPtr colors, ScriptingObjectPtr uv0S, ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S,
            ScriptingObjectPtr uv3S, ScriptingObjectPtr normals, ScriptingObjectPtr tangents,
            ScriptingObjectPtr indices);
        static void OnParentChanged(CanvasRenderer& renderer);

    private:
        // Turns this renderer's interest in the move and sibling-order systems on or off.
        void SetChangeSystemsInterest(bool interested);
        void SetMeshData(SharedMeshData* mesh, const MinMaxAABB& bounds, const char* name, int32_t instanceID);
        void UpdateTotals();
        void SetMaterialAt(dynamic_array<int32_t>& materials, Material* material, int index);

        ColorRGBAf m_Color;
        SharedMeshData* m_Mesh;
        MinMaxAABB m_LocalBounds;
        dynamic_array<int32_t> m_Materials{kMemDynamicArray};
        dynamic_array<int32_t> m_PopMaterials{kMemDynamicArray};
        int32_t m_TextureID;
        int32_t m_TextureInstanceID;
        int32_t m_AlphaTextureID;
        Vector2f m_TexelSize;
        float m_TextureWidth;
        float m_TextureHeight;
        bool m_TextureSampleAdd;
        uint16_t m_Dirty;
        bool m_Cull;
        bool m_CullTransparentMesh;
        bool m_RectClipping;
        Rectf m_ClipRect;
        bool m_HasPopInstruction;
        Canvas* m_Canvas;
        uint32_t m_AddedVertexCount;
        uint32_t m_AddedIndexCount;
        bool m_InChangeSystems;
        CanvasElementSlot m_PrimarySlot;
        CanvasElementSlot m_PopSlot;
    };

    // A mesh is transparent when it has no vertices, or a float or byte colour channel whose alphas
    // are all (nearly) zero.
    bool IsMeshTransparent(const SharedMeshData& mesh);
}
