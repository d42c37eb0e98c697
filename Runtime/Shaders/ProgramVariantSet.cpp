/*
 * Chooses the variant that best fits a requested keyword set, makes its device program on first
 * use and caches the choice. m_Variants and m_VariantKeywords run in parallel, entry i of one
 * belonging to entry i of the other, and change together under m_Lock. FindAndCacheVariant asks
 * FindBestVariant for a candidate; keyword sets found unusable go on a list that later searches
 * skip. The set owns its variants, so RemoveUnusableVariants empties the cache of pointers before
 * it deletes any.
 */
#include "Runtime/Shaders/ProgramVariantSet.h"

// Inlined: the cache key is always 40 bytes, so the hash unrolls to a few instructions.
#define XXH_INLINE_ALL
#include <xxhash.h>
#undef XXH_INLINE_ALL

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/extensions/RenderingExtensions.h"
#include "Runtime/Shaders/ProgramVariant.h"

namespace
{
    const uint32_t kKeywordSetHashSeed = 0x8F37154Bu;

    bool IsNullDevice()
    {
        return GetProgramVariantRenderer() == kGfxRendererNull;
    }

    bool HasShadowKeywords(const ShaderKeywordSet& set)
    {
        for (int i = kShaderKeywordShadowsDepth; i <= kShaderKeywordShadowsCube; ++i)
        {
            if (set.IsEnabled(i))
                return true;
        }
        return false;
    }

    // A keyword too many costs 16 points, a requested one the variant lacks only the point it
    // would have earned. For a request of A, B and C, a variant with A and B scores 2, one with
    // none 0, and one with A, B, C and D 3 - 16 = -13.
    int Score(const ShaderKeywordSet& variant, const ShaderKeywordSet& requested)
    {
        int matched = 0;
        int extra = 0;
        for (int i = 0; i < ShaderKeywordSet::kWordCount; ++i)
        {
            matched += __builtin_popcountll(variant.words[i] & requested.words[i]);
            extra += __builtin_popcountll(variant.words[i] & ~requested.words[i]);
        }
        return matched - 16 * extra;
    }
}

uint32_t HashShaderKeywordSet(const ShaderKeywordSet& set)
{
    return XXH32(set.words, sizeof(set.words), kKeywordSetHashSeed);
}

ProgramVariantSet::ProgramVariantSet()
    : m_RefCount(1)
    , m_Variants(kMemShader)
    , m_VariantKeywords(kMemShader)
    , m_UnusableKeywords(kMemShader)
    , m_LookupCache(kMemShader)
    , m_Offered(false)
    , m_UsesShadowKeywords(false)
{
}

ProgramVariantSet::~ProgramVariantSet()
{
    for (ProgramVariant* variant : m_Variants)
        LUDEX_DELETE(variant, kMemShader);
}

void ProgramVariantSet::Release()
{
    // fetch_sub returns the count before the decrease, so 1 marks the last reference.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        LUDEX_DELETE(this, kMemShader);
}

void ProgramVariantSet::AddVariant(ProgramVariant* variant)
{
    m_Offered = true;
    // A variant without a device program is taken in and judged on first use. A rejected one is
    // deleted here, so the caller must not use the pointer after the call.
    if (variant->GetDeviceProgram() != nullptr && !variant->HasUsableProgram() && !IsNullDevice())
    {
        // Takes m_Lock itself, so it has to run before the lock below is held.
        AddUnusableKeywords(variant->GetKeywords());
        LUDEX_DELETE(variant, kMemShader);
        return;
    }
    ReadWriteSpinLock::AutoWriteLock lock(m_Lock);
    m_Variants.push_back(variant);
    m_VariantKeywords.push_back(variant->GetKeywords());
    if (HasShadowKeywords(variant->GetKeywords()))
        m_UsesShadowKeywords = true;
}

// The caller has to hold m_Lock, for reading or writing.
bool ProgramVariantSet::IsUnusableLocked(const ShaderKeywordSet& set) const
{
    for (const ShaderKeywordSet& unusable : m_UnusableKeywords)
    {
        if (unusable == set)
            return true;
    }
    return false;
}

ProgramVariant* ProgramVariantSet::FindBestVariant(const ShaderKeywordSet& requested) const
{
    ReadWriteSpinLock::AutoReadLock lock(m_Lock);
    ProgramVariant* best = nullptr;
    int bestScore = 0;
    for (size_t i = 0; i < m_VariantKeywords.size(); ++i)
    {
        const int score = Score(m_VariantKeywords[i], requested);
        // The first usable candidate is taken even with a negative score; on a tie the variant
        // earlier in the array stays.
        if (best != nullptr && score <= bestScore)
            continue;
        if (!m_UnusableKeywords.empty() && IsUnusableLocked(m_VariantKeywords[i]))
            continue;
        best = m_Variants[i];
        bestScore = score;
    }
    return best;
}

ProgramVariant* ProgramVariantSet::FindAndCacheVariant(const CacheKey& key, ShaderKeywordSet* outVariantKeywords,
    ProgramVariantStatus& outStatus)
{
    // The cache is empty whenever the set has no variants.
    if (gpuProgramId == -1 && m_Variants.empty())
        return nullptr;
    const ShaderKeywordSet& requested = key.set;
    ProgramVariant* variant = FindBestVariant(requested);
    if (variant == nullptr)
    {
        outStatus = kProgramVariantFailed;
        return nullptr;
    }
    variant->CreateDeviceProgram();
    // On a null device the variant is accepted and cached without a usable program. Otherwise a
    // failed variant is returned but not cached, and its own keywords are listed only for callers
    // that pass outVariantKeywords.
    if (!variant->HasUsableProgram() && !IsNullDevice())
    {
        AddUnusableKeywords(requested);
        if (outVariantKeywords != nullptr)
        {
            AddUnusableKeywords(variant->GetKeywords());
            *outVariantKeywords = variant->GetKeywords();
        }
        outStatus = kProgramVariantFailed;
        return variant;
    }
    // A choice an extension set aside is replaced.
    m_LookupCache[key] = variant;
    return variant;
}

bool ProgramVariantSet::ExtensionOverridesCachedChoice(const ShaderKeywordSet& requested,
    const ProgramVariant& cached) const
{
    return ShaderCompilerExtensionPlugins::AnyFirstMask(stageIndex) && ShaderKeywordsNeedExtension(requested.words) &&
        !ShaderKeywordsNeedExtension(cached.GetKeywords().words);
}

void ProgramVariantSet::AddUnusableKeywords(const ShaderKeywordSet& set)
{
    ReadWriteSpinLock::AutoWriteLock lock(m_Lock);
    if (!IsUnusableLocked(set))
        m_UnusableKeywords.push_back(set);
}

void ProgramVariantSet::RemoveUnusableVariants(const dynamic_array<ShaderKeywordSet>& sets)
{
    m_LookupCache.clear();
    ReadWriteSpinLock::AutoWriteLock lock(m_Lock);
    for (const ShaderKeywordSet& set : sets)
    {
        for (size_t i = 0; i < m_Variants.size();)
        {
            if (m_VariantKeywords[i] != set)
            {
                ++i;
                continue;
            }
            // The last entry fills the gap and i stays put so that it is checked too: removing A
            // from A, B, C gives C, B, and C comes next. This changes the order that decides ties
            // in FindBestVariant.
            LUDEX_DELETE(m_Variants[i], kMemShader);
            m_Variants[i] = m_Variants.back();
            m_VariantKeywords[i] = m_VariantKeywords.back();
            m_Variants.pop_back();
            m_VariantKeywords.pop_back();
        }
    }
}
