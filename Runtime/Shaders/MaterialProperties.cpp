/*
 * Reads and writes property values in two places: the maps of m_SavedProperties, which are what
 * gets serialized, and the sheet in m_SharedData->properties. Setters for floats, colors and
 * textures update a saved entry only if the id already has one; vectors, matrices and arrays go to
 * the sheet alone. Before the sheet is written, EnsureBuilt and then UnshareMaterialData run, and
 * MarkStateDirtyForProperty follows the write. Getters look in the sheet first, except GetTexture,
 * which resolves the saved instance ID. The LudexPropertySheet methods fill the maps from shader
 * defaults, copy them into a sheet and merge two sets of maps.
 */
#include "Runtime/Shaders/Material.h"

#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureDataExtraction.h"
#include "Runtime/Graphics/TextureStreamingManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/MaterialInternal.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
    // Builds the companion's id by way of its name, since the ids themselves are not related: for
    // a texture "_MainTex" and suffix "_ST" the result is the id of "_MainTex_ST".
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

    // A missing companion reads as scale (1, 1) and offset (0, 0), which leaves texture
    // coordinates unchanged; found tells that case from a stored value.
    Vector4f ReadCompanion(const ShaderPropertySheet& sheet, int32_t id, bool& found)
    {
        const int i = sheet.Find(kShaderPropVector, id);
        found = i >= 0;
        return found ? sheet.GetVectorAt(i) : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }

    // Id 0 means no texture. An id whose object is gone or is not a Texture gives null too, so
    // callers need only one check.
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
        // The description is taken from the texture and only its device texture is replaced, so
        // the companions still describe the texture that was passed in.
        TextureBindingDesc description = GetTextureBindingDesc(texture, true);
        description.textureID = textureID;
        sheet.SetTextureFromReference(id, &description);
    }
}

// Saved properties.

bool LudexPropertySheet::AddShaderDefaults(const ShaderPropertySheet& defaults)
{
    // emplace leaves an existing entry alone, so saved values win over the shader's defaults, and
    // its second result tells whether this call added something.
    bool added = false;
    for (int i = defaults.GetRangeBegin(kShaderPropFloat); i < defaults.GetRangeEnd(kShaderPropFloat); ++i)
        added |= m_Floats.emplace(defaults.GetNameCode(i), defaults.GetFloatAt(i)).second;
    for (int i = defaults.GetRangeBegin(kShaderPropVector); i < defaults.GetRangeEnd(kShaderPropVector); ++i)
    {
        // Companions get no color entry of their own. The scale and offset companion is stored in
        // its texture's entry further down.
        if (defaults.IsCompanionAt(i))
            continue;
        const Vector4f v = defaults.GetVectorAt(i);
        added |= m_Colors.emplace(defaults.GetNameCode(i), ColorRGBAf(v.x, v.y, v.z, v.w)).second;
    }
    for (int i = defaults.GetRangeBegin(kShaderPropTexture); i < defaults.GetRangeEnd(kShaderPropTexture); ++i)
    {
        const int32_t id = defaults.GetNameCode(i);
        // Checked before the companion lookup, which has to build a string, so textures that are
        // already saved cost only this search.
        if (m_TexEnvs.count(id) != 0)
            continue;
        bool found = false;
        // The vector packs scale in x, y and offset in z, w: (2, 2, 0.5, 0) becomes scale (2, 2)
        // and offset (0.5, 0). m_Texture is left at its default, as the shader's default binding
        // is not saved.
        const Vector4f st = ReadCompanion(defaults, CompanionId(id, "_ST"), found);
        LudexTexEnv env;
        env.m_Scale = Vector2f(st.x, st.y);
        env.m_Offset = Vector2f(st.z, st.w);
        m_TexEnvs.emplace(id, env);
        added = true;
    }
    return added;
}

