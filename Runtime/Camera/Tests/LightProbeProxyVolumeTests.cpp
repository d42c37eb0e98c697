// Light probe proxy volumes: the stored form, bounds and grid resolution, the manager's records,
// lookups and dirty marking, the sampled texels and the per-object SH source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Tests/LightProbeProxyVolumeTestSupport.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/LayeredTextures.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

using namespace ProxyVolumeTests;

namespace
{
    // Runs each test with a recording graphics device and 3D textures switched on. The members are
    // built before SetUp and destroyed after TearDown, so whatever needs the device at destruction
    // has to be released in TearDown.
    struct ProxyVolumeFixture : ::testing::Test
    {
        void SetUp() override
        {
            SetGfxDevice(&device);
            SetRealGfxDevice(&device);
            // The caps are global, so the old value is kept and put back for later tests.
            had3DTextures = GetGraphicsCaps().has3DTextures;
            GetGraphicsCaps().has3DTextures = true;
        }
        void TearDown() override
        {
            for (Object* o : loose)
                Object::DestroyObject(o);
            // The manager is reached through a global accessor, so its switch is turned off here
            // instead of being left on for the next test.
            scene.manager->enabled = false;
            // The scene's destructor would come too late: by then both device pointers are null.
            // Destroying the game objects here lets volumes release their textures while the
            // recording device is still installed.
            scene.DestroyObjects();
            GetGraphicsCaps().has3DTextures = had3DTextures;
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        // Makes a volume without a game object, for tests that only need its settings. TearDown
        // destroys it, as the scene does not know about it.
        LightProbeProxyVolume& Loose()
        {
            LightProbeProxyVolume* v = ObjectModelTests::NewTestObject<LightProbeProxyVolume>();
            loose.push_back(v);
            return *v;
        }
        // Updates every volume with sampling on and answers the volume's record.
        LightProbeProxyVolumeRecord Sample(LightProbeProxyVolume& volume, bool realtimeGI = false)
        {
            scene.manager->enabled = true;
            scene.manager->UpdateVolumes(probes.context, realtimeGI);
            const int32_t index = volume.GetIndex();
            EXPECT_GE(index, 0);
            // Returned by value, so a test can hold the records of several updates side by side
            // although each update rewrites the manager's array.
            return scene.manager->GetRecords()[size_t(index)];
        }
        // Declared before the scene, so it is destroyed after it.
        RecordingGfxDevice device;
        bool had3DTextures = false;
        ProxyVolumeScene scene;
        LinearProbeSet probes;
        std::vector<Object*> loose;
    };

