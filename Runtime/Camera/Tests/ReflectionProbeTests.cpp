// Reflection probes: the component's stored form, defaults and checks, the textures it provides,
// and the manager's lists, refresh queues, pooled capture textures and published records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ScriptableRuntimeReflectionSystem.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/Camera/Tests/ProfileEventTestDevice.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/GeneratedTexturesTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Shared setup for the probe tests: a recording device, edited graphics caps and the probe
    // manager. The manager and the caps are global, so whatever a test changes there stays until
    // TearDown or the test itself puts it back.
    struct ReflectionProbeFixture : ::testing::Test
    {
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            ReflectionProbes::Initialize();
            SetGfxDevice(&device);
            SetRealGfxDevice(&device);
            GraphicsCaps& caps = GetGraphicsCaps();
            // Copied before the edits below, so TearDown can put back the caps as they were. Tests
            // may therefore change the caps freely without restoring them.
            savedCaps = caps;
            caps.hasCubemapMipRendering = false;
            // A half-float HDR format and room for the largest probe texture.
            caps.defaultFormats[0] = GraphicsFormat(8);
            caps.defaultFormats[1] = GraphicsFormat(48);
            // The device allows 4096, twice the largest size a probe texture takes, so the clamp
            // to 2048 in the resolution test comes from the probe and not from the device limit.
            caps.maxRenderTextureSize = caps.maxCubeMapSize = caps.maxTextureSize = 4096;
            caps.formatUsage[8] |= (1u << kUsageRender) | (1u << kUsageSample);
            caps.formatUsage[kFormatDepthAuto] |= 1u << kUsageRender;
            // Some messages are logged once per text. Forgetting the earlier ones lets a test
            // count such a message from zero, whichever tests ran before it.
            ClearLogMessagesOnce();
        }
        void TearDown() override
        {
            // Game objects go newest first, and before the loose objects, since probes on them may
            // still refer to textures kept in that list. Everything in either list must still be
            // alive here, so a test that destroys an entry itself has to take it out first.
            for (auto it = made.rbegin(); it != made.rend(); ++it)
                DestroyObjectHighLevel(*it);
            for (Object* o : loose)
                Object::DestroyObject(o);
            // The capture contexts hold textures from the render buffer pool, so they are released
            // before the pool is emptied, and both happen while the device is still installed.
            Manager().ReleaseRenderContexts(true);
            // Capture targets come from the pool: none may outlive this device.
            if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
                pool->CleanupAll();
            GetGraphicsCaps() = savedCaps;
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
        static ReflectionProbes& Manager() { return *GetReflectionProbesManager(); }
        // A probe made directly rather than added to a game object, for tests of its settings and
        // stored form. TearDown destroys it.
        ReflectionProbe& Loose()
        {
            ReflectionProbe* probe = ObjectModelTests::NewTestObject<ReflectionProbe>();
            loose.push_back(probe);
            return *probe;
        }
        // A realtime probe on its own game object, enabled.
        ReflectionProbe& AddProbe(const char* name, int32_t refreshMode = kReflectionProbeRefreshViaScripting,
            int32_t slicing = kReflectionProbeAllFacesAtOnce)
        {
            GameObject& go = CreateGameObject(name, "Transform", nullptr);
            made.push_back(&go);
            ReflectionProbe* probe = static_cast<ReflectionProbe*>(AddComponent(go, TypeOf<ReflectionProbe>()));
            probe->SetMode(kReflectionProbeRealtime);
            probe->SetRefreshMode(refreshMode);
            probe->SetTimeSlicingMode(slicing);
            // 16 is the smallest capture size, so probes made here raise no resolution warning in
            // tests that count log messages.
            probe->SetResolution(16);
            probe->SetHDR(false);
            // As loaded: joins the manager with these settings, then wakes.
            probe->SetEnabled(false);
            // Joining again after the settings above lets the manager choose the first refresh
            // from the requested mode: on-awake and every-frame probes get one full step, and a
            // scripted probe gets none.
            probe->SetEnabled(true);
            probe->AwakeFromLoad(0);
            return *probe;
        }
        RecordingGfxDevice device;
        GraphicsCaps savedCaps;
        // Objects for TearDown to destroy, in order of creation. Tests that make textures or
        // settings objects push them onto the second list.
        std::vector<GameObject*> made;
        std::vector<Object*> loose;
    };

    // Counts log entries that contain the text anywhere, so a prefix or suffix added by the logger
    // does not matter. An entry that holds the text twice still counts once.
    int CountMessages(const LogCapture& log, const std::string& text)
    {
        int n = 0;
        for (const auto& entry : log.Entries())
            n += entry.message.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
}

