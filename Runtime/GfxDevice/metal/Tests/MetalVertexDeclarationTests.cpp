/*
 * Tests that a Metal vertex declaration keeps an exact copy of the layout it was made from, and
 * that the device returns the same declaration for an equal layout and a separate one when any
 * channel entry differs.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Runtime/GfxDevice/metal/VertexDeclarationMetal.h"

TEST(MetalVertexDeclaration, KeepsItsLayoutAndIsCachedByTheWholeLayout)
{
    MetalDeviceTestSupport support;
    GfxDeviceMetal& device = support.Device();
    VertexChannelsInfo layout = {};
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    layout.channels[3] = ChannelInfo{0, 12, 2, 4};
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    ASSERT_NE(nullptr, declaration);
    EXPECT_EQ(1u, declaration->streamMask);
    const VertexDeclarationMetal* metal = static_cast<const VertexDeclarationMetal*>(declaration);
    // The comparison is bytewise over the whole struct, so unused channels must be copied as well.
    EXPECT_EQ(0, std::memcmp(&layout, &metal->channels, sizeof(layout)));
    EXPECT_EQ(declaration, device.GetVertexDeclaration(layout));
    // Declarations are device memory.
    EXPECT_EQ(GetMemoryManager().GetAllocator(kMemGfxDevice), GetMemoryManager().FindAllocatorOfPointer(declaration));

    // A difference in a channel not in use still makes another declaration.
    VertexChannelsInfo other = layout;
    other.channels[5] = ChannelInfo{0, 0, 0, 0x10};
    EXPECT_NE(declaration, device.GetVertexDeclaration(other));
    other.channels[1] = ChannelInfo{1, 0, 0, 3};
    // Channel 1 reads stream 1 and the others stream 0, so the mask is 1 | 2 = 3.
    EXPECT_EQ(3u, device.GetVertexDeclaration(other)->streamMask);
}
