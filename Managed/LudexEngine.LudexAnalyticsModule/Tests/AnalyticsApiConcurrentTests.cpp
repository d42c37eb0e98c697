// The analytics scripting API over a fake analytics service (records have finalizers, so the collector
// starts its finalizer thread): argument checks, result codes, the conversion of a parameter
// dictionary into a native record, record lifetime and the notifications.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Managed/LudexEngine.LudexAnalyticsModule/AnalyticsApi.h"
#include "Managed/LudexEngine.SharedInternalsModule/BindingAttributes.h"

using namespace LudexEngine::AnalyticsApi;
using LudexEngine::AnalyticsModule::RemoteConfigSettings;
using LudexEngine::AnalyticsModule::RemoteSettings;

namespace
{
    // Null becomes "(null)", so a recorded call can show a null argument apart from an empty
    // string.
    std::string Utf8(System::String* text)
    {
        if (text == nullptr)
            return "(null)";
        std::string out;
        for (int32_t i = 0; i < text->length; ++i)
            out.push_back(char(text->chars[i]));  // the tests use ASCII only
        return out;
    }

    // One native event record: its name and its parameters as "kind:value".
    struct FakeRecord
    {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };

    // Stands behind all the fake natives and logs what they were asked. Each test gets its own, so
    // handles, calls and answers do not carry over.
    struct FakeService
    {
        bool initialized = true;
        // Returned as it is by the transaction and send fakes; 0 reads as Ok.
        int32_t answer = 0;
        // Records that are still alive, by handle. FakeDestroy erases its entry, so an empty map
        // means that each record created was also released.
        std::map<intptr_t, FakeRecord> records;
        // Starts at 1 because handle 0 would be a null m_Ptr, which Release takes for a record
        // already destroyed.
        intptr_t nextHandle = 1;
        std::vector<std::string> calls;
        // Holds copies, since SendEvent disposes the live record before a test can look at it.
        std::vector<FakeRecord> sent;
        double lastAmount = 0;
        std::string lastReceipt, lastSignature;
    };
    // Global because the natives are plain function pointers without room for a context. It is
    // null between tests, so a test must not leave a live event behind: its finalizer would reach
    // FakeDestroy with no service.
    FakeService* s_Service = nullptr;

