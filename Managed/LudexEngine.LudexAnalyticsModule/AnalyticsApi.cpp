/*
 * Carries script calls to the engine's analytics service through internal calls, and engine
 * notifications back to script delegates. SendEvent is the longest path: it checks the name, asks
 * whether the service is ready, builds a CustomEventData, lets AddEntries hand each value to the
 * native Add call for its type, sends the record and disposes it. RecordTransaction makes its
 * checks in the same order but needs no record. The native record hangs on m_Ptr, which the
 * constructor fills and Release clears, so Dispose and the finalizer can both run. The macro
 * blocks at the end describe these types to the runtime.
 */
#include "Managed/LudexEngine.LudexAnalyticsModule/AnalyticsApi.h"

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.SharedInternalsModule/BindingAttributes.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace LudexEngine::AnalyticsApi
{
    namespace
    {
        using System::String;

        // The last two arguments together name the native function:
        // LudexEngine_Analytics_CustomEventData with Internal_Create pairs with the registered
        // name "LudexEngine.Analytics.CustomEventData::Internal_Create". Changing either one
        // breaks the match.
        LUDEX_ICALL_STUB(s_IsInitialized, LudexEngine_Analytics_Analytics, IsInitialized)
        LUDEX_ICALL_STUB(s_Transaction, LudexEngine_Analytics_Analytics, Transaction)
        LUDEX_ICALL_STUB(s_SendCustomEventName, LudexEngine_Analytics_Analytics, SendCustomEventName)
        LUDEX_ICALL_STUB(s_SendCustomEvent, LudexEngine_Analytics_Analytics, SendCustomEvent)
        LUDEX_ICALL_STUB(s_Create, LudexEngine_Analytics_CustomEventData, Internal_Create)
        LUDEX_ICALL_STUB(s_Destroy, LudexEngine_Analytics_CustomEventData, Internal_Destroy)
        LUDEX_ICALL_STUB(s_AddString, LudexEngine_Analytics_CustomEventData, AddString)
        LUDEX_ICALL_STUB(s_AddInt32, LudexEngine_Analytics_CustomEventData, AddInt32)
        LUDEX_ICALL_STUB(s_AddUInt32, LudexEngine_Analytics_CustomEventData, AddUInt32)
        LUDEX_ICALL_STUB(s_AddInt64, LudexEngine_Analytics_CustomEventData, AddInt64)
        LUDEX_ICALL_STUB(s_AddUInt64, LudexEngine_Analytics_CustomEventData, AddUInt64)
        LUDEX_ICALL_STUB(s_AddBool, LudexEngine_Analytics_CustomEventData, AddBool)
        LUDEX_ICALL_STUB(s_AddDouble, LudexEngine_Analytics_CustomEventData, AddDouble)

        // The text added for a parameter whose value is null.
        constexpr const char* kNullParameterText = "null";

        [[noreturn]] void RaiseArgument(const char* message)
        {
            ostrel::ThrowNew("System", "ArgumentException", message);
        }

        // Compares class pointers, so a derived class or an enum does not match its base or
        // underlying type. The value must not be null, because its klass is read directly.
        template<typename T>
        bool Is(System::Object* value)
        {
            return value->klass == ostrel::ClassOf<T>();
        }

        // Picks the Add call from the exact class of the boxed value. The null test has to come
        // first because Is reads value->klass, and the general value-type test has to follow the
        // primitives, which are value types too and would otherwise go out as text. The bool
        // answers of the Add calls are not used, so a key the service refuses does not stop the
        // walk.
        void AddEntry(CustomEventData& event, String* key, System::Object* value)
        {
            if (value == nullptr)
                event.AddString(key, ostrel::NewString(kNullParameterText));
            else if (Is<String>(value))
                event.AddString(key, static_cast<String*>(value));
            else if (Is<char16_t>(value))
            {
                const char16_t unit = ostrel::Unbox<char16_t>(value);
                // The length is given as 1 because no terminator follows the single code unit.
                event.AddString(key, ostrel::NewStringUTF16(&unit, 1));
            }
            else if (Is<int8_t>(value))
                event.AddInt32(key, ostrel::Unbox<int8_t>(value));
            else if (Is<uint8_t>(value))
                event.AddInt32(key, ostrel::Unbox<uint8_t>(value));
            else if (Is<int16_t>(value))
                event.AddInt32(key, ostrel::Unbox<int16_t>(value));
            else if (Is<int32_t>(value))
                event.AddInt32(key, ostrel::Unbox<int32_t>(value));
            else if (Is<uint16_t>(value))
                event.AddUInt32(key, ostrel::Unbox<uint16_t>(value));
            else if (Is<uint32_t>(value))
                event.AddUInt32(key, ostrel::Unbox<uint32_t>(value));
            else if (Is<int64_t>(value))
                event.AddInt64(key, ostrel::Unbox<int64_t>(value));
            else if (Is<uint64_t>(value))
                event.AddUInt64(key, ostrel::Unbox<uint64_t>(value));
            else if (Is<bool>(value))
                event.AddBool(key, ostrel::Unbox<bool>(value));
            else if (Is<float>(value))
                event.AddDouble(key, SingleThroughDecimal(ostrel::Unbox<float>(value)));
            else if (Is<double>(value))
                event.AddDouble(key, ostrel::Unbox<double>(value));
            else if (Is<System::Decimal>(value))
                event.AddDouble(key, DecimalToDouble(ostrel::Unbox<System::Decimal>(value)));
            else if (ostrel_api_class_is_value_type(value->klass))
                event.AddString(key, value->ToString());
            else
            {
                // Reached by reference types other than String, for example a boxed value's array
                // counterpart such as an int32_t array.
                const std::string message = std::string("Invalid type: ") + value->klass->name +
                    " not supported as an event parameter.";
                RaiseArgument(message.c_str());
            }
        }
    }

    // Rounds a float to the number its short decimal text shows: 0.1f becomes the double 0.1,
    // where plain widening would give 0.10000000149011612. The value is printed and parsed back,
    // once for the seven digits and, when tiny, once more for the 28 places.
    double SingleThroughDecimal(float value)
    {
        // The largest decimal magnitude: 2^96 - 1.
        constexpr double kDecimalMax = 79228162514264337593543950335.0;
        // Every ordered comparison with NaN is false, so the range test alone would let NaN
        // through; isfinite stops it.
        if (!std::isfinite(value) || std::fabs(double(value)) > kDecimalMax)
            ostrel::ThrowNew("System", "OverflowException", "Value was either too large or too small for a Decimal.");
        // Both formats fit: the longest "%.7g" text is about 13 characters, and "%.28f" is used
        // only below 1e-21, where sign, zero, point and 28 digits make 31.
        char text[48];
        std::snprintf(text, sizeof(text), "%.7g", double(value));
        const double rounded = std::strtod(text, nullptr);
        // A decimal keeps at most 28 places, so seven digits of a tiny value are cut there.
        if (std::fabs(rounded) >= 1e-21)
            return rounded;
        // At 1e-21 the first digit stands at place 21 and the seventh at place 27, so larger
        // values lose nothing to the cut. For 1.2345678e-25f the first pass gives 1.234568e-25,
        // and 28 places round that to 1.235e-25.
        std::snprintf(text, sizeof(text), "%.28f", rounded);
        const double cut = std::strtod(text, nullptr);
        // A tiny negative value is printed as "-0.000..." and parses as -0.0, which compares equal
        // to 0.0, so this turns it into a positive zero.
        return cut == 0.0 ? 0.0 : cut;
    }

    // Rebuilds the 96-bit integer from its three words, divides by ten to the power of the scale
    // and applies the sign last. A lo word of 199 with scale 2 and the sign bit set gives 199 /
    // 100, then -1.99.
    double DecimalToDouble(const System::Decimal& value)
    {
        const uint32_t flags = uint32_t(value.flags);
        // The factors are 2^64 and 2^32, the weights of the upper words. The casts to uint32_t
        // make a word with its top bit set count as a large positive number and not as a negative
        // one.
        const double magnitude = double(uint32_t(value.hi)) * 18446744073709551616.0 +
            double(uint32_t(value.mid)) * 4294967296.0 + double(uint32_t(value.lo));
        const int scale = int((flags & System::Decimal::kScaleMask) >> 16);
        // One division by the power of ten rounds once, as long as the magnitude and the power are
        // exact doubles (powers up to 10^22 are), so 1234 with scale 2 gives the double nearest to
        // 12.34.
        const double result = magnitude / std::pow(10.0, scale);
        return (flags & System::Decimal::kSignMask) != 0 ? -result : result;
    }

    void CustomEventData::_ctor(System::String* name)
    {
        m_Ptr = s_Create(this, name);
    }

    // An exception from AddEntry passes straight through, and releasing the half-filled record is
    // left to the caller. The dictionary must not be null; SendEvent handles that case before it
    // gets here.
    bool CustomEventData::AddEntries(ParameterDictionary* eventData)
    {
        auto entries = eventData->GetEnumerator();
        while (entries.MoveNext())
        {
            const auto entry = entries.get_Current();
            AddEntry(*this, entry.get_Key(), entry.get_Value());
        }
        return true;
    }

    // Shared by Dispose and Finalize. A null handle marks the record as already destroyed, so
    // repeated calls return early.
    void CustomEventData::Release()
    {
        if (m_Ptr.value == nullptr)
            return;
        s_Destroy(m_Ptr);
        // Without this reset a second Dispose would hand the same handle to s_Destroy again.
        m_Ptr.value = nullptr;
    }

    void CustomEventData::Dispose()
    {
        Release();
        // The finalizer would find a null handle by now, so the collector is spared the run.
        System::GC::SuppressFinalize(this);
    }

    // The Add calls pass the event object itself, whereas s_Destroy takes the bare handle. The
    // answer is the service's own.
    bool CustomEventData::AddString(System::String* key, System::String* value)
    {
        return s_AddString(this, key, value);
    }
    bool CustomEventData::AddInt32(System::String* key, int32_t value)
    {
        return s_AddInt32(this, key, value);
    }
    bool CustomEventData::AddUInt32(System::String* key, uint32_t value)
    {
        return s_AddUInt32(this, key, value);
    }
    bool CustomEventData::AddInt64(System::String* key, int64_t value)
    {
        return s_AddInt64(this, key, value);
    }
    bool CustomEventData::AddUInt64(System::String* key, uint64_t value)
    {
        return s_AddUInt64(this, key, value);
    }
    bool CustomEventData::AddBool(System::String* key, bool value)
    {
        return s_AddBool(this, key, value);
    }
    bool CustomEventData::AddDouble(System::String* key, double value)
    {
        return s_AddDouble(this, key, value);
    }

    bool Analytics::IsInitialized()
    {
        return s_IsInitialized();
    }

    AnalyticsStatus Analytics::Transaction(System::String* productId, double amount, System::String* currency,
        System::String* receiptPurchaseData, System::String* signature, bool usingIAPService)
    {
        // The cast takes the service's integer as it is, so the numbers in AnalyticsStatus must
        // stay in step with the service's codes: 5 arrives as RateLimited.
        return AnalyticsStatus(
            s_Transaction(productId, amount, currency, receiptPurchaseData, signature, usingIAPService));
    }

    AnalyticsStatus Analytics::SendCustomEventName(System::String* customEventName)
    {
        return AnalyticsStatus(s_SendCustomEventName(customEventName));
    }

    // Sending does not release the record; that stays the job of whoever made the event.
    AnalyticsStatus Analytics::SendCustomEvent(CustomEventData* eventData)
    {
        return AnalyticsStatus(s_SendCustomEvent(eventData));
    }

    // The argument checks come before the service check, so a missing product id or currency
    // raises even while the service is not initialized.
    AnalyticsStatus Analytics::RecordTransaction(System::String* productId, System::Decimal amount,
        System::String* currency, System::String* receiptPurchaseData, System::String* signature, bool usingIAPService)
    {
        if (System::String::IsNullOrEmpty(productId))
            RaiseArgument("Cannot set productId to an empty or null string");
        if (System::String::IsNullOrEmpty(currency))
            RaiseArgument("Cannot set currency to an empty or null string");
        if (!IsInitialized())
            return AnalyticsStatus::NotInitialized;
        // Replaces a null receipt or signature, so neither reaches the native call as null.
        System::String* empty = ostrel::NewString("");
        return Transaction(productId, DecimalToDouble(amount), currency,
            receiptPurchaseData != nullptr ? receiptPurchaseData : empty, signature != nullptr ? signature : empty,
            usingIAPService);
    }

    // An empty dictionary is not treated like a null one: it still builds a record, which is sent
    // without parameters.
    AnalyticsStatus Analytics::SendEvent(System::String* customEventName, ParameterDictionary* eventData)
    {
        if (System::String::IsNullOrEmpty(customEventName))
            RaiseArgument("Cannot set custom event name to an empty or null string");
        if (!IsInitialized())
            return AnalyticsStatus::NotInitialized;
        if (eventData == nullptr)
            return SendCustomEventName(customEventName);
        ostrel::Ref<CustomEventData> event = ostrel::New<CustomEventData>(customEventName);
        // This start value never reaches the caller: either SendCustomEvent overwrites it or an
        // exception leaves the method.
        AnalyticsStatus result = AnalyticsStatus::InvalidData;
        // C++ has no finally block, so Dispose stands on both ways out. Without the one in the
        // handler, an unsupported value would leave the native record alive until the finalizer
        // ran.
        try
        {
            event->AddEntries(eventData);
            result = SendCustomEvent(event);
        }
        catch (...)
        {
            event->Dispose();
            throw;
        }
        event->Dispose();
        return result;
    }

    void AnalyticsSessionInfo::CallSessionStateChanged(AnalyticsSessionState sessionState, int64_t sessionId,
        int64_t sessionElapsedTime, bool sessionChanged)
    {
        // The field is read once into a local, so the test and the call use the same delegate. It
        // is null while no handler is added, and the notification is then dropped.
        if (SessionStateChangedHandler* handlers = sessionStateChanged)
            handlers->Invoke(sessionState, sessionId, sessionElapsedTime, sessionChanged);
    }
}

