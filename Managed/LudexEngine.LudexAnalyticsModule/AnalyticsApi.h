// "LudexEngine.LudexAnalyticsModule.dll": the analytics scripting API. Custom events with typed
// parameters and transactions go to the engine's analytics service through internal calls; the
// engine raises the session and remote-settings notifications through the static entry points.
#pragma once

#include "Managed/Corlib/CorlibCollections.h"

namespace LudexEngine::AnalyticsApi
{
    enum class AnalyticsStatus : int32_t
    {
        Ok = 0,
        NotInitialized = 1,
        Disabled = 2,
        TooManyParameters = 3,
        SizeLimitExceeded = 4,
        RateLimited = 5,
        InvalidData = 6,
    };

    enum class AnalyticsSessionState : int32_t
    {
        kSessionStopped = 0,
        kSessionStarted = 1,
        kSessionPaused = 2,
        kSessionResumed = 3,
    };

    using ParameterDictionary = System::Collections::Generic::Dictionary<System::String*, System::Object*>;

    // A custom event being assembled: owns its native record until released.
    struct CustomEventData : System::Object
    {
        System::IntPtr m_Ptr;

        void _ctor(System::String* name);
        // Adds each entry by the exact type of its value; an unsupported reference type raises
        // ArgumentException and stops the walk (entries added before it stay). Answers true.
        bool AddEntries(ParameterDictionary* eventData);
        void Release();
        void Dispose();
        void Finalize() { Release(); }

        bool AddString(System::String* key, System::String* value);
        bool AddInt32(System::String* key, int32_t value);
        bool AddUInt32(System::String* key, uint32_t value);
        bool AddInt64(System::String* key, int64_t value);
        bool AddUInt64(System::String* key, uint64_t value);
        bool AddBool(System::String* key, bool value);
        bool AddDouble(System::String* key, double value);
    };

    struct Analytics : System::Object
    {
        static bool IsInitialized();
        // ArgumentException for an empty product id or currency; NotInitialized without the service.
        static AnalyticsStatus RecordTransaction(System::String* productId, System::Decimal amount,
            System::String* currency, System::String* receiptPurchaseData, System::String* signature,
            bool usingIAPService);
        // ArgumentException for an empty name; a null dictionary sends the name alone.
        static AnalyticsStatus SendEvent(System::String* customEventName, ParameterDictionary* eventData);

        static AnalyticsStatus Transaction(System::String* productId, double amount, System::String* currency,
            System::String* receiptPurchaseData, System::String* signature, bool usingIAPService);
        static AnalyticsStatus SendCustomEventName(System::String* customEventName);
        static AnalyticsStatus SendCustomEvent(CustomEventData* eventData);
    };

    struct AnalyticsSessionInfo : System::Object
    {
        struct SessionStateChangedHandler : System::MulticastDelegate
        {
            void Invoke(AnalyticsSessionState sessionState, int64_t sessionId, int64_t sessionElapsedTime,
                bool sessionChanged)
            {
                ostrel::InvokeDelegate<void>(this, sessionState, sessionId, sessionElapsedTime, sessionChanged);
            }
            OSTREL_DELEGATE_ASYNC
        };

        static inline ostrel::Ref<SessionStateChangedHandler> sessionStateChanged;
        static void add_sessionStateChanged(SessionStateChangedHandler* value)
        {
            ostrel::AddHandler(sessionStateChanged, value);
        }
        static void remove_sessionStateChanged(SessionStateChangedHandler* value)
        {
            ostrel::RemoveHandler(sessionStateChanged, value);
        }
        // Called by the engine.
        static void CallSessionStateChanged(AnalyticsSessionState sessionState, int64_t sessionId,
            int64_t sessionElapsedTime, bool sessionChanged);
    };

    // Looked up by the engine; no operations here.
    struct ContinuousEvent : System::Object
    {
    };

