/*
 * Builds shader objects and their program blobs from source text. The writer collects a serialized
 * shader form pass by pass, and each variant appends its program records to two lists, one for
 * Metal and one for other platforms, which grow in step so that a single blob index fits both. The
 * finished form then goes to a shader either with the plain records or, for writing, with
 * LZ4-compressed blobs packed from them. Passes and variants must therefore be complete before a
 * shader or its blobs are made. Records are little-endian words and length-prefixed text padded to
 * four bytes.
 */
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
        // Shifts the low byte out first, so the result does not depend on the host: 0x01020304
        // becomes 04 03 02 01.
        void Word(uint32_t value)
        {
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
        // The stored length leaves out the padding, and no terminator is written. Padding the
        // whole record is the same as padding the text, because each earlier field ended on a
        // multiple of four. "abc" takes 4 + 3 bytes and one zero; "abcd" needs none.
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

    // The record's head: version, type, four unused words, the keywords, no local keywords.
    void WriteRecordHead(FixtureRecord& record, int32_t programType, const std::vector<std::string>& keywords)
    {
        record.Word(kFixtureRecordVersion);
        record.Word(static_cast<uint32_t>(programType));
        for (int i = 0; i < 4; ++i)
            record.Word(0);
        record.Word(static_cast<uint32_t>(keywords.size()));
        for (const std::string& keyword : keywords)
            record.Text(keyword);
        record.Word(0);  // local keywords
    }

    void WriteValueParam(FixtureRecord& record, const std::string& name, uint32_t rows, uint32_t columns,
        uint32_t matrix, size_t offset, uint32_t arraySize = 0)
    {
        record.Text(name);
        // type, rows, columns, matrix, array size, index
        record.Word(0);
        record.Word(rows);
        record.Word(columns);
        record.Word(matrix);
        record.Word(arraySize);
        // The index field holds the byte offset of the value in its block.
        record.Word(static_cast<uint32_t>(offset));
    }

    // A float uniform "name[N]" is an array of N floats; a plain name has size 0.
    uint32_t SplitArraySize(const std::string& uniform, std::string& name)
    {
        // For a plain name find returns npos, and substr then takes the whole string.
        // "_Weights[8]" gives "_Weights" and 8, as stoul stops at the closing bracket; it throws
        // when no number follows the opening one.
        const size_t open = uniform.find('[');
        name = uniform.substr(0, open);
        return open == std::string::npos ? 0u : static_cast<uint32_t>(std::stoul(uniform.substr(open + 1)));
    }

    // One constant block: vectors, then floats, then matrices. A float takes its own 16 bytes; an array's
    // elements are floatStride bytes apart (16 as GLSL lays them out, 4 in a Metal block), its end rounded
    // up to 16 bytes.
    void WriteConstantBlock(FixtureRecord& record, const std::string& name, const std::vector<std::string>& vectors,
        const std::vector<std::string>& floats, const std::vector<std::string>& matrices, size_t floatStride = 16)
    {
        std::vector<std::string> floatNames(floats.size());
        std::vector<uint32_t> arraySizes(floats.size());
        std::vector<size_t> floatOffsets(floats.size());
        // Serves as a running offset: it starts behind the vectors, moves past each float and ends
        // where the first matrix goes.
        size_t matrixStart = vectors.size() * 16;
        for (size_t i = 0; i < floats.size(); ++i)
        {
            arraySizes[i] = SplitArraySize(floats[i], floatNames[i]);
            floatOffsets[i] = matrixStart;
            // Integer division rounds the array up to 16 bytes. Five floats at a stride of 4 take
            // (20 + 15) / 16 * 16 = 32 bytes, at a stride of 16 they take 80, and a plain float
            // takes 16 either way.
            matrixStart += arraySizes[i] == 0 ? 16 : (arraySizes[i] * floatStride + 15) / 16 * 16;
        }
        record.Text(name);
        // Size of the whole block. Two vectors, one plain float and one matrix give 32 + 16 + 64 =
        // 112, with the matrix at 48.
        record.Word(static_cast<uint32_t>(matrixStart + matrices.size() * 64));
        record.Word(static_cast<uint32_t>(vectors.size() + floats.size() + matrices.size()));
        for (size_t i = 0; i < vectors.size(); ++i)
            WriteValueParam(record, vectors[i], 1, 4, 0, i * 16);
        for (size_t i = 0; i < floats.size(); ++i)
            WriteValueParam(record, floatNames[i], 1, 1, 0, floatOffsets[i], arraySizes[i]);
        for (size_t i = 0; i < matrices.size(); ++i)
            WriteValueParam(record, matrices[i], 4, 4, 1, matrixStart + i * 64);
        record.Word(0);  // structs
    }
}

