// Views of one GI system's data built by the texture job over systems loaded into the kit (its
// worker runs): sizes by type, input points lit by the kit, tiled terrain systems and the output
// atlas read back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GI/Enlighten/CreateEnlightenRuntimeTextureJob.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/GI/Tests/GIRuntimeTestScopes.h"
#include "Runtime/GI/Tests/GITestSupport.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"

namespace
{
    // Holds a runtime manager with its kit allocator and lightmap settings. A test calls AddSystem
    // for each system, makes further mapping edits, then Load to hand the pending records and the
    // mapping to the manager, and Run to build a view through the texture job.
    class GISystemTexturesConcurrent : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            // TearDown runs before the fixture's members are destroyed, so the manager is gone
            // while the kit allocator and the settings still exist.
            delete m_Manager;
            m_Manager = nullptr;
        }
        EnlightenSceneMapping& Mapping() { return m_Lightmaps.settings->GetEnlightenSceneMapping(); }

        // A system of the given size, its record pending for the scene and its entry in the mapping.
        Hash128 AddSystem(uint64_t id, int32_t width, int32_t height, int32_t points)
        {
            // Both hashes derive from id, so tests can rebuild them: system 1 has guid (1, 1) and
            // radiosity hash (1, 2), the key passed to FindRadiosityData.
            const Hash128 guid(id, 1), radiosity(id, 2);
            RadiosityData record = GITests::MakeSystemRecord(guid, radiosity, width, height, points);
            // Filed under scene 1, the same scene number Load passes; the two have to agree for
            // the record to be picked up.
            m_Manager->GetDataStore().AddPendingRadiosityData(1, record);
            GITests::AddSystemWithAtlas(Mapping(), radiosity, guid, 32);
            // Unequal offsets other than zero, so a view that ignored them or swapped x and y
            // would read the wrong atlas texels.
            Mapping().GetSystems().back().atlasOffsetX = 3;
            Mapping().GetSystems().back().atlasOffsetY = 5;
            return guid;
        }
        void Load() { m_Manager->OnSceneLoaded(1, nullptr, Mapping()); }
        // Returns null when there is nothing to show for the type or system. Tests release the
        // view they get.
        Texture2D* Run(int32_t type, const Hash128& guid)
        {
            CreateEnlightenRuntimeTextureJob job(*m_Manager, type, Hash128(9, 9), guid);
            return job.Run();
        }
        static std::vector<ColorRGBA32> Pixels(Texture2D& texture)
        {
            std::vector<ColorRGBA32> pixels(size_t(texture.GetDataWidth() * texture.GetDataHeight()));
            // A non-fatal check, because the fatal gtest assertions cannot be used in a function
            // that returns a value. On failure the caller gets zeroed pixels.
            EXPECT_TRUE(texture.GetPixels32(0, pixels.data(), int(pixels.size())));
            return pixels;
        }

        // Declaration order matters: the allocator and settings are built before the manager that
        // is created last.
        GITests::KitAllocatorScope m_Kit;
        GITests::LightmapSettingsScope m_Lightmaps;
        EnlightenRuntimeManager* m_Manager = new EnlightenRuntimeManager();
    };
}

