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
        std::memcpy(bytes, value, 8);
        char text[16];
        for (int i = 0; i < 8; ++i)
        {
            text[i * 2] = kDigits[bytes[i] >> 4];
            text[i * 2 + 1] = kDigits[bytes[i] & 15];
        }
        node.SetString(text, 16, allocator);
    }

    const char* const kJSONWriteGradientKeys[] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    const char* const kJSONWriteColorTimes[] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6",
        "ctime7"};
    const char* const kJSONWriteAlphaTimes[] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6",
        "atime7"};
    const char* const kJSONWriteStyleStates[] = {"m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal",
        "m_OnHover", "m_OnActive", "m_OnFocused"};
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
    m_MetaFlags.push_back(0);
    m_Document.SetObject();
    m_Current = &m_Document;
}

JSONWrite::~JSONWrite()
{
    for (NamedObject* entry : m_NamedObjects)
        LUDEX_DELETE(entry, kMemTempAlloc);
}

void JSONWrite::AppendToNode(JSONValue* parent, const char* name, JSONValue& value)
{
    if (!parent)
        return;
    if (parent->IsArray())
        parent->PushBack(value, GetAllocator());
    else if (parent->IsObject())
    {
        JSONValue key;
        key.SetString(name ? name : "", GetAllocator());
        parent->AddMember(key, value, GetAllocator());
    }
    else
        LogFormattedWithMode(kLogModeError, "Modules/JSONSerialize/Public/JSONWrite", 36, 0, "Unexpected node type.");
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
    m_Current->SetDouble(v == 0.0 ? 0.0 : v);
}

void JSONWrite::WriteValue(const core::string& v)
{
    m_Current->SetString(v.c_str(), rapidjson::SizeType(v.size()), GetAllocator());
}

void JSONWrite::WriteValue(const Vector2f& v)
{
    AddOwnMetaFlags(0x200000);
    Transfer(v.x, "x");
    Transfer(v.y, "y");
}

void JSONWrite::WriteValue(const Vector3f& v)
{
    AddOwnMetaFlags(0x200000);
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.z, "z");
}

void JSONWrite::WriteValue(const Vector4f& v)
{
    AddOwnMetaFlags(0x200000);
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.z, "z");
    Transfer(v.w, "w");
}

void JSONWrite::WriteValue(const Quaternionf& v)
{
    AddOwnMetaFlags(0x200000);
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.z, "z");
    Transfer(v.w, "w");
}

void JSONWrite::WriteValue(const JSONInt2& v)
{
    AddOwnMetaFlags(0x200000);
    Transfer(v.x, "x");
    Transfer(v.y, "y");
}

void JSONWrite::WriteValue(const JSONInt3& v)
{
    AddOwnMetaFlags(0x200000);
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.z, "z");
}

void JSONWrite::WriteValue(const ColorRGBAf& v)
{
    AddOwnMetaFlags(0x200000);
    Transfer(v.r, "r", 1);
    Transfer(v.g, "g", 1);
    Transfer(v.b, "b", 1);
    Transfer(v.a, "a", 1);
}

void JSONWrite::WriteValue(const ColorRGBA32& v)
{
    Transfer(v.r, "r");
    Transfer(v.g, "g");
    Transfer(v.b, "b");
    Transfer(v.a, "a");
}

void JSONWrite::WriteValue(const AABB& v)
{
    Transfer(v.m_Center, "m_Center");
    Transfer(v.m_Extent, "m_Extent");
}

void JSONWrite::WriteValue(const JSONBoundsInt& v)
{
    Transfer(v.m_Position, "m_Position");
    Transfer(v.m_Size, "m_Size");
}

void JSONWrite::WriteValue(const Rectf& v)
{
    WriteSerializedVersion(2);
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.width, "width");
    Transfer(v.height, "height");
}

void JSONWrite::WriteValue(const RectInt& v)
{
    Transfer(v.x, "x");
    Transfer(v.y, "y");
    Transfer(v.width, "width");
    Transfer(v.height, "height");
}

void JSONWrite::WriteValue(const Matrix4x4f& v)
{
    char name[4] = {'e', '0', '0', 0};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            name[1] = char('0' + row);
            name[2] = char('0' + column);
            // The name's text is copied into the document.
            Transfer(v.Get(row, column), name);
        }
}

void JSONWrite::WriteValue(const JSONBitField& v)
{
    WriteSerializedVersion(2);
    Transfer(v.m_Bits, "m_Bits", 0x400001);
}

void JSONWrite::WriteValue(const JSONPropertyName& v)
{
    Transfer(v.id, "id");
}

