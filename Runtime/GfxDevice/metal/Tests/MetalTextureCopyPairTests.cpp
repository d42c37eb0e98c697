// Pairing the two textures of a copy: common slices and mips, whether the destination takes a view
// in the source's format, and ids that do not resolve.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/metal/MetalTextureCopyPair.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    // Makes an 8 x 8 texture without a device. The depth is 4 for a volume and 1 otherwise, so the
    // volume case can show that depth does not count as slices.
    mtl::Ref<mtl::Texture> CopyPairTexture(uint64_t type, uint64_t format, uint64_t arrayLength = 1, uint64_t mips = 1)
    {
        mtl::TextureDescriptor descriptor;
        descriptor.textureType = type;
        descriptor.pixelFormat = format;
        descriptor.width = 8;
        descriptor.height = 8;
        descriptor.depth = type == mtl::kTextureType3D ? 4 : 1;
        descriptor.arrayLength = arrayLength;
        descriptor.mipmapLevelCount = mips;
        return mtl::Make<mtl::Texture>(descriptor);
    }
    constexpr uint64_t kCubeArrayType = 6;
    constexpr uint64_t kRGBA8 = 70, kBGRA8 = 80, kR8Snorm = 12, kRGBA16Float = 115;
}

TEST(MetalTextureCopyPair, SlicesAndMipsAreThoseBothTexturesHave)
{
    struct Case
    {
        const char* name;
        mtl::Ref<mtl::Texture> source, destination;
        uint32_t slices, mips;
    };
    // Counts are the smaller of the two sides: cubes with 4 and 3 mips share 3, arrays of 4 and 2
    // share 2 slices. A cube gives its 6 faces, while a volume of depth 4 gives 1 slice, and so
    // does a cube array of length 2.
    const Case cases[] = {
        {"cube into cube", CopyPairTexture(mtl::kTextureTypeCube, kRGBA8, 1, 4),
            CopyPairTexture(mtl::kTextureTypeCube, kRGBA8, 1, 3), 6, 3},
        {"array of 4 into array of 2", CopyPairTexture(mtl::kTextureType2DArray, kRGBA8, 4),
            CopyPairTexture(mtl::kTextureType2DArray, kRGBA8, 2), 2, 1},
        {"volume", CopyPairTexture(mtl::kTextureType3D, kRGBA8), CopyPairTexture(mtl::kTextureType3D, kRGBA8), 1, 1},
        {"cube array", CopyPairTexture(kCubeArrayType, kRGBA8, 2), CopyPairTexture(kCubeArrayType, kRGBA8, 2), 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TextureCopyPair pair = MakeTextureCopyPair(c.source, c.destination, false);
        EXPECT_EQ(c.slices, pair.sliceCount);
        EXPECT_EQ(c.mips, pair.mipCount);
        // The pair was built from textures rather than ids, so there is no destination id to
        // report.
        EXPECT_EQ(0u, pair.destinationID);
        EXPECT_EQ(1u, pair.blockDimension);
    }
}

TEST(MetalTextureCopyPair, ViewCompatibilityFollowsTheDestinationFormat)
{
    struct Case
    {
        uint64_t source, destination;
        bool allowView, compatible;
    };
    // Equal formats are compatible even when views are not allowed. Different ones are refused for
    // the two destinations kBGRA8 and kRGBA16Float unless a view is allowed, while kR8Snorm is
    // accepted without one.
    const Case cases[] = {
        {kRGBA8, kBGRA8, false, false}, {kRGBA8, kBGRA8, true, true}, {kRGBA8, kRGBA8, false, true},
        {kBGRA8, kRGBA16Float, false, false}, {kRGBA8, kR8Snorm, false, true},  // not in the refusing set
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.source) + " into " + std::to_string(c.destination));
        const TextureCopyPair pair = MakeTextureCopyPair(CopyPairTexture(mtl::kTextureType2D, c.source),
            CopyPairTexture(mtl::kTextureType2D, c.destination), c.allowView);
        EXPECT_EQ(c.compatible, pair.viewCompatible);
    }
}

TEST(MetalTextureCopyPair, IdsResolveThroughTheMapAndUnknownOnesGiveNoTextures)
{
    MetalDeviceTestSupport support;
    const mtl::Ref<mtl::Texture> source = CopyPairTexture(mtl::kTextureType2D, kRGBA8);
    const mtl::Ref<mtl::Texture> destination = CopyPairTexture(mtl::kTextureType2D, kRGBA8);
    // The map is reached through free functions, so these entries are removed by hand at the end.
    RegisterMetalTexture(5101, source);
    RegisterMetalTexture(5102, destination);
    const TextureCopyPair pair = MakeTextureCopyPair(5101, 5102, false);
    EXPECT_EQ(source, pair.source);
    EXPECT_EQ(destination, pair.destination);
    EXPECT_EQ(5102u, pair.destinationID);
    EXPECT_EQ(1u, pair.sliceCount);

    LogCapture log;
    // The first pair fails on its source and the second on its destination. In both cases the side
    // that does resolve is dropped as well, so a caller never gets half a pair.
    for (const TextureCopyPair& none :
        {MakeTextureCopyPair(0x100000, 5102, false), MakeTextureCopyPair(5101, 5199, false)})
    {
        EXPECT_FALSE(none.source);
        EXPECT_FALSE(none.destination);
        EXPECT_EQ(0u, none.destinationID);
        EXPECT_EQ(0u, none.sliceCount);
    }
    // The id 0x100000 is 1048576, one past the largest valid id. 5199 is within the range and
    // merely has no texture.
    EXPECT_TRUE(log.Contains("Resource ID out of range in GetResource: 1048576 (max is 1048575)"));
    support.Device().DeleteTexture(5101);
    support.Device().DeleteTexture(5102);
}
