// The VR device's rendering side on the fake device: eye textures and their retry at a smaller
// render scale, the two scales with their limits, eye viewports, stereo view and projection
// matrices, projection zoom, the occlusion mesh scale and when the mesh is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Modules/XR/Tests/VRDeviceTestFixture.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/extensions/RenderingExtensions.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // A screen of known size. An eye without a size of its own gets 320 x 480 from it, and the
    // side-by-side mesh test expects halves 320 wide.
    class RenderingTestScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 640; }
        int32_t GetHeight() override { return 480; }
        float GetDPI() override { return 0.0f; }
    };

    // EyeTextures copies these into the device block when the block is configured, so a test has
    // to change them before LoadFake. A later change does not reach a device that is already
    // loaded.
    int32_t g_EyeWidth = 100;
    int32_t g_EyeHeight = 80;
    int32_t g_SetCount = 1;
    int g_ScaleCalls = 0;
    int g_OcclusionCalls = 0;

    // Describes the eye textures to the device and counts two provider callbacks. The lambdas
    // capture nothing, so they count into globals, which SetUp resets.
    void EyeTextures(VRDeviceData* data)
    {
        data->supportedEyeTextureLayouts = 7;
        data->eyeTextureWidth = g_EyeWidth;
        data->eyeTextureHeight = g_EyeHeight;
        data->eyeTextureSetCount = g_SetCount;
        data->onOcclusionMeshScaleChanged = [](float) { ++g_ScaleCalls; };
        data->onDrawOcclusionMesh = [](int32_t) { ++g_OcclusionCalls; };
    }

    // Counts the events that begin with the prefix. The number before the colon names the event,
    // so "e2:" does not also count "e12:" or "e13:".
    size_t CountEvents(const std::string& prefix)
    {
        size_t count = 0;
        for (const std::string& event : FakeVR().events)
            if (event.rfind(prefix, 0) == 0)
                ++count;
        return count;
    }

    struct VRDeviceRenderingTest : VRDeviceTest
    {
        void SetUp() override
        {
            VRDeviceTest::SetUp();
            // The screen manager and the texture size limit are process-wide, so both are
            // remembered here for TearDown to put back.
            previousScreen = InstalledScreenManager();
            SetScreenManager(&screen);
            g_EyeWidth = 100;
            g_EyeHeight = 80;
            g_SetCount = 1;
            g_ScaleCalls = 0;
            g_OcclusionCalls = 0;
            FakeVR().configure = &EyeTextures;
            savedMax = GetGraphicsCaps().maxTextureSize;
        }
        void TearDown() override
        {
            // The order matters: the fixture's screen stays installed while the base class takes
            // the device down, and it is taken out last, before this object and the screen inside
            // it are destroyed.
            GetGraphicsCaps().maxTextureSize = savedMax;
            VRDeviceTest::TearDown();
            SetScreenManager(previousScreen);
        }
        RenderingTestScreen screen;
        ScreenManager* previousScreen = nullptr;
        int32_t savedMax = 0;
    };

    // Reads the width of the first set's first texture, or -1 if a link on the way is absent. A
    // missing texture then fails a comparison instead of ending the test run with a null access.
    float EyeWidth(VRDevice& device)
    {
        VREyeTextureManager* manager = device.GetEyeTextureManager();
        return manager != nullptr && !manager->GetSets().empty() && manager->GetSets()[0].textures[0] != nullptr
            ? float(manager->GetSets()[0].textures[0]->GetWidth())
            : -1.0f;
    }

    // Kept outside MarkerEventLog because its callback is a static function that uses none of its
    // arguments to find the log. One list serves all logs, so only one should live at a time.
    std::vector<std::string> s_BlitMarkerEvents;

    // Records the begin and end events of the static marker of that name while it lives.
    struct MarkerEventLog
    {
        // Finds the marker by walking the list of static markers. With no marker of that name
        // nothing is hooked and the member stays null, which a test has to check, as an empty log
        // would otherwise look like a marker that never fired.
        explicit MarkerEventLog(const char* name)
        {
            for (ProfilerMarker* m = ProfilerMarker::GetStaticListHead(); m != nullptr; m = m->GetNextStatic())
                if (std::string(m->GetName()) == name)
                    marker = m;
            s_BlitMarkerEvents.clear();
            if (marker == nullptr)
                return;
            // The node goes in at the head of the callback list, with the former head behind it.
            // The node is a member, so the log must not be copied or moved while it is linked.
            node.next = *marker->GetCallbackListHead();
            *marker->GetCallbackListHead() = &node;
        }
        // Unlinks by making the next node the head again. This holds only if callbacks added later
        // have been removed first, since those would stand before this node and be cut off with
        // it.
        ~MarkerEventLog()
        {
            if (marker != nullptr)
                *marker->GetCallbackListHead() = node.next;
        }
        // An event that is not a begin is logged as "end", so the test's exact comparison with
        // begin and end also rejects additional events.
        static void Record(const ProfilerMarker*, uint16_t type, uint16_t, const void*, void*)
        {
            s_BlitMarkerEvents.push_back(type == kProfilerMarkerEventBegin ? "begin" : "end");
        }
        ProfilerMarker* marker = nullptr;
        ProfilerMarkerCallbackNode node = {&Record, nullptr, nullptr};
    };

    // Compares the four fields one by one, so a failure names the field as well as the case given
    // in the text.
    void ExpectRect(const Rectf& actual, const Rectf& expected, const char* what)
    {
        EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
        EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
        EXPECT_FLOAT_EQ(actual.width, expected.width) << what;
        EXPECT_FLOAT_EQ(actual.height, expected.height) << what;
    }
}

