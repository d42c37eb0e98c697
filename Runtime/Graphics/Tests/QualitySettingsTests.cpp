// The quality levels: the six defaults and their streamed form, consistency repair, the stored
// player choice and what applying a level reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Platform/Foundation/UserDefaults.h"
#include "PlatformDependent/iPhoneFiles/PlayerPrefs.h"
#include "PlatformDependent/iPhoneFiles/UserFolders.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/DynamicResolutionScaler.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Utilities/Tests/TestTempFolder.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/InstalledGlobals.h"

namespace
{
    // Follows quality levels through their defaults, a write and read back, repair, a stored
    // preference, application to global state and upgrade from older data. The plain tests produce
    // a manager here, which starts the object model first, and destroy it themselves. Tests that
    // apply a level use a fixture, because applying changes global texture, LOD and display state
    // and reads the player preferences. The upgrade tests write an older layout through classes of
    // their own, together with its type tree, and let the current manager read it by that tree.
    QualitySettings* ProduceQualitySettings()
    {
        ObjectModelTests::EnsureObjectModelStarted();
        return static_cast<QualitySettings*>(Object::Produce(TypeOf<QualitySettings>(), TypeOf<QualitySettings>(), 0,
            kMemBaseObject, kCreateObjectDefault));
    }
}

TEST(QualitySettings, DefaultLevelsAndTheirStreamedFormReadBack)
{
    QualitySettings* written = ProduceQualitySettings();
    // A manager that was produced but not Reset has no levels, yet GetCurrent still answers with a
    // default level called "Very Low".
    EXPECT_EQ(0, written->GetLevelCount());
    EXPECT_EQ("Very Low", written->GetCurrent().name);
    written->Reset();
    ASSERT_EQ(6, written->GetLevelCount());
    EXPECT_EQ(5, written->GetCurrentIndex());
    const char* const names[6] = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    const bool vegetation[6] = {false, false, false, true, true, true};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(names[i], written->GetLevels()[i].name);
        // The comma expression selects level i before its pass flags are read. The flag is 1 for
        // levels 3 to 5 and 0 below, and the loop ends with level 5 selected.
        EXPECT_EQ(vegetation[i] ? 1 : 0, (written->SetCurrentIndex(i), written->GetCurrentPassFlags())) << i;
    }
    const QualitySetting& veryLow = written->GetLevels()[0];
    EXPECT_EQ(15.0f, veryLow.shadowDistance);
    EXPECT_EQ(0.33333334f, veryLow.shadowCascade2Split);
    EXPECT_EQ(0.46666667f, veryLow.shadowCascade4Split.z);
    EXPECT_EQ(255, written->GetLevels()[5].skinWeights);
    EXPECT_EQ(4096, written->GetLevels()[5].particleRaycastBudget);

    // Both values differ from what Reset leaves: index 2 in place of 5, and a changed upload
    // buffer size. A reader that fell back to the defaults would be caught by them.
    written->SetCurrentIndex(2);
    written->GetLevels()[4].asyncUploadBufferSize = 32;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        written->VirtualTransfer(write);
        // The writer is cached, so the bytes are complete, and their size meaningful, only after
        // this call.
        write.GetCachedWriter().CompleteWriting();
    }
    // Every field is four bytes or an aligned run of bools; the name's bytes are padded.
    EXPECT_EQ(0u, bytes.size() % 4);
    // This manager is not Reset, so its list starts empty and the six levels found later must come
    // from the stream.
    QualitySettings* read = ProduceQualitySettings();
    MemoryCacheReader source(bytes);
    StreamedReadTransfer transfer(0, kMemTempAlloc);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    read->VirtualTransfer(transfer);
    ASSERT_EQ(6, read->GetLevelCount());
    EXPECT_EQ(2, read->GetCurrentIndex());
    EXPECT_EQ("Very High", read->GetLevels()[4].name);
    EXPECT_EQ(32, read->GetLevels()[4].asyncUploadBufferSize);
    EXPECT_EQ(1.5f, read->GetLevels()[4].lodBias);
    EXPECT_TRUE(read->GetLevels()[3].softVegetation);

    // An index outside the list reads as a default level.
    read->SetCurrentIndex(9);
    EXPECT_EQ("Very Low", read->GetCurrent().name);
    Object::DestroyObject(read);
    Object::DestroyObject(written);
}

