/*
 * Parses JSON text into a document and turns its nodes into typed values. The constructors parse
 * everything at once; after that, lookups go by member name in objects and by a running cursor in
 * arrays, and the ReadValue overloads convert the node found. Conversion is lenient: numbers may
 * be stored as strings, and a node of an unsuitable kind mostly gives zero or an empty value
 * instead of an error. The current node, the version entry and the cursor stack are shared by the
 * lookups, so a lookup in an array changes what the next one returns.
 */
#include "Runtime/Serialize/JSON/JSONRead.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/TransferNameConversions.h"

namespace
{
    // Iterative: the nesting of the text costs no native stack.
    constexpr unsigned kJSONReadParseFlags = rapidjson::kParseNanAndInfFlag | rapidjson::kParseIterativeFlag;

    // The string equals the text in any ASCII letter case, its whole length.
    bool JSONEqualsNoCase(const JSONValue& node, const char* text)
    {
        // Only the node's letters are folded, so the text passed in has to be lower case already.
        const size_t length = std::strlen(text);
        if (!node.IsString() || node.GetStringLength() != length)
            return false;
        for (size_t i = 0; i < length; ++i)
        {
            char c = node.GetString()[i];
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            if (c != text[i])
                return false;
        }
        return true;
    }

    // Space, and the control characters from tab to carriage return.
    bool IsJSONBlank(char c)
    {
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    }

