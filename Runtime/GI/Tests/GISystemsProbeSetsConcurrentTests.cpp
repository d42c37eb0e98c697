// The kit's systems and probe sets kept equal to the wanted sets (the kit's worker runs once a
// system is added): differences, missing data, the atlas each system draws into, the probe output
// buffer, the published output textures and the readiness test.
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/GI/Tests/GIRuntimeTestScopes.h"
#include "Runtime/GI/Tests/GITestSupport.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Testing/LogCapture.h"

namespace
{
    // Builds a runtime manager around one scene, which goes by the key 1 throughout. A test lists
    // systems or probe sets in Mapping(), queues their data with AddRecord or AddProbeSetRecord,
    // then calls Load(). A hash listed without a record is how a test gets missing data.
    class GISystemsConcurrent : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            // Runs before the members are destroyed, so the manager goes while the lightmap
            // settings and the kit allocator it was made under are still in place. A test that
            // deleted the manager itself leaves null here, and deleting null does nothing.
            delete m_Manager;
            m_Manager = nullptr;
        }
        EnlightenSceneMapping& Mapping() { return m_Lightmaps.settings->GetEnlightenSceneMapping(); }
        // One id gives two unequal hashes, (id, 2) here and (id, 1) from Guid, so code that mixes
        // up a system's radiosity hash and its input hash fails the look-ups.
        static Hash128 Radiosity(uint64_t id) { return Hash128(id, 2); }
        static Hash128 Guid(uint64_t id) { return Hash128(id, 1); }
        void AddRecord(uint64_t id)
        {
            // The record is only queued under scene 1. Load() takes it in, and a record added
            // after that needs CommitPending(1) before a system can be made from it.
            m_Manager->GetDataStore().AddPendingRadiosityData(1,
                GITests::MakeSystemRecord(Guid(id), Radiosity(id), 4, 4, 4));
        }
        void AddProbeSetRecord(uint64_t id, int32_t probes)
        {
            ProbeSetData data;
            data.Init();
            data.m_Key = Radiosity(id);
            // The core's GeoGuid carries the same two words as Guid(id), while the store's key is
            // Radiosity(id), the hash the mapping and the light probes' index use.
            data.m_ProbeSetCore = Enlighten::CreateRadProbeSetCore(Geo::GeoGuid{id, 1}, probes);
            data.m_Positions = ProbeSetPositions::Create();
            m_Manager->GetDataStore().AddPendingProbeSetData(1, data);
        }
        void Load() { m_Manager->OnSceneLoaded(1, nullptr, Mapping()); }
        SortedHashArray<Hash128> Wanted(std::initializer_list<uint64_t> ids)
        {
            SortedHashArray<Hash128> wanted(kMemTempAlloc);
            for (uint64_t id : ids)
                wanted.Push(Radiosity(id));
            return wanted;
        }
        // Commands to the kit are queued for its worker, so tests call FlushCommands() before they
        // look at what the kit holds.
        HLRTManager& Kit() { return *m_Manager->GetUpdateManager(); }

        // Outlives the manager: the kit's worker logs when it starts.
        LogCapture m_Log;
        // Declared before the manager: members are built in this order, so the allocator is
        // installed before the manager's constructor runs.
        GITests::KitAllocatorScope m_Kit;
        GITests::LightmapSettingsScope m_Lightmaps;
        // Held by a raw pointer so that it can be deleted at a chosen moment, in TearDown or in
        // the middle of a test.
        EnlightenRuntimeManager* m_Manager = new EnlightenRuntimeManager();
    };
}

