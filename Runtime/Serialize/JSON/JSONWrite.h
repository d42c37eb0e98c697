// The JSON writer: field-by-field transfers build a JSON document, printed compact or indented.
// Every field becomes a member of the node being written (an element when that node is an array);
// structured values become objects, sequences arrays.
#pragma once

#include <vector>

#include "Runtime/Serialize/JSON/JSONAllocator.h"
#include "Runtime/Serialize/JSON/JSONTypeNames.h"
#include "Runtime/Serialize/JSON/JSONValueMembers.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

class JSONWrite : public TransferBase
{
public:
    explicit JSONWrite(uint32_t flags = 0);
    ~JSONWrite();
    JSONWrite(const JSONWrite&) = delete;
    JSONWrite& operator=(const JSONWrite&) = delete;

    // One field: skipped when optional fields are skipped, else written under the name.
    template<class T>
    void Transfer(const T& value, const char* name, uint32_t metaFlags = 0)
    {
        TransferWith(name, metaFlags, [&] { WriteValue(value); });
    }
    // One field whose value the function fills (the current node starts as an empty object).
    template<class Fill>
    void TransferWith(const char* name, uint32_t metaFlags, Fill&& fill)
    {
        if (SkipsField(metaFlags))
            return;
        JSONValue node(rapidjson::kObjectType);
        JSONValue* parent = m_Current;
        PushMetaFlags(metaFlags);
        m_Current = &node;
        fill();
        if (m_Current)
            AppendToNode(parent, name, node);
        PopMetaFlags();
        m_Current = parent;
    }

    // Adds a finished value to a parent: pushed onto an array, a new member of an object.
    void AppendToNode(JSONValue* parent, const char* name, JSONValue& value);
    void PushMetaFlags(uint32_t flags) { m_MetaFlags.push_back(flags | m_MetaFlags.back()); }
    void PopMetaFlags() { m_MetaFlags.pop_back(); }
    uint32_t GetMetaFlags() const { return m_MetaFlags.back(); }
    void WriteSerializedVersion(int32_t version);
    // A type's version: "serializedVersion" is written for versions above 1.
    void SetVersion(int32_t version)
    {
        if (version > 1)
            WriteSerializedVersion(version);
    }
    // Flags of the value being written, inherited by its members.
    void AddOwnMetaFlags(uint32_t flags) { m_MetaFlags.back() |= flags; }
    void SetCurrentString(const char* text);
    // A scope of an object built by hand; Begin and End pair.
    void BeginNamedObject(const char* name);
    void EndNamedObject();
    void OutputToString(core::string& out, bool pretty) const;

    JSONValue* GetCurrentNode() { return m_Current; }
    void SetCurrentNode(JSONValue* node) { m_Current = node; }
    JSONDocument& GetDocument() { return m_Document; }
    const JSONDocument& GetDocument() const { return m_Document; }
    JSONPoolAllocator& GetAllocator() { return m_Document.GetAllocator(); }

    // Filling the current node (step 4 of a field transfer).
    void WriteValue(int8_t v) { m_Current->SetInt(v); }
    void WriteValue(int16_t v) { m_Current->SetInt(v); }
    void WriteValue(int32_t v) { m_Current->SetInt(v); }
    void WriteValue(int64_t v);
    void WriteValue(uint8_t v);
    void WriteValue(uint16_t v) { m_Current->SetUint(v); }
    void WriteValue(uint32_t v) { m_Current->SetUint(v); }
    void WriteValue(uint64_t v);
    void WriteValue(float v) { WriteValue(double(v)); }
    void WriteValue(double v);
    void WriteValue(bool v) { m_Current->SetBool(v); }
    void WriteValue(const core::string& v);
    void WriteValue(const JSONObjectReference& v);
    // Structured values: their members (JSONTransferMembers).
    template<class T>
        requires JSONHasMembers<T>
    void WriteValue(const T& v) { JSONTransferMembers(*this, v); }
    void WriteValue(const JSONManagedRefArrayItem& v) { Transfer(JSONManagedReferenceId{v.id}, "reference"); }

    template<class T>
    void WriteValue(const JSONArrayView<T>& v)
    {
        m_Current->SetArray();
        for (size_t i = 0; i < v.size; ++i)
            Transfer(v.data[i], "data", 0);
    }
    template<class T>
    void WriteValue(const dynamic_array<T>& v)
    {
        WriteValue(JSONArrayView<T>{v.data(), v.size()});
    }
    template<class T>
    void WriteValue(const std::vector<T>& v)
    {
        WriteValue(JSONArrayView<T>{v.data(), v.size()});
    }

private:
    bool SkipsField(uint32_t metaFlags) const
    {
        return (metaFlags & JSONMetaFlags::kOptionalField) && (m_Flags & JSONTransferFlags::kSkipOptionalFields);
    }

    struct NamedObject
    {
        JSONValue node;
        core::string name;
    };

    dynamic_array<NamedObject*> m_NamedObjects;
    dynamic_array<uint32_t> m_MetaFlags;
    JSONValue* m_Current;
    JSONDocument m_Document;
};
