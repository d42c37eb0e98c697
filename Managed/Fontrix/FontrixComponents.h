// "Fontrix.dll": the two text components that draw, the 3-D text (a mesh renderer and mesh filter,
// rebuilt by the package's update manager before culling) and the UI text (a canvas renderer, rebuilt
// with the canvas), and their sub-mesh objects, one child per further material.
#pragma once

#include "Managed/Fontrix/FontrixMaterials.h"
#include "Managed/Fontrix/FontrixUpdateManager.h"

#include <algorithm>

#include "Managed/LudexEngine.CoreModule/Mathf.h"

namespace Fontrix
{
    using LudexEngine::Mesh;
    using LudexEngine::Vector3;

    enum class FNX_MaskingType : int32_t
    {
        Off = 0,
        Hard = 1,
        Soft = 2,
    };

    // One bit per vertex channel, so values combine with |. Vertices | Colors32 is 1 | 16 = 17,
    // for which UploadVertexData replaces positions and colours and leaves both UV sets alone. The
    // values are not consecutive: no channel here uses 8.
    enum class FNX_VertexDataUpdateFlags : int32_t
    {
        None = 0,
        Vertices = 1,
        Uv0 = 2,
        Uv2 = 4,
        Colors32 = 16,
    };

    // Declared ahead because the sub-mesh types refer back to their text, while the text types
    // further down hold arrays of sub-meshes.
    struct FNX_MeshText;
    struct FNX_UIText;

    // Small helpers of the components and their sub-meshes.
    namespace ComponentDetail
    {
        constexpr LudexEngine::HideFlags kGeneratedMesh = LudexEngine::HideFlags(61);
        constexpr LudexEngine::HideFlags kHideInInspector = LudexEngine::HideFlags(2);

        // Null maps to 0, so two references can be compared by ID without separate null tests. Two
        // nulls count as equal, which matters where textures are compared through this helper.
        inline int32_t IdOf(LudexEngine::Object* object)
        {
            return object == nullptr ? 0 : object->GetInstanceID();
        }
        inline int32_t PropertyId(FNX_ShaderProperty property)
        {
            return FNX_ShaderUtilities::ID(property);
        }
        // Asks the engine and not just the pointer: a reference to a destroyed object is still
        // non-null but gives false here. Use this and not a null test wherever an object may have
        // been destroyed.
        inline bool Exists(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }
        // Returns null both for no material and for a material with no main texture, so callers
        // that need to tell the two apart must test the material first.
        inline LudexEngine::Object* MainTextureOf(Material* material)
        {
            return material == nullptr ? nullptr : material->GetTexture(PropertyId(FNX_ShaderProperty::MainTex));
        }
        // The font asset's first atlas page, or none when it has no pages.
        inline LudexEngine::Object* AtlasOf(FNX_FontAsset* asset)
        {
            // Either a single atlas texture or a non-empty page list is enough to go on; the
            // getter is not called when both are missing.
            if (asset == nullptr ||
                (asset->m_atlasTexture.Get() == nullptr &&
                    (asset->m_atlasTextures.Get() == nullptr || asset->m_atlasTextures->Length() == 0)))
                return nullptr;
            return asset->get_atlasTexture();
        }
        inline LudexEngine::Color ColorOf(Color32 c)
        {
            // Maps each byte onto 0 to 1: 255 becomes 1.0, 51 becomes 0.2 and 0 stays 0. Alpha is
            // converted like the colour channels.
            return LudexEngine::Color{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
        }
        // The text's material count, at least 1.
        inline int32_t MaterialCount(FNX_Text* text)
        {
            return text->m_textInfo.Get() == nullptr ? 1 : std::max(1, text->m_textInfo->materialCount);
        }
        // Replaces the list when its length differs and does not copy the old entries, so the
        // caller has to fill it again. A list of the right length is kept, with its entries.
        inline void FitList(Ref<MaterialArray>& list, int32_t count)
        {
            if (list.Get() == nullptr || list->Length() != count)
                list = MaterialArray::New(count);
        }
        // Every channel of the vertex upload.
        constexpr int32_t kAllVertexData = int32_t(FNX_VertexDataUpdateFlags::Vertices) |
            int32_t(FNX_VertexDataUpdateFlags::Uv0) | int32_t(FNX_VertexDataUpdateFlags::Uv2) |
            int32_t(FNX_VertexDataUpdateFlags::Colors32);
        // Makes a new mesh on each call and keeps no reference to it, so the caller must store it,
        // as MeshOfBuffer does in m_mesh.
        inline Mesh* NewGeneratedMesh()
        {
            auto* mesh = ostrel::New<Mesh>();
            mesh->set_hideFlags(kGeneratedMesh);
            return mesh;
        }
    }

