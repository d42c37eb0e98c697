// Sprite outlines and UVs, the sprite asset (meshes, bounds, ids, users, stored form) and the sprite
// renderer's node.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteRendererJobs.h"
#include "Runtime/Graphics/SpriteUtility.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/SpriteFixtureWriter.h"

namespace
{
    // Asks for T both as the wanted and as the produced type, which is what makes the unchecked
    // static_cast valid. The object comes back without AwakeFromLoad having been called here, and
    // the caller must destroy it, normally by pushing it into the fixture's `assets`.
    template<class T>
    T* ProduceSpriteTestObject()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    // Owns what the tests make: `assets` for objects destroyed one by one, `objects` for game
    // objects destroyed with their components. A test that destroys an object itself must keep it
    // out of these lists, or TearDown would destroy it a second time.
    struct SpriteFixture : ::testing::Test
    {
        void SetUp() override { ObjectModelTests::EnsureObjectModelStarted(); }
        // Game objects go first, so that each renderer is gone before the sprite it points at is
        // destroyed.
        void TearDown() override
        {
            for (GameObject* go : objects)
                DestroyObjectHighLevel(go);
            for (Object* o : assets)
                Object::DestroyObject(o);
        }
        // A w x h RGBA32 texture, opaque where `opaque` says (alpha 255), else alpha 0.
        Texture2D* MakeTexture(int w, int h, bool (*opaque)(int x, int y))
        {
            Texture2D* texture = ProduceSpriteTestObject<Texture2D>();
            texture->InitTexture(w, h, kTexFormatRGBA32);
            // The cast to size_t comes before the multiplication, so the count is not computed in
            // int. Pixels lie row by row: with w 16, pixel (3, 2) is element 2 * 16 + 3 = 35.
            std::vector<ColorRGBA32> pixels(size_t(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    pixels[size_t(y) * w + x] = ColorRGBA32(255, 255, 255, opaque(x, y) ? 255 : 0);
            texture->SetPixels32(0, pixels.data(), int(pixels.size()));
            assets.push_back(texture);
            return texture;
        }
        // Makes a sprite with no texture, its rect at the origin and measured in pixels. At the
        // default 100 pixels per unit a 100 x 50 rect becomes a mesh of 1 x 0.5 units. The pivot
        // is a fraction of the rect, so (0.5, 0.5) is its centre.
        Sprite* MakeSprite(float w, float h, Vector2f pivot, float ppu = 100.0f)
        {
            Sprite* sprite = ProduceSpriteTestObject<Sprite>();
            sprite->Initialize(Rectf(0, 0, w, h), pivot, ppu);
            assets.push_back(sprite);
            return sprite;
        }
        // A null sprite leaves the new renderer without one, for tests that assign it later. The
        // returned reference belongs to the game object in `objects` and is valid until TearDown.
        SpriteRenderer& MakeRenderer(Sprite* sprite)
        {
            // The component names are a variadic list, so the closing nullptr must stay: it marks
            // the end.
            GameObject& go = CreateGameObject("sprite", "Transform", "SpriteRenderer", nullptr);
            objects.push_back(&go);
            SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
            if (sprite)
                renderer.SetSprite(sprite);
            return renderer;
        }
        std::vector<Object*> assets;
        std::vector<GameObject*> objects;
    };

    bool SpriteNoPixels(int, int)
    {
        return false;
    }
    bool SpriteAllPixels(int, int)
    {
        return true;
    }
    // A disc of radius 20 round (32, 32). The comparison is strict: (51, 32) gives 361 and is
    // opaque, (52, 32) gives 400 and is clear. In a 64 x 64 picture the disc spans 13 to 51 on
    // both axes, while a 32 x 32 picture holds just the part near its (31, 31) corner.
    bool SpriteDiscPixels(int x, int y)
    {
        return (x - 32) * (x - 32) + (y - 32) * (y - 32) < 20 * 20;
    }

    // Walks the channel by its stride, so it works whatever else shares the stream, and copies
    // with memcpy because a byte pointer promises no float alignment. It reads three floats per
    // vertex, so the position channel must hold at least that many.
    std::vector<Vector3f> SpriteMeshPositions(const SharedMeshData& mesh)
    {
        std::vector<Vector3f> out;
        const StridedPointer p = mesh.vertexData.GetChannelData(kVertexPosition, 0);
        for (uint32_t v = 0; v < mesh.vertexData.GetVertexCount(); ++v)
        {
            Vector3f position;
            std::memcpy(&position, p.data + v * p.stride, sizeof(position));
            out.push_back(position);
        }
        return out;
    }

    // The index buffer is held as bytes and read here as 16-bit indices, two bytes each: a quad's
    // 12 bytes give 6 indices.
    std::vector<uint16_t> SpriteMeshIndices(const SharedMeshData& mesh)
    {
        std::vector<uint16_t> out(mesh.indexBuffer.size() / 2);
        std::memcpy(out.data(), mesh.indexBuffer.data(), out.size() * 2);
        return out;
    }
}

TEST_F(SpriteFixture, OutlineRectangleRulesAndTransparentPictures)
{
    // With no opaque pixel there is nothing to trace, so what separates the cases is how the
    // rectangle is checked and clamped.
    Texture2D* clear = MakeTexture(16, 16, &SpriteNoPixels);
    struct Case
    {
        Rectf rect;
        bool produced;
        Rectf textureRect;
    };
    // The limits are judged by the far edge in a 16-pixel picture: 2 + 15 = 17 is cut back to a
    // width of 14, while 2 + 16 = 18 is refused, as is a negative start. For accepted rectangles
    // the expected result starts at (0, 0) with the clamped size, not at the rect's own corner.
    const Case cases[] = {
        {Rectf(0, 0, 16, 16), true, Rectf(0, 0, 16, 16)},
        {Rectf(2, 2, 15, 15), true, Rectf(0, 0, 14, 14)},  // one pixel past the edge: clamped
        {Rectf(2, 2, 16, 16), false, Rectf()},             // two pixels past: refused
        {Rectf(-1, 0, 4, 4), false, Rectf()},
        {Rectf(1e30f, 0, -2e30f, 4), true, Rectf(0, 0, 0, 4)},  // a negative size: nothing to trace
    };
    for (const Case& test : cases)
    {
        // The value -7 cannot come from an accepted case, so finding it afterwards shows that a
        // refused rectangle left the output untouched.
        Rectf textureRect(-7, -7, -7, -7);
        // A new mesh and a new outline list per case, so no case can pass or fail on what an
        // earlier one left behind.
        SharedMeshData* mesh = SharedMeshData::Create(kMemSprites);
        SpriteOutlines outlines(kMemTempAlloc);
        SpriteUtility::GenerateOutline(clear, test.rect, Vector2f(), 0, true, 0, 1, false, 100.0f, 0.0f, &outlines,
            mesh, &textureRect, nullptr);
        if (test.produced)
        {
            EXPECT_TRUE(outlines.empty());
            EXPECT_EQ(0u, mesh->GetIndexCount());
            EXPECT_EQ(test.textureRect, textureRect);
        }
        else
        {
            EXPECT_EQ(-7.0f, textureRect.x);
        }
        // Gives back the reference that Create handed to this test.
        mesh->Release();
    }

    // Alpha equal to the tolerance is transparent.
    Texture2D* half = ProduceSpriteTestObject<Texture2D>();
    assets.push_back(half);
    half->InitTexture(8, 8, kTexFormatRGBA32);
    // Black, but with alpha 200: the outcome here turns on alpha and not on colour.
    std::vector<ColorRGBA32> pixels(64, ColorRGBA32(0, 0, 0, 200));
    half->SetPixels32(0, pixels.data(), 64);
    SpriteOutlines outlines(kMemTempAlloc);
    // Tolerance 200 against alpha 200: a pixel must be above the tolerance to count as opaque. The
    // next call lowers it to 199, and the whole square becomes one outline. Passing null for the
    // mesh and the rectangle asks for outlines alone.
    SpriteUtility::GenerateOutline(half, Rectf(0, 0, 8, 8), Vector2f(), 200, true, 0, 1, true, 100.0f, 0.25f, &outlines,
        nullptr, nullptr, nullptr);
    EXPECT_TRUE(outlines.empty());
    SpriteUtility::GenerateOutline(half, Rectf(0, 0, 8, 8), Vector2f(), 199, true, 0, 1, true, 100.0f, 0.25f, &outlines,
        nullptr, nullptr, nullptr);
    EXPECT_EQ(1u, outlines.size());

    // An unreadable texture is reported and nothing is produced.
    half->SetIsReadable(false);
    // Starts capturing just before the failing call, so that the count of one message below
    // belongs to that call.
    LogCapture log;
    // The list still holds the outline from the tolerance 199 call. Without clearing it, the check
    // for an empty result would fail even though nothing new was produced.
    outlines.clear();
    SpriteUtility::GenerateOutline(half, Rectf(0, 0, 8, 8), Vector2f(), 0, true, 0, 1, true, 100.0f, 0.25f, &outlines,
        nullptr, nullptr, nullptr);
    EXPECT_TRUE(outlines.empty());
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Sprite outline generation failed - could not read texture pixel data. Did you forget to make the "
              "texture readable?",
        log.Messages()[0]);
}

// Guards the exact arithmetic of the vertex positions: pixels are divided by pixels per unit, not
// multiplied by its reciprocal, which rounds differently for some values.
TEST_F(SpriteFixture, TightMeshPositionsAreOutlinePixelsDividedByPixelsPerUnit)
{
    Texture2D* texture = MakeTexture(64, 64, &SpriteAllPixels);
    // Coordinates whose quotient by 100 differs from their product with 1 / 100.
    const float ppu = 100.0f;
    // Precondition of the test: if both formulas gave the same float for 5 and 9, the comparisons
    // further down could not tell them apart.
    ASSERT_NE(5.0f / ppu, 5.0f * (1.0f / ppu));
    ASSERT_NE(9.0f / ppu, 9.0f * (1.0f / ppu));
    SpriteOutlines outlines(kMemTempAlloc);
    // The outline is supplied, not traced: a rectangle from (-5, -9) to (5, 9). The texture is
    // opaque all over, so a trace would have followed the full 64 x 64 square and given other
    // positions.
    outlines.resize_initialized(1);
    for (const Vector2f& p : {Vector2f(-5, -9), Vector2f(5, -9), Vector2f(5, 9), Vector2f(-5, 9)})
        outlines[0].push_back(p);
    SharedMeshData* mesh = SharedMeshData::Create(kMemSprites);
    SpriteUtility::GenerateOutline(texture, Rectf(0, 0, 64, 64), Vector2f(), 0, true, 1, 1, false, ppu, 0.0f, &outlines,
        mesh, nullptr, nullptr);
    const std::vector<Vector3f> positions = SpriteMeshPositions(*mesh);
    EXPECT_EQ(4u, positions.size());
    for (const Vector3f& p : positions)
    {
        // Compared for exact equality on purpose, since a tolerance would hide the difference in
        // rounding. Taking the absolute value lets the four corners come in any order: each must
        // be 0.05 and 0.09 away from the origin.
        EXPECT_EQ(5.0f / ppu, std::fabs(p.x));
        EXPECT_EQ(9.0f / ppu, std::fabs(p.y));
    }
    mesh->Release();
}

TEST_F(SpriteFixture, OutlineFromMeshDropsSharedEdgesInEitherOrder)
{
    // The four corners of a unit square, tightly packed, which is the stride of 12 bytes passed
    // below.
    const float positions[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Both lists describe the same two triangles sharing the diagonal 0-2. In the first, the
    // second triangle starts with that diagonal; in the second it closes with it. Removing the
    // shared edge leaves 0-1, 1-2, 2-3 and 3-0.
    const uint16_t orders[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 1, 2, 2, 3, 0}};
    for (const uint16_t* indices : orders)
    {
        dynamic_array<Vector2f> outline(kMemTempAlloc);
        SpriteUtility::OutlineFromMesh(indices, 6, reinterpret_cast<const uint8_t*>(positions), 12, 4, outline);
        ASSERT_EQ(4u, outline.size());
        // A closed chain of the four corners.
        for (size_t i = 0; i < 4; ++i)
        {
            const Vector2f& a = outline[i];
            // The modulo also checks the step from the last point back to the first. Neighbouring
            // corners differ by 1 along a single axis; a leftover diagonal would give 2.
            const Vector2f& b = outline[(i + 1) % 4];
            EXPECT_EQ(1.0f, std::fabs(a.x - b.x) + std::fabs(a.y - b.y)) << i;
        }
    }
}

TEST_F(SpriteFixture, UVsFollowThePackingRotation)
{
    Texture2D* texture = MakeTexture(100, 100, &SpriteAllPixels);
    // The sprite spans u 0.25-0.5: rect 25 wide at x 25, pivot 0, one pixel per unit.
    const Rectf rect(25, 0, 25, 100);
    // Scale and offset in pixels for x, then for y. Here x 5 becomes 5 * 1 + 25 = 30 pixels, and
    // 30 / 100 is u 0.3.
    const Vector4f uvTransform(1, 25, 1, 0);
    const float position[2] = {5, 50};  // u 0.3
    struct Case
    {
        uint32_t rotation;
        float u;
    };
    // Rotation 0 keeps u. Rotation 1 mirrors it inside the sprite's own span: 0.25 + 0.5 - 0.3 =
    // 0.45. For rotation 4 the expected value is the -1 that the buffer was filled with, so no
    // coordinate is written.
    const Case cases[] = {{0, 0.3f}, {1, 0.45f}, {4, -1.0f}};
    for (const Case& test : cases)
    {
        float uv[2] = {-1.0f, -1.0f};
        // One vertex of two floats, hence the stride of 8 on both streams. The const_cast is there
        // because the same pointer type serves for input and output; `position` is only meant to
        // be read.
        SpriteUtility::GenerateUVs(SpriteStreamPointer{reinterpret_cast<uint8_t*>(uv), 8}, 1,
            SpriteStreamPointer{const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(position)), 8}, texture,
            Vector2f(0, 0), rect, uvTransform, rect, 1.0f, Vector2f(0, 0), test.rotation);
        EXPECT_NEAR(test.u, uv[0], 1e-6f) << test.rotation;
    }
}