namespace
{
    // Preferences of the test's own, in a temporary user folder.
    class QualitySettingsApplyTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The three folders are saved before the redirect, since TearDown needs them to undo
            // it. The redirect in turn precedes the preference reset and reload, so that those
            // work on the temporary folder.
            m_Library = GetUserLibraryFolder();
            m_Documents = GetUserDocumentsFolder();
            m_Caches = GetUserCachesFolder();
            SetUserDataFolder((m_Folder / "user").c_str());
            plat::UserDefaults::Standard().Reset();
            ReloadPlayerPrefsStorage();
            m_SavedScreen = InstalledScreenManager();
            SetScreenManager(&m_Screen);
            SetVRDevice(&m_VR);
            m_Settings = ProduceQualitySettings();
            m_Settings->Reset();
        }
        // Applied levels outlive the manager in global state, so the filtering mode, texture
        // limit, LOD bias and maximum LOD are set to fixed values here rather than to saved ones.
        // The preferences are reset while the temporary folder is still current; only then do the
        // old folders return and the storage reload.
        void TearDown() override
        {
            Object::DestroyObject(m_Settings);
            SetVRDevice(nullptr);
            SetScreenManager(m_SavedScreen);
            SetAnisotropicFilteringMode(1);
            Texture::SetMasterTextureLimit(0);
            GetLODGroupManager().SetLODBias(1.0f);
            GetLODGroupManager().SetMaximumLODLevel(0);
            plat::UserDefaults::Standard().Reset();
            SetUserFolders(m_Documents.c_str(), m_Caches.c_str(), m_Library.c_str());
            ReloadPlayerPrefsStorage();
        }

        class CountingScreen : public ScreenManager
        {
        public:
            int32_t GetWidth() override { return 320; }
            int32_t GetHeight() override { return 200; }
            // Counts the request and then passes it on, so the base class still handles the
            // resolution as usual.
            void RequestResolution(int32_t w, int32_t h, int32_t mode, int32_t refresh) override
            {
                ++requests;
                ScreenManager::RequestResolution(w, h, mode, refresh);
            }
            int requests = 0;
        };
        // Reports itself as active and counts the display notifications, which the tests compare
        // with the screen's request count.
        class CountingVRDevice : public IVRDevice
        {
        public:
            bool IsActive() override { return true; }
            void DisplaySettingsChanged() override { ++changes; }
            int changes = 0;
        };

        TestTempFolder m_Folder;
        core::string m_Library, m_Documents, m_Caches;
        ScreenManager* m_SavedScreen = nullptr;
        // The screen and the VR device are installed globally by address but live inside the
        // fixture, so TearDown must uninstall both before the fixture is destroyed.
        CountingScreen m_Screen;
        CountingVRDevice m_VR;
        QualitySettings* m_Settings = nullptr;
    };
}

TEST_F(QualitySettingsApplyTest, StoredPlayerChoiceIsClampedAndApplied)
{
    struct Case
    {
        bool stored;
        int32_t value;
        int expected;
    };
    // Without a stored value the index stays at 5, where Reset puts it. Stored values are clamped
    // to the six levels: 9 becomes 5 and -3 becomes 0, while 1 and 3 are taken as they are.
    const Case cases[] = {{false, 0, 5}, {true, 9, 5}, {true, -3, 0}, {true, 1, 1}, {true, 3, 3}};
    for (const Case& c : cases)
    {
        // Puts the index back to 5 each round, so the choice of the previous case can't pass for
        // the result of this one.
        m_Settings->Reset();
        if (c.stored)
            PlayerPrefs::SetInt(core::string(QUALITY_SETTINGS_PREFERENCE_KEY), c.value);
        else
            PlayerPrefs::DeleteKey(core::string(QUALITY_SETTINGS_PREFERENCE_KEY));
        // The stored choice is read and the chosen level applied in this call; the global
        // filtering mode, texture limit and LOD bias are compared with that level right after it.
        m_Settings->AwakeFromLoad(0);
        EXPECT_EQ(c.expected, m_Settings->GetCurrentIndex()) << c.value;
        const QualitySetting& level = m_Settings->GetLevels()[size_t(c.expected)];
        EXPECT_EQ(level.anisotropicTextures, GetAnisotropicFilteringMode()) << c.value;
        EXPECT_EQ(level.textureQuality, Texture::GetMasterTextureLimit()) << c.value;
        EXPECT_EQ(level.lodBias, GetLODGroupManager().GetLODBias()) << c.value;
    }
    EXPECT_EQ(0, m_Screen.requests) << "loading never reaches the display";
}

