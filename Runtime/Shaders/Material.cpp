/*
 * Turns a material's saved properties and shader reference into the reference-counted block that
 * rendering reads, and keeps that block in step with later changes. BuildProperties fills the
 * sheet from the shader's defaults and the saved values, then UpdateStateKeys derives two keys
 * from the result. Writers call UnshareMaterialData first, so a block held by someone else keeps
 * its contents. A change that affects a key just sets stateDirty, and GetSharedMaterialData or
 * ApplyPass recomputes the keys on the next use. A few process-wide materials are also cached here
 * by instance ID.
 */
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureDataExtraction.h"
#include "Runtime/Graphics/TextureStreamingManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderConstantBufferAnalysis.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/CRC32.h"

LUDEX_IMPLEMENT_CLASS_FULL(Material, NamedObject, 21, "", &ProduceObjectOfType<Material>, false, false,
    &Material::InitializeClass, nullptr, &Material::CleanupClass)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Material)

// Shared data.

SharedMaterialData::SharedMaterialData(MemLabelId memLabel)
    : label(memLabel)
    , refCount(1)
    , shader(nullptr)
    , properties(memLabel)
    , stateKey(0)
    , passStateKey(0)
    , valid(false)
    , instancingEnabled(false)
    , stateDirty(false)
    , materialInstanceID(0)
    , disabledPasses(memLabel)
    , tagOverrides(memLabel)
{
}

// Copies the contents but not the count: the new block starts with one owner. The material ID is
// copied too, so a block meant for another material needs it overwritten.
SharedMaterialData::SharedMaterialData(const SharedMaterialData& other)
    : label(other.label)
    , refCount(1)
    , shader(other.shader)
    , properties(other.properties)
    , keywords(other.keywords)
    , stateKey(other.stateKey)
    , passStateKey(other.passStateKey)
    , valid(other.valid)
    , instancingEnabled(other.instancingEnabled)
    , stateDirty(other.stateDirty)
    , materialInstanceID(other.materialInstanceID)
    , disabledPasses(other.disabledPasses)
    , tagOverrides(other.tagOverrides)
{
}

// fetch_sub returns the count before the subtraction, so 1 means this call dropped the last
// reference. A caller must not touch the block afterwards.
void SharedMaterialData::Release()
{
    // Acquire-release: the last owner sees every write of the others before it deletes.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        LUDEX_DELETE(this, kMemMaterial);
}

bool SharedMaterialData::IsLightModeDisabled(int32_t lightModeID) const
{
    // Id 0 is ruled out before the search, so it reports false even if the list were to hold a 0.
    return lightModeID != 0 &&
        std::find(disabledPasses.begin(), disabledPasses.end(), lightModeID) != disabledPasses.end();
}

// Material.

