// The analytics scripting API's internal calls: custom events assembled by scripts, transactions,
// and the service's availability. The limits of custom events come with the remote configuration.
#include <cstring>
#include <random>
#include <vector>

#include "Modules/Analytics/CoreStats/LudexAnalytics.h"
#include "Modules/Analytics/Public/LudexConnectSettings.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"

namespace
{
    // One parameter of a custom event, kept in the order added.
    struct CustomParameter
    {
        enum Kind
        {
            kText,
            kInt32,
            kUInt32,
            kInt64,
            kUInt64,
            kBool,
            kDouble
        };
        core::string key;
        Kind kind = kText;
        core::string text;
        int64_t integer = 0;
        uint64_t unsignedInteger = 0;
        double real = 0.0;
        bool flag = false;
    };

    // A custom event a script assembles; owned by its managed object.
    struct ScriptCustomEvent
    {
        core::string customName;
        std::vector<CustomParameter> parameters;
        uint32_t itemsSize = 0;

        bool HasParameter(const core::string& key) const
        {
            for (const CustomParameter& parameter : parameters)
                if (parameter.key == key)
                    return true;
            return false;
        }
    };

    void WriteParameter(JSONWrite& writer, const CustomParameter& p)
    {
        switch (p.kind)
        {
            case CustomParameter::kText: writer.Transfer(p.text, p.key.c_str()); break;
            case CustomParameter::kInt32: writer.Transfer(int32_t(p.integer), p.key.c_str()); break;
            case CustomParameter::kUInt32: writer.Transfer(uint32_t(p.unsignedInteger), p.key.c_str()); break;
            case CustomParameter::kInt64: writer.Transfer(p.integer, p.key.c_str()); break;
            case CustomParameter::kUInt64: writer.Transfer(p.unsignedInteger, p.key.c_str()); break;
            case CustomParameter::kBool: writer.Transfer(p.flag, p.key.c_str()); break;
            case CustomParameter::kDouble: writer.Transfer(p.real, p.key.c_str()); break;
        }
    }

    // 1 without connect settings or with analytics off in them, 2 while the service is not active.
    int32_t CheckServiceEnabled()
    {
        LudexConnectSettings* settings = GetLudexConnectSettingsPtr();
        if (settings == nullptr || !settings->m_LudexAnalyticsSettings.m_Enabled)
            return 1;
        LudexAnalytics* analytics = GetLudexAnalyticsPtr();
        return analytics != nullptr && analytics->IsEnabled() ? 0 : 2;
    }

    int32_t SendUserEvent(const ScriptCustomEvent& custom)
    {
        if (const int32_t code = CheckServiceEnabled(); code != 0)
            return code;
        LudexAnalytics* analytics = GetLudexAnalyticsPtr();
        AnalyticsEvent event("custom", 0);
        if (!custom.parameters.empty())
        {
            event.params.BeginNamedObject("custom_params");
            for (const CustomParameter& parameter : custom.parameters)
                WriteParameter(event.params, parameter);
            event.params.EndNamedObject();
        }
        event.params.Transfer(custom.customName, "name");
        analytics->SendEvent(event, nullptr, analytics->GetDefaultEventVersion(), 0, true);
        return 0;
    }

    ScriptCustomEvent& EventOf(ScriptingObjectPtr self)
    {
        void* native = ScriptingObjectGetNativePtr(self);
        if (native == nullptr)
            Scripting::RaiseArgumentNullException("_ludex_self");
        return *static_cast<ScriptCustomEvent*>(native);
    }

    template<typename Fill>
    bool AddParameter(ScriptingObjectPtr self, ScriptingStringPtr key, CustomParameter::Kind kind, uint32_t valueSize,
        Fill&& fill)
    {
        ScriptCustomEvent& event = EventOf(self);
        StringArgumentMarshaller keyText(key);
        const core::string name = keyText.GetString();
        if (event.HasParameter(name))
            return false;
        CustomParameter parameter;
        parameter.key = name;
        parameter.kind = kind;
        fill(parameter);
        if (kind == CustomParameter::kText)
            valueSize = uint32_t(parameter.text.size());
        event.itemsSize += uint32_t(name.size()) + valueSize;
        event.parameters.push_back(std::move(parameter));
        return true;
    }

    void* CustomEventData_Internal_Create(ScriptingObjectPtr, ScriptingStringPtr name)
    {
        StringArgumentMarshaller text(name);
        auto* event = LUDEX_NEW(ScriptCustomEvent, kMemDefault)();
        event->customName = text.GetString();
        return event;
    }

    void CustomEventData_Internal_Destroy(void* event)
    {
        if (event != nullptr)
            LUDEX_DELETE(static_cast<ScriptCustomEvent*>(event), kMemDefault);
    }

