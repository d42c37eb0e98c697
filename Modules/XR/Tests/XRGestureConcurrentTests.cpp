// Gestures posted from several threads at once reach the main thread whole, each thread's in its
// own order.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Modules/XR/Subsystems/Events/XRGestureSubsystem.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    std::vector<std::vector<int>> s_XRGesturesByThread;
    int s_XRTornGestures = 0;

    // Payload: the thread in byte 0, the sequence number in byte 1, and the thread again in the last byte.
    void XRCollectGesture(XRGestureSubsystem&, int32_t, const void* payload)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(payload);
        if (bytes[0] != bytes[kLudexXRGestureTappedSize - 1] || bytes[0] >= s_XRGesturesByThread.size())
        {
            ++s_XRTornGestures;
            return;
        }
        s_XRGesturesByThread[bytes[0]].push_back(bytes[1]);
    }
}

TEST(XRGestureConcurrent, PostsFromSeveralThreadsArriveWholeAndInEachThreadsOrder)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 12;
    XRGestureSubsystemDescriptor descriptor;
    XRSubsystem* instance = descriptor.CreateSubsystem();
    auto* gestures = static_cast<XRGestureSubsystem*>(instance);
    s_XRGesturesByThread.assign(kThreads, {});
    s_XRTornGestures = 0;
    XRGestureSubsystem::SetGestureHandler(&XRCollectGesture);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([gestures, t] {
            for (int i = 0; i < kEach; ++i)
            {
                uint8_t payload[kLudexXRGestureTappedSize] = {};
                payload[0] = uint8_t(t);
                payload[1] = uint8_t(i);
                payload[kLudexXRGestureTappedSize - 1] = uint8_t(t);
                XRGestureSubsystem::PostEvent<kLudexXRGestureTapped, kLudexXRGestureTappedSize>(gestures, payload);
            }
        });
    // The main thread delivers while the posts go on.
    for (int round = 0; round < 20; ++round)
        gestures->DeliverEvents();
    for (std::thread& thread : threads)
        thread.join();
    gestures->DeliverEvents();
    XRGestureSubsystem::SetGestureHandler(nullptr);
    LUDEX_DELETE(instance, kMemVR);

    EXPECT_EQ(s_XRTornGestures, 0);
    std::vector<int> expected;
    for (int i = 0; i < kEach; ++i)
        expected.push_back(i);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(s_XRGesturesByThread[t], expected) << t;
}
