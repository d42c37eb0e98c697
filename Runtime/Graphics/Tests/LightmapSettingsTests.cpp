// Lightmap settings: appending and removing scenes' lightmaps, the copy-on-write snapshot, the
// streamed form; and the manager merging additive scenes as the scene manager loads and unloads them.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/LightmapSettingsManager.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Resources/Tests/BuiltinResourcesTestSupport.h"
#include "Runtime/SceneManager/BuildSettings.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    using ObjectModelTests::NewTestObject;

    // Gives every entry the same shadow mask and leaves its other textures unset. With no mask the
    // entries add nothing to hasShadowMask, and a count of 0 gives an empty array.
    dynamic_array<LightmapData> MakeLightmaps(int count, Texture2D* shadowMask = nullptr)
    {
        dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
        for (int i = 0; i < count; ++i)
        {
            LightmapData data;
            data.m_ShadowMask = shadowMask;
            lightmaps.push_back(data);
        }
        return lightmaps;
    }

    // Each test gets settings of its own in their default state. The log capture is a member, so
    // it also covers the creation of the settings, and a test that expects no messages counts from
    // there.
    struct LightmapSettingsTest : ::testing::Test
    {
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
        void SetUp() override { settings = NewTestObject<LightmapSettings>(); }
        void TearDown() override { Object::DestroyObject(settings); }
        LightmapSettings* settings = nullptr;
        LogCapture log;
    };
}

TEST_F(LightmapSettingsTest, NewSettingsAndTheirSnapshot)
{
    const SharedLightmapSettingsData& shared = settings->GetSharedData();
    EXPECT_EQ(1, shared.m_LightmapsMode);
    EXPECT_EQ(kMemDefault.identifier, shared.memoryLabel.identifier) << "the snapshot is a Default block";
    EXPECT_TRUE(settings->GetUseShadowmask());
    // The one reference is the settings' own, which is what lets them change the snapshot in
    // place.
    EXPECT_EQ(1, shared.referenceCount.load());
    EXPECT_TRUE(shared.bakedTextureIDs.empty());
    EXPECT_EQ(1.0f, shared.m_GISettings.m_BounceScale);
    EXPECT_TRUE(shared.m_GISettings.m_EnableRealtimeLightmaps);

    // A render job's snapshot does not change when the settings do.
    SharedLightmapSettingsData* held = settings->AcquireSharedData();
    // Now the settings and the caller both hold the block, so the next change has to go to a copy.
    EXPECT_EQ(2, held->referenceCount.load());
    Texture2D* mask = NewTestObject<Texture2D>();
    // This is the change that splits the two: the settings move to a copy and drop their reference
    // to the held block, which is why its count is back to 1 below. The mode change after it must
    // not reach the held block either.
    settings->AppendLightmaps(1, MakeLightmaps(2, mask));
    settings->SetLightmapsMode(0);
    EXPECT_EQ(1, held->m_LightmapsMode);
    EXPECT_TRUE(held->bakedTextureIDs.empty());
    EXPECT_FALSE(held->hasShadowMask);
    EXPECT_EQ(1, held->referenceCount.load());
    const SharedLightmapSettingsData& now = settings->GetSharedData();
    EXPECT_NE(held, &now);
    EXPECT_EQ(kMemDefault.identifier, now.memoryLabel.identifier) << "so is its copy";
    EXPECT_EQ(0, now.m_LightmapsMode);
    EXPECT_EQ(2u, now.bakedTextureIDs.size());
    EXPECT_TRUE(now.hasShadowMask);
    // MakeLightmaps sets only the shadow mask, so the lightmap of each entry is missing, and its
    // ID is the default one, not zero or a skipped entry.
    EXPECT_EQ(GetTextureIDOrDefault(nullptr), now.bakedTextureIDs[0].lightmap) << "a missing texture gives the default";
    // Gives back the last reference to the old block, so it must not be touched after this.
    held->Release();

    Object::DestroyObject(mask);
    // The flag is worked out from the entries when the IDs are rebuilt. Both entries now refer to
    // a destroyed texture, which counts as no mask.
    settings->RebuildTextureIDs();
    EXPECT_FALSE(settings->GetSharedData().hasShadowMask);
}

