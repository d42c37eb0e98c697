// The connect settings record: defaults, what a reset keeps, and the stored form read back.
#include <gtest/gtest.h>

#include "Modules/Analytics/LudexConnectSettings.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Modules/ModuleRegistry.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
    // The engine is started once before the first test of the suite. The fixture has no TearDown,
    // so each test destroys the records it makes.
    class ConnectSettingsTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        // The caller owns the returned record and hands it back through Object::DestroyObject.
        static LudexConnectSettings* Make()
        {
            return static_cast<LudexConnectSettings*>(Object::Produce(TypeOf<LudexConnectSettings>(),
                TypeOf<LudexConnectSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        }
    };

    // Used for a new record and again after Reset, so both are held to one set of defaults. Most
    // switches start off, but analytics and ads have m_InitializeOnStartup on. The URLs are left
    // out because Reset keeps them, and the two callers expect different URLs.
    void ExpectDefaultSwitches(const LudexConnectSettings& s)
    {
        EXPECT_FALSE(s.m_Enabled);
        EXPECT_FALSE(s.m_TestMode);
        EXPECT_EQ(0, s.m_TestInitMode);
        EXPECT_FALSE(s.m_LudexAnalyticsSettings.m_Enabled);
        EXPECT_TRUE(s.m_LudexAnalyticsSettings.m_InitializeOnStartup);
        EXPECT_FALSE(s.m_LudexAnalyticsSettings.m_TestMode);
        EXPECT_TRUE(s.m_LudexAdsSettings.m_InitializeOnStartup);
        EXPECT_EQ(10u, s.m_CrashReportingSettings.m_LogBufferSize);
        EXPECT_FALSE(s.m_PerformanceReportingSettings.m_Enabled);
    }
}

TEST_F(ConnectSettingsTest, NewRecordHasTheDefaultsAndOwnsItsSubRecordsInOrder)
{
    LudexConnectSettings* s = Make();
    ExpectDefaultSwitches(*s);
    EXPECT_TRUE(s->m_ConfigUrl.empty() && s->m_EventUrl.empty() && s->m_EventOldUrl.empty());
    // The comparison is by address: the list has to point at the record's own members, in this
    // order, not at copies with equal content. A new sub-record therefore needs a place here too.
    const BaseConnectSettings* expected[] = {&s->m_CrashReportingSettings, &s->m_LudexPurchasingSettings,
        &s->m_LudexAnalyticsSettings, &s->m_LudexAdsSettings, &s->m_PerformanceReportingSettings};
    // An ASSERT, because the loop reads five entries and would run past the end of a shorter list.
    ASSERT_EQ(5u, s->m_SettingsList.size());
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(expected[i], s->m_SettingsList[i]);
        EXPECT_EQ(s, s->m_SettingsList[i]->GetOwner());
    }
    Object::DestroyObject(s);
}

TEST_F(ConnectSettingsTest, ResetRestoresSwitchesAndKeepsTheUrls)
{
    LudexConnectSettings* s = Make();
    // URLs are set both on the record and on a sub-record, since Reset has to keep them at both
    // levels.
    s->m_ConfigUrl = "http://127.0.0.1:9/config";
    s->m_EventUrl = "http://127.0.0.1:9/events";
    s->m_CrashReportingSettings.m_EventUrl = "http://127.0.0.1:9/crash";
    // Each value set from here on differs from its default, so a field that Reset missed would
    // show: m_InitializeOnStartup goes to false against true, the buffer size to 99 against 10.
    s->m_Enabled = s->m_TestMode = true;
    s->m_TestInitMode = 2;
    s->m_LudexAnalyticsSettings.m_Enabled = true;
    s->m_LudexAnalyticsSettings.m_InitializeOnStartup = false;
    s->m_LudexAdsSettings.m_GameId = "game";
    s->m_CrashReportingSettings.m_LogBufferSize = 99;
    s->Reset();
    ExpectDefaultSwitches(*s);
    // Unlike the URLs, the game ID is cleared by a reset. ExpectDefaultSwitches doesn't look at
    // it, hence the separate check.
    EXPECT_TRUE(s->m_LudexAdsSettings.m_GameId.empty());
    EXPECT_EQ("http://127.0.0.1:9/config", s->m_ConfigUrl);
    EXPECT_EQ("http://127.0.0.1:9/events", s->m_EventUrl);
    EXPECT_EQ("http://127.0.0.1:9/crash", s->m_CrashReportingSettings.m_EventUrl);
    Object::DestroyObject(s);
}