TEST_F(VRDeviceRenderingTest, StartingMakesEyeTexturesAndWithoutSetsMakesNone)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->IsActive());
    ASSERT_NE(device->GetEyeTextureManager(), nullptr);
    EXPECT_EQ(device->GetEyeTextureLayout(), kVREyeLayoutSeparate);
    EXPECT_EQ(EyeWidth(*device), 100.0f);
    EXPECT_EQ(device->GetEyeTextureDimension(), 2);

    // Changes only the global. The block was filled at load time and keeps its count of 1, so the
    // creation below still makes textures; writing the block directly is what leads to none.
    g_SetCount = 0;
    device->StopRendering();
    EXPECT_EQ(device->GetEyeTextureManager(), nullptr) << "stopping releases the eye textures";
    FakeVR().events.clear();
    ASSERT_TRUE(device->CreateEyeTextures());
    EXPECT_TRUE(device->GetData().eyeTextureSetCount == 1) << "the block still holds the provider's count";
    device->DestroyEyeTextures();
    // With a count of 0 creation succeeds without making a manager. Callers therefore cannot take
    // success to mean that GetEyeTextureManager is not null.
    device->GetData().eyeTextureSetCount = 0;
    FakeVR().events.clear();
    EXPECT_TRUE(device->CreateEyeTextures());
    EXPECT_EQ(device->GetEyeTextureManager(), nullptr);
    EXPECT_EQ(CountEvents("e2:"), 0u) << "no set, no synchronisation";
}

TEST_F(VRDeviceRenderingTest, AnEyeOfSizeZeroTakesHalfTheScreen)
{
    // A size of 0 leaves the choice to the device: half of the 640 wide screen and its full height
    // give 320 x 480. The result is written back into the block, which is what the test reads
    // first.
    g_EyeWidth = 0;
    g_EyeHeight = 0;
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetData().eyeTextureWidth, 320);
    EXPECT_EQ(device->GetData().eyeTextureHeight, 480);
    EXPECT_EQ(EyeWidth(*device), 320.0f);
}

TEST_F(VRDeviceRenderingTest, ANewRenderScaleRebuildsTheEyeTexturesAtTheNextFrame)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    // The provider hears of the new scale at once, but the textures wait for BeginFrame. There the
    // 100 x 80 eye becomes 150 x 120.
    device->SetRenderScale(1.5f);
    EXPECT_TRUE(device->AreEyeTexturesDirty());
    EXPECT_EQ(CountEvents("e13:"), 1u);
    EXPECT_EQ(EyeWidth(*device), 100.0f) << "kept until the frame starts";
    device->BeginFrame();
    EXPECT_FALSE(device->AreEyeTexturesDirty());
    EXPECT_EQ(EyeWidth(*device), 150.0f);
    EXPECT_EQ(device->GetEyeTextureWidth(), 150);
    EXPECT_EQ(device->GetEyeTextureHeight(), 120);
    FakeVR().events.clear();
    // The sum rounds to the next float above 1.5, about 0.0000001 away. So small a difference has
    // to count as no change, or rounding alone would cause a costly rebuild.
    device->SetRenderScale(1.5f + 1e-7f);
    EXPECT_EQ(CountEvents("e13:"), 0u);
    EXPECT_FALSE(device->AreEyeTexturesDirty());
}

TEST_F(VRDeviceRenderingTest, ARebuildRequestedBeforeTheStartRunsAtTheFirstFrame)
{
    VRDevice* device = LoadFake(false);
    ASSERT_NE(device, nullptr);
    // The request is made while the device is inactive. The start makes the textures but leaves
    // the request standing, so the first frame rebuilds them once more.
    device->RequestEyeTextureRebuild();
    device->SetEnabled(true);
    ASSERT_TRUE(device->IsActive());
    EXPECT_TRUE(device->AreEyeTexturesDirty()) << "the start does not take the request";
    device->BeginFrame();
    EXPECT_FALSE(device->AreEyeTexturesDirty());
    EXPECT_NE(device->GetEyeTextureManager(), nullptr);
    EXPECT_TRUE(device->IsActive());
}

// The eye textures follow the quality level's anti-aliasing only where a camera stack draws into them.
TEST_F(VRDeviceRenderingTest, OnlyAStackDrawingIntoTheEyeTexturesRebuildsThemForNewAntiAliasing)
{
    // Without multisampling the textures are made with one sample. The quality level below then
    // asks for 4, and that difference is what may trigger a rebuild.
    GetGraphicsCaps().hasMSAA = false;
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->GetEyeTextureManager()->GetSampleCount(), 1);
    device->BeginFrame();
    Object* previousQuality = GetManagerFromContext(kQualitySettings);
    // A quality settings object of the test's own, cut down to one level, so the anti-aliasing
    // asked for does not depend on the project's settings.
    QualitySettings* quality = ObjectModelTests::NewTestObject<QualitySettings>();
    quality->Reset();
    quality->GetLevels().resize(1);
    quality->SetCurrentIndex(0);
    quality->GetLevels()[0].antiAliasing = 4;
    SetManagerInContext(kQualitySettings, quality);
    GameObject& eyeObject = CreateGameObject("Eye Camera", "Transform", "Camera", nullptr);
    Camera& eyeCamera = *eyeObject.QueryComponent<Camera>();
    eyeCamera.SetTargetEye(3);
    eyeCamera.SetHDR(false);
    GameObject& monoObject = CreateGameObject("Mono Camera", "Transform", "Camera", nullptr);
    Camera& monoCamera = *monoObject.QueryComponent<Camera>();
    monoCamera.SetTargetEye(0);

    // The same camera is passed here and in the last block. Only the camera stack around the call
    // differs, which shows that the camera's target eye alone does not decide.
    device->OnCameraRenderTarget(&eyeCamera);
    EXPECT_FALSE(device->AreEyeTexturesDirty()) << "no camera stack";
    {
        // The scope makes the camera's stack the current one for this block. The assertion on the
        // target type guards the premise, since the expectation would mean nothing if this stack
        // drew into the eye textures.
        SingleCameraStackScope scope(monoCamera);
        ASSERT_NE(GetRenderManager().GetCurrentStackState()->GetTargetType(), kCameraStackEyeTexture);
        device->OnCameraRenderTarget(&monoCamera);
        EXPECT_FALSE(device->AreEyeTexturesDirty()) << "a stack drawing elsewhere";
    }
    {
        SingleCameraStackScope scope(eyeCamera);
        ASSERT_EQ(GetRenderManager().GetCurrentStackState()->GetTargetType(), kCameraStackEyeTexture);
        device->OnCameraRenderTarget(&eyeCamera);
        EXPECT_TRUE(device->AreEyeTexturesDirty()) << "a stack drawing into the eye textures";
    }
    DestroyObjectHighLevel(&monoObject);
    DestroyObjectHighLevel(&eyeObject);
    // The previous manager goes back before the test's own is destroyed, so the context never
    // holds a destroyed object.
    SetManagerInContext(kQualitySettings, previousQuality);
    Object::DestroyObject(quality);
}

