// Compiled Metal program data from arbitrary bytes: the header (or the older layout) is read, the
// source handed to the stand-in's compiler and the program destroyed; vertex and fragment types,
// and compute programs (source followed by their thread-group size).
#include <cstddef>
#include <cstdint>

#include "Platform/Metal/Metal.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/FuzzSupport.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace
{
    mtl::Ref<mtl::Device> s_FuzzMetalDevice;
    mtl::Ref<mtl::CommandQueue> s_FuzzMetalQueue;

    // Builds the device once and keeps the result, null included, for later runs. The thread id,
    // memory manager and initializers come first because creating the device allocates from the
    // engine's memory labels.
    GfxDevice* MetalProgramFuzzDevice()
    {
        static GfxDevice* device = [] {
            SetMainThreadID();
            GetMemoryManager().InitializeMainThread();
            RunAllInitializers();
            mtl::SetManualCompletion(true);
            s_FuzzMetalDevice = mtl::Make<mtl::Device>("Stand-in fuzz GPU");
            s_FuzzMetalQueue = s_FuzzMetalDevice->newCommandQueue();
            MetalShellHooks hooks;
            // The shell hooks are the one way CreateGfxDeviceMetal gets its device; without
            // getDevice it would return null.
            hooks.getDevice = [] { return s_FuzzMetalDevice; };
            hooks.getCommandQueue = [] { return s_FuzzMetalQueue; };
            SetMetalShellHooks(hooks);
            return CreateGfxDeviceMetal();
        }();
        return device;
    }

    // The first byte of a seed is the selector LLVMFuzzerTestOneInput reads: 0 for vertex, 1 for
    // fragment, 2 for compute. The rest is the program data.
    fuzz_support::Seeds MetalProgramSeeds()
    {
        const char* const source =
            "struct Input { float4 position [[attribute(0)]]; };\n"
            "vertex float4 vertMain(Input input [[stage_in]]) { return input.position; }\n"
            "fragment half4 fragMain() { return half4(1); }\n";
        MetalProgramTessellation tessellation;
        tessellation.maxFactor = 15;
        fuzz_support::Seeds seeds;
        seeds.push_back(fuzz_support::Prefixed(0, WriteMetalProgramData("vertMain", source, tessellation)));
        seeds.push_back(fuzz_support::Prefixed(1, WriteMetalProgramData("fragMain", source)));
        seeds.push_back(fuzz_support::Prefixed(1, WriteLegacyMetalProgramData("fragMain", source)));
        const std::string kernel = "kernel void computeMain(uint id) {}\n";
        // The iterators leave out the string's terminating zero, so the thread-group bytes follow
        // the last source character directly.
        std::vector<uint8_t> compute(kernel.begin(), kernel.end());
        for (uint8_t byte : {8, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0})
            compute.push_back(byte);
        seeds.push_back(fuzz_support::Prefixed(2, compute));
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(MetalProgramSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The selector byte has to exist before it is read; an input of size 1 goes on with an empty
    // program.
    if (MetalProgramFuzzDevice() == nullptr || size == 0)
        return 0;
    // Bit 1 is tested before bit 0, so selector 3 also makes a compute program, while 4 falls
    // through to the vertex type.
    if (data[0] & 2)
    {
        ComputeProgram* compute = MetalProgramFuzzDevice()->CreateComputeProgram(data + 1, size - 1, "Fuzz");
        MetalProgramFuzzDevice()->DestroyComputeProgram(compute);
        return 0;
    }
    dynamic_array<uint8_t> input(kMemTempAlloc);
    input.assign(data + 1, data + size);
    GpuProgram* program = CreateGpuProgramMetal((data[0] & 1) ? 24 : 23, input);
    (void)program->IsSupported();
    // The program is destroyed within the run that made it, so programs do not pile up between
    // inputs.
    LUDEX_DELETE(program, kMemShader);
    return 0;
}