std::vector<uint8_t> WriteBinaryProgramRecord(int32_t programType, const std::vector<std::string>& keywords,
    const std::string& code, const std::vector<std::string>& vectorUniforms,
    const std::vector<std::string>& matrixUniforms, const std::vector<std::string>& floatUniforms)
{
    FixtureRecord record;
    WriteRecordHead(record, programType, keywords);
    record.Text(code);
    record.Word(0);  // source map
    record.Word(0);  // channels
    // With no uniforms at all the record lists zero blocks, not one empty block.
    if (vectorUniforms.empty() && matrixUniforms.empty() && floatUniforms.empty())
        record.Word(0);
    else
    {
        record.Word(1);
        WriteConstantBlock(record, "$Globals", vectorUniforms, floatUniforms, matrixUniforms);
    }
    record.Word(0);  // bindings
    return record.bytes;
}

std::vector<uint8_t> WriteMetalProgramRecord(int32_t programType, const std::vector<std::string>& keywords,
    const MetalStageSource& stage, const std::vector<int>& vertexChannels)
{
    FixtureRecord record;
    WriteRecordHead(record, programType, keywords);
    const std::vector<uint8_t> data = WriteMetalProgramData(kMetalEntryName, stage.source);
    // The program data is binary and contains zero bytes. Building the string from iterators keeps
    // them all, and Text stores the length in front, as it does for plain source code.
    record.Text(std::string(data.begin(), data.end()));
    record.Word(0);  // source map: made from the bindings
    record.Word(static_cast<uint32_t>(vertexChannels.size()));
    for (int channel : vertexChannels)
    {
        // Attribute targets count from 13: channel c is read from attribute c.
        record.Word(static_cast<uint32_t>(channel));
        // Channel 3 is stored as the pair 3, 16.
        record.Word(static_cast<uint32_t>(13 + channel));
    }
    const bool hasBlock = !stage.vectorUniforms.empty() || !stage.matrixUniforms.empty() ||
        !stage.floatUniforms.empty();
    const char* blockName = programType == kMetalVertexProgramType ? "VGlobals" : "FGlobals";
    // The first block holds loose uniforms, which Metal has none of.
    record.Word(hasBlock ? 2 : 1);
    // Written even when the stage has no uniforms, so a named block is always the second in the
    // list. The number of blocks written from here on has to match the count just stored.
    WriteConstantBlock(record, "", {}, {}, {});
    if (hasBlock)
        WriteConstantBlock(record, blockName, stage.vectorUniforms, stage.floatUniforms, stage.matrixUniforms, 4);
    // Has to equal the number of bindings that follow: one for the uniform block, if there is one,
    // and one for each texture.
    record.Word(static_cast<uint32_t>(stage.textures.size() + (hasBlock ? 1 : 0)));
    if (hasBlock)
    {
        record.Text(blockName);
        // The word after the name gives the kind, and the kind decides the length: two more words
        // follow for a constant buffer, three for a texture.
        record.Word(1);  // constant buffer at buffer 0
        record.Word(0);
        record.Word(0);
    }
    for (size_t i = 0; i < stage.textures.size(); ++i)
    {
        record.Text(stage.textures[i].name);
        record.Word(0);  // texture i with sampler i, dimension, not multisampled
        record.Word(static_cast<uint32_t>(i));
        record.Word(static_cast<uint32_t>(i));
        // The dimension sits above the multisample bit, which stays 0: dimension 2 is stored as 4.
        record.Word(static_cast<uint32_t>(stage.textures[i].dimension) << 1);
    }
    return record.bytes;
}

std::vector<uint8_t> PackShaderProgramBlob(const std::vector<std::vector<uint8_t>>& entries)
{
    FixtureRecord blob;
    blob.Word(static_cast<uint32_t>(entries.size()));
    // Offsets count from the blob's start, so the first entry lies behind the count and the table
    // of offset and size pairs. Two entries start at 4 + 16 = 20; if the first is 100 bytes long,
    // the second is at 120.
    uint32_t offset = static_cast<uint32_t>(4 + entries.size() * 8);
    for (const std::vector<uint8_t>& entry : entries)
    {
        blob.Word(offset);
        blob.Word(static_cast<uint32_t>(entry.size()));
        offset += static_cast<uint32_t>(entry.size());
    }
    // Has to run in the same order as the table loop, since the offsets were summed up in that
    // order.
    for (const std::vector<uint8_t>& entry : entries)
        blob.bytes.insert(blob.bytes.end(), entry.begin(), entry.end());
    return blob.bytes;
}