    // The geometry of one further material of a 3-D text, on a child object.
    struct FNX_SubMesh : LudexEngine::MonoBehaviour
    {
        Ref<FNX_FontAsset> m_fontAsset;
        Ref<FNX_SpriteAsset> m_spriteAsset;
        Ref<Material> m_material;
        Ref<Material> m_sharedMaterial;
        // AssignReference fills this and the source material below only for references marked as
        // fallback; for others both keep their earlier values.
        Ref<Material> m_fallbackMaterial;
        Ref<Material> m_fallbackSourceMaterial;
        // Copied from the material reference. SetSharedMaterials replaces a sub-mesh's material
        // only while this is true.
        bool m_isDefaultMaterial;
        float m_padding;
        Ref<LudexEngine::Renderer> m_renderer;
        Ref<LudexEngine::MeshFilter> m_meshFilter;
        Ref<Mesh> m_mesh;
        Ref<FNX_MeshText> m_textComponent;

        void _ctor() {}
        static FNX_SubMesh* AddSubTextObject(FNX_MeshText* text, FNX_MaterialReference materialReference);

        FNX_FontAsset* get_fontAsset() { return m_fontAsset; }
        // Stores the reference and nothing else: material, padding and mesh are not refreshed.
        void set_fontAsset(FNX_FontAsset* value) { m_fontAsset = value; }
        FNX_SpriteAsset* get_spriteAsset() { return m_spriteAsset; }
        void set_spriteAsset(FNX_SpriteAsset* value) { m_spriteAsset = value; }
        Material* get_fallbackSourceMaterial() { return m_fallbackSourceMaterial; }
        void set_fallbackSourceMaterial(Material* value) { m_fallbackSourceMaterial = value; }
        bool get_isDefaultMaterial() { return m_isDefaultMaterial; }
        void set_isDefaultMaterial(bool value) { m_isDefaultMaterial = value; }
        float get_padding() { return m_padding; }
        void set_padding(float value) { m_padding = value; }

        // Reading this goes through GetMaterialInstance, so it is not a plain getter. Use
        // get_sharedMaterial to look at the material without asking for an instance.
        Material* get_material() { return GetMaterialInstance(m_sharedMaterial); }
        void set_material(Material* value);
        Material* get_sharedMaterial() { return m_sharedMaterial; }
        void set_sharedMaterial(Material* value) { SetSharedMaterial(value); }
        Material* get_fallbackMaterial() { return m_fallbackMaterial; }
        void set_fallbackMaterial(Material* value);
        LudexEngine::Renderer* get_renderer();
        LudexEngine::MeshFilter* get_meshFilter();
        Mesh* get_mesh();
        // Only the field changes; the mesh filter is not told about the new mesh here.
        void set_mesh(Mesh* value) { m_mesh = value; }
        FNX_MeshText* get_textComponent() { return m_textComponent; }

        Material* GetMaterialInstance(Material* material);
        // Goes through the same factory as the UI sub-mesh, so a change to how instances are made
        // belongs in FNX_Text::NewMaterialInstance.
        static Material* CreateMaterialInstance(Material* source) { return FNX_Text::NewMaterialInstance(source); }
        Material* GetSharedMaterial();
        void SetSharedMaterial(Material* material);
        float ComputeMaterialPadding();
        void UpdatePadding(bool extraPadding);
        void SetVerticesDirty();
        // Not deferred: the material is updated during the call, with no flag left for a later
        // rebuild.
        void SetMaterialDirty() { UpdateMaterial(); }
        void UpdateMaterial();
        // Removes the object one second later.
        void DestroySelf();

        void OnEnable();
        void OnDisable();
        void OnDestroy();
    };

    // The geometry of one further material of a UI text, on a child object with its own canvas renderer.
    struct FNX_SubMeshUI : LudexEngine::UI::MaskableGraphic
    {
        Ref<FNX_FontAsset> m_fontAsset;
        Ref<FNX_SpriteAsset> m_spriteAsset;
        Ref<Material> m_material;
        Ref<Material> m_sharedMaterial;
        Ref<Material> m_fallbackMaterial;
        Ref<Material> m_fallbackSourceMaterial;
        // Has the same role as in FNX_SubMesh. The shared templates below read this,
        // m_sharedMaterial, m_fontAsset, m_spriteAsset, m_fallbackSourceMaterial and m_padding by
        // name, so both sub-mesh types must keep these names.
        bool m_isDefaultMaterial;
        float m_padding;
        Ref<LudexEngine::UIModule::CanvasRenderer> m_canvasRenderer;
        Ref<Mesh> m_mesh;
        Ref<FNX_UIText> m_textComponent;
        int32_t m_materialReferenceIndex;
        bool m_materialDirty;

        void _ctor() { MaskableGraphic::_ctor(); }
        static FNX_SubMeshUI* AddSubTextObject(FNX_UIText* text, FNX_MaterialReference materialReference);

