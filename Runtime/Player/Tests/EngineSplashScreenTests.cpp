// The splash screen's timeline on a test clock (no device: IsDone drives it), its colour and UV
// arithmetic and the logo layout.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Player/EngineSplashScreen.h"
#include "Runtime/Settings/SplashScreenLogoSelection.h"
#include "Runtime/Settings/SplashScreenSettings.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Testing/LogCapture.h"

namespace
{
    // Time stands still until a test moves it, so phase boundaries can be checked exactly.
    double s_Now = 0.0;
    double TestClock()
    {
        return s_Now;
    }

    // Made once by the first SetUp and shared by the later tests; TearDown removes the source
    // function but keeps the sprite.
    Sprite* s_EngineLogo = nullptr;
    Sprite* TestEngineLogo()
    {
        return s_EngineLogo;
    }

    // The states reported through the global callback, in order: 1 is showing logos, 2 fading out,
    // 3 done.
    std::vector<int32_t> s_States;
    void RecordState(int32_t state)
    {
        s_States.push_back(state);
    }

    // Gives each test a freshly shut down splash with its own settings, clock and engine logo. The
    // splash itself is static, so whatever is installed in SetUp has to be taken out again in
    // TearDown.
    class EngineSplashScreenTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Settings.Reset();
            m_Settings.m_SplashScreenLogos.clear();
            s_Now = 0.0;
            s_States.clear();
            EngineSplashScreen::Shutdown();
            EngineSplashScreen::SetClock(&TestClock);
            EngineSplashScreen::SetSettings(&m_Settings);
            EngineSplashScreen::SetEngineLogoSource(&TestEngineLogo);
            ObjectModelTests::EnsureObjectModelStarted();
            if (s_EngineLogo == nullptr)
                s_EngineLogo = ObjectModelTests::NewTestObject<Sprite>();
            // Registered last, so nothing the reset above does can end up in s_States.
            GlobalCallbacks::Get().splashScreenStateChanged.Register(&RecordState);
        }
        // Also called by hand between the cases of the timeline test, always followed by SetUp;
        // without this half, a second SetUp would register RecordState again. The settings pointer
        // must go because m_Settings dies with the fixture.
        void TearDown() override
        {
            GlobalCallbacks::Get().splashScreenStateChanged.Unregister(&RecordState);
            EngineSplashScreen::Shutdown();
            EngineSplashScreen::SetClock(nullptr);
            EngineSplashScreen::SetSettings(nullptr);
            EngineSplashScreen::SetEngineLogoSource(nullptr);
        }

        // The entry has no sprite, as the timeline depends on the duration alone. It may be added
        // after SetUp because the splash points at m_Settings and does not copy it.
        void AddLogo(float seconds)
        {
            SplashScreenLogo logo;
            logo.duration = seconds;
            m_Settings.m_SplashScreenLogos.push_back(logo);
        }

        // The splash started at time 0 (it starts on the first update after the first question).
        void Start()
        {
            // Starting the splash logs an error for each of its two shaders that is not loaded;
            // these tests are not about them, so the capture takes them.
            LogCapture missingShaders;
            EngineSplashScreen::Update(0.0);
            // A failed ASSERT in a helper leaves the helper, not the test that called it.
            ASSERT_EQ(kSplashShowingLogos, EngineSplashScreen::GetState());
        }

        // IsDone is called for its side effect: asking moves the timeline on, by one phase at
        // most. A jump from the logos to a time past the fade therefore still gives the fading
        // state first.
        int32_t StateAt(double now)
        {
            s_Now = now;
            EngineSplashScreen::IsDone();
            return EngineSplashScreen::GetState();
        }

        SplashScreenSettings m_Settings{nullptr};
    };
}

