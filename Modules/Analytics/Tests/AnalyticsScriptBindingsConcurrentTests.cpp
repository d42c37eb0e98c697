// The analytics scripting API over the engine's own internal calls, without connect settings:
// records refuse repeated keys and released owners, and sends answer their refusal codes (records
// have finalizers, so the collector starts its finalizer thread).
#include <gtest/gtest.h>

#include <string>

#include "Managed/LudexEngine.LudexAnalyticsModule/AnalyticsApi.h"
#include "Modules/Analytics/CoreStats/LudexAnalytics.h"
#include "Modules/Analytics/CoreStats/RemoteConfigStore.h"
#include "Modules/Analytics/CoreStats/RemoteSettingsSubscription.h"
#include "Modules/Analytics/LudexConnectSettings.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"

using namespace LudexEngine::AnalyticsApi;

namespace
{
    class AnalyticsScriptBindingsConcurrent : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            ASSERT_TRUE(ostrel_api_init("AnalyticsScriptBindingsTests"));
            RegisterAllInternalCalls();
        }
        static System::String* Str(const char* text) { return ostrel::NewString(text); }
    };
}

TEST_F(AnalyticsScriptBindingsConcurrent, RecordsAndSendsWithoutAService)
{
    ASSERT_EQ(nullptr, GetLudexConnectSettingsPtr());
    ostrel::Ref<CustomEventData> event = ostrel::New<CustomEventData>(Str("level_end"));
    ASSERT_NE(nullptr, event->m_Ptr.value);
    EXPECT_TRUE(event->AddInt32(Str("score"), 10));
    EXPECT_FALSE(event->AddInt32(Str("score"), 11));
    EXPECT_TRUE(event->AddString(Str("k"), Str("abc")));
    EXPECT_TRUE(event->AddBool(Str("ok"), true));
    EXPECT_TRUE(event->AddDouble(Str("time"), 1.5));
    // Key bytes plus value size: 5 + 4, 1 + 3, 2 + 1, 4 + 8; the refused repeat adds nothing.
    EXPECT_EQ(28u, static_cast<UserCustomEvent*>(event->m_Ptr.value)->itemsSize);

    // Without connect settings analytics is not enabled: every send answers 1.
    EXPECT_EQ(GetLudexAnalyticsPtr() != nullptr, Analytics::IsInitialized());
    EXPECT_EQ(AnalyticsStatus::NotInitialized, Analytics::SendEvent(Str("level_end"), nullptr));
    EXPECT_EQ(AnalyticsStatus::NotInitialized, Analytics::SendCustomEvent(event));
    // A null event, or one without a record, is invalid data.
    EXPECT_EQ(AnalyticsStatus::InvalidData, Analytics::SendCustomEvent(nullptr));

    event->Dispose();
    EXPECT_EQ(nullptr, event->m_Ptr.value);
    EXPECT_EQ(AnalyticsStatus::InvalidData, Analytics::SendCustomEvent(event));
    try
    {
        event->AddUInt64(Str("late"), 1);
        ADD_FAILURE() << "a released record took a parameter";
    }
    catch (const ostrel::ManagedException& exception)
    {
        auto* raised = static_cast<System::Exception*>(exception.Get());
        EXPECT_STREQ("ArgumentNullException", raised->klass->name);
        EXPECT_TRUE(System::String::op_Equality(raised->get_Message(),
            Str("Value cannot be null.\nParameter name: _ludex_self")));
    }
}

// A script's remote settings object releases its native subscription, which leaves its store.
TEST_F(AnalyticsScriptBindingsConcurrent, ReleasedRemoteConfigSettingsDetachTheirSubscription)
{
    RemoteConfigStore* store = RemoteConfigStore::Create();
    RemoteSettingsSubscription* subscription = RemoteSettingsSubscription::Create("game", nullptr, true, nullptr);
    subscription->Attach(store);
    ASSERT_EQ(1u, store->GetSectionList("game").GetCount());
    ostrel::Ref<LudexEngine::AnalyticsModule::RemoteConfigSettings> settings =
        ostrel::New<LudexEngine::AnalyticsModule::RemoteConfigSettings>();
    settings->m_Ptr.value = subscription;
    settings->Release();
    EXPECT_EQ(nullptr, settings->m_Ptr.value);
    EXPECT_EQ(0u, store->GetSectionList("game").GetCount());
    settings->Release();  // nothing left to free
    store->Release();
}
