#include "Runtime/Utilities/BootConfig.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    BootConfigData s_BootConfig;

    bool IsBlank(char c) { return c == ' ' || c == '\t'; }
    // NUL, or white space other than space and tab.
    bool IsEndOfLine(char c) { return c == 0 || (!IsBlank(c) && std::isspace(static_cast<unsigned char>(c))); }
}

BootConfigData& GetBootConfig() { return s_BootConfig; }

bool HasBootConfigKey(const char* key) { return s_BootConfig.HasKey(key); }

// Nodes come from the C library's heap: the data is filled before the memory manager is set up.
BootConfigData::KeyNode* BootConfigData::FindKey(const char* key, size_t length) const
{
    for (KeyNode* n = m_Keys; n; n = n->next)
        if (n->length == length && StrNICmp(n->text, key, length) == 0)
            return n;
    return nullptr;
}

BootConfigData::KeyNode* BootConfigData::FindOrAddKey(const char* key, size_t length)
{
    if (KeyNode* found = FindKey(key, length))
        return found;
    KeyNode* node = static_cast<KeyNode*>(std::malloc(sizeof(KeyNode) + length + 1));
    if (!node)
        return nullptr;
    node->next = nullptr;
    node->values = nullptr;
    node->text = reinterpret_cast<char*>(node + 1);
    std::memcpy(node->text, key, length);
    node->text[length] = 0;
    node->length = length;
    KeyNode** tail = &m_Keys;
    while (*tail)
        tail = &(*tail)->next;
    *tail = node;
    return node;
}

void BootConfigData::AppendValue(KeyNode* node, const char* value, size_t length)
{
    ValueNode* v = static_cast<ValueNode*>(std::malloc(sizeof(ValueNode) + length + 1));
    if (!v)
        return;
    v->next = nullptr;
    v->text = reinterpret_cast<char*>(v + 1);
    std::memcpy(v->text, value, length);
    v->text[length] = 0;
    ValueNode** tail = &node->values;
    while (*tail)
        tail = &(*tail)->next;
    *tail = v;
}

void BootConfigData::FreeValues(KeyNode* node)
{
    for (ValueNode* v = node->values; v;)
    {
        ValueNode* next = v->next;
        std::free(v);
        v = next;
    }
    node->values = nullptr;
}

void BootConfigData::Clear()
{
    for (KeyNode* n = m_Keys; n;)
    {
        KeyNode* next = n->next;
        FreeValues(n);
        std::free(n);
        n = next;
    }
    m_Keys = nullptr;
}

bool BootConfigData::HasKey(const char* key) const
{
    return key && FindKey(key, std::strlen(key)) != nullptr;
}

const char* BootConfigData::GetValue(const char* key, size_t index) const
{
    KeyNode* node = key ? FindKey(key, std::strlen(key)) : nullptr;
    if (!node)
        return nullptr;
    ValueNode* v = node->values;
    for (; v && index > 0; --index)
        v = v->next;
    return v ? v->text : nullptr;
}

size_t BootConfigData::GetValueCount(const char* key) const
{
    KeyNode* node = key ? FindKey(key, std::strlen(key)) : nullptr;
    size_t count = 0;
    for (ValueNode* v = node ? node->values : nullptr; v; v = v->next)
        ++count;
    return count;
}

void BootConfigData::Append(const char* key, const char* value)
{
    if (!key)
        return;
    KeyNode* node = FindOrAddKey(key, std::strlen(key));
    if (node && value)
        AppendValue(node, value, std::strlen(value));
}

void BootConfigData::Set(const char* key, const char* value)
{
    if (!key)
        return;
    KeyNode* node = FindOrAddKey(key, std::strlen(key));
    if (!node)
        return;
    FreeValues(node);
    if (value)
        AppendValue(node, value, std::strlen(value));
}

