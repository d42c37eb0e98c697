// Rendering through the shell on the EGL stand-in: the interface chosen from the settings' list,
// the frame rate and the paused display link, the display surfaces rebuilt only where something
// changed, frames rendered by the OpenGL ES device into the main display and captured as PNG
// files, a multisampled surface's resolved edges, the quality level's sample count reaching the
// surface, and the bridge's answers. Skipped, with the reason, on a machine without an EGL display.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/EGL/ContextEGL.h"
#include "Platform/EGL/ShellSurfaceEGL.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/DisplayLink.h"
#include "Platform/UIKit/Notifications.h"
#include "Platform/UIKit/Output.h"
#include "Platform/UIKit/RunLoop.h"
#include "Platform/UIKit/VirtualClock.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridge.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Color.h"
#include "Shell/DisplayManager.h"
#include "Shell/FrameDriver.h"
#include "Shell/LifeCycleListener.h"
#include "Shell/LudexAppController.h"
#include "Shell/LudexView.h"
#include "Shell/Screenshot.h"
#include "Testing/FuzzEngineStart.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingPlayerCoreServices.h"

namespace
{
    namespace fs = std::filesystem;

    // Does nothing with the exit code. Installed as the shell's exit function, so an exit routed
    // through it returns to the test instead of ending the test process.
    void NoExitRendering(int) {}

