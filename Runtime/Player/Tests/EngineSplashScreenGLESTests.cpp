// One splash frame in pixels on the OpenGL ES device: the background colour (a quad of the built-in white
// texture over the clear) and the engine's cube logo as the player settings' one logo, a second into its showing (full alpha). Compared with a
// stored golden; LUDEX_UPDATE_GOLDEN=1 rewrites it. Then the fade over a frame the player renders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LudexTestPaths.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Tests/CameraGLESTestSupport.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Tests/GeneratedTexturesTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Player/EngineSplashScreen.h"
#include "Runtime/Player/PlayerCoreLoopSteps.h"
#include "Runtime/Settings/SplashScreenSettings.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Testing/LogCapture.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"
#include "Tools/ContentBuilder/SplashLogo.h"

namespace
{
    constexpr int kSplashGoldenWidth = 64;
    constexpr int kSplashGoldenHeight = 48;

    Sprite* s_SplashEngineLogo = nullptr;
    Sprite* SplashEngineLogo()
    {
        return s_SplashEngineLogo;
    }

    // Seconds on the splash's clock, moved by hand, so the alpha of a drawn frame does not depend
    // on how fast the test runs.
    double s_SplashNow = 0.0;
    double SplashTestClock()
    {
        return s_SplashNow;
    }

    Shader* LoadBuiltin(BuiltinShaderKind kind)
    {
        const ShaderFixtureWriter writer = MakeBuiltinShader(kind);
        return LoadShaderAssetForTest(writer, writer.MakePlatformBlobs({kBuiltinShaderPlatform}));
    }
}

