// Sliced and tiled sprite meshes: the nine-cell layout, the counts, the generated vertex tables, the
// fallback quad, and the sprite renderer drawing its tiled mesh.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/2D/SpriteTiling/SpriteTiling.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteRendererJobs.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/Jobs.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    struct TilingVertex
    {
        float x, y, u, v;
    };

    // Walks each channel by its own stride and copies the floats out with memcpy, so the tests do
    // not depend on whether positions and texture coordinates share a stream. The position channel
    // holds three floats, of which z is read and dropped.
    std::vector<TilingVertex> ReadTilingVertices(const SharedMeshData& mesh)
    {
        std::vector<TilingVertex> out;
        const VertexData& vd = mesh.vertexData;
        const StridedPointer p = vd.GetChannelData(kVertexPosition, 0);
        const StridedPointer t = vd.GetChannelData(kVertexTexCoord0, 0);
        for (uint32_t i = 0; i < vd.GetVertexCount(); ++i)
        {
            float pos[3], uv[2];
            std::memcpy(pos, p.data + size_t(i) * p.stride, sizeof(pos));
            std::memcpy(uv, t.data + size_t(i) * t.stride, sizeof(uv));
            out.push_back(TilingVertex{pos[0], pos[1], uv[0], uv[1]});
        }
        return out;
    }

    std::vector<uint16_t> ReadTilingIndices(const SharedMeshData& mesh)
    {
        std::vector<uint16_t> out(mesh.indexBuffer.size() / 2);
        std::memcpy(out.data(), mesh.indexBuffer.data(), out.size() * 2);
        return out;
    }

    // Gives each test a recording device, a 100 x 100 texture, a sprite with 25 pixel borders and
    // one mesh that Tile fills again on each call. Objects and sprites that are put into the two
    // lists are destroyed by TearDown.
    class SpriteTilingTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            // The device is in place before the texture is created and is the last thing TearDown
            // destroys, so the texture and the sprites live wholly within its lifetime.
            m_Device = LUDEX_NEW(RecordingGfxDevice, kMemGfxDevice)();
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_Device);
            m_Texture = static_cast<Texture2D*>(
                Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
            m_Texture->InitTexture(100, 100, kTexFormatRGBA32);
            m_Sprite = MakeSprite(Vector4f(25, 25, 25, 25));
        }
        void TearDown() override
        {
            // Users go before what they use: the queued nodes, then the game objects, the sprites,
            // the texture they were initialised with, and the device.
            m_Queue.Clear();
            for (GameObject* go : m_Objects)
                DestroyObjectHighLevel(go);
            for (Sprite* sprite : m_Sprites)
                Object::DestroyObject(sprite);
            Object::DestroyObject(m_Texture);
            DestroyGfxDevice();
        }
        // A 100 x 100 pixel sprite at 100 pixels per unit, pivot in the centre.
        Sprite* MakeSprite(const Vector4f& border)
        {
            Sprite* sprite = static_cast<Sprite*>(
                Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
            sprite->Initialize(m_Texture, Rectf(0, 0, 100, 100), Vector2f(0.5f, 0.5f), 0, 0, border, false, 100.0f,
                -1.0f, nullptr, nullptr, false, nullptr);
            m_Sprites.push_back(sprite);
            return sprite;
        }
        // Prepares and, when a job is due, generates; the mesh stays referenced by the test.
        bool Tile(const Sprite& sprite, const Vector2f& size, int32_t drawMode, bool adaptive = false,
            float threshold = 0.5f)
        {
            SharedMeshData* mesh = m_Mesh;
            // PrepareTiling takes over one reference, so one is added here to keep the test's own.
            // When it returns false it has already released that reference; otherwise the record
            // carries it to the job, and scheduling clears record.meshData.
            mesh->AddRef();
            SpriteTilingJobData record;
            if (!SpriteTiling::PrepareTiling(mesh, size, drawMode, adaptive, sprite, record, threshold))
                return false;
            JobFence fence;
            SpriteTiling::ScheduleGenerateJob(fence, drawMode, record);
            EXPECT_EQ(nullptr, record.meshData) << "the job took the reference";
            SyncFence(fence);
            return true;
        }

        RecordingGfxDevice* m_Device = nullptr;
        Texture2D* m_Texture = nullptr;
        Sprite* m_Sprite = nullptr;
        std::vector<Sprite*> m_Sprites;
        std::vector<GameObject*> m_Objects;
        RenderNodeQueue m_Queue;
        // Owns the first reference to the mesh. As a member of the fixture it releases the mesh
        // after TearDown, even when a test stops at a failed ASSERT.
        struct MeshHolder
        {
            SharedMeshData* mesh = SharedMeshData::Create(kMemSprites);
            ~MeshHolder() { mesh->Release(); }
        } m_MeshHolder;
        SharedMeshData* m_Mesh = m_MeshHolder.mesh;
    };

    const Vector4f kTilingBorder(0.25f, 0.25f, 0.25f, 0.25f);
}