    // Holds the shell, controller and device for one test. SetUp makes only the controller; a test
    // that draws calls StartRendering for the window, view and device, and TearDown undoes
    // whichever of these exist. The settings, graphics caps and exit function live outside the
    // fixture, so each is reset or restored for the next test.
    class RenderingShellTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The last argument is 0, so a thread count already in the environment wins. It has to
            // be set before the display is initialised, because Mesa's software renderer reads it
            // when it starts.
            setenv("LP_NUM_THREADS", "2", 0);
            core::string reason;
            // Skipping here returns from SetUp with m_Controller still null, which is how
            // TearDown, which gtest runs even so, knows there is nothing to undo.
            if (!InitializeDisplayEGL(&reason))
                GTEST_SKIP() << reason.c_str();
            LudexShutdownShell();
            plat::RunLoop::Main().Reset();
            SetPlayerCoreServices(&m_Core);
            SetLudexExitFunction(&NoExitRendering);
            GetRenderSurfaceSettings() = RenderSurfaceSettings();
            // A copy taken before a device exists. TearDown writes it back, so the caps seen with
            // one test's device do not carry over into the next test.
            m_SavedCaps = GetGraphicsCaps();
            m_Controller = LUDEX_NEW(LudexAppController, kMemBootstrap)();
            m_Controller->init();
        }
        void TearDown() override
        {
            if (m_Controller == nullptr)
                return;
            LogCapture quiet;
            UninstallScreenshotCapture();
            if (m_Device)
            {
                // The order matters: the displays' engine buffers go while the device is still
                // registered, then both global device pointers are cleared, and only then is the
                // device deleted, so neither global is left pointing at freed memory.
                LudexDestroyDisplayEngineBuffers();
                SetGfxDevice(nullptr);
                SetRealGfxDevice(nullptr);
                LUDEX_DELETE(m_Device, kMemGfxDevice);
                m_Device = nullptr;
            }
            UninstallRenderSurfaceBridgeHooks();
            LUDEX_DELETE(m_Controller, kMemBootstrap);
            // The view and window are null in tests that never call StartRendering, so these
            // deletes have to accept a null pointer. They come after the controller's delete and
            // after the device is gone.
            LUDEX_DELETE(m_View, kMemBootstrap);
            LUDEX_DELETE(m_Window, kMemBootstrap);
            SetHighestShellContextAPIEGL(3);
            GetRenderSurfaceSettings() = RenderSurfaceSettings();
            GetGraphicsCaps() = m_SavedCaps;
            SetLudexExitFunction(nullptr);
            SetPlayerCoreServices(nullptr);
            plat::RunLoop::Main().Reset();
            LudexShutdownShell();
        }

        // Writes the count and that many leading entries; later entries keep what they held, so
        // readers must go by the count. There is no bounds check here: the list has to fit the
        // settings' array. An empty list sets only the count, to 0.
        void SetAPIList(std::vector<int32_t> apis)
        {
            m_Core.settings.graphicsAPICount = int32_t(apis.size());
            for (size_t i = 0; i < apis.size(); ++i)
                m_Core.settings.graphicsAPIs[i] = apis[i];
        }

        // OpenGL ES 3 selected, the main display on a 375 x 667 point view at scale 2, the device
        // made through the bridge's hooks and the shell's graphics set-up run.
        void StartRendering()
        {
            // As the selection test's cases show, 16 is Metal, 11 OpenGL ES 3 and 8 OpenGL ES 2.
            // Metal cannot be made here, so the second entry is the one chosen.
            SetAPIList({16, 11, 8});
            m_Controller->selectRenderingAPI();
            ASSERT_EQ(3, LudexSelectedRenderingAPI());
            m_Window = LUDEX_NEW(plat::Window, kMemBootstrap)(plat::Rect{0, 0, 375, 667});
            m_View = LUDEX_NEW(plat::View, kMemBootstrap)(plat::Rect{0, 0, 375, 667});
            // 375 x 667 points at scale 2 are 750 x 1334 pixels, the size passed to RecreateMain
            // below and the system size the tests expect.
            m_View->SetContentScaleFactor(2);
            DisplayManager::Instance().mainDisplay()->createWithWindowAndView(m_Window, m_View);
            // Has to come before the device is created, since creation goes through these hooks to
            // find the main display's context.
            InstallRenderSurfaceBridgeHooks();
            {
                LogCapture quiet;
                m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
            }
            ASSERT_NE(nullptr, m_Device);
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_Device);
            ASSERT_NE(nullptr, LudexGetMainDisplayContextGLES());
            EXPECT_EQ(GetShellContextNativeEGL(LudexGetMainDisplayContextGLES()), GetCurrentContextGLES())
                << "the device runs on the main display's context";
            m_Controller->callbackGfxInited();
            // The game view rebuilds the main display; this fixture's view is a plain one.
            RecreateMain(1, 750, 1334);
        }

        // Rebuilds the main display as the game view does.
        void RecreateMain(int samples, int width, int height)
        {
            // Filled by position: sample count, width, height, then six options left at 0.
            // Inserting a field in the struct would silently shift these values.
            RenderingSurfaceParams params = {samples, width, height, 0, 0, 0, 0, 0, 0};
            DisplayConnection* main = DisplayManager::Instance().mainDisplay();
            main->recreateSurface(params);
            // The buffers are read from the surface after recreateSurface, not before, because a
            // rebuild may have replaced them.
            LudexCreateMetalRenderSurface(main->surface()->engineColorBuffer, main->surface()->engineDepthBuffer);
            main->surface()->allowScreenshot = 1;
        }

        // Records a whole frame but does not present it, so a test can read the presented count or
        // check state between the drawing and its own PresentFrame call.
        void ClearFrame(float r, float g, float b)
        {
            m_Device->BeginFrame();
            m_Device->Clear(kGfxClearAll, ColorRGBAf(r, g, b, 1.0f), 1.0f, 0);
            m_Device->EndFrame();
        }

        // Sets m_Folder as a side effect, and the test that calls it removes that folder itself.
        // The process id in the name keeps test processes running at the same time apart. The name
        // may hold a number format such as %02d, which the capture fills in with the frame number.
        std::string TempPattern(const char* name)
        {
            m_Folder = fs::temp_directory_path() / ("ludex-rendering-" + std::to_string(getpid()));
            fs::create_directories(m_Folder);
            return (m_Folder / name).string();
        }

        // Reads through libpng's simplified API, which needs the struct zeroed and its version set
        // before the first call. Whatever the file's own format, the result is four bytes a pixel,
        // top row first, with rows of width * 4 bytes and no padding. Returns false if the file
        // cannot be opened, is not a PNG or fails to decode.
        static bool ReadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& pixels)
        {
            png_image image;
            std::memset(&image, 0, sizeof(image));
            image.version = PNG_IMAGE_VERSION;
            if (!png_image_begin_read_from_file(&image, path.c_str()))
                return false;
            image.format = PNG_FORMAT_RGBA;
            width = int(image.width);
            height = int(image.height);
            pixels.assign(PNG_IMAGE_SIZE(image), 0);
            const bool read = png_image_finish_read(&image, nullptr, pixels.data(), width * 4, nullptr) != 0;
            png_image_free(&image);
            return read;
        }

        RecordingPlayerCoreServices m_Core;
        LudexAppController* m_Controller = nullptr;
        plat::Window* m_Window = nullptr;
        plat::View* m_View = nullptr;
        GfxDeviceGLES* m_Device = nullptr;
        GraphicsCaps m_SavedCaps;
        fs::path m_Folder;
    };

    // How many GL objects of each kind were made between two readings. The fields are signed, and
    // tests fill them by position in the order renderbuffers, framebuffers, textures.
    struct ObjectDelta
    {
        int64_t renderbuffers, framebuffers, textures;
    };

    // Subtracts running totals of objects made. Deletions are counted separately, so an object
    // replaced by a new one shows up as 1 here, not as 0.
    ObjectDelta MadeSince(const ShellObjectCountsEGL& before)
    {
        const ShellObjectCountsEGL now = GetShellObjectCountsEGL();
        return ObjectDelta{int64_t(now.renderbuffersMade - before.renderbuffersMade),
            int64_t(now.framebuffersMade - before.framebuffersMade), int64_t(now.texturesMade - before.texturesMade)};
    }

    // EXPECT_EQ needs this comparison, and the stream operator below lets a failure print the
    // three counts instead of raw bytes.
    bool operator==(const ObjectDelta& a, const ObjectDelta& b)
    {
        return a.renderbuffers == b.renderbuffers && a.framebuffers == b.framebuffers && a.textures == b.textures;
    }

    std::ostream& operator<<(std::ostream& out, const ObjectDelta& d)
    {
        return out << "{renderbuffers " << d.renderbuffers << ", framebuffers " << d.framebuffers << ", textures "
                   << d.textures << "}";
    }
}