// Classes of the managed namespace "LudexEngine" in this assembly.
namespace LudexEngine::AnalyticsModule
{
    namespace
    {
        // These classes belong to the managed namespace "LudexEngine", so the name has no
        // Analytics part, unlike the stubs above.
        LUDEX_ICALL_STUB(s_DestroySettings, LudexEngine_RemoteConfigSettings, Internal_Destroy)
    }

    void RemoteSettings::RemoteSettingsUpdated(bool wasLastUpdatedFromServer)
    {
        if (UpdatedEventHandler* handlers = Updated)
            handlers->Invoke(wasLastUpdatedFromServer);
    }

    void RemoteSettings::RemoteSettingsBeforeFetchFromServer()
    {
        if (BeforeFetchEventHandler* handlers = BeforeFetchFromServer)
            handlers->Invoke();
    }

    void RemoteSettings::RemoteSettingsUpdateCompleted(bool wasLastUpdatedFromServer, bool settingsChanged,
        int32_t response)
    {
        if (CompletedEventHandler* handlers = Completed)
            handlers->Invoke(wasLastUpdatedFromServer, settingsChanged, response);
    }

    void RemoteConfigSettings::Release()
    {
        if (m_Ptr.value == nullptr)
            return;
        s_DestroySettings(m_Ptr);
        m_Ptr.value = nullptr;
    }