// Checks the defaults on an untouched probe, then copies a second probe through the serialized
// file form. The settings whose defaults are checked first are given other values in the source,
// so a field left out of the transfer would show up as its default in the target.
TEST_F(ReflectionProbeFixture, StoredProbeReadsBackThroughTheSerializedFileWriter)
{
    ReflectionProbe& fresh = Loose();
    EXPECT_EQ(128, fresh.GetResolution());
    EXPECT_EQ(Vector3f(10, 10, 10), fresh.GetBoxSize());
    EXPECT_FLOAT_EQ(0.3f, fresh.GetNearClip());
    EXPECT_FLOAT_EQ(1000.0f, fresh.GetFarClip());
    EXPECT_FLOAT_EQ(100.0f, fresh.GetShadowDistance());
    EXPECT_EQ(1u, fresh.GetClearFlags());
    EXPECT_EQ(~0u, fresh.GetCullingMask());
    EXPECT_EQ(1, fresh.GetImportance());
    EXPECT_FLOAT_EQ(1.0f, fresh.GetIntensityMultiplier());
    EXPECT_FLOAT_EQ(1.0f, fresh.GetBlendDistance());
    EXPECT_TRUE(fresh.GetHDR());
    EXPECT_TRUE(fresh.GetUseOcclusionCulling());
    EXPECT_FLOAT_EQ(77.0f / 255.0f, fresh.GetBackgroundColor().g);
    // The value before any refresh has been requested.
    EXPECT_EQ(-1, fresh.renderID);

    ReflectionProbe& source = Loose();
    source.SetProbeType(kReflectionProbeTypeCard);
    source.SetMode(kReflectionProbeCustom);
    source.SetRefreshMode(2);
    source.SetTimeSlicingMode(1);
    source.SetResolution(64);
    source.SetUpdateFrequency(3);
    source.SetImportance(7);
    source.SetBoxSize(Vector3f(1, 2, 3));
    source.SetBoxOffset(Vector3f(-1, 0.5f, 2));
    source.SetNearClip(0.5f);
    source.SetFarClip(50.0f);
    source.SetShadowDistance(20.0f);
    source.SetCullingMask(0x0F0Fu);
    source.SetClearFlags(2);
    source.SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    source.SetIntensityMultiplier(2.5f);
    source.SetBlendDistance(0.25f);
    source.SetHDR(false);
    source.SetBoxProjection(true);
    source.SetRenderDynamicObjects(true);
    source.SetUseOcclusionCulling(false);
    ReflectionProbe& target = Loose();
    LightTests::CopyThroughSerializedFile(source, target);
    // Stored files identify the type by this number, so it has to stay the same for existing data
    // to load.
    EXPECT_EQ(215, target.GetType()->GetPersistentTypeID());
    EXPECT_EQ(1, target.GetProbeType());
    EXPECT_EQ(2, target.GetMode());
    EXPECT_EQ(2, target.GetRefreshMode());
    EXPECT_EQ(1, target.GetTimeSlicingMode());
    EXPECT_EQ(64, target.GetResolution());
    EXPECT_EQ(3, target.GetUpdateFrequency());
    EXPECT_EQ(7, target.GetImportance());
    EXPECT_EQ(Vector3f(1, 2, 3), target.GetBoxSize());
    EXPECT_EQ(Vector3f(-1, 0.5f, 2), target.GetBoxOffset());
    EXPECT_FLOAT_EQ(0.5f, target.GetNearClip());
    EXPECT_FLOAT_EQ(50.0f, target.GetFarClip());
    EXPECT_FLOAT_EQ(20.0f, target.GetShadowDistance());
    EXPECT_EQ(0x0F0Fu, target.GetCullingMask());
    EXPECT_EQ(2u, target.GetClearFlags());
    EXPECT_FLOAT_EQ(0.4f, target.GetBackgroundColor().a);
    // Neither texture was assigned in the source, so both references must come back as 0 and not
    // as leftover data.
    EXPECT_EQ(0, target.GetBakedTexture());
    EXPECT_EQ(0, target.GetCustomBakedTexture());
    EXPECT_FLOAT_EQ(2.5f, target.GetIntensityMultiplier());
    EXPECT_FLOAT_EQ(0.25f, target.GetBlendDistance());
    EXPECT_FALSE(target.GetHDR());
    EXPECT_TRUE(target.GetBoxProjection());
    EXPECT_TRUE(target.GetRenderDynamicObjects());
    EXPECT_FALSE(target.GetUseOcclusionCulling());
}

