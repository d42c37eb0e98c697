/*
 * Numbers the materials used by a text and records, per number, which font or sprite asset the
 * material belongs to; it also keeps a shared registry of assets by hash code.
 * AddMaterialReference gets an index from SlotOf and fills the array element at that index only
 * the first time a material is seen. The lookup and the array therefore describe the same set and
 * have to be reset together. The registry is one instance, created on first use, in which fonts
 * and sprite assets also enter their materials into a common material table.
 */
#include "Managed/Fontrix/FontrixMaterialReference.h"

namespace Fontrix
{
    namespace
    {
        int32_t InstanceIdOf(LudexEngine::Object* object)
        {
            if (object == nullptr)
                ostrel::ThrowNew("System", "NullReferenceException",
                    "Object reference not set to an instance of an object.");
            return object->GetInstanceID();
        }

        // The entry's index, from the lookup or the next free one, and whether it is new.
        int32_t SlotOf(Material* material, FNX_Lookup<int32_t>* lookup, bool* added)
        {
            const uint64_t key = uint64_t(uint32_t(InstanceIdOf(material)));
            int32_t index = 0;
            *added = !lookup->TryGetValue(key, &index);
            if (*added)
            {
                // The count is read before the insert, so indices run 0, 1, 2 without holes as
                // long as nothing is removed from the lookup. The third distinct material gets
                // index 2, and asking for it again returns 2 with added false.
                index = lookup->get_Count();
                lookup->Add(key, index);
            }
            return index;
        }
    }

    void FNX_MaterialReference::_ctor(int32_t index_, FNX_FontAsset* fontAsset_, FNX_SpriteAsset* spriteAsset_,
        Material* material_, float padding_)
    {
        index = index_;
        fontAsset = fontAsset_;
        spriteAsset = spriteAsset_;
        material = material_;
        // A null font asset, or one without a material, raises NullReferenceException here, even
        // when a sprite asset is given. The comparison goes by instance id, so a material cloned
        // from the font's own one is not the default.
        isDefaultMaterial = InstanceIdOf(material_) ==
            InstanceIdOf(fontAsset_ != nullptr ? fontAsset_->m_material.Get() : nullptr);
        isFallbackMaterial = false;
        fallbackMaterial = nullptr;
        padding = padding_;
        referenceCount = 0;
    }

    int32_t FNX_MaterialReference::AddMaterialReference(Material* material, FNX_FontAsset* fontAsset,
        ostrel::Array<FNX_MaterialReference>* materialReferences, FNX_Lookup<int32_t>* materialReferenceIndexLookup)
    {
        bool added = false;
        const int32_t index = SlotOf(material, materialReferenceIndexLookup, &added);
        // A known material keeps its element untouched, including referenceCount, and the
        // fontAsset argument is then ignored.
        if (!added)
            return index;
        // The array is indexed without being grown, so it must already have room for one more
        // element than the lookup held before the call.
        FNX_MaterialReference& entry = (*materialReferences)[index];
        entry.index = index;
        entry.fontAsset = fontAsset;
        entry.spriteAsset = nullptr;
        entry.material = material;
        entry.isDefaultMaterial = InstanceIdOf(material) ==
            InstanceIdOf(fontAsset != nullptr ? fontAsset->m_material.Get() : nullptr);
        // Counting starts at zero: adding a material does not count as a use of it. The fallback
        // fields and the padding are not written here and keep what the element held.
        entry.referenceCount = 0;
        return index;
    }

    int32_t FNX_MaterialReference::AddMaterialReference(Material* material, FNX_SpriteAsset* spriteAsset,
        ostrel::Array<FNX_MaterialReference>* materialReferences, FNX_Lookup<int32_t>* materialReferenceIndexLookup)
    {
        bool added = false;
        const int32_t index = SlotOf(material, materialReferenceIndexLookup, &added);
        if (!added)
            return index;
        FNX_MaterialReference& entry = (*materialReferences)[index];
        entry.index = index;
        // Takes the font of element 0, so the text's main font has to be entered before the first
        // sprite asset.
        entry.fontAsset = (*materialReferences)[0].fontAsset;
        entry.spriteAsset = spriteAsset;
        entry.material = material;
        // No comparison with the sprite asset's own material is made; an element entered for a
        // sprite asset is marked as default whatever material was passed.
        entry.isDefaultMaterial = true;
        entry.referenceCount = 0;
        return index;
    }

    void FNX_MaterialReferenceManager::_ctor()
    {
        m_FontMaterialReferenceLookup = ostrel::New<FNX_Lookup<Material*>>();
        m_FontAssetReferenceLookup = ostrel::New<FNX_Lookup<FNX_FontAsset*>>();
        m_SpriteAssetReferenceLookup = ostrel::New<FNX_Lookup<FNX_SpriteAsset*>>();
        m_ColorGradientReferenceLookup = ostrel::New<FNX_Lookup<FNX_ColorGradient*>>();
    }

