#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

#include <lz4.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassDescriptor.h"
#include "Runtime/Shaders/BinaryShaderProgram.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
    class FixtureRecord
    {
    public:
        void Word(uint32_t value)
        {
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
        void Text(const std::string& text)
        {
            Word(static_cast<uint32_t>(text.size()));
            bytes.insert(bytes.end(), text.begin(), text.end());
            while (bytes.size() % 4 != 0)
                bytes.push_back(0);
        }
        std::vector<uint8_t> bytes;
    };

    const uint32_t kFixtureRecordVersion = 201806140;
}

std::vector<uint8_t> WriteBinaryProgramRecord(int32_t programType, const std::vector<std::string>& keywords,
    const std::string& code, const std::vector<std::string>& vectorUniforms,
    const std::vector<std::string>& matrixUniforms, const std::vector<std::string>& floatUniforms)
{
    FixtureRecord record;
    record.Word(kFixtureRecordVersion);
    record.Word(static_cast<uint32_t>(programType));
    for (int i = 0; i < 4; ++i)
        record.Word(0);
    record.Word(static_cast<uint32_t>(keywords.size()));
    for (const std::string& keyword : keywords)
        record.Text(keyword);
    record.Word(0);  // local keywords
    record.Text(code);
    record.Word(0);  // source map
    record.Word(0);  // channels
    if (vectorUniforms.empty() && matrixUniforms.empty() && floatUniforms.empty())
        record.Word(0);
    else
    {
        // Vectors, then floats (each on its own 16 bytes), then matrices.
        const size_t floatStart = vectorUniforms.size() * 16;
        const size_t matrixStart = floatStart + floatUniforms.size() * 16;
        record.Word(1);
        record.Text("$Globals");
        record.Word(static_cast<uint32_t>(matrixStart + matrixUniforms.size() * 64));
        record.Word(static_cast<uint32_t>(vectorUniforms.size() + floatUniforms.size() + matrixUniforms.size()));
        for (size_t i = 0; i < vectorUniforms.size(); ++i)
        {
            record.Text(vectorUniforms[i]);
            // type, rows, columns, matrix, array size, index
            record.Word(0);
            record.Word(1);
            record.Word(4);
            record.Word(0);
            record.Word(0);
            record.Word(static_cast<uint32_t>(i * 16));
        }
        for (size_t i = 0; i < floatUniforms.size(); ++i)
        {
            record.Text(floatUniforms[i]);
            record.Word(0);
            record.Word(1);
            record.Word(1);
            record.Word(0);
            record.Word(0);
            record.Word(static_cast<uint32_t>(floatStart + i * 16));
        }
        for (size_t i = 0; i < matrixUniforms.size(); ++i)
        {
            record.Text(matrixUniforms[i]);
            record.Word(0);
            record.Word(4);
            record.Word(4);
            record.Word(1);
            record.Word(0);
            record.Word(static_cast<uint32_t>(matrixStart + i * 64));
        }
        record.Word(0);  // structs
    }
    record.Word(0);  // bindings
    return record.bytes;
}

std::vector<uint8_t> PackShaderProgramBlob(const std::vector<std::vector<uint8_t>>& entries)
{
    FixtureRecord blob;
    blob.Word(static_cast<uint32_t>(entries.size()));
    uint32_t offset = static_cast<uint32_t>(4 + entries.size() * 8);
    for (const std::vector<uint8_t>& entry : entries)
    {
        blob.Word(offset);
        blob.Word(static_cast<uint32_t>(entry.size()));
        offset += static_cast<uint32_t>(entry.size());
    }
    for (const std::vector<uint8_t>& entry : entries)
        blob.bytes.insert(blob.bytes.end(), entry.begin(), entry.end());
    return blob.bytes;
}

void AddShaderPlatformBlob(ShaderPlatformBlobs& blobs, uint32_t platform,
    const std::vector<std::vector<uint8_t>>& entries)
{
    const std::vector<uint8_t> packed = PackShaderProgramBlob(entries);
    std::vector<char> compressed(static_cast<size_t>(LZ4_compressBound(static_cast<int>(packed.size()))));
    const int length = LZ4_compress_default(reinterpret_cast<const char*>(packed.data()), compressed.data(),
        static_cast<int>(packed.size()), static_cast<int>(compressed.size()));
    blobs.platforms.push_back(platform);
    blobs.offsets.push_back(static_cast<uint32_t>(blobs.compressedBlob.size()));
    blobs.compressedLengths.push_back(static_cast<uint32_t>(length));
    blobs.decompressedLengths.push_back(static_cast<uint32_t>(packed.size()));
    for (int i = 0; i < length; ++i)
        blobs.compressedBlob.push_back(static_cast<uint8_t>(compressed[static_cast<size_t>(i)]));
}

ShaderFixtureWriter::ShaderFixtureWriter(const char* name, int32_t programType) : m_ProgramType(programType)
{
    m_Shader.m_Name = name;
}

void ShaderFixtureWriter::ColorProperty(const char* name, float r, float g, float b, float a, uint32_t flags)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Type = kSerializedPropColor;
    property.m_Flags = flags;
    property.m_DefValue[0] = r;
    property.m_DefValue[1] = g;
    property.m_DefValue[2] = b;
    property.m_DefValue[3] = a;
    m_Shader.m_PropInfo.m_Props.push_back(property);
}

