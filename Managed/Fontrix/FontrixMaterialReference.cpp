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
        if (!added)
            return index;
        FNX_MaterialReference& entry = (*materialReferences)[index];
        entry.index = index;
        entry.fontAsset = fontAsset;
        entry.spriteAsset = nullptr;
        entry.material = material;
        entry.isDefaultMaterial = InstanceIdOf(material) ==
            InstanceIdOf(fontAsset != nullptr ? fontAsset->m_material.Get() : nullptr);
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
        entry.fontAsset = (*materialReferences)[0].fontAsset;
        entry.spriteAsset = spriteAsset;
        entry.material = material;
        entry.isDefaultMaterial = true;
        entry.referenceCount = 0;
        return index;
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