TEST_F(EngineSplashScreenTest, TimelinesRunTheLogosThenTheFade)
{
    struct Case
    {
        const char* name;
        std::vector<float> logos;
        bool engineLogo;
        bool below;
        // The logos' time without the fade. Logos of 1, 3 and 0 s count 2 + 3 + 2 = 7 s; the fade
        // then runs from 7.0 to 7.5.
        double total;
        // (time, state) checked in order: each question advances at most one phase.
        std::vector<std::pair<double, int32_t>> steps;
    };
    // With no logo the total still reads 2 s, yet the fade begins at the first question, at 0.0,
    // and is over at 0.5.
    const Case cases[] = {
        {"logos of 1, 3 and 0 s show at least 2 s each", {1.0f, 3.0f, 0.0f}, false, false, 7.0,
            {{1.9, 1}, {2.0, 1}, {4.9, 1}, {5.0, 1}, {6.9, 1}, {7.0, 2}, {7.4, 2}, {7.5, 3}}},
        {"the engine logo alone for 2 s", {}, true, false, 2.0, {{1.9, 1}, {2.0, 2}, {2.49, 2}, {2.5, 3}}},
        {"no logo: the first update fades", {}, false, false, 2.0, {{0.0, 2}, {0.49, 2}, {0.5, 3}}},
        {"a NaN duration counts 2 s, the engine logo below", {NAN}, true, true, 2.0, {{1.9, 1}, {2.0, 2}, {2.5, 3}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp for the first case and runs TearDown after the last
        // one, so this order keeps the two paired.
        TearDown();
        SetUp();
        for (float seconds : c.logos)
            AddLogo(seconds);
        m_Settings.m_ShowLudexSplashLogo = c.engineLogo;
        Start();
        EXPECT_DOUBLE_EQ(c.total, EngineSplashScreen::GetTotalDuration());
        EXPECT_EQ(c.below, EngineSplashScreen::IsEngineLogoBelow());
        // The added logos carry no sprite, so a current logo is expected just when the engine logo
        // is shown alone; with the engine logo below, it is null.
        EXPECT_EQ(c.engineLogo && c.logos.empty() ? s_EngineLogo : nullptr, GetCurrentSplashLogo());
        // Times must not go backwards within a case, since the state left by one step is the
        // starting point of the next.
        for (const auto& [time, state] : c.steps)
            EXPECT_EQ(state, StateAt(time)) << "at " << time;
        // A state is reported when it is entered, not each time it is asked for, so many questions
        // still give three entries.
        EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), s_States);
        EXPECT_TRUE(EngineSplashScreen::IsDone());
    }
}

TEST_F(EngineSplashScreenTest, PausingMovesThePhaseStart)
{
    AddLogo(2.0f);
    Start();
    EXPECT_EQ(kSplashFadingOut, StateAt(2.0));
    s_Now = 2.1;
    EngineSplashScreen::SetPaused(true);
    EngineSplashScreen::SetPaused(true);  // repeating does nothing
    // Unpaused, 4.0 would be 2 s into a fade of 0.5 s and the splash would be done.
    EXPECT_EQ(kSplashFadingOut, StateAt(4.0)) << "the clock stands while paused";
    s_Now = 5.1;
    EngineSplashScreen::SetPaused(false);
    EngineSplashScreen::SetPaused(false);
    // The fade began at 2.0 and the pause lasted from 2.1 to 5.1, so the start moves by 3.0 to 5.0
    // and the 0.1 s already faded is kept.
    EXPECT_DOUBLE_EQ(5.0, EngineSplashScreen::GetPhaseStart());
    EXPECT_EQ(kSplashFadingOut, StateAt(5.49));
    EXPECT_EQ(kSplashDone, StateAt(5.5)) << "3 s of pause delay the end by 3 s";
}

TEST_F(EngineSplashScreenTest, DisabledOrMissingSettingsAreDoneAtOnce)
{
    m_Settings.m_ShowLudexSplashScreen = false;
    EXPECT_FALSE(EngineSplashScreen::IsEnabled());
    EXPECT_TRUE(EngineSplashScreen::IsDone());
    EXPECT_TRUE(EngineSplashScreen::IsFadingOrDone());
    // The state jumps straight to done: showing and fading are not reported on the way.
    EXPECT_EQ(std::vector<int32_t>{3}, s_States);

    // Puts the state back from done, so that the second half reports its own change.
    EngineSplashScreen::Shutdown();
    s_States.clear();
    EngineSplashScreen::SetSettings(nullptr);
    EXPECT_FALSE(EngineSplashScreen::IsEnabled()) << "no player settings in this test";
    EXPECT_TRUE(EngineSplashScreen::IsDone());
    EXPECT_EQ(std::vector<int32_t>{3}, s_States);
}

