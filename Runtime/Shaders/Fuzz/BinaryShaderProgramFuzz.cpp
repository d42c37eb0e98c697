// Program records from arbitrary bytes: a record either parses within its bytes or is refused.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Shaders/BinaryShaderProgram.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"

namespace
{
    // Builds a record as a run of 32-bit words. Each method returns the writer, so a chain of
    // calls reads in the order of the stored fields.
    struct RecordWriter
    {
        std::vector<uint8_t> bytes;
        RecordWriter& Word(uint32_t v)
        {
            // Lowest byte first, whatever the host's byte order: 0x102 becomes 02 01 00 00.
            for (int i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(v >> (8 * i)));
            return *this;
        }
        RecordWriter& Text(const std::string& text)
        {
            Word(uint32_t(text.size()));
            bytes.insert(bytes.end(), text.begin(), text.end());
            // Padding goes by the total size, which equals the text's own alignment because each
            // field starts on a word boundary. "_Color" takes a length of 6, six characters and
            // two zeros; an empty text is just its zero length.
            while (bytes.size() % 4)
                bytes.push_back(0);
            return *this;
        }
        RecordWriter& Param(const char* name, bool matrix)
        {
            return Text(name).Word(0).Word(4).Word(4).Word(matrix ? 1 : 0).Word(0).Word(16);
        }
    };

    // One record per layout version: keywords, code, channels, two buffers with a struct, every binding kind.
    fuzz_support::Seeds RecordSeeds()
    {
        fuzz_support::Seeds seeds;
        const uint32_t versions[] = {201609010, 201703280, 201708220, 201802150, 201806140};
        for (uint32_t version : versions)
        {
            RecordWriter w;
            w.Word(version).Word(9).Word(0).Word(0).Word(0).Word(0);
            w.Word(1).Text("SHADOWS_SCREEN");
            // Of the versions listed, just 201806140 gets this second keyword list.
            if (version > 201806139)
                w.Word(1).Text("LOCAL_ON");
            w.Text("void main() { gl_Position = vec4(0.0); }");
            w.Word(3).Word(1).Word(0).Word(0);
            w.Word(2).Text("$Globals").Word(16).Word(1).Param("_Color", false);
            // The struct count exists from 201703280 on, even when it is zero; the 201609010 seed
            // must leave it out or later fields shift by a word.
            if (version >= 201703280)
                w.Word(0);
            w.Text("Buffer").Word(96).Word(1).Param("_M", true);
            if (version >= 201703280)
                w.Word(1).Text("S").Word(64).Word(1).Word(16).Word(1).Param("m", false);
            // Must equal the number of bindings written below. The first word after each name runs
            // from 0 to 4, giving one binding of each kind.
            w.Word(5);
            w.Text("_MainTex").Word(0).Word(0).Word(0x102);
            if (version >= 201708220)
                w.Word(5);
            w.Text("Buffer").Word(1).Word(0).Word(0);
            w.Text("_Out").Word(2).Word(1).Word(0);
            w.Text("_Data").Word(3).Word(2).Word(7);
            w.Text("").Word(4).Word(3).Word(0x55);
            seeds.push_back(w.bytes);
        }
        return seeds;
    }

    bool Start()
    {
        fuzz_engine::StartCore();
        return true;
    }
}

LUDEX_FUZZ_SEEDS(RecordSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = Start();
    (void)started;
    // A fresh keyword space per input, so keyword names never pile up across inputs.
    ShaderGlobalKeywordMap global;
    // Declared after the global map it points to, so it is destroyed first.
    ShaderKeywordSpace space;
    space.global = &global;
    // A heap copy of just the input's bytes, so a sanitizer build can catch a read past the
    // record's end.
    std::vector<uint8_t> exact(data, data + size);
    size_t codeOffset = 0;
    (void)GetBinaryProgramType(exact.data(), exact.data() + exact.size());
    SerializedSubProgram* program = ParseBinaryShaderProgram(exact.data(), exact.data() + exact.size(), &codeOffset,
        space);
    if (program != nullptr)
    {
        // An accepted record must have its code inside the input: with 100 bytes, code of 8 bytes
        // at offset 96 ends at 104 and traps.
        if (codeOffset + program->m_Code.size() > size)
            __builtin_trap();
        DestroySerializedSubProgram(program);
    }
    return 0;
}
