// Sprite render nodes and their draws on the recording device: which renderers get nodes, how runs
// of sprites merge into draws, and what the CPU copy writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Graphics/InstancingBatcher.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteRendererJobs.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

#include "Runtime/Graphics/Tests/SpriteJobsTestSupport.h"

using namespace SpriteJobsTesting;

// The fixture's sprite is a quad of 4 vertices and 6 indices, so 100 nodes give 100 * 6 = 600
// indices. The count is above the 64 sprites one batch holds, which shows that a run spanning two
// batches still ends in a single draw.
TEST_F(SpriteJobsTest, SmallSpritesOfOneRunDrawOnceAndAloneWithoutBatching)
{
    // AddNode returns the index of the new node in the queue. Asserting it catches a renderer that
    // got no node before the draw counts below are read.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(i, AddNode(m_Sprite));
    const std::vector<int32_t> nodes = AllNodes();
    // The draw functions take a list of queue indices, not the queue's own order. The ~0u asks for
    // all vertex channels, and the last argument turns merging on.
    DrawSpriteRenderNodes(m_Queue, nodes.data(), int32_t(nodes.size()), ~0u, true);
    EXPECT_EQ(1, m_Device->draws);
    EXPECT_EQ(600u, m_Device->indices);

    // The draw count is reset by hand because the device adds up over calls. The index count isn't
    // reset, so it is not checked again here.
    m_Device->draws = 0;
    DrawSpriteRenderNodes(m_Queue, nodes.data(), int32_t(nodes.size()), ~0u, false);
    EXPECT_EQ(100, m_Device->draws);
}

// Three equal sprites would merge into one draw; a property block on the middle one splits them
// into before, blocked and after. Merging the outer two across it would also change the drawing
// order. The count is therefore 3 with batching as well as without.
TEST_F(SpriteJobsTest, ARenderersPropertyBlockReachesItsDrawAndKeepsItOutOfOthersRuns)
{
    ASSERT_EQ(0, AddNode(m_Sprite));
    GameObject& go = CreateGameObject("blocked", "Transform", "SpriteRenderer", nullptr);
    m_Objects.push_back(&go);
    SpriteRenderer& blocked = *go.QueryComponent<SpriteRenderer>();
    blocked.SetSprite(m_Sprite);
    // The block is filled before the node is added, so the node is prepared with the value already
    // present. The _Tint entry is something a sprite does not put there itself, and that is what
    // makes this sheet matter for merging.
    SharedPropertySheet* block = blocked.GetOrCreateCustomProperties();
    block->sheet.SetVector(PropertyIdFromName("_Tint"), Vector4f(1, 0, 0, 1));
    ASSERT_EQ(1, blocked.AddAsRenderNode(m_Queue));
    ASSERT_EQ(2, AddNode(m_Sprite));
    const std::vector<int32_t> nodes = AllNodes();
    for (bool batching : {true, false})
    {
        // Both recorded values start over for each mode, since the sheet count below must cover
        // one call and not the sum of two.
        SCOPED_TRACE(batching);
        m_Device->draws = 0;
        m_Device->sheets.clear();
        DrawSpriteRenderNodes(m_Queue, nodes.data(), int32_t(nodes.size()), ~0u, batching);
        EXPECT_EQ(3, m_Device->draws) << "the blocked sprite draws apart from its neighbours";
        // Comparing addresses proves that the renderer's own sheet reached the device, and a count
        // of exactly 1 proves that neither neighbour was drawn with it.
        EXPECT_EQ(1, std::count(m_Device->sheets.begin(), m_Device->sheets.end(), &block->sheet));
    }
}

// The vertex layout grows with the channels the shader asks for, and added channels sit directly
// after the position. Plain vertices take 12 bytes of position, 4 of colour and 8 of UV, 24 in
// all. A normal adds 12 bytes (36), a tangent 16 (40), and both 28 (52).
TEST_F(SpriteJobsTest, ANormalOrTangentTheShaderAsksForIsAddedToTheVertices)
{
    ASSERT_EQ(0, AddNode(m_Sprite));
    const std::vector<int32_t> nodes = AllNodes();
    const uint32_t plain = (1u << kVertexPosition) | (1u << kVertexColor) | (1u << kVertexTexCoord0);
    const struct
    {
        // An offset of -1 marks a channel that must be absent. With both channels the normal is at
        // 12 and the tangent behind it at 12 + 12 = 24; without a normal the tangent moves up to
        // 12. Colour and UV offsets are read from the declared layout because they shift with
        // these.
        uint32_t channels;
        uint32_t stride;
        int normalOffset, tangentOffset;
    } cases[] = {{plain, 24, -1, -1}, {plain | (1u << kVertexNormal), 36, 12, -1},
        {plain | (1u << kVertexNormal) | (1u << kVertexTangent), 52, 12, 24},
        {plain | (1u << kVertexTangent), 40, -1, 12}};
    // One node is drawn through both paths, so the batched and the single-sprite writer are held
    // to the same layout and the same bytes.
    for (bool batching : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << batching << " " << std::hex << c.channels);
            m_Device->writes.clear();
            DrawSpriteRenderNodes(m_Queue, nodes.data(), 1, c.channels, batching);
            // The stride and the recorded write are asserted, not merely expected: the pointer
            // arithmetic below would read outside the right vertex, or from an empty list, if
            // either were wrong.
            ASSERT_EQ(c.stride, m_Device->stride);
            ASSERT_FALSE(m_Device->writes.empty());
            const VertexChannelsInfo& layout = m_Device->declared;
            // A dimension of 0 means the channel is not declared. Testing both directions also
            // catches a channel that was added without being requested.
            EXPECT_EQ(c.normalOffset >= 0, layout.channels[kVertexNormal].dimension != 0);
            EXPECT_EQ(c.tangentOffset >= 0, layout.channels[kVertexTangent].dimension != 0);
            // The last vertex (bottom-right of the centred 1 x 1 quad) with its added channels, tint and UV.
            const uint8_t* v = m_Device->writes[0] + 3 * c.stride;
            float position[3], uv[2];
            // Values are copied out with memcpy because the vertex is a plain byte buffer; casting
            // its address to a float pointer would break the aliasing rules and could be
            // misaligned.
            std::memcpy(position, v, sizeof(position));
            std::memcpy(uv, v + layout.channels[kVertexTexCoord0].offset, sizeof(uv));
            EXPECT_EQ(0.5f, position[0]);
            EXPECT_EQ(-0.5f, position[1]);
            EXPECT_EQ(1.0f, uv[0]);
            EXPECT_EQ(0.0f, uv[1]);
            EXPECT_EQ(0xFFFFFFFFu, [&] {
                uint32_t color;
                std::memcpy(&color, v + layout.channels[kVertexColor].offset, 4);
                return color;
            }());
            // The quad faces -Z with its tangent along +X and a w of -1. These are constant
            // values, so they are compared exactly.
            if (c.normalOffset >= 0)
            {
                float normal[3];
                std::memcpy(normal, v + c.normalOffset, sizeof(normal));
                EXPECT_EQ((std::vector<float>{0, 0, -1}), std::vector<float>(normal, normal + 3));
            }
            if (c.tangentOffset >= 0)
            {
                float tangent[4];
                std::memcpy(tangent, v + c.tangentOffset, sizeof(tangent));
                EXPECT_EQ((std::vector<float>{1, 0, 0, -1}), std::vector<float>(tangent, tangent + 4));
            }
        }
}

// Entries name their nodes by index, and the batch carries the queue those indices belong to. With
// 300 quads, the index total is 300 * 6 = 1800 in both modes; only the number of draws differs.
TEST_F(SpriteJobsTest, TheNodesBatchCallbackDrawsTheBatchsEntriesInTheQueueItNames)
{
    // More entries than the callback keeps on the stack.
    std::vector<BatchRenderEntry> entries;
    for (uint32_t i = 0; i < 300; ++i)
    {
        ASSERT_EQ(int32_t(i), AddNode(m_Sprite));
        entries.push_back(BatchRenderEntry{i, 0, {0, 0}});
    }
    // Adding a renderer stores the batch callback in the node. Checking the address first makes
    // sure that the call below really runs the sprite function and not another callback.
    ASSERT_EQ(&DrawSpriteRenderNodeBatch, m_Queue[0].customCallback);
    const struct
    {
        bool dynamicBatching;
        int draws;
    } cases[] = {{true, 1}, {false, 300}};
    for (const auto& c : cases)
    {
        // Both counters restart for each mode. Checking the indices beside the draws tells a
        // correct merge from one that drops entries past the callback's stack storage.
        m_Device->draws = 0;
        m_Device->indices = 0;
        // The batch refers to the entries and does not copy them here, so the vector has to stay
        // alive and unchanged until the callback returns.
        const BatchRenderData batch{nullptr, c.dynamicBatching, true, &m_Queue, false, false, entries.data(),
            int32_t(entries.size())};
        m_Queue[0].customCallback(m_Queue.GetNodes(), batch, -1);
        EXPECT_EQ(c.draws, m_Device->draws) << c.dynamicBatching;
        EXPECT_EQ(1800u, m_Device->indices) << c.dynamicBatching;
    }
}

