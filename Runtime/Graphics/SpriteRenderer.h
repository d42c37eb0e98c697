// The component that draws a sprite on its game object, tinted, flipped, and in one of three draw
// modes (simple, sliced, tiled). It is a sprite user: the sprite tells it when it changes or goes away.
#pragma once

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Math/Color.h"

class RenderNodeQueue;
struct RenderNode;
class Texture2D;
struct SharedMeshData;
struct SpritePropertySheet;

// Packed vertex colour of a tint: linear colour space converts red, green and blue from gamma.
ColorRGBA32 GetSpriteVertexColor(const ColorRGBAf& color);

struct DeviceStencilState;
struct GfxStencilState;

// The stencil states of the mask interactions (0 none, 1 visible inside masks, 2 visible outside),
// drawn with stencil reference 1. Made on the first sprite draw of each graphics device;
// out-of-range interactions get none.
GfxStencilState GetSpriteMaskStencilDescription(int32_t interaction);
void CreateSpriteMaskStencilStates();
// Drops the states of the device going away and marks every sprite renderer's sliced and tiled
// render data changed, so its buffers are filled again on the next device.
void ReleaseSpriteMaskStencilStates();
// Null without a device.
const DeviceStencilState* GetSpriteMaskStencilState(int32_t interaction);

struct SpriteTilingProperty;

class SpriteRenderer : public Renderer, public SpriteUser
{
    LUDEX_DECLARE_OBJECT(SpriteRenderer, Renderer)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    enum DrawMode
    {
        kDrawModeSimple = 0,
        kDrawModeSliced = 1,
        kDrawModeTiled = 2
    };

