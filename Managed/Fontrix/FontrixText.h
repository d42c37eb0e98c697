// "Fontrix.dll", namespace Fontrix: the abstract text component. Its setters compare, store, raise
// the rebuild flags and mark the graphic dirty; its input operations convert strings, escape
// sequences, styles, character arrays and formatted numbers into the input buffer.
#pragma once

#include "Managed/Corlib/CorlibText.h"
#include "Managed/Fontrix/FontrixFontAsset.h"
#include "Managed/Fontrix/FontrixMaterialReference.h"
#include "Managed/Fontrix/FontrixRecords.h"
#include "Managed/Fontrix/FontrixTextInfo.h"
#include "Managed/LudexEngine.UI/UiLayout.h"
#include "Managed/LudexEngine.UI/UiMasking.h"

namespace Fontrix
{
    struct FNX_SpriteAnimator;
    using LudexEngine::Color;
    using LudexEngine::Color32;
    using LudexEngine::Material;
    using LudexEngine::Vector2;
    using LudexEngine::Vector4;
    using MaterialArray = ostrel::Array<Ref<Material>>;

    // One entry of the input buffer; code 0 ends the buffer.
    struct FNX_InputChar
    {
        int32_t unicode;
        int32_t stringIndex;
        int32_t length;
    };

    enum class FNX_TextInputSource : int32_t
    {
        Stored = 0,     // stored with the component: converted with escape sequences
        Formatted = 1,  // the format buffer
        Converted = 2,  // already converted
        Property = 3,   // the text property set at run time: no escape sequences
    };

    // A bounded stack whose item 0 is a default that a pop never removes.
    template<typename T>
    struct FNX_TagStack : System::Object
    {
        Ref<ostrel::Array<T>> m_items;
        int32_t m_count;

        OSTREL_GENERIC(FNX_TagStack, T)

        void _ctor(int32_t capacity)
        {
            m_items = ostrel::Array<T>::New(capacity);
            m_count = 0;
        }
        int32_t get_Count() { return m_count; }
        void Clear() { m_count = 0; }
        void SetDefault(T item)
        {
            (*m_items)[0] = item;
            m_count = 1;
        }
        void Push(T item)
        {
            if (m_count < m_items->Length())
                (*m_items)[m_count++] = item;
        }
        T Pop()
        {
            --m_count;
            if (m_count <= 0)
            {
                m_count = 1;
                return (*m_items)[0];
            }
            return (*m_items)[m_count - 1];
        }
        T Current() { return m_count > 0 ? (*m_items)[m_count - 1] : (*m_items)[0]; }
        // A push that doubles a full array (to 4 when it has none).
        void PushGrowing(T item)
        {
            if (m_items.Get() == nullptr || m_count >= m_items->Length())
            {
                const int64_t size = m_items.Get() == nullptr || m_items->Length() == 0 ? 4 : m_items->Length() * 2;
                auto* grown = ostrel::Array<T>::New(size);
                for (int32_t i = 0; i < m_count; ++i)
                    (*grown)[i] = (*m_items)[i];
                m_items = grown;
            }
            (*m_items)[m_count++] = item;
        }
        // The top item, removed and its slot reset to the default; the default when only it is left.
        T Remove()
        {
            if (m_items.Get() == nullptr || m_items->Length() == 0)
                return T{};
            if (m_count <= 1)
                return (*m_items)[0];
            --m_count;
            T item = (*m_items)[m_count];
            (*m_items)[m_count] = (*m_items)[0];
            return item;
        }
    };

    // One name=value record of a parsed tag; record 0 is the tag itself.
    struct FNX_TagAttribute
    {
        int32_t nameHashCode;
        int32_t valueHashCode;
        int32_t valueType;  // 0 none, 1 number, 2 string, 4 hexadecimal colour
        int32_t valueStartIndex;
        int32_t valueLength;
        int32_t unitType;  // 0 pixels, 1 font units, 2 percent
    };
}

OSTREL_GENERIC_MEMBERS(Fontrix::FNX_TagStack)
{
    OSTREL_FIELDS(m_items, m_count)
    OSTREL_CTOR()
    OSTREL_METHODS(get_Count, Clear, SetDefault, Push, Pop, Current, PushGrowing, Remove)
}

namespace Fontrix
{
    struct FNX_WordWrapState;
    struct FNX_LayoutPass;
    struct FNX_MeasureRun;
    struct FNX_DecorationRuns;

    struct FNX_Text : LudexEngine::UI::MaskableGraphic
    {
        static constexpr Color32 s_white32{255, 255, 255, 255};
        static constexpr float k_largePositiveFloat = 32767.0f;
        static constexpr float k_largeNegativeFloat = -32767.0f;
        static constexpr int32_t k_largePositiveInt = 2147483647;
        static constexpr int32_t k_largeNegativeInt = -2147483647;
        static constexpr Vector2 k_largePositiveVector2{2147483648.0f, 2147483648.0f};
        static constexpr Vector2 k_largeNegativeVector2{-2147483648.0f, -2147483648.0f};
        static constexpr int32_t kFormatBufferLength = 256;