    // Logging this call lets the tests prove that the argument checks run before the service is
    // asked.
    bool FakeIsInitialized()
    {
        s_Service->calls.push_back("IsInitialized");
        return s_Service->initialized;
    }
    // The amount is kept as a double and not put into the call text, so a test can compare it
    // exactly.
    int32_t FakeTransaction(System::String* product, double amount, System::String* currency, System::String* receipt,
        System::String* signature, bool)
    {
        s_Service->calls.push_back("Transaction " + Utf8(product) + " " + Utf8(currency));
        s_Service->lastAmount = amount;
        s_Service->lastReceipt = Utf8(receipt);
        s_Service->lastSignature = Utf8(signature);
        return s_Service->answer;
    }
    int32_t FakeSendName(System::String* name)
    {
        s_Service->calls.push_back("SendCustomEventName " + Utf8(name));
        return s_Service->answer;
    }
    // A released event has a null handle and raises just as a null event does. The lookup uses
    // at(), which throws for an unknown handle, where operator[] would quietly add an empty
    // record.
    FakeRecord* RecordOf(CustomEventData* event)
    {
        if (event == nullptr || event->m_Ptr.value == nullptr)
            ostrel::Throw(ostrel_api_new_argument_null("_ludex_self"));
        return &s_Service->records.at(reinterpret_cast<intptr_t>(event->m_Ptr.value));
    }
    int32_t FakeSendEvent(CustomEventData* event)
    {
        // Has to come before RecordOf, which would raise: sending a released event answers 6,
        // InvalidData, and leaves no trace in the call log.
        if (event == nullptr || event->m_Ptr.value == nullptr)
            return 6;
        s_Service->calls.push_back("SendCustomEvent");
        s_Service->sent.push_back(*RecordOf(event));
        return s_Service->answer;
    }
    // The handle is a counter value stored in a pointer. It is never dereferenced, only cast back
    // to serve as the map key.
    System::IntPtr FakeCreate(CustomEventData*, System::String* name)
    {
        const intptr_t handle = s_Service->nextHandle++;
        s_Service->records[handle].name = Utf8(name);
        return System::IntPtr{reinterpret_cast<void*>(handle)};
    }
    void FakeDestroy(System::IntPtr handle)
    {
        // Logged before the erase and whether or not the handle is known, so a second release
        // would show up in the count even though erasing a missing key does nothing.
        s_Service->calls.push_back("Internal_Destroy");
        s_Service->records.erase(reinterpret_cast<intptr_t>(handle.value));
    }
    // The first value wins: adding "points" as 10 and then as 20 answers false and leaves "i:10".
    // The entries sit in a vector and are searched one by one, which preserves the order they were
    // added in for the tests to compare.
    bool Add(CustomEventData* event, System::String* key, const std::string& value)
    {
        FakeRecord* record = RecordOf(event);
        for (const auto& entry : record->entries)
            if (entry.first == Utf8(key))
                return false;
        record->entries.emplace_back(Utf8(key), value);
        return true;
    }
    // The prefix tells which native took the value, so 200 sent as a signed and as an unsigned
    // number stay distinguishable as "i:200" and "u:200".
    bool FakeAddString(CustomEventData* e, System::String* k, System::String* v)
    {
        return Add(e, k, "s:" + Utf8(v));
    }
    bool FakeAddInt32(CustomEventData* e, System::String* k, int32_t v)
    {
        return Add(e, k, "i:" + std::to_string(v));
    }
    bool FakeAddUInt32(CustomEventData* e, System::String* k, uint32_t v)
    {
        return Add(e, k, "u:" + std::to_string(v));
    }
    bool FakeAddInt64(CustomEventData* e, System::String* k, int64_t v)
    {
        return Add(e, k, "l:" + std::to_string(v));
    }
    bool FakeAddUInt64(CustomEventData* e, System::String* k, uint64_t v)
    {
        return Add(e, k, "ul:" + std::to_string(v));
    }
    bool FakeAddBool(CustomEventData* e, System::String* k, bool v)
    {
        return Add(e, k, v ? "b:true" : "b:false");
    }
    bool FakeAddDouble(CustomEventData* e, System::String* k, double v)
    {
        char text[40];
        // Seventeen significant digits tell any two doubles apart. The double 0.1 prints as
        // 0.10000000000000001, while a merely widened 0.1f would print as 0.10000000149011612.
        std::snprintf(text, sizeof(text), "d:%.17g", v);
        return Add(e, k, text);
    }
    // Ignores the handle and only logs, so a test may pass one that belongs to no real object.
    void FakeDestroySettings(System::IntPtr)
    {
        s_Service->calls.push_back("RemoteConfigSettings.Internal_Destroy");
    }

    // The runtime and the table of natives are set up once for the suite, the fake service anew
    // for each test.
    class AnalyticsApiConcurrent : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            ASSERT_TRUE(ostrel_api_init("AnalyticsApiTests"));
            // The suite set-up can run more than once in a process, for instance when gtest
            // repeats the tests; the flag keeps the natives from being registered again.
            static bool registered = false;
            if (registered)
                return;
            registered = true;
            const struct
            {
                const char* name;
                // Casting to const void* lets functions of different signatures share one table,
                // but it also ends type checking: each fake must match the parameters and return
                // type of its stub by hand.
                const void* function;
            } natives[] = {{"LudexEngine.Analytics.Analytics::IsInitialized", (const void*)&FakeIsInitialized},
                {"LudexEngine.Analytics.Analytics::Transaction", (const void*)&FakeTransaction},
                {"LudexEngine.Analytics.Analytics::SendCustomEventName", (const void*)&FakeSendName},
                {"LudexEngine.Analytics.Analytics::SendCustomEvent", (const void*)&FakeSendEvent},
                {"LudexEngine.Analytics.CustomEventData::Internal_Create", (const void*)&FakeCreate},
                {"LudexEngine.Analytics.CustomEventData::Internal_Destroy", (const void*)&FakeDestroy},
                {"LudexEngine.Analytics.CustomEventData::AddString", (const void*)&FakeAddString},
                {"LudexEngine.Analytics.CustomEventData::AddInt32", (const void*)&FakeAddInt32},
                {"LudexEngine.Analytics.CustomEventData::AddUInt32", (const void*)&FakeAddUInt32},
                {"LudexEngine.Analytics.CustomEventData::AddInt64", (const void*)&FakeAddInt64},
                {"LudexEngine.Analytics.CustomEventData::AddUInt64", (const void*)&FakeAddUInt64},
                {"LudexEngine.Analytics.CustomEventData::AddBool", (const void*)&FakeAddBool},
                {"LudexEngine.Analytics.CustomEventData::AddDouble", (const void*)&FakeAddDouble},
                {"LudexEngine.RemoteConfigSettings::Internal_Destroy", (const void*)&FakeDestroySettings}};
            for (const auto& native : natives)
                ostrel_api_add_internal_call(native.name, native.function);
        }
        void SetUp() override { s_Service = new FakeService(); }
        void TearDown() override
        {
            delete s_Service;
            s_Service = nullptr;
        }

        // Answers the class name of the managed exception, or "(none)" if the action returns.
        // Other C++ exceptions are not caught here and fail the test.
        template<typename Action>
        static std::string Raised(Action&& action)
        {
            try
            {
                action();
            }
            catch (const ostrel::ManagedException& exception)
            {
                return static_cast<System::Exception*>(exception.Get())->klass->name;
            }
            return "(none)";
        }
        static System::String* Str(const char* text) { return ostrel::NewString(text); }
    };
}

