// The variant sets of a pass's six stages and the keyword sets the pass knows to fail, with the
// cross-stage choice: every stage must find a usable variant for the same request, and a stage
// that fails makes all stages avoid the failing sets.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/dynamic_array.h"

class ProgramVariant;
class ProgramVariantSet;
class ShaderPropertySheet;

enum
{
    kShaderPassStageCount = 6,
};

enum SelectVariantsResult
{
    kSelectVariantsOk = 0,
    kSelectVariantsUseErrorShader = 1,
    kSelectVariantsGiveUp = 2,
};

// A render-state number: a literal (property -1) or the first float of the named property.
struct ShaderStateValue
{
    float value = 0.0f;
    int32_t property = -1;
};

struct ShaderTargetBlendValues
{
    ShaderStateValue srcBlend, destBlend, srcBlendAlpha, destBlendAlpha, blendOp, blendOpAlpha, colMask;
};

struct ShaderStencilOpValues
{
    ShaderStateValue comp{8.0f, -1};
    ShaderStateValue pass, fail, zFail;
};

// The device state objects made for one state key.
struct ShaderDeviceStates
{
    int32_t key = 0;
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
};

// The render-state descriptions a pass's values give for a material.
struct ShaderStateDescriptions
{
    GfxBlendState blend;
    GfxDepthState depth;
    GfxRasterState raster;
    GfxStencilState stencil;
};

// The values a pass last prepared for a threadable device and what they were prepared from: the
// versions of the two sheets, of the device's built-in values and of each stage's parameters. While
// none of them changes the values are not prepared again, and the device, still at the generation
// that call left it, keeps what it holds.
struct ShaderPassAppliedValues
{
    ShaderPassAppliedValues();

    bool valid = false;
    const void* device = nullptr;
    uint64_t materialVersion = 0;
    uint64_t globalVersion = 0;
    uint64_t builtinVersion = 0;
    uint64_t deviceGeneration = 0;
    const void* programs[kShaderPassStageCount] = {};
    uint64_t parameterVersions[kShaderPassStageCount] = {};
    dynamic_array<uint8_t> values[kShaderPassStageCount];
};

struct ShaderPassState
{
    ShaderPassState();
    ~ShaderPassState();
    ShaderPassState(const ShaderPassState&) = delete;
    ShaderPassState& operator=(const ShaderPassState&) = delete;

    // Takes a reference to the set (null: no such stage).
    void SetStage(int stage, ProgramVariantSet* set);
    // After the stages are set: gathers their unusable keyword sets and removes such variants from
    // every stage.
    void FinishStages();

    // Chooses a variant per stage for the requested keywords. A failure that repeats ten times, or
    // a stage left without variants, gives up (and the shader is reported for re-validation when
    // this call failed) or asks for the error shader.
    SelectVariantsResult SelectVariants(int32_t shaderInstanceID, const ShaderKeywordSet& requested,
        ProgramVariant* outVariants[kShaderPassStageCount]);

    // The descriptions for the values read from the material sheet, then the global sheet.
    ShaderStateDescriptions EvaluateDescriptions(const ShaderPropertySheet* material,
        const ShaderPropertySheet* global) const;
    // The device states made from those descriptions.
    ShaderDeviceStates EvaluateStates(const ShaderPropertySheet* material, const ShaderPropertySheet* global) const;
    // Whether a program of any stage's variants may discard fragments (ProgramVariant::MayDiscard); true for a
    // pass without variants.
    bool MayDiscard() const;
    // Whether every program of every stage's variants places vertices by the object's transform and the
    // camera's matrices (ProgramVariant::PlacesByTransform); false for a pass without a vertex variant.
    bool PlacesByTransform() const;
    // Adds a cache entry for the key unless there is one; whether one was added.
    bool GetOrCreateStates(int32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global);
    // The entry of the key, else entry 0 (null before the first entry exists).
    const ShaderDeviceStates* FindStates(int32_t key) const;
    // Rebuilds referencedProperties and readsGlobalProperties; appends ids new to shaderWide.
    void CollectReferencedProperties(const ShaderPropertySheet& defaults, dynamic_array<int32_t>& shaderWide);
    // Reads a value: literal, material sheet, global sheet, built-in value, else 0.
    static float ReadValue(const ShaderStateValue& value, const ShaderPropertySheet* material,
        const ShaderPropertySheet* global);

    ProgramVariantSet* stages[kShaderPassStageCount];
    dynamic_array<ShaderKeywordSet> unusableKeywords;
    bool hasUnsupportedProgram;
    mutable ReadWriteSpinLock lock;

    dynamic_array<ShaderDeviceStates> stateCache;
    // Written by every application on a threadable device (the main thread's).
    mutable ShaderPassAppliedValues applied;
    // The last successful choice, answered again for the same request without a lookup.
    ShaderKeywordSet lastRequested;
    ProgramVariant* lastVariants[kShaderPassStageCount];
    bool lastValid;

    ShaderStateValue stencilRef;
    dynamic_array<int32_t> referencedProperties;
    bool readsGlobalProperties;
    ShaderTargetBlendValues targets[8];
    ShaderStateValue alphaToMask;
    uint8_t separateBlend;
    ShaderStateValue zWrite, zTest, culling, offsetUnits, offsetFactor;
    ShaderStateValue zClip{1.0f, -1};
    ShaderStateValue readMask{255.0f, -1};
    ShaderStateValue writeMask{255.0f, -1};
    ShaderStencilOpValues stencilOp, stencilOpFront, stencilOpBack;
    int32_t gpuProgramId;

private:
    void MergeUnusableKeywords();
    bool HasUnusableVariants() const;
    void RemoveUnusableVariants();
};

// Shaders whose subshaders must be checked again because a pass gave up on them.
void AddShaderToRevalidationList(int32_t instanceID);
// Hands the listed instance IDs over and empties the list.
dynamic_array<int32_t> TakeShaderRevalidationList();
// True while the list holds an ID; any thread may ask.
bool IsShaderRevalidationPending();
// Empties the list and frees its memory (engine shutdown).
void FreeShaderRevalidationList();