        // Properties.
        Ref<System::String> m_text;
        bool m_rightToLeft;
        Ref<FNX_FontAsset> m_fontAsset;
        Ref<FNX_FontAsset> m_currentFontAsset;
        Ref<Material> m_sharedMaterial;
        Ref<MaterialArray> m_sharedMaterialList;
        Color m_fontColor;
        Color32 m_fontColor32;
        Color32 m_underlineColor, m_strikethroughColor, m_highlightColor;
        bool m_useVertexGradient;
        FNX_VertexGradient m_vertexGradient;
        Ref<FNX_ColorGradient> m_vertexGradientPreset;
        Ref<FNX_SpriteAsset> m_spriteAsset;
        bool m_tintSprites;
        bool m_overrideColorTags;
        Color32 m_faceColor;
        Color32 m_outlineColor;
        float m_outlineWidth;
        float m_fontSize;
        float m_fontSizeBase;
        float m_fontScale;
        int32_t m_fontWeight;
        bool m_autoSize;
        float m_autoSizeMin, m_autoSizeMax;
        int32_t m_fontStyle;
        bool m_isBold;
        int32_t m_alignment;
        float m_characterSpacing, m_wordSpacing, m_lineSpacing, m_lineSpacingAdjustment, m_paragraphSpacing,
            m_characterWidthAdjustment;
        bool m_wordWrap;
        float m_wrapRatio;
        int32_t m_overflowMode;
        int32_t m_firstOverflowCharacterIndex;
        Ref<FNX_Text> m_linkedText;
        bool m_isLinkedText;
        bool m_isTruncated;
        // Set while the second pass draws decorations: the first buffer then grows ahead and is trimmed after.
        bool m_drawingDecorations;
        bool m_kerning;
        bool m_extraPadding;
        bool m_richText;
        bool m_parseEscapes;
        bool m_overlay, m_orthographic, m_culling, m_ignoreRectMaskCulling, m_ignoreVisibility;
        int32_t m_horizontalMapping, m_verticalMapping;
        float m_uvLineOffset;
        int32_t m_renderMode;
        int32_t m_geometrySortingOrder;
        bool m_shrinkBuffers;
        int32_t m_firstVisibleCharacter, m_maxVisibleCharacters, m_maxVisibleWords, m_maxVisibleLines;
        bool m_maxLinesUseDescender;
        int32_t m_pageToDisplay;
        Vector4 m_margin;
        bool m_legacyAnimation;
        bool m_autoSizeContainer;
        bool m_volumetric;
        Ref<LudexEngine::Mesh> m_mesh;
        Ref<LudexEngine::Transform> m_transform;
        Ref<LudexEngine::RectTransform> m_rectTransform;
        Ref<LudexEngine::UI::LayoutElement> m_layoutElement;
        Ref<FNX_SpriteAnimator> m_spriteAnimator;
        float m_flexibleHeight, m_flexibleWidth, m_minWidth, m_minHeight, m_maxWidth, m_maxHeight;
        int32_t m_layoutPriority;

        // Flags and cycle state.
        bool m_propertiesChanged;
        bool m_parseRequired;
        bool m_sizeRecalcRequired;
        bool m_defaultsPending;
        bool m_measuring;
        bool m_preferredWidthDirty, m_preferredHeightDirty;
        float m_preferredWidth, m_preferredHeight;
        // Working bounds and counters of the preferred-size pass, and its own character records.
        float m_autoSizeUpperBound, m_autoSizeLowerBound, m_charWidthReduction;
        int32_t m_measureAttempts;
        Ref<ostrel::Array<FNX_CharacterInfo>> m_measureCharacters;
        int32_t m_inputSource;
        Ref<ostrel::Array<FNX_InputChar>> m_inputBuffer;
        Ref<ostrel::Array<char16_t>> m_formatBuffer;
        int32_t m_formatLength;
        Ref<ostrel::Array<float>> m_roundingTable;
        Ref<FNX_TagStack<int32_t>> m_styleStack;
        float m_padding;
        float m_marginWidth, m_marginHeight;
        int32_t m_styleDepth;
        Ref<FNX_TextInfo> m_textInfo;
        // The font's underline (U+005F) and ellipsis (U+2026) characters.
        Ref<FNX_Character> m_underlineCharacter, m_ellipsisCharacter;
        // Font style bits and weight in effect during layout.
        int32_t m_styleInEffect;
        int32_t m_weightInEffect;

        // The materials of the current layout.
        Ref<ostrel::Array<FNX_MaterialReference>> m_materialReferences;
        Ref<FNX_Lookup<int32_t>> m_materialReferenceLookup;
        Ref<FNX_TagStack<FNX_MaterialReference>> m_materialReferenceStack;

        // Rich-text state of the tag parser and the layout.
        Ref<FNX_TagStack<float>> m_sizeStack;
        Ref<FNX_TagStack<int32_t>> m_weightStack;
        Ref<FNX_TagStack<int32_t>> m_alignmentStack;
        Ref<FNX_TagStack<float>> m_baselineShiftStack;
        Ref<FNX_TagStack<float>> m_indentStack;
        Ref<FNX_TagStack<Color32>> m_colorStack, m_underlineColorStack, m_strikethroughColorStack,
            m_highlightColorStack;
        Ref<FNX_TagStack<Ref<FNX_ColorGradient>>> m_gradientStack;
        Ref<FNX_TagStack<int32_t>> m_actionStack;
        Ref<ostrel::Array<float>> m_tagParameters;
        // The units between '<' and '>' of the tag being parsed, then a 0.
        Ref<ostrel::Array<char16_t>> m_tagBuffer;
        Ref<ostrel::Array<FNX_TagAttribute>> m_tagAttributes;
        Ref<ostrel::Array<float>> m_characterWidthAdjustments;
        FNX_FontStyleCounters m_styleCounters;
        bool m_noParse;
        bool m_tagEffectsEnabled;
        Ref<FNX_ColorGradient> m_tagGradient;
        bool m_tintCurrentSprite;
        Ref<FNX_SpriteAsset> m_cachedDefaultSpriteAsset;

        // Layout state that tags read and write.
        int32_t m_totalCharacterCount;
        Ref<Material> m_currentMaterial;
        int32_t m_currentMaterialIndex;
        float m_currentFontSize;
        float m_fontScaleFactor;
        int32_t m_lineAlignment;
        Color32 m_tagColor;
        float m_baselineShift;
        float m_penX;
        float m_tagCharacterSpacing;
        float m_monoSpacing;
        float m_tagIndent, m_tagLineIndent;
        float m_lineHeightOverride;
        float m_tagMarginLeft, m_tagMarginRight;
        float m_tagWidth;
        bool m_noBreakRun;
        LudexEngine::Matrix4x4 m_characterMatrix;
        bool m_hasCharacterMatrix;
        Ref<FNX_SpriteAsset> m_currentSpriteAsset;
        int32_t m_currentSpriteIndex;
        Color32 m_spriteTint;
        int32_t m_elementType;  // 0 character, 1 sprite
        int32_t m_resolvedSpriteCount;
        int32_t m_characterCount;
        int32_t m_pageNumber;
        bool m_startsNewPage;
        float m_lineOffset;

