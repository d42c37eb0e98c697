#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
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

LUDEX_IMPLEMENT_CLASS(Material, NamedObject, 21, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Material)

namespace
{
    int32_t CompanionId(int32_t textureId, const char* suffix)
    {
        FastPropertyName texture;
        texture.index = textureId;
        core::string name(texture.GetName(), kMemTempAlloc);
        name += suffix;
        FastPropertyName companion;
        companion.Init(name.c_str());
        return companion.index;
    }

    const char* PropertyNameOf(int32_t id)
    {
        FastPropertyName property;
        property.index = id;
        return property.GetName();
    }

    Vector4f ReadCompanion(const ShaderPropertySheet& sheet, int32_t id, bool& found)
    {
        const int i = sheet.Find(kShaderPropVector, id);
        found = i >= 0;
        return found ? sheet.GetVectorAt(i) : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }

    Texture* TextureFromID(int32_t instanceID)
    {
        Object* object = instanceID != 0 ? Object::IDToPointerThreadSafe(instanceID, false) : nullptr;
        return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
    }

    // The texture binding with its texel-size and decode companions; textureID is the device
    // texture bound for it.
    void SetSheetTexture(ShaderPropertySheet& sheet, int32_t id, const Texture* texture, TextureID textureID)
    {
        if (texture == nullptr || textureID == texture->GetTextureID())
        {
            sheet.SetTexture(id, texture);
            return;
        }
        TextureBindingDesc description = GetTextureBindingDesc(texture, true);
        description.textureID = textureID;
        sheet.SetTextureFromReference(id, &description);
    }
}

// Saved properties.

bool LudexPropertySheet::AddShaderDefaults(const ShaderPropertySheet& defaults)
{
    bool added = false;
    for (int i = defaults.GetRangeBegin(kShaderPropFloat); i < defaults.GetRangeEnd(kShaderPropFloat); ++i)
        added |= m_Floats.emplace(defaults.GetNameCode(i), defaults.GetFloatAt(i)).second;
    for (int i = defaults.GetRangeBegin(kShaderPropVector); i < defaults.GetRangeEnd(kShaderPropVector); ++i)
    {
        if (defaults.IsCompanionAt(i))
            continue;
        const Vector4f v = defaults.GetVectorAt(i);
        added |= m_Colors.emplace(defaults.GetNameCode(i), ColorRGBAf(v.x, v.y, v.z, v.w)).second;
    }
    for (int i = defaults.GetRangeBegin(kShaderPropTexture); i < defaults.GetRangeEnd(kShaderPropTexture); ++i)
    {
        const int32_t id = defaults.GetNameCode(i);
        if (m_TexEnvs.count(id) != 0)
            continue;
        bool found = false;
        const Vector4f st = ReadCompanion(defaults, CompanionId(id, "_ST"), found);
        LudexTexEnv env;
        env.m_Scale = Vector2f(st.x, st.y);
        env.m_Offset = Vector2f(st.z, st.w);
        m_TexEnvs.emplace(id, env);
        added = true;
    }
    return added;
}

void LudexPropertySheet::ApplyToSheet(ShaderPropertySheet& sheet) const
{
    for (const auto& entry : m_Floats)
    {
        if (sheet.Find(kShaderPropFloat, entry.first) >= 0)
            sheet.SetFloat(entry.first, entry.second);
    }
    for (const auto& entry : m_Colors)
    {
        if (sheet.Find(kShaderPropVector, entry.first) >= 0)
        {
            const ColorRGBAf& c = entry.second;
            sheet.SetVector(entry.first, Vector4f(c.r, c.g, c.b, c.a));
        }
    }
    for (const auto& entry : m_TexEnvs)
    {
        if (sheet.Find(kShaderPropTexture, entry.first) < 0)
            continue;
        Texture* texture = TextureFromID(entry.second.m_Texture);
        SetSheetTexture(sheet, entry.first, texture, texture != nullptr ? texture->GetTextureID() : 0);
        sheet.SetTextureScaleOffset(entry.first, entry.second.m_Scale, entry.second.m_Offset);
    }
}