// The renderer stands at x = 5 and is flipped in x. The bottom-right corner (0.5, -0.5) must come
// out as (-0.5, -0.5): the flip is applied, the translation is not. A result of 4.5 would mean the
// world matrix was applied in the vertices too, and then a second time by the caller's matrix.
TEST_F(SpriteJobsTest, TheNodesDrawCallbackDrawsItAloneInItsLocalSpace)
{
    // Drawers of one node (command buffers, single draws of the batcher, projectors) call it with
    // the node's world matrix already set; flips and tint are in the vertices.
    GameObject& go = CreateGameObject("moved", "Transform", "SpriteRenderer", nullptr);
    m_Objects.push_back(&go);
    go.QueryComponent<Transform>()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
    renderer.SetSprite(m_Sprite);
    renderer.SetFlipX(true);
    ASSERT_EQ(0, renderer.AddAsRenderNode(m_Queue));
    const RenderNode& node = m_Queue[0];
    ASSERT_NE(nullptr, node.drawCallback);
    // The callback is run on the node at index 0 directly, without the batch path, so the expected
    // result is one draw of 6 indices.
    node.drawCallback(m_Queue.GetNodes(), 0, 0, 0);
    EXPECT_EQ(1, m_Device->draws);
    EXPECT_EQ(6u, m_Device->indices);
    ASSERT_EQ(24u, m_Device->stride);
    ASSERT_FALSE(m_Device->writes.empty());
    float position[3];
    // Vertex 3 of the 24-byte layout starts at byte 72. The stride was asserted above because this
    // offset depends on it.
    std::memcpy(position, m_Device->writes[0] + 3 * 24, sizeof(position));
    EXPECT_EQ(-0.5f, position[0]);
    EXPECT_EQ(-0.5f, position[1]);
}

// A sprite's own node (a command buffer's draw) has its probes resolved like any renderer's.
TEST_F(SpriteJobsTest, ASpritesOwnNodeResolvesItsProbes)
{
    // The renderer stays at the origin while the anchor is elsewhere, so a probe position taken
    // from the renderer instead of the anchor would show up as (0, 0, 0).
    GameObject& go = CreateGameObject("probed", "Transform", "SpriteRenderer", nullptr);
    m_Objects.push_back(&go);
    GameObject& anchor = CreateGameObject("anchor", "Transform", nullptr);
    m_Objects.push_back(&anchor);
    anchor.QueryComponent<Transform>()->SetPosition(Vector3f(2.0f, 3.0f, 4.0f));
    SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
    renderer.SetSprite(m_Sprite);
    renderer.SetProbeAnchor(anchor.QueryComponent<Transform>());
    ASSERT_EQ(0, renderer.AddAsRenderNode(m_Queue));
    const RenderNode& node = m_Queue[0];
    // Each probe setting is a bit field inside the shared flags word; masking and then shifting
    // brings it down to its plain value, 1 for both here.
    EXPECT_EQ(1u, (node.rendererFlags & BaseRenderer::kLightProbeMask) >> BaseRenderer::kLightProbeShift);
    EXPECT_EQ(1u, (node.rendererFlags & BaseRenderer::kReflectionProbeMask) >> BaseRenderer::kReflectionProbeShift);
    EXPECT_EQ(Vector3f(2.0f, 3.0f, 4.0f), node.probeBounds.GetCenter()) << "the anchor's place";
    // The link is dropped before the test ends, so the renderer no longer refers to the anchor's
    // transform when the objects go away.
    renderer.SetProbeAnchor(nullptr);
}

// Interactions 0, 1, 1 form two runs, since sprites with different stencil states cannot share a
// draw. The second half shows the size rule: a sprite too big for a batch closes the run before
// it, draws by itself, and the next quad starts a new run, giving 3.
TEST_F(SpriteJobsTest, RunsBreakAtMaskInteractionAndLargeMeshesDrawAlone)
{
    AddNode(m_Sprite, 0);
    AddNode(m_Sprite, 1);
    AddNode(m_Sprite, 1);
    std::vector<int32_t> nodes = AllNodes();
    DrawSpriteRenderNodes(m_Queue, nodes.data(), int32_t(nodes.size()), ~0u, true);
    EXPECT_EQ(2, m_Device->draws);

    // A 301-vertex sprite between two quads: three draws.
    Sprite* large = MakeSprite();
    // The mesh is edited before a node is made from it. The sub-mesh keeps a vertex count of its
    // own, so it is changed together with the vertex data. 301 vertices at just three channels
    // already come to 903, above the bound of 900 used by the channel test further down.
    SharedMeshData& mesh = large->GetRenderData().GetWritableMesh();
    mesh.vertexData.Resize(301, 0, 0, kVertexStreamsSplitPositionNormalTangent, kDefaultChannelFormats);
    mesh.subMeshes[0].vertexCount = 301;
    m_Queue.Clear();
    AddNode(m_Sprite);
    ASSERT_EQ(1, AddNode(large));
    AddNode(m_Sprite);
    // The index list is built again because the queue was cleared and refilled; the earlier list
    // belongs to the former nodes.
    nodes = AllNodes();
    m_Device->draws = 0;
    DrawSpriteRenderNodes(m_Queue, nodes.data(), int32_t(nodes.size()), ~0u, true);
    EXPECT_EQ(3, m_Device->draws);
}

// A batch closed by its sprite cap leaves the wave open: a node that brings the wave to the index
// budget starts the next batch of the same draw instead of a draw of its own.
TEST_F(SpriteJobsTest, ANodeAfterAFullBatchReachingTheIndexBudgetJoinsTheSameDraw)
{
    // Builds a quad sprite with a chosen number of indices, so that a test can hit the index
    // budget exactly without changing the vertex count. The values cycle through 0 to 3 and so
    // stay within the quad's four vertices.
    auto withIndices = [this](uint32_t count) {
        Sprite* sprite = MakeSprite();
        SharedMeshData& mesh = sprite->GetRenderData().GetWritableMesh();
        mesh.ResizeIndices16(count);
        uint16_t* indices = reinterpret_cast<uint16_t*>(mesh.indexBuffer.data());
        for (uint32_t i = 0; i < count; ++i)
            indices[i] = uint16_t(i % 4);
        // The sub-mesh holds its own index count, which has to agree with the resized buffer.
        mesh.subMeshes[0].indexCount = count;
        return sprite;
    };
    // 64 sprites of 62 indices stay below every batch index limit and fill one batch; the last
    // sprite brings the run to exactly 32000 indices.
    Sprite* small = withIndices(62);
    // The 64 small sprites use 64 * 62 = 3968 indices, which leaves 32000 - 3968 = 28032 for the
    // last one. The sum lands on the budget itself, the boundary where a comparison that is off by
    // one would show.
    Sprite* large = withIndices(32000 - 64 * 62);
    // The loop follows the cap constant, but the index sum above is written for 64. Changing the
    // cap means changing both together.
    for (int i = 0; i < SpriteBatch::kMaxSprites; ++i)
        ASSERT_EQ(i, AddNode(small));
    ASSERT_EQ(SpriteBatch::kMaxSprites, AddNode(large));
    const std::vector<int32_t> nodes = AllNodes();
    DrawSpriteRenderNodes(m_Queue, nodes.data(), int32_t(nodes.size()), ~0u, true);
    // A single draw with all 32000 indices proves that the last node joined; a separate draw for
    // it would give 2 with the same index total.
    EXPECT_EQ(1, m_Device->draws);
    EXPECT_EQ(32000u, m_Device->indices);
}