    bool CustomEventData_AddString(ScriptingObjectPtr self, ScriptingStringPtr key, ScriptingStringPtr value)
    {
        return AddParameter(self, key, CustomParameter::kText, 0, [&](CustomParameter& p) {
            StringArgumentMarshaller text(value);
            p.text = text.GetString();
        });
    }
    bool CustomEventData_AddInt32(ScriptingObjectPtr self, ScriptingStringPtr key, int32_t value)
    {
        return AddParameter(self, key, CustomParameter::kInt32, 4, [&](CustomParameter& p) { p.integer = value; });
    }
    bool CustomEventData_AddUInt32(ScriptingObjectPtr self, ScriptingStringPtr key, uint32_t value)
    {
        return AddParameter(self, key, CustomParameter::kUInt32, 4, [&](CustomParameter& p) {
            p.unsignedInteger = value;
        });
    }
    bool CustomEventData_AddInt64(ScriptingObjectPtr self, ScriptingStringPtr key, int64_t value)
    {
        return AddParameter(self, key, CustomParameter::kInt64, 8, [&](CustomParameter& p) { p.integer = value; });
    }
    bool CustomEventData_AddUInt64(ScriptingObjectPtr self, ScriptingStringPtr key, uint64_t value)
    {
        return AddParameter(self, key, CustomParameter::kUInt64, 8, [&](CustomParameter& p) {
            p.unsignedInteger = value;
        });
    }
    bool CustomEventData_AddBool(ScriptingObjectPtr self, ScriptingStringPtr key, bool value)
    {
        return AddParameter(self, key, CustomParameter::kBool, 1, [&](CustomParameter& p) { p.flag = value; });
    }
    bool CustomEventData_AddDouble(ScriptingObjectPtr self, ScriptingStringPtr key, double value)
    {
        return AddParameter(self, key, CustomParameter::kDouble, 8, [&](CustomParameter& p) { p.real = value; });
    }

    // No remote-config subscription is made natively yet; a handle is never set.
    void RemoteConfigSettings_Internal_Destroy(void*) {}

    bool Analytics_IsInitialized()
    {
        return GetLudexAnalyticsPtr() != nullptr;
    }

    int32_t Analytics_Transaction(ScriptingStringPtr productId, double amount, ScriptingStringPtr currency,
        ScriptingStringPtr receiptData, ScriptingStringPtr receiptSignature, bool iapService)
    {
        if (const int32_t code = CheckServiceEnabled(); code != 0)
            return code;
        StringArgumentMarshaller product(productId), money(currency), data(receiptData), signature(receiptSignature);
        if (product.GetString().empty() || money.GetString().empty())
            return 6;
        LudexAnalytics* analytics = GetLudexAnalyticsPtr();
        static std::mt19937_64 s_Ids{std::random_device{}()};
        AnalyticsEvent event("transaction", 1);
        event.params.Transfer(product.GetString(), "productid");
        event.params.Transfer(amount, "amount");
        event.params.Transfer(money.GetString(), "currency");
        event.params.Transfer(uint64_t(s_Ids()), "transactionid");
        event.params.Transfer(iapService, "iap_service");
        if (!data.GetString().empty() || !signature.GetString().empty())
        {
            event.params.BeginNamedObject("receipt");
            if (!data.GetString().empty())
                event.params.Transfer(data.GetString(), "data");
            if (!signature.GetString().empty())
                event.params.Transfer(signature.GetString(), "signature");
            event.params.EndNamedObject();
        }
        analytics->SendEvent(event, nullptr, analytics->GetDefaultEventVersion(), 0, false);
        return 0;
    }

    int32_t Analytics_SendCustomEventName(ScriptingStringPtr name)
    {
        StringArgumentMarshaller text(name);
        ScriptCustomEvent event;
        event.customName = text.GetString();
        return SendUserEvent(event);
    }

    int32_t Analytics_SendCustomEvent(ScriptingObjectPtr event)
    {
        void* native = ScriptingObjectGetNativePtr(event);
        if (native == nullptr)
            return 6;
        return SendUserEvent(*static_cast<ScriptCustomEvent*>(native));
    }
}

#define LUDEX_CUSTOM_EVENT_CALL(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_Analytics_CustomEventData, "LudexEngine.Analytics.CustomEventData", member, \
        &CustomEventData_##member)
LUDEX_CUSTOM_EVENT_CALL(Internal_Create)
LUDEX_CUSTOM_EVENT_CALL(Internal_Destroy)
LUDEX_CUSTOM_EVENT_CALL(AddString)
LUDEX_CUSTOM_EVENT_CALL(AddInt32)
LUDEX_CUSTOM_EVENT_CALL(AddUInt32)
LUDEX_CUSTOM_EVENT_CALL(AddInt64)
LUDEX_CUSTOM_EVENT_CALL(AddUInt64)
LUDEX_CUSTOM_EVENT_CALL(AddBool)
LUDEX_CUSTOM_EVENT_CALL(AddDouble)
#undef LUDEX_CUSTOM_EVENT_CALL

LUDEX_BINDING_REGISTRATION(LudexEngine_RemoteConfigSettings, "LudexEngine.RemoteConfigSettings", Internal_Destroy,
    &RemoteConfigSettings_Internal_Destroy)

#define LUDEX_ANALYTICS_CALL(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_Analytics_Analytics, "LudexEngine.Analytics.Analytics", member, \
        &Analytics_##member)
LUDEX_ANALYTICS_CALL(IsInitialized)
LUDEX_ANALYTICS_CALL(Transaction)
LUDEX_ANALYTICS_CALL(SendCustomEventName)
LUDEX_ANALYTICS_CALL(SendCustomEvent)
#undef LUDEX_ANALYTICS_CALL