void LudexPropertySheet::MergeFrom(const LudexPropertySheet& other)
{
    for (const auto& entry : other.m_Floats)
        m_Floats.insert(entry);
    for (const auto& entry : other.m_Colors)
        m_Colors.insert(entry);
    for (const auto& entry : other.m_TexEnvs)
        m_TexEnvs.insert(entry);
}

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

void SharedMaterialData::Release()
{
    // Acquire-release: the last owner sees every write of the others before it deletes.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        LUDEX_DELETE(this, kMemMaterial);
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
    if (m_SharedData != nullptr)
        m_SharedData->Release();
}

void Material::EnsureSharedData()
{
    if (m_SharedData == nullptr)
        m_SharedData = LUDEX_NEW(SharedMaterialData, kMemMaterial)(kMemMaterial);
}

void Material::UnshareMaterialData()
{
    EnsureSharedData();
    if (m_SharedData->refCount.load() == 1)
        return;
    SharedMaterialData* copy = LUDEX_NEW(SharedMaterialData, kMemMaterial)(*m_SharedData);
    m_SharedData->Release();
    m_SharedData = copy;
}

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
    material->m_Shader = shader != nullptr ? shader->GetInstanceID() : 0;
    material->UnshareMaterialData();
    material->m_SharedData->shader = shader;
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
    material->CopySettingsFrom(const_cast<Material&>(source));
    return material;
}

namespace
{
    // Instance IDs of the cached materials: empty, default, stencil write.
    int32_t s_CachedMaterials[3] = {0, 0, 0};

    Material* CachedMaterial(int slot)
    {
        Object* object = s_CachedMaterials[slot] != 0
            ? Object::IDToPointerThreadSafe(s_CachedMaterials[slot], false)
            : nullptr;
        return object && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
    }

    Material* CachedMaterialForShader(int slot, const char* shaderName)
    {
        if (Material* cached = CachedMaterial(slot))
            return cached;
        Shader* shader = ScriptMapper::FindShader(shaderName);
        if (shader == nullptr)
            shader = Shader::GetDefault();
        Material* material = Material::CreateMaterial(shader, 61);
        s_CachedMaterials[slot] = material->GetInstanceID();
        return material;
    }
}