TEST_F(LightmapSettingsTest, AppendingAndRemovingScenesLightmaps)
{
    // An empty scene gets no range, so the range list never holds this scene with a count of 0.
    settings->AppendLightmaps(1, MakeLightmaps(0));
    EXPECT_TRUE(settings->GetLightmapSceneRanges().empty());

    // The three scenes take the indices 0 to 4, 5 to 7 and 8 to 9, in the order they are appended.
    settings->AppendLightmaps(1, MakeLightmaps(5));
    settings->AppendLightmaps(2, MakeLightmaps(3));
    settings->AppendLightmaps(3, MakeLightmaps(2));
    ASSERT_EQ(10u, settings->GetLightmaps().size());

    // Removing a middle scene: later indices move down by its count.
    const LightmapIndexRemap middle = settings->RemoveSceneLightmaps(2);
    // The removed span was 5 to 7, so 8 is the first index that has to move, and 8 - 3 = 5 is
    // where it goes. A renderer still holding an index from 5 to 7 belonged to the removed scene.
    EXPECT_EQ(8u, middle.firstIndex);
    EXPECT_EQ(-3, middle.delta);
    ASSERT_EQ(2u, settings->GetLightmapSceneRanges().size());
    // The range of scene 3 has slid into the gap: it started at 8 and now starts at 5.
    EXPECT_EQ(5, settings->GetLightmapSceneRanges()[1].firstIndex);
    // The last one: nothing moves.
    const LightmapIndexRemap last = settings->RemoveSceneLightmaps(3);
    // The largest unsigned value as first index means that no index is high enough to move; the
    // delta of 0 says the same.
    EXPECT_EQ(0xFFFFFFFFu, last.firstIndex);
    EXPECT_EQ(0, last.delta);
    // A scene that has no range, here a handle never appended, gives the same answer and removes
    // nothing.
    EXPECT_EQ(0xFFFFFFFFu, settings->RemoveSceneLightmaps(42).firstIndex);
    EXPECT_EQ(5u, settings->GetLightmaps().size());
    // The texture IDs in the snapshot run parallel to the lightmaps, so a removal has to shorten
    // both lists.
    EXPECT_EQ(5u, settings->GetSharedData().bakedTextureIDs.size());

    // The limit: 65533 in total is accepted, one more is refused whole.
    settings->AppendLightmaps(4, MakeLightmaps(kMaxLightmapCount - 5));
    // Scene 1 still holds 5, so 65528 more fill the list exactly. The highest index is then 65532,
    // which stays below the special values 0xFFFE and 0xFFFF in a renderer's 16-bit half.
    EXPECT_EQ(size_t(kMaxLightmapCount), settings->GetLightmaps().size());
    EXPECT_EQ(0u, log.Count());
    // A refused append leaves the lightmaps and the ranges alone, so the only ranges left at the
    // end are those of scenes 1 and 4.
    settings->AppendLightmaps(5, MakeLightmaps(1));
    EXPECT_EQ(size_t(kMaxLightmapCount), settings->GetLightmaps().size());
    EXPECT_EQ(std::vector<std::string>{"Can't append 1 lightmaps, since that would exceed the 65533 lightmaps limit. "},
        log.Messages());
    EXPECT_EQ(2u, settings->GetLightmapSceneRanges().size());
}

TEST_F(LightmapSettingsTest, CopyTakesTheDataButNotTheModesAndRealtimeDecodeFollowsTheFormat)
{
    settings->AppendLightmaps(7, MakeLightmaps(2));
    settings->GetEnlightenSceneMapping().GetProbesets().push_back(Hash128(1, 2));
    // Makes a range for scene 7 over what the mapping holds at this point, so the probeset has to
    // be pushed first.
    settings->GetEnlightenSceneMapping().AssignScene(7);
    const LightmapTextureIDs realtime[2] = {{11, 12, 13}, {21, 22, 23}};
    settings->SetRealtimeLightmapTextureIDs(realtime, 2);
    // The source now differs from the default mode of 1; otherwise the check of the copy's mode
    // below could not tell a copied mode from a kept one.
    settings->SetLightmapsMode(0);

    LightmapSettings* other = NewTestObject<LightmapSettings>();
    other->CopyFrom(*settings);
    EXPECT_EQ(2u, other->GetLightmaps().size());
    EXPECT_EQ(2u, other->GetSharedData().bakedTextureIDs.size());
    ASSERT_EQ(1u, other->GetLightmapSceneRanges().size());
    EXPECT_EQ(7, other->GetLightmapSceneRanges()[0].scene);
    EXPECT_EQ(1u, other->GetEnlightenSceneMapping().GetSceneRanges().size());
    ASSERT_EQ(2u, other->GetSharedData().realtimeTextureIDs.size());
    // Second entry, second ID: the realtime IDs are copied entry by entry with their fields in
    // place.
    EXPECT_EQ(22u, other->GetSharedData().realtimeTextureIDs[1].directional);
    EXPECT_EQ(1, other->GetLightmapsMode()) << "the mode stays the copy's own";
    Object::DestroyObject(other);

    // A null pointer with a count of 0 is the way to clear the realtime IDs.
    settings->SetRealtimeLightmapTextureIDs(nullptr, 0);
    EXPECT_TRUE(settings->GetSharedData().realtimeTextureIDs.empty());

    // The format is shared by the whole process, so it is put back at the end. The checks between
    // are EXPECTs, which do not leave the test early.
    const int32_t savedFormat = GetRealtimeLightmapTextureFormat();
    // The second component depends on the colour space alone: about 1 / 2.2 in gamma, 1 in linear.
    // The format decides the first: 5 for format 4 and 1 for format 22.
    const float gammaY = GetActiveColorSpace() == kColorSpaceGamma ? 0.45454547f : 1.0f;
    SetRealtimeLightmapTextureFormat(4);
    EXPECT_EQ(Vector4f(5.0f, gammaY, 0, 0), settings->GetRealtimeLightmapDecodeValues());
    SetRealtimeLightmapTextureFormat(22);
    EXPECT_EQ(Vector4f(1.0f, gammaY, 0, 0), settings->GetRealtimeLightmapDecodeValues());
    SetRealtimeLightmapTextureFormat(savedFormat);
}