Material::Material(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_EnableInstancingVariants(false)
    , m_DoubleSidedGI(false)
    , m_LightmapFlags(4)
    , m_Shader(0)
    , m_CustomRenderQueue(-1)
    , m_OwnerInstanceID(0)
    , m_ShaderKeywords(kMemMaterial)
    , m_SharedData(nullptr)
{
}

Material::~Material()
{
    // WillDestroy clears the pointer, so this releases the block just when that step has not run.
    if (m_SharedData != nullptr)
        m_SharedData->Release();
}

void Material::EnsureSharedData()
{
    if (m_SharedData == nullptr)
        m_SharedData = LUDEX_NEW(SharedMaterialData, kMemMaterial)(kMemMaterial);
}

// The copy-on-write step. Call it before writing to the block, and take references into the block
// afterwards, because m_SharedData may point elsewhere when it returns.
void Material::UnshareMaterialData()
{
    EnsureSharedData();
    // A count of one means this material is the sole holder, so writing in place changes nothing
    // for anyone else.
    if (m_SharedData->refCount.load() == 1)
        return;
    // With three holders, the copy starts at one and the old block drops to two, still unchanged
    // for those that keep it.
    SharedMaterialData* copy = LUDEX_NEW(SharedMaterialData, kMemMaterial)(*m_SharedData);
    m_SharedData->Release();
    m_SharedData = copy;
}

// The block exists afterwards but may still be invalid, since BuildProperties does nothing while
// the shader has no compiled form.
void Material::EnsureBuilt()
{
    EnsureSharedData();
    if (!m_SharedData->valid || m_SharedData->shader == nullptr)
        BuildProperties();
}

Material* Material::CreateMaterial(Shader* shader, uint32_t hideFlags)
{
    Material* material = static_cast<Material*>(
        Object::Produce(TypeOf<Material>(), TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    material->Reset();
    material->AwakeFromLoad(4);
    material->SetHideFlags(hideFlags);
    if (shader != nullptr)
        material->SetName(shader->GetShaderName());
    // Reset and AwakeFromLoad above ran with no shader reference, so the requested shader is put
    // in place now and the data is built again.
    material->m_Shader = shader != nullptr ? shader->GetInstanceID() : 0;
    material->UnshareMaterialData();
    material->m_SharedData->shader = shader;
    // Keywords come before properties, because BuildProperties ends by hashing the keyword set
    // into the state key.
    material->BuildKeywordSet();
    material->BuildProperties();
    return material;
}

Material* Material::CreateMaterial(const Material& source, uint32_t hideFlags)
{
    Material* material = static_cast<Material*>(
        Object::Produce(TypeOf<Material>(), TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    material->Reset();
    material->AwakeFromLoad(4);
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->UnshareMaterialData();
    material->m_SharedData->shader = material->GetShader();
    material->m_SavedProperties.MergeFrom(source.m_SavedProperties);
    material->BuildKeywordSet();
    material->BuildProperties();
    // The cast merely satisfies the signature: CopySettingsFrom reads the source and writes to
    // this material.
    material->CopySettingsFrom(const_cast<Material&>(source));
    return material;
}

namespace
{
    // Instance IDs of the cached materials: empty, default, stencil write.
    int32_t s_CachedMaterials[3] = {0, 0, 0};

    // Slots hold instance IDs rather than pointers, so an ID that no longer resolves to a Material
    // gives null and the caller makes a new one.
    Material* CachedMaterial(int slot)
    {
        // Render-node jobs read the default material's slot while the main thread may fill it.
        const int32_t id = __atomic_load_n(&s_CachedMaterials[slot], __ATOMIC_ACQUIRE);
        Object* object = id != 0 ? Object::IDToPointerThreadSafe(id, false) : nullptr;
        return object && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
    }

    // With `needsShader`, nothing is made when no shader is found.
    Material* CachedMaterialForShader(int slot, const char* shaderName, bool needsShader = false)
    {
        if (Material* cached = CachedMaterial(slot))
            return cached;
        Shader* shader = ScriptMapper::FindShader(shaderName);
        // A missing named shader falls back to the default one. If that is missing too, a material
        // without a shader is still made and cached unless needsShader is set.
        if (shader == nullptr)
            shader = Shader::GetDefault();
        if (shader == nullptr && needsShader)
            return nullptr;
        Material* material = Material::CreateMaterial(shader, 61);
        // The release store pairs with the acquire load in CachedMaterial: a job that sees the ID
        // also sees the finished writes to the material. Storing it earlier would expose one still
        // being built.
        __atomic_store_n(&s_CachedMaterials[slot], material->GetInstanceID(), __ATOMIC_RELEASE);
        return material;
    }
}

// Unlike the other cached materials, this one asks for no shader by name; its reference stays 0,
// so GetShader answers with the default shader.
Material* Material::GetEmptyMaterial()
{
    if (Material* cached = CachedMaterial(0))
        return cached;
    Material* material = static_cast<Material*>(
        Object::Produce(TypeOf<Material>(), TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    material->Reset();
    material->AwakeFromLoad(4);
    material->SetHideFlags(61);
    __atomic_store_n(&s_CachedMaterials[0], material->GetInstanceID(), __ATOMIC_RELEASE);
    return material;
}

Material* Material::GetDefaultMaterial()
{
    return CachedMaterialForShader(1, "Standard");
}

Material* Material::GetDefaultDrawMaterial()
{
    Material* material = CachedMaterialForShader(1, "Standard", true);
    // Slot 1 is shared with GetDefaultMaterial, which may have cached a material while no shader
    // existed, so the shader is checked here again.
    return material != nullptr && material->GetShader() != nullptr ? material : nullptr;
}

Material* Material::PeekDefaultDrawMaterial()
{
    Material* material = CachedMaterial(1);
    return material != nullptr && material->GetShader() != nullptr ? material : nullptr;
}

Material* Material::GetStencilWriteMaterial()
{
    return CachedMaterialForShader(2, "Hidden/Internal-StencilWrite");
}

Material* Material::GetDefaultOrBuiltinMaterial()
{
    Material* builtin = GetBuiltinDefaultMaterial(0);
    return builtin != nullptr ? builtin : GetDefaultMaterial();
}

void Material::ClearCachedMaterials()
{
    // Forgets the IDs without destroying the materials; the next getter call makes new ones.
    for (int32_t& id : s_CachedMaterials)
        __atomic_store_n(&id, 0, __ATOMIC_RELEASE);
}

namespace
{
    // An adapter for the callback, which has no use for the returned pointer.
    void MakeEmptyMaterial()
    {
        Material::GetEmptyMaterial();
    }
}

void Material::InitializeClass()
{
    GlobalCallbacks::Get().didInitializeGraphics.Register(&MakeEmptyMaterial);
}

void Material::CleanupClass()
{
    // Unregistering needs the same function pointer that InitializeClass registered.
    GlobalCallbacks::Get().didInitializeGraphics.Unregister(&MakeEmptyMaterial);
    ClearCachedMaterials();
}

Material* Material::GetInstantiatedMaterial(Material* material, const Object& owner, bool allowSilently)
{
    if (material == nullptr)
        material = GetDefaultOrBuiltinMaterial();
    // Makes repeated calls cheap and stable: the first call for owner 40 creates an instance
    // marked 40, and passing that instance back with the same owner returns it instead of copying
    // again.
    if (material == nullptr || material->m_OwnerInstanceID == owner.GetInstanceID())
        return material;
    // This only reports; the instance is made all the same.
    if (!allowSilently && !IsWorldPlaying())
        LUDEX_LOG_ERROR_OBJECT(owner.GetInstanceID(),
            "Instantiating material due to calling renderer.material during edit mode. This will leak materials into "
            "the scene. You most likely want to use renderer.sharedMaterial instead.");
    // The source's block is copied below, so it has to exist, and be built where possible, before
    // that.
    material->EnsureBuilt();
    Material* instance = static_cast<Material*>(
        Object::Produce(TypeOf<Material>(), TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    instance->Reset();
    instance->AwakeFromLoad(4);
    core::string name(material->GetName());
    name += " (Instance)";
    instance->SetName(name.c_str());
    instance->m_Shader = material->m_Shader;
    instance->m_OwnerInstanceID = owner.GetInstanceID();
    // Producing and waking the instance gave it a block of its own, which would leak if the
    // pointer were simply overwritten.
    if (instance->m_SharedData != nullptr)
        instance->m_SharedData->Release();
    // A real copy rather than an added reference, so the instance starts out separate from its
    // source.
    instance->m_SharedData = LUDEX_NEW(SharedMaterialData, kMemMaterial)(*material->m_SharedData);
    // The copied block still carries the source's ID.
    instance->m_SharedData->materialInstanceID = instance->GetInstanceID();
    instance->CopySettingsFrom(*material);
    instance->m_SavedProperties = material->m_SavedProperties;
    return instance;
}

int64_t Material::GetRuntimeMemorySize() const
{
    int64_t size = Super::GetRuntimeMemorySize();
    // Counts the block only once it is built. A sheet with 64 value bytes and 5 properties adds 64
    // + 40 + 196 = 300 bytes.
    if (m_SharedData != nullptr && m_SharedData->valid)
    {
        const ShaderPropertySheet& sheet = m_SharedData->properties;
        size += int64_t(sheet.GetValueBytes()) + 8 * int64_t(sheet.GetPropertyCount()) + 196;
    }
    return size;
}

void Material::Reset()
{
    Super::Reset();
    // The reference is resolved before anything is cleared; an ID that no longer resolves ends up
    // as 0 below.
    Shader* shader = m_Shader != 0 ? ShaderFromInstanceID(m_Shader) : nullptr;
    UnshareMaterialData();
    m_SharedData->properties.Clear();
    m_SharedData->valid = false;
    m_SavedProperties = LudexPropertySheet();
    m_SharedData->shader = shader;
    m_Shader = shader != nullptr ? shader->GetInstanceID() : 0;
    m_EnableInstancingVariants = false;
    m_DoubleSidedGI = false;
    // With no shader at all there is nothing to build from, so the block stays empty and invalid
    // until a later build.
    if (shader == nullptr && Shader::GetDefault() == nullptr)
        return;
    OnShaderChanged();
}

void Material::AwakeFromLoad(int32_t awakeMode)
{
    Super::AwakeFromLoad(awakeMode);
    EnsureSharedData();
    BuildKeywordSet();
    UnshareMaterialData();
    m_SharedData->properties.Clear();
    m_SharedData->valid = false;
    // The block keeps its own copy of this flag, and UpdateStateKeys reads that copy, so it must
    // be set before the build below.
    m_SharedData->instancingEnabled = m_EnableInstancingVariants;
    BuildProperties();
}

void Material::WillDestroy()
{
    if (m_SharedData != nullptr)
    {
        m_SharedData->valid = false;
        m_SharedData->Release();
        // Cleared so the destructor does not release the same reference twice.
        m_SharedData = nullptr;
    }
    Super::WillDestroy();
}

void Material::OnShaderDestroyed(Shader* shader)
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Material>(), materials);
    for (Object* object : materials)
    {
        Material* material = static_cast<Material*>(object);
        // Matches on the raw pointer in the block, since that is what would dangle. m_Shader is an
        // ID and is left alone, so GetShader can still resolve it if the shader comes back.
        if (material->m_SharedData == nullptr || material->m_SharedData->shader != shader)
            continue;
        material->UnshareMaterialData();
        Shader* fallback = Shader::GetDefaultIfLoaded();
        // The dying shader may itself be the default, in which case the pointer becomes null and
        // EnsureBuilt will rebuild on the next use.
        material->m_SharedData->shader = fallback != shader ? fallback : nullptr;
    }
}

void Material::RebuildMaterialsUsingShader(Shader* shader)
{
    if (shader == nullptr)
        return;
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Material>(), materials);
    for (Object* object : materials)
    {
        Material* material = static_cast<Material*>(object);
        // Both tests are needed: the ID finds materials that name this shader, and the pointer
        // finds those drawing with it as a fallback because their own reference does not resolve.
        const bool uses = material->m_Shader == shader->GetInstanceID() ||
            (material->m_SharedData != nullptr && material->m_SharedData->shader == shader);
        if (!uses)
            continue;
        material->UnshareMaterialData();
        // Left stale when the shader has no form to build from; the next use tries again.
        material->m_SharedData->valid = false;
        material->BuildProperties();
    }
}

Shader* Material::GetShader() const
{
    if (m_Shader != 0)
    {
        if (Shader* shader = ShaderFromInstanceID(m_Shader))
            return shader;
    }
    // Reached when no shader is set and also when the ID does not resolve. m_Shader keeps its
    // value, so the material returns to its own shader once that resolves.
    return Shader::GetDefault();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = shader != nullptr ? shader->GetInstanceID() : 0;
    OnShaderChanged();
}

void Material::OnShaderChanged()
{
    // The custom queue and the render type override do not carry over to the new shader. -1 hands
    // the queue back to the shader, and tag value 0 removes the override.
    m_CustomRenderQueue = -1;
    SetOverrideTag(ShaderTags::kRenderTypeID, 0);
    BuildKeywordSet();
    BuildProperties();
}

int Material::GetActualRenderQueue() const
{
    // Queue 0 counts as a custom choice; negative values defer to the shader.
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    Shader* shader = GetShader();
    ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    return compiled != nullptr ? compiled->queue : kDefaultShaderQueue;
}

void Material::SetOverrideTag(const core::string& tag, const core::string& value)
{
    SetOverrideTag(ShaderTags::NameToID(tag), ShaderTags::NameToID(value));
}

void Material::SetOverrideTag(int32_t tag, int32_t value)
{
    UnshareMaterialData();
    dynamic_array<std::pair<int32_t, int32_t>>& overrides = m_SharedData->tagOverrides;
    // Keeps the list sorted by tag, with one entry per tag. With {(3,7), (8,2)}, setting tag 5 to
    // 9 finds the slot before 8 and gives {(3,7), (5,9), (8,2)}; setting tag 5 to 0 then erases
    // it.
    auto it = std::lower_bound(overrides.begin(), overrides.end(), tag,
        [](const std::pair<int32_t, int32_t>& entry, int32_t key) { return entry.first < key; });
    const bool present = it != overrides.end() && it->first == tag;
    if (value > 0)
    {
        if (present)
            it->second = value;
        else
            overrides.insert(it, std::make_pair(tag, value));
    }
    else if (present)
        overrides.erase(it);
}

int32_t Material::GetOverrideTag(int32_t tag) const
{
    if (m_SharedData == nullptr)
        return 0;
    for (const auto& entry : m_SharedData->tagOverrides)
    {
        if (entry.first == tag)
            return entry.second;
    }
    // 0 can mean "not overridden" because SetOverrideTag does not store values of zero or below.
    return 0;
}

SharedMaterialData* Material::GetSharedMaterialData()
{
    // Building and updating keys can both replace m_SharedData, so the reference is added last, to
    // the block actually returned. The caller owes one Release.
    EnsureBuilt();
    if (m_SharedData->stateDirty)
        UpdateStateKeys();
    m_SharedData->AddRef();
    return m_SharedData;
}

SharedMaterialData* Material::TryGetSharedMaterialData() const
{
    // Checking before AddRef also covers a material with no block, because the test includes the
    // null pointer.
    if (!IsSharedMaterialDataCurrent())
        return nullptr;
    m_SharedData->AddRef();
    return m_SharedData;
}

const SharedMaterialData* Material::PeekCurrentSharedMaterialData() const
{
    return IsSharedMaterialDataCurrent() ? m_SharedData : nullptr;
}

bool Material::IsSharedMaterialDataCurrent() const
{
    return m_SharedData != nullptr && m_SharedData->valid && !m_SharedData->stateDirty;
}

void Material::BuildProperties()
{
    Shader* shader = GetShader();
    ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    // Without a compiled shader the existing block and its valid flag are left untouched.
    if (compiled == nullptr)
        return;
    UnshareMaterialData();
    // Taken after unsharing; an earlier reference could point into the block that was just given
    // up.
    ShaderPropertySheet& sheet = m_SharedData->properties;
    // The layers go on in order: shader defaults first, then saved values over them. If the
    // default for a float is 0.5 and the saved value is 0.8, the sheet ends with 0.8; a property
    // with no saved entry keeps its default, which is also added to the saved set.
    sheet = *compiled->defaultProperties;
    m_SavedProperties.AddShaderDefaults(sheet);
    m_SavedProperties.ApplyToSheet(sheet);
    m_SharedData->shader = shader;
    m_SharedData->valid = true;
    m_SharedData->materialInstanceID = GetInstanceID();
    // Needs the shader and the valid flag set above, otherwise it stops early and leaves both keys
    // at 0.
    UpdateStateKeys();
    // Bound after the saved values, so a saved texture under the same name does not take
    // precedence.
    for (const auto& entry : shader->GetNonModifiableTextures())
        SetTexture(FastPropertyName(entry.first.c_str()).index, entry.second);
}

void Material::UpdateStateKeys()
{
    UnshareMaterialData();
    SharedMaterialData& data = *m_SharedData;
    // The flag and both keys are reset before the early returns, so a block without a usable
    // shader holds 0 rather than keys from older values.
    data.stateDirty = false;
    data.stateKey = 0;
    data.passStateKey = 0;
    if (data.shader == nullptr || !data.valid)
        return;
    ShaderLabShader* compiled = data.shader->GetShaderLabShader();
    if (compiled == nullptr)
        return;
    if (const ShaderPass* shadowCaster = data.shader->GetShadowCasterPass())
    {
        // The shadow caster draws instanced when the device can: its key counts the variant it will use.
        ShaderKeywordSet keywords = data.keywords;
        if (GetGraphicsCaps().hasInstancing)
        {
            // Ordinary instancing wins when the material allows it and the pass has that variant.
            // Otherwise a procedural variant is used if there is one, even with the material's
            // instancing flag off.
            if (data.instancingEnabled && shadowCaster->hasInstancingVariant)
                keywords.Enable(kShaderKeywordInstancingOn);
            else if (shadowCaster->hasProceduralInstancingVariant)
                keywords.Enable(kShaderKeywordProceduralInstancingOn);
        }
        data.stateKey = shadowCaster->ComputeParameterHash(keywords, data.properties);
    }
    const ShaderPropertySheet& global = GetGlobalPassContext().properties;
    // This key takes in the global properties as well as the material's, limited to those the
    // shader's render state depends on. The state caches are then prepared under the same key.
    data.passStateKey = ComputeStateKey(compiled->stateProperties, &data.properties, &global);
    compiled->PrepareStateCaches(static_cast<int32_t>(data.passStateKey), &data.properties, &global);
}

// Marks the keys stale only if the property feeds one of them. Recomputing waits for the next use,
// so ten changes in a row cost one update.
void Material::MarkStateDirtyForProperty(int32_t id)
{
    // An invalid block needs no mark, because the build that makes it valid computes the keys
    // anyway.
    if (m_SharedData == nullptr || !m_SharedData->valid || m_SharedData->shader == nullptr)
        return;
    UnshareMaterialData();
    Shader* shader = GetShader();
    m_SharedData->shader = shader;
    if (shader == nullptr || shader->GetShaderLabShader() == nullptr)
        return;
    const ShaderPass* shadowCaster = shader->GetShadowCasterPass();
    // The first key depends on the shadow caster's parameter properties and the second on the
    // state properties, so both lists are checked.
    bool dirty = shadowCaster != nullptr && shadowCaster->parameterProperties.count(id) != 0;
    if (!dirty)
    {
        for (int32_t stateId : shader->GetShaderLabShader()->stateProperties)
            dirty = dirty || stateId == id;
    }
    if (dirty)
        m_SharedData->stateDirty = true;
}

// Takes over the source's values and settings, while m_Shader stays as it was.
void Material::CopyPropertiesFromMaterial(Material& source)
{
    m_SavedProperties = source.m_SavedProperties;
    source.EnsureBuilt();
    UnshareMaterialData();
    m_SharedData->properties = source.m_SharedData->properties;
    m_SharedData->valid = true;
    CopySettingsFrom(source);
}

void Material::CopySettingsFrom(Material& source)
{
    // Building first gives this material its block before settings are written over it.
    EnsureBuilt();
    // Keywords travel as text, since a keyword's index has meaning only within one shader's
    // keyword space. BuildKeywordSet at the end works out the set again for this material's
    // shader.
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_EnableInstancingVariants = source.m_EnableInstancingVariants;
    m_DoubleSidedGI = source.m_DoubleSidedGI;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    m_LightmapFlags = source.m_LightmapFlags;
    UnshareMaterialData();
    // A source without a block has no tags or disabled passes to give, so this material keeps its
    // own.
    if (source.m_SharedData != nullptr)
    {
        m_SharedData->tagOverrides = source.m_SharedData->tagOverrides;
        m_SharedData->disabledPasses = source.m_SharedData->disabledPasses;
        m_SharedData->instancingEnabled = source.m_SharedData->instancingEnabled;
    }
    BuildKeywordSet();
}

int Material::GetPassCount()
{
    Shader* shader = GetShader();
    ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    // A shader without subshaders would leave no active one to ask, so it counts as having no
    // passes.
    if (compiled == nullptr || compiled->GetSubShaderCount() == 0)
        return 0;
    return compiled->GetActiveSubShader().GetPassCount();
}

void Material::SetEnableInstancingVariants(bool enabled)
{
    // The flag lives in two places: this member survives a rebuild and is copied into the block by
    // AwakeFromLoad, while the block's copy is what UpdateStateKeys reads.
    m_EnableInstancingVariants = enabled;
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->instancingEnabled = enabled;
}

int Material::SetPassWithShader(int passIndex, ShaderPassContext& context, int subShaderIndex)
{
    Shader* shader = GetShader();
    ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    // Both indices are checked before use, so one out of range returns -1 and applies nothing.
    if (compiled == nullptr || subShaderIndex < 0 || subShaderIndex >= compiled->GetSubShaderCount())
        return -1;
    SubShader& subShader = compiled->GetSubShader(subShaderIndex);
    if (passIndex < 0 || passIndex >= subShader.GetPassCount())
        return -1;
    return ApplyPass(*subShader.GetPass(passIndex), context, shader, passIndex);
}

int Material::ApplyPass(const ShaderPass& pass, ShaderPassContext& context, Shader* shader, int passIndex,
    ProgramVariant** outVariants, const ShaderStateOverride* stateOverride)
{
    EnsureSharedData();
    if (!m_SharedData->valid || m_SharedData->shader == nullptr)
        BuildProperties();
    // Runs after the build because a fresh build already updates the keys; this catches properties
    // changed since then.
    if (m_SharedData->stateDirty)
        UpdateStateKeys();
    return ApplyMaterialPassWithKeywords(*m_SharedData, context, shader, passIndex, pass, outVariants, stateOverride);
}

uint32_t Material::ComputeCRC()
{
    // The block is read below, so it must exist, but it is not built here: a stale one is hashed
    // as it stands.
    EnsureSharedData();
    uint32_t crc = CRC32Begin();
    // Flags are hashed as explicit 0 or 1 bytes, and fields go in one by one so that struct
    // padding cannot affect the result.
    const uint8_t instancing = m_EnableInstancingVariants ? 1 : 0;
    const uint8_t doubleSided = m_DoubleSidedGI ? 1 : 0;
    crc = CRC32Update(crc, &m_Shader, 4);
    crc = CRC32Update(crc, &m_CustomRenderQueue, 4);
    crc = CRC32Update(crc, &instancing, 1);
    crc = CRC32Update(crc, &doubleSided, 1);
    crc = CRC32Update(crc, &m_LightmapFlags, 4);
    crc = CRC32Update(crc, m_SharedData->keywords.words, sizeof(m_SharedData->keywords.words));
    // Disabled passes are hashed in list order, so the same passes in a different order give a
    // different value. Tag overrides are kept sorted and do not have this effect.
    for (int32_t pass : m_SharedData->disabledPasses)
        crc = CRC32Update(crc, &pass, 4);
    for (const auto& entry : m_SharedData->tagOverrides)
    {
        crc = CRC32Update(crc, &entry.first, 4);
        crc = CRC32Update(crc, &entry.second, 4);
    }
    // The maps iterate by ascending property id, so the order in which properties were set does
    // not matter. Textures enter by instance ID, not by their pixels.
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
    {
        crc = CRC32Update(crc, &entry.first, 4);
        crc = CRC32Update(crc, &entry.second.m_Scale, 8);
        crc = CRC32Update(crc, &entry.second.m_Offset, 8);
        crc = CRC32Update(crc, &entry.second.m_Texture, 4);
    }
    for (const auto& entry : m_SavedProperties.m_Floats)
    {
        crc = CRC32Update(crc, &entry.first, 4);
        crc = CRC32Update(crc, &entry.second, 4);
    }
    for (const auto& entry : m_SavedProperties.m_Colors)
    {
        crc = CRC32Update(crc, &entry.first, 4);
        crc = CRC32Update(crc, &entry.second, 16);
    }
    return CRC32End(crc);
}
