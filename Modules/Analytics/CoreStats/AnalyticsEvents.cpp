/*
 * Writes analytics events as JSON members into the caller's writer. The base event supplies the
 * time stamps, events with parameters add those flat or under a key, and purchases and custom
 * events add members of their own.
 */
#include "Modules/Analytics/CoreStats/AnalyticsEvents.h"

#include <cstring>

// Appends to the writer's current node, so the caller decides the nesting by opening an object
// first. A source that is not an object adds nothing.
void CopyJSONMembers(JSONWrite& into, const JSONWrite& from)
{
    const JSONDocument& source = from.GetDocument();
    if (!source.IsObject())
        return;
    for (auto it = source.MemberBegin(); it != source.MemberEnd(); ++it)
    {
        // Copied with the target's allocator, because the value becomes part of the target's
        // document.
        JSONValue copy(it->value, into.GetAllocator());
        into.AppendToNode(into.GetCurrentNode(), it->name.GetString(), copy);
    }
}

BaseAnalyticsEvent::BaseAnalyticsEvent(const char* eventName, int32_t eventPriority)
    : name(eventName != nullptr ? eventName : ""), priority(eventPriority)
{
}

void BaseAnalyticsEvent::Write(JSONWrite& writer) const
{
    WriteBase(writer);
}

void BaseAnalyticsEvent::WriteBase(JSONWrite& writer) const
{
    writer.Transfer(ts, "ts");
    // Zero counts as not set and is left out; ts is written even when 0.
    if (tSinceStart != 0)
        writer.Transfer(tSinceStart, "t_since_start");
}

BaseAnalyticsEventWithParam::BaseAnalyticsEventWithParam(const char* eventName, int32_t eventPriority)
    : BaseAnalyticsEvent(eventName, eventPriority)
{
}

// Keeps only the address: the external writer must outlive the event.
BaseAnalyticsEventWithParam::BaseAnalyticsEventWithParam(JSONWrite& external)
    : BaseAnalyticsEvent("", 0), m_External(&external)
{
}

bool BaseAnalyticsEventWithParam::HasParameter(const char* key) const
{
    const JSONDocument& document = GetParams().GetDocument();
    if (key == nullptr || !document.IsObject())
        return false;
    for (auto it = document.MemberBegin(); it != document.MemberEnd(); ++it)
    {
        if (std::strcmp(it->name.GetString(), key) == 0)
            return true;
    }
    return false;
}

size_t BaseAnalyticsEventWithParam::GetParameterCount() const
{
    const JSONDocument& document = GetParams().GetDocument();
    return document.IsObject() ? size_t(document.MemberCount()) : 0;
}

// With {"a":1} and an empty paramsKey the output gets "a":1 beside the other members; with the key
// "custom_params" it gets "custom_params":{"a":1}. Without parameters the key is left out too.
void BaseAnalyticsEventWithParam::WriteParams(JSONWrite& writer) const
{
    if (GetParameterCount() == 0)
        return;
    if (paramsKey.empty())
    {
        CopyJSONMembers(writer, GetParams());
        return;
    }
    writer.BeginNamedObject(paramsKey.c_str());
    CopyJSONMembers(writer, GetParams());
    writer.EndNamedObject();
}

void BaseAnalyticsEventWithParam::Write(JSONWrite& writer) const
{
    if (baseFirst)
        BaseAnalyticsEvent::Write(writer);
    WriteParams(writer);
    if (!baseFirst)
        BaseAnalyticsEvent::Write(writer);
}

void TransactionEvent::Write(JSONWrite& writer) const
{
    BaseAnalyticsEvent::Write(writer);
    writer.Transfer(productId, "productid");
    writer.Transfer(amount, "amount");
    writer.Transfer(currency, "currency");
    writer.Transfer(transactionId, "transactionid");
    writer.Transfer(iapService, "iap_service");
    // The receipt object appears only if it has at least one member.
    if (receiptData.empty() && receiptSignature.empty())
        return;
    writer.BeginNamedObject("receipt");
    if (!receiptData.empty())
        writer.Transfer(receiptData, "data");
    if (!receiptSignature.empty())
        writer.Transfer(receiptSignature, "signature");
    writer.EndNamedObject();
}

UserCustomEvent::UserCustomEvent(const core::string& name) : BaseAnalyticsEventWithParam("custom", 0), customName(name)
{
    paramsKey = "custom_params";
}

// Sets its own order, so baseFirst has no effect here. The user's name goes out as "name", while
// the base event is called "custom".
void UserCustomEvent::Write(JSONWrite& writer) const
{
    WriteParams(writer);
    WriteBase(writer);
    writer.Transfer(customName, "name");
}
