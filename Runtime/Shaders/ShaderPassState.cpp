/*
 * Chooses one program variant per stage for a keyword request and steers all stages of a pass away
 * from keyword sets that failed in one of them. SetStage fills the slots, and FinishStages then
 * merges the failing sets the stages already know and drops matching variants, so it belongs after
 * the last SetStage. SelectVariants answers a repeated request from its last choice; otherwise it
 * looks each stage up, and a failure is spread to all the sets before the lookups start over.
 * Shaders whose selection fails go on a global list guarded by a mutex, which its consumer takes
 * over whole.
 */
#include "Runtime/Shaders/ShaderPassState.h"

#include <atomic>
#include <mutex>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/ProgramVariant.h"
#include "Runtime/Shaders/ProgramVariantSet.h"

namespace
{
    const int kMaxSelectFailures = 10;

    std::mutex s_RevalidationMutex;
    // Lets a poll skip the mutex. It is written only with the mutex held, so it agrees with the
    // list whenever the lock is free.
    std::atomic<bool> s_RevalidationPending{false};

    dynamic_array<int32_t>& RevalidationList()
    {
        static dynamic_array<int32_t> list(kMemShader);
        return list;
    }
}

void AddShaderToRevalidationList(int32_t instanceID)
{
    std::lock_guard<std::mutex> guard(s_RevalidationMutex);
    RevalidationList().push_back(instanceID);
    s_RevalidationPending.store(true, std::memory_order_release);
}

bool IsShaderRevalidationPending()
{
    return s_RevalidationPending.load(std::memory_order_acquire);
}

dynamic_array<int32_t> TakeShaderRevalidationList()
{
    std::lock_guard<std::mutex> guard(s_RevalidationMutex);
    dynamic_array<int32_t> list(kMemShader);
    list.assign(RevalidationList().begin(), RevalidationList().end());
    RevalidationList().clear();
    // Lowered before the lock is released; otherwise an ID added in between would have its flag
    // wiped and sit unnoticed until the next add.
    s_RevalidationPending.store(false, std::memory_order_release);
    return list;
}

void FreeShaderRevalidationList()
{
    std::lock_guard<std::mutex> guard(s_RevalidationMutex);
    RevalidationList().clear_dealloc();
    s_RevalidationPending.store(false, std::memory_order_release);
}

ShaderPassAppliedValues::ShaderPassAppliedValues()
    : values{dynamic_array<uint8_t>(kMemShader), dynamic_array<uint8_t>(kMemShader), dynamic_array<uint8_t>(kMemShader),
          dynamic_array<uint8_t>(kMemShader), dynamic_array<uint8_t>(kMemShader), dynamic_array<uint8_t>(kMemShader)}
{
}

// lastVariants is left unset here; it has meaning only while lastValid is true.
ShaderPassState::ShaderPassState()
    : unusableKeywords(kMemShader)
    , hasUnsupportedProgram(false)
    , stateCache(kMemShader)
    , lastValid(false)
    , referencedProperties(kMemShader)
    , readsGlobalProperties(false)
    , separateBlend(0)
    , gpuProgramId(0)
{
    for (ProgramVariantSet*& stage : stages)
        stage = nullptr;
}

ShaderPassState::~ShaderPassState()
{
    for (ProgramVariantSet* stage : stages)
    {
        if (stage != nullptr)
            stage->Release();
    }
}

void ShaderPassState::SetStage(int stage, ProgramVariantSet* set)
{
    lastValid = false;
    // The new reference is taken before the old one is dropped, so passing the set already held
    // cannot bring its count to zero in between.
    if (set != nullptr)
        set->AddRef();
    if (stages[stage] != nullptr)
        stages[stage]->Release();
    stages[stage] = set;
}

void ShaderPassState::FinishStages()
{
    lastValid = false;
    MergeUnusableKeywords();
    if (HasUnusableVariants())
        RemoveUnusableVariants();
}

void ShaderPassState::MergeUnusableKeywords()
{
    ReadWriteSpinLock::AutoWriteLock guard(lock);
    for (ProgramVariantSet* stage : stages)
    {
        if (stage == nullptr)
            continue;
        for (const ShaderKeywordSet& set : stage->GetUnusableKeywords())
            unusableKeywords.push_back(set);
    }
}

