// The texture viewer's view of a system loaded into the kit (its worker runs): made once per
// content key, kept while the key stays, and replaced (the old one destroyed) when it changes.
#include <gtest/gtest.h>

#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GIDebugTextureViewer.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/GI/Tests/GIRuntimeTestScopes.h"
#include "Runtime/GI/Tests/GITestSupport.h"
#include "Runtime/Graphics/Texture2D.h"

TEST(GITextureViewerConcurrent, TheViewIsRebuiltOnlyWhenItsKeyChanges)
{
    GITests::KitAllocatorScope kit;
    GITests::LightmapSettingsScope lightmaps;
    EnlightenRuntimeManager* manager = new EnlightenRuntimeManager();
    EnlightenSceneMapping& mapping = lightmaps.settings->GetEnlightenSceneMapping();
    const Hash128 guid(4, 1), radiosity(4, 2);
    manager->GetDataStore().AddPendingRadiosityData(1, GITests::MakeSystemRecord(guid, radiosity, 6, 5, 4));
    GITests::AddSystemWithAtlas(mapping, radiosity, guid, 16);
    manager->OnSceneLoaded(1, nullptr, mapping);
    ASSERT_EQ(1u, manager->GetSystemCount());
    // The albedo the first update writes.
    RadiosityData* stored = nullptr;
    ASSERT_TRUE(manager->FindRadiosityData(radiosity, stored));
    ASSERT_NE(nullptr, stored->GetAlbedoTextureData());

    {
        GIDebugTextureViewer viewer;
        viewer.SetSystemHash(guid);
        viewer.SetTextureKind(kGITextureTypeAlbedo);
        viewer.UpdateTexture(*manager);
        Texture2D* albedo = viewer.GetTexture();
        ASSERT_NE(nullptr, albedo);
        EXPECT_EQ(6, albedo->GetDataWidth());
        EXPECT_EQ(manager->GetGITextureHash(guid, kGITextureTypeAlbedo), viewer.GetTextureKey());
        const int32_t albedoID = albedo->GetInstanceID();
        viewer.UpdateTexture(*manager);
        EXPECT_EQ(albedo, viewer.GetTexture()) << "the same key keeps the texture";

        viewer.SetTextureKind(kGITextureTypeInputWorkspace);
        viewer.UpdateTexture(*manager);
        ASSERT_NE(nullptr, viewer.GetTexture());
        EXPECT_NE(albedoID, viewer.GetTexture()->GetInstanceID());
        EXPECT_EQ(nullptr, Object::IDToPointer(albedoID)) << "the old view is destroyed";

        // A view something else destroyed is neither shown nor released again.
        Object::DestroyObject(viewer.GetTexture());
        EXPECT_EQ(nullptr, viewer.GetTexture());
        viewer.UpdateTexture(*manager);
        EXPECT_EQ(nullptr, viewer.GetTexture()) << "the key did not change";
        viewer.SetTextureKind(kGITextureTypeAlbedo);
        viewer.UpdateTexture(*manager);
        ASSERT_NE(nullptr, viewer.GetTexture());
        viewer.SetTextureKind(kGITextureTypeInputWorkspace);
        viewer.UpdateTexture(*manager);

        // A system the mapping does not hold has no view; its key is still kept.
        viewer.SetSystemHash(Hash128(99, 1));
        viewer.UpdateTexture(*manager);
        EXPECT_EQ(nullptr, viewer.GetTexture());
        EXPECT_EQ(manager->GetGITextureHash(Hash128(99, 1), kGITextureTypeInputWorkspace), viewer.GetTextureKey());
    }
    delete manager;
}
