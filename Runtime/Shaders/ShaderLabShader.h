// The run-time form of a shader: subshaders of passes built from the parsed form, with fallbacks,
// support stripping, render-path selection and queues; and the application of a pass to the device.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPassState.h"
#include "Runtime/Utilities/dynamic_array.h"

class Shader;
class ShaderPropertySheet;
struct SerializedPass;
struct SerializedProgram;
struct SerializedShader;
struct SerializedSubShader;
struct ShaderPassContext;
struct GrabRecord;

enum ShaderPassKind
{
    kShaderPassKindNormal = 0,
    kShaderPassKindUse = 1,
    kShaderPassKindGrab = 2,
};

enum
{
    kRenderPathCount = 6,
    kRenderPathNone = 6,
    kDefaultShaderQueue = 2000,
};

// Tag id to value id.
typedef std::map<int32_t, int32_t> ShaderTagMap;
// The value id of the tag, 0 when absent.
int32_t FindShaderTag(const ShaderTagMap& tags, int32_t tag);

// Replacements a caller applies over a pass's own states (flag 1 blend, 2 raster, 4 depth, 8
// stencil with its reference).
struct ShaderStateOverride
{
    uint32_t flags = 0;
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
    int stencilRef = 0;
};

class alignas(64) ShaderPass
{
public:
    explicit ShaderPass(int kind);
    ShaderPass(const ShaderPass&) = delete;
    ShaderPass& operator=(const ShaderPass&) = delete;

    void Retain() { ++m_RefCount; }
    // The last release destroys the pass.
    void Release();

    // Whether the device can run the pass; prints why not.
    bool IsSupported(const char* shaderName) const;

    // Selects the stage variants for the context's keywords, binds programs and values and sets the
    // device states. The vertex variant's channel mask, or -1. A grab pass grabs now, or with a
    // render loop's grab records uses the grab they prepared.
    int ApplyPass(uint32_t stateKey, const ShaderPropertySheet* material, const ShaderPassContext& context,
        Shader* shader, int passIndex, ProgramVariant* outVariants[kShaderPassStageCount],
        const ShaderStateOverride* stateOverride, std::map<int32_t, GrabRecord>* grabRecords = nullptr) const;

    // XXH32 over the pass's identity, the keywords and what each stage's variant for them reads from
    // the sheet.
    uint32_t ComputeParameterHash(const ShaderKeywordSet& keywords, const ShaderPropertySheet& material) const;

    int kind;
    ShaderPassState state;
    core::string name;
    ShaderTagMap tags;
    int32_t grabTextureName;
    GpuProgramUsedNames parameterProperties;
    bool hasInstancingVariant;
    bool hasProceduralInstancingVariant;
    int passType;
    uint32_t passFlags;

    // Use Release; public only for the labelled delete.
    ~ShaderPass() = default;

private:
    int m_RefCount;
};

class SubShader
{
public:
    SubShader();
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    // Appends the pass, taking over the caller's reference.
    void AddPass(ShaderPass* pass) { passes.push_back(pass); }
    int GetPassCount() const { return static_cast<int>(passes.size()); }
    ShaderPass* GetPass(int i) const { return passes[i]; }
    // A copy that shares the passes (each retained).
    SubShader* Clone() const;
    // Removes unsupported passes; whether the subshader stays usable.
    bool Strip(const char* shaderName);
    void BuildLightModeToPass();
    void FindShadowCasterPass();
    // Pass index for the LightMode value id, or -1.
    int FindPassForLightMode(int32_t valueId) const;

    dynamic_array<ShaderPass*> passes;
    ShaderTagMap tags;
    int32_t lod;
    dynamic_array<int16_t> lightModeToPass;
    bool fromFallback;
    uint32_t renderPathMask;
    bool hasLitPath;
    bool hasForwardAdd;
    bool forwardBaseOnlyDirectional;
    bool forwardAddShadows;
    bool castsShadows;
    int shadowCasterPass;
    int queue;
    // The constant-buffer analysis: 0 when every material value lies in one per-material buffer and
    // every built-in per-draw value in one per-draw buffer laid out the same everywhere.
    int32_t compatibilityCode = 1;
    core::string compatibilityDetail{kMemShader};
    BuiltinPerRendererLayout perDrawLayout{};
};

class ShaderLabShader
{
public:
    ShaderLabShader();
    ~ShaderLabShader();
    ShaderLabShader(const ShaderLabShader&) = delete;
    ShaderLabShader& operator=(const ShaderLabShader&) = delete;

    // Derives the subshader fields and chooses subshaders per render path, the queue and the flags.
    void PostLoad(const Shader* owner);
    int32_t GetTagValue(int32_t tag, bool activeSubShaderOnly) const;
    int GetSubShaderQueue(int index) const;
    // Adds state-cache entries for the key to every pass.
    void PrepareStateCaches(int32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global);
    ShaderPropertySheet* CloneDefaultProperties(MemLabelId label) const;

    int GetSubShaderCount() const { return static_cast<int>(subShaders.size()); }
    SubShader& GetSubShader(int i) const { return *subShaders[i]; }
    SubShader& GetActiveSubShader() const { return *subShaders[firstUsableSubShader]; }

    dynamic_array<SubShader*> subShaders;
    dynamic_array<SubShader*> removedSubShaders;
    core::string name;
    core::string customEditorName;
    core::string fallbackName;
    std::vector<std::pair<core::string, core::string>> dependencies;
    ShaderPropertySheet* defaultProperties;
    dynamic_array<int32_t> stateProperties;
    int renderPathSubShader[kRenderPathCount];
    int firstUsableSubShader;
    int queue;
    int maximumLOD;
    bool ignoreProjector;
    int disableBatching;
    bool hasLitPath;
};

// Builds the run-time form; null (with a console line unless disabled) when no subshader is left.
// The list receives the instance IDs of the shaders found by name; it is cleared first unless
// resolveFromList is set, and then names resolve against the list only.
ShaderLabShader* CreateShaderLabShader(const SerializedShader& source, dynamic_array<int32_t>& referenced,
    bool resolveFromList, Shader* owner);
bool ParseQueue(const char* text, int& outValue);

// The pass-type number of a LightMode value id: 0 without one, 13 for one outside the table.
int GetPassTypeForLightMode(int32_t valueId);
int GetRenderPathForPassType(int passType);

// The global maximum LOD and render-pipeline name read by subshader selection.
int GetGlobalMaximumShaderLOD();
void SetGlobalMaximumShaderLOD(int lod);
const core::string& GetGlobalRenderPipeline();
void SetGlobalRenderPipeline(const char* name);

// The state key of a material: XXH32 (seed 0x8F37154B) of the first float of each listed property,
// 0 for an empty list.
uint32_t ComputeStateKey(const dynamic_array<int32_t>& properties, const ShaderPropertySheet* material,
    const ShaderPropertySheet* global);