TEST_F(SpriteFixture, NewSpritesIdsAndUsers)
{
    // Kept out of `assets` because the test destroys this sprite itself.
    Sprite* a = ProduceSpriteTestObject<Sprite>();
    EXPECT_EQ(100.0f, a->GetPixelsToUnits());
    // An id of 0 means that none has been handed out yet; AwakeFromLoad acquires one.
    EXPECT_EQ(0u, a->GetSpriteID());
    a->AwakeFromLoad(0);
    const uint32_t id = a->GetSpriteID();
    EXPECT_NE(0u, id);

    // Assigning the sprite also registers the renderer as its user. That link is how the destroyed
    // sprite can reach the renderer below.
    SpriteRenderer& renderer = MakeRenderer(a);
    EXPECT_EQ(1u, a->GetUserCount());
    Object::DestroyObject(a);
    // The renderer forgets the destroyed sprite and draws nothing.
    EXPECT_EQ(nullptr, renderer.GetCurrentSprite());
    RenderNodeQueue queue;
    // A result of -1 stands for no node added.
    EXPECT_EQ(-1, renderer.AddAsRenderNode(queue));

    Sprite* b = ProduceSpriteTestObject<Sprite>();
    assets.push_back(b);
    b->AwakeFromLoad(0);
    // The destroyed sprite gave its id back and nothing acquired one in between, so the next
    // sprite gets the same number again.
    EXPECT_EQ(id, b->GetSpriteID());
}