// An eye is 3000 x 1500. At scale 2 its width is 6000: that fits 8192, fails at 4096 and succeeds
// at scale 1 with 3000. At a limit of 2000 even 3000 is too wide, and scale 1 is not halved again,
// so creation fails after two errors. Starting from scale 1 there is no retry and just one error.
// The 6000 in the failure message is twice the eye's width at scale 1.
TEST_F(VRDeviceRenderingTest, TooLargeEyeTexturesRetryAtHalfTheScaleOnlyWhileAboveOne)
{
    struct Case
    {
        int32_t maxSize;
        float scale;
        bool created;
        float finalScale;
        size_t errors;
        const char* message;
    } cases[] = {
        {8192, 2.0f, true, 2.0f, 0u, nullptr},
        {4096, 2.0f, true, 1.0f, 1u, "Reducing render scale to 1.00 and retrying..."},
        {2000, 2.0f, false, 1.0f, 2u,
            "Failure creating VR textures of size (6000, 1500) for requested render scale 1.00."},
        {2000, 1.0f, false, 1.0f, 1u,
            "Failure creating VR textures of size (6000, 1500) for requested render scale 1.00."},
    };
    g_EyeWidth = 3000;
    g_EyeHeight = 1500;
    // Loaded without being enabled, so the start makes no textures and the loop alone decides when
    // they are created and under which limit.
    VRDevice* device = LoadFake(false);
    ASSERT_NE(device, nullptr);
    for (const Case& c : cases)
    {
        GetGraphicsCaps().maxTextureSize = c.maxSize;
        // Textures made by the case before are released first, so this case's result comes from a
        // new attempt.
        device->DestroyEyeTextures();
        device->GetRenderScale();
        device->SetRenderScale(c.scale);
        // Opened after the scale is set, so only errors from the creation itself are counted.
        LogCapture log;
        EXPECT_EQ(device->CreateEyeTextures(), c.created) << c.maxSize << " " << c.scale;
        EXPECT_FLOAT_EQ(device->GetRenderScale(), c.finalScale);
        EXPECT_EQ(log.CountOfType(LogType_Error), c.errors) << c.maxSize << " " << c.scale;
        if (c.message != nullptr)
        {
            bool found = false;
            for (const std::string& message : log.Messages())
                found = found || message.find(c.message) != std::string::npos;
            EXPECT_TRUE(found) << c.message;
        }
    }
}

TEST_F(VRDeviceRenderingTest, EyeTexturesThatFailAtTheStartRunTheStopSteps)
{
    g_EyeWidth = 3000;
    g_EyeHeight = 1500;
    // The eye is 3000 wide, over this limit, and the scale is not above 1, so no retry can save
    // the start.
    GetGraphicsCaps().maxTextureSize = 2000;
    VRDevice* device = LoadFake(false);
    ASSERT_NE(device, nullptr);
    // Loading may already have reset the nodes and sent events, so both records are emptied just
    // before the start under test.
    FakeVR().nodesResets = 0;
    FakeVR().events.clear();
    LogCapture log;
    device->SetEnabled(true);
    EXPECT_FALSE(device->IsActive());
    // Enabled and active are separate states: a failed start leaves the device wanted but not
    // running.
    EXPECT_TRUE(device->GetEnabled()) << "the module tries again next frame";
    EXPECT_EQ(device->GetEyeTextureManager(), nullptr);
    EXPECT_EQ(FakeVR().nodesResets, 2) << "once by the start, once by the stop";
    EXPECT_EQ(CountEvents("e12:"), 0u) << "without a graphics device the stop tells no one";
}

TEST_F(VRDeviceRenderingTest, ADevicePauseWhileThePlayerRunsDropsTheEyeTexturesUntilItEnds)
{
    // The fixture's TearDown puts the managers back.
    PlayerSettings* settings = Physics2DTests::Produce<PlayerSettings>();
    settings->runInBackground = true;
    SetManagerInContext(kPlayerSettings, settings);
    FakeVR().withPause = true;
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->GetEyeTextureManager(), nullptr);

    FakeVR().pauseRequested = true;
    // The pause is taken up in UpdatePauseState, not when the request appears. The device stays
    // active throughout, so being active does not promise that eye textures exist.
    device->UpdatePauseState();
    EXPECT_EQ(device->GetEyeTextureManager(), nullptr) << "dropped while the device pauses";
    // A new scale would normally make the next frame rebuild the textures. During the pause the
    // frame start only clears the mark, and the scale takes effect when the pause ends: 100 x 1.5
    // gives 150.
    device->SetRenderScale(1.5f);
    device->BeginFrame();
    EXPECT_FALSE(device->AreEyeTexturesDirty());
    EXPECT_EQ(device->GetEyeTextureManager(), nullptr) << "a frame start rebuilds no dropped textures";
    EXPECT_TRUE(device->IsActive());

    FakeVR().pauseRequested = false;
    device->UpdatePauseState();
    ASSERT_NE(device->GetEyeTextureManager(), nullptr);
    EXPECT_EQ(EyeWidth(*device), 150.0f) << "made anew at the current scale";
    // The device is unloaded while the settings object still exists, and only then is that object
    // destroyed.
    VRModule::Get()->UnloadDevice();
    Object::DestroyObject(settings);
}

// The eye textures go, with their render-thread wait, before the render thread and the provider hear
// of the stop.
TEST_F(VRDeviceRenderingTest, StoppingReleasesTheEyeTexturesBeforeTellingTheProvider)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->GetEyeTextureManager(), nullptr);
    // Installed after the textures are made and before the stop, because without a graphics device
    // the stop reports nothing to the provider.
    ScopedRecordingGfxDevice recording;
    FakeVR().events.clear();
    device->StopRendering();
    // The whole list is compared, since the order is the point. The leading "e2:0" belongs to the
    // release of the textures; "r5:0" and the second "e2:0" are the render thread's part, and the
    // provider's "e12:0" comes last.
    EXPECT_EQ(FakeVR().events, (std::vector<std::string>{"e2:0", "r5:0", "e2:0", "e12:0"}));
}