        // Working fields of the layout pass.
        int32_t m_lineFirstCharacter, m_lineFirstVisibleCharacter, m_lineLastCharacter, m_lineLastVisibleCharacter;
        int32_t m_lineNumber;
        int32_t m_lineVisibleCount;
        float m_lineMaxAscender, m_lineMinDescender, m_lineStartAscender;
        float m_textMaxAscender, m_maxCapHeight, m_textMinDescender;
        FNX_Extents m_textExtents;
        Ref<FNX_TextElement> m_currentElement;
        Ref<FNX_WordWrapState> m_lastBreakState, m_lineStartState;
        int32_t m_autoSizeAttempts;
        float m_autoLineSpacingDelta;
        bool m_breakAnywhere;
        // Set by the components: masking in use, an SDF material, the text rectangle's local corners.
        bool m_isMaskingEnabled;
        bool m_isSdfShader;
        Ref<ostrel::Array<LudexEngine::Vector3>> m_rectTransformCorners;
        float m_previousLossyScaleY;
        // The input-buffer index of each character record of the last layout.
        Ref<ostrel::Array<int32_t>> m_characterInputIndex;
        // The components' rebuild cycle and their instance font material.
        Ref<Material> m_fontMaterial;
        Ref<MaterialArray> m_fontMaterialList;
        bool m_paddingCheckRequired;
        bool m_isAwake;
        bool m_ignoreActiveState;
        bool m_isMaterialDirty;
        bool m_verticesAlreadyDirty, m_layoutAlreadyDirty;
        bool m_isLayoutDirty;

        void _ctor();

