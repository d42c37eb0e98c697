// Writes shader fixtures: a parsed shader whose normal passes carry GLSL ES 3.00 programs as binary
// program records (current record version), one record per variant. The OpenGL ES device links both
// stages from the vertex stage's program, so the vertex and fragment subprograms share a record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Shaders/SerializedShader.h"

class Shader;
struct ShaderPlatformBlobs;

// A binary program record of the type with the keywords, code and loose vector, 4x4 matrix and float
// uniforms (a float named "name[N]" is an array of N floats).
std::vector<uint8_t> WriteBinaryProgramRecord(int32_t programType, const std::vector<std::string>& keywords,
    const std::string& code, const std::vector<std::string>& vectorUniforms,
    const std::vector<std::string>& matrixUniforms = {}, const std::vector<std::string>& floatUniforms = {});

// Program entries packed as a shader's program blob: the entry count, {offset, length} per entry
// (from the blob's start), then the entries.
std::vector<uint8_t> PackShaderProgramBlob(const std::vector<std::vector<uint8_t>>& entries);
// Appends the packed blob LZ4-compressed as the entry of the compiler platform.
void AddShaderPlatformBlob(ShaderPlatformBlobs& blobs, uint32_t platform,
    const std::vector<std::vector<uint8_t>>& entries);

// Compiled Metal program data: a 36-byte header of little-endian words (magic 0xF00DCAFE, offset
// of the entry name, version 2, offset of the source, tessellation partition mode, winding order,
// maximum factor, patches per thread group, first tessellation buffer index), the entry name with
// its NUL, then the source to the end.
struct MetalProgramTessellation
{
    uint32_t partitionMode = 0;
    uint32_t windingOrder = 0;
    uint32_t maxFactor = 0;
    uint32_t patchesPerThreadgroup = 0;
    uint32_t bufferIndex = 0;
};
std::vector<uint8_t> WriteMetalProgramData(const std::string& entryName, const std::string& source,
    const MetalProgramTessellation& tessellation = MetalProgramTessellation());
// The older layout without a header: the source offset, the entry name with its NUL, the source.
std::vector<uint8_t> WriteLegacyMetalProgramData(const std::string& entryName, const std::string& source);

// The compiler platform Metal programs are filed under, the program types of Metal's two stages
// and the entry point every Metal program of the writer is compiled from.
constexpr uint32_t kMetalShaderPlatform = 14;
constexpr int32_t kMetalVertexProgramType = 23;
constexpr int32_t kMetalFragmentProgramType = 24;
constexpr const char* kMetalEntryName = "xlatMtlMain";

// One stage of a Metal variant: its source, the uniforms of its constant block ("VGlobals" or
// "FGlobals", at buffer 0) and the textures it samples (texture and sampler i for the i-th).
struct MetalStageSource
{
    struct Texture
    {
        std::string name;
        int dimension;
    };
    std::string source;
    std::vector<std::string> vectorUniforms;
    std::vector<std::string> matrixUniforms;
    std::vector<std::string> floatUniforms;
    std::vector<Texture> textures;
};
struct MetalVariantSource
{
    MetalStageSource vertex;
    MetalStageSource fragment;
    // The vertex channels read; channel c is read from attribute c.
    std::vector<int> vertexChannels;
};

// A binary program record of one Metal stage: the compiled program data of the stage's source, its
// vertex input bindings, its constant block and its texture and sampler bindings.
std::vector<uint8_t> WriteMetalProgramRecord(int32_t programType, const std::vector<std::string>& keywords,
    const MetalStageSource& stage, const std::vector<int>& vertexChannels);

class ShaderFixtureWriter
{
public:
    ShaderFixtureWriter(const char* name, int32_t programType);

    void ColorProperty(const char* name, float r, float g, float b, float a, uint32_t flags = 0);
    void FloatProperty(const char* name, float value, uint32_t flags = 0);
    void TextureProperty(const char* name, const char* defaultTexture, int dimension = 2);
    void Fallback(const char* name) { m_Shader.m_FallbackName = name; }

    // A new subshader with its tags ("Queue", "RenderType" ...).
    SerializedSubShader& SubShader(int lod = 0, const SerializedTagMap& tags = SerializedTagMap());
    // A normal pass with the vertex and fragment stages; LightMode goes into the state's tags when given.
    SerializedPass& Pass(SerializedSubShader& subShader, const char* name, const char* lightMode = nullptr);
    // Adds a variant of the code and keywords to both stages of the pass. With Metal programs the
    // two stages get entries of their own, whose type the entry gives (the Metal platform's blob
    // holds the Metal programs, every other platform's the OpenGL ES record twice).
    void Variant(SerializedPass& pass, const std::string& code, const std::vector<std::string>& keywords = {},
        const std::vector<std::string>& vectorUniforms = {}, const std::vector<std::string>& matrixUniforms = {},
        const std::vector<std::string>& floatUniforms = {}, const MetalVariantSource* metal = nullptr);
    SerializedPass& UsePass(SerializedSubShader& subShader, const char* useName);
    SerializedPass& GrabPass(SerializedSubShader& subShader, const char* name, const char* textureName = "");

    const SerializedShader& GetParsedForm() const { return m_Shader; }
    SerializedShader& GetParsedForm() { return m_Shader; }
    const std::vector<std::vector<uint8_t>>& GetBinaryEntries() const { return m_Entries; }
    // A new Shader object (named like the parsed form) built from the fixture.
    Shader* CreateShader() const;
    // The program entries as one blob per compiler platform: the Metal programs for the Metal
    // platform, the OpenGL ES programs for every other.
    ShaderPlatformBlobs MakePlatformBlobs(const std::vector<uint32_t>& platforms) const;
    // A new Shader object holding the parsed form and the blobs to be written, not built.
    Shader* CreateShaderForWriting(const ShaderPlatformBlobs& blobs) const;

private:
    SerializedShader m_Shader;
    std::vector<std::vector<uint8_t>> m_Entries;
    // Parallel to m_Entries: a variant without Metal programs repeats its OpenGL ES record.
    std::vector<std::vector<uint8_t>> m_MetalEntries;
    int32_t m_ProgramType;
};