    void ExpectResolution(const LightProbeProxyVolume& v, int x, int y, int z)
    {
        EXPECT_EQ(x, v.GetResolution()[0]);
        EXPECT_EQ(y, v.GetResolution()[1]);
        EXPECT_EQ(z, v.GetResolution()[2]);
    }
}

TEST_F(ProxyVolumeFixture, StoredVolumeReadsBackThroughTheSerializedFileWriter)
{
    LightProbeProxyVolume& source = Loose();
    source.SetBoundingBoxMode(2);
    source.SetResolutionMode(1);
    source.SetRefreshMode(2);
    source.SetQualityMode(1);
    // Three different values, so that axes swapped in the stored form would show up.
    source.SetCustomResolution(8, 16, 2);
    source.SetProbeDensity(0.25f);
    source.SetBoundingBoxSize(Vector3f(3, 4, 5));
    source.SetBoundingBoxOrigin(Vector3f(-1, 2, 0.5f));
    source.SetProbePositionMode(1);
    LightProbeProxyVolume& target = Loose();
    // The target starts with a new volume's settings, so the values checked below must have come
    // through the file.
    LightTests::CopyThroughSerializedFile(source, target);
    EXPECT_EQ(1102, target.GetType()->GetPersistentTypeID());
    EXPECT_EQ(2, target.GetBoundingBoxMode());
    EXPECT_EQ(1, target.GetResolutionMode());
    EXPECT_EQ(2, target.GetRefreshMode());
    EXPECT_EQ(1, target.GetQualityMode());
    EXPECT_EQ(8, target.GetCustomResolution()[0]);
    EXPECT_EQ(16, target.GetCustomResolution()[1]);
    EXPECT_EQ(2, target.GetCustomResolution()[2]);
    EXPECT_FLOAT_EQ(0.25f, target.GetProbeDensity());
    EXPECT_EQ(Vector3f(3, 4, 5), target.GetBoundingBoxSize());
    EXPECT_EQ(Vector3f(-1, 2, 0.5f), target.GetBoundingBoxOrigin());
    EXPECT_EQ(1, target.GetProbePositionMode());

    // A new volume's box size is the "unset" sentinel until a custom box is first used.
    LightProbeProxyVolume& fresh = Loose();
    // Infinity marks the box as unset; the first UpdateBounds in custom mode replaces it with the
    // automatic local box.
    EXPECT_TRUE(std::isinf(fresh.GetBoundingBoxSize().x));
    EXPECT_FLOAT_EQ(1.0f, fresh.GetProbeDensity());
}

// Loads the stored form eight times per byte, with four fill values and with or without cutting
// the data, and demands a grid of 1 to 32 on each axis after every load.
TEST_F(ProxyVolumeFixture, DamagedStoredBytesNeverGiveAGridOutsideItsLimits)
{
    LightProbeProxyVolume& source = Loose();
    source.SetResolutionMode(1);
    source.SetCustomResolution(8, 16, 2);
    TypeTree generated;
    // The type tree describes the undamaged layout; every damaged copy is read against it.
    ASSERT_TRUE(GenerateTypeTree(&source, 0, generated));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedWriteTransfer write(0);
    write.GetCachedWriter().InitWrite(sink);
    source.VirtualTransfer(write);
    write.GetCachedWriter().CompleteWriting();
    LogCapture log;
    // Zero, sign bit only, all bits set and all but the sign bit: these push counts, modes and
    // float exponents to their extremes.
    const uint8_t fills[] = {0x00, 0x80, 0xFF, 0x7F};
    for (size_t offset = 0; offset < bytes.size(); ++offset)
        for (uint8_t fill : fills)
            for (bool truncate : {false, true})
            {
                dynamic_array<uint8_t> damaged(bytes);
                damaged[offset] = fill;
                if (truncate)
                    damaged.resize_initialized(offset);
                LightProbeProxyVolume& target = Loose();
                MemoryCacheReader reader(damaged);
                SafeBinaryRead read;
                read.Setup(generated.Root(), 0, int64_t(damaged.size()), 0, kMemBaseObject);
                read.InitRead(reader);
                target.VirtualTransfer(read);
                // Bounds come before resolution, because a damaged mode can make the grid depend
                // on the box instead of the custom values.
                target.UpdateBounds();
                target.UpdateResolution();
                for (int axis = 0; axis < 3; ++axis)
                {
                    const int32_t r = target.GetResolution()[axis];
                    ASSERT_TRUE(r >= 1 && r <= 32) << "offset " << offset << " fill " << int(fill) << " axis " << axis;
                }
            }
}

TEST(ProxyVolumeResolution, AxesRoundToTheNearestPowerOfTwo)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Size times density, with density held between 0.01 and 1, is rounded to the nearest power of
    // two and is at least 1. For example 10 x 1 gives 8, since 10 is closer to 8 than to 16, and
    // 400 x 0.5 = 200 gives 256. Negative and NaN sizes end at 1.
    const struct
    {
        float size, density;
        uint32_t expected;
    } cases[] = {
        {10, 1, 8}, {2, 1, 2}, {1, 1, 1}, {3, 1, 4},                           // half-way between 2 and 4 goes up
        {5, 1, 4}, {6, 1, 8}, {0, 1, 1}, {-7, 1, 1}, {nan, 1, 1}, {50, 0, 1},  // density 0 is 0.01: 0.5 rounds to 1
        {10, 5, 8},                                                            // density above 1 is 1
        {400, 0.5f, 256}, {1000, 1, 1024},                                     // the grid clamps later
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, CalculateProxyVolumeAxisResolution(c.size, c.density)) << c.size << " x " << c.density;
}

TEST_F(ProxyVolumeFixture, GridResolutionFromTheBoxOrTheCustomValues)
{
    LightProbeProxyVolume& v = scene.AddVolume(Vector3f(0, 0, 0));
    v.SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxCustom);
    // At density 1 the sizes 10, 2 and 1 round to 8, 2 and 1.
    v.SetBoundingBoxSize(Vector3f(10, 2, 1));
    scene.manager->UpdateVolumes(probes.context, false);
    ExpectResolution(v, 8, 2, 1);

    // The local box's size counts in world units.
    v.GetGameObject().QueryComponent<Transform>()->SetLocalScale(Vector3f(-2, 1, 100));
    scene.manager->UpdateVolumes(probes.context, false);
    ExpectResolution(v, 16, 2, 32);

    v.SetResolutionMode(1);
    // Zero is raised to 1 and 64 is cut to 32. A negative count also ends at the upper limit, not
    // at 1.
    v.SetCustomResolution(0, -3, 64);
    scene.manager->UpdateVolumes(probes.context, false);
    ExpectResolution(v, 1, 32, 32);
}