// Both systems are in the mapping but only the first has data, so the first load ends with one
// system and one error.
TEST_F(GISystemsConcurrent, SystemsFollowTheWantedSetAndMissingDataIsTriedAgain)
{
    GITests::AddSystemWithAtlas(Mapping(), Radiosity(1), Guid(1));
    GITests::AddSystemWithAtlas(Mapping(), Radiosity(2), Guid(2));
    AddRecord(1);
    {
        LogCapture& log = m_Log;
        log.Clear();
        Load();
        EXPECT_EQ(1u, m_Manager->GetSystemCount());
        // The message names the radiosity hash, the one the data is stored under, and not the
        // input hash.
        const std::string missing = "Error adding Enlighten system data: " +
            std::string(Hash128ToString(Radiosity(2)).c_str()) + ". RadiosityData is missing.";
        EXPECT_TRUE(log.Contains(missing));
        EXPECT_EQ(1u, m_Manager->GetAlbedoQueue().size()) << "a new system's albedo is due";

        // The same sets again: no kit command at all.
        SortedHashArray<Hash128> loaded = Wanted({1});
        // The wanted set is {1}, which is what did load, not the {1, 2} of the mapping. The
        // counter is read before the call so that even one needless command would show.
        const uint64_t commands = Kit().GetCommandCount();
        m_Manager->UpdateSystems(loaded, Mapping(), true);
        EXPECT_EQ(commands, Kit().GetCommandCount());

        // The missing system is reported and tried at every difference, and added once its data is there.
        log.Clear();
        SortedHashArray<Hash128> both = Wanted({1, 2});
        m_Manager->UpdateSystems(both, Mapping(), true);
        EXPECT_TRUE(log.Contains(missing));
        AddRecord(2);
        // Moves the queued record into the store. The same wanted set {1, 2} still differs from
        // the loaded {1}, so the next call tries system 2 again, this time with data.
        m_Manager->GetDataStore().CommitPending(1);
        m_Manager->UpdateSystems(both, Mapping(), true);
        EXPECT_EQ(2u, m_Manager->GetSystemCount());
    }

    // A removed system leaves the apply queue and its data leaves the store.
    m_Manager->GetApplyQueue().push_back(Guid(1));
    SortedHashArray<Hash128> second = Wanted({2});
    m_Manager->UpdateSystems(second, Mapping(), true);
    EXPECT_TRUE(m_Manager->GetApplyQueue().empty());
    EXPECT_FALSE(m_Manager->IsSystemLoaded(Radiosity(1)));
    RadiosityData* gone = nullptr;
    EXPECT_FALSE(m_Manager->FindRadiosityData(Radiosity(1), gone));
    // The removal reaches the kit as a command too. Without the flush the worker could still hold
    // both systems when they are counted.
    Kit().FlushCommands();
    EXPECT_EQ(1u, Kit().GetSystems().size());
}

