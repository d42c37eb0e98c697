// The shader asset: its parsed form, binary program data and keyword space, and the run-time form
// built from them. Shaders are found by name among the loaded ones.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/dynamic_array.h"

class ShaderLabShader;
class ShaderPass;
struct ProgramVariantSource;

class Shader : public NamedObject
{
    LUDEX_DECLARE_OBJECT(Shader, NamedObject)
public:
    Shader(MemLabelId label, ObjectCreationMode mode);
    ~Shader() override;

    void WillDestroy() override;

    // Takes the parsed form and the binary program entries (by blob index), then builds the
    // run-time form; a failed build leaves the default shader's. Whether the shader's own was built.
    bool SetParsedForm(const SerializedShader& form, const std::vector<std::vector<uint8_t>>& binaryEntries);
    const SerializedShader& GetParsedForm() const { return m_ParsedForm; }

    ShaderLabShader* GetShaderLabShader() const { return m_ShaderLab; }
    // Whether the run-time form is the shader's own rather than the default shader's.
    bool IsSupported() const;
    // The parsed form's name when it has one, else the object's name.
    const char* GetShaderName() const;

    ShaderKeywordSpace& GetKeywordSpace() { return m_KeywordSpace; }
    const ShaderKeywordSpace& GetKeywordSpace() const { return m_KeywordSpace; }
    // The binary program entry of the index.
    bool GetBinaryData(int32_t index, const uint8_t** data, size_t* size) const;
    // What building program variants needs of this shader.
    ProgramVariantSource MakeVariantSource() const;

    // The first pass with LightMode ShadowCaster and its index in its subshader (null, 0: none).
    ShaderPass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    int GetShadowCasterPassIndex() const { return m_ShadowCasterPassIndex; }

    // The error shader used for unsupported shaders and failed draws: loaded on first use through the
    // installed loader and cached.
    static Shader* GetDefault();
    static Shader* GetDefaultIfLoaded();
    typedef Shader* (*DefaultShaderLoader)();
    static void SetDefaultShaderLoader(DefaultShaderLoader loader);
    // Forgets the cached default shader (the loader is asked again on the next use).
    static void ForgetDefault();

private:
    void ReleaseShaderLab();
    void FindShadowCasterPass();

    SerializedShader m_ParsedForm;
    std::vector<std::vector<uint8_t>> m_BinaryEntries;
    ShaderKeywordSpace m_KeywordSpace;
    ShaderLabShader* m_ShaderLab;
    bool m_OwnsShaderLab;
    ShaderPass* m_ShadowCasterPass;
    int m_ShadowCasterPassIndex;
};

// The loaded shader of the instance ID, or null.
Shader* ShaderFromInstanceID(int32_t instanceID);
