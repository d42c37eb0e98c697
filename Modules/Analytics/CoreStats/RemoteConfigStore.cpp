#include "Modules/Analytics/CoreStats/RemoteConfigStore.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/JSON/JSONRead.h"
#include "Runtime/Utilities/SpookyV2.h"

namespace
{
    void ConvertValue(const JSONValue& value, RemoteConfigValue& out, int depth)
    {
        out = RemoteConfigValue();
        if (depth > RemoteConfigStore::kMaxDepth)
            return;
        if (value.IsInt())
        {
            out.type = RemoteConfigValue::kInt32;
            out.scalar.int32Value = value.GetInt();
        }
        else if (value.IsUint() || value.IsInt64())
        {
            out.type = RemoteConfigValue::kInt64;
            out.scalar.int64Value = value.IsInt64() ? value.GetInt64() : int64_t(value.GetUint());
        }
        else if (value.IsUint64())
        {
            out.type = RemoteConfigValue::kUInt64;
            out.scalar.uint64Value = value.GetUint64();
        }
        else if (value.IsNumber())
        {
            out.type = RemoteConfigValue::kDouble;
            out.scalar.doubleValue = value.GetDouble();
        }
        else if (value.IsBool())
        {
            out.type = RemoteConfigValue::kBool;
            out.scalar.boolValue = value.GetBool();
        }
        else if (value.IsString())
        {
            out.type = RemoteConfigValue::kString;
            out.text.assign(value.GetString(), value.GetStringLength());
        }
        else if (value.IsObject())
        {
            out.type = RemoteConfigValue::kObject;
            for (const auto& member : value.GetObject())
                ConvertValue(member.value,
                    out.members[std::string(member.name.GetString(), member.name.GetStringLength())], depth + 1);
        }
        else if (value.IsArray())
        {
            out.type = RemoteConfigValue::kArray;
            out.elements.resize(value.Size());
            for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
            {
                ConvertValue(value[i], out.elements[i], depth + 1);
                if (out.elements[i].type != out.elements[0].type)
                    out.type = RemoteConfigValue::kMixedArray;
            }
        }
    }
}

RemoteConfigStore* RemoteConfigStore::Create()
{
    return LUDEX_NEW(RemoteConfigStore, kMemDefault)();
}

void RemoteConfigStore::Release()
{
    if (m_References.fetch_sub(1) == 1)
    {
        RemoteConfigStore* self = this;
        LUDEX_DELETE(self, kMemDefault);
    }
}

RemoteConfigStore::SectionList& RemoteConfigStore::GetSectionList(const char* name)
{
    std::unique_ptr<SectionList>& list = m_Sections[name];
    if (!list)
        list = std::make_unique<SectionList>();
    return *list;
}

void RemoteConfigStore::InvokeBeforeFetch()
{
    std::lock_guard<std::mutex> lock(m_ListsLock);
    m_BeforeFetch.Invoke();
}

bool RemoteConfigStore::UpdateDocument(const core::string& text, bool fromServer, bool readOk, int32_t httpStatus)
{
    bool changed = false;
    if (readOk)
    {
        uint64_t hash[2] = {0, 0};
        SpookyHash::Hash128(text.c_str(), text.size(), &hash[0], &hash[1]);
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            changed = hash[0] != m_DocumentHash[0] || hash[1] != m_DocumentHash[1];
            m_DocumentHash[0] = hash[0];
            m_DocumentHash[1] = hash[1];
        }
        if (changed)
            RebuildTree(text, fromServer);
    }
    std::lock_guard<std::mutex> lock(m_ListsLock);
    m_UpdateCompleted.Invoke(fromServer, changed, httpStatus);
    return changed;
}

void RemoteConfigStore::ClearHash()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_DocumentHash[0] = 0;
    m_DocumentHash[1] = 0;
}

void RemoteConfigStore::RebuildTree(const core::string& text, bool fromServer)
{
    m_FromServer = fromServer;
    JSONRead reader(text.c_str(), 0);
    const JSONDocument& document = reader.GetDocument();
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Values.clear();
    if (reader.GetParseErrorCode() == 0 && document.IsObject())
    {
        for (const auto& member : document.GetObject())
            ConvertValue(member.value, m_Values[std::string(member.name.GetString(), member.name.GetStringLength())],
                1);
    }
    for (auto& section : m_Sections)
    {
        const bool present = m_Values.find(section.first) != m_Values.end();
        section.second->Invoke(section.first.c_str(), reader, fromServer, present);
    }
}

const RemoteConfigValue* RemoteConfigStore::FindValue(const RemoteConfigMap& map, const char* name)
{
    auto found = map.find(name);
    return found != map.end() ? &found->second : nullptr;
}

const RemoteConfigMap* RemoteConfigStore::FindSectionObject(const char* name) const
{
    const RemoteConfigValue* value = FindValue(m_Values, name);
    return value != nullptr && value->type == RemoteConfigValue::kObject ? &value->members : nullptr;
}