bool ShaderPassState::HasUnusableVariants() const
{
    ReadWriteSpinLock::AutoReadLock guard(lock);
    for (ProgramVariantSet* stage : stages)
    {
        if (stage == nullptr)
            continue;
        for (size_t v = 0; v < stage->GetVariantCount(); ++v)
        {
            for (const ShaderKeywordSet& set : unusableKeywords)
            {
                // Only an exact match of the whole keyword set counts, not a shared keyword.
                if (stage->GetVariant(v)->GetKeywords() == set)
                    return true;
            }
        }
    }
    return false;
}

void ShaderPassState::RemoveUnusableVariants()
{
    lastValid = false;
    for (ProgramVariantSet* stage : stages)
    {
        if (stage == nullptr)
            continue;
        stage->RemoveUnusableVariants(unusableKeywords);
        // An emptied stage marks the whole pass, since no later lookup can find a variant there.
        if (stage->GetVariantCount() == 0)
            hasUnsupportedProgram = true;
    }
}

SelectVariantsResult ShaderPassState::SelectVariants(int32_t shaderInstanceID, const ShaderKeywordSet& requested,
    ProgramVariant* outVariants[kShaderPassStageCount])
{
    // lastVariants holds plain pointers without references, so whatever changes a stage's set or
    // its variants must clear lastValid first.
    if (lastValid && requested == lastRequested)
    {
        for (int stage = 0; stage < kShaderPassStageCount; ++stage)
            outVariants[stage] = lastVariants[stage];
        return kSelectVariantsOk;
    }
    lastValid = false;
    const uint32_t hash = HashShaderKeywordSet(requested);
    int failures = 0;
    bool failedThisCall = false;
    bool error = false;
    // Every further visit follows a reconcile that removed variants, so the visits are bounded.
    for (int visits = 0; visits <= kMaxSelectFailures; ++visits)
    {
        for (int stage = 0; stage < kShaderPassStageCount; ++stage)
        {
            outVariants[stage] = nullptr;
            if (stages[stage] == nullptr)
                continue;
            ShaderKeywordSet variantKeywords;
            ProgramVariantStatus status;
            ProgramVariant* variant = stages[stage]->FindVariant(requested, hash, &variantKeywords, status);
            outVariants[stage] = variant;
            // Any other status is accepted as it is, even with a null variant, which leaves the
            // slot null.
            if (status != kProgramVariantFailed)
                continue;
            // All stages must agree, so each set learns to avoid the request and, if a variant was
            // found, that variant's own keywords too. When stage 2 fails, stages 0 and 1 are
            // therefore looked up again under the same exclusions.
            for (ProgramVariantSet* set : stages)
            {
                if (set == nullptr)
                    continue;
                set->AddUnusableKeywords(requested);
                if (variant != nullptr)
                    set->AddUnusableKeywords(variantKeywords);
            }
            for (int s = 0; s < kShaderPassStageCount; ++s)
                outVariants[s] = nullptr;
            ++failures;
            failedThisCall = true;
            // Failures one to nine restart the lookups; the tenth records the error and lets the
            // loop run on through the remaining stages.
            if (failures < kMaxSelectFailures)
            {
                stage = -1;  // start again from the first stage
                continue;
            }
            error = true;
        }
        if (!failedThisCall)
            break;
        MergeUnusableKeywords();
        // Removal may have dropped variants already chosen above, so the stages are visited again
        // instead of returning those pointers.
        if (HasUnusableVariants())
        {
            RemoveUnusableVariants();
            if (failures >= kMaxSelectFailures)
            {
                error = true;
                break;
            }
            error = error || hasUnsupportedProgram;
            continue;
        }
        error = error || hasUnsupportedProgram;
        break;
    }

    if (!error)
    {
        ProgramVariant* fragment = outVariants[2];
        // Stage 2 alone, without stage 1, is refused when its device program is of the GLES kind.
        const bool fragmentOnlyGLES = outVariants[1] == nullptr && fragment != nullptr &&
            fragment->GetDeviceProgram() != nullptr && fragment->GetDeviceProgram()->GetKind() == kGpuProgramKindGLES;
        if (!fragmentOnlyGLES)
        {
            // A choice reached after a failure is not remembered, so the next equal request goes
            // through the lookups again.
            if (!failedThisCall)
            {
                lastRequested = requested;
                for (int stage = 0; stage < kShaderPassStageCount; ++stage)
                    lastVariants[stage] = outVariants[stage];
                lastValid = true;
            }
            return kSelectVariantsOk;
        }
        error = true;
    }
    if (failedThisCall)
    {
        AddShaderToRevalidationList(shaderInstanceID);
        return kSelectVariantsGiveUp;
    }
    // No lookup failed in this call, so the shader is not listed for revalidation.
    return kSelectVariantsUseErrorShader;
}
