/*
 * Hands out materials derived from others and shares them by reference count: stencil variants for
 * masked graphics, and fallback variants that pair one material's look with another's texture.
 * Stencil variants sit in a list and are destroyed as soon as the last user releases them.
 * Fallback variants sit in a map, with a second map leading from the variant's instance id back to
 * its key. When their count runs out they are only queued, and the queue is emptied before the
 * next camera or canvas render if the dirty flag is set.
 */
#include <string>

#include "Managed/Fontrix/FontrixMaterials.h"
#include "Managed/LudexEngine.CoreModule/Camera.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.UI/UiMasking.h"
#include "Managed/LudexEngine.UIModule/UIModule.h"

namespace Fontrix
{
    namespace
    {
        using Property = FNX_ShaderProperty;

        [[noreturn]] void ThrowNull()
        {
            ostrel::ThrowNew("System", "NullReferenceException",
                "Object reference not set to an instance of an object.");
        }
        int32_t IdOf(LudexEngine::Object* object)
        {
            if (object == nullptr)
                ThrowNull();
            return object->GetInstanceID();
        }
        int32_t PropertyId(Property property)
        {
            return FNX_ShaderUtilities::ID(property);
        }
        // Writes 0 when the source material lacks the property, so the target does not keep the
        // value it was cloned with.
        void CopyFloat(Material* to, Material* from, Property property)
        {
            const int32_t id = PropertyId(property);
            to->SetFloat(id, from->HasProperty(id) ? from->GetFloat(id) : 0.0f);
        }
    }

    void FNX_MaterialManager::_cctor()
    {
        m_maskingMaterials = ostrel::New<List<FNX_MaskingMaterial*>>();
        m_fallbackMaterials = ostrel::New<FNX_Lookup<FNX_FallbackMaterial*>>();
        m_fallbackLookup = ostrel::New<FNX_Lookup<int64_t>>();
        m_fallbackCleanupList = ostrel::New<List<FNX_FallbackMaterial*>>();
        using LudexEngine::Camera;
        // Combine appends to the camera callbacks already registered; a plain assignment would
        // drop them. The canvas event is hooked as well, so the cleanup runs on whichever of the
        // two fires first.
        Camera::onPreRender = static_cast<Camera::CameraCallback*>(System::Delegate::Combine(Camera::onPreRender.Get(),
            ostrel::NewDelegate<Camera::CameraCallback, &FNX_MaterialManager::OnPreRender>()));
        using LudexEngine::UIModule::Canvas;
        Canvas::add_willRenderCanvases(
            ostrel::NewDelegate<Canvas::WillRenderCanvases, &FNX_MaterialManager::OnPreRenderCanvas>());
    }

    void FNX_MaterialManager::OnPreRender(LudexEngine::Camera*)
    {
        CleanupWhenDirty();
    }

    void FNX_MaterialManager::OnPreRenderCanvas()
    {
        CleanupWhenDirty();
    }

    // The flag makes the second and later callbacks of a frame return at once. It is cleared only
    // here, so a direct call of CleanupFallbackMaterials leaves it set and the next callback just
    // walks an empty queue.
    void FNX_MaterialManager::CleanupWhenDirty()
    {
        if (!m_fallbackListDirty)
            return;
        CleanupFallbackMaterials();
        m_fallbackListDirty = false;
    }

    // Each call that yields a variant counts as one use and needs one ReleaseStencilMaterial. The
    // same base material and stencil id give the same variant: two calls return one material with
    // count 2.
    Material* FNX_MaterialManager::GetStencilMaterial(Material* baseMaterial, int32_t stencilID)
    {
        Init();
        const int32_t baseId = IdOf(baseMaterial);
        // Without the property the base material itself comes back, uncounted. Releasing it later
        // does nothing unless it is itself a listed variant.
        if (!baseMaterial->HasProperty(PropertyId(Property::StencilID)))
        {
            const std::string text = "Selected shader does not support stencil masking: add the \"" +
                std::string(FNX_ShaderUtilities::kPropertyNames[int32_t(Property::StencilID)]) + "\" property.";
            LudexEngine::Debug::LogWarning(ostrel::NewString(text.c_str()), baseMaterial);
            return baseMaterial;
        }
        for (int32_t i = 0; i < m_maskingMaterials->get_Count(); ++i)
        {
            FNX_MaskingMaterial* entry = m_maskingMaterials->get_Item(i);
            if (entry->baseMaterial->GetInstanceID() == baseId && entry->stencilID == stencilID)
            {
                ++entry->count;
                return entry->stencilMaterial;
            }
        }
        auto* stencil = ostrel::New<Material>(baseMaterial);
        stencil->set_hideFlags(LudexEngine::HideFlags(kDerivedHideFlags));
        // Keywords are set explicitly so that the variant has the same shader features enabled as
        // its base and differs only in the stencil values written next.
        stencil->set_shaderKeywords(baseMaterial->get_shaderKeywords());
        stencil->SetFloat(PropertyId(Property::StencilID), float(stencilID));
        stencil->SetFloat(PropertyId(Property::StencilComp), kStencilComparison);
        auto* entry = ostrel::New<FNX_MaskingMaterial>();
        entry->baseMaterial = baseMaterial;
        entry->stencilMaterial = stencil;
        entry->stencilID = stencilID;
        entry->count = 1;
        m_maskingMaterials->Add(entry);
        return stencil;
    }