TEST_F(LightmapSettingsTest, StreamedFormReadsBack)
{
    Texture2D* texture = NewTestObject<Texture2D>();
    // One texture stands in both entries, so reading back its instance ID from the second shows
    // that references survive the round trip.
    settings->AppendLightmaps(1, MakeLightmaps(2, texture));
    settings->SetLightmapsMode(0);
    settings->GetEnlightenSceneMapping().GetProbesets().push_back(Hash128(4, 5));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        settings->VirtualTransfer(write);
        // Finishes the cached writer so that the bytes hold the whole stream before they are read.
        write.GetCachedWriter().CompleteWriting();
    }
    LightmapSettings* read = NewTestObject<LightmapSettings>();
    MemoryCacheReader source(bytes);
    // This reader takes the fields in the order they were written, with no type tree to match
    // names, so it suits only data in the current layout.
    StreamedReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    read->VirtualTransfer(transfer);
    // The transfer fills the stored fields; this call comes before the checks because
    // hasShadowMask is derived from the lightmaps.
    read->AwakeFromLoad(0);
    ASSERT_EQ(2u, read->GetLightmaps().size());
    EXPECT_EQ(texture->GetInstanceID(), read->GetLightmaps()[1].m_ShadowMask.GetInstanceID());
    EXPECT_EQ(0, read->GetLightmapsMode());
    EXPECT_TRUE(read->GetSharedData().hasShadowMask);
    ASSERT_EQ(1, read->GetEnlightenSceneMapping().GetProbesetCount());
    EXPECT_TRUE(read->GetLightmapSceneRanges().empty()) << "scene ranges are not stored";
    Object::DestroyObject(read);
    Object::DestroyObject(texture);
}

namespace
{
    // Two scenes loaded as the load operation does it: the first singly, the second additively,
    // each with its lightmap settings and renderers among its loaded objects.
    class LightmapSceneMergeTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }
        // The render settings of the scenes made active look for it.
        ScopedBuiltinSpotCookie m_SpotCookie;

        // Sets up a manager context of the test's own. The old record is copied first because the
        // initialization after it replaces the record in place.
        void SetUp() override
        {
            m_SavedContext = GetManagerContextRecord();
            EnlightenRuntimeManager* gi = GetEnlightenRuntimeManager();
            // Also true when there is no GI runtime at all, so that TearDown has nothing to
            // restart in that case.
            m_GIHadKit = gi == nullptr || gi->PeekUpdateManager() != nullptr;
            InitializeManagerContext();
            m_Build = NewTestObject<BuildSettings>();
            // The position in this list is the build index that Load takes: 0 is A and 1 is B.
            m_Build->SetScenes({"Assets/Scenes/A.scene", "Assets/Scenes/B.scene"});
            SetManagerInContext(kBuildSettings, m_Build);
            InitializeLightmapSettingsManager();
        }

        // Takes everything down while the test's own managers are still in the context: first the
        // game objects, then the scenes, then the build settings. Only after that does the saved
        // record go back, since unloading works through the context.
        void TearDown() override
        {
            // By instance ID: unloading a scene may have destroyed some of them already.
            for (int32_t id : m_Made)
                if (Object* go = Object::FindInstanceIDInMemory(id, true))
                    DestroyObjectHighLevel(go);
            GetRuntimeSceneManager().AbortLoadingScenes();
            GetRuntimeSceneManager().UnloadAllForReplace();
            Object::DestroyObject(m_Build);
            GetManagerContextRecord() = m_SavedContext;
            // The loaded scenes made the GI runtime start its kit: it starts afresh, idle as it was.
            EnlightenRuntimeManager* gi = GetEnlightenRuntimeManager();
            // Restarts the runtime only if the kit appeared during the test; one that was running
            // beforehand is left as it is.
            if (!m_GIHadKit && gi != nullptr && gi->PeekUpdateManager() != nullptr)
            {
                CleanupEnlightenRuntime();
                InitializeEnlightenRuntime();
            }
        }

        // Holds plain pointers and owns nothing. Once the scene is unloaded they are stale, so a
        // test looks only at the scene that stays.
        struct LoadedScene
        {
            LudexScene* scene;
            LightmapSettings* settings;
            std::vector<SpriteRenderer*> renderers;
        };

        // A scene with `lightmaps` lightmaps, `atlases` realtime atlases (one system each) and a
        // renderer per entry of `indices` (baked index in the low half, realtime in the high half).
        LoadedScene Load(int32_t buildIndex, int32_t mode, int lightmaps, int atlases,
            const std::vector<uint32_t>& indices, int32_t lightmapsMode = 1)
        {
            RuntimeSceneManager& manager = GetRuntimeSceneManager();
            ResolvedScene resolved;
            // The path is empty, so the scene is found by its build index.
            EXPECT_TRUE(manager.ResolveScene(core::string(), buildIndex, resolved));
            LudexScene* scene = manager.CreateScene(kMemSceneLoad, resolved.path, resolved.sharedAssetsPath, nullptr,
                resolved.buildIndex, 0);
            manager.AddLoadingScene(scene);

            LightmapSettings* settings = NewTestObject<LightmapSettings>();
            // Sets the list directly, as loaded data would, and so makes no scene range. The range
            // that the tests find in the active settings is added later, while the scene is
            // brought in.
            settings->SetLightmaps(MakeLightmaps(lightmaps));
            settings->SetLightmapsMode(lightmapsMode);
            EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
            // Systems and atlases are numbered from 0 in each scene, so a second scene's numbers
            // clash with the first's until the merge shifts them.
            for (int a = 0; a < atlases; ++a)
            {
                EnlightenSystemInformation system;
                system.atlasIndex = a;
                mapping.GetSystems().push_back(system);
                EnlightenSystemAtlasInformation atlas;
                atlas.firstSystemId = a;
                mapping.GetSystemAtlases().push_back(atlas);
            }
            // The callback below receives this queue, and it is how the merge learns which
            // settings and renderers came with the scene. A renderer left out of it would keep its
            // unshifted indices.
            AwakeFromLoadQueue queue(kMemTempAlloc);
            queue.Add(*settings);
            LoadedScene loaded{scene, settings, {}};
            for (uint32_t word : indices)
            {
                GameObject& go = CreateGameObject("r", "Transform", "SpriteRenderer", nullptr);
                // Kept as an ID and not a pointer, so that TearDown can ask whether the object is
                // still there.
                m_Made.push_back(go.GetInstanceID());
                SpriteRenderer* renderer = go.QueryComponent<SpriteRenderer>();
                // The indices are local to the scene here, as if just read from its file, so they
                // have to be set before the callback runs.
                renderer->SetLightmapIndexWord(word);
                queue.Add(*renderer);
                loaded.renderers.push_back(renderer);
            }
            manager.BeginSceneIntegration(scene);
            // Gives the scene its own level managers from the queue. It has to come before the
            // activation, which makes them the current ones.
            scene->SetupLevelManagers(queue);
            // An additive scene does not activate its settings: those of the active scene stay
            // current and take in the new lightmaps.
            if (mode != kSceneLoadAdditive)
                scene->ActivateLevelManagers();
            // The merge happens in this call, after the managers are in place and before the
            // integration ends; the renderers' words have changed when it returns.
            GlobalCallbacks::Get().afterSceneAwake.Invoke(scene->GetHandle(), queue, mode);
            manager.EndSceneIntegration(scene, mode);
            return loaded;
        }

        static std::vector<uint32_t> Words(const LoadedScene& s)
        {
            std::vector<uint32_t> words;
            for (SpriteRenderer* r : s.renderers)
                words.push_back(r->GetLightmapIndexWord());
            return words;
        }
        // The shift binds tighter than the OR, so Word(5, 2) is 0x00020005. Neither half is
        // masked, so a baked index above 0xFFFF would spill into the realtime half.
        static uint32_t Word(uint32_t baked, uint32_t realtime) { return baked | realtime << 16; }
        // What was logged besides the GI runtime's reports on the placeholder systems, which have no GI data.
        std::vector<CapturedLogEntry> SettingsLog() const
        {
            std::vector<CapturedLogEntry> entries;
            // Searching backwards from position 0 can match only at the start, so this compares
            // prefixes. An entry is kept when it has neither of them.
            for (const CapturedLogEntry& entry : m_Log.Entries())
                if (entry.message.rfind("Error adding Enlighten system", 0) != 0 &&
                    entry.message.rfind("GI output for inputsystem", 0) != 0)
                    entries.push_back(entry);
            return entries;
        }

        BuildSettings* m_Build = nullptr;
        ManagerContext m_SavedContext;
        bool m_GIHadKit = false;
        std::vector<int32_t> m_Made;
        LogCapture m_Log;
    };
}

