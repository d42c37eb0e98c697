// The process-wide analytics interface: engine code sends named events with a JSON payload. Null
// until an analytics module installs itself; senders then send nothing.
#pragma once

class JSONWrite;

class IAnalytics
{
public:
    virtual ~IAnalytics() = default;
    virtual void SendEvent(const char* eventName, JSONWrite& payload) = 0;
};

IAnalytics* GetIAnalytics();
void SetIAnalytics(IAnalytics* analytics);
