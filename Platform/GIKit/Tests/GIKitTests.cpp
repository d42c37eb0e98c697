// The GI kit stand-in's documented solve, run at once on the caller's thread: the colour written to
// each system's outputs and each probe, update counters, and the commands it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/GIKit/EnlightenKit.h"
#include "Testing/LogCapture.h"

namespace
{
    // Has to be declared before the manager in each test: locals are destroyed in reverse order,
    // so the manager still frees its memory through this allocator.
    struct KitAllocator
    {
        KitAllocator() : saved(Geo::GetMemoryAllocator()) { Geo::SetMemoryAllocator(&allocator); }
        ~KitAllocator() { Geo::SetMemoryAllocator(saved); }
        Geo::AnsiAllocator allocator;
        Geo::IGeoMemoryAllocator* saved;
    };

    // Texels in a plain buffer of 4-byte rows.
    struct BufferTexture : Enlighten::IGpuTexture, Enlighten::IGpuTextureUpdater
    {
        // The format code given here is the single one HasFormat accepts, so it selects the
        // encoding the solve is expected to store. Texels start at zero, which makes later writes
        // visible.
        BufferTexture(int32_t format, int32_t width, int32_t height)
            : texels(size_t(width * height), 0), format(format), width(width)
        {
        }
        // Does nothing because the textures live on the test's stack; a release by the kit must
        // not free them.
        void Release() override {}
        // The texture is its own updater, so what the kit writes through GetTexels lands directly
        // in the vector the test inspects.
        Enlighten::IGpuTextureUpdater* GetTextureUpdater() override { return this; }
        void* GetTexels() override { return texels.data(); }
        // Rows have no padding: a width of 2 gives 8 bytes, and texels[3] is the last texel of a 2
        // x 2 texture.
        int32_t GetRowBytes() override { return width * 4; }
        int32_t GetTextureIndex() override { return 0; }
        bool IsReady() override { return true; }
        void BeginUpdate() override {}
        void EndUpdate() override {}
        void Lock() override {}
        void Unlock() override {}
        bool HasFormat(int32_t code) override { return code == format; }
        std::vector<uint32_t> texels;
        int32_t format;
        int32_t width;
    };

    // Decodes one channel of an RGB9E5 word: three 9-bit mantissas from the low bits up, then a
    // shared 5-bit exponent with bias 15. A stored exponent of 16 gives 16 - 15 - 9 = -8, so a
    // mantissa of 320 reads as 320 / 256 = 1.25.
    float SharedExponentChannel(uint32_t word, int channel)
    {
        const int exponent = int(word >> 27) - 15 - 9;
        return float((word >> (9 * channel)) & 511u) * std::ldexp(1.0f, exponent);
    }
}

