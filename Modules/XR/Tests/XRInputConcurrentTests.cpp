// Connection requests for XR input devices queued from several threads while the main thread runs
// the updates: every request is handled once, in each thread's order.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <thread>
#include <vector>

#include "Modules/XR/Subsystems/Input/XRInputSubsystem.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    // Runs an input subsystem with a minimal provider while worker threads queue connect and
    // disconnect requests and the main thread keeps updating. The provider names each device after
    // its id and otherwise reports success without writing any state. Each worker leaves its even
    // ids connected, so the devices left at the end show whether a request was lost, repeated or
    // handled out of order.
    int32_t XRConcurrentFill(LudexSubsystemHandle, void*, uint32_t id, LudexXRInputDeviceDefinitionHandle definition)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "device %u", id);
        static_cast<LudexXRInputDeviceDefinition*>(definition)->SetName(name);
        return 0;
    }
    int32_t XRConcurrentUpdate(LudexSubsystemHandle, void*, uint32_t, uint32_t, LudexXRInputDeviceStateHandle)
    {
        return 0;
    }
    int32_t XRConcurrentEvent(LudexSubsystemHandle, void*, uint32_t, uint32_t, void*, uint32_t)
    {
        return 0;
    }
}

TEST(XRInputConcurrent, RequestsFromSeveralThreadsAreHandledOnceInTheirOrder)
{
    XRInputSubsystemDescriptor descriptor;
    XRSubsystem* instance = descriptor.CreateSubsystem();
    auto* input = static_cast<XRInputSubsystem*>(instance);
    const LudexXRInputProvider provider = {nullptr, nullptr, &XRConcurrentFill, &XRConcurrentUpdate, &XRConcurrentEvent,
        nullptr};
    ASSERT_EQ(input->RegisterInputProvider(&provider), 0);

    // Each thread connects its ids and disconnects every odd one right after connecting it.
    const int kThreads = 2;
    const uint32_t kIds = 300;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (uint32_t i = 0; i < kIds; ++i)
            {
                // Thread 0 uses ids 0 to 299 and thread 1 uses 1000 to 1299. The ranges stay apart
                // as long as kIds does not exceed 1000.
                const uint32_t id = uint32_t(t) * 1000 + i;
                input->ConnectDevice(id);
                // If this request were handled before the connect just queued, the odd device
                // would stay and fail the parity check below.
                if (i % 2)
                    input->DisconnectDevice(id);
            }
            finished.fetch_add(1, std::memory_order_release);
        });
    // The release above pairs with this acquire. The bound on rounds ends the loop even if the
    // workers are slow; the join below still waits for them.
    for (int round = 0; round < 100000 && finished.load(std::memory_order_acquire) < kThreads; ++round)
        input->Update(kLudexXRInputUpdateDynamic);
    for (std::thread& thread : threads)
        thread.join();
    // Requests queued after the last update of the loop are still waiting. With the workers joined
    // no more can arrive, so one update takes them all.
    input->Update(kLudexXRInputUpdateDynamic);

    std::set<uint32_t> ids;
    for (const XRInputDeviceRecord* device : input->GetDevices())
        ids.insert(uint32_t(device->definition.deviceId));
    EXPECT_EQ(ids.size(), size_t(kThreads) * kIds / 2);
    // The set drops duplicates, so equal sizes mean that no id was connected twice. The expected
    // number is 2 * 300 / 2 = 300.
    EXPECT_EQ(input->GetDevices().size(), ids.size());
    for (uint32_t id : ids)
        EXPECT_EQ(id % 2, 0u);
    LUDEX_DELETE(instance, kMemVR);
}