    void FNX_MaterialManager::ReleaseStencilMaterial(Material* stencilMaterial)
    {
        Init();
        if (stencilMaterial == nullptr)
            return;
        const int32_t id = stencilMaterial->GetInstanceID();
        // Matches on the variant's id, not the base's, so callers must pass what
        // GetStencilMaterial returned. Removing inside the loop does not upset the index, because
        // the method returns right after the first match.
        for (int32_t i = 0; i < m_maskingMaterials->get_Count(); ++i)
        {
            FNX_MaskingMaterial* entry = m_maskingMaterials->get_Item(i);
            if (entry->stencilMaterial->GetInstanceID() != id)
                continue;
            if (entry->count > 1)
                --entry->count;
            else
            {
                LudexEngine::Object::DestroyImmediate(entry->stencilMaterial);
                entry->stencilMaterial = nullptr;
                m_maskingMaterials->RemoveAt(i);
            }
            return;
        }
    }

    LudexEngine::Transform* FNX_MaterialManager::FindRootSortOverrideCanvas(LudexEngine::Transform* start)
    {
        if (start == nullptr)
            ThrowNull();
        return LudexEngine::UI::MaskUtilities::FindRootSortOverrideCanvas(start);
    }

    int32_t FNX_MaterialManager::GetStencilID(LudexEngine::GameObject* obj)
    {
        if (obj == nullptr)
            ThrowNull();
        LudexEngine::Transform* transform = obj->get_transform();
        LudexEngine::Transform* root = FindRootSortOverrideCanvas(transform);
        // The enabled masks with an active graphic between the object and its root canvas.
        const int32_t depth = LudexEngine::UI::MaskUtilities::GetStencilDepth(transform, root);
        // One low bit is set per enclosing mask: depth 0 gives 0, depth 1 gives 1, depth 3 gives
        // 7. From depth 8 on the result stays at 255, which keeps the id within eight bits.
        return depth >= 8 ? 255 : (1 << depth) - 1;
    }

    // Passes the material through the modifiers on the graphic's object in list order, each
    // receiving the previous one's result; with none, the base material is returned. A null base
    // returns null before the graphic is checked, so only a non-null base requires a graphic.
    Material* FNX_MaterialManager::GetMaterialForRendering(LudexEngine::UI::MaskableGraphic* graphic,
        Material* baseMaterial)
    {
        if (baseMaterial == nullptr)
            return nullptr;
        if (graphic == nullptr)
            ThrowNull();
        LudexEngine::UI::PooledList<LudexEngine::UI::IMaterialModifier*> modifiers;
        graphic->get_gameObject()->GetComponents<LudexEngine::UI::IMaterialModifier>(modifiers.list);
        Material* current = baseMaterial;
        for (int32_t i = 0; i < modifiers.list->get_Count(); ++i)
            current = modifiers.list->get_Item(i)->ModifyMaterial(current);
        return current;
    }

    Material* FNX_MaterialManager::GetFallbackMaterial(Material* sourceMaterial, Material* targetMaterial)
    {
        Init();
        const int32_t sourceId = IdOf(sourceMaterial);
        const int32_t mainTex = PropertyId(Property::MainTex);
        // Called only for its null check, so that a null target raises the managed exception
        // before it is used.
        IdOf(targetMaterial);
        LudexEngine::Texture* texture = targetMaterial->GetTexture(mainTex);
        // The source id fills the upper 32 bits and the texture id the lower. The cast to uint32_t
        // matters for negative ids, whose sign bits would otherwise overwrite the upper half:
        // source 5 and texture -2 give 0x00000005FFFFFFFE. Since the key holds the target's
        // texture and not the target itself, targets sharing a texture share one fallback for a
        // given source.
        const int64_t key = int64_t(uint64_t(int64_t(sourceId)) << 32 | uint64_t(uint32_t(IdOf(texture))));
        FNX_FallbackMaterial* entry = nullptr;
        if (m_fallbackMaterials->TryGetValue(uint64_t(key), &entry))
            return entry->fallbackMaterial;

        Material* fallback = nullptr;
        const int32_t gradientScale = PropertyId(Property::GradientScale);
        // When both materials have a gradient scale, the clone keeps the source's look and takes
        // from the target the texture and the numbers that go with it. Otherwise the source's
        // settings are not carried over and the target is cloned as it is.
        if (sourceMaterial->HasProperty(gradientScale) && targetMaterial->HasProperty(gradientScale))
        {
            fallback = ostrel::New<Material>(sourceMaterial);
            fallback->set_hideFlags(LudexEngine::HideFlags(kDerivedHideFlags));
            fallback->SetTexture(mainTex, texture);
            for (Property property : {Property::GradientScale, Property::TextureWidth, Property::TextureHeight,
                     Property::WeightNormal, Property::WeightBold})
                CopyFloat(fallback, targetMaterial, property);
        }
        else
            fallback = ostrel::New<Material>(targetMaterial);

        entry = ostrel::New<FNX_FallbackMaterial>();
        entry->baseID = sourceId;
        entry->baseMaterial = sourceMaterial;
        entry->fallbackID = key;
        entry->fallbackMaterial = fallback;
        // A new entry starts unused: fetching it does not count as a use, so callers follow up
        // with AddFallbackMaterialReference.
        entry->count = 0;
        m_fallbackMaterials->Add(uint64_t(key), entry);
        // The reverse map lets the reference methods start from the material alone. Ids are
        // widened through uint32_t here and at each lookup, so a negative id yields the same key
        // everywhere.
        m_fallbackLookup->Add(uint64_t(uint32_t(fallback->GetInstanceID())), key);
        return fallback;
    }