TEST_F(QualitySettingsApplyTest, PlayingRaisesMaximumLODToTheStrippedLevel)
{
    // The stripped level is expected to count while the world is playing, so the test stops here
    // if it isn't.
    ASSERT_TRUE(IsWorldPlaying());
    // The larger of the stripped level and the level's own maximum wins. The result is 2 with the
    // level as Reset made it, and 5 once its own maximum is raised to 5.
    m_Settings->SetStrippedMaximumLODLevel(2);
    m_Settings->SetCurrentIndex(0);
    m_Settings->ApplySettings(-1, false);
    EXPECT_EQ(2, GetLODGroupManager().GetMaximumLODLevel());
    m_Settings->GetLevels()[0].maximumLODLevel = 5;
    m_Settings->ApplySettings(-1, false);
    EXPECT_EQ(5, GetLODGroupManager().GetMaximumLODLevel());
}

TEST_F(QualitySettingsApplyTest, AntiAliasingOrVSyncChangesReachTheDisplayOnlyWhenAsked)
{
    std::vector<QualitySetting>& levels = m_Settings->GetLevels();
    // Level 1 becomes a copy of level 0 with one field changed, so anti-aliasing is the only
    // difference between the level being applied and index 0, which ApplySettings is given to
    // compare with.
    levels[1] = levels[0];
    levels[1].antiAliasing = 4;
    m_Settings->SetCurrentIndex(1);
    m_Settings->ApplySettings(0, false);
    EXPECT_EQ(0, m_Screen.requests);
    // The same difference as in the call before, but now with the flag set: one resolution request
    // and one VR notification follow.
    m_Settings->ApplySettings(0, true);
    EXPECT_EQ(1, m_Screen.requests);
    EXPECT_EQ(1, m_VR.changes);

    // Copying level 0 again removes the anti-aliasing difference. Only the LOD bias differs now,
    // so the count stays at 1 until the v-sync count is changed as well.
    levels[1] = levels[0];
    levels[1].lodBias = 3.0f;
    m_Settings->ApplySettings(0, true);
    EXPECT_EQ(1, m_Screen.requests) << "other fields leave the display alone";
    levels[1].vSyncCount = 2;
    m_Settings->ApplySettings(0, true);
    EXPECT_EQ(2, m_Screen.requests);
    EXPECT_EQ(2, m_VR.changes);
}

TEST_F(QualitySettingsApplyTest, FrameTimingRecordsCarryTheCurrentLevelsVSyncCount)
{
    // The timing record finds the quality settings through the manager context, so the fixture's
    // object has to take that slot. The earlier occupant is kept and put back before the results
    // are compared.
    Object* previous = GetManagerFromContext(kQualitySettings);
    SetManagerInContext(kQualitySettings, m_Settings);
    std::vector<QualitySetting>& levels = m_Settings->GetLevels();
    levels[1].vSyncCount = 2;
    levels[2].vSyncCount = 0;
    m_Settings->SetCurrentIndex(1);
    const int32_t atOne = DynamicResolutionScaler::Get().FillFrameTimingInfo()->syncInterval;
    m_Settings->SetCurrentIndex(2);
    const int32_t atTwo = DynamicResolutionScaler::Get().FillFrameTimingInfo()->syncInterval;
    // With no manager in the slot the record must still be filled, with a sync interval of 0.
    SetManagerInContext(kQualitySettings, nullptr);
    const int32_t withoutSettings = DynamicResolutionScaler::Get().FillFrameTimingInfo()->syncInterval;
    SetManagerInContext(kQualitySettings, previous);
    EXPECT_EQ(2, atOne);
    EXPECT_EQ(0, atTwo);
    EXPECT_EQ(0, withoutSettings);
}

