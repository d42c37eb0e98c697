// Sprite draws on a vertex-capturing device: meshes with a colour channel of their own keep their colours
// (tinted) and keep apart from runs whose requested channels differ; long runs of small sprites split into
// draws of at most the batches one draw takes, each written by one device job.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteDataAccess.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteRendererJobs.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Draws sprites through a device that records what reaches it, then checks draw counts, vertex
    // bytes and released meshes. The fixture installs the device, fills a queue with nodes from
    // sprite renderers and passes their indices to DrawSpriteRenderNodes. The device's overrides
    // keep the write pointers, the stride and the vertex layout, and VertexColor combines the
    // three to decode one vertex. Nodes have to be added before DrawAll, and vertices read after
    // it.
    class VertexCapturingDevice : public RecordingGfxDevice
    {
    public:
        void DrawBuffers(GfxBuffer*, GfxBuffer* const*, const uint32_t* strides, int, const DrawBuffersRange*, int,
            VertexDeclaration*) override
        {
            // Counted but not passed on to the base class, unlike the other overrides here.
            ++draws;
            stride = strides ? strides[0] : 0;
        }
        void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
        {
            void* p = RecordingGfxDevice::BeginBufferWrite(buffer, offset, size);
            // The pointer is kept past the write, because the tests read the vertices back through
            // it once drawing has returned.
            writes.push_back(static_cast<const uint8_t*>(p));
            return p;
        }
        VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override
        {
            // The last layout asked for wins, so offsets taken from it fit the most recent draw.
            declared = channels;
            return RecordingGfxDevice::GetVertexDeclaration(channels);
        }
        void ScheduleAsyncJob(const AsyncGeometryJob& job) override
        {
            ++geometryJobs;
            RecordingGfxDevice::ScheduleAsyncJob(job);
        }
        void DrawDynamicGeometry(const DynamicGeometryChunk& vertexChunk, uint32_t vertexStride,
            const DynamicGeometryChunk& indexChunk, const VertexChannelsInfo& layout, int32_t jobHandle,
            const DrawBuffersRange* ranges, int rangeCount, uint32_t drawFlags) override
        {
            ++geometryDraws;
            RecordingGfxDevice::DrawDynamicGeometry(vertexChunk, vertexStride, indexChunk, layout, jobHandle, ranges,
                rangeCount, drawFlags);
        }
        void ReleaseSharedMeshData(SharedMeshData* data) override
        {
            // Noted before the base class gets the mesh; the tests only compare these addresses
            // and do not read through them.
            released.push_back(data);
            RecordingGfxDevice::ReleaseSharedMeshData(data);
        }
        int draws = 0;
        int geometryJobs = 0;
        int geometryDraws = 0;
        std::vector<const SharedMeshData*> released;
        uint32_t stride = 0;
        std::vector<const uint8_t*> writes;
        VertexChannelsInfo declared = {};
    };

    class SpriteDrawTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The object model has to run before anything is produced, and the device is installed
            // before the texture is initialised.
            ObjectModelTests::EnsureObjectModelStarted();
            m_Device = LUDEX_NEW(VertexCapturingDevice, kMemGfxDevice)();
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_Device);
            m_Texture = static_cast<Texture2D*>(
                Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
            m_Texture->InitTexture(16, 16, kTexFormatRGBA32);
        }
        void TearDown() override
        {
            // Users go before what they use: nodes, then renderers, sprites, the texture they
            // share, and the device last.
            m_Queue.Clear();
            for (GameObject* go : m_Objects)
                DestroyObjectHighLevel(go);
            for (Sprite* sprite : m_Sprites)
                Object::DestroyObject(sprite);
            Object::DestroyObject(m_Texture);
            DestroyGfxDevice();
        }
        // A 1 x 1 quad; with colours, its four vertices carry them in a colour channel of their own.
        Sprite* MakeSprite(const ColorRGBA32* colors)
        {
            Sprite* sprite = static_cast<Sprite*>(
                Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
            sprite->Initialize(m_Texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(), false, 16.0f,
                -1.0f, nullptr, nullptr, false, nullptr);
            m_Sprites.push_back(sprite);
            if (colors != nullptr)
            {
                // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function
                // with a result. The count of 4 is one colour for each corner of the quad.
                EXPECT_TRUE(SpriteDataAccess::SetChannelData(*sprite->GetRenderData().GetSharedMesh(), kVertexColor,
                    colors, 4));
            }
            return sprite;
        }
        void AddNode(Sprite* sprite, const ColorRGBAf& tint)
        {
            GameObject& go = CreateGameObject("sprite", "Transform", "SpriteRenderer", nullptr);
            m_Objects.push_back(&go);
            SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
            renderer.SetSprite(sprite);
            renderer.SetColor(tint);
            // A negative index means no node was queued. A failure here leaves AddNode only; the
            // calling test runs on.
            ASSERT_GE(renderer.AddAsRenderNode(m_Queue), 0);
        }
        void DrawAll(uint32_t channels, bool batching)
        {
            std::vector<int32_t> nodes;
            for (size_t i = 0; i < m_Queue.size(); ++i)
                nodes.push_back(int32_t(i));
            // Only the draw count and the writes start afresh. The job, geometry draw and release
            // records add up over the whole test.
            m_Device->draws = 0;
            m_Device->writes.clear();
            DrawSpriteRenderNodes(m_Queue, nodes.data(), int32_t(nodes.size()), channels, batching);
        }
        // Reads from the first captured write of the last DrawAll: vertex x stride + colour
        // offset, so with a stride of 24 and an offset of 12 vertex 2 would be read at byte 60.
        // Without a write, at() throws.
        ColorRGBA32 VertexColor(int vertex) const
        {
            ColorRGBA32 color;
            std::memcpy(&color,
                m_Device->writes.at(0) + vertex * m_Device->stride + m_Device->declared.channels[kVertexColor].offset,
                sizeof(color));
            return color;
        }

        VertexCapturingDevice* m_Device = nullptr;
        Texture2D* m_Texture = nullptr;
        std::vector<Sprite*> m_Sprites;
        std::vector<GameObject*> m_Objects;
        RenderNodeQueue m_Queue;
    };

    constexpr uint32_t kColored = (1u << kVertexPosition) | (1u << kVertexColor) | (1u << kVertexTexCoord0);
    // The corners differ, so a colour landing on the wrong vertex shows up; the alpha of 128 on
    // the last one tells multiplying by the tint from replacing by it.
    const ColorRGBA32 kQuadColors[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}};
}

