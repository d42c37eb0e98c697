// The variant sets of a pass's six stages and the keyword sets the pass knows to fail, with the
// cross-stage choice: every stage must find a usable variant for the same request, and a stage
// that fails makes all stages avoid the failing sets.
#pragma once

#include <cstdint>

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/dynamic_array.h"

class ProgramVariant;
class ProgramVariantSet;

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

struct ShaderPassState
{
    ShaderPassState();
    ~ShaderPassState();
    ShaderPassState(const ShaderPassState&) = delete;
    ShaderPassState& operator=(const ShaderPassState&) = delete;

    // Takes a reference to the set (null: no such stage).
    void SetStage(int stage, ProgramVariantSet* set);

    // Chooses a variant per stage for the requested keywords. A failure that repeats ten times, or
    // a stage left without variants, gives up (and the shader is reported for re-validation when
    // this call failed) or asks for the error shader.
    SelectVariantsResult SelectVariants(int32_t shaderInstanceID, const ShaderKeywordSet& requested,
        ProgramVariant* outVariants[kShaderPassStageCount]);

    ProgramVariantSet* stages[kShaderPassStageCount];
    dynamic_array<ShaderKeywordSet> unusableKeywords;
    bool hasUnsupportedProgram;
    mutable ReadWriteSpinLock lock;

private:
    void MergeUnusableKeywords();
    bool HasUnusableVariants() const;
    void RemoveUnusableVariants();
};

// Shaders whose subshaders must be checked again because a pass gave up on them.
void AddShaderToRevalidationList(int32_t instanceID);
// Hands the listed instance IDs over and empties the list.
dynamic_array<int32_t> TakeShaderRevalidationList();
