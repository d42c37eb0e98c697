// GI files found by hash below a scene's GI folder, and a scene's systems and probe sets loaded from
// them as pending records; missing and damaged files are reported and drop their system.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/HashFile.h"
#include "Runtime/GI/Tests/GITestSupport.h"
#include "Runtime/Utilities/Tests/TestTempFolder.h"
#include "Testing/LogCapture.h"
#include "Tools/GIDataWriter/GIDataWriter.h"

namespace
{
    // Checks how hashes and scene paths become file names, and how the files are read back into
    // the runtime. A writer puts real files into a temporary folder, the manager loads them for a
    // scene, and only after a commit can the data store find them by hash. The second test then
    // removes one file and damages another in the same folder, so its steps depend on their order.
    // Log captures pin down the messages, and the kit allocator's live count shows that each part
    // gave its memory back.
    size_t CountContaining(const LogCapture& log, const std::string& text)
    {
        // Counts messages, not occurrences: a message that holds the text twice still adds one.
        size_t count = 0;
        for (const std::string& message : log.Messages())
            count += message.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
}

TEST(GIHashFile, NamesAndFoldersFollowTheHashAndTheScene)
{
    Hash128 hash;
    // Only the first and last bytes are set, which shows the byte order. Byte 0 gives the folder
    // "a7" and the first two of the 32 digits, byte 15 gives the closing "01".
    hash.bytes[0] = 0xa7;
    hash.bytes[15] = 0x01;
    EXPECT_EQ("a7/a7000000000000000000000000000001.vis", std::string(GetGIHashFileRelativePath(hash, "vis").c_str()));

    const struct
    {
        const char* kind;
        // With -1 only "iws", "rsc" and "rpc" get the "neo" suffix; the other kinds are their own
        // extension. The check after the loop passes 1 and gets "sse" instead.
        const char* extension;
    } kinds[] = {{"iws", "iws.neo"}, {"vis", "vis"}, {"rsc", "rsc.neo"}, {"rgb", "rgb"}, {"ecm", "ecm"}, {"caw", "caw"},
        {"rpc", "rpc.neo"}, {"pos", "pos"}};
    for (const auto& k : kinds)
        EXPECT_EQ(std::string(k.extension), GetGIFileExtension(k.kind, -1).c_str()) << k.kind;
    EXPECT_EQ(std::string("iws.sse"), GetGIFileExtension("iws", 1).c_str());

    const struct
    {
        const char* scene;
        // "GI" goes between the scene's folder and its name, and the extension is dropped. A scene
        // without a folder gets a path that starts with "GI".
        const char* folder;
    } scenes[] = {{"Assets/Levels/Race.scene", "Assets/Levels/GI/Race"}, {"Levels/Main.scene", "Levels/GI/Main"},
        {"Main.scene", "GI/Main"}};
    for (const auto& s : scenes)
        EXPECT_EQ(std::string(s.folder), GetSceneGIFolderOfPath(s.scene).c_str()) << s.scene;

    GITests::FileSystemScope files;
    EXPECT_EQ(std::string("mem:/GI/ab/x.vis"), GetGIHashFileAbsolutePath("mem:/GI", "ab/x.vis").c_str())
        << "an absolute folder is kept";
}

TEST(GIHashFile, SystemsLoadWhenAllSixFilesReadAndAreDroppedOtherwise)
{
    GITests::FileSystemScope files;
    // Counts the kit's live allocations; it is made before the managers and records below, so it
    // can check them after they are gone.
    GITests::KitAllocatorScope kit;
    TestTempFolder folder;
    GIDataWriter::SystemFiles system;
    system.radiosityHash = Hash128(0x3f2a, 7);
    system.guid = Hash128(30, 40);
    ASSERT_TRUE(GIDataWriter::WriteSystemFiles(folder.Path(), system));
    // Makes sure the writer and the runtime agree on folder and name, so a later load failure
    // cannot come from a naming mismatch.
    ASSERT_TRUE(std::filesystem::exists(
        folder.Path() + "/" + GetGIHashFileRelativePath(system.radiosityHash, "iws.neo").c_str()));
    const Hash128 probeSet(0x99, 1);
    ASSERT_TRUE(GIDataWriter::WriteProbeSetFiles(folder.Path(), probeSet, Hash128(5, 5), 3));

    EnlightenSceneMapping mapping;
    // Carries both hashes: the radiosity hash names the files and keys the record, the input hash
    // is the system's guid.
    EnlightenSystemInformation info;
    info.inputSystemHash = system.guid;
    info.radiositySystemHash = system.radiosityHash;
    mapping.GetSystems().push_back(info);
    mapping.GetProbesets().push_back(probeSet);
    const core::string gi(folder.Path().c_str());
    {
        // The block ends the manager before the live count is read, and the log, declared first,
        // outlives it.
        LogCapture log;
        EnlightenRuntimeManager manager;
        // Suspended on purpose: loading a scene's data has to lift the suspension.
        manager.Suspend();
        EXPECT_TRUE(manager.LoadSceneGIData(4, gi, mapping));
        EXPECT_FALSE(manager.IsSuspended());
        EXPECT_EQ(0u, log.Count());
        // Loaded data is only pending until it is committed under the same scene number, here 4;
        // the lookups below need that.
        manager.GetDataStore().CommitPending(4);
        RadiosityData* record = manager.GetDataStore().FindRadiosityData(system.radiosityHash);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(system.radiosityHash, record->m_Key);
        // 30 is the first half of the guid, so this value comes out of the file and not from the
        // hash used for the lookup.
        EXPECT_EQ(30u, record->m_SystemCore->id.a);
        EXPECT_NE(nullptr, record->m_SystemCore->sections[1].m_Data) << "section 4 of the system core";
        EXPECT_EQ(nullptr, record->m_SystemCore->sections[0].m_Data) << "only section 4 is read";
        ProbeSetData* probes = manager.GetDataStore().FindProbeSetData(probeSet);
        ASSERT_NE(nullptr, probes);
        EXPECT_EQ(3u, probes->m_Positions->size());
        EXPECT_EQ(3, probes->m_ProbeSetCore->probeCount);
        // Both records are removed by their hashes before the live count is expected to be 0.
        manager.GetDataStore().RemoveRadiosityData(system.radiosityHash);
        manager.GetDataStore().RemoveProbeSetData(probeSet);
    }
    EXPECT_EQ(0, kit.Live());

    // A missing "vis" file: the other five are still read, one message, and the system is dropped.
    const std::string vis = GIDataWriter::FilePath(folder.Path(), system.radiosityHash, "vis");
    std::filesystem::remove(vis);
    // Declared outside the block because the quiet read further down uses its visibility field
    // again.
    RadiosityData record;
    {
        LogCapture log;
        // The record is used without a manager here, so the test has to call Init before the load
        // and Release after it.
        record.Init();
        EXPECT_FALSE(LoadGISystemFiles(gi.view(), system.radiosityHash, record));
        const std::string relative = GetGIHashFileRelativePath(system.radiosityHash, "vis").c_str();
        // Compares the whole list, so a second message from any of the other five files would fail
        // too.
        EXPECT_EQ(std::vector<std::string>{"Failed opening GI file at relative path: '" + relative +
                      "'. Absolute path: '" + vis + "'.\n"},
            log.Messages());
        // A failed load still hands over what it could read, so the caller has to release the
        // record even after false.
        EXPECT_NE(nullptr, record.m_InputWorkspace);
        EXPECT_NE(nullptr, record.m_MaterialData) << "the last file is read all the same";
        record.Release();
    }
    // A damaged system core: the kit's message, then the loader's; quiet keeps both files' messages away.
    ASSERT_TRUE(GIDataWriter::WriteSystemFiles(folder.Path(), system));
    // The files were written again just above, which brings the removed "vis" file back; "rsc" is
    // now the only bad one.
    const std::string rsc = GIDataWriter::FilePath(folder.Path(), system.radiosityHash, "rsc");
    ASSERT_TRUE(GIDataWriter::WriteBytes(rsc, {1, 2, 3}));
    {
        LogCapture log;
        EnlightenRuntimeManager manager;
        manager.LoadSceneGIData(5, gi, mapping);
        manager.GetDataStore().CommitPending(5);
        // The commit must not bring in a system with an unreadable file, although its other files
        // are intact.
        EXPECT_EQ(nullptr, manager.GetDataStore().FindRadiosityData(system.radiosityHash));
        EXPECT_EQ(1u, CountContaining(log, "ReadRadSystemCore failed : invalid data format"));
        EXPECT_EQ(1u,
            CountContaining(log,
                "Failed reading from: '" +
                    std::string(GetGIHashFileRelativePath(system.radiosityHash, "rsc.neo").c_str()) + "'."));
        // The probe set's files were not touched, so this load brought it in again and it has to
        // be removed as before.
        manager.GetDataStore().RemoveProbeSetData(probeSet);
        log.Clear();
        Enlighten::RadSystemCore* core = nullptr;
        EXPECT_FALSE(ReadGIRadSystemCore(core, gi.view(), system.radiosityHash, -1, true));
        // No files were ever written for Hash128(1, 1), so this is the missing file case; with the
        // quiet flag it adds nothing to the count.
        EXPECT_FALSE(ReadGIVisibilityData(record.m_VisibilityData, gi.view(), Hash128(1, 1), -1, true));
        EXPECT_EQ(1u, log.Count()) << "only the kit's own message";
    }
    EXPECT_EQ(0, kit.Live());
}
