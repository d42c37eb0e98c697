// The shader asset: its parsed form, binary program data and keyword space, and the run-time form
// built from them. Shaders are found by name among the loaded ones.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderConstantBufferAnalysis.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/dynamic_array.h"

class ShaderLabShader;
class ShaderPass;
class Texture;
struct ProgramVariantSource;

// The compressed program blobs of a shader asset, one entry per compiler platform, as stored.
struct ShaderPlatformBlobs
{
    std::vector<uint32_t> platforms;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> compressedLengths;
    std::vector<uint32_t> decompressedLengths;
    dynamic_array<uint8_t> compressedBlob{kMemShader};
};

// The compiler platform whose programs a renderer runs (21: none).
uint32_t GetShaderCompilerPlatform(int rendererCode);
// The index of the blob the renderer uses: the first entry of its platform; index 0 when the
// renderer is the null one, or (with an error) when no entry has its platform.
size_t ChooseShaderPlatformIndex(const std::vector<uint32_t>& platforms, int rendererCode);
// Decompresses the chosen entry. False, leaving the output empty, when the entry's lengths are 0,
// its range lies outside the blob, or the data does not decompress to exactly its stated length.
bool UnpackShaderPlatformBlob(const ShaderPlatformBlobs& blobs, size_t index, dynamic_array<uint8_t>& out);
// An unpacked blob's entry: entry count, then {offset, length} pairs counted from the blob's start.
// False when the index is past the count or the entry does not lie inside the blob.
bool GetShaderBlobEntry(const dynamic_array<uint8_t>& blob, int32_t index, const uint8_t** data, size_t* size);

class Shader : public NamedObject
{
    LUDEX_DECLARE_OBJECT(Shader, NamedObject)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    Shader(MemLabelId label, ObjectCreationMode mode);
    ~Shader() override;

    void WillDestroy() override;
    // After loading: builds the run-time form from the parsed form and the blob of the running
    // renderer, then frees both. A shader already built is left alone.
    void AwakeFromLoad(int32_t awakeMode) override;
    void AwakeFromLoadThreaded() override;
    // A shader read but not awoken yet (another shader of its load refers to it) is built now.
    void BuildIfPending();

    // The program entry of the blob index (false when there is none).
    bool GetSubProgramBlob(int32_t index, const uint8_t** data, size_t* size) const;
    // Tools: the blobs written with the shader (a loaded shader writes none).
    void SetPlatformBlobsForWriting(const ShaderPlatformBlobs& blobs) { m_BlobsForWriting = blobs; }
    // Tools: the textures every material of the shader binds under their names.
    void SetNonModifiableTexturesForWriting(const std::map<core::string, PPtr<Texture>>& textures)
    {
        m_NonModifiableTextures = textures;
    }
    // Tools: the parsed form to write, without building it.
    void SetParsedFormForWriting(const SerializedShader& form)
    {
        m_ParsedForm = form;
        m_SourceDropped = false;
    }

    // Results of the constant-buffer analysis of the last build.
    const ShaderConstantBufferInfo& GetConstantBufferInfo() const { return m_ConstantBufferInfo; }
    const std::vector<PPtr<Shader>>& GetDependencies() const { return m_Dependencies; }
    const std::map<core::string, PPtr<Texture>>& GetNonModifiableTextures() const { return m_NonModifiableTextures; }
    bool IsShaderBaked() const { return m_ShaderIsBaked; }

    // The pass a script set last (Material.SetPass): the material's shader and the vertex channels the
    // pass reads, -1 when applying failed or that shader has dropped its compiled form since.
    static void SetLastScriptPass(int32_t shaderInstanceID, int32_t channels);
    static int32_t GetLastScriptPassChannels();
    // Forgets which shader that pass came from (the channels stay); the engine's start-up does it.
    static void ForgetLastScriptPassShader();