// A rebuild that fails at the frame start stops rendering, and the frame start still runs to its end.
TEST_F(VRDeviceRenderingTest, AFailedRebuildAtTheFrameStartStopsRenderingAndStillEndsTheFrame)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->IsActive());
    // 50 is below both sides of the 100 x 80 eye, and at scale 1 there is no smaller scale to try,
    // so the rebuild must fail.
    GetGraphicsCaps().maxTextureSize = 50;
    device->RequestEyeTextureRebuild();
    FakeVR().events.clear();
    LogCapture log;
    device->BeginFrame();
    EXPECT_FALSE(device->IsActive());
    EXPECT_TRUE(device->GetEnabled());
    EXPECT_FALSE(device->AreEyeTexturesDirty());
    ASSERT_FALSE(FakeVR().events.empty());
    // The last event of a normal frame start still arrives, so a caller does not have to treat a
    // frame that stopped rendering in a special way.
    EXPECT_EQ(FakeVR().events.back(), "e6:0");
}

TEST_F(VRDeviceRenderingTest, StoppingDropsTheEyeCaptureAndGivesCamerasTheirViewportsAspectAndFieldOfView)
{
    GameObject& object = CreateGameObject("Eye Camera", "Transform", "Camera", nullptr);
    Camera& camera = *object.QueryComponent<Camera>();
    // Set before the device takes over the field of view, so 45 is the camera's own value and the
    // one that has to come back after the stop.
    camera.SetFieldOfView(45.0f);
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    ScopedRecordingGfxDevice recording;
    camera.SetAspect(0.25f);  // as eye rendering does
    device->GetData().overridesCameraFieldOfView = 1;
    // The getter answers with the device's 90 while the override is on; the camera's 45 is kept
    // aside until rendering stops.
    ASSERT_EQ(camera.GetFieldOfView(), 90.0f) << "the device's field of view";
    device->SetupEyeCapture(16, 8, 0);
    // The ID is kept rather than a pointer. Looking it up after the stop gives null for a
    // destroyed texture, where a pointer would dangle.
    const int32_t capture = device->GetCaptureTextureID();
    ASSERT_NE(static_cast<Object*>(PPtr<Object>::FromInstanceID(capture)), nullptr);
    device->StopRendering();
    EXPECT_EQ(static_cast<Object*>(PPtr<Object>::FromInstanceID(capture)), nullptr);
    EXPECT_EQ(device->GetCaptureTextureID(), 0);
    EXPECT_TRUE(camera.GetImplicitAspect());
    // The aspect forced by eye rendering is dropped and the camera again works it out for itself,
    // so the test asks only that it is no longer 0.25.
    EXPECT_NE(camera.GetAspect(), 0.25f);
    EXPECT_EQ(camera.GetFieldOfView(), 45.0f);
    EXPECT_EQ(camera.GetSavedFieldOfView(), 0.0f);
    DestroyObjectHighLevel(&object);
}

// Frame-sync mode 2: a frame start waits for the previous present's fence; the first one after a
// start waits on none, even after a restart, and still reports the synchronisation.
TEST_F(VRDeviceRenderingTest, InFrameSyncModeTwoAFrameStartWaitsForThePreviousPresentOnly)
{
    FakeVR().frameSyncMode = 2;
    // With no eye textures, the events and fence waits seen here come from the frame calls alone.
    g_SetCount = 0;
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    ScopedRecordingGfxDevice recording;
    recording->SetNextCPUFence(7);
    // The second round repeats the checks after a restart, with a fence left over from the first
    // round.
    for (int restart = 0; restart < 2; ++restart)
    {
        recording->ClearCalls();
        FakeVR().events.clear();
        device->BeginFrame();
        EXPECT_EQ(recording->CountOf("WaitOnCPUFence"), 0u) << restart;
        ASSERT_FALSE(FakeVR().events.empty());
        EXPECT_EQ(FakeVR().events.front(), "e2:0");
        device->FrameComplete();
        // The present leaves a fence behind, and the next BeginFrame waits on it exactly once.
        device->PostPresent();
        recording->ClearCalls();
        device->BeginFrame();
        EXPECT_EQ(recording->CountOf("WaitOnCPUFence"), 1u) << restart;
        // This present is followed by a stop instead of a frame start, so its fence is still
        // unused. The next round expects no wait, which shows that the restart discards it.
        device->PostPresent();
        device->StopRendering();
        device->StartRendering();
        ASSERT_TRUE(device->IsActive());
    }
}

TEST_F(VRDeviceRenderingTest, AFrameStartSynchronisesGraphicsJobsAndClearsAPendingBackBuffer)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    ScopedRecordingGfxDevice recording;
    recording->SetFrameSyncPoint(kGfxJobsSyncWaitForPresent);
    // Starting set the mirror mode to 1, so 0 is a real change and marks the back buffer for
    // clearing.
    device->SetMirrorMode(0);
    ASSERT_TRUE(device->IsClearBackBufferPending());
    // Removes earlier calls, so that the counts belong to the frame start alone.
    recording->ClearCalls();
    device->BeginFrame();
    EXPECT_EQ(recording->CountOf("SyncAllAsyncJobs"), 1u);
    EXPECT_EQ(recording->CountOf("Clear"), 1u) << "transparent black, depth 1, stencil 0";
    EXPECT_FALSE(device->IsClearBackBufferPending());
    recording->ClearCalls();
    device->BeginFrame();
    EXPECT_EQ(recording->CountOf("Clear"), 0u) << "cleared once";
}