TEST(SpriteTilingLayout, SectionsAndCountsFollowTheSizeAndTheBorders)
{
    const struct
    {
        Vector4f border;
        Vector2f size;
        int32_t sections;
        // The cells that remain, numbered row by row from the bottom left, so 0, 2, 6 and 8 are
        // the corners and 4 is the centre.
        std::vector<int32_t> indices;
        int32_t slicedVertices, tiledVertices;
    } cases[] = {
        // Nine cells; tiled, the centre column repeats 3 times: 15 tiles.
        {kTilingBorder, {2, 1}, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 36, 60},
        // The borders do not fit 0.3: the sides shrink and the centre column goes.
        {kTilingBorder, {0.3f, 1}, 6, {0, 2, 3, 5, 6, 8}, 24, 24},
        // Exactly the border sum: the centre has length 0 and goes.
        {kTilingBorder, {0.5f, 1}, 6, {0, 2, 3, 5, 6, 8}, 24, 24},
        // No borders: the whole sprite in cell 4; tiled it repeats 2 by 1.
        {Vector4f(), {2, 1}, 1, {4}, 4, 8},
        // Borders covering the sprite: no centre column or row whatever the size.
        {Vector4f(0.5f, 0.5f, 0.5f, 0.5f), {3, 3}, 4, {0, 2, 6, 8}, 16, 16},
        {kTilingBorder, {0, 0}, 0, {}, 0, 0},
    };
    for (const auto& c : cases)
    {
        TilingSection sections[9];
        int32_t count = -1;
        const Vector2f origin(-0.5f * c.size.x, -0.5f * c.size.y);
        SpriteTiling::ComputeSections(c.border, origin, c.size, Vector2f(1, 1), sections, count);
        ASSERT_EQ(c.sections, count) << c.size.x;
        std::vector<int32_t> indices;
        for (int32_t i = 0; i < count; ++i)
            indices.push_back(sections[i].index);
        EXPECT_EQ(c.indices, indices) << c.size.x;
        int32_t vertices = 0, indexCount = 0;
        SpriteTiling::CountGeometry(0.5f, 1, false, sections, count, indexCount, vertices);
        EXPECT_EQ(c.slicedVertices, vertices) << c.size.x;
        EXPECT_EQ(c.slicedVertices / 4 * 6, indexCount) << c.size.x;
        // Draw mode 2 repeats where mode 1 stretches. For the 2 x 1 case the centre column is 2 -
        // 2 * 0.25 = 1.5 long over a source of 0.5, so each of the three rows has 1 + 3 + 1 tiles.
        SpriteTiling::CountGeometry(0.5f, 2, false, sections, count, indexCount, vertices);
        EXPECT_EQ(c.tiledVertices, vertices) << c.size.x;
        EXPECT_EQ(c.tiledVertices / 4 * 6, indexCount) << c.size.x;
    }

    // Squeezed borders: each side column keeps 0.15 of the 0.3.
    TilingSection sections[9];
    int32_t count = 0;
    SpriteTiling::ComputeSections(kTilingBorder, Vector2f(-0.15f, -0.5f), Vector2f(0.3f, 1), Vector2f(1, 1), sections,
        count);
    EXPECT_FLOAT_EQ(0.15f, sections[0].destSize.x);
    // With the centre column gone, sections[1] is cell 2, the bottom-right corner. It starts at
    // -0.15 + 0.15 = 0 and still shows its full 0.25 of the source, so a squeezed border is shrunk
    // and not cropped.
    EXPECT_FLOAT_EQ(0.0f, sections[1].destPosition.x);
    EXPECT_FLOAT_EQ(0.25f, sections[1].sourceSize.x);
    EXPECT_FLOAT_EQ(0.75f, sections[1].sourcePosition.x);

    // A negative size lays out over the same area as its absolute value, not mirrored.
    SpriteTiling::ComputeSections(kTilingBorder, Vector2f(1.0f, -0.5f), Vector2f(-2, 1), Vector2f(1, 1), sections,
        count);
    ASSERT_EQ(9, count);
    // The origin 1 and the width -2 span -1 to 1. Cell 0 starts at the low end and cell 2 at 1 -
    // 0.25 = 0.75, with the right part of the source still on the right.
    EXPECT_FLOAT_EQ(-1.0f, sections[0].destPosition.x);
    EXPECT_FLOAT_EQ(0.75f, sections[2].destPosition.x);
    EXPECT_FLOAT_EQ(0.75f, sections[2].sourcePosition.x);
}

