// The JSON reader: a text parsed once, then field-by-field transfers that find each field's member
// in the object standing for the value being read (former field names considered) and convert it.
// A member that is absent leaves the value as it was. Nothing here throws or stops early.
#pragma once

#include <cstring>
#include <type_traits>

#include "Runtime/Serialize/JSON/JSONAllocator.h"
#include "Runtime/Serialize/JSON/JSONTypeNames.h"
#include "Runtime/Serialize/JSON/JSONValueMembers.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

class JSONRead : public TransferBase
{
public:
    // Parses the NUL-terminated text. In situ, strings are decoded inside the text, which must
    // outlive the reader; otherwise the document keeps copies. Never fails: see GetParseErrorCode.
    JSONRead(char* text, uint32_t flags, MemLabelId label, bool inSitu);
    JSONRead(const char* text, uint32_t flags, MemLabelId label = kMemTempAlloc);
    ~JSONRead();
    JSONRead(const JSONRead&) = delete;
    JSONRead& operator=(const JSONRead&) = delete;

    // 0 for success, else RapidJSON's error code.
    int GetParseErrorCode() const { return int(m_Document.GetParseError()); }
    size_t GetParseErrorOffset() const { return m_Document.GetErrorOffset(); }
    const JSONDocument& GetDocument() const { return m_Document; }

    // One field. A null name takes the next element while the current node is an array.
    template<class T>
    void Transfer(T& value, const char* name, uint32_t metaFlags = 0, bool ownTypeName = false)
    {
        TransferWith(name, metaFlags, JSONTypeName<T>::kName, ownTypeName, [&](const JSONValue& node) {
            ReadValue(node, value);
        });
    }
    // One field whose member the function converts; typeName is the value's own type name.
    template<class Fill>
    void TransferWith(const char* name, uint32_t metaFlags, const char* typeName, bool ownTypeName, Fill&& fill)
    {
        m_DidRead = false;
        m_SequenceRejected = false;
        if (SkipsField(metaFlags))
            return;
        const JSONValue* saved = m_Current;
        if (name ? (!m_Current || !m_Current->IsObject()) : (!m_Current || !m_Current->IsArray()))
            return;
        const JSONValue* found = GetValueForKey(ownTypeName ? typeName : m_TypeName, m_Current, name);
        const char* savedType = m_TypeName;
        m_Current = found;
        m_TypeName = typeName;
        if (found)
        {
            // The enclosing value's entry waits in this frame while the member is read.
            const MetaEntry outer = m_Top;
            m_Top = MetaEntry{-1, metaFlags | outer.metaFlags};
            fill(*found);
            m_DidRead = true;
            m_Top = outer;
        }
        m_Current = saved;
        m_TypeName = savedType;
    }

    bool DidReadLastProperty() const { return m_DidRead; }
    // The last field was a sequence whose member was neither null nor an array (logged).
    bool LastSequenceWasRejected() const { return m_SequenceRejected; }
    void SetSequenceRejected() { m_SequenceRejected = true; }
    void SetVersion(int32_t version) { m_DeclaredVersion = version; }
    int32_t GetVersion();
    void PushMetaFlags(uint32_t flags)
    {
        m_Outer.push_back(m_Top);
        m_Top = MetaEntry{-1, flags | m_Top.metaFlags};
    }
    void PopMetaFlags()
    {
        m_Top = m_Outer.back();
        m_Outer.pop_back();
    }
    uint32_t GetMetaFlags() const { return m_Top.metaFlags; }
    // Flags of the value being read, inherited by its members.
    void AddOwnMetaFlags(uint32_t flags) { m_Top.metaFlags |= flags; }

    // Member lookup with former names (type name may be null), and without.
    const JSONValue* GetValueForKey(const char* typeName, const JSONValue* node, const char* name);
    const JSONValue* FindMember(const JSONValue* node, const char* name);
    const JSONValue* GetCurrentNode() const { return m_Current; }
    void SetCurrentNode(const JSONValue* node) { m_Current = node; }
    const char* GetCurrentTypeName() const { return m_TypeName; }
    void SetCurrentTypeName(const char* typeName) { m_TypeName = typeName; }
    // The pending managed-reference assignments while a script object is read.
    void* GetManagedTransferContext() const { return m_ManagedReferenceRegistry; }