// The eye images go to the provider under "XR.Blit"; in the linear colour space with sRGB writes
// off, the frame completion turns them on around its copies and off again.
TEST_F(VRDeviceRenderingTest, TheFrameCompletionBlitsUnderItsMarkerAndWritesSRGBInTheLinearSpace)
{
    // Declared before the recording device and the marker log, so it is destroyed after them. The
    // colour space goes back even when an assertion leaves the test early.
    struct RestoredColorSpace
    {
        ~RestoredColorSpace() { SetActiveColorSpace(saved); }
        ColorSpace saved = GetActiveColorSpace();
    } restored;
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    ScopedRecordingGfxDevice recording;
    MarkerEventLog blits("XR.Blit");
    ASSERT_NE(blits.marker, nullptr);
    for (ColorSpace space : {kColorSpaceLinear, kColorSpaceGamma})
    {
        SCOPED_TRACE(int(space));
        SetActiveColorSpace(space);
        recording->ClearCalls();
        s_BlitMarkerEvents.clear();
        device->FrameComplete();
        // Expected in both colour spaces: one pair of events, so the copies run once and the
        // marker is closed again.
        EXPECT_EQ(s_BlitMarkerEvents, (std::vector<std::string>{"begin", "end"}));
        const std::vector<std::string> calls = recording->Calls();
        if (space == kColorSpaceGamma)
        {
            EXPECT_EQ(recording->CountOf("SetSRGBWrite"), 0u);
            continue;
        }
        ASSERT_FALSE(calls.empty());
        // The switch has to be the first call and its undoing the last, so that all copies between
        // them are written with sRGB on.
        EXPECT_EQ(calls.front(), "SetSRGBWrite(1)");
        EXPECT_EQ(calls.back(), "SetSRGBWrite(0)");
        EXPECT_FALSE(recording->GetSRGBWrite());
    }
    SetActiveColorSpace(kColorSpaceLinear);
    // With sRGB writes on beforehand there is nothing to switch. Turning them off at the end would
    // change a state that the frame completion did not set.
    recording->SetSRGBWrite(true);
    recording->ClearCalls();
    device->FrameComplete();
    EXPECT_EQ(recording->CountOf("SetSRGBWrite"), 0u) << "already on: left as it is";
}

namespace
{
    // A recording device that says it is Metal and records the hand-over of its context.
    class MetalOwnershipDevice : public RecordingGfxDevice
    {
    public:
        // The device decides by renderer type, so setting it here is enough to take the Metal path
        // on any platform.
        MetalOwnershipDevice() { m_RendererType = kGfxRendererMetal; }
        // Records the release by name, so that the test can check its order against the acquire.
        void ReleaseThreadOwnership() override { Record("ReleaseThreadOwnership"); }
    };
}

// On Metal, ownership mode 1 lends the device context to the provider from the present to the frame
// completion, mode 2 from the present on; elsewhere nothing changes hands.
TEST_F(VRDeviceRenderingTest, OnMetalTheProviderHoldsTheDeviceContextBetweenPresentAndFrameCompletion)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    struct Case
    {
        bool metal;
        int32_t mode;
        std::vector<std::string> calls;
    };
    // Mode 1 gives the context away and takes it back, mode 2 only gives it away and mode 0 does
    // neither. The last case repeats mode 1 on a device that is not Metal and expects no call at
    // all.
    const Case cases[] = {{true, 1, {"ReleaseThreadOwnership", "AcquireThreadOwnership"}},
        {true, 2, {"ReleaseThreadOwnership"}}, {true, 0, {}}, {false, 1, {}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.metal) + " mode " + std::to_string(c.mode));
        RecordingGfxDevice* recording = c.metal
            ? LUDEX_NEW(MetalOwnershipDevice, kMemGfxDevice)()
            : LUDEX_NEW(RecordingGfxDevice, kMemGfxDevice)();
        // Both the current and the real device are set. DestroyGfxDevice at the end of the loop
        // removes them, so the next case starts with a device that has no recorded calls.
        SetGfxDevice(recording);
        SetRealGfxDevice(recording);
        device->GetData().renderThreadOwnershipMode = c.mode;
        // The events are raised directly, in the order in which a frame sends them: first the
        // present, then the completion.
        device->OnRenderThreadEvent(kVRRenderEventPostPresent, 0);
        device->OnRenderThreadEvent(kVRRenderEventFrameComplete, 0);
        // Other calls may be recorded around the hand-over, so only the ownership calls are kept
        // for the comparison.
        std::vector<std::string> calls;
        for (const std::string& call : recording->Calls())
            if (call.find("ThreadOwnership") != std::string::npos)
                calls.push_back(call);
        EXPECT_EQ(calls, c.calls);
        DestroyGfxDevice();
    }
}

TEST_F(VRDeviceRenderingTest, ShutdownReleasesTheFreeTemporaryRenderTextures)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    ScopedRecordingGfxDevice recording;
    RenderBufferManager& temporaries = GetRenderBufferManager();
    // Empties the pool first, so the one free texture counted below is the one this test puts
    // there.
    temporaries.CleanupAll();
    // Taking a texture and giving it back at once leaves it in the pool as free, which is the
    // state that unloading has to clean up.
    temporaries.ReleaseTempBuffer(temporaries.GetTempBuffer(16, 16, 0, 8, 0));
    ASSERT_EQ(temporaries.GetFreeCount(), 1u);
    VRModule::Get()->UnloadDevice();
    EXPECT_EQ(temporaries.GetFreeCount(), 0u);
}

