// Opaque runs: the triangles of a default-material element that sample only opaque white texels draw with the
// white texture in a batch of their own, between the element's other triangles, and without blending while
// their colours are opaque.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/Tests/UITestSupport.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Tests/GeneratedTexturesTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

using namespace UITests;

namespace
{
    // Three quads side by side: a border (u 0 to 0.25), the middle (u 0.375 to 0.625) and a border (u 0.75
    // to 1), the middle's colour given.
    SharedMeshData* ThreeQuads(ColorRGBA32 middle)
    {
        // The new block's reference passes to the caller, who releases it once a renderer has
        // taken its own.
        SharedMeshData* mesh = SharedMeshData::Create(kMemDefault);
        const uint32_t channels = (1u << kVertexPosition) | (1u << kVertexColor) | (1u << kVertexTexCoord0);
        // All channels share stream 0 and are interleaved, so the writes below step by each
        // channel's stride and not by the element's size.
        mesh->vertexData.Resize(12, channels, kVertexChannelsAll & ~channels, kVertexStreamsAllInStream0,
            kDefaultChannelFormats);
        const StridedPointer positions = mesh->vertexData.GetChannelData(kVertexPosition, 0);
        const StridedPointer colors = mesh->vertexData.GetChannelData(kVertexColor, 0);
        const StridedPointer uvs = mesh->vertexData.GetChannelData(kVertexTexCoord0, 0);
        // On the 16 texel wide texture these are columns 0 to 4, 6 to 10 and 12 to 16. The borders
        // therefore take in the clear columns 0 and 15, while the middle stays well inside the
        // white.
        const float u[3][2] = {{0.0f, 0.25f}, {0.375f, 0.625f}, {0.75f, 1.0f}};
        std::vector<uint16_t> indices;
        for (int q = 0; q < 3; ++q)
        {
            const ColorRGBA32 color = q == 1 ? middle : ColorRGBA32(255, 255, 255, 255);
            for (int c = 0; c < 4; ++c)
            {
                const int v = q * 4 + c;
                // Corners 0 to 3 run (left, 0), (left, 10), (right, 10), (right, 0), since c >> 1
                // is 0, 0, 1, 1. Quad 1 covers x 10 to 20 and shares its edges with its
                // neighbours.
                const float p[3] = {float(q * 10 + (c >> 1) * 10), float(c == 1 || c == 2 ? 10 : 0), 0.0f};
                const float uv[2] = {u[q][c >> 1], c == 1 || c == 2 ? 0.625f : 0.375f};
                std::memcpy(positions.data + v * positions.stride, p, sizeof(p));
                std::memcpy(colors.data + v * colors.stride, &color, 4);
                std::memcpy(uvs.data + v * uvs.stride, uv, sizeof(uv));
            }
            for (int i : {0, 1, 2, 2, 3, 0})
                indices.push_back(uint16_t(q * 4 + i));
        }
        mesh->indexFormat = kIndexFormat16;
        // The buffer is sized in bytes: 18 indices of 2 bytes make 36.
        mesh->indexBuffer.resize_uninitialized(indices.size() * 2);
        std::memcpy(mesh->indexBuffer.data(), indices.data(), indices.size() * 2);
        mesh->subMeshes.resize_initialized(1);
        mesh->subMeshes[0].indexCount = 18;
        mesh->subMeshes[0].vertexCount = 12;
        return mesh;
    }

