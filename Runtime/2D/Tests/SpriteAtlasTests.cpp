// The sprite atlas asset: lookup by a sprite's render-data key, the stored form, repeated keys in a
// stored map, and reads of damaged bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
    // Packs sprites with chosen keys into an atlas, writes it to a byte buffer and reads that
    // buffer into a second atlas, whose lookups are then checked. Some tests edit the buffer in
    // between, by finding a key's bytes and working out offsets from the stored layout. That
    // layout is fixed by the type tree test, so a change to the stored fields has to be carried
    // into the hand-computed offsets as well. The x of a texture rect marks which element a lookup
    // returned.
    template<class T>
    T* ProduceAtlasTestObject()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    class SpriteAtlasTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            m_Page = Make<Texture2D>();
            m_Page->InitTexture(64, 64, kTexFormatRGBA32);
        }
        void TearDown() override
        {
            // Each object is destroyed here once. The entries are never cleared, so a test must
            // not destroy an object it got from Make.
            for (Object* o : m_Objects)
                Object::DestroyObject(o);
        }
        template<class T>
        T* Make()
        {
            T* o = ProduceAtlasTestObject<T>();
            m_Objects.push_back(o);
            return o;
        }
        Sprite* MakeKeyedSprite(const char* name, uint32_t word, int64_t id)
        {
            Sprite* sprite = Make<Sprite>();
            sprite->SetName(name);
            // The GUID is four consecutive words, so 0x10 gives 0x10, 0x11, 0x12, 0x13. Sprites
            // that should share no words need bases at least 4 apart.
            sprite->SetRenderDataKey(LudexGUID(word, word + 1, word + 2, word + 3), id);
            return sprite;
        }
        SpriteAtlasData MakeData(float x, uint32_t rotation)
        {
            SpriteAtlasData data;
            data.texture = m_Page;
            data.textureRect = Rectf(x, 2, 16, 8);
            data.textureRectOffset = Vector2f(1, 2);
            data.atlasRectOffset = Vector2f(x, 2);
            data.uvTransform = Vector4f(100, 8, 100, 4);
            data.downscaleMultiplier = 0.5f;
            // Bit 0 is set and the rotation starts at bit 2, so rotation 3 gives 1 | 12 = 13.
            data.settingsRaw = 1u | (rotation << 2);
            return data;
        }

        Texture2D* m_Page = nullptr;
        std::vector<Object*> m_Objects;
    };
}

TEST_F(SpriteAtlasTest, StoredFormRoundTripsAndLooksUpByKey)
{
    Sprite* a = MakeKeyedSprite("a", 0x10, 7);
    Sprite* b = MakeKeyedSprite("b", 0x10, 8);  // same GUID, other id
    // Has a's id under another GUID, while b has a's GUID with another id. A lookup that compared
    // one half of the key would return the wrong element for one of them.
    Sprite* stranger = MakeKeyedSprite("c", 0x99, 7);
    SpriteAtlas* atlas = Make<SpriteAtlas>();
    atlas->SetTag("hud");
    atlas->SetIsVariant(true);
    atlas->AddPackedSprite(*a, MakeData(0, 0));
    atlas->AddPackedSprite(*b, MakeData(16, 3));

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*atlas, bytes);
    SpriteAtlas* read = Make<SpriteAtlas>();
    ReadObjectFromVector(read, bytes);
    EXPECT_STREQ("hud", read->GetTag().c_str());
    EXPECT_TRUE(read->IsVariant());
    ASSERT_EQ(2u, read->GetPackedSprites().size());
    // The stored reference resolves to the same sprite object, which works because the sprites are
    // still alive when the atlas is read.
    EXPECT_EQ(b, (Sprite*)read->GetPackedSprites()[1]);
    ASSERT_EQ(2u, read->GetPackedSpriteNames().size());
    // Names are stored in the same order as the sprites, so index 1 is b in both lists.
    EXPECT_STREQ("b", read->GetPackedSpriteNames()[1].c_str());
    const SpriteAtlasData* found = read->FindRenderData(*b);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(m_Page, (Texture2D*)found->texture);
    EXPECT_TRUE(found->alphaTexture.IsNull());
    EXPECT_EQ(Rectf(16, 2, 16, 8), found->textureRect);
    EXPECT_EQ(Vector4f(100, 8, 100, 4), found->uvTransform);
    EXPECT_EQ(0.5f, found->downscaleMultiplier);
    EXPECT_EQ(1u | (3u << 2), found->settingsRaw);
    // a's rect starts at 0 and b's at 16, so the two elements have kept their own data.
    EXPECT_EQ(0.0f, read->FindRenderData(*a)->textureRect.x);
    EXPECT_EQ(nullptr, read->FindRenderData(*stranger));
    EXPECT_TRUE(read->CanBindTo(a));
    EXPECT_FALSE(read->CanBindTo(stranger));
    // A null sprite is a valid argument and simply cannot be bound.
    EXPECT_FALSE(read->CanBindTo(nullptr));

    // A read replaces the map: an empty atlas binds nothing.
    dynamic_array<uint8_t> empty(kMemTempAlloc);
    WriteObjectToVector(*Make<SpriteAtlas>(), empty);
    ReadObjectFromVector(read, empty);
    EXPECT_EQ(nullptr, read->FindRenderData(*a));
    EXPECT_FALSE(read->CanBindTo(b));
}

