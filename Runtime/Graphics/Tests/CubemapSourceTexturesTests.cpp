// A cube map's list of source textures in its streamed form, through a serialized file and under
// reference remapping.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
    // Exchanges two ids and returns others unchanged. It also records the ids in the order they
    // are visited, so a test can tell which references were offered even when nothing is written
    // back.
    class SwapIDs : public GenerateIDFunctor
    {
    public:
        SwapIDs(int32_t a, int32_t b) : m_A(a), m_B(b) {}
        int32_t GenerateInstanceID(int32_t oldInstanceID, uint32_t) override
        {
            seen.push_back(oldInstanceID);
            return oldInstanceID == m_A ? m_B : oldInstanceID == m_B ? m_A : oldInstanceID;
        }
        std::vector<int32_t> seen;

    private:
        int32_t m_A;
        int32_t m_B;
    };

    class CubemapSourcesTest : public ::testing::Test
    {
    protected:
        void SetUp() override { ObjectModelTests::EnsureObjectModelStarted(); }
        // Owns the cleanup for cubes made by NewCubemap, so tests must not destroy them. m_Device
        // is a fixture member and is still alive at this point.
        void TearDown() override
        {
            for (Cubemap* cube : m_Cubes)
                Object::DestroyObject(cube);
        }
        // The ids are stored as given and need not belong to a loaded texture; 0 makes an empty
        // reference. The fixture keeps the returned cube and destroys it in TearDown.
        Cubemap* NewCubemap(const std::vector<int32_t>& ids)
        {
            Cubemap* cube = static_cast<Cubemap*>(
                Object::Produce(TypeOf<Cubemap>(), TypeOf<Cubemap>(), 0, kMemBaseObject, kCreateObjectDefault));
            m_Cubes.push_back(cube);
            dynamic_array<PPtr<Texture2D>> sources(kMemTempAlloc);
            for (int32_t id : ids)
            {
                PPtr<Texture2D> source;
                source.SetInstanceID(id);
                sources.push_back(source);
            }
            cube->SetSourceTextures(sources);
            return cube;
        }
        std::vector<int32_t> Ids(const Cubemap& cube)
        {
            std::vector<int32_t> ids;
            for (const PPtr<Texture2D>& source : cube.GetSourceTextures())
                ids.push_back(source.GetInstanceID());
            return ids;
        }

        ScopedRecordingGfxDevice m_Device;
        std::vector<Cubemap*> m_Cubes;
    };
}

TEST_F(CubemapSourcesTest, StreamedListIsACountAndTwelveBytesARefAndReadsBackToItsSize)
{
    for (size_t count : {size_t(0), size_t(2)})
    {
        Cubemap* cube = NewCubemap(std::vector<int32_t>(count, 0));
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToVector(*cube, bytes);
        // The list is the last thing in the stream, so it can be found from the end: a 4-byte
        // count, then 12 bytes for each reference. Two references make a tail of 28 bytes, and an
        // empty list is the count alone.
        const size_t tail = 4 + 12 * count;
        ASSERT_GE(bytes.size(), tail);
        int32_t stored = -1;
        std::memcpy(&stored, bytes.data() + bytes.size() - tail, 4);
        EXPECT_EQ(int32_t(count), stored);
        for (size_t i = bytes.size() - tail + 4; i < bytes.size(); ++i)
            EXPECT_EQ(0, bytes[i]) << "empty references";

        // Starting with six entries means that reading has to shrink the list to 0 or 2; a reader
        // that merely appended or grew it would fail.
        Cubemap* read = NewCubemap({0, 0, 0, 0, 0, 0});
        LogCapture quiet;  // the texture part, never initialised, names its format
        ReadObjectFromVector(read, bytes);
        EXPECT_EQ(count, read->GetSourceTextures().size());
    }
}

TEST_F(CubemapSourcesTest, ASerializedFileWithATypeTreeSizesTheList)
{
    Cubemap* cube = NewCubemap({0, 0, 0});
    SerializedFileWriter writer;
    writer.AddObject(*cube, 4);
    const std::vector<uint8_t> file = writer.Write();
    SerializedFile* serialized = new SerializedFile();
    ASSERT_EQ(0, serialized->InitializeReadFromMemory("cube.assets", file.data(), file.size(), 0));
    Cubemap* read = NewCubemap({0, 0, 0, 0, 0, 0});
    LogCapture quiet;
    // The 4 is the id under which the writer stored the cube. The target starts with six sources
    // and must end with the three from the file.
    serialized->ReadObject(4, 1, true, nullptr, nullptr, *read);
    serialized->Release();
    EXPECT_EQ(3u, read->GetSourceTextures().size());
}

