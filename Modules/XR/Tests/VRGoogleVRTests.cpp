// The "cardboard" VR device without a graphics device: without its integration class or a library
// context initialisation fails quietly and the next device loads; against the stand-in library it
// fills the data block and answers device information, eye and head nodes, projections, events and
// the headset's input definition; the distortion grid inverts the library's distortion.
#include <gtest/gtest.h>

#include <xxhash.h>

#include <cmath>

#include "Modules/XR/Subsystems/Input/XRInputSubsystem.h"
#include "Modules/XR/Tests/VRGoogleVRTestSupport.h"
#include "Testing/LogCapture.h"

using GoogleVRTests::Viewer;

namespace
{
    // Exercises the provider at two levels. The fixture's tests load "cardboard" through VRModule,
    // then call the callbacks in the device's data block directly and compare the results with the
    // state behind Viewer(), which they also alter to change the library's answers. The distortion
    // tests need neither device nor library: they hand a distortion function to
    // FindUndistortedPoint or BuildGoogleVRDistortionMesh. RecordingBarrel logs the points it is
    // asked about in g_Asked, which the search test clears before each case.
    struct VRGoogleVRTest : GoogleVRTests::Fixture
    {
    };

    // Turns a half-angle of the field of view into its extent at distance one: 45 degrees gives 1,
    // 40 about 0.839.
    float Tan(float degrees)
    {
        return std::tan(degrees * 3.14159265358979f / 180.0f);
    }
}

TEST_F(VRGoogleVRTest, WithoutTheIntegrationClassOrAContextInitialisationFailsQuietlyAndTheNextDeviceLoads)
{
    const VRDeviceDefinition* definition = FindVRDeviceDefinition("cardboard");
    ASSERT_NE(definition, nullptr);
    EXPECT_STREQ(definition->displayName, "Cardboard");
    EXPECT_EQ(definition->libraryCount, 3);
    EXPECT_STREQ(definition->libraryNames[2], "ludexgvr");
    EXPECT_TRUE(definition->capabilities[1] != 0 && definition->capabilities[0] == 0);
    EXPECT_TRUE(definition->IsDeviceConnected());

    // The order matters: a class installed by one pass is still there in the next, so the pass
    // without it has to come first.
    for (const bool withClass : {false, true})
    {
        SCOPED_TRACE(withClass ? "no context" : "no integration class");
        if (withClass)
        {
            InstallIntegrationClass();
            GoogleVRFunctions table = {};
            // Opens the library ahead of the device, since Viewer() works only once it is open.
            // LoadDevice then uses the same handle and finds the context refused.
            ASSERT_TRUE(GoogleVRTests::LoadLibrary(&table, const_cast<char*>("gvr"))) << dlerror();
            Viewer().contextAvailable = false;
        }
        LogCapture log;
        VRModule::Get()->LoadDevice({"cardboard", "fakevr"}, true);
        EXPECT_EQ(log.CountOfType(LogType_Error), 0u);
        EXPECT_FALSE(VRGoogleVRIsLoaded()) << "no state is left behind";
        // The names are tried in order, so ending up on the second shows that the first gave up
        // without stopping the search.
        EXPECT_EQ(VRModule::Get()->GetLoadedDeviceName(), "fakevr");
        VRModule::Get()->UnloadDevice();
    }
}