// Version 1 data is converted from linear to gamma space on reading, and version 2 data is taken
// as it stands. Below 1 the sRGB curve applies: 0.5 gives 1.055 * 0.5^(1/2.4) - 0.055 = 0.7354,
// and 0.002 lies on the straight part, 0.002 * 12.92 = 0.02584. Above 1 a plain 1/2.2 power is
// used: 2^(1/2.2) = 1.3703.
TEST_F(ReflectionProbeFixture, OlderFilesStoredTheIntensityInLinearSpace)
{
    const struct
    {
        float stored, read;
    } cases[] = {{0.5f, 0.7354f}, {2.0f, 1.3703f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {0.002f, 0.02584f}};
    for (const auto& c : cases)
    {
        ReflectionProbe& source = Loose();
        source.SetIntensityMultiplier(c.stored);
        ReflectionProbe& oldForm = Loose();
        LightTests::CopyThroughOldTree(source, oldForm, 1);
        EXPECT_NEAR(c.read, oldForm.GetIntensityMultiplier(), 1e-4f) << c.stored;
        // The same source read as version 2 must keep its value exactly; converting it again would
        // brighten or dim every probe saved in the current form.
        ReflectionProbe& current = Loose();
        LightTests::CopyThroughOldTree(source, current, 2);
        EXPECT_FLOAT_EQ(c.stored, current.GetIntensityMultiplier());
    }
}

// Writes one valid probe, then reads it back with each byte in turn overwritten by each of four
// fill values, both at full length and cut short. No particular result is expected, only that
// reading finishes and that CheckConsistency brings the settings into range.
TEST_F(ReflectionProbeFixture, DamagedStoredBytesReadWithoutFaultAndCheckIntoRange)
{
    ReflectionProbe& source = Loose();
    source.SetResolution(256);
    TypeTree generated;
    // The layout comes from the undamaged source, so only the data bytes are wrong and the reader
    // still knows which fields to expect.
    ASSERT_TRUE(GenerateTypeTree(&source, 0, generated));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    StreamedWriteTransfer write(0);
    write.GetCachedWriter().InitWrite(sink);
    source.VirtualTransfer(write);
    // Completes the cached write, so that bytes holds the whole probe before its size sets the
    // loop bounds.
    write.GetCachedWriter().CompleteWriting();
    LogCapture log;
    // One target serves all reads, so a field that a short read does not reach may still hold a
    // value from an earlier round. The range checks must hold for such mixtures too.
    ReflectionProbe& target = Loose();
    const uint8_t fills[] = {0x00, 0x80, 0xFF, 0x7F};
    for (size_t offset = 0; offset < bytes.size(); ++offset)
        for (uint8_t fill : fills)
            for (bool truncate : {false, true})
            {
                dynamic_array<uint8_t> damaged(bytes);
                damaged[offset] = fill;
                // Cuts the data just before the overwritten byte, which at offset 0 leaves an
                // empty buffer.
                if (truncate)
                    damaged.resize_initialized(offset);
                MemoryCacheReader reader(damaged);
                SafeBinaryRead read;
                read.Setup(generated.Root(), 0, int64_t(damaged.size()), 0, kMemBaseObject);
                read.InitRead(reader);
                target.VirtualTransfer(read);
                // The ranges checked below are promised only after this call; the read alone may
                // leave any value that the bytes spell out.
                target.CheckConsistency();
                ASSERT_GE(target.GetResolution(), 2) << offset;
                ASSERT_GE(target.GetImportance(), 0) << offset;
                // Written as a plain comparison inside ASSERT_TRUE because comparisons with NaN
                // are false: a NaN near clip, far clip or shadow distance fails here.
                ASSERT_TRUE(target.GetNearClip() >= 0.01f) << offset;
                ASSERT_TRUE(target.GetFarClip() > target.GetNearClip()) << offset;
                ASSERT_TRUE(target.GetShadowDistance() >= 0.0f) << offset;
                // The comparison is turned round for the intensity: only a negative value fails,
                // and a NaN is let through.
                ASSERT_FALSE(target.GetIntensityMultiplier() < 0.0f) << offset;
            }
}

TEST_F(ReflectionProbeFixture, CheckConsistencyClampsSettings)
{
    ReflectionProbe& probe = Loose();
    probe.SetResolution(0);
    probe.SetUpdateFrequency(-4);
    probe.SetNearClip(0.0f);
    probe.SetFarClip(0.0f);
    probe.SetShadowDistance(-1.0f);
    probe.SetIntensityMultiplier(-2.0f);
    probe.SetBlendDistance(-0.5f);
    probe.SetImportance(-5);
    probe.CheckConsistency();
    EXPECT_EQ(2, probe.GetResolution());
    EXPECT_EQ(0, probe.GetUpdateFrequency());
    EXPECT_FLOAT_EQ(0.01f, probe.GetNearClip());
    // The far plane is kept just beyond the near one: with near raised to 0.01, a far of 0 becomes
    // 0.01 + 0.00001 = 0.01001.
    EXPECT_FLOAT_EQ(0.01001f, probe.GetFarClip());
    EXPECT_FLOAT_EQ(0.0f, probe.GetShadowDistance());
    EXPECT_FLOAT_EQ(0.0f, probe.GetIntensityMultiplier());
    EXPECT_FLOAT_EQ(0.0f, probe.GetBlendDistance());
    EXPECT_EQ(0, probe.GetImportance());
    // NaN settings end in range too.
    probe.SetNearClip(std::nanf(""));
    probe.SetFarClip(std::nanf(""));
    probe.CheckConsistency();
    EXPECT_FLOAT_EQ(0.01f, probe.GetNearClip());
    EXPECT_FLOAT_EQ(0.01001f, probe.GetFarClip());
    // Only the lower bound applies at this stage. A resolution that is not a power of two is kept,
    // and the minimum of 16 is enforced later, when a texture is created.
    probe.SetResolution(3);
    probe.CheckConsistency();
    EXPECT_EQ(3, probe.GetResolution());
}

// The mode decides which reference a probe provides: baked, custom, or, for a realtime probe with
// nothing captured yet, the baked one again. Two different textures are assigned so that each
// answer shows which reference it came from.
TEST_F(ReflectionProbeFixture, ProvidedTextureByModeAndTheCustomCubeCheck)
{
    Texture2D* flat = ObjectModelTests::NewTestObject<Texture2D>();
    loose.push_back(flat);
    Cubemap* cube = ObjectModelTests::NewTestObject<Cubemap>();
    loose.push_back(cube);
    ReflectionProbe& probe = AddProbe("Hall");
    probe.SetMode(kReflectionProbeBaked);
    probe.SetBakedTexture(flat->GetInstanceID());
    probe.SetCustomBakedTexture(cube->GetInstanceID());
    // The baked reference is returned although it is a flat texture; the cube shape is demanded of
    // the custom texture only.
    EXPECT_EQ(flat->GetInstanceID(), probe.GetTexture());
    probe.SetMode(kReflectionProbeCustom);
    EXPECT_EQ(cube->GetInstanceID(), probe.GetTexture());
    // A realtime probe without a finished capture or a target falls back to the baked texture.
    probe.SetMode(kReflectionProbeRealtime);
    EXPECT_EQ(flat->GetInstanceID(), probe.GetTexture());

    LogCapture log;
    // A mode outside the known ones provides no texture and reports the number, instead of falling
    // back to one of the references.
    probe.SetMode(7);
    EXPECT_EQ(0, probe.GetTexture());
    EXPECT_EQ(1, CountMessages(log, "Unknown probe mode: 7"));

    probe.SetMode(kReflectionProbeCustom);
    probe.CheckConsistency();
    EXPECT_EQ(cube->GetInstanceID(), probe.GetCustomBakedTexture());
    const std::string error =
        "Cannot assign a custom reflection texture to Reflection Probe \"Hall\". The Texture "
        "Shape of the source texture must be \"Cube\".";
    // The flat texture is refused in both rounds and the reference is cleared each time, yet the
    // message appears once in total, because it is logged only the first time.
    for (int i = 0; i < 2; ++i)
    {
        probe.SetCustomBakedTexture(flat->GetInstanceID());
        probe.CheckConsistency();
        EXPECT_EQ(0, probe.GetCustomBakedTexture());
    }
    EXPECT_EQ(1, CountMessages(log, error));
}

// The centre is position plus offset, (1, 2, 3) + (1, 0, 0) = (2, 2, 3). The quarter turn about y
// is ignored; applying it would swing the offset onto the z axis. Half extents are |size| / 2, so
// the negative width of -4 gives 2 rather than an inverted box.
TEST_F(ReflectionProbeFixture, BoundsAreTheUnrotatedOffsetBoxWithAbsoluteHalfSizes)
{
    ReflectionProbe& probe = AddProbe("Box");
    Transform& t = *probe.GetGameObjectPtr()->QueryComponent<Transform>();
    t.SetPosition(Vector3f(1, 2, 3));
    t.SetRotation(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f));
    probe.SetBoxOffset(Vector3f(1, 0, 0));
    probe.SetBoxSize(Vector3f(-4, 2, 6));
    const ReflectionProbeBounds bounds = probe.GetBounds();
    EXPECT_EQ(Vector3f(2, 2, 3), bounds.center);
    EXPECT_EQ(Vector3f(2, 1, 3), bounds.halfExtents);
}

TEST_F(ReflectionProbeFixture, HDRWarningWhenTheDeviceHasNoHDRFormat)
{
    // Gives the HDR slot the same format as the ordinary default, which leaves the device without
    // an HDR format.
    GetGraphicsCaps().defaultFormats[1] = GraphicsFormat(8);
    ReflectionProbe& probe = AddProbe("Plain");
    // AddProbe switches HDR off, so it is switched on afterwards and the probe woken a second
    // time; waking is where the missing format is noticed and the setting turned off.
    probe.SetHDR(true);
    LogCapture log;
    probe.AwakeFromLoad(0);
    EXPECT_FALSE(probe.GetHDR());
    EXPECT_EQ(1, CountMessages(log, "HDR Render Texture not supported, disabling HDR on reflection probe."));
    EXPECT_FALSE(probe.UsesHDR());
}

