/*
 * Turns a binary shader program record into a SerializedSubProgram, or reads just its program type
 * without building one. A cursor moves forward over the caller's bytes, so each step must consume
 * its fields in stored order, even those it drops. The order is version and type, keywords, code,
 * channels, constant buffers, bindings. The version word comes first because later steps use it to
 * decide which fields are present. A read that would pass the end returns false up through the
 * steps, and the half-filled program is then destroyed and null returned.
 */
#include "Runtime/Shaders/BinaryShaderProgram.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Shaders/SerializedShader.h"

namespace
{
    // Bounds-checked cursor over bytes it does not own. The reads compare against Remaining()
    // before they advance, so m_Pos stays between m_First and m_End.
    class RecordReader
    {
    public:
        RecordReader(const uint8_t* first, const uint8_t* end) : m_First(first), m_Pos(first), m_End(end) {}

        bool Word(uint32_t& out)
        {
            if (Remaining() < 4)
                return false;
            // Assembled byte by byte, lowest first, so neither host byte order nor the alignment
            // of m_Pos matters: 01 02 00 00 gives 513.
            out = static_cast<uint32_t>(m_Pos[0]) | static_cast<uint32_t>(m_Pos[1]) << 8 |
                static_cast<uint32_t>(m_Pos[2]) << 16 | static_cast<uint32_t>(m_Pos[3]) << 24;
            m_Pos += 4;
            return true;
        }
        bool Word(int32_t& out)
        {
            uint32_t value;
            if (!Word(value))
                return false;
            // The bit pattern is kept, so a stored FF FF FF FF comes out as -1.
            out = static_cast<int32_t>(value);
            return true;
        }
        // A length word, the bytes, then padding to a multiple of 4.
        bool Bytes(const uint8_t*& data, uint32_t& length)
        {
            if (!Word(length))
                return false;
            // Rounds up to the next multiple of 4: length 5 takes 8 bytes, 8 stays 8 and 0 takes
            // none. The caller still gets the unpadded length.
            const size_t padded = (static_cast<size_t>(length) + 3) & ~size_t(3);
            if (Remaining() < padded)
                return false;
            // Points into the input rather than at a copy, so it is usable only as long as the
            // caller's buffer is.
            data = m_Pos;
            m_Pos += padded;
            return true;
        }
        bool Text(core::string& out)
        {
            const uint8_t* data;
            uint32_t length;
            if (!Bytes(data, length))
                return false;
            out.assign(reinterpret_cast<const char*>(data), length);
            return true;
        }
        size_t Remaining() const { return static_cast<size_t>(m_End - m_Pos); }
        size_t Offset() const { return static_cast<size_t>(m_Pos - m_First); }

    private:
        const uint8_t* m_First;
        const uint8_t* m_Pos;
        const uint8_t* m_End;
    };

    // Reads a count and that many names, enabling in the set each name for which the map gives a
    // non-negative index.
    bool ReadKeywords(RecordReader& reader, ShaderKeywordMap* map, ShaderKeywordSet& set)
    {
        uint32_t count;
        if (!reader.Word(count))
            return false;
        core::string name(kMemTempAlloc);
        for (uint32_t i = 0; i < count; ++i)
        {
            if (!reader.Text(name))
                return false;
            // Without a map the names are still read, which leaves the cursor at the field after
            // the list.
            if (map == nullptr)
                continue;
            const int index = map->Create(name.c_str());
            if (index >= 0)
                set.Enable(index);
        }
        return true;
    }

    // name text and {a, b, c, isMatrix, d, e}; a struct member's name is prefixed with its struct's.
    bool ReadValueParameter(RecordReader& reader, SerializedSubProgram& program, const core::string* structName)
    {
        core::string name(kMemTempAlloc);
        int32_t w[6];
        if (!reader.Text(name))
            return false;
        for (int32_t& word : w)
        {
            if (!reader.Word(word))
                return false;
        }
        if (structName != nullptr)
        {
            // Member "color" of struct "Light" is added as "Light.color".
            core::string full(*structName, kMemTempAlloc);
            full += ".";
            full += name;
            name = full;
        }
        // w[3] picks the kind of parameter. w[1] is used only for a matrix and w[2] only for a
        // vector; the other arguments are the same for both.
        if (w[3] != 0)
            program.AddMatrixParam(name.c_str(), w[5], w[4], w[0], w[1]);
        else
            program.AddVectorParam(name.c_str(), w[5], w[4], w[0], w[2]);
        return true;
    }

