// Static vertex format handles resolve to the shared format of their layout and clear again.
#include <gtest/gtest.h>

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Mesh/StaticVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

TEST(StaticVertexFormat, HandlesResolveToSharedFormatsAndClear)
{
    const int before = GetStaticVertexFormatCount();
    {
        // Both handles describe position followed by colour, one through a channel mask and one
        // through a prebuilt layout.
        StaticVertexFormat byMask((1u << kVertexPosition) | (1u << kVertexColor));
        VertexChannelsInfo packed{};
        BuildPackedChannels(packed, (1u << kVertexPosition) | (1u << kVertexColor), 0);
        StaticVertexFormat byLayout(packed);
        // A handle is counted as soon as it is constructed, but its format stays null until the
        // resolve call.
        EXPECT_EQ(before + 2, GetStaticVertexFormatCount());
        EXPECT_EQ(nullptr, byMask.Get());
        ResolveStaticVertexFormats();
        ASSERT_NE(nullptr, byMask.Get());
        EXPECT_EQ(byMask.Get(), byLayout.Get());
        // Position takes three floats, so colour starts at byte 12.
        EXPECT_EQ(12, byMask.Get()->GetLayout().channels[kVertexColor].offset);
        ClearStaticVertexFormats();
        EXPECT_EQ(nullptr, byLayout.Get());
    }
    // The scope has ended, so both destructors have run and the count is back where it started.
    EXPECT_EQ(before, GetStaticVertexFormatCount());
}

// Graphics start resolves every handle; the device's shutdown clears them.
TEST(StaticVertexFormat, HandlesResolveWhenGraphicsStartAndClearBeforeTheDeviceGoes)
{
    StaticVertexFormat handle((1u << kVertexPosition) | (1u << kVertexTexCoord0));
    // The test makes no resolve or clear call of its own, so the handle follows only if both
    // callbacks are hooked up.
    GlobalCallbacks::Get().didInitializeGraphics.Invoke();
    ASSERT_NE(nullptr, handle.Get());
    EXPECT_EQ(12, handle.Get()->GetLayout().channels[kVertexTexCoord0].offset);
    GlobalCallbacks::Get().willDestroyGfxDevice.Invoke();
    EXPECT_EQ(nullptr, handle.Get());
}