// The ids live in a named runtime static: made on first use, freed by the shutdown pass, after
// which a returned id is dropped and the next sprite starts the ids again.
TEST(SpriteIDGenerator, IdsLiveInANamedRuntimeStaticUntilTheShutdownPass)
{
    // Fetching the storage does not create the generator; the first Acquire does.
    RuntimeStaticBase& storage = SpriteIDGenerator::GetStorage();
    EXPECT_STREQ("Rendering", storage.GetAreaName());
    EXPECT_STREQ("SpriteIDGenerator", storage.GetObjectName());
    EXPECT_EQ(kMemResource.identifier, storage.GetLabel().identifier);
    EXPECT_EQ(16u, storage.GetAlignment());
    // Kept for the end of the test: it shows how far the numbering has to be advanced again.
    const uint32_t id = SpriteIDGenerator::Acquire();
    EXPECT_TRUE(storage.IsInitialized());
    InitCleanupRegistration& node = storage.GetRegistration();
    // Calls the registered cleanup directly, with its own user data, in place of a real shutdown.
    // The state is shared by the whole process, so this also forgets ids that living sprites from
    // other tests hold.
    ASSERT_NE(nullptr, node.cleanupFunction);
    node.cleanupFunction(node.userData);
    EXPECT_FALSE(storage.IsInitialized());
    SpriteIDGenerator::Release(id);
    EXPECT_FALSE(storage.IsInitialized()) << "a late release does not make it again";
    const uint32_t first = SpriteIDGenerator::Acquire();
    EXPECT_TRUE(storage.IsInitialized());
    // Numbering restarts at 1, which leaves 0 free to mean no id.
    EXPECT_EQ(1u, first);
    // Past the ids that sprites of other tests may hold.
    uint32_t taken = first;
    // If `id` was 7, this takes 2 to 7 and keeps them, so a later sprite is not given a number
    // that an earlier one still uses. The loop relies on a freshly made generator counting
    // upwards.
    while (taken < id)
        taken = SpriteIDGenerator::Acquire();
}

TEST_F(SpriteFixture, QuadMeshesPivotsAndBounds)
{
    Sprite* sprite = MakeSprite(100, 50, Vector2f(0, 0));
    // The offset is the pivot's distance from the rect's centre in pixels: (0 - 0.5) * 100 = -50
    // and (0 - 0.5) * 50 = -25.
    EXPECT_EQ(Vector2f(-50, -25), sprite->GetOffset());
    const SharedMeshData& mesh = *sprite->GetRenderData().GetSharedMesh();
    // Vertex order is top-left, top-right, bottom-left, bottom-right, measured in units from the
    // pivot. The index list below relies on it: the triangles 0 1 2 and 2 1 3 share the edge
    // between vertices 1 and 2.
    const std::vector<Vector3f> expected = {{0, 0.5f, 0}, {1, 0.5f, 0}, {0, 0, 0}, {1, 0, 0}};
    EXPECT_EQ(expected, SpriteMeshPositions(mesh));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), SpriteMeshIndices(mesh));
    // Scale and offset that lead from units back to pixels: x 1 becomes 1 * 100 + 0 = 100, the
    // right edge of the rect.
    EXPECT_EQ(Vector4f(100, 0, 100, 0), sprite->GetRenderData().uvTransform);

    struct Case
    {
        bool flipX, pivotCentred;
        Vector3f min, max;
    };
    // Flipping mirrors round the pivot, so x 0 to 1 becomes -1 to 0. The centred form takes the
    // largest distance from the pivot on each axis and uses it both ways, which makes -1 to 1 and
    // doubles the width here. The flat mesh is given 0.1 of depth on either side.
    const Case cases[] = {
        {false, false, {0, 0, -0.1f}, {1, 0.5f, 0.1f}},
        {true, false, {-1, 0, -0.1f}, {0, 0.5f, 0.1f}},
        {false, true, {-1, -0.5f, -0.1f}, {1, 0.5f, 0.1f}},
    };
    for (const Case& test : cases)
    {
        const AABB b = sprite->GetBounds(test.flipX, false, test.pivotCentred);
        EXPECT_EQ(test.min, b.GetMin());
        EXPECT_EQ(test.max, b.GetMax());
    }
    EXPECT_EQ(Vector3f(0, 0, 0), MakeSprite(64, 64, Vector2f(0.5f, 0.5f))->GetBounds().GetCenter());

    // A pixels-per-unit of 0 keeps the previous value.
    sprite->Initialize(Rectf(0, 0, 10, 10), Vector2f(0.5f, 0.5f), 0.0f);
    EXPECT_EQ(100.0f, sprite->GetPixelsToUnits());
}

