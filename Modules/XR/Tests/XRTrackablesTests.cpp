// The raycast kind's registration and hit buffers; the reference-point, plane and depth kinds'
// registration and the depth descriptor's field.
#include <gtest/gtest.h>

#include <cstring>

#include "Modules/XR/Subsystems/Trackables/XRDepthSubsystem.h"
#include "Modules/XR/Subsystems/Trackables/XRPlaneSubsystem.h"
#include "Modules/XR/Subsystems/Trackables/XRRaycastSubsystem.h"
#include "Modules/XR/Subsystems/Trackables/XRReferencePointSubsystem.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    // Returns 0, so the 1 that the registration test reads back at its end can only come from
    // another function, one the subsystem holds in place of a missing callback.
    int32_t XRTestRaycast(LudexSubsystemHandle, void*, const void*, LudexXRRaycastHitBufferHandle)
    {
        return 0;
    }
}

TEST(XRRaycast, RegistrationNeedsTheFunctionAndNullArgumentsChangeNothing)
{
    XRRaycastSubsystemDescriptor descriptor;
    XRSubsystem* instance = descriptor.CreateSubsystem();
    auto* raycast = static_cast<XRRaycastSubsystem*>(instance);
    int userData = 0;
    LudexXRRaycastProvider provider = {&userData, &XRTestRaycast};
    EXPECT_EQ(XRRaycastSubsystem::RegisterRaycastProvider(raycast, &provider), 0);
    EXPECT_EQ(raycast->GetProvider().userData, &userData);
    EXPECT_EQ(XRRaycastSubsystem::RegisterRaycastProvider(nullptr, &provider), 2);
    EXPECT_EQ(XRRaycastSubsystem::RegisterRaycastProvider(raycast, nullptr), 2);
    // Both refused calls above had a null argument, so the first registration must still stand,
    // user data included.
    EXPECT_EQ(raycast->GetProvider().userData, &userData);
    provider.Raycast = nullptr;
    EXPECT_EQ(XRRaycastSubsystem::RegisterRaycastProvider(raycast, &provider), 2);
    // A provider without its function is refused with 2 like a null argument, but it also clears
    // the earlier registration: the user data is gone.
    EXPECT_EQ(raycast->GetProvider().userData, nullptr);
    // The cleared provider still has a callable Raycast that takes nulls and reports 1, so callers
    // need no null test on the function.
    EXPECT_EQ(raycast->GetProvider().Raycast(raycast, nullptr, nullptr, nullptr), 1);
    // Stopping what never started does nothing.
    raycast->Stop();
    EXPECT_FALSE(raycast->IsRunning());
    LUDEX_DELETE(instance, kMemVR);
}

TEST(XRRaycast, GrowingZeroesTheNewHitsAndShrinkingKeepsTheFirst)
{
    XRRaycastHitBuffer buffer;
    auto* hits = static_cast<uint8_t*>(XRRaycastSubsystem::ResizeRaycastHits(&buffer, 4));
    ASSERT_NE(hits, nullptr);
    // A non-zero pattern lets the checks below tell kept bytes from zeroed ones.
    std::memset(hits, 0xAB, 4 * kLudexXRRaycastHitSize);
    // The pointer is taken again after each resize, since growing may move the storage.
    hits = static_cast<uint8_t*>(XRRaycastSubsystem::ResizeRaycastHits(&buffer, 6));
    ASSERT_EQ(buffer.GetCount(), 6u);
    // This is the last byte of the fourth hit, the end of the kept range; the loop below starts
    // one byte later, at the first new hit.
    EXPECT_EQ(hits[4 * kLudexXRRaycastHitSize - 1], 0xAB);
    for (uint32_t i = 4 * kLudexXRRaycastHitSize; i < 6 * kLudexXRRaycastHitSize; ++i)
        ASSERT_EQ(hits[i], 0) << i;
    hits = static_cast<uint8_t*>(XRRaycastSubsystem::ResizeRaycastHits(&buffer, 2));
    EXPECT_EQ(buffer.GetCount(), 2u);
    EXPECT_EQ(hits[0], 0xAB);

    // Appending returns the first new hit, not the start of the buffer: 2 hits plus 3 gives a
    // count of 5 and a pointer two hits in.
    auto* appended = static_cast<uint8_t*>(XRRaycastSubsystem::AppendRaycastHits(&buffer, 3));
    ASSERT_EQ(buffer.GetCount(), 5u);
    EXPECT_EQ(appended, buffer.bytes.data() + 2 * kLudexXRRaycastHitSize);
    // This byte held 0xAB before the shrink to 2, so a zero shows that hits are cleared again when
    // the buffer regrows over old contents.
    EXPECT_EQ(appended[0], 0);
    EXPECT_EQ(XRRaycastSubsystem::ResizeRaycastHits(nullptr, 3), nullptr);
    EXPECT_EQ(XRRaycastSubsystem::AppendRaycastHits(nullptr, 3), nullptr);
}