void ShaderFixtureWriter::FloatProperty(const char* name, float value, uint32_t flags)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Type = kSerializedPropFloat;
    property.m_Flags = flags;
    property.m_DefValue[0] = value;
    m_Shader.m_PropInfo.m_Props.push_back(property);
}

void ShaderFixtureWriter::TextureProperty(const char* name, const char* defaultTexture, int dimension)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Type = kSerializedPropTexture;
    property.m_DefTexture.m_DefaultName = defaultTexture;
    property.m_DefTexture.m_TexDim = dimension;
    m_Shader.m_PropInfo.m_Props.push_back(property);
}

SerializedSubShader& ShaderFixtureWriter::SubShader(int lod, const SerializedTagMap& tags)
{
    m_Shader.m_SubShaders.emplace_back();
    SerializedSubShader& subShader = m_Shader.m_SubShaders.back();
    subShader.m_LOD = lod;
    subShader.m_Tags = tags;
    return subShader;
}

SerializedPass& ShaderFixtureWriter::Pass(SerializedSubShader& subShader, const char* name, const char* lightMode)
{
    subShader.m_Passes.emplace_back();
    SerializedPass& pass = subShader.m_Passes.back();
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = name;
    if (lightMode != nullptr)
        pass.m_State.m_Tags["LightMode"] = lightMode;
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    return pass;
}

void ShaderFixtureWriter::Variant(SerializedPass& pass, const std::string& code,
    const std::vector<std::string>& keywords, const std::vector<std::string>& vectorUniforms,
    const std::vector<std::string>& matrixUniforms, const std::vector<std::string>& floatUniforms)
{
    m_Entries.push_back(
        WriteBinaryProgramRecord(m_ProgramType, keywords, code, vectorUniforms, matrixUniforms, floatUniforms));
    SerializedSubProgram program;
    program.m_BlobIndex = static_cast<int32_t>(m_Entries.size() - 1);
    program.m_GpuProgramType = m_ProgramType;
    pass.m_Programs[1].push_back(program);
    pass.m_Programs[2].push_back(program);
}

SerializedPass& ShaderFixtureWriter::UsePass(SerializedSubShader& subShader, const char* useName)
{
    subShader.m_Passes.emplace_back();
    SerializedPass& pass = subShader.m_Passes.back();
    pass.m_Type = kSerializedPassUse;
    pass.m_UseName = useName;
    return pass;
}

SerializedPass& ShaderFixtureWriter::GrabPass(SerializedSubShader& subShader, const char* name, const char* textureName)
{
    subShader.m_Passes.emplace_back();
    SerializedPass& pass = subShader.m_Passes.back();
    pass.m_Type = kSerializedPassGrab;
    pass.m_Name = name;
    pass.m_TextureName = textureName;
    return pass;
}

Shader* ShaderFixtureWriter::CreateShader() const
{
    Shader* shader = static_cast<Shader*>(
        Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetName(m_Shader.m_Name.c_str());
    shader->SetParsedForm(m_Shader, m_Entries);
    return shader;
}

ShaderPlatformBlobs ShaderFixtureWriter::MakePlatformBlobs(const std::vector<uint32_t>& platforms) const
{
    ShaderPlatformBlobs blobs;
    for (uint32_t platform : platforms)
        AddShaderPlatformBlob(blobs, platform, m_Entries);
    return blobs;
}

Shader* ShaderFixtureWriter::CreateShaderForWriting(const ShaderPlatformBlobs& blobs) const
{
    Shader* shader = static_cast<Shader*>(
        Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetName(m_Shader.m_Name.c_str());
    shader->SetParsedFormForWriting(m_Shader);
    shader->SetPlatformBlobsForWriting(blobs);
    return shader;
}

namespace
{
    void AppendWord(std::vector<uint8_t>& out, uint32_t word)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
}

std::vector<uint8_t> WriteMetalProgramData(const std::string& entryName, const std::string& source,
    const MetalProgramTessellation& tessellation)
{
    const uint32_t nameOffset = 36;
    const uint32_t sourceOffset = nameOffset + static_cast<uint32_t>(entryName.size()) + 1;
    std::vector<uint8_t> out;
    for (uint32_t word :
        {0xF00DCAFEu, nameOffset, 2u, sourceOffset, tessellation.partitionMode, tessellation.windingOrder,
            tessellation.maxFactor, tessellation.patchesPerThreadgroup, tessellation.bufferIndex})
        AppendWord(out, word);
    out.insert(out.end(), entryName.begin(), entryName.end());
    out.push_back(0);
    out.insert(out.end(), source.begin(), source.end());
    return out;
}

std::vector<uint8_t> WriteLegacyMetalProgramData(const std::string& entryName, const std::string& source)
{
    std::vector<uint8_t> out;
    AppendWord(out, 4 + static_cast<uint32_t>(entryName.size()) + 1);
    out.insert(out.end(), entryName.begin(), entryName.end());
    out.push_back(0);
    out.insert(out.end(), source.begin(), source.end());
    return out;
}