    FNX_MaterialReferenceManager* FNX_MaterialReferenceManager::get_instance()
    {
        // Created on the first request and kept in the static field, so later callers get the same
        // tables.
        if (s_Instance.Get() == nullptr)
            s_Instance = ostrel::New<FNX_MaterialReferenceManager>();
        return s_Instance.Get();
    }

    void FNX_MaterialReferenceManager::AddFontAssetInternal(FNX_FontAsset* fontAsset)
    {
        if (fontAsset == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException",
                "Object reference not set to an instance of an object.");
        // Registering the same font twice is harmless because this check returns first. For a new
        // font the material hash must be unused as well, since Add raises ArgumentException on a
        // key already present.
        if (m_FontAssetReferenceLookup->ContainsKey(Key(fontAsset->m_hashCode)))
            return;
        m_FontAssetReferenceLookup->Add(Key(fontAsset->m_hashCode), fontAsset);
        m_FontMaterialReferenceLookup->Add(Key(fontAsset->m_materialHashCode), fontAsset->m_material.Get());
    }

    void FNX_MaterialReferenceManager::AddSpriteAssetInternal(int32_t hashCode, FNX_SpriteAsset* spriteAsset)
    {
        // The first asset under a hash wins. This check precedes the null check, so a null asset
        // raises only when the hash is new.
        if (m_SpriteAssetReferenceLookup->ContainsKey(Key(hashCode)))
            return;
        if (spriteAsset == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException",
                "Object reference not set to an instance of an object.");
        m_SpriteAssetReferenceLookup->Add(Key(hashCode), spriteAsset);
        // The sprite asset's material goes in under the asset's own hash, in the table that also
        // holds font materials, so the two kinds of hash must not coincide.
        m_FontMaterialReferenceLookup->Add(Key(hashCode), spriteAsset->m_material.Get());
        // Gives an asset with no hash yet the one it was registered under; a hash that is already
        // set is kept, even if it differs.
        if (spriteAsset->m_hashCode == 0)
            spriteAsset->m_hashCode = hashCode;
    }

    void FNX_MaterialReferenceManager::AddFontMaterialInternal(int32_t hashCode, Material* material)
    {
        // Unlike the asset methods, there is no check for a known hash, so a second registration
        // raises ArgumentException.
        m_FontMaterialReferenceLookup->Add(Key(hashCode), material);
    }

    void FNX_MaterialReferenceManager::AddColorGradientPresetInternal(int32_t hashCode, FNX_ColorGradient* gradient)
    {
        // Keeps the first gradient registered under a hash and silently ignores later ones.
        if (!m_ColorGradientReferenceLookup->ContainsKey(Key(hashCode)))
            m_ColorGradientReferenceLookup->Add(Key(hashCode), gradient);
    }
}

// clang-format off
OSTREL_STRUCT(Fontrix::FNX_MaterialReference)
{
    OSTREL_FIELDS(index, fontAsset, spriteAsset, material, isDefaultMaterial, isFallbackMaterial, fallbackMaterial,
        padding, referenceCount)
    OSTREL_CTOR(void(int32_t, Fontrix::FNX_FontAsset*, Fontrix::FNX_SpriteAsset*, LudexEngine::Material*, float))
    OSTREL_STATIC_OVERLOAD(AddMaterialReference, int32_t(LudexEngine::Material*, Fontrix::FNX_FontAsset*,
        ostrel::Array<Fontrix::FNX_MaterialReference>*, Fontrix::FNX_Lookup<int32_t>*))
    OSTREL_STATIC_OVERLOAD(AddMaterialReference, int32_t(LudexEngine::Material*, Fontrix::FNX_SpriteAsset*,
        ostrel::Array<Fontrix::FNX_MaterialReference>*, Fontrix::FNX_Lookup<int32_t>*))
}
// clang-format on

// clang-format off
OSTREL_CLASS(Fontrix::FNX_MaterialReferenceManager, System::Object)
{
    OSTREL_FIELD(s_Instance, Private)
    OSTREL_FIELD(m_FontMaterialReferenceLookup, Private)
    OSTREL_FIELD(m_FontAssetReferenceLookup, Private)
    OSTREL_FIELD(m_SpriteAssetReferenceLookup, Private)
    OSTREL_FIELD(m_ColorGradientReferenceLookup, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_instance, AddFontAsset, AddSpriteAsset, AddFontMaterial, AddColorGradientPreset,
        TryGetFontAsset, TryGetSpriteAsset, TryGetColorGradientPreset, TryGetMaterial)
}
// clang-format on
