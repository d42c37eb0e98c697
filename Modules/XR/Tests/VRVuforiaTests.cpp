// The "Vuforia" VR device: without its integration class it fails cleanly with its two errors; with
// a fake integration class that opens the tests' stand-in wrapper library with the dynamic loader,
// it runs: the fixed data block, device information, eye nodes every frame, projections, culling
// and the distortion meshes.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <string>

#include "LudexTestPaths.h"
#include "Modules/XR/Public/XRModule.h"
#include "Modules/XR/Tests/Providers/VuforiaWrapperFakeState.h"
#include "Modules/XR/Tests/VRDeviceTestFixture.h"
#include "Modules/XR/VR/VRDistortion.h"
#include "Modules/XR/VR/Vuforia/VRVuforia.h"
#include "Platform/UIKit/ClassRegistry.h"
#include "PlatformDependent/iPhonePlayer/VRGlue.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Testing/LogCapture.h"

namespace
{
    // Null until LoadWrapper first opens the library. The handle is kept after that and never
    // closed here, so later loads in the same process reuse the library along with whatever state
    // it holds.
    void* g_Wrapper = nullptr;

    // The function type is deduced from the slot, so the cast follows the table's own declaration.
    // A name the library doesn't export leaves the slot null, since dlsym returns null for it.
    template<typename Function>
    void Bind(Function& slot, const char* name)
    {
        slot = reinterpret_cast<Function>(dlsym(g_Wrapper, name));
    }

    // The integration class's "loadPlugin:withName:": opens the named library and fills the table.
    bool LoadWrapper(void* table, void* name)
    {
        // A null argument or any other library name is refused before the loader is touched, and
        // the table is left as it was.
        if (table == nullptr || name == nullptr || std::string(static_cast<const char*>(name)) != "VuforiaWrapper")
            return false;
        if (g_Wrapper == nullptr)
            g_Wrapper = dlopen(LUDEX_VUFORIA_WRAPPER_PATH, RTLD_NOW);
        if (g_Wrapper == nullptr)
            return false;
        // The table arrives untyped, so the caller must pass a VuforiaWrapperFunctions; nothing
        // here can check that.
        VuforiaWrapperFunctions& functions = *static_cast<VuforiaWrapperFunctions*>(table);
        Bind(functions.isConnected, "vuforia_isConnected");
        Bind(functions.getEyePoses, "vuforia_getEyePoses");
        Bind(functions.getEyeProjection, "vuforia_getEyeProjection");
        Bind(functions.getEyeTransforms, "vuforia_getEyeTransforms");
        Bind(functions.getDisplaySize, "vuforia_getDisplaySize");
        Bind(functions.getFieldOfView, "vuforia_getFieldOfView");
        Bind(functions.getDistortionGridSize, "vuforia_getDistortionGridSize");
        Bind(functions.hasDistortionChanged, "vuforia_hasDistortionChanged");
        Bind(functions.getDistortionData, "vuforia_getDistortionData");
        Bind(functions.releaseDistortion, "vuforia_releaseDistortion");
        Bind(functions.beginDistortion, "vuforia_beginDistortion");
        Bind(functions.endDistortion, "vuforia_endDistortion");
        Bind(functions.prepareRendering, "vuforia_prepareRendering");
        Bind(functions.setRenderingMode, "vuforia_setRenderingMode");
        // Success is judged by the first slot alone.
        return functions.isConnected != nullptr;
    }

    // Valid only once LoadWrapper has opened the library. The result refers to the state inside
    // the library, so a test can read its counters and also change what the wrapper reports next.
    VuforiaWrapperFakeState& Wrapper()
    {
        VuforiaFakeStateFunction state = reinterpret_cast<VuforiaFakeStateFunction>(
            dlsym(g_Wrapper, "vuforia_fake_state"));
        return *state();
    }

    struct VRVuforiaTest : VRDeviceTest
    {
        void SetUp() override
        {
            VRDeviceTest::SetUp();
            // Taken before the install call below, so that TearDown can put back the integration
            // that was there before the test.
            saved = &GetVRIntegration();
            plat::ResetClassRegistry();
            InstallVRIntegrationFunctions();
            // Registrations count only for names the build lists.
            Enable({"Vuforia", "fakevr"});
            // The registry starts empty, so the names the tests look up come from the two
            // registrations that follow. The fake device is there to take over when Vuforia fails.
            ClearVRDeviceRegistry();
            RegisterBuiltInVRDevices();
            RegisterFakeVRDevice();
        }
        void TearDown() override
        {
            // The base teardown runs while the class registry and the integration of this test are
            // still in place; the earlier integration goes back last.
            VRDeviceTest::TearDown();
            plat::ResetClassRegistry();
            SetVRIntegration(saved);
        }
        // Called only by the test that wants the provider to run. SetUp leaves the class out,
        // which is what makes the other test fail to load it.
        void InstallIntegrationClass()
        {
            plat::ClassRecord* integration = plat::RegisterClass("LudexVuforiaVRIntegration");
            // The method is stored as a bare pointer, so the signature of LoadWrapper has to match
            // the selector's two arguments, table and name, by hand.
            plat::AddMethod(integration, "loadPlugin:withName:", reinterpret_cast<void*>(&LoadWrapper));
        }
        IVRIntegration* saved = nullptr;
    };
}