        // Operations the components implement; these bodies do nothing.
        OSTREL_DISPATCH(get_autoSizeContainer) bool get_autoSizeContainerImpl() { return m_autoSizeContainer; }
        OSTREL_DISPATCH(set_autoSizeContainer) void set_autoSizeContainerImpl(bool value)
        {
            m_autoSizeContainer = value;
        }
        OSTREL_DISPATCH(get_mesh) LudexEngine::Mesh* get_meshImpl() { return m_mesh; }
        OSTREL_DISPATCH(ApplyFontAsset) void ApplyFontAssetImpl() {}
        // Takes the font asset again (its material, padding and special characters).
        OSTREL_DISPATCH(UpdateFontAsset) void UpdateFontAssetImpl() { ApplyFontAsset(); }
        OSTREL_DISPATCH(SetSharedMaterial) void SetSharedMaterialImpl(Material* material)
        {
            m_sharedMaterial = material;
        }
        OSTREL_DISPATCH(GetMaterialInstance) Material* GetMaterialInstanceImpl(Material*) { return nullptr; }
        OSTREL_DISPATCH(GetSharedMaterials) MaterialArray* GetSharedMaterialsImpl() { return nullptr; }
        OSTREL_DISPATCH(SetSharedMaterials) void SetSharedMaterialsImpl(MaterialArray*) {}
        OSTREL_DISPATCH(GetMaterialInstances) MaterialArray* GetMaterialInstancesImpl(MaterialArray*)
        {
            return nullptr;
        }
        // A copy of the source with its shader keywords, named after it; null without a source.
        OSTREL_DISPATCH(CreateMaterialInstance) Material* CreateMaterialInstanceImpl(Material* source)
        {
            return NewMaterialInstance(source);
        }
        // The body of the above, shared with the sub-meshes.
        static Material* NewMaterialInstance(Material* source);
        OSTREL_DISPATCH(ApplyFaceColor) void ApplyFaceColorImpl(Color32) {}
        OSTREL_DISPATCH(ApplyOutlineColor) void ApplyOutlineColorImpl(Color32) {}
        OSTREL_DISPATCH(ApplyOutlineWidth) void ApplyOutlineWidthImpl(float) {}
        OSTREL_DISPATCH(ApplyOverlayMode) void ApplyOverlayModeImpl() {}
        OSTREL_DISPATCH(ApplyCulling) void ApplyCullingImpl() {}
        OSTREL_DISPATCH(ComputeMaterialPadding) float ComputeMaterialPaddingImpl() { return 0.0f; }
        // The padding of a given material (managed name "ComputeMaterialPadding").
        OSTREL_DISPATCH(ComputeMaterialPaddingOf) float ComputeMaterialPaddingOfImpl(Material*) { return 0.0f; }
        float ComputeMaterialPadding(Material* material) { return ComputeMaterialPaddingOf(material); }
        OSTREL_DISPATCH(ComputeLocalCorners)
        ostrel::Array<LudexEngine::Vector3>* ComputeLocalCornersImpl() { return nullptr; }
        OSTREL_DISPATCH(RebuildNow) void RebuildNowImpl() {}
        OSTREL_DISPATCH(UpdatePadding) void UpdatePaddingImpl() {}
        // The graphic's cross-fades, then these.
        void CrossFadeColorImpl(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha);
        void CrossFadeAlphaImpl(float alpha, float duration, bool ignoreTimeScale);
        OSTREL_DISPATCH(CrossFadeColorInternal) void CrossFadeColorInternalImpl(Color, float, bool, bool) {}
        OSTREL_DISPATCH(CrossFadeAlphaInternal) void CrossFadeAlphaInternalImpl(float, float, bool) {}
        OSTREL_DISPATCH(SizeArrays) int32_t SizeArraysImpl(ostrel::Array<FNX_InputChar>*) { return 0; }
        OSTREL_DISPATCH(GenerateTextMesh) void GenerateTextMeshImpl() {}
        // The width and height the text needs at a point size inside an area: the layout replayed without
        // geometry, with the auto-size search unless ignoreAutoSize.
        OSTREL_DISPATCH(ComputePreferredValues)
        Vector2 ComputePreferredValuesImpl(float pointSize, Vector2 area, bool ignoreAutoSize);
        // Lowers the characters first to last (inclusive) of a line by delta: corners and line
        // metrics, and the vertices of the visible ones. Indices outside the records are skipped.
        OSTREL_DISPATCH(ShiftLineVertically) void ShiftLineVerticallyImpl(int32_t first, int32_t last, float delta);
        OSTREL_DISPATCH(ComputeMarginSize) void ComputeMarginSizeImpl() {}
        // The main mesh's bounds widened in x and y by those of the sub-meshes up to the first missing one.
        OSTREL_DISPATCH(ComputeCompoundBounds) LudexEngine::Bounds ComputeCompoundBoundsImpl();
        OSTREL_DISPATCH(SetSubMeshesActive) void SetSubMeshesActiveImpl(bool) {}
        OSTREL_DISPATCH(UpdateTextObject) void UpdateTextObjectImpl() {}
        OSTREL_DISPATCH(RunPreRenderPass) void RunPreRenderPassImpl() {}
        // The components' sub-mesh objects: the mesh of sub-mesh k (none without one) and its padding; sub-mesh k made
        // or given its material reference's materials (true when it was made); the slots from the
        // material count on emptied; the upload's hand-over of mesh k to its renderer.
        OSTREL_DISPATCH(SubMeshMesh) LudexEngine::Mesh* SubMeshMeshImpl(int32_t) { return nullptr; }
        // The material padding of sub-mesh k (0 without one).
        OSTREL_DISPATCH(SubMeshPadding) float SubMeshPaddingImpl(int32_t) { return 0.0f; }
        OSTREL_DISPATCH(PrepareSubMesh) bool PrepareSubMeshImpl(int32_t) { return false; }
        OSTREL_DISPATCH(ClearIdleSubMeshes) void ClearIdleSubMeshesImpl(int32_t) {}
        OSTREL_DISPATCH(CanUpload) bool CanUploadImpl() { return true; }
        OSTREL_DISPATCH(HandMeshToRenderer) void HandMeshToRendererImpl(int32_t, LudexEngine::Mesh*) {}
        // The packed SDF scale of every buffer multiplied by |delta| and given to the meshes again; a
        // delta of 0 or infinity rebuilds instead.
        void RescaleSdf(float delta);
        // Shared steps of the components.
        // The start of a component's constructor after its own slots: the scale not yet seen, the corner
        // array, then the text's own start.
        void StartComponent();
        // Awake once the renderer and mesh exist: settings, font asset, style sheet, input buffer and the
        // current element; false (warned) without a font asset. FinishWake marks it awake and due for a build.
        bool WakeSteps(int32_t maxCharacters);
        void FinishWake();
        // The text's records for a string laid out now (the mesh generated by the component after prepare).
        template<typename Prepare>
        FNX_TextInfo* TextInfoOf(System::String* text, Prepare prepare);
        // A shared material set through the property, its padding and a material rebuild.
        void ApplySharedMaterial(Material* material);
        // The padding of the shared material (0 without one).
        float SharedMaterialPadding();
        // The font asset a component applies, its character table read: the default one when none is set
        // (usedDefault; false, warned, when there is none either).
        bool PrepareFontAsset(bool& usedDefault);
        // An instance of the material (made unless it is the current one) becomes the shared material.
        void UseMaterialInstance(Material* material);
        // The layout input is due: the object is active and a size recalculation or a changed rectangle asks.
        bool LayoutInputDue();
        void WarnNoFontAsset();
        // The settings' default font asset, else the one in the resources.
        void LoadDefaultFontAsset();
        // Input preparation, auto-size bounds and resets of the pre-render pass, then the mesh build.
        void PreRenderSteps();
        void ApplyPerspectiveFilter();
        void ApplyEnvMapMatrix(LudexEngine::Matrix4x4& stored);
        void SwitchMaskKeywords(bool soft, bool hard);
        // Stage 3: the pre-render pass, then a pending material; stage 0: an auto-size container takes its
        // unbounded preferred size.
        void RebuildStage(int32_t stage);
        void MarkAllDirty();
        // The SDF rescale when the object's scale changed, and the legacy animation's rebuild.
        void CheckScaleAndAnimation();
        void MarginSizeFromRect();
        ostrel::Array<LudexEngine::Vector3>* FillLocalCorners();
        // The channels of the flags into every material's mesh, bounds recalculated; zeroTail clears the
        // sub-mesh buffers past their vertex count first.
        void UploadVertexData(int32_t flags, bool zeroTail);
        // The mesh buffer k uploads into: the component's own for 0 (made again when destroyed), sub-mesh
        // k's after it (none without the sub-mesh). A buffer whose mesh was destroyed moves to it.
        LudexEngine::Mesh* MeshOfBuffer(int32_t k);
        void UpdateOwnPadding();
        float MaterialPaddingOf(Material* material);
        // The render-state properties of the package's shaders.
        static int32_t ZTestPropertyId();
        static int32_t CullModePropertyId();
        // The components' mesh clearing and masking switch; these bodies clear the buffers, and do nothing.
        OSTREL_DISPATCH(ClearMesh) void ClearMeshImpl(bool updateMesh);
        OSTREL_DISPATCH(DisableMasking) void DisableMaskingImpl() {}
        // Twelve vertices of an underline or strikethrough (caps and a stretched middle) in the first mesh.
        OSTREL_DISPATCH(AppendLineDecoration)
        void AppendLineDecorationImpl(LudexEngine::Vector3 start, LudexEngine::Vector3 end, int32_t* index,
            float startScale, float endScale, float maxScale, float sdfScale, Color32 color);
        // The vertices of record m_characterCount: positions from its corners, colours, atlas coordinates.
        OSTREL_DISPATCH(StoreGlyphVertices)
        void StoreGlyphVerticesImpl(float padding, float stylePadding, Color32 color);
        // A record's four vertices appended to the buffers of its material (eight when volumetric).
        OSTREL_DISPATCH(AppendGlyphQuad) void AppendGlyphQuadImpl(int32_t index, int32_t, bool volumetric);
        // The same for a sprite: its tint, and atlas coordinates in the sprite sheet.
        OSTREL_DISPATCH(StoreSpriteVertices) void StoreSpriteVerticesImpl(Color32 color);
        OSTREL_DISPATCH(AppendSpriteQuad) void AppendSpriteQuadImpl(int32_t index, int32_t)
        {
            AppendGlyphQuadImpl(index, 0, false);
        }