// Follows one probe out of the manager. Disabling it must take away its entry in the enabled list
// and its steps in both queues, since a step left behind would point to a probe that no longer
// takes part.
TEST_F(ReflectionProbeFixture, EnabledProbesJoinTheListAndLeaveItWithTheirSteps)
{
    ReflectionProbe& a = AddProbe("A", kReflectionProbeRefreshOnAwake);
    ReflectionProbe& b = AddProbe("B", kReflectionProbeRefreshOnAwake);
    ReflectionProbe& c = AddProbe("C", kReflectionProbeRefreshOnAwake);
    ReflectionProbes& m = Manager();
    ASSERT_EQ(3u, m.GetEnabledProbes().size());
    EXPECT_EQ(3u, m.GetImmediateSteps().size());
    // Forced, so that the refresh already waiting from joining cannot hold this one back. B then
    // has steps in both queues when it is disabled.
    b.RenderProbe(kReflectionProbeAllFacesAtOnce, 0, true);
    EXPECT_EQ(3u, m.GetTimeSlicedSteps().size());
    b.SetEnabled(false);
    // Removal keeps the order of the remaining probes.
    EXPECT_EQ((std::vector<ReflectionProbe*>{&a, &c}),
        std::vector<ReflectionProbe*>(m.GetEnabledProbes().begin(), m.GetEnabledProbes().end()));
    EXPECT_EQ(2u, m.GetImmediateSteps().size());
    EXPECT_TRUE(m.GetTimeSlicedSteps().empty());
    // -1 means that the probe has no published record.
    EXPECT_EQ(-1, b.dataIndex);

    LogCapture log;
    // A request on a disabled probe changes nothing: it returns the current render ID, logs the
    // message and queues no step.
    EXPECT_EQ(b.renderID, b.RenderProbe(kReflectionProbeAllFacesAtOnce, 0, false));
    EXPECT_EQ(1, CountMessages(log, "Attempting to update a disabled Reflection Probe. Action will be ignored."));
    EXPECT_TRUE(m.GetTimeSlicedSteps().empty());
}

TEST_F(ReflectionProbeFixture, WhileLoadedInPlayOnlyOnAwakeProbesRefresh)
{
    AddProbe("Awake", kReflectionProbeRefreshOnAwake);
    AddProbe("Script", kReflectionProbeRefreshViaScripting);
    // One step for two probes: the scripted one waits for an explicit request.
    EXPECT_EQ(1u, Manager().GetImmediateSteps().size());
    // Every frame: a full refresh on joining the manager, and a new request each update.
    ReflectionProbe& every = AddProbe("Every", kReflectionProbeRefreshEveryFrame);
    EXPECT_EQ(2u, Manager().GetImmediateSteps().size());
    // The pending full refresh keeps the per-frame request from queueing more.
    EXPECT_TRUE(every.refreshPending);
    Manager().ScheduleEveryFrameProbes();
    EXPECT_TRUE(Manager().GetTimeSlicedSteps().empty());
}

// An all-faces refresh is three steps and an individual-faces refresh is eight, six of them single
// faces. Each update runs one time-sliced step, so the finish step, the only one that makes Update
// return true, falls on update 3 or 8.
TEST_F(ReflectionProbeFixture, TimeSlicedRefreshesFinishAfterTheirStepCount)
{
    const struct
    {
        int32_t slicing;
        int updates;
    } cases[] = {{kReflectionProbeAllFacesAtOnce, 3}, {kReflectionProbeIndividualFaces, 8}};
    for (const auto& c : cases)
    {
        ReflectionProbe& probe = AddProbe("Sliced", kReflectionProbeRefreshEveryFrame, c.slicing);
        // The full refresh asked for on joining runs at once and counts as no finish step.
        EXPECT_FALSE(Manager().Update());
        EXPECT_TRUE(probe.realtimeTextureValid);
        // Counted from the update that makes the next request.
        for (int update = 1; update <= c.updates; ++update)
        {
            const bool finished = Manager().Update();
            // Checked on each update, so a refresh that finishes early fails as well as one that
            // finishes late.
            EXPECT_EQ(update == c.updates, finished) << c.slicing << " update " << update;
        }
        EXPECT_TRUE(probe.realtimeTextureValid);
        EXPECT_NE(nullptr, probe.GetRealtimeTexture());
        // Disabling drops the realtime texture, and it takes the probe out of the manager so that
        // the next case counts only its own steps.
        probe.SetEnabled(false);
        EXPECT_EQ(nullptr, probe.GetRealtimeTexture());
    }
}

// With no probes there is nothing to render, so the begin and end markers must be the only events
// on the device, and they must appear even for an idle update.
TEST_F(ReflectionProbeFixture, TheUpdateIsAMarkedDeviceScope)
{
    ScopedProfileEventTestDevice scoped;
    EXPECT_FALSE(Manager().Update());
    const std::vector<std::string> expected = {"begin ReflectionProbes.Update", "end ReflectionProbes.Update"};
    EXPECT_EQ(expected, scoped.device.events);
}

TEST_F(ReflectionProbeFixture, RepeatedRequestsKeepThePendingRefreshUnlessForced)
{
    ReflectionProbe& probe = AddProbe("Request");
    ReflectionProbes& m = Manager();
    const int32_t first = probe.RenderProbe(kReflectionProbeAllFacesAtOnce, 0, false);
    EXPECT_EQ(3u, m.GetTimeSlicedSteps().size());
    // A made-up ID, so the next line can tell a request that hands back the probe's current ID
    // from one that starts a new refresh.
    probe.renderID = 1234;
    EXPECT_EQ(1234, probe.RenderProbe(kReflectionProbeAllFacesAtOnce, 0, false));
    EXPECT_EQ(3u, m.GetTimeSlicedSteps().size());
    // Forcing adds the eight individual-face steps behind the three already queued, 3 + 8 = 11.
    // Entries 3 to 8 are the faces, with masks 1 << 0 to 1 << 5 (1 to 32), and entry 10 is the
    // finish step. The returned ID equals that of the first request and not the planted 1234.
    EXPECT_EQ(first, probe.RenderProbe(kReflectionProbeIndividualFaces, 0, true));
    EXPECT_EQ(11u, m.GetTimeSlicedSteps().size());
    EXPECT_EQ(1u, m.GetTimeSlicedSteps()[3].faceMask);
    EXPECT_EQ(32u, m.GetTimeSlicedSteps()[8].faceMask);
    EXPECT_EQ(int32_t(kRefreshStepFinish), m.GetTimeSlicedSteps()[10].kind);
    // No time slicing: one full refresh, queued once.
    probe.RenderProbe(kReflectionProbeNoTimeSlicing, 0, true);
    // Even a forced repeat must not queue a second full step, which would capture the same probe
    // twice in one update.
    probe.RenderProbe(kReflectionProbeNoTimeSlicing, 0, true);
    int full = 0;
    for (const RefreshStep& step : m.GetImmediateSteps())
        full += step.probe == &probe && step.kind == kRefreshStepFull ? 1 : 0;
    EXPECT_EQ(1, full);
}