// Runs the selection once per case on a fresh shell. The override decides first when it is not -1;
// otherwise the list is walked until a context can be made. For {99, 11} the unknown 99 is passed
// over and 11 gives 3. For {16, 11} with contexts limited to version 2 both entries fail, so the
// answer is 0 and one message is expected.
TEST_F(RenderingShellTest, TheSettingsListIsTriedInOrderAndTheLastProbedContextIsShared)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> list;
        int highestContext;
        // -1 leaves the choice to the list, 0 asks for no rendering, and 2 asks for OpenGL ES 2
        // even though the list has better entries.
        int renderingOverride;
        int selected;
        int sharedContextAPI;
        bool reported;
    };
    const Case cases[] = {
        {"Metal fails, OpenGL ES 3 next", {16, 11, 8}, 3, -1, 3, 3, false},
        {"no OpenGL ES 3 on the device", {11, 8}, 2, -1, 2, 2, false},
        {"an empty list means OpenGL ES 2", {}, 3, -1, 2, 2, false},
        {"unknown values are skipped", {99, 11}, 3, -1, 3, 3, false},
        {"nothing can be made", {16, 11}, 2, -1, 0, 0, true},
        {"the player asked for none", {16, 11, 8}, 3, 0, 0, 0, false},
        {"the player asked for OpenGL ES 2", {16, 11, 8}, 3, 2, 2, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Replaces the controller made by SetUp, or by the previous case, and shuts the shell down
        // so that an earlier choice cannot answer for this case. The last controller made is left
        // for TearDown to delete.
        LUDEX_DELETE(m_Controller, kMemBootstrap);
        LudexShutdownShell();
        m_Controller = LUDEX_NEW(LudexAppController, kMemBootstrap)();
        m_Controller->init();
        SetAPIList(c.list);
        SetHighestShellContextAPIEGL(c.highestContext);
        SetRenderingAPIOverride(c.renderingOverride);
        LogCapture log;
        m_Controller->selectRenderingAPI();
        std::vector<std::string> assertions;
        // Installed after the selection itself, so it collects only what the queries below print.
        // The lambda captures nothing, as it must to convert to a plain function pointer, and gets
        // the vector through the user pointer instead.
        plat::SetOutputHook(
            [](plat::OutputStream, const char* text, void* lines) {
                static_cast<std::vector<std::string>*>(lines)->push_back(text);
                return true;
            },
            &assertions);
        EXPECT_EQ(c.selected, LudexSelectedRenderingAPI());
        // Asked twice on purpose: a second query must give the same answer without a second
        // message, which the size check at the end of the loop relies on.
        EXPECT_EQ(c.selected, LudexSelectedRenderingAPI());
        // The hook holds the address of a vector local to this loop pass, so it must be removed
        // before the pass ends.
        plat::SetOutputHook(nullptr, nullptr);
        EXPECT_EQ(c.sharedContextAPI, GetShellContextAPIEGL(LudexGetSharedContextGLES()));
        EXPECT_EQ(nullptr, LudexGetMetalBundle()) << "the Metal framework is not on this platform";
        EXPECT_EQ(c.reported ? 1u : 0u, assertions.size()) << "reported once, only when nothing was chosen";
    }
}

// First checks the arithmetic of the rate on a link made by hand, then launches a real application
// to watch the link during frames. The second half makes its own link, which is why the first one
// is destroyed in between.
TEST_F(RenderingShellTest, TheFrameRateFollowsTheEngineUpToTheScreenAndTheLinkIsPausedDuringEachTick)
{
    plat::DisplayLink::SetScreenMaximumFramesPerSecond(60);
    m_Controller->createDisplayLink();
    plat::DisplayLink* link = m_Controller->ludexDisplayLink();
    ASSERT_NE(nullptr, link);
    EXPECT_EQ(30, link->GetPreferredFramesPerSecond()) << "the engine's default target";
    struct Case
    {
        int requested, preferred;
        bool drain;
    };
    // The request is capped at the screen's 60, so 120 becomes 60, and 0 falls back to the default
    // of 30. The third value is expected from ProcessesTouchesAfterFrame: true for the two rows
    // that run at 60, false for those at 30.
    for (const Case& c : {Case{120, 60, true}, Case{60, 60, true}, Case{30, 30, false}, Case{0, 30, false}})
    {
        LudexFramerateChangeCallback(c.requested);
        EXPECT_EQ(c.preferred, link->GetPreferredFramesPerSecond()) << c.requested;
        EXPECT_EQ(c.drain, ProcessesTouchesAfterFrame()) << c.requested;
    }
    // A target set in the engine reaches the link.
    const int32_t savedTarget = GetTargetFrameRate();
    // Goes through the engine's setter rather than the shell's callback, so it proves the two are
    // connected. The saved target is put back at once, and the link has to return to 30 with it.
    SetTargetFrameRate(20);
    EXPECT_EQ(20, link->GetPreferredFramesPerSecond());
    SetTargetFrameRate(savedTarget);
    EXPECT_EQ(30, link->GetPreferredFramesPerSecond());

    m_Controller->destroyDisplayLink();

    // Launched and started: a tick pauses the link for the frame and resumes it after; an
    // inactive application skips the frame.
    static bool s_PausedDuringFrame;
    // Static so that the player loop lambda can use them without a capture. Statics keep their
    // values if the test is repeated in the same process, hence the explicit reset below.
    static int s_Frames;
    s_PausedDuringFrame = false;
    s_Frames = 0;
    m_Core.onPlayerLoop = [](RecordingPlayerCoreServices&) {
        ++s_Frames;
        // The first frame runs inside the game UI's start, before the link exists.
        const plat::DisplayLink* current = GetAppController()->ludexDisplayLink();
        s_PausedDuringFrame = current && current->IsPaused();
    };
    plat::VirtualClock::Install(0);
    plat::Application* application = plat::Application::Create(m_Controller);
    {
        LogCapture quiet;
        application->Launch(plat::Dictionary());
        application->Step();
        application->Step();
    }
    ASSERT_TRUE(AppReadyFlag);
    // Fetched again because the pointer from the first half belongs to the link that was
    // destroyed.
    link = m_Controller->ludexDisplayLink();
    ASSERT_NE(nullptr, link);
    // Launch and the two steps have already run some frames, so the checks compare against this
    // baseline and not against a fixed number.
    const int framesBefore = s_Frames;
    {
        LogCapture quiet;
        application->Step();
    }
    EXPECT_EQ(framesBefore + 1, s_Frames);
    EXPECT_TRUE(s_PausedDuringFrame);
    EXPECT_FALSE(link->IsPaused());
    AppInactiveFlag = true;
    // Called directly with the inactive flag set: the frame count must stay where the last step
    // left it. The flag is a global, so it is cleared again right after.
    m_Controller->repaintDisplayLink();
    EXPECT_EQ(framesBefore + 1, s_Frames);
    AppInactiveFlag = false;
    // The application was created around m_Controller, so it is destroyed here, before TearDown
    // deletes the controller.
    plat::Application::Destroy();
    plat::VirtualClock::Uninstall();
}