        FNX_FontAsset* get_fontAsset() { return m_fontAsset; }
        void set_fontAsset(FNX_FontAsset* value) { m_fontAsset = value; }
        FNX_SpriteAsset* get_spriteAsset() { return m_spriteAsset; }
        void set_spriteAsset(FNX_SpriteAsset* value) { m_spriteAsset = value; }
        Material* get_fallbackSourceMaterial() { return m_fallbackSourceMaterial; }
        void set_fallbackSourceMaterial(Material* value) { m_fallbackSourceMaterial = value; }
        bool get_isDefaultMaterial() { return m_isDefaultMaterial; }
        void set_isDefaultMaterial(bool value) { m_isDefaultMaterial = value; }
        float get_padding() { return m_padding; }
        void set_padding(float value) { m_padding = value; }

        Material* get_material() { return GetMaterialInstance(m_sharedMaterial); }
        void set_material(Material* value);
        Material* get_sharedMaterial() { return m_sharedMaterial; }
        void set_sharedMaterial(Material* value) { SetSharedMaterial(value); }
        Material* get_fallbackMaterial() { return m_fallbackMaterial; }
        void set_fallbackMaterial(Material* value);
        LudexEngine::UIModule::CanvasRenderer* get_canvasRenderer();
        Mesh* get_mesh();
        void set_mesh(Mesh* value) { m_mesh = value; }
        FNX_UIText* get_textComponent() { return m_textComponent; }

        LudexEngine::Texture* GetMainTextureImpl();
        Material* GetMaterialForRenderingImpl();
        Material* GetMaterialInstance(Material* material);
        static Material* CreateMaterialInstance(Material* source) { return FNX_Text::NewMaterialInstance(source); }
        Material* GetSharedMaterial();
        void SetSharedMaterial(Material* material);
        float ComputeMaterialPadding();
        float ComputeMaterialPadding(Material* material);
        void UpdatePadding(bool extraPadding);
        // Empty, as is the layout version below: neither request marks anything on the sub-mesh.
        // Vertices and material have their own methods.
        void SetAllDirtyImpl() {}
        void SetLayoutDirtyImpl() {}
        void SetVerticesDirtyImpl();
        void SetMaterialDirtyImpl();
        void UpdateMaterialImpl();
        // Enters through the graphic's UpdateMaterial instead of calling UpdateMaterialImpl
        // directly.
        void RefreshMaterial() { UpdateMaterial(); }
        void RebuildImpl(LudexEngine::UI::CanvasUpdateStage stage);
        void SetPivotDirty();
        void CullImpl(LudexEngine::Rect clipRect, bool validRect);
        Material* ModifyMaterialImpl(Material* baseMaterial);
        void RecalculateMasking();
        void UpdateGeometryImpl();

        void OnEnable();
        void OnDisable();
        void OnDestroy();
        void OnTransformParentChanged();
    };

    namespace ComponentDetail
    {
        // The sub-mesh slots grown to the next power of two above count + 1.
        template<typename S>
        void FitSlots(Ref<ostrel::Array<Ref<S>>>& slots, int32_t count)
        {
            // Enough slots means an index for each material from 0 to count - 1. Arrays are never
            // shrunk, so sub-meshes beyond the current count keep their slots.
            if (slots->Length() >= count)
                return;
            // With 4 slots and a count of 5, the request is for 6 and 8 slots are made. The spare
            // room saves a reallocation for each further material.
            auto* grown = ostrel::Array<Ref<S>>::New(LudexEngine::Mathf::NextPowerOfTwo(count + 1));
            for (int64_t i = 0; i < slots->Length(); ++i)
                (*grown)[i] = (*slots)[i];
            // The array object itself is replaced, so a raw pointer taken from slots before this
            // call refers to the old array.
            slots = grown;
        }

        // The reference's materials given to an existing sub-mesh unless it draws that material already.
        template<typename S>
        void AssignReference(S* subMesh, const FNX_MaterialReference& reference)
        {
            // Compared by ID. When the material matches, the default flag, the assets and the
            // fallback fields are all left as they are.
            if (IdOf(subMesh->m_sharedMaterial) == IdOf(reference.material))
                return;
            subMesh->m_isDefaultMaterial = reference.isDefaultMaterial;
            // A default material does not displace a different one that uses the same atlas, so a
            // custom material set on the sub-mesh survives. If both atlases have ID 70 the present
            // material stays; if the reference's atlas is 71, material, font and sprite asset are
            // replaced.
            const bool keep = reference.isDefaultMaterial && subMesh->m_sharedMaterial.Get() != nullptr &&
                IdOf(MainTextureOf(subMesh->m_sharedMaterial)) == IdOf(MainTextureOf(reference.material));
            if (!keep)
            {
                // Goes through the setter and not the field, so that SetSharedMaterial can do its
                // own work on the sub-mesh.
                subMesh->set_sharedMaterial(reference.material);
                subMesh->m_fontAsset = reference.fontAsset;
                subMesh->m_spriteAsset = reference.spriteAsset;
            }
            // Runs even when the present material was kept, so the fallback data follows the
            // reference in both cases.
            if (reference.isFallbackMaterial)
            {
                subMesh->set_fallbackMaterial(reference.material);
                subMesh->m_fallbackSourceMaterial = reference.fallbackMaterial;
            }
        }

