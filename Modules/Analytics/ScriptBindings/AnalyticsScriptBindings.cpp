// The analytics scripting API's internal calls: custom events assembled by scripts, transactions,
// and the service's availability. The limits of custom events come with the remote configuration.
#include "Modules/Analytics/CoreStats/LudexAnalytics.h"
#include "Modules/Analytics/CoreStats/RemoteSettingsSubscription.h"
#include "Modules/Analytics/LudexConnectSettings.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"

namespace
{
    // Finds the native event behind a script object. A null object and an object without a native
    // pointer raise the same exception, and the dereference at the end relies on that raise
    // leaving the function.
    UserCustomEvent& EventOf(ScriptingObjectPtr self)
    {
        void* native = self != nullptr ? ScriptingObjectGetNativePtr(self) : nullptr;
        if (native == nullptr)
            Scripting::RaiseArgumentNullException("_ludex_self");
        return *static_cast<UserCustomEvent*>(native);
    }

    // A parameter once per key; itemsSize grows by the key's bytes and the value's size.
    template<typename T>
    bool AddParameter(ScriptingObjectPtr self, ScriptingStringPtr key, const T& value, uint32_t valueSize)
    {
        // Resolved before the key is converted, so a missing event raises first.
        UserCustomEvent& event = EventOf(self);
        StringArgumentMarshaller keyText(key);
        const core::string name = keyText.GetString();
        // A repeated key answers false and changes neither params nor itemsSize; the first value
        // stays.
        if (LudexAnalytics::HasParameter(event, name.c_str()))
            return false;
        event.params.Transfer(value, name.c_str());
        // Counts the bytes of the converted key, not script characters. An int32 under "level"
        // adds 5 + 4 = 9, and the string "abc" under the same key would add 5 + 3 = 8.
        event.itemsSize += uint32_t(name.size()) + valueSize;
        return true;
    }

    void* CustomEventData_Internal_Create(ScriptingObjectPtr, ScriptingStringPtr name)
    {
        StringArgumentMarshaller text(name);
        // The caller gets a raw pointer and has to give it back through Internal_Destroy, which
        // frees it under the same memory label.
        return LUDEX_NEW(UserCustomEvent, kMemDefault)(text.GetString());
    }

    void CustomEventData_Internal_Destroy(void* event)
    {
        if (event != nullptr)
            LUDEX_DELETE(static_cast<UserCustomEvent*>(event), kMemDefault);
    }

    bool CustomEventData_AddString(ScriptingObjectPtr self, ScriptingStringPtr key, ScriptingStringPtr value)
    {
        StringArgumentMarshaller text(value);
        // The size passed on is that of the converted text, so it matches the bytes of the value
        // that is written.
        const core::string valueText = text.GetString();
        return AddParameter(self, key, valueText, uint32_t(valueText.size()));
    }
    bool CustomEventData_AddInt32(ScriptingObjectPtr self, ScriptingStringPtr key, int32_t value)
    {
        // The size is the width of the type, not the length of the written number: 7 and 2000000
        // both count as 4.
        return AddParameter(self, key, value, 4);
    }
    bool CustomEventData_AddUInt32(ScriptingObjectPtr self, ScriptingStringPtr key, uint32_t value)
    {
        return AddParameter(self, key, value, 4);
    }
    bool CustomEventData_AddInt64(ScriptingObjectPtr self, ScriptingStringPtr key, int64_t value)
    {
        return AddParameter(self, key, value, 8);
    }
    bool CustomEventData_AddUInt64(ScriptingObjectPtr self, ScriptingStringPtr key, uint64_t value)
    {
        return AddParameter(self, key, value, 8);
    }
    bool CustomEventData_AddBool(ScriptingObjectPtr self, ScriptingStringPtr key, bool value)
    {
        // A bool counts as 1, whether it is true or false.
        return AddParameter(self, key, value, 1);
    }
    bool CustomEventData_AddDouble(ScriptingObjectPtr self, ScriptingStringPtr key, double value)
    {
        return AddParameter(self, key, value, 8);
    }

    // The script's subscription leaves its configuration store and is freed; 0 does nothing.
    void RemoteConfigSettings_Internal_Destroy(void* subscription)
    {
        RemoteSettingsSubscription::Destroy(static_cast<RemoteSettingsSubscription*>(subscription));
    }

    bool Analytics_IsInitialized()
    {
        // Tells only that the analytics object exists, not whether it would accept an event.
        return GetLudexAnalyticsPtr() != nullptr;
    }

    int32_t Analytics_Transaction(ScriptingStringPtr productId, double amount, ScriptingStringPtr currency,
        ScriptingStringPtr receiptData, ScriptingStringPtr receiptSignature, bool iapService)
    {
        LudexAnalytics* analytics = GetLudexAnalyticsPtr();
        if (analytics == nullptr)
            return kAnalyticsResultNotEnabled;
        // Named locals keep the converted texts alive until the send below returns.
        StringArgumentMarshaller product(productId), money(currency), data(receiptData), signature(receiptSignature);
        // The order differs from the script call: the amount moves to the end, after iapService.
        // The four texts are passed alike, so the compiler would not notice two of them swapped.
        return analytics->SendTransaction(product.GetString(), money.GetString(), data.GetString(),
            signature.GetString(), iapService, amount);
    }

    int32_t Analytics_SendCustomEventName(ScriptingStringPtr name)
    {
        // A missing analytics object gives a result code here, not an exception, and the name is
        // then never converted.
        LudexAnalytics* analytics = GetLudexAnalyticsPtr();
        if (analytics == nullptr)
            return kAnalyticsResultNotEnabled;
        StringArgumentMarshaller text(name);
        return analytics->SendCustomEventName(text.GetString());
    }

    int32_t Analytics_SendCustomEvent(ScriptingObjectPtr event)
    {
        // Unlike EventOf, a missing event is answered with a result code. It is tested before the
        // analytics object, so a null event gives invalid data even when analytics is absent.
        void* native = event != nullptr ? ScriptingObjectGetNativePtr(event) : nullptr;
        if (native == nullptr)
            return kAnalyticsResultInvalidData;
        LudexAnalytics* analytics = GetLudexAnalyticsPtr();
        if (analytics == nullptr)
            return kAnalyticsResultNotEnabled;
        return analytics->SendCustomEvent(static_cast<UserCustomEvent*>(native));
    }
}

// Builds the registered name and the function name from one word: AddInt32 binds
// CustomEventData_AddInt32. Renaming a function above therefore means changing its line below, and
// with it the name that is registered.
#define LUDEX_CUSTOM_EVENT_CALL(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_Analytics_CustomEventData, member, &CustomEventData_##member)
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

LUDEX_BINDING_REGISTRATION(LudexEngine_RemoteConfigSettings, Internal_Destroy, &RemoteConfigSettings_Internal_Destroy)

#define LUDEX_ANALYTICS_CALL(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_Analytics_Analytics, member, &Analytics_##member)
LUDEX_ANALYTICS_CALL(IsInitialized)
LUDEX_ANALYTICS_CALL(Transaction)
LUDEX_ANALYTICS_CALL(SendCustomEventName)
LUDEX_ANALYTICS_CALL(SendCustomEvent)
#undef LUDEX_ANALYTICS_CALL