TEST_F(SpriteAtlasTest, RepeatedStoredKeysKeepTheFirstElement)
{
    Sprite* a = MakeKeyedSprite("a", 0x20, 1);
    Sprite* b = MakeKeyedSprite("b", 0x30, 2);
    SpriteAtlas* atlas = Make<SpriteAtlas>();
    atlas->AddPackedSprite(*a, MakeData(0, 0));
    atlas->AddPackedSprite(*b, MakeData(32, 0));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*atlas, bytes);

    // Give b's stored element a's key.
    auto keyBytes = [](uint32_t word, int64_t id) {
        // The key as stored: 16 bytes of GUID words, then 8 bytes of id, in native byte order and
        // without padding.
        std::vector<uint8_t> k(24);
        const uint32_t words[4] = {word, word + 1, word + 2, word + 3};
        std::memcpy(k.data(), words, 16);
        std::memcpy(k.data() + 16, &id, 8);
        return k;
    };
    const std::vector<uint8_t> keyA = keyBytes(0x20, 1), keyB = keyBytes(0x30, 2);
    const auto at = [&](const std::vector<uint8_t>& k) {
        // Gives the buffer's size when the key is not found, which is why both offsets are
        // asserted to be below it.
        return size_t(std::search(bytes.begin(), bytes.end(), k.begin(), k.end()) - bytes.begin());
    };
    // Both offsets are taken before the overwrite; afterwards a's key is in the buffer twice and
    // b's not at all.
    const size_t offsetA = at(keyA), offsetB = at(keyB);
    ASSERT_LT(offsetA, bytes.size());
    ASSERT_LT(offsetB, bytes.size());
    std::memcpy(bytes.data() + offsetB, keyA.data(), keyA.size());

    SpriteAtlas* read = Make<SpriteAtlas>();
    ReadObjectFromVector(read, bytes);
    EXPECT_EQ(1u, read->GetRenderDataMap().size());
    ASSERT_NE(nullptr, read->FindRenderData(*a));
    // The order of the stored map is not assumed. If a's element comes first the kept x is 0,
    // otherwise it is 32 from b's element, which now carries a's key.
    EXPECT_EQ(offsetA < offsetB ? 0.0f : 32.0f, read->FindRenderData(*a)->textureRect.x);
    EXPECT_EQ(nullptr, read->FindRenderData(*b));
}