TEST_F(SpriteFixture, TightMeshesFromTracedPictures)
{
    Texture2D* texture = MakeTexture(64, 64, &SpriteDiscPixels);
    Sprite* tight = ProduceSpriteTestObject<Sprite>();
    assets.push_back(tight);
    // At 64 pixels per unit the 64-pixel rect is exactly one unit wide, and the centred pivot puts
    // its edges at -0.5 and 0.5. The position checks below depend on that.
    tight->Initialize(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, Sprite::kSpriteMeshTypeTight, Vector4f(),
        false, 64.0f, 0.5f, nullptr, nullptr, true, nullptr);
    const SpriteRenderData& rd = tight->GetRenderData();
    EXPECT_TRUE(rd.settingsRaw & SpriteRenderData::kSettingsTightMesh);
    const SharedMeshData& mesh = *rd.GetSharedMesh();
    // A quad has 6 indices, so more than that proves the picture was traced and the fallback was
    // not used.
    ASSERT_GT(mesh.GetIndexCount(), 6u);
    EXPECT_EQ(0u, mesh.GetIndexCount() % 3);
    // A stray index would make a draw read past the vertex data, so each one is checked against
    // the vertex count.
    for (uint16_t index : SpriteMeshIndices(mesh))
        EXPECT_LT(index, mesh.vertexData.GetVertexCount());
    // Laid out as every sprite mesh: positions in stream 0, texture coordinates in stream 1.
    EXPECT_EQ(0, mesh.vertexData.GetChannel(kVertexPosition).stream);
    EXPECT_EQ(1, mesh.vertexData.GetChannel(kVertexTexCoord0).stream);
    EXPECT_EQ(12u, mesh.vertexData.GetStream(0).stride);
    // Vertices lie round the pivot, inside the half-unit box; the traced rectangle inside the picture.
    for (const Vector3f& p : SpriteMeshPositions(mesh))
    {
        EXPECT_LE(std::fabs(p.x), 0.5f);
        EXPECT_LE(std::fabs(p.y), 0.5f);
    }
    // The disc keeps clear of the picture's edges, so the traced rectangle must be cut on both
    // sides. Strict comparisons rule out the full 0 to 64 rectangle of a quad.
    EXPECT_GT(rd.textureRect.x, 0.0f);
    EXPECT_LT(rd.textureRect.x + rd.textureRect.width, 64.0f);
    EXPECT_EQ(Vector2f(rd.textureRect.x, rd.textureRect.y), rd.textureRectOffset);
    EXPECT_FALSE(tight->GetPhysicsShape().empty());
    // Padding is what the traced rectangle leaves of the sprite's.
    const Vector4f padding = tight->GetPadding();
    // Left padding, traced width and right padding add up to the rect's width. A rectangle
    // starting at 13 and 39 wide would leave 12 on the right: 13 + 39 + 12 = 64.
    EXPECT_EQ(64.0f, padding.x + rd.textureRect.width + padding.z);

    // Too small for tracing: the quad, with the tight-mesh bit kept.
    Sprite* narrow = ProduceSpriteTestObject<Sprite>();
    assets.push_back(narrow);
    // A width of 31 is below what tracing accepts, although the height of 64 is not: one short
    // side is enough to get the quad.
    narrow->Initialize(texture, Rectf(0, 0, 31, 64), Vector2f(0.5f, 0.5f), 0, Sprite::kSpriteMeshTypeTight, Vector4f(),
        false, 100.0f, -1.0f, nullptr, nullptr, false, nullptr);
    EXPECT_EQ(6u, narrow->GetRenderData().GetSharedMesh()->GetIndexCount());
    EXPECT_TRUE(narrow->GetRenderData().settingsRaw & SpriteRenderData::kSettingsTightMesh);

    // A degenerate custom outline tessellates to nothing: the quad.
    dynamic_array<dynamic_array<Vector2f>> line(kMemTempAlloc);
    line.resize_initialized(1);
    // Two points on one line enclose no area, so there is no triangle to build from them.
    line[0].push_back(Vector2f(-5, 0));
    line[0].push_back(Vector2f(5, 0));
    // Initialises the same sprite a second time, now with a rect large enough for tracing. The
    // quad therefore comes from the degenerate outline and not from the size limit met above.
    narrow->Initialize(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 0, Sprite::kSpriteMeshTypeTight, Vector4f(),
        true, 100.0f, -1.0f, &line, nullptr, false, nullptr);
    EXPECT_EQ(6u, narrow->GetRenderData().GetSharedMesh()->GetIndexCount());
}

TEST_F(SpriteFixture, UVsAndOuterInnerCoordinatesFromTheTexture)
{
    Texture2D* texture = MakeTexture(128, 64, &SpriteAllPixels);
    Sprite* sprite = ProduceSpriteTestObject<Sprite>();
    assets.push_back(sprite);
    sprite->Initialize(texture, Rectf(32, 0, 64, 32), Vector2f(0.5f, 0.5f), 0, Sprite::kSpriteMeshTypeFullRect,
        Vector4f(8, 4, 8, 4), false, 100.0f, -1.0f, nullptr, nullptr, false, nullptr);
    // Left, bottom, right and top as fractions of the 128 x 64 texture: 32 / 128, 0 / 64, 96 / 128
    // and 32 / 64.
    EXPECT_EQ(Vector4f(0.25f, 0, 0.75f, 0.5f), sprite->GetOuterUVs());
    // The same edges moved inwards by the border: 32 + 8 = 40, 0 + 4 = 4, 96 - 8 = 88 and 32 - 4 =
    // 28 pixels.
    EXPECT_EQ(Vector4f(40.0f / 128, 4.0f / 64, 88.0f / 128, 28.0f / 64), sprite->GetInnerUVs());
    // Initialize sets up the mesh but leaves its render data due for a refresh. PrepareRenderData
    // does that work, so the vertex coordinates are read after it.
    EXPECT_FALSE(sprite->IsRenderDataCurrent());
    ASSERT_TRUE(sprite->PrepareRenderData(true));
    EXPECT_TRUE(sprite->IsRenderDataCurrent());
    const SharedMeshData& mesh = *sprite->GetRenderData().GetSharedMesh();
    const StridedPointer uv = mesh.vertexData.GetChannelData(kVertexTexCoord0, 0);
    // One pair of floats per vertex, in the quad's order: element 0 is the top-left corner and
    // element 3 the bottom-right one. Those two alone fix all four edges of the rect.
    float corners[4][2];
    for (int v = 0; v < 4; ++v)
        std::memcpy(corners[v], uv.data + v * uv.stride, 8);
    EXPECT_EQ(0.25f, corners[0][0]);  // top-left
    EXPECT_EQ(0.5f, corners[0][1]);
    EXPECT_EQ(0.75f, corners[3][0]);  // bottom-right
    EXPECT_EQ(0.0f, corners[3][1]);

    // Without a texture: no render data, and the whole texture as UVs.
    Sprite* bare = MakeSprite(10, 10, Vector2f(0.5f, 0.5f));
    EXPECT_FALSE(bare->PrepareRenderData(true));
    EXPECT_EQ(Vector4f(0, 0, 1, 1), bare->GetOuterUVs());
}