TEST_F(VRVuforiaTest, WithoutTheIntegrationClassInitialisationFailsWithBothErrorsAndTheNextDeviceLoads)
{
    // The lookup uses the lower-case name, while the load lists and the display name spell it with
    // a capital.
    const VRDeviceDefinition* definition = FindVRDeviceDefinition("vuforia");
    ASSERT_NE(definition, nullptr) << "registered all the same";
    EXPECT_STREQ(definition->displayName, "Vuforia");
    EXPECT_EQ(definition->libraryCount, 0);
    EXPECT_TRUE(definition->capabilities[0] != 0 && definition->capabilities[1] != 0);
    EXPECT_TRUE(definition->capabilities[2] == 0 && definition->capabilities[7] == 0);
    EXPECT_FALSE(definition->IsDeviceConnected());

    LogCapture log;
    // The list is an order of preference: Vuforia is tried and fails, then the fake device loads
    // within the same call.
    VRModule::Get()->LoadDevice({"Vuforia", "fakevr"}, true);
    const std::vector<std::string> messages = log.Messages();
    // Loading the second device may log more, so the list may be longer than two. The two errors
    // must still come first, and the count below allows no third.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_NE(messages[0].find("VRVuforia: Loading Vuforia Plugin failed."), std::string::npos);
    EXPECT_NE(messages[1].find("VRVuforia: Initialization failed, can't initialize VRVuforia."), std::string::npos);
    EXPECT_EQ(log.CountOfType(LogType_Error), 2u);
    for (const CapturedLogEntry& entry : log.Entries())
    {
        // Other entries may come from elsewhere; only the errors have to carry the provider's own
        // file name.
        if (entry.type != LogType_Error)
            continue;
        EXPECT_EQ(entry.file, "Modules/VR/Vuforia/VRVuforia") << entry.message;
    }
    EXPECT_FALSE(VRVuforiaIsLoaded());
    EXPECT_EQ(VRModule::Get()->GetLoadedDeviceName(), "fakevr");
}