    // Draws one panel made of three quads with the canvas's default material and reports each
    // overlay draw, so the tests can see how the panel was split.
    class CanvasOpaqueRunTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Remembered so that TearDown can leave the built-in textures as it found them. The
            // tests compare against the white texture, so a fresh set is generated here.
            m_HadBuiltins = AreBuiltinTexturesGenerated();
            if (m_HadBuiltins)
                ClearBuiltinTextures();
            GenerateBuiltinTextures();
            // The canvas's default material with a shader of the default UI shader's name and blend.
            ShaderFixtureWriter writer("UI/Default", 5);
            writer.ColorProperty("_Color", 1.0f, 1.0f, 1.0f, 1.0f);
            SerializedPass& pass = writer.Pass(writer.SubShader(), "Default", nullptr);
            // The pass itself blends, so a draw recorded without blending is the canvas's decision
            // and not the shader's.
            pass.m_State.rtBlend[0].srcBlend.val = kBlendSrcAlpha;
            pass.m_State.rtBlend[0].destBlend.val = kBlendOneMinusSrcAlpha;
            writer.Variant(pass, "#version 300 es\nvoid main(){}\n");
            m_Shader = writer.CreateShader();
            m_Material = UI::Canvas::GetDefaultCanvasMaterial();
            ASSERT_NE(nullptr, m_Material);
            // The default canvas material is shared beyond this test, so its shader is only
            // swapped and has to be put back.
            m_SavedShader = m_Material->GetShader();
            m_Material->SetShader(m_Shader);
            // A panel of a white texture with a clear edge column at either side.
            m_Texture = ObjectModelTests::NewTestObject<Texture2D>();
            ASSERT_TRUE(m_Texture->InitTexture(16, 16, kTexFormatRGBA32, 0));
            std::vector<ColorRGBA32> texels(256, ColorRGBA32(255, 255, 255, 255));
            for (int y = 0; y < 16; ++y)
                texels[size_t(y) * 16] = texels[size_t(y) * 16 + 15] = ColorRGBA32(255, 255, 255, 0);
            m_Texture->SetPixels32(0, texels.data(), 256);
            m_Texture->Apply(false, false);
        }

        void TearDown() override
        {
            // TearDown also runs when an assertion in SetUp has failed, so the material may be
            // null. The saved shader goes back before the test's shader is destroyed, or the
            // material would be left with a destroyed one.
            if (m_Material != nullptr)
                m_Material->SetShader(m_SavedShader);
            Object::DestroyObject(m_Texture);
            Object::DestroyObject(m_Shader);
            GeneratedTexturesTests::DestroyGeneratedBuiltinTextures();
            if (m_HadBuiltins)
                GenerateBuiltinTextures();
        }

        GameObject& Panel(ColorRGBA32 middle, void (*edit)(SharedMeshData&) = nullptr)
        {
            GameObject& root = f.Object("Root", nullptr, true, false);
            f.CanvasOf(root).SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
            GameObject& panel = f.Object("Panel", &root, false, true);
            m_Panel = &panel;
            UI::CanvasRenderer& renderer = f.RendererOf(panel);
            SharedMeshData* mesh = ThreeQuads(middle);
            // The edit runs before the mesh is handed over, so the renderer only ever sees the
            // edited block.
            if (edit != nullptr)
                edit(*mesh);
            renderer.SetMesh(mesh);
            // SetMesh has taken its own reference; this gives up the one from the mesh's creation.
            mesh->Release();
            // The count comes first so that slot 0 exists when the material is set.
            renderer.SetMaterialCount(1);
            renderer.SetMaterial(m_Material, 0);
            renderer.SetTexture(m_Texture);
            return root;
        }

        // The overlay's draws: index counts, whether each blends and the texture of its sub-batch.
        struct Draw
        {
            uint32_t indexCount;
            bool blended;
            uint32_t texture;
        };
        // Runs a frame, draws the overlay and pairs the nth recorded draw with the nth sub-batch
        // in batch order. The pairing relies on the fixture having one canvas.
        std::vector<Draw> Drawn(GameObject& root)
        {
            f.Frame();
            // Emptied after the frame, so only the overlay's draws are paired.
            f.device.draws.clear();
            UI::CanvasManager::Get()->RenderOverlays(0);
            std::vector<Draw> drawn;
            const CanvasBatchData& data = f.CanvasOf(root).GetBatchData();
            size_t at = 0;
            for (const CanvasBatch& batch : data.batches)
                for (int32_t s = 0; s < batch.subBatchCount && at < f.device.draws.size(); ++s, ++at)
                {
                    const ShaderPropertySheet& sheet =
                        data.subBatches[size_t(batch.firstSubBatch) + size_t(s)].properties->sheet;
                    // A negative result means the sheet has no such property; the texture is then
                    // reported as 0.
                    const int found = sheet.Find(kShaderPropTexture, FastPropertyName("_MainTex").index);
                    drawn.push_back(Draw{f.device.draws[at].range.indexCount, f.device.draws[at].blended,
                        found >= 0 ? uint32_t(sheet.GetTexture(found).textureId) : 0u});
                }
            // Fails when the device recorded more draws than the canvas has sub-batches.
            EXPECT_EQ(at, f.device.draws.size());
            return drawn;
        }

        UIFixture f;
        Material* m_Material = nullptr;
        Shader* m_SavedShader = nullptr;
        Shader* m_Shader = nullptr;
        Texture2D* m_Texture = nullptr;
        GameObject* m_Panel = nullptr;
        bool m_HadBuiltins = false;
    };
}