// Reflection finds where the class's natives live: members of the analytics service object.
TEST_F(AnalyticsApiConcurrent, TheAnalyticsClassNamesItsNativeAccessor)
{
    OstrelCustomAttrInfo* info = ostrel_api_custom_attrs_of_class(ostrel::ClassOf<Analytics>());
    ASSERT_NE(nullptr, info);
    auto* accessor = reinterpret_cast<LudexEngine::Bindings::BindingAccessorAttribute*>(
        ostrel_api_custom_attrs_get(info, ostrel::ClassOf<LudexEngine::Bindings::BindingAccessorAttribute>()));
    // The accessor is read after this call, so the test relies on the attribute object outliving
    // the info it came from.
    ostrel_api_custom_attrs_free(info);
    ASSERT_NE(nullptr, accessor);
    EXPECT_EQ("GetLudexAnalytics()", Utf8(accessor->get_Name()));
    EXPECT_EQ(0, accessor->get_Kind());
}

TEST_F(AnalyticsApiConcurrent, SendEventChecksItsArgumentsAndTheServiceBeforeSending)
{
    EXPECT_EQ("ArgumentException", Raised([] { Analytics::SendEvent(nullptr, nullptr); }));
    EXPECT_EQ("ArgumentException", Raised([] { Analytics::SendEvent(Str(""), nullptr); }));
    // Neither bad name got as far as asking IsInitialized.
    EXPECT_TRUE(s_Service->calls.empty());

    s_Service->initialized = false;
    EXPECT_EQ(AnalyticsStatus::NotInitialized, Analytics::SendEvent(Str("level"), ostrel::New<ParameterDictionary>()));
    // The service was asked once, and no record was created although a dictionary was given.
    EXPECT_EQ((std::vector<std::string>{"IsInitialized"}), s_Service->calls);

    // Without a dictionary the name goes alone; the service's answer comes back as it is.
    s_Service->initialized = true;
    // Drops the earlier entry, so the comparison below covers just the second half.
    s_Service->calls.clear();
    s_Service->answer = 5;
    EXPECT_EQ(AnalyticsStatus::RateLimited, Analytics::SendEvent(Str("level"), nullptr));
    EXPECT_EQ((std::vector<std::string>{"IsInitialized", "SendCustomEventName level"}), s_Service->calls);
}