    bool ReadConstantBuffers(RecordReader& reader, SerializedSubProgram& program, uint32_t version)
    {
        uint32_t bufferCount;
        if (!reader.Word(bufferCount))
            return false;
        core::string name(kMemTempAlloc);
        for (uint32_t b = 0; b < bufferCount; ++b)
        {
            int32_t size;
            uint32_t parameterCount;
            if (!reader.Text(name) || !reader.Word(size) || !reader.Word(parameterCount))
                return false;
            // The first buffer holds the loose uniforms.
            if (b != 0)
                program.AddConstantBuffer(name.c_str(), size);
            // The calls that add parameters name no buffer, so their order is the only link made
            // here: a buffer has to be added before its own parameters.
            for (uint32_t p = 0; p < parameterCount; ++p)
            {
                if (!ReadValueParameter(reader, program, nullptr))
                    return false;
            }
            // Records below this version have no struct count, and reading one would swallow the
            // start of the next buffer.
            if (version < kBinaryProgramStructsVersion)
                continue;
            uint32_t structCount;
            if (!reader.Word(structCount))
                return false;
            core::string structName(kMemTempAlloc);
            for (uint32_t s = 0; s < structCount; ++s)
            {
                int32_t index, arraySize, structSize;
                uint32_t memberCount;
                if (!reader.Text(structName) || !reader.Word(index) || !reader.Word(arraySize) ||
                    !reader.Word(structSize) || !reader.Word(memberCount))
                    return false;
                program.AddStructParam(structName.c_str(), index, arraySize, structSize);
                for (uint32_t m = 0; m < memberCount; ++m)
                {
                    if (!ReadValueParameter(reader, program, &structName))
                        return false;
                }
            }
        }
        return true;
    }

    bool ReadBindings(RecordReader& reader, SerializedSubProgram& program, uint32_t version)
    {
        uint32_t count;
        if (!reader.Word(count))
            return false;
        core::string name(kMemTempAlloc);
        for (uint32_t i = 0; i < count; ++i)
        {
            int32_t kind, index;
            uint32_t value;
            if (!reader.Text(name) || !reader.Word(kind) || !reader.Word(index) || !reader.Word(value))
                return false;
            uint32_t extra = 0;
            // The extra word is stored only for kind 0 from this version on. The read stands last
            // in the condition so that other entries do not consume a word.
            if (kind == 0 && version >= kBinaryProgramTextureExtraVersion && !reader.Word(extra))
                return false;
            switch (kind)
            {
                case 0:
                {
                    int32_t samplerIndex;
                    int32_t dimension;
                    bool multisampled;
                    if (version >= kBinaryProgramTextureFlagsVersion)
                    {
                        // Here value is the sampler index alone and extra packs the rest: extra 5
                        // means multisampled with dimension 2.
                        samplerIndex = static_cast<int32_t>(value);
                        dimension = static_cast<int32_t>((extra >> 1) & 0x7F);
                        multisampled = (extra & 1) != 0;
                    }
                    else
                    {
                        // The older layout packs both into value: 0x302 is dimension 2 with
                        // sampler 3, and 0xFFFFFF02 is dimension 2 with sampler -1.
                        dimension = static_cast<int32_t>(value & 0xFF);
                        samplerIndex = (value >> 8) == 0xFFFFFF ? -1 : static_cast<int32_t>(value >> 8);
                        multisampled = version >= kBinaryProgramTextureExtraVersion && extra != 0;
                    }
                    program.AddTextureParam(name.c_str(), index, samplerIndex, multisampled, dimension);
                    break;
                }
                case 1: program.AddConstantBufferBinding(name.c_str(), index); break;
                case 2: program.AddUAVParam(name.c_str(), index, -1); break;
                case 3: program.AddBufferParam(name.c_str(), index, static_cast<int32_t>(value)); break;
                case 4: program.AddSampler(value, index); break;
                // An unknown kind is skipped without failing, as its fields have already been
                // consumed.
                default: break;
            }
        }
        return true;
    }