        // The body of the components' GenerateTextMesh: lays out the input buffer, builds the quads and
        // decorations and uploads the first mesh. Canvas text never applies the 3-D factor 0.1; the SDF
        // scale of every vertex is multiplied by sdfScaleFactor.
        void BuildTextMesh(bool canvas, float sdfScaleFactor);
        void SaveWrapState(FNX_WordWrapState* state, int32_t index, int32_t characterIndex);
        // The saved buffer index; the layout goes on after it.
        int32_t RestoreWrapState(FNX_WordWrapState* state);
        // The line records grown to hold at least size + 1 entries.
        void GrowLineRecords(int32_t size);

        // Raise the named flags.
        void MarkChanged(bool size, bool parse);
        void DirtyVerticesAndLayout();

        System::String* get_text() { return m_text; }
        void set_text(System::String* value);
        bool get_rightToLeft() { return m_rightToLeft; }
        void set_rightToLeft(bool value);
        FNX_FontAsset* get_font() { return m_fontAsset; }
        void set_font(FNX_FontAsset* value);
        Material* get_fontSharedMaterial() { return m_sharedMaterial; }
        void set_fontSharedMaterial(Material* value);
        MaterialArray* get_fontSharedMaterials() { return GetSharedMaterials(); }
        void set_fontSharedMaterials(MaterialArray* value);
        Material* get_fontMaterial() { return GetMaterialInstance(m_sharedMaterial); }
        void set_fontMaterial(Material* value);
        MaterialArray* get_fontMaterials() { return GetMaterialInstances(m_sharedMaterialList); }
        void set_fontMaterials(MaterialArray* value) { set_fontSharedMaterials(value); }
        Color get_color() { return m_fontColor; }
        void set_color(Color value);
        float get_alpha() { return m_fontColor.a; }
        void set_alpha(float value);
        bool get_useVertexGradient() { return m_useVertexGradient; }
        void set_useVertexGradient(bool value);
        FNX_VertexGradient get_vertexGradient() { return m_vertexGradient; }
        void set_vertexGradient(FNX_VertexGradient value);
        FNX_ColorGradient* get_vertexGradientPreset() { return m_vertexGradientPreset; }
        void set_vertexGradientPreset(FNX_ColorGradient* value);
        FNX_SpriteAsset* get_spriteAsset() { return m_spriteAsset; }
        void set_spriteAsset(FNX_SpriteAsset* value);
        // The preset's corners into the vertex gradient; nothing for none.
        void ApplyGradientPreset(FNX_ColorGradient* preset);
        bool get_tintSprites() { return m_tintSprites; }
        void set_tintSprites(bool value);
        bool get_overrideColorTags() { return m_overrideColorTags; }
        void set_overrideColorTags(bool value);
        Color32 get_faceColor();
        void set_faceColor(Color32 value);
        Color32 get_outlineColor();
        void set_outlineColor(Color32 value);
        float get_outlineWidth();
        void set_outlineWidth(float value);
        float get_fontSize() { return m_fontSize; }
        void set_fontSize(float value);
        float get_fontScale() { return m_fontScale; }
        int32_t get_fontWeight() { return m_fontWeight; }
        void set_fontWeight(int32_t value);
        float get_pixelsPerUnit();
        bool get_autoSize() { return m_autoSize; }
        void set_autoSize(bool value);
        float get_autoSizeMin() { return m_autoSizeMin; }
        void set_autoSizeMin(float value);
        float get_autoSizeMax() { return m_autoSizeMax; }
        void set_autoSizeMax(float value);
        int32_t get_fontStyle() { return m_fontStyle; }
        void set_fontStyle(int32_t value);
        bool get_isBold() { return m_isBold; }
        int32_t get_alignment() { return m_alignment; }
        void set_alignment(int32_t value);
        float get_characterSpacing() { return m_characterSpacing; }
        void set_characterSpacing(float value) { SetLayoutFloat(m_characterSpacing, value); }
        float get_wordSpacing() { return m_wordSpacing; }
        void set_wordSpacing(float value) { SetLayoutFloat(m_wordSpacing, value); }
        float get_lineSpacing() { return m_lineSpacing; }
        void set_lineSpacing(float value) { SetLayoutFloat(m_lineSpacing, value); }
        float get_lineSpacingAdjustment() { return m_lineSpacingAdjustment; }
        void set_lineSpacingAdjustment(float value) { SetLayoutFloat(m_lineSpacingAdjustment, value); }
        float get_paragraphSpacing() { return m_paragraphSpacing; }
        void set_paragraphSpacing(float value) { SetLayoutFloat(m_paragraphSpacing, value); }
        float get_characterWidthAdjustment() { return m_characterWidthAdjustment; }
        void set_characterWidthAdjustment(float value) { SetLayoutFloat(m_characterWidthAdjustment, value); }
        bool get_wordWrap() { return m_wordWrap; }
        void set_wordWrap(bool value);
        float get_wrapRatio() { return m_wrapRatio; }
        void set_wrapRatio(float value) { SetLayoutFloat(m_wrapRatio, value); }
        int32_t get_overflowMode() { return m_overflowMode; }
        void set_overflowMode(int32_t value);
        bool get_isOverflowing() { return m_firstOverflowCharacterIndex != -1; }
        int32_t get_firstOverflowCharacterIndex() { return m_firstOverflowCharacterIndex; }
        FNX_Text* get_linkedText() { return m_linkedText; }
        void set_linkedText(FNX_Text* value);
        bool get_isLinkedText() { return m_isLinkedText; }
        void set_isLinkedText(bool value);
        bool get_isTruncated() { return m_isTruncated; }
        bool get_kerning() { return m_kerning; }
        void set_kerning(bool value);
        bool get_extraPadding() { return m_extraPadding; }
        void set_extraPadding(bool value);
        bool get_richText() { return m_richText; }
        void set_richText(bool value);
        bool get_parseEscapes() { return m_parseEscapes; }
        void set_parseEscapes(bool value);
        bool get_overlay() { return m_overlay; }
        void set_overlay(bool value);
        bool get_orthographic() { return m_orthographic; }
        void set_orthographic(bool value);
        bool get_culling() { return m_culling; }
        void set_culling(bool value);
        bool get_ignoreRectMaskCulling() { return m_ignoreRectMaskCulling; }
        void set_ignoreRectMaskCulling(bool value);
        bool get_ignoreVisibility() { return m_ignoreVisibility; }
        void set_ignoreVisibility(bool value);
        int32_t get_horizontalMapping() { return m_horizontalMapping; }
        void set_horizontalMapping(int32_t value) { SetVertexInt(m_horizontalMapping, value); }
        int32_t get_verticalMapping() { return m_verticalMapping; }
        void set_verticalMapping(int32_t value) { SetVertexInt(m_verticalMapping, value); }
        float get_uvLineOffset() { return m_uvLineOffset; }
        void set_uvLineOffset(float value);
        int32_t get_renderMode() { return m_renderMode; }
        void set_renderMode(int32_t value);
        int32_t get_geometrySortingOrder() { return m_geometrySortingOrder; }
        void set_geometrySortingOrder(int32_t value);
        bool get_shrinkBuffers() { return m_shrinkBuffers; }
        void set_shrinkBuffers(bool value);
        int32_t get_firstVisibleCharacter() { return m_firstVisibleCharacter; }
        void set_firstVisibleCharacter(int32_t value) { SetVertexInt(m_firstVisibleCharacter, value); }
        int32_t get_maxVisibleCharacters() { return m_maxVisibleCharacters; }
        void set_maxVisibleCharacters(int32_t value) { SetVertexInt(m_maxVisibleCharacters, value); }
        int32_t get_maxVisibleWords() { return m_maxVisibleWords; }
        void set_maxVisibleWords(int32_t value) { SetVertexInt(m_maxVisibleWords, value); }
        int32_t get_maxVisibleLines() { return m_maxVisibleLines; }
        void set_maxVisibleLines(int32_t value);
        bool get_maxLinesUseDescender() { return m_maxLinesUseDescender; }
        void set_maxLinesUseDescender(bool value);
        int32_t get_pageToDisplay() { return m_pageToDisplay; }
        void set_pageToDisplay(int32_t value) { SetVertexInt(m_pageToDisplay, value); }
        Vector4 get_margin() { return m_margin; }
        void set_margin(Vector4 value);
        bool get_propertiesChanged() { return m_propertiesChanged; }
        void set_propertiesChanged(bool value);
        bool get_legacyAnimation() { return m_legacyAnimation; }
        void set_legacyAnimation(bool value) { m_legacyAnimation = value; }
        bool get_volumetric() { return m_volumetric; }
        void set_volumetric(bool value);
        FNX_TextInfo* get_textInfo() { return m_textInfo; }
        LudexEngine::Bounds get_bounds();
        // The box of the visible characters; empty without records.
        LudexEngine::Bounds get_textBounds() { return CharacterBounds(false, false); }
        LudexEngine::Bounds ComputeTextBounds(bool onlyVisible) { return CharacterBounds(true, onlyVisible); }
        Vector2 GetRenderedSize();
        Vector2 GetRenderedSize(bool onlyVisible);
        float get_renderedWidth() { return GetRenderedSize().x; }
        float get_renderedHeight() { return GetRenderedSize().y; }
        float GetRenderedWidth(bool onlyVisible) { return GetRenderedSize(onlyVisible).x; }
        float GetRenderedHeight(bool onlyVisible) { return GetRenderedSize(onlyVisible).y; }
        // Preferred sizes: cached until the layout is dirtied; 0 without the package settings.
        float get_preferredWidth();
        float get_preferredHeight();
        Vector2 GetPreferredSize();
        Vector2 GetPreferredSize(float width, float height);
        Vector2 GetPreferredSize(System::String* text);
        Vector2 GetPreferredSize(System::String* text, float width, float height);
        // For the given area, without parsing.
        float GetPreferredWidth(Vector2 area);
        float GetPreferredHeight(Vector2 area);
        float get_flexibleHeight() { return m_flexibleHeight; }
        float get_flexibleWidth() { return m_flexibleWidth; }
        float get_minWidth() { return m_minWidth; }
        float get_minHeight() { return m_minHeight; }
        float get_maxWidth() { return m_maxWidth; }
        float get_maxHeight() { return m_maxHeight; }
        int32_t get_layoutPriority() { return m_layoutPriority; }
        // The game object's layout element, looked up until found; null when there is none.
        LudexEngine::UI::LayoutElement* get_layoutElement();
        // The object's sprite animator, added when it has none.
        FNX_SpriteAnimator* get_spriteAnimator();
        // The game object's transform and rect transform, cached.
        LudexEngine::Transform* get_transform();
        LudexEngine::RectTransform* get_rectTransform();