TEST_F(SpriteFixture, StoredFormRoundTripsAndRefusesBrokenMeshes)
{
    Texture2D* texture = MakeTexture(64, 64, &SpriteDiscPixels);
    // Values differ from field to field, such as the four border sides, so a swapped or skipped
    // field shows up as a mismatch.
    SpriteFixtureDescription description;
    description.texture = texture;
    description.rect = Rectf(0, 0, 64, 64);
    description.pivot = Vector2f(0.25f, 0.75f);
    description.border = Vector4f(1, 2, 3, 4);
    description.pixelsToUnits = 32.0f;
    description.meshType = Sprite::kSpriteMeshTypeTight;
    description.atlasTags = {"hud"};
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteSpriteFixture(description, bytes);

    Sprite* read = ProduceSpriteTestObject<Sprite>();
    assets.push_back(read);
    ReadObjectFromVector(read, bytes);
    EXPECT_EQ(description.rect, read->GetRect());
    EXPECT_EQ(description.pivot, read->GetPivot());
    EXPECT_EQ(description.border, read->GetBorder());
    EXPECT_EQ(32.0f, read->GetPixelsToUnits());
    ASSERT_EQ(1u, read->GetAtlasTags().size());
    EXPECT_STREQ("hud", read->GetAtlasTags()[0].c_str());
    // The stored reference resolves to the very same texture object, because that texture is still
    // alive while the bytes are read back.
    EXPECT_EQ(texture, (Texture2D*)read->GetRenderData().texture);
    const SharedMeshData* mesh = read->GetRenderData().GetSharedMesh();
    ASSERT_NE(nullptr, mesh);
    // More than a quad's 6 indices: the tight mesh came through the stored form.
    EXPECT_GT(mesh->GetIndexCount(), 6u);
    // A fresh record starts with its UV pass due; once run, a plain read keeps it done.
    read->PrepareRenderData(true);
    ReadObjectFromVector(read, bytes);
    EXPECT_FALSE(read->GetRenderData().uvDirty);
    // A copy (flags exactly 0x4000) marks the render data for a refresh; with another bit it does not.
    ReadObjectFromVector(read, bytes, TransferInstructionFlags::CopyingObject);
    EXPECT_TRUE(read->GetRenderData().uvDirty);
    // Both flags are cleared first, so a flag found set after the next read could only come from
    // that read.
    read->GetRenderData().uvDirty = read->GetRenderData().buffersDirty = false;
    ReadObjectFromVector(read, bytes, TransferInstructionFlags::CopyingObject | 0x20);
    EXPECT_FALSE(read->GetRenderData().uvDirty);

    // An index past the last vertex: the mesh is dropped with the message, nothing reads past it.
    Sprite* quad = ProduceSpriteTestObject<Sprite>();
    assets.push_back(quad);
    quad->Initialize(texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(), false, 100.0f, -1.0f,
        nullptr, nullptr, false, nullptr);
    // The damage is done to the sprite's own mesh, which is then written out the normal way. The
    // record is thus well formed apart from one index.
    SharedMeshData& writable = quad->GetRenderData().GetWritableMesh();
    // The quad has vertices 0 to 3, so 40 is far out of range. Byte offset 2 is the second 16-bit
    // index.
    const uint16_t far = 40;
    std::memcpy(writable.indexBuffer.data() + 2, &far, 2);
    dynamic_array<uint8_t> broken(kMemTempAlloc);
    WriteObjectToVector(*quad, broken);
    LogCapture log;
    // Read over a sprite that already holds a good mesh. The null result therefore shows that the
    // old mesh is not kept when the new one is refused.
    ReadObjectFromVector(read, broken);
    EXPECT_EQ(nullptr, read->GetRenderData().GetSharedMesh());
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_NE(std::string::npos, log.Messages()[0].find("render mesh out of range"));
    RenderNodeQueue queue;
    // A sprite without a mesh gives the renderer nothing to draw, so no node may be added.
    EXPECT_EQ(-1, MakeRenderer(read).AddAsRenderNode(queue));
}

TEST_F(SpriteFixture, StoredFormMutationsNeverReadOutOfRange)
{
    // Just a corner of the disc falls inside this small picture, which is still enough for an
    // outline that touches two of its edges.
    Texture2D* texture = MakeTexture(32, 32, &SpriteDiscPixels);
    SpriteFixtureDescription description;
    description.texture = texture;
    description.rect = Rectf(0, 0, 32, 32);
    description.meshType = Sprite::kSpriteMeshTypeTight;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteSpriteFixture(description, bytes);
    Sprite* read = ProduceSpriteTestObject<Sprite>();
    assets.push_back(read);
    // Damaged records may log messages; they are captured here, and their number and text are not
    // checked.
    LogCapture log;
    // A step of 3 visits all four byte positions of 4-byte words in turn (0, 3, 6, 9), so low and
    // high bytes of counts and floats are both hit while a third of the bytes are tried.
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        dynamic_array<uint8_t> mutated(bytes);
        // The mask moves with the position, for example 0x5A at byte 0 and 0x5D at byte 3, so
        // different bits are flipped along the record.
        mutated[i] ^= uint8_t(0x5A + i);
        // One sprite takes all the records in turn, so each read starts from whatever state the
        // previous one left.
        ReadObjectFromVector(read, mutated);
        // Either outcome is accepted: the mesh was dropped, or it was kept and must then be
        // consistent.
        if (const SharedMeshData* mesh = read->GetRenderData().GetSharedMesh())
        {
            EXPECT_TRUE(read->GetRenderData().IsMeshConsistent());
            (void)mesh;
        }
        // Walks the surviving mesh, first for its UVs and then for its bounds. The results do not
        // matter; the calls are there so that a bad count or index would show up as a failing
        // memory access.
        read->PrepareRenderData(true);
        (void)read->GetBounds(true, true, true);
    }
}