TEST_F(VRDeviceRenderingTest, RenderViewportScaleIsClampedSnappedAndRefusedWhileEyesRender)
{
    // At this width 0.5003 covers 720.4 texels, and the scale that is read back is 0.5, which is
    // 720 whole ones.
    g_EyeWidth = 1440;
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    device->SetRenderViewportScale(1.7f);
    EXPECT_FLOAT_EQ(device->GetRenderViewportScale(), 1.0f);
    device->SetRenderViewportScale(-1.0f);
    EXPECT_FLOAT_EQ(device->GetRenderViewportScale(), 0.0f);
    device->SetRenderViewportScale(0.5003f);
    EXPECT_FLOAT_EQ(device->GetRenderViewportScale(), 0.5f);
    // The two events are for 0 and 0.5. The first call is limited to 1, which was already the
    // scale.
    EXPECT_EQ(CountEvents("e4:"), 2u) << "1.7 leaves the scale at 1: no event";
    ExpectRect(device->GetEyeViewportRect(1), Rectf(0, 0, 0.5f, 0.5f), "viewport of the scale");
    EXPECT_TRUE(device->IsFullEyeViewport());

    LogCapture log;
    // An open eye locks the scale. The refused call logs an error and leaves 0.5 in place.
    device->SetupStereoEye(nullptr, 0, 0);
    EXPECT_TRUE(device->HasActiveEye());
    device->SetRenderViewportScale(0.25f);
    EXPECT_TRUE(log.Contains("Cannot change renderViewportScale while cameras are rendering!"));
    EXPECT_FLOAT_EQ(device->GetRenderViewportScale(), 0.5f);
    device->EndStereoEye(nullptr, 0);
    EXPECT_FALSE(device->HasActiveEye());
    // The eye has been ended and the frame completed before the scale is set again, and this time
    // 0.25 is taken.
    device->FrameComplete();
    device->SetRenderViewportScale(0.25f);
    EXPECT_FLOAT_EQ(device->GetRenderViewportScale(), 0.25f);

    log.Clear();
    // The scale goes back to 1 first, because once the support flag is off the setter refuses
    // changes and a smaller scale could no longer be undone.
    device->SetRenderViewportScaleSupported(false);
    EXPECT_TRUE(log.Contains("RenderViewportScale is not supported on this rendering path"));
    EXPECT_FLOAT_EQ(device->GetRenderViewportScale(), 1.0f) << "put back to 1 before the flag changes";
    device->SetRenderViewportScale(0.5f);
    EXPECT_FLOAT_EQ(device->GetRenderViewportScale(), 1.0f);
}

TEST_F(VRDeviceRenderingTest, EyeViewportsInADoubleWideTarget)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    const Rectf whole(0, 0, 1, 1);
    // In a double-wide target an eye gets half the width, starting at half its index: 0 for eye 0
    // and 0.5 for eye 1. The other target kind and the separate layout keep the whole rectangle.
    ExpectRect(device->GetEyeViewportInTarget(whole, 0, 0, kVREyeLayoutDoubleWide), Rectf(0, 0, 0.5f, 1), "eye 0");
    ExpectRect(device->GetEyeViewportInTarget(whole, 1, 0, kVREyeLayoutDoubleWide), Rectf(0.5f, 0, 0.5f, 1), "eye 1");
    ExpectRect(device->GetEyeViewportInTarget(whole, 1, 1, kVREyeLayoutDoubleWide), whole, "target kind 1");
    ExpectRect(device->GetEyeViewportInTarget(whole, 1, 0, kVREyeLayoutSeparate), whole, "separate");
    // Each eye starts from the camera's own rectangle, put back when the eye ends.
    device->SetRenderViewportScale(0.5f);
    GameObject& go = CreateGameObject("Eyes", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    for (int eye = 0; eye < 2; ++eye)
    {
        device->SetupStereoEye(&camera, eye, 0);
        // Both eyes must give the same rectangle. If eye 1 started from what eye 0 left behind,
        // the scale would apply twice and give 0.25.
        ExpectRect(camera.GetNormalizedViewportRect(), Rectf(0, 0, 0.5f, 0.5f), "eye viewport of the scale");
        device->EndStereoEye(&camera, eye);
        ExpectRect(camera.GetNormalizedViewportRect(), whole, "the camera's own rectangle back");
    }
    DestroyObjectHighLevel(&go);
    Rectf out;
    EXPECT_TRUE(device->AdjustViewportForEye(1, 1, whole, &out));
    ExpectRect(out, Rectf(0.5f, 0, 0.5f, 1), "single-pass side by side");
    // For mode 2 the call returns false, so the output must not be used as an adjusted rectangle.
    EXPECT_FALSE(device->AdjustViewportForEye(1, 2, whole, &out));
}

