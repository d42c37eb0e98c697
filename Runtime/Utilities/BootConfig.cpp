/*
 * Stores configuration keys, each with an ordered list of text values, read from a config text and
 * from the process arguments. Parsing and arguments both go through FindOrAddKey, which keeps keys
 * in a linked list in order of arrival and in a hash index for lookup. The Init functions clear
 * the data, parse the text, then apply the arguments, so a switch on the command line replaces the
 * values its key had in the text. The ParseBootConfigValue overloads turn a stored value into a
 * bool or a number.
 */
#include "Runtime/Utilities/BootConfig.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    BootConfigData s_BootConfig;

    bool IsBlank(char c)
    {
        return c == ' ' || c == '\t';
    }
    // NUL, or white space other than space and tab.
    bool IsEndOfLine(char c)
    {
        return c == 0 || (!IsBlank(c) && std::isspace(static_cast<unsigned char>(c)));
    }
}

BootConfigData& GetBootConfig()
{
    return s_BootConfig;
}

bool HasBootConfigKey(const char* key)
{
    return s_BootConfig.HasKey(key);
}

namespace
{
    // FNV-1a over the ASCII-lowercased key.
    uint32_t HashKey(const char* key, size_t length)
    {
        uint32_t hash = 2166136261u;
        for (size_t i = 0; i < length; ++i)
        {
            // Lookups compare keys without regard to case, so keys that differ just in case must
            // hash alike or the index would miss them.
            hash ^= static_cast<unsigned char>(ToLowerASCII(key[i]));
            hash *= 16777619u;
        }
        return hash;
    }
}

// Nodes and the index come from the C library's heap: the data is filled before the memory
// manager is set up.
BootConfigData::KeyNode* BootConfigData::FindKey(const char* key, size_t length) const
{
    return FindKeyWithHash(key, length, HashKey(key, length));
}

BootConfigData::KeyNode* BootConfigData::FindKeyWithHash(const char* key, size_t length, uint32_t hash) const
{
    if (!m_Index)
    {
        for (KeyNode* n = m_Keys; n; n = n->next)
            if (n->length == length && StrNICmp(n->text, key, length) == 0)
                return n;
        return nullptr;
    }
    // The capacity is 64 doubled some number of times, always a power of two, so the mask stands
    // in for a modulo. Probing stops at an empty slot, and one exists because the table is at most
    // half full.
    const size_t mask = m_IndexCapacity - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask)
    {
        KeyNode* n = m_Index[i];
        if (!n)
            return nullptr;
        if (n->hash == hash && n->length == length && StrNICmp(n->text, key, length) == 0)
            return n;
    }
}

// Enters the newest key into the index, rebuilding it twice as large when it would be more than
// half full. An index that cannot grow is dropped and lookups walk the list.
void BootConfigData::AddToIndex(KeyNode* node)
{
    // m_KeyCount does not yet include the new key. With 64 slots the 32nd key still fits, as 32 *
    // 2 = 64, while the 33rd makes 66 and rebuilds the table with 128.
    if ((m_KeyCount + 1) * 2 > m_IndexCapacity)
    {
        const size_t capacity = m_IndexCapacity ? m_IndexCapacity * 2 : 64;
        // The old table can go before the new one exists, since it is refilled from the list and
        // not from its old slots.
        std::free(m_Index);
        m_Index = static_cast<KeyNode**>(std::calloc(capacity, sizeof(KeyNode*)));
        m_IndexCapacity = m_Index ? capacity : 0;
        if (!m_Index)
            return;
        // The list already holds the new key.
        for (KeyNode* n = m_Keys; n; n = n->next)
        {
            size_t i = n->hash & (capacity - 1);
            while (m_Index[i])
                i = (i + 1) & (capacity - 1);
            m_Index[i] = n;
        }
        return;
    }
    size_t i = node->hash & (m_IndexCapacity - 1);
    while (m_Index[i])
        i = (i + 1) & (m_IndexCapacity - 1);
    m_Index[i] = node;
}

BootConfigData::KeyNode* BootConfigData::FindOrAddKey(const char* key, size_t length)
{
    const uint32_t hash = HashKey(key, length);
    if (KeyNode* found = FindKeyWithHash(key, length, hash))
        return found;
    // Node and text share one block, so a single free releases both. The extra byte holds the
    // terminator.
    KeyNode* node = static_cast<KeyNode*>(std::malloc(sizeof(KeyNode) + length + 1));
    if (!node)
        return nullptr;
    node->next = nullptr;
    node->values = nullptr;
    node->lastValue = nullptr;
    node->text = reinterpret_cast<char*>(node + 1);
    std::memcpy(node->text, key, length);
    node->text[length] = 0;
    node->length = length;
    node->hash = hash;
    // Linked into the list before AddToIndex runs, because a rebuild walks the list and has to
    // find the new key there.
    if (m_LastKey)
        m_LastKey->next = node;
    else
        m_Keys = node;
    m_LastKey = node;
    // An index is started with the first key. If its allocation ever fails, it stays off until
    // Clear resets the count, and lookups walk the list meanwhile.
    if (m_Index || m_KeyCount == 0)
        AddToIndex(node);
    ++m_KeyCount;
    return node;
}