TEST_F(LightmapSceneMergeTest, AdditiveSceneMergesAndUnmergesWhenUnloaded)
{
    // The renderer uses the last baked lightmap and the last atlas of A, so a wrong shift of A
    // would show at once.
    const LoadedScene a = Load(0, kSceneLoadFirstScene, 5, 2, {Word(4, 1)});
    ASSERT_EQ(a.settings, GetLightmapSettings());
    // The settings came without ranges, so this one was made while the scene was brought in.
    // Without it A's span could not be cut out later.
    ASSERT_EQ(1u, a.settings->GetLightmapSceneRanges().size());
    const LoadedScene b = Load(1, kSceneLoadAdditive, 3, 1,
        {Word(0, 0), Word(2, 0xFFFF), Word(0xFFFF, 0xFFFE), Word(1, 0)});
    EXPECT_EQ(a.scene, GetRuntimeSceneManager().GetActiveScene());

    // A has 5 lightmaps and 2 atlases, so B's baked halves grow by 5 and its realtime halves by 2:
    // (0, 0) becomes (5, 2) and (1, 0) becomes (6, 2). The special values 0xFFFF and 0xFFFE stay,
    // each half on its own, as in (2, 0xFFFF), which becomes (7, 0xFFFF).
    EXPECT_EQ((std::vector<uint32_t>{Word(5, 2), Word(7, 0xFFFF), Word(0xFFFF, 0xFFFE), Word(6, 2)}), Words(b));
    EXPECT_EQ(8u, a.settings->GetLightmaps().size());
    const dynamic_array<SceneIndexRange>& ranges = a.settings->GetLightmapSceneRanges();
    ASSERT_EQ(2u, ranges.size());
    EXPECT_EQ(a.scene->GetHandle(), ranges[0].scene);
    EXPECT_EQ(5, ranges[0].count);
    EXPECT_EQ(b.scene->GetHandle(), ranges[1].scene);
    EXPECT_EQ(5, ranges[1].firstIndex);
    EXPECT_EQ(3, ranges[1].count);
    // Two atlases from A and one from B.
    EXPECT_EQ(3, a.settings->GetEnlightenSceneMapping().GetSystemAtlasCount());
    EXPECT_EQ(0u, SettingsLog().size());

    // B's span was the last: unloading it leaves A's renderers as they are.
    EXPECT_TRUE(GetRuntimeSceneManager().UnloadScene(b.scene, true));
    // Looks at A only, since B's renderers went with their scene.
    EXPECT_EQ((std::vector<uint32_t>{Word(4, 1)}), Words(a));
    EXPECT_EQ(5u, a.settings->GetLightmaps().size());
    EXPECT_EQ(2, a.settings->GetEnlightenSceneMapping().GetSystemAtlasCount());
}