// Walks one hierarchy through the three box modes. Only active renderers with probe usage 2 count,
// at any depth below the volume's object.
TEST_F(ProxyVolumeFixture, AutomaticBoundsCoverTheHierarchysVolumeRenderers)
{
    LightProbeProxyVolume& v = scene.AddVolume(Vector3f(10, 0, 0));
    GameObject& root = v.GetGameObject();
    // Nothing uses the volume yet: the transform's position +-0.5.
    v.SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxAutomaticWorld);
    v.UpdateBounds();
    EXPECT_EQ(Vector3f(10, 0, 0), v.GetBounds().GetCenter());
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), v.GetBounds().GetExtent());

    Renderer& a = scene.AddCube(&root, Vector3f(12, 0, 0), 2);
    scene.AddCube(&a.GetGameObject(), Vector3f(10, 3, 0), 2, "Grandchild");
    // This cube and the inactive one sit far out at x = 40 and x = -40, so counting either by
    // mistake would visibly stretch the box.
    scene.AddCube(&root, Vector3f(40, 0, 0), 1, "Blend probes");
    Renderer& off = scene.AddCube(&root, Vector3f(-40, 0, 0), 2, "Inactive");
    off.GetGameObject().SetActive(false);

    v.UpdateBounds();
    // The cubes at (12, 0, 0) and (10, 3, 0) span 9.5 to 12.5 on x and -0.5 to 3.5 on y. That
    // gives centre 11 and extent 1.5 on x, centre 1.5 and extent 2 on y.
    EXPECT_EQ(Vector3f(11, 1.5f, 0), v.GetBounds().GetCenter());
    EXPECT_EQ(Vector3f(1.5f, 2, 0.5f), v.GetBounds().GetExtent());

    // In local space the box follows the game object's frame.
    root.QueryComponent<Transform>()->SetLocalScale(Vector3f(2, 2, 2));
    v.SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxAutomaticLocal);
    v.UpdateBounds();
    // Taken after the scale change, which also moves and enlarges the child cubes; the earlier
    // world box no longer applies.
    const AABB world = CalculateProxyVolumeRendererBounds(root, false);
    const Vector3f worldCenter = root.QueryComponent<Transform>()->GetLocalToWorldMatrix().MultiplyPoint3(
        v.GetBounds().GetCenter());
    EXPECT_NEAR(0.0f, Magnitude(worldCenter - world.GetCenter()), 1e-4f);
    // The scale is a uniform 2 without rotation, so local extents times 2 must equal the world
    // extents.
    EXPECT_NEAR(0.0f, Magnitude(v.GetBounds().GetExtent() * 2.0f - world.GetExtent()), 1e-4f);

    // A custom box still unset starts as the automatic local box.
    v.SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxCustom);
    // Computed independently, to compare with what UpdateBounds stores in the volume.
    const AABB local = CalculateProxyVolumeRendererBounds(root, true);
    v.UpdateBounds();
    // The stored size is the full edge length, hence twice the extent.
    EXPECT_EQ(local.GetExtent() * 2.0f, v.GetBoundingBoxSize());
    EXPECT_EQ(local.GetCenter(), v.GetBoundingBoxOrigin());
    // In custom mode the bounds are centred on zero and the offset lives only in the box origin;
    // code that needs the box's place must read both.
    EXPECT_EQ(Vector3f(0, 0, 0), v.GetBounds().GetCenter());
    EXPECT_EQ(local.GetExtent(), v.GetBounds().GetExtent());
}

TEST_F(ProxyVolumeFixture, ManagerListsEnabledVolumesAndBuildsEmptyRecordsWhileOff)
{
    LightProbeProxyVolume& a = scene.AddVolume(Vector3f(0, 0, 0));
    LightProbeProxyVolume& b = scene.AddVolume(Vector3f(5, 0, 0));
    ASSERT_EQ(2u, scene.manager->GetVolumes().size());
    // Enabling and disabling changes the manager's list at once, without waiting for an update.
    b.SetEnabled(false);
    EXPECT_EQ(1u, scene.manager->GetVolumes().size());
    b.SetEnabled(true);
    ASSERT_EQ(2u, scene.manager->GetVolumes().size());
    // A volume enabled again is appended at the end of the list.
    EXPECT_EQ(&b, scene.manager->GetVolumes()[1]);

    scene.manager->enabled = false;
    // While the manager is off, an update still builds one record per volume, so indices stay in
    // step with the list. The records are all zero, no texture is created and the volumes stay
    // dirty until they are really sampled.
    scene.manager->UpdateVolumes(probes.context, false);
    ASSERT_EQ(2u, scene.manager->GetRecords().size());
    EXPECT_EQ(1, b.GetIndex());
    const LightProbeProxyVolumeRecord& empty = scene.manager->GetRecords()[0];
    EXPECT_EQ(0, empty.textureID);
    EXPECT_EQ(0, empty.secondTextureID);
    EXPECT_EQ(0.0f, empty.texelSize);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(0.0f, empty.center[i]);
        EXPECT_EQ(0.0f, empty.extents[i]);
    }
    for (float e : empty.worldToObject)
        EXPECT_EQ(0.0f, e);
    EXPECT_EQ(0, empty.localSpace);
    EXPECT_EQ(0, empty.quality);
    EXPECT_EQ(nullptr, a.GetTexture(0));
    EXPECT_TRUE(a.IsDirty());

    dynamic_array<LightProbeProxyVolumeRecord> copy(kMemTempAlloc);
    CopyLightProbeProxyVolumeData(*scene.manager, copy);
    EXPECT_EQ(2u, copy.size());
    // Decides anew whether volumes are on. Turning them off also empties the record array, so the
    // reference taken above must not be read after this call.
    UpdateProxyVolumeEnabled(*scene.manager);
    EXPECT_FALSE(scene.manager->enabled);  // no probes in the scene, no device
    EXPECT_TRUE(scene.manager->GetRecords().empty());
}

