/*
 * Checks the state in which the static initialisers leave the visual-effects statics, and that
 * buffer descriptions and nested arrays can be filled and destroyed. The first test reads the
 * shared objects through their accessors and expects that nothing has resolved an id, drawn a
 * random number or filled a container before it. The second works on objects of its own.
 */
#include <gtest/gtest.h>

#include <string>

#include "Modules/VFX/VFXBufferDesc.h"
#include "Modules/VFX/VFXStatics.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Math/Random/rand.h"
#include "Runtime/Profiler/ProfilerMarker.h"

TEST(VFXStatics, MarkersIdsAndContainersAreInTheirStartState)
{
    // An assert, because the fixed index 26 below is valid only with this count.
    ASSERT_EQ(GetVFXProfilerMarkerCount(), 27u);
    for (size_t i = 0; i < GetVFXProfilerMarkerCount(); ++i)
    {
        const ProfilerMarker& marker = GetVFXProfilerMarker(i);
        EXPECT_EQ(marker.GetCategory(), kVFXProfilerCategory) << i;
        EXPECT_EQ(marker.GetFlags(), 8) << i;
        // Finding the prefix at position 0 means the name starts with it.
        EXPECT_EQ(std::string(marker.GetName()).rfind("VFX.", 0), 0u) << marker.GetName();
    }
    EXPECT_STREQ(GetVFXProfilerMarker(0).GetName(), "VFX.Update");
    EXPECT_STREQ(GetVFXProfilerMarker(26).GetName(), "VFX.ParticleSystem.RenderMeshIndirect");

    for (int i = 0; i < kVFXManagerPropertyCount; ++i)
        EXPECT_EQ(GetVFXManagerPropertyIDs()[i], -1);
    for (int i = 0; i < kVFXSystemsPropertyCount; ++i)
        EXPECT_EQ(GetVFXSystemsPropertyIDs()[i], -1);

    // The event names resolve to the ids the same names get anywhere else.
    EXPECT_NE(GetVFXOnPlayEventID(), -1);
    EXPECT_EQ(GetVFXOnPlayEventID(), PropertyIdFromName("OnPlay"));
    EXPECT_EQ(GetVFXOnStopEventID(), PropertyIdFromName("OnStop"));

    // Seeded with 0: the gust generator's start state.
    Rand copy = GetVFXRandom();
    Rand expected(0);
    EXPECT_EQ(copy.x, 0u);
    EXPECT_EQ(copy.y, 1u);
    EXPECT_EQ(copy.z, 1812433254u);
    EXPECT_EQ(copy.w, 1900727103u);
    // Drawing from the copy leaves the shared generator where it was.
    EXPECT_EQ(copy.Get(), expected.Get());

    for (int i = 0; i < kVFXStaticStringCount; ++i)
        EXPECT_TRUE(GetVFXStaticString(i).empty());
    EXPECT_TRUE(GetVFXStaticCPUBufferDesc().layout.empty());
    EXPECT_TRUE(GetVFXStaticCPUBufferDesc().initialData.empty());
    EXPECT_TRUE(GetVFXStaticArrays().entries.empty());
}

TEST(VFXStatics, BufferDescriptionsDestroyThroughTheBase)
{
    VFXBufferDesc* desc = new VFXCPUBufferDesc();
    static_cast<VFXCPUBufferDesc*>(desc)->initialData.push_back(7);
    desc->layout.push_back(3);
    // Reaches initialData only because the base destructor is virtual.
    delete desc;  // both arrays freed (the leak checks of the sanitizer build see it)

    VFXStaticArrays arrays;
    arrays.entries.resize_initialized(2);
    // Fills the last inner array of the last entry, so destruction has to go through both levels.
    arrays.entries[1].arrays[3].push_back(1);
}
