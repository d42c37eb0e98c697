// "LudexEngine.UI.dll", namespace LudexEngine.UI: the sprite image (simple, sliced, tiled and filled
// geometry, layout sizes, alpha hit testing) and the mesh effects that rewrite a graphic's geometry
// (shadow, outline, position as second texture coordinate).
#pragma once

#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.CoreModule/Sprite.h"
#include "Managed/LudexEngine.CoreModule/SpriteAtlas.h"
#include "Managed/LudexEngine.UI/UiGraphics.h"
#include "Managed/LudexEngine.UI/UiLayout.h"
#include "Managed/LudexEngine.UI/UiMasking.h"

namespace LudexEngine
{
    namespace UI
    {
        enum class ImageType : int32_t
        {
            Simple = 0,
            Sliced = 1,
            Tiled = 2,
            Filled = 3,
        };

        enum class FillMethod : int32_t
        {
            Horizontal = 0,
            Vertical = 1,
            Radial90 = 2,
            Radial180 = 3,
            Radial360 = 4,
        };

        // A sprite drawn inside the rect transform, as one quad, nine slices, tiles or a partial fill.
        struct Image : MaskableGraphic
        {
            static inline Ref<Material> s_Etc1DefaultMaterial;
            static inline Ref<ostrel::Array<Vector2>> s_VertScratch;
            static inline Ref<ostrel::Array<Vector2>> s_UvScratch;
            static inline Ref<ostrel::Array<Vector3>> s_Xy;
            static inline Ref<ostrel::Array<Vector3>> s_Uv;
            static inline Ref<List<Image*>> s_TrackedTexturelessImages;
            static inline bool s_Initialized;

            Ref<Sprite> m_Sprite;
            ImageType m_Type;
            bool m_PreserveAspect;
            bool m_FillCenter;
            FillMethod m_FillMethod;
            float m_FillAmount;
            bool m_FillClockwise;
            int32_t m_FillOrigin;
            bool m_UseSpriteMesh;
            float m_PixelsPerUnitMultiplier;
            Ref<Sprite> m_OverrideSprite;
            float m_AlphaHitTestMinimumThreshold;
            bool m_Tracked;
            float m_CachedReferencePixelsPerUnit;

            static void _cctor();
            void _ctor();

            // The override sprite when set and alive, else the image's own sprite.
            Sprite* GetActiveSprite();
            Sprite* GetSprite() { return m_Sprite; }
            void SetSprite(Sprite* value);
            Sprite* GetOverrideSprite() { return GetActiveSprite(); }
            void SetOverrideSprite(Sprite* value);
            ImageType GetImageType() { return m_Type; }
            void SetImageType(ImageType value);
            bool GetPreserveAspect() { return m_PreserveAspect; }
            void SetPreserveAspect(bool value);
            bool GetFillCenter() { return m_FillCenter; }
            void SetFillCenter(bool value);
            FillMethod GetFillMethod() { return m_FillMethod; }
            void SetFillMethod(FillMethod value);
            float GetFillAmount() { return m_FillAmount; }
            void SetFillAmount(float value);
            bool GetFillClockwise() { return m_FillClockwise; }
            void SetFillClockwise(bool value);
            int32_t GetFillOrigin() { return m_FillOrigin; }
            void SetFillOrigin(int32_t value);
            bool GetUseSpriteMesh() { return m_UseSpriteMesh; }
            void SetUseSpriteMesh(bool value);
            float get_alphaHitTestMinimumThreshold() { return m_AlphaHitTestMinimumThreshold; }
            void set_alphaHitTestMinimumThreshold(float value) { m_AlphaHitTestMinimumThreshold = value; }
            float get_eventAlphaThreshold() { return 1.0f - m_AlphaHitTestMinimumThreshold; }
            void set_eventAlphaThreshold(float value) { m_AlphaHitTestMinimumThreshold = 1.0f - value; }
            float GetPixelsPerUnitMultiplier() { return m_PixelsPerUnitMultiplier; }
            void SetPixelsPerUnitMultiplier(float value);
            bool HasBorder();
            float GetPixelsPerUnit();
            float GetMultipliedPixelsPerUnit() { return GetPixelsPerUnit() * m_PixelsPerUnitMultiplier; }

            Texture* GetMainTextureImpl();
            Material* GetMaterialImpl();
            void UpdateMaterialImpl();
            void OnPopulateMeshImpl(VertexHelper* toFill);
            void SetNativeSizeImpl();

            void OnEnable();
            void OnDisable();
            void OnRectTransformDimensionsChange();
            void OnTransformParentChanged();
            void OnCanvasHierarchyChanged();

            OSTREL_DISPATCH(OnBeforeSerialize) void OnBeforeSerializeImpl() {}
            OSTREL_DISPATCH(OnAfterDeserialize) void OnAfterDeserializeImpl();