// The records follow creation order: own is 0, shared is 1 and the component added to the first
// cube is 2.
TEST_F(ProxyVolumeFixture, RenderersFindTheirVolumeOnTheirObjectOrTheOverride)
{
    LightProbeProxyVolume& own = scene.AddVolume(Vector3f(0, 0, 0));
    LightProbeProxyVolume& shared = scene.AddVolume(Vector3f(5, 0, 0));
    Renderer& onVolume = scene.AddCube(nullptr, Vector3f(0, 0, 0), 2);
    Renderer& elsewhere = scene.AddCube(nullptr, Vector3f(1, 0, 0), 2);
    Renderer& blending = scene.AddCube(nullptr, Vector3f(2, 0, 0), 1);
    // The first cube carries a volume of its own.
    GameObject& cubeObject = onVolume.GetGameObject();
    AddComponentByName(cubeObject, "LightProbeProxyVolume");
    // The indices are given out here, so the added component has to exist before this call.
    scene.manager->UpdateVolumes(probes.context, false);
    elsewhere.SetLightProbeVolumeOverride(&shared.GetGameObject());
    blending.SetLightProbeVolumeOverride(&shared.GetGameObject());
    // This cube now has two candidates, its own component and the override, so the index found
    // tells which one wins.
    onVolume.SetLightProbeVolumeOverride(&own.GetGameObject());

    EXPECT_EQ(-1, GetLightProbeProxyVolumeIndex(*scene.manager, elsewhere));  // manager off
    scene.manager->enabled = true;
    // The component on the renderer's own object wins over the override, hence 2 and not 0.
    EXPECT_EQ(2, GetLightProbeProxyVolumeIndex(*scene.manager, onVolume));
    EXPECT_EQ(1, GetLightProbeProxyVolumeIndex(*scene.manager, elsewhere));
    // Usage 1 blends probes, so the override is ignored.
    EXPECT_EQ(-1, GetLightProbeProxyVolumeIndex(*scene.manager, blending));
    shared.SetEnabled(false);
    // With its override disabled and no component of its own, the renderer has no volume.
    EXPECT_EQ(-1, GetLightProbeProxyVolumeIndex(*scene.manager, elsewhere));
    onVolume.GetGameObject().QueryComponent<LightProbeProxyVolume>()->SetEnabled(false);
    // Once its own component is disabled, the lookup falls back to the override, index 0.
    EXPECT_EQ(0, GetLightProbeProxyVolumeIndex(*scene.manager, onVolume));

    EXPECT_EQ(0, FindLightProbeProxyVolumeIndex(*scene.manager, own.GetInstanceID()));
    EXPECT_EQ(-1, FindLightProbeProxyVolumeIndex(*scene.manager, shared.GetInstanceID()));
    // The lookup by ID knows only volumes: a renderer's ID and the ID 0 both give -1.
    EXPECT_EQ(-1, FindLightProbeProxyVolumeIndex(*scene.manager, onVolume.GetInstanceID()));
    EXPECT_EQ(-1, FindLightProbeProxyVolumeIndex(*scene.manager, 0));
    scene.manager->enabled = false;
    EXPECT_EQ(-1, FindLightProbeProxyVolumeIndex(*scene.manager, own.GetInstanceID())) << "manager off";
}