// Writes only properties the sheet already has under the same type. Entries the sheet does not
// know, such as those left from another shader, stay in the saved maps and are not added to it.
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
        // An id that resolves to no texture is bound as null. SetSheetTexture tests for null
        // first, so the 0 passed as device texture is not used then.
        Texture* texture = TextureFromID(entry.second.m_Texture);
        SetSheetTexture(sheet, entry.first, texture, texture != nullptr ? texture->GetTextureID() : 0);
        sheet.SetTextureScaleOffset(entry.first, entry.second.m_Scale, entry.second.m_Offset);
    }
}

// Fills gaps only: insert does nothing for an id that is already present, so this object's values
// win over those of other.
void LudexPropertySheet::MergeFrom(const LudexPropertySheet& other)
{
    for (const auto& entry : other.m_Floats)
        m_Floats.insert(entry);
    for (const auto& entry : other.m_Colors)
        m_Colors.insert(entry);
    for (const auto& entry : other.m_TexEnvs)
        m_TexEnvs.insert(entry);
}

// Properties.

void Material::SetFloat(int32_t id, float value)
{
    // Only an existing saved entry is updated. A value for an id without one still reaches the
    // sheet but is not added to what gets saved.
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
    // Components 0 to 3 stand for r, g, b and a. Others are ignored before anything is touched,
    // which also keeps the channels index below in range.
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
    // Only one component is written, so the other three keep what the sheet holds for this id.
    m_SharedData->properties.SetVectorComponent(id, component, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 0, value);
    MarkStateDirtyForProperty(id);
}

// Unlike SetColor this leaves m_Colors alone, so the value lives in the sheet only.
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
    // The sheet takes raw floats. GetPtr may not be called through a null pointer, so null is
    // passed on as null; count stays the number of vectors, not of floats.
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

// Binds the render texture's second device texture, while the saved entry records the render
// texture itself. Null returns at once and changes nothing, whereas SetTexture takes null as a
// request to clear the binding.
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
    // The sheet is written only when the shader has its compiled form. Without it the saved entry
    // above still keeps the choice.
    Shader* shader = GetShader();
    if (shader != nullptr && shader->GetShaderLabShader() != nullptr)
    {
        EnsureBuilt();
        UnshareMaterialData();
        SetSheetTexture(m_SharedData->properties, id, texture, texture != nullptr ? texture->GetTextureID() : 0);
    }
    MarkStateDirtyForProperty(id);
    // Told last, when both the saved entry and the sheet already hold the new texture.
    GetTextureStreamingManager().OnMaterialTextureChanged(*this);
}

// The saved entry is not touched, so GetTexture goes on returning the saved texture while the
// sheet uses this binding.
void Material::SetTextureFromBinding(int32_t id, const TextureBindingDesc& binding)
{
    Shader* shader = GetShader();
    if (shader != nullptr && shader->GetShaderLabShader() != nullptr)
    {
        EnsureBuilt();
        UnshareMaterialData();
        m_SharedData->properties.SetTextureFromReference(id, &binding);
    }
    MarkStateDirtyForProperty(id);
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
    // Components follow the packed order: 0 and 1 are scale x and y, 2 and 3 are offset x and y.
    // Component 3, for example, picks m_Offset because it is not below 2, and y because it is odd.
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

// Reads the current pair first so that the scale survives. For a property that is not found the
// scale becomes (1, 1).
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

// A missing property is worth an error only when the shader is present and supported. Otherwise
// the sheet may lack properties for reasons that have nothing to do with the caller's name.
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

// Answers from the saved instance ID and not from the sheet. An entry that holds 0, or an id that
// is no longer a texture, gives null without an error; only an id with no entry is reported.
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

// Tries the sheet's companion, then the saved entry, and last falls back to scale (1, 1) and
// offset (0, 0) with an error. A texture that is in the sheet but has no companion gets the same
// neutral value silently.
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
    // An id is looked up per type, so the types are tried in turn. Entries that exist only in the
    // saved maps do not count.
    for (int type = 0; type < kShaderPropTypeCount; ++type)
    {
        if (m_SharedData->properties.Find(static_cast<ShaderPropertyType>(type), id) >= 0)
            return true;
    }
    return false;
}
