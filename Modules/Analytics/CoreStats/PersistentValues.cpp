#include "Modules/Analytics/CoreStats/PersistentValues.h"

#include "Modules/Analytics/CoreStats/JSONPairKey.h"
#include "Runtime/Serialize/JSON/JSONWrite.h"

namespace LudexEngine::Analytics
{
    namespace
    {
        void ReadRegisteredEvents(JSONRead& reader, const JSONValue& node, PersistentEventMap& events)
        {
            if (node.IsNull())
            {
                events.clear();
                return;
            }
            if (!node.IsArray())
            {
                JSONRead::LogUnexpectedNodeType(kAnalyticsJSONReadSource);
                return;
            }
            events.clear();
            // An element that is no object has neither member: its key is empty and its value 0.
            for (const JSONValue& element : node.GetArray())
            {
                const bool pair = element.IsObject();
                uint32_t value = 0;
                const JSONValue* second = pair ? reader.FindMember(&element, "second") : nullptr;
                // Written as signed 32-bit numbers: a negative one is the upper half of the range.
                if (second != nullptr && second->IsInt() && second->GetInt() < 0)
                    value = uint32_t(second->GetInt());
                else if (second != nullptr)
                    reader.ReadValue(*second, value);
                const std::string key = pair ? ReadPairKey(reader, element) : std::string();
                events.emplace(PersistentEventName(key.data(), key.size()), value);
            }
        }
    }

    void BasePersistentValues::Clear()
    {
        appInfoHash = 0;
        appInstalled = false;
        configEtag.clear();
    }

    void BasePersistentValues::Read(JSONRead& reader)
    {
        reader.Transfer(configEtag, "config_etag");
        reader.Transfer(appInfoHash, "app_info_hash");
        reader.Transfer(appInstalled, "app_installed");
        reader.Transfer(engineVersion, "engine_ver");
        reader.Transfer(appVersion, "app_ver");
        reader.TransferWith("registered_events", 0, nullptr, false, [&](const JSONValue& node) {
            ReadRegisteredEvents(reader, node, registeredEvents);
        });
    }

    void BasePersistentValues::Write(JSONWrite& writer) const
    {
        writer.Transfer(configEtag, "config_etag");
        writer.Transfer(appInfoHash, "app_info_hash");
        writer.Transfer(appInstalled, "app_installed");
        writer.Transfer(engineVersion, "engine_ver");
        writer.Transfer(appVersion, "app_ver");
        JSONValue events(rapidjson::kArrayType);
        for (const auto& entry : registeredEvents)
        {
            JSONValue item(rapidjson::kObjectType);
            JSONValue first;
            first.SetString(entry.first.c_str(), rapidjson::SizeType(entry.first.size()), writer.GetAllocator());
            item.AddMember("first", first, writer.GetAllocator());
            item.AddMember("second", JSONValue(int32_t(entry.second)), writer.GetAllocator());
            events.PushBack(item, writer.GetAllocator());
        }
        writer.AppendToNode(writer.GetCurrentNode(), "registered_events", events);
    }

    void SavePersistentValuesToText(const BasePersistentValues& values, core::string& out)
    {
        JSONWrite writer;
        values.Write(writer);
        core::string text;
        writer.OutputToString(text, false);
        out = text;
    }

    bool LoadPersistentValuesFromText(BasePersistentValues& values, const core::string& text)
    {
        if (text.empty())
            return false;
        JSONRead reader(text.c_str(), 0);
        values.Read(reader);
        return true;
    }
}
