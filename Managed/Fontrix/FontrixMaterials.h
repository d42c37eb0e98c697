// The package's material bookkeeping. FNX_ShaderUtilities resolves the material property ids once,
// keeps a material's normalising scale ratios current and computes the padding a glyph quad needs for
// it. FNX_MaterialManager owns the derived materials: stencil copies for text inside nested masks,
// shared by base material and stencil id, and fallback copies that draw another font asset's atlas with
// the look of the main material, destroyed at the next camera pre-render or canvas will-render event
// after their last reference went away. Main thread only.
#pragma once

#include "Managed/Fontrix/FontrixAssets.h"
#include "Managed/Fontrix/FontrixLookup.h"
#include "Managed/LudexEngine.CoreModule/Material.h"
#include "Managed/LudexEngine.UI/UiMasking.h"

namespace Fontrix
{
    using LudexEngine::Material;

    // The material properties the package's shaders declare, by role.
    enum class FNX_ShaderProperty : int32_t
    {
        MainTex,
        FaceTex,
        FaceColor,
        FaceDilate,
        UnderlayColor,
        UnderlayOffsetX,
        UnderlayOffsetY,
        UnderlayDilate,
        UnderlaySoftness,
        WeightNormal,
        WeightBold,
        OutlineTex,
        OutlineWidth,
        OutlineSoftness,
        OutlineColor,
        Padding,
        GradientScale,
        ScaleX,
        ScaleY,
        PerspectiveFilter,
        Sharpness,
        TextureWidth,
        TextureHeight,
        BevelAmount,
        GlowColor,
        GlowOffset,
        GlowPower,
        GlowOuter,
        GlowInner,
        LightAngle,
        EnvMap,
        EnvMatrix,
        EnvMatrixRotation,
        MaskCoord,
        ClipRect,
        MaskSoftnessX,
        MaskSoftnessY,
        VertexOffsetX,
        VertexOffsetY,
        UseClipRect,
        StencilID,
        StencilOp,
        StencilComp,
        StencilReadMask,
        StencilWriteMask,
        ShaderFlags,
        ScaleRatioA,
        ScaleRatioB,
        ScaleRatioC,
        Count,
    };

    struct FNX_ShaderUtilities : System::Object
    {
        static constexpr int32_t kPropertyCount = int32_t(FNX_ShaderProperty::Count);
        static constexpr const char* kPropertyNames[kPropertyCount] = {"_MainTex", "_FaceTex", "_FaceColor",
            "_FaceDilation", "_UnderlayColor", "_UnderlayShiftX", "_UnderlayShiftY", "_UnderlayGrow", "_UnderlayBlur",
            "_RegularWeight", "_BoldWeight", "_OutlineTex", "_OutlineWidth", "_OutlineBlur", "_OutlineColor",
            "_BitmapPadding", "_GradientScale", "_ScaleX", "_ScaleY", "_PerspectiveFilter", "_Sharpness", "_AtlasWidth",
            "_AtlasHeight", "_Bevel", "_GlowColor", "_GlowShift", "_GlowPower", "_GlowOuterExtent", "_GlowInnerExtent",
            "_LightAngle", "_EnvironmentCube", "_EnvironmentMatrix", "_EnvironmentRotation", "_MaskCoord", "_ClipRect",
            "_MaskSoftnessX", "_MaskSoftnessY", "_VertexShiftX", "_VertexShiftY", "_UseClipRect", "_Stencil",
            "_StencilOp", "_StencilComp", "_StencilReadMask", "_StencilWriteMask", "_ShaderFlags", "_RatioFaceOutline",
            "_RatioGlow", "_RatioUnderlay"};