TEST_F(CubemapSourcesTest, RemappingReplacesReferencesOnlyWhenItWritesBack)
{
    Texture2D* a = ObjectModelTests::NewTestObject<Texture2D>();
    Texture2D* b = ObjectModelTests::NewTestObject<Texture2D>();
    const int32_t ida = a->GetInstanceID();
    const int32_t idb = b->GetInstanceID();
    for (bool writeBack : {false, true})
    {
        Cubemap* cube = NewCubemap({ida, idb});
        SwapIDs functor(ida, idb);
        PPtrRemapTransfer remap(0, &functor, writeBack);
        // The transfer visits the cube's other references too. The source list comes last, so its
        // two ids are the final entries in seen, in list order.
        cube->VirtualTransfer(remap);
        ASSERT_GE(functor.seen.size(), 2u);
        EXPECT_EQ(ida, functor.seen[functor.seen.size() - 2]);
        EXPECT_EQ(idb, functor.seen.back());
        // The functor is asked in both modes, but its answers are stored only with writeBack: {a,
        // b} becomes {b, a}, and otherwise stays as it was.
        const std::vector<int32_t> want = writeBack ? std::vector<int32_t>{idb, ida} : std::vector<int32_t>{ida, idb};
        EXPECT_EQ(want, Ids(*cube));
    }
    Object::DestroyObject(a);
    Object::DestroyObject(b);
}

TEST_F(CubemapSourcesTest, DamagedStreamsReadNoMoreReferencesThanTheyHold)
{
    Cubemap* cube = NewCubemap({0, 0, 0, 0});
    dynamic_array<uint8_t> good(kMemTempAlloc);
    WriteObjectToVector(*cube, good);
    Cubemap* read = NewCubemap({});
    LogCapture quiet;
    // A fixed start value gives the same edits on each run, so a failing round can be repeated.
    // The unsigned arithmetic wraps by design, and the shift drops the low bits, which vary least
    // in such a generator.
    uint32_t state = 11;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int round = 0; round < 400; ++round)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(good.begin(), good.end());
        // Mostly the tail: the count and the references.
        for (int e = 0, edits = 1 + int(next() % 3); e < edits; ++e)
        {
            // About half of the edits fall in the last 52 bytes, which is the 4-byte count plus
            // four references of 12 bytes. The rest can hit the whole stream.
            const size_t at = next() % 2 == 0 ? bytes.size() - 1 - next() % 52 : next() % bytes.size();
            bytes[at] = uint8_t(next());
        }
        // About a third of the rounds also cut the stream to a shorter length, possibly to
        // nothing.
        if (next() % 3 == 0)
            bytes.resize_initialized(next() % bytes.size());
        ReadObjectFromVector(read, bytes);
        // A damaged count may claim far more than the stream holds, so the list is bounded by the
        // bytes available: 30 bytes allow at most 2 references. The same cube is read into each
        // round, so entries left from an earlier round would break the bound as well.
        ASSERT_LE(read->GetSourceTextures().size() * 12, bytes.size()) << round;
    }
}

TEST_F(CubemapSourcesTest, TypeTreeDescribesTheListAsAnAlignedVectorOfReferences)
{
    Cubemap* cube = NewCubemap({0, 0});
    TypeTree tree(kMemTypeTree);
    ASSERT_TRUE(GenerateTypeTree(cube, 0, tree));
    // The list is the root's last child, matching its place at the end of the stream. The null
    // checks that follow guard the node accesses after them.
    const TypeTreeIterator field = tree.Root().Children().Last();
    ASSERT_FALSE(field.IsNull());
    EXPECT_STREQ("m_SourceTextures", field.Name());
    EXPECT_STREQ("vector", field.Type());
    EXPECT_NE(0u, field.GetNode().metaFlags & TransferMetaFlags::AlignAfter);
    const TypeTreeIterator array = field.Children();
    ASSERT_FALSE(array.IsNull());
    EXPECT_STREQ("Array", array.Name());
    EXPECT_STREQ("Array", array.Type());
    EXPECT_NE(0u, array.GetNode().metaFlags & TransferMetaFlags::AlignAfter) << "aligned after the array";
    const TypeTreeIterator size = array.Children();
    ASSERT_FALSE(size.IsNull());
    EXPECT_STREQ("size", size.Name());
    EXPECT_STREQ("int", size.Type());
    // The array's children are the count and one sample element that describes them all. That
    // element is an int followed by an SInt64, 4 + 8 bytes, which gives the 12 bytes a reference
    // that the streamed form uses.
    const TypeTreeIterator element = size.Next();
    ASSERT_FALSE(element.IsNull());
    EXPECT_STREQ("data", element.Name());
    EXPECT_STREQ("PPtr<Texture2D>", element.Type());
    const TypeTreeIterator fileID = element.Children();
    ASSERT_FALSE(fileID.IsNull());
    EXPECT_STREQ("m_FileID", fileID.Name());
    EXPECT_STREQ("int", fileID.Type());
    ASSERT_FALSE(fileID.Next().IsNull());
    EXPECT_STREQ("m_PathID", fileID.Next().Name());
    EXPECT_STREQ("SInt64", fileID.Next().Type());
}