TEST(GIKitSolve, WritesTheDocumentedColourToSystemsAndProbes)
{
    KitAllocator kit;
    {
        Enlighten::UpdateManagerProperties properties;
        Enlighten::BaseUpdateManager manager(properties);
        const Geo::GeoGuid id{7, 7};
        Enlighten::InputWorkspace* workspace = Enlighten::CreateInputWorkspace(id, 4, 1);
        Enlighten::RadSystemCore* core = Enlighten::CreateRadSystemCore(id, 2, 2);
        Enlighten::RadProbeSetCore* probeCore = Enlighten::CreateRadProbeSetCore(Geo::GeoGuid{8, 8}, 2);
        BufferTexture rgba(Enlighten::kTextureFormatRGBA8, 2, 2), shared(Enlighten::kTextureFormatRGB9E5, 2, 2),
            direction(Enlighten::kTextureFormatRGBA8, 2, 2);
        // Entry 0 is the irradiance output and entry 1 the direction output. The direction may be
        // null, as for the second system, but a null entry 0 is refused.
        Enlighten::IGpuTexture* outputs[2] = {&rgba, &direction};
        Enlighten::CpuSystem* system = manager.AllocateSystem(workspace, nullptr, 1);
        ASSERT_NE(nullptr, system);
        system->SetSolutionSpace(manager.AllocateSystemSolutionSpace(core, outputs, 6));
        Enlighten::IGpuTexture* sharedOutputs[2] = {&shared, nullptr};
        Enlighten::CpuSystem* second = manager.AllocateSystem(workspace, nullptr, 1);
        // Both systems come from the same workspace, so this one gets its own id before it is
        // added; the removal further down can then address it alone.
        second->guid = Geo::GeoGuid{9, 9};
        second->SetSolutionSpace(manager.AllocateSystemSolutionSpace(core, sharedOutputs, 5));
        {
            LogCapture log;
            EXPECT_EQ(nullptr, manager.AllocateSystemSolutionSpace(core, sharedOutputs + 1, 5))
                << "no irradiance texture";
            ASSERT_EQ(1u, log.Count());
            EXPECT_EQ("AllocateSystemSolutionSpace failed : no irradiance output texture", log.Messages()[0]);
        }
        // Each probe takes 27 floats, 9 for each of 3 colour channels. Index 27 is thus the second
        // probe's first red value and 27 + 9 its first green one. The -1 fill shows that probes[1]
        // was really written as 0.
        std::vector<float> probes(2 * 27, -1.0f);
        Enlighten::BaseProbeSet* probeSet = manager.AllocateProbeSet(probeCore, 0, nullptr, 9, probes.data(),
            uint32_t(probes.size() * 4));
        ASSERT_TRUE(manager.EnqueueAddSystem(system));
        ASSERT_TRUE(manager.EnqueueAddSystem(second));
        ASSERT_TRUE(manager.EnqueueAddProbeSet(probeSet));
        EXPECT_TRUE(manager.IsSystemPresent(id));
        EXPECT_TRUE(manager.IsProbeSetPresent(Geo::GeoGuid{8, 8}));

        Enlighten::SolverProperties solver;
        solver.bounceScale = 1.0f;
        solver.indirectOutputScale = 2.0f;
        manager.EnqueueSetProperties(solver);
        Enlighten::SolverProperties refused = solver;
        // A fifth value of 0 makes the manager drop the whole block; the bounce scale of 100 would
        // show up if any of it were taken.
        refused.fifthValue = 0.0f;
        refused.bounceScale = 100.0f;
        manager.EnqueueSetProperties(refused);
        EXPECT_EQ(1.0f, manager.GetSolverProperties().bounceScale) << "a block whose fifth value is not positive";
        Enlighten::LightRecord light;
        light.guid = Geo::GeoGuid{1, 1};
        light.color[0] = 0.5f;
        light.color[1] = 0.25f;
        manager.EnqueueUpdateLight(light);
        // One texel on each of 6 faces with 4 floats apiece, all equal, so the environment average
        // is exactly 0.125.
        const std::vector<float> cube(size_t(1 * 1 * 6 * 4), 0.125f);
        manager.EnqueueUpdateEnvironment(Geo::GeoGuid{0, 8}, 1, cube.data());
        // Allows one solve to write the outputs. It is set after the properties, light and
        // environment, which must all be in place before EnqueueUpdate runs.
        manager.EnqueueSetUpdateCounter(1);

        // (environment average + lights) x bounce scale x indirect output scale.
        manager.EnqueueUpdate();
        // The inputs give red (0.125 + 0.5) * 1 * 2 = 1.25, green (0.125 + 0.25) * 2 = 0.75 and
        // blue 0.125 * 2 = 0.25. In RGBA8 red clamps to FF, green 191.25 rounds to BF and blue
        // 63.75 to 40, with red in the lowest byte.
        EXPECT_EQ(1u, manager.GetSolveCount());
        EXPECT_EQ(0xFF40BFFFu, rgba.texels[3]) << "RGBA8: (1.25, 0.75, 0.25) clamped and rounded";
        EXPECT_EQ(0xFF808080u, direction.texels[0]);
        EXPECT_NEAR(1.25f, SharedExponentChannel(shared.texels[0], 0), 0.01f);
        EXPECT_NEAR(0.75f, SharedExponentChannel(shared.texels[0], 1), 0.01f);
        EXPECT_NEAR(0.25f, SharedExponentChannel(shared.texels[0], 2), 0.01f);
        EXPECT_FLOAT_EQ(1.25f, probes[27]);
        EXPECT_FLOAT_EQ(0.75f, probes[27 + 9]);
        EXPECT_FLOAT_EQ(0.0f, probes[1]);
        EXPECT_EQ(1u, probeSet->outputVersion.load());
        EXPECT_EQ(1, system->GetSolutionSpace()->updated[1]);

        // The counter ran out: a second solve leaves the outputs alone.
        rgba.texels.assign(4, 0);
        manager.EnqueueUpdate();
        EXPECT_EQ(0u, rgba.texels[0]);
        EXPECT_EQ(0, system->remainingUpdates);

        // The solution space is handed over with the removal, so it is released along with the
        // system; the pointer must not be used afterwards.
        Enlighten::CpuSystemSolutionSpace* space = second->GetSolutionSpace();
        manager.EnqueueRemoveSystem(Geo::GeoGuid{9, 9}, 0, manager.CreateReleaseSolutionSpacesInfo(&space, 1));
        EXPECT_FALSE(manager.IsSystemPresent(Geo::GeoGuid{9, 9}));
        EXPECT_EQ(1u, manager.GetSystems().size());
        // The workspace and cores remain the test's to delete. The manager outlives them here
        // while it still holds a system and a probe set, so its destructor must not read them.
        Enlighten::DeleteInputWorkspace(workspace, __FILE__, __LINE__, "test");
        Enlighten::DeleteRadSystemCore(core, __FILE__, __LINE__, "test");
        Enlighten::DeleteRadProbeSetCore(probeCore, __FILE__, __LINE__, "test");
    }
    EXPECT_EQ(0, kit.allocator.GetLiveAllocations()) << "systems left in the kit go with it";
}