// Whether a sprite may be batched depends on its vertices times the channels in the request, not
// on the vertices alone. The same three nodes are therefore drawn with different masks, and the
// middle sprite moves between joining the run and drawing alone.
TEST_F(SpriteJobsTest, TheWidenedRequestedChannelsBoundTheVerticesOfABatchableSprite)
{
    // A 200-vertex, 600-index sprite between two quads.
    Sprite* large = MakeSprite();
    SharedMeshData& mesh = large->GetRenderData().GetWritableMesh();
    mesh.vertexData.Resize(200, 0, 0, kVertexStreamsSplitPositionNormalTangent, kDefaultChannelFormats);
    // The buffer is sized in bytes: 600 indices of 2 bytes make 1200. The modulo keeps each index
    // below the 200 vertices that exist.
    mesh.indexBuffer.resize_initialized(600 * sizeof(uint16_t));
    uint16_t* indices = reinterpret_cast<uint16_t*>(mesh.indexBuffer.data());
    for (uint16_t i = 0; i < 600; ++i)
        indices[i] = uint16_t(i % 200);
    mesh.subMeshes[0].indexCount = 600;
    mesh.subMeshes[0].vertexCount = 200;
    AddNode(m_Sprite);
    ASSERT_EQ(1, AddNode(large));
    AddNode(m_Sprite);
    const std::vector<int32_t> nodes = AllNodes();

    // Widened masks of 3, 5 and 6 channels: 200 vertices fit 900 only with 3.
    const struct
    {
        // Asking for a later texture coordinate also counts the ones before it: position, colour
        // and UV 0 to 2 make 5 channels, UV 0 to 3 make 6. The products are 200 * 3 = 600, within
        // 900, then 1000 and 1200, both above it. Above the bound the sprite splits the run into 3
        // draws.
        uint32_t channels;
        int draws;
    } cases[] = {
        {(1u << kVertexPosition) | (1u << kVertexColor) | (1u << kVertexTexCoord0), 1},
        {(1u << kVertexPosition) | (1u << kVertexColor) | (1u << (kVertexTexCoord0 + 2)), 3},
        {(1u << kVertexPosition) | (1u << kVertexColor) | (1u << (kVertexTexCoord0 + 3)), 3},
    };
    for (const auto& c : cases)
    {
        // The index total stays 6 + 600 + 6 = 612 however the run is split, so a sprite lost or
        // drawn twice is noticed even when the draw count is right.
        m_Device->draws = 0;
        m_Device->indices = 0;
        DrawSpriteRenderNodes(m_Queue, nodes.data(), int32_t(nodes.size()), c.channels, true);
        EXPECT_EQ(c.draws, m_Device->draws) << std::hex << c.channels;
        EXPECT_EQ(612u, m_Device->indices) << std::hex << c.channels;
    }
}

// Both paths must set the same stencil state objects for the same interaction. Interactions 1 and
// 2 differ only in their comparison, and both leave the stencil buffer unwritten through a write
// mask of 0.
TEST_F(SpriteJobsTest, MaskInteractionsDrawWithTheirStencilStatesMadeOncePerDevice)
{
    // Interaction: enabled, write mask, comparison on both faces.
    const struct
    {
        // The value 7 lies outside the three interactions the tests use and is expected to behave
        // like 0: stencil off and a full write mask.
        int32_t interaction;
        uint8_t enable, writeMask, compare;
    } cases[] = {{0, 0, 0xFF, 0}, {1, 1, 0, 4}, {2, 1, 0, 5}, {7, 0, 0xFF, 0}};
    for (const auto& c : cases)
        AddNode(m_Sprite, c.interaction);
    const std::vector<int32_t> nodes = AllNodes();
    // Without batching the device records one stencil state per node, so entry i of the record
    // belongs to row i of the table.
    DrawSpriteRenderNodes(m_Queue, nodes.data(), int32_t(nodes.size()), ~0u, false);
    ASSERT_EQ(4u, m_Device->stencils.size());
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(cases[i].interaction);
        // The pointer is checked before its source state is read; a null here ends the test
        // instead of crashing it.
        ASSERT_NE(nullptr, m_Device->stencils[i]);
        const GfxStencilState& state = m_Device->stencils[i]->sourceState;
        EXPECT_EQ(cases[i].enable, state.stencilEnable);
        EXPECT_EQ(0xFF, state.readMask);
        EXPECT_EQ(cases[i].writeMask, state.writeMask);
        EXPECT_EQ(cases[i].compare, state.stencilFuncFront);
        EXPECT_EQ(cases[i].compare, state.stencilFuncBack);
        // Joining the six operations with OR leaves 0 only if all of them are 0, so one check
        // covers both faces.
        EXPECT_EQ(0,
            state.stencilPassOpFront | state.stencilFailOpFront | state.stencilZFailOpFront | state.stencilPassOpBack |
                state.stencilFailOpBack | state.stencilZFailOpBack);
        EXPECT_EQ(1, m_Device->stencilRefs[i]);
    }
    // Equal addresses show that the unknown interaction uses the very object of interaction 0, and
    // not a second state with the same contents.
    EXPECT_EQ(m_Device->stencils[0], m_Device->stencils[3]);

    // The batched path selects the same objects: the states are made once for the device.
    m_Device->stencils.clear();
    // Adjacent nodes all differ in interaction, so batching finds four runs here and again records
    // four states. The getter returning the same addresses shows that nothing was created anew for
    // this path.
    DrawSpriteRenderNodes(m_Queue, nodes.data(), int32_t(nodes.size()), ~0u, true);
    ASSERT_EQ(4u, m_Device->stencils.size());
    EXPECT_EQ(GetSpriteMaskStencilState(1), m_Device->stencils[1]);
    EXPECT_EQ(GetSpriteMaskStencilState(2), m_Device->stencils[2]);
}

namespace
{
    // A float or texture of the sheet a sprite node draws with; -1 when the sheet lacks it.
    float NodeSheetFloat(const RenderNode& node, const char* name)
    {
        // A node may have no sheet at all, so the pointer is tested before the search. A missing
        // sheet and a missing property both end in -1, which cannot be mistaken for the 0 and 1
        // the flags hold.
        const ShaderPropertySheet* sheet = static_cast<const SpriteRenderNodeData*>(node.customData)->properties;
        const int index = sheet ? sheet->Find(kShaderPropFloat, PropertyIdFromName(name)) : -1;
        return index >= 0 ? sheet->GetFloatAt(index) : -1.0f;
    }
    int64_t NodeSheetTexture(const RenderNode& node, const char* name)
    {
        const ShaderPropertySheet* sheet = static_cast<const SpriteRenderNodeData*>(node.customData)->properties;
        const int index = sheet ? sheet->Find(kShaderPropTexture, PropertyIdFromName(name)) : -1;
        // The ID is widened to int64_t so that -1 stays available as the answer for an absent
        // texture; callers cast the expected ID the same way before comparing.
        return index >= 0 ? int64_t(sheet->GetTexture(index).textureId) : -1;
    }
}

// A masked renderer's sheet says so to the shader; renderers of one texture share a sheet only
// with the same flag, in one preparation pass and after the flag changes.
TEST_F(SpriteJobsTest, SheetsCarryWhetherTheRendererInteractsWithMasks)
{
    // The fixture's object list grows in step with the nodes, so m_Objects[1] is the renderer
    // behind node 1.
    ASSERT_EQ(0, AddNode(m_Sprite, 0));
    ASSERT_EQ(1, AddNode(m_Sprite, 2));
    SpriteRenderer& masked = *m_Objects[1]->QueryComponent<SpriteRenderer>();
    BaseRenderer* renderers[] = {m_Objects[0]->QueryComponent<SpriteRenderer>(), &masked};
    auto sheetOf = [](const RenderNode& node) {
        return static_cast<const SpriteRenderNodeData*>(node.customData)->properties;
    };
    EXPECT_EQ(0.0f, NodeSheetFloat(m_Queue[0], "_MaskInteractionEnabled"));
    EXPECT_EQ(1.0f, NodeSheetFloat(m_Queue[1], "_MaskInteractionEnabled"));
    // Interaction (none, inside, outside) after the first frame: the flag and whether the sheet is shared.
    const struct
    {
        // The first renderer stays unmasked throughout. The order 2, 0, 1 makes the second one
        // part from its sheet, come back to it and part again, so a flag left over from the pass
        // before would fail in the second or third row.
        int32_t interaction;
        float flag;
        bool shared;
    } cases[] = {{2, 1.0f, false}, {0, 0.0f, true}, {1, 1.0f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.interaction);
        masked.SetMaskInteraction(c.interaction);
        // Both renderers are prepared in a single pass, the situation in which one sheet could be
        // handed from the first to the second because their textures match.
        PrepareAgain(renderers, 2);
        ASSERT_EQ(2u, m_Queue.size());
        EXPECT_EQ(0.0f, NodeSheetFloat(m_Queue[0], "_MaskInteractionEnabled"));
        EXPECT_EQ(c.flag, NodeSheetFloat(m_Queue[1], "_MaskInteractionEnabled"));
        // Sheets are compared by address: equal values in two separate sheets would not count as
        // shared.
        EXPECT_EQ(c.shared, sheetOf(m_Queue[0]) == sheetOf(m_Queue[1]));
    }
}

