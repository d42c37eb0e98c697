// The analytics module as engine code sees it: named events with a JSON payload. Until the module
// installs its object (and again after it goes) the getter answers a do-nothing object that drops
// every event, so callers never check for null.
#pragma once

#include <cstddef>
#include <cstdint>

class JSONRead;
class JSONWrite;

// The owner of a top-level section of the remote configuration: (user data, section name, reader on
// the document, fromServer, present). Called on the cloud job worker with the configuration's lock held.
typedef void (*AnalyticsConfigSectionHandler)(void*, const char*, JSONRead&, bool, bool);

class IAnalytics
{
public:
    IAnalytics() = default;
    IAnalytics(const IAnalytics&) = delete;
    IAnalytics& operator=(const IAnalytics&) = delete;
    virtual ~IAnalytics() = default;
    // Dropped when no module is installed.
    virtual void SendEvent(const char* eventName, JSONWrite& payload) = 0;

    // A named event under prefix and version after the type check; with baseFirst "ts" and
    // "t_since_start" come before the parameters. 0 when dropped.
    virtual int SendEventWithPrefix(const char* /*name*/, uint32_t /*priority*/, JSONWrite& /*params*/,
        const char* /*prefix*/, uint32_t /*version*/, bool /*baseFirst*/)
    {
        return 0;
    }
    // A module's event of type "<prefix>.<name>.v<version>" (the default prefix when empty) over its
    // own parameter writer; the answer of the send, 0 when dropped.
    virtual int SendCustomEvent(const char* /*name*/, JSONWrite& /*params*/, uint32_t /*version*/,
        const char* /*prefix*/)
    {
        return 0;
    }
    // "apiUsage" with "api_name"; 0 when dropped.
    virtual int SendApiUsage(const char* /*apiName*/) { return 0; }
    // Registers an event type with its hourly and item limits; true when registered.
    virtual bool RegisterEvent(const char* /*name*/, uint32_t /*maxPerHour*/, uint32_t /*maxItems*/,
        const char* /*vendorKey*/, uint32_t /*version*/, const char* /*prefix*/, const char* /*extra*/)
    {
        return false;
    }
    // Keeps the service counted as enabled while one of its users wants it.
    virtual void SetServiceEnabled(const char* /*name*/, bool /*on*/) {}
    // Whether the configuration enables the event type of this full name.
    virtual bool IsConfiguredEventEnabled(const char* /*typeName*/) { return false; }
    // Adds or removes an owner of the configuration section `name`; it is told on every accepted document.
    virtual void RegisterConfigSection(const char* /*name*/, AnalyticsConfigSectionHandler /*handler*/,
        void* /*userData*/)
    {
    }
    virtual void UnregisterConfigSection(const char* /*name*/, AnalyticsConfigSectionHandler /*handler*/,
        void* /*userData*/)
    {
    }
    // Whether the project's connect settings switch analytics or performance reporting on; false
    // without them.
    virtual bool IsPerformanceReportingEnabled() { return false; }

    // Continuous events: a collector over a native function under a name (a known name keeps its
    // first collector), an event sampling a collector over periods of that many seconds, and the
    // histogram thresholds of an event, count values in its collector's type (false for no event).
    virtual void RegisterContinuousCollector(const char* /*collectorName*/, uint64_t (* /*collect*/)()) {}
    virtual void RegisterContinuousCollector(const char* /*collectorName*/, int64_t (* /*collect*/)()) {}
    virtual void ConfigureContinuousEvent(const char* /*eventName*/, bool /*enabled*/, const char* /*collectorName*/,
        float /*period*/)
    {
    }
    virtual bool SetContinuousEventThresholds(const char* /*eventName*/, size_t /*count*/, const void* /*values*/)
    {
        return false;
    }
};

IAnalytics& GetAnalyticsModule();
// Installs the module's object; null puts the do-nothing one back.
void SetAnalyticsModule(IAnalytics* module);