Material* Material::GetEmptyMaterial()
{
    if (Material* cached = CachedMaterial(0))
        return cached;
    Material* material = static_cast<Material*>(
        Object::Produce(TypeOf<Material>(), TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    material->Reset();
    material->AwakeFromLoad(4);
    material->SetHideFlags(61);
    s_CachedMaterials[0] = material->GetInstanceID();
    return material;
}

Material* Material::GetDefaultMaterial()
{
    return CachedMaterialForShader(1, "Standard");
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
    for (int32_t& id : s_CachedMaterials)
        id = 0;
}

Material* Material::GetInstantiatedMaterial(Material* material, const Object& owner, bool allowSilently)
{
    if (material == nullptr)
        material = GetDefaultOrBuiltinMaterial();
    if (material == nullptr || material->m_OwnerInstanceID == owner.GetInstanceID())
        return material;
    if (!allowSilently && !IsWorldPlaying())
        LUDEX_LOG_ERROR_OBJECT(owner.GetInstanceID(),
            "Instantiating material due to calling renderer.material during edit mode. This will leak materials into "
            "the scene. You most likely want to use renderer.sharedMaterial instead.");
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
    if (instance->m_SharedData != nullptr)
        instance->m_SharedData->Release();
    instance->m_SharedData = LUDEX_NEW(SharedMaterialData, kMemMaterial)(*material->m_SharedData);
    instance->m_SharedData->materialInstanceID = instance->GetInstanceID();
    instance->CopySettingsFrom(*material);
    instance->m_SavedProperties = material->m_SavedProperties;
    return instance;
}

int64_t Material::GetRuntimeMemorySize() const
{
    int64_t size = Super::GetRuntimeMemorySize();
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
    Shader* shader = m_Shader != 0 ? ShaderFromInstanceID(m_Shader) : nullptr;
    UnshareMaterialData();
    m_SharedData->properties.Clear();
    m_SharedData->valid = false;
    m_SavedProperties = LudexPropertySheet();
    m_SharedData->shader = shader;
    m_Shader = shader != nullptr ? shader->GetInstanceID() : 0;
    m_EnableInstancingVariants = false;
    m_DoubleSidedGI = false;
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
    m_SharedData->instancingEnabled = m_EnableInstancingVariants;
    BuildProperties();
}

void Material::WillDestroy()
{
    if (m_SharedData != nullptr)
    {
        m_SharedData->valid = false;
        m_SharedData->Release();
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
        if (material->m_SharedData == nullptr || material->m_SharedData->shader != shader)
            continue;
        material->UnshareMaterialData();
        Shader* fallback = Shader::GetDefaultIfLoaded();
        material->m_SharedData->shader = fallback != shader ? fallback : nullptr;
    }
}

Shader* Material::GetShader() const
{
    if (m_Shader != 0)
    {
        if (Shader* shader = ShaderFromInstanceID(m_Shader))
            return shader;
    }
    return Shader::GetDefault();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = shader != nullptr ? shader->GetInstanceID() : 0;
    OnShaderChanged();
}

void Material::OnShaderChanged()
{
    m_CustomRenderQueue = -1;
    SetOverrideTag(ShaderTags::kRenderTypeID, 0);
    BuildKeywordSet();
    BuildProperties();
}

int Material::GetActualRenderQueue() const
{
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
    return 0;
}

SharedMaterialData* Material::GetSharedMaterialData()
{
    EnsureBuilt();
    if (m_SharedData->stateDirty)
        UpdateStateKeys();
    m_SharedData->AddRef();
    return m_SharedData;
}

SharedMaterialData* Material::TryGetSharedMaterialData() const
{
    if (!IsSharedMaterialDataCurrent())
        return nullptr;
    m_SharedData->AddRef();
    return m_SharedData;
}

bool Material::IsSharedMaterialDataCurrent() const
{
    return m_SharedData != nullptr && m_SharedData->valid && !m_SharedData->stateDirty;
}

void Material::BuildProperties()
{
    Shader* shader = GetShader();
    ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    if (compiled == nullptr)
        return;
    UnshareMaterialData();
    ShaderPropertySheet& sheet = m_SharedData->properties;
    sheet = *compiled->defaultProperties;
    m_SavedProperties.AddShaderDefaults(sheet);
    m_SavedProperties.ApplyToSheet(sheet);
    m_SharedData->shader = shader;
    m_SharedData->valid = true;
    m_SharedData->materialInstanceID = GetInstanceID();
    UpdateStateKeys();
}

void Material::UpdateStateKeys()
{
    UnshareMaterialData();
    SharedMaterialData& data = *m_SharedData;
    data.stateDirty = false;
    data.stateKey = 0;
    data.passStateKey = 0;
    if (data.shader == nullptr || !data.valid)
        return;
    ShaderLabShader* compiled = data.shader->GetShaderLabShader();
    if (compiled == nullptr)
        return;
    // The device offers no GPU instancing, so the instancing keywords are never added here.
    if (const ShaderPass* shadowCaster = data.shader->GetShadowCasterPass())
        data.stateKey = shadowCaster->ComputeParameterHash(data.keywords, data.properties);
    const ShaderPropertySheet& global = GetGlobalPassContext().properties;
    data.passStateKey = ComputeStateKey(compiled->stateProperties, &data.properties, &global);
    compiled->PrepareStateCaches(static_cast<int32_t>(data.passStateKey), &data.properties, &global);
}

void Material::MarkStateDirtyForProperty(int32_t id)
{
    if (m_SharedData == nullptr || !m_SharedData->valid || m_SharedData->shader == nullptr)
        return;
    UnshareMaterialData();
    Shader* shader = GetShader();
    m_SharedData->shader = shader;
    if (shader == nullptr || shader->GetShaderLabShader() == nullptr)
        return;
    const ShaderPass* shadowCaster = shader->GetShadowCasterPass();
    bool dirty = shadowCaster != nullptr && shadowCaster->parameterProperties.count(id) != 0;
    if (!dirty)
    {
        for (int32_t stateId : shader->GetShaderLabShader()->stateProperties)
            dirty = dirty || stateId == id;
    }
    if (dirty)
        m_SharedData->stateDirty = true;
}

int Material::KeywordIndex(Shader* shader, const core::string& name) const
{
    ShaderKeywordSpace& space = shader->GetKeywordSpace();
    const int local = space.local.Find(name.c_str());
    if (local >= 0)
        return local;
    return space.global != nullptr ? space.global->Create(name.c_str()) : -1;
}

void Material::ParseKeywords(Shader* shader, const core::string& text, ShaderKeywordSet& out) const
{
    out.Reset();
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find(' ', start);
        if (end == core::string::npos)
            end = text.size();
        if (end > start)
        {
            const int index = KeywordIndex(shader, text.substr(start, end - start));
            if (index >= 0 && index < kShaderKeywordCount)
                out.Enable(index);
        }
        start = end + 1;
    }
}

void Material::BuildKeywordSet()
{
    Shader* shader = GetShader();
    if (shader == nullptr)
        return;
    UnshareMaterialData();
    ParseKeywords(shader, m_ShaderKeywords, m_SharedData->keywords);
    m_SharedData->stateDirty = true;
}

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
    EnsureBuilt();
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_EnableInstancingVariants = source.m_EnableInstancingVariants;
    m_DoubleSidedGI = source.m_DoubleSidedGI;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    m_LightmapFlags = source.m_LightmapFlags;
    UnshareMaterialData();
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
    if (compiled == nullptr || compiled->GetSubShaderCount() == 0)
        return 0;
    return compiled->GetActiveSubShader().GetPassCount();
}

