#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Platform/Metal/Metal.h"

TEST(MetalStandIn, MessagesToNilDoNothingAndAnswerZero)
{
    mtl::Ref<mtl::Device> device;
    // The reference is null, yet the arrow call must go through and return an empty reference,
    // unlike a C++ null dereference.
    EXPECT_FALSE(device->newBufferWithLength(16, 0));
    EXPECT_FALSE(device->newCommandQueue());
    EXPECT_FALSE(device->supportsFeatureSet(1));
    mtl::Ref<mtl::Buffer> buffer;
    EXPECT_EQ(0u, buffer->length());
    EXPECT_EQ(nullptr, buffer->contents());
    buffer->setLabel("ignored");
    EXPECT_EQ("", mtl::Buffer::Nil().label());
    mtl::Ref<mtl::CommandBuffer> commands;
    commands->commit();
    commands->waitUntilCompleted();
    // The handler must be dropped, not run at once: running it would fail the test.
    commands->addCompletedHandler([](mtl::CommandBuffer&) { FAIL() << "a nil buffer never completes"; });
    EXPECT_FALSE(commands->blitCommandEncoder());
    mtl::Ref<mtl::RenderCommandEncoder> encoder;
    encoder->pushDebugGroup("ignored");
    encoder->endEncoding();
    EXPECT_FALSE(encoder->ended());
    EXPECT_FALSE(mtl::Ref<mtl::Heap>()->newBufferWithLength(16, 0));
    EXPECT_EQ(nullptr, mtl::classNamed("NSObject"));
    EXPECT_EQ(nullptr, mtl::classNamed(nullptr));
}

TEST(MetalStandIn, ResourcesHoldRealMemoryAndHeapsPlaceThem)
{
    mtl::Ref<mtl::Device> device = mtl::Make<mtl::Device>();
    mtl::Ref<mtl::Buffer> buffer = device->newBufferWithLength(64, 0);
    std::memset(buffer->contents(), 0xAB, 64);
    EXPECT_EQ(0xAB, buffer->bytes()[63]);
    // Private storage still yields a buffer, but one without a CPU pointer.
    EXPECT_EQ(nullptr, device->newBufferWithLength(64, mtl::kResourceStorageModePrivate)->contents());

    mtl::Ref<mtl::TextureDescriptor> descriptor = mtl::RefCast<mtl::TextureDescriptor>(
        mtl::classNamed("MTLTextureDescriptor")->alloc_init());
    descriptor->setWidth(8);
    descriptor->setHeight(4);
    // 8 x 4 texels at 4 bytes each give 128 bytes, so the descriptor's default format takes 4
    // bytes a texel.
    EXPECT_EQ(8u * 4 * 4, device->newTextureWithDescriptor(descriptor)->texels().size());
    descriptor->setPixelFormat(0);
    EXPECT_FALSE(device->newTextureWithDescriptor(descriptor)) << "an invalid format makes no texture";

    mtl::Ref<mtl::HeapDescriptor> heapDescriptor = mtl::Make<mtl::HeapDescriptor>();
    heapDescriptor->setSize(1024);
    mtl::Ref<mtl::Heap> heap = device->newHeapWithDescriptor(heapDescriptor);
    mtl::Ref<mtl::Buffer> a = heap->newBufferWithLength(512, 0);
    mtl::Ref<mtl::Buffer> b = heap->newBufferWithLength(512, 0);
    EXPECT_TRUE(a && b);
    // The two 512-byte buffers fill the 1024-byte heap, so even one more byte gets no buffer.
    EXPECT_FALSE(heap->newBufferWithLength(1, 0)) << "full";
    EXPECT_EQ(0u, heap->maxAvailableSizeWithAlignment(256));
    // The range of a, 0 to 512, becomes reusable although a is still referenced; only b's 512
    // bytes still count as used.
    a->makeAliasable();
    EXPECT_EQ(512u, heap->usedSize());
    mtl::Ref<mtl::Buffer> c = heap->newBufferWithLength(256, 0);
    EXPECT_TRUE(c) << "placed over the aliasable range";
    // c holds 0 to 256. Freeing b's 512 to 1024 joins it to the unused 256 to 512, which makes one
    // run of 768 bytes.
    b = nullptr;  // a released resource gives its range back
    EXPECT_EQ(768u, heap->maxAvailableSizeWithAlignment(256)) << "256 to 1024 free";
    heapDescriptor->setStorageMode(mtl::kStorageModeMemoryless);
    EXPECT_FALSE(device->newHeapWithDescriptor(heapDescriptor));
}

