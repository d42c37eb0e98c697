// The game's screenshot on the OpenGL ES device: a drawn target read back into a texture and
// written as a PNG in the application data folder.
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Game/Scripts/UiUtilities.h"
#include "Game/Tests/GameTestSupport.h"
#include "Managed/LudexEngine.CoreModule/Application.h"
#include "PlatformDependent/iPhoneFiles/ApplicationFolders.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceGLESTestDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/ScriptingBackend/ScriptingObjectNativePtr.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/LogCapture.h"

namespace
{
    using namespace GameTests;

    // Large enough for the captured rectangle, columns 4 to 23 and rows 2 to 17, to leave a margin
    // on every side, so a wrong offset shows up in the pixels.
    constexpr int kShotWidth = 32, kShotHeight = 24;

    // Gives each test an off-screen target on a real device, inside an open frame, and a data
    // folder of its own. What SetUp changes globally is remembered in the members and undone in
    // TearDown.
    class GameScreenshotTest : public GameScriptTest
    {
    protected:
        void SetUp() override
        {
            GameScriptTest::SetUp();
            std::string reason;
            // On failure the device is null and the reason is filled in. The test is then skipped,
            // and nothing below has been set up that would need undoing.
            m_Device = StartTestDeviceGLES(m_SavedCaps, reason);
            if (m_Device == nullptr)
                GTEST_SKIP() << reason;
            // Remembered so that TearDown destroys the file system just when this fixture created
            // it.
            m_CreatedFileSystem = GetVirtualFileSystem() == nullptr;
            if (m_CreatedFileSystem)
                CreateVirtualFileSystem();
            // Copied into a string before the path is replaced, since it has to be restored later.
            m_PreviousBundle = GetBundlePath();
            SetBundlePath((m_Folder + "/App").c_str());
            // The data path is asked for after the bundle path was set, because it depends on it.
            m_DataFolder = Utf8(LudexEngine::Application::get_dataPath());
            std::filesystem::create_directories(m_DataFolder);

            m_TextureID = m_Device->CreateTextureID();
            m_Surface = m_Device->CreateRenderColorSurface(m_TextureID, kShotWidth, kShotHeight, 1, 1, -1, 2, 8, 0);
            // The frame stays open through the test body; TearDown ends it.
            m_Device->BeginFrame();
            m_Device->SetRenderTargets(MakeRenderPassSetup(m_Surface.object, nullptr));
            m_Device->SetViewport(RectInt(0, 0, kShotWidth, kShotHeight));
        }
        void TearDown() override
        {
            // TearDown also runs after a skip, when there is no device and nothing to release.
            if (m_Device != nullptr)
            {
                LogCapture quiet;
                // The order matters: the frame ends first, then the surface and its texture go,
                // and the device they belong to stops last.
                m_Device->EndFrame();
                m_Device->DestroyRenderSurface(m_Surface);
                m_Device->FreeTextureID(m_TextureID);
                StopTestDeviceGLES(m_Device, m_SavedCaps);
                SetBundlePath(m_PreviousBundle.c_str());
                if (m_CreatedFileSystem)
                    DestroyVirtualFileSystem();
            }
            GameScriptTest::TearDown();
        }

        // The target's pixels as RGBA, bottom row first.
        std::vector<uint8_t> ReadTarget()
        {
            std::vector<uint8_t> pixels(size_t(kShotWidth) * kShotHeight * 4);
            ImageReference image(kShotWidth, kShotHeight, kShotWidth * 4, kTexFormatRGBA32, pixels.data());
            EXPECT_TRUE(m_Device->ReadbackImage(image, 0, 0, kShotWidth, kShotHeight, 0, 0));
            // Devices that do not read back in GL order deliver the top row first. Swapping row 0
            // with 23, 1 with 22 and so on up to 11 with 12 gives the callers one order.
            if (!GetGraphicsCaps().usesGLReadbackOrder)
                for (int y = 0; y < kShotHeight / 2; ++y)
                    std::swap_ranges(pixels.begin() + y * kShotWidth * 4, pixels.begin() + (y + 1) * kShotWidth * 4,
                        pixels.begin() + (kShotHeight - 1 - y) * kShotWidth * 4);
            return pixels;
        }

        GfxDeviceGLES* m_Device = nullptr;
        GraphicsCaps m_SavedCaps;
        TextureID m_TextureID = 0;
        RenderSurfaceHandle m_Surface;
        bool m_CreatedFileSystem = false;
        std::string m_PreviousBundle;
        std::string m_DataFolder;
    };
}