// The renderer-wide sheet, where material animation reads first, carries the sprite's texture and the
// mask flag; holding nothing else, it keeps the renderers in one batched run.
TEST_F(SpriteJobsTest, RendererSheetCarriesTheSpritesTextureAndMaskFlagAndStaysBatchable)
{
    // The interaction doubles as the expected node index, so renderer i has interaction i and the
    // loop below can tell the masked ones by i != 0.
    for (int32_t interaction : {0, 1, 2})
        ASSERT_EQ(interaction, AddNode(m_Sprite, interaction));
    for (int32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const SharedPropertySheet* custom =
            m_Objects[size_t(i)]->QueryComponent<SpriteRenderer>()->GetCustomProperties();
        // The test has not asked any of these renderers for custom properties, so a sheet found
        // here was made when the node was added.
        ASSERT_NE(nullptr, custom);
        const ShaderPropertySheet& sheet = custom->sheet;
        const int mask = sheet.Find(kShaderPropFloat, PropertyIdFromName("_MaskInteractionEnabled"));
        ASSERT_GE(mask, 0);
        // Interactions 1 and 2 both give 1: the flag says whether masks matter, not which side is
        // drawn.
        EXPECT_EQ(i != 0 ? 1.0f : 0.0f, sheet.GetFloatAt(mask));
        const int texture = sheet.Find(kShaderPropTexture, PropertyIdFromName("_MainTex"));
        ASSERT_GE(texture, 0);
        EXPECT_EQ(m_Texture->GetTextureID(), sheet.GetTexture(texture).textureId);
        const int texel = sheet.Find(kShaderPropVector, PropertyIdFromName("_MainTex_TexelSize"));
        ASSERT_GE(texel, 0);
        // The texel size holds the reciprocals first and the sizes after them, for the fixture's
        // 16 x 16 texture.
        EXPECT_EQ(Vector4f(1.0f / 16, 1.0f / 16, 16, 16), sheet.GetVectorAt(texel));
    }
    ASSERT_EQ(3, AddNode(m_Sprite, 0));
    ASSERT_EQ(4, AddNode(m_Sprite, 0));
    // Nodes 1 and 2 are masked and left out of the list. The remaining ones are adjacent in the
    // list though not in the queue, and the list is what decides a run.
    const int32_t unmasked[] = {0, 3, 4};
    DrawSpriteRenderNodes(m_Queue, unmasked, 3, ~0u, true);
    EXPECT_EQ(1, m_Device->draws);

    // A sheet holding another value stays the node's block, also after the sprite changes.
    SpriteRenderer& tinted = *m_Objects[3]->QueryComponent<SpriteRenderer>();
    // The existing sheet is extended with a value a sprite does not set. From then on it has to
    // travel with the node as a property block, because merging would lose the tint.
    SharedPropertySheet* block = tinted.GetOrCreateCustomProperties();
    block->sheet.SetVector(PropertyIdFromName("_Tint"), Vector4f(1, 0, 0, 1));
    // The hash is brought up to date after the sheet was written to directly.
    block->sheet.ComputeHash();
    // A new sprite rewrites the texture entries of the same sheet. The check after it makes sure
    // that this does not turn the sheet back into one that may be ignored.
    tinted.SetSprite(MakeSprite());
    m_Queue.Clear();
    ASSERT_EQ(0, tinted.AddAsRenderNode(m_Queue));
    // The count is asserted before the first entry of the array is read.
    ASSERT_GT(m_Queue[0].propertySheetCount, 0);
    EXPECT_EQ(tinted.GetCustomProperties(), m_Queue[0].propertySheets[0]);
}

// A sprite's alpha texture and secondary textures reach the shader under their own names; a renderer
// switched to a sprite of the same main texture but other textures takes its own sheet.
TEST_F(SpriteJobsTest, SheetsBindTheSpritesAlphaAndSecondaryTextures)
{
    // One texture serves as both secondary and alpha texture. That is enough here, because the
    // checks look each binding up by its name.
    Texture2D* normals = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    normals->InitTexture(4, 4, kTexFormatRGBA32);
    // Makes a sprite on the fixture's main texture with one usable secondary texture under the
    // given name. Since the main texture stays the same, a sheet chosen by that alone would be
    // wrong for these sprites.
    auto spriteWith = [&](const char* name, Texture2D* texture) {
        dynamic_array<SecondarySpriteTexture> secondary(kMemTempAlloc);
        secondary.push_back(SecondarySpriteTexture{PPtr<Texture2D>(texture), name});
        // An entry whose texture does not resolve binds nothing.
        secondary.push_back(SecondarySpriteTexture{PPtr<Texture2D>(), "_Missing"});
        Sprite* sprite = MakeSprite();
        sprite->Initialize(m_Texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(), false, 16.0f, -1.0f,
            nullptr, nullptr, false, &secondary);
        return sprite;
    };
    Sprite* normalMapped = spriteWith("_NormalMap", normals);
    // The alpha texture is set on the render data before any node is made, so the first sheet for
    // this sprite already contains it.
    normalMapped->GetRenderData().alphaTexture = PPtr<Texture2D>(normals);
    ASSERT_EQ(0, AddNode(m_Sprite));
    ASSERT_EQ(1, AddNode(normalMapped));
    ASSERT_EQ(2, AddNode(normalMapped));
    EXPECT_EQ(-1, NodeSheetTexture(m_Queue[0], "_NormalMap"));
    EXPECT_EQ(int64_t(normals->GetTextureID()), NodeSheetTexture(m_Queue[1], "_NormalMap"));
    EXPECT_EQ(-1, NodeSheetTexture(m_Queue[1], "_Missing"));
    EXPECT_EQ(int64_t(m_Texture->GetTextureID()), NodeSheetTexture(m_Queue[1], "_MainTex"));
    // The alpha texture and its switch.
    EXPECT_EQ(-1, NodeSheetTexture(m_Queue[0], "_AlphaTex"));
    // A sprite without an alpha texture still carries the switch with a value of 0, so the shader
    // reads a definite value; the helper would give -1 if the property were missing.
    EXPECT_EQ(0.0f, NodeSheetFloat(m_Queue[0], "_EnableExternalAlpha"));
    EXPECT_EQ(int64_t(normals->GetTextureID()), NodeSheetTexture(m_Queue[1], "_AlphaTex"));
    EXPECT_EQ(1.0f, NodeSheetFloat(m_Queue[1], "_EnableExternalAlpha"));

    // In one preparation pass: the plain sprite's sheet is not handed to the others, and a renderer
    // moved to another sprite of the same main texture binds that sprite's textures.
    SpriteRenderer& moved = *m_Objects[2]->QueryComponent<SpriteRenderer>();
    // The third renderer changes from a sprite with _NormalMap to one with _MaskTex. Its new sheet
    // must gain the second name and also lose the first.
    moved.SetSprite(spriteWith("_MaskTex", normals));
    BaseRenderer* renderers[] = {m_Objects[0]->QueryComponent<SpriteRenderer>(),
        m_Objects[1]->QueryComponent<SpriteRenderer>(), &moved};
    PrepareAgain(renderers, 3);
    ASSERT_EQ(3u, m_Queue.size());
    EXPECT_EQ(-1, NodeSheetTexture(m_Queue[0], "_NormalMap"));
    EXPECT_EQ(int64_t(normals->GetTextureID()), NodeSheetTexture(m_Queue[1], "_NormalMap"));
    EXPECT_EQ(-1, NodeSheetTexture(m_Queue[2], "_NormalMap"));
    EXPECT_EQ(int64_t(normals->GetTextureID()), NodeSheetTexture(m_Queue[2], "_MaskTex"));
    // The queue is emptied before the texture is destroyed, so no node is left that refers to it.
    m_Queue.Clear();
    Object::DestroyObject(normals);
}

