/*
 * Turns keyword names into bit indices and back, and walks the bits of a keyword set. The base map
 * does the work in its Unlocked methods; the global map wraps them in a read-write lock, while the
 * local map only adds its own report for a full range. InitShaderKeywords must run before the
 * global map or the default space is used, since both pointers are null until then and again after
 * CleanupShaderKeywords.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/StringBuilder.h"
#include "Runtime/GfxDevice/extensions/RenderingExtensions.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/LogMessageOnce.h"

namespace
{
    ShaderGlobalKeywordMap* s_GlobalKeywords = nullptr;
    ShaderKeywordSpace* s_DefaultKeywordSpace = nullptr;

    struct BuiltinKeyword
    {
        const char* name;
        int32_t type;
    };
    // The position in this table becomes the keyword's index, because InitShaderKeywords creates
    // the rows in order in an empty map. SHADOWS_DEPTH is row 5 and INSTANCING_ON row 25, matching
    // the fixed indices in the header, so a row inserted or moved above them breaks those
    // constants.
    const BuiltinKeyword kBuiltinKeywords[] = {
        {"SPOT", 2},
        {"DIRECTIONAL", 2},
        {"DIRECTIONAL_COOKIE", 2},
        {"POINT", 2},
        {"POINT_COOKIE", 2},
        {"SHADOWS_DEPTH", 2},
        {"SHADOWS_SCREEN", 2},
        {"SHADOWS_CUBE", 2},
        {"SHADOWS_SOFT", 2},
        {"SHADOWS_SPLIT_SPHERES", 2},
        {"SHADOWS_SINGLE_CASCADE", 2},
        {"LIGHTMAP_ON", 10},
        {"DIRLIGHTMAP_COMBINED", 10},
        {"DYNAMICLIGHTMAP_ON", 10},
        {"LIGHTMAP_SHADOW_MIXING", 10},
        {"SHADOWS_SHADOWMASK", 10},
        {"LIGHTPROBE_SH", 2},
        {"FOG_LINEAR", 10},
        {"FOG_EXP", 10},
        {"FOG_EXP2", 10},
        {"_EMISSION", 2},
        {"VERTEXLIGHT_ON", 2},
        {"SOFTPARTICLES_ON", 2},
        {"LUDEX_HDR_ON", 2},
        {"LOD_FADE_CROSSFADE", 2},
        {"INSTANCING_ON", 10},
        {"PROCEDURAL_INSTANCING_ON", 10},
        {"LUDEX_SINGLE_PASS_STEREO", 10},
        {"ETC1_EXTERNAL_ALPHA", 2},
        {"STEREO_INSTANCING_ON", 10},
        {"STEREO_MULTIVIEW_ON", 10},
        {"STEREO_CUBEMAP_RENDER_ON", 10},
        {"EDITOR_VISUALIZATION", 2},
    };

    const char* const kGlobalFullFormat =
        "Maximum number (%i) of shader global keywords exceeded, keyword %s will be ignored.\nYou will have to delete "
        "some shaders or make them use less keywords.\nKeywords used in project now:";
    const char* const kLocalFullFormat =
        "Maximum number (%i) of shader local keywords exceeded, keyword %s will be ignored.\nYou will have to delete "
        "some shaders or make them use less keywords.\nKeywords used in project now:";

    void SetMaskRange(ShaderKeywordSet& mask, int first, int end)
    {
        mask.Reset();
        // The second bound keeps Enable inside the five words when a caller passes an end above
        // 320.
        for (int i = first; i < end && i < kShaderKeywordCount; ++i)
            mask.Enable(i);
    }
}

ShaderKeywordSetIterator::ShaderKeywordSetIterator(const ShaderKeywordSet& set) : m_Word(0)
{
    for (int i = 0; i < ShaderKeywordSet::kWordCount; ++i)
    {
        // The low half goes first so that positions stay ascending: bit 256 is bit 0 of words[4]
        // and lands in bit 0 of m_Words[8].
        m_Words[2 * i] = static_cast<uint32_t>(set.words[i]);
        m_Words[2 * i + 1] = static_cast<uint32_t>(set.words[i] >> 32);
    }
    m_Current = m_Words[0];
}

int ShaderKeywordSetIterator::Next()
{
    while (m_Current == 0)
    {
        if (++m_Word >= 10)
            return -1;
        m_Current = m_Words[m_Word];
    }
    // The loop above guarantees a nonzero word, which __builtin_ctz requires. Bit 6 of word 2
    // gives 2 * 32 + 6 = 70; the next line clears that bit so the following call moves on.
    const int bit = __builtin_ctz(m_Current);
    m_Current &= m_Current - 1;
    return m_Word * 32 + bit;
}

bool ShaderKeywordMap::CStringLess::operator()(const char* a, const char* b) const
{
    // The keys are pointers, so without this comparison the map would order addresses and miss
    // equal names held in different buffers.
    return std::strcmp(a, b) < 0;
}

ShaderKeywordMap::ShaderKeywordMap(int first, int end) : m_Count(0), m_First(first), m_End(end)
{
    SetMaskRange(m_OwnedMask, first, end);
}

ShaderKeywordMap::~ShaderKeywordMap()
{
    // Each key is the copy CreateUnlocked allocated, and the map of raw pointers would not free
    // it.
    for (EntryMap::value_type& entry : m_Entries)
        LUDEX_FREE(kMemShader, const_cast<char*>(entry.first));
}

int ShaderKeywordMap::CreateUnlocked(const char* name, int32_t type)
{
    EntryMap::iterator it = m_Entries.find(name);
    if (it != m_Entries.end())
    {
        // An existing keyword keeps its index and normally its type; only a user-defined one is
        // raised to module, and nothing lowers it again.
        if (type == kShaderKeywordTypeModule && it->second.type == kShaderKeywordTypeUserDefined)
            it->second.type = kShaderKeywordTypeModule;
        return it->second.index;
    }
    // Indices are handed out in creation order and never reused: the third keyword of a map
    // starting at 256 gets 258.
    const int index = m_Count + m_First;
    if (index >= m_End)
        return -1;
    // The name is copied, terminator included, so the caller's buffer need not outlive the call.
    const size_t length = std::strlen(name) + 1;
    char* copy = static_cast<char*>(LUDEX_MALLOC_ALIGNED(kMemShader, length, 16));
    std::memcpy(copy, name, length);
    const int32_t storedType = type == kShaderKeywordTypeDefault ? kShaderKeywordTypeUserDefined : type;
    m_Entries.insert(EntryMap::value_type(copy, Entry{index, storedType}));
    ++m_Count;
    return index;
}

int ShaderKeywordMap::FindUnlocked(const char* name) const
{
    EntryMap::const_iterator it = m_Entries.find(name);
    return it == m_Entries.end() ? -1 : it->second.index;
}

const char* ShaderKeywordMap::GetKeywordNameUnlocked(int index) const
{
    if (index < m_First || index > m_End)
        return nullptr;
    // The map is sorted by name, so looking up an index means a linear scan.
    for (const EntryMap::value_type& entry : m_Entries)
    {
        if (entry.second.index == index)
            return entry.first;
    }
    return nullptr;
}

int32_t ShaderKeywordMap::GetKeywordTypeUnlocked(int index) const
{
    if (index < m_First || index > m_End)
        return kShaderKeywordTypeNone;
    for (const EntryMap::value_type& entry : m_Entries)
    {
        if (entry.second.index == index)
            return entry.second.type;
    }
    return kShaderKeywordTypeNone;
}

void ShaderKeywordMap::SetCapacityUnlocked(int count)
{
    // Only the limit and the mask change. Entries already created stay, with their indices, even
    // when the new end lies below them.
    m_End = m_First + count;
    SetMaskRange(m_OwnedMask, m_First, m_End);
}

int ShaderKeywordMap::ReportFull(const char* format, const char* name)
{
    StringBuilder message(kMemTempAlloc);
    // The first snprintf only measures; the second writes the text, with one more byte for the
    // terminator.
    const int headLength = std::snprintf(nullptr, 0, format, m_End - m_First, name);
    core::string head(static_cast<size_t>(headLength > 0 ? headLength : 0), '\0', kMemTempAlloc);
    std::snprintf(head.data(), head.size() + 1, format, m_End - m_First, name);
    message.Append(head.c_str(), head.size());
    for (const EntryMap::value_type& entry : m_Entries)
    {
        message.Append(" ");
        message.Append(entry.first);
    }
    LogMessageOnce(message.ToString().c_str(), kLogModeError);
    // Keywords that do not fit share the bit of the last index: with the default local range, the
    // 65th name gets 319, as the 64th did. It is not stored, so a later Find for it answers -1.
    return m_End - 1;
}

int ShaderKeywordMap::Create(const char* name, int32_t type)
{
    return CreateUnlocked(name, type);
}

int ShaderKeywordMap::Find(const char* name) const
{
    return FindUnlocked(name);
}

const char* ShaderKeywordMap::GetKeywordName(int index) const
{
    return GetKeywordNameUnlocked(index);
}

int32_t ShaderKeywordMap::GetKeywordType(int index) const
{
    return GetKeywordTypeUnlocked(index);
}

void ShaderKeywordMap::SetCapacity(int count)
{
    SetCapacityUnlocked(count);
}

int ShaderGlobalKeywordMap::Create(const char* name, int32_t type)
{
    // The lock covers the lookup and the insertion together, so two threads creating one name get
    // one index. ReportFull also walks the entries and runs under it.
    ReadWriteSpinLock::AutoWriteLock lock(m_Lock);
    const int index = CreateUnlocked(name, type);
    return index >= 0 ? index : ReportFull(kGlobalFullFormat, name);
}

int ShaderGlobalKeywordMap::Find(const char* name) const
{
    ReadWriteSpinLock::AutoReadLock lock(m_Lock);
    return FindUnlocked(name);
}

const char* ShaderGlobalKeywordMap::GetKeywordName(int index) const
{
    ReadWriteSpinLock::AutoReadLock lock(m_Lock);
    return GetKeywordNameUnlocked(index);
}

int32_t ShaderGlobalKeywordMap::GetKeywordType(int index) const
{
    ReadWriteSpinLock::AutoReadLock lock(m_Lock);
    return GetKeywordTypeUnlocked(index);
}

void ShaderGlobalKeywordMap::SetCapacity(int count)
{
    ReadWriteSpinLock::AutoReadLock lock(m_Lock);
    SetCapacityUnlocked(count);
}

int ShaderLocalKeywordMap::Create(const char* name, int32_t type)
{
    const int index = CreateUnlocked(name, type);
    return index >= 0 ? index : ReportFull(kLocalFullFormat, name);
}

const char* ShaderKeywordSpace::GetKeywordName(int index) const
{
    if (const char* name = local.GetKeywordName(index))
        return name;
    if (global != nullptr)
    {
        if (const char* name = global->GetKeywordName(index))
            return name;
    }
    LUDEX_LOG_ERROR("Requesting non existent keyword at index %d.", index);
    return nullptr;
}

ShaderGlobalKeywordMap* GetGlobalKeywordMap()
{
    return s_GlobalKeywords;
}

ShaderKeywordSpace* GetDefaultKeywordSpace()
{
    return s_DefaultKeywordSpace;
}

void GetKeywordNames(const ShaderKeywordSpace& space, const ShaderKeywordSet& set,
    std::vector<core::string>& globalNames, std::vector<core::string>& localNames)
{
    globalNames.clear();
    localNames.clear();
    ShaderKeywordSetIterator it(set);
    for (int index = it.Next(); index >= 0; index = it.Next())
    {
        if (const char* name = space.local.GetKeywordName(index))
            localNames.emplace_back(name, kMemShader);
        else if (const char* globalName = space.global ? space.global->GetKeywordName(index) : nullptr)
            globalNames.emplace_back(globalName, kMemShader);
        else
            LUDEX_LOG_ERROR("Requesting non existant keyword at index %d.", index);
    }
    // The iterator yields index order, which depends on when keywords were created; sorting by
    // bytes makes the lists independent of that.
    auto byteLess = [](const core::string& a, const core::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; };
    std::sort(globalNames.begin(), globalNames.end(), byteLess);
    std::sort(localNames.begin(), localNames.end(), byteLess);
}

void InitShaderKeywords()
{
    if (s_GlobalKeywords != nullptr)
        return;
    s_GlobalKeywords = LUDEX_NEW(ShaderGlobalKeywordMap, kMemShader)();
    s_DefaultKeywordSpace = LUDEX_NEW(ShaderKeywordSpace, kMemShader)();
    s_DefaultKeywordSpace->global = s_GlobalKeywords;
    // Leaves the default space with an empty local range, 256 to 256, and a clear owned mask.
    s_DefaultKeywordSpace->local.SetCapacity(0);
    for (const BuiltinKeyword& keyword : kBuiltinKeywords)
        s_GlobalKeywords->Create(keyword.name, keyword.type);
    // Keywords that shader-compiler extensions reserve are global keywords.
    SetShaderKeywordIndexFunction([](const char* name) { return s_GlobalKeywords->Create(name); });
}

void CleanupShaderKeywords()
{
    // The installed function dereferences s_GlobalKeywords, so it is removed before the map is
    // destroyed.
    SetShaderKeywordIndexFunction(nullptr);
    LUDEX_DELETE(s_DefaultKeywordSpace, kMemShader);
    s_DefaultKeywordSpace = nullptr;
    LUDEX_DELETE(s_GlobalKeywords, kMemShader);
    s_GlobalKeywords = nullptr;
}