int Material::SetPassWithShader(int passIndex, ShaderPassContext& context, int subShaderIndex)
{
    Shader* shader = GetShader();
    ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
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
    if (m_SharedData->stateDirty)
        UpdateStateKeys();
    const SharedMaterialData& data = *m_SharedData;
    const ShaderKeywordSet saved = context.keywords;
    for (int w = 0; w < ShaderKeywordSet::kWordCount; ++w)
        context.keywords.words[w] |= data.keywords.words[w];
    const int mask = pass.ApplyPass(data.passStateKey, &data.properties, context, shader, passIndex, outVariants,
        stateOverride);
    context.keywords = saved;
    return mask;
}

uint32_t Material::ComputeCRC()
{
    EnsureSharedData();
    uint32_t crc = CRC32Begin();
    const uint8_t instancing = m_EnableInstancingVariants ? 1 : 0;
    const uint8_t doubleSided = m_DoubleSidedGI ? 1 : 0;
    crc = CRC32Update(crc, &m_Shader, 4);
    crc = CRC32Update(crc, &m_CustomRenderQueue, 4);
    crc = CRC32Update(crc, &instancing, 1);
    crc = CRC32Update(crc, &doubleSided, 1);
    crc = CRC32Update(crc, &m_LightmapFlags, 4);
    crc = CRC32Update(crc, m_SharedData->keywords.words, sizeof(m_SharedData->keywords.words));
    for (int32_t pass : m_SharedData->disabledPasses)
        crc = CRC32Update(crc, &pass, 4);
    for (const auto& entry : m_SharedData->tagOverrides)
    {
        crc = CRC32Update(crc, &entry.first, 4);
        crc = CRC32Update(crc, &entry.second, 4);
    }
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

// Properties.

void Material::SetFloat(int32_t id, float value)
{
    auto saved = m_SavedProperties.m_Floats.find(id);
    if (saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    EnsureBuilt();
    UnshareMaterialData();
    m_SharedData->properties.SetFloat(id, value);
    MarkStateDirtyForProperty(id);
}

void Material::SetColor(int32_t id, const ColorRGBAf& color)
{
    auto saved = m_SavedProperties.m_Colors.find(id);
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second = color;
    EnsureBuilt();
    UnshareMaterialData();
    m_SharedData->properties.SetVector(id, Vector4f(color.r, color.g, color.b, color.a));
    MarkStateDirtyForProperty(id);
}

void Material::SetColorIndexed(int32_t id, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    auto saved = m_SavedProperties.m_Colors.find(id);
    if (saved != m_SavedProperties.m_Colors.end())
    {
        ColorRGBAf& c = saved->second;
        float* channels[4] = {&c.r, &c.g, &c.b, &c.a};
        *channels[component] = value;
    }
    EnsureBuilt();
    UnshareMaterialData();
    m_SharedData->properties.SetVectorComponent(id, component, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 0, value);
    MarkStateDirtyForProperty(id);
}

void Material::SetVector(int32_t id, const Vector4f& value)
{
    EnsureBuilt();
    UnshareMaterialData();
    m_SharedData->properties.SetVector(id, value);
    MarkStateDirtyForProperty(id);
}

void Material::SetMatrix(int32_t id, const Matrix4x4f& value)
{
    EnsureBuilt();
    UnshareMaterialData();
    m_SharedData->properties.SetMatrix(id, value);
    MarkStateDirtyForProperty(id);
}

void Material::SetFloatArray(int32_t id, const float* values, int count)
{
    EnsureBuilt();
    UnshareMaterialData();
    m_SharedData->properties.SetArray(kShaderPropFloat, id, values, count);
    MarkStateDirtyForProperty(id);
}

void Material::SetVectorArray(int32_t id, const Vector4f* values, int count)
{
    EnsureBuilt();
    UnshareMaterialData();
    m_SharedData->properties.SetArray(kShaderPropVector, id, values != nullptr ? values->GetPtr() : nullptr, count);
    MarkStateDirtyForProperty(id);
}

void Material::SetMatrixArray(int32_t id, const Matrix4x4f* values, int count)
{
    EnsureBuilt();
    UnshareMaterialData();
    m_SharedData->properties.SetArray(kShaderPropMatrix, id, values != nullptr ? values->GetPtr() : nullptr, count);
    MarkStateDirtyForProperty(id);
}

void Material::SetTextureForBlit(int32_t id, RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    auto saved = m_SavedProperties.m_TexEnvs.find(id);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = texture->GetInstanceID();
    Shader* shader = GetShader();
    if (shader != nullptr && shader->GetShaderLabShader() != nullptr && texture->HasSecondTextureID())
    {
        EnsureBuilt();
        UnshareMaterialData();
        SetSheetTexture(m_SharedData->properties, id, texture, texture->GetSecondTextureID());
    }
    MarkStateDirtyForProperty(id);
}

void Material::SetTexture(int32_t id, Texture* texture)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(id);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = texture != nullptr ? texture->GetInstanceID() : 0;
    Shader* shader = GetShader();
    if (shader != nullptr && shader->GetShaderLabShader() != nullptr)
    {
        EnsureBuilt();
        UnshareMaterialData();
        SetSheetTexture(m_SharedData->properties, id, texture, texture != nullptr ? texture->GetTextureID() : 0);
    }
    MarkStateDirtyForProperty(id);
    GetTextureStreamingManager().OnMaterialTextureChanged(*this);
}

void Material::SetTextureScaleAndOffset(int32_t id, const Vector2f& scale, const Vector2f& offset)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(id);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        saved->second.m_Scale = scale;
        saved->second.m_Offset = offset;
    }
    EnsureBuilt();
    UnshareMaterialData();
    m_SharedData->properties.SetTextureScaleOffset(id, scale, offset);
    MarkStateDirtyForProperty(id);
}