    // Shaders whose programs failed to build: queued, then handled once a frame.
    static void QueueShaderWithErrors(Shader* shader);
    // Removes the failed subshaders of each queued shader (the default form when none is left) and
    // rebuilds the materials that use the shaders it changed.
    static void HandleShaderErrors();

    // Takes the parsed form and the binary program entries (by blob index), then builds the
    // run-time form; a failed build leaves the default shader's. Whether the shader's own was built.
    bool SetParsedForm(const SerializedShader& form, const std::vector<std::vector<uint8_t>>& binaryEntries);
    const SerializedShader& GetParsedForm() const { return m_ParsedForm; }

    ShaderLabShader* GetShaderLabShader() const { return m_ShaderLab; }
    // Whether the run-time form is the shader's own rather than the default shader's.
    bool IsSupported() const;
    // The parsed form's name when it has one, else the object's name.
    const char* GetShaderName() const;
    const char* GetName() const override { return GetShaderName(); }

    ShaderKeywordSpace& GetKeywordSpace() { return m_KeywordSpace; }
    const ShaderKeywordSpace& GetKeywordSpace() const { return m_KeywordSpace; }
    // The binary program entry of the index.
    bool GetBinaryData(int32_t index, const uint8_t** data, size_t* size) const;
    // What building program variants needs of this shader.
    ProgramVariantSource MakeVariantSource() const;

    // The first pass with LightMode ShadowCaster and its index in its subshader (null, 0: none).
    ShaderPass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    int GetShadowCasterPassIndex() const { return m_ShadowCasterPassIndex; }
    // The shadow-caster pass the subshader draws shadows with: its own, the shader's first one, or
    // null (index 0) when it casts none.
    ShaderPass* GetShadowCasterPassToUse(int subShaderIndex, int& outPassIndex) const;
    // The first subshader whose tags hold the tag with the value (tag ids), or -1.
    int GetSubShaderWithTagValue(int32_t tag, int32_t value) const;

    // The error shader used for unsupported shaders and failed draws: loaded on first use through the
    // installed loader and cached.
    static Shader* GetDefault();
    static Shader* GetDefaultIfLoaded();
    typedef Shader* (*DefaultShaderLoader)();
    static void SetDefaultShaderLoader(DefaultShaderLoader loader);
    // Forgets the cached default shader (the loader is asked again on the next use).
    static void ForgetDefault();
    // Graphics shutdown: forgets the error and clear shaders and puts the global maximum LOD back to
    // its start value.
    static void UnloadDefaultShaders();

private:
    void BuildAfterLoad();
    bool UsesDefaultForm() const;
    void ReleaseShaderLab();
    void FindShadowCasterPass();

    SerializedShader m_ParsedForm;
    std::vector<std::vector<uint8_t>> m_BinaryEntries;
    ShaderKeywordSpace m_KeywordSpace;
    ShaderLabShader* m_ShaderLab;
    bool m_OwnsShaderLab;
    // The error shader's form a new shader starts with: no material was built against it yet.
    bool m_StartsWithDefaultForm;
    ShaderPass* m_ShadowCasterPass;
    int m_ShadowCasterPassIndex;
    dynamic_array<uint8_t> m_CompiledBlob{kMemShader};
    ShaderPlatformBlobs m_BlobsForWriting;
    std::vector<PPtr<Shader>> m_Dependencies;
    std::map<core::string, PPtr<Texture>> m_NonModifiableTextures;
    ShaderConstantBufferInfo m_ConstantBufferInfo;
    bool m_ShaderIsBaked;
    bool m_NeedsParse;
    // Set once a loaded shader has dropped its source: writing it (a run-time clone) reports that once.
    bool m_SourceDropped = false;
};

// The loaded shader of the instance ID, or null.
Shader* ShaderFromInstanceID(int32_t instanceID);

// Applies the shader changes queued while cameras drew (passes that gave up on their programs) and
// refreshes the materials of the changed shaders; run after every camera render.
void ProcessPendingShaderChanges();
