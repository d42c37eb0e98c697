#include "Modules/Analytics/CoreStats/PersistentValues.h"

#include "Modules/JSONSerialize/Public/JSONWrite.h"

namespace LudexEngine::Analytics
{
    core::string PersistentValues::ToText() const
    {
        JSONWrite writer;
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
        core::string text;
        writer.OutputToString(text, false);
        return text;
    }
}