TEST_F(EngineSplashScreenTest, WithoutTheEngineLogoOnlyTheTimesAreRecorded)
{
    AddLogo(3.0f);
    EngineSplashScreen::SetEngineLogoSource(nullptr);
    LogCapture log;
    // A start other than 0 shows that the phase start is a reading of the clock and not time since
    // the splash began.
    s_Now = 1.0;
    EngineSplashScreen::Update(0.0);
    EXPECT_EQ(kSplashShowingLogos, EngineSplashScreen::GetState());
    EXPECT_DOUBLE_EQ(1.0, EngineSplashScreen::GetPhaseStart());
    EXPECT_EQ(0.0, EngineSplashScreen::GetPhaseDuration());
    EXPECT_DOUBLE_EQ(3.0, EngineSplashScreen::GetTotalDuration()) << "the total is a time too";
    EXPECT_EQ(0u, log.Count()) << "no materials are made";
    // The logo phase has length 0 here, so the first question at 1.0 already ends it, and the 0.5
    // s fade runs to 1.5.
    EXPECT_EQ(kSplashFadingOut, StateAt(1.0));
    EXPECT_EQ(kSplashDone, StateAt(1.5));
}

TEST_F(EngineSplashScreenTest, MissingShadersAreReported)
{
    // Loaded shaders are found by name across the whole test process, so the errors can be
    // expected only when neither one is present.
    if (ScriptMapper::FindShader("Hidden/Internal-GUITexture") != nullptr ||
        ScriptMapper::FindShader("Sprites/Default") != nullptr)
        GTEST_SKIP() << "another test left the splash shaders loaded";
    LogCapture log;
    EngineSplashScreen::Update(0.0);
    EXPECT_TRUE(log.Contains("Could not find splash screen shader: 'Hidden/Internal-GUITexture'")) << log.ConsoleText();
    EXPECT_TRUE(log.Contains("Could not find splash screen shader: 'Sprites/Default'"));
    EXPECT_EQ(2u, log.CountOfType(LogType_Error));
}

TEST(EngineSplashScreenMath, GammaToLinearFollowsTheCurve)
{
    // Up to 0.04045 the value is divided by 12.92; 0.5 gives ((0.5 + 0.055) / 1.055)^2.4 =
    // 0.214041. Above 1 nothing is clamped: 2.0 gives 2^2.2 = 4.594794.
    const std::pair<float, float> cases[] = {{0.0f, 0.0f}, {0.04045f, 0.04045f / 12.92f}, {0.5f, 0.214041f},
        {1.0f, 1.0f}, {2.0f, 4.594794f}};
    for (const auto& [gamma, linear] : cases)
        EXPECT_NEAR(linear, SplashGammaToLinear(gamma), 1e-5f) << gamma;
}

