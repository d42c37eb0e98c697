/*
 * Start-up code turns a fixed table of names and byte sizes into packed 64-bit descriptors, and
 * two getters hand out the results by enumerator. Table rows and BuiltinConstantBuffer values must
 * keep the same order, because the enumerator is used directly as the index into both arrays.
 */
#include "Runtime/Shaders/BuiltinStereoBuffers.h"

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    struct BufferEntry
    {
        const char* name;
        int32_t size;
    };
    const BufferEntry kBuffers[kBuiltinConstantBufferCount] = {
        {"LudexStereoGlobals", 1088},
        {"LudexStereoGlobals_LeftRight", 1088},
        {"LudexStereoEyeIndex", 16},
        {"LudexEyeIndex_Left", 16},
        {"LudexEyeIndex_Right", 16},
        {"LudexStereoEyeIndices", 32},
        {"LudexStereoEyeIndices_LeftRight", 32},
        {"LudexDrawCallInfo", 16},
    };
    uint64_t s_Descriptors[kBuiltinConstantBufferCount];

    void InitializeBuiltinConstantBuffers(void*)
    {
        for (int i = 0; i < kBuiltinConstantBufferCount; ++i)
        {
            FastPropertyName name;
            name.Init(kBuffers[i].name);
            // Casting the id to uint32_t first keeps a negative id from sign-extending over the
            // size half. Id 5 with size 16 packs to 0x0000001000000005.
            s_Descriptors[i] = static_cast<uint32_t>(name.index) | (static_cast<uint64_t>(kBuffers[i].size) << 32);
        }
    }

    RegisterRuntimeInitializeAndCleanup s_BuiltinConstantBuffersRegistration(InitializeBuiltinConstantBuffers, nullptr,
        1);
}

uint64_t GetBuiltinConstantBufferDescriptor(BuiltinConstantBuffer buffer)
{
    return s_Descriptors[buffer];
}

const char* GetBuiltinConstantBufferName(BuiltinConstantBuffer buffer)
{
    return kBuffers[buffer].name;
}