// Covers each branch of AddEntry except the one that raises. The entries are compared as an
// ordered list, so the test also relies on the dictionary walking its keys in the order they were
// added.
TEST_F(AnalyticsApiConcurrent, ParametersAreAddedByTheExactTypeOfTheirValues)
{
    ParameterDictionary* data = ostrel::New<ParameterDictionary>();
    const char16_t unit = u'Q';
    System::Decimal price{};
    price._ctor(1234, 0, 0, 2 << 16);  // 12.34
    data->Add(Str("none"), nullptr);
    data->Add(Str("text"), Str("hello"));
    data->Add(Str("char"), ostrel::Box(unit));
    data->Add(Str("sbyte"), ostrel::Box(int8_t(-5)));
    // The unsigned samples exceed the signed type of the same width: 200 is above 127, 60000 above
    // 32767, and 4000000000 above 2147483647. Reading one with the wrong signedness would turn it
    // negative.
    data->Add(Str("byte"), ostrel::Box(uint8_t(200)));
    data->Add(Str("short"), ostrel::Box(int16_t(-300)));
    data->Add(Str("int"), ostrel::Box(int32_t(-70000)));
    data->Add(Str("ushort"), ostrel::Box(uint16_t(60000)));
    data->Add(Str("uint"), ostrel::Box(uint32_t(4000000000u)));
    data->Add(Str("long"), ostrel::Box(int64_t(-5000000000)));
    data->Add(Str("ulong"), ostrel::Box(uint64_t(18000000000000000000ull)));
    data->Add(Str("bool"), ostrel::Box(true));
    data->Add(Str("float"), ostrel::Box(0.1f));
    data->Add(Str("double"), ostrel::Box(0.25));
    data->Add(Str("decimal"), ostrel::Box(price));
    // A boxed enum has its own class and not that of int32_t, so it arrives as its name instead of
    // the number 2.
    data->Add(Str("enum"), ostrel::Box(AnalyticsSessionState::kSessionPaused));

    EXPECT_EQ(AnalyticsStatus::Ok, Analytics::SendEvent(Str("shop"), data));
    ASSERT_EQ(1u, s_Service->sent.size());
    const FakeRecord& record = s_Service->sent[0];
    EXPECT_EQ("shop", record.name);
    const std::vector<std::pair<std::string, std::string>> expected = {{"none", "s:null"}, {"text", "s:hello"},
        {"char", "s:Q"}, {"sbyte", "i:-5"}, {"byte", "i:200"}, {"short", "i:-300"}, {"int", "i:-70000"},
        {"ushort", "u:60000"}, {"uint", "u:4000000000"}, {"long", "l:-5000000000"},
        {"ulong", "ul:18000000000000000000"}, {"bool", "b:true"},
        {"float", "d:0.10000000000000001"},  // the double 0.1, not the single nearest to it
        {"double", "d:0.25"}, {"decimal", "d:12.34"}, {"enum", "s:kSessionPaused"}};
    EXPECT_EQ(expected, record.entries);
    // The record is released once the event is sent.
    EXPECT_TRUE(s_Service->records.empty());
    // Being the last call shows that the record was destroyed after the send and not before it.
    EXPECT_EQ("Internal_Destroy", s_Service->calls.back());
}

// When the walk fails, "first" is already in the record, so SendEvent has to dispose a half-filled
// one.
TEST_F(AnalyticsApiConcurrent, AnUnsupportedValueStopsTheWalkAndNothingIsSent)
{
    ParameterDictionary* data = ostrel::New<ParameterDictionary>();
    data->Add(Str("first"), ostrel::Box(int32_t(1)));
    // An array is a reference type with no branch of its own in AddEntry, so it raises and "after"
    // is never reached.
    data->Add(Str("list"), ostrel::Array<int32_t>::New(2));
    data->Add(Str("after"), ostrel::Box(int32_t(2)));
    EXPECT_EQ("ArgumentException", Raised([&] { Analytics::SendEvent(Str("bad"), data); }));
    EXPECT_TRUE(s_Service->sent.empty());
    EXPECT_TRUE(s_Service->records.empty());  // disposed on the way out

    // A float outside the decimal range raises the conversion's overflow.
    ParameterDictionary* huge = ostrel::New<ParameterDictionary>();
    huge->Add(Str("inf"), ostrel::Box(std::numeric_limits<float>::infinity()));
    EXPECT_EQ("OverflowException", Raised([&] { Analytics::SendEvent(Str("huge"), huge); }));
    EXPECT_TRUE(s_Service->records.empty());
}

