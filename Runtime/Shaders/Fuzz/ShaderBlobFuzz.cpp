// Shader program blobs from arbitrary bytes: lying compressed or unpacked sizes and entry offsets
// are refused, never read past.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Shaders/Fuzz/ShaderBlobFuzzInput.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/FuzzSupport.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    // Gives the fuzzer well-formed inputs to start from, one with two platforms and one with a
    // single platform, both holding an empty entry so zero length is covered early.
    fuzz_support::Seeds BlobSeeds()
    {
        const std::vector<std::vector<uint8_t>> entries = {fuzz_support::Bytes("first program entry"),
            fuzz_support::Bytes("second"), fuzz_support::Bytes("")};
        ShaderPlatformBlobs two;
        AddShaderPlatformBlob(two, 5, entries);
        AddShaderPlatformBlob(two, 9, {fuzz_support::Bytes("gles program")});
        ShaderPlatformBlobs one;
        AddShaderPlatformBlob(one, 9, entries);
        return {shader_blob_fuzz::Encode(two), shader_blob_fuzz::Encode(one)};
    }

    bool Start()
    {
        fuzz_engine::StartCore();
        return true;
    }
}

LUDEX_FUZZ_SEEDS(BlobSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static initialiser runs Start on the first input, and later inputs reuse the started
    // core.
    static const bool started = Start();
    (void)started;
    // False means an invariant broke; the trap ends the process, so the fuzzing engine records
    // this input as a crash.
    if (!shader_blob_fuzz::Check(data, size))
        __builtin_trap();
    return 0;
}