TEST_F(SpriteFixture, RendererSizeBoundsAndNodes)
{
    // At 100 pixels per unit this one measures 2 x 1 units with its pivot in the centre; the next
    // measures 0.5 x 0.5 with its pivot in the corner.
    Sprite* first = MakeSprite(200, 100, Vector2f(0.5f, 0.5f));
    Sprite* second = MakeSprite(50, 50, Vector2f(0, 0));
    SpriteRenderer& renderer = MakeRenderer(nullptr);
    RenderNodeQueue queue;
    EXPECT_EQ(-1, renderer.AddAsRenderNode(queue));
    renderer.SetSprite(first);
    EXPECT_EQ(Vector2f(2, 1), renderer.GetSize());
    renderer.SetSprite(second);
    // The first sprite assigned sets the drawing size. A later one leaves it alone, otherwise this
    // would be (0.5, 0.5).
    EXPECT_EQ(Vector2f(2, 1), renderer.GetSize());
    renderer.SetSprite(first);

    // Sliced bounds come from the drawing size round the pivot.
    renderer.SetDrawMode(SpriteRenderer::kDrawModeSliced);
    renderer.SetSize(Vector2f(2, 1));
    EXPECT_EQ(Vector3f(-1, -0.5f, -0.1f), renderer.GetLocalBounds().GetMin());
    EXPECT_EQ(Vector3f(1, 0.5f, 0.1f), renderer.GetLocalBounds().GetMax());
    // The drawing size stays 2 x 1, but the pivot is now the left bottom corner: x runs from 0 to
    // 2, and the flip turns that into -2 to 0.
    renderer.SetSprite(second);
    renderer.SetFlipX(true);
    EXPECT_EQ(-2.0f, renderer.GetLocalBounds().GetMin().x);
    EXPECT_EQ(0.0f, renderer.GetLocalBounds().GetMax().x);
    renderer.SetFlipX(false);

    // Changing the draw mode keeps the world size.
    renderer.SetSprite(first);
    renderer.SetDrawMode(SpriteRenderer::kDrawModeSimple);
    // In simple mode the size does not scale the picture: the sprite still covers its own 2 x 1
    // units. Once the mode is sliced the size of 4 x 2 counts, so the transform must be scaled by
    // 0.5 to cover 2 x 1 as before.
    renderer.SetSize(Vector2f(4, 2));
    renderer.SetDrawMode(SpriteRenderer::kDrawModeSliced);
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 1), renderer.GetTransform().GetLocalScale());
    // Puts the scale back so that the node checks start from a plain transform.
    renderer.GetTransform().SetLocalScale(Vector3f(1, 1, 1));
    renderer.SetDrawMode(SpriteRenderer::kDrawModeSimple);

    // A node with colour, flips and the sprite's id.
    Sprite* textured = ProduceSpriteTestObject<Sprite>();
    assets.push_back(textured);
    textured->Initialize(MakeTexture(8, 8, &SpriteAllPixels), Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(),
        false, 100.0f, -1.0f, nullptr, nullptr, false, nullptr);
    // Gives the sprite the id that the node is expected to carry.
    textured->AwakeFromLoad(0);
    renderer.SetSprite(textured);
    renderer.SetColor(ColorRGBAf(1, 0, 0, 0.5f));
    renderer.SetFlipY(true);
    // Index 0 also shows that the earlier attempt, which returned -1, left nothing in the queue.
    ASSERT_EQ(0, renderer.AddAsRenderNode(queue));
    // The block is owned by the queue, so this reference must not be used once the queue is
    // cleared.
    const SpriteRenderNodeData& block = *static_cast<SpriteRenderNodeData*>(queue[0].customData);
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 0.5f), block.color);
    EXPECT_TRUE(block.flipY);
    EXPECT_FALSE(block.flipX);
    EXPECT_EQ(textured->GetSpriteID(), queue[0].spriteID);
    EXPECT_EQ(textured->GetRenderData().GetSharedMesh(), block.meshData);
    // One reference held by the sprite and one by the node. The node's own reference keeps the
    // mesh alive even if the sprite lets go of it before the queue is drawn.
    EXPECT_EQ(2, block.meshData->GetRefCount());
    queue.Clear();
    // Asked through the sprite, because `block` went away with the queue's contents.
    EXPECT_EQ(1, textured->GetRenderData().GetSharedMesh()->GetRefCount());

    // Two materials: no node, a warning per attempt.
    renderer.SetMaterialCount(2);
    LogCapture log;
    EXPECT_EQ(-1, renderer.AddAsRenderNode(queue));
    EXPECT_EQ(-1, renderer.AddAsRenderNode(queue));
    // One message for each of the two attempts: the warning is repeated and not limited to the
    // first time.
    EXPECT_EQ(2u, log.Messages().size());
}

// Sliced drawing needs the sprite's texture: once it is gone the sliced geometry goes too and the
// sprite's own data is drawn.
TEST_F(SpriteFixture, SlicedDataGoesWithTheSpritesTexture)
{
    // Not added to `assets`, since the test destroys it halfway through.
    Texture2D* texture = ProduceSpriteTestObject<Texture2D>();
    texture->InitTexture(8, 8, kTexFormatRGBA32);
    Sprite* sprite = ProduceSpriteTestObject<Sprite>();
    assets.push_back(sprite);
    // A border of 2 on each side of the 8 x 8 rect leaves a 4 x 4 centre, so there is something to
    // slice.
    sprite->Initialize(texture, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(2, 2, 2, 2), false, 100.0f,
        -1.0f, nullptr, nullptr, false, nullptr);
    sprite->AwakeFromLoad(0);
    SpriteRenderer& renderer = MakeRenderer(sprite);
    renderer.SetDrawMode(SpriteRenderer::kDrawModeSliced);
    renderer.SetSize(Vector2f(1, 1));
    ASSERT_TRUE(renderer.PrepareForDraw(false));
    ASSERT_NE(nullptr, renderer.GetTilingMesh());
    // Compares addresses: while sliced geometry exists the renderer selects render data other than
    // the sprite's own.
    EXPECT_NE(&sprite->GetRenderData(), renderer.SelectRenderData());

    Object::DestroyObject(texture);
    // The checks follow both the destruction and this change of size, with no PrepareForDraw in
    // between, so the sliced mesh must be gone before the next draw is prepared.
    renderer.SetSize(Vector2f(2, 1));
    EXPECT_EQ(nullptr, renderer.GetTilingMesh());
    EXPECT_EQ(&sprite->GetRenderData(), renderer.SelectRenderData());
}

// A sprite flagged to keep its data without a texture (settings bit 8) is drawn from its own data in
// every draw mode, even while its texture is there.
TEST_F(SpriteFixture, SpritesKeptWithoutTextureGetNoSlicedData)
{
    Texture2D* texture = ProduceSpriteTestObject<Texture2D>();
    texture->InitTexture(8, 8, kTexFormatRGBA32);
    Sprite* sprite = ProduceSpriteTestObject<Sprite>();
    assets.push_back(sprite);
    sprite->Initialize(texture, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(2, 2, 2, 2), false, 100.0f,
        -1.0f, nullptr, nullptr, false, nullptr);
    sprite->AwakeFromLoad(0);
    // Set before the renderer is given the sprite, so the flag is in force from the first time
    // sliced data could be made.
    sprite->GetRenderData().settingsRaw |= SpriteRenderData::kSettingsKeepWithoutTexture;
    SpriteRenderer& renderer = MakeRenderer(sprite);
    renderer.SetDrawMode(SpriteRenderer::kDrawModeSliced);
    renderer.SetSize(Vector2f(2, 1));
    // Rules out the simple explanation that no sliced mesh exists because no sprite was assigned.
    EXPECT_TRUE(renderer.GetWasSpriteAssigned());
    renderer.PrepareForDraw(false);
    EXPECT_EQ(nullptr, renderer.GetTilingMesh());
    EXPECT_EQ(&sprite->GetRenderData(), renderer.SelectRenderData());
}