        static constexpr const char* kKeywordBevel = "FNX_BEVEL";
        static constexpr const char* kKeywordGlow = "FNX_GLOW";
        static constexpr const char* kKeywordUnderlay = "FNX_UNDERLAY";
        static constexpr const char* kKeywordRatiosOff = "FNX_RATIOS_OFF";
        static constexpr const char* kKeywordMaskSoft = "FNX_MASK_SOFT";
        static constexpr const char* kKeywordMaskHard = "FNX_MASK_HARD";
        static constexpr const char* kKeywordMaskTexture = "FNX_MASK_TEXTURE";
        static constexpr const char* kKeywordOutline = "FNX_OUTLINE";
        static constexpr const char* kKeywordInnerUnderlay = "FNX_UNDERLAY_INNER";
        static constexpr const char* kKeywordLighting = "FNX_LIGHTING";

        static constexpr const char* kDistanceFieldShaderName = "Fontrix/Distance Field";
        static constexpr const char* kBitmapShaderName = "Fontrix/Bitmap";

        // The distance-field margin taken off the gradient scale.
        static constexpr float clamp = 1.0f;

        static inline bool s_initialized;
        static inline int32_t s_propertyIds[kPropertyCount];
        static inline Ref<LudexEngine::Shader> s_distanceFieldShader;
        static inline Ref<LudexEngine::Shader> s_bitmapShader;

        static void InitializePropertyIds();
        static int32_t ID(FNX_ShaderProperty property)
        {
            if (!s_initialized)
                InitializePropertyIds();
            return s_propertyIds[int32_t(property)];
        }
        // The cached shaders, searched by name again while the cached one is null or destroyed.
        static LudexEngine::Shader* get_distanceFieldShader();
        static LudexEngine::Shader* get_bitmapShader();

        static void UpdateShaderRatios(Material* material);
        static bool IsMaskingEnabled(Material* material);
        // In texels; 0 for a null material.
        static float GetPadding(Material* material, bool enableExtraPadding);
    };

    // One stencil copy of a base material for one stencil id, and how many texts hold it.
    struct FNX_MaskingMaterial : System::Object
    {
        Ref<Material> baseMaterial;
        Ref<Material> stencilMaterial;
        int32_t count;
        int32_t stencilID;

        void _ctor() {}
    };

    // A fallback copy made from a source material for a target material's atlas.
    struct FNX_FallbackMaterial : System::Object
    {
        int32_t baseID;
        Ref<Material> baseMaterial;
        int64_t fallbackID;
        Ref<Material> fallbackMaterial;
        int32_t count;

        void _ctor() {}
    };

    struct FNX_MaterialManager : System::Object
    {
        // Hidden and never saved.
        static constexpr int32_t kDerivedHideFlags = 61;
        // The stencil comparison of text drawn inside masks (equal).
        static constexpr float kStencilComparison = 4.0f;

        static inline Ref<List<FNX_MaskingMaterial*>> m_maskingMaterials;
        static inline Ref<FNX_Lookup<FNX_FallbackMaterial*>> m_fallbackMaterials;
        static inline Ref<FNX_Lookup<int64_t>> m_fallbackLookup;
        static inline Ref<List<FNX_FallbackMaterial*>> m_fallbackCleanupList;
        static inline bool m_fallbackListDirty;

        static void _cctor();

        static Material* GetStencilMaterial(Material* baseMaterial, int32_t stencilID);
        static void ReleaseStencilMaterial(Material* stencilMaterial);
        static int32_t GetStencilID(LudexEngine::GameObject* obj);
        static LudexEngine::Transform* FindRootSortOverrideCanvas(LudexEngine::Transform* start);
        static Material* GetMaterialForRendering(LudexEngine::UI::MaskableGraphic* graphic, Material* baseMaterial);

        static Material* GetFallbackMaterial(Material* sourceMaterial, Material* targetMaterial);
        static void AddFallbackMaterialReference(Material* targetMaterial);
        static void RemoveFallbackMaterialReference(Material* targetMaterial);
        static void CleanupFallbackMaterials();

        // The handlers of the camera pre-render and canvas will-render events.
        static void OnPreRender(LudexEngine::Camera* camera);
        static void OnPreRenderCanvas();

    private:
        static void CleanupWhenDirty();
        static void Init() { ostrel::ClassInit<FNX_MaterialManager>(); }
    };
}
