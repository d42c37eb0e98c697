/*
 * Holds the records that native extensions register and answers the renderer's questions about
 * them. Events and queries walk the rendering records in list order, while mask tests scan the
 * shader-compiler records until one matches. Reserved keywords take a separate path: an installed
 * function resolves a name to an index, the configuration sets that bit, and keyword sets are
 * later tested against the bits. The lists and the configuration live in runtime statics, so they
 * are usable only between start-up and shutdown.
 */
#include "Runtime/GfxDevice/extensions/RenderingExtensions.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    typedef dynamic_array<RenderingExtensionRecord> RenderingExtensionRecords;
    typedef dynamic_array<ShaderCompilerExtensionRecord> ShaderCompilerExtensionRecords;

    // Made at start-up and freed at shutdown, in this order (declaration order is registration order).
    RuntimeStatic<RenderingExtensionRecords, true> s_RenderingExtensionRecords(kMemRenderer, 16);
    RuntimeStatic<ShaderCompilerExtensionRecords, true> s_ShaderCompilerExtensionRecords(kMemShader, 16);
    RuntimeStatic<LudexShaderCompilerExtPluginConfigure, true> s_ShaderCompilerExtPluginConfigure(kMemShader, 16);

    RenderingExtensionRecords& GetRenderingExtensionRecords()
    {
        return *s_RenderingExtensionRecords;
    }

    ShaderCompilerExtensionRecords& GetShaderCompilerExtensionRecords()
    {
        return *s_ShaderCompilerExtensionRecords;
    }

    // While this is null, AddReservedKeyword drops the names it is given, so the function has to
    // be installed first.
    ShaderKeywordIndexFunc s_KeywordIndexFunction = nullptr;
}

RuntimeStaticBase& GetRenderingExtensionStatic(int index)
{
    switch (index)
    {
        case 0: return s_RenderingExtensionRecords;
        case 1: return s_ShaderCompilerExtensionRecords;
        default: return s_ShaderCompilerExtPluginConfigure;
    }
}

// Duplicates are not filtered: a record added twice gets its event function called twice per
// event.
void RenderingExtensionCallbacks::AddRecord(const RenderingExtensionRecord& record)
{
    GetRenderingExtensionRecords().push_back(record);
}

void RenderingExtensionCallbacks::RemoveRecordsOf(void* extension)
{
    dynamic_array<RenderingExtensionRecord>& records = GetRenderingExtensionRecords();
    // Walking backwards means an erase shifts only records that were already checked, so none is
    // skipped.
    for (size_t i = records.size(); i-- > 0;)
    {
        if (records[i].extension == extension)
            records.erase(records.begin() + i);
    }
}

void RenderingExtensionCallbacks::SendEvent(int event, void* data)
{
    // The list is walked in place, so an event function must not add or remove records.
    for (const RenderingExtensionRecord& record : GetRenderingExtensionRecords())
    {
        if (record.onEvent)
            record.onEvent(event, data);
    }
}

void RenderingExtensionCallbacks::SendEventOnRenderThread(void* data)
{
    for (const RenderingExtensionRecord& record : GetRenderingExtensionRecords())
    {
        if (record.onEvent == nullptr)
            continue;
        GetGfxDevice().InsertCustomMarker(record.onEvent, data);
    }
}

bool RenderingExtensionCallbacks::Query(int query, int mode)
{
    const dynamic_array<RenderingExtensionRecord>& records = GetRenderingExtensionRecords();
    // With no records even kQueryNone answers false, although no extension said yes. A mode
    // outside 0 to 2 is refused before any extension is asked.
    if (records.empty() || mode < kQueryNone || mode > kQueryAll)
        return false;
    bool anyYes = false;
    for (const RenderingExtensionRecord& record : records)
    {
        if (record.onQuery && record.onQuery(query))
            anyYes = true;
    }
    switch (mode)
    {
        case kQueryAny: return anyYes;
        case kQueryNone: return !anyYes;
        default: return false;
    }
}

void ShaderCompilerExtensionPlugins::AddRecord(const ShaderCompilerExtensionRecord& record)
{
    GetShaderCompilerExtensionRecords().push_back(record);
}

void ShaderCompilerExtensionPlugins::Clear()
{
    GetShaderCompilerExtensionRecords().clear();
}

bool ShaderCompilerExtensionPlugins::AnyFirstMask(int index)
{
    // The masks have 32 bits, and a shift outside 0 to 31 would be undefined. Index 3 tests the
    // value 8.
    if (index < 0 || index > 31)
        return false;
    for (const ShaderCompilerExtensionRecord& record : GetShaderCompilerExtensionRecords())
    {
        if (record.firstMask & (1u << index))
            return true;
    }
    return false;
}

bool ShaderCompilerExtensionPlugins::AnySecondMask(int index)
{
    if (index < 0 || index > 31)
        return false;
    for (const ShaderCompilerExtensionRecord& record : GetShaderCompilerExtensionRecords())
    {
        if (record.secondMask & (1u << index))
            return true;
    }
    return false;
}

// Returning the previous function lets a caller put it back later; passing null uninstalls the
// current one.
ShaderKeywordIndexFunc SetShaderKeywordIndexFunction(ShaderKeywordIndexFunc function)
{
    const ShaderKeywordIndexFunc previous = s_KeywordIndexFunction;
    s_KeywordIndexFunction = function;
    return previous;
}

void LudexShaderCompilerExtPluginConfigure::AddReservedKeyword(const char* name)
{
    if (name == nullptr || s_KeywordIndexFunction == nullptr)
        return;
    const int index = s_KeywordIndexFunction(name);
    // Five words of 64 bits hold indices 0 to 319. Index 130 lands in word 2, bit 2.
    if (index < 0 || index >= kKeywordWords * 64)
        return;
    m_ReservedKeywords[index / 64] |= uint64_t(1) << (index % 64);
}

// Assigning a freshly built object clears the keyword bits and both masks together.
void LudexShaderCompilerExtPluginConfigure::Reset()
{
    *this = LudexShaderCompilerExtPluginConfigure();
}

LudexShaderCompilerExtPluginConfigure& GetShaderCompilerExtPluginConfigure()
{
    return *s_ShaderCompilerExtPluginConfigure;
}

// The caller must supply at least kKeywordWords words. With nothing reserved the answer is false
// for any keyword set.
bool ShaderKeywordsNeedExtension(const uint64_t* keywordWords)
{
    const uint64_t* reserved = GetShaderCompilerExtPluginConfigure().GetReservedKeywords();
    for (int i = 0; i < LudexShaderCompilerExtPluginConfigure::kKeywordWords; ++i)
    {
        if (keywordWords[i] & reserved[i])
            return true;
    }
    return false;
}
