/*
 * Checks what loading the player settings does to the colour space, the screen and the log, and
 * how their record survives being stored and read. Each fixture test starts from a freshly reset
 * object; tests that need loaded settings put theirs into the manager slot and then restore it.
 * Stored data is read in two ways: the streamed reader goes by position alone, the converting
 * reader by the stored type tree. Two small classes write records of versions 12 and 13 for the
 * conversion tests. Manager slots, colour space, log modes and the deep-link function are shared
 * by the process, so a change left behind reaches later tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridge.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/Tests/SettingsTestSupport.h"
#include "Testing/LogCapture.h"

namespace PlayerSettingsTests
{
    // An older stored layout of the settings: a few fields, some under their former names.
    struct OldPlayerSettingsFields
    {
        // The colour that version 12 records get replaced; ReadOldRecord overwrites it with the
        // colour of each case.
        ColorRGBAf color = SplashScreenOldBackgroundColor();
        int32_t webWidth = 800;
        core::string bundle{"3.2"};
        bool muteMusic = true;
        bool mtBaked = true;
        // Only three of the six modes, so that the consistency check has to add the rest.
        std::vector<int32_t> stackTraces{0, 2, 0};
        // Below the minimum of 30, so the value read back shows whether the consistency check ran.
        int32_t pixelDensity = 0;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            ColorRGBAField field{color};
            transfer.Transfer(field, "m_SplashScreenBackgroundColor");
            // This name and the next two are former ones. If a rename were lost, the value would
            // be skipped and the settings would keep their defaults.
            transfer.Transfer(webWidth, "defaultWebScreenWidth");
            transfer.Transfer(bundle, "iPhoneBundleVersion");
            transfer.Transfer(muteMusic, "Override IPod Music");
            transfer.Transfer(mtBaked, "mobileMTRenderingBaked");
            // Two bools come before the list, so the position needs padding here.
            transfer.Align();
            transfer.Transfer(stackTraces, "m_StackTraceTypes");
            transfer.Transfer(pixelDensity, "targetPixelDensity");
        }
    };

    // Writes the newest version whose old background colour is still replaced.
    class OldPlayerSettingsV12 : public Object
    {
        LUDEX_DECLARE_OBJECT(OldPlayerSettingsV12, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        OldPlayerSettingsV12(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        OldPlayerSettingsFields fields;
    };
    template<class TransferFunction>
    void OldPlayerSettingsV12::Transfer(TransferFunction& transfer)
    {
        // Stored with the record; the settings' IsOldVersion(12) tests this number when the record
        // is read.
        transfer.SetVersion(12);
        fields.Transfer(transfer);
    }
    // The id has to differ from that of the version 13 class, since both are registered side by
    // side.
    LUDEX_IMPLEMENT_CLASS(OldPlayerSettingsV12, Object, 940101, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(OldPlayerSettingsV12)
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(OldPlayerSettingsV12)

    class OldPlayerSettingsV13 : public Object
    {
        LUDEX_DECLARE_OBJECT(OldPlayerSettingsV13, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        OldPlayerSettingsV13(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        OldPlayerSettingsFields fields;
    };
    template<class TransferFunction>
    void OldPlayerSettingsV13::Transfer(TransferFunction& transfer)
    {
        // One above the limit of 12, so the same fields are read but the old colour stays.
        transfer.SetVersion(13);
        fields.Transfer(transfer);
    }
    LUDEX_IMPLEMENT_CLASS(OldPlayerSettingsV13, Object, 940102, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(OldPlayerSettingsV13)
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(OldPlayerSettingsV13)

    using ObjectModelTests::NewTestObject;

    // Gives each test its own settings with the defaults in place, outside the manager slot until
    // a test puts them there.
    class PlayerSettingsTest : public ::testing::Test
    {
    protected:
        // The object model has to be up before NewTestObject can make anything, so this runs ahead
        // of the first SetUp.
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
        void SetUp() override
        {
            m_Settings = NewTestObject<PlayerSettings>();
            // Construction alone leaves many fields at zero; the tests count on the Reset values.
            m_Settings->Reset();
        }
        // Destroys whatever m_Settings points to at the end, so a test that destroys the object
        // itself has to put a new one in its place.
        void TearDown() override { Object::DestroyObject(m_Settings); }

        PlayerSettings* m_Settings = nullptr;
    };

    // Every kind of field set away from its default.
    void FillPlayerSettings(PlayerSettings& s)
    {
        // Four different words, so that two swapped ones would show.
        s.productGUID = LudexGUID(0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u);
        s.AndroidProfiler = true;
        s.defaultScreenOrientation = 3;
        s.accelerometerFrequency = 30;
        s.companyName = "Stunt Works";
        s.productName = "Ragdoll Launch";
        s.defaultCursor.instanceID = 0;
        // Both numbers are exact in binary, which lets the test compare them with ==.
        s.cursorHotspot = Vector2f(3.5f, -1.25f);
        SplashScreenSettings& splash = s.GetSplashScreenSettings();
        splash.m_SplashScreenBackgroundColor = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
        // False is the unusual value here, as Reset turns the logo on.
        splash.m_ShowLudexSplashLogo = false;
        splash.m_SplashScreenOverlayOpacity = 0.3f;
        splash.m_SplashScreenAnimation = 2;
        splash.m_SplashScreenDrawMode = 1;
        splash.m_SplashScreenBackgroundPortraitUvs = Rectf(0.25f, 0.5f, 0.5f, 0.25f);
        // Three durations that differ, so that a lost or reordered entry would show. The logos
        // have no sprite.
        for (float duration : {1.0f, 2.5f, 4.0f})
        {
            SplashScreenLogo logo;
            logo.duration = duration;
            splash.m_SplashScreenLogos.push_back(logo);
        }
        s.defaultScreenWidthWeb = 1280;
        s.m_ActiveColorSpace = 1;
        // Reset sets this to true, so false is the value that proves the field is stored.
        s.m_MTRendering = false;
        s.m_StackTraceTypes = {2, 2, 1, 0, 2, 1};
        s.iosShowActivityIndicatorOnLoading = 3;
        s.allowedAutorotateToPortraitUpsideDown = false;
        s.androidBlitType = 2;
        s.runInBackground = true;
        s.prepareIOSForRecording = true;
        s.forceIOSSpeakersWhenRecording = true;
        s.deferSystemGesturesMode = 5;
        s.macAppStoreCategory = "public.app-category.action-games";
        s.fullscreenMode = 3;
        // Has the top bit set, so a trip through a signed or narrower type would be noticed.
        s.xboxSpeechDB = 0xDEADBEEFu;
        s.metalFramebufferOnly = true;
        s.xboxOnePresentImmediateThreshold = 42;
        s.switchNVNOtherPoolsGranularity = 12345;
        // Index 2 is 5:4, stored second, so the check also covers the difference between stored
        // order and index order.
        s.m_SupportedAspectRatios.ratios[2] = false;
        s.bundleVersion = "2.4.1";
        // Two empty references: what has to survive is their number.
        s.preloadedAssets.resize(2);
        s.metroInputSource = 2;
        s.vrSettings.cardboard.enableTransitionView = true;
        s.vrSettings.daydream.enableVideoLayer = true;
        s.vrSettings.daydream.maximumSupportedHeadTracking = 2;
        s.vrSettings.lumin.glCacheMaxFileSize = 77;
        s.vrSettings.oculus.v2Signing = true;
        s.vrSettings.enable360StereoCapture = true;
        s.useHDRDisplay = true;
        s.m_ColorGamuts = {1, 0, 2};
        s.targetPixelDensity = 326;
        s.resolutionScalingMode = 1;
        s.androidMaxAspectRatio = 2.4f;
        s.cloudProjectId = "project-7";
        s.framebufferDepthMemorylessMode = 2;
        s.organizationId = "org";
        s.disableOldInputManagerSupport = true;
        s.legacyClampBlendShapeWeights = true;
    }

    // Loaded player settings decide the display surface's colour space and gamuts and ask for no
    // depth or kept alpha; loading them makes their colour space the active one.
    TEST_F(PlayerSettingsTest, TheySetTheColorSpaceAndFillTheSurfaceSettings)
    {
        RenderSurfaceSettings& surface = GetRenderSurfaceSettings();
        const RenderSurfaceSettings saved = surface;
        // Starts from fresh surface settings, so the answers below come from the player settings
        // and not from an earlier test.
        surface = RenderSurfaceSettings();
        const ColorSpace savedSpace = GetActiveColorSpace();
        Object* previous = GetManagerFromContext(kPlayerSettings);
        m_Settings->disableDepthAndStencilBuffers = true;
        m_Settings->preserveFramebufferAlpha = true;
        m_Settings->m_ActiveColorSpace = 1;
        m_Settings->m_ColorGamuts = {3, 0};
        // m_Settings already asks for linear, but it is not in the manager slot yet, so nothing is
        // requested.
        EXPECT_EQ(0, LudexGetSRGBRequested()) << "not without the settings";
        SetManagerInContext(kPlayerSettings, m_Settings);
        EXPECT_EQ(1, LudexGetDisableDepthAndStencil());
        EXPECT_EQ(1, LudexGetPreserveFramebufferAlpha());
        // Left at its Reset value, unlike the two flags above.
        EXPECT_EQ(0, LudexGetMetalFramebufferOnly());
        EXPECT_EQ(1, LudexGetSRGBRequested());
        // The effective settings take their gamut list from the player settings: {3, 0} gives a
        // count of 2 with 3 first.
        const RenderSurfaceSettings effective = GetEffectiveRenderSurfaceSettings();
        ASSERT_EQ(2, effective.colorGamutCount);
        EXPECT_EQ(3, effective.colorGamuts[0]);
        // Display P3 is not shown here: the next gamut of the list is taken.
        EXPECT_EQ(0, SelectSupportedColorGamut());
        // The active colour space is set in this step, so it is checked only afterwards.
        m_Settings->AwakeFromLoad(0);
        EXPECT_EQ(kColorSpaceLinear, GetActiveColorSpace());
        SetActiveColorSpace(savedSpace);
        SetManagerInContext(kPlayerSettings, previous);
        surface = saved;
    }

    // Without player settings the colour space is unknown (-1, neither gamma nor linear); loaded
    // settings decide it, and destroying them makes it unknown again.
    TEST_F(PlayerSettingsTest, WithoutThemTheColorSpaceIsUninitialized)
    {
        const ColorSpace saved = GetActiveColorSpace();
        Object* previous = GetManagerFromContext(kPlayerSettings);
        SetManagerInContext(kPlayerSettings, nullptr);
        // Set by hand, because an earlier test may have left a known colour space behind.
        SetActiveColorSpace(kColorSpaceUninitialized);
        EXPECT_EQ(-1, int(GetActiveColorSpace()));
        PlayerSettings* loaded = NewTestObject<PlayerSettings>();
        loaded->m_ActiveColorSpace = 0;
        SetManagerInContext(kPlayerSettings, loaded);
        loaded->AwakeFromLoad(0);
        EXPECT_EQ(kColorSpaceGamma, GetActiveColorSpace());
        // Other settings objects going away change nothing.
        Object::DestroyObject(m_Settings);
        // TearDown destroys m_Settings, so the object destroyed above needs a replacement.
        m_Settings = NewTestObject<PlayerSettings>();
        EXPECT_EQ(kColorSpaceGamma, GetActiveColorSpace());
        // This is the object in the manager slot: destroying it resets the colour space and
        // empties the slot as well.
        Object::DestroyObject(loaded);
        EXPECT_EQ(kColorSpaceUninitialized, GetActiveColorSpace());
        EXPECT_EQ(nullptr, GetManagerFromContext(kPlayerSettings));
        SetManagerInContext(kPlayerSettings, previous);
        SetActiveColorSpace(saved);
    }

    // Switching a windowed screen to full screen takes the loaded settings' mode.
    TEST_F(PlayerSettingsTest, LoadingThemGivesTheScreenItsFullScreenMode)
    {
        // A screen with a fixed size of 64 by 32, so no window or device is needed.
        struct WindowedScreen : ScreenManager
        {
            int32_t GetWidth() override { return 64; }
            int32_t GetHeight() override { return 32; }
        } screen;
        for (int32_t mode : {2, 0, 3})
        {
            m_Settings->fullscreenMode = mode;
            m_Settings->AwakeFromLoad(0);
            // Mode 3 asks for a window, so each round switches from windowed to full screen and
            // not from the round before.
            screen.RequestResolution(-1, -1, 3, -1);
            screen.SetIsFullscreen(true);
            // 2 and 0 come through as they are. 3 means windowed and can't be the target of a
            // switch to full screen, so 1 is expected instead.
            EXPECT_EQ(mode == 3 ? 1 : mode, screen.GetRequestedFullscreenMode()) << mode;
        }
        // The mode is shared by all screens. 1 is also what Reset gives fullscreenMode, so later
        // tests find the default.
        ScreenManager::SetPlayerFullscreenMode(1);
    }

    // The flag is false both with no settings and with reset ones. The last check changes the
    // field alone, with no AwakeFromLoad, so the function must read the loaded object on each
    // call.
    TEST_F(PlayerSettingsTest, RunInBackgroundIsFalseWithoutPlayerSettings)
    {
        Object* previous = GetManagerFromContext(kPlayerSettings);
        SetManagerInContext(kPlayerSettings, nullptr);
        EXPECT_FALSE(ShouldRunInBackground());
        SetManagerInContext(kPlayerSettings, m_Settings);
        EXPECT_FALSE(ShouldRunInBackground());
        m_Settings->runInBackground = true;
        EXPECT_TRUE(ShouldRunInBackground());
        SetManagerInContext(kPlayerSettings, previous);
    }

    // Stores a filled object, reads it back through both readers and writes each copy again. Equal
    // bytes cover all stored fields at once, but a field missing from both writing and reading
    // would slip through, so some values are also compared by name.
    TEST_F(PlayerSettingsTest, EveryFieldRoundTripsThroughTheStreamedAndConvertingForms)
    {
        FillPlayerSettings(*m_Settings);
        m_Settings->mobileMTRenderingBaked = true;  // never written
        SettingsTests::StoredObject stored;
        SettingsTests::Store(*m_Settings, stored);

        // Not reset, so what matches below came from the stored bytes and not from defaults.
        PlayerSettings* copy = NewTestObject<PlayerSettings>();
        SettingsTests::ReadStored(*copy, stored.bytes);
        EXPECT_EQ(stored.bytes, SettingsTests::WriteStored(*copy));
        EXPECT_FALSE(copy->mobileMTRenderingBaked);
        EXPECT_EQ(LudexGUID(0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u), copy->productGUID);
        EXPECT_EQ("Ragdoll Launch", std::string(copy->productName.c_str()));
        EXPECT_EQ(-1.25f, copy->cursorHotspot.y);
        ASSERT_EQ(3u, copy->GetSplashScreenSettings().m_SplashScreenLogos.size());
        // The middle one of the three durations, which checks order as well as count.
        EXPECT_EQ(2.5f, copy->GetSplashScreenSettings().m_SplashScreenLogos[1].duration);
        // The height is the fourth number of the rectangle, 0.25, while its width is 0.5, so
        // mixing the two up would show.
        EXPECT_EQ(0.25f, copy->GetSplashScreenSettings().GetBackgroundPortraitUvs().height);
        EXPECT_EQ(0xDEADBEEFu, copy->xboxSpeechDB);
        EXPECT_FALSE(copy->m_SupportedAspectRatios.ratios[2]);
        EXPECT_TRUE(copy->vrSettings.daydream.enableVideoLayer);
        EXPECT_EQ(77u, copy->vrSettings.lumin.glCacheMaxFileSize);
        EXPECT_EQ((std::vector<int32_t>{1, 0, 2}), copy->m_ColorGamuts);
        EXPECT_TRUE(copy->legacyClampBlendShapeWeights);
        Object::DestroyObject(copy);

        PlayerSettings* converted = NewTestObject<PlayerSettings>();
        // Goes through the type tree instead of fixed positions; with a tree of the present layout
        // the result has to be the same record.
        SettingsTests::ReadConverting(*converted, stored.tree, stored.bytes);
        EXPECT_EQ(stored.bytes, SettingsTests::WriteStored(*converted));
        EXPECT_FALSE(converted->mobileMTRenderingBaked);
        Object::DestroyObject(converted);

        // The tree: version 18, no node for the read-only byte, the splash fields inline, and the
        // hotspot's extra meta flag.
        EXPECT_EQ(18, stored.tree.data->nodes[0].version);
        // The names follow node order with the root at index 0, which puts the first field at
        // names[1].
        const std::vector<std::string> names = SettingsTests::NodeNames(stored.tree);
        EXPECT_EQ(0, std::count(names.begin(), names.end(), "mobileMTRenderingBaked"));
        EXPECT_EQ(1, std::count(names.begin(), names.end(), "m_SplashScreenLogos"));
        EXPECT_EQ("productGUID", names[1]);
        EXPECT_EQ("legacyClampBlendShapeWeights", names.back());
        const size_t hotspot = size_t(std::find(names.begin(), names.end(), "cursorHotspot") - names.begin());
        // A missing name gives an index equal to the size. Stopping here keeps the next line from
        // reading past the nodes.
        ASSERT_LT(hotspot, names.size());
        EXPECT_NE(0u, stored.tree.data->nodes[hotspot].metaFlags & 0x200000u);
    }

    // The writer never sets the baked flag, so the test finds its place in the bytes and sets it
    // by hand.
    TEST_F(PlayerSettingsTest, StoredByteAfterTheRenderingFlagReadsAsTheBakedFlag)
    {
        // Set to 1 so that it stands apart from the zero byte expected right behind it.
        m_Settings->m_MTRendering = true;
        // Four equal bytes, so the search works in either byte order. The value is far out of
        // range, but no consistency check runs before it is written.
        m_Settings->m_ActiveColorSpace = 0x5A5A5A5A;  // marks the position
        std::vector<uint8_t> bytes = SettingsTests::WriteStored(*m_Settings);
        const uint8_t marker[4] = {0x5A, 0x5A, 0x5A, 0x5A};
        auto at = std::search(bytes.begin(), bytes.end(), marker, marker + 4);
        ASSERT_NE(bytes.end(), at);
        // Skips the four bytes of the marker: the rendering flag comes first and the baked flag
        // one byte later.
        const size_t flag = size_t(at - bytes.begin()) + 4;
        EXPECT_EQ(1, bytes[flag]);
        // The writer leaves zero where the baked flag is read.
        EXPECT_EQ(0, bytes[flag + 1]);
        bytes[flag + 1] = 1;
        PlayerSettings* copy = NewTestObject<PlayerSettings>();
        SettingsTests::ReadStored(*copy, bytes);
        EXPECT_TRUE(copy->m_MTRendering);
        EXPECT_TRUE(copy->mobileMTRenderingBaked);
        EXPECT_EQ(m_Settings->bundleVersion, copy->bundleVersion);  // the rest stays in step
        Object::DestroyObject(copy);
    }

    // Changes fields of each kind and resets again, to tell what Reset keeps from what it
    // replaces.
    TEST_F(PlayerSettingsTest, ResetSetsTheDefaultsAndKeepsIdentityAndExistingStackTraceModes)
    {
        m_Settings->productName = "Kept";
        m_Settings->cloudProjectId = "kept-too";
        // Shorter than six: the two entries have to stay and four entries of 1 have to follow.
        m_Settings->m_StackTraceTypes = {0, 2};
        m_Settings->m_ColorGamuts = {3, 4};
        m_Settings->preloadedAssets.resize(5);
        m_Settings->GetSplashScreenSettings().m_SplashScreenLogos.resize(2);
        m_Settings->Reset();
        EXPECT_EQ("Kept", std::string(m_Settings->productName.c_str()));
        EXPECT_EQ("kept-too", std::string(m_Settings->cloudProjectId.c_str()));
        EXPECT_EQ((std::vector<int32_t>{0, 2, 1, 1, 1, 1}), m_Settings->m_StackTraceTypes);
        // The list is replaced as a whole: {3, 4} gives {0}, not a merged list.
        EXPECT_EQ((std::vector<int32_t>{0}), m_Settings->m_ColorGamuts);
        EXPECT_TRUE(m_Settings->preloadedAssets.empty());
        // 4 is outside the four fixed orientations 0 to 3.
        EXPECT_EQ(4, m_Settings->defaultScreenOrientation);
        EXPECT_EQ(60, m_Settings->accelerometerFrequency);
        EXPECT_EQ(1024, m_Settings->defaultScreenWidth);
        EXPECT_EQ(600, m_Settings->defaultScreenHeightWeb);
        EXPECT_TRUE(m_Settings->m_MTRendering);
        EXPECT_EQ(-1, m_Settings->iosShowActivityIndicatorOnLoading);
        EXPECT_EQ(1, m_Settings->fullscreenMode);
        EXPECT_EQ(3, m_Settings->xboxOneXResolution);
        EXPECT_EQ(33554432, m_Settings->switchNVNShaderPoolsGranularity);
        EXPECT_EQ("1.0", std::string(m_Settings->bundleVersion.c_str()));
        EXPECT_EQ("public.app-category.games", std::string(m_Settings->macAppStoreCategory.c_str()));
        // Compared with ==, which holds because both sides are the same float literal.
        EXPECT_EQ(2.1f, m_Settings->androidMaxAspectRatio);
        EXPECT_EQ(1, m_Settings->vrSettings.hololens.depthFormat);
        EXPECT_EQ(524288u, m_Settings->vrSettings.lumin.glCacheMaxBlobSize);
        const SplashScreenSettings& splash = m_Settings->GetSplashScreenSettings();
        EXPECT_TRUE(splash.m_SplashScreenLogos.empty());
        EXPECT_TRUE(splash.GetShowSplashScreen());
        EXPECT_EQ(1, splash.m_SplashScreenLogoStyle);
        EXPECT_EQ(Rectf(0, 0, 1, 1), splash.GetBackgroundLandscapeUvs());
        EXPECT_EQ(SplashScreenDefaultBackgroundColor().g, splash.m_SplashScreenBackgroundColor.g);
        // Reset must leave the link back to the settings alone.
        EXPECT_EQ(m_Settings, splash.GetOwner());
    }

    TEST_F(PlayerSettingsTest, ConsistencyCheckClampsOutOfRangeValues)
    {
        // The first row lies below the ranges: -3 becomes 0, a density of 0 becomes 30, and three
        // modes grow to six; its threshold of 250 falls to 100. The second lies above: 7 becomes
        // 1, 5000 becomes 1000, and eight modes are cut to the first six, which drops both 2s. The
        // third is already in range, except for its empty list, which turns into six times 1.
        const struct
        {
            int32_t colorSpace, density;
            uint32_t threshold;
            std::vector<int32_t> traces;
            int32_t wantColorSpace, wantDensity;
            uint32_t wantThreshold;
            std::vector<int32_t> wantTraces;
        } cases[] = {
            {-3, 0, 250, {2, 0, 2}, 0, 30, 100, {2, 0, 2, 1, 1, 1}},
            {7, 5000, 100, {0, 0, 0, 0, 0, 0, 2, 2}, 1, 1000, 100, {0, 0, 0, 0, 0, 0}},
            {1, 326, 0, {}, 1, 326, 0, {1, 1, 1, 1, 1, 1}},
        };
        for (const auto& c : cases)
        {
            m_Settings->m_ActiveColorSpace = c.colorSpace;
            m_Settings->targetPixelDensity = c.density;
            m_Settings->xboxOnePresentImmediateThreshold = c.threshold;
            m_Settings->m_StackTraceTypes = c.traces;
            // The fields are set directly and nothing is read, so the changes can only come from
            // this call.
            m_Settings->CheckConsistency();
            EXPECT_EQ(c.wantColorSpace, m_Settings->GetDesiredColorSpace());
            EXPECT_EQ(c.wantDensity, m_Settings->targetPixelDensity);
            EXPECT_EQ(c.wantThreshold, m_Settings->xboxOnePresentImmediateThreshold);
            EXPECT_EQ(c.wantTraces, m_Settings->m_StackTraceTypes);
        }
    }

    // Neighbouring flags differ, so an answer taken from the next or the previous flag would be
    // wrong.
    TEST_F(PlayerSettingsTest, AutoRotationFlagsByOrientation)
    {
        m_Settings->allowedAutorotateToPortrait = true;
        m_Settings->allowedAutorotateToPortraitUpsideDown = false;
        m_Settings->allowedAutorotateToLandscapeRight = true;
        m_Settings->allowedAutorotateToLandscapeLeft = false;
        LogCapture log;
        const bool expected[] = {true, false, true, false};
        for (int32_t orientation = 0; orientation < 4; ++orientation)
            EXPECT_EQ(expected[orientation], m_Settings->GetAutoRotationAllowed(orientation));
        // Valid orientations must not log anything; this is checked before the bad ones are tried.
        EXPECT_EQ(0u, log.Count());
        // One value just past each end of 0 to 3; each has to answer false and log one error.
        for (int32_t orientation : {4, -1})
            EXPECT_FALSE(m_Settings->GetAutoRotationAllowed(orientation));
        ASSERT_EQ(2u, log.Count());
        // Message and file are compared as text, so rewording either one in the settings breaks
        // this check.
        EXPECT_EQ("orientation out of range", log.Entries()[0].message);
        EXPECT_EQ("Runtime/Misc/PlayerSettings", log.Entries()[0].file);
        EXPECT_EQ(LogType_Error, log.Entries()[0].type);
    }

    // Stores an old record and reads it into the settings the way the loader does.
    template<class OldRecord>
    void ReadOldRecord(PlayerSettings& settings, const ColorRGBAf& color)
    {
        OldRecord* old = NewTestObject<OldRecord>();
        old->fields.color = color;
        SettingsTests::StoredObject stored;
        SettingsTests::Store(*old, stored);
        // The stored bytes and tree are all the reader needs, so the old object can go before the
        // read.
        Object::DestroyObject(old);
        SettingsTests::ReadConverting(settings, stored.tree, stored.bytes);
        // Reading leaves raw values in place; this call fills the list up to six and raises the
        // density.
        settings.CheckConsistency();
    }

    // Reads a version 12 record with former names, then tries the colours that must not be
    // replaced, and last the streamed form.
    TEST_F(PlayerSettingsTest, OlderRecordsConvertThroughTheConvertingReader)
    {
        // SetUp has reset these settings, so fields missing from the old record still hold their
        // defaults afterwards.
        ReadOldRecord<OldPlayerSettingsV12>(*m_Settings, SplashScreenOldBackgroundColor());
        const ColorRGBAf fixed = SplashScreenDefaultBackgroundColor();
        const ColorRGBAf& color = m_Settings->GetSplashScreenSettings().m_SplashScreenBackgroundColor;
        EXPECT_TRUE(color.r == fixed.r && color.g == fixed.g && color.b == fixed.b && color.a == fixed.a);
        EXPECT_EQ(800, m_Settings->defaultScreenWidthWeb);                 // "defaultWebScreenWidth"
        EXPECT_EQ("3.2", std::string(m_Settings->bundleVersion.c_str()));  // "iPhoneBundleVersion"
        EXPECT_TRUE(m_Settings->muteOtherAudioSources);                    // "Override IPod Music"
        EXPECT_TRUE(m_Settings->mobileMTRenderingBaked);
        // The three stored modes come first and the consistency check adds three times 1.
        EXPECT_EQ((std::vector<int32_t>{0, 2, 0, 1, 1, 1}), m_Settings->m_StackTraceTypes);
        // Stored as 0 and raised to the minimum.
        EXPECT_EQ(30, m_Settings->targetPixelDensity);
        EXPECT_EQ(768, m_Settings->defaultScreenHeight);  // not stored: the Reset value
        EXPECT_EQ(600, m_Settings->defaultScreenHeightWeb);

        // The old colour stays in a newer record, and any other colour stays in every version.
        const ColorRGBAf old = SplashScreenOldBackgroundColor();
        // The next float above the old green, the smallest difference there is. An approximate
        // comparison would wrongly take it for the old colour.
        const ColorRGBAf nearOld(old.r, std::nextafter(old.g, 1.0f), old.b, old.a);
        // The old colour in version 13, then the nearly old one in both versions. The only pair
        // left out is version 12 with the exact old colour, which is checked above.
        const struct
        {
            bool v12;
            ColorRGBAf color;
        } kept[] = {{false, old}, {true, nearOld}, {false, nearOld}};
        for (const auto& k : kept)
        {
            PlayerSettings* settings = NewTestObject<PlayerSettings>();
            if (k.v12)
                ReadOldRecord<OldPlayerSettingsV12>(*settings, k.color);
            else
                ReadOldRecord<OldPlayerSettingsV13>(*settings, k.color);
            // A reference into the settings, so it may be used only until they are destroyed
            // below.
            const ColorRGBAf& read = settings->GetSplashScreenSettings().m_SplashScreenBackgroundColor;
            EXPECT_TRUE(read.r == k.color.r && read.g == k.color.g && read.b == k.color.b && read.a == k.color.a);
            Object::DestroyObject(settings);
        }

        // The streamed reader never converts.
        m_Settings->GetSplashScreenSettings().m_SplashScreenBackgroundColor = old;
        PlayerSettings* copy = NewTestObject<PlayerSettings>();
        SettingsTests::ReadStored(*copy, SettingsTests::WriteStored(*m_Settings));
        // Blue is 54/255 in the old colour and 32/255 in the default, so this channel alone shows
        // whether a conversion took place.
        EXPECT_EQ(old.b, copy->GetSplashScreenSettings().m_SplashScreenBackgroundColor.b);
        Object::DestroyObject(copy);
    }

    // Covers a negative opacity, which reads as 0, and a valid one, which comes back unchanged.
    TEST_F(PlayerSettingsTest, SplashOverlayOpacityNeverReadsBelowZero)
    {
        SplashScreenSettings& splash = m_Settings->GetSplashScreenSettings();
        splash.m_SplashScreenOverlayOpacity = -0.5f;
        EXPECT_EQ(0.0f, splash.GetOverlayOpacity());
        splash.m_SplashScreenOverlayOpacity = 0.3f;
        EXPECT_EQ(0.3f, splash.GetOverlayOpacity());
    }

    // The deep-link hook is a plain function pointer that can't carry state, so the URLs it
    // receives are gathered in a global.
    std::vector<std::string> g_DeepLinks;
    void RecordDeepLink(const core::string& url)
    {
        g_DeepLinks.push_back(url.c_str());
    }

    // Sends one URL with the scripting manager's slot empty and one with it filled.
    TEST_F(PlayerSettingsTest, AbsoluteURLReachesScriptsOnlyWhileTheScriptingManagerExists)
    {
        // The list outlives a test run, so it is emptied first in case the test is repeated.
        g_DeepLinks.clear();
        PlayerSettings::SetDeepLinkActivatedFunction(&RecordDeepLink);
        ManagerContext& context = GetManagerContextRecord();
        Object* savedMono = context.managers[kMonoManager];
        context.managers[kMonoManager] = nullptr;
        m_Settings->SetAbsoluteURL(core::string("ludex://level/2"));
        // The URL is kept even though nobody could be told of it.
        EXPECT_EQ("ludex://level/2", std::string(m_Settings->GetAbsoluteURL().c_str()));
        EXPECT_TRUE(g_DeepLinks.empty());

        // The hook asks only whether the slot is filled and makes no use of the object in it.
        context.managers[kMonoManager] = m_Settings;  // any object stands for the manager
        m_Settings->SetAbsoluteURL(core::string("ludex://level/3"));
        context.managers[kMonoManager] = savedMono;
        PlayerSettings::SetDeepLinkActivatedFunction(nullptr);
        // Only the second URL arrives: the one set without a scripting manager is not saved up and
        // delivered later.
        EXPECT_EQ((std::vector<std::string>{"ludex://level/3"}), g_DeepLinks);
    }

    TEST_F(PlayerSettingsTest, AwakeHandsTheStackTraceModesToTheLog)
    {
        // 0 stands for no trace, 1 for script frames only and 2 for a full trace. Each log type
        // looks up its own entry, so the first one, 0, turns traces off for errors.
        m_Settings->m_StackTraceTypes = {0, 2, 0, 2, 1, 0};
        m_Settings->AwakeFromLoad(0);
        EXPECT_EQ(StackTraceLogType_None, GetStackTraceLogType(LogType_Error));
        EXPECT_EQ(StackTraceLogType_Full, GetStackTraceLogType(LogType_Assert));
        EXPECT_EQ(StackTraceLogType_Full, GetStackTraceLogType(LogType_Log));
        EXPECT_EQ(StackTraceLogType_ScriptOnly, GetStackTraceLogType(LogType_Exception));
        // The modes belong to the log, not to the settings, so they would outlast this test.
        ResetStackTraceLogTypes();
    }
}