// Covers sizes for each kind of data, first before and then after the albedo and emission buffers
// exist, and finally the capacity check of the copy.
TEST_F(GISystemTexturesConcurrent, ViewSizesFollowTheSystemsData)
{
    const Hash128 ten = AddSystem(1, 6, 5, 10), one = AddSystem(2, 4, 4, 1), none = AddSystem(3, 4, 4, 0);
    Load();
    ASSERT_EQ(3u, m_Manager->GetSystemCount());
    // Albedo and emission views show only what an update wrote: before it, none, and nothing is allocated.
    RadiosityData* stored = nullptr;
    ASSERT_TRUE(m_Manager->FindRadiosityData(Hash128(1, 2), stored));
    for (int32_t type : {kGITextureTypeAlbedo, kGITextureTypeEmissive})
    {
        int32_t width = 0, height = 0;
        EXPECT_FALSE(GetSystemTextureSize(*m_Manager, ten, type, width, height)) << type;
        EXPECT_EQ(nullptr, Run(type, ten)) << type;
    }
    // Reads the fields directly because the getter creates the buffer on demand, as the call two
    // lines below relies on. That call also has to make the emissive view available, which the
    // table expects without a separate request.
    EXPECT_EQ(nullptr, stored->m_AlbedoTextureData);
    EXPECT_EQ(nullptr, stored->m_EmissiveTextureData);
    ASSERT_NE(nullptr, stored->GetAlbedoTextureData());
    // Input views are sized by point count, not by the system's dimensions: 10 points get 3 x 4, 1
    // point gets 1 x 2, and a system with none has no view. The other available types use the
    // system's 6 x 5.
    const struct
    {
        Hash128 guid;
        int32_t type;
        bool ok;
        int32_t width, height;
    } cases[] = {
        {ten, kGITextureTypeInputWorkspace, true, 3, 4},
        {one, kGITextureTypeInputWorkspace, true, 1, 2},
        {none, kGITextureTypeInputWorkspace, false, 0, 0},
        {ten, kGITextureTypeCharting, true, 6, 5},
        {ten, kGITextureTypeIrradiance, true, 6, 5},
        {ten, kGITextureTypeDirectionality, true, 6, 5},
        {ten, kGITextureTypeAlbedo, true, 6, 5},
        {ten, kGITextureTypeEmissive, true, 6, 5},
        {ten, kGITextureTypeBaked, false, 0, 0},
        {Hash128(77, 7), kGITextureTypeIrradiance, false, 0, 0},
    };
    for (const auto& c : cases)
    {
        // Reset for each case, so the zeros expected on failure cannot be mistaken for a previous
        // case's size.
        int32_t width = 0, height = 0;
        EXPECT_EQ(c.ok, GetSystemTextureSize(*m_Manager, c.guid, c.type, width, height)) << c.type;
        EXPECT_EQ(c.width, width) << c.type;
        EXPECT_EQ(c.height, height) << c.type;
    }

    // A copy never writes past the destination: 6 x 5 albedo texels do not go into 29.
    std::vector<ColorRGBA32> texels(30);
    // The last argument counts texels, not bytes. One texel short is refused outright, not cut
    // off.
    EXPECT_FALSE(CopySystemTextureData(*m_Manager, ten, kGITextureTypeAlbedo, texels.data(), 29));
    EXPECT_TRUE(CopySystemTextureData(*m_Manager, ten, kGITextureTypeAlbedo, texels.data(), 30));
    EXPECT_FALSE(CopySystemTextureData(*m_Manager, ten, kGITextureTypeIrradiance, texels.data(), 30))
        << "outputs are read from the atlas, not copied";
}

TEST_F(GISystemTexturesConcurrent, InputPointsShowTheLightReachingTheSystem)
{
    const Hash128 guid = AddSystem(1, 4, 4, 10);
    Load();
    // A uniform environment of 0.5 is the sole light set here, so every input point should show
    // the same grey.
    ASSERT_TRUE(m_Manager->SetEnvironment(dynamic_array<float>(8 * 8 * 24, 0.5f, kMemTempAlloc)));
    Texture2D* view = Run(kGITextureTypeInputWorkspace, guid);
    ASSERT_NE(nullptr, view);
    ASSERT_EQ(3, view->GetDataWidth());
    ASSERT_EQ(4, view->GetDataHeight());
    const std::vector<ColorRGBA32> pixels = Pixels(*view);
    const ColorRGBA32 lit = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f).ToColorRGBA32();
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        // Ten points in 3 x 4 = 12 texels leave the last two unused. Those are zero in alpha as
        // well, which separates them from a point that is merely black.
        const ColorRGBA32 expected = i < 10 ? lit : ColorRGBA32(0, 0, 0, 0);
        EXPECT_EQ(expected.r, pixels[i].r) << i;
        EXPECT_EQ(expected.a, pixels[i].a) << i;
    }
    view->Release();
    EXPECT_EQ(nullptr, Run(kGITextureTypeInputWorkspace, Hash128(77, 7))) << "not in the mapping";
    EXPECT_EQ(nullptr, Run(kGITextureTypeBaked, guid)) << "no data for the type";
}

// With this realtime lightmap format selected, the emission buffer holds half floats, and the view
// must carry them unchanged, including values above 1.
TEST_F(GISystemTexturesConcurrent, EmissionViewsDecodeHalfFloatsWithTheSharedExponentFormat)
{
    GITests::SampledFormatScope half(GetTextureGraphicsFormat(kTexFormatRGBAHalf, false));
    // The format is global state, so the current value is kept and put back once the view is
    // built.
    const int32_t format = GetRealtimeLightmapTextureFormat();
    SetRealtimeLightmapTextureFormat(22);
    const Hash128 guid = AddSystem(1, 2, 2, 4);
    Load();
    RadiosityData* stored = nullptr;
    ASSERT_TRUE(m_Manager->FindRadiosityData(Hash128(1, 2), stored));
    uint8_t* emission = stored->GetEmissiveTextureData();
    ASSERT_NE(nullptr, emission);
    const uint16_t texel[4] = {0x3C00, 0x3800, 0x4000, 0x3C00};  // 1, 0.5, 2, 1
    // A texel is four 16-bit halves, 8 bytes, so offset 24 is the last texel of the 2 x 2 system,
    // pixels[3] below. The others stay zero.
    std::memcpy(emission + 3 * 8, texel, sizeof(texel));
    Texture2D* view = Run(kGITextureTypeEmissive, guid);
    SetRealtimeLightmapTextureFormat(format);
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(kTexFormatRGBAHalf, view->GetTextureFormat());
    std::vector<ColorRGBAf> pixels(4);
    ASSERT_TRUE(view->GetPixels(0, 0, 2, 2, 0, pixels.data(), 0));
    EXPECT_EQ(0.0f, pixels[0].r);
    EXPECT_EQ(1.0f, pixels[3].r);
    EXPECT_EQ(0.5f, pixels[3].g);
    EXPECT_EQ(2.0f, pixels[3].b);
    view->Release();
}

