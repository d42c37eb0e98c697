#include "Runtime/Shaders/Shader.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassNameIndices.h"
#include "Runtime/Shaders/ProgramVariant.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderTags.h"

LUDEX_IMPLEMENT_CLASS(Shader, NamedObject, 48, "")

namespace
{
    int32_t s_DefaultShaderID = 0;
    Shader::DefaultShaderLoader s_DefaultShaderLoader = nullptr;

    bool ShaderBinaryData(void* userData, int32_t index, const uint8_t** data, size_t* size)
    {
        return static_cast<const Shader*>(userData)->GetBinaryData(index, data, size);
    }
}

Shader* ShaderFromInstanceID(int32_t instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointerThreadSafe(instanceID, false) : nullptr;
    return object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : nullptr;
}

Shader::Shader(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_ShaderLab(nullptr)
    , m_OwnsShaderLab(false)
    , m_ShadowCasterPass(nullptr)
    , m_ShadowCasterPassIndex(0)
{
    m_KeywordSpace.global = GetGlobalKeywordMap();
}

Shader::~Shader()
{
    ReleaseShaderLab();
}

void Shader::WillDestroy()
{
    Material::OnShaderDestroyed(this);
    if (s_DefaultShaderID == GetInstanceID())
        s_DefaultShaderID = 0;
    ReleaseShaderLab();
    Super::WillDestroy();
}

void Shader::ReleaseShaderLab()
{
    if (m_OwnsShaderLab)
        LUDEX_DELETE(m_ShaderLab, kMemShader);
    m_ShaderLab = nullptr;
    m_OwnsShaderLab = false;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

bool Shader::SetParsedForm(const SerializedShader& form, const std::vector<std::vector<uint8_t>>& binaryEntries)
{
    if (m_ShaderLab != nullptr)
        Material::OnShaderDestroyed(this);
    ReleaseShaderLab();
    m_ParsedForm = form;
    m_BinaryEntries = binaryEntries;
    for (SerializedSubShader& subShader : m_ParsedForm.m_SubShaders)
    {
        for (SerializedPass& pass : subShader.m_Passes)
            ResolvePassNames(pass, m_KeywordSpace);
    }
    dynamic_array<int32_t> referenced(kMemShader);
    m_ShaderLab = CreateShaderLabShader(m_ParsedForm, referenced, false, this);
    m_OwnsShaderLab = m_ShaderLab != nullptr;
    if (m_ShaderLab == nullptr)
    {
        Shader* fallback = GetDefault();
        if (fallback != nullptr && fallback != this)
            m_ShaderLab = fallback->GetShaderLabShader();
        return false;
    }
    m_ShaderLab->PostLoad(this);
    FindShadowCasterPass();
    return true;
}

void Shader::FindShadowCasterPass()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_ShaderLab == nullptr)
        return;
    for (SubShader* subShader : m_ShaderLab->subShaders)
    {
        for (int i = 0; i < subShader->GetPassCount(); ++i)
        {
            if (FindShaderTag(subShader->GetPass(i)->tags, ShaderTags::kLightModeID) == ShaderTags::kShadowCasterID)
            {
                m_ShadowCasterPass = subShader->GetPass(i);
                m_ShadowCasterPassIndex = i;
                return;
            }
        }
    }
}

bool Shader::IsSupported() const
{
    const Shader* fallback = GetDefaultIfLoaded();
    if (fallback == nullptr || fallback == this)
        return m_ShaderLab != nullptr;
    return m_ShaderLab != nullptr && m_ShaderLab != fallback->GetShaderLabShader();
}

const char* Shader::GetShaderName() const
{
    return m_ParsedForm.m_Name.empty() ? GetName() : m_ParsedForm.m_Name.c_str();
}

bool Shader::GetBinaryData(int32_t index, const uint8_t** data, size_t* size) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_BinaryEntries.size())
        return false;
    *data = m_BinaryEntries[index].data();
    *size = m_BinaryEntries[index].size();
    return true;
}

ProgramVariantSource Shader::MakeVariantSource() const
{
    ProgramVariantSource source;
    source.shaderName = GetShaderName();
    source.instanceID = GetInstanceID();
    source.keywordSpace = const_cast<ShaderKeywordSpace*>(&m_KeywordSpace);
    source.getBinaryData = &ShaderBinaryData;
    source.userData = const_cast<Shader*>(this);
    source.deviceTier = 0;
    source.deviceRequirements = ~0u;
    return source;
}

Shader* Shader::GetDefaultIfLoaded()
{
    return s_DefaultShaderID != 0 ? ShaderFromInstanceID(s_DefaultShaderID) : nullptr;
}

Shader* Shader::GetDefault()
{
    if (Shader* shader = GetDefaultIfLoaded())
        return shader;
    Shader* loaded = s_DefaultShaderLoader != nullptr ? s_DefaultShaderLoader() : nullptr;
    s_DefaultShaderID = loaded != nullptr ? loaded->GetInstanceID() : 0;
    return loaded;
}

void Shader::SetDefaultShaderLoader(DefaultShaderLoader loader)
{
    s_DefaultShaderLoader = loader;
    s_DefaultShaderID = 0;
}

void Shader::ForgetDefault()
{
    s_DefaultShaderID = 0;
}