void Material::SetTextureScaleAndOffsetIndexed(int32_t id, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    auto saved = m_SavedProperties.m_TexEnvs.find(id);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        Vector2f& half = component < 2 ? saved->second.m_Scale : saved->second.m_Offset;
        (component % 2 == 0 ? half.x : half.y) = value;
    }
    EnsureBuilt();
    UnshareMaterialData();
    m_SharedData->properties.SetTextureScaleOffsetComponent(id, component, value);
    MarkStateDirtyForProperty(id);
}

void Material::SetTextureOffset(int32_t id, const Vector2f& offset)
{
    const Vector4f st = GetTextureScaleAndOffset(id);
    SetTextureScaleAndOffset(id, Vector2f(st.x, st.y), offset);
}

void Material::SetTextureScale(int32_t id, const Vector2f& scale)
{
    const Vector4f st = GetTextureScaleAndOffset(id);
    SetTextureScaleAndOffset(id, scale, Vector2f(st.z, st.w));
}

bool Material::ShouldReportMissing() const
{
    if (m_Shader == 0)
        return false;
    const Shader* shader = ShaderFromInstanceID(m_Shader);
    return shader != nullptr && shader->IsSupported();
}

float Material::GetFloat(int32_t id)
{
    EnsureBuilt();
    const int i = m_SharedData->properties.Find(kShaderPropFloat, id);
    if (i >= 0)
        return m_SharedData->properties.GetFloatAt(i);
    if (ShouldReportMissing())
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Material doesn't have a float or range property '%s'",
            PropertyNameOf(id));
    return 0.0f;
}