    // Single-precision and decimal values as the service receives them: a float through a decimal
    // (seven significant digits; OverflowException outside the decimal range, infinities and NaN
    // included), a decimal to the nearest double.
    double SingleThroughDecimal(float value);
    double DecimalToDouble(const System::Decimal& value);
}

// Classes of the managed namespace "LudexEngine" in this assembly.
namespace LudexEngine::AnalyticsModule
{
    struct RemoteSettings : System::Object
    {
        struct UpdatedEventHandler : System::MulticastDelegate
        {
            void Invoke(bool wasUpdatedFromServer) { ostrel::InvokeDelegate<void>(this, wasUpdatedFromServer); }
            OSTREL_DELEGATE_ASYNC
        };
        struct BeforeFetchEventHandler : System::MulticastDelegate
        {
            void Invoke() { ostrel::InvokeDelegate<void>(this); }
            OSTREL_DELEGATE_ASYNC
        };
        struct CompletedEventHandler : System::MulticastDelegate
        {
            void Invoke(bool wasUpdatedFromServer, bool settingsChanged, int32_t serverResponse)
            {
                ostrel::InvokeDelegate<void>(this, wasUpdatedFromServer, settingsChanged, serverResponse);
            }
            OSTREL_DELEGATE_ASYNC
        };

        static inline ostrel::Ref<UpdatedEventHandler> Updated;
        static inline ostrel::Ref<BeforeFetchEventHandler> BeforeFetchFromServer;
        static inline ostrel::Ref<CompletedEventHandler> Completed;
        static void add_Updated(UpdatedEventHandler* value) { ostrel::AddHandler(Updated, value); }
        static void remove_Updated(UpdatedEventHandler* value) { ostrel::RemoveHandler(Updated, value); }
        static void add_BeforeFetchFromServer(BeforeFetchEventHandler* value)
        {
            ostrel::AddHandler(BeforeFetchFromServer, value);
        }
        static void remove_BeforeFetchFromServer(BeforeFetchEventHandler* value)
        {
            ostrel::RemoveHandler(BeforeFetchFromServer, value);
        }
        static void add_Completed(CompletedEventHandler* value) { ostrel::AddHandler(Completed, value); }
        static void remove_Completed(CompletedEventHandler* value) { ostrel::RemoveHandler(Completed, value); }

        // Called by the engine.
        static void RemoteSettingsUpdated(bool wasLastUpdatedFromServer);
        static void RemoteSettingsBeforeFetchFromServer();
        static void RemoteSettingsUpdateCompleted(bool wasLastUpdatedFromServer, bool settingsChanged,
            int32_t response);
    };

    // Made by the engine, which looks the class up; owns its native settings object.
    struct RemoteConfigSettings : System::Object
    {
        struct ConfigUpdatedHandler : System::MulticastDelegate
        {
            void Invoke(bool wasUpdatedFromServer) { ostrel::InvokeDelegate<void>(this, wasUpdatedFromServer); }
            OSTREL_DELEGATE_ASYNC
        };

        System::IntPtr m_Ptr;
        ostrel::Ref<ConfigUpdatedHandler> Updated;

        void add_Updated(ConfigUpdatedHandler* value) { ostrel::AddHandler(Updated, value); }
        void remove_Updated(ConfigUpdatedHandler* value) { ostrel::RemoveHandler(Updated, value); }
        void Release();
        void Finalize() { Release(); }
        // Called by the engine; a null settings object raises NullReferenceException.
        static void RemoteConfigSettingsUpdated(RemoteConfigSettings* settings, bool wasLastUpdatedFromServer);
    };

    // Looked up by the engine; no operations here.
    struct RemoteConfigSettingsHelper : System::Object
    {
        enum class Tag : int32_t
        {
            kUnknown = 0,
            kIntVal = 1,
            kInt64Val = 2,
            kUInt64Val = 3,
            kDoubleVal = 4,
            kBoolVal = 5,
            kStringVal = 6,
            kArraySize = 7,
        };
    };
}