// A sprite renderer added to a game object takes the graphics settings' default sprite material in
// its one slot, white, unflipped, with no mask interaction.
TEST_F(SpriteFixture, ANewRendererDrawsWithTheDefaultSpriteMaterialAndNoShadows)
{
    // Settings are created only if the process has none, and `own` remembers that, so the end of
    // the test removes just what the test itself added.
    GraphicsSettings* own = nullptr;
    if (GetGraphicsSettingsPtr() == nullptr)
    {
        own = ObjectModelTests::NewTestObject<GraphicsSettings>();
        SetManagerInContext(kGraphicsSettings, own);
    }
    GraphicsSettings& settings = *GetGraphicsSettingsPtr();
    // Stored as an instance id and put back at the end, because the settings are shared with other
    // tests.
    const int32_t saved = settings.GetDefaultSpriteMaterial(false);
    Material* material = Material::CreateMaterial(nullptr, 0);
    assets.push_back(material);
    // Must come before the renderer is made: the default material is picked up when the component
    // is added.
    settings.SetSpritesDefaultMaterial(material->GetInstanceID());
    SpriteRenderer& renderer = MakeRenderer(nullptr);
    ASSERT_EQ(1, renderer.GetMaterialCount());
    EXPECT_EQ(material->GetInstanceID(), renderer.GetMaterial(0));
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), renderer.GetColor());
    EXPECT_FALSE(renderer.GetFlipX() || renderer.GetFlipY());
    EXPECT_EQ(0, renderer.GetMaskInteraction());
    EXPECT_EQ(SpriteRenderer::kDrawModeSimple, renderer.GetDrawMode());
    // Sprites cast no shadows and receive none.
    EXPECT_EQ(0u, renderer.GetShadowCastingMode());
    EXPECT_FALSE(renderer.GetReceiveShadows());
    settings.SetSpritesDefaultMaterial(saved);
    if (own != nullptr)
    {
        // Takes the settings out of the manager slot before they are destroyed, so the slot does
        // not keep pointing at a dead object.
        SetManagerInContext(kGraphicsSettings, nullptr);
        Object::DestroyObject(own);
    }
}

TEST_F(SpriteFixture, MirroredSpritesAreNotMarkedMirrored)
{
    SpriteRenderer& renderer = MakeRenderer(MakeSprite(100, 100, Vector2f(0.5f, 0.5f)));
    // A negative scale on one axis reverses the winding of the triangles, which is the case this
    // test is about.
    renderer.GetTransform().SetLocalScale(Vector3f(-1, 1, 1));
    renderer.SetTransformDirty();
    // The transform info is refreshed by this pass for renderers marked dirty, hence the explicit
    // mark before it. Without both steps the check could read values from before the scale
    // changed.
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    EXPECT_EQ(0u, renderer.GetWritableTransformInfo().transformType & 4u);
}

TEST(SpriteVertexColor, LinearSpaceConvertsColourChannelsOnly)
{
    const ColorRGBAf tint(0.5f, 0.02f, 1.0f, 0.5f);
    // With the gamma colour space active the tint is just rounded to bytes.
    EXPECT_EQ(tint.ToColorRGBA32(), GetSpriteVertexColor(tint));
    // The colour space is global. It is switched for a single call and put back before the checks,
    // so a failing check cannot leave it changed for other tests.
    SetActiveColorSpace(kColorSpaceLinear);
    const ColorRGBA32 linear = GetSpriteVertexColor(tint);
    SetActiveColorSpace(kColorSpaceGamma);
    EXPECT_EQ(55, linear.r);  // 0.214 x 255
    EXPECT_EQ(0, linear.g);   // 0.02 / 12.92
    EXPECT_EQ(255, linear.b);
    // Alpha skips the conversion: 0.5 x 255 = 127.5, rounded up to 128. Converted like red, the
    // same 0.5 would have become 55.
    EXPECT_EQ(128, linear.a);
}

namespace
{
    // Appends four bytes exactly as they lie in memory, so the result has the byte order of the
    // machine running the test. `word` must point at four readable bytes or more, such as an
    // int32_t or a float.
    void PutWord(std::vector<uint8_t>& out, const void* word)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(word);
        out.insert(out.end(), bytes, bytes + 4);
    }

    void PutInt(std::vector<uint8_t>& out, int32_t value)
    {
        PutWord(out, &value);
    }

    // The stored tail of a sprite: physics shape, then bones, as the layout lays them out.
    std::vector<uint8_t> ShapeAndBonesBytes(const Sprite& sprite)
    {
        std::vector<uint8_t> out;
        // Each list is stored as a 32-bit count followed by its elements, and that holds for the
        // outer list as well as for each outline.
        PutInt(out, int32_t(sprite.GetPhysicsShape().size()));
        for (const dynamic_array<Vector2f>& outline : sprite.GetPhysicsShape())
        {
            PutInt(out, int32_t(outline.size()));
            for (const Vector2f& p : outline)
            {
                PutWord(out, &p.x);
                PutWord(out, &p.y);
            }
        }
        PutInt(out, int32_t(sprite.GetBones().size()));
        for (const SpriteBone& bone : sprite.GetBones())
        {
            // The length counts the characters without a closing zero, and none is stored.
            PutInt(out, int32_t(bone.name.size()));
            out.insert(out.end(), bone.name.c_str(), bone.name.c_str() + bone.name.size());
            // Pads with zeros to the next multiple of 4: \"hip\" takes 4 bytes and \"thigh\" 8.
            // All else written here comes in 4-byte words, so just the names can break the
            // alignment.
            out.resize((out.size() + 3) & ~size_t(3), 0);
            // Position, rotation and length make 8 floats or 32 bytes; with the parent id a bone
            // takes 36 bytes after its name.
            const float values[8] = {bone.position.x, bone.position.y, bone.position.z, bone.rotation[0],
                bone.rotation[1], bone.rotation[2], bone.rotation[3], bone.length};
            for (const float& v : values)
                PutWord(out, &v);
            PutInt(out, bone.parentId);
        }
        return out;
    }

    // The size test comes first because the subtraction would otherwise wrap round and point
    // before the buffer. An empty tail matches anything.
    bool EndsWith(const dynamic_array<uint8_t>& bytes, const std::vector<uint8_t>& tail)
    {
        return bytes.size() >= tail.size() &&
            std::memcmp(bytes.data() + bytes.size() - tail.size(), tail.data(), tail.size()) == 0;
    }

    // Looks at direct children only and returns the first with that name. On a miss the result is
    // an empty iterator, which tests as false, so callers can assert on it.
    TypeTreeIterator FindTypeTreeChild(TypeTreeIterator node, const char* name)
    {
        for (TypeTreeIterator child = node.Children(); child; child = child.Next())
            if (std::strcmp(child.Name(), name) == 0)
                return child;
        return TypeTreeIterator();
    }
}