// A sliced renderer has render data of its own, generated apart from the sprite's. Releasing the
// device's sprite states also has to mark that data dirty, so that its buffers are filled again
// for the next device. The data is found through a list of registered entries.
TEST_F(SpriteJobsTest, DeviceCleanUpMarksSlicedRenderDataForRefilling)
{
    GameObject& go = CreateGameObject("sliced", "Transform", "SpriteRenderer", nullptr);
    m_Objects.push_back(&go);
    SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
    renderer.SetSprite(m_Sprite);
    renderer.SetDrawMode(SpriteRenderer::kDrawModeSliced);
    // The preparation has to run first: it is what gives the renderer its sliced data. The
    // assertion after it confirms that this is not the sprite's shared data.
    ASSERT_TRUE(renderer.PrepareForDraw(false));
    SpriteRenderData* sliced = renderer.SelectRenderData();
    ASSERT_NE(sliced, &m_Sprite->GetRenderData());
    SpriteRenderData& spriteData = m_Sprite->GetRenderData();
    // All four flags are cleared first, so that any flag set afterwards must come from the release
    // call.
    sliced->buffersDirty = sliced->uvDirty = spriteData.buffersDirty = spriteData.uvDirty = false;
    ReleaseSpriteMaskStencilStates();
    EXPECT_TRUE(sliced->buffersDirty);
    EXPECT_TRUE(sliced->uvDirty);
    EXPECT_FALSE(spriteData.buffersDirty || spriteData.uvDirty) << "only the renderers' own data is marked";

    // The list holds each data once: a second registration is refused with a warning.
    LogCapture log;
    // The renderer has already listed this data itself, which makes this call the second
    // registration.
    SpriteRenderer::RegisterNineSliceRenderData(*sliced);
    EXPECT_TRUE(log.Contains("Attempt to insert 9Slice RenderData twice"));
    EXPECT_EQ(1u, log.Count());
    // This data lives on the stack while the list refers to the object itself, so it must be
    // unregistered before the scope ends; a later release would otherwise write to a dead object.
    SpriteRenderData other(kMemSprites);
    SpriteRenderer::RegisterNineSliceRenderData(other);
    EXPECT_EQ(1u, log.Count()) << "a data not yet listed is added silently";
    SpriteRenderer::UnregisterNineSliceRenderData(other);
    // The flag is cleared by hand so that its state after the next release depends on that release
    // alone.
    other.buffersDirty = false;
    ReleaseSpriteMaskStencilStates();
    EXPECT_FALSE(other.buffersDirty) << "an unregistered data is no longer marked";
}

TEST_F(SpriteJobsTest, PivotSortPointCentresSlicedBoundsOnThePivot)
{
    // The pivot is a quarter of the width from the left and on the bottom edge. With a size of 2 x
    // 1 the left side lies at -0.25 * 2 = -0.5 and the right side at 1.5.
    Sprite* sprite = MakeSprite();
    sprite->Initialize(m_Texture, Rectf(0, 0, 16, 16), Vector2f(0.25f, 0.0f), 0, 0, Vector4f(), false, 16.0f, -1.0f,
        nullptr, nullptr, false, nullptr);
    GameObject& go = CreateGameObject("sliced", "Transform", "SpriteRenderer", nullptr);
    m_Objects.push_back(&go);
    SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
    renderer.SetSprite(sprite);
    renderer.SetDrawMode(SpriteRenderer::kDrawModeSliced);
    renderer.SetSize(Vector2f(2, 1));
    // The value 1 selects the pivot as sort point, which moves the centre of the node's local box
    // to the origin.
    renderer.SetSpriteSortPoint(1);
    // The sized box spans x -0.5 .. 1.5 and y 0 .. 1 (mirrored in x by the flip); the pivot is at the origin.
    for (bool flip : {false, true})
    {
        // Flipped, the box spans -1.5 to 0.5. Its farthest reach from the pivot is 1.5 either way,
        // so the expected centre and extents are the same for both.
        renderer.SetFlipX(flip);
        m_Queue.Clear();
        const int32_t index = renderer.AddAsRenderNode(m_Queue);
        ASSERT_GE(index, 0);
        const AABB& local = m_Queue[size_t(index)].localAABB;
        EXPECT_FLOAT_EQ(0.0f, local.GetCenter().x) << flip;
        EXPECT_FLOAT_EQ(0.0f, local.GetCenter().y) << flip;
        EXPECT_FLOAT_EQ(0.75f, local.GetExtent().x) << flip;
        EXPECT_FLOAT_EQ(0.5f, local.GetExtent().y) << flip;
    }
}

// Snapping rounds each axis to the nearest multiple of the unit. With 0.5, x is 1.26 / 0.5 = 2.52,
// rounded to 3, giving 1.5; y is -1.48, rounded to -1, giving -0.5; z is 0.2, rounded to 0. A unit
// of 0 leaves the position as it is.
TEST_F(SpriteJobsTest, APixelSnapUnitSnapsTheNodesWorldTranslation)
{
    GameObject& go = CreateGameObject("snapped", "Transform", "SpriteRenderer", nullptr);
    m_Objects.push_back(&go);
    go.QueryComponent<Transform>()->SetPosition(Vector3f(1.26f, -0.74f, 0.1f));
    SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
    renderer.SetSprite(m_Sprite);
    // The moved transform is passed through the update manager once. In the loop below nothing
    // about the renderer changes, so a new translation can come only from the new unit.
    renderer.SetTransformDirty();
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    BaseRenderer* renderers[] = {&renderer};
    struct Case
    {
        // The table returns to 0 at the end: a node kept from the snapped passes has to get its
        // exact position back, not stay at the last rounded one.
        float unit;
        Vector3f expected;
    };
    const Case cases[] = {{0.0f, Vector3f(1.26f, -0.74f, 0.1f)}, {0.5f, Vector3f(1.5f, -0.5f, 0.0f)},
        {0.25f, Vector3f(1.25f, -0.75f, 0.0f)}, {0.0f, Vector3f(1.26f, -0.74f, 0.1f)}};
    for (const Case& c : cases)
    {
        SetSpritePixelSnapUnit(c.unit);
        // Twice: a node kept from the first pass has the same translation.
        for (int pass = 0; pass < 2; ++pass)
        {
            PrepareAgain(renderers, 1);
            ASSERT_EQ(1u, m_Queue.size());
            const Vector3f p = m_Queue[0].worldMatrix.GetPosition();
            EXPECT_NEAR(c.expected.x, p.x, 1e-6f) << c.unit << " " << pass;
            EXPECT_NEAR(c.expected.y, p.y, 1e-6f) << c.unit << " " << pass;
            EXPECT_NEAR(c.expected.z, p.z, 1e-6f) << c.unit << " " << pass;
        }
    }
    // The unit is set through a free function and not on the fixture's queue, so it is put back to
    // 0 for whatever runs next.
    SetSpritePixelSnapUnit(0.0f);
}

