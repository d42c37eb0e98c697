// Objects loaded on demand from serialized files written at test time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/File/Tests/ReadManagerTestSupport.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializationCaching/FileCacherRead.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace PersistentManagerTests
{
    // A minimal stored object with one reference and one number. The static members are shared by
    // all instances and let a test trigger a dereference in the middle of a read, then look at its
    // result.
    class PMNode : public Object
    {
        LUDEX_DECLARE_OBJECT(PMNode, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        PMNode(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        void AwakeFromLoad(int32_t mode) override { awakeModes.push_back(mode); }
        PPtr<Object> m_Target;
        int32_t m_Value = 0;
        // Gets one entry per AwakeFromLoad call, so a test can check both how often an object was
        // awakened and with which mode.
        std::vector<int32_t> awakeModes;
        // Dereferenced while reading, when set.
        static inline int32_t s_DerefWhileReading = 0;
        static inline Object* s_DerefResult = nullptr;
    };

    LUDEX_IMPLEMENT_CLASS(PMNode, Object, 913001, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(PMNode)

    template<class TransferFunction>
    void PMNode::Transfer(TransferFunction& transfer)
    {
        // The base class goes first. Write lays out bodies that begin directly with m_Target, so
        // it depends on this call taking up no bytes in the stored form.
        Super::Transfer(transfer);
        transfer.Transfer(m_Target, "m_Target");
        transfer.Transfer(m_Value, "m_Value");
        // The hook is compiled only into reading transfers. It runs after both fields are read, so
        // m_Value is already set when the nested dereference is tried.
        if constexpr (TransferFunction::kIsReading)
            if (s_DerefWhileReading)
                s_DerefResult = PPtr<Object>::FromInstanceID(s_DerefWhileReading);
    }
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(PMNode)

    struct StoredNode
    {
        // localID is the object's key in its file; the other three fields form its body. A fileID
        // of 0 points into the same file, and 1 is the first entry of the externals list.
        int64_t localID;
        int32_t fileID;
        int64_t pathID;
        int32_t value;
    };
}

using namespace PersistentManagerTests;

namespace
{
    class PersistentManagerTest : public ReadManagerTest
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            ReadManagerTest::SetUp();
            m_Dir = Path("pm");
            // The manager in use is remembered and the global pointer cleared before a new one is
            // started, so each test begins with its own path indices and instance IDs. TearDown
            // puts the old one back.
            m_Previous = GetPersistentManagerPtr();
            SetPersistentManager(nullptr);
            InitPersistentManager();
            pm = static_cast<PathNamePersistentManager*>(GetPersistentManagerPtr());
        }
        void TearDown() override
        {
            // A failed ASSERT leaves a test early, so the static hook is cleared here too;
            // otherwise reads in the next test would still dereference.
            PMNode::s_DerefWhileReading = 0;
            dynamic_array<Object*> nodes(kMemTempAlloc);
            // The nodes are gathered into a list first and destroyed while the test's manager
            // still exists. Only then is that manager cleaned up and the previous one restored.
            Object::FindObjectsOfType(TypeOf<PMNode>(), nodes);
            for (Object* o : nodes)
                Object::DestroyObject(o);
            CleanupPersistentManager();
            SetPersistentManager(m_Previous);
            ReadManagerTest::TearDown();
        }

        // Writes a serialized file under m_Dir and returns its full path. Each object is added
        // from a sample PMNode and its body is then replaced by hand, so tests can store
        // references that no live object could supply.
        std::string Write(const std::string& name, const std::vector<StoredNode>& nodes,
            const std::vector<std::string>& externals = {})
        {
            SerializedFileWriter writer;
            PMNode* sample = static_cast<PMNode*>(
                Object::Produce(TypeOf<PMNode>(), TypeOf<PMNode>(), 0, kMemBaseObject, kCreateObjectDefault));
            for (const StoredNode& n : nodes)
            {
                writer.AddObject(*sample, n.localID);
                std::vector<uint8_t>& bytes = writer.objects.back().bytes;
                // The body is 4 + 8 + 4 = 16 bytes without padding, so pathID sits at offset 4 and
                // is copied with memcpy, not assigned as a struct. For {1, 1, 5, 11} the body
                // holds file 1, object 5, value 11.
                bytes.resize(16);
                std::memcpy(bytes.data(), &n.fileID, 4);
                std::memcpy(bytes.data() + 4, &n.pathID, 8);
                std::memcpy(bytes.data() + 12, &n.value, 4);
            }
            Object::DestroyObject(sample);
            // Order matters: the position in this list, counted from one, is the fileID that
            // stored references use.
            for (const std::string& e : externals)
            {
                SerializedFileWriter::External ext;
                ext.pathName = e.c_str();
                writer.externals.push_back(ext);
            }
            std::string path = m_Dir + "/" + name;
            // The name may itself contain a directory, as in "Data/ludex default resources", so
            // the parent is taken from the joined path and created first.
            size_t slash = path.rfind('/');
            CreateDirectoryRecursive(path.substr(0, slash).c_str());
            // An EXPECT is used because the ASSERT macros return without a value and cannot appear
            // in a function that returns a string.
            EXPECT_TRUE(writer.WriteToFile(path.c_str()));
            return path;
        }

        // Goes through PPtr, so the object is loaded on demand if it is not in memory yet. The
        // downcast is unchecked: the ID must belong to a PMNode or resolve to null.
        static PMNode* Deref(int32_t id)
        {
            return static_cast<PMNode*>(static_cast<Object*>(PPtr<Object>::FromInstanceID(id)));
        }

        PathNamePersistentManager* pm = nullptr;
        std::string m_Dir;
        PersistentManager* m_Previous = nullptr;
    };
}

TEST_F(PersistentManagerTest, PathIndicesAreCaseInsensitiveAndDense)
{
    EXPECT_EQ(0, pm->PathToFileIndex("Assets/Level.assets", true));
    EXPECT_EQ(0, pm->PathToFileIndex("assets/LEVEL.assets", true));
    EXPECT_EQ(-1, pm->PathToFileIndex("other", false));
    // With true an unknown path is added, with false it is only looked up. Getting 1 here shows
    // that the failed lookup above did not use up an index.
    EXPECT_EQ(1, pm->PathToFileIndex("Other", true));
    EXPECT_EQ(1, pm->PathToFileIndex("other", false));
    // The spelling that first registered the path is kept, although the second call used another
    // case.
    EXPECT_EQ("Assets/Level.assets", std::string(pm->FileIndexToPath(0).c_str()));
    const ExternalReference ref = pm->FileIndexToReference(1);
    EXPECT_EQ("Other", std::string(ref.pathName.c_str()));
    EXPECT_EQ(0, ref.type);
    EXPECT_EQ(LudexGUID(), ref.guid);
}

TEST_F(PersistentManagerTest, ShutdownClearsTheTypeConversionsAndTheNextStartRegistersThemAgain)
{
    const size_t standard = GetConversionCount();
    ASSERT_GT(standard, 0u);
    CleanupPersistentManager();
    EXPECT_EQ(0u, GetConversionCount());
    InitPersistentManager();
    // The restart installs a new manager, so pm has to be fetched again before anything uses it.
    pm = static_cast<PathNamePersistentManager*>(GetPersistentManagerPtr());
    EXPECT_EQ(standard, GetConversionCount());
    EXPECT_NE(nullptr, FindConversion("int", "float"));
}

TEST_F(PersistentManagerTest, ManyPathsInAnyOrderKeepTheirIndicesWhateverTheirCase)
{
    const std::string longPath = "Data/" + std::string(300, 'Q') + "/deep.assets";
    // The set mixes paths that are prefixes of others, such as "a" and "a/b" or "level1" and
    // "Level10", with a very long path and one containing non-ASCII bytes.
    const std::vector<std::string> paths = {"level1", "Level10", "a", "AB", "a/b", "sharedassets0.assets", "_x", "Z~",
        "\xc3\x89t\xc3\xa9.assets", "level0", longPath, "b"};
    for (size_t i = 0; i < paths.size(); ++i)
        ASSERT_EQ(int32_t(i), pm->PathToFileIndex(paths[i].c_str(), true)) << paths[i];
    // A second pass, made after all insertions, shows that adding later paths did not shift the
    // indices of earlier ones.
    for (size_t i = 0; i < paths.size(); ++i)
    {
        std::string other = paths[i];
        // Only ASCII letters change case: "Level10" becomes "lEVEL10", while the bytes of the
        // accented letters stay as they are.
        for (char& c : other)
            c = char(c >= 'a' && c <= 'z' ? c - 32 : (c >= 'A' && c <= 'Z' ? c + 32 : c));
        EXPECT_EQ(int32_t(i), pm->PathToFileIndex(other.c_str(), false)) << other;
        EXPECT_EQ(paths[i], std::string(pm->FileIndexToPath(int32_t(i)).c_str()));
    }
    // Near misses: "level" is a prefix of known paths, "level00" extends one, and "a/" lies
    // between "a" and "a/b". None may match.
    for (const char* unknown : {"", "level", "level00", "a/", "AB/", "\xc3\x89", "c"})
        EXPECT_EQ(-1, pm->PathToFileIndex(unknown, false)) << unknown;
    EXPECT_EQ(int32_t(paths.size()), pm->PathToFileIndex("c", true));
}

TEST_F(PersistentManagerTest, HandleIntoAnotherFileLoadsOnDereference)
{
    const std::string b = Write("b.assets", {{5, 0, 0, 55}});
    // Object 1 refers to object 5 in b, object 2 to a file number 7 that the file does not list,
    // and object 3 to object 1 in its own file.
    const std::string a = Write("a.assets", {{1, 1, 5, 11}, {2, 7, 3, 22}, {3, 0, 1, 33}}, {b});
    LogCapture log;
    const int32_t id = pm->InstanceIDFromPathAndLocalID(a.c_str(), 1);
    EXPECT_EQ(2, id);
    // Type and availability are asked before the first dereference, so both have to be answered
    // without the object being in memory.
    EXPECT_EQ(TypeOf<PMNode>(), pm->TypeOfInstanceID(id));
    EXPECT_TRUE(pm->IsObjectAvailable(id));
    PMNode* node = Deref(id);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(11, node->m_Value);
    EXPECT_TRUE(node->IsPersistent());
    EXPECT_EQ(std::vector<int32_t>{3}, node->awakeModes);
    // Reading the node only turned the stored pair into an instance ID. The object in b is loaded
    // by the Deref that follows.
    const int32_t targetID = node->m_Target.GetInstanceID();
    ASSERT_NE(0, targetID);
    PMNode* target = Deref(targetID);
    ASSERT_NE(nullptr, target);
    EXPECT_EQ(55, target->m_Value);

    SerializedObjectIdentifier where;
    ASSERT_TRUE(pm->InstanceIDToLocation(targetID, where));
    EXPECT_EQ(pm->PathToFileIndex(b.c_str(), false), where.serializedFileIndex);
    EXPECT_EQ(5, where.localIdentifierInFile);

    // Written relative to file A, the target is A's first external file.
    pm->SetActiveWriteFile(pm->PathToFileIndex(a.c_str(), false));
    LocalSerializedObjectIdentifier stored;
    pm->InstanceIDToStoredRef(targetID, stored);
    EXPECT_EQ(1, stored.localSerializedFileIndex);
    EXPECT_EQ(5, stored.localIdentifierInFile);

    // An m_FileID the file does not list gives no object; m_FileID 0 stays within the file.
    PMNode* unknown = Deref(pm->InstanceIDFromPathAndLocalID(a.c_str(), 2));
    ASSERT_NE(nullptr, unknown);
    EXPECT_EQ(0, unknown->m_Target.GetInstanceID());
    PMNode* self = Deref(pm->InstanceIDFromPathAndLocalID(a.c_str(), 3));
    ASSERT_NE(nullptr, self);
    EXPECT_EQ(node, static_cast<Object*>(self->m_Target));

    // Side files "resG" and "res" are read with the file; "resS" is not.
    for (const char* ext : {".res", ".resS"})
    {
        FILE* side = fopen((a + ext).c_str(), "wb");
        ASSERT_NE(nullptr, side);
        fputs("side", side);
        fclose(side);
    }
    // The file is already open from the loads above, so it is closed first; the reopening then
    // gets the chance to find the side files just written.
    pm->UnloadFile(a.c_str(), false);
    SerializedFile* reopened = pm->GetStreamForPath(a.c_str(), 0);
    ASSERT_NE(nullptr, reopened);
    // No ".resG" file was written, so slot 0 is empty. Slot 1 holds the four bytes of "side", and
    // slot 2 stays empty although ".resS" exists.
    EXPECT_EQ(nullptr, reopened->GetResourceImages().resourceImages[0]);
    ASSERT_NE(nullptr, reopened->GetResourceImages().resourceImages[1]);
    EXPECT_EQ(4u, reopened->GetResourceImages().resourceImages[1]->GetSize());
    EXPECT_EQ(nullptr, reopened->GetResourceImages().resourceImages[2]);

    // IDs with no file entry give nothing.
    EXPECT_EQ(nullptr, Deref(pm->InstanceIDFromPathAndLocalID(a.c_str(), 99)));
    EXPECT_EQ(nullptr, Deref(pm->InstanceIDFromPathAndLocalID((m_Dir + "/missing").c_str(), 1)));
    // The streamed message is evaluated only if the check fails, so the first element is never
    // taken from an empty list.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
}

TEST_F(PersistentManagerTest, HandleIntoAFileWrittenLaterResolvesOnceItIsThere)
{
    const std::string b = m_Dir + "/later.assets";
    // The file lists b as an external although nothing has been written at that path yet.
    const std::string a = Write("early.assets", {{1, 1, 5, 11}}, {b});
    LogCapture log;
    PMNode* node = Deref(pm->InstanceIDFromPathAndLocalID(a.c_str(), 1));
    ASSERT_NE(nullptr, node);
    const int32_t targetID = node->m_Target.GetInstanceID();
    EXPECT_NE(0, targetID) << "the reference outlives its file's absence";
    EXPECT_EQ(nullptr, Deref(targetID));

    Write("later.assets", {{5, 0, 0, 55}});
    // The same ID that gave null before must now load, so a failed attempt may not be remembered
    // as final.
    PMNode* target = Deref(targetID);
    ASSERT_NE(nullptr, target);
    EXPECT_EQ(55, target->m_Value);
    EXPECT_EQ(target, static_cast<Object*>(node->m_Target));
}

TEST_F(PersistentManagerTest, ThreadedLoadSkipsDestroyedAndLoadedObjects)
{
    const std::string b = Write("b.assets", {{5, 0, 0, 1}, {6, 0, 0, 2}, {7, 0, 0, 3}});
    // False means success for the loading calls; the missing file further down returns true.
    EXPECT_FALSE(pm->LoadFileCompletely(b.c_str()));
    const int32_t id6 = pm->InstanceIDFromPathAndLocalID(b.c_str(), 6);
    PMNode* six = Deref(id6);
    ASSERT_NE(nullptr, six);
    Object::DestroyObject(six);
    EXPECT_FALSE(pm->IsObjectAvailable(id6));

    LoadProgress progress;
    // Starts at a value that progress does not produce here, so a report that was never made would
    // show.
    float reported = -1;
    progress.target = &reported;
    progress.scale = 0.9f;
    EXPECT_FALSE(pm->LoadFileThreaded(b.c_str(), nullptr, nullptr, -1, 0, &progress, 0));
    // Of the three stored objects the destroyed one is left out, so the total is 2. The remaining
    // two are already in memory: they count as done, bringing the report to the full scale of 0.9,
    // and nothing waits for activation.
    EXPECT_EQ(2.0f, progress.total);
    EXPECT_FLOAT_EQ(0.9f, reported);
    EXPECT_EQ(0u, pm->GetActivationCount());
    // A fresh ID for the destroyed object's place has no object behind it.
    EXPECT_EQ(nullptr, Deref(pm->InstanceIDFromPathAndLocalID(b.c_str(), 6)));

    // This progress is given no total, yet a step must still report completion as 1.
    LoadProgress empty;
    empty.target = &reported;
    empty.Step(1);
    EXPECT_EQ(1.0f, reported);

    EXPECT_TRUE(pm->LoadFileThreaded((m_Dir + "/none.assets").c_str(), nullptr, nullptr, -1, 0, nullptr, 0));

    // The file with a destroyed object stays; another, unused one closes.
    const std::string c = Write("c.assets", {{1, 0, 0, 9}});
    // Opens the file without loading any object from it, which is what makes it unused for the
    // call below.
    ASSERT_NE(nullptr, pm->GetStreamForPath(c.c_str(), 0));
    LogCapture log;
    pm->UnloadUnusedSerializedFiles();
    EXPECT_NE(std::string::npos,
        log.ConsoleText().find("Unloading 1 Unused Serialized files (Serialized files now loaded: 1)\n"));
    EXPECT_TRUE(pm->IsFileOpen(pm->PathToFileIndex(b.c_str(), false)));
    EXPECT_FALSE(pm->IsFileOpen(pm->PathToFileIndex(c.c_str(), false)));
}

TEST_F(PersistentManagerTest, WholeFilePassReadsThroughItsOwnReaderAndPutsTheFilesBack)
{
    const std::string a = Write("bulk.assets", {{1, 0, 0, 4}, {2, 0, 0, 5}});
    SerializedFile* file = pm->GetStreamForPath(a.c_str(), 0);
    ASSERT_NE(nullptr, file);
    // Remembers the reader the file has outside a whole-file pass, to compare with the one seen
    // during the pass and the one in place afterwards.
    CacheReaderBase* own = file->GetReadFile();
    ASSERT_NE(nullptr, dynamic_cast<FileCacherRead*>(own));

    struct Seen
    {
        SerializedFile* file;
        std::vector<CacheReaderBase*> readers;
    } seen{file, {}};
    LoadProgress progress;
    progress.callbacks.push_back(
        {[](Object*, void* data) {
             Seen& s = *static_cast<Seen*>(data);
             s.readers.push_back(s.file->GetReadFile());
         },
            &seen});
    EXPECT_FALSE(pm->LoadFileThreaded(a.c_str(), nullptr, nullptr, -1, 0, &progress, 0));
    pm->IntegrateAllThreadedObjects(0);

    ASSERT_EQ(2u, seen.readers.size());
    // Both objects were read through one shared reader that is not the file's own, and the own
    // reader is back once the pass has ended.
    EXPECT_NE(own, seen.readers[0]);
    EXPECT_EQ(seen.readers[0], seen.readers[1]);
    EXPECT_EQ(own, file->GetReadFile());
    EXPECT_EQ(5, Deref(pm->InstanceIDFromPathAndLocalID(a.c_str(), 2))->m_Value);
}

TEST_F(PersistentManagerTest, PreallocatedRangeLeavesObjectsNonPersistent)
{
    // The two objects refer to each other, so whichever is read first points at one that has not
    // been read yet.
    const std::string scene = Write("level0", {{1, 0, 2, 10}, {2, 0, 1, 20}});
    const int32_t before = pm->GetRemapper().GetHighestInstanceID();
    const int64_t locals[] = {1, 2};
    int32_t ids[2] = {0, 0};
    // Objects are made under their file's label, as a scene load hands its own to the scene file.
    ASSERT_NE(nullptr, pm->GetStreamForPath(scene.c_str(), 0));
    pm->GetStreamForPath(scene.c_str(), 0)->SetMemoryLabel(kMemSceneLoad);
    EXPECT_FALSE(pm->LoadFileThreaded(scene.c_str(), locals, ids, 2, 1, nullptr, 0));
    pm->IntegrateAllThreadedObjects(0);
    // The IDs follow the local IDs in steps of two above before + 2: local ID 1 adds 2 and local
    // ID 2 adds 4.
    EXPECT_EQ(before + 2 + 2, ids[0]);
    EXPECT_EQ(before + 2 + 4, ids[1]);
    PMNode* first = Deref(ids[0]);
    PMNode* second = Deref(ids[1]);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_FALSE(first->IsPersistent());
    EXPECT_EQ(kMemSceneLoad.identifier, first->GetMemoryLabel().identifier);
    EXPECT_EQ(second, static_cast<Object*>(first->m_Target));
    EXPECT_EQ(first, static_cast<Object*>(second->m_Target));
    SerializedObjectIdentifier where;
    // Objects from a preallocated range are not tied to their file: the ID has no stored location,
    // and the range is closed again once the load is over.
    EXPECT_FALSE(pm->InstanceIDToLocation(ids[0], where));
    EXPECT_EQ(-1, pm->GetRemapper().GetPreallocatedFileIndex());
}

TEST_F(PersistentManagerTest, MutationNegativeOrHugeLocalIDsLoadWithoutCollidingOrExiting)
{
    // The references run from 3 to -4 and from 2^40 to 3. The last local ID does not fit into 32
    // bits, so an instance ID cannot simply be computed from it.
    const std::string scene = Write("level1", {{-4, 0, 0, 1}, {3, 0, -4, 2}, {int64_t(1) << 40, 0, 3, 3}});
    // An ID handed out before the load, which none of the new objects may receive.
    const int32_t other = pm->InstanceIDFromPathAndLocalID((m_Dir + "/x").c_str(), 1);
    const int64_t locals[] = {-4, 3, int64_t(1) << 40};
    int32_t ids[3] = {0, 0, 0};
    LogCapture log;
    EXPECT_FALSE(pm->LoadFileThreaded(scene.c_str(), locals, ids, 3, 1, nullptr, 0));
    pm->IntegrateAllThreadedObjects(0);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_NE(ids[0], ids[2]);
    for (int32_t id : ids)
    {
        EXPECT_NE(other, id);
        EXPECT_GT(id, 0);
        PMNode* node = Deref(id);
        ASSERT_NE(nullptr, node);
        EXPECT_FALSE(node->IsPersistent());
        SerializedObjectIdentifier where;
        EXPECT_FALSE(pm->InstanceIDToLocation(id, where));
    }
    // The references must follow the IDs actually assigned, including the one to a negative local
    // ID.
    EXPECT_EQ(ids[0], Deref(ids[1])->m_Target.GetInstanceID());
    EXPECT_EQ(ids[1], Deref(ids[2])->m_Target.GetInstanceID());
}

// An object read on the loading thread is looked up or read again while the main thread hands it
// over to memory: the lookup finds the object that was read, never a second one under its ID.
TEST_F(PersistentManagerTest, ConcurrentObjectIntegratedDuringLookupIsNotMadeTwice)
{
    const std::string a = Write("a.assets", {{1, 0, 0, 11}});
    const int32_t id = pm->InstanceIDFromPathAndLocalID(a.c_str(), 1);
    Object* read = pm->LoadObject(id, 0);
    ASSERT_NE(nullptr, read);
    // The object has been read but is still waiting to be handed over, which is the state the
    // lookup below has to cope with.
    ASSERT_EQ(1u, pm->GetActivationCount());

    // The lookup misses memory, then waits for the integration lock while the object moves there.
    ASSERT_TRUE(pm->TryLockIntegration());
    Object* looked = nullptr;
    std::thread lookup([&] { looked = pm->GetOrProduceObject(id, 0); });
    // Gives the other thread time to miss the object in memory and reach the lock held here.
    Thread::Sleep(0.05);
    // No separate unlock follows, so the waiting lookup depends on this call giving up the lock;
    // otherwise the join would not return.
    pm->IntegrateThreadedObject(id);
    // The join must come before looked is read, since the other thread writes it.
    lookup.join();
    EXPECT_EQ(read, looked);
    EXPECT_EQ(0u, pm->GetActivationCount());

    // Asked to read it once it is in memory (a reference resolved after the hand-over).
    EXPECT_EQ(read, pm->LoadObject(id, 0));
    // The second request returned the object in memory and queued no other copy for activation.
    EXPECT_EQ(0u, pm->GetActivationCount());
    EXPECT_EQ(read, Object::IDToPointer(id));
    EXPECT_EQ(11, static_cast<PMNode*>(read)->m_Value);
}

TEST_F(PersistentManagerTest, RecursionAndReloadErrors)
{
    const std::string a = Write("a.assets", {{1, 0, 0, 11}, {2, 0, 0, 22}});
    const int32_t id1 = pm->InstanceIDFromPathAndLocalID(a.c_str(), 1);
    const int32_t id2 = pm->InstanceIDFromPathAndLocalID(a.c_str(), 2);
    {
        LogCapture log;
        // Reading object 1 now tries to load object 2 from inside Transfer. The inner attempt
        // gives null and an error, while the outer read still completes.
        PMNode::s_DerefWhileReading = id2;
        PMNode* node = Deref(id1);
        // Cleared at once, because the reload further down reads the object again and would repeat
        // the dereference.
        PMNode::s_DerefWhileReading = 0;
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(11, node->m_Value);
        EXPECT_EQ(nullptr, PMNode::s_DerefResult);
        EXPECT_TRUE(log.Contains(
            "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors "
            "of C# classes may not load objects either. See stacktrace.)"));
    }
    PMNode* node = Deref(id1);
    // The value is wiped first, so the 11 found afterwards can only come from the file.
    node->m_Value = 0;
    EXPECT_TRUE(pm->ReloadFromDisk(*node));
    EXPECT_EQ(11, node->m_Value);

    LogCapture log;
    // Produced directly and never stored, so there is no file to reload it from.
    PMNode* loose = static_cast<PMNode*>(
        Object::Produce(TypeOf<PMNode>(), TypeOf<PMNode>(), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_FALSE(pm->ReloadFromDisk(*loose));
    EXPECT_TRUE(log.Contains("Trying to reload asset from disk that is not stored on disk"));
    // The file is closed before it is deleted, since on POSIX systems an open file stays readable
    // after unlink. The node itself remains in memory, now without anything to reload from.
    pm->UnloadFile(a.c_str(), true);
    unlink(a.c_str());
    EXPECT_FALSE(pm->ReloadFromDisk(*node));
    EXPECT_TRUE(log.Contains("Trying to reload asset but can't find object on disk"));
}

TEST_F(PersistentManagerTest, DefaultResourcesAreRedirectedAndFlagged)
{
    // The file lies in the test directory under another folder and case than the path requested
    // below, so only the redirection can lead to it.
    Write("Data/ludex default resources", {{7, 0, 0, 77}});
    RegisterBuiltinResourceRedirects(m_Dir.c_str());
    const int32_t id = pm->InstanceIDFromPathAndLocalID("Library/Ludex Default Resources", 7);
    PMNode* node = Deref(id);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(77, node->m_Value);
    EXPECT_EQ(63u, node->GetHideFlags());
    // The index keeps the path as it was requested, not the location it was redirected to.
    EXPECT_EQ("Library/Ludex Default Resources",
        std::string(pm->FileIndexToPath(pm->PathToFileIndex("library/ludex default resources", false)).c_str()));
    // Removing the redirection leaves the path unresolvable here.
    pm->SetPathRedirect("library/ludex default resources", "");
    // Both the open file and the loaded node have to go, or the last lookup could still be served
    // from them without using the path.
    pm->UnloadFile("library/ludex default resources", true);
    Object::DestroyObject(node);
    EXPECT_EQ(nullptr, Deref(pm->InstanceIDFromPathAndLocalID("library/ludex default resources", 7)));
}