TEST_F(VRDeviceRenderingTest, StereoMatricesSeparateTheEyesAboutTheCameraAndZoomNarrowsThem)
{
    // The field of view is set before the device drives the camera.
    GameObject& go = CreateGameObject("Eyes", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    camera.SetNearClipPlane(0.5f);
    camera.SetFieldOfView(90.0f);
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    const Matrix4x4f view = camera.GetWorldToCameraMatrix();
    // Eye 2 stands for the centre and has to match the camera's own view matrix in all 16
    // elements.
    const Matrix4x4f centre = device->GetStereoViewMatrix(&camera, 2);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(centre[i], view[i]);
    const float separation = camera.GetStereoSeparation();
    // The left eye sits half the separation to the left, so in its view the world moves right by
    // that amount and the x translation grows. The right eye is the mirror image.
    EXPECT_FLOAT_EQ(device->GetStereoViewMatrix(&camera, 0).Get(0, 3), view.Get(0, 3) + 0.5f * separation);
    EXPECT_FLOAT_EQ(device->GetStereoViewMatrix(&camera, 1).Get(0, 3), view.Get(0, 3) - 0.5f * separation);

    // Eye 2 has no convergence shift; 90 degrees across, aspect 100:80 from the eye texture.
    const Matrix4x4f projection = device->GetStereoProjectionMatrix(&camera, 2);
    // Half of 90 degrees is 45, and 1 / tan(45) is 1. Across, that is divided by the aspect 100 /
    // 80 = 1.25, which gives 0.8.
    EXPECT_NEAR(projection.Get(1, 1), 1.0f, 1e-5f);
    EXPECT_NEAR(projection.Get(0, 0), 0.8f, 1e-5f);
    EXPECT_NEAR(projection.Get(0, 2), 0.0f, 1e-6f);
    EXPECT_GT(device->GetStereoProjectionMatrix(&camera, 0).Get(0, 2), 0.0f) << "left eye's frustum shifted";

    // A zoom below 1 would widen the view and is raised to 1.
    device->SetProjectionZoom(0.5f);
    EXPECT_FLOAT_EQ(device->GetProjectionZoom(), 1.0f);
    device->SetProjectionZoom(2.0f);
    const Matrix4x4f zoomed = device->GetStereoProjectionMatrix(&camera, 2);
    // Half of 45 degrees either way: 1 / tan(22.5 degrees).
    EXPECT_NEAR(zoomed.Get(1, 1), 1.0f / std::tan(22.5f * 3.14159265f / 180.0f), 1e-4f);

    Matrix4x4f culling[2];
    float distance = 0.0f;
    // The zoom is put back to 1 so that the culling matrices can be compared with the projection
    // taken before zooming.
    device->SetProjectionZoom(1.0f);
    device->GetStereoCullingParameters(&camera, culling, &distance);
    EXPECT_FLOAT_EQ(distance, separation);
    EXPECT_LT(culling[0].Get(2, 3), view.Get(2, 3)) << "the culling eye moves back";
    // A smaller element here means a wider view. The culling frustum must be at least as tall as
    // the eye's, or objects at the edge would be culled while still visible; the small allowance
    // covers rounding.
    EXPECT_LT(culling[1].Get(1, 1), projection.Get(1, 1) + 1e-6f);
    DestroyObjectHighLevel(&go);
}

// A stored camera may carry a stereo convergence of 0: the eyes' frustums then keep no shift instead of
// becoming infinite.
TEST_F(VRDeviceRenderingTest, AZeroStereoConvergenceLeavesTheEyeFrustumsUnshiftedAndFinite)
{
    GameObject& go = CreateGameObject("Eyes", "Transform", "Camera", nullptr);
    Camera& camera = *go.QueryComponent<Camera>();
    // The reader goes by a description of the stored fields, so the type tree is generated from
    // the same camera whose data is written below.
    TypeTree tree;
    ASSERT_TRUE(GenerateTypeTree(&camera, 0, tree));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedWriteTransfer write(0);
    write.GetCachedWriter().InitWrite(sink);
    camera.VirtualTransfer(write);
    write.GetCachedWriter().CompleteWriting();
    // The convergence and the separation are the last two floats stored.
    ASSERT_GE(bytes.size(), 8u);
    const float zero = 0.0f;
    // The last 8 bytes are two floats of 4 bytes, convergence first. Writing 4 bytes at size - 8
    // therefore zeroes the convergence and leaves the separation.
    memcpy(bytes.data() + bytes.size() - 8, &zero, sizeof(zero));
    MemoryCacheReader reader(bytes);
    SafeBinaryRead read;
    read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
    read.InitRead(reader);
    camera.VirtualTransfer(read);
    // These two assertions confirm that the right float was overwritten. If a field is added at
    // the end of the camera's data they fail here, before the matrices are looked at.
    ASSERT_EQ(0.0f, camera.GetStereoConvergence());
    ASSERT_GT(camera.GetStereoSeparation(), 0.0f);

    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    const Matrix4x4f centre = device->GetStereoProjectionMatrix(&camera, 2);
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        const Matrix4x4f projection = device->GetStereoProjectionMatrix(&camera, eye);
        for (int i = 0; i < 16; ++i)
        {
            // Checked before the comparison, so an infinite or undefined element is reported as
            // such with its eye and index.
            ASSERT_TRUE(std::isfinite(projection[i])) << "eye " << eye << " element " << i;
            EXPECT_FLOAT_EQ(centre[i], projection[i]) << "eye " << eye << " element " << i;
        }
    }
    DestroyObjectHighLevel(&go);
}

TEST_F(VRDeviceRenderingTest, OcclusionMeshScaleIsAtLeastOneAndReachesAnActiveProviderOnChange)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    // 0.3 is raised to 1, which is already the scale, so the provider is not called.
    device->SetOcclusionMeshScale(0.3f);
    EXPECT_FLOAT_EQ(device->GetOcclusionMeshScale(), 1.0f);
    EXPECT_EQ(g_ScaleCalls, 0);
    device->SetOcclusionMeshScale(1.25f);
    EXPECT_EQ(g_ScaleCalls, 1);
    device->SetOcclusionMeshScale(1.25f);
    EXPECT_EQ(g_ScaleCalls, 1);
    device->SetEnabled(false);
    // The device stores the value while it is inactive without calling the provider, so the count
    // stays at 1.
    device->SetOcclusionMeshScale(2.0f);
    EXPECT_FLOAT_EQ(device->GetOcclusionMeshScale(), 2.0f);
    EXPECT_EQ(g_ScaleCalls, 1) << "inactive: stored only";
}

// Without eye textures a quad-buffer device draws each eye into the eye's own back buffer; every device tells
// the graphics device when an eye ends.
TEST_F(VRDeviceRenderingTest, AQuadBufferDeviceDrawsEachEyeIntoItsOwnBackBuffer)
{
    g_SetCount = 0;
    // Both names are enabled and the second device is registered before the loop loads them by
    // name.
    Enable({"fakevr", "fakequad"});
    RegisterFakeVRDevice("fakequad", true);
    for (const char* name : {"fakevr", "fakequad"})
    {
        VRModule::Get()->LoadDevice({name}, true);
        VRDevice* device = GetLoadedVRDevice();
        ASSERT_NE(device, nullptr) << name;
        // A new recording for this device, installed after loading, so the calls come from its two
        // eyes only.
        ScopedRecordingGfxDevice recording;
        for (int eye = 0; eye < 2; ++eye)
        {
            device->SetupStereoEye(nullptr, eye, 0);
            device->EndStereoEye(nullptr, eye);
        }
        std::vector<std::string> calls;
        for (const std::string& call : recording->Calls())
            if (call.find("StereoBackBuffer") != std::string::npos || call.find("StereoEyeEnded") != std::string::npos)
                calls.push_back(call);
        const bool quad = std::string(name) == "fakequad";
        // The quad-buffer device selects the back buffer before it draws an eye. The ordinary one
        // makes no such call, yet both report the end of an eye.
        const std::vector<std::string> expected = quad
            ? std::vector<std::string>{"SelectStereoBackBuffer(0)", "StereoEyeEnded(0)", "SelectStereoBackBuffer(1)",
                  "StereoEyeEnded(1)"}
            : std::vector<std::string>{"StereoEyeEnded(0)", "StereoEyeEnded(1)"};
        EXPECT_EQ(expected, calls) << name;
        VRModule::Get()->UnloadDevice();
    }
}