TEST_F(SpriteAtlasTest, NegativeStoredMapCountReadsAsEmptyAndTheFieldsAfterItStillRead)
{
    SpriteAtlas* atlas = Make<SpriteAtlas>();
    atlas->AddPackedSprite(*MakeKeyedSprite("a", 0x40, 5), MakeData(0, 0));
    atlas->SetTag("hud");
    atlas->SetIsVariant(true);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*atlas, bytes);
    // The map's count is the word before its first key; the key's GUID starts with 0x40.
    const uint8_t firstWord[4] = {0x40, 0, 0, 0};
    // Four bytes are a short pattern that could also turn up earlier in the buffer, so the word in
    // front of the match is checked below to be the count 1.
    const uint8_t* key = std::search(bytes.begin(), bytes.end(), firstWord, firstWord + 4);
    ASSERT_LT(size_t(key - bytes.begin()), bytes.size());
    // Without four bytes before the match, the unsigned subtraction below would wrap around.
    ASSERT_GE(key - bytes.begin(), 4);
    const size_t countAt = size_t(key - bytes.begin()) - 4;
    int32_t count = 0;
    std::memcpy(&count, bytes.data() + countAt, 4);
    ASSERT_EQ(1, count);
    // Drop the element so the tag follows the count directly, then store a negative count.
    const size_t elementEnd = countAt + 4 + 24 + 2 * 12 + 14 * 4;
    // A count read as empty consumes no element, so bytes left here would be taken for the tag.
    bytes.erase(bytes.begin() + countAt + 4, bytes.begin() + elementEnd);
    count = -3;
    std::memcpy(bytes.data() + countAt, &count, 4);

    SpriteAtlas* read = Make<SpriteAtlas>();
    ReadObjectFromVector(read, bytes);
    EXPECT_EQ(0u, read->GetRenderDataMap().size());
    EXPECT_STREQ("hud", read->GetTag().c_str());
    EXPECT_TRUE(read->IsVariant());
    // The packed sprites are stored before the map, so the edit does not affect them.
    EXPECT_EQ(1u, read->GetPackedSprites().size());
}

TEST_F(SpriteAtlasTest, DamagedBytesReadWithoutReachingPastTheInput)
{
    SpriteAtlas* atlas = Make<SpriteAtlas>();
    atlas->SetTag("level");
    // The GUID bases are 0x40, 0x48 and 0x50, so no two sprites share a word.
    for (int i = 0; i < 3; ++i)
        atlas->AddPackedSprite(*MakeKeyedSprite("s", uint32_t(0x40 + i * 8), i), MakeData(float(i) * 8, uint32_t(i)));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*atlas, bytes);
    SpriteAtlas* read = Make<SpriteAtlas>();
    // Has the key of the first packed sprite, so the lookups after a read can hit an element as
    // well as miss.
    Sprite* probe = MakeKeyedSprite("p", 0x40, 0);
    for (size_t i = 0; i < bytes.size(); i += 2)
    {
        dynamic_array<uint8_t> mutated(bytes);
        // i is even, so 0xA5 + i is odd and the mask is never zero: the byte at i changes in every
        // round. The copy is new each time, so one byte is damaged at a time.
        mutated[i] ^= uint8_t(0xA5 + i);
        // Nothing is asserted about the result; the test is that the read and the lookup after it
        // complete. The same atlas is read into throughout, so each read also starts from what the
        // last one left.
        ReadObjectFromVector(read, mutated);
        (void)read->CanBindTo(probe);
        dynamic_array<uint8_t> cut(kMemTempAlloc);
        // Keeps the first i bytes, beginning with an empty input at i = 0.
        cut.assign(bytes.begin(), bytes.begin() + i);
        ReadObjectFromVector(read, cut);
        (void)read->FindRenderData(*probe);
    }
}