// Three 4-texel systems name one 16-texel atlas: the second at column 8 covers 8 to 11 and fits,
// the third at column 13 would need columns up to 16, one past the last.
TEST_F(GISystemsConcurrent, SystemsShareTheirAtlasAndMustFitInIt)
{
    // The atlas and the kit's output agree on the shared-exponent format.
    GITests::SampledFormatScope sharedExponent(73);
    // The format is a global setting, so the old value is kept for the last line of the test to
    // put back.
    const int32_t format = GetRealtimeLightmapTextureFormat();
    SetRealtimeLightmapTextureFormat(22);
    GITests::AddSystemWithAtlas(Mapping(), Radiosity(1), Guid(1), 16);
    // A copy, not a reference: the push_back below may move the array's elements. Copying the
    // entry also keeps the first system's atlas, with only the hashes and the offset changed.
    EnlightenSystemInformation second = Mapping().GetSystems()[0];
    second.inputSystemHash = Guid(2);
    second.radiositySystemHash = Radiosity(2);
    second.atlasOffsetX = 8;
    Mapping().GetSystems().push_back(second);
    EnlightenSystemInformation outside = second;
    outside.inputSystemHash = Guid(3);
    outside.radiositySystemHash = Radiosity(3);
    outside.atlasOffsetX = 13;
    Mapping().GetSystems().push_back(outside);
    for (uint64_t id : {1, 2, 3})
        AddRecord(id);
    LogCapture& log = m_Log;
    log.Clear();
    Load();
    EXPECT_EQ(2u, m_Manager->GetSystemCount());
    // One record for two systems shows that the atlas is made once and then shared.
    ASSERT_EQ(1u, m_Manager->GetAtlasTextures().size());
    const AtlasTextureRecord& record = *m_Manager->GetAtlasTextures().begin()->second;
    EXPECT_EQ(2, record.systemCount.load()) << "each system counted once for both outputs";
    EXPECT_EQ(m_Manager->GetSystemOutputTexture(Radiosity(1), 0), m_Manager->GetSystemOutputTexture(Radiosity(2), 0));
    EXPECT_TRUE(log.Contains("Error adding Enlighten system " + std::string(Hash128ToString(Radiosity(3)).c_str()) +
        ": Failed to get the system texture pointer."))
        << "a 4-texel system at 13 does not fit a 16-texel atlas";
    Kit().FlushCommands();
    EXPECT_EQ(2u, Kit().GetSystems().size()) << "the refused system left the kit again";

    // The kit writes each system's solve into its own rectangle of the shared image.
    m_Manager->SetSynchronousMode(true);
    m_Lightmaps.settings->GetWritableGISettingsRecord().m_BounceScale = 1.0f;
    // The same value in all 1536 floats lights the systems evenly from every direction, which is
    // why a texel is expected to come out near 0.5 itself.
    ASSERT_TRUE(m_Manager->SetEnvironment(dynamic_array<float>(8 * 8 * 24, 0.5f, kMemTempAlloc)));
    m_Manager->Update();
    Texture2D* irradiance = m_Manager->GetSystemOutputTexture(Radiosity(2), 0);
    ASSERT_NE(nullptr, irradiance);
    std::vector<ColorRGBAf> pixels(16 * 16);
    ASSERT_TRUE(irradiance->GetPixels(0, 0, 16, 16, 0, pixels.data(), 0));
    // Index 3 * 16 + 9 is column 9 of row 3, within the second system's columns 8 to 11. Column
    // 12, checked next, is the first one past them and must keep its zero.
    EXPECT_NEAR(0.5f, pixels[3 * 16 + 9].r, 0.01f) << "inside the second system";
    EXPECT_EQ(0.0f, pixels[3 * 16 + 12].r) << "right of both systems";
    EXPECT_TRUE(m_Manager->AreAllSystemsReady());
    SetRealtimeLightmapTextureFormat(format);
}

// A system is ready once its textures are uploaded and not dirty. The flags are set by hand, so no
// solve is needed to reach each state.
TEST_F(GISystemsConcurrent, ReadinessWaitsForUploadsOfTheTexturesTheModeUses)
{
    EXPECT_TRUE(m_Manager->AreAllSystemsReady()) << "no systems";
    GITests::AddSystemWithAtlas(Mapping(), Radiosity(1), Guid(1));
    AddRecord(1);
    // With mode 0 the texture at index 1 is not asked for. The checks below depend on this.
    m_Lightmaps.settings->SetLightmapsMode(0);
    Load();
    ASSERT_EQ(1u, m_Manager->GetSystemCount());
    EXPECT_FALSE(m_Manager->AreAllSystemsReady());
    AtlasTextureRecord& record = *m_Manager->GetAtlasTextures().begin()->second;
    for (int i = 0; i < 3; ++i)
    {
        record.dirty[i] = false;
        record.uploaded[i] = true;
    }
    EXPECT_TRUE(m_Manager->AreAllSystemsReady());
    record.uploaded[1] = false;
    EXPECT_TRUE(m_Manager->AreAllSystemsReady()) << "non-directional: the directionality does not count";
    // uploaded[0] is still true here, so the dirty flag alone is enough to make the system
    // unready.
    record.dirty[0] = true;
    EXPECT_FALSE(m_Manager->AreAllSystemsReady());
}