// Compares the GL objects made by each rebuild with an exact expected count, so needless work
// fails as surely as missing work. The counts depend on the surface left by the previous step.
TEST_F(RenderingShellTest, RecreatingASurfaceRebuildsOnlyWhatChanged)
{
    ASSERT_NO_FATAL_FAILURE(StartRendering());
    DisplayConnection* main = DisplayManager::Instance().mainDisplay();
    LudexDisplaySurfaceGLES* surface = main->surfaceGLES();
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(750u, surface->systemWidth);
    EXPECT_EQ(1334u, surface->systemHeight);
    EXPECT_EQ(1, surface->allowScreenshot);

    struct Step
    {
        const char* name;
        int samples, width, height;
        ObjectDelta made;
    };
    // The steps build on each other and cannot be reordered. In the last one the size stays 375 x
    // 667 and only the sample count changes, yet the target is rebuilt too: two renderbuffers
    // (multisampled colour and depth), two framebuffers (multisampled and target) and one texture.
    const Step steps[] = {
        {"the same again builds nothing", 1, 750, 1334, {0, 0, 0}},
        {"MSAA 4: its colour, its framebuffer and a multisampled depth", 4, 750, 1334, {2, 1, 0}},
        {"MSAA off again: depth only", 1, 750, 1334, {1, 0, 0}},
        {"a smaller target: its texture, framebuffer and depth", 1, 375, 667, {1, 1, 1}},
        {"MSAA on a smaller target: colour, framebuffers of both, depth", 4, 375, 667, {2, 2, 1}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        const uint32_t systemFramebuffer = surface->systemFramebuffer;
        const ShellObjectCountsEGL before = GetShellObjectCountsEGL();
        RecreateMain(step.samples, step.width, step.height);
        EXPECT_EQ(step.made, MadeSince(before));
        EXPECT_EQ(systemFramebuffer, surface->systemFramebuffer) << "the screen's own buffers stay";
        EXPECT_EQ(uint32_t(step.width), surface->targetWidth);
        EXPECT_EQ(step.samples > 1, surface->msaaFramebuffer != 0);
        // The screen is 750 pixels wide, so another width means the engine draws into a separate
        // target. The system colour buffer is exposed when the engine does not draw straight into
        // it, that is with a separate target or with multisampling; the resolved buffer exists
        // only when both apply.
        EXPECT_EQ(step.width != 750, surface->targetFramebuffer != 0);
        EXPECT_EQ(step.width != 750 || step.samples > 1, surface->systemColorBuffer != nullptr);
        EXPECT_EQ(step.width != 750 && step.samples > 1, surface->resolvedColorBuffer != nullptr);
        ASSERT_NE(nullptr, surface->engineColorBuffer);
        EXPECT_EQ(step.width, surface->engineColorBuffer->width);
    }

    // Without depth and stencil the engine's depth surface has no storage.
    GetRenderSurfaceSettings().disableDepthAndStencilBuffers = true;
    RenderingSurfaceParams params = {1, 750, 1334, 0, 0, 0, 0, 1, 0};
    main->recreateSurface(params);
    EXPECT_EQ(0u, surface->depthRenderbuffer);
    EXPECT_NE(0u, surface->engineDepthBuffer->flags & kSurfacePlaceholder);

    // A readable target falls back to a texture of its own: this platform has no texture caches.
    testing::internal::CaptureStdout();
    params = {1, 750, 1334, 0, 0, 0, 0, 1, 1};
    // The size equals the screen's, where a target is otherwise unnecessary, so the texture
    // checked below exists only because a readable one was asked for.
    main->recreateSurface(params);
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("Error at CVOpenGLESTextureCacheCreate"));
    EXPECT_NE(0u, surface->targetColorRT);
    EXPECT_EQ(nullptr, surface->cvCache);
    params.useCVCache = 0;
    const ShellObjectCountsEGL before = GetShellObjectCountsEGL();
    main->recreateSurface(params);
    EXPECT_EQ(0u, surface->targetColorRT);
    // Dropping the request must also delete the texture. Checking the deleted total catches a
    // rebuild that merely zeroes the name and leaks the object.
    EXPECT_EQ(before.texturesDeleted + 1, GetShellObjectCountsEGL().texturesDeleted);
}

