// The meshing kind (and the provider-data mutation test): the mesh data allocator's layout, reuse and provider-owned buffers, the mesh
// info array, and provider registration through the current and the older table.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/XR/Fuzz/XRProviderDataFuzzing.h"

#include "Modules/XR/Subsystems/Meshing/XRMeshingSubsystem.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Testing/FuzzSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    // Tests how mesh data moves from a provider into the engine: memory is carved or adopted by
    // the allocator, mesh records are handed out, and provider callbacks are registered through
    // two interface tables. Most calls go through the static functions of XRMeshingSubsystem, the
    // same kind of entry points the tables expose. This helper turns an attribute pointer into its
    // distance from the start of the block, so layouts can be written as plain numbers. The last
    // test feeds mutated camera and mesh data to the fuzzing entry point and passes if nothing
    // crashes.
    size_t OffsetOf(const XRMeshDataAllocator& allocator, const void* pointer)
    {
        return size_t(static_cast<const uint8_t*>(pointer) - static_cast<const uint8_t*>(allocator.GetBuffer()));
    }

    int32_t XRMeshInfos(LudexSubsystemHandle, void* userData, LudexXRMeshInfoAllocator)
    {
        // The result is the user data's value plus 40, and XRMeshAcquire adds 50, so one number
        // tells which callback ran and with which user data: 41 is this one with 1, 52 is the
        // other with 2.
        return *static_cast<int*>(userData) + 40;
    }
    int32_t XRMeshAcquire(LudexSubsystemHandle, void* userData, const LudexXRMeshId*, LudexXRMeshDataAllocator)
    {
        return *static_cast<int*>(userData) + 50;
    }
}

TEST(XRMeshDataAllocator, CarvesAttributesInOrderFromOneBlock)
{
    struct Case
    {
        size_t vertices, indices;
        int32_t format;
        // The allowed bits are fixed when the allocator is made and the asked bits come with each
        // request; only attributes in both get space.
        uint32_t allowed, asked;
        size_t bytes;
        // Offsets of normals, tangents, uvs, colours, indices (SIZE_MAX: no pointer).
        size_t offsets[5];
    };
    const size_t none = SIZE_MAX;
    // Positions take 100 * 12 = 1200 bytes, normals the same from 1200, colours 100 * 4 from 2400,
    // and 300 two-byte indices start at 2800 and end at 3400.
    const Case cases[] = {
        {100, 300, 0, kLudexXRMeshNormals | kLudexXRMeshColors, kLudexXRMeshNormals | kLudexXRMeshColors, 3400,
            {1200, none, none, 2400, 2800}},
        // Tangents asked but not allowed: no pointer, no space.
        {10, 6, 1, kLudexXRMeshNormals, kLudexXRMeshNormals | kLudexXRMeshTangents, 10 * 24 + 6 * 4,
            {120, none, none, none, 240}},
        // Index format 2: no index buffer.
        {4, 6, 2, 15, 15, 4 * (12 + 12 + 16 + 8 + 4), {48, 96, 160, 192, none}},
        {0, 0, 0, 15, 15, 0, {none, none, none, none, none}},
    };
    for (const Case& c : cases)
    {
        // Each case needs a new allocator, since a reused one keeps its larger block and
        // GetCapacity would not show this case's size.
        XRMeshDataAllocator allocator(c.allowed);
        LudexXRMeshDescriptor* mesh = XRMeshingSubsystem::AllocateMesh(&allocator, c.vertices, c.indices, c.format,
            c.asked, 7);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(allocator.GetCapacity(), c.bytes) << c.vertices;
        // Positions are not optional and sit at the start of the block, so they have no entry in
        // the offsets table.
        EXPECT_EQ(mesh->positions, allocator.GetBuffer());
        const void* pointers[5] = {mesh->normals, mesh->tangents, mesh->uvs, mesh->colors, mesh->indices};
        for (int i = 0; i < 5; ++i)
        {
            if (c.offsets[i] == none)
            {
                EXPECT_EQ(pointers[i], nullptr) << c.vertices << " attribute " << i;
                continue;
            }
            if (c.vertices == 0)
                continue;
            ASSERT_NE(pointers[i], nullptr) << c.vertices << " attribute " << i;
            EXPECT_EQ(OffsetOf(allocator, pointers[i]), c.offsets[i]) << c.vertices << " attribute " << i;
        }
        EXPECT_EQ(mesh->vertexCount, c.vertices);
        EXPECT_EQ(mesh->indexCount, c.indices);
        EXPECT_EQ(mesh->indexFormat, c.format);
        // The topology is passed through unchanged; 7 is just the value given to AllocateMesh
        // above.
        EXPECT_EQ(mesh->topology, 7);
        EXPECT_TRUE(allocator.EngineOwnsBuffers());
        EXPECT_EQ(allocator.GetUsedAttributes(), c.allowed & c.asked);
    }
}