// After a camera render the outputs the solver rewrote meanwhile are uploaded, each once; nothing
// rewritten changes nothing.
TEST_F(GISystemsConcurrent, OutputsTheSolverRewroteAreUploadedAfterACameraRender)
{
    GITests::AddSystemWithAtlas(Mapping(), Radiosity(1), Guid(1));
    AddRecord(1);
    Load();
    ASSERT_EQ(1u, m_Manager->GetAtlasTextures().size());
    AtlasTextureRecord& record = *m_Manager->GetAtlasTextures().begin()->second;
    // Loading may leave outputs marked dirty. Clearing the flags gives the first call below
    // nothing to upload, so the hash has to stay.
    for (int i = 0; i < 3; ++i)
        record.dirty[i] = false;
    const Hash128 before = m_Manager->GetGITextureHash(Radiosity(1), kGITextureTypeIrradiance);
    m_Manager->UpdateAfterCameraRender();
    EXPECT_EQ(before, m_Manager->GetGITextureHash(Radiosity(1), kGITextureTypeIrradiance));
    // Stands in for the solver's write. The call after it must upload the output and clear the
    // flag, and the cleared flag is why a third call leaves the hash alone.
    record.dirty[0] = true;
    m_Manager->UpdateAfterCameraRender();
    EXPECT_FALSE(record.dirty[0].load());
    const Hash128 after = m_Manager->GetGITextureHash(Radiosity(1), kGITextureTypeIrradiance);
    EXPECT_NE(before, after) << "views of the outputs are made anew";
    m_Manager->UpdateAfterCameraRender();
    EXPECT_EQ(after, m_Manager->GetGITextureHash(Radiosity(1), kGITextureTypeIrradiance));
    EXPECT_EQ(1u, m_Manager->GetAtlasTextures().size()) << "the atlases stay for the frame's update";
}

// Each system gets an atlas of its own and only the first has data, so the second atlas has no
// outputs to publish.
TEST_F(GISystemsConcurrent, PublishedAtlasesUseTheBlackTextureForMissingOutputs)
{
    GITests::AddSystemWithAtlas(Mapping(), Radiosity(1), Guid(1));
    GITests::AddSystemWithAtlas(Mapping(), Radiosity(2), Guid(2));
    AddRecord(1);
    LogCapture& log = m_Log;
    log.Clear();
    Load();
    // One entry for each atlas, in the mapping's order, including the atlas whose system failed to
    // load.
    const auto& ids = m_Lightmaps.settings->GetSharedData().realtimeTextureIDs;
    ASSERT_EQ(2u, ids.size());
    EXPECT_EQ(m_Manager->GetSystemOutputTexture(Radiosity(1), 0)->GetTextureID(), ids[0].lightmap);
    EXPECT_EQ(m_Manager->GetSystemOutputTexture(Radiosity(1), 2)->GetTextureID(), ids[0].shadowMask);
    EXPECT_EQ(GetBlackTextureID(), ids[1].lightmap);
    EXPECT_EQ(GetBlackTextureID(), ids[1].directional);
    EXPECT_EQ(GetBlackTextureID(), ids[1].shadowMask);
    const std::string message = "GI output for inputsystem: " + std::string(Hash128ToString(Guid(2)).c_str()) + " (" +
        Hash128ToString(Radiosity(2)).c_str() + ") is missing.";
    // The messages are compared whole and counted: three outputs of the second system are missing,
    // but it may be reported only once.
    const std::vector<std::string> messages = log.Messages();
    EXPECT_EQ(1, std::count(messages.begin(), messages.end(), message));
}