TEST_F(LightmapSceneMergeTest, UnloadingTheActiveSceneShiftsTheOthersBack)
{
    const LoadedScene a = Load(0, kSceneLoadFirstScene, 5, 2, {Word(4, 1)});
    // The last argument gives B a lightmaps mode of 0 against A's 1, which brings the warning
    // below but does not stop the merge.
    const LoadedScene b = Load(1, kSceneLoadAdditive, 3, 1, {Word(0, 0), Word(2, 0xFFFF)}, 0);
    const std::vector<CapturedLogEntry> log = SettingsLog();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("The loaded level has a different lightmaps mode than the current one. Current: "
              "Directional. Loaded: Non-Directional. Will use: Directional.",
        log[0].message);
    EXPECT_EQ(LogType_Warning, log[0].type);
    // The mode of the active scene wins, as the message says.
    EXPECT_EQ(1, a.settings->GetLightmapsMode());

    // B becomes active with a copy of the merged settings, then A's spans are cut out of it.
    EXPECT_TRUE(GetRuntimeSceneManager().UnloadScene(a.scene, true));
    EXPECT_EQ(b.scene, GetRuntimeSceneManager().GetActiveScene());
    ASSERT_EQ(b.settings, GetLightmapSettings());
    // On loading, (0, 0) became (5, 2) and (2, 0xFFFF) became (7, 0xFFFF). Removing A's spans
    // takes off 5 and 2 again, which brings back the words that B was loaded with.
    EXPECT_EQ((std::vector<uint32_t>{Word(0, 0), Word(2, 0xFFFF)}), Words(b));
    // The copy held 8 lightmaps; cutting out A's 5 leaves B's 3, and its range slides from index 5
    // to 0.
    EXPECT_EQ(3u, b.settings->GetLightmaps().size());
    ASSERT_EQ(1u, b.settings->GetLightmapSceneRanges().size());
    EXPECT_EQ(0, b.settings->GetLightmapSceneRanges()[0].firstIndex);
    EXPECT_EQ(1, b.settings->GetEnlightenSceneMapping().GetSystemAtlasCount());
    // CopyFrom leaves the mode alone, so the 0 that B was loaded with comes back into force
    // although the merged scenes used 1.
    EXPECT_EQ(0, b.settings->GetLightmapsMode()) << "the new active scene keeps its own mode";
}

TEST(LightmapSettingsManager, RemapLeavesSpecialIndicesAndUnmovedHalves)
{
    // The baked index is the low half of a word and the realtime index the high half. Each remap
    // is a first index and a delta: a half moves by the delta if it is at or above the first
    // index.
    struct Case
    {
        uint32_t word;
        LightmapIndexRemap baked, realtime;
        uint32_t expected;
    };
    // Row by row: baked 3 is past 2 and becomes 8, while realtime 2 becomes 3. Baked 1 and
    // realtime 2 lie below their first indices and stay. Both special values stay, though the
    // first index is 0. A first index of 0xFFFFFFFF moves nothing, while realtime 1 becomes 0.
    // Last, 0xFFFD still counts as an ordinary index and becomes 0xFFFF without a carry into the
    // realtime half.
    const Case cases[] = {
        {0x00020003u, {2, 5}, {0, 1}, 0x00030008u},
        {0x00020001u, {2, 5}, {3, 1}, 0x00020001u},
        {0xFFFEFFFFu, {0, 5}, {0, 1}, 0xFFFEFFFFu},
        {0x00010004u, {0xFFFFFFFFu, 0}, {1, -1}, 0x00000004u},
        {0x0005FFFDu, {0, 2}, {0, 0}, 0x0005FFFFu},
    };
    ObjectModelTests::EnsureObjectModelStarted();
    for (const Case& c : cases)
    {
        GameObject& go = CreateGameObject("r", "Transform", "SpriteRenderer", nullptr);
        SpriteRenderer* renderer = go.QueryComponent<SpriteRenderer>();
        renderer->SetLightmapIndexWord(c.word);
        dynamic_array<BaseRenderer*> list(kMemTempAlloc);
        list.push_back(renderer);
        // Called directly on a list, with no scene loaded, so only the arithmetic on the word is
        // tested.
        RemapRendererLightmapIndices(list, c.baked, c.realtime);
        EXPECT_EQ(c.expected, renderer->GetLightmapIndexWord()) << std::hex << c.word;
        DestroyObjectHighLevel(&go);
    }
}