// The fade packs two values in one integer: 0x00020123 is a fade of 0x0123 in the low 16 bits and
// mode 2 above them. It comes either from the queue or from a list with one value per renderer.
TEST_F(SpriteJobsTest, NodesCarryTheLodFadeOfTheirEntry)
{
    // Two renderers of one sprite: the second's node may be kept from pass to pass.
    BaseRenderer* renderers[2];
    // The loop variable is a reference to the array slot, so the assignment at the end of the body
    // fills the array.
    for (BaseRenderer*& out : renderers)
    {
        GameObject& go = CreateGameObject("faded", "Transform", "SpriteRenderer", nullptr);
        m_Objects.push_back(&go);
        SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
        renderer.SetSprite(m_Sprite);
        renderer.SetTransformDirty();
        out = &renderer;
    }
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    // The fade the queue prepares with (16 bits of fade, the mode above), each for three passes: a
    // node kept from the pass before carries the same.
    for (const int32_t fade : {0x00020123, 0, 0x00010456, 0})
        for (int pass = 0; pass < 3; ++pass)
        {
            // Clearing with true keeps the queue's memory, which allows a node to be kept from the
            // pass before. The fade is set after clearing and before preparing, because
            // preparation is what reads it.
            m_Queue.Clear(true);
            m_Queue.SetPreparingLodFade(fade);
            SpriteNodePrepareContext context;
            // No fade list is given here, so both nodes take the queue's value.
            context.renderers = renderers;
            context.count = 2;
            context.queue = &m_Queue;
            PrepareSpriteRenderNodes(context);
            ASSERT_EQ(2u, m_Queue.size());
            for (size_t n = 0; n < 2; ++n)
            {
                // The sequence alternates between a fade and 0, so a kept node that missed the
                // change in either direction would still show the former value.
                EXPECT_EQ(fade & 0xFFFF, m_Queue[n].lodFade) << fade << " " << pass << " " << n;
                EXPECT_EQ(fade >> 16, m_Queue[n].lodFadeMode) << fade << " " << pass << " " << n;
            }
        }
    // A run of entries gives each renderer its entry's own, whatever the queue's.
    m_Queue.Clear(true);
    m_Queue.SetPreparingLodFade(0x00010001);
    // The queue's own value is different from both entries. The second entry is 0 and must win
    // over it as well: 0 in the list means no fade, not an absent value.
    const int32_t fades[] = {0x00020077, 0};
    SpriteNodePrepareContext context;
    context.renderers = renderers;
    context.lodFades = fades;
    context.count = 2;
    context.queue = &m_Queue;
    PrepareSpriteRenderNodes(context);
    ASSERT_EQ(2u, m_Queue.size());
    EXPECT_EQ(0x77, m_Queue[0].lodFade);
    EXPECT_EQ(2, m_Queue[0].lodFadeMode);
    EXPECT_EQ(0, m_Queue[1].lodFade);
    EXPECT_EQ(0, m_Queue[1].lodFadeMode);
    // The fade belongs to the queue and is put back to 0, so that later nodes don't inherit it.
    m_Queue.Clear();
    m_Queue.SetPreparingLodFade(0);
}

// A sprite needs exactly one sub-mesh and some vertices to get a node. Both failures give no node,
// but only the wrong number of sub-meshes is reported, and only when a pass over several renderers
// is prepared.
TEST_F(SpriteJobsTest, IncompleteMeshesGetNoNodeAndOnlyMissingSubmeshesWarn)
{
    Sprite* twoParts = MakeSprite();
    twoParts->GetRenderData().GetWritableMesh().subMeshes.push_back(SubMesh());
    {
        // A renderer adding its node on its own (a command buffer's draw) gets none, silently.
        LogCapture log;
        // AddNode creates the renderer even if it gets no node, which is why the next block can
        // take it from the end of the object list.
        EXPECT_EQ(-1, AddNode(twoParts));
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_EQ(0u, m_Queue.size());
    }
    {
        // Node preparation reports it.
        LogCapture log;
        BaseRenderer* renderers[] = {m_Objects.back()->QueryComponent<SpriteRenderer>()};
        PrepareAgain(renderers, 1);
        EXPECT_EQ(0u, m_Queue.size());
        ASSERT_EQ(1u, log.Messages().size());
        // Text, file, line and type are compared literally, so a change to the warning or its
        // reported place has to be made here too.
        EXPECT_EQ("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.", log.Messages()[0]);
        EXPECT_EQ("Runtime/2D/Renderer/SpriteRendererJobs", log.Entries()[0].file);
        EXPECT_EQ(600, log.Entries()[0].line);
        EXPECT_EQ(LogType_Warning, log.Entries()[0].type);
    }
    // This sprite still has its sub-mesh but no vertices. It is treated as having nothing to draw,
    // so neither way of adding it logs anything.
    Sprite* noVertices = MakeSprite();
    noVertices->GetRenderData().GetWritableMesh().vertexData.Resize(0, 0, 0, kVertexStreamsSplitPositionNormalTangent,
        kDefaultChannelFormats);
    LogCapture log;
    EXPECT_EQ(-1, AddNode(noVertices));
    BaseRenderer* renderers[] = {m_Objects.back()->QueryComponent<SpriteRenderer>()};
    PrepareAgain(renderers, 1);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(0u, m_Queue.size());
}

// The budget of 32000 indices is divided by the workers, with 0 counted as 1. Four workers get
// 8000 each and eight get 4000; sixteen would get 2000 but are raised to the floor of 4000.
TEST_F(SpriteJobsTest, BatchIndexBudgetSplitsAcrossWorkersDownToAFloor)
{
    const struct
    {
        int32_t workers;
        uint32_t limit;
    } cases[] = {{0, 32000}, {1, 32000}, {4, 8000}, {8, 4000}, {16, 4000}};
    for (const auto& c : cases)
        EXPECT_EQ(c.limit, GetSpriteBatchIndexLimit(c.workers)) << c.workers;
}

// The geometry job runs on a batch filled by hand, without the queue or the device, so its output
// can be checked directly. The node is added merely to obtain the mesh.
TEST_F(SpriteJobsTest, GeometryCopyFlipsTintsTransformsAndOffsetsIndices)
{
    ASSERT_EQ(0, AddNode(m_Sprite));
    const SharedMeshData& mesh = *static_cast<SpriteRenderNodeData*>(m_Queue[0].customData)->meshData;
    SpriteBatch batch = {};
    batch.spriteCount = 1;
    // The base vertex is added to each index, since sprites of a batch share one vertex buffer.
    // The quad's 0, 1, 2, 2, 1, 3 become 10, 11, 12, 12, 11, 13.
    batch.baseVertex = 10;
    SpriteBatchSprite& sprite = batch.sprites[0];
    sprite.copyFlags = kSpriteCopyColor | kSpriteCopyFlipX;
    sprite.color = ColorRGBA32(10, 20, 30, 40);
    sprite.mesh = &mesh;
    sprite.worldMatrix.SetTranslate(Vector3f(5, 0, 0));
    sprite.vertexCount = 4;
    sprite.indexCount = 6;
    // The job writes through raw pointers, so both buffers are given their full size beforehand
    // and must not be resized while the batch refers to them.
    std::vector<uint8_t> vertices(4 * kSpriteOutputStride);
    std::vector<uint16_t> indices(6);
    batch.vertexOut = vertices.data();
    batch.indexOut = indices.data();
    SpriteBatchGeometryJob(batch);
    // Vertex 0 is the top-left corner (-0.5, 0.5); mirrored it lies right of the pivot.
    float position[3];
    // The flip comes before the translation: -0.5 is mirrored to 0.5 and then moved by 5 to 5.5.
    // In the other order the result would be -4.5.
    std::memcpy(position, vertices.data(), sizeof(position));
    EXPECT_FLOAT_EQ(5.5f, position[0]);
    EXPECT_FLOAT_EQ(0.5f, position[1]);
    EXPECT_EQ(0, std::memcmp(vertices.data() + 12, &sprite.color, 4));
    EXPECT_EQ((std::vector<uint16_t>{10, 11, 12, 12, 11, 13}), indices);
}