TEST(SpriteTilingLayout, AdaptiveCountsCompareTheFractionWithTheThreshold)
{
    TilingSection section;
    section.sourceSize = Vector2f(0.5f, 0.5f);
    section.destSize = Vector2f(1.3f, 0.4f);
    // 1.3 / 0.5 = 2.6 tiles. The fraction 0.6 is above the threshold 0.5, so the count goes up to
    // 3 and the tiles shrink to 1.3 / 3 to fill the length. With the threshold 1.5 below, the same
    // fraction is dropped and two tiles stretch to 0.65.
    TilingTileCounts t = SpriteTiling::GetTileCounts(section, 2, true, 0.5f);
    EXPECT_FLOAT_EQ(3.0f, t.countX);
    EXPECT_NEAR(0.43333f, t.tileWidth, 1e-4f);
    EXPECT_FLOAT_EQ(1.0f, t.countY) << "shorter than the source: one stretched tile";
    EXPECT_FLOAT_EQ(0.4f, t.tileHeight);
    t = SpriteTiling::GetTileCounts(section, 2, true, 1.5f);
    EXPECT_FLOAT_EQ(2.0f, t.countX);
    EXPECT_FLOAT_EQ(0.65f, t.tileWidth);
    // Without the adaptive mode the count keeps its fraction and the tile keeps the source width;
    // the 0.6 stands for a last tile that is cut.
    t = SpriteTiling::GetTileCounts(section, 2, false, 0.5f);
    EXPECT_FLOAT_EQ(2.6f, t.countX);
    EXPECT_FLOAT_EQ(0.5f, t.tileWidth);
}