ColorRGBAf Material::GetColor(int32_t id)
{
    EnsureBuilt();
    const int i = m_SharedData->properties.Find(kShaderPropVector, id);
    if (i >= 0)
    {
        const Vector4f v = m_SharedData->properties.GetVectorAt(i);
        return ColorRGBAf(v.x, v.y, v.z, v.w);
    }
    if (ShouldReportMissing())
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Material doesn't have a color property '%s'", PropertyNameOf(id));
    return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
}

Texture* Material::GetTexture(int32_t id)
{
    EnsureBuilt();
    auto saved = m_SavedProperties.m_TexEnvs.find(id);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        return TextureFromID(saved->second.m_Texture);
    if (ShouldReportMissing())
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Material doesn't have a texture property '%s'", PropertyNameOf(id));
    return nullptr;
}

Vector4f Material::GetTextureScaleAndOffset(int32_t id)
{
    EnsureBuilt();
    if (m_SharedData->properties.Find(kShaderPropTexture, id) >= 0)
    {
        bool found = false;
        return ReadCompanion(m_SharedData->properties, CompanionId(id, "_ST"), found);
    }
    auto saved = m_SavedProperties.m_TexEnvs.find(id);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        const LudexTexEnv& env = saved->second;
        return Vector4f(env.m_Scale.x, env.m_Scale.y, env.m_Offset.x, env.m_Offset.y);
    }
    if (ShouldReportMissing())
        LUDEX_LOG_ERROR_OBJECT(GetInstanceID(), "Material doesn't have a texture property '%s'", PropertyNameOf(id));
    return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}

bool Material::HasProperty(int32_t id)
{
    EnsureBuilt();
    for (int type = 0; type < kShaderPropTypeCount; ++type)
    {
        if (m_SharedData->properties.Find(static_cast<ShaderPropertyType>(type), id) >= 0)
            return true;
    }
    return false;
}

// Keywords.

void Material::EnableKeyword(const core::string& name)
{
    UnshareMaterialData();
    Shader* shader = GetShader();
    if (shader == nullptr)
        return;
    const int index = KeywordIndex(shader, name);
    if (index < 0 || index >= kShaderKeywordCount || m_SharedData->keywords.IsEnabled(index))
        return;
    m_SharedData->keywords.Enable(index);
    UpdateKeywordString();
}

void Material::DisableKeyword(const core::string& name)
{
    UnshareMaterialData();
    Shader* shader = GetShader();
    if (shader == nullptr)
        return;
    const int index = KeywordIndex(shader, name);
    if (index < 0 || index >= kShaderKeywordCount || !m_SharedData->keywords.IsEnabled(index))
        return;
    m_SharedData->keywords.Disable(index);
    UpdateKeywordString();
}

bool Material::IsKeywordEnabled(const core::string& name)
{
    Shader* shader = GetShader();
    if (shader == nullptr)
        return false;
    EnsureSharedData();
    const int index = KeywordIndex(shader, name);
    return index >= 0 && index < kShaderKeywordCount && m_SharedData->keywords.IsEnabled(index);
}