// Values keep the order in which they were added. When memory runs out the value is dropped, and
// the key stays.
void BootConfigData::AppendValue(KeyNode* node, const char* value, size_t length)
{
    ValueNode* v = static_cast<ValueNode*>(std::malloc(sizeof(ValueNode) + length + 1));
    if (!v)
        return;
    v->next = nullptr;
    v->text = reinterpret_cast<char*>(v + 1);
    std::memcpy(v->text, value, length);
    v->text[length] = 0;
    if (node->lastValue)
        node->lastValue->next = v;
    else
        node->values = v;
    node->lastValue = v;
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
    node->lastValue = nullptr;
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
    std::free(m_Index);
    m_Keys = nullptr;
    m_LastKey = nullptr;
    m_Index = nullptr;
    m_IndexCapacity = 0;
    m_KeyCount = 0;
}

bool BootConfigData::HasKey(const char* key) const
{
    return key && FindKey(key, std::strlen(key)) != nullptr;
}

// Returns null for an unknown key, a key without values or an index past the last value. The text
// belongs to the store and is gone after Set on the same key or Clear.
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

// Replaces the values but keeps the key's node and its place in the list. A null value leaves the
// key present with no values.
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
void BootConfigData::ParseText(const char* text, size_t length)
{
    const char* p = text;
    const char* const end = text + length;
    for (;;)
    {
        // Skips blank lines, indentation and the second half of a CR LF pair, so none of them
        // creates a key.
        while (p < end && (*p == 0 || std::isspace(static_cast<unsigned char>(*p))))
            ++p;
        if (p == end)
            break;
        const char* key = p;
        while (p < end && *p != '=' && !IsEndOfLine(*p))
            ++p;
        const char* keyEnd = p;
        // Blanks at the end are trimmed and inner ones kept: "a b = 1 2 " gives the key "a b" and
        // the value "1 2".
        while (keyEnd > key && IsBlank(keyEnd[-1]))
            --keyEnd;
        KeyNode* node = FindOrAddKey(key, size_t(keyEnd - key));
        if (p < end && *p == '=')
        {
            ++p;
            while (p < end && IsBlank(*p))
                ++p;
            const char* value = p;
            // The value runs to the end of the line, so a later "=" belongs to it: "a=b=c" stores
            // "b=c" under "a". "a=" stores an empty value, whereas "a" alone stores none.
            while (p < end && !IsEndOfLine(*p))
                ++p;
            const char* valueEnd = p;
            while (valueEnd > value && IsBlank(valueEnd[-1]))
                --valueEnd;
            if (node)
                AppendValue(node, value, size_t(valueEnd - value));
        }
        if (p < end)
            ++p;
    }
}

// Arguments ahead of the first switch are collected under the empty key. A switch clears its key
// and the arguments after it are appended, so "foo = 1" in the text followed by "-foo 2 3" leaves
// 2 and 3. If a switch is repeated, the values of its last occurrence remain.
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
        ParseText(text, std::strlen(text));
    ApplyArguments(argv, argc);
}

bool BootConfigData::InitFromFile(const char* const* argv, int argc, const char* path)
{
    if (!path)
        return false;
    // Opened without blocking, so a FIFO with no writer is refused instead of waited on.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        LUDEX_LOG_ERROR("Boot config '%s' is not a regular file; it is not read", path);
        return false;
    }
    const size_t size = size_t(info.st_size);
    char stackBuffer[kStackBufferSize];
    char* buffer = FileFitsStackBuffer(size)
        ? stackBuffer
        : static_cast<char*>(LUDEX_MALLOC_NULL(kMemTempAlloc, size + 1));
    if (!buffer)
    {
        ::close(fd);
        return false;
    }
    size_t read = 0;
    bool failed = false;
    // A read may return less than asked or be interrupted by a signal, so it repeats until size
    // bytes are in. A return of 0 means the file ended early, and what was read so far is used.
    while (read < size)
    {
        const ssize_t n = ::read(fd, buffer + read, size - read);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failed = true;
        if (n <= 0)
            break;
        read += size_t(n);
    }
    ::close(fd);
    // Existing data is cleared after the whole read has succeeded, so a file that cannot be opened
    // or read leaves the earlier configuration in place.
    if (!failed)
    {
        buffer[read] = 0;
        if (const void* nul = std::memchr(buffer, 0, read))
            LUDEX_LOG_WARNING("Boot config '%s' holds a NUL byte at offset %zu; NUL bytes are read as line breaks",
                path, size_t(static_cast<const char*>(nul) - buffer));
        Clear();
        ParseText(buffer, read);
        ApplyArguments(argv, argc);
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
    // The first pass measures the length and uses up its argument list, so it works on a copy and
    // args stays fresh for the second pass.
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (needed < 0)
    {
        va_end(args);
        return false;
    }
    char stackPath[1024];
    // The strict comparison leaves room for the terminator: a path of 1023 characters fits on the
    // stack, one of 1024 goes to the heap.
    char* path = size_t(needed) < sizeof(stackPath)
        ? stackPath
        : static_cast<char*>(LUDEX_MALLOC(kMemTempAlloc, size_t(needed) + 1));
    std::vsnprintf(path, size_t(needed) + 1, format, args);
    va_end(args);
    bool ok = GetBootConfig().InitFromFile(argv, argc, path);
    if (path != stackPath)
        LUDEX_FREE(kMemTempAlloc, path);
    return ok;
}

bool ParseBootConfigValue(const char* text, bool& out)
{
    // A key given without a value reads as true, so a bare switch such as "-foo" turns its setting
    // on.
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
    // An unrecognized word fails and leaves out untouched, so a default set beforehand survives.
    return false;
}

bool ParseBootConfigValue(const char* text, int32_t& out)
{
    int v;
    // sscanf stops at the first character that does not fit, so "12abc" yields 12. Text with no
    // leading number fails and leaves out as it was.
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