TEST(XRMeshDataAllocator, ASmallerMeshReusesTheBufferAndProviderBuffersReplaceIt)
{
    XRMeshDataAllocator allocator(kLudexXRMeshNormals | kLudexXRMeshUvs);
    ASSERT_NE(XRMeshingSubsystem::AllocateMesh(&allocator, 100, 300, 0, kLudexXRMeshNormals, 0), nullptr);
    const void* buffer = allocator.GetBuffer();
    const size_t capacity = allocator.GetCapacity();
    // Needs 120 + 120 + 60 = 300 bytes where the first mesh took 1200 + 1200 + 600 = 3000, so the
    // block is kept and its capacity does not shrink.
    ASSERT_NE(XRMeshingSubsystem::AllocateMesh(&allocator, 10, 30, 0, kLudexXRMeshNormals, 0), nullptr);
    EXPECT_EQ(allocator.GetBuffer(), buffer);
    EXPECT_EQ(allocator.GetCapacity(), capacity);
    EXPECT_EQ(XRMeshingSubsystem::AllocateMesh(nullptr, 10, 30, 0, 0, 0), nullptr);
    // Counts whose size cannot be held give nothing.
    EXPECT_EQ(XRMeshingSubsystem::AllocateMesh(&allocator, SIZE_MAX / 8, 0, 0, kLudexXRMeshNormals, 0), nullptr);

    std::vector<float> positions(9), normals(9), uvs(6);
    std::vector<uint32_t> colors(3);
    LudexXRMeshDescriptor own = {};
    own.positions = positions.data();
    own.normals = normals.data();
    own.uvs = uvs.data();
    // Colours are not allowed: the pointer is dropped.
    own.colors = colors.data();
    own.vertexCount = 3;
    own.indexFormat = 2;
    // Hands over buffers the provider owns. The allocator keeps the pointers and does not copy the
    // data, as the comparison with positions.data() shows, so the vectors must live as long as the
    // mesh is read.
    XRMeshingSubsystem::SetMesh(&allocator, &own);
    EXPECT_FALSE(allocator.EngineOwnsBuffers());
    EXPECT_EQ(allocator.GetUsedAttributes(), kLudexXRMeshNormals | kLudexXRMeshUvs);
    EXPECT_EQ(allocator.GetDescriptor().positions, positions.data());
    EXPECT_EQ(allocator.GetDescriptor().vertexCount, 3u);
    // A null descriptor or a null allocator must be tolerated; these two calls only have to
    // return.
    XRMeshingSubsystem::SetMesh(&allocator, nullptr);
    XRMeshingSubsystem::SetMesh(nullptr, &own);
    int value = 0;
    XRMeshingSubsystem::SetMeshUserValue(&allocator, &value);
    XRMeshingSubsystem::SetMeshUserValue(nullptr, &value);
    EXPECT_EQ(allocator.GetUserValue(), &value);
}

TEST(XRMeshInfos, AllocationGivesExactlyTheZeroedRecordsAskedFor)
{
    XRMeshInfoArray infos;
    auto* records = static_cast<uint8_t*>(XRMeshingSubsystem::AllocateMeshInfos(&infos, 4));
    ASSERT_NE(records, nullptr);
    EXPECT_EQ(infos.GetCount(), 4u);
    // Dirties the first record, so that the zero read after the next allocation proves the records
    // are cleared even if the storage is reused.
    records[0] = 0xAB;
    // Replaces the earlier four records instead of adding to them, so the count is 2 and the old
    // pointer must no longer be used.
    records = static_cast<uint8_t*>(XRMeshingSubsystem::AllocateMeshInfos(&infos, 2));
    EXPECT_EQ(infos.GetCount(), 2u);
    EXPECT_EQ(records[0], 0);
    EXPECT_EQ(XRMeshingSubsystem::AllocateMeshInfos(nullptr, 2), nullptr);
    EXPECT_EQ(XRMeshingSubsystem::AllocateMeshInfos(&infos, SIZE_MAX / 4), nullptr);
}