TEST_F(ProxyVolumeFixture, ProbeChangesMarkAutomaticVolumesDirty)
{
    LightProbeProxyVolume& automatic = scene.AddVolume(Vector3f(0, 0, 0));
    LightProbeProxyVolume& onRequest = scene.AddVolume(Vector3f(0, 0, 0));
    onRequest.SetRefreshMode(LightProbeProxyVolume::kRefreshViaScripting);
    // This updates all volumes, so the on-request one is sampled and clean afterwards too.
    Sample(automatic);
    ASSERT_FALSE(automatic.IsDirty());
    ASSERT_FALSE(onRequest.IsDirty());
    // The same box and grid again: nothing to resample, even for a grid request above the maximum.
    automatic.SetResolutionMode(1);
    // The request of 64 is cut to 32. A change check that compared the request with the grid would
    // see a difference on every update and resample forever.
    automatic.SetCustomResolution(64, 1, 1);
    Sample(automatic);
    Sample(automatic);
    // Sampling moves on to the other texture of the pair, so an unchanged index shows that the
    // next update sampled nothing.
    const int32_t current = automatic.GetCurrentTexture();
    Sample(automatic);
    EXPECT_EQ(current, automatic.GetCurrentTexture());

    // The callback marks only volumes with automatic refresh; one that refreshes by script keeps
    // its old texels until asked.
    GlobalCallbacks::Get().lightProbesChanged.Invoke();
    EXPECT_TRUE(automatic.IsDirty());
    EXPECT_FALSE(onRequest.IsDirty());  // the world is playing
    // A moved box resamples only volumes that refresh automatically.
    onRequest.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(3, 0, 0));
    // The update covers both volumes, so the automatic one, dirty since the callback, is cleaned
    // here as well.
    Sample(onRequest);
    EXPECT_FALSE(automatic.IsDirty());
    EXPECT_FALSE(onRequest.IsDirty());
}

// Follows one sampling from the box to the texture, the upload call, the shader record and the
// single texels. The probe field is known at every position, so expected values are computed
// directly.
TEST_F(ProxyVolumeFixture, SampledTexelsHoldTheProbeFieldAtEachGridPoint)
{
    LightProbeProxyVolume& v = scene.AddVolume(Vector3f(1, 2, 3));
    v.SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxCustom);
    v.SetBoundingBoxSize(Vector3f(4, 2, 1));
    // Added to the volume's position (1, 2, 3), this puts the box centre at world (1.5, 2, 3).
    v.SetBoundingBoxOrigin(Vector3f(0.5f, 0, 0));
    v.SetQualityMode(1);
    const LightProbeProxyVolumeRecord record = Sample(v);
    ExpectResolution(v, 4, 2, 1);
    Texture3D* texture = v.GetTexture(v.GetCurrentTexture());
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("LPPV_CombinedSHCoefficients", texture->GetName());
    // Four blocks of 4 grid points lie side by side along x, so the width is 16 while height and
    // depth match the grid.
    EXPECT_EQ(16, texture->GetDataWidth());
    EXPECT_EQ(2, texture->GetDataHeight());
    EXPECT_EQ(1, texture->GetLayerCount());
    EXPECT_EQ(52u, texture->GetData().m_Format);
    // Sampled without real-time GI, so the real-time pair does not exist.
    EXPECT_EQ(nullptr, v.GetTexture(2));

    ASSERT_NE(0u, texture->GetTextureID());
    EXPECT_EQ(int32_t(texture->GetTextureID()), record.textureID);
    // The upload size is 16 x 2 x 1 texels times 16 bytes, four floats each, which is 512.
    EXPECT_TRUE(device.Contains("UploadTexture3D(" + std::to_string(texture->GetTextureID()) + ",512,16,2,1,52,1)"))
        << ::testing::PrintToString(device.Calls());
    // One step along the whole texture width of 16, not along the 4 points of a block.
    EXPECT_FLOAT_EQ(1.0f / 16.0f, record.texelSize);
    // Corner probes: the extents grow by res / (res - 1) so the outer probes sit on the faces.
    EXPECT_FLOAT_EQ(2.0f * 4.0f / 3.0f, record.extents[0]);
    EXPECT_FLOAT_EQ(2.0f, record.extents[1]);
    EXPECT_FLOAT_EQ(0.5f, record.extents[2]);
    EXPECT_EQ(1, record.localSpace);
    EXPECT_EQ(1, record.quality);
    // World (1.5, 2, 3), the box's origin, maps to the volume's centre.
    Matrix4x4f worldToVolume;
    std::memcpy(worldToVolume.GetPtr(), record.worldToObject, sizeof(record.worldToObject));
    const Vector3f origin = worldToVolume.MultiplyPoint3(Vector3f(1.5f, 2, 3));
    EXPECT_NEAR(0.0f, Magnitude(origin), 1e-5f);

    const int32_t* res = v.GetResolution();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Grid points run from face to face: x is -0.5, 0.83, 2.17 and 3.5, y is 1 and 3. The
            // single layer on z lies at the box centre, 3.
            const Vector3f world(1.5f - 2.0f + float(x) * 4.0f / 3.0f, 2.0f - 1.0f + float(y) * 2.0f, 3.0f);
            const float* red = Texel(*texture, res, x, y, 0, 0);
            EXPECT_NEAR(Field(world, 3), red[0], 1e-3f) << x << "," << y;
            // The first three floats of a colour block vary with position; the fourth is the same
            // at each grid point here.
            EXPECT_NEAR(Field(world, 1), red[1], 1e-3f);
            EXPECT_NEAR(Field(world, 2), red[2], 1e-3f);
            EXPECT_NEAR(-6.0f, red[3], 1e-3f);
            const float* green = Texel(*texture, res, x, y, 0, 1);
            EXPECT_NEAR(Field(world, 3), green[0], 1e-3f);  // real-time probes join the combined set
            const float* blue = Texel(*texture, res, x, y, 0, 2);
            EXPECT_NEAR(2.0f, blue[0], 1e-4f);
            EXPECT_NEAR(0.0f, blue[3], 1e-4f);
            // The fourth block holds occlusion, which is 1 in all channels for these probes.
            const float* occlusion = Texel(*texture, res, x, y, 0, 3);
            for (int c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(1.0f, occlusion[c]);
        }
}