TEST(GIKitSolve, RefusalsOfTheHostsSetUpAreReported)
{
    KitAllocator kit;
    Enlighten::UpdateManagerProperties properties;
    // Only the pointer being set matters: it is the address of an int, so the manager must not use
    // it as an allocator. It is declared first to outlive the manager.
    int allocator = 0;
    properties.m_GpuTextureAllocator = &allocator;
    properties.m_UseProbeSetLod = true;
    Enlighten::BaseUpdateManager manager(properties);
    Enlighten::RadSystemCore* core = Enlighten::CreateRadSystemCore(Geo::GeoGuid{7, 7}, 2, 2);
    Enlighten::RadProbeSetCore* probeCore = Enlighten::CreateRadProbeSetCore(Geo::GeoGuid{8, 8}, 1);
    BufferTexture rgba(Enlighten::kTextureFormatRGBA8, 2, 2);
    Enlighten::IGpuTexture* outputs[2] = {&rgba, nullptr};
    std::vector<float> probes(27, 0.0f);
    // The level-of-detail flag does not stop a probe set from being allocated; the refusal comes
    // when it is added.
    Enlighten::BaseProbeSet* probeSet = manager.AllocateProbeSet(probeCore, 0, nullptr, 9, probes.data(),
        uint32_t(probes.size() * 4));
    ASSERT_NE(nullptr, probeSet);
    {
        LogCapture log;
        EXPECT_EQ(nullptr, manager.AllocateSystemSolutionSpace(core, outputs, 6));
        EXPECT_FALSE(manager.EnqueueAddProbeSet(probeSet));
        EXPECT_EQ(
            (std::vector<std::string>{
                "AllocateSystemSolutionSpace failed : a GPU texture allocator is set, the textures are its own",
                "EnqueueAddProbeSet failed : probe sets cannot be added while m_UseProbeSetLod is set"}),
            log.Messages());
        EXPECT_EQ(2u, log.CountOfType(LogType_Error));
    }
    EXPECT_FALSE(manager.IsProbeSetPresent(Geo::GeoGuid{8, 8}));
    // A refused probe set was not taken over by the manager, so the test frees it itself, unlike
    // the added one in the solve test.
    manager.FreeProbeSet(probeSet);
    Enlighten::DeleteRadSystemCore(core, __FILE__, __LINE__, "test");
    Enlighten::DeleteRadProbeSetCore(probeCore, __FILE__, __LINE__, "test");
}