// Follows a second screen from connection to disconnection. Connecting only registers it; the
// first size query builds its window and surface; a requested resolution waits for the next
// present. Screen buffers must survive the change, while target and depth are replaced.
TEST_F(RenderingShellTest, ARequestedResolutionOnAnExternalScreenRebuildsTargetAndDepthAfterThePresent)
{
    ASSERT_NO_FATAL_FAILURE(StartRendering());
    // The address of this local is the screen's handle in both the shell's and the engine's lists,
    // so the disconnect has to be posted before the test returns.
    plat::Screen external = {plat::Rect{0, 0, 1920, 1080}, 1.0, 1.0, 60};
    plat::NotificationCenter::Default().Post(kScreenDidConnectNotification, &external, nullptr);
    ASSERT_EQ(2, LudexGetDisplayCount());
    ASSERT_EQ(2, GetDisplayRecordCount());

    // The engine's first size query makes its window, view and surface.
    int width = 0, height = 0;
    // Read before the size query, since that query is what makes the objects. Looking up the
    // record in between must not make anything.
    const ShellObjectCountsEGL first = GetShellObjectCountsEGL();
    const DisplayRecord* record = GetDisplayByIndex(1);
    ASSERT_NE(nullptr, record) << "the external screen follows the main one in the engine's list";
    EXPECT_EQ(static_cast<void*>(&external), record->handle);
    LudexGetDisplayRenderingSize(&external, &width, &height);
    EXPECT_EQ(1920, width);
    EXPECT_EQ(1080, height);
    EXPECT_EQ((ObjectDelta{2, 1, 0}), MadeSince(first)) << "its screen buffer, framebuffer and depth";
    DisplayConnection* connection = DisplayManager::Instance().display(&external);
    ASSERT_NE(nullptr, connection->window());
    EXPECT_FALSE(connection->window()->IsHidden());
    EXPECT_EQ(GetShellContextNativeEGL(LudexGetMainDisplayContextGLES()), GetCurrentContextGLES())
        << "the main display's context is current again";

    LudexDisplaySurfaceGLES* surface = connection->surfaceGLES();
    const uint32_t systemFramebuffer = surface->systemFramebuffer;
    const uint32_t systemRenderbuffer = surface->systemColorRenderbuffer;
    // Only records the request. The frame in progress was drawn at 1920 x 1080, so changing the
    // target before it is presented would lose it.
    connection->requestRenderingResolution(1280, 720);
    EXPECT_EQ(1920u, surface->targetWidth) << "applied after the next present";
    const ShellObjectCountsEGL before = GetShellObjectCountsEGL();
    // Shows the pending frame and then rebuilds for 1280 x 720: one renderbuffer for depth, one
    // framebuffer and one texture for the target. The system size stays 1920 x 1080 because the
    // target is scaled to the screen.
    connection->present();
    EXPECT_EQ(1u, connection->layer().presentedFrames);
    EXPECT_EQ((ObjectDelta{1, 1, 1}), MadeSince(before)) << "target texture and framebuffer, depth";
    EXPECT_EQ(1280u, surface->targetWidth);
    EXPECT_EQ(720u, surface->targetHeight);
    EXPECT_EQ(1920u, surface->systemWidth);
    EXPECT_EQ(systemFramebuffer, surface->systemFramebuffer);
    EXPECT_EQ(systemRenderbuffer, surface->systemColorRenderbuffer);
    EXPECT_FALSE(connection->needRecreateSurface());

    plat::NotificationCenter::Default().Post(kScreenDidDisconnectNotification, &external, nullptr);
    EXPECT_EQ(1, LudexGetDisplayCount());
    EXPECT_EQ(nullptr, GetDisplayByIndex(1));
}

// The device's binding cache follows the scoped switch to another display's context and back, so a
// framebuffer name bound in one context is bound again in the other rather than skipped.
TEST_F(RenderingShellTest, TheScopedContextSwitchKeepsTheDevicesBindingsInStep)
{
    ASSERT_NO_FATAL_FAILURE(StartRendering());
    plat::Screen external = {plat::Rect{0, 0, 640, 480}, 1.0, 1.0, 60};
    plat::NotificationCenter::Default().Post(kScreenDidConnectNotification, &external, nullptr);
    int width = 0, height = 0;
    LudexGetDisplayRenderingSize(&external, &width, &height);
    LudexDisplaySurfaceGLES* other = DisplayManager::Instance().display(&external)->surfaceGLES();
    ASSERT_NE(nullptr, other);
    const uint64_t mainContext = reinterpret_cast<uint64_t>(GetShellContextNativeEGL(LudexGetMainDisplayContextGLES()));
    const uint64_t otherContext = reinterpret_cast<uint64_t>(GetShellContextNativeEGL(other->context));
    ASSERT_NE(mainContext, otherContext);
    const ShellFunctionsEGL& gl = *GetShellFunctionsEGL();
    // Asks GL itself for the binding and so bypasses the device's cache, which is the thing under
    // test.
    auto drawBinding = [&gl] {
        GLint bound = -1;
        gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        return uint32_t(bound);
    };

    // The same framebuffer name in both contexts: bound in the main one first.
    const uint32_t name = other->systemFramebuffer;
    LudexBindGLESFramebuffer(0, name);
    {
        CurrentContextGuardGLES guard(other);
        EXPECT_EQ(otherContext, m_Device->GetApi().GetCurrentContext());
        // Unbinds behind the device's back. If the cache still held the name from the main
        // context, the next bind would be skipped and the query would answer 0 instead of the
        // name.
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        LudexBindGLESFramebuffer(0, name);
        EXPECT_EQ(name, drawBinding()) << "bound in the other display's context";
    }
    EXPECT_EQ(mainContext, m_Device->GetApi().GetCurrentContext());
    // The same check after the guard has restored the main context. The cache last saw this name
    // bound in the other context, so it has to bind again here too.
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    LudexBindGLESFramebuffer(0, name);
    EXPECT_EQ(name, drawBinding()) << "bound again in the main context";
    plat::NotificationCenter::Default().Post(kScreenDidDisconnectNotification, &external, nullptr);
}

