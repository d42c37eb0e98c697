/*
 * Builds a JSON tree in memory and prints it to text on request. A field transfer points m_Current
 * at a fresh node, a WriteValue overload fills that node, and AppendToNode moves it into its
 * parent; structured values repeat the same path for their members. Objects built by hand go
 * through a stack of their own and join the tree only when EndNamedObject runs. Node strings and
 * keys made at run time are copied into the document's allocator, so callers may reuse their
 * buffers.
 */
#include "Runtime/Serialize/JSON/JSONWrite.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentManager.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/writer.h>

namespace
{
    // The output buffer of printing: a growable byte buffer under the temporary label.
    typedef rapidjson::GenericStringBuffer<rapidjson::UTF8<>, JSONAllocator> JSONWriteBuffer;

    // Forwards a document's visit to a writer, printing non-finite numbers as the bare words
    // NaN, Infinity and -Infinity.
    template<class Writer>
    struct JSONWriteNonFiniteHandler
    {
        typedef char Ch;
        Writer& writer;

        bool Null() { return writer.Null(); }
        bool Bool(bool b) { return writer.Bool(b); }
        bool Int(int i) { return writer.Int(i); }
        bool Uint(unsigned u) { return writer.Uint(u); }
        bool Int64(int64_t i) { return writer.Int64(i); }
        bool Uint64(uint64_t u) { return writer.Uint64(u); }
        bool Double(double d)
        {
            // RapidJSON's Double refuses non-finite numbers by default and returns false, which
            // would end the visit and cut the text short. RawValue still places commas and
            // indentation; the lengths must match the words.
            if (std::isnan(d))
                return writer.RawValue("NaN", 3, rapidjson::kNumberType);
            if (std::isinf(d))
                return d > 0
                    ? writer.RawValue("Infinity", 8, rapidjson::kNumberType)
                    : writer.RawValue("-Infinity", 9, rapidjson::kNumberType);
            return writer.Double(d);
        }
        bool RawNumber(const Ch* s, rapidjson::SizeType length, bool copy) { return writer.RawNumber(s, length, copy); }
        bool String(const Ch* s, rapidjson::SizeType length, bool copy) { return writer.String(s, length, copy); }
        bool StartObject() { return writer.StartObject(); }
        bool Key(const Ch* s, rapidjson::SizeType length, bool copy) { return writer.Key(s, length, copy); }
        bool EndObject(rapidjson::SizeType count) { return writer.EndObject(count); }
        bool StartArray() { return writer.StartArray(); }
        bool EndArray(rapidjson::SizeType count) { return writer.EndArray(count); }
    };

    // The 8 bytes of a value in memory order, two lower-case digits each.
    void JSONWriteHex64(JSONValue& node, const void* value, JSONPoolAllocator& allocator)
    {
        static const char kDigits[] = "0123456789abcdef";
        unsigned char bytes[8];
        // The text follows the machine's byte order: on a little-endian one 0x1234 gives
        // "3412000000000000".
        std::memcpy(bytes, value, 8);
        char text[16];
        for (int i = 0; i < 8; ++i)
        {
            text[i * 2] = kDigits[bytes[i] >> 4];
            text[i * 2 + 1] = kDigits[bytes[i] & 15];
        }
        // The buffer has no terminator, so the length is passed; the allocator's copy outlives
        // this local array.
        node.SetString(text, 16, allocator);
    }

}

JSONWrite::JSONWrite(uint32_t flags)
    : TransferBase(flags, kMemTempAlloc)
    , m_NamedObjects(kMemTempAlloc)
    , m_MetaFlags(kMemTempAlloc)
    , m_Current(nullptr)
    , m_Document(nullptr, kJSONParseStackCapacity)
{
    m_NamedObjects.reserve(64);
    m_MetaFlags.reserve(64);
    // GetMetaFlags and PushMetaFlags read the last entry, so this bottom one must stay on the
    // stack.
    m_MetaFlags.push_back(0);
    // A new document is null, and AppendToNode adds only to arrays and objects.
    m_Document.SetObject();
    m_Current = &m_Document;
}

JSONWrite::~JSONWrite()
{
    // Entries left here had a Begin without an End; EndNamedObject deletes the ones it closes.
    for (NamedObject* entry : m_NamedObjects)
        LUDEX_DELETE(entry, kMemTempAlloc);
}

// The value is moved, not copied, and is null once added. With a null or scalar parent it is not
// attached.
void JSONWrite::AppendToNode(JSONValue* parent, const char* name, JSONValue& value)
{
    if (!parent)
        return;
    if (parent->IsArray())
        parent->PushBack(value, GetAllocator());
    else if (parent->IsObject())
    {
        JSONValue key;
        // The key must be a copy, since callers reuse name buffers: the matrix transfer rewrites
        // one for each cell. An existing member of that name isn't replaced; a second one is
        // added.
        key.SetString(name ? name : "", GetAllocator());
        parent->AddMember(key, value, GetAllocator());
    }
    else
    {
        constexpr int kUnexpectedNodeLogLine = 36;
        LogFormattedWithMode(kLogModeError, "Modules/JSONSerialize/Public/JSONWrite", kUnexpectedNodeLogLine, 0,
            "Unexpected node type.");
    }
}

