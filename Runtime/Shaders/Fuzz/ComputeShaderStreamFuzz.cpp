// Streamed reads of a ComputeShader from arbitrary bytes, then what callers do with what was kept:
// the runtime data is built for a device that makes programs, kernels are looked up, values and
// buffers set, fallbacks taken from a sheet and a dispatch validated; and a write back.
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/FuzzSupport.h"
#include "Tools/SerializedFileWriter/ComputeShaderFixtureWriter.h"

namespace
{
    // Hands out program tokens so that every kernel gets runtime tables and can be dispatched.
    class ComputeFuzzDevice : public NullGfxDevice
    {
    public:
        // Ignores the code and returns a non-null token, so even garbage code counts as a made
        // program. The token points to no object and must not be dereferenced.
        ComputeProgram* CreateComputeProgram(const uint8_t*, size_t, const char*) override
        {
            return reinterpret_cast<ComputeProgram*>(uintptr_t(16));
        }
        // Nothing was allocated for the token, so clearing the caller's pointer is enough.
        void DestroyComputeProgram(ComputeProgram*& program) override { program = nullptr; }
    };

    // Shared by all inputs of the process; both objects stay alive until it ends.
    struct ComputeFuzzState
    {
        ComputeShader* shader;
        ShaderPassContext* context;
    };

    ComputeFuzzState& ComputeTarget()
    {
        // The lambda runs once, on the first call. Its order matters: memory and initializers come
        // first, types are registered before their table is built, and the device is set before
        // the shader is produced.
        static ComputeFuzzState state = [] {
            SetMainThreadID();
            GetMemoryManager().InitializeMainThread();
            RunAllInitializers();
            TypeManager::Get().RegisterAllStaticClasses();
            TypeManager::Get().BuildRuntimeTypeTable();
            static ComputeFuzzDevice device;
            SetGfxDevice(&device);
            SetRealGfxDevice(&device);
            GetGraphicsCaps().shaderCaps |= 0x4000;
            ComputeFuzzState s;
            s.shader = static_cast<ComputeShader*>(Object::Produce(TypeOf<ComputeShader>(), TypeOf<ComputeShader>(), 0,
                kMemBaseObject, kCreateObjectDefault));
            // Static because the returned state keeps its address after the lambda ends.
            static ShaderPassContext context;
            s.context = &context;
            // These names match the seeds' parameter, output buffer and texture, so a dispatch
            // finds sheet values for what was not set directly.
            s.context->properties.SetFloat(FastPropertyName("_Scale").index, 2.5f);
            s.context->properties.SetBuffer(FastPropertyName("_Result").index, 7);
            s.context->properties.SetTextureWithId(FastPropertyName("_Input").index, 3, 2);
            return s;
        }();
        return state;
    }

    fuzz_support::Seeds ComputeSeeds()
    {
        fuzz_support::Seeds seeds;
        ComputeFixtureVariant variant;
        // Aimed at the null device used here; with no fitting variant an empty one is added, and
        // there would be no kernel to dispatch.
        variant.targetRenderer = kGfxRendererNull;
        ComputeFixtureKernel kernel;
        kernel.name = "CSMain";
        kernel.cbs.push_back({"Params", "", 0, 0, -1});
        kernel.textures.push_back({"_Input", "", 1, 1, 2});
        kernel.outBuffers.push_back({"_Result", "", 0, 0, -1});
        kernel.code = {1, 2, 3};
        variant.kernels.push_back(kernel);
        ComputeFixtureCB cb;
        cb.name = "Params";
        cb.byteSize = 32;
        // _Tint starts at 16 and holds four 4-byte values, ending at 32, exactly the buffer's
        // byteSize.
        cb.params = {{"_Scale", 0, 0, 0, 1, 1}, {"_Count", 1, 4, 2, 1, 1}, {"_Tint", 0, 16, 0, 1, 4}};
        variant.constantBuffers.push_back(cb);
        ComputeFixtureDescription description;
        description.variants = {variant};
        seeds.push_back(WriteComputeShaderFixture(description));
        // Four stored values where the reader keeps three: 8, 8 and 1 are taken and the last 4 is
        // dropped. The edit goes through the description, which holds its own copy of the variant.
        description.variants[0].kernels[0].threadGroupSize = {8, 8, 1, 4};
        seeds.push_back(WriteComputeShaderFixture(description));
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(ComputeSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ComputeFuzzState& state = ComputeTarget();
    ComputeShader& shader = *state.shader;
    dynamic_array<uint8_t> input(kMemTempAlloc);
    input.assign(data, data + size);
    // The same shader object is read over for each input, so AwakeFromLoad must follow to build
    // runtime data from the new contents before kernels are used.
    ReadObjectFromVector(&shader, input);
    shader.AwakeFromLoad(0);
    const float value = 1.5f;
    // Float bytes go to a parameter the seeds declare as integer type 1 with two elements; the 4
    // bytes cover one element.
    shader.SetValueParam(FastPropertyName("_Count").index, sizeof(value), &value, false);
    // The input decides how many kernels there are, so the cap of 4 bounds the work per run.
    for (int kernel = 0; kernel < shader.GetKernelCount() && kernel < 4; ++kernel)
    {
        (void)shader.GetKernelThreadGroupSize(kernel);
        // Set directly before the dispatch, while _Scale and _Input are left for the sheet to
        // supply.
        shader.SetBufferParam(kernel, FastPropertyName("_Result").index, 5, false);
        shader.Dispatch(kernel, 1, 1, 1, state.context);
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Runs the write path on whatever the read kept. The bytes are not compared with the input, so
    // only a crash or sanitizer report shows a failure.
    WriteObjectToVector(shader, bytes);
    return 0;
}
