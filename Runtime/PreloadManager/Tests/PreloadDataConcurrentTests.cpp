/*
 * Tests PreloadData, an object holding a list of asset references, a list of dependency names and
 * an explicit-layout flag, from its stored bytes up to loading through a persistent manager. The
 * first two tests work in memory: they write an object to a byte vector, build its type tree, read
 * the bytes back and remap its references. The last test stores hand-built bytes in a serialized
 * file that refers to a second file, then resolves each reference through the manager. Objects
 * made by the helpers belong to the caller; the file fixture destroys those that loading creates
 * before it drops its manager.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/File/Tests/ReadManagerTestSupport.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace PreloadDataTests
{
    // An asset a preload list can name.
    class PreloadTestAsset : public NamedObject
    {
        LUDEX_DECLARE_OBJECT(PreloadTestAsset, NamedObject)
    public:
        PreloadTestAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    };

    LUDEX_IMPLEMENT_CLASS(PreloadTestAsset, NamedObject, 941501, "")
}

using namespace PreloadDataTests;

namespace
{
    // Starts the object model first, so a test can call this before anything else. The caller owns
    // the result and ends it with Object::DestroyObject.
    template<class T>
    T* Make()
    {
        ObjectModelTests::EnsureObjectModelStarted();
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    // Copies into a standard vector so that gtest can compare and print the bytes.
    std::vector<uint8_t> ToStd(const dynamic_array<uint8_t>& a)
    {
        return std::vector<uint8_t>(a.begin(), a.end());
    }

    // The list starts with a marker that is skipped on return, which also checks that
    // GetAssetInstanceIDs appends. With assets 10 and 20 the list becomes {-1, 10, 20} and the
    // result {10, 20}; a call that replaced the contents would lose the 10 and fail the
    // comparison.
    std::vector<int32_t> AssetIDs(const PreloadData& data)
    {
        dynamic_array<int32_t> ids(kMemTempAlloc);
        ids.push_back(-1);  // appended after what is there
        data.GetAssetInstanceIDs(ids);
        return std::vector<int32_t>(ids.begin() + 1, ids.end());
    }

    // Keeps list order and duplicates, so tests can compare the result with an exact list.
    std::vector<std::string> Dependencies(const PreloadData& data)
    {
        std::vector<std::string> out;
        for (const ConstantString& s : data.GetDependencies())
            out.push_back(s.c_str());
        return out;
    }

    // Little-endian stored form, written field by field.
    struct Bytes
    {
        std::vector<uint8_t> data;
        // Copies the integer as it lies in memory, so the result is little-endian only on a
        // little-endian host.
        void Int(int32_t v) { Raw(&v, 4); }
        void Long(int64_t v) { Raw(&v, 8); }
        void Raw(const void* p, size_t n)
        {
            data.insert(data.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
        }
        // Writes the length without padding, then the characters, then zeros until the whole
        // buffer is a multiple of 4. "other" takes 4 + 5 = 9 bytes and gets 3 zeros; "shared/x"
        // takes 12 and gets none. The padding depends on the total size so far, so fields must be
        // added in stored order.
        void Text(const char* s)
        {
            Int(int32_t(std::strlen(s)));
            Raw(s, std::strlen(s));
            while (data.size() % 4)
                data.push_back(0);
        }
        // Twelve bytes with no gap between the two numbers. File 0 is the file that holds the
        // reference, and 1 is the first entry of its externals.
        void Ref(int32_t fileID, int64_t pathID)
        {
            Int(fileID);
            Long(pathID);
        }
    };

    // Exchanges two ids and passes others through unchanged. Each incoming id is recorded before
    // it is mapped, so a test can check both the order of visits and that repeated entries are
    // visited again.
    class GenerateSwappedIDs : public GenerateIDFunctor
    {
    public:
        GenerateSwappedIDs(int32_t a, int32_t b) : m_A(a), m_B(b) {}
        int32_t GenerateInstanceID(int32_t id, uint32_t) override
        {
            visited.push_back(id);
            return id == m_A ? m_B : id == m_B ? m_A : id;
        }
        std::vector<int32_t> visited;

    private:
        int32_t m_A, m_B;
    };
}

TEST(PreloadData, EmptyListsWriteTwoZeroCountsAndTheFlag)
{
    ObjectModelTests::EnsureObjectModelStarted();
    const ClassDescriptor* type = FindTypeByPersistentTypeID(150);
    ASSERT_EQ(type, TypeOf<PreloadData>());
    EXPECT_STREQ(type->className, "PreloadData");
    PreloadData* data = static_cast<PreloadData*>(Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->Is<NamedObject>());
    EXPECT_TRUE(data->ShouldIgnoreInGarbageDependencyTracking());
    // Set to true so that the last stored byte is 1 and can be told apart from the zero counts
    // before it.
    data->SetExplicitDataLayout(true);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*data, bytes);
    // Name "", no assets, no dependencies, then the flag as one byte.
    EXPECT_EQ(ToStd(bytes), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));

    TypeTree tree(kMemTypeTree);
    ASSERT_TRUE(GenerateTypeTree(data, 0, tree));
    std::vector<std::string> fields;
    for (TypeTreeIterator c = tree.Root().Children(); c; c = c.Next())
        fields.push_back(std::string(c.Name()) + ":" + c.Type());
    EXPECT_EQ(fields,
        (std::vector<std::string>{"m_Name:string", "m_Assets:vector", "m_Dependencies:vector",
            "m_ExplicitDataLayout:bool"}));
    // The first child is m_Name, so one step on is m_Assets. Below a vector sits its Array node,
    // whose second child describes the element; hence Children().Children().Next() in the checks
    // that follow.
    const TypeTreeIterator assets = tree.Root().Children().Next();
    EXPECT_STREQ(assets.Children().Name(), "Array");
    EXPECT_STREQ(assets.Children().Children().Next().Type(), "PPtr<Object>");
    EXPECT_STREQ(assets.Next().Children().Children().Next().Type(), "string");
    EXPECT_EQ(assets.Next().Next().GetNode().byteSize, 1);

    PreloadData* read = Make<PreloadData>();
    ReadObjectFromVector(read, bytes);
    EXPECT_TRUE(read->GetExplicitDataLayout());
    EXPECT_TRUE(read->GetAssets().empty());
    EXPECT_TRUE(read->GetDependencies().empty());
    Object::DestroyObject(data);
    Object::DestroyObject(read);
}

// The first asset is listed twice, so a reader or remapper that dropped duplicates would fail.
TEST(PreloadData, PopulatedListsRoundTripAndRemapEachAssetInOrder)
{
    PreloadTestAsset* assets[3] = {Make<PreloadTestAsset>(), Make<PreloadTestAsset>(), Make<PreloadTestAsset>()};
    PreloadData* data = Make<PreloadData>();
    data->SetName("preload");
    for (PreloadTestAsset* a : {assets[0], assets[1], assets[2], assets[0]})
        data->GetAssets().push_back(PPtr<Object>(a));
    data->GetDependencies().emplace_back("archive:/one", kMemString);
    data->GetDependencies().emplace_back("two", kMemString);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*data, bytes);
    TypeTree tree(kMemTypeTree);
    ASSERT_TRUE(GenerateTypeTree(data, 0, tree));
    const std::vector<int32_t> ids = {assets[0]->GetInstanceID(), assets[1]->GetInstanceID(),
        assets[2]->GetInstanceID(), assets[0]->GetInstanceID()};
    // Captures across both passes, so the zero count after the loop covers the streamed and the
    // converting read.
    LogCapture log;
    for (int converting = 0; converting < 2; ++converting)
    {
        SCOPED_TRACE(converting ? "converting" : "streamed");
        PreloadData* read = Make<PreloadData>();
        // The converting pass reads the same bytes through SafeBinaryRead, which is guided by the
        // type tree generated above; the other pass reads them directly. Both must give the same
        // object.
        if (converting)
        {
            MemoryCacheReader source(bytes);
            SafeBinaryRead reader;
            reader.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, read->GetMemoryLabel());
            reader.InitRead(source);
            read->VirtualTransfer(reader);
        }
        else
        {
            ReadObjectFromVector(read, bytes);
        }
        EXPECT_STREQ(read->GetName(), "preload");
        EXPECT_EQ(AssetIDs(*read), ids);
        EXPECT_EQ(Dependencies(*read), (std::vector<std::string>{"archive:/one", "two"}));
        EXPECT_FALSE(read->GetExplicitDataLayout());
        Object::DestroyObject(read);
    }
    EXPECT_EQ(log.Count(), 0u);

    // Remapping changes the object in place. With ids {A, B, C, A} and A exchanged with C, the
    // functor sees A, B, C, A and the list becomes {C, B, A, C}. The dependencies are plain
    // strings and stay as they were.
    GenerateSwappedIDs swap(ids[0], ids[2]);
    PPtrRemapTransfer remap(0, &swap, true);
    data->VirtualTransfer(remap);
    EXPECT_EQ(swap.visited, ids);
    EXPECT_EQ(AssetIDs(*data), (std::vector<int32_t>{ids[2], ids[1], ids[0], ids[2]}));
    EXPECT_EQ(Dependencies(*data), (std::vector<std::string>{"archive:/one", "two"}));

    Object::DestroyObject(data);
    for (PreloadTestAsset* a : assets)
        Object::DestroyObject(a);
}

namespace
{
    // Gives each test its own persistent manager and a directory for its files, and puts the
    // previous manager back afterwards.
    class PreloadDataFileTest : public ReadManagerTest
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            ReadManagerTest::SetUp();
            m_Dir = Path("preload");
            CreateDirectoryRecursive(m_Dir.c_str());
            // The current manager is remembered and unset before a new one is initialised, so
            // TearDown can restore it. The static_cast is unchecked and relies on
            // InitPersistentManager creating a PathNamePersistentManager.
            m_Previous = GetPersistentManagerPtr();
            SetPersistentManager(nullptr);
            InitPersistentManager();
            pm = static_cast<PathNamePersistentManager*>(GetPersistentManagerPtr());
        }
        void TearDown() override
        {
            // Tests don't destroy what they load through Deref, so objects of both types are
            // collected and destroyed here, while the manager that loaded them still exists.
            for (const ClassDescriptor* type : {TypeOf<PreloadTestAsset>(), TypeOf<PreloadData>()})
            {
                dynamic_array<Object*> objects(kMemTempAlloc);
                Object::FindObjectsOfType(type, objects);
                for (Object* o : objects)
                    Object::DestroyObject(o);
            }
            CleanupPersistentManager();
            SetPersistentManager(m_Previous);
            ReadManagerTest::TearDown();
        }

        // Appends to what the writer already holds, so a caller can add other objects or externals
        // first. Each asset is destroyed once added. A failed write is reported as a test failure,
        // but the path is still returned.
        std::string WriteAssets(SerializedFileWriter& writer, const char* name,
            const std::vector<std::pair<int64_t, const char*>>& assets)
        {
            for (const auto& a : assets)
            {
                PreloadTestAsset* asset = Make<PreloadTestAsset>();
                asset->SetName(a.second);
                writer.AddObject(*asset, a.first);
                Object::DestroyObject(asset);
            }
            std::string path = m_Dir + "/" + name;
            EXPECT_TRUE(writer.WriteToFile(path.c_str()));
            return path;
        }

        // Converting the PPtr to a pointer is what loads the object from its file when it isn't in
        // memory yet.
        static Object* Deref(int32_t id) { return PPtr<Object>::FromInstanceID(id); }

        PathNamePersistentManager* pm = nullptr;
        std::string m_Dir;
        PersistentManager* m_Previous = nullptr;
    };
}

TEST_F(PreloadDataFileTest, LoadedAtLocalIDOneItsAssetsResolveInThisAndOtherFiles)
{
    SerializedFileWriter other;
    const std::string b = WriteAssets(other, "b.assets", {{5, "five"}});

    SerializedFileWriter writer;
    // The sample only gives the writer an entry with local id 1 and the right type; its bytes are
    // replaced below.
    PreloadData* sample = Make<PreloadData>();
    writer.AddObject(*sample, 1);
    Object::DestroyObject(sample);
    Bytes stored;
    stored.Text("preload");
    stored.Int(3);
    stored.Ref(0, 2);
    stored.Ref(1, 5);
    stored.Ref(0, 3);
    stored.Int(2);
    stored.Text("shared/x");
    stored.Text("other");
    stored.data.push_back(1);
    // Must happen before WriteAssets, which appends more objects and would make back() a different
    // one.
    writer.objects.back().bytes = stored.data;
    SerializedFileWriter::External external;
    external.pathName = b.c_str();
    writer.externals.push_back(external);
    const std::string a = WriteAssets(writer, "sharedassets0.assets", {{2, "two"}, {3, "three"}});

    LogCapture log;
    PreloadData* data = dynamic_ludex_cast<PreloadData>(Deref(pm->InstanceIDFromPathAndLocalID(a.c_str(), 1)));
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data->GetName(), "preload");
    EXPECT_EQ(Dependencies(*data), (std::vector<std::string>{"shared/x", "other"}));
    EXPECT_TRUE(data->GetExplicitDataLayout());

    const std::vector<int32_t> ids = AssetIDs(*data);
    // The stored references in order: (0, 2) and (0, 3) point into this file, while (1, 5) goes
    // through the external to the other one.
    const std::pair<std::string, int64_t> where[] = {{a, 2}, {b, 5}, {a, 3}};
    const char* names[] = {"two", "five", "three"};
    ASSERT_EQ(ids.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(ids[i], pm->InstanceIDFromPathAndLocalID(where[i].first.c_str(), where[i].second));
        PreloadTestAsset* asset = dynamic_ludex_cast<PreloadTestAsset>(Deref(ids[i]));
        ASSERT_NE(asset, nullptr);
        EXPECT_STREQ(asset->GetName(), names[i]);
    }
    // The streamed message is evaluated only when the check fails, so Messages()[0] is read only
    // if something was logged.
    EXPECT_EQ(log.Count(), 0u) << log.Messages()[0];
}