        // Input (converted now or at the next parse).
        void SetText(System::String* source);
        void SetText(System::String* source, bool) { SetText(source); }
        void SetText(System::Text::StringBuilder* source);
        void SetFormattedText(System::String* format, float a) { SetFormattedText(format, a, 255.0f, 255.0f); }
        void SetFormattedText(System::String* format, float a, float b) { SetFormattedText(format, a, b, 255.0f); }
        void SetFormattedText(System::String* format, float a, float b, float c);
        void SetCharArray(ostrel::Array<char16_t>* source);
        void SetCharArray(ostrel::Array<char16_t>* source, int32_t start, int32_t length);
        void SetCharArray(ostrel::Array<int32_t>* source, int32_t start, int32_t length);
        void PrepareInputBuffer();
        // The preferred-size pass at the query's font size, its working bounds reset.
        Vector2 MeasurePreferred(Vector2 area, bool ignoreAutoSize);
        void ParseForMeasure();
        float ComputePreferredWidth();
        float ComputePreferredHeight();
        void SetTextForMeasure(System::String* source);

        // 0-15 for hexadecimal digits, 15 for any other unit.
        static int32_t HexDigitValue(char16_t unit);
        // A tag value of count units: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", or the same after seven
        // leading units; any other count is opaque white.
        static Color32 HexToColor(ostrel::Array<char16_t>* units, int32_t count);
        // "#rrggbb" or "#rrggbbaa" at start; any other count is opaque white.
        static Color32 HexRangeToColor(ostrel::Array<char16_t>* units, int32_t start, int32_t count);
        // The number at start within count units; last is where parsing stopped. Start 0 gives -9999.
        static float ParseNumber(ostrel::Array<char16_t>* units, int32_t start, int32_t count, int32_t* last);
        static float ParseNumber(ostrel::Array<char16_t>* units, int32_t start, int32_t count)
        {
            int32_t last = 0;
            return ParseNumber(units, start, count, &last);
        }
        // Comma-separated numbers into values (at most its length); the count written.
        static int32_t ParseAttributeList(ostrel::Array<char16_t>* units, int32_t start, int32_t count,
            ostrel::Array<float>* values);
        // Two values in 0..1 packed into one float: trunc(x * 511) * 4096 + trunc(y * 511).
        static float PackUV(float x, float y);
        static Vector2 PackUV(float x, float y, float scale);
        // One solid quad from start to end in the first mesh, coloured and textured from the underline
        // character's glyph; index moves on by 4.
        OSTREL_DISPATCH(DrawHighlightQuad)
        void DrawHighlightQuadImpl(int32_t* index, LudexEngine::Vector3 start, LudexEngine::Vector3 end, Color32 color);
        // The package defaults, once (or again while the component has no text).
        void ApplyDefaultSettings();
        // The underline and ellipsis characters of the font asset or its fallbacks.
        void FindSpecialCharacters(FNX_FontAsset* fontAsset);
        // The typeface of the current font asset for the weight, italic when the style asks for it.
        FNX_FontAsset* FontAssetForWeight(int32_t weight);
        // The characters of the laid-out text; empty without text info.
        System::String* GetProcessedText();
        // codes[at] = code, and the codes after the tag move down over it; the tail keeps its codes.
        static void ReplaceWithCharacter(ostrel::Array<int32_t>* codes, int32_t at, int32_t tagLength, int32_t code);
        // The tag that starts at start (just after its '<'): true when it was recognised and applied,
        // with end at its '>'; false leaves the '<' to print as text.
        bool ParseRichTextTag(ostrel::Array<FNX_InputChar>* buffer, int32_t start, int32_t* end);
        // Every character of the buffer tied to a text element, font asset and material, the materials
        // counted and the character records and mesh buffers sized (canvas: the UI text's rules). The
        // character count; 0 without a font asset and material.
        int32_t ResolveTextElements(ostrel::Array<FNX_InputChar>* buffer, bool canvas);
        // m_fontScale from m_currentFontSize and the face of m_currentFontAsset.
        void UpdateFontScale();