// Switching realtime probes off in the quality level pauses the queue without discarding it: the
// three steps survive an update, and after switching on the next update takes one, leaving two.
TEST_F(ReflectionProbeFixture, StepsWaitWhileRealtimeProbesAreOffInTheQualityLevel)
{
    QualitySettings* quality = ObjectModelTests::NewTestObject<QualitySettings>();
    loose.push_back(quality);
    quality->Reset();
    quality->GetLevels().resize(1);
    quality->SetCurrentIndex(0);
    Object* previous = GetManagerFromContext(kQualitySettings);
    // The manager slot is global and the test object is destroyed in TearDown, so the previous
    // object has to be put back at the end of the test.
    SetManagerInContext(kQualitySettings, quality);
    QualitySetting& level = quality->GetLevels()[0];
    level.realtimeReflectionProbes = false;
    ReflectionProbe& probe = AddProbe("Waiting");
    probe.RenderProbe(kReflectionProbeAllFacesAtOnce, 0, false);
    EXPECT_FALSE(Manager().Update());
    EXPECT_EQ(3u, Manager().GetTimeSlicedSteps().size());
    level.realtimeReflectionProbes = true;
    Manager().Update();
    EXPECT_EQ(2u, Manager().GetTimeSlicedSteps().size());
    SetManagerInContext(kQualitySettings, previous);
}

// Sizes outside 16 to 2048 are clamped when the texture is made, with a warning that quotes the
// probe's name; a size in range is used as it is. The device itself would allow 4096.
TEST_F(ReflectionProbeFixture, RealtimeTextureResolutionsAreClampedWithWarnings)
{
    const struct
    {
        int32_t resolution, size;
        const char* warning;
    } cases[] = {
        {8, 16,
            "The minimum cubemap resolution is 16. The Reflection Probe 'Sized' will use this "
            "resolution instead when baking the cubemap."},
        {4096, 2048,
            "The maximum cubemap resolution is 2048. The Reflection Probe 'Sized' will use this resolution "
            "instead when baking the cubemap."},
        {64, 64, nullptr}};
    for (const auto& c : cases)
    {
        ReflectionProbe& probe = AddProbe("Sized");
        probe.SetResolution(c.resolution);
        // Starts after the probe is made, so only messages from creating the texture are counted.
        LogCapture log;
        RenderTexture* texture = probe.CreateRealtimeTexture(true);
        ASSERT_NE(nullptr, texture);
        // The created texture is handed to the fixture for destruction.
        loose.push_back(texture);
        EXPECT_EQ(c.size, texture->GetWidth());
        EXPECT_EQ(kTexDimCUBE, texture->GetDimension());
        EXPECT_EQ(61u, texture->GetHideFlags());
        EXPECT_TRUE(texture->GetMipMap());
        EXPECT_EQ(c.warning != nullptr ? 1 : 0, c.warning != nullptr ? CountMessages(log, c.warning) : 0);
        // Also rules out any further message: exactly one entry for a clamped size and none for
        // 64.
        EXPECT_EQ(c.warning != nullptr ? 1u : 0u, log.Entries().size()) << log.ConsoleText();
    }
}

// The sRGB flag in the description and the texture's read and write setting must both follow the
// format. If they disagreed with it, colours would be converted twice or not at all.
TEST_F(ReflectionProbeFixture, RealtimeTexturesReadAndWriteInSRGBOnlyWithAnSRGBFormat)
{
    // Format 4 is the linear colour space's sRGB default; 8 its gamma-space counterpart.
    for (const int format : {4, 8})
    {
        GetGraphicsCaps().defaultFormats[0] = GraphicsFormat(format);
        // The default format can be used for the capture only if the device also reports that it
        // can be rendered to and sampled.
        GetGraphicsCaps().formatUsage[format] |= (1u << kUsageRender) | (1u << kUsageSample);
        ReflectionProbe& probe = AddProbe("Colour");
        RenderTexture* texture = probe.CreateRealtimeTexture(false);
        ASSERT_NE(nullptr, texture);
        loose.push_back(texture);
        const bool srgb = IsSRGBFormat(GraphicsFormat(format));
        EXPECT_EQ(srgb, (texture->GetDesc().flags & kRTFlagSRGB) != 0) << format;
        EXPECT_EQ(srgb, texture->GetSRGBReadWrite()) << format;
    }
}

// Contexts are reused between probes whose textures would have the same properties. A and B, both
// 16 wide, share one in turn; the 32-wide probe needs its own.
TEST_F(ReflectionProbeFixture, CaptureTexturePairsArePooledByTheirProperties)
{
    ReflectionProbe& a = AddProbe("A");
    ReflectionProbe& b = AddProbe("B");
    ReflectionProbe& other = AddProbe("Other");
    other.SetResolution(32);
    ReflectionProbes& m = Manager();
    // Drops contexts left from earlier work, so that the counts below start from zero.
    m.ReleaseRenderContexts(true);
    ReflectionProbeRenderContext& first = m.AcquireRenderContext(a);
    // Marks the context as returned. Acquiring it for B takes it into use again, which is why it
    // outlives the scene change below while the second context, freed by hand, is deleted.
    first.free = true;
    EXPECT_EQ(&first, &m.AcquireRenderContext(b));
    EXPECT_NE(&first, &m.AcquireRenderContext(other));
    EXPECT_EQ(2u, m.GetRenderContexts().size());
    // A new scene deletes only the free contexts.
    m.GetRenderContexts()[1]->free = true;
    GlobalCallbacks::Get().activeSceneChanged.Invoke(nullptr, nullptr);
    ASSERT_EQ(1u, m.GetRenderContexts().size());
    EXPECT_EQ(&first, m.GetRenderContexts()[0]);
    first.free = true;
}