// The occlusion mesh is drawn only while an eye renders, the mesh is in use, the eye's viewport is
// whole and no native plug-in answers yes to query 4 (a render pass the mesh may not draw into).
TEST_F(VRDeviceRenderingTest, TheOcclusionMeshIsDrawnForAnEyeUnlessAPluginRestrictsTheRenderPass)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    // A device to draw on, once the eye textures are made without it.
    ScopedRecordingGfxDevice recording;
    // Without an open eye the call is ignored rather than being an error, so callers need not
    // check first.
    device->DrawOcclusionMesh(0);
    EXPECT_EQ(0, g_OcclusionCalls) << "no eye";
    device->SetupStereoEye(nullptr, 0, 0);
    device->DrawOcclusionMesh(0);
    EXPECT_EQ(1, g_OcclusionCalls);
    device->SetUseOcclusionMesh(false);
    device->DrawOcclusionMesh(0);
    EXPECT_EQ(1, g_OcclusionCalls) << "not in use";
    device->SetUseOcclusionMesh(true);

    // Static because the record takes a lambda without captures. The address of s_Extension serves
    // as the owner key by which the record is removed again; its value is not used.
    static int s_Restriction = 0;
    static int s_Extension = 0;
    RenderingExtensionCallbacks::AddRecord(
        RenderingExtensionRecord{&s_Extension, nullptr, [](int query) { return query == s_Restriction; }});
    // Query 3 comes first and does not stop the drawing, which raises the count from 1 to 2. Query
    // 4 then blocks it, so the count stays at 2.
    for (int query : {3, 4})
    {
        s_Restriction = query;
        device->DrawOcclusionMesh(0);
    }
    // The record holds a callback in a process-wide list, so it has to be taken out before other
    // tests draw.
    RenderingExtensionCallbacks::RemoveRecordsOf(&s_Extension);
    EXPECT_EQ(2, g_OcclusionCalls) << "drawn while the plug-in restricts query 3, not 4";
    device->EndStereoEye(nullptr, 0);
}

// Side by side in one pass each eye's mesh gets that eye's half of the whole target, though the camera
// left one eye's half as the viewport; the viewport is put back afterwards.
TEST_F(VRDeviceRenderingTest, SideBySideEachEyesOcclusionMeshGetsItsHalfOfTheWholeTarget)
{
    // Replaces the fixture's function, so it has to call EyeTextures itself for the device to have
    // eye textures at all.
    FakeVR().configure = [](VRDeviceData* data) {
        EyeTextures(data);
        data->getOcclusionMesh = [](int32_t, const float** vertices, const int32_t** indices, int32_t* count) {
            // Static, because the caller receives pointers to these arrays and reads them after
            // the lambda has returned.
            static const float kVertices[] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
            static const int32_t kIndices[] = {0, 1, 2};
            *vertices = kVertices;
            *indices = kIndices;
            *count = 3;
            return true;
        };
    };
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    ScopedRecordingGfxDevice recording;
    device->SetupStereoEye(nullptr, 0, 0);
    recording->SetSinglePassStereo(1);
    // The left half, as the camera leaves it. If the device halved this rectangle instead of the
    // whole 640 wide target, the eyes would be only 160 wide.
    recording->SetViewport(RectInt(0, 0, 320, 480));
    // Drops the viewport set above, so the list holds only what the mesh drawing does.
    recording->ClearCalls();
    device->DrawOcclusionMesh(0);
    std::vector<std::string> viewports;
    for (const std::string& call : recording->Calls())
        if (call.rfind("SetViewport", 0) == 0)
            viewports.push_back(call);
    // Left half, right half, then the viewport from before the call. The last entry looks like the
    // first only because eye 0's half was the one in place.
    EXPECT_EQ((std::vector<std::string>{"SetViewport(0,0,320,480)", "SetViewport(320,0,320,480)",
                  "SetViewport(0,0,320,480)"}),
        viewports)
        << "the screen is 640 x 480";
    // Single-pass mode is switched off before the eye ends, so the end runs in the same mode as
    // the setup.
    recording->SetSinglePassStereo(0);
    device->EndStereoEye(nullptr, 0);
}

namespace
{
    // Globals that the provider callback fills, since it captures nothing. The eye starts at -1,
    // which is no valid index, so a callback that never ran cannot pass for eye 0.
    VREyeSurfaceDesc g_SurfaceDesc;
    int32_t g_SurfaceEye = -1;
}

TEST_F(VRDeviceRenderingTest, AnEyeSurfaceReachesTheProviderWithItsSizeFormatSamplesAndKind)
{
    VRDevice* device = LoadFake();
    ASSERT_NE(device, nullptr);
    ScopedRecordingGfxDevice recording;
    // Installed after loading, so the textures made at the start do not go through it and the
    // globals hold only the surface made below.
    device->GetData().createEyeTextureSurface =
        [](int32_t eye, int32_t, int32_t, int32_t, const VREyeSurfaceDesc* desc, void*) {
            g_SurfaceEye = eye;
            // The description is copied whole, so the checks do not depend on the pointer after
            // the callback has returned.
            g_SurfaceDesc = *desc;
            return true;
        };
    VREyeTextureManager* manager = device->GetEyeTextureManager();
    ASSERT_TRUE(manager != nullptr && !manager->GetSets().empty());
    // The second texture of the set belongs to eye 1. The test passes only its instance ID, so the
    // device has to find the eye from the texture.
    Texture* eyeTexture = manager->GetSets()[0].textures[1];
    ASSERT_NE(eyeTexture, nullptr);
    // A 2D colour surface of format 8 that the device resolves into.
    RenderSurfaceHandle surface = recording->CreateRenderColorSurface(TextureID(eyeTexture->GetInstanceID()), 64, 32, 4,
        1, -1, 2, 8, 2);
    ASSERT_NE(surface.object, nullptr);
    bool created = false;
    void* native = nullptr;
    EXPECT_TRUE(device->CreateEyeTextureResources(eyeTexture->GetInstanceID(), surface.object, &created, &native));
    EXPECT_EQ(g_SurfaceEye, 1);
    EXPECT_EQ(g_SurfaceDesc.width, 64);
    EXPECT_EQ(g_SurfaceDesc.height, 32);
    EXPECT_EQ(g_SurfaceDesc.format, 8) << "the surface's format, not its dimension";
    EXPECT_EQ(g_SurfaceDesc.samples, 4);
    EXPECT_EQ(g_SurfaceDesc.kind, 1);
    // The surface was created by the test directly on the recording device, so the test has to
    // release it before that device goes.
    recording->DestroyRenderSurface(surface);
}