        // The existing sub-mesh of slot k, or none.
        template<typename S>
        S* SubMeshAt(ostrel::Array<Ref<S>>* slots, int32_t k)
        {
            // Slot 0 stands for the text's own material and gives null, as does an index past the
            // end. Callers may therefore pass any index without checking it first.
            S* subMesh = k > 0 && k < slots->Length() ? (*slots)[k].Get() : nullptr;
            return Exists(subMesh) ? subMesh : nullptr;
        }

        // Starts at 1 because the text handles its own padding in UpdateOwnPadding. Without text
        // info the count is 0 and nothing happens; a missing sub-mesh is skipped and the loop goes
        // on.
        template<typename S>
        void UpdateSubMeshPadding(FNX_Text* text, ostrel::Array<Ref<S>>* slots)
        {
            const int32_t count = text->m_textInfo.Get() != nullptr ? text->m_textInfo->materialCount : 0;
            for (int32_t k = 1; k < count; ++k)
                if (S* subMesh = SubMeshAt(slots, k))
                    subMesh->UpdatePadding(text->m_extraPadding);
        }

        // The instance materials of the text and its sub-meshes (made on demand).
        template<typename S>
        MaterialArray* MaterialInstances(FNX_Text* text, ostrel::Array<Ref<S>>* slots)
        {
            const int32_t count = MaterialCount(text);
            // The list index is the material index. For a slot without a sub-mesh the entry is not
            // written, so callers have to allow for gaps.
            FitList(text->m_fontMaterialList, count);
            (*text->m_fontMaterialList)[0] = text->get_fontMaterial();
            for (int32_t k = 1; k < count; ++k)
                if (S* subMesh = SubMeshAt(slots, k))
                    (*text->m_fontMaterialList)[k] = subMesh->get_material();
            // From here both fields refer to one array, so a write through either list shows in
            // the other until one of them is replaced.
            text->m_sharedMaterialList = text->m_fontMaterialList;
            return text->m_sharedMaterialList;
        }

        // The counterpart of MaterialInstances that makes no instances: it collects the materials
        // as they are, and a change to one of them reaches every object that shares it.
        template<typename S>
        MaterialArray* SharedMaterials(FNX_Text* text, ostrel::Array<Ref<S>>* slots)
        {
            const int32_t count = MaterialCount(text);
            FitList(text->m_sharedMaterialList, count);
            (*text->m_sharedMaterialList)[0] = text->m_sharedMaterial;
            for (int32_t k = 1; k < count; ++k)
                if (S* subMesh = SubMeshAt(slots, k))
                    (*text->m_sharedMaterialList)[k] = subMesh->m_sharedMaterial;
            return text->m_sharedMaterialList;
        }

        // Each given material whose atlas is the one already in use at its index (for sub-meshes, only while
        // they draw their font's default material) replaces it.
        template<typename S>
        void SetSharedMaterials(FNX_Text* text, ostrel::Array<Ref<S>>* slots, MaterialArray* materials)
        {
            const int32_t count = MaterialCount(text);
            FitList(text->m_sharedMaterialList, count);
            // Bounded by both the text's material count and the given array: with 3 materials and
            // 2 given, only indices 0 and 1 are looked at. A null array changes no material.
            for (int32_t i = 0; i < count && materials != nullptr && i < materials->Length(); ++i)
            {
                Material* given = (*materials)[i];
                // A material without a main texture cannot be matched to an atlas, so it is
                // skipped.
                if (given == nullptr || MainTextureOf(given) == nullptr)
                    continue;
                // For index 0 this is always null, because the text itself holds that material.
                // That is why the tests below check i > 0 before they use subMesh.
                S* subMesh = SubMeshAt(slots, i);
                if (i > 0 && subMesh == nullptr)
                    continue;
                Material* used = i == 0 ? text->m_sharedMaterial.Get() : subMesh->m_sharedMaterial.Get();
                // The glyph coordinates in the mesh belong to one atlas, so a material with
                // another atlas would draw the wrong parts of it. Such a material is passed over
                // without a message.
                if (IdOf(MainTextureOf(given)) != IdOf(MainTextureOf(used)) || (i > 0 && !subMesh->m_isDefaultMaterial))
                    continue;
                (*text->m_sharedMaterialList)[i] = given;
                if (i == 0)
                {
                    text->m_sharedMaterial = given;
                    // The text's field is set directly, so its padding is computed here; the
                    // sub-mesh branch leaves the follow-up work to its setter.
                    text->m_padding = text->ComputeMaterialPadding(given);
                }
                else
                    subMesh->set_sharedMaterial(given);
            }
        }