TEST_F(GfxDeviceGLESTest, SplashFrameDrawsTheBackgroundAndALogo)
{
    ObjectModelTests::EnsureObjectModelStarted();
    LogCapture log;
    Shader* guiTexture = LoadBuiltin(kBuiltinShaderGUITexture);
    Shader* sprites = LoadBuiltin(kBuiltinShaderSpriteDefault);
    ASSERT_TRUE(guiTexture->IsSupported() && sprites->IsSupported()) << log.ConsoleText();

    Texture2D* texture = ObjectModelTests::NewTestObject<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(kSplashCubeSize, kSplashCubeSize, kTexFormatRGBA32, 0));
    std::vector<ColorRGBA32> pixels;
    for (int y = 0; y < kSplashCubeSize; ++y)
        for (int x = 0; x < kSplashCubeSize; ++x)
        {
            const SplashCubePixel p = SplashCubePixelAt(x, y);
            pixels.push_back(ColorRGBA32(p.r, p.g, p.b, p.a));
        }
    texture->SetPixels32(0, pixels.data(), int(pixels.size()));
    texture->AwakeFromLoad(0);
    Sprite* logo = ObjectModelTests::NewTestObject<Sprite>();
    const float size = float(kSplashCubeSize);
    logo->Initialize(texture, Rectf(0, 0, size, size), Vector2f(0.5f, 0.5f), 0, Sprite::kSpriteMeshTypeFullRect,
        Vector4f(), false, 100.0f, -1.0f, nullptr, nullptr, false, nullptr);

    SplashScreenSettings settings(nullptr);
    settings.Reset();
    settings.m_ShowLudexSplashLogo = false;
    settings.m_SplashScreenAnimation = 0;
    // With no overlay opacity the background keeps its own colour, so the expected bytes below
    // follow directly from (0.2, 0.4, 0.6).
    settings.m_SplashScreenOverlayOpacity = 0.0f;
    settings.m_SplashScreenBackgroundColor = ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f);
    SplashScreenLogo entry;
    entry.logo = PPtr<Sprite>(logo);
    entry.duration = 2.0f;
    settings.m_SplashScreenLogos.push_back(entry);

    // Textures another test already generated are used as they are and left in place; the ones
    // made here are destroyed at the end.
    const bool generated = !AreBuiltinTexturesGenerated();
    if (generated)
        GenerateBuiltinTextures();
    // The splash state is static and may be left over from another test, so it is shut down before
    // the clock and settings change.
    EngineSplashScreen::Shutdown();
    EngineSplashScreen::SetClock(&SplashTestClock);
    EngineSplashScreen::SetSettings(&settings);
    // An engine logo, not shown ("m_ShowLudexSplashLogo" is off).
    s_SplashEngineLogo = ObjectModelTests::NewTestObject<Sprite>();
    // Without an engine logo the splash records its times and makes no materials, so a source is
    // needed although its logo stays hidden.
    EngineSplashScreen::SetEngineLogoSource(&SplashEngineLogo);
    {
        ScopedScreenGLES screen(kSplashGoldenWidth, kSplashGoldenHeight);
        ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kSplashGoldenWidth, kSplashGoldenHeight));
        // The first draw starts the timeline at 0, where the logo is still transparent; the
        // second, 1.0 s into a 2 s showing, falls in the full-alpha stretch from 0.8 to 1.2 s.
        s_SplashNow = 0.0;
        EngineSplashScreen::DrawFrame();
        s_SplashNow = 1.0;
        EngineSplashScreen::DrawFrame();
    }
    EXPECT_EQ(kSplashShowingLogos, EngineSplashScreen::GetState());
    const std::vector<uint8_t> rows = ReadPixels(kSplashGoldenWidth, kSplashGoldenHeight);
    // Fading out over the first scene: a frame the player renders draws the splash over itself, at
    // half its alpha a quarter of a second into the half-second fade.
    std::vector<uint8_t> faded;
    {
        ScopedScreenGLES screen(kSplashGoldenWidth, kSplashGoldenHeight);
        ASSERT_TRUE(UseBackBufferGLES(*m_Device, m_Surfaces, kSplashGoldenWidth, kSplashGoldenHeight));
        // The logo's time ended at 2.0, but the fade counts from the frame that notices it, here
        // 2.5, so 2.75 is halfway through its 0.5 s.
        s_SplashNow = 2.5;
        EngineSplashScreen::DrawFrame();
        ASSERT_EQ(kSplashFadingOut, EngineSplashScreen::GetState());
        // A black frame takes the scene's place, so the colour read back is the splash's share
        // alone.
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
        s_SplashNow = 2.75;
        // False leaves the frame open and not presented, so its pixels can still be read; EndFrame
        // closes it below.
        PlayerRenderFrame(false);
        faded = ReadPixels(kSplashGoldenWidth, kSplashGoldenHeight);
    }
    // Half alpha over black: 0.2 * 0.5 * 255 = 25.5, 0.4 gives 51 and 0.6 gives 76.5.
    EXPECT_NEAR(26, faded[0], 3);
    EXPECT_NEAR(51, faded[1], 3);
    EXPECT_NEAR(77, faded[2], 3);
    m_Device->EndFrame();
    EngineSplashScreen::Shutdown();
    EngineSplashScreen::SetClock(nullptr);
    // The settings are a local of this test and the splash keeps a pointer to them, so the pointer
    // is cleared before they go.
    EngineSplashScreen::SetSettings(nullptr);
    EngineSplashScreen::SetEngineLogoSource(nullptr);
    // Destroyed after the source is removed, so the splash can no longer be handed a dead sprite.
    Object::DestroyObject(s_SplashEngineLogo);
    s_SplashEngineLogo = nullptr;
    if (generated)
        GeneratedTexturesTests::DestroyGeneratedBuiltinTextures();
    EXPECT_TRUE(log.Entries().empty()) << log.ConsoleText();

    std::vector<uint8_t> picture(rows.size());
    FlipRowsIntoGLES(rows, kSplashGoldenWidth, kSplashGoldenHeight, picture, 0);
    // Four bytes per pixel, row by row: at(32, 20) points at byte (20 * 64 + 32) * 4 = 5248.
    auto at = [&](int x, int y) { return &picture[(size_t(y) * kSplashGoldenWidth + size_t(x)) * 4]; };
    // The corner shows the background colour; the logo's top face is white at the centre.
    EXPECT_NEAR(51, at(0, 0)[0], 2);
    // Green is 0.4 * 255 = 102 and blue 0.6 * 255 = 153, at full strength because the fade has not
    // begun.
    EXPECT_NEAR(102, at(0, 0)[1], 2);
    EXPECT_NEAR(153, at(0, 0)[2], 2);
    EXPECT_GT(at(32, 20)[0], 240);
    EXPECT_GT(at(32, 20)[2], 240);
    ExpectMatchesGoldenGLES(std::string(LudexTestSourcePath("Runtime/Player/Tests/Golden")) + "/splash-frame.png",
        kSplashGoldenWidth, kSplashGoldenHeight, picture);

    Object::DestroyObject(logo);
    Object::DestroyObject(texture);
    Object::DestroyObject(sprites);
    Object::DestroyObject(guiTexture);
}