TEST_F(ProxyVolumeFixture, RealtimeProbesGetTheirOwnDoubleBufferedPair)
{
    LightProbeProxyVolume& v = scene.AddVolume(Vector3f(0, 0, 0));
    v.SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxCustom);
    v.SetBoundingBoxSize(Vector3f(2, 2, 2));
    // Samples on every update even when nothing has changed, which the checks of swapped textures
    // below rely on.
    v.SetRefreshMode(LightProbeProxyVolume::kRefreshEveryFrame);
    const LightProbeProxyVolumeRecord first = Sample(v, true);
    Texture3D* realtime = v.GetTexture(2 + v.GetCurrentTexture());
    ASSERT_NE(nullptr, realtime);
    EXPECT_STREQ("LPPV_RealtimeSHCoefficients", realtime->GetName());
    EXPECT_EQ(int32_t(realtime->GetTextureID()), first.secondTextureID);
    // The box of size 2 around the origin has a 2 x 2 x 2 grid, so point (1, 1, 1) sits on the
    // corner at world (1, 1, 1).
    const float* red = Texel(*realtime, v.GetResolution(), 1, 1, 1, 0);
    EXPECT_FLOAT_EQ(0.0f, red[0]);  // baked probes stay out
    const float* green = Texel(*realtime, v.GetResolution(), 1, 1, 1, 1);
    EXPECT_NEAR(Field(Vector3f(1, 1, 1), 3), green[0], 1e-3f);

    // Every frame writes the other half; last frame's textures stay as they were bound.
    const LightProbeProxyVolumeRecord second = Sample(v, true);
    EXPECT_NE(first.textureID, second.textureID);
    EXPECT_NE(first.secondTextureID, second.secondTextureID);
    const LightProbeProxyVolumeRecord third = Sample(v, true);
    // Each pair has two textures, so the third update returns to the first one.
    EXPECT_EQ(first.textureID, third.textureID);

    // Without real-time GI the pair goes and the record names the default volume texture.
    const LightProbeProxyVolumeRecord baked = Sample(v, false);
    EXPECT_EQ(nullptr, v.GetTexture(2));
    EXPECT_EQ(nullptr, v.GetTexture(3));
    // The second ID stays usable in the record: it names a default 3D texture instead of the
    // destroyed one.
    EXPECT_EQ(int32_t(GetDefaultTextureIDForDimension(kTexDim3D)), baked.secondTextureID);
}

namespace
{
    // The query is a plain function and cannot reach the fixture, so the probes are handed to it
    // through this pointer. It has to be set before the query can be called.
    const LightProbeContext* s_SceneProbes = nullptr;
    bool SceneProbesQuery(Object&, LightProbesAssetState& out)
    {
        out.probeCount = 4;
        out.ready = true;
        out.probes = s_SceneProbes;
        return true;
    }

    // A device of a kind that samples proxy volumes.
    class VolumeKindDevice : public RecordingGfxDevice
    {
    public:
        // Volume support depends on the device kind, so the update would keep volumes off for a
        // kind that does not sample them.
        VolumeKindDevice() { m_RendererType = kGfxRendererMetal; }
    };
}