    SpriteRenderer(MemLabelId label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    static void InitializeClass();
    // The engine-wide list of sliced and tiled render data that a device shutdown marks changed; a data
    // already listed is not added again (warning).
    static void RegisterNineSliceRenderData(SpriteRenderData& data);
    static void UnregisterNineSliceRenderData(SpriteRenderData& data);

    void AwakeFromLoad(int32_t awakeMode) override;
    void WillDestroy() override;
    void CheckConsistency() override;
    void Reset() override;

    void OnSpriteDestroyed() override;
    void OnSpriteChanged() override;
    void UpdateSpriteBinding(bool updateBounds) override;

    Sprite* GetSprite() const { return m_Sprite; }
    // The stored reference, not loaded.
    PPtr<Sprite> GetSpritePPtr() const { return m_Sprite; }
    void SetSprite(PPtr<Sprite> sprite);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color)
    {
        MarkNodeInputsChanged();
        m_Color = color;
    }
    bool GetFlipX() const { return m_FlipX; }
    bool GetFlipY() const { return m_FlipY; }
    void SetFlipX(bool flip);
    void SetFlipY(bool flip);
    int32_t GetMaskInteraction() const { return m_MaskInteraction; }
    // The "_MaskInteractionEnabled" value of its sheet.
    float GetMaskInteractionEnabled() const { return m_MaskInteraction != 0 ? 1.0f : 0.0f; }
    void SetMaskInteraction(int32_t interaction);
    int32_t GetSpriteSortPoint() const { return m_SpriteSortPoint; }
    void SetSpriteSortPoint(int32_t point)
    {
        MarkNodeInputsChanged();
        m_SpriteSortPoint = point;
    }
    int32_t GetDrawMode() const { return m_DrawMode; }
    void SetDrawMode(int32_t mode);
    // The drawing size of sliced and tiled sprites, in units.
    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);
    int32_t GetTileMode() const { return m_SpriteTileMode; }
    void SetTileMode(int32_t mode);
    float GetAdaptiveModeThreshold() const { return m_AdaptiveModeThreshold; }
    void SetAdaptiveModeThreshold(float threshold);
    bool GetWasSpriteAssigned() const { return m_WasSpriteAssigned; }

    // Local bounds: the sprite's (flipped) for simple drawing, the drawing size round the pivot otherwise.
    AABB GetSpriteBounds(bool useSize) const;
    AABB GetLocalBounds() const { return ComputeLocalAABB(); }
    bool PrepareForDraw(bool queryOnly);
    SpriteRenderData* SelectRenderData();
    // Adds one node to the queue, its light and reflection probes resolved; -1 (and no node) without
    // a sprite, with more than one material or without a complete mesh (silently: node preparation is
    // what reports an incomplete mesh).
    int32_t AddAsRenderNode(RenderNodeQueue& queue) override;
    // The same for node preparation: `reportIncompleteMesh` logs an incomplete mesh.
    int32_t AddSpriteRenderNode(RenderNodeQueue& queue, bool reportIncompleteMesh);
    // Brings the sliced or tiled data and the local bounds up to date, then tells the game object's
    // components the new "OnSpriteTilingPropertyChange".
    void RefreshRenderData();
    // The layout colliders that follow the renderer take: the sprite's border, pivot and size in
    // units, the drawing size, draw mode and tile settings.
    void FillTilingProperty(SpriteTilingProperty& property) const;
    // The sliced or tiled mesh, current once a draw preparation has run; null in simple mode.
    const SharedMeshData* GetTilingMesh() const;
    // The renderer's sprite property sheet for the texture, one reference for the caller; kept from
    // frame to frame while the texture's values stay the same. Null without a texture. `shared`, a
    // sheet already taken for the same texture in this preparation, replaces the renderer's own.
    // The current sprite's secondary textures; null when it has none.
    const dynamic_array<SecondarySpriteTexture>* SecondaryTextures() const;
    // The current sprite's alpha texture, when it resolves.
    Texture2D* AlphaTexture() const;
    // Whether the current sprite names an alpha texture or secondary textures.
    bool HasExtraTextures() const;
    SpritePropertySheet* AcquirePropertySheet(Texture2D* texture, SpritePropertySheet* shared = nullptr);
    // The same without a reference for the caller.
    SpritePropertySheet* UpdatePropertySheet(Texture2D* texture, SpritePropertySheet* shared);
    // Writes the sprite's "_MainTex" and "_MainTex_TexelSize" (unless skipTextures) and
    // "_MaskInteractionEnabled" into the renderer-wide sheet, where material animation and property
    // reads find them. Nothing without a sprite.
    void UpdateMaterialProperties(bool skipTextures);
    // The renderer-wide sheet a node applies: null while it holds only what UpdateMaterialProperties
    // wrote, since the node's sprite sheet carries the same values (and the nodes stay batchable).
    SharedPropertySheet* GetDrawnCustomProperties() const;
    // What a node preparation reads beyond the renderer itself, for loading ahead.
    const void* GetPropertySheetAddress() const { return m_PropertySheet; }
    // Where the sliced or tiled data starts; the renderer's fields before it are the ones a simple
    // sprite's preparation reads.
    const void* GetSlicedDataAddress() const { return &m_NineSliceRenderData; }
    // Where what keeping a node reads starts and ends.
    const void* GetKeptNodeAddress() const { return &m_KeptNode; }
    const void* GetKeptNodeEnd() const { return &m_MaskInteraction + 1; }

    // The node the renderer's last main-thread preparation wrote and what it was made from (a
    // simple sprite's): while the renderer's node inputs version stays the same and the queue's slot
    // still holds that node, the next preparation keeps it and writes only what points into the
    // queue's memory. Its probes were resolved from the renderer alone, or from a scene without probe
    // data (kept only while the scene has none); a node whose probes read the scene is not kept.
    enum KeptProbes : int32_t
    {
        kKeptProbesFromRenderer,
        kKeptProbesWithoutProbeData,
        kKeptProbesFromScene,
    };
    struct KeptNode
    {
        const RenderNode* node = nullptr;
        Sprite* sprite = nullptr;
        const SpritePropertySheet* sheet = nullptr;
        uint32_t version = 0;
        int32_t material = 0;
        KeptProbes probes = kKeptProbesFromRenderer;
    };
    const KeptNode& GetKeptNode() const { return m_KeptNode; }
    void SetKeptNode(const KeptNode& kept) { m_KeptNode = kept; }

protected:
    AABB ComputeLocalAABB() const override;

private:
    void KeepWorldSizeOnModeChange(const AABB& oldBounds);
    // Lays out and generates the sliced or tiled mesh when its inputs changed.
    void UpdateTiling();

    // What keeping a node reads, together: the kept node, then the record's values.
    KeptNode m_KeptNode;
    ColorRGBAf m_Color;
    bool m_FlipX;
    bool m_FlipY;
    int32_t m_MaskInteraction;
    PPtr<Sprite> m_Sprite;
    int32_t m_SpriteSortPoint;
    Vector2f m_Size;
    int32_t m_DrawMode;
    float m_AdaptiveModeThreshold;
    int32_t m_SpriteTileMode;
    int32_t m_PreviousDrawMode;
    bool m_WasSpriteAssigned;
    bool m_TilingDirty;
    SpritePropertySheet* m_PropertySheet;
    // The renderer-wide sheet as UpdateMaterialProperties last left it (compared, never read).
    const SharedPropertySheet* m_OwnCustomProperties;
    uint32_t m_OwnCustomPropertiesHash;
    int32_t m_OwnCustomPropertiesCount;
    // Last: a simple sprite's draw preparation reads the renderer up to here and no further.
    SpriteRenderData m_NineSliceRenderData;
};