// A single goes through a decimal: seven significant digits, and no more than 28 places.
TEST(AnalyticsApiSingles, ASingleKeepsSevenDigitsAndTheDecimalsPlaces)
{
    // The value 3.4e28f is still below the decimal maximum of about 7.9e28. At the small end,
    // 6e-29 rounds up to one unit in the 28th place, while 3e-29 rounds down to zero.
    const struct
    {
        float value;
        double expected;
    } cases[] = {{0.1f, 0.1}, {-123456.789f, -123456.8}, {3.4e28f, 3.4e28}, {1.2345678e-25f, 1.235e-25},
        {6e-29f, 1e-28}, {3e-29f, 0.0}, {1e-30f, 0.0}, {-1e-30f, 0.0}};
    for (const auto& c : cases)
    {
        const double sent = SingleThroughDecimal(c.value);
        // Exact equality is intended: the result has to be the very double that the literal
        // denotes.
        EXPECT_EQ(c.expected, sent) << c.value;
        // Since -0.0 == 0.0 holds, the comparison above would accept a negative zero from -1e-30f;
        // the sign bit reveals it.
        EXPECT_FALSE(std::signbit(sent) && sent == 0.0) << c.value;
    }
}

TEST_F(AnalyticsApiConcurrent, RecordsRejectRepeatedKeysAndAreReleasedOnce)
{
    ostrel::Ref<CustomEventData> event = ostrel::New<CustomEventData>(Str("score"));
    EXPECT_TRUE(event->AddInt32(Str("points"), 10));
    EXPECT_FALSE(event->AddInt32(Str("points"), 20));
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"points", "i:10"}}),
        s_Service->records.begin()->second.entries);
    // Disposable as a script sees it: through the interface, as a using block disposes it.
    System::IDisposable* disposable = ostrel::As<System::IDisposable>(event.Get());
    ASSERT_NE(nullptr, disposable);
    disposable->Dispose();
    event->Dispose();
    // Two Dispose calls, one through the interface and one direct, destroy the record once,
    // because the first one cleared m_Ptr.
    EXPECT_EQ(1, std::count(s_Service->calls.begin(), s_Service->calls.end(), "Internal_Destroy"));
    // A released record raises ArgumentNullException from the service; sending it answers 6.
    EXPECT_EQ("ArgumentNullException", Raised([&] { event->AddBool(Str("late"), true); }));
    EXPECT_EQ(AnalyticsStatus::InvalidData, Analytics::SendCustomEvent(event));
}

TEST_F(AnalyticsApiConcurrent, TransactionsCheckTheirTextsAndSendTheAmountAsADouble)
{
    System::Decimal amount{};
    // The sign is the top bit and the scale starts at bit 16. The flags are put together as
    // unsigned because 0x80000000 does not fit an int32_t, and then cast.
    amount._ctor(199, 0, 0, int32_t(0x80000000u | (2u << 16)));  // -1.99
    EXPECT_EQ("ArgumentException", Raised([&] {
        Analytics::RecordTransaction(Str(""), amount, Str("EUR"), nullptr, nullptr, false);
    }));
    EXPECT_EQ("ArgumentException", Raised([&] {
        Analytics::RecordTransaction(Str("gems"), amount, nullptr, nullptr, nullptr, false);
    }));
    EXPECT_TRUE(s_Service->calls.empty());
    EXPECT_EQ(AnalyticsStatus::Ok,
        Analytics::RecordTransaction(Str("gems"), amount, Str("EUR"), nullptr, Str("sig"), true));
    EXPECT_EQ("Transaction gems EUR", s_Service->calls.back());
    // Exact comparison works because 199 / 100 rounds to the same double as the literal 1.99.
    EXPECT_EQ(-1.99, s_Service->lastAmount);
    // A null receipt passed on unchanged would read "(null)" here.
    EXPECT_EQ("", s_Service->lastReceipt);
    EXPECT_EQ("sig", s_Service->lastSignature);
    s_Service->initialized = false;
    EXPECT_EQ(AnalyticsStatus::NotInitialized,
        Analytics::RecordTransaction(Str("gems"), amount, Str("EUR"), nullptr, nullptr, false));
}