        // Next power of two for counts below 1025, else the count plus 256.
        static int32_t RequestedArraySize(int32_t count);

        // The conversions; each ends the buffer with code 0.
        void StringToBuffer(System::String* source, bool escapes);
        // Units with the escapes of strings (with controls also a backslash before n, r, t or a
        // backslash), surrogates and tags; with positions the buffer keeps where each code came from.
        void EscapedUnitsToBuffer(const char16_t* units, int32_t count, bool escapes, bool controls, bool positions);
        // Without source positions: surrogate pairs combine (formatted text), or a backslash
        // before n, r or t becomes a control character (arrays).
        template<typename Unit>
        void UnitsToBuffer(const Unit* units, int32_t count, bool surrogates);

    private:
        // Steps of the preferred-size pass.
        void MeasureSetup(FNX_MeasureRun& run);
        // 0 to go on, 1 when the pass ended with run.result, 2 after a wrap (go on after run.i).
        int32_t MeasureElement(FNX_MeasureRun& run);
        void MeasureVerticalMetrics(FNX_MeasureRun& run, FNX_CharacterInfo& record);
        void MeasureAdvance(FNX_MeasureRun& run);
        void MeasureLineEnd(FNX_MeasureRun& run);
        int32_t MeasureOverflow(FNX_MeasureRun& run);
        // The character-width step, else the shrink step (or the growth step).
        Vector2 MeasureSizeStep(FNX_MeasureRun& run, bool grow);
        // Layout steps; false when the build ended (restarted or stopped).
        void LayoutSetup(FNX_LayoutPass& pass, bool canvas);
        bool LayoutCharacter(FNX_LayoutPass& pass);
        // The element of record m_characterCount: its font, scale, material and padding.
        void PrepareCharacter(FNX_LayoutPass& pass);
        void PrepareSprite(FNX_LayoutPass& pass);
        bool LayoutElement(FNX_LayoutPass& pass);
        void ApplyKerning(FNX_LayoutPass& pass);
        void PlaceQuad(FNX_LayoutPass& pass);
        void VerticalMetrics(FNX_LayoutPass& pass);
        // Upper case, lower case or small caps (0.8) of the style on the character of the pass.
        void ApplyCaseStyle(FNX_LayoutPass& pass);
        // Superscript and subscript characters widen the line's extremes by their unscaled metrics.
        void ScriptLineExtremes(FNX_LayoutPass& pass, const LudexEngine::TextCore::FaceInfo& face);
        bool Visibility(FNX_LayoutPass& pass, bool* wrapped);
        void CorrectLineOffset(bool full);
        void Advance(FNX_LayoutPass& pass);
        bool EndLine(FNX_LayoutPass& pass);
        void CloseLineRecord(FNX_LayoutPass& pass, bool wrap);
        void TrackPage(FNX_LayoutPass& pass);
        void RecordBreakPoint(FNX_LayoutPass& pass, FNX_WordWrapState* lastBreak);
        bool HorizontalOverflow(FNX_LayoutPass& pass, bool* wrapped);
        bool WrapLine(FNX_LayoutPass& pass, bool* wrapped);
        bool VerticalOverflow(FNX_LayoutPass& pass, bool* moved);
        bool CutAtEllipsis(FNX_LayoutPass& pass, bool truncateOnly);
        bool NextPage(FNX_LayoutPass& pass, bool* moved);
        void SetEllipsisRecord(int32_t index);
        // Always ends the build (restarting it unless the attempts ran out).
        void ShrinkStep(bool characterWidth);
        // false when the build ended.
        bool GrowStep();
        void Restart();
        void SecondPass(FNX_LayoutPass& pass);
        LudexEngine::Vector3 AnchorOffset(FNX_LayoutPass& pass);
        float LineOffsetX(FNX_LayoutPass& pass, int32_t i, float previous, bool* firstSeparator);
        void MappingChannel(FNX_LayoutPass& pass, int32_t i, LudexEngine::Vector3 offset);
        void RecordWords(FNX_LayoutPass& pass, int32_t i);
        void UploadMeshes();
        void TrackDecorations(FNX_DecorationRuns& runs, int32_t i);
        void TrackUnderline(FNX_DecorationRuns& runs, int32_t i);
        void EndUnderline(FNX_DecorationRuns& runs, int32_t k);
        void TrackStrikethrough(FNX_DecorationRuns& runs, int32_t i);
        void EndStrikethrough(FNX_DecorationRuns& runs, int32_t k);
        void TrackHighlight(FNX_DecorationRuns& runs, int32_t i);
        bool DecorationShown(int32_t i);
        // The first mesh buffer holds at least vertexEnd vertices; false when it cannot grow that far. With grow
        // it takes half as much again as it held, for the decorations pass that trims it at its end.
        bool ReserveFirstBuffer(int32_t vertexEnd, bool grow);
        int32_t FirstBufferLength();
        // A first buffer that decorations grew past their end goes back to ending there.
        void TrimFirstBuffer(int32_t heldBefore, int32_t vertexEnd);
        void GrowCharacterRecords(int32_t count);
        // A material reference of the text; the table doubles when full.
        void GrowMaterialReferences();
        int32_t AddTextMaterialReference(Material* material, FNX_FontAsset* fontAsset);
        // The sprite asset's material (which must exist) with the asset.
        int32_t AddSpriteMaterialReference(FNX_SpriteAsset* spriteAsset);
        // The current font asset, its fallbacks, the package fallbacks and default font asset.
        // A sprite found by code point instead comes back in spriteAsset and spriteIndex, with no character.
        FNX_Character* FindCharacter(int32_t unicode, FNX_FontAsset** supplier, bool* alternative,
            FNX_SpriteAsset** spriteAsset, int32_t* spriteIndex);
        // A sprite's character record under the current material reference, which counts it.
        void AddSpriteRecord(FNX_SpriteAsset* spriteAsset, int32_t spriteIndex, char16_t character, int32_t stringIndex,
            int32_t stringLength);
        // The missing glyph, else a space (with a warning); written back into the input.
        FNX_Character* FindReplacement(FNX_InputChar& input, FNX_FontAsset** supplier, bool* alternative);
        void ResolveCharacter(FNX_InputChar& input);
        void SizeMeshBuffers(bool canvas);
        bool ScanTag(ostrel::Array<FNX_InputChar>* buffer, int32_t start, int32_t* end, int32_t* length, int32_t* unit);
        bool ApplyTag(int32_t start, int32_t length, int32_t unit);
        bool ApplyStyleTag(int32_t hash, bool* handled);
        bool ApplyFontTag(int32_t hash, int32_t length, int32_t unit, bool* handled);
        bool ApplySpacingTag(int32_t hash, int32_t unit, bool* handled);
        bool ApplyFlowTag(int32_t hash, int32_t start, bool* handled);
        bool ApplyMarginTag(int32_t hash, int32_t unit);
        // A distance value in the tag's unit; false for a missing number or a unit given as not allowed
        // (percent < 0 means percent is not allowed, else the value of 100 percent).
        bool TagDistance(const FNX_TagAttribute& value, int32_t unit, float hundredPercent, bool fontUnits, float* out);
        Color32 AttributeColor(const FNX_TagAttribute& value);
        // The named colours of a colour tag, by value hash.
        static bool NamedColor(int32_t valueHash, Color32* color);
        // Registered, or loaded from the settings' resources folder and registered; null when missing.
        FNX_FontAsset* TagFontAsset(const FNX_TagAttribute& value);
        Material* TagMaterial(const FNX_TagAttribute& value);
        FNX_SpriteAsset* TagSpriteAsset(const FNX_TagAttribute& value);
        // The sprite asset a sprite tag without an asset name draws from, kept once found.
        FNX_SpriteAsset* DefaultTagSpriteAsset();
        bool ApplySpriteTag();
        // A sprite index value: a number within the asset's sprites.
        bool SpriteIndexValue(const FNX_TagAttribute& value, FNX_SpriteAsset* spriteAsset, int32_t* index);
        bool ApplyFontChange(bool isDefault);
        bool ApplyMaterialChange(bool isDefault);
        void ApplyLinkTag(bool opening, int32_t start);
        void TableDiagnostics(bool table);
        System::String* TagValueString(System::String* folder, const FNX_TagAttribute& value);
        // From the origins and, when limited, only up to the visible limits; else from the boxes.
        LudexEngine::Bounds CharacterBounds(bool fromOrigin, bool limited);
        void SetLayoutFloat(float& field, float value);
        void SetVertexInt(int32_t& field, int32_t value);
        void AfterDirectInput();
        // Entry n (growing first); only the code, or the code with its source position.
        void Put(int32_t& n, int32_t unicode);
        void Put(int32_t& n, int32_t unicode, int32_t stringIndex, int32_t length);
        void EnsureBuffer(int32_t n);
        void Terminate(int32_t n) { Put(n, 0); }
        // The three tags at units[i]; true when handled, with i moved to the next unit.
        template<typename Unit>
        bool ConvertTag(const Unit* units, int32_t count, int32_t& i, int32_t& n, bool positions);
        template<typename Unit>
        bool ExpandStyleOpening(const Unit* units, int32_t count, int32_t i, int32_t& closePosition, int32_t& n);
        bool ExpandStyleClosing(int32_t& n);
        void CopyStyleDefinition(ostrel::Array<int32_t>* definition, int32_t& n);
        void AppendFloat(double value, int32_t decimals, int32_t& out);
        void AppendInteger(double value, int32_t& out);
        void AppendFormatUnit(int32_t& out, char16_t unit);
    };

    template<typename Prepare>
    FNX_TextInfo* FNX_Text::TextInfoOf(System::String* text, Prepare prepare)
    {
        StringToBuffer(text, true);
        SizeArrays(m_inputBuffer);
        m_renderMode = 0;
        ComputeMarginSize();
        prepare();
        GenerateTextMesh();
        m_renderMode = 255;
        return m_textInfo;
    }
}
