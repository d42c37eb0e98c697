// Hook points for native extensions: rendering-extension callbacks (events and yes/no queries)
// and the shader-compiler-extension configuration (reserved keywords and program-type masks).
// Until an extension adds records, events reach no one and every query answers false.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

typedef void (*RenderingExtensionEventFunc)(int event, void* data);
typedef bool (*RenderingExtensionQueryFunc)(int query);

struct RenderingExtensionRecord
{
    void* extension;
    RenderingExtensionEventFunc onEvent;  // may be null
    RenderingExtensionQueryFunc onQuery;  // may be null
};

namespace RenderingExtensionCallbacks
{
    enum QueryMode
    {
        kQueryNone = 0,  // true when no extension answers yes
        kQueryAny = 1,   // true when some extension answers yes
        kQueryAll = 2,   // asks every extension, answers false
    };

    void AddRecord(const RenderingExtensionRecord& record);
    void RemoveRecordsOf(void* extension);
    // Calls every event function in list order on this thread.
    void SendEvent(int event, void* data);
    // Runs every event function on the rendering thread through the device, with event 6.
    void SendEventOnRenderThread(void* data);
    // Every query function is asked, in order, without stopping early.
    bool Query(int query, int mode);
}

struct ShaderCompilerExtensionRecord
{
    void* reserved[2];
    uint32_t firstMask;
    uint32_t secondMask;
};

namespace ShaderCompilerExtensionPlugins
{
    void AddRecord(const ShaderCompilerExtensionRecord& record);
    void Clear();
    bool AnyFirstMask(int index);
    bool AnySecondMask(int index);
}

// Resolves a global keyword name to its index, creating it when new; installed by the shader module.
// Answers the function it replaces.
typedef int (*ShaderKeywordIndexFunc)(const char* name);
ShaderKeywordIndexFunc SetShaderKeywordIndexFunction(ShaderKeywordIndexFunc function);

class ILudexShaderCompilerExtPluginConfigure
{
public:
    virtual ~ILudexShaderCompilerExtPluginConfigure() {}
    virtual void AddReservedKeyword(const char* name) = 0;
    virtual void AddFirstMask(uint32_t bits) = 0;
    virtual void AddSecondMask(uint32_t bits) = 0;
};

class LudexShaderCompilerExtPluginConfigure : public ILudexShaderCompilerExtPluginConfigure
{
public:
    enum
    {
        kKeywordWords = 5,
    };

    // A null name, or one with no index (no shader module yet), is ignored.
    void AddReservedKeyword(const char* name) override;
    void AddFirstMask(uint32_t bits) override { m_FirstMask |= bits; }
    void AddSecondMask(uint32_t bits) override { m_SecondMask |= bits; }

    const uint64_t* GetReservedKeywords() const { return m_ReservedKeywords; }
    uint32_t GetFirstMask() const { return m_FirstMask; }
    uint32_t GetSecondMask() const { return m_SecondMask; }
    void Reset();

private:
    uint64_t m_ReservedKeywords[kKeywordWords] = {};
    uint32_t m_FirstMask = 0;
    uint32_t m_SecondMask = 0;
};

LudexShaderCompilerExtPluginConfigure& GetShaderCompilerExtPluginConfigure();
class RuntimeStaticBase;
// The runtime statics that hold the rendering-extension list (0), the extension-record list (1) and
// the configuration (2).
RuntimeStaticBase& GetRenderingExtensionStatic(int index);

// True when the keyword set (five words, one bit per keyword index) holds a reserved keyword.
bool ShaderKeywordsNeedExtension(const uint64_t* keywordWords);