// One "key = value" per line. A line without "=" is a key with no value; it never takes the
// next line as its value.
void BootConfigData::ParseText(const char* text)
{
    const char* p = text;
    for (;;)
    {
        while (*p && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == 0)
            break;
        const char* key = p;
        while (*p != '=' && !IsEndOfLine(*p))
            ++p;
        const char* keyEnd = p;
        while (keyEnd > key && IsBlank(keyEnd[-1]))
            --keyEnd;
        KeyNode* node = FindOrAddKey(key, size_t(keyEnd - key));
        if (*p == '=')
        {
            ++p;
            while (IsBlank(*p))
                ++p;
            const char* value = p;
            while (!IsEndOfLine(*p))
                ++p;
            const char* valueEnd = p;
            while (valueEnd > value && IsBlank(valueEnd[-1]))
                --valueEnd;
            if (node)
                AppendValue(node, value, size_t(valueEnd - value));
        }
        if (*p)
            ++p;
    }
}

void BootConfigData::ApplyArguments(const char* const* argv, int argc)
{
    if (!argv)
        return;
    const char* current = "";
    for (int i = 0; i < argc; ++i)
    {
        const char* arg = argv[i];
        if (!arg)
            continue;
        if (arg[0] == '-' && arg[1] != 0 && !(arg[1] >= '0' && arg[1] <= '9'))
        {
            current = arg + 1;
            Set(current, nullptr);
        }
        else
            Append(current, arg);
    }
}

void BootConfigData::Init(const char* const* argv, int argc)
{
    Clear();
    ApplyArguments(argv, argc);
}

void BootConfigData::InitFromText(const char* const* argv, int argc, const char* text)
{
    Clear();
    if (text)
        ParseText(text);
    ApplyArguments(argv, argc);
}

bool BootConfigData::InitFromFile(const char* const* argv, int argc, const char* path)
{
    if (!path)
        return false;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0)
    {
        std::fclose(file);
        return false;
    }
    char stackBuffer[kStackBufferSize];
    char* buffer = FileFitsStackBuffer(size_t(size)) ? stackBuffer : static_cast<char*>(LUDEX_MALLOC_NULL(kMemTempAlloc, size_t(size) + 1));
    if (!buffer)
    {
        std::fclose(file);
        return false;
    }
    size_t read = std::fread(buffer, 1, size_t(size), file);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (!failed)
    {
        buffer[read] = 0;
        InitFromText(argv, argc, buffer);
    }
    if (buffer != stackBuffer)
        LUDEX_FREE(kMemTempAlloc, buffer);
    return !failed;
}

bool InitBootConfigFromFileFormat(const char* const* argv, int argc, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0)
    {
        va_end(args);
        return false;
    }
    char stackPath[1024];
    char* path = size_t(needed) < sizeof(stackPath) ? stackPath : static_cast<char*>(LUDEX_MALLOC(kMemTempAlloc, size_t(needed) + 1));
    std::vsnprintf(path, size_t(needed) + 1, format, args);
    va_end(args);
    bool ok = GetBootConfig().InitFromFile(argv, argc, path);
    if (path != stackPath)
        LUDEX_FREE(kMemTempAlloc, path);
    return ok;
}

bool ParseBootConfigValue(const char* text, bool& out)
{
    if (!text || *text == 0)
    {
        out = true;
        return true;
    }
    static const char* const kTrue[] = {"true", "yes", "1", "on"};
    static const char* const kFalse[] = {"false", "no", "0", "off"};
    for (const char* t : kTrue)
        if (StrICmp(text, t) == 0)
        {
            out = true;
            return true;
        }
    for (const char* f : kFalse)
        if (StrICmp(text, f) == 0)
        {
            out = false;
            return true;
        }
    return false;
}

bool ParseBootConfigValue(const char* text, int32_t& out)
{
    int v;
    if (!text || std::sscanf(text, "%d", &v) != 1)
        return false;
    out = v;
    return true;
}

bool ParseBootConfigValue(const char* text, uint32_t& out)
{
    unsigned v;
    if (!text || std::sscanf(text, "%u", &v) != 1)
        return false;
    out = v;
    return true;
}
