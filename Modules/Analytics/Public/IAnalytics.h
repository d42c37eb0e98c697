// The process-wide analytics interface: engine code sends named events with a JSON payload. Null
// until an analytics module installs itself; senders then send nothing.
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
    virtual ~IAnalytics() = default;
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
    virtual LudexEngine::Analytics::ContinuousEvent::Manager* GetContinuousEvents() { return nullptr; }
};

IAnalytics* GetIAnalytics();
void SetIAnalytics(IAnalytics* analytics);