TEST(MetalStandIn, ManualCompletionRunsHandlersInCommitOrder)
{
    // In manual mode a committed buffer stays scheduled until the test completes it or waits on
    // it, which makes the order below predictable.
    mtl::SetManualCompletion(true);
    mtl::ClearCommandLog();
    mtl::Ref<mtl::CommandQueue> queue = mtl::Make<mtl::Device>()->newCommandQueue();
    std::vector<uint64_t> completed;
    mtl::Ref<mtl::CommandBuffer> buffers[3];
    for (mtl::Ref<mtl::CommandBuffer>& buffer : buffers)
    {
        buffer = queue->commandBuffer();
        // The handler holds completed by reference, so the vector must outlive the last
        // completion.
        buffer->addCompletedHandler([&completed](mtl::CommandBuffer& done) { completed.push_back(done.serial()); });
        mtl::Ref<mtl::BlitCommandEncoder> blit = buffer->blitCommandEncoder();
        blit->endEncoding();
        buffer->commit();
    }
    EXPECT_EQ(mtl::kStatusScheduled, buffers[0]->status());
    EXPECT_EQ(3u, mtl::PendingCommandBufferCount());
    EXPECT_EQ(1u, mtl::CompleteCommandBuffersThrough(buffers[0]->serial()));
    buffers[2]->waitUntilCompleted();  // stands for the GPU finishing everything before it too
    EXPECT_EQ((std::vector<uint64_t>{buffers[0]->serial(), buffers[1]->serial(), buffers[2]->serial()}), completed);
    EXPECT_EQ(mtl::kStatusCompleted, buffers[1]->status());
    const std::vector<mtl::LogEntry> log = mtl::GetCommandLog();
    // Three entries per buffer while encoding and committing make nine, then three completions:
    // the first completion is therefore entry 9.
    ASSERT_EQ(12u, log.size());
    EXPECT_EQ("blitCommandEncoder", log[0].text);
    EXPECT_EQ("endEncoding", log[1].text);
    EXPECT_EQ("commit #" + std::to_string(buffers[0]->serial()), log[2].text);
    EXPECT_EQ("completed #" + std::to_string(buffers[0]->serial()), log[9].text);
    mtl::SetManualCompletion(false);
    mtl::ClearCommandLog();
}

TEST(MetalStandIn, BlitCopiesIntoBuffersOnlyWithinBothResources)
{
    mtl::Ref<mtl::Device> device = mtl::Make<mtl::Device>();
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    mtl::Ref<mtl::Buffer> source = device->newBufferWithBytes(bytes, sizeof(bytes), 0);
    mtl::Ref<mtl::Buffer> destination = device->newBufferWithLength(8, 0);
    mtl::Ref<mtl::CommandBuffer> commands = device->newCommandQueue()->commandBuffer();
    mtl::Ref<mtl::BlitCommandEncoder> blit = commands->blitCommandEncoder();
    // Bytes 2 to 5 of the source (3, 4, 5, 6) land at 4 to 7. The result is read before any
    // commit, so the copy must happen during this call.
    blit->copyFromBuffer(source, 2, destination, 4, 4);
    // 6 + 4 = 10 exceeds the 8 source bytes. The copy is dropped whole, not clipped, so
    // destination bytes 0 to 3 stay zero.
    blit->copyFromBuffer(source, 6, destination, 0, 4);  // past the source: nothing
    const uint8_t expected[8] = {0, 0, 0, 0, 3, 4, 5, 6};
    EXPECT_EQ(0, std::memcmp(expected, destination->contents(), 8));

    // A 2 x 2 region of a 4 x 2 RGBA8 texture into rows of 12 bytes; a buffer too short takes nothing.
    mtl::TextureDescriptor descriptor;
    descriptor.width = 4;
    descriptor.height = 2;
    mtl::Ref<mtl::Texture> texture = mtl::Make<mtl::Texture>(descriptor);
    // Each byte stores its own offset, so a value read back tells where it came from.
    for (size_t i = 0; i < texture->texels().size(); ++i)
        texture->texels()[i] = uint8_t(i);
    mtl::Region region;
    region.x = 1;
    region.width = 2;
    region.height = 2;
    // The second row starts at 12 and needs 2 x 4 = 8 bytes: 20 in all, as the last row needs no
    // padding. 19 is one short.
    mtl::Ref<mtl::Buffer> rows = device->newBufferWithLength(20, 0);
    mtl::Ref<mtl::Buffer> tooShort = device->newBufferWithLength(19, 0);
    blit->copyFromTextureToBuffer(texture, 0, 0, region, rows, 0, 12, 0);
    blit->copyFromTextureToBuffer(texture, 0, 0, region, tooShort, 0, 12, 0);
    const uint8_t* row = static_cast<const uint8_t*>(rows->contents());
    EXPECT_EQ(4, row[0]);
    EXPECT_EQ(11, row[7]);
    // Texture rows are 16 bytes, so texel 1 of the second row starts at 16 + 4 = 20.
    EXPECT_EQ(20, row[12]);
    EXPECT_EQ(27, row[19]);
    const uint8_t* none = static_cast<const uint8_t*>(tooShort->contents());
    // Even the first row, which would fit, must not be written.
    EXPECT_EQ(19, std::count(none, none + 19, 0));

    // A view of one level and slice copies that level's texels.
    mtl::Ref<mtl::Texture> view = texture->newTextureViewWithPixelFormat(80, mtl::kTextureType2D, 0, 0);
    ASSERT_TRUE(view);
    EXPECT_EQ(80u, view->pixelFormat());
    EXPECT_EQ(texture.get(), view->parentTexture());
    EXPECT_EQ(texture->texels(), view->texels());
    EXPECT_FALSE(texture->newTextureViewWithPixelFormat(80, mtl::kTextureType2D, 1, 0));
    blit->endEncoding();
}