        // The sub-mesh components among the object's children into the slots from 1 on (a surplus is left out).
        template<typename S>
        void CollectSubMeshes(LudexEngine::GameObject* go, ostrel::Array<Ref<S>>* slots)
        {
            // The argument true includes inactive children, so sub-meshes that are switched off
            // are found again and not created a second time.
            auto* found = go->GetComponentsInChildren<S>(true);
            // Shifted by one to keep slot 0 free: with 8 slots and 10 found, the first 7 go to
            // slots 1 to 7. The order is that of the search, not of the material indices.
            for (int64_t i = 0; i < found->Length() && i + 1 < slots->Length(); ++i)
                (*slots)[i + 1] = (*found)[i];
        }

        // The sub-mesh of slot k, added for the text's material reference k when the slot is empty.
        template<typename S, typename T>
        S* TakeSubMesh(T* text, Ref<ostrel::Array<Ref<S>>>& slots, int32_t k, bool& created)
        {
            // Grows to the material count and not to k, so k must be below that count. The slots
            // come in by reference because this step may replace the array.
            FitSlots(slots, text->m_textInfo->materialCount);
            // A destroyed sub-mesh left in its slot counts as empty.
            created = !Exists((*slots)[k]);
            // Reads the text's material reference k, which must be filled in before this is
            // called. The created flag lets the caller tell a new sub-mesh from one it has to
            // update.
            if (created)
                (*slots)[k] = S::AddSubTextObject(text, (*text->m_materialReferences)[k]);
            return (*slots)[k];
        }

        // The mesh of the existing sub-mesh of slot k, or none.
        template<typename S>
        Mesh* SubMeshMesh(ostrel::Array<Ref<S>>* slots, int32_t k)
        {
            S* subMesh = SubMeshAt(slots, k);
            // A null result is expected for a missing sub-mesh; MeshOfBuffer passes it on and
            // UploadVertexData skips the buffer.
            return subMesh != nullptr ? subMesh->get_mesh() : nullptr;
        }

        // The material padding of the existing sub-mesh of slot k, or 0.
        template<typename S>
        float SubMeshPadding(ostrel::Array<Ref<S>>* slots, int32_t k)
        {
            S* subMesh = SubMeshAt(slots, k);
            return subMesh != nullptr ? subMesh->m_padding : 0.0f;
        }

        // Each sub-mesh from slot 1 up to the first empty slot.
        template<typename S, typename F>
        void ForEachSubMesh(ostrel::Array<Ref<S>>* slots, F f)
        {
            for (int64_t i = 1; i < slots->Length(); ++i)
            {
                S* subMesh = (*slots)[i];
                // Relies on the slots being filled without gaps: with sub-meshes in 1, 2 and 4,
                // only 1 and 2 are visited. A destroyed sub-mesh ends the walk just like an empty
                // slot.
                if (!Exists(subMesh))
                    break;
                f(subMesh, int32_t(i));
            }
        }

        // Switches the component, not its game object, and leaves sub-meshes alone that are in the
        // wanted state already.
        template<typename S>
        void SetSubMeshesActive(ostrel::Array<Ref<S>>* slots, bool state)
        {
            ForEachSubMesh(slots, [state](S* subMesh, int32_t) {
                if (subMesh->get_enabled() != state)
                    subMesh->set_enabled(state);
            });
        }
    }

    // Text in the 3-D scene.
    struct FNX_MeshText : FNX_Text
    {
        bool m_currentAutoSizeMode;
        Ref<LudexEngine::Renderer> m_renderer;
        Ref<LudexEngine::MeshFilter> m_meshFilter;
        int32_t m_maxCharacters;
        // Indexed by material: slot k belongs to material reference k, and slot 0 stays unused
        // because the text draws that material itself.
        Ref<ostrel::Array<Ref<FNX_SubMesh>>> m_subMeshes;
        bool m_isMaskUpdateRequired;
        FNX_MaskingType m_maskType;
        // Handed by reference to ApplyEnvMapMatrix, which overwrites it only when the material has
        // an environment map; otherwise the last matrix remains.
        LudexEngine::Matrix4x4 m_envMapMatrix;

        void _ctor();