// A target of three colours: the screenshot of a rectangle (fractional size truncated) is an RGB24
// texture without mips, and the PNG written to the data folder holds the same pixels, top row first.
TEST_F(GameScreenshotTest, TheScreenshotFileHoldsTheScreenPixelsOfTheRectangle)
{
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    // A clear is confined to the scissor rectangle, which is how three clears paint three areas
    // without any drawing.
    m_Device->SetScissorRect(RectInt(0, 0, kShotWidth, 8));  // the bottom eight rows
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    // This covers the right end of the red rows too, so green wins where the two areas overlap.
    m_Device->SetScissorRect(RectInt(20, 0, 12, kShotHeight));  // the right twelve columns
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    m_Device->DisableScissor();
    // Read before the screenshot is taken, as an independent reference for the file's pixels.
    const std::vector<uint8_t> screen = ReadTarget();

    LogCapture log;
    ostrel::Ref<LudexEngine::Texture2D> shot;
    // Any exception would appear as text here instead of ending the test without a message.
    EXPECT_EQ("(none)", Raised([&] {
        shot = Game::GameUtils::CaptureScreenshot(LudexEngine::Rect{4.0f, 2.0f, 20.9f, 16.5f});
    }));
    const std::string path = m_DataFolder + "/screenshot.png";
    EXPECT_TRUE(log.Contains("Screenshot saved: " + path)) << testing::PrintToString(log.Messages());
    ASSERT_TRUE(shot);
    // 20.9 becomes 20 and 16.5 becomes 16: sizes are cut, not rounded.
    EXPECT_EQ(20, shot->get_width());
    EXPECT_EQ(16, shot->get_height());
    EXPECT_EQ(LudexEngine::TextureFormat::RGB24, shot->get_format());
    const Texture2D* native = static_cast<const Texture2D*>(
        static_cast<Object*>(ScriptingObjectGetNativePtr(reinterpret_cast<ScriptingObjectPtr>(shot.Get()))));
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(1, native->GetMipmapCount());

    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    png_image image = {};
    // libpng's simplified reader requires the version to be set and the other fields to be zero
    // before the header is read.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size()));
    ASSERT_EQ(20u, image.width);
    ASSERT_EQ(16u, image.height);
    // Set after the header was read, because that call fills in the file's own format. The buffer
    // size below is computed from this value.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    int red = 0, green = 0, blue = 0;
    for (int row = 0; row < 16; ++row)
        for (int x = 0; x < 20; ++x)
        {
            // PNG row 0 is the rectangle's top: screen row 2 + 15.
            const uint8_t* s = &screen[((2 + 15 - row) * kShotWidth + 4 + x) * 4];
            // The file has three bytes per pixel and the reference four, so the alpha value is not
            // compared.
            const uint8_t* p = &pixels[(row * 20 + x) * 3];
            ASSERT_TRUE(s[0] == p[0] && s[1] == p[1] && s[2] == p[2]) << "pixel " << x << "," << row;
            // Each of the three colours has a single channel at 255, so counting full channels
            // counts the pixels of each colour.
            red += p[0] == 255, green += p[1] == 255, blue += p[2] == 255;
        }
    // Rows 2-7 of the screen are red left of x 20, columns 20-23 green, the rest blue.
    EXPECT_EQ(6 * 16, red);
    EXPECT_EQ(4 * 16, green);
    // Rows 8 to 17 over 16 columns give 160. With 96 red and 64 green that makes 320, the full 20
    // by 16 rectangle.
    EXPECT_EQ(10 * 16, blue);
    LudexEngine::Object::DestroyImmediate(shot);
}

// Without a writable data folder the texture is still answered and the failure is logged.
TEST_F(GameScreenshotTest, AnUnwritableDataFolderIsLoggedAsAnError)
{
    // Removing the folder makes the write fail while the capture itself can still succeed.
    std::filesystem::remove_all(m_DataFolder);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    LogCapture log;
    ostrel::Ref<LudexEngine::Texture2D> shot = Game::GameUtils::CaptureScreenshot(LudexEngine::Rect{0, 0, 8, 8});
    ASSERT_TRUE(shot);
    EXPECT_EQ(8, shot->get_width());
    EXPECT_TRUE(log.Contains("The screenshot could not be written to " + m_DataFolder + "/screenshot.png"))
        << testing::PrintToString(log.Messages());
    // The failed attempt must not recreate the folder or leave a partial file.
    EXPECT_FALSE(std::filesystem::exists(m_DataFolder + "/screenshot.png"));
    LudexEngine::Object::DestroyImmediate(shot);
}
