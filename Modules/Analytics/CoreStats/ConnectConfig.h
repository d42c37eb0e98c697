// The "connect" section of the remote configuration as the analytics client reads it, with its
// defaults; a missing document leaves every value here.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Modules/Analytics/ContinuousEvent/EventData.h"
#include "Runtime/Core/Containers/String.h"

class JSONRead;

namespace LudexEngine::Analytics
{
    // The continuous-event settings of one configured event, as the continuous events read them.
    typedef ContinuousEvent::EventDataConfig EventDataConfig;

    // The limits of one event type.
    struct LimitEventConfig
    {
        bool enabled = true;
        uint32_t maxNameLength = 100;
        uint32_t maxPerHour = 100;
        uint32_t maxItems = 10;
        uint32_t maxItemsSize = 500;
        EventDataConfig continuous;
    };

    // Event name (byte order) to its limits.
    typedef std::map<std::string, LimitEventConfig> NamedLimitEventConfig;

    // The "analytics" section: the custom-event limits.
    struct AnalyticsEventsConfig
    {
        bool enabled = true;
        // "events" / "custom_event"
        LimitEventConfig customEvent;
        // "events" / "custom_limits"
        NamedLimitEventConfig customLimits;
        // "events" / "limits": read and kept, not consulted.
        NamedLimitEventConfig limits;

        // The member `section` of the document the reader stands on; absent members keep their fields.
        void Read(const char* section, JSONRead& reader);
    };

    // Fills the record from the reader's current node, an object; absent keys keep their values.
    void ReadLimitEventConfig(JSONRead& reader, LimitEventConfig& record);
    // The member `name` of the current node: null empties the map, an object or an array of
    // {"first", "second"} pairs replaces it, anything else is logged and keeps it.
    void ReadNamedLimitEventConfig(JSONRead& reader, const char* name, NamedLimitEventConfig& map);
}

struct ConnectConfig
{
    // Every default; run once when the service creates its configuration.
    void Reset() { *this = ConnectConfig(); }
    // The member `section` of the document the reader stands on; absent members keep their fields.
    void Read(const char* section, JSONRead& reader);

    bool enabled = true;
    // Below 0: keep the service's default event version.
    int32_t protocolVersion = -1;
    bool limitUserTracking = false;
    bool playerOptedOut = false;
    core::string configEndPoint;
    core::string eventsEndPoint;
    core::string eventsNewEndPoint;
    std::vector<int32_t> appRunningTimeoutSeconds = {60, 120, 120, 300, 600, 900};
    // "session"
    int32_t resumeTimeoutSeconds = 1800;
    std::vector<int32_t> dispatchRetrySeconds = {1, 2, 30, 60, 120, 300};
    // "session" / "grouping"
    int32_t maxNumInQueue = 300;
    int32_t maxNumInGroup = 30;
    int32_t maxKbytesInGroup = 300;
    int32_t maxTimeoutSeconds = 300;
    int32_t archivedSessionExpirySeconds = 2592000;
    int32_t maxContinuousRequest = 20;
    int32_t maxContinuousRequestTimeoutSeconds = 60;
    // "events" / "limits"
    LudexEngine::Analytics::NamedLimitEventConfig limits;
};