        // The renderer's sorting (0, and nothing set, before the renderer exists).
        int32_t get_sortingLayerID() { return get_renderer() != nullptr ? m_renderer->get_sortingLayerID() : 0; }
        void set_sortingLayerID(int32_t value)
        {
            // The getter has to be called before m_renderer is used, since the field is read
            // directly on the next line. Without a renderer the value is dropped and not kept for
            // later.
            if (get_renderer() != nullptr)
                m_renderer->set_sortingLayerID(value);
        }
        int32_t get_sortingOrder() { return get_renderer() != nullptr ? m_renderer->get_sortingOrder() : 0; }
        void set_sortingOrder(int32_t value)
        {
            if (get_renderer() != nullptr)
                m_renderer->set_sortingOrder(value);
        }
        bool get_autoSizeContainerImpl() { return m_autoSizeContainer; }
        void set_autoSizeContainerImpl(bool value);
        LudexEngine::Transform* get_transform();
        LudexEngine::Renderer* get_renderer();
        Mesh* get_meshImpl();
        LudexEngine::MeshFilter* get_meshFilter();
        FNX_MaskingType get_maskType() { return m_maskType; }
        void set_maskType(FNX_MaskingType value)
        {
            // Stored before SetMask runs, so code reached from there already sees the new type.
            m_maskType = value;
            SetMask(value);
        }

        void Awake();
        void OnEnable();
        void OnDisable();
        void OnDestroy();
        void OnDidApplyAnimationProperties();
        void OnTransformParentChanged();
        void OnRectTransformDimensionsChange();

        void RunPreRenderPassImpl();
        // The stage is passed on as a plain number; RebuildStage, shared with the UI text, acts on
        // two stages and ignores the others.
        void RebuildImpl(LudexEngine::UI::CanvasUpdateStage stage) { RebuildStage(int32_t(stage)); }
        void SetVerticesDirtyImpl();
        void SetLayoutDirtyImpl();
        // The 3-D text updates its material at once, so ApplySharedMaterial has taken effect by
        // the time it returns. The UI text has its own version of this step.
        void SetMaterialDirtyImpl() { UpdateMaterial(); }
        void SetAllDirtyImpl() { MarkAllDirty(); }
        void RebuildNowImpl() { RunPreRenderPass(); }
        void RebuildNowIgnoringActiveState()
        {
            // Set before the pass, since PreRenderSteps clears it again just before generating the
            // mesh. It therefore has to be set anew for each forced rebuild.
            m_ignoreActiveState = true;
            RunPreRenderPass();
        }
        void UpdateTextObjectImpl() { CheckScaleAndAnimation(); }
        FNX_TextInfo* GetTextInfo(System::String* text);
        void ClearMeshImpl(bool updateMesh);
        void UpdateGeometry(Mesh* mesh, int32_t index);
        // Uploads only the channels named in flags and leaves the unused ends of the sub-mesh
        // buffers as they are.
        void UpdateVertexData(int32_t flags) { UploadVertexData(flags, false); }
        // Uploads all channels, 1 | 2 | 4 | 16 = 23, and first zeroes the unused end of each
        // sub-mesh buffer, so that leftover characters of a longer text do not show.
        void UpdateVertexData() { UploadVertexData(ComponentDetail::kAllVertexData, true); }
        void CalculateLayoutInputHorizontal();
        void CalculateLayoutInputVertical();
        void ComputeMarginSizeImpl() { MarginSizeFromRect(); }
        void SetSubMeshesActiveImpl(bool state) { ComponentDetail::SetSubMeshesActive(m_subMeshes.Get(), state); }
        void AssignSharedMeshes(bool state);
        void DestroySubMeshes();
        // The element resolution is shared with the UI text, which passes true where this passes
        // false.
        int32_t SizeArraysImpl(ostrel::Array<FNX_InputChar>* buffer) { return ResolveTextElements(buffer, false); }
        void GenerateTextMeshImpl();
        ostrel::Array<Vector3>* ComputeLocalCornersImpl() { return FillLocalCorners(); }

