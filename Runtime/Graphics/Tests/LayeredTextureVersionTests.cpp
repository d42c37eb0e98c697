// Volume textures stored by the first layout: a texture format and a mip flag instead of a graphics
// format and a mip count; and the meta flags of the 2D array's stored fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/LayeredTextures.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Testing/LogCapture.h"

namespace
{
    // Writes the version 1 field order through the ordinary object serialization, so one object
    // supplies both the type tree and a matching byte stream, which are then read into a current
    // Texture3D. The order, names and alignment in Transfer are the stored layout, so changing any
    // of them changes what the test proves.
    class Texture3DVersion1 : public NamedObject
    {
        LUDEX_DECLARE_OBJECT(Texture3DVersion1, NamedObject)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        Texture3DVersion1(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        std::vector<uint8_t> pixels;
        int32_t format = 4;  // RGBA32
        bool mipMap = true;
    };

    template<class TransferFunction>
    void Texture3DVersion1::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        // This number lands in the root node of the type tree. The reader is set up with that
        // tree, so it can see that the data is older than the current layout.
        transfer.SetVersion(1);
        int32_t fallback = 4;
        bool downscale = false;
        transfer.Transfer(fallback, "m_ForcedFallbackFormat");
        transfer.Transfer(downscale, "m_DownscaleFallback");
        // The bool before this takes one byte. The padding puts the next int on a four-byte
        // boundary and is part of the stored form.
        transfer.Align();
        // The sizes in the test's case table are worked out from 16x8x4, so the two must change
        // together.
        int32_t colorSpace = 0, width = 16, height = 8, depth = 4;
        uint32_t dataSize = uint32_t(pixels.size());
        transfer.Transfer(colorSpace, "m_ColorSpace");
        transfer.Transfer(format, "m_Format");
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(depth, "m_Depth");
        transfer.Transfer(mipMap, "m_MipMap");
        transfer.Align();
        transfer.Transfer(dataSize, "m_DataSize");
        TextureSettings settings;
        transfer.Transfer(settings, "m_TextureSettings");
        bool readable = true;
        transfer.Transfer(readable, "m_IsReadable");
        transfer.Align();
        // The byte count is stored twice, in m_DataSize and in the header of the image data. Both
        // come from the vector, so they agree for any size the test picks.
        int32_t count = int32_t(pixels.size());
        transfer.TransferTypelessDataHeader(count, "image data");
        transfer.TransferTypelessDataData(count, pixels.data());
        StreamingInfo stream;
        transfer.TransferStreamingInfo(stream, "m_StreamData");
    }

    LUDEX_IMPLEMENT_CLASS(Texture3DVersion1, NamedObject, 938213, "")
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(Texture3DVersion1)
}

TEST(LayeredTextureVersionTest, AVersionOneVolumeReadsItsMipFlagAndTextureFormat)
{
    ObjectModelTests::EnsureObjectModelStarted();
    struct Case
    {
        bool mipMap;
        size_t dataSize;  // RGBA8 16x8x4: 2048 + 256 + 32 + 8 + 4 with the full chain
        // The longest side sets the chain: 16, 8, 4, 2, 1 gives five levels. With the flag off
        // only the first level is stored, 16 * 8 * 4 * 4 = 2048 bytes.
        int mipCount;
    } const cases[] = {{true, 2348, 5}, {false, 2048, 1}};
    for (const Case& c : cases)
    {
        Texture3DVersion1* old = ObjectModelTests::NewTestObject<Texture3DVersion1>();
        old->mipMap = c.mipMap;
        old->pixels.resize(c.dataSize);
        // The product wraps at 256, so the last byte is 2347 * 7 = 16429, stored as 45, with mips
        // and 2047 * 7 = 14329, stored as 249, without.
        for (size_t i = 0; i < c.dataSize; ++i)
            old->pixels[i] = uint8_t(i * 7);
        TypeTree tree;
        ASSERT_TRUE(GenerateTypeTree(old, 0, tree));
        ASSERT_EQ(1, tree.data->nodes[0].version);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            MemoryCacheWriter sink(bytes);
            StreamedWriteTransfer write(0);
            write.GetCachedWriter().InitWrite(sink);
            old->VirtualTransfer(write);
            write.GetCachedWriter().CompleteWriting();
        }
        // The tree and the bytes stand on their own from here, so the writing object can go before
        // the reading starts.
        Object::DestroyObject(old);

        Texture3D* texture = ObjectModelTests::NewTestObject<Texture3D>();
        LogCapture log;
        MemoryCacheReader source(bytes);
        SafeBinaryRead read;
        // The reader gets the tree of the written object, not that of Texture3D; without it the
        // old fields could not be told from the current ones.
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
        read.InitRead(source);
        texture->VirtualTransfer(read);
        // Converting the old layout must be silent: a warning about a field would fail here.
        EXPECT_EQ(0u, log.Count()) << c.mipMap;
        EXPECT_EQ(c.mipCount, texture->GetMipmapCount());
        // The stored texture format 4 has become graphics format 8.
        EXPECT_EQ(8u, texture->GetData().m_Format);  // RGBA8 UNorm
        EXPECT_EQ(c.dataSize, texture->GetData().m_DataSize);
        ASSERT_NE(nullptr, texture->GetPixelData());
        // Checking the last byte shows that the block was read to its end and from the right
        // offset.
        EXPECT_EQ(uint8_t((c.dataSize - 1) * 7), texture->GetPixelData()[c.dataSize - 1]);
        Object::DestroyObject(texture);
    }
}

TEST(LayeredTextureVersionTest, TheArraysSizeFieldsAndImageDataCarryTheirMetaFlags)
{
    ObjectModelTests::EnsureObjectModelStarted();
    Texture2DArray* texture = ObjectModelTests::NewTestObject<Texture2DArray>();
    TypeTree tree;
    ASSERT_TRUE(GenerateTypeTree(texture, 0, tree));
    Object::DestroyObject(texture);
    // The current array layout is version 2, unlike the volume layout above.
    EXPECT_EQ(2, tree.Root().GetNode().version);
    const struct
    {
        const char* name;
        uint32_t flag;
    } fields[] = {
        {"m_ColorSpace", 16},
        {"m_Format", 16},
        {"m_Width", 16},
        {"m_Height", 16},
        {"m_Depth", 16},
        {"m_MipCount", 16},
        {"m_DataSize", 16},
        {"m_TextureSettings", 0},
        {"m_IsReadable", 0},
        {"image data", 1},
        {"m_StreamData", 0},
    };
    for (const auto& field : fields)
    {
        // Starts out empty, so a field that is missing from the tree fails the assertion with its
        // name before its node is used.
        TypeTreeIterator found;
        // Looks only at the direct children of the root, so a field of the same name nested in the
        // texture settings would not be found by mistake.
        for (TypeTreeIterator child = tree.Root().Children(); child; child = child.Next())
            if (std::string(child.Name()) == field.name)
                found = child;
        ASSERT_TRUE(found) << field.name;
        // Alignment is a flag of its own (0x4000), left out here.
        EXPECT_EQ(field.flag, found.GetNode().metaFlags & 0x3fffu) << field.name;
    }
}
