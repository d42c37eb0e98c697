// The canvas's stored form: every stored field read back, and older data given the default extra channels.
#include <gtest/gtest.h>

#include <cstring>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/Tests/UITestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

// Passes objects through their stored bytes and watches the dirty state that canvas groups leave
// on renderers. The canvas test writes one object and reads the same bytes through a type tree
// relabelled as version 3, 2 and 1, so that only the declared version differs between the passes.
// The group test runs a frame after most changes, because a frame clears the renderer's dirty bits
// and the next check then sees one change alone. It ends by patching stored bytes to bring in an
// alpha the setter would have clamped.
TEST(CanvasStoredForm, FieldsReadBackAndDataBeforeVersion3GetsChannels25)
{
    UITests::UIFixture f;
    GameObject& go = f.Object("Stored", nullptr, true, false);
    UI::Canvas& stored = f.CanvasOf(go);
    stored.SetPlaneDistance(42.0f);
    stored.SetPixelPerfect(true);
    stored.SetSortingOrder(-3);
    stored.SetTargetDisplay(2);
    stored.SetAdditionalShaderChannels(9);
    stored.SetSortingBucketNormalizedSize(0.5f);

    for (int16_t version : {3, 2, 1})
    {
        SCOPED_TRACE(version);
        TypeTree tree(kMemTypeTree);
        {
            // The tree comes from the canvas's own transfer, so its nodes describe the bytes that
            // WriteObjectToVector produces below.
            TypeTreeBuilder builder(tree, 0);
            builder.SetObjectRange(&stored, uint32_t(stored.GetType()->GetSize()));
            stored.VirtualTransfer(builder);
        }
        // Only nodes of type Canvas are relabelled. The bytes still hold 9 for the channels in
        // each pass, so the 25 expected for versions 2 and 1 has to come from the reader's
        // handling of the version.
        for (TypeTreeNode& node : tree.data->nodes)
            if (std::strcmp(tree.GetString(node.typeStrOffset), "Canvas") == 0)
                node.version = version;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToVector(stored, bytes);
        UI::Canvas* read = Physics2DTests::Produce<UI::Canvas>();
        TransferTests::ReadObjectThroughTree(*read, tree, bytes);
        EXPECT_EQ(42.0f, read->GetPlaneDistance());
        EXPECT_TRUE(read->GetPixelPerfect());
        EXPECT_EQ(-3, read->GetSortingOrder());
        EXPECT_EQ(2, read->GetTargetDisplay());
        EXPECT_EQ(0.5f, read->GetSortingBucketNormalizedSize());
        EXPECT_EQ(UI::kRenderModeWorldSpace, read->GetRawRenderMode());
        // Texture coordinate 1, normal and tangent for data older than the channel choice.
        EXPECT_EQ(version >= 3 ? 9 : 25, read->GetAdditionalShaderChannels());
        Object::DestroyObject(read);
    }
}

// Only an enabled group tells the renderers below it that their alpha changed; enabling it tells them too.
TEST(CanvasGroupNotice, DisabledGroupsChangeQuietlyAndEnablingOneTellsTheRenderers)
{
    UITests::UIFixture f;
    GameObject& root = f.Object("Root", nullptr, true, false);
    GameObject& leaf = f.Object("Leaf", &root, false, true);
    f.Quad(leaf, 0, 0, 10, 10, ColorRGBA32(255, 255, 255, 255));
    auto* group = static_cast<UI::CanvasGroup*>(AddComponent(root, TypeOf<UI::CanvasGroup>()));
    // Clears the dirty bits left by building the objects; without it the assertion below would
    // fail before the group is touched.
    f.Frame();
    UI::CanvasRenderer& renderer = f.RendererOf(leaf);
    const auto alphaDirty = [&] { return (renderer.GetDirty() & UI::kDirtyGroupAlpha) != 0; };
    ASSERT_FALSE(alphaDirty());
    group->SetAlpha(0.5f);
    EXPECT_TRUE(alphaDirty());
    f.Frame();
    group->SetEnabled(false);
    EXPECT_TRUE(alphaDirty()) << "disabling it changes the combined alpha";
    f.Frame();
    // The new alpha is stored without a notice, so the renderer stays unmarked until the group is
    // enabled again below.
    group->SetAlpha(0.25f);
    EXPECT_FALSE(alphaDirty());
    group->SetEnabled(true);
    EXPECT_TRUE(alphaDirty());

    // A stored alpha out of range is brought into it when the group is checked.
    UI::CanvasGroup* stored = Physics2DTests::Produce<UI::CanvasGroup>();
    stored->SetAlpha(0.25f);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*stored, bytes);
    UI::CanvasGroup* read = Physics2DTests::Produce<UI::CanvasGroup>();
    ReadObjectFromVector(read, bytes);
    EXPECT_EQ(0.25f, read->GetAlpha());
    // The last 8 bytes are the 4 of the alpha and then 4 that hold the flags, so the write has to
    // start at size - 8.
    std::memcpy(bytes.data() + bytes.size() - 8, "\x00\x00\x40\x40", 4);  // alpha 3, before the three flags
    ReadObjectFromVector(read, bytes);
    // Reading alone does not clamp: the 3 stays until CheckConsistency brings it down to 1.
    EXPECT_EQ(3.0f, read->GetAlpha());
    read->CheckConsistency();
    EXPECT_EQ(1.0f, read->GetAlpha());
    Object::DestroyObject(read);
    Object::DestroyObject(stored);
}