        // Materials, padding and masking.
        void ApplyFontAssetImpl();
        void UpdateMaterialImpl();
        void UpdatePaddingImpl()
        {
            // The text's own padding comes first and also marks the geometry for rebuilding; the
            // sub-meshes then take over the same extra-padding setting.
            UpdateOwnPadding();
            ComponentDetail::UpdateSubMeshPadding(this, m_subMeshes.Get());
        }
        float ComputeMaterialPaddingImpl() { return SharedMaterialPadding(); }
        // Despite reading like a query, this stores the padding and the masking and SDF flags on
        // the text.
        float ComputeMaterialPaddingOfImpl(Material* material) { return MaterialPaddingOf(material); }
        Material* GetMaterialInstanceImpl(Material* material);
        MaterialArray* GetMaterialInstancesImpl(MaterialArray*)
        {
            return ComponentDetail::MaterialInstances(this, m_subMeshes.Get());
        }
        void SetSharedMaterialImpl(Material* material) { ApplySharedMaterial(material); }
        MaterialArray* GetSharedMaterialsImpl() { return ComponentDetail::SharedMaterials(this, m_subMeshes.Get()); }
        void SetSharedMaterialsImpl(MaterialArray* materials)
        {
            ComponentDetail::SetSharedMaterials(this, m_subMeshes.Get(), materials);
        }
        void ApplyFaceColorImpl(Color32 color);
        void ApplyOutlineColorImpl(Color32 color);
        void ApplyOutlineWidthImpl(float width);
        void ApplyOverlayModeImpl();
        void ApplyCullingImpl();
        void ApplyPerspectiveCorrection() { ApplyPerspectiveFilter(); }
        void UpdateEnvMapMatrix() { ApplyEnvMapMatrix(m_envMapMatrix); }
        void SetMask(FNX_MaskingType type);
        void SetMask(FNX_MaskingType type, Vector4 coordinates);
        void SetMask(FNX_MaskingType type, Vector4 coordinates, float softnessX, float softnessY);
        void SetMaskCoordinates(Vector4 coordinates);
        void SetMaskCoordinates(Vector4 coordinates, float softnessX, float softnessY);
        void EnableMasking();
        void DisableMaskingImpl();
        void UpdateMask();

        // The shared sub-mesh steps of the element resolution and the upload.
        Mesh* SubMeshMeshImpl(int32_t k) { return ComponentDetail::SubMeshMesh(m_subMeshes.Get(), k); }
        // Gives 0 for slot 0 as well as for a missing sub-mesh; the text's own padding is in
        // m_padding.
        float SubMeshPaddingImpl(int32_t k) { return ComponentDetail::SubMeshPadding(m_subMeshes.Get(), k); }
        bool PrepareSubMeshImpl(int32_t k);
        void ClearIdleSubMeshesImpl(int32_t materialCount);
        bool CanUploadImpl() { return IsActive(); }
    };

    // Text in a UI canvas.
    struct FNX_UIText : FNX_Text
    {
        // Follows the same slot rule as the 3-D text, which is what lets both share the
        // ComponentDetail templates: index k is material k, and slot 0 is not used.
        Ref<ostrel::Array<Ref<FNX_SubMeshUI>>> m_subMeshes;
        Ref<LudexEngine::UIModule::CanvasRenderer> m_canvasRenderer;
        Ref<LudexEngine::UIModule::Canvas> m_canvas;
        int32_t m_maxCharacters;
        Ref<Material> m_baseMaterial;
        int32_t m_stencilId;
        Vector4 m_maskOffset;
        LudexEngine::Matrix4x4 m_envMapMatrix;
        LudexEngine::Color m_uploadColor;

        void _ctor();

        Material* GetMaterialForRenderingImpl();
        LudexEngine::Texture* GetMainTextureImpl();
        bool get_autoSizeContainerImpl() { return m_autoSizeContainer; }
        void set_autoSizeContainerImpl(bool value);
        // Returns the field as it is and makes nothing, so it can be null or refer to a destroyed
        // mesh. MeshOfBuffer covers that case for the upload by making a mesh and storing it in
        // m_mesh.
        Mesh* get_meshImpl() { return m_mesh; }
        LudexEngine::UIModule::CanvasRenderer* get_canvasRenderer();
        Vector4 get_maskOffset() { return m_maskOffset; }
        void set_maskOffset(Vector4 value);

        void Awake();
        void OnEnable();
        void OnDisable();
        void OnDestroy();
        void OnDidApplyAnimationProperties();
        void OnTransformParentChanged();
        void OnCanvasHierarchyChanged();
        void OnRectTransformDimensionsChange();

        void RunPreRenderPassImpl();
        void RebuildImpl(LudexEngine::UI::CanvasUpdateStage stage) { RebuildStage(int32_t(stage)); }
        void SetVerticesDirtyImpl();
        void SetLayoutDirtyImpl();
        // Kept apart from the 3-D version, which updates at once. The shared RebuildStage applies
        // a material marked through m_isMaterialDirty after the pre-render pass.
        void SetMaterialDirtyImpl();
        void SetAllDirtyImpl() { MarkAllDirty(); }
        void RebuildNowImpl() { RunPreRenderPass(); }
        void RebuildNowIgnoringActiveState()
        {
            // Has to precede the pass for the same reason as in the 3-D text: the flag lasts until
            // PreRenderSteps resets it.
            m_ignoreActiveState = true;
            RunPreRenderPass();
        }
        void UpdateTextObjectImpl() { CheckScaleAndAnimation(); }
        FNX_TextInfo* GetTextInfo(System::String* text);
        void ClearMeshImpl(bool updateMesh);
        void UpdateGeometry(Mesh* mesh, int32_t index);
        void UpdateVertexData(int32_t flags) { UploadVertexData(flags, false); }
        void UpdateVertexData() { UploadVertexData(ComponentDetail::kAllVertexData, true); }
        void SetMainMeshBufferSize(int32_t size);
        void UpdateSubObjectPivot();
        void CrossFadeColorInternalImpl(Color color, float duration, bool ignoreTimeScale, bool useAlpha);
        void CrossFadeAlphaInternalImpl(float alpha, float duration, bool ignoreTimeScale);
        LudexEngine::UIModule::Canvas* FindCanvas();