TEST_F(VRGoogleVRTest, FillsTheDataBlockAndAnswersFromTheLibrary)
{
    InstallIntegrationClass();
    VRModule::Get()->LoadDevice({"cardboard"}, true);
    VRDevice* device = GetLoadedVRDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(VRGoogleVRIsLoaded());
    EXPECT_EQ(GoogleVRTests::Notifications().front(), "transition:0");
    const VRDeviceData& data = device->GetData();
    EXPECT_EQ(data.mirrorBlitMode, 5) << "not on OpenGL ES";
    EXPECT_TRUE(data.mirrorBlitModeLocked && data.updateWhileInactive && data.camerasFollowTrackedNodes);
    EXPECT_EQ(data.frameSyncMode, 2);
    // Added to a full scale of 1, this gives the starting render scale of 0.7.
    EXPECT_FLOAT_EQ(data.initialRenderScaleOffset, -0.3f);
    EXPECT_EQ(data.eyeTextureSetCount, 1);
    EXPECT_EQ(data.eyeTextureFormat, 4);
    EXPECT_EQ(data.eyeTextureDepthFormat, 2);
    EXPECT_EQ(data.eyeTextureFlags, 0) << "no swap chain without OpenGL ES";
    // The hash covers the 11 characters of the model name without its terminator, and is stored as
    // a signed number.
    EXPECT_EQ(data.deviceIdHash, int32_t(XXH32("Test Viewer", 11, 0x8f37154b)));
    EXPECT_STREQ(reinterpret_cast<const char*>(data.deviceInfo), "Ludex Labs - Test Viewer");
    // The widest vertical half-angle is 45 degrees, hence 90.
    EXPECT_FLOAT_EQ(data.fieldOfView, 90.0f) << "twice the widest vertical half-angle";
    // Width over height as a ratio of tangents, not of angles: 0.839 / 1, where 40 / 45 would give
    // 0.889.
    EXPECT_NEAR(data.aspectRatio, Tan(40.0f) / Tan(45.0f), 1e-5f);
    VREyeSurfaceDesc desc = {64, 64, 0, 1, 2};
    void* native = nullptr;
    EXPECT_FALSE(data.createEyeTextureSurface(0, 0, 1, 1, &desc, &native));

    // Nodes: the eyes either side of the head, in the engine's handedness (the library looks down -z).
    Viewer().headPosition[1] = 1.5f;
    // Half a unit along the library's z has to come out as -0.5 in the node table, while y keeps
    // its sign.
    Viewer().headPosition[2] = 0.5f;
    device->EarlyUpdate();
    // The pose is asked for 50 million nanoseconds, or 50 ms, ahead of the library's clock.
    EXPECT_EQ(Viewer().lastPoseTime, Viewer().timeNanos + 50000000);
    const dynamic_array<VRNodeState>& nodes = device->GetInput()->GetNodeTable();
    ASSERT_GE(nodes.size(), 4u);
    const char* const names[4] = {"Left Eye", "Right Eye", "Center Eye", "Head"};
    // The eyes sit 0.064 apart, half on each side of the head; the centre eye and the head
    // coincide.
    const float x[4] = {-0.032f, 0.032f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(nodes[size_t(i)].name, names[i]);
        EXPECT_EQ(nodes[size_t(i)].uniqueId, data.deviceIdHash);
        EXPECT_EQ(nodes[size_t(i)].tracked, 1);
        EXPECT_NEAR(nodes[size_t(i)].position[0], x[i], 1e-5f);
        EXPECT_NEAR(nodes[size_t(i)].position[1], 1.5f, 1e-5f);
        EXPECT_NEAR(nodes[size_t(i)].position[2], -0.5f, 1e-5f);
        // A quaternion and its negative are the same rotation, so only the size of w is compared.
        EXPECT_NEAR(std::fabs(nodes[size_t(i)].rotation[3]), 1.0f, 1e-5f);
    }

    // Projections: each eye's own angles; the combined eye takes the wider sides.
    float left[16], combined[16];
    // Eyes 0 and 1 are the two real ones, 2 is the combined eye, and 3 must be refused.
    ASSERT_TRUE(data.getEyeProjection(0, left, 0.1f, 10.0f));
    ASSERT_TRUE(data.getEyeProjection(2, combined, 0.1f, 10.0f));
    EXPECT_FALSE(data.getEyeProjection(3, combined, 0.1f, 10.0f));
    // The left eye sees 40 degrees to one side and 30 to the other: 2 / (0.839 + 0.577) is about
    // 1.412.
    EXPECT_NEAR(left[0], 2.0f / (Tan(40.0f) + Tan(30.0f)), 1e-4f);
    // The off-centre term, nonzero because the two sides differ: (0.577 - 0.839) / 1.416 is about
    // -0.185.
    EXPECT_NEAR(left[8], (Tan(30.0f) - Tan(40.0f)) / (Tan(30.0f) + Tan(40.0f)), 1e-4f);
    // With 40 degrees on both sides, 2 / (2 * 0.839) is about 1.192, and the off-centre term
    // checked next vanishes.
    EXPECT_NEAR(combined[0], 1.0f / Tan(40.0f), 1e-4f);
    EXPECT_NEAR(combined[8], 0.0f, 1e-5f);
    EXPECT_NEAR(combined[5], 2.0f / (Tan(35.0f) + Tan(45.0f)), 1e-4f);

    // Events: recentring, a resume marks the distortion changed once, rendering on and off.
    data.onEvent(kVREventRecenter, 0);
    EXPECT_EQ(Viewer().recenters, 1);
    data.onEvent(kVREventPauseChanged, 1);
    EXPECT_FALSE(data.hasDistortionChanged(nullptr, nullptr));
    data.onEvent(kVREventPauseChanged, 0);
    // Asking consumes the mark, so the second call answers false. The pause alone, checked above,
    // must not set it.
    EXPECT_TRUE(data.hasDistortionChanged(nullptr, nullptr));
    EXPECT_FALSE(data.hasDistortionChanged(nullptr, nullptr));
    data.onEvent(kVREventStopRendering, 0);
    EXPECT_EQ(GoogleVRTests::Notifications().back(), "enabled:0");
    data.onRenderThreadEvent(kVRRenderEventPauseChanged, 1, nullptr);
    data.onRenderThreadEvent(kVRRenderEventPauseChanged, 0, nullptr);
    // One pause and one resume, although onEvent was also told of a pause and a resume earlier:
    // tracking follows the render thread's event only.
    EXPECT_EQ(Viewer().pauses, 1);
    EXPECT_EQ(Viewer().resumes, 1);

    // The headset's input definition; other ids are left undefined.
    LudexXRInputDeviceDefinition headset, controller;
    // The id goes back to unsigned, matching the hash before it was stored in the block's signed
    // field.
    data.defineInputDevice(uint32_t(data.deviceIdHash), &headset);
    data.defineInputDevice(XXH32("Daydream Controller Left", 24, 0x8f37154b), &controller);
    EXPECT_EQ(headset.deviceName, "Daydream HMD");
    EXPECT_EQ(headset.manufacturer, "Ludex Labs");
    EXPECT_EQ(headset.deviceRole, 1);
    ASSERT_EQ(headset.inputFeatures.size(), 10u);
    EXPECT_TRUE(controller.deviceName.empty());
    EXPECT_TRUE(controller.inputFeatures.empty());

    VRModule::Get()->UnloadDevice();
    EXPECT_FALSE(VRGoogleVRIsLoaded()) << "shutdown frees the provider's state";
    // The count is of contexts still alive, so zero means that each one created was destroyed.
    EXPECT_EQ(Viewer().contexts, 0) << "and the library context";
}