// Every output position is the scalar ((m0 * x + m4 * y) + m8 * z) + m12 of the flipped mesh
// position, bit for bit, whatever the matrix and flips; the colour and UVs follow it unchanged.
TEST_F(SpriteJobsTest, GeometryCopyMatchesTheScalarTransformBitForBit)
{
    ASSERT_EQ(0, AddNode(m_Sprite));
    const SharedMeshData& mesh = *static_cast<SpriteRenderNodeData*>(m_Queue[0].customData)->meshData;
    const VertexData& vd = mesh.vertexData;
    // Three float components are asserted because the code below copies 12 bytes for each
    // position.
    ASSERT_EQ(3, vd.GetChannel(kVertexPosition).GetDimension());
    const StridedPointer positions = vd.GetChannelData(kVertexPosition, 0);
    const StridedPointer uvs = vd.GetChannelData(kVertexTexCoord0, 0);
    // Positions off the sprite's plane with values that round differently in another order of the
    // sums, given as the override (same stride as the mesh's).
    std::vector<uint8_t> offPlane(size_t(vd.GetVertexCount()) * positions.stride);
    // Only the first 12 bytes of each stride are filled; the job finds vertex v at v * stride, as
    // in the mesh. Dividing by v + 3 avoids a zero divisor at the first vertex.
    for (uint32_t v = 0; v < vd.GetVertexCount(); ++v)
    {
        const float p[3] = {0.1f + 3.7f * float(v), -1234.567f / float(v + 3), 0.3333333f * float(v * v + 1)};
        std::memcpy(offPlane.data() + v * positions.stride, p, sizeof(p));
    }
    Matrix4x4f rotated;
    rotated.SetTRS(Vector3f(-3.25f, 7.5f, 0.125f), Quaternionf(0.1f, 0.2f, 0.3f, 0.927362f),
        Vector3f(1.7f, -0.3f, 2.9f));
    Matrix4x4f skewed;
    // Fills all 16 elements in memory order with values from -0.45 to 0.55. The result is no
    // rotation or scale, so a shortcut that assumes orthogonal axes would fail here.
    for (int i = 0; i < 16; ++i)
        (&skewed.Get(0, 0))[i] = 0.1f * float(i * 7 % 11) - 0.45f;
    const Matrix4x4f* matrices[] = {&rotated, &skewed};
    const uint32_t flips[] = {0, kSpriteCopyFlipX, kSpriteCopyFlipY, kSpriteCopyFlipX | kSpriteCopyFlipY};
    for (const Matrix4x4f* matrix : matrices)
        for (uint32_t flip : flips)
        {
            SpriteBatch batch = {};
            batch.spriteCount = 1;
            SpriteBatchSprite& sprite = batch.sprites[0];
            sprite.copyFlags = kSpriteCopyColor | flip;
            sprite.color = ColorRGBA32(200, 100, 50, 25);
            sprite.mesh = &mesh;
            // The override replaces the mesh's positions alone; UVs and indices still come from
            // the mesh.
            sprite.positionOverride = offPlane.data();
            sprite.worldMatrix = *matrix;
            sprite.vertexCount = vd.GetVertexCount();
            sprite.indexCount = mesh.GetIndexCount();
            std::vector<uint8_t> vertices(sprite.vertexCount * kSpriteOutputStride);
            std::vector<uint16_t> indices(sprite.indexCount);
            batch.vertexOut = vertices.data();
            batch.indexOut = indices.data();
            SpriteBatchGeometryJob(batch);
            const float* m = &matrix->Get(0, 0);
            // A flip is folded into the matrix as a sign on its first or second column. Negating a
            // float is exact, so this gives the same bits as negating the position.
            const float sx = (flip & kSpriteCopyFlipX) ? -1.0f : 1.0f;
            const float sy = (flip & kSpriteCopyFlipY) ? -1.0f : 1.0f;
            for (uint32_t v = 0; v < sprite.vertexCount; ++v)
            {
                float p[3];
                std::memcpy(p, offPlane.data() + v * positions.stride, sizeof(p));
                // The sums run from left to right, and that order is part of what is tested:
                // floating-point addition is not associative. A vectorised copy that adds the
                // translation first, or fuses a multiplication with an addition, could differ in
                // the last bit.
                const float expected[3] = {(m[0] * sx) * p[0] + (m[4] * sy) * p[1] + m[8] * p[2] + m[12],
                    (m[1] * sx) * p[0] + (m[5] * sy) * p[1] + m[9] * p[2] + m[13],
                    (m[2] * sx) * p[0] + (m[6] * sy) * p[1] + m[10] * p[2] + m[14]};
                const uint8_t* out = vertices.data() + v * kSpriteOutputStride;
                // Bits, not values: the same rounding at every step.
                uint32_t expectedBits[3];
                uint32_t written[3];
                std::memcpy(expectedBits, expected, sizeof(expectedBits));
                std::memcpy(written, out, sizeof(written));
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(expectedBits[c], written[c]) << "vertex " << v << " flip " << flip << " axis " << c;
                // Colour occupies bytes 12 to 15 of the output, directly after the position, and
                // the UVs follow at 16. Both are compared as raw bytes because they must be copied
                // and not computed.
                EXPECT_EQ(0, std::memcmp(out + 12, &sprite.color, 4)) << "vertex " << v;
                uint32_t uvBits[2];
                uint32_t writtenUV[2];
                std::memcpy(uvBits, uvs.data + v * uvs.stride, sizeof(uvBits));
                std::memcpy(writtenUV, out + 16, sizeof(writtenUV));
                EXPECT_EQ(uvBits[0], writtenUV[0]) << "vertex " << v;
                EXPECT_EQ(uvBits[1], writtenUV[1]) << "vertex " << v;
            }
        }
}

// Records and sheets are kept from frame to frame; what changed in between must still reach the
// next frame, and a node of an earlier frame keeps what it was prepared with.
TEST_F(SpriteJobsTest, KeptNodeRecordsAndSheetsCarryEachFramesChanges)
{
    // The rows below run in sequence on this one renderer, so each starts from the state the row
    // before it left.
    ASSERT_EQ(0, AddNode(m_Sprite));
    SpriteRenderer& renderer = *m_Objects[0]->QueryComponent<SpriteRenderer>();
    Texture2D* other = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    other->InitTexture(32, 8, kTexFormatRGBA32);
    Sprite* otherSprite = MakeSprite();
    otherSprite->Initialize(other, Rectf(0, 0, 32, 8), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(), false, 16.0f, -1.0f,
        nullptr, nullptr, false, nullptr);
    // A second queue plays the part of an earlier frame still in use while the main queue is
    // cleared and prepared again.
    RenderNodeQueue earlier;
    const struct
    {
        // A changed colour keeps the sheet, as the colour lives in the node's own record. Rows
        // marked false for the sheet are not checked against the last one; they just set the
        // address for the next row. The rows that clear without keeping memory show that the sheet
        // survives the loss of the queue's storage.
        const char* change;
        bool keepMemory;
        std::function<void()> apply;
        Texture2D* texture;
        bool sameSheet;
    } frames[] = {
        {"first", true, [] {}, m_Texture, false},
        {"none", true, [] {}, m_Texture, true},
        {"colour", true, [&] { renderer.SetColor(ColorRGBAf(0, 0, 1, 0.5f)); }, m_Texture, true},
        {"sprite of another texture", false,
            [&] {
                // The earlier frame keeps its node while the renderer moves on.
                renderer.AddAsRenderNode(earlier);
                // The node added to the other queue just before this still has the first texture
                // and the colour set by the previous row. The checks after the loop look for
                // exactly those two.
                renderer.SetSprite(otherSprite);
            },
            other, false},
        {"none", false, [] {}, other, true},
        {"texture resized", true, [&] { other->InitTexture(64, 4, kTexFormatRGBA32); }, other, false},
    };
    const void* lastSheet = nullptr;
    for (const auto& frame : frames)
    {
        SCOPED_TRACE(frame.change);
        // The queue is cleared before the change is applied and the renderer added again, the
        // order in which a new frame sees changes made since the last.
        m_Queue.Clear(frame.keepMemory);
        frame.apply();
        ASSERT_EQ(0, renderer.AddAsRenderNode(m_Queue));
        const SpriteNodeDrawState state = ReadSpriteNodeDrawState(m_Queue[0]);
        EXPECT_EQ(renderer.GetColor(), state.color);
        EXPECT_EQ(frame.texture->GetTextureID(), state.texture);
        const Vector2f texel = frame.texture->GetTexelSize();
        // The expected values are read from the texture after the change, so in the last row they
        // are those of the new 64 x 4 size and a kept sheet with the former size would fail.
        EXPECT_EQ(
            Vector4f(texel.x, texel.y, float(frame.texture->GetDataWidth()), float(frame.texture->GetDataHeight())),
            state.texelSize);
        const void* sheet = static_cast<const SpriteRenderNodeData*>(m_Queue[0].customData)->properties;
        if (frame.sameSheet)
        {
            EXPECT_EQ(lastSheet, sheet) << "an unchanged sheet is reused";
        }
        lastSheet = sheet;
    }
    ASSERT_EQ(1u, earlier.size());
    EXPECT_EQ(m_Texture->GetTextureID(), ReadSpriteNodeDrawState(earlier[0]).texture);
    EXPECT_EQ(ColorRGBAf(0, 0, 1, 0.5f), ReadSpriteNodeDrawState(earlier[0]).color);
    // Both queues are emptied before the second texture is destroyed, since their nodes were
    // prepared from sprites that use textures.
    earlier.Clear();
    m_Queue.Clear();
    Object::DestroyObject(other);
}

namespace
{
    // The bits of a value made of floats.
    template<class T>
    std::vector<uint32_t> FloatBits(const T& value)
    {
        // Comparing bits is stricter than comparing floats: 0 and -0 count as different, and a NaN
        // equals itself if its bits match. The size check rejects types that cannot be split into
        // whole 32-bit words.
        static_assert(sizeof(T) % sizeof(uint32_t) == 0, "a value of floats");
        std::vector<uint32_t> bits(sizeof(T) / sizeof(uint32_t));
        std::memcpy(bits.data(), &value, sizeof(T));
        return bits;
    }