// Before rendering the volumes are sampled from the probe data of the scene's light-probe asset.
TEST_F(ProxyVolumeFixture, TheRenderingUpdateSamplesTheScenesLightProbes)
{
    // A local that replaces the fixture's device. The fixture's device has to be installed again
    // before this one goes out of scope.
    VolumeKindDevice kindDevice;
    SetGfxDevice(&kindDevice);
    SetRealGfxDevice(&kindDevice);
    GraphicsCaps& caps = GetGraphicsCaps();
    const uint32_t savedUsage = caps.formatUsage[52];
    // Adds the sampling bit for the volume texture format and leaves the other usage bits as they
    // were.
    caps.formatUsage[52] |= 1u << kUsageSample;
    Object* previousGraphics = GetManagerFromContext(kGraphicsSettings);
    GraphicsSettings* graphics = ObjectModelTests::NewTestObject<GraphicsSettings>();
    // Set on all three tiers, so the result does not depend on which one is active.
    for (int tier = 0; tier < 3; ++tier)
        graphics->GetTierSettings(tier).enableLPPV = true;
    SetManagerInContext(kGraphicsSettings, graphics);
    Object* previousLightmaps = GetManagerFromContext(kLightmapSettings);
    LightmapSettings* lightmaps = ObjectModelTests::NewTestObject<LightmapSettings>();
    SetManagerInContext(kLightmapSettings, lightmaps);
    s_SceneProbes = &probes.context;
    SetLightProbesAssetQuery(&SceneProbesQuery);
    // The query ignores the object it is given, so any live object can act as the probe asset; the
    // cube mesh is at hand.
    lightmaps->SetLightProbes(scene.cube);

    LightProbeProxyVolume& v = scene.AddVolume(Vector3f(1, 2, 3));
    v.SetBoundingBoxMode(LightProbeProxyVolume::kBoundingBoxCustom);
    v.SetBoundingBoxSize(Vector3f(2, 2, 2));
    v.SetResolutionMode(1);
    v.SetCustomResolution(2, 2, 2);
    // The only trigger: it decides whether volumes are on and then samples them.
    UpdateSceneForRendering();
    EXPECT_TRUE(scene.manager->enabled);
    Texture3D* texture = v.GetTexture(v.GetCurrentTexture());
    ASSERT_NE(nullptr, texture);
    // The first grid point sits on the box's corner.
    EXPECT_NEAR(Field(Vector3f(0, 1, 2), 3), Texel(*texture, v.GetResolution(), 0, 0, 0, 0)[0], 1e-3f);
    EXPECT_NEAR(2.0f, Texel(*texture, v.GetResolution(), 0, 0, 0, 2)[0], 1e-4f);

    // The query goes before its pointer, so it can never report ready probes with a null pointer
    // behind them.
    SetLightProbesAssetQuery(nullptr);
    s_SceneProbes = nullptr;
    // The old managers return to the context before the temporary ones are destroyed; otherwise
    // the context would keep pointers to dead objects.
    SetManagerInContext(kLightmapSettings, previousLightmaps);
    SetManagerInContext(kGraphicsSettings, previousGraphics);
    Object::DestroyObject(lightmaps);
    Object::DestroyObject(graphics);
    caps.formatUsage[52] = savedUsage;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
}

// Support needs three things at once: an accepted device kind, 3D textures and a texture format
// that can be sampled.
TEST(ProxyVolumeSupport, DeviceKindsThreeDTexturesAndTheFloatFormat)
{
    // A local copy, so nothing global has to be restored.
    GraphicsCaps caps;
    caps.has3DTextures = true;
    caps.formatUsage[52] = 1u << kUsageSample;
    for (int kind : {2, 13, 14, 16, 17, 18, 21, 22, 23})
        EXPECT_TRUE(IsLightProbeProxyVolumeSupported(caps, kind)) << kind;
    for (int kind : {4, 8, 11, 15, 24})
        EXPECT_FALSE(IsLightProbeProxyVolumeSupported(caps, kind)) << kind;
    // Kind 16 was accepted above, so each refusal from here on comes from the one capability taken
    // away.
    caps.formatUsage[52] = 0;
    EXPECT_FALSE(IsLightProbeProxyVolumeSupported(caps, 16));
    caps.formatUsage[52] = 1u << kUsageSample;
    caps.has3DTextures = false;
    EXPECT_FALSE(IsLightProbeProxyVolumeSupported(caps, 16));
}

// Table of the choice of SH source per object. Rows differ from their neighbours in few inputs, so
// a failing row points at the rule that broke.
TEST(ProxyVolumeSHSource, PerObjectLightingModes)
{
    const uint32_t both = kLightingEnvironmentHasProbes | kLightingEnvironmentHasProbeExtraData;
    const uint32_t probesOnly = kLightingEnvironmentHasProbes;
    const struct
    {
        uint32_t usage;
        // Both 0xFFFF and 0xFFFE mean that the object has no lightmap; a valid index such as 2 or
        // 3 means that it has one.
        uint16_t lightmap, dynamicLightmap;
        // Masks 0 and 1 keep the lightmap. Mask 2 gives up a baked lightmap for source 3, but only
        // when real-time probes exist; without them the result stays 0.
        uint8_t lodMask;
        uint32_t environment;
        bool realtimeProbes;
        int32_t expected;
    } cases[] = {
        {4, 0xFFFF, 3, 0, both, true, 0},              // a real-time lightmap wins over everything
        {4, 0xFFFF, 0xFFFF, 0, 0, false, 5},           // custom SH
        {1, 0xFFFF, 0xFFFF, 0, both, false, 4},        // blended probes
        {1, 0xFFFF, 0xFFFF, 0, probesOnly, false, 1},  // blending needs the second set
        {3, 0xFFFF, 0xFFFF, 0, probesOnly, false, 4},  // explicit probes need only probes
        {2, 0xFFFF, 0xFFFF, 0, both, false, 4},
        {0, 0xFFFF, 0xFFFF, 0, both, false, 1},  // probes off: the ambient probe
        {1, 2, 0xFFFF, 0, both, false, 0},       // lightmapped
        {1, 2, 0xFFFF, 2, both, true, 3},        // lightmapped at a later LOD: real-time probes only
        {1, 0xFFFF, 0xFFFF, 2, both, true, 4}, {1, 2, 0xFFFF, 1, both, true, 0},    // first LOD keeps its lightmap
        {1, 2, 0xFFFF, 2, both, false, 0}, {1, 0xFFFE, 0xFFFE, 0, both, false, 4},  // 0xFFFE is not a lightmap
    };
    for (const auto& c : cases)
    {
        RenderNode node;
        // The probe usage sits in three bits from bit 15 up: usage 4 becomes 0x20000.
        node.rendererFlags = c.usage << 15;
        node.lightmapIndex = c.lightmap;
        node.dynamicLightmapIndex = c.dynamicLightmap;
        node.lodMask = c.lodMask;
        EXPECT_EQ(c.expected, GetLightProbeSHSource(c.environment, node, c.realtimeProbes))
            << "usage " << c.usage << " lightmap " << c.lightmap << " lod " << int(c.lodMask);
    }
}