// Only enabled cube probes get a record, in the order in which they joined. The card probe is
// skipped, so B is the third probe added but has index 1.
TEST_F(ReflectionProbeFixture, RecordsFollowTheEnabledCubeProbes)
{
    ReflectionProbe& a = AddProbe("A");
    ReflectionProbe& card = AddProbe("Card");
    card.SetProbeType(kReflectionProbeTypeCard);
    ReflectionProbe& b = AddProbe("B");
    b.SetImportance(3);
    b.SetBoxProjection(true);
    b.SetCullingMask(6);
    b.SetIntensityMultiplier(2.0f);
    b.GetGameObjectPtr()->QueryComponent<Transform>()->SetPosition(Vector3f(4, 0, 0));
    ReflectionProbes& m = Manager();
    m.PrepareProbeData();
    const ReflectionProbeDataSet& data = m.GetProbeData();
    ASSERT_EQ(2u, data.records.size());
    EXPECT_EQ(0, a.dataIndex);
    EXPECT_EQ(1, b.dataIndex);
    const ReflectionProbeRenderRecord& record = data.records[1];
    // A probe with no texture still needs something to sample, so its record points to the black
    // cube, while the instance ID stays 0 to show that nothing was assigned.
    EXPECT_EQ(int32_t(GetBlackCubeTextureID()), record.texture);
    EXPECT_EQ(0, record.textureInstanceID);
    EXPECT_EQ(3, record.importance);
    EXPECT_TRUE(record.boxProjection);
    EXPECT_EQ(6u, record.cullingMask);
    EXPECT_EQ(b.GetInstanceID(), record.probeInstanceID);
    EXPECT_EQ(Vector3f(4, 0, 0), record.transform.GetPosition());
    EXPECT_EQ(Vector3f(4, 0, 0), data.bounds[1].center);
    // The default record applies everywhere, so its box has no limits.
    EXPECT_TRUE(std::isinf(data.defaults[0].halfExtents.x));
    EXPECT_EQ(int32_t(GetBlackCubeTextureID()), data.defaults[1].texture);
    // A probe without a texture decodes the black cube it points at, with its own intensity.
    const bool generated = AreBuiltinTexturesGenerated();
    if (!generated)
        GenerateBuiltinTextures();
    // Records are a snapshot, so they are rebuilt after the textures have been generated.
    m.PrepareProbeData();
    const Vector4f blackCube = GetTextureHDRDecodeValues(GetBlackCubeTexture(), 2.0f);
    // Shows first that decoding without a texture gives other values; otherwise the next check
    // could not tell the black cube from no texture.
    EXPECT_NE(GetTextureHDRDecodeValues(nullptr, 2.0f), blackCube);
    EXPECT_EQ(blackCube, data.records[1].decodeValues);
    if (!generated)
        GeneratedTexturesTests::DestroyGeneratedBuiltinTextures();
}

// A request for a disabled probe queues nothing and leaves no refresh pending, so the probe's first
// request once enabled queues its refresh.
TEST_F(ReflectionProbeFixture, ARequestWhileDisabledLeavesNoRefreshPending)
{
    ReflectionProbe& probe = AddProbe("Off");
    probe.SetEnabled(false);
    ReflectionProbes& m = Manager();
    probe.RenderProbe(kReflectionProbeIndividualFaces, 0, false);
    EXPECT_FALSE(probe.refreshPending);
    EXPECT_TRUE(m.GetTimeSlicedSteps().empty());
    // A scripted probe queues nothing on being enabled, so the three steps counted below belong to
    // the request alone.
    probe.SetEnabled(true);
    probe.RenderProbe(kReflectionProbeAllFacesAtOnce, 0, false);
    EXPECT_TRUE(probe.refreshPending);
    EXPECT_EQ(3u, m.GetTimeSlicedSteps().size());
}

// The probes' hidden capture camera is a disabled reflection-probe camera (type 16), made once.
TEST_F(ReflectionProbeFixture, TheCaptureCameraIsAHiddenDisabledReflectionProbeCamera)
{
    Camera* camera = Manager().GetProbeCamera();
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(kCameraTypeReflection, camera->GetCameraType());
    EXPECT_FALSE(camera->GetEnabled());
    EXPECT_STREQ("Reflection Probes Camera", camera->GetGameObject().GetName());
    // The second call returns the same camera and does not make another.
    EXPECT_EQ(camera, Manager().GetProbeCamera());
}

namespace
{
    // The callback is registered as a plain function, so tests pass it their probe through these
    // variables and read the count back. They are set before the update that captures.
    ReflectionProbe* s_ProbeToDestroy = nullptr;
    ReflectionProbe* s_ProbeToRequest = nullptr;
    int s_CaptureCount = 0;

    void DestroyProbeOnCapture(Camera& camera)
    {
        // The callback is global and runs for any camera; only probe captures are of interest.
        if (camera.GetCameraType() != kCameraTypeReflection)
            return;
        ++s_CaptureCount;
        if (s_ProbeToRequest != nullptr)
            s_ProbeToRequest->RenderProbe(kReflectionProbeAllFacesAtOnce, 0, true);
        if (s_ProbeToDestroy != nullptr)
        {
            GameObject* go = s_ProbeToDestroy->GetGameObjectPtr();
            // Cleared before the destruction, because the remaining faces of the bounce call this
            // function again and must not touch the dead probe.
            s_ProbeToDestroy = nullptr;
            DestroyObjectHighLevel(go);
        }
    }
}

// Destroys a probe from inside its own capture. The refresh has to notice that the probe is gone,
// finish the bounce in progress, skip the later bounces, remove its step and give back its capture
// context.
TEST_F(ReflectionProbeFixture, AProbeDestroyedByItsOwnCaptureEndsItsRefresh)
{
    RenderSettings* ownSettings = nullptr;
    if (GetRenderSettingsPtr() == nullptr)
    {
        ownSettings = ObjectModelTests::NewTestObject<RenderSettings>();
        SetManagerInContext(kRenderSettings, ownSettings);
    }
    RenderSettings& settings = *GetRenderSettingsPtr();
    const int32_t savedBounces = settings.m_ReflectionBounces;
    // Three bounces would mean 3 * 6 = 18 captures, so a count of 6 proves that the refresh
    // stopped after the first bounce.
    settings.m_ReflectionBounces = 3;
    ReflectionProbe& probe = AddProbe("Destroyed", kReflectionProbeRefreshViaScripting);
    GameObject* go = probe.GetGameObjectPtr();
    // The capture destroys this object, so TearDown must not destroy it again.
    made.erase(std::find(made.begin(), made.end(), go));
    // Taken now, because after the update the probe can be looked up by ID but no longer through
    // its reference.
    const int32_t probeID = probe.GetInstanceID();
    probe.RenderProbe(kReflectionProbeNoTimeSlicing, 0, false);
    s_ProbeToDestroy = &probe;
    s_CaptureCount = 0;
    LogCapture log;
    GlobalCallbacks::Get().beginCameraRender.Register(&DestroyProbeOnCapture);
    Manager().Update();
    GlobalCallbacks::Get().beginCameraRender.Unregister(&DestroyProbeOnCapture);
    EXPECT_EQ(nullptr, Object::IDToPointer(probeID));
    // The first face of the first bounce destroyed it: that bounce's six faces render, no other bounce.
    EXPECT_EQ(6, s_CaptureCount);
    EXPECT_TRUE(Manager().GetImmediateSteps().empty());
    // Contexts taken for the refresh must be returned although their probe no longer exists; one
    // left in use would never be picked up again.
    for (const ReflectionProbeRenderContext* context : Manager().GetRenderContexts())
        EXPECT_TRUE(context->free);
    settings.m_ReflectionBounces = savedBounces;
    if (ownSettings != nullptr)
    {
        SetManagerInContext(kRenderSettings, nullptr);
        Object::DestroyObject(ownSettings);
    }
}

