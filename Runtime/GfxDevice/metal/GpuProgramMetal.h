// A Metal GPU program: one vertex or fragment stage kept as Metal source and compiled on the device,
// once plainly and once more per attachment remap word (a preamble of defines selects the remap).
// A vertex program owns the cache of the render pipeline states it is the vertex stage of.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "Platform/Metal/Metal.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/utilities/GfxDoubleCache.h"
#include "Runtime/Utilities/dynamic_array.h"

class GpuProgramMetal;
class GpuProgramParameters;

namespace metal
{
    // Everything a render pipeline state is made from; hashed and compared over its 56 bytes.
    struct PipeKey
    {
        const GpuProgramMetal* vertexProgram;
        const GpuProgramMetal* fragmentProgram;
        const void* vertexDecl;
        const void* blendState;
        uint64_t fragmentRemap;
        uint16_t formatSetIndex;
        uint16_t firstVertexBufferIndex;
        uint8_t flags;  // bit 0: tessellated
        uint8_t streamStrides[8];
        uint8_t padding[3];
    };
    static_assert(sizeof(PipeKey) == 56, "the key is hashed over its bytes");

    constexpr uint64_t kNoRemap = 0x0123456701234567ull;
}

// The header of compiled program data; the older layout has none of these but the two offsets.
struct MetalProgramHeader
{
    static constexpr uint32_t kMagic = 0xF00DCAFE;
    uint32_t magic = kMagic;
    uint32_t entryNameOffset = 36;
    uint32_t version = 2;
    uint32_t sourceOffset = 0;
    uint32_t tessPartitionMode = 0;
    uint32_t tessWindingOrder = 0;
    uint32_t maxTessFactor = 0;
    uint32_t patchesPerThreadgroup = 0;
    uint32_t tessBufferIndex = 0;
};

struct MetalRemapHash
{
    size_t operator()(uint64_t remap) const;
};

class GpuProgramMetal : public GpuProgram
{
public:
    typedef GfxDoubleCache<metal::PipeKey, mtl::Ref<mtl::RenderPipelineState>, GfxGenericHash<metal::PipeKey>,
        MemCmpEqualTo<metal::PipeKey>>
        PipelineCache;

    GpuProgramMetal();
    ~GpuProgramMetal() override;

    // Program type 23 is a vertex program, anything else a fragment program; an entry point that
    // does not compile marks the program unsupported.
    void CreateFromSource(int32_t programType, const char* entryName, const char* source, size_t length);
    // Built-in source for the stage (1 vertex, 2 fragment); whether the plain function was built.
    bool CreateFromText(uint32_t stage, const char* source, size_t length, const char* entryName);
    // The function for the remap word, compiled on first use (nil when it does not compile).
    mtl::Ref<mtl::Function> GetFunction(uint64_t remap);
    const mtl::Ref<mtl::Function>& GetPatchKernel() const { return m_PatchKernel; }
    // The pipeline state of the key whose vertex program this is, made once (nil is kept).
    mtl::Ref<mtl::RenderPipelineState> GetPipelineState(const metal::PipeKey& key);
    // Writes a prepared values block's constants into this stage's constant buffers and binds its
    // textures and buffers.
    void ApplyParameters(const GpuProgramParameters& parameters, const uint8_t* values);

    void SetHeader(const MetalProgramHeader& header);
    const MetalProgramHeader& GetHeader() const { return m_Header; }
    uint32_t GetStage() const { return m_Stage; }
    const core::string& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name != nullptr ? name : ""; }
    const core::string& GetEntryName() const { return m_EntryName; }
    size_t GetFunctionCount() const { return m_Functions.size(); }
    uint64_t GetPatchType() const { return m_PatchType; }
    int64_t GetPatchControlPointCount() const { return m_PatchControlPointCount; }
    uint64_t GetTessFactorStepFunction() const { return m_TessFactorStepFunction; }
    PipelineCache& GetPipelines() { return m_Pipelines; }
    // Drops the pipeline states made with the fragment program from every vertex program's cache:
    // a program made later at the same address must not find them.
    static void ForgetFragmentProgram(const GpuProgramMetal* fragment);

    uint32_t controlPointStride = 0;
    uint32_t patchDataStride = 0;

private:
    mtl::Ref<mtl::RenderPipelineState> CreateRenderPipelineState(const metal::PipeKey& key);

    core::string m_Name;
    MetalProgramHeader m_Header;
    uint64_t m_TessFactorStepFunction = 0;
    uint64_t m_PatchType = 0;
    int64_t m_PatchControlPointCount = -1;
    core::string m_Source;
    core::string m_EntryName;
    std::unordered_map<uint64_t, mtl::Ref<mtl::Function>, MetalRemapHash, std::equal_to<uint64_t>,
        stl_allocator<std::pair<const uint64_t, mtl::Ref<mtl::Function>>, kMemHashMapId>>
        m_Functions;
    mtl::Ref<mtl::Function> m_PatchKernel;
    uint32_t m_Stage = 0;
    PipelineCache m_Pipelines;
};

// A program from compiled program data: the header layout (first word 0xF00DCAFE) or the older
// one. Data whose offsets lie outside it is refused with a message and an unsupported program.
GpuProgram* CreateGpuProgramMetal(int32_t programType, const dynamic_array<uint8_t>& data);
// A library of the source with the remap preamble (none for the no-remap word); compile errors are
// printed with the source.
mtl::Ref<mtl::Library> CompileMetalLibrary(const char* source, size_t length, uint64_t remap);
mtl::Ref<mtl::Function> GetMetalEntryPoint(const mtl::Ref<mtl::Library>& library, const char* name);
// The preamble of a remap word: the eight input and the eight output attachment indices.
core::string MetalRemapPreamble(uint64_t remap);
