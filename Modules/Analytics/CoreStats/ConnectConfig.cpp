#include "Modules/Analytics/CoreStats/ConnectConfig.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "Modules/Analytics/CoreStats/JSONPairKey.h"

namespace LudexEngine::Analytics
{
    namespace
    {
        // Runs `fill` on the member `name` of the current node when that member is an object.
        template<class Fill>
        void WithObject(JSONRead& reader, const char* name, const char* typeName, Fill&& fill)
        {
            reader.TransferWith(name, 0, typeName, false, [&](const JSONValue& node) {
                if (node.IsObject())
                    fill();
            });
        }

        void ReadEventDataConfig(JSONRead& reader, EventDataConfig& record)
        {
            reader.Transfer(record.collector_name, "collector_name");
            reader.Transfer(record.interval, "interval");
            reader.Transfer(record.period, "period");
            reader.Transfer(record.custom, "custom");
            reader.Transfer(record.histogram_thresholds, "histogram_thresholds");
        }

        // A list of seconds: replaced by the non-zero entries among the first 20, when there is one.
        void ReadSeconds(JSONRead& reader, const char* name, std::vector<int32_t>& field)
        {
            std::vector<int32_t> read;
            reader.Transfer(read, name);
            std::vector<int32_t> kept;
            for (size_t i = 0; i < read.size() && i < 20; ++i)
            {
                if (read[i] != 0)
                    kept.push_back(read[i]);
            }
            if (!kept.empty())
                field = kept;
        }

        // Counts are unsigned in the document but feed signed fields of the dispatcher: a value above
        // the signed range would wrap negative there and switch its limit off (an archive expiry below 0
        // never expires, a queue size below 0 becomes 0), so it is kept at the largest signed value.
        void ReadCount(JSONRead& reader, const char* name, int32_t& field)
        {
            uint32_t value = uint32_t(field);
            reader.Transfer(value, name);
            if (reader.DidReadLastProperty())
                field = int32_t(std::min<uint32_t>(value, uint32_t(std::numeric_limits<int32_t>::max())));
        }

        void ReadGrouping(JSONRead& reader, ConnectConfig& config)
        {
            ReadCount(reader, "max_num_in_queue", config.maxNumInQueue);
            ReadCount(reader, "max_num_in_group", config.maxNumInGroup);
            ReadCount(reader, "max_kbytes_in_group", config.maxKbytesInGroup);
            ReadCount(reader, "max_timeout_in_sec", config.maxTimeoutSeconds);
            ReadCount(reader, "archived_session_expiry_time_in_sec", config.archivedSessionExpirySeconds);
            ReadCount(reader, "max_continuous_request", config.maxContinuousRequest);
            ReadCount(reader, "max_continuous_request_timeout_in_sec", config.maxContinuousRequestTimeoutSeconds);
        }

        void ReadSession(JSONRead& reader, ConnectConfig& config)
        {
            int32_t resume = 0;
            reader.Transfer(resume, "resume_timeout_in_sec");
            if (resume != 0)
                config.resumeTimeoutSeconds = resume;
            ReadSeconds(reader, "dispatch_retry_in_sec", config.dispatchRetrySeconds);
            WithObject(reader, "grouping", "GroupingConfig", [&] { ReadGrouping(reader, config); });
        }

        LimitEventConfig LimitsOf(JSONRead& reader, const JSONValue& node)
        {
            LimitEventConfig record;
            if (!node.IsObject())
                return record;
            const JSONValue* saved = reader.GetCurrentNode();
            const char* savedType = reader.GetCurrentTypeName();
            reader.SetCurrentNode(&node);
            reader.SetCurrentTypeName("LimitEventConfig");
            ReadLimitEventConfig(reader, record);
            reader.SetCurrentNode(saved);
            reader.SetCurrentTypeName(savedType);
            return record;
        }
    }