void JSONWrite::WriteValue(int64_t v)
{
    if (GetMetaFlags() & JSONMetaFlags::kHex64)
        JSONWriteHex64(*m_Current, &v, GetAllocator());
    else
        m_Current->SetInt64(v);
}

void JSONWrite::WriteValue(uint64_t v)
{
    if (GetMetaFlags() & JSONMetaFlags::kHex64)
        JSONWriteHex64(*m_Current, &v, GetAllocator());
    else
        m_Current->SetUint64(v);
}

void JSONWrite::WriteValue(uint8_t v)
{
    if (GetMetaFlags() & JSONMetaFlags::kBoolByte)
        m_Current->SetBool(v != 0);
    else
        m_Current->SetUint(v);
}

// Zero of either sign prints as 0.0.
void JSONWrite::WriteValue(double v)
{
    // Negative zero equals 0.0 and so loses its sign. NaN compares unequal and passes through to
    // the printing handler.
    m_Current->SetDouble(v == 0.0 ? 0.0 : v);
}

void JSONWrite::WriteValue(const core::string& v)
{
    // Passing the size keeps NUL characters inside the string.
    m_Current->SetString(v.c_str(), rapidjson::SizeType(v.size()), GetAllocator());
}

void JSONWrite::WriteValue(const JSONObjectReference& v)
{
    int32_t fileID = v.instanceID;
    int64_t pathID = 0;
    // ID 0 skips the manager and is written as 0 and 0, which JSONReadObjectReference turns back
    // into no reference.
    if ((m_Flags & JSONTransferFlags::kPersistentReferences) && v.instanceID != 0)
    {
        LocalSerializedObjectIdentifier stored;
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->InstanceIDToStoredRef(v.instanceID, stored);
        fileID = stored.localSerializedFileIndex;
        pathID = stored.localIdentifierInFile;
    }
    Transfer(fileID, "m_FileID", 0x800001);
    Transfer(pathID, "m_PathID", 0x800001);
}

void JSONWrite::WriteSerializedVersion(int32_t version)
{
    // Other kinds of node are left alone without a log. Call it before the members if the version
    // is to come first.
    if (!m_Current || !m_Current->IsObject())
        return;
    char text[16];
    const int length = std::snprintf(text, sizeof(text), "%d", version);
    JSONValue value;
    value.SetString(text, rapidjson::SizeType(length), GetAllocator());
    // The key is a literal, so the document may point at it without a copy.
    m_Current->AddMember("serializedVersion", value, GetAllocator());
}

void JSONWrite::SetCurrentString(const char* text)
{
    if (m_Current)
        m_Current->SetString(text ? text : "", GetAllocator());
}

void JSONWrite::BeginNamedObject(const char* name)
{
    // Allocated singly so that m_Current stays valid when the array of pointers grows.
    NamedObject* entry = LUDEX_NEW(NamedObject, kMemTempAlloc)();
    entry->node.SetObject();
    entry->name = name ? name : "";
    m_NamedObjects.push_back(entry);
    m_Current = &entry->node;
}

void JSONWrite::EndNamedObject()
{
    if (m_NamedObjects.empty())
        return;
    NamedObject* entry = m_NamedObjects.back();
    // The parent is the entry below on the stack, or the document itself. With "a" and then "b"
    // open, ending "b" adds it to "a" and makes "a" current again.
    JSONValue* parent = m_NamedObjects.size() > 1
        ? &m_NamedObjects[m_NamedObjects.size() - 2]->node
        : static_cast<JSONValue*>(&m_Document);
    // Must come before the delete, as it moves the node's content out of the entry.
    AppendToNode(parent, entry->name.c_str(), entry->node);
    m_Current = parent;
    m_NamedObjects.pop_back();
    LUDEX_DELETE(entry, kMemTempAlloc);
}

// Named objects still open are not in the text. The document is only visited, so writing can go on
// afterwards.
void JSONWrite::OutputToString(core::string& out, bool pretty) const
{
    JSONWriteBuffer buffer;
    if (pretty)
    {
        typedef rapidjson::PrettyWriter<JSONWriteBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator> Pretty;
        Pretty writer(buffer);
        writer.SetIndent(' ', 4);
        JSONWriteNonFiniteHandler<Pretty> handler{writer};
        m_Document.Accept(handler);
    }
    else
    {
        typedef rapidjson::Writer<JSONWriteBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator> Compact;
        Compact writer(buffer);
        JSONWriteNonFiniteHandler<Compact> handler{writer};
        m_Document.Accept(handler);
    }
    // Copies the text out before the buffer is destroyed on return.
    out.assign(buffer.GetString(), buffer.GetSize());
}
