// The analytics module as engine code sees it: named events with a JSON payload. Until the module
// installs its object (and again after it goes) the getter answers a do-nothing object that drops
// every event, so callers never check for null.
#pragma once

#include <cstdint>

class JSONWrite;

namespace LudexEngine::Analytics::ContinuousEvent
{
    class Manager;
}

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
    // Keeps the service counted as enabled while one of its users wants it.
    virtual void SetServiceEnabled(const char* /*name*/, bool /*on*/) {}
    // Whether the configuration enables the event type of this full name.
    virtual bool IsConfiguredEventEnabled(const char* /*typeName*/) { return false; }
    // The continuous-event store; null when the module keeps none.
    virtual LudexEngine::Analytics::ContinuousEvent::Manager* GetContinuousEvents() { return nullptr; }
};

IAnalytics& GetAnalyticsModule();
// Installs the module's object; null puts the do-nothing one back.
void SetAnalyticsModule(IAnalytics* module);