TEST(QualitySettings, ConsistencyRepairsEveryLevel)
{
    QualitySettings* settings = ProduceQualitySettings();
    // The list is empty here and the repair adds a single level, so index 4 falls outside it and
    // has to come back as 0.
    settings->SetCurrentIndex(4);
    settings->CheckConsistency();
    ASSERT_EQ(1, settings->GetLevelCount()) << "an empty list gets the High level";
    EXPECT_EQ("High", settings->GetCurrent().name);
    EXPECT_EQ(40.0f, settings->GetCurrent().shadowDistance);
    EXPECT_EQ(0, settings->GetCurrentIndex());

    struct Case
    {
        int32_t cascades, antiAliasing, skinWeights, textureQuality, vSync, maxLOD;
        float lodBias, shadowDistance;
        int32_t expectedCascades, expectedAntiAliasing, expectedSkinWeights, expectedTextureQuality, expectedVSync,
            expectedMaxLOD;
        float expectedLodBias, expectedShadowDistance;
    };
    // Inputs come first, then the expected repairs. In the first row 3 cascades drop to 2, 3
    // samples to 2, 3 skin weights rise to 4, and texture quality 11, v-sync 5 and LOD 8 are
    // capped at 10, 4 and 7. The second row shows the lower ends, 16 samples capped at 8, and 7
    // skin weights becoming 255.
    const Case cases[] = {
        {3, 3, 3, 11, 5, 8, 0.0f, -1.0f, 2, 2, 4, 10, 4, 7, 0.01f, 0.0f},
        {0, 16, 7, -1, -1, -1, 0.01f, 5.0f, 1, 8, 255, 0, 0, 0, 0.01f, 5.0f},
        {5, 1, 0, 3, 2, 3, 0.5f, 0.0f, 4, 0, 0, 3, 2, 3, 0.5f, 0.0f},
        {2, 5, 2, 0, 0, 0, 1.0f, 1.0f, 2, 4, 2, 0, 0, 0, 1.0f, 1.0f},
    };
    // This refers to the manager's own list, so the values assigned through it are the ones
    // CheckConsistency repairs, and the repaired values are read back through it too.
    std::vector<QualitySetting>& levels = settings->GetLevels();
    levels.assign(std::size(cases), QualitySetting());
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        levels[i].shadowCascades = c.cascades;
        levels[i].antiAliasing = c.antiAliasing;
        levels[i].skinWeights = c.skinWeights;
        levels[i].textureQuality = c.textureQuality;
        levels[i].vSyncCount = c.vSync;
        levels[i].maximumLODLevel = c.maxLOD;
        levels[i].lodBias = c.lodBias;
        levels[i].shadowDistance = c.shadowDistance;
        // Gives -1, 0, 1 and 2, which the repair must bring to 0, 0, 1 and 1.
        levels[i].shadowProjection = int32_t(i) - 1;
        // Gives 0, 4, 8 and 12, which must come back as 1, 4, 7 and 7 because the range is 1 to 7.
        levels[i].streamingMipmapsMaxLevelReduction = int32_t(i) * 4;
    }
    settings->SetCurrentIndex(-2);
    settings->CheckConsistency();
    EXPECT_EQ(0, settings->GetCurrentIndex());
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        const QualitySetting& q = levels[i];
        EXPECT_EQ(c.expectedCascades, q.shadowCascades) << i;
        EXPECT_EQ(c.expectedAntiAliasing, q.antiAliasing) << i;
        EXPECT_EQ(c.expectedSkinWeights, q.skinWeights) << i;
        EXPECT_EQ(c.expectedTextureQuality, q.textureQuality) << i;
        EXPECT_EQ(c.expectedVSync, q.vSyncCount) << i;
        EXPECT_EQ(c.expectedMaxLOD, q.maximumLODLevel) << i;
        EXPECT_EQ(c.expectedLodBias, q.lodBias) << i;
        EXPECT_EQ(c.expectedShadowDistance, q.shadowDistance) << i;
        EXPECT_EQ(i >= 2 ? 1 : 0, q.shadowProjection) << i;
        EXPECT_EQ(std::clamp(int32_t(i) * 4, 1, 7), q.streamingMipmapsMaxLevelReduction) << i;
    }
    // The setter clamps a negative distance to 0 and works on the current level. That is index 0
    // after the repair of -2, which is why 12.5 shows up in levels[0].
    settings->SetShadowDistance(-4.0f);
    EXPECT_EQ(0.0f, settings->GetShadowDistance());
    settings->SetShadowDistance(12.5f);
    EXPECT_EQ(12.5f, levels[0].shadowDistance);
    Object::DestroyObject(settings);
}

