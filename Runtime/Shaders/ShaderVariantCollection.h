// A list of shader variants (a shader with keyword sets and pass types) that can be warmed up: each
// listed variant's passes are applied and drawn once, so the device builds their programs ahead of
// their first real use.
#pragma once

#include <cstdint>

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/dynamic_array.h"

class Shader;

class ShaderVariantCollection
{
public:
    struct Variant
    {
        ShaderKeywordSet keywords;
        int passType = 0;
    };
    struct ShaderEntry
    {
        int32_t shaderInstanceID = 0;
        dynamic_array<Variant> variants{kMemShader};
    };

    ShaderVariantCollection() : m_Shaders(kMemShader) {}

    // Adds a variant of the shader; a variant listed before for that shader is not added again.
    void Add(Shader& shader, const ShaderKeywordSet& keywords, int passType);
    void Clear();
    bool IsEmpty() const;
    bool IsWarmedUp() const { return m_WarmedUp; }
    const dynamic_array<ShaderEntry>& GetShaders() const { return m_Shaders; }

    // Applies and draws every listed variant's passes once. A collection already warmed up is
    // skipped unless forced.
    static void WarmUp(ShaderVariantCollection& collection, bool force);

private:
    dynamic_array<ShaderEntry> m_Shaders;
    bool m_WarmedUp = false;
};