namespace
{
    // The version 1 form of the GI record, with a bool for the environment where the current one
    // has a mode. It is written inside the old settings below, with a version number of its own.
    struct GISettingsVersion1
    {
        bool m_EnableBakedLightmaps = false;
        bool m_EnableRealtimeLightmaps = true;
        bool m_DynamicEnv = false;
        // The name that the type tree shows for this struct: it has to be the current record's
        // name and not the struct's own, so that the reader meets the type it expects.
        static const char* GetTypeString() { return "GISettings"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
            transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
            transfer.Transfer(m_DynamicEnv, "m_DynamicEnv");
            // Three one-byte bools are padded to four bytes before the int that follows in the
            // outer object.
            transfer.Align();
        }
    };

    // Lightmap settings as an older version stored them: a lightmaps mode of 2 and an int shadow-mask mode.
    class LightmapSettingsOld : public LevelGameManager
    {
        LUDEX_DECLARE_OBJECT(LightmapSettingsOld, LevelGameManager)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        LightmapSettingsOld(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
        // A field, so that one class can write several versions. It has to be set before the tree
        // and the bytes are made, or the two would disagree.
        int32_t version = 9;
        int32_t shadowMaskMode = 2;
    };

    template<class TransferFunction>
    void LightmapSettingsOld::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(version);
        // Every case stores a mode of 2, so a different mode after reading is the work of the
        // conversion.
        int32_t mode = 2;
        GISettingsVersion1 gi;
        transfer.Transfer(mode, "m_LightmapsMode");
        transfer.Transfer(gi, "m_GISettings");
        transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
    }

    LUDEX_IMPLEMENT_CLASS(LightmapSettingsOld, LevelGameManager, 938472, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(LightmapSettingsOld)
}

TEST_F(LightmapSettingsTest, OlderVersionsConvert)
{
    struct Case
    {
        int32_t version, shadowMaskMode;
        int32_t expectedMode;
        bool expectedShadowmask, expectedBaked, expectedRealtime;
    };
    // From version 9 the mode stays 2; from the earlier versions 8 and 1 it comes out as 1. A
    // stored shadow-mask mode of 0 gives false, and 1, 2 and 3 give true. The GI flags are stored
    // as baked false and realtime true, which is how versions 8 and 9 read them, but from version
    // 1 they come out as true and false.
    const Case cases[] = {
        {9, 2, 2, true, false, true},
        {9, 0, 2, false, false, true},
        {8, 1, 1, true, false, true},
        {1, 3, 1, true, true, false},
    };
    for (const Case& c : cases)
    {
        LightmapSettingsOld* old = NewTestObject<LightmapSettingsOld>();
        old->version = c.version;
        old->shadowMaskMode = c.shadowMaskMode;
        // Built here rather than taken from the tree cache, which keeps one tree per class.
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, 0);
            builder.SetObjectRange(old, uint32_t(sizeof(*old)));
            // The same Transfer describes the layout here and writes the bytes below, so tree and
            // data match for whatever version is set.
            old->VirtualTransfer(builder);
        }
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            MemoryCacheWriter sink(bytes);
            StreamedWriteTransfer write(0);
            write.GetCachedWriter().InitWrite(sink);
            old->VirtualTransfer(write);
            write.GetCachedWriter().CompleteWriting();
        }
        Object::DestroyObject(old);

        LightmapSettings* read = NewTestObject<LightmapSettings>();
        MemoryCacheReader source(bytes);
        SafeBinaryRead transfer;
        transfer.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
        transfer.InitRead(source);
        // No AwakeFromLoad follows, so the values checked below must already be converted when the
        // transfer returns.
        read->VirtualTransfer(transfer);
        EXPECT_EQ(c.expectedMode, read->GetLightmapsMode()) << c.version;
        EXPECT_EQ(c.expectedShadowmask, read->GetUseShadowmask()) << c.version;
        EXPECT_EQ(c.expectedBaked, read->GetGISettings().m_EnableBakedLightmaps) << c.version;
        EXPECT_EQ(c.expectedRealtime, read->GetGISettings().m_EnableRealtimeLightmaps) << c.version;
        // The old bool is turned into the newer mode: false becomes 1, for every outer version in
        // the table.
        EXPECT_EQ(1u, read->GetGISettings().m_EnvironmentLightingMode) << "m_DynamicEnv false";
        Object::DestroyObject(read);
    }
}

namespace
{
    // What the scripting query answers in the test below; -1 leaves the answer unset.
    int s_BakeTypeAnswer = -1;
    std::vector<int32_t> s_AskedBakeTypes;

    // Leaves the answer untouched for -1, so the caller's own starting value decides. The table
    // below expects that to count as a no.
    void ScriptedBakeTypeQuery(int32_t bakeType, bool* answer, ScriptingExceptionPtr*)
    {
        s_AskedBakeTypes.push_back(bakeType);
        if (s_BakeTypeAnswer != -1)
            *answer = s_BakeTypeAnswer == 1;
    }
}