// Scheduling from within a capture is refused step by step. A forced all-faces request has three
// steps, so each capture logs the warning three times, and nothing reaches the queue. The outer
// refresh still completes.
TEST_F(ReflectionProbeFixture, ARequestFromInsideACaptureIsDroppedWithTheRecursionWarning)
{
    ReflectionProbe& captured = AddProbe("Captured");
    ReflectionProbe& requested = AddProbe("Requested");
    captured.RenderProbe(kReflectionProbeNoTimeSlicing, 0, false);
    s_ProbeToRequest = &requested;
    s_CaptureCount = 0;
    LogCapture log;
    GlobalCallbacks::Get().beginCameraRender.Register(&DestroyProbeOnCapture);
    Manager().Update();
    GlobalCallbacks::Get().beginCameraRender.Unregister(&DestroyProbeOnCapture);
    s_ProbeToRequest = nullptr;
    ASSERT_GT(s_CaptureCount, 0);
    // Three steps asked for per capture, each refused.
    EXPECT_EQ(3 * s_CaptureCount,
        CountMessages(log,
            "Reflection Probe 'Requested' cannot schedule a refresh at this point. Recursive rendering "
            "has been detected."));
    EXPECT_TRUE(Manager().GetTimeSlicedSteps().empty());
    EXPECT_TRUE(captured.realtimeTextureValid);
}

namespace
{
    // These serve a callback that asks for one refresh during the first capture only. The pointer
    // doubles as the signal that the request has been made, since the callback resets it to null.
    ReflectionProbe* s_ProbeToAskOnce = nullptr;
    bool s_AskForced = false;

    void AskProbeOnceOnCapture(Camera& camera)
    {
        if (camera.GetCameraType() != kCameraTypeReflection || s_ProbeToAskOnce == nullptr)
            return;
        ReflectionProbe* probe = s_ProbeToAskOnce;
        // Reset before the request, so a later face cannot ask a second time.
        s_ProbeToAskOnce = nullptr;
        probe->RenderProbe(kReflectionProbeAllFacesAtOnce, 0, s_AskForced);
    }
}

// A time-sliced request refused as recursive leaves no refresh pending, so the probe's next request
// still queues its refresh; a probe whose own refresh is still queued stays pending.
TEST_F(ReflectionProbeFixture, ARequestRefusedAsRecursiveLeavesNoRefreshPending)
{
    ReflectionProbe& own = AddProbe("Own");
    own.RenderProbe(kReflectionProbeAllFacesAtOnce, 0, false);
    s_ProbeToAskOnce = &own;
    // Forced, because the probe already has a refresh pending and an ordinary request would return
    // before it tried to schedule anything.
    s_AskForced = true;
    GlobalCallbacks::Get().beginCameraRender.Register(&AskProbeOnceOnCapture);
    {
        LogCapture ownLog;
        Manager().Update();
    }
    GlobalCallbacks::Get().beginCameraRender.Unregister(&AskProbeOnceOnCapture);
    s_AskForced = false;
    ASSERT_EQ(nullptr, s_ProbeToAskOnce);
    // The refused request must not clear the flag for the refresh still under way: one of its
    // three steps has run and two remain.
    EXPECT_TRUE(own.refreshPending);
    EXPECT_EQ(2u, Manager().GetTimeSlicedSteps().size());
    // The two remaining steps, the last of which finishes the refresh and clears the pending flag.
    Manager().Update();
    Manager().Update();
    EXPECT_FALSE(own.refreshPending);
    ASSERT_TRUE(Manager().GetTimeSlicedSteps().empty());

    ReflectionProbe& captured = AddProbe("Captured");
    ReflectionProbe& requested = AddProbe("Requested");
    captured.RenderProbe(kReflectionProbeNoTimeSlicing, 0, false);
    s_ProbeToAskOnce = &requested;
    LogCapture log;
    GlobalCallbacks::Get().beginCameraRender.Register(&AskProbeOnceOnCapture);
    Manager().Update();
    GlobalCallbacks::Get().beginCameraRender.Unregister(&AskProbeOnceOnCapture);
    // Makes sure that the capture really happened and the request was made; otherwise the checks
    // below would pass without testing anything.
    ASSERT_EQ(nullptr, s_ProbeToAskOnce);
    EXPECT_TRUE(Manager().GetTimeSlicedSteps().empty());
    EXPECT_FALSE(requested.refreshPending);
    // Not forced on purpose: if the refused request had left the flag set, this one would be
    // ignored and the queue would stay empty.
    requested.RenderProbe(kReflectionProbeAllFacesAtOnce, 0, false);
    EXPECT_TRUE(requested.refreshPending);
    EXPECT_EQ(3u, Manager().GetTimeSlicedSteps().size());
}

namespace
{
    // A global illumination runtime that reports its systems converged only when told.
    class ConvergingGI : public IEnlighten
    {
    public:
        bool ready = false;
        // The remaining overrides only satisfy the interface and do nothing; the readiness answer
        // is the one that these tests steer.
        bool SetRendererEmissionColor(Renderer&, const ColorRGBAf&) override { return false; }
        bool SetRendererAlbedoDirty(int32_t) override { return false; }
        void GetSceneGIFolder(int32_t, core::string&) override {}
        void OnSceneLoaded(int32_t, Object*, EnlightenSceneMapping&) override {}
        void OnSceneMappingChanged(int32_t, const core::string&, EnlightenSceneMapping&) override {}
        bool LoadSceneGIData(int32_t, const core::string&, const EnlightenSceneMapping&) override { return false; }
        void SetAllAlbedoDirty() override {}
        void InvalidateEnvironment() override {}
        void Suspend() override {}
        bool AreAllSystemsReady() override { return ready; }
        bool GetSynchronousMode() const override { return false; }
        void SetSynchronousMode(bool) override {}
        int32_t GetEnvironmentResolution() const override { return 0; }
        bool SetEnvironment(const dynamic_array<float>&) override { return false; }
        int32_t GetAlbedoQueueLength() const override { return 0; }
        bool GetGPUAlbedoEnabled() const override { return false; }
        void SetGPUAlbedoEnabled(bool) override {}
        void SetExtraLights(const dynamic_array<Light*>&) override {}
    };
}