TEST_F(SpriteTilingTest, SlicedMeshKeepsCornersAndStretchesTheCentre)
{
    ASSERT_TRUE(Tile(*m_Sprite, Vector2f(2, 1), 1));
    const std::vector<TilingVertex> v = ReadTilingVertices(*m_Mesh);
    ASSERT_EQ(36u, v.size());
    ASSERT_EQ(1u, m_Mesh->subMeshes.size());
    EXPECT_EQ(54u, m_Mesh->subMeshes[0].indexCount);
    EXPECT_EQ(36u, m_Mesh->subMeshes[0].vertexCount);
    // Cell 0 (bottom-left corner) and cell 1 (bottom edge), by hand.
    const TilingVertex expected[8] = {{-1.0f, -0.5f, 0.0f, 0.0f}, {-0.75f, -0.5f, 0.25f, 0.0f},
        {-0.75f, -0.25f, 0.25f, 0.25f}, {-1.0f, -0.25f, 0.0f, 0.25f}, {-0.75f, -0.5f, 0.25f, 0.0f},
        {0.75f, -0.5f, 0.75f, 0.0f}, {0.75f, -0.25f, 0.75f, 0.25f}, {-0.75f, -0.25f, 0.25f, 0.25f}};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_NEAR(expected[i].x, v[i].x, 1e-5f) << i;
        EXPECT_NEAR(expected[i].y, v[i].y, 1e-5f) << i;
        EXPECT_NEAR(expected[i].u, v[i].u, 1e-5f) << i;
        EXPECT_NEAR(expected[i].v, v[i].v, 1e-5f) << i;
    }
    // The top-right corner ends at the size's corner.
    EXPECT_NEAR(1.0f, v[34].x, 1e-5f);
    // Vertex 34 is the third of cell 8, as 8 * 4 + 2 = 34, and the third vertex of a generated
    // quad is its top-right corner.
    EXPECT_NEAR(0.5f, v[34].y, 1e-5f);
    const std::vector<uint16_t> indices = ReadTilingIndices(*m_Mesh);
    // A quad's vertices run from the bottom left by the bottom right and top right to the top
    // left, and its two triangles are 0 2 1 and 0 3 2; the next quad adds 4.
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 1, 0, 3, 2, 4, 6, 5}),
        std::vector<uint16_t>(indices.begin(), indices.begin() + 9));
}

TEST_F(SpriteTilingTest, ContinuousTilesRepeatAndCutTheLastTile)
{
    // No borders; 2.5 sprites wide: three tiles, the third half as wide showing the left half.
    Sprite* plain = MakeSprite(Vector4f());
    ASSERT_TRUE(Tile(*plain, Vector2f(2.5f, 1), 2));
    const std::vector<TilingVertex> v = ReadTilingVertices(*m_Mesh);
    ASSERT_EQ(12u, v.size());
    // The width is centred on the pivot, so the tiles start at -1.25, -0.25 and 0.75. Only half a
    // unit is left for the third, which ends at 1.25 with u going from 0 to 0.5.
    EXPECT_FLOAT_EQ(-1.25f, v[0].x);
    EXPECT_FLOAT_EQ(-0.25f, v[4].x);
    EXPECT_FLOAT_EQ(0.75f, v[8].x);
    EXPECT_FLOAT_EQ(1.25f, v[9].x);
    EXPECT_FLOAT_EQ(0.0f, v[8].u);
    EXPECT_FLOAT_EQ(0.5f, v[9].u);
    EXPECT_FLOAT_EQ(1.0f, v[5].u) << "whole tiles show the whole source";

    // Nine cells tiled: 15 tiles.
    ASSERT_TRUE(Tile(*m_Sprite, Vector2f(2, 1), 2));
    EXPECT_EQ(60u, m_Mesh->vertexData.GetVertexCount());
    EXPECT_EQ(90u, m_Mesh->GetIndexCount());
}

TEST_F(SpriteTilingTest, OutOfRangeCountsWriteTheStretchedFallbackQuad)
{
    Sprite* plain = MakeSprite(Vector4f());
    {
        LogCapture log;
        // 200 x 100 whole tiles are 20000 quads, or 80000 vertices, more than a 16-bit index can
        // reach.
        EXPECT_FALSE(Tile(*plain, Vector2f(200, 100), 2));
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_EQ("Cannot generate 9 slice most likely because the size is too big. Requires 80000 vertices and "
                  "120000 indices",
            log.Messages()[0]);
    }
    std::vector<TilingVertex> v = ReadTilingVertices(*m_Mesh);
    ASSERT_EQ(4u, v.size());
    EXPECT_FLOAT_EQ(-100.0f, v[0].x);
    // The fallback quad has its own vertex order: the second vertex is at the top, unlike in a
    // generated tile, and the indices checked below differ to match.
    EXPECT_FLOAT_EQ(50.0f, v[1].y);
    EXPECT_FLOAT_EQ(100.0f, v[2].x);
    EXPECT_FLOAT_EQ(1.0f, v[2].u);
    EXPECT_FLOAT_EQ(1.0f, v[2].v);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 3, 1, 2, 3}), ReadTilingIndices(*m_Mesh));
    EXPECT_EQ(6u, m_Mesh->subMeshes[0].indexCount);
    EXPECT_EQ(1, m_Mesh->GetRefCount()) << "the handed-over reference is released";

    // A zero size: no sections, nothing logged, a degenerate quad at the origin.
    LogCapture log;
    EXPECT_FALSE(Tile(*m_Sprite, Vector2f(0, 0), 1));
    EXPECT_TRUE(log.Messages().empty());
    v = ReadTilingVertices(*m_Mesh);
    ASSERT_EQ(4u, v.size());
    EXPECT_EQ(0.0f, v[2].x);
}