TEST_F(SpriteDrawTest, AMeshsOwnColoursAreDrawnTintedAloneAndBatched)
{
    AddNode(MakeSprite(kQuadColors), ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f));
    for (bool batching : {false, true})
    {
        SCOPED_TRACE(batching);
        DrawAll(kColored, batching);
        ASSERT_EQ(1, m_Device->draws);
        ASSERT_FALSE(m_Device->writes.empty());
        // VertexColor copies four raw bytes, which are a colour only in this format, so the format
        // is settled first.
        ASSERT_EQ(kVertexFormatUNorm8, m_Device->declared.channels[kVertexColor].format);
        for (int v = 0; v < 4; ++v)
        {
            // The tint's alpha of 0.5 is 128 as a byte. Alpha 255 gives (32640 + 127) / 255 = 128
            // and alpha 128 gives (16384 + 127) / 255 = 64; the white tint leaves red, green and
            // blue alone.
            const ColorRGBA32 expected(kQuadColors[v].r, kQuadColors[v].g, kQuadColors[v].b,
                uint8_t((kQuadColors[v].a * 128u + 127u) / 255u));
            EXPECT_EQ(expected, VertexColor(v)) << "vertex " << v;
        }
        float uv[2];
        // Texture coordinates of the fourth vertex, to show that the colour channel has not
        // displaced its neighbours in the layout.
        std::memcpy(uv,
            m_Device->writes[0] + 3 * m_Device->stride + m_Device->declared.channels[kVertexTexCoord0].offset,
            sizeof(uv));
        EXPECT_EQ(1.0f, uv[0]);
        EXPECT_EQ(0.0f, uv[1]);
    }
}