TEST(XRReferencePoints, RegistrationNeedsAllThreeFunctions)
{
    XRReferencePointSubsystemDescriptor descriptor;
    XRSubsystem* instance = descriptor.CreateSubsystem();
    // Lambdas without captures convert to the plain function pointers that the provider struct
    // holds.
    auto add = [](LudexSubsystemHandle, void*, const void*, void*) { return int32_t(0); };
    auto remove = [](LudexSubsystemHandle, void*, const LudexXRTrackableId*) { return int32_t(0); };
    auto update = [](LudexSubsystemHandle, void*, LudexXRReferencePointContext) { return int32_t(0); };
    LudexXRReferencePointProvider provider = {nullptr, add, remove, update};
    EXPECT_EQ(XRReferencePointSubsystem::RegisterReferencePointProvider(instance, &provider), 0);
    // Only the remove function is cleared; the other two are still set, so the refusal below shows
    // that a partly filled provider is not accepted.
    provider.RemoveReferencePoint = nullptr;
    EXPECT_EQ(XRReferencePointSubsystem::RegisterReferencePointProvider(instance, &provider), 2);
    EXPECT_EQ(XRReferencePointSubsystem::RegisterReferencePointProvider(nullptr, &provider), 2);
    EXPECT_EQ(XRReferencePointSubsystem::AllocateReferencePoints(nullptr, 3), nullptr);
    LUDEX_DELETE(instance, kMemVR);
}

TEST(XRPlanes, RegistrationNeedsTheFunctionAndAllocationsNeedAContext)
{
    XRPlaneSubsystemDescriptor descriptor;
    XRSubsystem* first = descriptor.CreateSubsystem();
    XRSubsystem* second = descriptor.CreateSubsystem();
    // The numbers are compared with each other and not with constants, so the test does not depend
    // on how many instances were created earlier in the process.
    EXPECT_EQ(static_cast<XRPlaneSubsystem*>(second)->GetInstanceNumber(),
        static_cast<XRPlaneSubsystem*>(first)->GetInstanceNumber() + 1);
    auto update = [](LudexSubsystemHandle, void*, LudexXRPlaneContext) { return int32_t(0); };
    LudexXRPlaneProvider provider = {nullptr, update};
    EXPECT_EQ(XRPlaneSubsystem::RegisterPlaneProvider(first, &provider), 0);
    provider.UpdatePlanes = nullptr;
    EXPECT_EQ(XRPlaneSubsystem::RegisterPlaneProvider(first, &provider), 2);
    EXPECT_EQ(XRPlaneSubsystem::RegisterPlaneProvider(nullptr, &provider), 2);
    EXPECT_EQ(XRPlaneSubsystem::AllocatePlanes(nullptr, 2), nullptr);
    const LudexXRTrackableId id = {{1, 2}};
    EXPECT_EQ(XRPlaneSubsystem::AllocatePlaneBoundary(nullptr, &id, 2), nullptr);
    LUDEX_DELETE(first, kMemVR);
    LUDEX_DELETE(second, kMemVR);
}

TEST(XRDepth, RegistrationAndTheAllocatorEntriesRefuseNulls)
{
    XRDepthSubsystemDescriptor kind;
    // The second entry leaves out supportsFeaturePoints, which must then read as false.
    XRJsonObject* object = kind.CreateJsonObject(
        "{\"depths\":[{\"id\":\"A\",\"supportsFeaturePoints\":true},{\"id\":\"B\"}]}");
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->GetCount(), 2);
    EXPECT_TRUE(static_cast<XRDepthSubsystemDescriptor*>(object->GetDescriptor(0))->supportsFeaturePoints);
    EXPECT_FALSE(static_cast<XRDepthSubsystemDescriptor*>(object->GetDescriptor(1))->supportsFeaturePoints);
    LUDEX_DELETE(object, kMemVR);

    XRSubsystem* instance = kind.CreateSubsystem();
    // Both members are null, so the refusal with a valid instance comes from the missing function.
    LudexXRDepthProvider provider = {nullptr, nullptr};
    EXPECT_EQ(XRDepthSubsystem::RegisterDepthProvider(instance, &provider), 2);
    EXPECT_EQ(XRDepthSubsystem::RegisterDepthProvider(nullptr, &provider), 2);
    EXPECT_EQ(XRDepthSubsystem::SetNumberOfPoints(nullptr, 3), 2);
    EXPECT_EQ(XRDepthSubsystem::GetPointsBuffer(nullptr), nullptr);
    EXPECT_EQ(XRDepthSubsystem::GetConfidenceBuffer(nullptr), nullptr);
    LUDEX_DELETE(instance, kMemVR);
}
