/*
 * Converts keyword names to bits of the shared ShaderKeywordSet and keeps m_ShaderKeywords, their
 * space-separated text, in step. BuildKeywordSet goes from text to set; the enable, disable and
 * set calls change the set first and then rebuild the text from it with UpdateKeywordString. Names
 * are resolved through the shader, so without one these calls enable or disable nothing.
 * UnshareMaterialData comes before the writes to m_SharedData, which are made without a null
 * check.
 */
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <vector>

#include "Runtime/Shaders/Shader.h"

// The local space wins when a name exists in both. The result may be -1 or beyond the set's size,
// so callers check it against kShaderKeywordCount before using it as a bit.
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
    // Empty pieces are skipped. "A  B" with two spaces has size 4: it yields [0,1), then nothing
    // at 2, then [3,4), and start becomes 5, which ends the loop.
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

// The text itself is not rewritten here, so names that do not resolve for the current shader stay
// in it until UpdateKeywordString next runs.
void Material::BuildKeywordSet()
{
    Shader* shader = GetShader();
    if (shader == nullptr)
        return;
    UnshareMaterialData();
    ParseKeywords(shader, m_ShaderKeywords, m_SharedData->keywords);
    m_SharedData->stateDirty = true;
}

void Material::EnableKeyword(const core::string& name)
{
    UnshareMaterialData();
    Shader* shader = GetShader();
    if (shader == nullptr)
        return;
    const int index = KeywordIndex(shader, name);
    // A keyword that is already on returns here, which spares rebuilding the text and marking the
    // state dirty.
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
    // Sorting by name makes the saved text depend only on which keywords are on, not on their
    // indices.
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
    // Parsed into a local set so that SetShaderKeywordSet can compare it with the current one and
    // do nothing when they are equal.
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