    void FNX_MaterialManager::AddFallbackMaterialReference(Material* targetMaterial)
    {
        Init();
        if (targetMaterial == nullptr)
            return;
        int64_t key = 0;
        FNX_FallbackMaterial* entry = nullptr;
        // Materials that did not come from GetFallbackMaterial are not in the reverse map and are
        // ignored, so callers need not tell them apart.
        if (m_fallbackLookup->TryGetValue(uint64_t(uint32_t(targetMaterial->GetInstanceID())), &key) &&
            m_fallbackMaterials->TryGetValue(uint64_t(key), &entry))
            ++entry->count;
    }

    void FNX_MaterialManager::RemoveFallbackMaterialReference(Material* targetMaterial)
    {
        Init();
        if (targetMaterial == nullptr)
            return;
        int64_t key = 0;
        FNX_FallbackMaterial* entry = nullptr;
        if (m_fallbackLookup->TryGetValue(uint64_t(uint32_t(targetMaterial->GetInstanceID())), &key) &&
            m_fallbackMaterials->TryGetValue(uint64_t(key), &entry))
        {
            // At zero the entry is queued and not destroyed, so the material survives until the
            // next cleanup and can be taken up again.
            --entry->count;
            if (entry->count < 1)
                m_fallbackCleanupList->Add(entry);
        }
        m_fallbackListDirty = true;
    }

    void FNX_MaterialManager::CleanupFallbackMaterials()
    {
        Init();
        for (int32_t i = 0; i < m_fallbackCleanupList->get_Count(); ++i)
        {
            FNX_FallbackMaterial* entry = m_fallbackCleanupList->get_Item(i);
            // Skips an entry that regained a user while queued: removal takes the count from 1 to
            // 0, a new reference takes it back to 1, and the material is kept.
            if (entry->count >= 1)
                continue;
            FNX_FallbackMaterial* current = nullptr;
            // An entry queued twice was already removed (and its material destroyed) the first time.
            if (!m_fallbackMaterials->TryGetValue(uint64_t(entry->fallbackID), &current) || current != entry)
                continue;
            // Both maps drop the entry before its material is destroyed: the id is read from the
            // live material, and a remaining entry would make GetFallbackMaterial return a
            // destroyed one.
            m_fallbackMaterials->Remove(uint64_t(entry->fallbackID));
            m_fallbackLookup->Remove(uint64_t(uint32_t(entry->fallbackMaterial->GetInstanceID())));
            LudexEngine::Object::DestroyImmediate(entry->fallbackMaterial);
            entry->fallbackMaterial = nullptr;
        }
        // Entries kept above leave the queue too; they are queued again when their count next
        // falls below 1.
        m_fallbackCleanupList->Clear();
    }
}

// clang-format off
OSTREL_CLASS(Fontrix::FNX_MaskingMaterial, System::Object)
{
    OSTREL_FIELDS(baseMaterial, stencilMaterial, count, stencilID)
    OSTREL_CTOR()
}

OSTREL_CLASS(Fontrix::FNX_FallbackMaterial, System::Object)
{
    OSTREL_FIELDS(baseID, baseMaterial, fallbackID, fallbackMaterial, count)
    OSTREL_CTOR()
}

// Abstract together with Sealed is how .NET metadata marks a static class.
OSTREL_CLASS(Fontrix::FNX_MaterialManager, System::Object, Abstract | Sealed)
{
    OSTREL_FIELD(m_maskingMaterials, Private)
    OSTREL_FIELD(m_fallbackMaterials, Private)
    OSTREL_FIELD(m_fallbackLookup, Private)
    OSTREL_FIELD(m_fallbackCleanupList, Private)
    OSTREL_FIELD(m_fallbackListDirty, Private)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(GetStencilMaterial, ReleaseStencilMaterial, GetStencilID, FindRootSortOverrideCanvas,
        GetMaterialForRendering, GetFallbackMaterial, AddFallbackMaterialReference, RemoveFallbackMaterialReference,
        CleanupFallbackMaterials, OnPreRender, OnPreRenderCanvas)
}
// clang-format on