namespace
{
    // Shared by the handlers below, which are plain functions and have no fixture to write to.
    // SetUp does not reset it, so the test clears it itself.
    std::vector<std::string> s_Heard;
    void HeardSession(AnalyticsSessionState state, int64_t id, int64_t elapsed, bool changed)
    {
        s_Heard.push_back("session " + std::to_string(int(state)) + " " + std::to_string(id) + " " +
            std::to_string(elapsed) + (changed ? " changed" : ""));
    }
    // Ignores its arguments; the position of its fixed word in the list shows when it was called.
    void HeardSessionAgain(AnalyticsSessionState, int64_t, int64_t, bool)
    {
        s_Heard.push_back("second");
    }
    void HeardUpdated(bool fromServer)
    {
        s_Heard.push_back(fromServer ? "updated from server" : "updated");
    }
    void HeardCompleted(bool fromServer, bool changed, int32_t response)
    {
        // to_string has no bool overload, so the flags print as 1 and 0: true, false and 304 give
        // "completed 10 304".
        s_Heard.push_back(
            "completed " + std::to_string(fromServer) + std::to_string(changed) + " " + std::to_string(response));
    }
}

TEST_F(AnalyticsApiConcurrent, TheEngineRaisesTheNotificationsToTheirHandlersInOrder)
{
    s_Heard.clear();
    // Without handlers nothing happens.
    AnalyticsSessionInfo::CallSessionStateChanged(AnalyticsSessionState::kSessionStarted, 1, 2, true);
    RemoteSettings::RemoteSettingsBeforeFetchFromServer();
    EXPECT_TRUE(s_Heard.empty());

    using Handler = AnalyticsSessionInfo::SessionStateChangedHandler;
    Handler* first = ostrel::NewDelegate<Handler, &HeardSession>();
    Handler* second = ostrel::NewDelegate<Handler, &HeardSessionAgain>();
    // The order of these two calls matters: the expected list has the first handler's line before
    // "second".
    AnalyticsSessionInfo::add_sessionStateChanged(first);
    AnalyticsSessionInfo::add_sessionStateChanged(second);
    RemoteSettings::add_Updated(ostrel::NewDelegate<RemoteSettings::UpdatedEventHandler, &HeardUpdated>());
    RemoteSettings::add_Completed(ostrel::NewDelegate<RemoteSettings::CompletedEventHandler, &HeardCompleted>());
    AnalyticsSessionInfo::CallSessionStateChanged(AnalyticsSessionState::kSessionResumed, 77, 3000, true);
    RemoteSettings::RemoteSettingsUpdated(true);
    RemoteSettings::RemoteSettingsUpdateCompleted(true, false, 304);
    EXPECT_EQ(
        (std::vector<std::string>{"session 3 77 3000 changed", "second", "updated from server", "completed 10 304"}),
        s_Heard);
    // These handler fields are static and outlive the test, so they are emptied here. Handlers
    // left in place would be called again by a later notification in the same process.
    AnalyticsSessionInfo::remove_sessionStateChanged(first);
    AnalyticsSessionInfo::remove_sessionStateChanged(second);
    RemoteSettings::Updated = nullptr;
    RemoteSettings::Completed = nullptr;

    EXPECT_EQ("NullReferenceException", Raised([] {
        RemoteConfigSettings::RemoteConfigSettingsUpdated(nullptr, true);
    }));
    s_Heard.clear();
    RemoteConfigSettings* settings = ostrel::New<RemoteConfigSettings>();
    settings->add_Updated(ostrel::NewDelegate<RemoteConfigSettings::ConfigUpdatedHandler, &HeardUpdated>());
    // Passing false selects the short text, "updated", and shows that the flag reaches the handler
    // unchanged.
    RemoteConfigSettings::RemoteConfigSettingsUpdated(settings, false);
    EXPECT_EQ((std::vector<std::string>{"updated"}), s_Heard);
    // An object made here has no native settings behind it. Release needs a handle that is not
    // null to get as far as the destroy call, and the fake never looks at its value.
    settings->m_Ptr.value = reinterpret_cast<void*>(intptr_t(9));
    settings->Release();
    settings->Release();
    // The second Release stops at the null check, so the count stays at one.
    EXPECT_EQ(1, std::count(s_Service->calls.begin(), s_Service->calls.end(), "RemoteConfigSettings.Internal_Destroy"));
}