TEST_F(SpriteTilingTest, GenerationStopsAtTheCapacityWithAnError)
{
    SpriteTilingJobData record;
    // Tile cannot be used here, since it prepares and generates with the same mode, so the
    // reference for the job is added by hand.
    m_Mesh->AddRef();
    ASSERT_TRUE(SpriteTiling::PrepareTiling(m_Mesh, Vector2f(2, 1), 1, false, *m_Sprite, record, 0.5f));
    // Generation asks for more tiles than were prepared: the sections past the space are left out.
    JobFence fence;
    LogCapture log;
    // The mesh has room for 9 quads. Tiled, cells 0 to 4 take 1 + 3 + 1 + 1 + 3 = 9, so cell 5 is
    // the first without room, and the message gives the totals with its quad: 40 vertices and 60
    // indices.
    SpriteTiling::ScheduleGenerateJob(fence, 2, record);
    SyncFence(fence);
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Only allocated 36,54 but needs 40, 60 for Sprite tiling generation", log.Messages()[0]);
    EXPECT_EQ(1, m_Mesh->GetRefCount());
}

TEST_F(SpriteTilingTest, RendererDrawsItsSlicedMeshAndRebuildsOnChange)
{
    GameObject& go = CreateGameObject("sliced", "Transform", "SpriteRenderer", nullptr);
    m_Objects.push_back(&go);
    SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
    renderer.SetSprite(m_Sprite);
    renderer.SetDrawMode(SpriteRenderer::kDrawModeSliced);
    renderer.SetSize(Vector2f(2, 1));
    EXPECT_FALSE(renderer.PrepareForDraw(true)) << "the job form waits for the main thread";
    // Adding the node on the main thread builds the mesh that the call above refused to build. The
    // result is the index of the new node, so the three calls give 0, 1 and 2.
    ASSERT_EQ(0, renderer.AddAsRenderNode(m_Queue));
    const SharedMeshData* drawn = static_cast<SpriteRenderNodeData*>(m_Queue[0].customData)->meshData;
    EXPECT_EQ(renderer.GetTilingMesh(), drawn);
    EXPECT_EQ(36u, drawn->vertexData.GetVertexCount());

    renderer.SetDrawMode(SpriteRenderer::kDrawModeTiled);
    renderer.SetSize(Vector2f(2, 1));
    ASSERT_EQ(1, renderer.AddAsRenderNode(m_Queue));
    EXPECT_EQ(60u, static_cast<SpriteRenderNodeData*>(m_Queue[1].customData)->meshData->vertexData.GetVertexCount());
    // drawn is a plain pointer to the mesh of the first node. Reading it here relies on that node
    // staying in m_Queue while the renderer moves on to another mesh.
    EXPECT_EQ(36u, drawn->vertexData.GetVertexCount()) << "the first node keeps its block";

    renderer.SetTileMode(1);
    ASSERT_EQ(2, renderer.AddAsRenderNode(m_Queue));
    // Adaptive: the centre column's ratio 3 has no fraction, the same 15 tiles.
    EXPECT_EQ(60u, static_cast<SpriteRenderNodeData*>(m_Queue[2].customData)->meshData->vertexData.GetVertexCount());
    // Nothing has changed since the last node was added, so the mesh is up to date and the job
    // form, which refused at first, now succeeds.
    EXPECT_TRUE(renderer.PrepareForDraw(true));
}
