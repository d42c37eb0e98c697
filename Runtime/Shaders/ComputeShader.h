// The compute shader asset: compiled kernels for several graphics back ends (one variant per target
// renderer and level). At load the variant for the running device is picked, one device program is
// made per kernel and its constant buffers are laid out in one CPU block; callers then set values,
// textures and buffers by property id and dispatch a kernel. What a kernel needs and was not set is
// taken from a property sheet when it is dispatched.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/ComputeBindings.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Utilities/dynamic_array.h"

class ShaderPropertySheet;
struct ShaderPassContext;

// Renderer numbers of variants; kComputeRendererCurrent stands for the running device.
enum
{
    kComputeRendererGLES20 = 8,
    kComputeRendererGLES3 = 11,
    kComputeRendererMetal = 16,
    kComputeRendererGLCore = 17,
    kComputeRendererCurrent = 24,
};

enum
{
    kComputeMaxConstantBuffers = 16,
    kComputeMaxTextures = 64,
    kComputeMaxBuiltinSamplers = 32,
    kComputeMaxBuffers = 32,
    kComputeMaxUAVs = 8,
    kComputeMaxThreadGroups = 65535,
    // Constant buffer size without a device limit.
    kComputeMaxConstantBufferSize = 65536,
};

struct ComputeShaderResource
{
    FastPropertyName name;
    FastPropertyName generatedName;
    int32_t bindPoint = 0;
    int32_t samplerBindPoint = 0;
    uint64_t detail = 0;  // not stored
    int32_t texDimension = 0;

