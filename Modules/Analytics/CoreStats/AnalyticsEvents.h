// The analytics event classes: each writes its own members into the event record's object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialize/JSON/JSONWrite.h"

class BaseAnalyticsEvent
{
public:
    BaseAnalyticsEvent(const char* eventName, int32_t eventPriority);
    virtual ~BaseAnalyticsEvent() = default;
    BaseAnalyticsEvent(const BaseAnalyticsEvent&) = delete;
    BaseAnalyticsEvent& operator=(const BaseAnalyticsEvent&) = delete;

    // "ts", then "t_since_start" when it is not 0.
    virtual void Write(JSONWrite& writer) const;

    core::string name;
    int32_t priority;
    uint64_t ts = 0;
    uint64_t tSinceStart = 0;

protected:
    void WriteBase(JSONWrite& writer) const;
};

// An event with a parameter object: its own, or a writer the caller keeps.
class BaseAnalyticsEventWithParam : public BaseAnalyticsEvent
{
public:
    BaseAnalyticsEventWithParam(const char* eventName, int32_t eventPriority);
    // An empty name and priority 0 over the caller's writer.
    explicit BaseAnalyticsEventWithParam(JSONWrite& external);

    // The parameters under paramsKey when it is set, else as members of the event object; then the
    // base output (before the parameters with baseFirst).
    void Write(JSONWrite& writer) const override;

    JSONWrite& GetParams() { return m_External != nullptr ? *m_External : params; }
    const JSONWrite& GetParams() const { return m_External != nullptr ? *m_External : params; }
    bool HasParameter(const char* key) const;
    size_t GetParameterCount() const;

    JSONWrite params;
    core::string paramsKey;
    bool baseFirst = false;

protected:
    void WriteParams(JSONWrite& writer) const;

private:
    JSONWrite* m_External = nullptr;
};

// The events of the service's own life and of other modules.
typedef BaseAnalyticsEventWithParam AnalyticsEvent;

class TransactionEvent : public BaseAnalyticsEvent
{
public:
    TransactionEvent() : BaseAnalyticsEvent("transaction", 1) {}
    void Write(JSONWrite& writer) const override;

    core::string productId;
    double amount = 0.0;
    core::string currency;
    uint64_t transactionId = 0;
    bool iapService = false;
    core::string receiptData;
    core::string receiptSignature;
};

// A custom event a script assembles; itemsSize is kept by the bindings that add parameters.
class UserCustomEvent : public BaseAnalyticsEventWithParam
{
public:
    explicit UserCustomEvent(const core::string& name);
    void Write(JSONWrite& writer) const override;

    core::string customName;
    uint32_t itemsSize = 0;
};

// Copies the members of from's object into the current node of into.
void CopyJSONMembers(JSONWrite& into, const JSONWrite& from);