void AddShaderPlatformBlob(ShaderPlatformBlobs& blobs, uint32_t platform,
    const std::vector<std::vector<uint8_t>>& entries)
{
    const std::vector<uint8_t> packed = PackShaderProgramBlob(entries);
    // Room for the worst case, so data that does not shrink still fits.
    std::vector<char> compressed(static_cast<size_t>(LZ4_compressBound(static_cast<int>(packed.size()))));
    const int length = LZ4_compress_default(reinterpret_cast<const char*>(packed.data()), compressed.data(),
        static_cast<int>(packed.size()), static_cast<int>(compressed.size()));
    // Four parallel lists with one element for each platform added. The offset is taken before the
    // compressed bytes are appended, so it marks their start.
    blobs.platforms.push_back(platform);
    blobs.offsets.push_back(static_cast<uint32_t>(blobs.compressedBlob.size()));
    blobs.compressedLengths.push_back(static_cast<uint32_t>(length));
    // An LZ4 block does not record its unpacked size, so it is kept here for whoever decompresses
    // it.
    blobs.decompressedLengths.push_back(static_cast<uint32_t>(packed.size()));
    // Copies only the bytes actually produced; the buffer itself has the worst-case size.
    for (int i = 0; i < length; ++i)
        blobs.compressedBlob.push_back(static_cast<uint8_t>(compressed[static_cast<size_t>(i)]));
}

// The program type goes into the records of the non-Metal list; Metal records carry stage types of
// their own.
ShaderFixtureWriter::ShaderFixtureWriter(const char* name, int32_t programType) : m_ProgramType(programType)
{
    m_Shader.m_Name = name;
}

namespace
{
    // A property of the type; one that is no texture still names a 2D default, as sources write it.
    SerializedProperty NewProperty(const char* name, int32_t type, uint32_t flags)
    {
        SerializedProperty property;
        property.m_Name = name;
        property.m_Type = type;
        property.m_Flags = flags;
        property.m_DefTexture.m_TexDim = 1;
        return property;
    }
}

void ShaderFixtureWriter::ColorProperty(const char* name, float r, float g, float b, float a, uint32_t flags)
{
    SerializedProperty property = NewProperty(name, kSerializedPropColor, flags);
    property.m_DefValue[0] = r;
    property.m_DefValue[1] = g;
    property.m_DefValue[2] = b;
    property.m_DefValue[3] = a;
    m_Shader.m_PropInfo.m_Props.push_back(property);
}

void ShaderFixtureWriter::FloatProperty(const char* name, float value, uint32_t flags)
{
    SerializedProperty property = NewProperty(name, kSerializedPropFloat, flags);
    property.m_DefValue[0] = value;
    m_Shader.m_PropInfo.m_Props.push_back(property);
}