TEST_F(VRVuforiaTest, RunsAgainstTheWrapperLibraryThroughTheIntegrationClass)
{
    // The class has to be registered before the load, because loading the device is what calls its
    // method to fill the function table.
    InstallIntegrationClass();
    VRModule::Get()->LoadDevice({"Vuforia"}, true);
    VRDevice* device = GetLoadedVRDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_NE(g_Wrapper, nullptr) << dlerror();
    ASSERT_TRUE(VRVuforiaIsLoaded());
    EXPECT_TRUE(device->IsDeviceConnected());
    ASSERT_TRUE(device->IsActive());
    // A reference to the device's own block, not a copy, so it shows later updates and is usable
    // only while the device is loaded.
    const VRDeviceData& data = device->GetData();
    EXPECT_EQ(data.mirrorBlitMode, 5);
    EXPECT_EQ(data.frameSyncMode, 2);
    EXPECT_TRUE(data.camerasFollowTrackedNodes && data.useDeviceEyeAspect && data.overridesCameraFieldOfView);
    // Device information from the wrapper at the start of rendering.
    EXPECT_STREQ(reinterpret_cast<const char*>(data.deviceInfo), "Vuforia");
    EXPECT_FLOAT_EQ(data.aspectRatio, 1280.0f / 720.0f);
    // The 0.7 radian half angle is horizontal, so its tangent is divided by the aspect ratio to
    // get the vertical one: 0.842 / 1.778 = 0.474, whose arc tangent is 0.442. Doubled and turned
    // into degrees, that is about 50.7.
    const float fov = 2.0f * std::atan(std::tan(0.7f) / (1280.0f / 720.0f)) * 57.2957795f;
    EXPECT_NEAR(data.fieldOfView, fov, 1e-3f);
    // The wrapper must have been given the same converted vertical angle that the data block
    // reports.
    EXPECT_NEAR(Wrapper().gridFieldOfView, fov, 1e-3f);
    EXPECT_EQ(data.distortionGridWidth, 3);
    EXPECT_EQ(data.eyeTextureWidth, 1280);
    EXPECT_EQ(data.eyeTextureHeight, 720);
    EXPECT_EQ(Wrapper().renderingMode, 1);

    // Eye nodes every frame, the poses asked once per record.
    for (int frame = 0; frame < 2; ++frame)
    {
        // The difference is taken because loading may already have asked for poses. Going round
        // twice shows that the three queries are repeated on every update and not just made on the
        // first.
        const int before = Wrapper().poseQueries;
        device->EarlyUpdate();
        EXPECT_EQ(Wrapper().poseQueries - before, 3);
        const dynamic_array<VRNodeState>& nodes = device->GetInput()->GetNodeTable();
        ASSERT_GE(nodes.size(), 3u);
        EXPECT_STREQ(nodes[1].name, "Right Eye");
        EXPECT_EQ(nodes[1].uniqueId, 1);
        EXPECT_FLOAT_EQ(nodes[1].position[0], 0.03f);
        EXPECT_STREQ(nodes[2].name, "Center Eye");
        EXPECT_EQ(nodes[2].uniqueId, 2);
        EXPECT_FLOAT_EQ(nodes[2].rotation[3], 1.0f);
    }

    float matrix[16] = {};
    ASSERT_TRUE(data.getEyeProjection(1, matrix, 0.1f, 10.0f));
    EXPECT_FLOAT_EQ(matrix[0], 2.5f);
    // Eye indices are 0 and 1, so 2 is the first one that has to be refused.
    EXPECT_FALSE(data.getEyeProjection(2, matrix, 0.1f, 10.0f));
    // One matrix of 16 floats for each eye. Their first elements differ, 3 and 5, so swapped or
    // duplicated eyes would show.
    float culling[2][16] = {};
    ASSERT_TRUE(data.getCullingParameters(culling[0], culling[1]));
    EXPECT_FLOAT_EQ(culling[0][0], 3.0f);
    EXPECT_FLOAT_EQ(culling[1][0], 5.0f);

    // The distortion pass rebuilds from the wrapper's records: positions mapped from [-1, 1].
    VRDistortion distortion;
    distortion.PrepareEyeMeshes(data);
    EXPECT_EQ(Wrapper().begins, 1);
    // One begin serves the whole rebuild, while there are two ends for the two eyes.
    EXPECT_EQ(Wrapper().ends, 2);
    const Mesh* left = distortion.GetEyeMesh(0);
    ASSERT_NE(left, nullptr);
    // A grid three vertices wide with six vertices has two rows. That gives 2 x 1 cells of two
    // triangles each, hence the 12 indices checked below.
    ASSERT_EQ(left->GetVertexCount(), 6u);
    EXPECT_FLOAT_EQ(left->GetPositions()[0].x, 0.0f);
    // Vertex 2 ends the first row at x = 1. It maps to 1 x 0.5 + 0.5 = 1 across the eye, then to
    // 0.5 across the screen, because the left eye takes only the left half.
    EXPECT_FLOAT_EQ(left->GetPositions()[2].x, 0.5f) << "(1 x 0.5 + 0.5) into the eye's half";
    EXPECT_FLOAT_EQ(left->GetPositions()[5].y, 1.0f);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    ASSERT_TRUE(left->GetIndices(0, indices, false));
    EXPECT_EQ(indices.size(), 12u);
    distortion.PrepareEyeMeshes(data);
    EXPECT_EQ(Wrapper().ends, 2) << "unchanged: kept";
    // Raising the flag in the wrapper's state makes the next call rebuild: two ends are added to
    // the earlier two, and two releases are counted.
    Wrapper().distortionChanged = 1;
    distortion.PrepareEyeMeshes(data);
    EXPECT_EQ(Wrapper().releases, 2);
    EXPECT_EQ(Wrapper().ends, 4);
    distortion.Release();

    // Copied before unloading, since the reference above must not be used afterwards. The copy
    // keeps the callback pointers, so they can still be called once the provider has shut down.
    VRDeviceData kept = data;
    VRModule::Get()->UnloadDevice();
    EXPECT_FALSE(VRVuforiaIsLoaded()) << "shutdown frees the provider's state";
    // The capture starts after the unload, so it holds just the late calls, and messages 0 to 2
    // follow the order in which they are made.
    LogCapture log;
    // Null and zero arguments will do here: with its state gone, the callback has to log its error
    // and return before using them.
    kept.updateNodeStates(nullptr, 0);
    kept.updateDeviceInfo(&kept);
    EXPECT_FALSE(kept.getDistortionMesh(0, 2, 2, nullptr, nullptr, nullptr));
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_NE(messages[0].find("VRVuforia: Update tracking failed, can't update tracking from VRVuforia."),
        std::string::npos);
    EXPECT_NE(messages[1].find("VRVuforia: Update device info failed, can't update device info from VRVuforia."),
        std::string::npos);
    EXPECT_NE(messages[2].find("VRVuforia: Get distortion mesh failed, can't get distortion mesh from VRVuforia."),
        std::string::npos);
    EXPECT_EQ(log.CountOfType(LogType_Error), 3u);
    for (const CapturedLogEntry& entry : log.Entries())
        EXPECT_EQ(entry.file, "Modules/VR/Vuforia/VRVuforia") << entry.message;
}