namespace
{
    // Records calls by name in the order they arrive. The two masks announce only the resign and
    // frame-resolved calls, yet the test expects the main display call as well, so that one does
    // not depend on these bits.
    struct RecordingRenderPlugin : RenderPluginDelegate
    {
        std::vector<std::string> calls;
        uint32_t AnsweredLifeCycleCalls() const override { return kLifeCycleWillResignActive; }
        uint32_t AnsweredRenderPluginCalls() const override { return kRenderPluginFrameResolved; }
        void mainDisplayInited(LudexDisplaySurfaceBase* surface) override
        {
            // The base call must stay: the test reads mainDisplaySurface, which this override does
            // not set itself.
            RenderPluginDelegate::mainDisplayInited(surface);
            calls.push_back("inited");
        }
        void onFrameResolved() override { calls.push_back("resolved"); }
        void willResignActive(const plat::Notification&) override { calls.push_back("resign"); }
    };
}

TEST_F(RenderingShellTest, ARenderPluginHearsOfTheMainSurfaceEachResolvedFrameAndTheApplicationsState)
{
    RecordingRenderPlugin plugin;
    // Set before rendering starts, otherwise the plugin would miss the main surface being
    // announced.
    m_Controller->setRenderDelegate(&plugin);
    ASSERT_NO_FATAL_FAILURE(StartRendering());
    // One entry exactly, although StartRendering calls recreateSurface again after the graphics
    // set-up: that later call does not announce the surface a second time.
    EXPECT_EQ(std::vector<std::string>{"inited"}, plugin.calls);
    EXPECT_EQ(DisplayManager::Instance().mainDisplay()->surface(), plugin.mainDisplaySurface);
    for (int frame = 0; frame < 2; ++frame)
    {
        ClearFrame(0.2f, 0.4f, 0.6f);
        m_Device->PresentFrame();
    }
    plat::NotificationCenter::Default().Post(plat::kApplicationWillResignActiveNotification, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"inited", "resolved", "resolved", "resign"}), plugin.calls);
    // The plugin is a local and the controller lives until TearDown, so the pointer is cleared
    // before it dangles.
    m_Controller->setRenderDelegate(nullptr);
}

// Draws the same colour along three paths to the screen and checks both the captured file and the
// screen's own buffer. The clear of 0.2, 0.4, 0.6 becomes 51, 102, 153 in bytes, with a tolerance
// of 1 for rounding.
TEST_F(RenderingShellTest, AFrameClearedThroughTheDeviceIsPresentedAndCapturedAsPNG)
{
    ASSERT_NO_FATAL_FAILURE(StartRendering());
    struct Case
    {
        const char* name;
        int samples, width, height;
    };
    const Case cases[] = {
        {"straight into the screen's buffer", 1, 750, 1334},
        {"multisampled, resolved by blit", 4, 750, 1334},
        {"a smaller multisampled target copied to the screen", 4, 375, 667},
    };
    DisplayConnection* main = DisplayManager::Instance().mainDisplay();
    int frame = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecreateMain(c.samples, c.width, c.height);
        const std::string pattern = TempPattern("golden%02d.png");
        // Written as the frame is presented, on this thread.
        InstallScreenshotCapture(pattern.c_str(), 1, 0);
        ClearFrame(0.2f, 0.4f, 0.6f);
        const uint64_t presented = main->layer().presentedFrames;
        m_Device->PresentFrame();
        ++frame;
        EXPECT_EQ(presented + 1, main->layer().presentedFrames) << "presented once";
        EXPECT_EQ(1, GetScreenshotsWritten());

        int width = 0, height = 0;
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(ReadPng((m_Folder / "golden01.png").string(), width, height, pixels));
        // The capture has the size of the engine's target, so the third case gives a 375 x 667
        // file although the screen's buffer stays 750 x 1334.
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
        // The first, middle and last pixels. Dividing by 8 before multiplying by 4 keeps the
        // middle offset on a pixel boundary: 375 x 667 gives 1000500 bytes, then 125062, then byte
        // 500248, the red of pixel 125062.
        for (size_t at : {size_t(0), pixels.size() / 8 * 4, pixels.size() - 4})
        {
            EXPECT_NEAR(51, pixels[at], 1);
            EXPECT_NEAR(102, pixels[at + 1], 1);
            EXPECT_NEAR(153, pixels[at + 2], 1);
            EXPECT_EQ(255, pixels[at + 3]);
        }

        // The screen's own buffer holds the frame too.
        LudexBindGLESFramebuffer(1, main->surfaceGLES()->systemFramebuffer);
        dynamic_array<uint8_t> screen(kMemTempAlloc);
        ASSERT_TRUE(ReadFramebufferPixels(750, 1334, screen));
        // The green byte of the pixel in row 667, column 375, near the centre. The read uses the
        // screen's full size whatever size the case's target has.
        EXPECT_NEAR(102, screen[(667 * 750 + 375) * 4 + 1], 1);
        // Each case writes golden01.png again, so removing the folder keeps a failed capture from
        // passing on the previous case's file.
        fs::remove_all(m_Folder);
    }

    // While the first frame is suppressed nothing is presented.
    FirstFramePresentSuppressed = true;
    const uint64_t presented = main->layer().presentedFrames;
    m_Device->PresentFrame();
    FirstFramePresentSuppressed = false;
    EXPECT_EQ(presented, main->layer().presentedFrames);
}

