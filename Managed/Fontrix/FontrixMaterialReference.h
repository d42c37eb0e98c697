// One material of a text's layout and the characters that use it, kept in an array the text component
// owns, with a lookup from the material's instance id to its index in that array.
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
}
