// The splash screen's current logo, duration and tint as the logo list and the logo style give them.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/SplashScreenLogoSelection.h"

namespace
{
    using namespace ObjectModelTests;

    class SplashLogoSelectionTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { EnsureObjectModelStarted(); }
        void SetUp() override
        {
            ResetSplashLogoSelection();
            m_Settings = NewTestObject<PlayerSettings>();
            m_Settings->Reset();
            m_Engine = NewTestObject<Sprite>();
            m_Other = NewTestObject<Sprite>();
            SetEngineSplashLogo(m_Engine);
        }
        void TearDown() override
        {
            ResetSplashLogoSelection();
            Object::DestroyObject(m_Other);
            Object::DestroyObject(m_Engine);
            Object::DestroyObject(m_Settings);
        }
        SplashScreenSettings& Splash() { return m_Settings->GetSplashScreenSettings(); }
        void Add(Sprite* logo, float seconds)
        {
            SplashScreenLogo entry;
            entry.logo = PPtr<Sprite>(logo);
            entry.duration = seconds;
            Splash().m_SplashScreenLogos.push_back(entry);
        }
        PlayerSettings* m_Settings = nullptr;
        Sprite* m_Engine = nullptr;
        Sprite* m_Other = nullptr;
    };
}

TEST_F(SplashLogoSelectionTest, EntriesShowAtLeastTwoSecondsAndTheEngineLogoTakesTheStylesTint)
{
    struct Case
    {
        int32_t style;
        bool engineLogo;
        float seconds;
        double expectedSeconds;
        float expectedTint;  // r, g and b
    } cases[] = {
        {0, false, 0.5f, 2.0, 1.0f},  // another sprite is always light
        {1, false, 3.5f, 3.5, 1.0f},
        {0, true, 0.5f, 2.0, 0.0f},  // the engine's logo is dark on style 0
        {1, true, 2.5f, 2.5, 1.0f},
        {0, false, std::nanf(""), 2.0, 1.0f},
    };
    for (const Case& c : cases)
    {
        Splash().m_SplashScreenLogos.clear();
        Splash().m_SplashScreenLogoStyle = c.style;
        Add(c.engineLogo ? m_Engine : m_Other, c.seconds);
        EXPECT_TRUE(SelectSplashLogo(Splash(), 0));
        EXPECT_EQ(c.engineLogo ? m_Engine : m_Other, GetCurrentSplashLogo());
        EXPECT_EQ(c.expectedSeconds, GetCurrentSplashLogoDuration()) << c.seconds;
        EXPECT_EQ(c.expectedTint, GetCurrentSplashLogoTint().r);
        EXPECT_EQ(1.0f, GetCurrentSplashLogoTint().a);
    }
}

TEST_F(SplashLogoSelectionTest, AMissingSpriteAndAnIndexPastTheEndKeepTheTintAndTheDuration)
{
    Splash().m_SplashScreenLogoStyle = 0;
    Add(m_Engine, 1);
    Add(nullptr, 4);
    ASSERT_TRUE(SelectSplashLogo(Splash(), 0));  // dark
    // A sprite that no longer exists: no logo for its time, the previous tint kept.
    ASSERT_TRUE(SelectSplashLogo(Splash(), 1));
    EXPECT_EQ(nullptr, GetCurrentSplashLogo());
    EXPECT_EQ(4.0, GetCurrentSplashLogoDuration());
    EXPECT_EQ(0.0f, GetCurrentSplashLogoTint().r);
    // Past the end: no logo, false, duration and tint as they were.
    ASSERT_TRUE(SelectSplashLogo(Splash(), 0));
    EXPECT_FALSE(SelectSplashLogo(Splash(), 2));
    EXPECT_EQ(nullptr, GetCurrentSplashLogo());
    EXPECT_EQ(2.0, GetCurrentSplashLogoDuration());
    EXPECT_EQ(0.0f, GetCurrentSplashLogoTint().r);
    // An empty list falls back to the engine logo for exactly 2 s.
    Splash().m_SplashScreenLogos.clear();
    EXPECT_FALSE(SelectSplashLogo(Splash(), 0));
    UseEngineSplashLogo(Splash(), nullptr);
    EXPECT_EQ(m_Engine, GetCurrentSplashLogo());
    EXPECT_EQ(2.0, GetCurrentSplashLogoDuration());
}

// A current logo or engine logo destroyed meanwhile reads as none, and an entry of a destroyed sprite is not
// taken for the engine logo.
TEST_F(SplashLogoSelectionTest, DestroyedLogosReadAsNone)
{
    Add(m_Other, 3);
    ASSERT_TRUE(SelectSplashLogo(Splash(), 0));
    ASSERT_EQ(m_Other, GetCurrentSplashLogo());
    Object::DestroyObject(m_Other);
    m_Other = nullptr;
    EXPECT_EQ(nullptr, GetCurrentSplashLogo());

    UseEngineSplashLogo(Splash(), nullptr);
    Object::DestroyObject(m_Engine);
    m_Engine = nullptr;
    EXPECT_EQ(nullptr, GetCurrentSplashLogo());
    EXPECT_EQ(nullptr, GetEngineSplashLogo());
    // Entry 0's sprite is gone too: both count as none, so the entry shows as the engine logo.
    Splash().m_SplashScreenLogoStyle = 0;
    ASSERT_TRUE(SelectSplashLogo(Splash(), 0));
    EXPECT_EQ(0.0f, GetCurrentSplashLogoTint().r);
}