namespace
{
    // One source for both stages, separated by the VERTEX and FRAGMENT macros. The version
    // directive must come first in a GLSL ES 3.00 shader, so the text starts right after the raw
    // string's opening parenthesis. The output is constant white, which makes a resolved pixel's
    // value equal to the share of its samples covered.
    const char kWhiteProgramSource[] = R"(#version 300 es
#ifdef VERTEX
in highp vec4 in_POSITION0;
void main()
{
    gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
layout(location = 0) out mediump vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(1.0);
}
#endif
)";
}

// A white triangle on black through the engine's back buffer: its long slanted edge comes out of
// the present's resolve in the levels of the sample count (k / samples of white), and a surface of
// one sample has nothing between black and white.
TEST_F(RenderingShellTest, AMultisampledMainSurfaceResolvesADrawnEdgeToTheLevelsOfItsSamples)
{
    ASSERT_NO_FATAL_FAILURE(StartRendering());
    GpuProgramCreateRecord record;
    dynamic_array<uint8_t> source(kMemTempAlloc);
    // Leaves out the array's terminating zero, so the source holds the shader text alone.
    source.resize_uninitialized(sizeof(kWhiteProgramSource) - 1);
    std::memcpy(source.data(), kWhiteProgramSource, source.size());
    GpuProgram* program = m_Device->CreateGpuProgram(GetGraphicsCaps().supportedShaderTypes[0], source, record);
    ASSERT_NE(nullptr, program);
    GfxRasterState noCull = MakeDefaultRasterDescriptionGLES();
    // With culling off the triangle is drawn whichever way its corners wind.
    noCull.cullMode = kCullOff;

    LudexDisplaySurfaceGLES* surface = DisplayManager::Instance().mainDisplay()->surfaceGLES();
    for (int samples : {1, 2, 4})
    {
        SCOPED_TRACE(samples);
        RecreateMain(samples, 750, 1334);
        EXPECT_EQ(samples > 1, surface->msaaFramebuffer != 0);
        m_Device->BeginFrame();
        m_Device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        // Both arrays start out null, so stages other than the vertex slot are empty. The single
        // program is passed in that slot and carries the fragment stage as well.
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParameters* parameters[kShaderTypeCount] = {};
        programs[kShaderVertex] = program;
        parameters[kShaderVertex] = record.parameters;
        m_Device->SetShadersThreadable(programs, parameters, nullptr);
        m_Device->SetRasterState(m_Device->CreateRasterState(noCull));
        m_Device->ImmediateBegin(kPrimitiveTriangles, 1u << 0);
        m_Device->ImmediateVertex(-1, -1, 0);
        m_Device->ImmediateVertex(1, -1, 0);
        // The slanted edge runs from the lower right corner to 0.9 on the left side. That is 0.95
        // * 1334, or about 1267 rows, across 750 columns, so partly covered pixels are plentiful
        // and the threshold of 10 is far from tight.
        m_Device->ImmediateVertex(-1, 0.9f, 0);
        m_Device->ImmediateEnd();
        m_Device->EndFrame();
        m_Device->PresentFrame();

        // Read from the screen's framebuffer after the present, since the resolve that produces
        // the grey levels happens there and not in the drawing.
        LudexBindGLESFramebuffer(1, surface->systemFramebuffer);
        dynamic_array<uint8_t> screen(kMemTempAlloc);
        ASSERT_TRUE(ReadFramebufferPixels(750, 1334, screen));
        // Pixels at k / samples of white for k from 1 to samples - 1, and pixels of any value between black
        // and white (the device may keep more samples than asked for: llvmpipe makes 4 for 2).
        std::vector<int> levels(size_t(samples), 0);
        int between = 0;
        for (size_t at = 0; at < screen.size(); at += 4)
        {
            // One channel is enough, because white over black gives equal red, green and blue.
            const int red = screen[at];
            between += red > 2 && red < 253 ? 1 : 0;
            for (int level = 1; level < samples; ++level)
                levels[size_t(level)] += std::abs(red - level * 255 / samples) <= 2 ? 1 : 0;
        }
        EXPECT_TRUE(samples > 1 || between == 0) << between << " pixels between black and white";
        for (int level = 1; level < samples; ++level)
            EXPECT_GT(levels[size_t(level)], 10) << "pixels " << level << " of " << samples << " covered";
    }
    // The program belongs to the device, so it is destroyed here while the device still exists.
    m_Device->DestroyGpuProgram(program);
}

