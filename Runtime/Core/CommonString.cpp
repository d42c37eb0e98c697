/*
 * Stores common type and field names as one static block of NUL-terminated texts and maps an equal
 * text from elsewhere to its address in that block. A registered initialize function builds a
 * single hash table over the block, and a matching cleanup function destroys it. Lookups first
 * test whether the pointer already lies in the block, then hash the text, pick a bucket and
 * compare contents. The table holds pointers into the static block, so a result stays valid after
 * the table is gone.
 */
#include "Runtime/Core/CommonString.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // The texts in order, each with its NUL, then the final empty text.
    constexpr char kCommonStringBuffer[] =
        "AABB\0AnimationClip\0AnimationCurve\0AnimationState\0Array\0Base\0BitField\0bitset\0bool\0char\0ColorRGBA\0"
        "Component\0data\0deque\0double\0dynamic_array\0FastPropertyName\0first\0float\0Font\0GameObject\0"
        "Generic Mono\0GradientNEW\0GUID\0GUIStyle\0int\0list\0long long\0map\0Matrix4x4f\0MdFour\0MonoBehaviour\0"
        "MonoScript\0m_ByteSize\0m_Curve\0m_EditorClassIdentifier\0m_EditorHideFlags\0m_Enabled\0m_ExtensionPtr\0"
        "m_GameObject\0m_Index\0m_IsArray\0m_IsStatic\0m_MetaFlag\0m_Name\0m_ObjectHideFlags\0m_PrefabInternal\0"
        "m_PrefabParentObject\0m_Script\0m_StaticEditorFlags\0m_Type\0m_Version\0Object\0pair\0PPtr<Component>\0"
        "PPtr<GameObject>\0PPtr<Material>\0PPtr<MonoBehaviour>\0PPtr<MonoScript>\0PPtr<Object>\0PPtr<Prefab>\0"
        "PPtr<Sprite>\0PPtr<TextAsset>\0PPtr<Texture>\0PPtr<Texture2D>\0PPtr<Transform>\0Prefab\0Quaternionf\0"
        "Rectf\0RectInt\0RectOffset\0second\0set\0short\0size\0SInt16\0SInt32\0SInt64\0SInt8\0staticvector\0string\0"
        "TextAsset\0TextMesh\0Texture\0Texture2D\0Transform\0TypelessData\0UInt16\0UInt32\0UInt64\0UInt8\0"
        "unsigned int\0unsigned long long\0unsigned short\0vector\0Vector2f\0Vector3f\0Vector4f\0"
        "m_ScriptingClassIdentifier\0Gradient\0Type*\0int2_storage\0int3_storage\0BoundsInt\0"
        "m_CorrespondingSourceObject\0m_PrefabInstance\0m_PrefabAsset\0";
    // The literal's own terminator is the final empty text.
    static_assert(sizeof(kCommonStringBuffer) == kCommonStringBufferSize, "common-string buffer size");

    CommonStringTable* g_Table = nullptr;

    void CreateCommonStringTable(void*)
    {
        // The allocation is raw memory, so the object is constructed in place and
        // DestroyCommonStringTable must run the destructor by hand before freeing under the same
        // label.
        void* memory = LUDEX_MALLOC_ALIGNED(kMemString, sizeof(CommonStringTable), 16);
        g_Table = new (memory) CommonStringTable(kMemString);
    }

    void DestroyCommonStringTable(void*)
    {
        if (!g_Table)
            return;
        g_Table->~CommonStringTable();
        LUDEX_FREE(kMemString, g_Table);
        // With the pointer null again, lookups fall back to their no-table answers instead of
        // reading freed memory.
        g_Table = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_CommonStringTableRegistration(CreateCommonStringTable,
        DestroyCommonStringTable, -1);
}

const char* GetCommonStringBuffer()
{
    return kCommonStringBuffer;
}

// The first text, AABB, takes 5 bytes with its NUL, so AnimationClip has offset 5. A pointer into
// the middle of a text also counts as inside the buffer.
int32_t GetCommonStringOffset(const char* text)
{
    return IsCommonString(text) ? int32_t(text - kCommonStringBuffer) : -1;
}

uint32_t CommonStringTable::Hash(const char* text)
{
    uint32_t h = 0x811C9DC5u;
    for (; *text; ++text)
        h = (h ^ static_cast<unsigned char>(*text)) * 16777619u;
    return h;
}

// Must give the same value as the NUL-terminated overload for the same characters, because the
// table is filled with one and searched with the other.
uint32_t CommonStringTable::Hash(const char* text, size_t length)
{
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < length; ++i)
        h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
    return h;
}

CommonStringTable::CommonStringTable(MemLabelId label) : m_Label(label)
{
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.set_memory_label(label);
    for (const char* p = kCommonStringBuffer; p < kCommonStringBuffer + kCommonStringBufferSize;
         p += std::strlen(p) + 1)
    {
        const uint32_t h = Hash(p);
        m_Buckets[h % kCommonStringTableBucketCount].push_back(Entry{h, p});
    }
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.shrink_to_fit();
}

CommonStringTable::~CommonStringTable() {}

CommonStringTable* CommonStringTable::Get()
{
    return g_Table;
}

const char* CommonStringTable::FindInTable(const char* text, size_t length) const
{
    const uint32_t h = Hash(text, length);
    // The length check comes before memcmp, so the comparison never reads past the entry and a
    // mere prefix does not match.
    for (const Entry& e : m_Buckets[h % kCommonStringTableBucketCount])
        if (e.hash == h && std::strlen(e.text) == length && std::memcmp(e.text, text, length) == 0)
            return e.text;
    return nullptr;
}

const char* CommonStringTable::Find(const char* text)
{
    if (!text || IsCommonString(text))
        return text;
    return g_Table ? g_Table->FindInTable(text, std::strlen(text)) : nullptr;
}

const char* CommonStringTable::Find(const char* text, size_t length)
{
    if (!text)
        return nullptr;
    // strlen runs only on a buffer text, since other input may lack a NUL. Seven characters of the
    // buffer's Texture2D fail this test, and the table then yields Texture.
    if (IsCommonString(text) && std::strlen(text) == length)
        return text;
    return g_Table ? g_Table->FindInTable(text, length) : nullptr;
}