void JSONWrite::WriteValue(const SphericalHarmonicsL2& v)
{
    char name[8];
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
    {
        std::snprintf(name, sizeof(name), "sh[%2d]", i);
        Transfer(v.sh[i], name);
    }
}

void JSONWrite::WriteValue(const RectOffset& v)
{
    Transfer(v.left, "m_Left");
    Transfer(v.right, "m_Right");
    Transfer(v.top, "m_Top");
    Transfer(v.bottom, "m_Bottom");
}

void JSONWrite::WriteValue(const Keyframe& v)
{
    WriteSerializedVersion(3);
    Transfer(v.time, "time");
    Transfer(v.value, "value");
    Transfer(v.inSlope, "inSlope");
    Transfer(v.outSlope, "outSlope");
    Transfer(v.weightedMode, "weightedMode");
    Transfer(v.inWeight, "inWeight");
    Transfer(v.outWeight, "outWeight");
}

void JSONWrite::WriteValue(const AnimationCurve& v)
{
    WriteSerializedVersion(2);
    Transfer(JSONArrayView<Keyframe>{v.GetKeys().data(), v.GetKeys().size()}, "m_Curve", 1);
    Transfer(v.GetPreInfinityInternal(), "m_PreInfinity", 1);
    Transfer(v.GetPostInfinityInternal(), "m_PostInfinity", 1);
    Transfer(v.GetRotationOrder(), "m_RotationOrder", 1);
}

void JSONWrite::WriteValue(const Gradient& v)
{
    WriteSerializedVersion(2);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        Transfer(v.GetKey(i), kJSONWriteGradientKeys[i], 1);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        Transfer(v.GetColorTime(i), kJSONWriteColorTimes[i], 1);
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        Transfer(v.GetAlphaTime(i), kJSONWriteAlphaTimes[i], 1);
    Transfer(v.GetMode(), "m_Mode", 1);
    Transfer(uint8_t(v.GetNumColorKeys()), "m_NumColorKeys", 1);
    Transfer(uint8_t(v.GetNumAlphaKeys()), "m_NumAlphaKeys", 1);
}

void JSONWrite::WriteValue(const GUIStyleState& v)
{
    Transfer(JSONStyleReference{v.background}, "m_Background");
    Transfer(v.textColor, "m_TextColor");
}

void JSONWrite::WriteValue(const GUIStyle& v)
{
    Transfer(v.name, "m_Name");
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
        Transfer(v.states[i], kJSONWriteStyleStates[i]);
    Transfer(v.border, "m_Border");
    Transfer(v.margin, "m_Margin");
    Transfer(v.padding, "m_Padding");
    Transfer(v.overflow, "m_Overflow");
    Transfer(JSONStyleReference{v.font}, "m_Font");
    Transfer(v.fontSize, "m_FontSize");
    Transfer(v.fontStyle, "m_FontStyle");
    Transfer(v.alignment, "m_Alignment");
    Transfer(v.wordWrap, "m_WordWrap");
    Transfer(v.richText, "m_RichText");
    Transfer(v.textClipping, "m_TextClipping");
    Transfer(v.imagePosition, "m_ImagePosition");
    Transfer(v.contentOffset, "m_ContentOffset");
    Transfer(v.fixedWidth, "m_FixedWidth");
    Transfer(v.fixedHeight, "m_FixedHeight");
    Transfer(v.stretchWidth, "m_StretchWidth");
    Transfer(v.stretchHeight, "m_StretchHeight");
}

void JSONWrite::WriteValue(const JSONStyleReference& v)
{
    Transfer(v.instanceID, "instanceID");
}

void JSONWrite::WriteValue(const JSONObjectReference& v)
{
    int32_t fileID = v.instanceID;
    int64_t pathID = 0;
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
    if (!m_Current || !m_Current->IsObject())
        return;
    char text[16];
    const int length = std::snprintf(text, sizeof(text), "%d", version);
    JSONValue value;
    value.SetString(text, rapidjson::SizeType(length), GetAllocator());
    m_Current->AddMember("serializedVersion", value, GetAllocator());
}

void JSONWrite::SetCurrentString(const char* text)
{
    if (m_Current)
        m_Current->SetString(text ? text : "", GetAllocator());
}

void JSONWrite::BeginNamedObject(const char* name)
{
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
    JSONValue* parent = m_NamedObjects.size() > 1
        ? &m_NamedObjects[m_NamedObjects.size() - 2]->node
        : static_cast<JSONValue*>(&m_Document);
    AppendToNode(parent, entry->name.c_str(), entry->node);
    m_Current = parent;
    m_NamedObjects.pop_back();
    LUDEX_DELETE(entry, kMemTempAlloc);
}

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
    out.assign(buffer.GetString(), buffer.GetSize());
}