    bool ParseRecord(RecordReader& reader, SerializedSubProgram& program, size_t* codeOffset, ShaderKeywordSpace& space)
    {
        uint32_t version, programType, unused;
        if (!reader.Word(version) || version < kBinaryProgramMinVersion || !reader.Word(programType))
            return false;
        // Four words are stepped over; they must be present, but their values are not used.
        for (int i = 0; i < 4; ++i)
        {
            if (!reader.Word(unused))
                return false;
        }
        program.m_GpuProgramType = static_cast<int32_t>(programType);
        if (!ReadKeywords(reader, space.global, program.m_KeywordSet))
            return false;
        // The comparison is strict: a record of exactly this version has no second keyword list.
        if (version > kBinaryProgramLocalKeywordsAfter && !ReadKeywords(reader, &space.local, program.m_KeywordSet))
            return false;

        const uint8_t* code;
        uint32_t codeLength;
        // Taken before Bytes moves the cursor; the 4 skips the length word. With the length at
        // offset 40, the code starts at 44.
        const size_t codeStart = reader.Offset() + 4;
        if (!reader.Bytes(code, codeLength))
            return false;
        program.m_Code.assign(code, code + codeLength);
        // Written as soon as the code is read, so it can be set even when a later step fails and
        // the caller gets null.
        if (codeOffset != nullptr)
            *codeOffset = codeStart;

        uint32_t sourceMap, channelCount;
        if (!reader.Word(sourceMap) || !reader.Word(channelCount))
            return false;
        for (uint32_t i = 0; i < channelCount; ++i)
        {
            int32_t source, target;
            if (!reader.Word(source) || !reader.Word(target))
                return false;
            program.m_Channels.Bind(source, target);
        }
        // Merged with OR, so bits already in the map after the Bind calls are kept.
        program.m_Channels.m_SourceMap |= sourceMap;

        return ReadConstantBuffers(reader, program, version) && ReadBindings(reader, program, version);
    }
}

// The caller owns the result and releases it with DestroySerializedSubProgram. An empty range
// gives null because the first word cannot be read.
SerializedSubProgram* ParseBinaryShaderProgram(const uint8_t* first, const uint8_t* end, size_t* codeOffset,
    ShaderKeywordSpace& space)
{
    if (first == nullptr || end < first)
        return nullptr;
    SerializedSubProgram* program = LUDEX_NEW(SerializedSubProgram, kMemShader)();
    // The record supplies none of these three values, so they are set here.
    program->m_ShaderHardwareTier = 3;
    program->m_ShaderRequirements = 0;
    program->m_BlobIndex = -1;
    RecordReader reader(first, end);
    if (!ParseRecord(reader, *program, codeOffset, space))
    {
        DestroySerializedSubProgram(program);
        return nullptr;
    }
    return program;
}

// Needs only the first eight bytes and allocates nothing. Returns 0 for a null, reversed or too
// short range and for a version below the minimum.
int32_t GetBinaryProgramType(const uint8_t* first, const uint8_t* end)
{
    if (first == nullptr || end < first)
        return 0;
    RecordReader reader(first, end);
    uint32_t version, programType;
    if (!reader.Word(version) || !reader.Word(programType) || version < kBinaryProgramMinVersion)
        return 0;
    return static_cast<int32_t>(programType);
}

void DestroySerializedSubProgram(SerializedSubProgram* program)
{
    // Uses the same memory label as the allocation in ParseBinaryShaderProgram; the two must
    // change together.
    LUDEX_DELETE(program, kMemShader);
}
