// The boot configuration: key and value lines from "boot.config" merged with the command-line
// arguments, filled once at start-up and read-only afterwards (readers take no lock).
#pragma once

#include <cstddef>
#include <cstdint>

class BootConfigData
{
public:
    constexpr BootConfigData()
        : m_Keys(nullptr), m_LastKey(nullptr), m_Index(nullptr), m_IndexCapacity(0), m_KeyCount(0)
    {
    }
    ~BootConfigData() { Clear(); }
    BootConfigData(const BootConfigData&) = delete;
    BootConfigData& operator=(const BootConfigData&) = delete;

    // Clears the data, then applies the arguments.
    void Init(const char* const* argv, int argc);
    // Clears the data, parses the text (NUL-terminated), then applies the arguments.
    void InitFromText(const char* const* argv, int argc, const char* text);
    // False when the file cannot be read or is not a regular file (the data is left as it was).
    // A NUL byte in the file ends its line and is reported.
    bool InitFromFile(const char* const* argv, int argc, const char* path);

    bool HasKey(const char* key) const;
    // The index-th value of the key, or null when the key is absent or has fewer values.
    const char* GetValue(const char* key, size_t index = 0) const;
    size_t GetValueCount(const char* key) const;
    // Finds or appends the key, then appends the value (a null value adds nothing).
    void Append(const char* key, const char* value);
    // Finds or appends the key and replaces its values by the value (none when null).
    void Set(const char* key, const char* value);
    void Clear();

    // Whether a boot.config of this many bytes is read into a stack buffer (else a TempAlloc block).
    static bool FileFitsStackBuffer(size_t fileSize) { return fileSize + 1 <= kStackBufferSize; }
    static const size_t kStackBufferSize = 1999;

private:
    struct ValueNode
    {
        ValueNode* next;
        char* text;
    };
    struct KeyNode
    {
        KeyNode* next;
        ValueNode* values;
        ValueNode* lastValue;
        char* text;
        size_t length;
        uint32_t hash;
    };

    KeyNode* FindKey(const char* key, size_t length) const;
    KeyNode* FindKeyWithHash(const char* key, size_t length, uint32_t hash) const;
    KeyNode* FindOrAddKey(const char* key, size_t length);
    void AddToIndex(KeyNode* node);
    static void AppendValue(KeyNode* node, const char* value, size_t length);
    static void FreeValues(KeyNode* node);
    void ApplyArguments(const char* const* argv, int argc);
    // Parses length bytes; a NUL byte ends a line like a line break.
    void ParseText(const char* text, size_t length);

    // Keys in insertion order, and an open-addressing index of them by case-folded hash
    // (null when it could not be allocated: lookups then walk the list).
    KeyNode* m_Keys;
    KeyNode* m_LastKey;
    KeyNode** m_Index;
    size_t m_IndexCapacity;
    size_t m_KeyCount;
};

BootConfigData& GetBootConfig();
bool HasBootConfigKey(const char* key);
// Formats the path (printf-style) and reads the global data from that file.
bool InitBootConfigFromFileFormat(const char* const* argv, int argc, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Parses a boot value as T; false when the text does not hold one (the caller uses its default).
bool ParseBootConfigValue(const char* text, bool& out);
bool ParseBootConfigValue(const char* text, int32_t& out);
bool ParseBootConfigValue(const char* text, uint32_t& out);

// A typed boot parameter: a key and a default, read from the global boot configuration unless
// another is given.
template<typename T>
class BootConfigParameter
{
public:
    constexpr BootConfigParameter(const char* key, T defaultValue, BootConfigData* config = nullptr)
        : m_Config(config), m_Key(key), m_Default(defaultValue)
    {
    }

    T Get(size_t index = 0) const
    {
        const BootConfigData& config = m_Config ? *m_Config : GetBootConfig();
        if (!config.HasKey(m_Key))
            return m_Default;
        T value;
        return ParseBootConfigValue(config.GetValue(m_Key, index), value) ? value : m_Default;
    }
    operator T() const { return Get(); }
    const char* GetKey() const { return m_Key; }
    T GetDefault() const { return m_Default; }

private:
    BootConfigData* m_Config;
    const char* m_Key;
    T m_Default;
};

template<>
inline const char* BootConfigParameter<const char*>::Get(size_t index) const
{
    const BootConfigData& config = m_Config ? *m_Config : GetBootConfig();
    if (!config.HasKey(m_Key))
        return m_Default;
    return config.GetValue(m_Key, index);
}
