// Shader keywords: names turned into bit indices of a 320-bit set. Global keywords (shared by the
// engine) take 0..255, a shader's local keywords 256..319; -1 is no keyword.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

enum
{
    kShaderKeywordCount = 320,
    kShaderGlobalKeywordCount = 256,
    kShaderLocalKeywordFirst = 256,
    kShaderLocalKeywordCount = 64,
};

enum ShaderKeywordType : int32_t
{
    kShaderKeywordTypeNone = 0,
    kShaderKeywordTypeDefault = 1,  // stored as user-defined
    kShaderKeywordTypeBuiltin = 2,
    kShaderKeywordTypeModule = 6,
    kShaderKeywordTypeBuiltinAutoStripped = 10,
    kShaderKeywordTypeUserDefined = 16,
};

// The built-in global keywords whose indices are fixed.
enum
{
    kShaderKeywordShadowsDepth = 5,
    kShaderKeywordShadowsCube = 7,
    kShaderKeywordInstancingOn = 25,
    kShaderKeywordProceduralInstancingOn = 26,
};

struct ShaderKeywordSet
{
    static constexpr int kWordCount = 5;
    uint64_t words[kWordCount] = {0, 0, 0, 0, 0};

    void Enable(int index) { words[index >> 6] |= uint64_t(1) << (index & 63); }
    void Disable(int index) { words[index >> 6] &= ~(uint64_t(1) << (index & 63)); }
    bool IsEnabled(int index) const { return (words[index >> 6] >> (index & 63)) & 1; }
    void Reset()
    {
        for (uint64_t& w : words)
            w = 0;
    }
    bool IsEmpty() const { return (words[0] | words[1] | words[2] | words[3] | words[4]) == 0; }
    // Whether the sets share a keyword.
    bool Intersects(const ShaderKeywordSet& other) const
    {
        uint64_t any = 0;
        for (int i = 0; i < kWordCount; ++i)
            any |= words[i] & other.words[i];
        return any != 0;
    }
    bool operator==(const ShaderKeywordSet& other) const
    {
        uint64_t diff = 0;
        for (int i = 0; i < kWordCount; ++i)
            diff |= words[i] ^ other.words[i];
        return diff == 0;
    }
    bool operator!=(const ShaderKeywordSet& other) const { return !(*this == other); }
};

// Walks the indices of a set's bits in ascending order.
class ShaderKeywordSetIterator
{
public:
    explicit ShaderKeywordSetIterator(const ShaderKeywordSet& set);
    // The next index, or -1 at the end.
    int Next();

private:
    uint32_t m_Words[10];
    int m_Word;
    uint32_t m_Current;
};

class ShaderKeywordMap
{
public:
    ShaderKeywordMap(int first, int end);
    virtual ~ShaderKeywordMap();
    ShaderKeywordMap(const ShaderKeywordMap&) = delete;
    ShaderKeywordMap& operator=(const ShaderKeywordMap&) = delete;

    int Create(const char* name) { return Create(name, kShaderKeywordTypeDefault); }
    // The keyword's index, creating it when new; when the range is full the map's last index.
    virtual int Create(const char* name, int32_t type);
    virtual int Find(const char* name) const;
    virtual const char* GetKeywordName(int index) const;
    virtual int32_t GetKeywordType(int index) const;
    virtual void SetCapacity(int count);

    int GetFirst() const { return m_First; }
    int GetEnd() const { return m_End; }
    int GetCount() const { return m_Count; }
    const ShaderKeywordSet& GetOwnedMask() const { return m_OwnedMask; }

protected:
    // The base creation: -1 when the range is full.
    int CreateUnlocked(const char* name, int32_t type);
    int FindUnlocked(const char* name) const;
    const char* GetKeywordNameUnlocked(int index) const;
    int32_t GetKeywordTypeUnlocked(int index) const;
    void SetCapacityUnlocked(int count);
    // Logs once that the range is full, listing every keyword; answers the last index.
    int ReportFull(const char* format, const char* name);

    struct CStringLess
    {
        bool operator()(const char* a, const char* b) const;
    };
    struct Entry
    {
        int32_t index;
        int32_t type;
    };
    typedef std::map<const char*, Entry, CStringLess, stl_allocator<std::pair<const char* const, Entry>, kMemShaderId>>
        EntryMap;

    EntryMap m_Entries;
    int m_Count;
    ShaderKeywordSet m_OwnedMask;
    int m_First;
    int m_End;
};

class ShaderGlobalKeywordMap : public ShaderKeywordMap
{
public:
    ShaderGlobalKeywordMap() : ShaderKeywordMap(0, kShaderGlobalKeywordCount) {}

    using ShaderKeywordMap::Create;
    int Create(const char* name, int32_t type) override;
    int Find(const char* name) const override;
    const char* GetKeywordName(int index) const override;
    int32_t GetKeywordType(int index) const override;
    void SetCapacity(int count) override;

private:
    alignas(64) mutable ReadWriteSpinLock m_Lock;
};

class ShaderLocalKeywordMap : public ShaderKeywordMap
{
public:
    ShaderLocalKeywordMap() : ShaderKeywordMap(kShaderLocalKeywordFirst, kShaderKeywordCount) {}

    using ShaderKeywordMap::Create;
    int Create(const char* name, int32_t type) override;
};

// The keywords one shader sees: the global map and the shader's own local map.
struct ShaderKeywordSpace
{
    ShaderGlobalKeywordMap* global = nullptr;
    ShaderLocalKeywordMap local;

    // The name from the local map, else the global one; null (and an error) for neither.
    const char* GetKeywordName(int index) const;
};

ShaderGlobalKeywordMap* GetGlobalKeywordMap();
ShaderKeywordSpace* GetDefaultKeywordSpace();

// The names of the set's keywords, global and local apart, each list in byte order.
void GetKeywordNames(const ShaderKeywordSpace& space, const ShaderKeywordSet& set,
    std::vector<core::string>& globalNames, std::vector<core::string>& localNames);

// Create and destroy the global map (with its built-in keywords) and the default keyword space.
void InitShaderKeywords();
void CleanupShaderKeywords();