TEST(XRMeshingKind, ProvidersRegisterThroughBothTablesAndResetFirst)
{
    XRMeshSubsystemDescriptor descriptor;
    // Puts both tables in the registry; the lookups below depend on it.
    descriptor.RegisterProviderInterface();
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    ASSERT_NE(registry, nullptr);
    auto* current = static_cast<LudexXRMeshInterface*>(registry->FindInterface(kXRMeshingInterfaceGUID));
    // The older table is read as an array of function pointers, so its slot order is part of the
    // contract: slot 1 allocates a mesh and slot 4 registers a provider.
    auto* older = static_cast<void**>(registry->FindInterface(kXRMeshingInterfaceGUIDV1));
    ASSERT_NE(current, nullptr);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(current->RegisterLifecycleProvider),
        reinterpret_cast<void*>(&XRSubsystemManager::RegisterProvider));
    EXPECT_EQ(older[1], reinterpret_cast<void*>(current->AllocateMesh));

    XRSubsystem* instance = descriptor.CreateSubsystem();
    auto* meshing = static_cast<XRMeshingSubsystem*>(instance);
    EXPECT_STREQ(meshing->GetInstanceClassName(), "XRMeshSubsystem");
    int userData = 1;
    LudexXRMeshProvider provider = {&userData, &XRMeshInfos, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(current->RegisterMeshProvider(meshing, &provider), 0);
    EXPECT_EQ(meshing->GetProvider().GetMeshInfos(meshing, &userData, nullptr), 41);
    // AcquireMesh was null in the record, yet it can be called: missing functions are filled with
    // one that answers 1.
    EXPECT_EQ(meshing->GetProvider().AcquireMesh(meshing, &userData, nullptr, nullptr), 1);
    // A second record replaces the whole first one.
    provider = {&userData, nullptr, &XRMeshAcquire, nullptr, nullptr, nullptr};
    EXPECT_EQ(current->RegisterMeshProvider(meshing, &provider), 0);
    // Back to 1 instead of 41, so nothing of the first record was merged into the second.
    EXPECT_EQ(meshing->GetProvider().GetMeshInfos(meshing, &userData, nullptr), 1);
    // A null record is refused with 1, but the previous provider is already cleared by then, as
    // the null user data shows.
    EXPECT_EQ(current->RegisterMeshProvider(meshing, nullptr), 1);
    EXPECT_EQ(meshing->GetProvider().userData, nullptr);
    EXPECT_EQ(current->RegisterMeshProvider(nullptr, &provider), 1);

    // The older record's functions get its own user data; the two it lacks answer 3.
    int olderData = 2;
    const LudexXRMeshProviderV1 old = {&olderData, &XRMeshInfos, &XRMeshAcquire, nullptr};
    // Slot 4 has no type of its own, so it is cast to the signature that takes the shorter, older
    // record.
    auto registerOlder = reinterpret_cast<int32_t (*)(LudexSubsystemHandle, const LudexXRMeshProviderV1*)>(older[4]);
    EXPECT_EQ(registerOlder(meshing, &old), 0);
    const LudexXRMeshProvider& adapted = meshing->GetProvider();
    // Callers must pass adapted.userData, not &olderData: the adapter finds the older record's
    // functions through it and gives them their own user data, here 2 + 40 = 42.
    EXPECT_EQ(adapted.GetMeshInfos(meshing, adapted.userData, nullptr), 42);
    EXPECT_EQ(adapted.AcquireMesh(meshing, adapted.userData, nullptr, nullptr), 52);
    // The older record has a place for ReleaseMesh but left it null, so it answers 1 like any
    // missing function, unlike the two functions that record cannot hold.
    EXPECT_EQ(adapted.ReleaseMesh(meshing, adapted.userData, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(adapted.SetMeshDensity(meshing, adapted.userData, 0.5f), 3);
    EXPECT_EQ(adapted.SetBoundingVolume(meshing, adapted.userData, nullptr, nullptr), 3);
    // Stopping what never ran and shutting down with no generation pending change nothing.
    meshing->Stop();
    meshing->Shutdown();
    EXPECT_TRUE(meshing->GetPendingRequests().empty());
    // The test created this instance itself through the descriptor, so it also has to delete it,
    // after the shutdown.
    LUDEX_DELETE(instance, kMemVR);
}

TEST(XRProviderDataMutation, MutatedFramesAndMeshesNeverCrash)
{
    Physics2DTests::EnsureEngineStarted();
    LogCapture log;
    // A fixed seed gives the same mutations in each run, so a crash can be repeated.
    std::mt19937 random(144);
    for (bool camera : {true, false})
    {
        const std::vector<uint8_t> seed = XRProviderDataFuzzSeed(camera);
        // The unchanged seed must be consumed to its last byte, which shows that the mutations
        // start from input the reader accepts in full.
        EXPECT_EQ(RunXRProviderDataForFuzzing(seed.data(), seed.size()), seed.size());
        for (int round = 0; round < 300; ++round)
        {
            // Starts from a new copy each round, so changes do not pile up and the data stays
            // close to the valid form.
            std::vector<uint8_t> bytes = seed;
            fuzz_support::Mutate(bytes, random);
            // The return value is ignored because mutated data may be cut short or refused;
            // getting through all 300 rounds for each kind is the check.
            RunXRProviderDataForFuzzing(bytes.data(), bytes.size());
        }
    }
}
