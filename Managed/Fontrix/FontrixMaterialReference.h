// One material of a text's layout and the characters that use it, kept in an array the text component
// owns, with a lookup from the material's instance id to its index in that array; and the process-wide
// registry in which rich-text tags find font assets, sprite assets, materials and colour gradients again
// by name hash.
#pragma once

#include "Managed/Fontrix/FontrixFontAsset.h"

namespace Fontrix
{
    using LudexEngine::Material;

    struct FNX_MaterialReference
    {
        int32_t index;
        Ref<FNX_FontAsset> fontAsset;
        Ref<FNX_SpriteAsset> spriteAsset;
        Ref<Material> material;
        bool isDefaultMaterial;
        bool isFallbackMaterial;
        Ref<Material> fallbackMaterial;
        float padding;
        int32_t referenceCount;

        // A missing material or font asset material raises NullReferenceException.
        void _ctor(int32_t index, FNX_FontAsset* fontAsset, FNX_SpriteAsset* spriteAsset, Material* material,
            float padding);
        // The entry of the material, added after the others when new; the array must be large enough.
        static int32_t AddMaterialReference(Material* material, FNX_FontAsset* fontAsset,
            ostrel::Array<FNX_MaterialReference>* materialReferences,
            FNX_Lookup<int32_t>* materialReferenceIndexLookup);
        static int32_t AddMaterialReference(Material* material, FNX_SpriteAsset* spriteAsset,
            ostrel::Array<FNX_MaterialReference>* materialReferences,
            FNX_Lookup<int32_t>* materialReferenceIndexLookup);
    };

    // Entries are never removed. A second material under one hash raises ArgumentException; the other
    // registrations ignore repeats.
    struct FNX_MaterialReferenceManager : System::Object
    {
        static inline Ref<FNX_MaterialReferenceManager> s_Instance;

        Ref<FNX_Lookup<Material*>> m_FontMaterialReferenceLookup;
        Ref<FNX_Lookup<FNX_FontAsset*>> m_FontAssetReferenceLookup;
        Ref<FNX_Lookup<FNX_SpriteAsset*>> m_SpriteAssetReferenceLookup;
        Ref<FNX_Lookup<FNX_ColorGradient*>> m_ColorGradientReferenceLookup;

        void _ctor();
        static FNX_MaterialReferenceManager* get_instance();

        static void AddFontAsset(FNX_FontAsset* fontAsset) { get_instance()->AddFontAssetInternal(fontAsset); }
        static void AddSpriteAsset(int32_t hashCode, FNX_SpriteAsset* spriteAsset)
        {
            get_instance()->AddSpriteAssetInternal(hashCode, spriteAsset);
        }
        static void AddFontMaterial(int32_t hashCode, Material* material)
        {
            get_instance()->AddFontMaterialInternal(hashCode, material);
        }
        static void AddColorGradientPreset(int32_t hashCode, FNX_ColorGradient* gradient)
        {
            get_instance()->AddColorGradientPresetInternal(hashCode, gradient);
        }
        static bool TryGetFontAsset(int32_t hashCode, FNX_FontAsset** fontAsset)
        {
            return get_instance()->m_FontAssetReferenceLookup->TryGetValue(Key(hashCode), fontAsset);
        }
        static bool TryGetSpriteAsset(int32_t hashCode, FNX_SpriteAsset** spriteAsset)
        {
            return get_instance()->m_SpriteAssetReferenceLookup->TryGetValue(Key(hashCode), spriteAsset);
        }
        static bool TryGetColorGradientPreset(int32_t hashCode, FNX_ColorGradient** gradient)
        {
            return get_instance()->m_ColorGradientReferenceLookup->TryGetValue(Key(hashCode), gradient);
        }
        static bool TryGetMaterial(int32_t hashCode, Material** material)
        {
            return get_instance()->m_FontMaterialReferenceLookup->TryGetValue(Key(hashCode), material);
        }

        void AddFontAssetInternal(FNX_FontAsset* fontAsset);
        void AddSpriteAssetInternal(int32_t hashCode, FNX_SpriteAsset* spriteAsset);
        void AddFontMaterialInternal(int32_t hashCode, Material* material);
        void AddColorGradientPresetInternal(int32_t hashCode, FNX_ColorGradient* gradient);

    private:
        static uint64_t Key(int32_t hashCode) { return uint64_t(uint32_t(hashCode)); }
    };
}
