// LudexEngine.Sprite and LudexEngine.SpriteRenderer as scripts use them: the factory's checks, the
// sprite's geometry, and a renderer whose sprite and colour a script sets.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Managed/LudexEngine.CoreModule/Sprite.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteRendererJobs.h"
#include "Runtime/Graphics/Texture2D.h"

using namespace BindingsTests;

namespace
{
    // Tests create objects through the managed classes and then look at the native ones behind
    // them. MakeTexture and Native put those native objects in m_Assets, which TearDown destroys.
    class SpriteBindingsTest : public BindingsTest
    {
    protected:
        void TearDown() override
        {
            for (Object* o : m_Assets)
                Object::DestroyObject(o);
            BindingsTest::TearDown();
        }
        // Makes an opaque white RGBA32 texture and returns its wrapper, while the native texture
        // is kept for TearDown. The width is widened to size_t before the multiplication, so the
        // product is not computed in int.
        LudexEngine::Texture2D* MakeTexture(int width, int height)
        {
            Texture2D* texture = static_cast<Texture2D*>(
                Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
            texture->InitTexture(width, height, kTexFormatRGBA32);
            std::vector<ColorRGBA32> pixels(size_t(width) * height, ColorRGBA32(255, 255, 255, 255));
            texture->SetPixels32(0, pixels.data(), int(pixels.size()));
            m_Assets.push_back(texture);
            return reinterpret_cast<LudexEngine::Texture2D*>(Wrap(texture));
        }
        // Besides looking up the native sprite, this hands it to TearDown. Call it once per
        // sprite: a second call would list the same object twice and destroy it twice. A null
        // result is returned but not recorded.
        Sprite* Native(LudexEngine::Sprite* sprite)
        {
            Sprite* native = ManagedSelf<Sprite>(reinterpret_cast<ScriptingObjectPtr>(sprite)).GetPtr();
            if (native)
                m_Assets.push_back(native);
            return native;
        }
        SceneTests::SceneBuilder m_Scene;
        std::vector<Object*> m_Assets;
    };
}

TEST_F(SpriteBindingsTest, FactoryChecksItsArgumentsAndFillsTheDefaults)
{
    LudexEngine::Texture2D* texture = MakeTexture(64, 64);
    // Only texture, rectangle and pivot are given, so the 100 pixels per unit and the tight mesh
    // checked below are the factory's defaults.
    LudexEngine::Sprite* sprite = LudexEngine::Sprite::Create(texture, LudexEngine::Rect{0, 0, 64, 64},
        LudexEngine::Vector2{0.5f, 0.5f});
    Sprite* native = Native(sprite);
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(100.0f, sprite->get_pixelsPerUnit());
    EXPECT_TRUE(native->GetRenderData().settingsRaw & SpriteRenderData::kSettingsTightMesh);
    EXPECT_NE(0u, native->GetSpriteID());
    // Compares wrapper pointers: the sprite gives back the very wrapper that was passed in, not a
    // second one for the same texture.
    EXPECT_EQ(texture, sprite->get_texture());

    // A missing texture gives null without an exception, whereas a bad rectangle or scale raises
    // one. The rectangle below ends at 1 + 64 = 65, one pixel past the 64 wide texture.
    EXPECT_EQ(nullptr, LudexEngine::Sprite::Create(nullptr, LudexEngine::Rect{0, 0, 1, 1}, LudexEngine::Vector2{}));
    EXPECT_EQ("ArgumentException: Could not create sprite (1, 0, 64, 64) from a 64x64 texture.", Describe(Raised([&] {
        LudexEngine::Sprite::Create(texture, LudexEngine::Rect{1, 0, 64, 64}, LudexEngine::Vector2{});
    })));
    // Zero is the boundary of the check, and the rectangle is valid here, so only the scale can be
    // the cause.
    EXPECT_EQ("ArgumentException: pixelsPerUnit must be set to a positive non-zero value.", Describe(Raised([&] {
        LudexEngine::Sprite::Create(texture, LudexEngine::Rect{0, 0, 8, 8}, LudexEngine::Vector2{}, 0.0f);
    })));
}

TEST_F(SpriteBindingsTest, GeometryRectanglesAndPacking)
{
    // The expected numbers follow from these sizes. At 32 pixels per unit a 64x32 sprite is 2x1
    // units, and with the pivot in the centre it spans x -1 to 1 and y -0.5 to 0.5. In a 128 wide
    // texture its right edge has u = 64 / 128 = 0.5.
    LudexEngine::Texture2D* texture = MakeTexture(128, 64);
    LudexEngine::Sprite* sprite = LudexEngine::Sprite::Create(texture, LudexEngine::Rect{0, 0, 64, 32},
        LudexEngine::Vector2{0.5f, 0.5f}, 32.0f, 0, LudexEngine::SpriteMeshType::FullRect,
        LudexEngine::Vector4{2, 3, 4, 5});
    Sprite* native = Native(sprite);
    // The pivot goes in as a fraction and comes out in pixels: 0.5 * 64 = 32 and 0.5 * 32 = 16.
    const LudexEngine::Vector2 pivot = sprite->get_pivot();
    EXPECT_EQ(32.0f, pivot.x);
    EXPECT_EQ(16.0f, pivot.y);
    // A full rectangle is one quad: two triangles with six indices over four vertices.
    EXPECT_EQ(6, sprite->get_triangles()->Length());
    ostrel::Array<LudexEngine::Vector2>* vertices = sprite->get_vertices();
    ASSERT_EQ(4, vertices->Length());
    EXPECT_EQ(-1.0f, (*vertices)[0].x);  // top-left, in units
    EXPECT_EQ(0.5f, (*vertices)[0].y);
    ostrel::Array<LudexEngine::Vector2>* uv = sprite->get_uv();
    ASSERT_EQ(4, uv->Length());
    EXPECT_EQ(0.5f, (*uv)[3].x);  // bottom-right
    const LudexEngine::Bounds bounds = sprite->get_bounds();
    // Extents are half the size, so a width of 2 units gives 1.
    EXPECT_EQ(1.0f, bounds.extents.x);
    // The minimum size is the sum of opposite borders: 2 + 4 = 6 across and 3 + 5 = 8 down.
    EXPECT_EQ((LudexEngine::Vector2{6, 8}), LudexEngine::Sprites::DataUtility::GetMinSize(sprite));
    EXPECT_EQ(64.0f, sprite->get_textureRect().width);

    // Tightly packed: the zero rectangle; packed as a rectangle: the real one.
    native->GetRenderData().settingsRaw |= SpriteRenderData::kSettingsPacked;
    EXPECT_EQ(0.0f, sprite->get_textureRect().width);
    // The packed bit from the step above stays set; only the packing mode is added. Both are
    // written straight into the native render data, so no atlas is needed.
    native->GetRenderData().settingsRaw |= SpriteRenderData::kSettingsPackingMode;
    EXPECT_EQ(64.0f, sprite->get_textureRect().width);

    EXPECT_EQ("NullReferenceException: Object reference not set to an instance of an object",
        Describe(Raised([&] { LudexEngine::Sprites::DataUtility::GetPadding(nullptr); })));
}

// A sprite whose index list is 32-bit gives its indices, one element each.
TEST_F(SpriteBindingsTest, TrianglesOfAWideIndexListAreItsIndices)
{
    LudexEngine::Sprite* sprite = LudexEngine::Sprite::Create(MakeTexture(32, 32), LudexEngine::Rect{0, 0, 32, 32},
        LudexEngine::Vector2{0.5f, 0.5f}, 100.0f, 0, LudexEngine::SpriteMeshType::FullRect);
    Sprite* native = Native(sprite);
    // The mesh is edited in place below, so the render data first gets its own copy. The mesh
    // reference must be taken after this call, as it may point to a different mesh before it.
    native->GetRenderData().UnshareData();
    SharedMeshData& mesh = *native->GetRenderData().GetSharedMesh();
    const uint32_t indices[] = {0, 1, 2, 2, 1, 3};
    // Format and buffer have to change together. Six indices take 24 bytes here; read as 16-bit
    // values they would come out as twelve elements, with a zero after each index on a
    // little-endian machine.
    mesh.indexFormat = kIndexFormat32;
    // The resize leaves the new bytes undefined, and the copy that follows fills every one of
    // them.
    mesh.indexBuffer.resize_uninitialized(sizeof(indices));
    std::memcpy(mesh.indexBuffer.data(), indices, sizeof(indices));
    // The managed array has 16-bit elements even for a 32-bit list, so the indices are narrowed on
    // the way. The values 0 to 3 fit.
    ostrel::Array<uint16_t>* triangles = sprite->get_triangles();
    ASSERT_EQ(6, triangles->Length());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(indices[i], (*triangles)[i]) << i;
}

TEST_F(SpriteBindingsTest, ScriptSetsTheRenderersSpriteAndColourForTheNextNode)
{
    GameObject& go = m_Scene.Add("Figure");
    m_Scene.ActivateRoots();
    SpriteRenderer* renderer = static_cast<SpriteRenderer*>(AddComponentByName(go, "SpriteRenderer"));
    ASSERT_NE(nullptr, renderer);
    auto* script = reinterpret_cast<LudexEngine::SpriteRenderer*>(Wrap(renderer));
    // A new renderer has no sprite and gives null for it, without raising.
    EXPECT_EQ(nullptr, script->get_sprite());
    const LudexEngine::Color white = script->get_color();
    EXPECT_EQ(1.0f, white.a);

    LudexEngine::Sprite* sprite = LudexEngine::Sprite::Create(MakeTexture(32, 32), LudexEngine::Rect{0, 0, 32, 32},
        LudexEngine::Vector2{0.5f, 0.5f}, 100.0f, 0, LudexEngine::SpriteMeshType::FullRect);
    // Also passes the new sprite to TearDown for destruction.
    Sprite* native = Native(sprite);
    script->set_sprite(sprite);
    script->set_color(LudexEngine::Color{0.25f, 0.5f, 1.0f, 1.0f});
    EXPECT_EQ(sprite, script->get_sprite());
    EXPECT_EQ(0.25f, script->get_color().r);

    RenderNodeQueue queue;
    // AddAsRenderNode returns the index of the node it added, 0 in an empty queue, or -1 when it
    // adds none, as happens below once the sprite is null.
    ASSERT_EQ(0, renderer->AddAsRenderNode(queue));
    // The node carries its sprite data behind an untyped pointer, so this cast must name the type
    // that the renderer stored there.
    const SpriteRenderNodeData& block = *static_cast<SpriteRenderNodeData*>(queue[0].customData);
    EXPECT_EQ(ColorRGBAf(0.25f, 0.5f, 1.0f, 1.0f), block.color);
    EXPECT_EQ(native->GetSpriteID(), queue[0].spriteID);
    EXPECT_EQ(native->GetRenderData().GetSharedMesh(), block.meshData);

    script->set_sprite(nullptr);
    EXPECT_EQ(-1, renderer->AddAsRenderNode(queue));
    // Calls the internal call directly with a null self, past the managed property. The typedef
    // has to match the bound function by hand, with the colour passed by pointer for the Color& in
    // the signature. The exception raised at this level has an empty message, unlike the managed
    // one for GetPadding.
    typedef void (*SetColor)(ScriptingObjectPtr, const ColorRGBAf*);
    const ColorRGBAf red(1, 0, 0, 1);
    EXPECT_EQ("NullReferenceException: ", Describe(Raised([&] {
        ICall<SetColor>("LudexEngine.SpriteRenderer::set_color_Injected(LudexEngine.Color&)")(nullptr, &red);
    })));
}