TEST_F(LightmapSettingsTest, RealtimeQuestionsAskTheQueryEveryTimeAndFollowTheRecord)
{
    // Realtime lightmaps need a yes from the query and the realtime flag. The realtime environment
    // needs both too, and with mode 1 also that baked lightmaps are off: of the rows with mode 1
    // and realtime on, the one with baked on gives false and the one with it off gives true.
    const struct
    {
        int answer;
        uint32_t mode;
        bool baked;
        bool realtime;
        bool usesRealtimeLightmaps;
        bool usesRealtimeEnvironment;
    } cases[] = {
        {1, 0, true, true, true, true},
        {1, 0, true, false, false, false},
        {1, 1, false, false, false, false},
        {1, 1, true, true, true, false},
        {1, 1, false, true, true, true},
        {0, 0, true, true, false, false},
        {-1, 0, true, true, false, false},
    };
    // The query is shared by the whole process, so the installed one is kept here and put back at
    // the end.
    const LightmapBakeTypeQuery installed = SetLightmapBakeTypeQuery(&ScriptedBakeTypeQuery);
    for (const auto& c : cases)
    {
        s_BakeTypeAnswer = c.answer;
        // Emptied for each row, so that the two calls below leave exactly two entries.
        s_AskedBakeTypes.clear();
        GISettings record;
        record.m_EnvironmentLightingMode = c.mode;
        record.m_EnableBakedLightmaps = c.baked;
        record.m_EnableRealtimeLightmaps = c.realtime;
        EXPECT_EQ(c.usesRealtimeLightmaps, record.UsesRealtimeLightmaps())
            << c.answer << c.mode << c.baked << c.realtime;
        EXPECT_EQ(c.usesRealtimeEnvironment, record.UsesRealtimeEnvironmentLighting())
            << c.answer << c.mode << c.baked << c.realtime;
        // Even a record with realtime off asks, so the query must not be skipped by testing the
        // flag first.
        EXPECT_EQ((std::vector<int32_t>{4, 4}), s_AskedBakeTypes) << "asked on every call, whatever the record holds";
    }
    // Without a query to answer, real-time lightmaps count as unsupported.
    SetLightmapBakeTypeQuery(nullptr);
    EXPECT_FALSE(GISettings().UsesRealtimeLightmaps());
    SetLightmapBakeTypeQuery(installed);
}

TEST_F(LightmapSettingsTest, WritableGISettingsUnshareTheSnapshotAndResetRestoresDefaults)
{
    // Holding a second reference is what forces the copy in the next line; without it the record
    // would be changed in place.
    SharedLightmapSettingsData* held = settings->AcquireSharedData();
    GISettings& record = settings->GetWritableGISettingsRecord();
    record.m_UpdateTimeBudget = 3;
    record.m_AlbedoBoost = 2.0f;
    record.m_EnableBakedLightmaps = false;
    // The default budget of 8 is still in the held block, though the writes above have put 3 in
    // the copy.
    EXPECT_EQ(8, held->m_GISettings.m_UpdateTimeBudget) << "a held snapshot is not changed";
    EXPECT_EQ(1.0f, held->m_GISettings.m_AlbedoBoost);
    // The first call left the settings as sole owner of the copy, so the second returns the same
    // address and earlier references to the record stay good.
    EXPECT_EQ(&record, &settings->GetWritableGISettingsRecord()) << "an unshared snapshot is not copied again";
    held->Release();

    settings->Reset();
    // Read afresh through the snapshot rather than through the earlier reference, so the check
    // does not rely on Reset keeping the same block.
    const GISettings& reset = settings->GetSharedData().m_GISettings;
    EXPECT_EQ(8, reset.m_UpdateTimeBudget);
    EXPECT_EQ(1.0f, reset.m_UnusedScale);
    EXPECT_EQ(1.0f, reset.m_BounceScale);
    EXPECT_EQ(1.0f, reset.m_AlbedoBoost);
    EXPECT_EQ(0u, reset.m_EnvironmentLightingMode);
    EXPECT_EQ(1.0f, reset.m_IndirectOutputScale);
    EXPECT_TRUE(reset.m_EnableBakedLightmaps);
    EXPECT_TRUE(reset.m_EnableRealtimeLightmaps);
}

namespace
{
    // Light-probe assets that answer the probe count the test sets; a count of probe-change calls.
    int32_t s_AssetProbeCount = 0;
    int s_ProbeChanges = 0;
    // Ignores which object is asked about and always answers, so a test sets the expected count
    // without needing a real probe asset.
    bool AnswerAssetProbes(Object&, LightProbesAssetState& out)
    {
        out.probeCount = s_AssetProbeCount;
        return true;
    }
    void CountProbeChange()
    {
        ++s_ProbeChanges;
    }