// The game view's check before each frame asks the bridge for the current quality level's count
// (1 for 0 and 1, at most 4) and rebuilds the main surface when it differs from the surface's.
TEST_F(RenderingShellTest, TheCurrentQualityLevelsSampleCountShapesTheMainSurfaceAtTheViewsNextCheck)
{
    ASSERT_NO_FATAL_FAILURE(StartRendering());
    // The quality settings are an engine object, so the object model and the manager context must
    // exist before one can be produced and registered.
    fuzz_engine::StartObjectModelOnce();
    InitializeManagerContext();
    QualitySettings* quality = static_cast<QualitySettings*>(
        Object::Produce(TypeOf<QualitySettings>(), TypeOf<QualitySettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    // Kept so that it can be put back before the test's own object is destroyed; otherwise the
    // context would hold a dangling manager.
    Object* previous = GetManagerFromContext(kQualitySettings);
    SetManagerInContext(kQualitySettings, quality);
    LudexView view(plat::Rect{0, 0, 375, 667}, 2);
    view.onUpdateSurfaceSize(375, 667);
    view.recreateRenderingSurfaceIfNeeded();
    LudexDisplaySurfaceGLES* surface = DisplayManager::Instance().mainDisplay()->surfaceGLES();
    EXPECT_EQ(2, surface->msaaSampleCount) << "the default current level, Ultra, has 2";

    struct Case
    {
        int antiAliasing, samples;
        bool rebuilt;
    };
    // Each case starts from the count the previous one left. Going from 0 to 1 rebuilds nothing
    // because both mean one sample, and going from 4 to 8 rebuilds nothing because 8 is limited to
    // 4. The final 2 is a real change again.
    for (const Case& c :
        {Case{2, 2, false}, Case{0, 1, true}, Case{1, 1, false}, Case{4, 4, true}, Case{8, 4, false}, Case{2, 2, true}})
    {
        SCOPED_TRACE(c.antiAliasing);
        quality->GetLevels()[size_t(quality->GetCurrentIndex())].antiAliasing = c.antiAliasing;
        EXPECT_EQ(c.samples, LudexGetDesiredMSAASampleCount(1));
        // The view's total so far, so that one check can be shown to rebuild once or not at all.
        const int rebuilds = view.surfaceRebuildCount();
        view.recreateRenderingSurfaceIfNeeded();
        EXPECT_EQ(c.rebuilt ? rebuilds + 1 : rebuilds, view.surfaceRebuildCount());
        EXPECT_EQ(c.samples, surface->msaaSampleCount);
        EXPECT_EQ(c.samples > 1, surface->msaaFramebuffer != 0);
        ASSERT_NE(nullptr, surface->engineColorBuffer);
        EXPECT_EQ(c.samples, int(surface->engineColorBuffer->samples));
    }

    // Without quality levels the surface settings' own count (none) holds again.
    SetManagerInContext(kQualitySettings, previous);
    EXPECT_EQ(1, LudexGetDesiredMSAASampleCount(1));
    // The last case left two samples, so this check really has to rebuild to reach a surface
    // without a multisampled framebuffer.
    view.recreateRenderingSurfaceIfNeeded();
    EXPECT_EQ(0u, surface->msaaFramebuffer);
    Object::DestroyObject(quality);
    DestroyScreenManagerIPhone();
}

TEST_F(RenderingShellTest, TheBackBufferCopyRefusesAnOutOfRangeResourceId)
{
    ASSERT_NO_FATAL_FAILURE(StartRendering());
    // Needs a target smaller than the screen: at full size with one sample the engine draws
    // straight into the screen's buffer, and systemColorBuffer, the destination below, would be
    // null.
    RecreateMain(1, 375, 667);
    LudexDisplaySurfaceGLES* surface = DisplayManager::Instance().mainDisplay()->surfaceGLES();
    RenderSurfaceGLES* source = AllocRenderSurfaceGLES(true);
    // 1048576 is one more than the highest id the message allows, 1048575, so it tests the limit
    // exactly. The surface is made by hand and no texture stands behind the id.
    source->textureID = 1048576;
    source->width = source->height = 4;
    LogCapture log;
    LudexBlitToBackbuffer(source, surface->systemColorBuffer, surface->systemDepthBuffer);
    EXPECT_TRUE(log.Contains("Resource ID out of range in GetResource: 1048576 (max is 1048575)"))
        << testing::PrintToString(log.Messages());
    DeallocRenderSurfaceGLES(source);
}

// Uses no fixture and no display, so it also runs on machines where the tests above are skipped.
// It works on the live settings, which it therefore saves and restores itself.
TEST(RenderSurfaceBridgeTest, SettingsAnswersAreClampedAndGamutsFallBack)
{
    RenderSurfaceSettings& settings = GetRenderSurfaceSettings();
    const RenderSurfaceSettings saved = settings;
    struct Case
    {
        int quality, fallback, expected;
    };
    // A quality of -1 means no level is set, and the fallback is used instead, under the same
    // limits: 16 becomes 4 and 0 becomes 1. A quality of 0 is a real answer, so it gives 1 even
    // when the fallback is 4.
    for (const Case& c : {Case{8, 1, 4}, Case{4, 1, 4}, Case{2, 1, 2}, Case{1, 1, 1}, Case{0, 4, 1}, Case{-1, 4, 4},
             Case{-1, 16, 4}, Case{-1, 0, 1}})
    {
        settings.qualityAntiAliasing = c.quality;
        EXPECT_EQ(c.expected, LudexGetDesiredMSAASampleCount(c.fallback)) << c.quality << " " << c.fallback;
    }
    EXPECT_TRUE(IsColorGamutSupported(0));
    EXPECT_FALSE(IsColorGamutSupported(3)) << "no wide colour here";
    // The unsupported gamut is listed first, so the selection has to move on to the second entry.
    // Since that is 0, wide colour counts as not requested, although the list mentions it.
    settings.colorGamuts[0] = 3;
    settings.colorGamuts[1] = 0;
    settings.colorGamutCount = 2;
    EXPECT_EQ(0, SelectSupportedColorGamut());
    EXPECT_EQ(0, LudexGetWideColorRequested());
    settings.colorSpace = 1;
    EXPECT_EQ(1, LudexGetSRGBRequested());
    EXPECT_EQ(nullptr, LudexCreateDummyRenderSurface(nullptr, 1, LudexRenderSurfaceDesc{4, 4, 1, 1, true}))
        << "no surface without OpenGL ES";
    // The checks above are all EXPECTs, which carry on after a failure, so this restore is reached
    // even then. An ASSERT added above would skip it.
    settings = saved;
}