namespace
{
    std::vector<std::pair<float, float>> g_Asked;

    // The stand-in's barrel distortion, recording where it is asked.
    void RecordingBarrel(int32_t, const float* point, float* channels)
    {
        // Recorded before anything is computed, so the first entry is the point where a search
        // began.
        g_Asked.emplace_back(point[0], point[1]);
        const float dx = point[0] - 0.5f, dy = point[1] - 0.5f;
        // The push grows with the squared distance from the centre: at (1, 0.5) the square is
        // 0.25, the scale 1.075, and the image lands at x = 1.0375.
        const float scale = 1.0f + 0.3f * (dx * dx + dy * dy);
        // The three colour channels get the same x, y pair, so it makes no difference to the
        // result which of them a search follows.
        for (int c = 0; c < 3; ++c)
        {
            channels[c * 2] = 0.5f + dx * scale;
            channels[c * 2 + 1] = 0.5f + dy * scale;
        }
    }
}

TEST(VRGoogleVRDistortionTest, TheSearchStartsByTheTargetsDistanceFromTheLensCentreAndInvertsTheDistortion)
{
    struct Case
    {
        float target[2];
        float start;
    };
    // Distances from (0.5, 0.5) are 0, 0.112, 0.707 and 0.583. The near targets start at 0.7 on
    // both axes, the far ones at 0.5.
    const Case cases[] = {{{0.5f, 0.5f}, 0.7f}, {{0.6f, 0.55f}, 0.7f}, {{0.0f, 0.0f}, 0.5f}, {{1.0f, 0.2f}, 0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.target[0] << ", " << c.target[1]);
        g_Asked.clear();
        float found[2] = {};
        FindUndistortedPoint(&RecordingBarrel, 0, c.target, found);
        ASSERT_FALSE(g_Asked.empty());
        EXPECT_FLOAT_EQ(g_Asked[0].first, c.start);
        EXPECT_FLOAT_EQ(g_Asked[0].second, c.start);
        float image[6];
        // Pushes the found point through the distortion again, which must land on the target. This
        // also adds to g_Asked, which is harmless because the start was checked already and the
        // next case clears the list.
        RecordingBarrel(0, found, image);
        EXPECT_NEAR(image[2], c.target[0], 1.5e-3f);
        EXPECT_NEAR(image[3], c.target[1], 1.5e-3f);
    }
}