    static const char* GetTypeString() { return "ComputeShaderResource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderBuiltinSampler
{
    uint32_t sampler = 0;
    int32_t bindPoint = 0;

    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Stored as a "staticvector" of three "unsigned int"; further stored values are read and dropped.
struct ComputeThreadGroupSize
{
    uint32_t values[3] = {1, 1, 1};
};

template<>
struct SerializeTraits<ComputeThreadGroupSize>
{
    static const char* GetTypeString() { return "staticvector"; }
    static constexpr size_t kMinimumStoredSize = 4;

    template<class TransferFunction>
    static void Transfer(ComputeThreadGroupSize& data, TransferFunction& transfer)
    {
        dynamic_array<uint32_t> values(kMemTempAlloc);
        if constexpr (!TransferFunction::kIsReading)
            values.assign(data.values, data.values + 3);
        transfer.TransferSTLStyleArray(values);
        if constexpr (TransferFunction::kIsReading)
        {
            for (size_t i = 0; i < 3; ++i)
                data.values[i] = i < values.size() ? values[i] : 1;
        }
    }
};

struct ComputeShaderKernel
{
    FastPropertyName name;
    dynamic_array<ComputeShaderResource> cbs{kMemShader};
    dynamic_array<ComputeShaderResource> textures{kMemShader};
    dynamic_array<ComputeShaderBuiltinSampler> builtinSamplers{kMemShader};
    dynamic_array<ComputeShaderResource> inBuffers{kMemShader};
    dynamic_array<ComputeShaderResource> outBuffers{kMemShader};
    dynamic_array<uint8_t> code{kMemShader};
    ComputeThreadGroupSize threadGroupSize;

    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderParam
{
    FastPropertyName name;
    int32_t type = 0;  // 1, 4 and 5 are integer types (5 unsigned)
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 1;
    int32_t colCount = 1;

    static const char* GetTypeString() { return "ComputeShaderParam"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderCB
{
    FastPropertyName name;
    int32_t byteSize = 0;
    dynamic_array<ComputeShaderParam> params{kMemShader};

    static const char* GetTypeString() { return "ComputeShaderCB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderVariant
{
    int32_t targetRenderer = 0;
    int32_t targetLevel = 0;
    dynamic_array<ComputeShaderKernel> kernels{kMemShader};
    dynamic_array<ComputeShaderCB> constantBuffers{kMemShader};
    bool resourcesResolved = false;

    static const char* GetTypeString() { return "ComputeShaderVariant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class ComputeShader : public NamedObject
{
    LUDEX_DECLARE_OBJECT(ComputeShader, NamedObject)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    ComputeShader(MemLabelId label, ObjectCreationMode mode);
    ~ComputeShader() override;

    void AwakeFromLoad(int32_t awakeMode) override;
    void WillDestroy() override;

    dynamic_array<ComputeShaderVariant>& GetVariants() { return m_Variants; }
    const dynamic_array<ComputeShaderVariant>& GetVariants() const { return m_Variants; }

    // The variant for the renderer and level (kComputeRendererCurrent: the running device); an
    // empty one is added when none fits.
    ComputeShaderVariant& GetCompatibleVariant(int renderer, int level);
    void CreateGPUPrograms();
    void DestroyGPUPrograms();
    void DestroyRuntimeData();

    int GetKernelCount() const { return int(m_Kernels.size()); }
    // The kernel's index, or -1 (logged) when the active variant has no kernel of that name.
    int FindKernel(int32_t nameID) const;
    const ComputeThreadGroupSize* GetKernelThreadGroupSize(int kernel) const;

    bool SetValueParam(int32_t nameID, size_t length, const void* data, bool fromSheet);
    bool SetFloat(int32_t nameID, float value) { return SetValueParam(nameID, 4, &value, false); }
    bool SetInt(int32_t nameID, int32_t value) { return SetValueParam(nameID, 4, &value, false); }
    bool SetTextureParam(int kernel, int32_t nameID, TextureID texture, int dimension, int mip, bool fromSheet,
        bool rejectUAV);
    bool SetBufferParam(int kernel, int32_t nameID, uint32_t bufferID, bool fromSheet);
    bool Dispatch(int kernel, int x, int y, int z, const ShaderPassContext* context);
    bool DispatchIndirect(int kernel, uint32_t argumentBufferID, uint32_t offset, const ShaderPassContext* context);

    // Bit i: constant buffer i changed since it was last bound.
    uint32_t GetDirtyMask() const { return m_DirtyMask; }
    const uint8_t* GetConstantBlock() const { return m_ConstantBlock.data(); }
    int GetConstantBufferOffset(int index) const { return m_CBOffsets[index]; }

private:
    struct KernelRecord
    {
        ComputeProgram* program = nullptr;
        int32_t cbBindPoints[kComputeMaxConstantBuffers];
        ComputeTextureSlot textures[kComputeMaxTextures];
        int32_t textureDimensions[kComputeMaxTextures];  // of the kernel's description: -1 any
        int textureCount = 0;
        ComputeBuiltinSamplerSlot samplers[kComputeMaxBuiltinSamplers];
        int samplerCount = 0;
        ComputeBufferSlot buffers[kComputeMaxBuffers];
        int bufferCount = 0;
        ComputeUAVSlot uavs[kComputeMaxUAVs];
        int32_t uavDimensions[kComputeMaxUAVs];
        int uavCount = 0;
        dynamic_array<ComputeUniformBinding> uniforms{kMemShader};
    };
    enum FallbackKind
    {
        kFallbackFloat = 0,
        kFallbackVector = 1,
        kFallbackMatrix = 2,
        kFallbackTexture = 3,
        kFallbackBuffer = 5,
    };
    struct ParamFallback
    {
        int kind;
        int count;
        int buffer;
    };
    typedef std::map<int32_t, ParamFallback, std::less<int32_t>,
        stl_allocator<std::pair<const int32_t, ParamFallback>, kMemShaderId>>
        ParamFallbackMap;
    typedef std::map<int32_t, int, std::less<int32_t>, stl_allocator<std::pair<const int32_t, int>, kMemShaderId>>
        ResourceFallbackMap;

    ComputeShaderVariant* ActiveVariant()
    {
        return m_ActiveVariant >= 0 && m_ActiveVariant < int(m_Variants.size())
            ? &m_Variants[m_ActiveVariant]
            : nullptr;
    }
    const ComputeShaderVariant* ActiveVariant() const { return const_cast<ComputeShader*>(this)->ActiveVariant(); }
    void InitKernelRecord(KernelRecord& record, const ComputeShaderKernel& kernel, ResourceFallbackMap& fallback);
    void TakeReflection(ComputeShaderVariant& variant, ComputeProgramReflection& reflection);
    bool PrepareDispatch(int kernel, const ShaderPassContext* context);
    void ApplyParamFallbacks(int kernel, const ShaderPropertySheet& sheet);
    void ApplyResourceFallbacks(int kernel, const ShaderPropertySheet& sheet);
    bool ValidateKernelResources(int kernel) const;
    void ClearDirtyConstantBuffers(int kernel);

    dynamic_array<ComputeShaderVariant> m_Variants;
    int m_ActiveVariant = -1;
    dynamic_array<KernelRecord*> m_Kernels;
    dynamic_array<uint8_t> m_ConstantBlock;
    int32_t m_ConstantTotalSize = 0;
    uint32_t m_DirtyMask = 0;
    int32_t m_CBOffsets[kComputeMaxConstantBuffers] = {};
    int32_t m_CBSizes[kComputeMaxConstantBuffers] = {};
    ConstantBufferHandle m_CBHandles[kComputeMaxConstantBuffers] = {};
    int m_CBCount = 0;
    ParamFallbackMap m_ParamFallbacks;
    dynamic_array<ResourceFallbackMap> m_ResourceFallbacks;
};