// The index gives each set its first probe in a buffer of six. Set 1 takes probes 0 and 1, set 2
// takes 2 to 4, and set 3 would need 5 and 6, where 6 is past the end. Set 4 has data but no place
// in the index.
TEST_F(GISystemsConcurrent, ProbeSetsWriteIntoTheirRangeOfTheOutputBuffer)
{
    GITests::ProbeSetIndexScope probes(*m_Lightmaps.settings, 6);
    // The light probes may answer their probe sets in any order.
    probes.Index().firstProbe.push_back(HashIndexPair{Radiosity(3), 5});
    probes.Index().firstProbe.push_back(HashIndexPair{Radiosity(1), 0});
    probes.Index().firstProbe.push_back(HashIndexPair{Radiosity(2), 2});
    Mapping().GetProbesets().push_back(Radiosity(1));
    Mapping().GetProbesets().push_back(Radiosity(2));
    Mapping().GetProbesets().push_back(Radiosity(3));
    Mapping().GetProbesets().push_back(Radiosity(4));
    AddProbeSetRecord(1, 2);
    AddProbeSetRecord(2, 3);
    AddProbeSetRecord(3, 2);
    AddProbeSetRecord(4, 1);
    LogCapture& log = m_Log;
    log.Clear();
    Load();
    EXPECT_TRUE(m_Manager->IsProbeSetLoaded(Radiosity(1)));
    EXPECT_TRUE(m_Manager->IsProbeSetLoaded(Radiosity(2)));
    EXPECT_FALSE(m_Manager->IsProbeSetLoaded(Radiosity(3))) << "two probes from the last one do not fit";
    EXPECT_TRUE(log.Contains("Error adding Enlighten probe set: Failed to allocate probe set " +
        std::string(Hash128ToString(Radiosity(3)).c_str()) + "."));
    EXPECT_FALSE(m_Manager->IsProbeSetLoaded(Radiosity(4))) << "not in the light probes: skipped";
    // Every message must name set 3, which also proves that set 4 was passed over without an
    // error.
    for (const std::string& message : log.Messages())
        EXPECT_NE(std::string::npos, message.find(Hash128ToString(Radiosity(3)).c_str())) << "tried at each difference";
    // A probe takes 27 floats, so six take 162. The size follows the index's probe count, not the
    // five probes of the sets that loaded.
    ASSERT_EQ(size_t(6 * 27), m_Manager->GetProbeOutputBuffer().size());

    ASSERT_TRUE(m_Manager->SetEnvironment(dynamic_array<float>(8 * 8 * 24, 1.0f, kMemTempAlloc)));
    Kit().EnqueueUpdate();
    // Waits for the queued update, so the worker is no longer writing the buffer when it is read
    // below.
    Kit().FlushCommands();
    // A reference to the buffer object, not to its floats, so it still reads the right data after
    // the resize further down.
    const dynamic_array<float>& output = m_Manager->GetProbeOutputBuffer();
    EXPECT_NE(0.0f, output[0]) << "the first set's first probe";
    EXPECT_NE(0.0f, output[4 * 27]) << "the second set's last probe";
    EXPECT_EQ(0.0f, output[5 * 27]) << "no set writes the sixth";

    // A set leaves: every set is removed, the buffer resized and cleared, the rest added again.
    probes.Index() = GIProbeSetIndex();
    probes.Index().probeCount = 3;
    probes.Index().firstProbe.push_back(HashIndexPair{Radiosity(2), 0});
    m_Manager->OnSceneMappingChanged(1, core::string(), Mapping());
    EXPECT_FALSE(m_Manager->IsProbeSetLoaded(Radiosity(1)));
    EXPECT_TRUE(m_Manager->IsProbeSetLoaded(Radiosity(2)));
    ASSERT_EQ(size_t(3 * 27), m_Manager->GetProbeOutputBuffer().size());
    // Set 2 is loaded again but no update has run since, so values left from the earlier solve
    // would show here.
    EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](float f) { return f == 0.0f; }));
}

namespace
{
    // A light-probe asset of the given probe count, and a count of light-probes-changed calls.
    struct AssetProbesScope
    {
        AssetProbesScope()
        {
            // The counters are function statics that outlive the scope, so each new scope starts
            // them from zero.
            Count() = 0;
            Changes() = 0;
            SetLightProbesAssetQuery(&Answer);
            GlobalCallbacks::Get().lightProbesChanged.Register(&Changed);
        }
        ~AssetProbesScope()
        {
            // Both hooks are global. Left in place, they would go on answering and counting for
            // later tests.
            GlobalCallbacks::Get().lightProbesChanged.Unregister(&Changed);
            SetLightProbesAssetQuery(nullptr);
        }
        // The query and the callback are plain functions with no object to hold state, so the
        // counters are reached through static functions.
        static int32_t& Count()
        {
            static int32_t count = 0;
            return count;
        }
        static int& Changes()
        {
            static int changes = 0;
            return changes;
        }
        static bool Answer(Object&, LightProbesAssetState& out)
        {
            // Static because the caller gets its address and may use it after this function
            // returns.
            static LightProbeContext probes;
            out.probeCount = Count();
            out.probes = &probes;
            return true;
        }
        static void Changed() { ++Changes(); }
    };
}

