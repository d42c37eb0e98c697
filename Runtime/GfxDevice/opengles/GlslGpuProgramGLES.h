// GLSL programs on OpenGL ES: one combined source with a "#ifdef STAGE" block per stage, split,
// patched for the running context, compiled and linked; the parameter block is reflected from the
// linked program, and loose uniform values are cached on the CPU so that only changed values reach
// GL before a draw. A source that uses the runtime instancing array size gets a program variant
// per instance count on demand.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GpuProgramParamsGLES.h"
#include "Runtime/GfxDevice/opengles/IncludesGLES.h"
#include "Runtime/Utilities/dynamic_array.h"

enum GlslStageGLES
{
    kGlslVertex = 0,
    kGlslFragment,
    kGlslGeometry,
    kGlslHull,
    kGlslDomain,
    kGlslStageCount
};

struct ProgramVariantGLES
{
    int32_t instanceCount = 0;
    GLuint program = 0;
    uint64_t lastUploadStamp = 0;
    dynamic_array<int32_t> uniformLocations{kMemGfxDevice};
    int32_t builtinMatrixLocation[kPerDrawMatrixCountGLES] = {-1, -1, -1, -1, -1, -1};
    uint64_t builtinMatrixBuffer[kPerDrawMatrixCountGLES] = {};
};

struct UniformCacheEntryGLES
{
    int32_t uniformIndex;
    int32_t valueOffset;
    uint32_t stamp;
};

// Results of one compile-and-link attempt.
enum CompileResultGLES
{
    kCompileLinked = 0,
    kCompileStageFailed = 1,
    kCompileLinkFailed = 2,
    kCompileUnsupportedStage = 3,
};

class GlslGpuProgramGLES : public GpuProgram
{
public:
    static constexpr uint32_t kRebindBit = 0x80000000u;

    GlslGpuProgramGLES();
    ~GlslGpuProgramGLES() override;

    // Builds the program from the combined source and fills the parameter block; shaderName may be
    // null. An empty source leaves an unsupported program without variants.
    void Create(const core::string& source, GpuProgramParameters& parameters, const core::string* shaderName);
    void SetName(const char* name);
    // Stores the values of a values block and binds its textures and buffers.
    void ApplyParameters(uint32_t stamp, const GpuProgramParameters& parameters, const uint8_t* values,
        bool markBuffers);
    // Binds only the textures and buffers of a values block whose values this program already holds.
    void ApplyTexturesAndBuffers(const GpuProgramParameters& parameters, const uint8_t* values);
    // Selects the variant, binds it when needed and uploads the uniforms changed since its last upload.
    void PrepareForDraw(uint32_t stamp, const GpuProgramParameters& parameters, int instanceCount);
    bool SelectInstancingVariant(int instanceCount);

    const ProgramVariantGLES& GetCurrentVariant() const { return variants[currentVariant & ~kRebindBit]; }
    size_t GetVariantCount() const { return variants.size(); }
    bool IsStagePresent(GlslStageGLES stage) const { return stagePresent[stage] != 0; }
    int GetGeometryInputTopology() const { return geometryInputTopology; }
    void MarkForRebind() { currentVariant |= kRebindBit; }
    const UniformIndexListsGLES& GetUniformIndexLists() const { return uniformIndexLists; }
    const dynamic_array<UniformCacheEntryGLES>& GetUniformCache() const { return uniformCache; }

    // Stage texts and the source patches, exposed for tests.
    static bool SplitStages(const core::string& source, core::string outStages[kGlslStageCount]);
    static void PatchVertexText(core::string& text);
    static void PatchFragmentText(core::string& text, bool precisionPatch);
    static void PatchOtherStageText(core::string& text);

private:
    bool PatchSource(const core::string& source);
    CompileResultGLES CompileProgramStages(const core::string texts[kGlslStageCount], bool precisionPatch,
        GLuint* outProgram);
    bool CompileProgram(const core::string texts[kGlslStageCount], GLuint* outProgram);
    bool BindVertexAttributes(GLuint program, const core::string& vertexText, int32_t* outMask);
    void BuildUniformCache(const GpuProgramParameters& parameters);
    void BindProgramVariantUniforms(ProgramVariantGLES& variant);
    void WriteLooseValue(uint32_t stamp, const GpuProgramValueParam& param, uint32_t parameterIndex, int group,
        const uint8_t* data, uint32_t count);
    void UploadUniforms(ProgramVariantGLES& variant, const GpuProgramParameters& parameters);
    void BindTexturesAndBuffers(const GpuProgramParameters& parameters, const uint8_t* cursor);

    dynamic_array<ProgramVariantGLES> variants;
    uint32_t currentVariant;
    core::string stageSources[kGlslStageCount];
    dynamic_array<uint32_t> instancingSizePositions[kGlslStageCount];
    core::string debugName;
    UniformIndexListsGLES uniformIndexLists;
    uint8_t stagePresent[kGlslStageCount];
    int geometryInputTopology;
    int tessPatchVertices;
    dynamic_array<UniformCacheEntryGLES> uniformCache;
    dynamic_array<uint32_t> uniformValues;
    uint32_t clipDistanceMask;
};

// The factory the device installs: a GLSL program from its source bytes.
GpuProgram* CreateGlslGpuProgramGLES(const dynamic_array<uint8_t>& data, GpuProgramCreateRecord& record);