TEST_F(SpriteFixture, StoredLayoutKeepsBonesAndPhysicsShape)
{
    SpriteFixtureDescription description;
    description.rect = Rectf(0, 0, 32, 16);
    description.physicsShape = {{Vector2f(0, 0), Vector2f(32, 0), Vector2f(16, 16)}};
    SpriteFixtureDescription::Bone root;
    root.name = "hip";
    root.position = Vector3f(1, 2, 3);
    // Two components differ from zero, so a rotation stored in another order or cut short would
    // not compare equal.
    root.rotation[2] = 0.70710677f;
    root.rotation[3] = 0.70710677f;
    root.length = 0.5f;
    SpriteFixtureDescription::Bone child;
    child.name = "thigh";
    child.position = Vector3f(0, -0.5f, 0);
    child.length = 0.25f;
    // The parent is given as an index into the bone list: 0 is the hip. The root keeps the default
    // parent of its description.
    child.parentId = 0;
    description.bones = {root, child};

    Sprite* written = CreateSpriteFixture(description);
    assets.push_back(written);
    ASSERT_EQ(1u, written->GetPhysicsShape().size());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(*written, bytes);
    const std::vector<uint8_t> tail = ShapeAndBonesBytes(*written);
    // Counted by hand so that the helper itself is checked too. The shape takes 4 + 4 + 24 = 32
    // bytes, the bone count 4, the hip 4 + 4 + 36 = 44 and the thigh 4 + 8 + 36 = 48, together
    // 128.
    EXPECT_EQ(size_t(4 + 4 + 24 + 4 + (4 + 4 + 36) + (4 + 8 + 36)), tail.size());
    EXPECT_TRUE(EndsWith(bytes, tail)) << "outer count, 3 and 24 bytes of points, then the bones";

    Sprite* read = ProduceSpriteTestObject<Sprite>();
    assets.push_back(read);
    ReadObjectFromVector(read, bytes);
    ASSERT_EQ(2u, read->GetBones().size());
    for (size_t b = 0; b < 2; ++b)
    {
        const SpriteBone& got = read->GetBones()[b];
        // Compared with the description and not with the written sprite, so a value lost while the
        // fixture was built would be noticed as well.
        const SpriteFixtureDescription::Bone& want = description.bones[b];
        EXPECT_STREQ(want.name.c_str(), got.name.c_str());
        EXPECT_EQ(want.position, got.position);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(want.rotation[i], got.rotation[i]) << b << i;
        }
        EXPECT_EQ(want.length, got.length);
        EXPECT_EQ(want.parentId, got.parentId);
    }
    ASSERT_EQ(1u, read->GetPhysicsShape().size());
    ASSERT_EQ(3u, read->GetPhysicsShape()[0].size());
    // Compared with the written sprite's point, so this checks the stored form alone and not how
    // the fixture turned the description into a shape.
    EXPECT_EQ(written->GetPhysicsShape()[0][2], read->GetPhysicsShape()[0][2]);

    // Without either, each is a count of 0 and nothing more.
    Sprite* bare = CreateSpriteFixture(SpriteFixtureDescription());
    assets.push_back(bare);
    dynamic_array<uint8_t> bareBytes(kMemTempAlloc);
    WriteObjectToVector(*bare, bareBytes);
    // Eight zero bytes are the two counts of 0, one for the shape and one for the bones.
    EXPECT_TRUE(EndsWith(bareBytes, std::vector<uint8_t>(8, 0)));
}

TEST_F(SpriteFixture, TypeTreeMarksBoneVectorsAndOlderFilesWithoutBonesReadEmpty)
{
    SpriteFixtureDescription description;
    description.rect = Rectf(0, 0, 8, 8);
    description.physicsShape = {{Vector2f(0, 0), Vector2f(8, 0), Vector2f(4, 8)}};
    description.bones.resize(1);
    description.bones[0].name = "root";
    Sprite* written = CreateSpriteFixture(description);
    assets.push_back(written);

    TypeTree tree;
    {
        // The tree comes from running the sprite's own transfer with a builder, so it describes
        // the same fields in the same order as the bytes written further down. The inner scope
        // ends the builder before the tree is read.
        TypeTreeBuilder builder(tree, 0);
        builder.SetObjectRange(written, uint32_t(sizeof(*written)));
        written->VirtualTransfer(builder);
    }
    TypeTreeIterator bones = FindTypeTreeChild(tree.Root(), "m_Bones");
    ASSERT_TRUE(bones);
    // A vector appears in the tree as a node named Array whose child `data` describes one element,
    // hence the two steps down.
    TypeTreeIterator bone = FindTypeTreeChild(FindTypeTreeChild(bones, "Array"), "data");
    ASSERT_TRUE(bone);
    EXPECT_STREQ("SpriteBone", bone.Type());
    for (const char* name : {"position", "rotation"})
    {
        TypeTreeIterator field = FindTypeTreeChild(bone, name);
        ASSERT_TRUE(field) << name;
        EXPECT_NE(0u, field.GetNode().metaFlags & 0x200000u) << name;
    }
    EXPECT_NE(0u, FindTypeTreeChild(tree.Root(), "m_Pivot").GetNode().metaFlags & 0x200000u);
    // The shape is a list of lists, so the pair of steps through Array and `data` is taken twice:
    // first to an outline, then to a point.
    TypeTreeIterator outline = FindTypeTreeChild(
        FindTypeTreeChild(FindTypeTreeChild(tree.Root(), "m_PhysicsShape"), "Array"), "data");
    TypeTreeIterator point = FindTypeTreeChild(FindTypeTreeChild(outline, "Array"), "data");
    ASSERT_TRUE(point);
    EXPECT_STREQ("Vector2f", point.Type());
    EXPECT_NE(0u, point.GetNode().metaFlags & 0x200000u);
    // The fields followed by an alignment point.
    for (const char* name : {"m_IsPolygon", "m_AtlasTags", "m_SpriteAtlas", "m_RD", "m_PhysicsShape"})
        EXPECT_NE(0u, FindTypeTreeChild(tree.Root(), name).GetNode().metaFlags & TransferMetaFlags::AlignAfter) << name;

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Written from the very sprite the tree was built from, since the reader relies on the tree to
    // find its way through these bytes.
    WriteObjectToVector(*written, bytes);
    // An older file: the same bytes under a tree that has neither field.
    bones.SetName("m_OldBones");
    // Renaming keeps the nodes in place, so the tree still accounts for all the bytes. The sprite
    // asks for its fields by name, finds neither of these two and must still find the ones stored
    // after them.
    FindTypeTreeChild(tree.Root(), "m_PhysicsShape").SetName("m_OldShape");
    Sprite* read = ProduceSpriteTestObject<Sprite>();
    assets.push_back(read);
    MemoryCacheReader source(bytes);
    SafeBinaryRead transfer;
    transfer.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
    transfer.InitRead(source);
    read->VirtualTransfer(transfer);
    // The fresh sprite starts with no bones and no shape, so empty lists show that the renamed
    // data was not taken for them.
    EXPECT_TRUE(read->GetBones().empty());
    EXPECT_TRUE(read->GetPhysicsShape().empty());
    EXPECT_EQ(description.rect, read->GetRect()) << "the other fields are read";

    // Read over a sprite that has both: the missing fields keep their values.
    MemoryCacheReader again(bytes);
    // A second source and a second transfer over the same bytes and tree, so nothing carries over
    // from the first read.
    SafeBinaryRead overwrite;
    overwrite.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
    overwrite.InitRead(again);
    written->VirtualTransfer(overwrite);
    // The counterpart to the fresh sprite above: a field missing from the record is left alone and
    // not reset to empty.
    ASSERT_EQ(1u, written->GetBones().size());
    EXPECT_EQ("root", written->GetBones()[0].name);
    ASSERT_EQ(1u, written->GetPhysicsShape().size());
    EXPECT_EQ(3u, written->GetPhysicsShape()[0].size());
}