    // Makes the fixture's settings the current ones, so that functions which look them up in the
    // manager context find them. It also installs the probe count query and counts the
    // probe-change callbacks.
    struct LightingDataTest : LightmapSettingsTest
    {
        void SetUp() override
        {
            // Comes first because it creates the settings that are put in the context below.
            LightmapSettingsTest::SetUp();
            previous = GetManagerFromContext(kLightmapSettings);
            SetManagerInContext(kLightmapSettings, settings);
            SetLightProbesAssetQuery(&AnswerAssetProbes);
            GlobalCallbacks::Get().lightProbesChanged.Register(&CountProbeChange);
            s_ProbeChanges = 0;
        }
        void TearDown() override
        {
            GlobalCallbacks::Get().lightProbesChanged.Unregister(&CountProbeChange);
            SetLightProbesAssetQuery(nullptr);
            // The earlier manager goes back before the base class destroys the settings, so the
            // context does not keep a pointer to a dead object.
            SetManagerInContext(kLightmapSettings, previous);
            LightmapSettingsTest::TearDown();
        }
        Object* previous = nullptr;
    };
}

TEST_F(LightingDataTest, LightingDataObjectIsAnsweredWhileTheSettingsReferToALiveOne)
{
    EXPECT_EQ(nullptr, GetLightingDataAssetIfAny());
    // The reference takes a plain object, so this simple test class is enough.
    Object* lightingData = NewTestObject<ObjectModelTests::TestLoner>();
    settings->SetLightingDataAsset(lightingData);
    EXPECT_TRUE(settings->HasLightingData());
    EXPECT_EQ(lightingData, GetLightingDataAssetIfAny());

    LightmapSettings* other = NewTestObject<LightmapSettings>();
    other->CopyFrom(*settings);
    EXPECT_EQ(lightingData, other->GetLightingDataAsset()) << "the active scene's settings take it over";
    Object::DestroyObject(other);

    // With no settings in the context the answer is null, although the settings still refer to a
    // live object.
    SetManagerInContext(kLightmapSettings, nullptr);
    EXPECT_EQ(nullptr, GetLightingDataAssetIfAny());
    // Put back before the object is destroyed, so that the null answer at the end can come only
    // from the dead reference.
    SetManagerInContext(kLightmapSettings, settings);
    Object::DestroyObject(lightingData);
    // Nobody clears the reference: it stops counting once its object is gone.
    EXPECT_FALSE(settings->HasLightingData());
    EXPECT_EQ(nullptr, GetLightingDataAssetIfAny()) << "a destroyed object is not answered";
}

TEST_F(LightingDataTest, InstallTakesOnlyASetOfTheExpectedCountAfterTheDeviceJobs)
{
    Object* asset = NewTestObject<ObjectModelTests::TestLoner>();
    const float values[4 * 27] = {};
    struct Case
    {
        bool withAsset;
        int32_t assetCount;
        bool withSet;
        int32_t setCount;
        bool installed;
    };
    // The count to match is the asset's, or 0 without an asset, and a missing set counts as 0. So
    // 4 against 4 is taken, while 3 or no set against 4 is refused. With 0 expected, both no set
    // and an empty one are taken, and 2 is refused.
    const Case cases[] = {
        {true, 4, true, 4, true},
        {true, 4, true, 3, false},
        {true, 4, false, 0, false},
        {true, 0, false, 0, true},
        {false, 0, false, 0, true},
        {false, 0, true, 0, true},
        {false, 0, true, 2, false},
    };
    for (const Case& c : cases)
    {
        // Has to come before the first install, because new light probes drop the installed values
        // and change the count that is expected.
        settings->SetLightProbes(c.withAsset ? asset : nullptr);
        s_AssetProbeCount = c.assetCount;
        // Something installed before: a refusal must leave it as it was.
        LightProbesData before{c.assetCount, c.assetCount != 0 ? values : nullptr};
        // Always matches the expected count, so every row starts from an accepted set, or from
        // none when the count is 0.
        ASSERT_TRUE(LightProbesData::Install(*settings, c.assetCount != 0 ? &before : nullptr));

        // Made after the first install, and the counter is reset below it, so both record the
        // second install alone.
        ScopedRecordingGfxDevice device;
        s_ProbeChanges = 0;
        const float* setValues = c.setCount != 0 ? values + 27 : nullptr;
        LightProbesData set{c.setCount, setValues};
        const bool installed = LightProbesData::Install(*settings, c.withSet ? &set : nullptr);
        SCOPED_TRACE(testing::Message()
            << "asset " << c.withAsset << " " << c.assetCount << ", set " << c.withSet << " " << c.setCount);
        EXPECT_EQ(c.installed, installed);
        EXPECT_EQ(c.installed ? 1 : 0, s_ProbeChanges);
        // The wait for the device's jobs comes once with an accepted set. A refused one causes
        // neither the wait nor the change callback.
        EXPECT_EQ(c.installed ? 1u : 0u, device->CountOf("SyncAllAsyncJobs"));
        const LightProbesData& expected = c.installed ? set : before;
        // Compares addresses, not values, so it shows which of the two sets is installed. With a
        // count of 0 the settings answer null, whatever the set held.
        EXPECT_EQ(expected.probeCount != 0 ? expected.coefficients : nullptr, settings->GetRealtimeProbeCoefficients());
        EXPECT_EQ(uint64_t(expected.probeCount), settings->GetRealtimeProbeCount());
    }
    settings->SetLightProbes(asset);
    EXPECT_EQ(nullptr, settings->GetRealtimeProbeCoefficients()) << "new light probes drop the installed values";
    // Lets go of the asset before it is destroyed.
    settings->SetLightProbes(nullptr);
    Object::DestroyObject(asset);
}