TEST(EngineSplashScreenMath, BackgroundColourTurnsFromTheLogos)
{
    struct Case
    {
        const char* name;
        int style;
        float opacity;
        ColorRGBAf color;
        bool image;
        ColorRGBAf expected;
    };
    // White logos (style 1) go by the largest channel and black ones (style 0) by the smallest,
    // each against 0.5. At full opacity 0.8 becomes 0.8 * (1 - 0.375) = 0.5, and the other
    // channels scale along, which keeps the hue.
    const Case cases[] = {
        {"an image draws white", 1, 1.0f, ColorRGBAf(0.2f, 0.3f, 0.4f, 0.5f), true, ColorRGBAf(1, 1, 1, 1)},
        {"no opacity keeps the colour, alpha 1", 1, 0.0f, ColorRGBAf(0.9f, 0.3f, 0.4f, 0.5f), false,
            ColorRGBAf(0.9f, 0.3f, 0.4f, 1)},
        // k = (1 - 0.5 / 0.8) * 1 = 0.375: darkened behind white logos.
        {"white logos darken a light colour", 1, 1.0f, ColorRGBAf(0.8f, 0.4f, 0.2f, 1), false,
            ColorRGBAf(0.5f, 0.25f, 0.125f, 1)},
        {"white logos keep a dark colour", 1, 1.0f, ColorRGBAf(0.4f, 0.3f, 0.2f, 1), false,
            ColorRGBAf(0.4f, 0.3f, 0.2f, 1)},
        // k = (1 - 0.5 / 0.8) * 0.5 = 0.1875: lightened behind black logos.
        {"black logos lighten a dark colour", 0, 0.5f, ColorRGBAf(0.2f, 0.6f, 0.9f, 1), false,
            ColorRGBAf(0.1875f + 0.2f * 0.8125f, 0.1875f + 0.6f * 0.8125f, 0.1875f + 0.9f * 0.8125f, 1)},
        {"black logos keep a light colour", 0, 1.0f, ColorRGBAf(0.6f, 0.7f, 0.9f, 1), false,
            ColorRGBAf(0.6f, 0.7f, 0.9f, 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SplashScreenSettings settings(nullptr);
        settings.Reset();
        settings.m_SplashScreenLogoStyle = c.style;
        settings.m_SplashScreenOverlayOpacity = c.opacity;
        settings.m_SplashScreenBackgroundColor = c.color;
        const ColorRGBAf got = EngineSplashScreen::GetBackgroundColor(settings, c.image);
        EXPECT_NEAR(c.expected.r, got.r, 1e-6f);
        EXPECT_NEAR(c.expected.g, got.g, 1e-6f);
        EXPECT_NEAR(c.expected.b, got.b, 1e-6f);
        // Compared exactly because the alpha is set to 1 and not computed from the setting's 0.5.
        EXPECT_EQ(c.expected.a, got.a);
    }
}

TEST(EngineSplashScreenMath, BackgroundUVsCropToTheScreenAndZoom)
{
    SplashScreenSettings settings(nullptr);
    settings.Reset();
    settings.m_SplashScreenBackgroundLandscapeAspect = 4.0f / 3.0f;
    settings.m_SplashScreenBackgroundLandscapeUvs = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    // 1920 > 1.333 x 1080 = 1440: the full width and 1440 / 1920 of the height, centred.
    Rectf uv = EngineSplashScreen::GetBackgroundUVs(settings, 1920.0f, 1080.0f);
    EXPECT_FLOAT_EQ(0.0f, uv.x);
    EXPECT_FLOAT_EQ(1.0f, uv.width);
    EXPECT_FLOAT_EQ(0.75f, uv.height);
    EXPECT_FLOAT_EQ(0.125f, uv.y);
    // A narrow screen crops the sides of part of the image; no portrait image resolves.
    settings.m_SplashScreenBackgroundLandscapeUvs = Rectf(0.2f, 0.1f, 0.6f, 0.8f);
    // At this height the image would be 4 / 3 * 900 = 1200 wide, so half of the 0.6 is used: x
    // runs from 0.35 to 0.65, around the same centre 0.5.
    uv = EngineSplashScreen::GetBackgroundUVs(settings, 600.0f, 900.0f);
    EXPECT_FLOAT_EQ(0.8f, uv.height);
    EXPECT_FLOAT_EQ(0.6f * 600.0f / 1200.0f, uv.width);
    EXPECT_FLOAT_EQ(0.5f, uv.x + uv.width * 0.5f);
    EXPECT_EQ(nullptr, EngineSplashScreen::ChooseBackgroundTexture(settings, 600.0f, 900.0f));

    // Zoom 1 (k = 0.05) over a 7 s splash: full size at the end, 1 / 1.35 of it at the start.
    const Rectf full(0.0f, 0.0f, 1.0f, 1.0f);
    // The last argument counts down the seconds left: 7 left gives 1 + 0.05 * 7 = 1.35, and 0 left
    // gives 1.
    Rectf zoomed = EngineSplashScreen::ZoomBackgroundUVs(full, 1.0f, 7.0, 7.0);
    EXPECT_FLOAT_EQ(1.0f / 1.35f, zoomed.width);
    EXPECT_FLOAT_EQ(0.5f, zoomed.x + zoomed.width * 0.5f);
    EXPECT_FLOAT_EQ(0.5f, zoomed.y + zoomed.height * 0.5f);
    zoomed = EngineSplashScreen::ZoomBackgroundUVs(full, 1.0f, 7.0, 0.0);
    EXPECT_FLOAT_EQ(1.0f, zoomed.width);
    zoomed = EngineSplashScreen::ZoomBackgroundUVs(full, 0.0f, 7.0, 3.0);
    EXPECT_FLOAT_EQ(1.0f, zoomed.height) << "no zoom, no change";
}

TEST(EngineSplashScreenMath, LogoRectanglesAndFades)
{
    // 1920 x 1080: m = 1080, area (210, 0, 1500, 1080).
    struct Case
    {
        const char* name;
        bool below;
        bool engine;
        Rectf rect;
        float scale;
        bool edge;
    };
    // y grows upwards, so a logo above the engine logo takes the half from 540 to 1080. The engine
    // logo is 0.21 * 1080 = 226.8 high: centred on 297 when below, so y = 183.6, and on 540 when
    // alone, so y = 426.6.
    const Case cases[] = {
        {"a logo above the engine logo", true, false, Rectf(210, 540, 1500, 540), 0.8f, true},
        {"the engine logo below", true, true, Rectf(210, 0.275f * 1080 - 0.21f * 1080 / 2, 1500, 0.21f * 1080), 1.0f,
            false},
        {"the engine logo alone", false, true, Rectf(210, (1080 - 0.21f * 1080) / 2, 1500, 0.21f * 1080), 1.0f, false},
        {"a logo alone", false, false, Rectf(210, 0, 1500, 1080), 0.8f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const EngineSplashScreen::LogoPlacement got = EngineSplashScreen::PlaceLogo(1920, 1080, c.below, c.engine);
        EXPECT_FLOAT_EQ(c.rect.x, got.rect.x);
        EXPECT_FLOAT_EQ(c.rect.y, got.rect.y);
        EXPECT_FLOAT_EQ(c.rect.width, got.rect.width);
        EXPECT_FLOAT_EQ(c.rect.height, got.rect.height);
        EXPECT_EQ(c.scale, got.scale);
        EXPECT_EQ(c.edge, got.edgeAligned);
    }
    // A 2:1 logo in a 100 x 100 rectangle at scale 0.8: 80 x 40, centred, or edge-aligned standing on the
    // lower edge (a wide logo as well as a tall one).
    Rectf fitted = EngineSplashScreen::FitLogo(Rectf(0, 0, 100, 100), 0.8f, false, 2.0f, 1.0f);
    EXPECT_FLOAT_EQ(10.0f, fitted.x);
    EXPECT_FLOAT_EQ(30.0f, fitted.y);
    EXPECT_FLOAT_EQ(80.0f, fitted.width);
    EXPECT_FLOAT_EQ(40.0f, fitted.height);
    fitted = EngineSplashScreen::FitLogo(Rectf(0, 50, 100, 100), 0.8f, true, 2.0f, 1.0f);
    EXPECT_FLOAT_EQ(50.0f, fitted.y);
    EXPECT_FLOAT_EQ(10.0f, fitted.x);
    // A 1:2 logo is limited by its height: 80 high and 40 wide, so x = (100 - 40) / 2 = 30, while
    // y stays on the lower edge.
    fitted = EngineSplashScreen::FitLogo(Rectf(0, 50, 100, 100), 0.8f, true, 1.0f, 2.0f);
    EXPECT_FLOAT_EQ(50.0f, fitted.y);
    EXPECT_FLOAT_EQ(40.0f, fitted.width);
    EXPECT_FLOAT_EQ(30.0f, fitted.x);

    // A logo shown for 2 s: full alpha from 0.8 s, fading from 1.2 s.
    const std::pair<double, float> alphas[] = {{0.0, 0.0f}, {0.4, 0.5f}, {0.8, 1.0f}, {1.2, 1.0f}, {1.6, 0.5f},
        {2.0, 0.0f}, {2.5, 0.0f}};
    // Each ramp takes 0.8 s here: at 1.6 s there are 0.4 s left, and 0.4 / 0.8 = 0.5. Past the end
    // the alpha stays 0 and does not turn negative.
    for (const auto& [now, alpha] : alphas)
        EXPECT_NEAR(alpha, EngineSplashScreen::LogoAlpha(now, 0.0, 2.0), 1e-6f) << now;
}