// A node copies the volume index when it is prepared, so the manager's state at that moment
// decides what is drawn.
TEST_F(ProxyVolumeFixture, PreparedNodesCarryTheirVolumeIndexWhileVolumesAreOn)
{
    // Takes index 0, so that the expected 1 cannot come from a default or from the first entry.
    scene.AddVolume(Vector3f(0, 0, 0));
    LightProbeProxyVolume& shared = scene.AddVolume(Vector3f(5, 0, 0));
    Renderer& renderer = scene.AddCube(nullptr, Vector3f(5, 0, 0), 2);
    renderer.SetLightProbeVolumeOverride(&shared.GetGameObject());
    // One update serves both passes: switching the manager off afterwards changes the answer of
    // the lookup, not the volumes' indices.
    scene.manager->UpdateVolumes(probes.context, false);
    for (bool on : {true, false})
    {
        scene.manager->enabled = on;
        // A new queue per pass, so the node is at position 0 both times.
        RenderNodeQueue queue;
        ASSERT_EQ(0, renderer.AddAsRenderNode(queue));
        EXPECT_EQ(on ? 1 : -1, queue[0].lightProbeProxyVolumeIndex);
        // Without a volume the node blends probes instead.
        EXPECT_EQ(on ? 2u : 1u, (queue[0].rendererFlags >> 15) & 7u);
    }
}

// Indices belong to the records of the last update, not to the current place in the volume list.
// The two drift apart whenever a volume is switched on or off between updates.
TEST_F(ProxyVolumeFixture, LookupsKeepTheRecordIndexOfTheLastUpdate)
{
    LightProbeProxyVolume& first = scene.AddVolume(Vector3f(0, 0, 0));
    LightProbeProxyVolume& second = scene.AddVolume(Vector3f(5, 0, 0));
    Renderer& cube = scene.AddCube(nullptr, Vector3f(5, 0, 0), 2);
    cube.SetLightProbeVolumeOverride(&second.GetGameObject());
    scene.manager->enabled = true;
    scene.manager->UpdateVolumes(probes.context, false);
    ASSERT_EQ(1, GetLightProbeProxyVolumeIndex(*scene.manager, cube));

    // Removed after the records were built: the second volume's record is still at 1.
    first.SetEnabled(false);
    EXPECT_EQ(1, GetLightProbeProxyVolumeIndex(*scene.manager, cube));
    EXPECT_EQ(1, FindLightProbeProxyVolumeIndex(*scene.manager, second.GetInstanceID()));
    // A volume that leaves the list loses its index right away, so no lookup can reach its old
    // record.
    EXPECT_EQ(-1, first.GetIndex());
    // Back in the list, the first volume has no record until the next update.
    first.SetEnabled(true);
    EXPECT_EQ(-1, FindLightProbeProxyVolumeIndex(*scene.manager, first.GetInstanceID()));
    cube.SetLightProbeVolumeOverride(&first.GetGameObject());
    // Listed and enabled but still without a record, so the renderer gets no volume instead of a
    // wrong one.
    EXPECT_EQ(-1, GetLightProbeProxyVolumeIndex(*scene.manager, cube));

    scene.manager->UpdateVolumes(probes.context, false);
    // The update numbers the list afresh. The first volume was appended when it came back, so it
    // is now 1 and the second volume is 0.
    EXPECT_EQ(1, GetLightProbeProxyVolumeIndex(*scene.manager, cube));
    EXPECT_EQ(0, FindLightProbeProxyVolumeIndex(*scene.manager, second.GetInstanceID()));
}