TEST_F(CanvasOpaqueRunTest, TheWhiteMiddleDrawsWithTheWhiteTextureInItsOrderAndOpaqueWhileItsColourIs)
{
    // The middle's colour is opaque but not white: the texels have to be white, the vertex colours
    // need only full alpha for the unblended draw.
    GameObject& root = Panel(ColorRGBA32(200, 100, 50, 255));
    const uint32_t panel = uint32_t(m_Texture->GetTextureID()), white = uint32_t(GetWhiteTexture()->GetTextureID());
    std::vector<Draw> drawn = Drawn(root);
    ASSERT_EQ(3u, drawn.size());
    // Two triangles, so 6 indices, per quad. The borders keep the panel's texture and blend; the
    // middle lies between them in the order, with the white texture and no blending.
    const Draw opaque[3] = {{6, true, panel}, {6, false, white}, {6, true, panel}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(opaque[i].indexCount, drawn[size_t(i)].indexCount) << i;
        EXPECT_EQ(opaque[i].blended, drawn[size_t(i)].blended) << i;
        EXPECT_EQ(opaque[i].texture, drawn[size_t(i)].texture) << i;
    }

    // A colour of less than full alpha, through the colour-only path: the middle blends again.
    f.RendererOf(*m_Panel).SetColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f));
    drawn = Drawn(root);
    ASSERT_EQ(3u, drawn.size());
    EXPECT_TRUE(drawn[1].blended);
    // The split depends on the texels, which have not changed, so the middle keeps the white
    // texture and only its blending comes back.
    EXPECT_EQ(white, drawn[1].texture);

    // Texels written under the middle: it samples the panel's texture again, in one draw.
    std::vector<ColorRGBA32> texels(256, ColorRGBA32(255, 255, 255, 200));
    // Alpha 200 everywhere leaves no opaque texel under the middle. No setter of the renderer is
    // called, so the new texels alone must lead to a new split; the three quads then join into 3 *
    // 6 = 18 indices.
    m_Texture->SetPixels32(0, texels.data(), 256);
    m_Texture->Apply(false, false);
    drawn = Drawn(root);
    ASSERT_EQ(1u, drawn.size());
    EXPECT_EQ(18u, drawn[0].indexCount);
    EXPECT_EQ(panel, drawn[0].texture);
}

TEST_F(CanvasOpaqueRunTest, AMiddleOfTranslucentVertexColoursBlendsWithTheWhiteTexture)
{
    // Alpha 230 is below 255, so the middle is not opaque although its texels are. It is still
    // split off, but blended.
    GameObject& root = Panel(ColorRGBA32(200, 100, 50, 230));
    const std::vector<Draw> drawn = Drawn(root);
    ASSERT_EQ(3u, drawn.size());
    EXPECT_TRUE(drawn[1].blended);
    EXPECT_EQ(uint32_t(GetWhiteTexture()->GetTextureID()), drawn[1].texture);
}

TEST_F(CanvasOpaqueRunTest, AnisotropicTapsKeepTheMiddleOnItsTexture)
{
    GameObject& root = Panel(ColorRGBA32(200, 100, 50, 255));
    // The panel splits in three at first, which shows that the sampling setting changed next is
    // what joins it again.
    ASSERT_EQ(3u, Drawn(root).size());
    // Anisotropic filtering takes several taps along a pixel's footprint, which can reach texels
    // outside the area that the triangle's own coordinates cover.
    m_Texture->GetSettings().m_Aniso = 4;
    const std::vector<Draw> drawn = Drawn(root);
    ASSERT_EQ(1u, drawn.size());
    EXPECT_EQ(uint32_t(m_Texture->GetTextureID()), drawn[0].texture);
}

// An index past the submesh's vertices (drawn as its first vertex) would give a part vertices past the mesh.
TEST_F(CanvasOpaqueRunTest, AnIndexOutsideTheSubmeshKeepsTheElementWhole)
{
    GameObject& root = Panel(ColorRGBA32(200, 100, 50, 255), [](SharedMeshData& mesh) {
        // The mesh has 12 vertices, numbered 0 to 11, so 40 lies outside. It replaces the last of
        // the 18 indices, at byte 17 * 2 = 34, which is in the third quad; even so the middle is
        // not split off.
        const uint16_t outside = 40;
        std::memcpy(mesh.indexBuffer.data() + 17 * 2, &outside, 2);
    });
    const std::vector<Draw> drawn = Drawn(root);
    ASSERT_EQ(1u, drawn.size());
    EXPECT_EQ(18u, drawn[0].indexCount);
}