    std::string ReadPairKey(JSONRead& reader, const JSONValue& element)
    {
        const JSONValue* first = reader.FindMember(&element, "first");
        if (first == nullptr)
            return std::string();
        if (first->IsInt64())
            return std::to_string(first->GetInt64());
        if (first->IsUint64())
            return std::to_string(first->GetUint64());
        if (first->IsNumber())
        {
            char text[32];
            snprintf(text, sizeof(text), "%.17g", first->GetDouble());
            return text;
        }
        core::string key;
        reader.ReadValue(*first, key);
        return std::string(key.c_str(), key.size());
    }

    void ReadLimitEventConfig(JSONRead& reader, LimitEventConfig& record)
    {
        reader.Transfer(record.enabled, "enabled");
        reader.Transfer(record.maxNameLength, "limits");
        reader.Transfer(record.maxPerHour, "max_event_per_hour");
        reader.Transfer(record.maxItems, "max_num_of_items");
        reader.Transfer(record.maxItemsSize, "max_total_items_size");
        WithObject(reader, "continuous_event_config", "EventDataConfig", [&] {
            ReadEventDataConfig(reader, record.continuous);
        });
    }

    void ReadNamedLimitEventConfig(JSONRead& reader, const char* name, NamedLimitEventConfig& map)
    {
        reader.TransferWith(name, 0, "NamedLimitEventConfig", false, [&](const JSONValue& node) {
            if (node.IsNull())
            {
                map.clear();
            }
            else if (node.IsObject())
            {
                map.clear();
                for (const auto& member : node.GetObject())
                {
                    const std::string key(member.name.GetString(), member.name.GetStringLength());
                    map[key] = LimitsOf(reader, member.value);
                }
            }
            else if (node.IsArray())
            {
                map.clear();
                // An element that is no object has neither member: its key is empty and its limits the defaults.
                for (const JSONValue& element : node.GetArray())
                {
                    const bool pair = element.IsObject();
                    const JSONValue* second = pair ? reader.FindMember(&element, "second") : nullptr;
                    const std::string key = pair ? ReadPairKey(reader, element) : std::string();
                    if (map.find(key) == map.end())
                        map.emplace(key, second != nullptr ? LimitsOf(reader, *second) : LimitEventConfig());
                }
            }
            else
            {
                JSONRead::LogUnexpectedNodeType(kAnalyticsJSONReadSource);
            }
        });
    }
}

void LudexEngine::Analytics::AnalyticsEventsConfig::Read(const char* section, JSONRead& reader)
{
    WithObject(reader, section, "ConfigValue", [&] {
        reader.Transfer(enabled, "enabled");
        WithObject(reader, "events", "EventsConfig", [&] {
            WithObject(reader, "custom_event", "LimitEventConfig", [&] { ReadLimitEventConfig(reader, customEvent); });
            ReadNamedLimitEventConfig(reader, "custom_limits", customLimits);
            ReadNamedLimitEventConfig(reader, "limits", limits);
        });
    });
}

void ConnectConfig::Read(const char* section, JSONRead& reader)
{
    using namespace LudexEngine::Analytics;
    WithObject(reader, section, "ConfigValue", [&] {
        reader.Transfer(enabled, "enabled");
        reader.Transfer(eventsEndPoint, "events_end_point");
        reader.Transfer(eventsNewEndPoint, "events_new_end_point");
        reader.Transfer(configEndPoint, "config_end_point");
        reader.Transfer(limitUserTracking, "limit_user_tracking");
        reader.Transfer(playerOptedOut, "player_opted_out");
        reader.Transfer(protocolVersion, "protocol_version");
        ReadSeconds(reader, "app_running_timeout_in_sec", appRunningTimeoutSeconds);
        WithObject(reader, "session", "SessionConfig", [&] { ReadSession(reader, *this); });
        WithObject(reader, "events", "EventsConfig", [&] { ReadNamedLimitEventConfig(reader, "limits", limits); });
    });
}