    // Converting a node (step 6 of a field transfer); structured values read their members from
    // the current node, which is the node given.
    void ReadValue(const JSONValue& node, int8_t& v);
    void ReadValue(const JSONValue& node, int16_t& v);
    void ReadValue(const JSONValue& node, int32_t& v);
    void ReadValue(const JSONValue& node, int64_t& v);
    void ReadValue(const JSONValue& node, uint8_t& v);
    void ReadValue(const JSONValue& node, uint16_t& v);
    void ReadValue(const JSONValue& node, uint32_t& v);
    void ReadValue(const JSONValue& node, uint64_t& v);
    void ReadValue(const JSONValue& node, float& v);
    void ReadValue(const JSONValue& node, double& v);
    void ReadValue(const JSONValue& node, bool& v);
    void ReadValue(const JSONValue& node, core::string& v);
    void ReadValue(const JSONValue& node, JSONObjectReference& v);
    // Structured values: their members (JSONTransferMembers), read from the current node.
    template<class T>
        requires JSONHasMembers<T>
    void ReadValue(const JSONValue&, T& v) { JSONTransferMembers(*this, v); }

    // Sequences: null empties, an array gives its length (new elements start at the element
    // type's default), anything else logs "Unexpected node type." and leaves the sequence.
    template<class Sequence>
    void ReadSequence(const JSONValue& node, Sequence& v)
    {
        typedef typename Sequence::value_type Element;
        if (node.IsNull())
        {
            v.clear();
            return;
        }
        if (!node.IsArray())
        {
            LogUnexpectedNodeType();
            m_SequenceRejected = true;
            return;
        }
        const size_t n = node.Size();
        ResizeSequence(v, n);
        const char* savedType = m_TypeName;
        for (size_t i = 0; i < n; ++i)
        {
            const JSONValue& element = node[rapidjson::SizeType(i)];
            m_Current = &element;
            m_TypeName = JSONTypeName<Element>::kName;
            // Each element's own version is looked up in its own object.
            m_Top.version = -1;
            ReadValue(element, v[i]);
        }
        m_Current = &node;
        m_TypeName = savedType;
    }
    template<class T>
    void ReadValue(const JSONValue& node, dynamic_array<T>& v)
    {
        ReadSequence(node, v);
    }
    template<class T>
    void ReadValue(const JSONValue& node, std::vector<T>& v)
    {
        ReadSequence(node, v);
    }

    // The reader's source names the report; a module built against the reader's header by another path
    // (the analytics module: "./Modules/JSONSerialize/Public/JSONRead") gives that name.
    static constexpr const char* kSourceName = "Modules/JSONSerialize/Public/JSONRead";
    static void LogUnexpectedNodeType(const char* source = kSourceName);

private:
    struct MetaEntry
    {
        int32_t version;
        uint32_t metaFlags;
    };

    void Reset();
    bool SkipsField(uint32_t metaFlags) const
    {
        return (metaFlags & JSONMetaFlags::kOptionalField) && (m_Flags & JSONTransferFlags::kSkipOptionalFields);
    }
    // A new element: zero for plain values, else the type's default (keyframe weights 1/3).
    template<class T>
    static T DefaultElement()
    {
        if constexpr (std::is_same_v<T, Keyframe> || !std::is_trivially_copyable_v<T>)
            return T();
        else
        {
            T value;
            std::memset(static_cast<void*>(&value), 0, sizeof(T));
            return value;
        }
    }
    template<class T>
    static void ResizeSequence(dynamic_array<T>& v, size_t n)
    {
        v.resize_initialized(n, DefaultElement<T>());
    }
    template<class T>
    static void ResizeSequence(std::vector<T>& v, size_t n)
    {
        v.resize(n, DefaultElement<T>());
    }

    int32_t m_DeclaredVersion;
    const char* m_TypeName;
    bool m_DidRead;
    bool m_SequenceRejected;
    const JSONValue* m_Current;
    // The value being read: its version (-1 until asked) and flags; the entries of the values
    // around it that PushMetaFlags saved.
    MetaEntry m_Top;
    dynamic_array<MetaEntry> m_Outer;
    JSONDocument m_Document;
    dynamic_array<int32_t> m_ArrayCursors;
};