    // What preparation copies into a sprite node (not its pointers into the queue's memory).
    void ExpectSameSpriteNode(const RenderNode& expected, const RenderNode& actual)
    {
        EXPECT_EQ(FloatBits(expected.worldMatrix), FloatBits(actual.worldMatrix));
        EXPECT_EQ(FloatBits(expected.prevWorldMatrix), FloatBits(actual.prevWorldMatrix));
        EXPECT_EQ(FloatBits(expected.worldAABB), FloatBits(actual.worldAABB));
        EXPECT_EQ(FloatBits(expected.localAABB), FloatBits(actual.localAABB));
        EXPECT_EQ(expected.renderer, actual.renderer);
        EXPECT_EQ(expected.material, actual.material);
        EXPECT_EQ(expected.materialCount, actual.materialCount);
        EXPECT_EQ(expected.propertySheetCount, actual.propertySheetCount);
        EXPECT_EQ(expected.instanceID, actual.instanceID);
        EXPECT_EQ(expected.batchWordB, actual.batchWordB);
        EXPECT_EQ(expected.transformType, actual.transformType);
        EXPECT_EQ(expected.transformUpdateFrame, actual.transformUpdateFrame);
        EXPECT_EQ(expected.sortingKey, actual.sortingKey);
        EXPECT_EQ(expected.sortingGroup, actual.sortingGroup);
        EXPECT_EQ(expected.rendererFlags, actual.rendererFlags);
        EXPECT_EQ(expected.layer, actual.layer);
        EXPECT_EQ(expected.spriteID, actual.spriteID);
        // An ASSERT in a helper leaves just the helper, not the calling test. It is used here to
        // protect the array reads that follow.
        ASSERT_EQ(1, actual.materialCount);
        EXPECT_EQ(expected.materials[0].sharedMaterialData, actual.materials[0].sharedMaterialData);
        ASSERT_EQ(1, actual.propertySheetCount);
        EXPECT_EQ(expected.propertySheets[0], actual.propertySheets[0]);
        // The records lie in the memory of two different queues, so their contents are compared
        // field by field and not their addresses.
        const SpriteRenderNodeData& a = *static_cast<const SpriteRenderNodeData*>(expected.customData);
        const SpriteRenderNodeData& b = *static_cast<const SpriteRenderNodeData*>(actual.customData);
        EXPECT_EQ(a.meshData, b.meshData);
        EXPECT_EQ(a.color, b.color);
        EXPECT_EQ(a.flipX, b.flipX);
        EXPECT_EQ(a.flipY, b.flipY);
        EXPECT_EQ(a.maskInteraction, b.maskInteraction);
        EXPECT_EQ(a.properties, b.properties);
    }
}

// A renderer's node is kept from frame to frame while nothing it copies changes: after each change
// the next frame's node is the one a fresh preparation makes.
TEST_F(SpriteJobsTest, KeptNodesFollowEveryChangeOfTheirRenderer)
{
    // Two renderers of one sprite begin identical. The first is never changed and serves as the
    // reference whose record the second can share.
    ASSERT_EQ(0, AddNode(m_Sprite));
    ASSERT_EQ(1, AddNode(m_Sprite));
    SpriteRenderer& first = *m_Objects[0]->QueryComponent<SpriteRenderer>();
    SpriteRenderer& renderer = *m_Objects[1]->QueryComponent<SpriteRenderer>();
    GameObject& go = *m_Objects[1];
    Sprite* otherSprite = MakeSprite();
    Material* material = Material::CreateMaterial(static_cast<Shader*>(nullptr), 0);
    // Whether the frames after the change keep the node (it shares the first renderer's record).
    const struct
    {
        // The rows build on each other. A change to something in the shared record, such as colour
        // or flip, ends the keeping until it is undone, while position, sorting or layer leave the
        // record equal. From the material row on nothing is restored, so the last row, which
        // changes nothing, is still not kept.
        const char* change;
        std::function<void()> apply;
        bool kept;
    } changes[] = {
        {"none", [] {}, true},
        {"colour", [&] { renderer.SetColor(ColorRGBAf(0, 1, 0, 1)); }, false},
        {"colour back", [&] { renderer.SetColor(first.GetColor()); }, true},
        {"flip x", [&] { renderer.SetFlipX(true); }, false},
        {"flip y", [&] { renderer.SetFlipY(true); }, false},
        {"mask interaction", [&] { renderer.SetMaskInteraction(1); }, false},
        {"flips and mask back",
            [&] {
                // The colour was restored earlier, so undoing the flips and the mask makes the
                // record equal to the first renderer's again.
                renderer.SetFlipX(false);
                renderer.SetFlipY(false);
                renderer.SetMaskInteraction(0);
            },
            true},
        {"position", [&] { go.QueryTransform()->SetLocalPosition(Vector3f(2, 3, 0)); }, true},
        {"rotation", [&] { go.QueryTransform()->SetLocalRotation(Quaternionf(0, 0, 0.6f, 0.8f)); }, true},
        {"sorting order", [&] { renderer.SetSortingOrder(7); }, true},
        {"sorting group", [&] { renderer.SetSortingGroupID(0, 5); }, true},
        {"layer", [&] { go.SetLayer(4); }, true},
        {"shadows", [&] { renderer.SetReceiveShadows(false); }, true},
        {"visibility", [&] { renderer.BecameInvisible(); }, true},
        {"material", [&] { renderer.SetMaterial(material->GetInstanceID(), 0); }, false},
        {"sprite", [&] { renderer.SetSprite(otherSprite); }, false},
        {"sort point", [&] { renderer.SetSpriteSortPoint(1); }, false},
        {"draw mode", [&] { renderer.SetDrawMode(SpriteRenderer::kDrawModeSliced); }, false},
        {"property block", [&] { renderer.GetOrCreateCustomProperties(); }, false},
        {"none after all", [] {}, false},
    };
    RenderNodeQueue fresh;
    BaseRenderer* renderers[] = {&first, &renderer};
    // Prepares both renderers into the given queue, so the tested queue and the fresh one go
    // through the same code.
    auto prepare = [&](RenderNodeQueue& queue) {
        SpriteNodePrepareContext context;
        context.renderers = renderers;
        context.count = 2;
        context.queue = &queue;
        PrepareSpriteRenderNodes(context);
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE(change.change);
        change.apply();
        for (int frame = 0; frame < 3; ++frame)
        {
            // The middle frame clears without keeping the memory. The queue may then have no
            // slots, which is why its capacity is checked before a mark is written.
            m_Queue.Clear(frame != 1);
            // A kept node is the slot as it was: a mark in a field preparation writes stays.
            const bool marked = m_Queue.capacity() >= 2;
            // The mark goes into the second slot of the cleared queue. Preparing a new node writes
            // 0 there, so finding 0.5 afterwards shows that the slot was left as it was.
            if (marked)
                m_Queue.GetNodes()[1].sortingFudge = 0.5f;
            // Changes to transforms and renderers are brought up to date before preparation reads
            // them.
            GetRendererUpdateManager().UpdateAll(GetRendererScene());
            prepare(m_Queue);
            ASSERT_EQ(2u, m_Queue.size());
            // The first frame after a change is left out: the table describes the frames that
            // follow, once the changed node has been prepared.
            if (frame > 0 && marked)
            {
                EXPECT_EQ(change.kept ? 0.5f : 0.0f, m_Queue[1].sortingFudge) << frame;
            }
            // The node a fresh preparation makes, in a queue of its own (which the renderer does not
            // keep its node in).
            const SpriteRenderer::KeptNode kept = renderer.GetKeptNode();
            // Preparing into the other queue would replace the renderer's note of where its node
            // is kept. The note is saved before and put back afterwards; without that, the main
            // queue's next frame could not keep its node.
            fresh.Clear(true);
            prepare(fresh);
            renderer.SetKeptNode(kept);
            ASSERT_EQ(2u, fresh.size());
            // The contents must match whether the node was kept or not, which is what makes
            // keeping it invisible to the drawing code.
            ExpectSameSpriteNode(fresh[1], m_Queue[1]);
        }
    }
    // Nodes in both queues refer to the material, so the queues are cleared before it is
    // destroyed.
    fresh.Clear(true);
    m_Queue.Clear();
    Object::DestroyObject(material);
}