        // The layout element (layout groups read the preferred sizes).
        void CalculateLayoutInputHorizontal();
        void CalculateLayoutInputVertical();
        void CalculateHorizontalInput() { CalculateLayoutInputHorizontal(); }
        void CalculateVerticalInput() { CalculateLayoutInputVertical(); }
        // The minimum and flexible sizes and the priority are plain field reads, while the
        // preferred sizes go through getters of the text.
        float GetMinWidth() { return m_minWidth; }
        float GetPreferredWidth() { return get_preferredWidth(); }
        float GetFlexibleWidth() { return m_flexibleWidth; }
        float GetMinHeight() { return m_minHeight; }
        float GetPreferredHeight() { return get_preferredHeight(); }
        float GetFlexibleHeight() { return m_flexibleHeight; }
        int32_t GetLayoutPriority() { return m_layoutPriority; }

        void ComputeMarginSizeImpl() { MarginSizeFromRect(); }
        void SetSubMeshesActiveImpl(bool state) { ComponentDetail::SetSubMeshesActive(m_subMeshes.Get(), state); }
        int32_t SizeArraysImpl(ostrel::Array<FNX_InputChar>* buffer) { return ResolveTextElements(buffer, true); }
        void GenerateTextMeshImpl();
        ostrel::Array<Vector3>* ComputeLocalCornersImpl() { return FillLocalCorners(); }

        // Materials, padding, masking, clipping and culling.
        void ApplyFontAssetImpl();
        void UpdateMaterialImpl();
        void UpdatePaddingImpl()
        {
            // As in the 3-D text, the own padding is settled before the sub-meshes are updated, so
            // the rebuild flag is set even when there are no sub-meshes.
            UpdateOwnPadding();
            ComponentDetail::UpdateSubMeshPadding(this, m_subMeshes.Get());
        }
        float ComputeMaterialPaddingImpl() { return SharedMaterialPadding(); }
        float ComputeMaterialPaddingOfImpl(Material* material) { return MaterialPaddingOf(material); }
        Material* GetMaterialInstanceImpl(Material* material);
        MaterialArray* GetMaterialInstancesImpl(MaterialArray*)
        {
            return ComponentDetail::MaterialInstances(this, m_subMeshes.Get());
        }
        // The shared step assigns the material, recomputes the padding and then calls
        // SetMaterialDirty, which here leads to the UI text's own version.
        void SetSharedMaterialImpl(Material* material) { ApplySharedMaterial(material); }
        MaterialArray* GetSharedMaterialsImpl() { return ComponentDetail::SharedMaterials(this, m_subMeshes.Get()); }
        void SetSharedMaterialsImpl(MaterialArray* materials)
        {
            ComponentDetail::SetSharedMaterials(this, m_subMeshes.Get(), materials);
        }
        void ApplyFaceColorImpl(Color32 color);
        void ApplyOutlineColorImpl(Color32 color);
        void ApplyOutlineWidthImpl(float width);
        void ApplyOverlayModeImpl();
        void ApplyCullingImpl();
        void ApplyPerspectiveCorrection() { ApplyPerspectiveFilter(); }
        // Each text keeps its own matrix, but the result is written to the shared material, so
        // texts that share a material also share the last matrix set on it.
        void UpdateEnvMapMatrix() { ApplyEnvMapMatrix(m_envMapMatrix); }
        void UpdateMask();
        void EnableMasking();
        void DisableMaskingImpl();
        Material* ModifyMaterialImpl(Material* baseMaterial);
        void RecalculateMasking();
        void CullImpl(LudexEngine::Rect clipRect, bool validRect);

        Mesh* SubMeshMeshImpl(int32_t k) { return ComponentDetail::SubMeshMesh(m_subMeshes.Get(), k); }
        float SubMeshPaddingImpl(int32_t k) { return ComponentDetail::SubMeshPadding(m_subMeshes.Get(), k); }
        bool PrepareSubMeshImpl(int32_t k);
        void ClearIdleSubMeshesImpl(int32_t materialCount);
        bool CanUploadImpl() { return IsActive(); }
        // The last step of the upload for each buffer, after its bounds are recalculated. k is 0
        // for the text's own mesh and from 1 on the slot of a sub-mesh; buffers without a mesh or
        // vertices do not get this far.
        void HandMeshToRendererImpl(int32_t k, Mesh* mesh);
    };
}