TEST_F(SpriteAtlasTest, StoredLayoutFollowsTheAtlasTypeTree)
{
    TypeTree tree;
    ASSERT_TRUE(GenerateTypeTree(Make<SpriteAtlas>(), 0, tree));
    std::vector<std::string> lines;
    // Each node becomes one line of level, type and name, with "align" added where the flag is
    // set, as alignment also decides where the next field starts.
    for (const TypeTreeNode& n : tree.data->nodes)
    {
        std::string line = std::to_string(n.level) + " " + tree.GetString(n.typeStrOffset) + " " +
            tree.GetString(n.nameStrOffset);
        if (n.metaFlags & 0x4000)
            line += " align";
        lines.push_back(line);
    }
    // The map carries no align mark. Its elements are made of 4-byte and 8-byte fields, so the tag
    // follows the last element directly.
    const std::vector<std::string> expected = {"0 SpriteAtlas Base", "1 string m_Name align", "2 Array Array align",
        "3 int size", "3 char data", "1 vector m_PackedSprites align", "2 Array Array", "3 int size",
        "3 PPtr<Sprite> data", "4 int m_FileID", "4 SInt64 m_PathID", "1 vector m_PackedSpriteNamesToIndex align",
        "2 Array Array", "3 int size", "3 string data", "4 Array Array align", "5 int size", "5 char data",
        "1 map m_RenderDataMap", "2 Array Array", "3 int size", "3 pair data", "4 pair first", "5 GUID first",
        "6 unsigned int data[0]", "6 unsigned int data[1]", "6 unsigned int data[2]", "6 unsigned int data[3]",
        "5 SInt64 second", "4 SpriteAtlasData second", "5 PPtr<Texture2D> texture", "6 int m_FileID",
        "6 SInt64 m_PathID", "5 PPtr<Texture2D> alphaTexture", "6 int m_FileID", "6 SInt64 m_PathID",
        "5 Rectf textureRect", "6 float x", "6 float y", "6 float width", "6 float height",
        "5 Vector2f textureRectOffset", "6 float x", "6 float y", "5 Vector2f atlasRectOffset", "6 float x",
        "6 float y", "5 Vector4f uvTransform", "6 float x", "6 float y", "6 float z", "6 float w",
        "5 float downscaleMultiplier", "5 unsigned int settingsRaw", "1 string m_Tag align", "2 Array Array align",
        "3 int size", "3 char data", "1 bool m_IsVariant align"};
    // Runs to the longer of the two lists, so a missing or extra node shows up as a mismatch with
    // its index and neither list is read past its end.
    for (size_t i = 0; i < std::max(expected.size(), lines.size()); ++i)
        EXPECT_EQ(i < expected.size() ? expected[i] : "", i < lines.size() ? lines[i] : "") << i;
}

TEST_F(SpriteAtlasTest, ConvertingReadFindsTheSameKeysInEitherByteOrder)
{
    // The bytes within each word and within the id all differ, so a field that is not swapped, or
    // is swapped at the wrong width, gives another key. b's negative id covers the sign.
    Sprite* a = MakeKeyedSprite("a", 0x01020304, 0x0102030405060708);
    Sprite* b = MakeKeyedSprite("b", 0x10, -2);
    SpriteAtlas* atlas = Make<SpriteAtlas>();
    atlas->SetTag("hud");
    atlas->AddPackedSprite(*a, MakeData(0, 1));
    atlas->AddPackedSprite(*b, MakeData(16, 2));
    TypeTree tree;
    ASSERT_TRUE(GenerateTypeTree(atlas, 0, tree));
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToVector(*atlas, written);
    const std::vector<uint8_t> little(written.begin(), written.end());
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "other byte order" : "native byte order");
        // The swap follows the type tree, because each field has to be reversed at its own width:
        // a key is four 4-byte words and one 8-byte id, not one 24-byte block.
        std::vector<uint8_t> stored = swapped ? SerializedFileWriter::SwapObjectBytes(tree, little) : little;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(stored.begin(), stored.end());
        // A new atlas per round, so the second round cannot pass on what the first one read.
        SpriteAtlas* read = Make<SpriteAtlas>();
        MemoryCacheReader source(bytes);
        SafeBinaryRead transfer;
        // The flag is given only for the swapped bytes; the tree describes the fields the same way
        // in both rounds.
        transfer.Setup(tree.Root(), 0, int64_t(bytes.size()),
            swapped ? uint32_t(TransferInstructionFlags::SwapByteOrder) : 0u, kMemBaseObject);
        transfer.InitRead(source);
        read->VirtualTransfer(transfer);
        EXPECT_STREQ("hud", read->GetTag().c_str());
        ASSERT_NE(nullptr, read->FindRenderData(*a));
        ASSERT_NE(nullptr, read->FindRenderData(*b));
        // The shift binds tighter than the or, so this is 4 | 1 = 5, for rotation 1.
        EXPECT_EQ(1u << 2 | 1u, read->FindRenderData(*a)->settingsRaw);
        EXPECT_EQ(16.0f, read->FindRenderData(*b)->textureRect.x);
    }
}