std::vector<core::string> Material::GetShaderKeywords() const
{
    std::vector<core::string> names;
    Shader* shader = GetShader();
    if (shader == nullptr || m_SharedData == nullptr)
        return names;
    ShaderKeywordSetIterator it(m_SharedData->keywords);
    for (int index = it.Next(); index != -1; index = it.Next())
    {
        if (const char* name = shader->GetKeywordSpace().GetKeywordName(index))
            names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void Material::UpdateKeywordString()
{
    const std::vector<core::string> names = GetShaderKeywords();
    m_ShaderKeywords.clear();
    for (const core::string& name : names)
    {
        if (!m_ShaderKeywords.empty())
            m_ShaderKeywords += ' ';
        m_ShaderKeywords += name;
    }
    UnshareMaterialData();
    m_SharedData->stateDirty = true;
}

void Material::SetShaderKeywords(const std::vector<core::string>& names)
{
    core::string joined(kMemTempAlloc);
    for (const core::string& name : names)
    {
        if (!joined.empty())
            joined += ' ';
        joined += name;
    }
    SetShaderKeywords(joined);
}

void Material::SetShaderKeywords(const core::string& keywords)
{
    Shader* shader = GetShader();
    if (shader == nullptr)
        return;
    ShaderKeywordSet set;
    ParseKeywords(shader, keywords, set);
    SetShaderKeywordSet(set);
}

void Material::SetShaderKeywordSet(const ShaderKeywordSet& set)
{
    UnshareMaterialData();
    if (set == m_SharedData->keywords)
        return;
    m_SharedData->keywords = set;
    UpdateKeywordString();
}

// Serialized form.

namespace
{
    struct SavedVector2
    {
        float x = 0.0f;
        float y = 0.0f;
        static const char* GetTypeString() { return "Vector2f"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(x, "x");
            transfer.Transfer(y, "y");
        }
    };

    struct SavedTexEnv
    {
        PPtr<Texture> m_Texture;
        SavedVector2 m_Scale{1.0f, 1.0f};
        SavedVector2 m_Offset;
        static const char* GetTypeString() { return "LudexTexEnv"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_Texture, "m_Texture");
            transfer.Transfer(m_Scale, "m_Scale");
            transfer.Transfer(m_Offset, "m_Offset");
        }
    };

    struct SavedColor
    {
        float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
        static const char* GetTypeString() { return "ColorRGBA"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(r, "r");
            transfer.Transfer(g, "g");
            transfer.Transfer(b, "b");
            transfer.Transfer(a, "a");
        }
    };

    // The key of a saved property up to sheet version 2.
    struct OldSavedName
    {
        core::string name;
        static const char* GetTypeString() { return "FastPropertyName"; }
        bool operator<(const OldSavedName& other) const { return name < other.name; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(name, "name");
        }
    };

    template<class Value>
    void TransferOldSavedMap(std::map<OldSavedName, Value>& old, std::map<core::string, Value>& out, const char* name,
        auto& transfer)
    {
        transfer.Transfer(old, name);
        for (const auto& entry : old)
            out.emplace(entry.first.name, entry.second);
    }

    // Only readers that look fields up know the stored version; the others read the current layout.
    template<class TransferFunction>
    bool StoredVersionBelow(TransferFunction& transfer, int version)
    {
        constexpr bool kLooksUpFields = requires
        {
            transfer.DidReadLastProperty();
        };
        if constexpr (TransferFunction::kIsReading && kLooksUpFields)
            return transfer.IsOldVersion(version - 1);
        return false;
    }

    int32_t IdOfSavedName(const core::string& name)
    {
        FastPropertyName property;
        property.Init(name.c_str());
        return property.index;
    }
}

template<class TransferFunction>
void LudexPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    // Keyed by name, so files do not depend on the process's id numbering; the first of equal names wins.
    std::map<core::string, SavedTexEnv> texEnvs;
    std::map<core::string, float> floats;
    std::map<core::string, SavedColor> colors;
    constexpr bool kReading = TransferFunction::kIsReading;
    if constexpr (!kReading)
    {
        for (const auto& entry : m_TexEnvs)
        {
            SavedTexEnv env;
            env.m_Texture.SetInstanceID(entry.second.m_Texture);
            env.m_Scale = SavedVector2{entry.second.m_Scale.x, entry.second.m_Scale.y};
            env.m_Offset = SavedVector2{entry.second.m_Offset.x, entry.second.m_Offset.y};
            texEnvs.emplace(PropertyNameOf(entry.first), env);
        }
        for (const auto& entry : m_Floats)
            floats.emplace(PropertyNameOf(entry.first), entry.second);
        for (const auto& entry : m_Colors)
        {
            const ColorRGBAf& c = entry.second;
            colors.emplace(PropertyNameOf(entry.first), SavedColor{c.r, c.g, c.b, c.a});
        }
    }
    if (StoredVersionBelow(transfer, 3))
    {
        std::map<OldSavedName, SavedTexEnv> oldTexEnvs;
        std::map<OldSavedName, float> oldFloats;
        std::map<OldSavedName, SavedColor> oldColors;
        TransferOldSavedMap(oldTexEnvs, texEnvs, "m_TexEnvs", transfer);
        TransferOldSavedMap(oldFloats, floats, "m_Floats", transfer);
        TransferOldSavedMap(oldColors, colors, "m_Colors", transfer);
    }
    else
    {
        transfer.Transfer(texEnvs, "m_TexEnvs");
        transfer.Transfer(floats, "m_Floats");
        transfer.Transfer(colors, "m_Colors");
    }
    if (!kReading && !transfer.IsRemapPPtrTransfer())
        return;
    m_TexEnvs.clear();
    m_Floats.clear();
    m_Colors.clear();
    for (const auto& entry : texEnvs)
    {
        LudexTexEnv env;
        env.m_Texture = entry.second.m_Texture.GetInstanceID();
        env.m_Scale = Vector2f(entry.second.m_Scale.x, entry.second.m_Scale.y);
        env.m_Offset = Vector2f(entry.second.m_Offset.x, entry.second.m_Offset.y);
        m_TexEnvs.emplace(IdOfSavedName(entry.first), env);
    }
    for (const auto& entry : floats)
        m_Floats.emplace(IdOfSavedName(entry.first), entry.second);
    for (const auto& entry : colors)
    {
        const SavedColor& c = entry.second;
        m_Colors.emplace(IdOfSavedName(entry.first), ColorRGBAf(c.r, c.g, c.b, c.a));
    }
}

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    constexpr bool kReading = TransferFunction::kIsReading;
    // The type tree's layout does not depend on the shader: building it (also on the loading thread, where a
    // shader that is not loaded yet must not be looked up) reads none.
    if constexpr (!kReading && !std::is_same_v<TransferFunction, TypeTreeBuilder>)
    {
        // Every property of the shader is saved, with its default when it was never built.
        Shader* shader = transfer.IsRemapPPtrTransfer() ? nullptr : GetShader();
        ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
        if (compiled != nullptr && (m_SharedData == nullptr || !m_SharedData->valid))
            m_SavedProperties.AddShaderDefaults(*compiled->defaultProperties);
    }
    PPtr<Shader> shaderRef;
    shaderRef.SetInstanceID(m_Shader);
    transfer.Transfer(shaderRef, "m_Shader");
    m_Shader = shaderRef.GetInstanceID();
    // Keyword strings of materials stored before version 4 are not read.
    if (!StoredVersionBelow(transfer, 4))
        transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Align();
    transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
    transfer.Transfer(m_EnableInstancingVariants, "m_EnableInstancingVariants");
    transfer.Transfer(m_DoubleSidedGI, "m_DoubleSidedGI");
    transfer.Align();
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");

    std::map<core::string, core::string> tagMap;
    std::vector<core::string> disabledPasses;
    if (!kReading && m_SharedData != nullptr)
    {
        for (const auto& entry : m_SharedData->tagOverrides)
            tagMap.emplace(ShaderTags::IDToName(entry.first), ShaderTags::IDToName(entry.second));
        for (int32_t pass : m_SharedData->disabledPasses)
            disabledPasses.push_back(ShaderTags::IDToName(pass));
    }
    transfer.Transfer(tagMap, "stringTagMap");
    transfer.Transfer(disabledPasses, "disabledShaderPasses");
    transfer.Align();
    if constexpr (kReading)
    {
        UnshareMaterialData();
        m_SharedData->tagOverrides.clear();
        for (const auto& entry : tagMap)
        {
            const std::pair<int32_t, int32_t> pair(ShaderTags::NameToID(entry.first),
                ShaderTags::NameToID(entry.second));
            auto it = std::lower_bound(m_SharedData->tagOverrides.begin(), m_SharedData->tagOverrides.end(), pair);
            if (it == m_SharedData->tagOverrides.end() || it->first != pair.first)
                m_SharedData->tagOverrides.insert(it, pair);
        }
        m_SharedData->disabledPasses.clear();
        for (const core::string& name : disabledPasses)
            m_SharedData->disabledPasses.push_back(ShaderTags::NameToID(name));
    }
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Material)