void ShaderFixtureWriter::TextureProperty(const char* name, const char* defaultTexture, int dimension)
{
    SerializedProperty property = NewProperty(name, kSerializedPropTexture, 0);
    property.m_DefTexture.m_DefaultName = defaultTexture;
    // Replaces the 2D default that NewProperty sets.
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

namespace
{
    // A new pass with the render state a shader source gets where it says nothing: clipped, depth
    // tested less or equal and written, back faces culled, stencil always passing with full masks.
    SerializedPass& NewPass(SerializedSubShader& subShader)
    {
        // Starting point for normal, use and grab passes alike; each caller then sets the pass
        // type. The state values are floats even where they stand for a switch, a comparison or a
        // mask.
        SerializedPass& pass = subShader.m_Passes.emplace_back();
        SerializedShaderState& state = pass.m_State;
        state.zClip.val = 1.0f;
        state.zTest.val = 4.0f;
        state.zWrite.val = 1.0f;
        state.culling.val = 2.0f;
        state.stencilOp.comp.val = 8.0f;
        state.stencilOpFront.comp.val = 8.0f;
        state.stencilOpBack.comp.val = 8.0f;
        state.stencilReadMask.val = 255.0f;
        state.stencilWriteMask.val = 255.0f;
        return pass;
    }
}

SerializedPass& ShaderFixtureWriter::Pass(SerializedSubShader& subShader, const char* name, const char* lightMode)
{
    SerializedPass& pass = NewPass(subShader);
    pass.m_Type = kSerializedPassNormal;
    pass.m_State.m_Name = name;
    // A null light mode leaves the tag out altogether.
    if (lightMode != nullptr)
        pass.m_State.m_Tags["LightMode"] = lightMode;
    // Bits 1 and 2 stand for m_Programs[1] and m_Programs[2], the two lists Variant fills with
    // vertex and fragment programs.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    return pass;
}

void ShaderFixtureWriter::Variant(SerializedPass& pass, const std::string& code,
    const std::vector<std::string>& keywords, const std::vector<std::string>& vectorUniforms,
    const std::vector<std::string>& matrixUniforms, const std::vector<std::string>& floatUniforms,
    const MetalVariantSource* metal)
{
    const std::vector<uint8_t> record = WriteBinaryProgramRecord(m_ProgramType, keywords, code, vectorUniforms,
        matrixUniforms, floatUniforms);
    SerializedSubProgram vertex;
    // The index the next record will get, so it has to be read before anything is pushed to
    // m_Entries.
    vertex.m_BlobIndex = static_cast<int32_t>(m_Entries.size());
    vertex.m_GpuProgramType = m_ProgramType;
    // Copied while both stages still share one record. It stays that way when there is no Metal
    // source.
    SerializedSubProgram fragment = vertex;
    m_Entries.push_back(record);
    // The same record serves Metal too, which keeps both entry lists the same length.
    if (metal == nullptr)
        m_MetalEntries.push_back(record);
    else
    {
        // Each stage has an entry of its own, and each entry names its type: the OpenGL ES
        // entries repeat the one record both stages link from.
        m_Entries.push_back(record);
        m_MetalEntries.push_back(
            WriteMetalProgramRecord(kMetalVertexProgramType, keywords, metal->vertex, metal->vertexChannels));
        m_MetalEntries.push_back(WriteMetalProgramRecord(kMetalFragmentProgramType, keywords, metal->fragment, {}));
        // The pair of sub-programs is shared by platforms whose program types differ, so it names
        // none. The type is found in the record instead, as its second word.
        vertex.m_GpuProgramType = 0;
        fragment.m_GpuProgramType = 0;
        // With three entries so far, the vertex program gets index 3 and the fragment program 4,
        // and both lists grow to five.
        fragment.m_BlobIndex = vertex.m_BlobIndex + 1;
    }
    pass.m_Programs[1].push_back(vertex);
    pass.m_Programs[2].push_back(fragment);
}

// Use and grab passes take the default render state but set no program mask here, as they get no
// programs of their own.
SerializedPass& ShaderFixtureWriter::UsePass(SerializedSubShader& subShader, const char* useName)
{
    SerializedPass& pass = NewPass(subShader);
    pass.m_Type = kSerializedPassUse;
    pass.m_UseName = useName;
    return pass;
}

SerializedPass& ShaderFixtureWriter::GrabPass(SerializedSubShader& subShader, const char* name, const char* textureName)
{
    SerializedPass& pass = NewPass(subShader);
    pass.m_Type = kSerializedPassGrab;
    // Goes on the pass itself, whereas Pass stores its name in the render state.
    pass.m_Name = name;
    pass.m_TextureName = textureName;
    return pass;
}

// Hands over m_Entries, so records made just for Metal play no part here. The writer keeps no
// pointer to the shader, and each call produces a new one.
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
    // Blobs follow the order of the given list, and a platform listed twice gets two. Entries are
    // packed and compressed anew for each, even where platforms share the same list.
    for (uint32_t platform : platforms)
        AddShaderPlatformBlob(blobs, platform, platform == kMetalShaderPlatform ? m_MetalEntries : m_Entries);
    return blobs;
}

Shader* ShaderFixtureWriter::CreateShaderForWriting(const ShaderPlatformBlobs& blobs) const
{
    Shader* shader = static_cast<Shader*>(
        Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetName(m_Shader.m_Name.c_str());
    // The form is passed without entries; programs reach this shader only through the blobs. They
    // have to be made after the last Variant call, or the form would hold blob indexes the blobs
    // do not cover.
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
    // The header is nine words, 9 * 4 = 36 bytes, so the name follows it directly. Adding a word
    // to the list below means raising this offset as well.
    const uint32_t nameOffset = 36;
    // The one extra byte is the name's terminator: a four-letter name puts the source at 36 + 4 +
    // 1 = 41.
    const uint32_t sourceOffset = nameOffset + static_cast<uint32_t>(entryName.size()) + 1;
    std::vector<uint8_t> out;
    for (uint32_t word :
        {0xF00DCAFEu, nameOffset, 2u, sourceOffset, tessellation.partitionMode, tessellation.windingOrder,
            tessellation.maxFactor, tessellation.patchesPerThreadgroup, tessellation.bufferIndex})
        AppendWord(out, word);
    out.insert(out.end(), entryName.begin(), entryName.end());
    out.push_back(0);
    // The source gets neither terminator nor length; it runs to the end of the data.
    out.insert(out.end(), source.begin(), source.end());
    return out;
}

std::vector<uint8_t> WriteLegacyMetalProgramData(const std::string& entryName, const std::string& source)
{
    std::vector<uint8_t> out;
    // The whole header is this one word, the offset of the source: 4 + 4 + 1 = 9 for a four-letter
    // name.
    AppendWord(out, 4 + static_cast<uint32_t>(entryName.size()) + 1);
    out.insert(out.end(), entryName.begin(), entryName.end());
    out.push_back(0);
    out.insert(out.end(), source.begin(), source.end());
    return out;
}