TEST_F(ConnectSettingsTest, StoredRecordReadsBackEveryField)
{
    LudexConnectSettings* stored = Make();
    // The values set here differ from the defaults. A field lost in writing or in reading would
    // come back as its default and fail below, for example 10 in place of 77.
    stored->m_Enabled = true;
    stored->m_TestInitMode = 2;
    stored->m_EventOldUrl = "http://127.0.0.1:9/old";
    stored->m_EventUrl = "http://127.0.0.1:9/events";
    stored->m_ConfigUrl = "http://127.0.0.1:9/config";
    stored->m_CrashReportingSettings.m_EventUrl = "http://127.0.0.1:9/crash";
    stored->m_CrashReportingSettings.m_LogBufferSize = 77;
    stored->m_LudexPurchasingSettings.m_TestMode = true;
    stored->m_LudexAnalyticsSettings.m_Enabled = true;
    stored->m_LudexAnalyticsSettings.m_InitializeOnStartup = false;
    stored->m_LudexAdsSettings.m_TestMode = true;
    stored->m_LudexAdsSettings.m_GameId = "1234567";
    stored->m_PerformanceReportingSettings.m_Enabled = true;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*stored, bytes);
    // The target is a separate new record, so what it holds beyond the defaults can only have come
    // from the bytes.
    LudexConnectSettings* loaded = Make();
    ReadObjectFromVector(loaded, bytes);
    EXPECT_TRUE(loaded->m_Enabled);
    // This flag was not set before storing, nor was the ads m_InitializeOnStartup checked below.
    // They have to come back as false and true, which would expose a flag read into its
    // neighbour's place.
    EXPECT_FALSE(loaded->m_TestMode);
    EXPECT_EQ(2, loaded->m_TestInitMode);
    // The URLs are all different strings, so two of them swapped between writing and reading would
    // be noticed.
    EXPECT_EQ(stored->m_EventOldUrl, loaded->m_EventOldUrl);
    EXPECT_EQ(stored->m_EventUrl, loaded->m_EventUrl);
    EXPECT_EQ(stored->m_ConfigUrl, loaded->m_ConfigUrl);
    EXPECT_EQ(stored->m_CrashReportingSettings.m_EventUrl, loaded->m_CrashReportingSettings.m_EventUrl);
    EXPECT_EQ(77u, loaded->m_CrashReportingSettings.m_LogBufferSize);
    EXPECT_TRUE(loaded->m_LudexPurchasingSettings.m_TestMode);
    EXPECT_TRUE(loaded->m_LudexAnalyticsSettings.m_Enabled);
    EXPECT_FALSE(loaded->m_LudexAnalyticsSettings.m_InitializeOnStartup);
    EXPECT_TRUE(loaded->m_LudexAdsSettings.m_TestMode);
    EXPECT_TRUE(loaded->m_LudexAdsSettings.m_InitializeOnStartup);
    EXPECT_EQ("1234567", loaded->m_LudexAdsSettings.m_GameId);
    EXPECT_TRUE(loaded->m_PerformanceReportingSettings.m_Enabled);
    Object::DestroyObject(stored);
    Object::DestroyObject(loaded);
}

TEST(LudexConnectModule, TheModuleAnnouncesAnEmptyClassListAndItsCallbacks)
{
    const StaticModuleRegistration* registration = FindStaticModuleRegistration("LudexConnect");
    ASSERT_NE(nullptr, registration);
    ModuleRegistry registry;
    // The registration function fills a local registry, so the callbacks are only counted here and
    // not run.
    registration->function(registry);
    ASSERT_EQ(1u, registry.classLists.size());
    // The entry is read as an array of pointers. A null in its first slot means that the list
    // names no class.
    EXPECT_EQ(nullptr, static_cast<const void* const*>(registry.classLists[0])[0]);
    EXPECT_EQ(1u, registry.staticCallbacks.GetCount());
    EXPECT_EQ(1u, registry.initializeCallbacks.GetCount());
    EXPECT_EQ(1u, registry.cleanupCallbacks.GetCount());
}