// Where a step leaves the distorted image where it was, the clamped gain keeps the step's sign: the
// search swings between the points it has tried rather than running off.
TEST(VRGoogleVRDistortionTest, AFlatDistortionKeepsTheSearchBetweenThePointsItTried)
{
    const float target[2] = {0.0f, 0.0f};
    // Starts outside the accepted range, so the checks below fail if the search never writes its
    // result.
    float found[2] = {-1.0f, -1.0f};
    FindUndistortedPoint(
        [](int32_t, const float*, float* channels) {
            // The image is 0.3 wherever the search asks, so its error against the target of 0
            // never shrinks.
            for (int i = 0; i < 6; ++i)
                channels[i] = 0.3f;
        },
        0, target, found);
    for (const float axis : found)
    {
        EXPECT_GE(axis, 0.0f);
        EXPECT_LE(axis, 0.3f);
    }
}

TEST(VRGoogleVRDistortionTest, TheGridHasOneCellOfSixIndicesPerFourVertices)
{
    float positions[8], uvs[8];
    int32_t indices[6];
    BuildGoogleVRDistortionMesh(&RecordingBarrel, 1, 2, 2, positions, uvs, indices);
    // Vertices run along x first, so 0 and 1 form one row and 2 and 3 the next. The two triangles
    // share the diagonal from 0 to 3.
    const int32_t expected[6] = {3, 1, 0, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(indices[i], expected[i]);
    const float expectedUvs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(uvs[i], expectedUvs[i]);
    // The corners pull in: their distorted images reach the texture's corners.
    EXPECT_GT(positions[0], 0.0f);
    // Index 6 is the x of the last vertex, as positions are stored in x, y pairs.
    EXPECT_LT(positions[6], 1.0f);

    // Nine vertices take 18 floats, and the four cells between them take 24 indices.
    float grid[3 * 3 * 2], gridUvs[3 * 3 * 2];
    int32_t gridIndices[24];
    BuildGoogleVRDistortionMesh(&RecordingBarrel, 0, 3, 3, grid, gridUvs, gridIndices);
    // Index 8 is the x of vertex 4, the middle one, where the barrel distortion moves nothing.
    EXPECT_NEAR(grid[8], 0.5f, 1e-3f) << "the centre stays";
    // Indices 18 to 23 belong to the last cell, whose far corner is vertex 8. As in the single
    // cell above, that corner opens and closes the six.
    EXPECT_EQ(gridIndices[18], 8);
    EXPECT_EQ(gridIndices[23], 8);
}

// A viewer the library cannot name gets the headset id 9, as the controllers' ids do.
TEST_F(VRGoogleVRTest, AViewerWithoutAModelNameHasTheHeadsetIdNine)
{
    InstallIntegrationClass();
    GoogleVRFunctions table = {};
    // Loaded by hand first so that the model name can be withheld before LoadDevice asks for it.
    ASSERT_TRUE(GoogleVRTests::LoadLibrary(&table, const_cast<char*>("gvr"))) << dlerror();
    Viewer().viewerModelKnown = false;
    VRModule::Get()->LoadDevice({"cardboard"}, true);
    VRDevice* device = GetLoadedVRDevice();
    ASSERT_NE(device, nullptr);
    // The fixed id replaces the hash of the model name, which has nothing to work on here.
    EXPECT_EQ(device->GetData().deviceIdHash, 9);
}
