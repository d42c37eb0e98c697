// The variants of one pass stage and the choice among them: for a requested keyword set the
// variant that carries most requested keywords and fewest others, remembered per requested set;
// sets known to give no usable program are avoided from then on.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/dynamic_array.h"

class ProgramVariant;

enum ProgramVariantStatus
{
    kProgramVariantFound = 0,
    kProgramVariantFailed = 2,
};

// XXH32 of the set's 40 bytes, seed 0x8F37154B.
uint32_t HashShaderKeywordSet(const ShaderKeywordSet& set);

class ProgramVariantSet
{
public:
    ProgramVariantSet();
    ProgramVariantSet(const ProgramVariantSet&) = delete;
    ProgramVariantSet& operator=(const ProgramVariantSet&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release destroys the set and its variants.
    void Release();

    // Takes the variant over; one whose device program is already known unusable is destroyed
    // and its keywords remembered as unusable.
    void AddVariant(ProgramVariant* variant);
    bool HasUsableVariants() const { return m_Offered && !m_Variants.empty(); }

    // The best-scoring variant for the set, ignoring unusable ones; null when there is none.
    ProgramVariant* FindBestVariant(const ShaderKeywordSet& requested) const;
    // The cached or best variant with its device program made. A variant whose program cannot be
    // made is returned with status failed, and the requested set (and, when outVariantKeywords is
    // given, the variant's own set) is remembered as unusable.
    ProgramVariant* FindVariant(const ShaderKeywordSet& requested, ShaderKeywordSet* outVariantKeywords,
        ProgramVariantStatus& outStatus)
    {
        return FindVariant(requested, HashShaderKeywordSet(requested), outVariantKeywords, outStatus);
    }
    // The same with the set's hash computed by the caller, once for all stages of a pass. A cached
    // choice is answered inline.
    ProgramVariant* FindVariant(const ShaderKeywordSet& requested, uint32_t requestedHash,
        ShaderKeywordSet* outVariantKeywords, ProgramVariantStatus& outStatus)
    {
        outStatus = kProgramVariantFound;
        const CacheKey key = {requested, requestedHash};
        LookupCache::const_iterator cached = m_LookupCache.find(key);
        if (cached != m_LookupCache.end() && !ExtensionOverridesCachedChoice(requested, *cached->second))
            return cached->second;
        return FindAndCacheVariant(key, outVariantKeywords, outStatus);
    }
    void AddUnusableKeywords(const ShaderKeywordSet& set);
    // Destroys every variant whose keyword set is in the list and forgets the cached choices.
    void RemoveUnusableVariants(const dynamic_array<ShaderKeywordSet>& sets);

    size_t GetVariantCount() const { return m_Variants.size(); }
    ProgramVariant* GetVariant(size_t i) const { return m_Variants[i]; }
    const dynamic_array<ShaderKeywordSet>& GetUnusableKeywords() const { return m_UnusableKeywords; }
    bool UsesShadowKeywords() const { return m_UsesShadowKeywords; }

    int32_t gpuProgramId = -1;
    int32_t stageIndex = 0;

    // Use Release; public only for the labelled delete.
    ~ProgramVariantSet();

private:
    struct CacheKey
    {
        ShaderKeywordSet set;
        uint32_t hash;
    };
    struct CacheKeyHash
    {
        size_t operator()(const CacheKey& key) const { return key.hash; }
    };
    struct CacheKeyEqual
    {
        bool operator()(const CacheKey& a, const CacheKey& b) const { return a.hash == b.hash && a.set == b.set; }
    };
    typedef core::hash_map<CacheKey, ProgramVariant*, CacheKeyHash, CacheKeyEqual> LookupCache;

    bool IsUnusableLocked(const ShaderKeywordSet& set) const;
    // A shader-compiler extension that reserves a requested keyword for this stage sets aside a
    // cached variant that carries none of the reserved keywords.
    bool ExtensionOverridesCachedChoice(const ShaderKeywordSet& requested, const ProgramVariant& cached) const;
    ProgramVariant* FindAndCacheVariant(const CacheKey& key, ShaderKeywordSet* outVariantKeywords,
        ProgramVariantStatus& outStatus);

    std::atomic<int32_t> m_RefCount;
    dynamic_array<ProgramVariant*> m_Variants;
    dynamic_array<ShaderKeywordSet> m_VariantKeywords;
    dynamic_array<ShaderKeywordSet> m_UnusableKeywords;
    LookupCache m_LookupCache;
    mutable ReadWriteSpinLock m_Lock;
    bool m_Offered;
    bool m_UsesShadowKeywords;
};