// An on-awake refresh stays in the immediate queue until the global illumination reports that its
// systems are ready, so that the capture shows settled lighting. Three updates leave it waiting,
// and the first one after readiness runs it. The scripted probe is never captured, as nobody
// requests it.
TEST_F(ReflectionProbeFixture, OnAwakeRefreshesWaitForTheGlobalIlluminationAndScriptedOnesNeverRunAlone)
{
    ConvergingGI gi;
    IEnlighten* previous = GetIEnlighten();
    SetIEnlighten(&gi);
    ReflectionProbe& onAwake = AddProbe("OnAwake", kReflectionProbeRefreshOnAwake, kReflectionProbeNoTimeSlicing);
    ReflectionProbe& scripted = AddProbe("Scripted", kReflectionProbeRefreshViaScripting);
    ASSERT_EQ(1u, Manager().GetImmediateSteps().size());
    for (int update = 0; update < 3; ++update)
        Manager().Update();
    EXPECT_EQ(1u, Manager().GetImmediateSteps().size());
    EXPECT_FALSE(onAwake.realtimeTextureValid);
    gi.ready = true;
    Manager().Update();
    EXPECT_TRUE(Manager().GetImmediateSteps().empty());
    EXPECT_TRUE(onAwake.realtimeTextureValid);
    EXPECT_FALSE(scripted.realtimeTextureValid);
    EXPECT_TRUE(Manager().GetTimeSlicedSteps().empty());
    // gi lives on this function's stack, so the global pointer has to be put back before the
    // function returns.
    SetIEnlighten(previous);
}

namespace
{
    struct CaptureCameraState
    {
        int captures = 0;
        bool occlusion = false;
        bool hdr = false;
        ColorRGBAf background;
    };
    CaptureCameraState s_CaptureCamera;

    // Keeps the state of the latest capture and the number of captures. Camera settings are read
    // at the start of rendering, when the probe's values have already been applied.
    void RecordCaptureCamera(Camera& camera)
    {
        if (camera.GetCameraType() != kCameraTypeReflection)
            return;
        ++s_CaptureCamera.captures;
        s_CaptureCamera.occlusion = camera.GetOcclusionCulling();
        s_CaptureCamera.hdr = camera.GetHDR();
        s_CaptureCamera.background = camera.GetBackgroundColor();
    }
}

TEST_F(ReflectionProbeFixture, TheCaptureCameraTakesOcclusionCullingFromTheProbeAndHDRFromItsTexture)
{
    struct Case
    {
        bool probeHDR;
        bool probeOcclusion;
    };
    // One after the other on the one camera, so each setting must be written by every capture.
    const Case cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const Case& c : cases)
    {
        ReflectionProbe& probe = AddProbe("Captured");
        probe.SetHDR(c.probeHDR);
        probe.SetUseOcclusionCulling(c.probeOcclusion);
        probe.RenderProbe(kReflectionProbeNoTimeSlicing, 0, false);
        // Reset for each case, so the check on captures proves that this case rendered and did not
        // inherit an earlier result.
        s_CaptureCamera = CaptureCameraState();
        GlobalCallbacks::Get().beginCameraRender.Register(&RecordCaptureCamera);
        Manager().Update();
        GlobalCallbacks::Get().beginCameraRender.Unregister(&RecordCaptureCamera);
        ASSERT_GT(s_CaptureCamera.captures, 0);
        EXPECT_EQ(c.probeOcclusion, s_CaptureCamera.occlusion) << c.probeHDR << c.probeOcclusion;
        EXPECT_EQ(c.probeHDR, s_CaptureCamera.hdr) << c.probeHDR << c.probeOcclusion;
        // Takes the probe out of the manager so that later cases capture only their own.
        probe.SetEnabled(false);
    }
}

// The capture clears to the probe's background through 8-bit channels, opaque; a NaN channel is 0.
TEST_F(ReflectionProbeFixture, TheCaptureBackgroundPassesThroughBytesWithAnOpaqueAlpha)
{
    ReflectionProbe& probe = AddProbe("Background");
    // One channel per edge case: NaN becomes 0, 0.5 * 255 = 127.5 rounds up to 128, 2.0 is cut to
    // 255, and the alpha of 0.25 is replaced by 1.
    probe.SetBackgroundColor(ColorRGBAf(std::nanf(""), 0.5f, 2.0f, 0.25f));
    probe.RenderProbe(kReflectionProbeNoTimeSlicing, 0, false);
    s_CaptureCamera = CaptureCameraState();
    GlobalCallbacks::Get().beginCameraRender.Register(&RecordCaptureCamera);
    Manager().Update();
    GlobalCallbacks::Get().beginCameraRender.Unregister(&RecordCaptureCamera);
    ASSERT_GT(s_CaptureCamera.captures, 0);
    const ColorRGBAf& background = s_CaptureCamera.background;
    EXPECT_EQ(0.0f, background.r);
    // Compared exactly, because the trip through a byte leaves 128 / 255 and not the original 0.5.
    EXPECT_EQ(128.0f / 255.0f, background.g);
    EXPECT_EQ(1.0f, background.b);
    EXPECT_EQ(1.0f, background.a);
}

namespace
{
    // Looks for a function in a callback list by address. Entries store it as an untyped pointer,
    // so the argument is cast the same way before comparing.
    bool Lists(const CallbackArrayBase& list, void (*function)())
    {
        for (uint32_t i = 0; i < list.GetCount(); ++i)
            if (list.GetEntry(i).function == reinterpret_cast<void*>(function))
                return true;
        return false;
    }
}

// The runtime reflection system is made in two start-up lists (the second just before the first
// scene loads) and its cached instance fetched in a third.
TEST_F(ReflectionProbeFixture, TheRuntimeReflectionSystemJoinsThreeStartupLists)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Only registration is checked; the callbacks are not run here.
    EXPECT_TRUE(Lists(callbacks.assembliesLoaded, &ScriptableRuntimeReflectionSystem::CreateBuiltinReflectionSystem));
    EXPECT_TRUE(
        Lists(callbacks.beforeFirstSceneLoad, &ScriptableRuntimeReflectionSystem::CreateBuiltinReflectionSystem));
    EXPECT_TRUE(
        Lists(callbacks.didLoadGameManagerAssets, &ScriptableRuntimeReflectionSystem::UpdateReflectionSystemInstance));
}