namespace
{
    // A level as version 1 stored it: v-sync as a flag and the bone weights under their old name.
    struct QualitySettingVersion1
    {
        core::string name = core::string("Old");
        bool syncToVBL = true;
        int32_t blendWeights = 4;
        // Entries carry the current type's name in the type tree, so the reader meets them as an
        // older version of QualitySetting, not as an unrelated type.
        static const char* GetTypeString() { return "QualitySetting"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The version goes into the type tree and is what tells the reader that the v-sync
            // flag and the old weight name need converting.
            transfer.SetVersion(1);
            transfer.Transfer(name, "name");
            transfer.Align();
            transfer.Transfer(syncToVBL, "syncToVBL");
            // The flag takes one byte, so the stream is aligned before the four-byte weights that
            // follow.
            transfer.Align();
            transfer.Transfer(blendWeights, "blendWeights");
        }
    };

    // The manager as version 4 stored it: the per-platform default levels after the list.
    class QualitySettingsVersion4 : public GlobalGameManager
    {
        LUDEX_DECLARE_OBJECT(QualitySettingsVersion4, GlobalGameManager)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        QualitySettingsVersion4(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
        std::vector<QualitySettingVersion1> levels;
        bool storesMobileDefault = true;
        // Below 4: the stored version; six named levels follow the list.
        int32_t version = 4;
    };

    template<class TransferFunction>
    void QualitySettingsVersion4::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(version);
        // The mobile index 1 differs from the current 0, the standalone 3 and the editor 0, so the
        // index that the reader ends up with shows that it came from the mobile default.
        int32_t current = 0, standalone = 3, mobile = 1, editor = 0;
        transfer.Transfer(current, "m_CurrentQuality");
        transfer.Transfer(levels, "m_QualitySettings");
        transfer.Align();
        transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
        // When this is false the field is absent from both the tree and the bytes, and the reader
        // has to manage without it.
        if (storesMobileDefault)
            transfer.Transfer(mobile, "m_DefaultMobileQuality");
        transfer.Transfer(editor, "m_EditorQuality");
        if (version <= 3)
        {
            static const char* const kNamed[6] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
            for (int i = 0; i < 6; ++i)
            {
                // Each entry is stored under its own name as the field name. V-sync is on for odd
                // entries only, so a mix-up between neighbours shows in the v-sync counts.
                QualitySettingVersion1 named;
                named.name = core::string(kNamed[i]);
                named.syncToVBL = i % 2 == 1;
                transfer.Transfer(named, kNamed[i]);
            }
        }
    }

    LUDEX_IMPLEMENT_CLASS(QualitySettingsVersion4, GlobalGameManager, 938471, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(QualitySettingsVersion4)

    // Writes the old object with its type tree, destroys it and reads the bytes into a new manager.
    QualitySettings* ReadAsQualitySettings(QualitySettingsVersion4* old)
    {
        // Built here rather than taken from the tree cache, which keeps one tree per class.
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, 0);
            builder.SetObjectRange(old, uint32_t(sizeof(*old)));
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
        // The tree and the bytes are both finished, so the old object can go. The caller's pointer
        // to it is dead from here on, and the caller owns the manager that is returned instead.
        Object::DestroyObject(old);

        QualitySettings* settings = ProduceQualitySettings();
        MemoryCacheReader source(bytes);
        SafeBinaryRead read;
        // The reader is set up with the old tree, so fields are looked up by what was stored and
        // not by the current layout. That is what lets renamed, missing and converted fields work.
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
        read.InitRead(source);
        settings->VirtualTransfer(read);
        return settings;
    }
}