            OSTREL_DISPATCH(CalculateHorizontalInput) void CalculateHorizontalInputImpl() {}
            OSTREL_DISPATCH(CalculateVerticalInput) void CalculateVerticalInputImpl() {}
            OSTREL_DISPATCH(GetMinWidth) float GetMinWidthImpl() { return 0.0f; }
            OSTREL_DISPATCH(GetPreferredWidth) float GetPreferredWidthImpl();
            OSTREL_DISPATCH(GetFlexibleWidth) float GetFlexibleWidthImpl() { return -1.0f; }
            OSTREL_DISPATCH(GetMinHeight) float GetMinHeightImpl() { return 0.0f; }
            OSTREL_DISPATCH(GetPreferredHeight) float GetPreferredHeightImpl();
            OSTREL_DISPATCH(GetFlexibleHeight) float GetFlexibleHeightImpl() { return -1.0f; }
            OSTREL_DISPATCH(GetLayoutPriority) int32_t GetLayoutPriorityImpl() { return 0; }

            OSTREL_DISPATCH(AcceptsRaycastAt) bool AcceptsRaycastAtImpl(Vector2 screenPoint, Camera* eventCamera);

            // The first image ever tracked subscribes RebuildImage to the atlas-registered event.
            static void TrackImage(Image* image);
            static void UnTrackImage(Image* image);
            // Marks dirty, and stops tracking, every tracked image whose active sprite the atlas binds.
            static void RebuildImage(U2D::SpriteAtlas* spriteAtlas);

            // Geometry generators.
            void TrackSprite();
            Vector4 GetDrawingDimensions(bool shouldPreserveAspect);
            void PreserveSpriteAspectRatio(Rect* rect, Vector2 spriteSize);
            Vector4 GetAdjustedBorders(Vector4 border, Rect adjustedRect);
            void GenerateSimpleSprite(VertexHelper* vh, bool lPreserveAspect);
            void GenerateSprite(VertexHelper* vh, bool lPreserveAspect);
            void GenerateSlicedSprite(VertexHelper* toFill);
            void GenerateTiledSprite(VertexHelper* toFill);
            void GenerateFilledSprite(VertexHelper* toFill, bool preserveAspect);
            static void AddQuad(VertexHelper* vertexHelper, ostrel::Array<Vector3>* quadPositions, Color32 color,
                ostrel::Array<Vector3>* quadUVs);
            static void AddQuad(VertexHelper* vertexHelper, Vector2 posMin, Vector2 posMax, Color32 color,
                Vector2 uvMin, Vector2 uvMax);
            static bool RadialCut(ostrel::Array<Vector3>* xy, ostrel::Array<Vector3>* uv, float fill, bool invert,
                int32_t corner);
            static void RadialCut(ostrel::Array<Vector3>* xy, float cos, float sin, bool invert, int32_t corner);
            Vector2 MapCoordinate(Vector2 local, Rect rect);
        };

        // A component that rewrites the geometry of the graphic on its object.
        struct BaseMeshEffect : EventSystems::UiBehaviour
        {
            Ref<Graphic> m_Graphic;

            Graphic* GetGraphic();
            void OnEnable();
            void OnDisable();
            void OnDidApplyAnimationProperties();
            // The legacy form: through a vertex helper holding the mesh's geometry.
            void ModifyMesh(Mesh* mesh);
            OSTREL_DISPATCH(ModifyMeshHelper) void ModifyMeshHelperImpl(VertexHelper* vh);
        };

        // A coloured copy of the geometry, offset and drawn under it.
        struct Shadow : BaseMeshEffect
        {
            static constexpr float kMaxEffectDistance = 600.0f;

            Color m_EffectColor;
            Vector2 m_EffectDistance;
            bool m_UseGraphicAlpha;

            void _ctor();
            Color GetEffectColor() { return m_EffectColor; }
            void SetEffectColor(Color value);
            Vector2 GetEffectDistance() { return m_EffectDistance; }
            void SetEffectDistance(Vector2 value);
            bool GetUseGraphicAlpha() { return m_UseGraphicAlpha; }
            void SetUseGraphicAlpha(bool value);
            void ApplyShadowZeroAlloc(List<UIVertex>* verts, Color32 color, int32_t start, int32_t end, float x,
                float y);
            void ApplyShadow(List<UIVertex>* verts, Color32 color, int32_t start, int32_t end, float x, float y)
            {
                ApplyShadowZeroAlloc(verts, color, start, end, x, y);
            }
            void ModifyMeshHelperImpl(VertexHelper* vh);
        };

        // Four shadows, one towards each diagonal.
        struct Outline : Shadow
        {
            void _ctor() { Shadow::_ctor(); }
            void ModifyMeshHelperImpl(VertexHelper* vh);
        };

        // Every vertex's position x and y as its second texture coordinate.
        struct PositionAsUV1 : BaseMeshEffect
        {
            void _ctor() {}
            void ModifyMeshHelperImpl(VertexHelper* vh);
        };

        // The vertex effect base of old scripts; nothing calls it.
        struct BaseVertexEffect : EventSystems::UiBehaviour
        {
            void _ctor() {}
            OSTREL_DISPATCH(ModifyVertices) void ModifyVerticesImpl(List<UIVertex>* verts);
        };

        // The vertex modifier of old scripts; nothing calls it.
        struct IVertexModifier : System::Object
        {
            OSTREL_DISPATCH(ModifyVertices) void ModifyVerticesImpl(List<UIVertex>* verts);
        };
    }
}