// Asking for the first tile must yield the whole terrain. Albedo tiles are laid side by side,
// while output tiles overlap by their border texels, so the two views differ in size.
TEST_F(GISystemTexturesConcurrent, TiledSystemsAreAssembledTileByTile)
{
    // A 2 x 2 terrain of 9 x 9 tiles whose first system holds the terrain's renderer.
    std::vector<Hash128> tiles;
    for (uint64_t i = 0; i < 4; ++i)
        tiles.push_back(AddSystem(10 + i, 9, 9, 4));
    EnlightenRendererInformation renderer;
    renderer.renderer.SetInstanceID(4242);
    Mapping().GetRenderers().push_back(renderer);
    // Gives the first system one renderer. Like the terrain entry below, it has to be in the
    // mapping before Load passes the mapping on.
    Mapping().GetSystems()[0].rendererSize = 1;
    EnlightenTerrainChunksInformation terrain;
    terrain.firstSystemId = 0;
    terrain.numChunksInX = 2;
    terrain.numChunksInY = 2;
    Mapping().GetTerrainChunks().push_back(terrain);
    Load();
    for (uint64_t i = 0; i < 4; ++i)
    {
        RadiosityData* stored = nullptr;
        ASSERT_TRUE(m_Manager->FindRadiosityData(Hash128(10 + i, 2), stored));
        uint8_t* albedo = stored->GetAlbedoTextureData();
        ASSERT_NE(nullptr, albedo);
        // Only the red byte of each 4-byte texel is written, 10, 20, 30 and 40 for the four tiles,
        // so a pixel's red tells which tile it came from.
        for (int texel = 0; texel < 81; ++texel)
            albedo[texel * 4] = uint8_t(10 * (i + 1));
    }

    Texture2D* albedo = Run(kGITextureTypeAlbedo, tiles[0]);
    ASSERT_NE(nullptr, albedo);
    ASSERT_EQ(18, albedo->GetDataWidth());
    ASSERT_EQ(18, albedo->GetDataHeight());
    const std::vector<ColorRGBA32> pixels = Pixels(*albedo);
    // The samples sit on both sides of the seams: x = 8 is still tile 0 and x = 9 is tile 1, while
    // y = 9 starts tile 2. Tiles therefore run along x first, then y.
    const struct
    {
        int x, y;
        uint8_t red;
    } samples[] = {{0, 0, 10}, {8, 8, 10}, {9, 0, 20}, {17, 8, 20}, {0, 9, 30}, {9, 9, 40}, {17, 17, 40}};
    for (const auto& s : samples)
        EXPECT_EQ(s.red, pixels[size_t(s.y * 18 + s.x)].r) << s.x << ", " << s.y;
    albedo->Release();

    // The output views read the atlas: tiles share their borders, so 17 x 17 from the system's offset.
    Texture2D* atlas = m_Manager->GetSystemOutputTexture(Hash128(10, 2), 1);
    ASSERT_NE(nullptr, atlas);
    ASSERT_EQ(32, atlas->GetDataWidth());
    std::vector<ColorRGBA32> atlasPixels(32 * 32);
    // Each texel stores its own column in red and row in green, so a pixel read back names the
    // atlas position it was copied from.
    for (int i = 0; i < 32 * 32; ++i)
        atlasPixels[size_t(i)] = ColorRGBA32(uint8_t(i % 32), uint8_t(i / 32), 7, 255);
    atlas->SetPixels32(0, atlasPixels.data(), int(atlasPixels.size()));
    Texture2D* directionality = Run(kGITextureTypeDirectionality, tiles[0]);
    ASSERT_NE(nullptr, directionality);
    // Two 9-texel tiles sharing one column give 9 + 9 - 1 = 17.
    EXPECT_EQ(17, directionality->GetDataWidth());
    EXPECT_EQ(17, directionality->GetDataHeight());
    const std::vector<ColorRGBA32> read = Pixels(*directionality);
    EXPECT_EQ(3, read[0].r);
    EXPECT_EQ(5, read[0].g);
    // The last pixel, index 288, must come from atlas column 3 + 16 = 19 and row 5 + 16 = 21.
    // Checking both corners confirms the offset and the row stride.
    EXPECT_EQ(3 + 16, read[16 * 17 + 16].r);
    EXPECT_EQ(5 + 16, read[16 * 17 + 16].g);
    directionality->Release();
}