TEST_F(SpriteDrawTest, RunsSplitOnlyWhereTheRequestedChannelsOfTheirMeshesDiffer)
{
    AddNode(MakeSprite(kQuadColors), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    AddNode(MakeSprite(nullptr), ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    const uint32_t plain = (1u << kVertexPosition) | (1u << kVertexTexCoord0);
    // Only the first mesh has colours. Asking for them makes the two meshes differ and costs a
    // second draw; without them both offer the same requested channels and join into one.
    const struct
    {
        uint32_t channels;
        int draws;
    } cases[] = {{kColored, 2}, {plain, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.channels);
        DrawAll(c.channels, true);
        EXPECT_EQ(c.draws, m_Device->draws);
    }
    // Joined, the mesh without colours takes the tint where the run's layout has a colour.
    ASSERT_FALSE(m_Device->writes.empty());
    // Vertices 0 to 3 belong to the first quad, so 4 is the first corner of the second, green from
    // its tint. The bytes are those of the last case, as DrawAll drops earlier writes.
    EXPECT_EQ(ColorRGBA32(0, 255, 0, 255), VertexColor(4));
}

TEST_F(SpriteDrawTest, ARunOfMoreSpritesThanADrawsBatchesHoldDrawsTwice)
{
    // One triangle a sprite: 64 fill a batch long before the index limit, so a draw takes 88 x 64.
    Sprite* triangle = MakeSprite(nullptr);
    SharedMeshData& mesh = *triangle->GetRenderData().GetSharedMesh();
    // Three 16-bit indices, cut down before the node is added so that the node is made from the
    // one-triangle mesh.
    mesh.indexBuffer.resize_uninitialized(3 * sizeof(uint16_t));
    AddNode(triangle, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    // 88 x 64 = 5632 sprites just fill one draw; sprite 5633 has to open a second.
    const struct
    {
        int32_t sprites;
        int draws;
    } cases[] = {{88 * 64, 1}, {88 * 64 + 1, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sprites);
        // Index 0 repeated: one queued node stands for thousands of sprites. DrawAll would list it
        // once, hence the direct call and the count reset by hand.
        const std::vector<int32_t> nodes(size_t(c.sprites), 0);
        m_Device->draws = 0;
        DrawSpriteRenderNodes(m_Queue, nodes.data(), c.sprites, kColored, true);
        EXPECT_EQ(c.draws, m_Device->draws);
    }
}

TEST_F(SpriteDrawTest, ARunIsWrittenByADeviceJobAndItsMeshesGoBackThroughTheDevice)
{
    // Two meshes: the wave holds one reference on each run of nodes sharing a mesh.
    Sprite* first = MakeSprite(nullptr);
    Sprite* second = MakeSprite(nullptr);
    for (Sprite* sprite : {first, first, second})
        AddNode(sprite, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    DrawAll(kColored, true);
    EXPECT_EQ(1, m_Device->draws);
    EXPECT_EQ(1, m_Device->geometryJobs);
    EXPECT_EQ(1, m_Device->geometryDraws);
    // Three nodes but two releases, in drawing order, as the first two nodes share a mesh. The
    // list is never reset, so a release before the draw would fail this too. The outer parentheses
    // keep the macro from splitting its arguments at the commas in the braces.
    EXPECT_EQ((std::vector<const SharedMeshData*>{first->GetRenderData().GetSharedMesh(),
                  second->GetRenderData().GetSharedMesh()}),
        m_Device->released);
}