    // Blanks, one sign, decimal digits up to the first other byte; overflow wraps.
    uint64_t JSONDecimalText(const char* text, size_t length)
    {
        // " -12abc" skips the blank, takes the sign and stops at the letter. The result is 2^64 -
        // 12, which becomes -12 once the caller narrows it to a signed type. Text without digits
        // gives 0.
        size_t i = 0;
        while (i < length && IsJSONBlank(text[i]))
            ++i;
        bool negative = false;
        if (i < length && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
        uint64_t value = 0;
        for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value * 10u + uint64_t(text[i] - '0');
        return negative ? uint64_t(0) - value : value;
    }

    // One sign, digits, optionally '.' and digits; no blanks, no exponent; computed in single precision.
    float JSONSimpleDecimal(const char* text, size_t length)
    {
        size_t i = 0;
        bool negative = false;
        if (i < length && (text[i] == '+' || text[i] == '-'))
            negative = text[i++] == '-';
        float value = 0.0f;
        for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
            value = value * 10.0f + float(text[i] - '0');
        if (i < length && text[i] == '.')
        {
            // Each digit after the point weighs a tenth of the one before: "1.25" adds 2 * 0.1 and
            // 5 * 0.01 to 1. Parsing stops at any other character, so "1e5" gives 1.
            float scale = 0.1f;
            for (++i; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
            {
                value += float(text[i] - '0') * scale;
                scale *= 0.1f;
            }
        }
        return negative ? -value : value;
    }

    double JSONNumberDouble(const JSONValue& node)
    {
        return node.GetDouble();
    }

    // The double truncated toward zero into an unsigned 32-bit value with saturation; NaN gives 0.
    uint32_t JSONNumberToInteger(const JSONValue& node)
    {
        const double d = JSONNumberDouble(node);
        // Written as a negation so that NaN, which fails every comparison, ends here together with
        // zero and the negative numbers: -3.7 gives 0.
        if (!(d > 0.0))
            return 0;
        // Tested before the cast, because converting a double outside the target's range is
        // undefined in C++.
        if (d >= 4294967296.0)
            return 4294967295u;
        return uint32_t(d);
    }

    // Integers that fit are taken exactly; other numbers take the unsigned path and are
    // reinterpreted. 3000000000 doesn't fit and becomes -1294967296, while -2.5 becomes 0.
    // Booleans, null, arrays and objects give 0.
    int32_t JSONReadSigned32(const JSONValue& node)
    {
        if (node.IsInt())
            return node.GetInt();
        if (node.IsNumber())
            return int32_t(JSONNumberToInteger(node));
        if (node.IsString())
            return int32_t(uint32_t(JSONDecimalText(node.GetString(), node.GetStringLength())));
        return 0;
    }

    // A negative number is not a Uint and falls to the saturating conversion, which gives 0. A
    // string such as "-1" wraps to 4294967295 instead.
    uint32_t JSONReadUnsigned32(const JSONValue& node, uint32_t metaFlags)
    {
        if (node.IsUint())
            return node.GetUint();
        if (node.IsNumber())
            return JSONNumberToInteger(node);
        if (node.IsString())
        {
            // The words are tried only for fields flagged as boolean bytes; any other string is
            // read as a decimal number.
            if (metaFlags & JSONMetaFlags::kBoolByte)
            {
                if (JSONEqualsNoCase(node, "true"))
                    return 1;
                if (JSONEqualsNoCase(node, "false"))
                    return 0;
            }
            return uint32_t(JSONDecimalText(node.GetString(), node.GetStringLength()));
        }
        return 0;
    }

    int JSONHexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // 16 hexadecimal digits into the 8 bytes of the value in memory order; anything else leaves it.
    void JSONReadHex64(const JSONValue& node, void* value)
    {
        // Longer strings are accepted, but only their first 16 characters count.
        if (!node.IsString() || node.GetStringLength() < 16)
            return;
        const char* text = node.GetString();
        // Gathered in a local buffer first, so a bad digit halfway through leaves the value
        // untouched rather than partly overwritten.
        unsigned char bytes[8];
        for (int i = 0; i < 8; ++i)
        {
            const int high = JSONHexDigit(text[i * 2]);
            const int low = JSONHexDigit(text[i * 2 + 1]);
            if (high < 0 || low < 0)
                return;
            bytes[i] = static_cast<unsigned char>(high * 16 + low);
        }
        std::memcpy(value, bytes, 8);
    }

    // Unlike the 32-bit readers, this leaves the value as it was when the node is neither a number
    // nor a string.
    template<class T>
    void JSONReadInteger64(const JSONValue& node, T& v, uint32_t metaFlags)
    {
        // The flag decides alone: with it set, a plain JSON number is not read at all.
        if (metaFlags & JSONMetaFlags::kHex64)
        {
            JSONReadHex64(node, &v);
            return;
        }
        // The unsigned test comes first so that values above the signed 64-bit maximum are kept
        // exactly. A negative integer reaches the signed branch and wraps in an unsigned target; a
        // fraction such as 5.7 is truncated to 5.
        if (std::is_unsigned_v<T> && node.IsUint64())
            v = T(node.GetUint64());
        else if (node.IsInt64())
            v = T(node.GetInt64());
        else if (node.IsNumber())
            v = T(JSONNumberToInteger(node));
        else if (node.IsString())
            v = T(JSONDecimalText(node.GetString(), node.GetStringLength()));
    }

    float JSONReadFloating(const JSONValue& node)
    {
        if (node.IsNumber())
            return float(JSONNumberDouble(node));
        if (node.IsString())
            return JSONSimpleDecimal(node.GetString(), node.GetStringLength());
        return 0.0f;
    }
}

// Parsing in place lets RapidJSON rewrite the caller's buffer and point its strings into it, so
// that buffer has to outlive the reader. Without inSitu, or with a null text, the copying parse is
// used.
JSONRead::JSONRead(char* text, uint32_t flags, MemLabelId label, bool inSitu)
    : TransferBase(flags, label)
    , m_Outer(kMemTempAlloc)
    , m_Document(nullptr, kJSONParseStackCapacity)
    , m_ArrayCursors(kMemTempAlloc)
{
    Reset();
    if (inSitu && text)
        m_Document.ParseInsitu<kJSONReadParseFlags>(text);
    else
        m_Document.Parse<kJSONReadParseFlags>(text ? text : "");
    m_Current = &m_Document;
}

// Constant text can't be rewritten, so this overload has no in-place form.
JSONRead::JSONRead(const char* text, uint32_t flags, MemLabelId label)
    : TransferBase(flags, label)
    , m_Outer(kMemTempAlloc)
    , m_Document(nullptr, kJSONParseStackCapacity)
    , m_ArrayCursors(kMemTempAlloc)
{
    Reset();
    m_Document.Parse<kJSONReadParseFlags>(text ? text : "");
    m_Current = &m_Document;
}

JSONRead::~JSONRead() {}

// Has to run before the constructors set the current node, since it clears it.
void JSONRead::Reset()
{
    m_TypeName = nullptr;
    m_DeclaredVersion = 0;
    m_DidRead = false;
    m_SequenceRejected = false;
    m_Current = nullptr;
    m_Outer.reserve(64);
    // Version -1 marks an entry whose version has not been looked up yet; GetVersion fills it in.
    m_Top = MetaEntry{-1, 0};
    m_ArrayCursors.reserve(64);
    // FindMember reads the last cursor without checking for an empty stack, so one entry is there
    // from the start.
    m_ArrayCursors.push_back(0);
}

void JSONRead::LogUnexpectedNodeType(const char* source)
{
    constexpr int kUnexpectedNodeLogLine = 322;
    LogFormattedWithMode(kLogModeError, source, kUnexpectedNodeLogLine, 0, "Unexpected node type.");
}

// In an object, returns the first member with that name, so a duplicate further on is not seen. In
// an array the name is ignored and each call hands out the next element, until null at the end.
const JSONValue* JSONRead::FindMember(const JSONValue* node, const char* name)
{
    if (!node)
        return nullptr;
    if (node->IsObject())
    {
        if (!name)
            return nullptr;
        // Names are short: compared in place up to the member's length, without measuring the name
        // first (the name's NUL ends the comparison, so it is never read past).
        for (JSONValue::ConstMemberIterator it = node->MemberBegin(); it != node->MemberEnd(); ++it)
        {
            const rapidjson::SizeType length = it->name.GetStringLength();
            const char* candidate = it->name.GetString();
            rapidjson::SizeType i = 0;
            while (i < length && name[i] != '\0' && candidate[i] == name[i])
                ++i;
            // Both must end together: member "ab" matches the first two characters of "abc", but
            // name[2] is 'c', not the NUL. That character is read only after the whole member
            // matched, so it is still inside the name.
            if (i == length && name[length] == '\0')
                return &it->value;
        }
        return nullptr;
    }
    if (node->IsArray())
    {
        // The innermost cursor, held by reference so that the increment below carries over to the
        // next call. A negative cursor yields no elements.
        int32_t& cursor = m_ArrayCursors.back();
        if (cursor < 0 || rapidjson::SizeType(cursor) >= node->Size())
            return nullptr;
        return &(*node)[rapidjson::SizeType(cursor++)];
    }
    return nullptr;
}

// The current name wins over former ones, and among those the first in the list that is present.
// Former names are tried only in objects, since array elements have no names.
const JSONValue* JSONRead::GetValueForKey(const char* typeName, const JSONValue* node, const char* name)
{
    if (const JSONValue* found = FindMember(node, name))
        return found;
    if (!typeName || !name || !node || !node->IsObject())
        return nullptr;
    const TransferNameConversions* conversions = TransferNameConversions::Get();
    const TransferNameConversions::OldNames* former = conversions ? conversions->Find(typeName, name) : nullptr;
    if (!former)
        return nullptr;
    for (const char* oldName : *former)
        if (const JSONValue* found = FindMember(node, oldName))
            return found;
    return nullptr;
}

// Looked up once for each entry and then kept. A missing member means version 1, while one that is
// neither a number nor a string means 0.
int32_t JSONRead::GetVersion()
{
    MetaEntry& top = m_Top;
    if (top.version != -1)
        return top.version;
    // The object test is needed although FindMember handles other nodes: on an array, the lookup
    // would use up an element.
    const JSONValue* member = m_Current && m_Current->IsObject() ? FindMember(m_Current, "serializedVersion") : nullptr;
    if (!member)
        top.version = 1;
    else if (member->IsInt())
        top.version = member->GetInt();
    else if (member->IsNumber())
        top.version = int32_t(JSONNumberToInteger(*member));
    else if (member->IsString())
        top.version = int32_t(uint32_t(JSONDecimalText(member->GetString(), member->GetStringLength())));
    else
        top.version = 0;
    return top.version;
}

void JSONRead::ReadValue(const JSONValue& node, int8_t& v)
{
    // Narrowing keeps the low byte: 300 becomes 44.
    v = int8_t(JSONReadSigned32(node));
}

void JSONRead::ReadValue(const JSONValue& node, int16_t& v)
{
    v = int16_t(JSONReadSigned32(node));
}

void JSONRead::ReadValue(const JSONValue& node, int32_t& v)
{
    v = JSONReadSigned32(node);
}

void JSONRead::ReadValue(const JSONValue& node, int64_t& v)
{
    JSONReadInteger64(node, v, GetMetaFlags());
}

void JSONRead::ReadValue(const JSONValue& node, uint8_t& v)
{
    // JSON true and false count only for fields flagged as boolean bytes; for other bytes they
    // fall through to the integer reader, which gives 0.
    if (node.IsBool() && (GetMetaFlags() & JSONMetaFlags::kBoolByte))
        v = node.GetBool() ? 1 : 0;
    else
        v = uint8_t(JSONReadUnsigned32(node, GetMetaFlags()));
}

void JSONRead::ReadValue(const JSONValue& node, uint16_t& v)
{
    v = uint16_t(JSONReadUnsigned32(node, GetMetaFlags()));
}

void JSONRead::ReadValue(const JSONValue& node, uint32_t& v)
{
    v = JSONReadUnsigned32(node, GetMetaFlags());
}

void JSONRead::ReadValue(const JSONValue& node, uint64_t& v)
{
    JSONReadInteger64(node, v, GetMetaFlags());
}

void JSONRead::ReadValue(const JSONValue& node, float& v)
{
    v = JSONReadFloating(node);
}

void JSONRead::ReadValue(const JSONValue& node, double& v)
{
    // A number keeps double precision, but a string goes through the single-precision parser and
    // keeps only about seven digits.
    v = node.IsNumber() ? JSONNumberDouble(node) : double(JSONReadFloating(node));
}

// For strings only "true", in any letter case, is true, so "1" gives false. Any number but zero is
// true.
void JSONRead::ReadValue(const JSONValue& node, bool& v)
{
    if (node.IsBool())
        v = node.GetBool();
    else if (node.IsString())
        v = JSONEqualsNoCase(node, "true");
    else if (node.IsNumber())
        v = JSONNumberDouble(node) != 0.0;
    else
        v = false;
}

void JSONRead::ReadValue(const JSONValue& node, core::string& v)
{
    // "%f" of the largest double has 316 characters.
    char text[400];
    int length = 0;
    if (node.IsString())
    {
        // Ends at the first NUL inside the string, if there is one, even though the JSON string
        // may go on after it.
        v.assign(node.GetString(), strnlen(node.GetString(), node.GetStringLength()));
        return;
    }
    // The integer tests run from narrow to wide, because a small number passes several of them;
    // the double test is last. 3000000000 prints through the unsigned branch, and 1.5 becomes
    // "1.500000". Null, arrays and objects match nothing, keep length 0 and give an empty string.
    if (node.IsBool())
        length = std::snprintf(text, sizeof(text), "%s", node.GetBool() ? "true" : "false");
    else if (node.IsInt())
        length = std::snprintf(text, sizeof(text), "%i", node.GetInt());
    else if (node.IsUint())
        length = std::snprintf(text, sizeof(text), "%u", node.GetUint());
    else if (node.IsInt64())
        length = std::snprintf(text, sizeof(text), "%lli", static_cast<long long>(node.GetInt64()));
    else if (node.IsUint64())
        length = std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(node.GetUint64()));
    else if (node.IsDouble())
        length = std::snprintf(text, sizeof(text), "%f", node.GetDouble());
    // snprintf returns the length the full text would have had, which can exceed what it stored,
    // so the length is limited to the buffer without its NUL.
    if (length >= int(sizeof(text)))
        length = int(sizeof(text)) - 1;
    v.assign(text, size_t(length > 0 ? length : 0));
}

void JSONRead::ReadValue(const JSONValue&, JSONObjectReference& v)
{
    // The transfer flag, not the node, decides whether the reference is read as a persistent one.
    JSONReadObjectReference(*this, v, (m_Flags & JSONTransferFlags::kPersistentReferences) != 0);
}