// The buffer is attached to the lightmap settings only while its probe count equals the asset's.
// The test walks through a match, a refusal, a new match, a resize that is refused, and the end of
// the manager.
TEST_F(GISystemsConcurrent, LightProbesReadTheOutputBufferWhileItHoldsOneRecordAProbe)
{
    GITests::ProbeSetIndexScope probes(*m_Lightmaps.settings, 4);
    probes.Index().firstProbe.push_back(HashIndexPair{Radiosity(1), 0});
    AssetProbesScope asset;
    // Set after the scope is made, whose constructor zeroes it, and before Load(), which compares
    // it with the index's four probes.
    asset.Count() = 4;
    Mapping().GetProbesets().push_back(Radiosity(1));
    AddProbeSetRecord(1, 2);
    Load();
    LightmapSettings& lightmaps = *m_Lightmaps.settings;
    // Taken after Load(), which sizes the buffer. The settings and the snapshot must both hand out
    // this very address, not a copy.
    const float* buffer = m_Manager->GetProbeOutputBuffer().data();
    EXPECT_EQ(buffer, lightmaps.GetRealtimeProbeCoefficients());
    EXPECT_EQ(4u, lightmaps.GetRealtimeProbeCount());
    EXPECT_EQ(1, asset.Changes()) << "attaching tells the probes' users";
    LightProbeContext context;
    ASSERT_TRUE(SnapshotSceneLightProbes(context));
    EXPECT_EQ(static_cast<const void*>(buffer), static_cast<const void*>(context.realtimeSH));
    EXPECT_EQ(4u, context.realtimeCount);

    // The asset holds another count: the buffer is refused and nothing stays attached.
    asset.Count() = 5;
    m_Manager->OnSceneMappingChanged(1, core::string(), Mapping());
    EXPECT_EQ(nullptr, lightmaps.GetRealtimeProbeCoefficients());
    // Still one: the refusal detaches the buffer without a changed call.
    EXPECT_EQ(1, asset.Changes());

    asset.Count() = 4;
    m_Manager->OnSceneMappingChanged(1, core::string(), Mapping());
    ASSERT_NE(nullptr, lightmaps.GetRealtimeProbeCoefficients());

    // The probe set leaves and the buffer moves to a size the asset refuses: its old place is not left in use.
    probes.Index() = GIProbeSetIndex();
    // 64 probes against the asset's four: the buffer grows from 108 to 1728 floats and is refused.
    probes.Index().probeCount = 64;
    m_Manager->OnSceneMappingChanged(1, core::string(), Mapping());
    EXPECT_EQ(size_t(64 * 27), m_Manager->GetProbeOutputBuffer().size());
    EXPECT_EQ(nullptr, lightmaps.GetRealtimeProbeCoefficients());

    // Back to four probes, so a buffer is attached again when the manager is deleted and there is
    // something to detach.
    probes.Index().probeCount = 4;
    probes.Index().firstProbe.push_back(HashIndexPair{Radiosity(1), 0});
    m_Manager->OnSceneMappingChanged(1, core::string(), Mapping());
    ASSERT_NE(nullptr, lightmaps.GetRealtimeProbeCoefficients());
    delete m_Manager;
    // Keeps TearDown from deleting the manager a second time.
    m_Manager = nullptr;
    EXPECT_EQ(nullptr, lightmaps.GetRealtimeProbeCoefficients()) << "the buffer goes with the runtime";
}
