/*
 * Tests how vertex layouts are mapped to shared declarations, first in the cache that keeps one
 * declaration per distinct layout and then in the small table of recent layouts that a device puts
 * in front of it. CountingCache counts creations and destructions, and DeclarationDevice counts
 * the requests that get past the recent table, so hits and misses can be told from the numbers.
 * The threading mode is a global setting, which tests change through ScopedThreadingMode to have
 * it restored.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Core/Callbacks/EndOfFrameCallback.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    class CountingCache : public VertexDeclarationCache
    {
    public:
        // Clear has to run here: once the base destructor is reached, virtual calls no longer
        // arrive at this class's DestroyVertexDeclaration, and the counters are gone.
        ~CountingCache() override { Clear(); }

        // Atomic because the concurrent test calls the cache from two threads.
        std::atomic<int> created{0};
        std::atomic<int> destroyed{0};

    protected:
        VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& layout) override
        {
            ++created;
            return LUDEX_NEW(VertexDeclaration, kMemGfxDevice)(layout);
        }
        void DestroyVertexDeclaration(VertexDeclaration* declaration) override
        {
            ++destroyed;
            LUDEX_DELETE(declaration, kMemGfxDevice);
        }
    };

    VertexChannelsInfo Layout(std::initializer_list<ChannelInfo> channels)
    {
        // Zeroing the whole layout matters, since layouts are matched by their bytes and the
        // channels left unset have to be equal too. The list must not be longer than the channel
        // array.
        VertexChannelsInfo layout = {};
        int i = 0;
        for (const ChannelInfo& channel : channels)
            layout.channels[i++] = channel;
        return layout;
    }

    class ScopedThreadingMode
    {
    public:
        explicit ScopedThreadingMode(GfxThreadingMode mode) : m_Saved(GetGfxThreadingMode())
        {
            SetGfxThreadingMode(mode);
        }
        ~ScopedThreadingMode() { SetGfxThreadingMode(m_Saved); }

    private:
        GfxThreadingMode m_Saved;
    };
}

TEST(VertexDeclarationCache, ByteEqualLayoutsShareOneDeclaration)
{
    for (GfxThreadingMode mode : {kGfxThreadingModeDirect, kGfxThreadingModeThreaded})
    {
        ScopedThreadingMode threading(mode);
        CountingCache cache;
        const VertexChannelsInfo a = Layout({{0, 0, 0, 3}, {0, 12, 0, 3}});
        const VertexChannelsInfo b = Layout({{0, 0, 0, 3}, {0, 12, 0, 3}});
        VertexChannelsInfo unusedDiffers = a;
        // Changing a channel that is otherwise empty must still yield a second declaration, which
        // accounts for the count of 2 below.
        unusedDiffers.channels[13].dimension = 0x10;  // flags only, still a different key
        VertexDeclaration* first = cache.GetVertexDeclaration(a);
        EXPECT_EQ(first, cache.GetVertexDeclaration(b)) << mode;
        EXPECT_NE(first, cache.GetVertexDeclaration(unusedDiffers)) << mode;
        EXPECT_EQ(2, cache.created.load());
        cache.Clear();
        EXPECT_EQ(2, cache.destroyed.load());
        // The layout was known before Clear, so a third creation proves that the cache forgot it.
        cache.GetVertexDeclaration(a);
        EXPECT_EQ(3, cache.created.load());
    }
    DrainAllEndOfFrameCallbacks();
}

TEST(VertexDeclarationCache, StreamMaskNamesEveryStreamInUse)
{
    // A stream counts when one of its channels has a non-zero last value, and stream n sets bit n.
    // Two channels in stream 0 still give 1, and streams 0 and 1 give 1 + 2 = 3. In the last case
    // the channel in stream 0 is empty, so stream 2 alone gives 4.
    struct Case
    {
        VertexChannelsInfo layout;
        uint32_t mask;
    } cases[] = {
        {Layout({}), 0},
        {Layout({{0, 0, 0, 3}, {0, 12, 2, 4}}), 1},
        {Layout({{0, 0, 0, 3}, {1, 0, 2, 4}}), 3},
        {Layout({{0, 0, 0, 0}, {2, 0, 0, 2}}), 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mask, VertexDeclaration(c.layout).streamMask);
}

TEST(VertexDeclarationCacheConcurrent, ThreadsAskingAtOnceGetOneDeclarationPerLayout)
{
    ScopedThreadingMode threading(kGfxThreadingModeThreaded);
    CountingCache cache;
    const int kLayouts = 40;
    std::vector<VertexDeclaration*> seen[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
    {
        // The index t is captured by value because the loop goes on changing it. Each thread
        // appends to its own vector, so those need no lock, and they are read after both threads
        // have been joined.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLayouts; ++i)
            {
                const VertexChannelsInfo layout = Layout({{0, static_cast<uint8_t>(i), 0, 3}});
                seen[t].push_back(cache.GetVertexDeclaration(layout));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Both threads ask for the same 40 layouts, so a race that created one twice would push the
    // count above 40.
    EXPECT_EQ(kLayouts, cache.created.load());
    EXPECT_EQ(seen[0], seen[1]);
    DrainAllEndOfFrameCallbacks();
}

namespace
{
    // Hands out declarations from its own cache and counts the requests.
    class DeclarationDevice : public RecordingGfxDevice
    {
    public:
        VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout) override
        {
            ++requests;
            // Reached when the recent table misses. The cache behind it still returns the same
            // pointer for a known layout, so a changed request count, not a changed pointer,
            // reveals the miss.
            return cache.GetVertexDeclaration(layout);
        }
        CountingCache cache;
        int requests = 0;
    };
}

TEST(RecentVertexDeclarationCache, KeepsTheFourMostRecentLayouts)
{
    ScopedThreadingMode threading(kGfxThreadingModeDirect);
    DeclarationDevice device;
    VertexChannelsInfo layouts[5];
    for (int i = 0; i < 5; ++i)
        layouts[i] = Layout({{0, 0, 0, 3}, {0, static_cast<uint8_t>(12 + i), 0, 3}});
    enum
    {
        A,
        B,
        C,
        D,
        E
    };

    VertexDeclaration* declarations[5];
    for (int i = A; i <= D; ++i)
        declarations[i] = device.GetRecentVertexDeclaration(layouts[i], 0);
    EXPECT_EQ(device.requests, 4);

    // A hit asks nothing and moves A to the front; B is now the least recently used.
    EXPECT_EQ(device.GetRecentVertexDeclaration(layouts[A], 0), declarations[A]);
    EXPECT_EQ(device.requests, 4);
    // From most to least recent the table was A, D, C, B. Adding E drops B and leaves E, A, D, C,
    // so the four lookups that follow are hits.
    declarations[E] = device.GetRecentVertexDeclaration(layouts[E], 0);
    EXPECT_EQ(device.requests, 5);
    for (int i : {E, A, C, D})
        EXPECT_EQ(device.GetRecentVertexDeclaration(layouts[i], 0), declarations[i]);
    EXPECT_EQ(device.requests, 5);
    EXPECT_EQ(device.GetRecentVertexDeclaration(layouts[B], 0), declarations[B]);  // from the device cache
    EXPECT_EQ(device.requests, 6);

    // Each table is separate.
    EXPECT_EQ(device.GetRecentVertexDeclaration(layouts[A], 2), declarations[A]);
    // A is still held in table 0, yet table 2 has to ask for it, which adds the seventh request.
    EXPECT_EQ(device.requests, 7);
}