TEST(QualitySettings, VersionFourDataTakesTheMobileDefaultAndTheTableNames)
{
    ObjectModelTests::EnsureObjectModelStarted();
    struct Case
    {
        size_t levels;
        bool storesMobileDefault;
        int expectedCurrent;
        const char* expectedFirstName;
    };
    // Six stored levels take the names of the default table, from "Very Low" to "Ultra", although
    // each was stored as "Old"; three levels keep their stored name. The index is the mobile
    // default 1, or 2 when that field was not stored.
    const Case cases[] = {{6, true, 1, "Very Low"}, {6, false, 2, "Very Low"}, {3, true, 1, "Old"}};
    for (const Case& c : cases)
    {
        QualitySettingsVersion4* old = ObjectModelTests::NewTestObject<QualitySettingsVersion4>();
        // The new entries are default constructed, each named "Old" with v-sync on and four blend
        // weights, which the checks on level 0 rely on.
        old->levels.resize(c.levels);
        old->storesMobileDefault = c.storesMobileDefault;
        QualitySettings* settings = ReadAsQualitySettings(old);
        ASSERT_EQ(int(c.levels), settings->GetLevelCount()) << c.levels;
        EXPECT_EQ(c.expectedCurrent, settings->GetCurrentIndex()) << c.levels;
        EXPECT_EQ(c.expectedFirstName, settings->GetLevels()[0].name) << c.levels;
        if (c.levels == 6)
        {
            EXPECT_EQ("Ultra", settings->GetLevels()[5].name);
        }
        EXPECT_EQ(1, settings->GetLevels()[0].vSyncCount) << "syncToVBL true";
        EXPECT_EQ(4, settings->GetLevels()[0].skinWeights) << "blendWeights";
        Object::DestroyObject(settings);
    }
}

// Before version 4 the levels were six named entries after the list: they replace it, over the
// default table, and data before version 2 had no shadow projection.
TEST(QualitySettings, NamedLevelsOfOldDataReplaceTheList)
{
    ObjectModelTests::EnsureObjectModelStarted();
    for (int32_t version : {3, 2})
    {
        SCOPED_TRACE(version);
        QualitySettingsVersion4* old = ObjectModelTests::NewTestObject<QualitySettingsVersion4>();
        // Two list entries named "Old" are stored as well. Neither may survive, so the result has
        // exactly the six named levels.
        old->levels.resize(2);
        old->version = version;
        QualitySettings* settings = ReadAsQualitySettings(old);
        ASSERT_EQ(6, settings->GetLevelCount());
        EXPECT_EQ(1, settings->GetCurrentIndex()) << "the mobile default";
        const std::vector<QualitySetting>& levels = settings->GetLevels();
        EXPECT_EQ("Fastest", levels[0].name);
        EXPECT_EQ("Fantastic", levels[5].name);
        for (int i = 0; i < 6; ++i)
        {
            // The stored flag becomes a count: "Fastest" at index 0 had it off and gets 0, "Fast"
            // at index 1 had it on and gets 1.
            EXPECT_EQ(i % 2, levels[size_t(i)].vSyncCount) << i;
            EXPECT_EQ(4, levels[size_t(i)].skinWeights) << i;
            // The only expectation that differs between the two rounds: version 2 data gives
            // projection 0 on all six levels, version 3 data gives 1.
            EXPECT_EQ(version <= 2 ? 0 : 1, levels[size_t(i)].shadowProjection) << i;
        }
        EXPECT_EQ(QualitySettings::MakeDefaultLevel(5).pixelLightCount, levels[5].pixelLightCount)
            << "unstored fields keep the default table's";
        Object::DestroyObject(settings);
    }
}