    // The entry point is static, but the handlers belong to the settings object passed in, so
    // those of other settings objects are not called. RemoteSettings, by contrast, keeps its
    // handlers in static fields.
    void RemoteConfigSettings::RemoteConfigSettingsUpdated(RemoteConfigSettings* settings,
        bool wasLastUpdatedFromServer)
    {
        if (settings == nullptr)
            ostrel_aot_throw_null_reference();
        if (ConfigUpdatedHandler* handlers = settings->Updated)
            handlers->Invoke(wasLastUpdatedFromServer);
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::AnalyticsApi, "LudexEngine.LudexAnalyticsModule.dll", "LudexEngine.Analytics")
OSTREL_NAMESPACE(LudexEngine::AnalyticsModule, "LudexEngine.LudexAnalyticsModule.dll", "LudexEngine")

OSTREL_ENUM(LudexEngine::AnalyticsApi::AnalyticsStatus)
{
    OSTREL_ENUM_VALUES(Ok, NotInitialized, Disabled, TooManyParameters, SizeLimitExceeded, RateLimited, InvalidData)
}

OSTREL_ENUM(LudexEngine::AnalyticsApi::AnalyticsSessionState)
{
    // These names can end up in event data: AddEntry sends a boxed enum as its ToString text, so
    // renaming a value here changes what the service receives.
    OSTREL_ENUM_VALUES(kSessionStopped, kSessionStarted, kSessionPaused, kSessionResumed)
}

OSTREL_CLASS(LudexEngine::AnalyticsApi::CustomEventData, System::Object, Sealed)
{
    // Lets a cast to IDisposable succeed, which is how a using block reaches Dispose.
    OSTREL_IMPLEMENTS(System::IDisposable)
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_CTOR(void(System::String*))
    OSTREL_METHODS(AddEntries, Dispose, AddString, AddInt32, AddUInt32, AddInt64, AddUInt64, AddBool, AddDouble)
    OSTREL_METHOD(Release, Private)
    OSTREL_FINALIZER(Finalize)
}

OSTREL_CLASS(LudexEngine::AnalyticsApi::Analytics, System::Object, Sealed)
{
    // Its natives are members of the analytics service object.
    OSTREL_ATTRIBUTE_INIT(LudexEngine::Bindings::BindingAccessorAttribute,
        attribute->_ctor(ostrel::NewString("GetLudexAnalytics()")))
    OSTREL_METHODS(IsInitialized, RecordTransaction, SendEvent)
    OSTREL_METHOD(Transaction, Private)
    OSTREL_METHOD(SendCustomEventName, Private)
    OSTREL_METHOD(SendCustomEvent, Private)
}

OSTREL_CLASS(LudexEngine::AnalyticsApi::AnalyticsSessionInfo::SessionStateChangedHandler, System::MulticastDelegate,
    Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::AnalyticsApi::AnalyticsSessionInfo, System::Object, Sealed)
{
    OSTREL_FIELD(sessionStateChanged, Private)
    OSTREL_METHODS(add_sessionStateChanged, remove_sessionStateChanged)
    OSTREL_METHOD(CallSessionStateChanged, Internal)
}

OSTREL_CLASS(LudexEngine::AnalyticsApi::ContinuousEvent, System::Object) {}

OSTREL_CLASS(LudexEngine::AnalyticsModule::RemoteSettings::UpdatedEventHandler, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::AnalyticsModule::RemoteSettings::BeforeFetchEventHandler, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::AnalyticsModule::RemoteSettings::CompletedEventHandler, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::AnalyticsModule::RemoteSettings, System::Object, Sealed)
{
    OSTREL_FIELD(Updated, Private)
    OSTREL_FIELD(BeforeFetchFromServer, Private)
    OSTREL_FIELD(Completed, Private)
    OSTREL_METHODS(add_Updated, remove_Updated, add_BeforeFetchFromServer, remove_BeforeFetchFromServer, add_Completed,
        remove_Completed)
    OSTREL_METHOD(RemoteSettingsUpdated, Internal)
    OSTREL_METHOD(RemoteSettingsBeforeFetchFromServer, Internal)
    OSTREL_METHOD(RemoteSettingsUpdateCompleted, Internal)
}

OSTREL_CLASS(LudexEngine::AnalyticsModule::RemoteConfigSettings::ConfigUpdatedHandler, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

// Release is private and no IDisposable is listed, so the finalizer is what frees the native
// settings object.
OSTREL_CLASS(LudexEngine::AnalyticsModule::RemoteConfigSettings, System::Object, Sealed)
{
    OSTREL_FIELD(m_Ptr, Private)
    OSTREL_FIELD(Updated, Private)
    OSTREL_METHODS(add_Updated, remove_Updated)
    OSTREL_METHOD(Release, Private)
    OSTREL_METHOD(RemoteConfigSettingsUpdated, Internal)
    OSTREL_FINALIZER(Finalize)
}

OSTREL_ENUM(LudexEngine::AnalyticsModule::RemoteConfigSettingsHelper::Tag)
{
    OSTREL_ENUM_VALUES(kUnknown, kIntVal, kInt64Val, kUInt64Val, kDoubleVal, kBoolVal, kStringVal, kArraySize)
}

OSTREL_CLASS(LudexEngine::AnalyticsModule::RemoteConfigSettingsHelper, System::Object, Sealed) {}
// clang-format on
